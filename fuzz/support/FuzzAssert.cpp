// A fuzzer's fatal assertion: its line, then abort(), which libFuzzer takes
// as a crash and answers by saving the input that reached the assertion. The
// crash report's own end (_exit) would leave no input to reproduce it with.
// Linked into every fuzzer; a target may still install a hook of its own.
#include "Base/rtl/AssertApi.h"

#include <cstdio>
#include <cstdlib>

namespace {

void FuzzAssertAbort(const char* expr, const char* file, unsigned line) {
  fprintf(stderr, "Assertion failed: %s\n%s(%u)\n", expr ? expr : "", file ? file : "", line);
  fflush(stderr);
  abort();
}

[[maybe_unused]] const bool s_fuzzAssertInstalled = (EdAssertSetHook(FuzzAssertAbort), true);

}  // namespace
