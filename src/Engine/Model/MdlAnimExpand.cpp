// Expansion of the delivered animation chunk: the points, the packed
// sections with their key times and rotations decoded, the sequences
// widened and the sound triggers bound to the sequences by id.
#include "Engine/Model/MdlDecompApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using H = MdlAnimHeader;

// Section flags of the packed chunk's header (+8).
enum : uint32_t {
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
constexpr uint32_t kPackedSequenceSize = 22;
constexpr uint32_t kPackedBoneHead = MdlBoneHead::SIZE + MDL_BONE_BLOCK_HEAD;
constexpr uint32_t kPackedTexTransformHead = MdlTexTransform::SIZE + MDL_TEX_TRANSFORM_BLOCK_HEAD;
constexpr uint32_t kTrackHead = 8;       // key, key count
constexpr uint32_t kVisibilityHead = 12; // gate, key count, parity
constexpr uint32_t kSoundWideFlag = 0x10000;

struct SoundTrigger {
  int32_t time;
  uint32_t id;
  uint32_t occurrence;
  uint32_t name;
  uint32_t value;
  uint8_t position[6];
  uint32_t index;
};

class AnimExpand {
 public:
  AnimExpand(const uint8_t* chunk, uint32_t size, Array<uint8_t>* out, const wchar* name)
      : r_(chunk, size), out_(out), base_(out->Count()), name_(name) {}

  bool Run(Array<uint8_t>* points);

 private:
  template <typename T>
  void SetHeader(MdlField<T> f, T v) { MdlPut(out_->Data() + base_, f, v); }
  template <typename T>
  T Header(MdlField<T> f) const { return MdlGet(out_->Data() + base_, f); }
  // Appends to a section's buffer while the whole output stays under the cap.
  bool Put(Array<uint8_t>* to, const void* data, uint64_t bytes) {
    total_ += bytes;
    if (total_ > MDL_EXPAND_OUTPUT_MAX) return false;
    if (bytes) to->Append(static_cast<const uint8_t*>(data), uint32_t(bytes));
    return true;
  }
  bool PutU32(Array<uint8_t>* to, uint32_t v) { return Put(to, &v, 4); }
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

  MdlCursor r_;
  Array<uint8_t>* out_;
  uint32_t base_;
  const wchar* name_;
  uint64_t total_ = H::SIZE;
  Array<uint8_t> boneHeads_, boneBlocks_, visibility_, events_, sequences_, deformers_, sounds_, keyedNames_,
      texRecords_, texBlocks_, colour_, cloud_, floats_, bytes_, fourFloats_, attachments_;
  std::vector<SoundTrigger> triggers_;
  std::vector<uint32_t> scratch_;  // one key-time list
  std::vector<float> rotations_;   // one rotation track
};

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
  if (!Count(n, maxCount)) return false;
  for (uint64_t k = 0; k < *n; ++k) {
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
    const uint32_t nT = ByteGetU16(head + 16), nR = ByteGetU16(head + 18), nS = ByteGetU16(head + 20);
    if (!Put(&boneHeads_, head, MdlBoneHead::SIZE) || !Put(&boneBlocks_, head + 16, MDL_BONE_BLOCK_HEAD)) return false;
    rotations_.resize(4 * size_t(nR));
    float* rotations = rotations_.data();
    if (!KeyTimes(&boneBlocks_, nT) || !Copy(&boneBlocks_, nT, 12) || !KeyTimes(&boneBlocks_, nR) ||
        !MdlExpandRotationKeys(&r_, nR, rotations) || !Put(&boneBlocks_, rotations, 16ull * nR) ||
        !KeyTimes(&boneBlocks_, nS) || !Copy(&boneBlocks_, nS, 12))
      return false;
  }
  SetHeader(H::boneCount, uint32_t(n));
  SetHeader(H::finalPopCount, word);
  return true;
}

bool AnimExpand::Events() {
  uint64_t n = 0;
  if (!Count(&n, UINT16_MAX) || !Copy(&events_, n, 5)) return false;
  SetHeader(H::eventCount, uint16_t(n));
  return true;
}

// 22-byte records (id, start, end, first and end event, extra, loop start)
// become 23-byte ones with the file index in front and loop start before extra.
bool AnimExpand::Sequences() {
  const uint64_t n = Header(H::sequenceCount);
  const uint8_t* p = r_.TakeArray(n, kPackedSequenceSize);
  if (!p || total_ + n * MdlSequence::SIZE > MDL_EXPAND_OUTPUT_MAX) return false;
  for (uint64_t s = 0; s < n; ++s, p += kPackedSequenceSize) {
    uint8_t rec[MdlSequence::SIZE];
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
  const uint32_t n = word & 0xFFFF, size = wide ? 21 : 20;
  const uint8_t* p = r_.TakeArray(n, size);
  if (!p) return false;
  triggers_.resize(n);
  for (SoundTrigger& t : triggers_) {
    t.time = int32_t(ByteGetU32(p));
    t.id = ByteGetU32(p + 4);
    t.occurrence = wide ? ByteGetU16(p + 8) : p[8];
    p += wide ? 10 : 9;
    t.name = p[0];
    t.value = ByteGetU32(p + 1);
    std::memcpy(t.position, p + 5, 6);
    p += 11;
  }
  return Copy(&keyedNames_, keyed, MdlKeyedName::SIZE) && (SetHeader(H::keyedNameCount, uint32_t(keyed)), true);
}

bool AnimExpand::TexTransforms() {
  uint64_t n = 0;
  uint32_t word = 0;
  if (!Count(&n, UINT32_MAX) || !r_.U32(&word)) return false;
  for (uint64_t k = 0; k < n; ++k) {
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
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
      const uint32_t mid = lo + (hi - lo) / 2;
      if (idAt(mid) < t.id) lo = mid + 1; else hi = mid;
    }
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
  for (const SoundTrigger& t : kept) sounds_.Append(reinterpret_cast<const uint8_t*>(&t.index), 4);
  for (const SoundTrigger& t : kept) {
    uint8_t rec[MdlSoundTrigger::SIZE];
    MdlPut(rec, MdlSoundTrigger::timeOffset, t.time);
    MdlPut(rec, MdlSoundTrigger::soundName, t.name);
    MdlPut(rec, MdlSoundTrigger::value, t.value);
    std::memcpy(rec + MdlSoundTrigger::x.offset, t.position, 6);
    sounds_.Append(rec, sizeof rec);
  }
  SetHeader(H::soundTriggerCount, uint32_t(kept.size()));
}

bool AnimExpand::Run(Array<uint8_t>* points) {
  const uint8_t* header = r_.Take(H::PACKED_SIZE);
  if (!header) return false;
  out_->Append(header, H::PACKED_SIZE);
  const uint8_t zeros[H::SIZE - H::PACKED_SIZE] = {};
  out_->Append(zeros, sizeof zeros);
  const uint32_t flags = Header(H::flags);
  const uint8_t* pointData = r_.TakeArray(Header(H::pointCount), MdlPoint::SIZE);
  if (!pointData) return false;
  const uint64_t pointBytes = uint64_t(Header(H::pointCount)) * MdlPoint::SIZE;
  if (!Put(out_, pointData, pointBytes)) return false;
  points->Append(pointData, uint32_t(pointBytes));

  uint64_t n = 0;
  bool ok = true;
  if (flags & kLinkPoints) {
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
  if (!ok || !r_.AtEnd()) return false;

  ResolveSoundTriggers();
  total_ += sounds_.Count();
  if (total_ > MDL_EXPAND_OUTPUT_MAX) return false;
  for (const Array<uint8_t>* part : {&boneHeads_, &boneBlocks_, &visibility_, &events_, &sequences_, &deformers_,
                                     &sounds_, &keyedNames_, &texRecords_, &texBlocks_, &colour_, &cloud_, &floats_,
                                     &bytes_, &fourFloats_, &attachments_})
    if (part->Count()) out_->Append(part->Data(), part->Count());
  return true;
}

}  // namespace

bool MdlExpandAnimation(const uint8_t* chunk, uint32_t size, Array<uint8_t>* out, const wchar* name,
                        uint32_t* animationWord, Array<uint8_t>* points) {
  *animationWord = size >= H::animationWord.End() ? ByteGetU32(chunk + H::animationWord.offset) : 0;
  if (size <= 4) return true;
  const uint32_t base = out->Count(), pointBase = points->Count();
  AnimExpand expand(chunk, size, out, name);
  if (expand.Run(points)) return true;
  out->SetCount(base);
  points->SetCount(pointBase);
  return false;
}
