// PSD files from outside: whatever the bytes, the header check answers without
// stopping the program, an accepted file decodes inside its image memory, and
// what was decoded, written again, reads back to the same pixels and colours.
#include "support/ImgFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImgFuzzReadFile(data, size, ImgPsdReadHeader, ImgPsdDecode, ImgPsd);
  return 0;
}
