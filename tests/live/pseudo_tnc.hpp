#pragma once

// The TNC's end of a serial line for the tests (POSIX): a pseudo-terminal.
// Every wait is bounded. Free of any test framework: what goes wrong is kept
// in Problem().

#include <QtCore/qtestsupport_core.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vornel::testing {

// A TNC's end of a serial line: a pseudo-terminal whose device the link
// opens through a symbolic link, as /dev/serial/by-id/ names a USB TNC.
// Unplug() takes the device away; Plug() makes a new one behind the same
// name.
class PseudoTnc {
 public:
  explicit PseudoTnc(std::filesystem::path name) : name_(std::move(name)) { Plug(); }
  PseudoTnc(const PseudoTnc&) = delete;
  PseudoTnc& operator=(const PseudoTnc&) = delete;
  PseudoTnc(PseudoTnc&&) = delete;
  PseudoTnc& operator=(PseudoTnc&&) = delete;
  ~PseudoTnc() { Unplug(); }

  void Plug() {
    int slave = -1;
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master_, &slave, nullptr, &raw, nullptr) != 0) {
      problem_ += std::string("openpty: ") + std::strerror(errno) + "; ";
      return;
    }
    const std::string device = ::ttyname(slave);
    slave_ = slave;  // held only to see what waits on the line
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    std::filesystem::remove(name_);
    std::filesystem::create_symlink(device, name_);
  }

  void Unplug() {
    if (master_ >= 0) {
      ::close(master_);
      ::close(slave_);
      master_ = -1;
      slave_ = -1;
    }
    std::filesystem::remove(name_);
  }

  void Send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t written = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (written > 0) {
        done += static_cast<std::size_t>(written);
      } else {
        if (errno != EAGAIN && errno != EINTR) {
          problem_ += std::string("write: ") + std::strerror(errno) + "; ";
          return;
        }
        QTest::qWait(1);  // the link reads while the test waits
      }
    }
  }

  // Everything the link wrote so far.
  std::string Received() {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(master_, buffer, sizeof buffer)) > 0) {
      received_.append(buffer, static_cast<std::size_t>(got));
    }
    return received_;
  }

  // Bytes sent that the link has not read yet.
  [[nodiscard]] int Waiting() const {
    int waiting = 0;
    return ::ioctl(slave_, FIONREAD, &waiting) == 0 ? waiting : -1;
  }

  [[nodiscard]] const std::filesystem::path& Name() const { return name_; }
  // What went wrong so far; empty when nothing did.
  [[nodiscard]] const std::string& Problem() const { return problem_; }

 private:
  std::filesystem::path name_;
  int master_ = -1;
  int slave_ = -1;
  std::string received_;
  std::string problem_;
};

}  // namespace vornel::testing
