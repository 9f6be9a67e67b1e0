#pragma once

#include <string>
#include <vector>

namespace vornel {

// The program's arguments as UTF-8 text, the program's name first. On
// Windows they are read from the wide command line: the narrow `argv` has
// already lost every letter outside the ANSI code page.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

}  // namespace vornel
