// Any bytes through the reader order: the first reader whose check accepts
// decodes them inside image memory of the full chain, as the loader does.
#include "support/ImgFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  ImgReadTestSetMaxSide(256);
  PixelFormat format;
  ImgSize imageSize;
  uint32_t levels;
  const ImgFileReader* reader = ImgFileFindReader(data, uint32_t(size), &format, &imageSize, &levels);
  if (reader) {
    ImgFuzzReadFile(data, size, reader->readHeader, reader->decode, nullptr);
  } else {
    ImgFuzzCheck(format == PIXEL_NONE && !imageSize.width && !imageSize.height && !levels);
  }
  ImgReadTestSetMaxSide(0);
  return 0;
}
