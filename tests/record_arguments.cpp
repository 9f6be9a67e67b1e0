// A stand-in alarm program for the tests: appends its arguments after the
// first, each in brackets, as one line to the file the first one names.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) {
    return 2;
  }
  std::string line;
  for (int i = 2; i < argc; ++i) {
    line += '[';
    line += argv[i];  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
    line += ']';
  }
  line += '\n';
  std::ofstream out(
      argv[1], std::ios::app | std::ios::binary);  // NOLINT(cppcoreguidelines-pro-bounds-pointer-arithmetic)
  out << line;
  return out ? 0 : 1;
}
