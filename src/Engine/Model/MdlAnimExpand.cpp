// Expansion of the delivered animation chunk: the points, the packed
// sections with their key times and rotations decoded, the sequences
// widened and the sound triggers bound to the sequences by id.
#include "Engine/Model/MdlDecompApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PathApi.h"
#include "Platform/Os/OsPathApi.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <cstring>
#include <vector>

namespace {

using H = MdlAnimHeader;

// Section flags of the packed chunk's header (+8).
enum : uint32_t {
  // The bit values don't give the order of the sections: Run tests the flags in the order the
  // sections lie in the packed chunk, for instance colour tracks before texture transforms and
  // cloud scale tracks last.
  kLinkPoints = 0x08,
  kBones = 0x10,
  kTexTransforms = 0x20,
  kColourTracks = 0x40,
  kVisibility = 0x80,
  kEvents = 0x100,
  kSoundTriggers = 0x200,
  kCloudScaleTracks = 0x400,
  kFloatTracks = 0x800,
  kFourFloatTracks = 0x1000,
  kByteTracks = 0x2000,
  kDeformers = 0x4000,
  kAttachmentEvents = 0x8000,
};
// 12 bytes of id, start and end, two event bytes, then two 4-byte words: 12 + 2 + 8 = 22. The
// expanded record adds one byte for the file index.
constexpr uint32_t kPackedSequenceSize = 22;
constexpr uint32_t kPackedBoneHead = MdlBoneHead::SIZE + MDL_BONE_BLOCK_HEAD;
constexpr uint32_t kPackedTexTransformHead = MdlTexTransform::SIZE + MDL_TEX_TRANSFORM_BLOCK_HEAD;
constexpr uint32_t kTrackHead = 8;       // key, key count
constexpr uint32_t kVisibilityHead = 12; // gate, key count, parity
constexpr uint32_t kSoundWideFlag = 0x10000;

struct AnimFile;

// One trigger between reading and binding. ReadSoundTriggers fills everything except index, which
// stays zero until ResolveSoundTriggers finds the sequence; id and occurrence serve that search
// and are not written out.
struct SoundTrigger {
  int32_t time;
  uint32_t id;
  uint32_t occurrence;
  uint32_t name;
  uint32_t value;
  uint8_t position[6];
  uint32_t index;
};

// Works in two phases. Run reads the packed chunk with one cursor and collects the sections in
// separate buffers; Finish may replace the sequences and events, binds the triggers and appends
// the buffers in output order. The buffers are needed because the packed order differs from the
// expanded one and packed heads are interleaved with their keys. The header goes out first and its
// counts are patched in place as sections are read.
class AnimExpand {
 public:
  // The output may already hold other data, so base_ marks where this header begins. It is an
  // offset, not a pointer, because later appends can move the array's storage.
  AnimExpand(const uint8_t* chunk, uint32_t size, Array<uint8_t>* out, const wchar* name)
      : r_(chunk, size), out_(out), base_(out->Count()), name_(name) {}

  bool Run(Array<uint8_t>* points);
  // Joins the animation files named by the delivered file's chunk 3005,
  // binds the sound triggers and appends the sections.
  bool Finish(HRiff delivered, Array<uint8_t>* fileNames);

 private:
  template <typename T>
  void SetHeader(MdlField<T> f, T v) { MdlPut(out_->Data() + base_, f, v); }
  template <typename T>
  T Header(MdlField<T> f) const { return MdlGet(out_->Data() + base_, f); }
  // Appends to a section's buffer while the whole output stays under the cap.
  bool Put(Array<uint8_t>* to, const void* data, uint64_t bytes) {
    // The bytes are charged before the check and not given back on refusal, so a false result has
    // to end the whole expansion, as the callers make it do.
    total_ += bytes;
    if (total_ > MDL_EXPAND_OUTPUT_MAX) return false;
    if (bytes) to->Append(static_cast<const uint8_t*>(data), uint32_t(bytes));
    return true;
  }
  bool PutU32(Array<uint8_t>* to, uint32_t v) { return Put(to, &v, 4); }
  // Room for `bytes` more, at least doubling: the array's own growth step is
  // small for the many appends of a long track section. Bounded by the cap.
  static void Reserve(Array<uint8_t>* to, uint64_t bytes) {
    // With 90 bytes held, a capacity of 100 and 20 more wanted, need is 110 and the capacity
    // becomes max(110, 200) = 200. A need beyond the cap is left alone, since Put refuses such
    // data anyway.
    const uint64_t need = to->Count() + bytes;
    if (need <= to->Capacity() || need > MDL_EXPAND_OUTPUT_MAX) return;
    to->SetCapacity(uint32_t(std::max<uint64_t>(need, 2ull * to->Capacity())), to->Count());
  }
  bool Copy(Array<uint8_t>* to, uint64_t count, uint64_t size) {
    const uint8_t* p = r_.TakeArray(count, size);
    return p && Put(to, p, count * size);
  }
  // A count that must fit in `max`.
  bool Count(uint64_t* n, uint64_t max) { return r_.Count32(n) && *n <= max; }
  bool KeyTimes(Array<uint8_t>* to, uint32_t n);
  bool Vectors(Array<uint8_t>* to, uint32_t nT, uint32_t nS);
  bool Tracks(Array<uint8_t>* to, uint64_t maxCount, uint32_t keySize, uint64_t* n);

  bool Bones();
  bool Events();
  bool Sequences();
  bool Deformers();
  bool ReadSoundTriggers();
  bool TexTransforms();
  bool AttachmentEvents();
  bool Visibility();
  void ResolveSoundTriggers();
  void CombineSequences(const std::vector<AnimFile>& files);

  MdlCursor r_;
  Array<uint8_t>* out_;
  uint32_t base_;
  const wchar* name_;
  // Starts at the header's size because Run appends the header directly, without going through
  // Put.
  uint64_t total_ = H::SIZE;
  Array<uint8_t> boneHeads_, boneBlocks_, visibility_, events_, sequences_, deformers_, sounds_, keyedNames_,
      texRecords_, texBlocks_, colour_, cloud_, floats_, bytes_, fourFloats_, attachments_;
  // Held back until Finish, because the index of a sequence is settled only after the animation
  // files have been merged in.
  std::vector<SoundTrigger> triggers_;
  std::vector<uint32_t> scratch_;  // one key-time list
  std::vector<float> rotations_;   // one rotation track
};

// The list is sized before the input is known to hold n keys. That stays small because the callers
// take n from 16-bit fields, so at most 65535 entries, or 262140 bytes.
bool AnimExpand::KeyTimes(Array<uint8_t>* to, uint32_t n) {
  scratch_.resize(n);
  return MdlExpandKeyTimes(&r_, n, scratch_.data()) && Put(to, scratch_.data(), 4ull * n);
}

// nT decoded times and their 12-byte values, then the same for nS.
bool AnimExpand::Vectors(Array<uint8_t>* to, uint32_t nT, uint32_t nS) {
  return KeyTimes(to, nT) && Copy(to, nT, 12) && KeyTimes(to, nS) && Copy(to, nS, 12);
}

// Tracks with a 32-bit key, a 32-bit key count and plain times with their values.
bool AnimExpand::Tracks(Array<uint8_t>* to, uint64_t maxCount, uint32_t keySize, uint64_t* n) {
  // The caller picks maxCount to match the width of the header field it then stores the count in,
  // so the narrowing cast there loses nothing.
  if (!Count(n, maxCount)) return false;
  for (uint64_t k = 0; k < *n; ++k) {
    // The head is peeked to learn the key count, and Copy then takes the same 8 bytes, so head and
    // keys reach the output unchanged. A track of 3 keys with 4-byte values is 8 + 3 * (4 + 4) =
    // 32 bytes.
    const uint8_t* head = r_.Peek(kTrackHead);
    if (!head || !Copy(to, 1, kTrackHead) || !Copy(to, ByteGetU32(head + 4), 4ull + keySize)) return false;
  }
  return true;
}

bool AnimExpand::Bones() {
  uint64_t n = 0;
  uint32_t word = 0;
  if (!Count(&n, UINT32_MAX) || !r_.U32(&word)) return false;
  for (uint64_t b = 0; b < n; ++b) {
    const uint8_t* head = r_.Take(kPackedBoneHead);
    if (!head) return false;
    // The three key counts open the block head, which follows the bone head in the packed data.
    // They are also copied to the output, where a reader needs them to step over the block.
    const uint32_t nT = ByteGetU16(head + 16), nR = ByteGetU16(head + 18), nS = ByteGetU16(head + 20);
    Reserve(&boneHeads_, MdlBoneHead::SIZE);
    // An expanded key is a 4-byte time plus 12 bytes of vector or 16 bytes of rotation. Counts of
    // 2, 3 and 1 need 32 + 60 + 16 = 108 bytes after the block head.
    Reserve(&boneBlocks_, MDL_BONE_BLOCK_HEAD + 16ull * nT + 20ull * nR + 16ull * nS);
    if (!Put(&boneHeads_, head, MdlBoneHead::SIZE) || !Put(&boneBlocks_, head + 16, MDL_BONE_BLOCK_HEAD)) return false;
    rotations_.resize(4 * size_t(nR));
    float* rotations = rotations_.data();
    // The operands all advance the same cursor, so their order is the layout of the packed block:
    // times before values, with the rotations between the two vector tracks. Rotations are decoded
    // to four floats a key before they are stored.
    if (!KeyTimes(&boneBlocks_, nT) || !Copy(&boneBlocks_, nT, 12) || !KeyTimes(&boneBlocks_, nR) ||
        !MdlExpandRotationKeys(&r_, nR, rotations) || !Put(&boneBlocks_, rotations, 16ull * nR) ||
        !KeyTimes(&boneBlocks_, nS) || !Copy(&boneBlocks_, nS, 12))
      return false;
  }
  SetHeader(H::boneCount, uint32_t(n));
  SetHeader(H::finalPopCount, word);
  return true;
}

// An event takes 5 bytes, a 4-byte time and a 1-byte code, but the times come first as one list
// and the codes follow. The layout is the same on both sides, so a single block copy does.
bool AnimExpand::Events() {
  uint64_t n = 0;
  if (!Count(&n, UINT16_MAX) || !Copy(&events_, n, 5)) return false;
  SetHeader(H::eventCount, uint16_t(n));
  return true;
}

// 22-byte records (id, start, end, first and end event, extra, loop start)
// become 23-byte ones with the file index in front and loop start before extra.
bool AnimExpand::Sequences() {
  // Unlike the flagged sections, this one has no count in front of it and no flag: the count comes
  // from the packed header, and the section is read even when it is zero.
  const uint64_t n = Header(H::sequenceCount);
  const uint8_t* p = r_.TakeArray(n, kPackedSequenceSize);
  // The cap is tested here for the whole table, so the Put calls in the loop cannot fail and their
  // results need no check.
  if (!p || total_ + n * MdlSequence::SIZE > MDL_EXPAND_OUTPUT_MAX) return false;
  for (uint64_t s = 0; s < n; ++s, p += kPackedSequenceSize) {
    uint8_t rec[MdlSequence::SIZE];
    // File index 0 means the model itself. CombineSequences relies on this to tell a file's own
    // sequences from those merged into it.
    rec[0] = 0;
    std::memcpy(rec + MdlSequence::id.offset, p, 12);
    rec[MdlSequence::firstEvent.offset] = p[12];
    rec[MdlSequence::endEvent.offset] = p[13];
    std::memcpy(rec + MdlSequence::loopStart.offset, p + 18, 4);
    std::memcpy(rec + MdlSequence::extra.offset, p + 14, 4);
    Put(&sequences_, rec, sizeof rec);
  }
  return true;
}

// A flagged section with a zero count is refused here, while the other counted sections accept
// zero. Each head is followed by as many 4-byte entries as its bone count says.
bool AnimExpand::Deformers() {
  uint64_t n = 0;
  if (!Count(&n, UINT16_MAX) || n == 0) return false;
  for (uint64_t d = 0; d < n; ++d) {
    const uint8_t* head = r_.Peek(MdlDeformerHead::SIZE);
    if (!head || !Copy(&deformers_, 1, MdlDeformerHead::SIZE) ||
        !Copy(&deformers_, MdlGet(head, MdlDeformerHead::boneCount), 4))
      return false;
  }
  SetHeader(H::deformerCount, uint16_t(n));
  return true;
}

bool AnimExpand::ReadSoundTriggers() {
  uint32_t word = 0;
  uint64_t keyed = 0;
  if (!r_.U32(&word) || !r_.Count32(&keyed)) return false;
  const bool wide = word & kSoundWideFlag;
  // The low 16 bits are the trigger count and bit 16 picks the record form: 0x10003 means 3
  // records of 21 bytes. The narrow form is 4 + 4 + 1 + 1 + 4 + 6 = 20 bytes; the wide one has a
  // 2-byte occurrence.
  const uint32_t n = word & 0xFFFF, size = wide ? 21 : 20;
  const uint8_t* p = r_.TakeArray(n, size);
  if (!p) return false;
  triggers_.resize(n);
  for (SoundTrigger& t : triggers_) {
    t.time = int32_t(ByteGetU32(p));
    t.id = ByteGetU32(p + 4);
    t.occurrence = wide ? ByteGetU16(p + 8) : p[8];
    // Stepping past the part whose length varies lets the remaining 11 bytes be read at the same
    // offsets in both forms.
    p += wide ? 10 : 9;
    t.name = p[0];
    t.value = ByteGetU32(p + 1);
    std::memcpy(t.position, p + 5, 6);
    p += 11;
  }
  // The comma expression sets the header count only after the copy has succeeded, and then yields
  // true.
  return Copy(&keyedNames_, keyed, MdlKeyedName::SIZE) && (SetHeader(H::keyedNameCount, uint32_t(keyed)), true);
}

bool AnimExpand::TexTransforms() {
  uint64_t n = 0;
  uint32_t word = 0;
  if (!Count(&n, UINT32_MAX) || !r_.U32(&word)) return false;
  for (uint64_t k = 0; k < n; ++k) {
    // Record and block head are taken together because they are adjacent in the packed data, with
    // the keys right behind them. The output keeps records and blocks apart, so they go to two
    // buffers.
    const uint8_t* head = r_.Take(kPackedTexTransformHead);
    if (!head || !Put(&texRecords_, head, MdlTexTransform::SIZE) ||
        !Put(&texBlocks_, head + MdlTexTransform::SIZE, MDL_TEX_TRANSFORM_BLOCK_HEAD) ||
        !Vectors(&texBlocks_, ByteGetU16(head + 20), ByteGetU16(head + 22)))
      return false;
  }
  SetHeader(H::texTransformCount, uint32_t(n));
  SetHeader(H::texTransformWord, word);
  return true;
}

bool AnimExpand::AttachmentEvents() {
  uint64_t n = 0;
  if (!Count(&n, UINT16_MAX) || !Copy(&attachments_, n, 4)) return false;
  // After the 4-byte values come two byte lists of n entries, one after the other. They are
  // widened to 32 bits and paired: with n = 2, bytes a b c d become a, c, b, d. An expanded event
  // thus takes 4 + 8 = 12 bytes, the size MdlCheckPartialSkeleton steps by.
  const uint8_t* codes = r_.TakeArray(n, 2);
  if (!codes) return false;
  for (uint64_t k = 0; k < n; ++k) {
    if (!PutU32(&attachments_, codes[k]) || !PutU32(&attachments_, codes[n + k])) return false;
  }
  SetHeader(H::attachmentEventCount, uint16_t(n));
  return true;
}

// Key counts above 65535 are refused here rather than by every reader later.
bool AnimExpand::Visibility() {
  uint64_t n = 0;
  if (!Count(&n, UINT32_MAX)) return false;
  for (uint64_t k = 0; k < n; ++k) {
    const uint8_t* head = r_.Peek(kVisibilityHead);
    if (!head || ByteGetU32(head + 4) > MDL_VISIBILITY_KEYS_MAX || !Copy(&visibility_, 1, kVisibilityHead) ||
        !Copy(&visibility_, ByteGetU32(head + 4), 4))
      return false;
  }
  SetHeader(H::visibilityTrackCount, uint32_t(n));
  return true;
}

// Binds each trigger to the sequence table (sorted by id): the first
// sequence of its id plus its occurrence. The reserved id stands for no
// sequence; any other unmatched trigger is dropped with a message. The
// sort is stable so equal keys keep their record order.
void AnimExpand::ResolveSoundTriggers() {
  const uint32_t count = sequences_.Count() / MdlSequence::SIZE;
  const uint8_t* seq = sequences_.Data();
  auto idAt = [&](uint32_t i) { return MdlGet(seq + size_t(i) * MdlSequence::SIZE, MdlSequence::id); };
  std::vector<SoundTrigger> kept;
  kept.reserve(triggers_.size());
  for (SoundTrigger t : triggers_) {
    // A lower-bound search: lo ends at the first sequence whose id is not below the trigger's.
    // With ids 3, 7, 7, 9, a trigger for id 7 and occurrence 1 gets lo = 1 and index 2; occurrence
    // 2 lands on id 9 and does not match.
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (idAt(mid) < t.id) lo = mid + 1; else hi = mid;
    }
    // Added in 64 bits so that a large occurrence cannot wrap round to a valid index. The id is
    // compared again below, because the sum may run past the last sequence of that id.
    const uint64_t index = uint64_t(lo) + t.occurrence;
    if (index < count && idAt(uint32_t(index)) == t.id) {
      t.index = uint32_t(index);
    } else if (t.id == MDL_SOUND_RESERVED_SEQUENCE_ID) {
      t.index = MDL_SOUND_RESERVED_SEQUENCE_INDEX;
      t.time = 0;
    } else {
      if (const uint32_t id = FileNameGetId(name_))
        LogMsg(2, "Model (%#08x): Sound effect missing sequence %u:%u", id, t.id, t.occurrence);
      else
        LogMsg(2, "Model (%S): Sound effect missing sequence %u:%u", name_, t.id, t.occurrence);
      continue;
    }
    kept.push_back(t);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const SoundTrigger& a, const SoundTrigger& b) {
    return a.index != b.index ? a.index < b.index : a.time < b.time;
  });
  // The section is written as two parallel lists, first the sequence indexes and then the records,
  // both in the sorted order. Together they take 4 + MdlSoundTrigger::SIZE bytes a trigger.
  for (const SoundTrigger& t : kept) sounds_.Append(reinterpret_cast<const uint8_t*>(&t.index), 4);
  for (const SoundTrigger& t : kept) {
    uint8_t rec[MdlSoundTrigger::SIZE];
    MdlPut(rec, MdlSoundTrigger::timeOffset, t.time);
    MdlPut(rec, MdlSoundTrigger::soundName, t.name);
    MdlPut(rec, MdlSoundTrigger::value, t.value);
    std::memcpy(rec + MdlSoundTrigger::x.offset, t.position, 6);
    sounds_.Append(rec, sizeof rec);
  }
  // Counts the bound triggers, not those read, so that readers step over exactly what was written.
  SetHeader(H::soundTriggerCount, uint32_t(kept.size()));
}

// Reads the chunk front to back. The sections carry no total length, so a section read in the
// wrong order or by a wrong size would shift everything after it. On failure the partial output
// and points stay in place; MdlExpandAnimation cuts them off.
bool AnimExpand::Run(Array<uint8_t>* points) {
  const uint8_t* header = r_.Take(H::PACKED_SIZE);
  if (!header) return false;
  out_->Append(header, H::PACKED_SIZE);
  // The expanded header is longer than the packed one. Zeroing the added part makes the count of a
  // section that is absent from the chunk read as zero.
  const uint8_t zeros[H::SIZE - H::PACKED_SIZE] = {};
  out_->Append(zeros, sizeof zeros);
  const uint32_t flags = Header(H::flags);
  const uint8_t* pointData = r_.TakeArray(Header(H::pointCount), MdlPoint::SIZE);
  if (!pointData) return false;
  const uint64_t pointBytes = uint64_t(Header(H::pointCount)) * MdlPoint::SIZE;
  if (!Put(out_, pointData, pointBytes)) return false;
  // The caller gets its own copy of the points besides the one placed in the output.
  points->Append(pointData, uint32_t(pointBytes));

  uint64_t n = 0;
  bool ok = true;
  if (flags & kLinkPoints) {
    // Link points can go straight to the output, since points and link points lead both layouts.
    // The later sections have to wait in buffers.
    ok = Count(&n, UINT32_MAX) && Copy(out_, n, MdlLinkPoint::SIZE);
    if (ok) SetHeader(H::linkPointCount, uint32_t(n));
  }
  ok = ok && (!(flags & kBones) || Bones());
  ok = ok && (!(flags & kEvents) || Events());
  ok = ok && Sequences();
  ok = ok && (!(flags & kDeformers) || Deformers());
  ok = ok && (!(flags & kSoundTriggers) || ReadSoundTriggers());
  if (ok && (flags & kColourTracks)) {
    ok = Tracks(&colour_, UINT16_MAX, 4, &n);
    if (ok) SetHeader(H::colourTrackCount, uint16_t(n));
  }
  ok = ok && (!(flags & kTexTransforms) || TexTransforms());
  // Three kinds of track that differ only in flag, value size and header field. Their header
  // counts are single bytes, hence the limit of 255 tracks.
  const struct {
    uint32_t flag;
    Array<uint8_t>* to;
    uint32_t keySize;
    MdlField<uint8_t> field;
  } small[] = {{kFloatTracks, &floats_, 4, H::floatTrackCount},
               {kByteTracks, &bytes_, 1, H::byteTrackCount},
               {kFourFloatTracks, &fourFloats_, 16, H::fourFloatTrackCount}};
  for (const auto& s : small) {
    if (!ok || !(flags & s.flag)) continue;
    ok = Tracks(s.to, UINT8_MAX, s.keySize, &n);
    if (ok) SetHeader(s.field, uint8_t(n));
  }
  ok = ok && (!(flags & kAttachmentEvents) || AttachmentEvents());
  ok = ok && (!(flags & kVisibility) || Visibility());
  if (ok && (flags & kCloudScaleTracks)) {
    ok = Tracks(&cloud_, UINT8_MAX, 4, &n);
    if (ok) SetHeader(H::cloudScaleTrackCount, uint8_t(n));
  }
  // Bytes left over after the last flagged section mean that the flags and the data disagree, and
  // the chunk is refused.
  return ok && r_.AtEnd();
}


// ---- Animation files ---------------------------------------------------------------------

constexpr uint32_t kFilesMax = 255;  // the sequence record's file index is a byte
// A sequence record stores its first and end event in one byte each, so the end index of the
// merged event list cannot go beyond 255.
constexpr uint32_t kEventIndexMax = 255;
constexpr uint32_t kSequencesMax = 65535;

// Where one file's bones, events and sequences lie, with what keeps them readable.
struct AnimFile {
  std::u16string name;  // as written into chunk 4008
  std::u16string path;  // the resolved disk path; empty for an archive id
  uint32_t id = 0;
  HFile file = nullptr;
  const void* data = nullptr;
  HRiff riff = nullptr;
  const uint8_t* chunk = nullptr;  // its chunk 4001
  const uint8_t* events = nullptr;  // count times, then count codes
  uint32_t eventCount = 0;
  const uint8_t* sequences = nullptr;  // 23-byte records
  uint32_t sequenceCount = 0;

  // Releases in reverse order of opening: the chunk belongs to the riff, which lies over the
  // locked data of the file. Clearing the handles makes a second call do nothing. The events and
  // sequences pointers lead into that data and must not be used afterwards.
  void Close() {
    if (chunk) RiffReleaseChunk(riff, MDL_CHUNK_ANIMATION);
    if (riff) HandleClose(riff);
    if (data) FileUnlockData(file, data);
    if (file) HandleClose(file);
    chunk = nullptr;
    riff = nullptr;
    data = nullptr;
    file = nullptr;
  }
};

void LogFileName(const char* format, const AnimFile& f) {
  // The id is turned into a wide string so that one format with a single %S serves both kinds of
  // file; id 0x1a2b is shown as 0x001a2b.
  if (f.id) {
    char shown[16];
    std::snprintf(shown, sizeof shown, "%#08x", f.id);
    LogMsg(2, format, std::u16string(shown, shown + std::strlen(shown)).c_str());
  } else {
    LogMsg(2, format, f.path.c_str());
  }
}

// The walk of an animation file's expanded chunk: every section by its
// header count, ending exactly at the chunk's end.
bool MdlCheckPartialSkeleton(const uint8_t* chunk, uint32_t size, AnimFile* f) {
  // The steps must follow the order in which AnimExpand::Finish appends its buffers, with points
  // and link points in front. A section added or moved there has to change here too.
  MdlCursor r(chunk, size);
  const uint8_t* h = r.Take(H::SIZE);
  if (!h) return false;
  auto tracks = [&](uint64_t n, uint32_t keySize) {
    for (uint64_t k = 0; k < n; ++k) {
      const uint8_t* head = r.Take(kTrackHead);
      if (!head || !r.TakeArray(ByteGetU32(head + 4), 4ull + keySize)) return false;
    }
    return true;
  };
  const uint64_t bones = MdlGet(h, H::boneCount);
  if (!r.TakeArray(MdlGet(h, H::pointCount), MdlPoint::SIZE) ||
      !r.TakeArray(MdlGet(h, H::linkPointCount), MdlLinkPoint::SIZE) || !r.TakeArray(bones, MdlBoneHead::SIZE))
    return false;
  for (uint64_t b = 0; b < bones; ++b) {
    const uint8_t* block = r.Take(MDL_BONE_BLOCK_HEAD);
    // The same key sizes that Bones writes: 16 bytes for a vector key and 20 for a rotation key,
    // times included.
    if (!block || !r.TakeArray(ByteGetU16(block), 16) || !r.TakeArray(ByteGetU16(block + 2), 20) ||
        !r.TakeArray(ByteGetU16(block + 4), 16))
      return false;
  }
  for (uint32_t v = 0, n = MdlGet(h, H::visibilityTrackCount); v < n; ++v) {
    const uint8_t* head = r.Take(kVisibilityHead);
    if (!head) return false;
    if (ByteGetU32(head + 4) > MDL_VISIBILITY_KEYS_MAX) {
      LogMsg(2, "PartialSkeleton decomp error");
      return false;
    }
    if (!r.TakeArray(ByteGetU32(head + 4), 4)) return false;
  }
  // These pointers lead into the chunk itself, so they hold only while the file stays open. They
  // are set before the rest of the walk and count only if the function returns true.
  f->eventCount = MdlGet(h, H::eventCount);
  f->events = r.TakeArray(f->eventCount, 5);
  f->sequenceCount = MdlGet(h, H::sequenceCount);
  f->sequences = r.TakeArray(f->sequenceCount, MdlSequence::SIZE);
  if (!f->events || !f->sequences) return false;
  for (uint32_t d = 0, n = MdlGet(h, H::deformerCount); d < n; ++d) {
    const uint8_t* head = r.Take(MdlDeformerHead::SIZE);
    if (!head || !r.TakeArray(MdlGet(head, MdlDeformerHead::boneCount), 4)) return false;
  }
  const uint64_t transforms = MdlGet(h, H::texTransformCount);
  if (!r.TakeArray(MdlGet(h, H::soundTriggerCount), 4 + MdlSoundTrigger::SIZE) ||
      !r.TakeArray(MdlGet(h, H::keyedNameCount), MdlKeyedName::SIZE) ||
      !r.TakeArray(transforms, MdlTexTransform::SIZE))
    return false;
  for (uint64_t t = 0; t < transforms; ++t) {
    const uint8_t* block = r.Take(MDL_TEX_TRANSFORM_BLOCK_HEAD);
    if (!block || !r.TakeArray(ByteGetU16(block), 16) || !r.TakeArray(ByteGetU16(block + 2), 16)) return false;
  }
  return tracks(MdlGet(h, H::colourTrackCount), 4) && tracks(MdlGet(h, H::cloudScaleTrackCount), 4) &&
         tracks(MdlGet(h, H::floatTrackCount), 4) && tracks(MdlGet(h, H::byteTrackCount), 1) &&
         tracks(MdlGet(h, H::fourFloatTrackCount), 16) && r.TakeArray(MdlGet(h, H::attachmentEventCount), 12) &&
         r.AtEnd();
}

bool SameAscii(const std::u16string& a, const std::u16string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z; other letters, accented ones included, have to match exactly.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The model and its accepted animation files, in acceptance order.
class AnimFiles {
 public:
  // The model takes index 0 so that file indexes agree with the sequence records and a list naming
  // the model is recognised as a cycle. It holds no handles here, so closing it does nothing. The
  // signatures and bone count are what later files are compared with.
  AnimFiles(const wchar* modelName, uint32_t skeleton, uint32_t visibility, uint32_t bones)
      : root_(modelName), skeleton_(skeleton), visibility_(visibility), bones_(bones) {
    AnimFile model;
    model.name = modelName;
    model.id = FileNameGetId(modelName);
    if (!model.id) model.path = modelName;
    files_.push_back(model);
  }
  ~AnimFiles() {
    for (AnimFile& f : files_) f.Close();
  }
  // A copy would hold the same handles, and both destructors would close them.
  AnimFiles(const AnimFiles&) = delete;
  AnimFiles& operator=(const AnimFiles&) = delete;

  std::vector<AnimFile>& files() { return files_; }
  // Chunk 3005 of the file at `parent`, from its delivered form.
  void Combine(HRiff delivered, size_t parent);

 private:
  bool Known(const AnimFile& f) const {
    for (const AnimFile& k : files_) {
      // Archive files are matched by id and disk files by path, and the two kinds never match each
      // other. Refused files are not in the list, so one that is named again is tried again.
      if (f.id ? k.id == f.id : (!k.id && SameAscii(k.path, f.path))) return true;
    }
    return false;
  }
  HFile Open(const AnimFile& f, uint32_t stream, bool report);
  bool Accept(AnimFile* f);

  std::u16string root_;
  uint32_t skeleton_, visibility_, bones_;
  std::vector<AnimFile> files_;
};

// The stream selects the form of an archive file only; a disk file is opened by its path whichever
// stream is asked for.
HFile AnimFiles::Open(const AnimFile& f, uint32_t stream, bool report) {
  uint32_t error = 0;
  HFile file = nullptr;
  if (f.id) {
    if (FileArchiveHasStream(nullptr, f.id, stream)) file = FileOpenInArchive(nullptr, f.id, stream, FILE_OPEN_READ, &error);
    if (!file && report) LogMsg(2, "MdlBloat: unable to find anim file 0x%x", f.id);
  } else {
    file = FileOpen(f.path.c_str(), FILE_OPEN_READ, &error);
    if (!file && report) LogMsg(2, "MdlBloat: unable to find anim file %S", f.path.c_str());
  }
  return file;
}

// Opens the file's expanded form, walks it and makes the checks; false
// (logged) when it cannot join the model.
bool AnimFiles::Accept(AnimFile* f) {
  // On success the file stays open and locked, since its events and sequences are read in place
  // later. On failure whatever was opened remains in f, and the caller has to close it.
  f->file = Open(*f, MDL_STREAM_BLOATED_MODEL, true);
  if (!f->file) return false;
  uint32_t size = 0;
  f->data = FileLockData(f->file, &size);
  if (!f->data) {
    LogMsg(2, "MdlBloat: unable to lock file %x", f->id);
    return false;
  }
  f->riff = RiffOpen(0, size, f->data);
  if (!f->riff) {
    LogMsg(2, "failed to create riff");
    return false;
  }
  uint32_t length = 0;
  f->chunk = static_cast<const uint8_t*>(RiffFindChunk(f->riff, MDL_CHUNK_ANIMATION, &length));
  const char* refused = nullptr;
  // The walk has to come first: it proves that the header is complete before the comparisons read
  // from it.
  if (!f->chunk || !MdlCheckPartialSkeleton(f->chunk, length, f))
    refused = "MdlBloat: Parse error";
  else if (MdlGet(f->chunk, H::skeletonSignature) != skeleton_)
    refused = "MdlBloat: Model signatures differ";
  else if (MdlGet(f->chunk, H::boneCount) != bones_)
    refused = "MdlBloat: Animation counts differ";
  else if (MdlGet(f->chunk, H::visibilitySignature) != visibility_)
    refused = "MdlBloat: Vis signatures differ";
  if (refused) {
    LogMsg(2, "%s", refused);
    return false;
  }
  return true;
}

void AnimFiles::Combine(HRiff delivered, size_t parent) {
  uint32_t length = 0;
  const auto* list = static_cast<const uint8_t*>(RiffFindChunk(delivered, MDL_CHUNK_PACKED_ANIMATION_FILES, &length));
  if (!list) return;
  MdlCursor r(list, length);
  // The list is a version, a count and that many zero-terminated UTF-16 names. A wrong version or
  // a missing count yields no names; if the data ends early, the complete names before that point
  // are still used.
  uint32_t version = 0, count = 0;
  std::vector<std::u16string> names;
  if (r.U32(&version) && version == MDL_VERSION_ANIMATION_FILES && r.U32(&count)) {
    for (uint32_t k = 0; k < count; ++k) {
      std::u16string name;
      uint32_t c = 0;
      bool terminated = false;
      while (!terminated && r.U16(&c)) {
        if (c) name.push_back(char16_t(c)); else terminated = true;
      }
      if (!terminated) break;  // the list ends inside a name
      names.push_back(name);
    }
  }
  RiffReleaseChunk(delivered, MDL_CHUNK_PACKED_ANIMATION_FILES);
  // A copy, not a reference: files_ grows in the loop below and in the recursion, which may move
  // its elements.
  const std::u16string parentPath = files_[parent].path;

  for (const std::u16string& name : names) {
    AnimFile f;
    f.id = FileNameGetId(name.c_str());
    f.name = name;
    if (!f.id) {
      // Disk names are relative to the folder of the file that lists them.
      wchar dir[OS_MAX_PATH], joined[OS_MAX_PATH], relative[OS_MAX_PATH];
      PathGetDir(dir, parentPath.c_str(), OS_MAX_PATH);
      if (!OsPathIsRelative(name.c_str()) || !PathJoin(joined, dir, name.c_str(), OS_MAX_PATH)) {
        f.path = name;
        LogMsg(2, "MdlBloat: unable to find anim file %S", name.c_str());
        LogFileName("failed to combine skeleton %S", f);
        continue;
      }
      // The resolved path is used for opening and for spotting duplicates, while the name that
      // gets stored is made relative to the model, or stays the joined path if that fails.
      f.path = joined;
      f.name = OsPathMakeRelative(relative, 0, root_.c_str(), 0, joined, OS_MAX_PATH) ? relative : joined;
    }
    if (Known(f)) continue;  // a cycle: the file is in the list already
    // The model counts as one entry, so with 255 entries the next file still gets index 255, the
    // largest a byte can hold; with 256 it is refused. The limit also bounds the recursion, since
    // a level is entered only after a file has been added.
    if (files_.size() > kFilesMax) {
      LogMsg(2, "MdlBloat: too many animation files");
      LogFileName("failed to combine skeleton %S", f);
      continue;
    }
    if (!Accept(&f)) {
      LogFileName("failed to combine skeleton %S", f);
      f.Close();
      continue;
    }
    // The list's copy now owns the handles, so the local f must not be closed from here on.
    files_.push_back(f);
    const size_t index = files_.size() - 1;
    // Its own list, from its delivered form, depth-first.
    HFile source = Open(f, MDL_STREAM_DELIVERED, true);
    // The file has been accepted already and keeps its place; only the files it would have named
    // are left out.
    if (!source) continue;
    uint32_t size = 0;
    const void* data = FileLockData(source, &size);
    if (data) {
      if (HRiff riff = RiffOpen(0, size, data)) {
        Combine(riff, index);
        HandleClose(riff);
      }
      FileUnlockData(source, data);
    }
    HandleClose(source);
  }
}

// Sequences of every file by id, each id kept from the earliest file that
// has it; each kept sequence's events follow those of the ones before it.
void AnimExpand::CombineSequences(const std::vector<AnimFile>& files) {
  struct Entry {
    uint32_t id, file;
    const uint8_t* record;
  };
  std::vector<Entry> all;
  for (uint32_t fi = 0; fi < files.size(); ++fi) {
    const AnimFile& f = files[fi];
    for (uint32_t s = 0; s < f.sequenceCount; ++s) {
      const uint8_t* rec = f.sequences + size_t(s) * MdlSequence::SIZE;
      const uint32_t id = MdlGet(rec, MdlSequence::id);
      // Takes only what a file brings itself. A nonzero index marks a sequence merged in from
      // another file, and such files are collected through the recursion in Combine. Id 0 is left
      // out.
      if (MdlGet(rec, MdlSequence::animationFile) == 0 && id != 0) all.push_back({id, fi, rec});
    }
  }
  // Being stable, the sort keeps sequences of the same id and file in their record order, which
  // the occurrence number of a sound trigger counts along.
  std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
    return a.id != b.id ? a.id < b.id : a.file < b.file;
  });
  std::vector<Entry> kept;
  // The first entry of a run of equal ids names its earliest file, and only entries from that file
  // are kept. If id 5 occurs in files 0, 0 and 2, both from file 0 stay and the one from file 2
  // goes.
  for (size_t i = 0, runFile = 0; i < all.size(); ++i) {
    if (i == 0 || all[i].id != all[i - 1].id) runFile = all[i].file;
    if (all[i].file == runFile) kept.push_back(all[i]);
  }
  if (kept.size() > kSequencesMax) {
    LogMsg(2, "skeleton exceeds maximum sequences after combination");
    // The list is sorted, so it is the highest ids that are cut.
    kept.resize(kSequencesMax);
  }
  Array<uint8_t> times, codes, records;
  uint32_t total = 0;
  bool logged = false;
  for (const Entry& e : kept) {
    const AnimFile& f = files[e.file];
    const uint32_t first = MdlGet(e.record, MdlSequence::firstEvent), end = MdlGet(e.record, MdlSequence::endEvent);
    // The range is half open. One that is reversed or runs past the file's events leaves the
    // sequence in place but without events.
    uint32_t n = first <= end && end <= f.eventCount ? end - first : 0;
    // A sequence that doesn't fit loses its events but does not use up room: at total 250, one
    // with 6 events is emptied, and a following one with 5 still fits and brings the total to 255.
    if (total + n > kEventIndexMax) {
      // The record's event bytes cannot reach these events.
      if (!logged) LogMsg(2, "skeleton exceeds maximum events after combination");
      logged = true;
      n = 0;
    } else if (n) {
      // Codes lie behind the full list of times in the source file. With 10 events and first = 2,
      // the times start at byte 8 and the codes at byte 40 + 2 = 42.
      times.Append(f.events + 4 * size_t(first), 4 * n);
      codes.Append(f.events + 4 * size_t(f.eventCount) + first, n);
    }
    uint8_t rec[MdlSequence::SIZE];
    std::memcpy(rec, e.record, sizeof rec);
    MdlPut(rec, MdlSequence::animationFile, uint8_t(e.file));
    MdlPut(rec, MdlSequence::firstEvent, uint8_t(total));
    MdlPut(rec, MdlSequence::endEvent, uint8_t(total + n));
    records.Append(rec, sizeof rec);
    total += n;
  }
  // The model's entry in files points into events_ and sequences_, so they may be replaced only
  // now that the loop has finished reading. The merged events keep the layout of times first, then
  // codes.
  events_ = Array<uint8_t>();
  events_.Append(times.Data(), times.Count());
  events_.Append(codes.Data(), codes.Count());
  sequences_ = std::move(records);
  SetHeader(H::eventCount, uint16_t(total));
  SetHeader(H::sequenceCount, uint32_t(kept.size()));
}

// An animation file that cannot join is logged and left out without failing the model; false means
// only that the output would exceed the cap.
bool AnimExpand::Finish(HRiff delivered, Array<uint8_t>* fileNames) {
  if (delivered) {
    AnimFiles files(name_, Header(H::skeletonSignature), Header(H::visibilitySignature), Header(H::boneCount));
    // Refers into the vector that Combine grows, so it is filled in before that call and not used
    // after it.
    AnimFile& model = files.files()[0];
    model.events = events_.Data();
    model.eventCount = Header(H::eventCount);
    model.sequences = sequences_.Data();
    model.sequenceCount = Header(H::sequenceCount);
    files.Combine(delivered, 0);
    if (files.files().size() > 1) {
      // Runs while files is in scope, because its destructor closes the files whose data the
      // sequences and events are copied from.
      CombineSequences(files.files());
      // The count leaves out the model, so the k-th stored name, counted from 1, belongs to file
      // index k in the sequence records. Names are stored as UTF-16 with their terminator.
      const uint32_t count = uint32_t(files.files().size() - 1);
      fileNames->Append(reinterpret_cast<const uint8_t*>(&count), 4);
      for (size_t k = 1; k < files.files().size(); ++k) {
        const std::u16string& name = files.files()[k].name;
        fileNames->Append(reinterpret_cast<const uint8_t*>(name.c_str()), uint32_t(2 * (name.size() + 1)));
      }
    }
  }
  // Must follow the merge, as the triggers are bound to positions in the final sequence table.
  ResolveSoundTriggers();
  // The sequences and events that Run read are already in the sum, so the total is an upper bound
  // on the output, not its exact size.
  total_ += sounds_.Count() + sequences_.Count() + events_.Count();
  if (total_ > MDL_EXPAND_OUTPUT_MAX) return false;
  Reserve(out_, total_ - (out_->Count() - base_));
  // The output order, which MdlCheckPartialSkeleton walks. It is not the order Run reads in:
  // visibility, for example, comes near the end of the packed chunk but right after the bones
  // here.
  for (const Array<uint8_t>* part : {&boneHeads_, &boneBlocks_, &visibility_, &events_, &sequences_, &deformers_,
                                     &sounds_, &keyedNames_, &texRecords_, &texBlocks_, &colour_, &cloud_, &floats_,
                                     &bytes_, &fourFloats_, &attachments_})
    if (part->Count()) out_->Append(part->Data(), part->Count());
  return true;
}

}  // namespace

bool MdlExpandAnimation(const uint8_t* chunk, uint32_t size, Array<uint8_t>* out, const wchar* name,
                        uint32_t* animationWord, Array<uint8_t>* points, HRiff delivered, Array<uint8_t>* fileNames) {
  *animationWord = size >= H::animationWord.End() ? ByteGetU32(chunk + H::animationWord.offset) : 0;
  // A chunk of at most 4 bytes counts as having no animation: the call succeeds and adds nothing
  // to the output.
  if (size <= 4) return true;
  const uint32_t base = out->Count(), pointBase = points->Count();
  AnimExpand expand(chunk, size, out, name);
  if (expand.Run(points) && expand.Finish(delivered, fileNames)) return true;
  // On failure output and points return to their lengths at entry, while fileNames is emptied
  // outright, including anything it held before the call. The animation word keeps the value read
  // above.
  out->SetCount(base);
  points->SetCount(pointBase);
  fileNames->SetCount(0);
  return false;
}
