// The limits-file reader: any text, from memory and from a file.
#include "fuzz_main.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vornel::fuzzing::RunCheck("limits", data, size);
}
