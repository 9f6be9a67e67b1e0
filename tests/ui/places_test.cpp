// Where the window reads conf.ini and puts its captures, beside the program
// and installed (a program folder where no file can be made).
#include <unistd.h>

#include <QDir>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "config/config_places.hpp"
#include "ui/main_window/app_places.hpp"
#include "ui/suites.hpp"
#include "ui/ui_test_support.hpp"

namespace vornel::testing {
namespace {

namespace fs = std::filesystem;

// `folder` made read-only for this process. Root writes through any
// permission, so there it is a read-only bind mount, made only where the
// tests run in a mount namespace of their own (VORNEL_PRIVATE_MOUNTS=1, set
// by the test's command when `unshare -m` works).
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(fs::path folder) : folder_(std::move(folder)) {
    const std::string quoted = "'" + folder_.string() + "'";
    if (::geteuid() != 0) {
      fs::permissions(folder_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      available_ = true;
    } else if (qgetenv("VORNEL_PRIVATE_MOUNTS") == "1") {
      const std::string mount = "mount --bind " + quoted + " " + quoted + " && mount -o remount,bind,ro " +
                                quoted + " " + quoted + " 2>/dev/null";
      mounted_ = std::system(mount.c_str()) == 0;
      available_ = mounted_;
    }
  }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
  ~ReadOnlyFolder() {
    if (mounted_) {
      std::system(("umount '" + folder_.string() + "'").c_str());
    } else if (available_) {
      fs::permissions(folder_, fs::perms::owner_write, fs::perm_options::add);
    }
  }
  [[nodiscard]] bool available() const { return available_; }

 private:
  fs::path folder_;
  bool available_ = false;
  bool mounted_ = false;
};

// The capture folder of a window whose program lies in `programFolder`.
struct Window {
  explicit Window(const fs::path& programFolder) : form(store, dialog, messages, Q(programFolder.string())) {}
  RecordStore store;
  FakeDialog dialog;
  FakeMessages messages;
  Form1 form;
};

constexpr const char* kNoReadOnlyFolder =
    "running as root outside a mount namespace of the tests' own: no folder here refuses new files";

class PlacesTest : public QObject {
  Q_OBJECT

 private slots:
  // The user's configuration and Pictures folders of QStandardPaths, here.
  void init() {
    savedConfigHome_ = qgetenv("XDG_CONFIG_HOME");
    savedConfigDirs_ = qgetenv("XDG_CONFIG_DIRS");
    config_ = std::make_unique<TempFolder>();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(*config_ / "user"));
    qputenv("XDG_CONFIG_DIRS", QByteArray::fromStdString(*config_ / "system"));
    fs::create_directories(config_->path() / "user");
    pictures_ = *config_ / "Bilder vom Fenster";  // missing until a capture needs it
    WriteFile(config_->path() / "user" / "user-dirs.dirs", "XDG_PICTURES_DIR=\"" + pictures_ + "\"\n");
  }
  void cleanup() {
    qputenv("XDG_CONFIG_HOME", savedConfigHome_);
    qputenv("XDG_CONFIG_DIRS", savedConfigDirs_);
    config_.reset();
  }

  // The first conf.ini of: the program's folder, the user's configuration
  // folder, the system's.
  void settingsFileLookup_data() {
    QTest::addColumn<bool>("inProgram");
    QTest::addColumn<bool>("inUser");
    QTest::addColumn<bool>("inSystem");
    QTest::addColumn<QString>("read");
    QTest::newRow("everywhere") << true << true << true << "program";
    QTest::newRow("user and system") << false << true << true << "user";
    QTest::newRow("system only") << false << false << true << "system";
    QTest::newRow("nowhere") << false << false << false << "";
  }
  void settingsFileLookup() {
    QFETCH(bool, inProgram);
    QFETCH(bool, inUser);
    QFETCH(bool, inSystem);
    QFETCH(QString, read);
    const TempFolder program;
    const std::string folders[] = {program.path().string(), *config_ / "user/vornel",
                                   *config_ / "system/vornel"};
    const bool present[] = {inProgram, inUser, inSystem};
    const char* names[] = {"program", "user", "system"};
    for (int i = 0; i < 3; ++i) {
      fs::create_directories(folders[i]);
      if (present[i]) {
        WriteFile(fs::path(folders[i]) / "conf.ini", std::string("IMAGE_PATH=/") + names[i] + "\r\n");
      }
    }
    const AppPlaces places = StandardAppPlaces(Q(program.path().string()));
    QCOMPARE(places.configFolders, (QStringList{Q(folders[1]), Q(folders[2])}));
    const QString file = SettingsFileIn(places);
    QCOMPARE(file.isEmpty(), read.isEmpty());
    if (!read.isEmpty()) {
      QCOMPARE(QString::fromStdString(ReadFile(file.toStdString())), "IMAGE_PATH=/" + read + "\r\n");
    }

    // The window takes the same file.
    const Window window(program.path());
    QCOMPARE(window.form.ImagePath(), read.isEmpty() ? folders[0] + "/" : "/" + read.toStdString() + "/");
  }

  // The tools' look-up, standard library alone, gives the folders
  // QStandardPaths gives the window, whatever the environment says. (An
  // empty entry of XDG_CONFIG_DIRS is left out, where Qt 6.4 reads /vornel.)
  void configFoldersAreTheWindows_data() {
    QTest::addColumn<QByteArray>("configHome");
    QTest::addColumn<QByteArray>("configDirs");
    QTest::addColumn<QByteArray>("home");
    QTest::newRow("all set") << QByteArray("/srv/u") << QByteArray("/srv/a:/srv/b") << QByteArray("/home/h");
    QTest::newRow("defaults") << QByteArray() << QByteArray() << QByteArray("/home/h");
    QTest::newRow("no home") << QByteArray() << QByteArray("/srv/a") << QByteArray();
  }
  void configFoldersAreTheWindows() {
    QFETCH(QByteArray, configHome);
    QFETCH(QByteArray, configDirs);
    QFETCH(QByteArray, home);
    const QByteArray savedHome = qgetenv("HOME");
    qputenv("XDG_CONFIG_HOME", configHome);
    qputenv("XDG_CONFIG_DIRS", configDirs);
    qputenv("HOME", home);
    QStringList tools;
    for (const fs::path& folder : StandardConfigFolders()) {
      tools.push_back(QDir::cleanPath(Q(folder.string())));
    }
    QStringList window;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::AppConfigLocation)) {
      window.push_back(QDir::cleanPath(folder));
    }
    qputenv("HOME", savedHome);
    QCOMPARE(tools, window);
  }

  void theUsersSettingsFileHidesTheCaptureButton() {
    fs::create_directories(*config_ / "user/vornel");
    WriteFile(*config_ / "user/vornel/conf.ini", "SCREENSHOT=NO\r\n");
    const TestWindow window;
    QVERIFY(window.form->Command1()->isHidden());
  }

  // Without IMAGE_PATH, captures go beside the program while it can take
  // files, else to the Pictures folder; an IMAGE_PATH line always decides.
  void captureFolder_data() {
    QTest::addColumn<bool>("programReadOnly");
    QTest::addColumn<QString>("confIni");   // beside the program; empty: none
    QTest::addColumn<QString>("expected");  // "program", "pictures" or the image path
    QTest::newRow("writable, no IMAGE_PATH") << false << ""
                                             << "program";
    QTest::newRow("read-only, no IMAGE_PATH") << true << ""
                                              << "pictures";
    QTest::newRow("read-only, settings without IMAGE_PATH") << true << "SCREENSHOT=YES\r\n"
                                                            << "pictures";
    QTest::newRow("read-only, empty IMAGE_PATH") << true << "IMAGE_PATH=\r\n"
                                                 << "";
    QTest::newRow("read-only, IMAGE_PATH") << true << "IMAGE_PATH=/srv/caps\r\n"
                                           << "/srv/caps/";
  }
  void captureFolder() {
    QFETCH(bool, programReadOnly);
    QFETCH(QString, confIni);
    QFETCH(QString, expected);
    const TempFolder program;
    if (!confIni.isEmpty()) {
      WriteFile(program.path() / "conf.ini", confIni.toStdString());
    }
    std::unique_ptr<ReadOnlyFolder> readOnly;
    if (programReadOnly) {
      readOnly = std::make_unique<ReadOnlyFolder>(program.path());
      if (!readOnly->available()) {
        QSKIP(kNoReadOnlyFolder);
      }
      QVERIFY(!CanCreateFilesIn(Q(program.path().string())));
    } else {
      QVERIFY(CanCreateFilesIn(Q(program.path().string())));
    }
    const Window window(program.path());
    std::string path = expected.toStdString();
    if (expected == "program") {
      path = program.path().string() + "/";
    } else if (expected == "pictures") {
      path = pictures_ + "/";
    }
    QCOMPARE(window.form.ImagePath(), path);
    QCOMPARE(fs::is_directory(pictures_), expected == "pictures");
    QCOMPARE(fs::directory_iterator(program.path()) == fs::directory_iterator(), confIni.isEmpty());
  }

  // An installed window captures into the Pictures folder.
  void anInstalledWindowCapturesIntoPictures() {
    const TempFolder program;
    const TempFolder data;
    const ReadOnlyFolder readOnly(program.path());
    if (!readOnly.available()) {
      QSKIP(kNoReadOnlyFolder);
    }
    WriteFile(data.path() / "pass.kss", CountingLog(3));
    Window window(program.path());
    Form1& form = window.form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    window.dialog.answers.push_back(SelectionFromPaths({Q(data / "pass.kss")}));
    form.MenuFileOpen()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!form.BatchRunning(), 10000);
    QTest::mouseClick(form.Command1(), Qt::LeftButton);
    QVERIFY(fs::exists(fs::path(pictures_) / "pass.bmp"));
  }

 private:
  QByteArray savedConfigHome_;
  QByteArray savedConfigDirs_;
  std::unique_ptr<TempFolder> config_;
  std::string pictures_;
};

}  // namespace
}  // namespace vornel::testing

VORNEL_UI_SUITE(Places, vornel::testing::PlacesTest)

#include "places_test.moc"
