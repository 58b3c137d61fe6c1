// Decoding arbitrary streams must fail cleanly or succeed, never read or write
// out of bounds. A 4-byte header gives the output size (big-endian 16 bits),
// a flag that makes it four times as large (outputs past 128 KiB take paths
// of their own) and the reference size (15 bits); the reference is the
// input's tail.
#include "Base/compress/CmpApi.h"
#include "Base/compress/CmpDictInternal.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const uint32_t outSize = ((uint32_t)data[0] << 8 | data[1]) << (data[2] & 0x80 ? 2 : 0);  // up to 256 KiB
  size_t refSize = (size_t)(data[2] & 0x7F) << 8 | data[3];
  data += 4;
  size -= 4;
  if (refSize > size) refSize = size;
  std::vector<uint8_t> ref(data + size - refSize, data + size);
  size -= refSize;
  // Exact-size heap buffers, so the sanitizer sees any overrun.
  std::vector<uint8_t> stream(data, data + size);
  // Decoded twice, into buffers that start out different: the output must
  // depend on the stream alone, so a decoder that reads output bytes it has
  // not written yet (which the sanitizer does not see) is caught here.
  std::vector<uint8_t> out(outSize, 0x00), again(outSize, 0xFF);
  const uint8_t* refData = ref.empty() ? nullptr : ref.data();
  const bool ok = CmpDecompress(out.data(), outSize, stream.data(), (uint32_t)size, refData, (uint32_t)ref.size());
  if (CmpDecompress(again.data(), outSize, stream.data(), (uint32_t)size, refData, (uint32_t)ref.size()) != ok ||
      (ok && out != again))
    __builtin_trap();
  // A stream longer than the data it stands for is corrupt whatever it holds.
  if (ok && size > outSize) __builtin_trap();
  // The fast loop must give what the careful loop alone gives: the same
  // verdict and, on success, the same bytes.
  if (size < outSize) {
    std::vector<uint8_t> careful(outSize, 0x5A);
    if (CmpDictDecodeCareful(careful.data(), outSize, stream.data(), size, refData, ref.size()) != ok ||
        (ok && out != careful))
      __builtin_trap();
  }
  // Round trip through the encoder too, when the input is small.
  if (size > 0 && size <= 4096) {
    std::vector<uint8_t> packed(size), back(size);
    uint32_t packedSize = 0;
    CmpCompress(packed.data(), &packedSize, stream.data(), (uint32_t)size, refData, (uint32_t)ref.size(), 0);
    packed.resize(packedSize);
    if (!CmpDecompress(back.data(), (uint32_t)size, packed.data(), packedSize, refData, (uint32_t)ref.size()) ||
        memcmp(back.data(), stream.data(), size) != 0)
      __builtin_trap();
  }
  return 0;
}
