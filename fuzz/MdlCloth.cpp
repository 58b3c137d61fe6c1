// Cloth expansion over a packed section from the input (byte size and
// record count from its head): the answer is 0 or 1; on 1 every expanded
// record re-reads by its size formula, the records fill the stated size, and
// every vertex number in the index lists, the constraint pairs and the
// dropped-vertex triangles is below its vertex count. On 0 nothing is written.
#include "Base/rtl/ByteReaderApi.h"
#include "Engine/Model/MdlClothApi.h"

#include <cstdlib>

static void Check(bool ok) {
  if (!ok) abort();
}

static void CheckBelow(const uint8_t* at, uint64_t count, uint32_t limit) {
  for (uint64_t i = 0; i < count; ++i) Check(ByteGetU16(at + 2 * i) < limit);
}

static void CheckRecord(const uint8_t* r) {
  const uint32_t flags = MdlGet(r, MdlClothHead::flags);
  const uint64_t V = MdlGet(r, MdlClothHead::vertexCount), L = MdlGet(r, MdlClothHead::lockedCount);
  const uint64_t T = MdlGet(r, MdlClothHead::texturePairs), I = MdlGet(r, MdlClothHead::indexCount);
  const uint64_t F = MdlGet(r, MdlClothHead::freeWeightCount), N = MdlGet(r, MdlClothHead::constraintCount);
  const uint64_t N2 = MdlGet(r, MdlClothHead::reducedConstraintCount);
  const uint64_t V2 = MdlGet(r, MdlClothHead::reducedVertexCount), I2 = MdlGet(r, MdlClothHead::reducedIndexCount);
  const uint64_t C = (flags & MDL_CLOTH_WORD_PER_VERTEX) ? V : L;
  const uint64_t D = (flags & MDL_CLOTH_NO_REDUCED_MESH) ? 0 : V - V2;
  Check(L <= V && V2 <= V && (F == 0 || F == V - L));
  const uint8_t* at = r + MdlClothHead::SIZE + 4 * (uint64_t(MdlGet(r, MdlClothHead::groupCount)) +
                                                    MdlGet(r, MdlClothHead::boneListLength) + C);
  at += V * (12 + 8 * T);
  CheckBelow(at, I, uint32_t(V));
  at += 2 * I + 36 * uint64_t(MdlGet(r, MdlClothHead::anchorCount)) + 4 * F;
  CheckBelow(at, 2 * N, uint32_t(V));
  at += 8 * N;
  CheckBelow(at, 2 * N2, uint32_t(V2));
  at += 8 * N2;
  CheckBelow(at, I2, uint32_t(V2));
  at += 2 * I2 + 12 * D;
  CheckBelow(at, 3 * D, uint32_t(V2));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MdlCursor section(data, size);
  Array<uint8_t> out;
  const int result = MdlClothExpand(&section, &out);
  Check(result == 0 || result == 1);
  if (result == 0) {
    Check(out.Count() == 0 && section.Left() == size);
    return 0;
  }
  // Every array is sized from counts checked against the input: the output,
  // the largest of them, stays within a constant times the input.
  Check(out.Count() >= MDL_CLOTH_SECTION_HEAD && out.Count() <= 32 * uint64_t(size) + 64);
  const uint8_t* head = out.Data();
  Check(ByteGetU32(head) == out.Count() - MDL_CLOTH_SECTION_HEAD);
  const uint32_t count = ByteGetU32(head + 4);
  uint64_t at = MDL_CLOTH_SECTION_HEAD;
  for (uint32_t k = 0; k < count; ++k) {
    Check(at + MdlClothHead::SIZE <= out.Count());
    uint64_t recordSize = 0;
    Check(MdlClothRecordSize(out.Data() + at, &recordSize));
    Check(at + recordSize <= out.Count());
    CheckRecord(out.Data() + at);
    at += recordSize;
  }
  Check(at == out.Count());
  return 0;
}
