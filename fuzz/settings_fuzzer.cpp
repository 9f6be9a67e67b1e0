// The settings-file reader: any text, whole and in pieces.
#include "fuzz_main.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vornel::fuzzing::RunCheck("settings", data, size);
}
