// The CSV and TLM writers, fed from the records of any log.
#include "fuzz_main.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return vornel::fuzzing::RunCheck("export", data, size);
}
