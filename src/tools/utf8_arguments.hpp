#pragma once

#include <memory>
#include <string>
#include <vector>

namespace vornel {

// The program's arguments as UTF-8 text, the program's name first. On
// Windows they are read from the wide command line: the narrow `argv` has
// already lost every letter outside the ANSI code page.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// While it lives, what the program writes to std::cout and std::cerr, UTF-8
// text, reaches a Windows console as the letters it stands for, paths
// outside the console's code page among them; otherwise the console shows
// each byte of such a letter as a letter of its own. Output that goes to a
// file or a pipe keeps its bytes, and other systems are left alone.
class Utf8Console {
 public:
  Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;
  Utf8Console(Utf8Console&&) = delete;
  Utf8Console& operator=(Utf8Console&&) = delete;
  ~Utf8Console();

 private:
  struct Streams;
  std::unique_ptr<Streams> streams_;
};

}  // namespace vornel
