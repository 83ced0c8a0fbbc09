// The entry point of one libFuzzer program (fuzz preset): TREVANIX_FUZZ_HARNESS names the
// harness it runs.
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return trevanix::fuzz::TREVANIX_FUZZ_HARNESS(data, size);
}
