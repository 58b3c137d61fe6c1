// The bloat step over any bytes, with expanders that record their calls and
// answer from the input: the kind decides which expander runs, a failure is
// reported only for an expander that refused (never for a terrain texture),
// and a continuation is carried until the expander ends it.
#include "Archive/DnBloatApi.h"

#include <cstdlib>
#include <cstring>

static void Check(bool ok) {
  if (!ok) abort();
}

namespace {

int s_calls;
int s_answer;
int s_slices;
uint32_t s_outputLength;

void Output(Array<uint8_t>* out) {
  for (uint32_t i = 0; i < s_outputLength; ++i) out->Add(uint8_t(i));
}
int Atex(uint32_t, const void*, Array<uint8_t>* out, DnBloatContinuation* cont) {
  ++s_calls;
  if (cont) *cont = s_slices-- > 0 ? &s_calls : nullptr;
  if (!cont || !*cont) Output(out);
  return s_answer;
}
int Map(uint32_t, uint32_t, const void*) {
  ++s_calls;
  return s_answer;
}
int Model(uint32_t, uint32_t, const void*, DnBloatContinuation* cont) {
  ++s_calls;
  if (cont) *cont = s_slices-- > 0 ? &s_calls : nullptr;
  return s_answer;
}
int Terrain(uint32_t, const void*, Array<uint8_t>* out) {
  ++s_calls;
  Output(out);
  return s_answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1u << 20) return 0;
  // The first byte: answer (bit 0), slices (bits 1-2), output length (bits 3-7).
  s_answer = data[0] & 1;
  s_slices = (data[0] >> 1) & 3;
  s_outputLength = data[0] >> 3;
  const uint8_t* file = data + 1;
  const uint32_t count = uint32_t(size - 1);

  DnBloatExpanders saved = *DnBloatGetExpanders();
  *DnBloatGetExpanders() = {Atex, Map, Model, Terrain};
  const uint32_t kind = DnBloatKind(count, file);
  Check(kind <= DN_BLOAT_RIFF_8);
  Check(DnBloatIncremental(count, file) == (kind == DN_BLOAT_MAP_DATA ? DN_BLOAT_INCREMENTAL_MAP : 0u));

  s_calls = 0;
  Array<uint8_t> output;
  DnBloatContinuation cont = nullptr;
  bool failed = false;
  int rounds = 0;
  do {
    DnBloatFile(0x1234, count, file, &failed, &output, &cont);
    Check(++rounds <= 4);
  } while (cont);
  const bool expands = kind == DN_BLOAT_TEXTURE || kind == DN_BLOAT_MAP_DATA || kind == DN_BLOAT_MODEL ||
                       kind == DN_BLOAT_MODEL_5 || kind == DN_BLOAT_TERRAIN_TEX;
  Check(expands ? s_calls == rounds : s_calls == 0);
  Check(failed == (expands && !s_answer && kind != DN_BLOAT_TERRAIN_TEX));
  *DnBloatGetExpanders() = saved;
  return 0;
}
