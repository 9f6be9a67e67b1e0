#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/settings_file.hpp"
#include "test_support.hpp"

namespace vornel {
namespace {

constexpr const char* kDefaultFolder = "/opt/vornel/";

struct Case {
  std::string name;
  std::string text;
  std::string imagePath;
  bool showCaptureButton;
};

TEST(SettingsFile, LinesAndTheirEffect) {
  const std::vector<Case> cases = {
      {"empty file", "", kDefaultFolder, true},
      {"comments and empty lines", "# IMAGE_PATH=/x/\r\n\r\n#SCREENSHOT=NO\r\n", kDefaultFolder, true},
      {"keys in any case", "image_path=/caps/\r\nScreenShot=no\r\n", "/caps/", false},
      {"yes in lower case", "SCREENSHOT=yes\r\n", kDefaultFolder, true},
      {"blanks around key and value", "  SCREENSHOT  =  YES  \r\n", kDefaultFolder, true},
      {"empty SCREENSHOT value hides", "SCREENSHOT=\r\n", kDefaultFolder, false},
      {"other SCREENSHOT value hides", "SCREENSHOT=Y\r\n", kDefaultFolder, false},
      {"IMAGE_PATH keeps its case", "IMAGE_PATH=/home/Op/Caps/\r\n", "/home/Op/Caps/", true},
      {"IMAGE_PATH gets a final separator", "IMAGE_PATH=/home/op/caps\r\n", "/home/op/caps/", true},
      {"empty IMAGE_PATH means no folder", "IMAGE_PATH=\r\n", "", true},
      {"value keeps further equals signs", "IMAGE_PATH=/a=b/\r\n", "/a=b/", true},
      {"tab before equals stays in the key", "SCREENSHOT\t=NO\r\n", kDefaultFolder, true},
      {"blank then hash is no comment", " #SCREENSHOT=NO\r\n", kDefaultFolder, true},
      {"blank then hash with a known key", " SCREENSHOT=NO # later\r\n", kDefaultFolder, false},
      {"line without equals", "SCREENSHOT\r\nIMAGE_PATH=/c/\r\n", "/c/", true},
      {"last of two lines wins", "IMAGE_PATH=/one/\r\nIMAGE_PATH=/two/\r\n", "/two/", true},
      {"LF line ends", "# comment\nIMAGE_PATH=/lf/\nSCREENSHOT=NO\n", "/lf/", false},
      {"CR line ends, no final line end", "IMAGE_PATH=/cr/\rSCREENSHOT=NO", "/cr/", false},
      {"unknown key", "COLOR=RED\r\n", kDefaultFolder, true},
      {"binary bytes", std::string("\0\xff\xfe=\x01\r\n\xc0\xc0", 9), kDefaultFolder, true},
      {"overlong line is passed over",
       "IMAGE_PATH=/" + std::string(kMaxSettingsLineLength, 'x') + "/\nSCREENSHOT=NO\n", kDefaultFolder,
       false},
  };
  for (const Case& c : cases) {
    Settings settings{kDefaultFolder, true};
    ApplySettingsText(c.text, settings);
    EXPECT_EQ(settings.imagePath, c.imagePath) << c.name;
    EXPECT_EQ(settings.showCaptureButton, c.showCaptureButton) << c.name;

    // The same text read from a file, in pieces, gives the same result.
    testing::TempFolder folder;
    testing::WriteFile(folder / "conf.ini", c.text);
    Settings fromFile{kDefaultFolder, true};
    ReadSettingsFile(folder / "conf.ini", fromFile);
    EXPECT_EQ(fromFile.imagePath, c.imagePath) << c.name;
    EXPECT_EQ(fromFile.showCaptureButton, c.showCaptureButton) << c.name;
  }
}

TEST(SettingsFile, MissingFileOrFolderKeepsTheDefaults) {
  testing::TempFolder folder;
  Settings settings{kDefaultFolder, true};
  ReadSettingsFile(folder / "conf.ini", settings);
  ReadSettingsFile(folder.path().string(), settings);
  EXPECT_EQ(settings.imagePath, kDefaultFolder);
  EXPECT_TRUE(settings.showCaptureButton);
}

}  // namespace
}  // namespace vornel
