// The KISS reader and the beacon decoder: any bytes as a log.
#include "fuzz_main.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vornel::fuzzing::RunCheck("kiss", data, size);
}
