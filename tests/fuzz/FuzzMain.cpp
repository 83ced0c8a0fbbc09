// The entry point of one libFuzzer program (fuzz preset): TREVANIX_FUZZ_NAME names the
// harness it runs, as the harness table lists it.
#include "FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

trevanix::fuzz::Harness Chosen() {
  for (size_t i = 0; i < trevanix::fuzz::kTargetCount; ++i)
    if (std::string_view(trevanix::fuzz::kTargets[i].name) == TREVANIX_FUZZ_NAME) return trevanix::fuzz::kTargets[i].run;
  std::fprintf(stderr, "fuzz: no harness called %s\n", TREVANIX_FUZZ_NAME);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const trevanix::fuzz::Harness run = Chosen();
  return run(data, size);
}
