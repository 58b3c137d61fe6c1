// The fuzz support's own check: a fuzzer whose input "assert" fails a fatal
// assertion. The test build runs it (CheckCrashFile.cmake) and looks for the
// input saved as a crash file.
#include "Base/rtl/AssertApi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EDASSERTMSG(!(size == 6 && memcmp(data, "assert", 6) == 0), "FuzzAssertProbe: the probe's input");
  return 0;
}
