// The animation half of a model file (chunk 4001) as an animation
// definition, and the animation files it names. As for the geometry, the
// chunk is copied once and records that vary in size are pointed to there;
// indices that later stages follow (string tables, events, animation files,
// bones, link points) are checked here.
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Model/MdlInternal.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

using MdlLoadAnimH = MdlAnimHeader;

// The renderer's transform stack holds 30 levels; the pose pass keeps two
// for attachments.
constexpr uint32_t kBoneLevelsMax = 30 - 2;
// The low byte of a bone's flags is its pop count, or its parent number in a composite base. The
// same mask reads the pop count out of finalPopCount.
constexpr uint32_t kBonePopMask = 0xFF;
// The number of link points sits in bits 8 to 12, so flags 0x0201 mean a low byte of 1 and two
// link points.
constexpr uint32_t kBoneLinkShift = 8;
constexpr uint32_t kBoneLinkMask = 0x1F;
constexpr uint32_t kFinalPopAnimated = 0x80000000;

// The memory is zeroed because several sections set their count before filling the array: a
// section that gives up halfway leaves null entries rather than random ones.
template <typename T>
T* MdlLoadAnimAllocArray(uint64_t count) {
  return count ? static_cast<T*>(MEMALLOC(size_t(count) * sizeof(T), MEM_FLAG_ZERO)) : nullptr;
}

// One cursor walks the chunk from front to back, so the section methods must run in the order in
// which the sections are stored. They return false on malformed data and leave cleaning up to the
// caller of Run. The chunk must be the definition's own copy, since tracks keep pointing into it.
class AnimLoad {
 public:
  AnimLoad(ModelAnimationDef* def, uint8_t* chunk, uint32_t size) : def_(*def), chunk_(chunk), r_(chunk, size) {}
  uint32_t Run();

 private:
  // Header fields are read straight from the start of the chunk, wherever the cursor stands. Run
  // makes sure that the header is there before the sections use this.
  template <typename T>
  T Header(MdlField<T> f) const { return MdlGet(chunk_, f); }

  bool Points();
  bool LinkPoints();
  bool Bones();
  bool Hierarchy() const;
  bool VisibilityTracks();
  bool Events();
  bool Sequences();
  bool Deformers();
  bool Sounds();
  bool TexTransforms();
  bool Tracks(uint32_t count, uint32_t valueSize, ModelTrackList* list);
  bool Attachments();

  ModelAnimationDef& def_;
  uint8_t* chunk_;
  MdlCursor r_;
};

// The definition gets its points by number, not by position. The first record with a number wins,
// and a number that no record carries takes the values of the first record: with records numbered
// 0 and 2, point 1 gets those of point 0. Without records the points are left as they were.
bool AnimLoad::Points() {
  const uint32_t n = Header(MdlLoadAnimH::pointCount);
  const uint8_t* records = r_.TakeArray(n, MdlPoint::SIZE);
  if (!records) return false;
  if (!n) return true;
  for (uint32_t p = 0; p < MDL_POINT_COUNT; ++p) {
    const uint8_t* from = records;
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* rec = records + size_t(k) * MdlPoint::SIZE;
      if (MdlGet(rec, MdlPoint::number) == p) {
        from = rec;
        break;
      }
    }
    def_.points[p][0] = MdlGet(from, MdlPoint::x);
    def_.points[p][1] = MdlGet(from, MdlPoint::y);
    def_.points[p][2] = MdlGet(from, MdlPoint::z);
  }
  return true;
}

// This must run before Bones, which checks the bones' link points against the count set here.
bool AnimLoad::LinkPoints() {
  const uint32_t n = Header(MdlLoadAnimH::linkPointCount);
  const uint8_t* records = r_.TakeArray(n, MdlLinkPoint::SIZE);
  if (!records) return false;
  if (n) def_.linkPoints = static_cast<uint8_t*>(MEMDUP(records, size_t(n) * MdlLinkPoint::SIZE, 0));
  def_.linkPointCount = n;
  return true;
}

// Pop counts never leave the model's own level and never stack deeper than
// the renderer can; a composite base holds parent numbers instead. The
// bones' link points come from the link point table.
bool AnimLoad::Hierarchy() const {
  const uint32_t n = def_.boneCount;
  uint64_t links = 0;
  uint32_t depth = 0;
  std::basic_string<uint8_t> depths;
  const bool parents = Header(MdlLoadAnimH::flags) & MDL_ANIM_COMPOSITE_BASE;
  if (parents) depths.resize(n);
  for (uint32_t j = 0; j < n; ++j) {
    // In the pop form a bone first leaves some levels and then enters its own. Pop counts 0, 0, 1
    // give depths 1, 2, 2, so the third bone is a sibling of the second.
    const uint32_t flags = def_.bones[j].flags, low = flags & kBonePopMask;
    links += (flags >> kBoneLinkShift) & kBoneLinkMask;
    if (parents) {
      // Parent numbers start at 1, with 0 for a root, so low == j names the bone just before this
      // one. Anything higher would name a bone whose depth is not known yet, and could form a
      // cycle.
      if (low > j) return false;
      depth = low ? depths[low - 1] + 1u : 1u;
      // The cap on levels keeps the value within a byte. The zero stored for a bone too deep is
      // never read, because the test below ends the walk.
      depths[j] = uint8_t(depth > kBoneLevelsMax ? 0 : depth);
    } else {
      if (low > depth) return false;
      depth = depth - low + 1;
    }
    if (depth > kBoneLevelsMax) return false;
  }
  // The final pops work on the depth left by the last bone. A composite base has no running depth,
  // so the test does not apply to it.
  if (!parents && (def_.finalPopCount & kBonePopMask) > depth) return false;
  // A link point table with more entries than the bones use is accepted.
  return links <= def_.linkPointCount;
}

// The fixed-size heads come first in one array, followed by one block of varying size for each
// bone. A model without bones is refused.
bool AnimLoad::Bones() {
  const uint32_t n = Header(MdlLoadAnimH::boneCount);
  if (!n) return false;
  const uint8_t* heads = r_.TakeArray(n, MdlBoneHead::SIZE);
  if (!heads) return false;
  def_.bones = MdlLoadAnimAllocArray<ModelBone>(n);
  def_.boneCount = n;
  def_.finalPopCount = Header(MdlLoadAnimH::finalPopCount);
  for (uint32_t j = 0; j < n; ++j) {
    const uint8_t* head = heads + size_t(j) * MdlBoneHead::SIZE;
    // Peek leaves the cursor where it is: the three counts at the start of the block give its full
    // size, and the block is then taken whole, counts included. Run reads those counts again
    // through the track pointer.
    const uint8_t* block = r_.Peek(MDL_BONE_BLOCK_HEAD);
    if (!block) return false;
    const uint8_t* track = r_.TakeArray(
        1, MdlBoneBlockSize(ByteGetU16(block), ByteGetU16(block + 2), ByteGetU16(block + 4)));
    if (!track) return false;
    def_.bones[j] = {{MdlGet(head, MdlBoneHead::pivotX), MdlGet(head, MdlBoneHead::pivotY),
                      MdlGet(head, MdlBoneHead::pivotZ)},
                     MdlGet(head, MdlBoneHead::flags),
                     track};
  }
  // Bones and final pop count are stored by now, and Hierarchy reads both from the definition.
  return Hierarchy();
}

bool AnimLoad::VisibilityTracks() {
  const uint32_t n = Header(MdlLoadAnimH::visibilityTrackCount);
  if (!n) return true;
  // A track takes at least its three words, so with 120 bytes left a count above 10 is refused
  // before memory is sized from it.
  if (n > r_.Left() / 12) return false;
  def_.visibilityTracks = MdlLoadAnimAllocArray<ModelVisibilityTrack>(n);
  def_.visibilityTrackCount = n;
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t gate = 0, keys = 0, parity = 0;
    if (!r_.U32(&gate) || !r_.U32(&keys) || !r_.U32(&parity) || keys > MDL_VISIBILITY_KEYS_MAX) return false;
    const uint8_t* times = r_.TakeArray(keys, 4);
    if (!times) return false;
    // The key times stay in the chunk; the definition holds a pointer to them.
    def_.visibilityTracks[k] = {gate, keys, parity, times};
  }
  return true;
}

// Times and codes are two separate arrays in the chunk and are joined here. The stored times are
// integers in steps of 0.00001, so 250000 becomes 2.5.
bool AnimLoad::Events() {
  const uint32_t n = Header(MdlLoadAnimH::eventCount);
  const uint8_t* times = r_.TakeArray(n, 4);
  const uint8_t* codes = r_.TakeArray(n, 1);
  if (!times || !codes) return false;
  def_.events = MdlLoadAnimAllocArray<ModelEvent>(n);
  def_.eventCount = n;
  for (uint32_t k = 0; k < n; ++k) def_.events[k] = {codes[k], float(ByteGetU32(times + 4 * size_t(k))) * 0.00001f};
  return true;
}

// This needs the event array complete, since sequences point into it, and the names of the
// animation files read. A model without sequences is refused.
bool AnimLoad::Sequences() {
  const uint32_t n = Header(MdlLoadAnimH::sequenceCount);
  const uint8_t* records = r_.TakeArray(n, MdlSequence::SIZE);
  if (!n || !records) return false;
  def_.sequences = MdlLoadAnimAllocArray<ModelSequence>(n);
  def_.sequenceCount = n;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* rec = records + size_t(k) * MdlSequence::SIZE;
    const uint32_t file = MdlGet(rec, MdlSequence::animationFile);
    const uint32_t first = MdlGet(rec, MdlSequence::firstEvent), end = MdlGet(rec, MdlSequence::endEvent);
    // The file number may equal the count of names, so it has one more valid value than there are
    // names. Events form a half-open range: first 3 and end 5 mean two events starting at index 3,
    // and equal ends mean none.
    if (file > def_.animationFileNames.count || first > end || end > def_.eventCount) return false;
    def_.sequences[k] = {MdlGet(rec, MdlSequence::id),
                         file,
                         MdlGet(rec, MdlSequence::start),
                         MdlGet(rec, MdlSequence::end),
                         MdlGet(rec, MdlSequence::extra),
                         MdlGet(rec, MdlSequence::loopStart),
                         end - first,
                         def_.events ? def_.events + first : nullptr};
  }
  return true;
}

bool AnimLoad::Deformers() {
  const uint32_t n = Header(MdlLoadAnimH::deformerCount);
  if (!n) return true;
  // Dividing the bytes left, rather than multiplying the count, bounds the allocation without risk
  // of overflow.
  if (n > r_.Left() / MdlDeformerHead::SIZE) return false;
  def_.boneSets = MdlLoadAnimAllocArray<ModelBoneSet>(n);
  def_.boneSetCount = n;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* head = r_.Take(MdlDeformerHead::SIZE);
    if (!head) return false;
    const uint32_t count = MdlGet(head, MdlDeformerHead::boneCount);
    const uint8_t* bones = r_.TakeArray(count, 4);
    if (!bones) return false;
    for (uint32_t b = 0; b < count; ++b) {
      const uint32_t bone = ByteGetU32(bones + 4 * size_t(b));
      // Bone numbers start at 1 here, so zero is refused and boneCount itself is valid. Bones must
      // have run before.
      if (bone < 1 || bone > def_.boneCount) return false;
    }
    def_.boneSets[k] = {MdlGet(head, MdlDeformerHead::sequenceId), MdlGet(head, MdlDeformerHead::variant), count,
                        bones};
  }
  return true;
}

// The section is three arrays in a row: an index word for each trigger, the trigger records and
// the keyed names. They are checked in place and then copied as one block with the same layout, so
// a reader finds the later arrays from the two counts.
bool AnimLoad::Sounds() {
  const uint64_t triggers = Header(MdlLoadAnimH::soundTriggerCount), keyed = Header(MdlLoadAnimH::keyedNameCount);
  const uint8_t* first = r_.pos;
  const uint8_t* indices = r_.TakeArray(triggers, 4);
  const uint8_t* records = r_.TakeArray(triggers, MdlSoundTrigger::SIZE);
  const uint8_t* names = r_.TakeArray(keyed, MdlKeyedName::SIZE);
  if (!indices || !records || !names) return false;
  // With an empty string table any trigger or keyed name makes the section fail.
  const uint32_t strings = def_.names.count;
  for (uint64_t k = 0; k < triggers; ++k) {
    if (MdlGet(records + k * MdlSoundTrigger::SIZE, MdlSoundTrigger::soundName) >= strings) return false;
  }
  for (uint64_t k = 0; k < keyed; ++k) {
    if (MdlGet(names + k * MdlKeyedName::SIZE, MdlKeyedName::name) >= strings) return false;
  }
  if (r_.pos != first) def_.soundBlock = static_cast<uint8_t*>(MEMDUP(first, size_t(r_.pos - first), 0));
  def_.soundCount = uint32_t(triggers);
  def_.keyedNameCount = uint32_t(keyed);
  return true;
}

// The layout follows that of the bones: fixed records first, then a block for each record, whose
// size comes from the two counts at its start.
bool AnimLoad::TexTransforms() {
  const uint32_t n = Header(MdlLoadAnimH::texTransformCount);
  const uint8_t* records = r_.TakeArray(n, MdlTexTransform::SIZE);
  if (!records) return false;
  if (!n) return true;
  def_.texTransforms = MdlLoadAnimAllocArray<ModelTexTransform>(n);
  def_.texTransformCount = n;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* rec = records + size_t(k) * MdlTexTransform::SIZE;
    const uint8_t* block = r_.Peek(MDL_TEX_TRANSFORM_BLOCK_HEAD);
    if (!block) return false;
    const uint8_t* track = r_.TakeArray(1, MdlTexTransformBlockSize(ByteGetU16(block), ByteGetU16(block + 2)));
    if (!track) return false;
    def_.texTransforms[k] = {{MdlGet(rec, MdlTexTransform::a), MdlGet(rec, MdlTexTransform::b),
                              MdlGet(rec, MdlTexTransform::c)},
                             MdlGet(rec, MdlTexTransform::flags),
                             MdlGet(rec, MdlTexTransform::key),
                             track};
  }
  return true;
}

// A track is a head of 8 bytes, whose second word is the key count, then 4 bytes and a value for
// each key. Three keys with 4-byte values take 8 + 3 * 8 = 32 bytes; with 1-byte values they take
// 23, so the next track may start at an odd address.
bool AnimLoad::Tracks(uint32_t n, uint32_t valueSize, ModelTrackList* list) {
  if (!n) return true;
  list->tracks = MdlLoadAnimAllocArray<const uint8_t*>(n);
  list->count = n;
  for (uint32_t k = 0; k < n; ++k) {
    const uint8_t* head = r_.Peek(8);
    if (!head) return false;
    // The product is formed in 64 bits, so a huge key count cannot wrap round to a small size.
    const uint8_t* track = r_.TakeArray(1, 8 + uint64_t(ByteGetU32(head + 4)) * (4 + valueSize));
    if (!track) return false;
    list->tracks[k] = track;
  }
  return true;
}

bool AnimLoad::Attachments() {
  const uint32_t n = Header(MdlLoadAnimH::attachmentEventCount);
  const uint8_t* times = r_.TakeArray(n, 4);
  const uint8_t* pairs = r_.TakeArray(n, 8);
  if (!times || !pairs) return false;
  for (uint32_t k = 0; k < n; ++k) {
    // The second word of a pair is an index into the event model names. All pairs are checked
    // before anything is allocated or stored.
    if (ByteGetU32(pairs + 8 * size_t(k) + 4) >= def_.eventModelNames.count) return false;
  }
  if (!n) return true;
  def_.pairedKeys = MdlLoadAnimAllocArray<uint32_t>(n);
  def_.pairs = MdlLoadAnimAllocArray<uint32_t>(2 * uint64_t(n));
  std::memcpy(def_.pairedKeys, times, size_t(n) * 4);
  std::memcpy(def_.pairs, pairs, size_t(n) * 8);
  def_.pairedValueCount = n;
  return true;
}

uint32_t AnimLoad::Run() {
  // The version is read after making sure of four bytes only, so a chunk of another version is
  // reported as such even if it is shorter than this header.
  if (r_.Left() < 4 || Header(MdlLoadAnimH::version) != MDL_VERSION_ANIMATION) return MDL_LOAD_VERSION;
  if (!r_.Take(MdlLoadAnimH::SIZE)) return MDL_LOAD_SHORT_HEADER;
  // From here on the order is that of the chunk, and later sections lean on earlier ones: bones on
  // link points, sequences on events, deformers on bones.
  if (!Points()) return MDL_LOAD_POINTS;
  if (!LinkPoints()) return MDL_LOAD_LINK_POINTS;
  if (!Bones()) return MDL_LOAD_BONES;
  if (!VisibilityTracks()) return MDL_LOAD_VISIBILITY_TRACKS;
  if (!Events()) return MDL_LOAD_EVENTS;
  if (!Sequences()) return MDL_LOAD_SEQUENCES;
  if (!Deformers()) return MDL_LOAD_DEFORMERS;
  if (!Sounds()) return MDL_LOAD_SOUNDS;
  if (!TexTransforms()) return MDL_LOAD_TEX_TRANSFORMS;
  if (!Tracks(Header(MdlLoadAnimH::colourTrackCount), 4, &def_.colourTracks)) return MDL_LOAD_COLOUR_TRACKS;
  if (!Tracks(Header(MdlLoadAnimH::cloudScaleTrackCount), 4, &def_.wordTracks)) return MDL_LOAD_CLOUDS;
  if (!Tracks(Header(MdlLoadAnimH::floatTrackCount), 4, &def_.floatTracks)) return MDL_LOAD_FLOAT_TRACKS;
  if (!Tracks(Header(MdlLoadAnimH::byteTrackCount), 1, &def_.byteTracks)) return MDL_LOAD_BYTE_TRACKS;
  if (!Tracks(Header(MdlLoadAnimH::fourFloatTrackCount), 16, &def_.fourFloatTracks)) return MDL_LOAD_FOUR_FLOAT_TRACKS;
  if (!Attachments()) return MDL_LOAD_ATTACHMENTS;

  // The definition's flags are set once everything has parsed. That is why Hierarchy looks at the
  // flag in the header instead.
  const uint32_t flags = Header(MdlLoadAnimH::flags);
  if (flags & MDL_ANIM_COMPOSITE_BASE) def_.flags |= MODEL_ANIM_COMPOSITE_BASE;
  if (flags & MDL_ANIM_IMPOSTOR_MASK) def_.flags |= MODEL_ANIM_IMPOSTOR;
  def_.skeletonSignature = Header(MdlLoadAnimH::skeletonSignature);
  def_.visibilitySignature = Header(MdlLoadAnimH::visibilitySignature);
  def_.animationWord = Header(MdlLoadAnimH::animationWord);
  def_.linkKey = Header(MdlLoadAnimH::linkKey);
  def_.distanceValue = Header(MdlLoadAnimH::drawDistance);
  const float distance = Header(MdlLoadAnimH::impostorDistance);
  // Zero, a negative value or a NaN in the file all fail the comparison and take the computed
  // distance.
  def_.impostorDistance = distance > 0 ? distance : ModelDefaultImpostorDistance(def_.points[0]);
  def_.flags |= MODEL_ANIM_ANIMATED;
  // A model is still when it has one sequence and one bone whose block is nothing but its head,
  // which means no keys, and when no visibility, colour or texture tracks and no final pop flag
  // ask for updates.
  const bool still = def_.sequenceCount == 1 && !def_.visibilityTrackCount && def_.boneCount == 1 &&
                     MdlBoneBlockSize(ByteGetU16(def_.bones[0].track), ByteGetU16(def_.bones[0].track + 2),
                                      ByteGetU16(def_.bones[0].track + 4)) == MDL_BONE_BLOCK_HEAD &&
                     !(def_.finalPopCount & kFinalPopAnimated) && !def_.colourTracks.count &&
                     !def_.texTransformCount;
  if (still) def_.flags &= ~MODEL_ANIM_ANIMATED;
  return MDL_LOAD_OK;
}

bool IsAbsolute(const wchar* path) {
  // The test of path[0] before path[1] keeps an empty path from being read past its terminator.
  return path[0] == u'/' || path[0] == u'\\' || (path[0] && path[1] == u':');
}

// The folder part of a path, separator included ("" for none).
std::u16string Folder(const wchar* path) {
  // For "a/b/c.x" the result is "a/b/", ready to have a file name appended.
  std::u16string p(path);
  const size_t at = p.find_last_of(u"/\\");
  return at == std::u16string::npos ? std::u16string() : p.substr(0, at + 1);
}

// The definitions whose animation files are being loaded, outermost first
// (game context only). A file that names one of them, itself included, would
// hold a reference on a definition that holds one on it.
std::vector<const ModelDefBase*>& Loading() {
  static std::vector<const ModelDefBase*> loading;
  return loading;
}

bool IsLoading(const ModelDefBase* def) {
  const auto& loading = Loading();
  return std::find(loading.begin(), loading.end(), def) != loading.end();
}

// Loads the animation files the definition names; false when one is
// unusable (an absolute path, no sequences, or a file that names its way
// back to the definition).
bool LoadAnimationFiles(ModelAnimationDef* def) {
  const uint32_t n = def->animationFileNames.count;
  if (!n) return true;
  // Plain names are relative to the folder of the model that holds them. A model from the archive
  // has no folder, so its names are used as they stand.
  const std::u16string folder = FileNameToId(def->name) ? std::u16string() : Folder(def->name);
  for (uint32_t k = 0; k < n; ++k) {
    const wchar* file = def->animationFileNames.names[k];
    std::u16string name = file;
    if (!FileNameToId(file)) {
      if (IsAbsolute(file)) {
        MdlLoadFailed(def, MDL_LOAD_SUBFILE_EMPTY);
        return false;
      }
      name = folder + name;
    }
    ModelAnimationDef* sub = nullptr;
    // ModelLoad comes back to this function for the animation file's own files. Having the
    // definition on the list for that time lets the nested call recognise a way back to it.
    Loading().push_back(def);
    ModelLoad(name.c_str(), nullptr, &sub, nullptr);
    Loading().pop_back();
    // No sequences means that the file was missing or did not parse. IsLoading finds the outer
    // definitions; this one has just left the list, so a file naming itself needs the comparison
    // of its own.
    if (!sub->sequenceCount || IsLoading(sub) || sub == def) {
      MdlLoadFailed(def, MDL_LOAD_SUBFILE_EMPTY);
      // ModelLoad adds no reference, so an unusable definition that nobody holds is dropped here.
      // One that is still loading further out belongs to that load and must stay.
      if (!sub->refCount && !IsLoading(sub) && sub != def) delete sub;
      return false;
    }
    ModelDefAddRef(sub);
    def->animationFiles[k] = sub;
  }
  return true;
}

}  // namespace

// The three name lists are read first because the parse checks its indices against their counts.
// Any failure empties the definition and returns a code other than MDL_LOAD_OK, which makes
// ModelLoad rebuild the bloated form and call this again.
uint32_t MdlLoadAnimation(ModelAnimationDef* def, HRiff riff) {
  MdlReadNameList(riff, MDL_CHUNK_ANIMATION_NAMES, &def->names);
  MdlReadNameList(riff, MDL_CHUNK_ANIMATION_FILES, &def->animationFileNames);
  MdlReadNameList(riff, MDL_CHUNK_ATTACHMENT_NAMES, &def->eventModelNames);
  def->animationFiles = MdlLoadAnimAllocArray<ModelAnimationDef*>(def->animationFileNames.count);
  uint32_t size = 0;
  const uint8_t* chunk = MdlChunk(riff, MDL_CHUNK_ANIMATION, &size);
  // A model file without this chunk is no failure; the definition just has no sequences.
  if (!chunk) return MDL_LOAD_OK;
  auto* copy = static_cast<uint8_t*>(MEMALLOC(size, 0));
  std::memcpy(copy, chunk, size);
  // The definition owns the copy before the parse starts, since the tracks will point into it.
  def->ownedData = copy;
  uint32_t code = AnimLoad(def, copy, size).Run();
  if (code != MDL_LOAD_OK) {
    MdlLoadFailed(def, code);
  } else if (!LoadAnimationFiles(def)) {
    // The actual reason was logged by LoadAnimationFiles. ModelLoad tests for success alone, so an
    // unusable animation file also leads to a rebuild of this model.
    code = MDL_LOAD_TRAILING;
  }
  if (code != MDL_LOAD_OK) ModelDefReleaseContent(def);
  return code;
}
