// Sequence play on model instances: the primary sequence with its cross-fade,
// the timed secondary, the per-bone layers, looping and clamping, the blend
// across a loop's seam, and the sounds and attachment events passed on the way.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/CrcApi.h"
#include "Base/rtl/HashApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlSeqInternal.h"
#include "Platform/Os/OsPathApi.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Times here count 100000 units to the second. The value also serves ModelAdvanceSequences as the
// length a loop must exceed before its seam is blended, which keeps the two kSeamUnits windows at
// its ends from overlapping.
constexpr int32_t kCrossFadeUnits = 20000;  // 0.2 s
constexpr int32_t kSeamUnits = 10000;       // the seam blend reaches 0.1 s into and before the loop's ends
constexpr uint32_t kSequenceSoundFlags = 0x801;
constexpr uint32_t kSequenceSoundFlagsAlt = 0x2801;
constexpr uint32_t kAttachAtParentKey = 36543;  // children there keep their time when the parent replays
constexpr uint32_t kAttachDepthMax = 8;  // models attached by models attached by ... a file naming itself
constexpr uint32_t kMdlSeqPathChars = 260;

ModelInstance* MdlSeqResolve(HModel model) {
  ModelInstance* m = ModelFromHandle(model);
  EDASSERT(m);
  return m;
}

// The calls that play a sequence or add a layer return early on this, because the lookups behind
// them read the animation without a null check.
bool HasSequences(const ModelInstance* m) { return m->animation && m->animation->sequenceCount; }

// ---- The alias table ----

struct SeqAlias {
  HashLink link;
  uint32_t id;
  int32_t fallback;
};

// The hash links entries that live in one separate block and does not own them. The block stays
// null when the table was set up with no pairs.
struct SeqAliasTable {
  Hash<SeqAlias> hash{HASH_LINK_OFFSET(SeqAlias, link)};
  SeqAlias* entries = nullptr;
};

SeqAliasTable* g_aliases = nullptr;


// Gives null before the table is set up and after it is freed, so lookups then simply go without a
// fallback.
const SeqAlias* FindAlias(uint32_t id) {
  if (!g_aliases) return nullptr;
  return g_aliases->hash.Find(HashDword(id), [id](const SeqAlias& a) { return a.id == id; });
}

// ---- Records ----

const ModelSequence* FirstWithId(const ModelAnimationDef* a, uint32_t id) {
  // Relies on the records being sorted by ascending id. Among duplicates the first wins: in ids 3,
  // 5, 5, 9 a search for 5 gives index 1.
  const ModelSequence* begin = a->sequences;
  const ModelSequence* end = begin + a->sequenceCount;
  const ModelSequence* at =
      std::lower_bound(begin, end, id, [](const ModelSequence& s, uint32_t v) { return s.id < v; });
  return at != end && at->id == id ? at : nullptr;
}

// The layers and layerCount fields mirror layerEntries. Call this after anything that inserts or
// removes entries, since an insertion may move the storage and leave the old pointer dangling;
// changing an entry in place does not need it.
void SyncLayers(ModelInstance* m) {
  m->layers = m->layerEntries.Data();
  m->layerCount = m->layerEntries.Count();
}

// A play state keeps 32-bit times: a record's span is read inside them, its end never before its start.
int64_t Start(const ModelSequence* s) { return std::min<int64_t>(s->start, INT32_MAX); }
// A record with start 500 and end 200 reads as 500 to 500, a sequence of no length. Start is
// already capped at INT32_MAX, so the clamp's lower bound cannot pass its upper one.
int64_t End(const ModelSequence* s) { return std::clamp<int64_t>(s->end, Start(s), INT32_MAX); }

// Times stay inside the 32 bits a play state keeps.
int32_t Narrow(int64_t t) { return int32_t(std::clamp<int64_t>(t, INT32_MIN, INT32_MAX)); }

// Sounds are keyed by time since the sequence's start, attachment events by the file's own time
// line, hence the two forms of the same range. Both treat it as half open: from is included, to is
// not.
void Fire(ModelInstance* m, const ModelSequence* s, int64_t from, int64_t to) {
  ModelTriggerSounds(m, from - Start(s), to - Start(s), s);
  ModelTriggerAttachEvents(m, from, to, s);
}

}  // namespace

// ---- Alias table ----------------------------------------------------------------------------------

void SeqAliasTableInit(uint32_t count, const int32_t (*pairs)[2]) {
  // A second set-up needs SeqAliasTableFree first, otherwise the earlier table would be lost.
  EDASSERT(!g_aliases);
  EDASSERT(pairs || !count);
  // The initializer of a function static runs once, so the exit handler is registered a single
  // time even if the table is freed and set up again.
  static const bool s_freedAtExit = [] {
    std::atexit(SeqAliasTableFree);
    return true;
  }();
  (void)s_freedAtExit;
  // The table is constructed in raw memory, so SeqAliasTableFree has to run the destructor by hand
  // before giving the block back.
  g_aliases = new (MEMALLOC(sizeof(SeqAliasTable), 0)) SeqAliasTable();
  g_aliases->hash.Resize(4);
  if (!count) return;
  // The hash links the entries through a member inside them, so this block must not move or be
  // freed while the hash is alive.
  g_aliases->entries = static_cast<SeqAlias*>(MEMALLOC(sizeof(SeqAlias) * size_t(count), MEM_FLAG_ZERO));
  for (uint32_t k = 0; k < count; ++k) {
    SeqAlias& e = *new (&g_aliases->entries[k]) SeqAlias();
    e.id = uint32_t(pairs[k][0]);
    // A fallback of -1 means the id has none; ModelFindSequence tests for it.
    e.fallback = pairs[k][1];
    g_aliases->hash.Add(&e, HashDword(e.id));
  }
}

// The entries pointer is read before the table goes, and the entries are freed after the hash is
// destroyed, because the hash's links lie inside them. Without a table the call does nothing.
void SeqAliasTableFree() {
  if (!g_aliases) return;
  SeqAlias* entries = g_aliases->entries;
  g_aliases->~SeqAliasTable();
  MemFree(g_aliases);
  MemFree(entries);
  g_aliases = nullptr;
}

// ---- Lookup ---------------------------------------------------------------------------------------

const ModelSequence* ModelFindSequence(const ModelAnimationDef* a, uint32_t id) {
  // This is the one case that returns null; a file with at least one sequence yields a record for
  // whatever id is asked.
  if (!a->sequenceCount) return nullptr;
  if (const ModelSequence* s = FirstWithId(a, id)) return s;
  // One step of fallback is taken, and the fallback's own alias is not followed. With ids 0, 4, 5
  // in the file, an alias from 17 to 4 gives index 1, while an alias from 17 to 9 finds nothing
  // and ends at index 0.
  if (const SeqAlias* alias = FindAlias(id); alias && alias->fallback != -1) {
    if (const ModelSequence* s = FirstWithId(a, uint32_t(alias->fallback))) return s;
  }
  return &a->sequences[0];
}

// Looks for the exact id, with no alias and no default. In ids 3, 5, 5, 9 the id 5 gives first 1
// and count 2; the id 7 gives count 0 and first 3, so first means something only when count is not
// zero.
void ModelFindSequenceRange(const ModelAnimationDef* a, uint32_t id, uint32_t* count, uint32_t* first) {
  const ModelSequence* begin = a->sequences;
  const ModelSequence* end = begin + a->sequenceCount;
  auto below = [](const ModelSequence& s, uint32_t v) { return s.id < v; };
  const ModelSequence* lo = begin ? std::lower_bound(begin, end, id, below) : begin;
  const ModelSequence* hi = lo;
  while (hi != end && hi->id == id) ++hi;
  *first = uint32_t(lo - begin);
  *count = uint32_t(hi - lo);
}

// An index out of range is logged and answered with record 0, where ModelPlaySequenceAt asserts
// instead. Null comes back only for a file without sequences.
const ModelSequence* ModelQuerySequenceRecord(const ModelAnimationDef* a, uint32_t index) {
  if (!a->sequenceCount) return nullptr;
  if (index >= a->sequenceCount) {
    MdlDisplayName shown(a->name);
    LogMsg(2, "Attempt to query invalid sequence %d on model %S", int(index), shown.text);
    index = 0;
  }
  return &a->sequences[index];
}

// Appends to what the list already holds, and an id shared by several records is added once for
// each of them.
void ModelListSequenceIds(const ModelAnimationDef* a, Array<uint32_t>* ids) {
  for (uint32_t k = 0; k < a->sequenceCount; ++k) ids->Add(a->sequences[k].id);
}

// Unlike ModelQuerySequenceRecord, an index out of range does not fall back to record 0 but gives
// null and a count of zero.
const ModelEvent* ModelGetSequenceEvents(const ModelAnimationDef* a, uint32_t index, uint32_t* count) {
  if (index >= a->sequenceCount) {
    *count = 0;
    return nullptr;
  }
  *count = a->sequences[index].eventCount;
  return a->sequences[index].firstEvent;
}

// A fileIndex of 0, or no record at all, means the instance's own animation file. Other values
// count from one, so 2 selects animationFiles[1].
const ModelAnimationDef* ModelSequenceFile(const ModelInstance* m, const ModelSequence* s) {
  const ModelAnimationDef* a = m->animation;
  if (!s || s->fileIndex == 0) return a;
  EDASSERT(s->fileIndex <= a->animationFileNames.count && a->animationFiles);
  const ModelAnimationDef* file = a->animationFiles[s->fileIndex - 1];
  EDASSERT(file);
  return file;
}

// ---- Playing --------------------------------------------------------------------------------------

float ModelFadeWeight(const ModelInstance* m) {
  // The weight rises over the fade-in, holds at 1 and falls over the fade-out. With a duration and
  // fade-out of 20000 and no fade-in, an elapsed time of 5000 gives 1 - 5000 / 20000 = 0.75.
  const float e = float(m->secondaryElapsed), t = float(m->secondaryDuration);
  const float fi = float(m->secondaryFadeIn), fo = float(m->secondaryFadeOut);
  if (e < fi) return 1.0f - (fi - e) / fi;
  // With no fade-out this line is reached only past the end, where the weight is zero; the test
  // also avoids dividing by zero.
  if (e > t - fo) return fo > 0 ? 1.0f - (e + fo - t) / fo : 0.0f;
  return 1.0f;
}

void ModelPlaySequenceRecord(ModelInstance* m, const ModelSequence* s, uint32_t flags) {
  EDASSERT(m && s);
  // Replaying the record already in place changes its flags but not its time. Returning here also
  // skips the propagation, so linked children are left as they are.
  if ((flags & MODEL_PLAY_KEEP_TIME) && s == m->primary.sequence) {
    m->primaryFlags = flags;
    m->state |= MODEL_STATE_DIRTY;
    return;
  }
  auto fromPrimary = [m] {
    m->secondary = m->primary;
    m->secondaryFlags = m->primaryFlags;
  };
  // Clearing both times marks the fade as finished, and a timed sequence still running is dropped
  // along with it.
  if (flags & MODEL_PLAY_NO_FADE) {
    m->secondaryElapsed = m->secondaryDuration = 0;
    m->secondaryWeight = 0;
    m->state &= ~MODEL_STATE_TIMED_SEQUENCE;
  } else if (m->state & MODEL_STATE_TIMED_SEQUENCE) {
    // The timed sequence gives way to the primary it fades into only while it
    // weighs less than half; it then fades out from where it stands.
    const float a = ModelFadeWeight(m) * m->secondaryWeight;
    if (a < 0.5f) {
      fromPrimary();
      m->secondaryWeight = 1.0f - a;
      m->secondaryDuration = m->secondaryFadeOut = int32_t(a * 0.2f * float(MODEL_CLOCK_UNITS_PER_SECOND));
      m->secondaryFadeIn = 0;
    }
  } else if (m->secondaryElapsed >= m->secondaryDuration || ModelFadeWeight(m) * m->secondaryWeight < 0.5f) {
    // The outgoing primary becomes the fading one only if no fade is running or the running one
    // weighs less than half. At 8000 of 20000 units the weight is 0.6, so the old fade goes on and
    // just the primary is replaced; at 12000 it is 0.4 and a new fade starts.
    fromPrimary();
    m->secondaryWeight = 1.0f;
    m->secondaryDuration = kCrossFadeUnits;
    m->secondaryFadeIn = 0;
    m->secondaryFadeOut = kCrossFadeUnits;
    m->secondaryElapsed = 0;
  }
  // The old primary must have been copied to the secondary before this point, since its record and
  // time are overwritten here.
  m->primary = {s, int32_t((flags & MODEL_PLAY_AT_END) ? End(s) : Start(s))};
  m->primaryFlags = flags;
  m->primarySequence = s;
  m->primaryStart = s->start;
  m->state |= MODEL_STATE_DIRTY;
  // Children get the id and not the record, because a record belongs to one animation file and
  // each child looks the id up in its own.
  ModelPropagateSequence(m, s->id);
}

void ModelPlaySequenceById(ModelInstance* m, uint32_t id, uint32_t flags) {
  if (!HasSequences(m)) return;
  ModelPlaySequenceRecord(m, ModelFindSequence(m->animation, id), flags);
}

void ModelPlaySequenceAt(ModelInstance* m, uint32_t index, uint32_t flags) {
  if (!HasSequences(m)) return;
  // The index must be valid: it is asserted, not replaced by 0 as in ModelQuerySequenceRecord.
  EDASSERT(index < m->animation->sequenceCount);
  ModelPlaySequenceRecord(m, &m->animation->sequences[index], flags);
}

// Recursion runs through ModelPlaySequenceById, which ends in ModelPlaySequenceRecord and so
// propagates to the child's own children.
void ModelPropagateSequence(ModelInstance* m, uint32_t id) {
  const ModelAnimationDef& a = *m->animation;
  for (uint32_t p = 0; p < m->linkPointCount; ++p) {
    const Array<ModelInstance*>* children = m->linkPoints[p].children;
    if (!children) continue;
    // The instance may have more link points than the animation file describes; those beyond the
    // file's count get key 0.
    const uint32_t key = p < a.linkPointCount ? MdlGet(a.linkPoints + size_t(p) * MdlLinkPoint::SIZE, MdlLinkPoint::key) : 0;
    for (ModelInstance* child : *children) {
      if (!(child->state & MODEL_STATE_FOLLOW_SEQUENCE)) continue;
      // The child plays with the flags it had, not with those of its parent. A KEEP_TIME bit added
      // below is stored with the child's flags and so stays for later replays.
      uint32_t flags = child->primaryFlags;
      if (key == kAttachAtParentKey || (child->state & MODEL_STATE_LINKED_WHEN_REAL)) flags |= MODEL_PLAY_KEEP_TIME;
      ModelPlaySequenceById(child, id, flags);
    }
  }
}

// Plays a sequence for a set duration in the secondary slot while the primary keeps its place.
// ModelAdvanceSequences counts the elapsed time and clears the timed state when the duration is
// used up.
void ModelPlayTimedSequence(ModelInstance* m, uint32_t index, int32_t startOffset, int32_t duration, int32_t fadeIn,
                            int32_t fadeOut, float weight) {
  if (!HasSequences(m)) return;
  // The fades must fit into the duration together, because ModelFadeWeight tests the fade-in first
  // and would cut short an overlapping fade-out.
  EDASSERT(int64_t(duration) >= int64_t(fadeIn) + fadeOut);
  // A timed sequence already running is not replaced; the new request is dropped without a
  // message.
  if (m->state & MODEL_STATE_TIMED_SEQUENCE) return;
  EDASSERT(index < m->animation->sequenceCount);
  const ModelSequence* s = &m->animation->sequences[index];
  // The sum is made in 64 bits and stops at the sequence's end: a record from 1000 to 5000 with an
  // offset of 6000 starts at 5000.
  m->secondary = {s, Narrow(std::min<int64_t>(Start(s) + startOffset, End(s)))};
  m->secondaryFlags = 0;
  m->secondaryElapsed = 0;
  m->secondaryDuration = duration;
  m->secondaryFadeIn = fadeIn;
  m->secondaryFadeOut = fadeOut;
  m->secondaryWeight = weight;
  m->state |= MODEL_STATE_TIMED_SEQUENCE | MODEL_STATE_DIRTY;
  // Following children take the id as their primary sequence, not as a timed one.
  ModelPropagateSequence(m, s->id);
}

// ---- Layers ---------------------------------------------------------------------------------------

void ModelAddSequenceLayer(ModelInstance* m, const ModelSequence* s, uint32_t variant, float weight, uint32_t flags) {
  if (!HasSequences(m)) return;
  weight = weight >= 0.0f ? std::min(weight, 1.0f) : 0.0f;  // NaN too
  bool present = false;
  // One layer is spread over an entry per bone, so every entry of the record is updated. On this
  // path the weight and variant passed in are not used.
  for (ModelAnimLayer& e : m->layerEntries) {
    if (e.sequence != s) continue;
    present = true;
    e.flags = flags;
    if (!(flags & MODEL_PLAY_KEEP_TIME)) e.time = int32_t(Start(s));
  }
  if (present) {
    m->state |= MODEL_STATE_DIRTY;
    return;
  }
  // The record may come from a separate animation file, and its bone sets are looked up there.
  const ModelAnimationDef* file = ModelSequenceFile(m, s);
  const ModelBoneSet* sets = file->boneSets;
  const ModelBoneSet* end = sets + file->boneSetCount;
  const ModelBoneSet* set =
      sets ? std::lower_bound(sets, end, s,
                                        [](const ModelBoneSet& b, const ModelSequence* q) {
                                          // The sets are sorted by sequence id and, within one id,
                                          // by variant; the walk after the search relies on both.
                                          return b.sequenceId < q->id;
                                        })
                     : end;
  while (set != end && set->sequenceId == s->id && set->variant < variant) ++set;
  // The walk stops at the first variant not below the one asked for. With variants 0 and 2
  // present, asking for 1 gives 2, while asking for 3 runs past the id and ends here.
  if (set == end || set->sequenceId != s->id) {
    MdlDisplayName shown(m->animation->name);
    LogMsg(0, "model %S has no deformers for sequence 0x%x:%d", shown.text, s->id, int(variant));
    return;
  }
  for (uint32_t k = 0; k < set->boneCount; ++k) {
    // Bones are numbered from one in the file. A stored 0 wraps to the largest unsigned value and
    // is caught by the range test that follows.
    const uint32_t bone = ByteGetU32(set->bones + 4 * size_t(k)) - 1;
    if (bone >= file->boneCount || bone >= m->animation->boneCount) continue;  // the loader refuses these
    const ModelAnimLayer entry{flags, int32_t(Start(s)), file, bone, weight, s};
    // Kept sorted by bone so that the pose meets the entries in one sweep.
    uint32_t at = m->layerEntries.Count();
    while (at > 0 && m->layerEntries[at - 1].bone > bone) --at;
    // Entries with an equal bone are not passed over, so layers on the same bone stay in the order
    // they were added.
    m->layerEntries.Insert(at, entry);
  }
  SyncLayers(m);
  m->state |= MODEL_STATE_DIRTY;
}

// Uses the first record of exactly this id, at variant 0. An id the file lacks is logged and
// refused, whereas ModelPlaySequenceById would fall back to another sequence.
void ModelAddSequenceLayerById(ModelInstance* m, uint32_t id, float weight, uint32_t flags) {
  if (!HasSequences(m)) return;
  uint32_t count = 0, first = 0;
  ModelFindSequenceRange(m->animation, id, &count, &first);
  if (!count) {
    MdlDisplayName shown(m->animation->name);
    LogMsg(0, "model %S has no deformers for sequence 0x%x", shown.text, id);
    return;
  }
  ModelAddSequenceLayer(m, &m->animation->sequences[first], 0, weight, flags);
}

void ModelRemoveSequenceLayer(ModelInstance* m, const ModelSequence* s) {
  uint32_t kept = 0;
  for (uint32_t k = 0; k < m->layerEntries.Count(); ++k) {
    // Compacting in place keeps the remaining entries in bone order, as ModelAddSequenceLayer
    // needs for its insertion.
    if (m->layerEntries[k].sequence != s) m->layerEntries[kept++] = m->layerEntries[k];
  }
  m->layerEntries.SetCount(kept);
  SyncLayers(m);
}

// Moves the layer's time directly without going through SeqAdvance, so no sounds or attachment
// events fire for the stretch skipped.
void ModelSetLayerPosition(ModelInstance* m, const ModelSequence* s, float x) {
  x = x >= 0.0f ? std::min(x, 1.0f) : 0.0f;
  const int64_t span = End(s) - Start(s);
  for (ModelAnimLayer& e : m->layerEntries) {
    // A fraction of 0.25 on a record from 1000 to 5000 gives 2000. The product is made in double
    // because a float cannot hold every 32-bit span exactly.
    if (e.sequence == s) e.time = Narrow(Start(s) + int64_t(double(x) * double(span)));
  }
}

namespace {

// The first record of the id, silently null when the file has none.
const ModelSequence* ExactRecord(const ModelInstance* m, uint32_t id) {
  // Removing or moving a layer goes through this exact lookup, since ModelFindSequence would
  // answer an unknown id with some other sequence and that one's layer would be changed.
  if (!HasSequences(m)) return nullptr;
  uint32_t count = 0, first = 0;
  ModelFindSequenceRange(m->animation, id, &count, &first);
  return count ? &m->animation->sequences[first] : nullptr;
}

}  // namespace

void ModelRemoveSequenceLayerById(ModelInstance* m, uint32_t id) {
  if (const ModelSequence* s = ExactRecord(m, id)) ModelRemoveSequenceLayer(m, s);
}

void ModelSetLayerPositionById(ModelInstance* m, uint32_t id, float fraction) {
  if (const ModelSequence* s = ExactRecord(m, id)) ModelSetLayerPosition(m, s, fraction);
}

// ---- Advancing ------------------------------------------------------------------------------------

bool SeqAdvance(ModelInstance* m, const ModelSequence* s, uint32_t flags, int32_t* time, int32_t step) {
  // The result tells the caller whether the sequence is still showing motion;
  // ModelAdvanceSequences drops a layer on false. A null record can arrive when a secondary was
  // copied from a primary that never played.
  if (!s) return false;
  const int64_t start = Start(s), end = End(s), o = *time;
  // A frozen sequence keeps its time and fires nothing, yet reports true if it has any length, so
  // a frozen layer is not dropped.
  if (flags & MODEL_PLAY_FROZEN) return start != end;
  const int64_t t = o + step;
  if (start <= t && t < end) {
    *time = int32_t(t);
    // The next step begins at t, so an event exactly at t fires then, and not twice.
    Fire(m, s, o, t);
    return true;
  }
  // A sequence of no length shows its one moment; its time does not drift away from it.
  if (start == end) {
    *time = int32_t(start);
    return false;
  }
  // A loop start at or past the end leaves nothing to loop over: such a sequence clamps.
  const int64_t loopFrom = start + int64_t(s->loopStart);
  if ((flags & MODEL_PLAY_CLAMP) || loopFrom >= end) {
    *time = int32_t(end);
    // The step that reaches the end still reports true; the one after it reports false, and a
    // clamped layer then leaves the list.
    if (o >= end) return false;
    Fire(m, s, o, end);
    return true;
  }
  // Greater than zero, because a loop start at or past the end was handled above; the remainders
  // below depend on that.
  const int64_t length = end - loopFrom;
  int64_t now = t;
  if (t > end) {
    // With start 0, loop start 200 and end 1000, a time of 900 and a step of 250 make 1150, which
    // becomes 200 + 950 % 800 = 350.
    now = loopFrom + (t - loopFrom) % length;
  } else if (t < start) {
    // With the same record, a time of 50 and a step of -100 make -50, which becomes 1000 - 1050 %
    // 800 = 750.
    now = end - (end - t) % length;
  }
  *time = int32_t(now);
  Fire(m, s, o, end);
  Fire(m, s, loopFrom, now);
  return true;
}

// Advances the primary, then the secondary, then the layers, and returns the weight of the
// secondary for this step. Zero means the primary stands alone.
float ModelAdvanceSequences(ModelInstance* m, int32_t step) {
  float w = 0.0f;
  if (SeqAdvance(m, m->primary.sequence, m->primaryFlags, &m->primary.time, step)) m->state |= MODEL_STATE_DIRTY;
  auto fade = [&] {
    m->secondaryElapsed = Narrow(int64_t(m->secondaryElapsed) + step);
    if (m->secondaryElapsed > 0 && m->secondaryElapsed < m->secondaryDuration) {
      w = ModelFadeWeight(m) * m->secondaryWeight;
      if (SeqAdvance(m, m->secondary.sequence, m->secondaryFlags, &m->secondary.time, step))
        m->state |= MODEL_STATE_DIRTY;
      return;
    }
    // With both times at zero, the elapsed >= duration test in ModelPlaySequenceRecord reads as no
    // fade running.
    m->secondaryElapsed = m->secondaryDuration = 0;
    m->state &= ~MODEL_STATE_TIMED_SEQUENCE;
    w = 0.0f;
  };
  if (m->state & MODEL_STATE_TIMED_SEQUENCE) fade();
  // The state is read again because the fade above may just have ended the timed sequence. Its
  // duration is then zero, so it is not advanced twice, and the seam blend can take over within
  // the same step.
  if (!(m->state & MODEL_STATE_TIMED_SEQUENCE)) {
    if (m->secondaryDuration != 0) {
      fade();
    } else if (const ModelSequence* s = m->primary.sequence;
               s && !(m->primaryFlags & (MODEL_PLAY_NO_FADE | MODEL_PLAY_CLAMP)) && s->loopStart == 0 &&
               End(s) - Start(s) > kCrossFadeUnits) {
      // Near the seam of a loop the pose blends with the other end of it.
      const int64_t t = m->primary.time, intoLoop = t - Start(s), beforeEnd = End(s) - t;
      // The weight is 0.5 at the seam and falls to zero over 10000 units; 4000 units into the loop
      // it is 0.3. Both sides of the seam show the same even mix of first and last pose, so the
      // loop closes without a jump.
      if (intoLoop >= 0 && intoLoop < kSeamUnits) {
        m->secondary = {s, int32_t(End(s))};
        m->secondaryFlags = m->primaryFlags;
        w = 0.5f - float(intoLoop) * 0.00005f;
      } else if (beforeEnd > 0 && beforeEnd < kSeamUnits) {
        m->secondary = {s, int32_t(Start(s))};
        m->secondaryFlags = m->primaryFlags;
        w = 0.5f - float(beforeEnd) * 0.00005f;
      }
      // The seam's weight goes out through the return value alone. The fade times stay zero, so a
      // new play call is free to overwrite this secondary.
      m->secondaryWeight = 0.0f;
    }
  }
  uint32_t kept = 0;
  // Finished layers are squeezed out while the others move down in order, which keeps the list
  // sorted by bone. A layer of no length is dropped on its first step.
  for (uint32_t k = 0; k < m->layerEntries.Count(); ++k) {
    ModelAnimLayer e = m->layerEntries[k];
    if (!SeqAdvance(m, e.sequence, e.flags, &e.time, step)) continue;
    m->state |= MODEL_STATE_DIRTY;
    // Sounds of a layer may link models but never touch the layer list.
    m->layerEntries[kept++] = e;
  }
  if (kept != m->layerEntries.Count()) {
    m->layerEntries.SetCount(kept);
    SyncLayers(m);
  }
  return w;
}

// ---- Sounds and attachment events ---------------------------------------------------------------

namespace {

// The world position of a point of the model: its oriented placement, without scale.
Vec3 ModelWorldPoint(const ModelInstance* m, const float local[3]) {
  float rows[3][4];
  MathBasisFromVectors(m->position, m->forward, m->up, 1.0f, rows);
  Vec3 p;
  p.x = rows[0][0] * local[0] + rows[0][1] * local[1] + rows[0][2] * local[2] + rows[0][3];
  p.y = rows[1][0] * local[0] + rows[1][1] * local[1] + rows[1][2] * local[2] + rows[1][3];
  p.z = rows[2][0] * local[0] + rows[2][1] * local[1] + rows[2][2] * local[2] + rows[2][3];
  return p;
}

// The result may point into buffer, so the buffer has to outlive every use of the name.
const wchar* ModelSoundName(const ModelAnimationDef* a, uint32_t index, wchar* buffer, uint32_t size) {
  EDASSERT(index < a->names.count);
  const wchar* name = a->names.names[index];
  // A model named by file id, or a sound with an absolute path, uses the name as stored. Otherwise
  // the sound is looked for in the model's own folder.
  if (FileNameGetId(a->name) || !OsPathIsRelative(name)) return name;
  wchar folder[kMdlSeqPathChars];
  PathGetDir(folder, a->name, int(kMdlSeqPathChars));
  // A joined name that does not fit would name another file; the bare name stays.
  return folder[0] && PathJoin(buffer, folder, name, int(size)) ? buffer : name;
}

}  // namespace

void ModelTriggerSounds(ModelInstance* m, int64_t from, int64_t to, const ModelSequence* s) {
  const ModelAnimationDef& a = *m->animation;
  if ((m->state & MODEL_STATE_NO_AMBIENT_SOUNDS) || !a.soundCount || !a.soundBlock) return;
  const uint32_t n = a.soundCount;
  // The pointer difference is valid only for a record of this animation's own sequences array.
  const uint32_t index = uint32_t(s - a.sequences);
  // The block holds n sequence indices of four bytes each, sorted, followed by n trigger records
  // in the same order.
  const uint8_t* indices = a.soundBlock;
  const uint8_t* records = a.soundBlock + 4 * size_t(n);
  uint32_t lo = 0, len = n;
  // Binary search for the first trigger of this sequence; without one the loop further down ends
  // at once.
  while (len > 0) {
    const uint32_t half = len / 2;
    if (ByteGetU32(indices + 4 * size_t(lo + half)) < index) {
      lo += half + 1;
      len -= half + 1;
    } else {
      len = half;
    }
  }
  const uint32_t flags =
      (m->state & MODEL_STATE_SEQUENCE_SOUND_FLAG) ? kSequenceSoundFlagsAlt : kSequenceSoundFlags;
  for (uint32_t k = lo; k < n && ByteGetU32(indices + 4 * size_t(k)) == index; ++k) {
    const uint8_t* rec = records + size_t(k) * MdlSoundTrigger::SIZE;
    const int64_t offset = MdlGet(rec, MdlSoundTrigger::timeOffset);
    // Leaving the loop here relies on the triggers of one sequence being sorted by time. For a
    // range of 100 to 200, a trigger at 100 sounds and one at 200 waits for the next range.
    if (offset >= to) break;
    if (offset < from) continue;
    wchar buffer[kMdlSeqPathChars];
    const wchar* name = ModelSoundName(&a, MdlGet(rec, MdlSoundTrigger::soundName), buffer, kMdlSeqPathChars);
    ModelPlacedSound placed{};
    placed.local[0] = float(MdlGet(rec, MdlSoundTrigger::x));
    placed.local[1] = float(MdlGet(rec, MdlSoundTrigger::y));
    placed.local[2] = float(MdlGet(rec, MdlSoundTrigger::z));
    const Vec3 world = ModelWorldPoint(m, placed.local);
    const SndVec3 at{world.x, world.y, world.z};
    const uint32_t valueBits = MdlGet(rec, MdlSoundTrigger::value);
    float value;
    // The record stores the bits of a float in an integer field; copying the bytes reinterprets
    // them, where a cast would convert the number.
    std::memcpy(&value, &valueBits, 4);
    placed.sound = SndCreate3d(name, flags, &at, value);
    // A new sound needs every variable set so far, because ModelSetSoundVar signals just the
    // sounds that exist when it is called.
    for (const ModelSoundParam& param : m->soundParams) SndScriptSignal(placed.sound, param.key, param.value);
    m->sequenceSounds.Add(placed);
    m->state |= MODEL_STATE_AMBIENT_SOUNDS;
  }
}

void ModelTriggerAttachEvents(ModelInstance* m, int64_t from, int64_t to, const ModelSequence* s) {
  const ModelAnimationDef* file = ModelSequenceFile(m, s);
  const uint32_t n = file->pairedValueCount;
  if (!n || from >= to) return;
  const uint32_t* times = file->pairedKeys;
  // The comparison is made in 64 bits since from may be negative, and as an unsigned number it
  // would lie beyond every key.
  uint32_t k = uint32_t(std::lower_bound(times, times + n, from, [](uint32_t t, int64_t v) { return int64_t(t) < v; }) -
                        times);
  for (; k < n && int64_t(times[k]) < to; ++k) ModelRunAttachEvent(m, file, k, times[k]);
}

// On success *name points into buffer, which must then live as long as the name. In the other
// cases *name is unchanged and the buffer is left empty.
void PathResolveSibling(const wchar** name, const wchar* modelFile, wchar* buffer, uint32_t size) {
  EDASSERT(buffer);
  EDASSERT(size);
  buffer[0] = 0;
  if (FileNameGetId(modelFile) || !OsPathIsRelative(*name)) return;
  wchar folder[kMdlSeqPathChars];
  PathGetDir(folder, modelFile, int(kMdlSeqPathChars));
  if (!folder[0]) return;
  if (PathJoin(buffer, folder, *name, int(size))) {
    *name = buffer;
  } else {
    LOG_AT(2, "Model: attached model path too long under '%S'", folder);
    buffer[0] = 0;
  }
}

void ModelRunAttachEvent(ModelInstance* m, const ModelAnimationDef* file, uint32_t event, uint32_t time) {
  EDASSERT(event < file->pairedValueCount);
  // Each event is a pair of words, the kind and its argument. Kinds other than attaching a model
  // are ignored here.
  if (file->pairs[2 * size_t(event)] != MDL_ATTACHMENT_ATTACH_MODEL) return;
  const uint32_t argument = file->pairs[2 * size_t(event) + 1];
  EDASSERT(argument < file->eventModelNames.count);
  const wchar* name = file->eventModelNames.names[argument];
  // Shared by all instances, since creating a model can run that model's own attachment events and
  // come back into this function. It is raised around the creation alone, so it counts nesting and
  // not the number of models.
  static uint32_t s_depth = 0;
  if (s_depth >= kAttachDepthMax) {
    MdlDisplayName shown(m->animation->name);
    LOG_AT(2, "Model %S: attached models nest deeper than %u; '%S' is left out", shown.text, kAttachDepthMax, name);
    return;
  }
  wchar buffer[kMdlSeqPathChars];
  PathResolveSibling(&name, m->animation->name, buffer, kMdlSeqPathChars);
  const float origin[3] = {0, 0, 0};
  ++s_depth;
  HModel made = ModelCreateSimple(name, origin);
  --s_depth;
  if (const uint32_t key = ModelGetLinkKey(made)) {
    // An event at the permanent time links without conditions; one reached during play is linked
    // with the needs-geometry flag.
    ModelLink(m, key, ModelFromHandle(made), time == MDL_ATTACHMENT_PERMANENT ? 0u : uint32_t(MODEL_LINK_NEEDS_GEOMETRY));
  }
  HandleClose(made);
}

void ModelRunAttachmentEvent(ModelInstance* m, uint32_t entry, uint32_t time) {
  ModelRunAttachEvent(m, m->animation, entry, time);
}

void ModelSetSoundVar(ModelInstance* m, uint32_t key, uint32_t value) {
  Array<ModelSoundParam>& vars = m->soundParams;
  // The variables are kept sorted by key, so this finds either the existing one or the place where
  // a new one belongs.
  const ModelSoundParam* at = std::lower_bound(vars.begin(), vars.end(), key,
                                               [](const ModelSoundParam& p, uint32_t k) { return p.key < k; });
  const uint32_t index = uint32_t(at - vars.begin());
  if (index < vars.Count() && vars[index].key == key) {
    // An unchanged value returns before the signals, so the running sounds are not told again.
    if (vars[index].value == value) return;
    vars[index].value = value;
  } else {
    vars.Insert(index, {key, value});
  }
  for (const ModelPlacedSound& s : m->sequenceSounds) SndScriptSignal(s.sound, key, value);
  for (const ModelPlacedSound& s : m->ambientSounds) SndScriptSignal(s.sound, key, value);
}

void ModelUpdateSounds(ModelInstance* m) {
  // The flag is cleared first and set again by each sound still alive, so it ends up clear once
  // both lists are empty.
  m->state &= ~MODEL_STATE_AMBIENT_SOUNDS;
  for (Array<ModelPlacedSound>* list : {&m->sequenceSounds, &m->ambientSounds}) {
    for (uint32_t k = 0; k < list->Count();) {
      ModelPlacedSound& s = (*list)[k];
      const Vec3 world = ModelWorldPoint(m, s.local);
      const SndVec3 at{world.x, world.y, world.z};
      if (SndSetPosition(s.sound, &at)) {
        m->state |= MODEL_STATE_AMBIENT_SOUNDS;
        ++k;
        continue;
      }
      // A failed position update is taken as the end of the sound: its handle is closed before the
      // entry goes, as nothing else here would release it.
      HandleClose(s.sound);
      list->DeleteAtUnordered(k);  // the last entry moves here and is visited next
    }
  }
}

// ---- Handle operations ----------------------------------------------------------------------------

void ModelPlaySequence(HModel model, uint32_t id, uint32_t flags) { ModelPlaySequenceById(MdlSeqResolve(model), id, flags); }

void ModelPlaySequenceIndex(HModel model, uint32_t index, uint32_t flags) {
  ModelPlaySequenceAt(MdlSeqResolve(model), index, flags);
}

void ModelSetSequenceTiming(HModel model, uint32_t index, float startOffset, float duration, float fadeIn,
                            float fadeOut, float weight) {
  ModelInstance* m = MdlSeqResolve(model);
  EDASSERT(weight > 0.0f && weight <= 1.0f);
  // The times arrive in seconds and are turned into clock units, so a duration of 0.5 becomes
  // 50000.
  ModelPlayTimedSequence(m, index, ModelClockUnits(startOffset), ModelClockUnits(duration), ModelClockUnits(fadeIn),
                         ModelClockUnits(fadeOut), weight);
}

void ModelPlaySequenceEx(HModel model, uint32_t id, float weight, uint32_t flags) {
  ModelAddSequenceLayerById(MdlSeqResolve(model), id, weight, flags);
}

void ModelStopSequence(HModel model, uint32_t id) { ModelRemoveSequenceLayerById(MdlSeqResolve(model), id); }

void ModelSetSequencePosition(HModel model, uint32_t id, float fraction) {
  ModelSetLayerPositionById(MdlSeqResolve(model), id, fraction);
}

void ModelGetSequenceInfo(HModel model, uint32_t id, uint32_t* count, uint32_t* first) {
  ModelInstance* m = MdlSeqResolve(model);
  EDASSERT(count && first);
  ModelFindSequenceRange(m->animation, id, count, first);
}

uint32_t ModelQuerySequence(HModel model, uint32_t index, uint32_t* id, float* seconds, uint32_t* extra) {
  ModelInstance* m = MdlSeqResolve(model);
  EDASSERT(id && seconds && extra);
  *id = *extra = 0;
  *seconds = 0;
  // An index past the end describes record 0, so the zeros set above remain only for a model
  // without sequences.
  const ModelSequence* s = ModelQuerySequenceRecord(m->animation, index);
  if (!s) return 0;
  *id = s->id;
  *seconds = float(End(s) - Start(s)) * 0.00001f;
  *extra = s->extra;
  return s->extra;
}

void ModelGetSequenceIds(HModel model, Array<uint32_t>* ids) {
  ModelInstance* m = MdlSeqResolve(model);
  EDASSERT(ids);
  ModelListSequenceIds(m->animation, ids);
}

const ModelEvent* ModelGetSequenceEntry(HModel model, uint32_t index, uint32_t* count) {
  ModelInstance* m = MdlSeqResolve(model);
  EDASSERT(count);
  return ModelGetSequenceEvents(m->animation, index, count);
}

void ModelSetSoundVariable(HModel model, uint32_t key, uint32_t value) { ModelSetSoundVar(MdlSeqResolve(model), key, value); }
