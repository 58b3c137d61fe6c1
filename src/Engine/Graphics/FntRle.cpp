// Glyph records: the run-length reader, the check of records from outside,
// and drawing and profiling a record.
#include "Base/rtl/AssertApi.h"
#include "Engine/Graphics/FntInternal.h"

#include <algorithm>

#define FNT_ASSERT(expr) EDASSERTMSG(expr, "FntRle")

const uint8_t g_fntLevels[16] = {0, 102, 121, 141, 151, 165, 175, 189, 198, 206, 214, 222, 231, 239, 247, 255};

namespace {

void Fault(FntRle* r) {
  FNT_ASSERT(r->checked);
  r->bad = true;
  r->pixelsLeft = 0;
  r->runLeft = 0;
}

uint32_t Nibble(FntRle* r) {
  // A plain reader's record was checked when its range was indexed.
  const uint8_t* byte = r->checked ? r->src.Peek(1) : r->src.pos;
  if (!byte) {
    Fault(r);
    return 0;
  }
  if (r->half) {
    r->half = 0;
    ++r->src.pos;
    return *byte >> 4;
  }
  r->half = 1;
  return *byte & 15;
}

uint32_t SmallValue(FntRle* r) {
  uint32_t v = Nibble(r);
  if (v >= 8) v = (v & 7) + 8 * Nibble(r);
  return v;
}

// n = nibble + 1, then each nibble after a 15 is added. A count longer than the
// pixels left is a fault, so a chain of 15s cannot run the count past 32 bits.
uint32_t LongCount(FntRle* r) {
  uint32_t nibble = Nibble(r);
  uint32_t n = nibble + 1;
  while (nibble == 15 && !r->bad && n <= r->pixelsLeft) {
    nibble = Nibble(r);
    n += nibble;
  }
  return n;
}

// Reads the next run's header; only called while pixels are left.
void NextRun(FntRle* r) {
  uint32_t n;
  if (r->mode == FNT_MODE_LEVELS) {
    uint32_t i = Nibble(r);
    r->value = g_fntLevels[i];
    n = (i == 0 || i == 15) ? LongCount(r) : 1;
  } else {
    r->value = r->firstRun ? (r->mode == FNT_MODE_LOW ? 0 : 255) : uint8_t(255 - r->value);
    n = LongCount(r);
  }
  r->firstRun = false;
  if (r->bad) return;
  if (n > r->pixelsLeft) return Fault(r);  // the run reaches past the glyph
  r->runLeft = n;
}

void Open(FntRle* r, const uint8_t* record, const uint8_t* end, bool checked) {
  *r = FntRle{};
  r->src = ByteReader(record, end);
  r->checked = checked;
  r->top = SmallValue(r);
  r->width = SmallValue(r) + 1;
  r->height = SmallValue(r) + 1;
  r->mode = Nibble(r);
  if (r->bad) return;
  if (r->mode != FNT_MODE_LOW && r->mode != FNT_MODE_LEVELS && r->mode != FNT_MODE_HIGH) return Fault(r);
  r->pixelsLeft = r->width * r->height;
  NextRun(r);
}

// Consumes n (at most runLeft) values of the current run.
void Consume(FntRle* r, uint32_t n) {
  r->runLeft -= n;
  r->pixelsLeft -= n;
  if (r->runLeft == 0 && r->pixelsLeft) NextRun(r);
}

}  // namespace

void FntRleOpen(FntRle* r, const uint8_t* record) { Open(r, record, record, false); }

void FntRleOpenChecked(FntRle* r, const uint8_t* record, const uint8_t* end) { Open(r, record, end, true); }

int FntRleRead(FntRle* r, uint8_t* value) {
  if (!r->pixelsLeft) return 0;
  FNT_ASSERT(r->runLeft);
  *value = r->value;
  Consume(r, 1);
  return 1;
}

int FntRleReadRun(FntRle* r, uint8_t* value, uint32_t* length) {
  if (!r->pixelsLeft) return 0;
  FNT_ASSERT(r->runLeft);
  *value = r->value;
  *length = r->runLeft;
  Consume(r, r->runLeft);
  return 1;
}

int FntRleSkip(FntRle* r, uint32_t n) {
  while (n) {
    if (!r->pixelsLeft) return n == 0xFFFFFFFFu;
    uint32_t take = std::min(n, r->runLeft);
    if (n != 0xFFFFFFFFu) n -= take;
    Consume(r, take);
  }
  return 1;
}

const uint8_t* FntRleCurrent(const FntRle* r) { return r->src.pos + r->half; }

uint32_t FntGlyphCheck(const uint8_t* data, uint32_t size, uint32_t offset) {
  if (offset >= size) return 0;
  FntRle r;
  FntRleOpenChecked(&r, data + offset, data + size);
  FntRleSkip(&r, 0xFFFFFFFFu);
  if (r.bad) return 0;
  return uint32_t(FntRleCurrent(&r) - (data + offset));
}

uint32_t FntGlyphIndex(const uint8_t* data, uint32_t offset, uint32_t range, GrGlyphEntry* entry) {
  entry->offset = offset;
  entry->range = range;
  FntRle r;
  FntRleOpen(&r, data + offset);
  FntRleSkip(&r, 0xFFFFFFFFu);
  return uint32_t(FntRleCurrent(&r) - (data + offset));
}

GrGlyphSize FntGlyphSize(const uint8_t* record) {
  FntRle r;
  FntRleOpen(&r, record);
  return {r.width, r.height};
}

void FntGlyphDraw(const uint8_t* data, uint32_t offset, uint8_t* dst, uint32_t pitch, const int32_t clip[4]) {
  FntRle r;
  FntRleOpen(&r, data + offset);
  const int64_t left = std::max<int32_t>(clip[0], 0);
  const int64_t right = std::min<int64_t>(clip[2], r.width);
  if (right <= left) return;
  const int64_t top = r.top;
  const int64_t firstRow = std::max<int64_t>(top, clip[1]);
  const int64_t endRow = std::min<int64_t>(clip[3], top + r.height);
  if (endRow <= firstRow) return;
  const uint32_t columns = uint32_t(right - left);
  FntRleSkip(&r, uint32_t((firstRow - top) * r.width + left));
  for (int64_t row = firstRow; row < endRow; ++row) {
    uint8_t* out = dst + (row - clip[1]) * int64_t(pitch) + (left - clip[0]);
    for (uint32_t col = 0; col < columns; ++col) {
      uint8_t v = 0;
      FntRleRead(&r, &v);
      out[col] = std::max(out[col], v);
    }
    FntRleSkip(&r, r.width - columns);
  }
}

void FntGlyphProfile(const uint8_t* data, GrGlyphEntry* entry, const int32_t metrics[2], uint32_t threshold,
                     int letter) {
  FntRle r;
  FntRleOpen(&r, data + entry->offset);
  GrGlyphProfile& p = entry->profile;
  if (!letter) {
    for (int k = 0; k < 4; ++k) {
      p.left[k] = 0;
      p.width[k] = r.width;
    }
    p.profiled = 0;
    return;
  }
  uint32_t lo[4], hi[4];
  for (int k = 0; k < 4; ++k) {
    lo[k] = 0xFFFFFFFFu;
    hi[k] = 0;
  }
  const uint32_t lineHeight = metrics[1] > 0 ? uint32_t(metrics[1]) : 1;
  uint32_t at = 0;
  uint8_t value;
  uint32_t length;
  while (FntRleReadRun(&r, &value, &length)) {
    if (value < threshold) {
      at += length;
      continue;
    }
    // An inked run may cross rows: each row's piece goes to that row's band.
    while (length) {
      const uint32_t row = at / r.width, col = at % r.width;
      const uint32_t n = std::min(length, r.width - col);
      // A glyph that reaches below the line (a damaged file's, or one from a
      // font of other metrics) counts in the lowest band.
      const uint32_t band = std::min<uint32_t>(3, uint32_t(4ull * (r.top + row) / lineHeight));
      lo[band] = std::min(lo[band], col);
      hi[band] = std::max(hi[band], col + n - 1);
      at += n;
      length -= n;
    }
  }
  for (int k = 0; k < 4; ++k) {
    p.left[k] = lo[k];
    p.width[k] = lo[k] == 0xFFFFFFFFu ? 0 : hi[k] - lo[k] + 1;
  }
  p.profiled = 1;
}
