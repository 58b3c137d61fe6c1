// Entry points: argument checks, the raw-stored case and the choice of mode.
#include "Base/compress/CmpApi.h"
#include "Base/compress/CmpDictInternal.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"

namespace {

constexpr char kCorruptData[] = "CmpDecompress(): corrupt data";

bool Overlap(const void* a, size_t aSize, const void* b, size_t bSize) {
  if (!a || !b || !aSize || !bSize) return false;
  auto pa = (uintptr_t)a, pb = (uintptr_t)b;
  return pa < pb + bSize && pb < pa + aSize;
}

// Every decoding failure ends here, so the message has one home.
bool Corrupt() {
  LogMsg(2, kCorruptData);
  return false;
}

}  // namespace

void CmpCompress(void* output, uint32_t* outputSize, const void* input, uint32_t inputSize,
                 const void* reference, uint32_t referenceSize, uint32_t flags) {
  EDASSERT(flags == 0);
  EDASSERT(outputSize && (output || !inputSize) && (input || !inputSize));
  EDASSERT(inputSize <= MEM_MAX_REQUEST && referenceSize <= MEM_MAX_REQUEST);
  EDASSERT(!Overlap(output, inputSize, input, inputSize));
  EDASSERT(!Overlap(output, inputSize, reference, referenceSize));
  // A reference helps only when it resembles the input; one far smaller or
  // larger is ignored. Positions must also stay within 31-bit deltas.
  const bool useRef = reference && referenceSize && (uint64_t)referenceSize * 2 >= inputSize &&
                      (uint64_t)inputSize * 2 >= referenceSize &&
                      (uint64_t)inputSize + referenceSize < 0x80000000u;
  // The coded stream is whole words and at least 4 bytes shorter than the data.
  size_t capacity = inputSize >= 8 ? (inputSize - 4u) & ~3u : 0;
  size_t size = 0;
  if (capacity)
    size = CmpDictEncode((uint8_t*)output, capacity, (const uint8_t*)input, inputSize,
                         useRef ? (const uint8_t*)reference : nullptr, useRef ? referenceSize : 0);
  if (!size) {
    MemCopy(output, input, inputSize);
    size = inputSize;
  }
  *outputSize = (uint32_t)size;
}

bool CmpDecompress(void* output, uint32_t outputSize, const void* input, uint32_t inputSize,
                   const void* reference, uint32_t referenceSize) {
  EDASSERT(reference || !referenceSize);
  EDASSERT(output || !outputSize);
  EDASSERT(input || !inputSize);
  EDASSERT(!Overlap(output, outputSize, input, inputSize));
  EDASSERT(!Overlap(output, outputSize, reference, referenceSize));
  // Both sizes come from stored data: a stream longer than its data is
  // refused like any other corrupt stream rather than trusted.
  if (inputSize > outputSize) return Corrupt();
  if (inputSize == outputSize) {
    MemCopy(output, input, inputSize);
    return true;
  }
  if (!CmpDictDecode((uint8_t*)output, outputSize, (const uint8_t*)input, inputSize,
                     (const uint8_t*)reference, referenceSize))
    return Corrupt();
  return true;
}
