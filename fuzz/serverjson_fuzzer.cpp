// The telemetry server's JSON: any text.
#include "fuzz_main.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vornel::fuzzing::RunCheck("serverjson", data, size);
}
