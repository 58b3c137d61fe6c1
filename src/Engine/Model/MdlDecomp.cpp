// Codecs of the delivered model file.
#include "Engine/Model/MdlDecompApi.h"

#include "Archive/DnBloatApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"

#include <cmath>
#include <cstring>
#include <memory>

namespace {

bool DeltaDeltaError(MdlCursor* cursor, const MdlCursor& saved, int level) {
  LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() parse error lvl(%d)", level);
  *cursor = saved;
  return false;
}

bool SignedDeltaError(MdlCursor* cursor, const MdlCursor& saved, int level) {
  LogMsg(2, "ExpandSignedDeltaVLEToWord() parse error lvl(%d)", level);
  *cursor = saved;
  return false;
}

}  // namespace

bool ExpandUnsignedDeltaDeltaVLEToDword(MdlCursor* cursor, uint32_t* value, uint32_t previous,
                                        uint32_t beforePrevious) {
  const MdlCursor saved = *cursor;
  uint32_t byte = 0;
  if (!cursor->U8(&byte)) return false;
  const bool plus = (byte & 0x40) != 0;
  uint32_t magnitude = byte & 0x3F;
  // Continuation bytes add 7 bits each at 6, 13 and 20, the fifth 5 bits at 27.
  static constexpr uint32_t kShift[4] = {6, 13, 20, 27};
  for (int level = 0; level < 4 && (byte & 0x80); ++level) {
    if (!cursor->U8(&byte)) return DeltaDeltaError(cursor, saved, level);
    if (level == 3) {
      if (byte >= 32) return DeltaDeltaError(cursor, saved, 4);
      magnitude |= byte << kShift[level];
      break;
    }
    magnitude |= (byte & 0x7F) << kShift[level];
  }
  const uint32_t predicted = previous + (previous - beforePrevious);
  const uint32_t result = plus ? predicted + magnitude : predicted - magnitude;
  if (result < previous) {
    LogMsg(2, "ExpandUnsignedDeltaDeltaVLEToDword() decomp error %u %u %u %u", result, previous, beforePrevious,
           magnitude);
    return DeltaDeltaError(cursor, saved, 5);
  }
  *value = result;
  return true;
}

namespace {

// A code read with no bound checks, for a cursor with at least its longest
// code left: false without moving for a code the checked reader refuses,
// which then reads it again to report it.
bool DeltaDeltaUnchecked(const uint8_t** at, uint32_t* value, uint32_t previous, uint32_t beforePrevious) {
  const uint8_t* p = *at;
  uint32_t byte = *p++;
  const bool plus = (byte & 0x40) != 0;
  uint32_t magnitude = byte & 0x3F;
  if (byte & 0x80) {
    byte = *p++;
    magnitude |= (byte & 0x7F) << 6;
    if (byte & 0x80) {
      byte = *p++;
      magnitude |= (byte & 0x7F) << 13;
      if (byte & 0x80) {
        byte = *p++;
        magnitude |= (byte & 0x7F) << 20;
        if (byte & 0x80) {
          byte = *p++;
          if (byte >= 32) return false;
          magnitude |= byte << 27;
        }
      }
    }
  }
  const uint32_t predicted = previous + (previous - beforePrevious);
  const uint32_t result = plus ? predicted + magnitude : predicted - magnitude;
  if (result < previous) return false;
  *value = result;
  *at = p;
  return true;
}

bool SignedDeltaUnchecked(const uint8_t** at, uint16_t* value, uint16_t previous) {
  const uint8_t* p = *at;
  const uint32_t b0 = *p++;
  uint32_t c = b0 & 0x3F;
  if (b0 & 0x80) {
    const uint32_t b1 = *p++;
    c |= (b1 & 0x7F) << 6;
    if (b1 & 0x80) {
      const uint32_t b2 = *p++;
      if (b2 > 7) return false;
      c |= b2 << 13;
    }
  }
  *value = uint16_t((b0 & 0x40) ? previous - c : previous + c);
  *at = p;
  return true;
}

// The longest codes: a key time and a rotation word.
constexpr size_t kDeltaDeltaMax = 5, kSignedDeltaMax = 3;

}  // namespace

// Most codes lie well before the end: those are read without a check per
// byte, the last few (and any the checked reader refuses) through it.
bool MdlExpandKeyTimes(MdlCursor* cursor, uint32_t count, uint32_t* times) {
  const MdlCursor saved = *cursor;
  uint32_t p1 = 0, p2 = 0;
  for (uint32_t k = 0; k < count; ++k) {
    if (!(cursor->Left() >= kDeltaDeltaMax && DeltaDeltaUnchecked(&cursor->pos, &times[k], p1, p2)) &&
        !ExpandUnsignedDeltaDeltaVLEToDword(cursor, &times[k], p1, p2)) {
      *cursor = saved;
      return false;
    }
    p2 = p1;
    p1 = times[k];
  }
  return true;
}

bool ExpandSignedDeltaVLEToWord(MdlCursor* cursor, uint16_t* value, uint16_t previous) {
  const MdlCursor saved = *cursor;
  uint32_t b0 = 0, b1 = 0, b2 = 0;
  if (!cursor->U8(&b0)) return SignedDeltaError(cursor, saved, 0);
  uint32_t c = b0 & 0x3F;
  if (b0 & 0x80) {
    if (!cursor->U8(&b1)) return SignedDeltaError(cursor, saved, 1);
    c |= (b1 & 0x7F) << 6;
    if (b1 & 0x80) {
      if (!cursor->U8(&b2)) return SignedDeltaError(cursor, saved, 2);
      if (b2 > 7) return SignedDeltaError(cursor, saved, 3);
      c |= b2 << 13;
    }
  }
  *value = uint16_t((b0 & 0x40) ? previous - c : previous + c);
  return true;
}

namespace {

// Cosine and sine of every angle word, made once: the trigonometry was most
// of the cost of a rotation track, and the table holds the same values. A
// word's pair shares one cache line. No entry is zero (the angles step past
// the zeros of both), which the rotation below relies on.
struct AngleTable {
  struct Pair {
    float cos, sin;
  };
  Pair at[65536];
  AngleTable() {
    const float step = 2.0f * 3.14159265358979f / 65535.0f;
    const float pi = 3.14159265358979f;
    for (uint32_t w = 0; w < 65536; ++w) {
      const float angle = float(w) * step - pi;
      at[w] = {std::cos(angle), std::sin(angle)};
    }
  }
};

const AngleTable& Angles() {
  static const AngleTable table;
  return table;
}

}  // namespace

void MdlRotationFromWords(const uint16_t words[3], float q[4]) {
  const AngleTable& angles = Angles();
  const AngleTable::Pair a0 = angles.at[words[0]], a1 = angles.at[words[1]], a2 = angles.at[words[2]];
  const float c0 = a0.cos, s0 = a0.sin, c1 = a1.cos, s1 = a1.sin, c2 = a2.cos, s2 = a2.sin;
  // Row-vector matrices: M = Rx * Ry * Rz, with Rx = {{1, 0, 0}, {0, c0, s0},
  // {0, -s0, c0}}, Ry = {{c1, 0, -s1}, {0, 1, 0}, {s1, 0, c1}} and Rz =
  // {{c2, s2, 0}, {-s2, c2, 0}, {0, 0, 1}}. The products with their zeros and
  // ones are left out: with no zero among the sines and cosines, a term
  // 0 * v adds a signed zero to a sum that is either not zero (unchanged) or
  // an exact +0 (which stays +0), and 1 * v is v, so every entry has the
  // bits of the full row-by-column sums.
  const float xy[3][3] = {{c1, 0, -s1}, {s0 * s1, c0, s0 * c1}, {c0 * s1, -s0, c0 * c1}};
  float m[3][3];
  for (int i = 0; i < 3; ++i) {
    m[i][0] = xy[i][0] * c2 + xy[i][1] * -s2;
    m[i][1] = xy[i][0] * s2 + xy[i][1] * c2;
    m[i][2] = xy[i][2];
  }
  float& x = q[0];
  float& y = q[1];
  float& z = q[2];
  float& w = q[3];
  const float trace = m[0][0] + m[1][1] + m[2][2];
  if (trace > 0) {
    const float r = std::sqrt(trace + 1);
    w = r / 2;
    x = (m[1][2] - m[2][1]) * 0.5f / r;
    y = (m[2][0] - m[0][2]) * 0.5f / r;
    z = (m[0][1] - m[1][0]) * 0.5f / r;
    return;
  }
  if (m[1][1] < m[0][0] && m[2][2] < m[0][0]) {
    const float r = std::sqrt(m[0][0] - (m[1][1] + m[2][2]) + 1);
    const float k = r != 0 ? 0.5f / r : 0;
    x = r / 2;
    w = (m[1][2] - m[2][1]) * k;
    y = (m[1][0] + m[0][1]) * k;
    z = (m[2][0] + m[0][2]) * k;
  } else if (m[1][1] > m[2][2]) {
    const float r = std::sqrt(m[1][1] - (m[2][2] + m[0][0]) + 1);
    const float k = r != 0 ? 0.5f / r : 0;
    y = r / 2;
    w = (m[2][0] - m[0][2]) * k;
    z = (m[2][1] + m[1][2]) * k;
    x = (m[1][0] + m[0][1]) * k;
  } else {
    const float r = std::sqrt(m[2][2] - (m[0][0] + m[1][1]) + 1);
    const float k = r != 0 ? 0.5f / r : 0;
    z = r / 2;
    w = (m[0][1] - m[1][0]) * k;
    x = (m[2][0] + m[0][2]) * k;
    y = (m[2][1] + m[1][2]) * k;
  }
}

bool MdlExpandRotationKeys(MdlCursor* cursor, uint32_t count, float* quaternions) {
  const MdlCursor saved = *cursor;
  uint16_t words[3] = {0, 0, 0};
  for (uint32_t k = 0; k < count; ++k) {
    for (int i = 0; i < 3; ++i) {
      if (!(cursor->Left() >= kSignedDeltaMax && SignedDeltaUnchecked(&cursor->pos, &words[i], words[i])) &&
          !ExpandSignedDeltaVLEToWord(cursor, &words[i], words[i])) {
        *cursor = saved;
        return false;
      }
    }
    float* q = quaternions + 4 * size_t(k);
    MdlRotationFromWords(words, q);
    // Keep each key in the hemisphere of the one before, the first with w >= 0.
    const float* before = k ? q - 4 : nullptr;
    const float side = before ? q[0] * before[0] + q[1] * before[1] + q[2] * before[2] + q[3] * before[3] : q[3];
    if (side < 0) {
      for (int i = 0; i < 4; ++i) q[i] = -q[i];
    }
  }
  return true;
}

void MdlUnpackVector(uint32_t a, uint32_t b, float out[3]) {
  const float x = float(a & 0xFFFF) * (2.0f / 65535.0f) - 1.0f;
  const float y = float(b & 0x7FFF) * (2.0f / 32767.0f) - 1.0f;
  float s = x * x + y * y;
  if (s > 1.0f) s = 1.0f;  // quantisation can step just past the circle
  const float z = std::sqrt(1.0f - s);
  out[0] = x;
  out[1] = y;
  out[2] = (b & 0x8000) ? -z : z;
}

namespace {

// Walks a run list alongside the entries it covers.
struct RunWalk {
  const MdlUvRuns& runs;
  uint32_t run = 0, left = 0;
  float offset = 0;

  // The offset for the next entry; false when the runs are used up.
  bool Next(float* out) {
    while (left == 0) {
      if (run >= runs.count) return false;
      left = ByteGetU16(runs.lengths + 2 * run);
      offset = float(int16_t(uint16_t(ByteGetU16(runs.offsets + 2 * run))));
      ++run;
    }
    --left;
    *out = offset;
    return true;
  }
};

}  // namespace

bool MdlExpandTexCoords(const uint8_t* fractions, uint32_t count, const MdlUvRuns& u, const MdlUvRuns& v,
                        float* out) {
  RunWalk us{u}, vs{v};
  const float unit = 1.0f / 65535.0f;
  for (uint32_t i = 0; i < count; ++i) {
    float uo = 0, vo = 0;
    if (!us.Next(&uo) || !vs.Next(&vo)) return false;
    out[2 * i] = float(ByteGetU16(fractions + 4 * size_t(i))) * unit + uo;
    out[2 * i + 1] = float(ByteGetU16(fractions + 4 * size_t(i) + 2)) * unit + vo;
  }
  return true;
}

// ---- Storing the expanded streams -----------------------------------------------------------

namespace {

struct DecompState {
  uint32_t type = 0;
  uint32_t fileId = 0;
  wchar name[FILE_NAME_CHARS] = {};
  bool stored = false;   // streams 2 and 11 are done
  bool dropped = false;  // they could not be stored: nothing more is written
  bool failed = false;
};

// Replaces a stream's contents; false when it cannot be opened or written.
bool WriteStream(uint32_t fileId, uint32_t stream, const void* data, uint32_t size) {
  uint32_t error = 0;
  HFile file = FileOpenInArchive(nullptr, fileId, stream, FILE_OPEN_WRITE, &error);
  if (!file) return false;
  static const uint8_t kNothing = 0;
  const bool written = FileWrite(file, size ? data : &kNothing, size);
  HandleClose(file);
  return written;
}

// The pictures of a type-5 file: 4003 to stream 1 and, with it, 4010 to stream 12.
bool StorePictures(uint32_t fileId, HRiff delivered) {
  uint32_t size = 0;
  const void* impostor = RiffFindChunk(delivered, MDL_CHUNK_IMPOSTOR_IMAGE, &size);
  if (!impostor) return false;
  WriteStream(fileId, MDL_STREAM_IMPOSTOR_IMAGE, impostor, size);
  RiffReleaseChunk(delivered, MDL_CHUNK_IMPOSTOR_IMAGE);
  if (const void* second = RiffFindChunk(delivered, MDL_CHUNK_SECOND_PICTURE, &size)) {
    WriteStream(fileId, MDL_STREAM_SECOND_PICTURE, second, size);
    RiffReleaseChunk(delivered, MDL_CHUNK_SECOND_PICTURE);
  }
  return true;
}

// Expands and stores streams 2 and 11. A stream that cannot be stored
// leaves neither: both are caches that the next load rebuilds.
void StoreExpanded(DecompState* s, HRiff delivered) {
  HRiff bloated = RiffCreate(s->type), collision = RiffCreate(MDL_FILE_TYPE_MODEL);
  s->failed = !MdlExpandChunks(s->name, delivered, bloated, collision);
  Array<uint8_t> bytes;
  RiffSerialize(bloated, &bytes);
  const bool bloatedOk = WriteStream(s->fileId, MDL_STREAM_BLOATED_MODEL, bytes.Data(), bytes.Count());
  bool ok = bloatedOk;
  if (ok) {
    bytes.SetCount(0);
    RiffSerialize(collision, &bytes);
    ok = WriteStream(s->fileId, MDL_STREAM_COLLISION, bytes.Data(), bytes.Count());
  }
  HandleClose(bloated);
  HandleClose(collision);
  if (!ok) {
    // An empty stream counts as missing when the model is opened.
    static const uint8_t kNothing = 0;
    if (bloatedOk) WriteStream(s->fileId, MDL_STREAM_BLOATED_MODEL, &kNothing, 0);
    LogMsg(2, "Model: cannot store expanded streams of %#08x", s->fileId);
    s->failed = false;
    s->dropped = true;
  }
  s->stored = true;
}

}  // namespace

int MdlDecompModel(uint32_t fileId, uint32_t size, const void* data, void** slot) {
  DecompState* s = slot ? static_cast<DecompState*>(*slot) : nullptr;
  std::unique_ptr<DecompState> owned;
  if (!s) {
    const uint32_t type = RiffGetFileType(size, data);
    if (type != MDL_FILE_TYPE_MODEL && type != MDL_FILE_TYPE_MODEL_IMAGE) return 1;
    owned = std::make_unique<DecompState>();
    s = owned.get();
    s->type = type;
    s->fileId = fileId;
    FileIdToName(fileId, s->name);
  } else {
    owned.reset(s);
    *slot = nullptr;
  }
  HRiff delivered = RiffOpen(RIFF_MODE_CALLER_BLOCK, size, data);
  if (!delivered) return 1;
  if (!s->stored) {
    StoreExpanded(s, delivered);
    if (slot && s->type == MDL_FILE_TYPE_MODEL_IMAGE) {
      HandleClose(delivered);
      *slot = owned.release();
      return s->failed ? 0 : 1;
    }
  }
  if (s->type == MDL_FILE_TYPE_MODEL_IMAGE && !s->dropped) StorePictures(fileId, delivered);
  HandleClose(delivered);
  return s->failed ? 0 : 1;
}

int IMdlDecompUnpackUiImpostor(uint32_t fileId) {
  uint32_t error = 0;
  HFile file = FileOpenInArchive(nullptr, fileId, MDL_STREAM_DELIVERED, FILE_OPEN_READ, &error);
  if (!file) return 0;
  uint32_t size = 0;
  const void* data = FileLockData(file, &size);
  int result = 0;
  if (!size) {
    LogMsg(2, "IMdlDecompUnpackUiImpostor: unable to lock file %x", fileId);
  } else if (HRiff delivered = RiffOpen(RIFF_MODE_CALLER_BLOCK, size, data)) {
    result = StorePictures(fileId, delivered) ? 1 : 0;
    HandleClose(delivered);
  }
  if (data) FileUnlockData(file, data);
  HandleClose(file);
  return result;
}

namespace {

int MdlDecompModelSlot(uint32_t fileId, uint32_t count, const void* data, DnBloatContinuation* continuation) {
  return MdlDecompModel(fileId, count, data, continuation);
}

}  // namespace

// The download layer expands model files through this slot.
[[maybe_unused]] static const bool s_modelExpander =
    (DnBloatGetExpanders()->MdlDecompModel = MdlDecompModelSlot, true);
