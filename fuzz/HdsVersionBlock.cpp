// Looking values up in a driver version block of arbitrary bytes: no read
// may leave the block, and a value found lies wholly inside it.
#include "Host/Audio/HostDsApi.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const kKeys[] = {"\\", "\\VarFileInfo\\Translation",
                                      "\\StringFileInfo\\040904b0\\CompanyName"};
  for (const char* key : kKeys) {
    const void* value = nullptr;
    uint32_t n = 0;
    if (HdsVerQueryValue(data, uint32_t(size), key, &value, &n)) {
      const auto* v = static_cast<const uint8_t*>(value);
      if (v < data || v + n > data + size) abort();
    }
  }
  return 0;
}
