/*
 * Stands in for the Direct3D 9 back end: once installed, it keeps each buffer the renderer sends,
 * answers its records and then checks them against a layout table and ordering rules. Process runs
 * that sequence; Answer writes results through addresses held in the records, and Pull makes the
 * callbacks that a real back end would make for texels and geometry. Pulls need the callback
 * table, which arrives in a type 12 record. The encoder and decoder use the same layouts. Whether
 * a device is ready carries over between buffers, so their order matters.
 */
#include "support/graphics/GrCapture.h"

#include "Engine/Graphics/GrInternal.h"
#include "Engine/Image/ImgApi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

namespace {

// The back-end entry is a static function without a context argument, so it finds the live capture
// here. One capture can be current at a time.
GrCapture* g_current;

// The fields are copied bytewise because 8-byte values can sit at offsets that are not multiples
// of 8, such as the callback address at 12 in type 12.
uint32_t Rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
uint64_t Rd64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
void Wr32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Wr64(uint8_t* p, uint64_t v) { std::memcpy(p, &v, 8); }
template <typename T>
T* Addr(uint64_t v) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(v));
}

// Written from the command table, field by field; an address is 8 bytes wide
// in place. Deliberately not the recorder's constants.
const GrFieldSpec kPart[] = {{"model", 8, 4},  {"part", 12, 4},     {"geometry", 16, 4},  {"camera", 20, 4},
                             {"flags", 24, 4}, {"colour", 28, 4},   {"group", 32, 4},     {"lights", 36, 4},
                             {"constants", 40, 8}, {"constantCount", 48, 4}};

// Each layout gives the fixed size, the bytes of each tail item (0 for no tail), the index of the
// field that counts those items, and the fields as name, offset and width. Type 1 has 16-byte
// items counted by its second field, so a count of 2 makes 16 + 2 * 16 = 48 bytes. Types 19 and 31
// have no layout, and Answer refuses them.
std::map<uint32_t, GrRecordSpec> MakeSpecs() {
  std::map<uint32_t, GrRecordSpec> s;
  s[0] = {16, 0, 0, {{"flags", 8, 4}, {"colour", 12, 4}}};
  s[1] = {16, 16, 1, {{"applyNow", 8, 4}, {"count", 12, 4}}};
  s[2] = {8, 0, 0, {}};
  s[3] = {12, 0, 0, {{"texture", 8, 4}}};
  s[4] = {20, 0, 0, {{"texture", 8, 4}, {"hotX", 12, 4}, {"hotY", 16, 4}}};
  s[5] = {8, 0, 0, {}};
  s[6] = {12, 0, 0, {{"mask", 8, 4}}};
  s[7] = {28, 0, 0, {{"outFlag", 8, 8}, {"nameLength", 16, 4}, {"name", 20, 8}}};
  s[8] = {16, 0, 0, {{"outWindow", 8, 8}}};
  s[9] = {24, 0, 0, {{"colour", 8, 4}, {"start", 12, 4}, {"end", 16, 4}, {"applyNow", 20, 4}}};
  s[10] = {20, 0, 0, {{"start", 8, 4}, {"end", 12, 4}, {"applyNow", 16, 4}}};
  s[11] = {20, 0, 0, {{"operation", 8, 4}, {"value1", 12, 4}, {"value2", 16, 4}}};
  s[12] = {20, 0, 0, {{"index", 8, 4}, {"callbacks", 12, 8}}};
  s[13] = {8, 0, 0, {}};
  s[14] = {12, 0, 0, {{"on", 8, 4}}};
  s[15] = {12, 0, 0, {{"wasReset", 8, 4}}};
  s[16] = {36, 0, 0, {{"routine", 8, 8}, {"format", 16, 4}, {"width", 20, 4}, {"height", 24, 4}, {"pixels", 28, 8}}};
  s[17] = {12, 0, 0, {{"mask", 8, 4}}};
  s[18] = {16, 0, 0, {{"texture", 8, 4}, {"depth", 12, 4}}};
  s[20] = {28, 0, 0, {{"x0", 8, 4}, {"y0", 12, 4}, {"x1", 16, 4}, {"y1", 20, 4}, {"applyNow", 24, 4}}};
  s[21] = {16, 0, 0, {{"ambient", 8, 4}, {"total", 12, 4}}};
  s[22] = {16, 0, 0, {{"textureList", 8, 4}, {"depth", 12, 4}}};
  s[23] = {52, 0, 0, std::vector<GrFieldSpec>(std::begin(kPart), std::end(kPart))};
  s[24] = s[23];
  s[25] = {16, 0, 0, {{"state", 8, 4}, {"flags", 12, 4}}};
  s[26] = {40, 0, 0, {{"index", 8, 4}, {"nameLength", 12, 4}, {"name", 16, 8}, {"features", 24, 8},
                      {"videoMemory", 32, 8}}};
  s[27] = {48, 0, 0, {{"index", 8, 4}, {"mode", 12, 4}, {"width", 16, 8}, {"height", 24, 8}, {"bits", 32, 8},
                      {"refresh", 40, 8}}};
  s[28] = {16, 0, 0, {{"kind", 8, 4}, {"id", 12, 4}}};
  s[29] = {60, 0, 0, {{"slot", 8, 4}, {"lightType", 12, 4}, {"diffuseB", 16, 4}, {"diffuseG", 20, 4},
                      {"diffuseR", 24, 4}, {"ambientB", 28, 4}, {"ambientG", 32, 4}, {"ambientR", 36, 4},
                      {"x", 40, 4}, {"y", 44, 4}, {"z", 48, 4}, {"range", 52, 4}, {"radius", 56, 4}}};
  s[30] = {20, 0, 0, {{"graph", 8, 4}, {"samples", 12, 8}}};
  s[32] = {12, 0, 0, {{"state", 8, 4}}};
  s[33] = {12, 4, 0, {{"count", 8, 4}}};
  s[34] = {28, 0, 0, {{"texture", 8, 4}, {"left", 12, 4}, {"top", 16, 4}, {"right", 20, 4}, {"bottom", 24, 4}}};
  return s;
}

const std::map<uint32_t, GrRecordSpec>& Specs() {
  // Built on first use, so callers in static initialisers of other files also find it filled.
  static const std::map<uint32_t, GrRecordSpec> specs = MakeSpecs();
  return specs;
}

bool NeedsDirect3D(uint32_t type, const uint8_t* rec) {
  switch (type) {
    case 0: case 1: case 3: case 13: case 14: case 15: case 16: case 18: case 21:
      return true;
    // This type needs the device only when its applyNow field, at offset 24, is set.
    case 20:
      return Rd32(rec + 24) != 0;
    default:
      return false;
  }
}

std::string At(size_t at) { return "record at byte " + std::to_string(at) + ": "; }

}  // namespace

// Returns null for a type without a layout; the entries stay at fixed addresses for the rest of
// the program.
const GrRecordSpec* GrCaptureSpec(uint32_t type) {
  auto it = Specs().find(type);
  return it == Specs().end() ? nullptr : &it->second;
}

std::vector<uint8_t> GrEncode(const GrTypedRecord& record) {
  const GrRecordSpec* spec = GrCaptureSpec(record.type);
  if (!spec) {
    ADD_FAILURE() << "no layout for type " << record.type;
    return {};
  }
  // The tail is given in 32-bit words whatever the item size: a 16-byte item of type 1 takes four
  // of them. The count field is not derived from the tail, so the caller must set it to match.
  size_t size = spec->size + size_t{spec->tailEach ? 4u : 0u} * record.tail.size();
  std::vector<uint8_t> out(size);
  Wr32(&out[0], uint32_t(size));
  Wr32(&out[4], record.type);
  // Fields the caller leaves out stay zero, and those beyond the layout are ignored.
  for (size_t i = 0; i < spec->fields.size() && i < record.fields.size(); ++i) {
    const GrFieldSpec& f = spec->fields[i];
    if (f.width == 8) Wr64(&out[f.offset], record.fields[i]);
    else Wr32(&out[f.offset], uint32_t(record.fields[i]));
  }
  for (size_t i = 0; i < record.tail.size(); ++i) Wr32(&out[spec->size + 4 * i], record.tail[i]);
  return out;
}

std::vector<uint8_t> GrEncode(const std::vector<GrTypedRecord>& records) {
  std::vector<uint8_t> out;
  for (const GrTypedRecord& r : records) {
    std::vector<uint8_t> one = GrEncode(r);
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// Reads one record at `at` and reports false with a message when it does not fit its layout. On a
// wrong tail length the type and fields have already been stored in `out`, so use it only after
// true.
bool GrDecode(const uint8_t* data, size_t bytes, size_t at, GrTypedRecord* out, std::string* error) {
  if (at + 8 > bytes) {
    *error = At(at) + "no room for a record head";
    return false;
  }
  uint32_t size = Rd32(data + at);
  uint32_t type = Rd32(data + at + 4);
  const GrRecordSpec* spec = GrCaptureSpec(type);
  if (!spec) {
    *error = At(at) + "type " + std::to_string(type) + " has no layout";
    return false;
  }
  // Comparing with the bytes left, instead of adding size to `at`, cannot overflow. The fixed part
  // must be complete before the fields are read.
  if (size > bytes - at || size < spec->size || size % 4) {
    *error = At(at) + "size " + std::to_string(size) + " does not fit type " + std::to_string(type);
    return false;
  }
  const uint8_t* rec = data + at;
  out->type = type;
  out->fields.clear();
  out->tail.clear();
  for (const GrFieldSpec& f : spec->fields) out->fields.push_back(f.width == 8 ? Rd64(rec + f.offset) : Rd32(rec + f.offset));
  // The sum is 64 bits wide so that a huge count cannot wrap round to a size that seems to match.
  uint64_t expected = spec->size;
  if (spec->tailEach) expected += uint64_t{spec->tailEach} * out->fields[spec->tailCountField];
  if (size != expected) {
    *error = At(at) + "size " + std::to_string(size) + " where type " + std::to_string(type) + " needs " +
             std::to_string(expected);
    return false;
  }
  // The tail comes back as words, so two 16-byte items of type 1 give eight entries.
  for (uint32_t off = spec->size; off < size; off += 4) out->tail.push_back(Rd32(rec + off));
  return true;
}

std::vector<GrTypedRecord> GrDecodeAll(const std::vector<uint8_t>& bytes) {
  std::vector<GrTypedRecord> out;
  for (size_t at = 0; at < bytes.size();) {
    GrTypedRecord r;
    std::string error;
    if (!GrDecode(bytes.data(), bytes.size(), at, &r, &error)) {
      ADD_FAILURE() << error;
      break;
    }
    out.push_back(r);
    // GrDecode accepts no size below the fixed one, which is at least 8, so the walk moves on each
    // time. A batch's head advances by its own size, not by the batch's total, which makes the
    // sub-records appear as separate entries.
    at += Rd32(&bytes[at]);  // sub-records of a batch follow its head
  }
  return out;
}

// Walks one buffer and returns its problems as text, without failing the test itself. `ready` is
// both read and updated, and spans buffers. `answers` holds one result per record in buffer order;
// without it a type 17 record cannot make the device ready.
std::vector<std::string> GrCapture::Check(uint32_t device, const std::vector<uint8_t>& bytes,
                                          std::map<uint32_t, bool>* ready, const std::vector<uint32_t>* answers) {
  std::vector<std::string> problems;
  size_t batchEnd = 0;   // end of the batch being walked (0: none)
  int batchIndex = 0;    // position of the sub-record in its batch
  bool haveMaterial = false, haveState = false;
  bool ended = false;    // a 12 or a 5 was seen
  size_t index = 0;
  for (size_t at = 0; at < bytes.size(); ++index) {
    // The end is exclusive: a record that starts exactly there is already outside the batch.
    if (batchEnd && at == batchEnd) batchEnd = 0;
    if (at + 8 > bytes.size()) {
      problems.push_back(At(at) + "a partial record head ends the buffer");
      break;
    }
    uint32_t size = Rd32(&bytes[at]);
    uint32_t type = Rd32(&bytes[at + 4]);
    // Without a usable size the next record cannot be found, so the walk ends here. The other
    // problems are noted and the walk goes on.
    if (size < 8 || size % 4 || size > bytes.size() - at) {
      problems.push_back(At(at) + "bad size " + std::to_string(size));
      break;
    }
    const uint8_t* rec = &bytes[at];
    GrTypedRecord typed;
    std::string error;
    if (GrCaptureSpec(type) && !GrDecode(bytes.data(), bytes.size(), at, &typed, &error)) problems.push_back(error);
    if (ended) problems.push_back(At(at) + "a record follows a create or destroy record in one buffer");
    if (type == 12 || type == 5) ended = true;
    bool inBatch = batchEnd != 0;
    // The record straddles the batch's end. The batch is given up at this point, so this record
    // and the later ones are judged as standing outside it.
    if (inBatch && batchEnd < at + size) {
      problems.push_back(At(at) + "the batch's total length does not land on a record boundary");
      batchEnd = 0;
      inBatch = false;
    }
    if (type >= 22 && type <= 24 && !inBatch)
      problems.push_back(At(at) + "Encountered draw command outside of draw batch");
    // A batch holds only types 22 to 25 and must open with 25, then 22. A draw, 23 or 24, needs
    // both before it; one pair is enough for several draws.
    if (inBatch) {
      if (type < 22 || type > 25) problems.push_back(At(at) + "type " + std::to_string(type) + " inside a batch");
      if (batchIndex == 0 && type != 25) problems.push_back(At(at) + "a batch does not begin with a 25");
      if (batchIndex == 1 && type != 22) problems.push_back(At(at) + "a batch's second record is not a 22");
      if (type == 25) haveMaterial = true;
      if (type == 22) haveState = true;
      if ((type == 23 || type == 24) && !(haveMaterial && haveState))
        problems.push_back(At(at) + "a draw without a 25 and a 22 before it in its batch");
      ++batchIndex;
    }
    if (NeedsDirect3D(type, rec) && !(*ready)[device])
      problems.push_back(At(at) + "type " + std::to_string(type) + " before the Direct3D device exists");
    // The rectangle excludes its right and bottom edges, so left 8 with right 8 covers nothing.
    if (type == 34 && size >= 28 && !(Rd32(rec + 12) < Rd32(rec + 20) && Rd32(rec + 16) < Rd32(rec + 24)))
      problems.push_back(At(at) + "a texture update with an empty rectangle");
    // The device counts as existing only once a type 17 record was answered with 0. This comes
    // after the readiness test above, so the new state applies from the next record on.
    if (type == 17 && answers && index < answers->size() && (*answers)[index] == 0) (*ready)[device] = true;
    if (type == 5) (*ready)[device] = false;
    if (type == 21 && size >= 16) {
      // The total includes the batch's own head: a 16-byte head with 100 bytes of sub-records says
      // 116. A total equal to the head's size is an empty batch and opens nothing.
      uint32_t total = Rd32(rec + 12);
      if (inBatch) problems.push_back(At(at) + "a batch inside a batch");
      if (total < size || total > bytes.size() - at || total % 4) {
        problems.push_back(At(at) + "the batch's total length " + std::to_string(total) + " does not fit");
      } else if (total > size) {
        batchEnd = at + total;
        batchIndex = 0;
        haveMaterial = haveState = false;
      }
    }
    at += size;
  }
  // A batch that ends with the buffer is still open here, because the loop stops before it can
  // clear it. Another end means that the walk broke off inside the batch.
  if (batchEnd && batchEnd != bytes.size())
    problems.push_back(At(batchEnd) + "the batch's total length does not land on a record boundary");
  return problems;
}

GrCapture::GrCapture() {
  g_current = this;
  // The entry replaced here is kept so that the destructor can put it back.
  m_previous = GrBackEndSetEntry(GR_BACKEND_D3D9, &GrCapture::Entry);
}

GrCapture::~GrCapture() {
  GrBackEndSetEntry(GR_BACKEND_D3D9, m_previous);
  g_current = nullptr;
}

uint32_t GrCapture::Entry(uint32_t device, uint32_t bytes, const void* data) {
  // A call without a live capture fails the test and is answered as unavailable, since there is no
  // object to process it.
  if (!g_current) {
    ADD_FAILURE() << "capture back end called after its end";
    return GR_DDI_UNAVAILABLE;
  }
  return g_current->Process(device, bytes, static_cast<const uint8_t*>(data));
}

// Reports a null callback as a test failure and returns false, so that the caller can stop before
// calling it.
bool GrCapture::Slot(const void* slot, int number) {
  if (!slot) ADD_FAILURE() << "the back end needs callback slot " << number << ", which is null";
  return slot != nullptr;
}

// A render target has no texels to upload: the back end draws into it.
constexpr uint32_t kTargetFlag = 0x10000;

uint8_t* GrCapture::PullBuffer(size_t bytes, std::vector<uint8_t>* kept) {
  // A kept buffer belongs to the caller and starts as zeros. The scratch buffer is shared by later
  // pulls of the same size, so it still holds old bytes and its contents last only until the next
  // such pull.
  if (keepPulledPixels) {
    kept->assign(bytes, 0);
    return kept->data();
  }
  // One buffer of each size, so that a write past the level still meets the
  // end of its block.
  std::vector<uint8_t>& buffer = m_pullScratch[bytes];
  buffer.resize(bytes);
  return buffer.data();
}

// Fetches level 0 of a texture as a back end would on upload. The callbacks run even when pixels
// are not kept, so the renderer's copying code is exercised either way.
void GrCapture::PullTexture(uint32_t id) {
  const DdiCallbacks* cb = m_callbacks;
  if (!Slot(reinterpret_cast<const void*>(cb->texGetType), 36) ||
      !Slot(reinterpret_cast<const void*>(cb->texGetSize), 34) ||
      !Slot(reinterpret_cast<const void*>(cb->texGetUploadFormat), 35) ||
      !Slot(reinterpret_cast<const void*>(cb->texBlt), 31) || !Slot(reinterpret_cast<const void*>(cb->texCubeBlt), 33))
    return;
  const uint32_t kind = cb->texGetType(id);
  uint32_t size[2] = {}, levels = 0, flags = 0, format = 0, bits = 0;
  cb->texGetSize(id, size, &levels, &flags);
  if (flags & kTargetFlag) return;
  // Without an upload format or levels there is nothing to fetch.
  if (!cb->texGetUploadFormat(id, 0, &format, &bits) || !levels) return;
  const ImgSize extent{size[0], size[1]};
  uint32_t pitch = 0;
  ImgBltLevelPitches(&pitch, PixelFormat(format), size[0], 1);
  // Kind 2 is a cube map with six faces, fetched and recorded one by one; the others have a single
  // image.
  for (uint32_t face = 0; face < (kind == 2 ? 6u : 1u); ++face) {
    std::vector<uint8_t> pixels;
    uint8_t* const to = PullBuffer(size_t(ImgCalcFormatLevelBytes(PixelFormat(format), extent, 0)), &pixels);
    if (kind == 2) {
      cb->texCubeBlt(id, face, to, format, pitch, 0);
    } else {
      cb->texBlt(id, to, format, pitch, 0);
    }
    if (!keepPulledPixels) continue;
    pulls.push_back((kind == 2 ? "cube face " + std::to_string(face) + " of " : std::string("texture ")) +
                    std::to_string(id) + " " + std::to_string(size[0]) + "x" + std::to_string(size[1]) + " format " +
                    std::to_string(format));
    // Other pulls, such as texture lists and geometry, add a line to `pulls` but no pixels, so the
    // two lists need not share indices.
    pulledPixels.push_back(std::move(pixels));
  }
}

// As a back end that holds the texture rewrites its copy: the rectangle of
// level 0, clipped to the texture, into a whole level 0 that is zero elsewhere.
void GrCapture::PullRect(const uint8_t* rec) {
  const DdiCallbacks* cb = m_callbacks;
  if (!Slot(reinterpret_cast<const void*>(cb->texGetSize), 34) ||
      !Slot(reinterpret_cast<const void*>(cb->texGetUploadFormat), 35) ||
      !Slot(reinterpret_cast<const void*>(cb->texBltRect), 32))
    return;
  const uint32_t id = Rd32(rec + 8);
  uint32_t size[2] = {}, levels = 0, flags = 0, format = 0, bits = 0;
  cb->texGetSize(id, size, &levels, &flags);
  if (flags & kTargetFlag) return;
  if (!cb->texGetUploadFormat(id, 0, &format, &bits) || !levels) return;
  const uint32_t left = Rd32(rec + 12), top = Rd32(rec + 16);
  // Only the far edges need clipping: columns 48 to 80 of a texture 64 wide become 48 to 64. A
  // rectangle that starts beyond the texture comes out empty and is dropped below.
  const uint32_t right = std::min(Rd32(rec + 20), size[0]), bottom = std::min(Rd32(rec + 24), size[1]);
  if (!(left < right && top < bottom)) return;
  uint32_t pitch = 0;
  ImgBltLevelPitches(&pitch, PixelFormat(format), size[0], 1);
  std::vector<uint8_t> pixels;
  void* const dst[1] = {PullBuffer(size_t(ImgCalcFormatLevelBytes(PixelFormat(format), {size[0], size[1]}, 0)), &pixels)};
  // The destination point is the source's own corner, so the texels land at their true place in
  // the full level.
  const int32_t point[2] = {int32_t(left), int32_t(top)};
  const int32_t source[4] = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
  cb->texBltRect(id, dst, format, point, size, &pitch, source, 1);
  if (!keepPulledPixels) return;
  pulls.push_back("update of texture " + std::to_string(id) + " " + std::to_string(left) + "," + std::to_string(top) +
                  " to " + std::to_string(right) + "," + std::to_string(bottom) + " format " + std::to_string(format));
  pulledPixels.push_back(std::move(pixels));
}

void GrCapture::Pull(const uint8_t* rec, uint32_t type) {
  const DdiCallbacks* cb = m_callbacks;
  // There is nothing to call until a type 12 record has been answered.
  if (!cb) return;
  // An id of 0xFFFFFFFF names no texture, so nothing is fetched.
  if (type == 4 && Rd32(rec + 8) != 0xFFFFFFFFu) PullTexture(Rd32(rec + 8));
  if (type == 34) PullRect(rec);
  if (type == 33) {
    // The tail is a bit set of texture ids, 32 to a word: bit 3 of the second word is texture 35.
    const uint32_t words = Rd32(rec + 8);
    for (uint32_t w = 0; w < words; ++w)
      for (uint32_t b = 0; b < 32; ++b)
        if (Rd32(rec + 12 + 4 * w) >> b & 1) PullTexture(32 * w + b);
  }
  if (type == 22) {
    uint32_t count = 0;
    const uint32_t* ids = nullptr;
    if (!Slot(reinterpret_cast<const void*>(cb->matGetState), 0)) return;
    // The list belongs to the renderer; this code only reads the ids through the returned pointer
    // while it handles the record.
    cb->matGetState(Rd32(rec + 8), &count, &ids);
    pulls.push_back("texture list " + std::to_string(Rd32(rec + 8)) + ": " + std::to_string(count));
    for (uint32_t i = 0; i < count; ++i) {
      if (!Slot(reinterpret_cast<const void*>(cb->texGetSize), 34) ||
          !Slot(reinterpret_cast<const void*>(cb->texGetUploadFormat), 35) ||
          !Slot(reinterpret_cast<const void*>(cb->texBlt), 31))
        return;
      uint32_t size[2] = {}, levels = 0, flags = 0, format = 0, bits = 0;
      cb->texGetSize(ids[i], size, &levels, &flags);
      // Render targets and textures without data are passed over, and the rest of the list is
      // still fetched.
      if (flags & kTargetFlag) continue;
      if (!cb->texGetUploadFormat(ids[i], 0, &format, &bits) || !levels) continue;
      std::vector<uint8_t> pixels;  // looked at by no test
      // The size is rounded down to bytes, so a single 4-bit texel gives 0; the 16 extra bytes
      // still leave it room.
      uint8_t* const to = PullBuffer(size_t{size[0]} * size[1] * bits / 8 + 16, &pixels);
      cb->texBlt(ids[i], to, format, size[0] * bits / 8, 0);
      pulls.push_back("texture " + std::to_string(ids[i]) + " " + std::to_string(size[0]) + "x" +
                      std::to_string(size[1]));
    }
  } else if (type == 23 || type == 24) {
    uint32_t model = Rd32(rec + 8), part = Rd32(rec + 12), geometry = Rd32(rec + 16), camera = Rd32(rec + 20);
    float view[16], projection[16], eye[3];
    if (!Slot(reinterpret_cast<const void*>(cb->cameraMatrices), 38)) return;
    cb->cameraMatrices(camera, view, projection, eye);
    const void* transforms = nullptr;
    if (!Slot(reinterpret_cast<const void*>(cb->modelGetTransforms), 40)) return;
    // The transforms must be fetched before the geometry is output, as geomOutput takes them as
    // input.
    cb->modelGetTransforms(model, part, &transforms);
    if (type == 24) {
      uint32_t vertexCount = 0, format = 0;
      const void* vertices = nullptr;
      if (!Slot(reinterpret_cast<const void*>(cb->geosetGetStreams), 17)) return;
      cb->geosetGetStreams(geometry, &vertexCount, &vertices, &format);
      pulls.push_back("geoset " + std::to_string(geometry) + ": " + std::to_string(vertexCount));
    } else {
      if (!Slot(reinterpret_cast<const void*>(cb->geomGetVertexCount), 12) ||
          !Slot(reinterpret_cast<const void*>(cb->geomGetIndexCount), 11) ||
          !Slot(reinterpret_cast<const void*>(cb->geomGetFormat), 10) ||
          !Slot(reinterpret_cast<const void*>(cb->geomOutput), 13))
        return;
      uint32_t vertexCount = cb->geomGetVertexCount(geometry);
      uint32_t indexCount = cb->geomGetIndexCount(geometry);
      uint32_t format = cb->geomGetFormat(geometry);
      // Each vertex gets 32 floats, 128 bytes, whatever its format. The buffer starts as zeros, so
      // bytes the callback does not write stay 0.
      std::vector<float> vertices(size_t{vertexCount} * 32);
      std::vector<uint16_t> indices(indexCount);
      int pre = 0;
      cb->geomOutput(vertexCount, vertices.data(), format, indexCount, indices.data(), geometry, camera, transforms,
                     &pre, Rd32(rec + 24));
      pulls.push_back("geometry " + std::to_string(geometry) + ": " + std::to_string(vertexCount));
      if (keepPulledGeometry) {
        // Kept by geometry id, so a later draw of the same geometry replaces the earlier one. The
        // whole buffer is copied, including the part behind the written vertices.
        Geometry& kept = pulledGeometry[geometry];
        kept.format = format;
        kept.vertexCount = vertexCount;
        const auto* bytes = reinterpret_cast<const uint8_t*>(vertices.data());
        kept.bytes.assign(bytes, bytes + vertices.size() * sizeof(float));
      }
    }
  }
}

// Carries out what a record asks for and returns its result: the answer scripted for the type, or
// 0. `rec` is the working copy that is read, while `live` is the same record in the renderer's
// buffer, needed where a result goes back into the record itself.
uint32_t GrCapture::Answer(uint8_t* rec, uint8_t* live, uint32_t type) {
  auto it = m_answers.find(type);
  uint32_t answer = it == m_answers.end() ? 0 : it->second;
  switch (type) {
    case 8:
      if (uintptr_t* out = Addr<uintptr_t>(Rd64(rec + 8))) *out = windowValue;
      break;
    case 12:
      // The table is taken even when the scripted answer for this type is a failure.
      m_callbacks = Addr<const DdiCallbacks>(Rd64(rec + 12));
      break;
    case 16: {
      auto done = Addr<void(void*, uint32_t, uint32_t*, const void*, uint32_t, uint32_t*, uint32_t)>(Rd64(rec + 8));
      // The routine gets the source size from here, and the requested width and height as a pair
      // at offset 20 of the live record, where it can change them. With no capture pixels set, the
      // source pointer is null.
      uint32_t srcSize[2] = {captureWidth, captureHeight};
      if (done)
        done(Addr<void>(Rd64(rec + 28)), Rd32(rec + 16), reinterpret_cast<uint32_t*>(live + 20),
             capturePixels.empty() ? nullptr : capturePixels.data(), captureFormat, srcSize, capturePitch);
      break;
    }
    case 19: case 31:
      // Returning here also skips Pull; so do the failures for a missing adapter or mode below.
      return GR_DDI_NO_HANDLER;
    case 26: {
      uint32_t index = Rd32(rec + 8);
      // A scripted answer takes precedence, and the output addresses are then left untouched.
      if (it != m_answers.end()) break;
      if (index >= adapters.size()) return GR_DDI_NO_DEVICE;
      const Adapter& a = adapters[index];
      uint32_t length = Rd32(rec + 12);
      if (char16_t* name = Addr<char16_t>(Rd64(rec + 16)); name && length) {
        // The length counts the terminator: room for 8 characters takes 7 of a longer name and a
        // zero.
        size_t n = std::min<size_t>(a.name.size(), length - 1);
        std::memcpy(name, a.name.data(), n * 2);
        name[n] = 0;
      }
      if (uint32_t* f = Addr<uint32_t>(Rd64(rec + 24))) *f = a.features;
      if (uint32_t* m = Addr<uint32_t>(Rd64(rec + 32))) *m = uint32_t(a.videoMemory);
      break;
    }
    case 27: {
      if (it != m_answers.end()) break;
      uint32_t index = Rd32(rec + 8), mode = Rd32(rec + 12);
      if (index >= adapters.size()) return GR_DDI_NO_DEVICE;
      if (mode >= adapters[index].modes.size()) return GR_DDI_BAD_MODE;
      const Adapter::Mode& m = adapters[index].modes[mode];
      // The order must match the record's four output addresses, which lie 8 bytes apart from
      // offset 16. A null address is skipped.
      const uint32_t values[4] = {m.width, m.height, m.bits, m.refresh};
      for (int i = 0; i < 4; ++i)
        if (uint32_t* out = Addr<uint32_t>(Rd64(rec + 16 + 8 * i))) *out = values[i];
      break;
    }
    default:
      if (type > 34) return GR_DDI_NO_HANDLER;
  }
  Pull(rec, type);
  return answer;
}

// Handles one buffer and returns the answer of its last record outside a batch, a batch head
// included. Lost and dropped answers are returned as 0, but Check gets the raw ones, so a type 17
// record answered as lost does not make the device ready.
uint32_t GrCapture::Process(uint32_t device, uint32_t bytes, const uint8_t* data) {
  // The bytes are stored before any callback runs, so the kept buffer shows what was sent, without
  // sizes written back later.
  m_buffers.push_back({device, std::vector<uint8_t>(data, data + bytes)});
  // Answer from a copy: a callback may record into another array meanwhile.
  // Record 16's sizes are written back into the renderer's buffer as well.
  std::vector<uint8_t> work(data, data + bytes);
  std::vector<uint32_t> answers;
  uint32_t result = 0;
  size_t batchEnd = 0;
  for (size_t at = 0; at + 8 <= bytes;) {
    if (batchEnd && at >= batchEnd) batchEnd = 0;
    uint32_t size = Rd32(&work[at]);
    uint32_t type = Rd32(&work[at + 4]);
    if (size < 8 || size > bytes - at) break;
    uint32_t answer;
    // A type 25 record outside a batch has no handler. Inside one it goes to Answer like the other
    // records.
    if (type == 25 && !batchEnd) answer = GR_DDI_NO_HANDLER;
    else answer = Answer(&work[at], const_cast<uint8_t*>(data) + at, type);
    // Set after the head has been answered, so the range takes effect from the first sub-record.
    if (type == 21 && size >= 16 && Rd32(&work[at + 12]) > size) batchEnd = at + Rd32(&work[at + 12]);
    if (onRecord) onRecord(device, type);
    // One entry per record, sub-records included, because Check looks answers up by record
    // position.
    answers.push_back(answer);
    // Sub-records are answered as a batch's content: the batch's answer counts.
    if (!batchEnd || type == 21) result = answer == GR_DDI_LOST || answer == GR_DDI_DROPPED ? 0 : answer;
    at += size;
  }
  // The check has to follow the answers, since readiness depends on them. Problems fail the test
  // but do not change the result.
  for (const std::string& problem : Check(device, m_buffers.back().bytes, &m_ready, &answers))
    ADD_FAILURE() << "device " << device << ", buffer " << m_buffers.size() - 1 << ", " << problem;
  return result;
}

// Lists the top-level types: a batch appears as one entry, while Records also lists its
// sub-records.
std::vector<uint32_t> GrCapture::Types(const GrCapturedBuffer& buffer) {
  std::vector<uint32_t> types;
  const std::vector<uint8_t>& b = buffer.bytes;
  for (size_t at = 0; at + 8 <= b.size();) {
    uint32_t size = Rd32(&b[at]);
    uint32_t type = Rd32(&b[at + 4]);
    types.push_back(type);
    if (size < 8) break;
    // A batch is skipped by its total: a 16-byte head with a total of 116 moves on by 116. A total
    // smaller than the head is not used, so the walk cannot stall.
    at += type == GR_CMD_DRAW_BATCH && size >= 16 && Rd32(&b[at + 12]) >= size ? Rd32(&b[at + 12]) : size;
  }
  return types;
}

// Decodes the kept buffers into one list, in the order they arrived. Device numbers are lost here,
// so records of several devices can be told apart only through the buffers.
std::vector<GrTypedRecord> GrCapture::Records() const {
  std::vector<GrTypedRecord> out;
  for (const GrCapturedBuffer& b : m_buffers)
    for (const GrTypedRecord& r : GrDecodeAll(b.bytes)) out.push_back(r);
  return out;
}
