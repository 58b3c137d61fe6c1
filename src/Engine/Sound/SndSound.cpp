// Sound instances and their handles: creation and start, voice stealing,
// volumes, envelopes, the one-shot and script steps, 3D audibility and the
// virtual-voice pass.
#include "Engine/Sound/SndSoundApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PriQApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndReverbApi.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Turns a play request into a sound instance and carries it until it ends, is stolen or is closed.
// SndPlay makes an optional handle and asks the cache for an instance, which comes back through
// the CreateInstance hook; Start or StartScript then sets it going. An ordinary sound waits in the
// playing queue, a script sound in the waiting queue, and a 3D loop moves in and out of the
// playing queue as it gains or loses its voice. The step functions, registered as hooks, work on
// these shared queues and lists. Destroy takes an instance out of all of them.
class CSoundImp;

// The object behind an HSound. It and the instance point at each other, and whichever goes first
// clears the link, so a handle may outlive its sound.
class CSoundHandle final : public CHandleObject {
 public:
  ~CSoundHandle() override;
  static void* operator new(size_t size);
  static void operator delete(void* block);

  CSoundImp* instance = nullptr;
};

namespace {

SndScriptHooks s_script{};

// Signed distance between two tick counts, right across the 32-bit wrap: a = 5 and b = 0xFFFFFFFB
// give 10. It holds while the two are less than 2^31 ms apart.
int32_t SndSoundTickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

// Squared distance, which saves the square root; whatever it is compared with must be squared too.
float Distance2(const SndVec3& a, const SndVec3& b) {
  float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return dx * dx + dy * dy + dz * dz;
}

// Indexed like the env array, so the order volume, pitch, pan has to match the SND_ENV_ indices.
constexpr uint32_t kEnvelopeFlag[3] = {SND_PLAY_VOLUME_ENVELOPE, SND_PLAY_PITCH_ENVELOPE,
                                       SND_PLAY_PAN_ENVELOPE};

}  // namespace

// One sound, with or without a voice. It comes from the pool in SoundState and is freed by
// Destroy, so no pointer to it may be used after that call.
class CSoundImp final : public SndCacheUser {
 public:
  CSoundImp(SndCacheEntry* e, CSoundHandle* h, const SndPlayDesc* d, uint32_t flags);

  void Destroy() override;
  void DetachFromHandle() override;
  void SetPosition(const SndVec3* position) override;
  void SetVolume(float gain) override;
  HSndScriptContext ScriptContext() override { return script; }
  SndVoice* Voice() override { return voice; }
  int32_t FinalVolume() override;
  bool IsVirtual() override { return isVirtual; }
  bool PrepareStreamVoice() override;
  bool Start() override;
  bool IsPlaying() override;
  void StartScript() override;
  void CategoryChanged(uint32_t index) override;
  float Volume() override { return SndMillibelsToGain(desc.volumeMb); }
  float Value() override;
  void RestartScript() override;

  bool Loops() const { return (desc.flags & SND_PLAY_LOOP) != 0; }
  bool Streams() const { return (desc.flags & SND_PLAY_STREAM) != 0; }
  // Category bits beyond the table fall back to category 0, which keeps the volume lookup in
  // bounds.
  uint32_t CategoryIndex() const {
    uint32_t c = desc.flags & SND_PLAY_CATEGORY_MASK;
    return c < SND_CATEGORIES ? c : 0;
  }
  // Whether the listener is near enough to hear the sound.
  bool InRange() const;
  // Gives a virtual sound its voice back; true when a voice is playing afterwards.
  bool MakeReal();
  void MakeVirtual();
  void PlayVoice();
  void UpdateReverb();
  void StepEnvelopes(uint32_t nowMs);

  PriQLink playLink;
  // Key of the playing queue, set in the constructor before the instance is added. Changing it
  // while queued would break the queue's order.
  uint32_t priorityClass = 0;
  PriQLink waitLink;
  // Key of the waiting queue; after a change the queue needs Update, as TimedScriptStep does.
  uint32_t dueMs = 0;
  ListLink oneShotLink;
  // Linked while an envelope runs or the sound has a filter to advance.
  ListLink envelopeLink;
  // A 3D loop stays linked here whether it is real or virtual, so the voice pass can find it again
  // after it has left the playing queue.
  ListLink loop3dLink;

  SndVoiceDesc desc;
  SndEnvelope env[3];
  // Null for a sound played without a handle and after a detach.
  CSoundHandle* handle;
  // Null for a script sound, and for a virtual sound that is not a stream.
  SndVoice* voice = nullptr;
  HSndScriptContext script = nullptr;
  SndCacheEntry* entry;
  uint32_t startMs = 0;
  uint32_t lastEnvelopeMs = 0;
  // Time of the last script run; a filtered sound uses it as the clock of its filter instead.
  uint32_t lastScriptMs = 0;
  HDecodeTask streamTask = nullptr;
  bool streamAsked = false;
  uint32_t streamBytes = 0;  // what the entry counts for this stream
  bool streamCounted = false;  // in the count of playing streams
  bool isVirtual = false;
  bool voicePlayed = false;  // Play was called on the voice
  // Squared distance to the listener, refreshed by the voice pass for loops in range and used
  // there as a sort key.
  float distance2 = 0.0f;
  SndCategory* category = nullptr;
  SndReverbSource reverbSource;
  SndSourceReverbProps reverb{};
  uint32_t nextCheckMs = 0;
  float targetGain = 1.0f;
};

namespace {

bool PlayBefore(const CSoundImp& a, const CSoundImp& b) {
  return a.priorityClass < b.priorityClass;
}
bool DueBefore(const CSoundImp& a, const CSoundImp& b) { return PriQTimeBefore(a.dueMs, b.dueMs); }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// State shared by all sounds. The links sit inside CSoundImp, so one instance can be in several
// lists at once. The playing and waiting queues exclude each other: StartScript leaves the first
// before it joins the second.
struct SoundState {
  PriQ<CSoundImp, PlayBefore> playing{PRIQ_LINK_OFFSET(CSoundImp, playLink)};
  PriQ<CSoundImp, DueBefore> waiting{PRIQ_LINK_OFFSET(CSoundImp, waitLink)};
  List<CSoundImp> oneShots{LIST_LINK_OFFSET(CSoundImp, oneShotLink)};
  List<CSoundImp> envelopes{LIST_LINK_OFFSET(CSoundImp, envelopeLink)};
  List<CSoundImp> loops3d{LIST_LINK_OFFSET(CSoundImp, loop3dLink)};
  uint32_t streams = 0;
  bool inScriptStep = false;  // scripts started now wait for the next step
  CSoundImp* stepping = nullptr;  // the sound whose script runs now
  bool steppingGone = false;      // it was destroyed by its own run; freed when the run returns
  TBlockPool<CSoundImp> pool{"CSoundImp"};
  BlockPool handlePool;
};
#pragma GCC diagnostic pop

// Built on first use, so code that runs during static initialisation can already reach it.
SoundState& St() {
  static SoundState s;
  return s;
}

int32_t ReverbPresetIndex(const SndReverbSource* source);
int32_t ReverbVolumeMb(const SndReverbSource* source);
const SndReverbSourceOps kReverbOps = {ReverbPresetIndex, ReverbVolumeMb};

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// Steps back from the embedded member to the instance that holds it. It is valid only for a source
// that is the reverbSource of a CSoundImp, which holds for those carrying kReverbOps.
const CSoundImp* FromReverbSource(const SndReverbSource* source) {
  return reinterpret_cast<const CSoundImp*>(reinterpret_cast<const char*>(source) -
                                            offsetof(CSoundImp, reverbSource));
}
#pragma GCC diagnostic pop

int32_t ReverbPresetIndex(const SndReverbSource* source) {
  const CSoundImp* s = FromReverbSource(source);
  return s->script && s_script.notifyValue ? s_script.notifyValue(s->script) : 0;
}
int32_t ReverbVolumeMb(const SndReverbSource* source) {
  return FromReverbSource(source)->desc.volumeMb;
}

// Logs the id when the name encodes an archive file, otherwise the name as text.
void TraceNotMono(const wchar* name) {
  if (uint32_t id = FileNameToId(name)) {
    LogMsg(0, "CSoundImp: 3d sound not mono (%#08x)", id);
  } else {
    LogMsg(0, "CSoundImp: 3d sound not mono (%S)", name);
  }
}

}  // namespace

// ---- The handle --------------------------------------------------------------------------

void* CSoundHandle::operator new(size_t size) {
  return BlockPoolAlloc(&St().handlePool, size, "CSoundHandle");
}
void CSoundHandle::operator delete(void* block) { BlockPoolFree(&St().handlePool, block); }

// A loop or a script would have nobody left to end it, so it goes with its handle. A plain
// one-shot plays on without one and is collected by PlayListStep. Detaching first keeps the
// instance from writing to this dying handle.
CSoundHandle::~CSoundHandle() {
  CSoundImp* s = instance;
  if (!s) return;
  s->DetachFromHandle();
  if (s->Loops() || s->script) s->Destroy();
}

// ---- The instance ------------------------------------------------------------------------

CSoundImp::CSoundImp(SndCacheEntry* e, CSoundHandle* h, const SndPlayDesc* d, uint32_t flags)
    : desc(d ? d->voice : SndVoiceDesc{}), handle(h), entry(e) {
  SoundState& st = St();
  // The flags argument replaces those in the descriptor, because SndPlay may have adjusted its
  // copy.
  desc.flags = flags;
  if (d) {
    for (int i = 0; i < 3; ++i) env[i] = d->envelopes[i];
  }
  if (handle) handle->instance = this;
  entry->AddUser(this);
  reverbSource.ops = &kReverbOps;

  if (!(desc.flags & SND_PLAY_HAS_CATEGORY)) {
    desc.categoryId = SndCategoryDefaultKey();
    desc.flags |= SND_PLAY_HAS_CATEGORY;
  }
  if (!(desc.flags & SND_PLAY_KEEP_ENVELOPE)) desc.envelopeMb = 0;
  SndSourceReverbInit(&reverb);

  // A filtered sound stays on the envelope list to move its filter.
  if (desc.flags & (SND_PLAY_ENVELOPES | SND_PLAY_FILTERED)) {
    st.envelopes.AddTail(this);
    for (int i = 0; i < 3; ++i) {
      if (!(desc.flags & kEnvelopeFlag[i])) continue;
      // Evaluates the envelopes at time 0, so the sound starts at their first value rather than
      // jumping to it at the first step. An envelope that has already ended drops its flag here,
      // and its value stays in the descriptor.
      bool ended = SndEnvelopeAdvance(env[i], 0);
      float v = SndEnvelopeValue(env[i], i == SND_ENV_VOLUME);
      if (i == SND_ENV_VOLUME) desc.envelopeMb = static_cast<int32_t>(v);
      if (i == SND_ENV_PITCH) desc.pitch = v;
      if (i == SND_ENV_PAN) desc.pan = v;
      if (ended) desc.flags &= ~kEnvelopeFlag[i];
    }
    if (!(desc.flags & (SND_PLAY_ENVELOPES | SND_PLAY_FILTERED))) st.envelopes.Unlink(this);
  }

  category = SndCategoryFind(desc.categoryId);
  // A caller that names no category type gets the one of its category. This must come before
  // FinalVolume and SndPriorityClass, which both read these bits.
  if (!(desc.flags & SND_PLAY_CATEGORY_MASK)) {
    desc.flags |= category->GetSoundType() & SND_PLAY_CATEGORY_MASK;
  }
  FinalVolume();
  priorityClass = SndPriorityClass(desc.flags);
  // Queued from creation, before any voice exists, so that Start counts this instance too.
  st.playing.Add(this);
}

// Undoes whatever the instance has acquired, at any stage of its life, which is why each step
// checks its own flag or link. The memory is freed at the end, except while the sound's own script
// is running.
void CSoundImp::Destroy() {
  SoundState& st = St();
  SndDevice* device = SndGetDevice();
  DetachFromHandle();
  if (streamCounted) {
    entry->ReleaseStreamAccounting(streamBytes);
    --st.streams;
  }
  entry->RemoveUser(this);
  if (voice) device->Release(voice);
  voice = nullptr;
  // Set by Start together with AddPlaying, so the category count drops only for sounds that raised
  // it.
  if (desc.flags & SND_PLAY_COUNTED) {
    EDASSERTMSG(category->GetPlaying() != 0, "CSoundImp: category count already 0");
    category->RemovePlaying();
  }
  HandleReleaseIfSet(&script);
  HandleReleaseIfSet(&streamTask);
  SndReverbRemoveSource(&reverbSource);
  if (st.playing.Contains(this)) st.playing.Remove(this);
  if (st.waiting.Contains(this)) st.waiting.Remove(this);
  for (ListLink* link : {&oneShotLink, &envelopeLink, &loop3dLink}) {
    if (ListLinkIsLinked(link)) ListLinkUnlink(link);
  }
  if (st.stepping == this) {  // a callback of its own script: the step frees it once the run returns
    st.steppingGone = true;
    return;
  }
  st.pool.Delete(this);  // the envelopes go with it
}

// Clears both directions of the link; calling it again does nothing.
void CSoundImp::DetachFromHandle() {
  if (handle) handle->instance = nullptr;
  handle = nullptr;
}

void CSoundImp::SetPosition(const SndVec3* position) {
  if (!(desc.flags & SND_PLAY_POSITIONAL)) return;
  // Small moves are dropped without storing them. The next call still measures from the last
  // accepted position, so slow movement adds up until it passes the threshold.
  if (Distance2(*position, desc.position) <= SndGetQualitySettings()->moveThreshold2) return;
  desc.position = *position;
  SndSetSpatialUpdateDue();
  if (voice) SndGetDevice()->SetPosition(voice, position);
  if (script && s_script.setPosition) s_script.setPosition(script, position);
}

void CSoundImp::SetVolume(float gain) {
  EDASSERTMSG(gain >= 0.0f && gain <= 1.0f, "SndSetVolume: gain outside 0..1");
  desc.volumeMb = SndGainToMillibels(gain);
  FinalVolume();
  if (script && s_script.setVolume) s_script.setVolume(script, gain);
}

// Adds up the volumes in millibels and clamps the sum to SND_SILENT_MB..0: -600, -300, -200 and 0
// give -1100. The sum is 64-bit so that extreme values cannot overflow before the clamp. With
// neither the active state nor the preference flag set, the result is silence.
int32_t CSoundImp::FinalVolume() {
  int32_t mb = SND_SILENT_MB;
  if (SndGetActiveState() || SndGetPrefFlag()) {
    int64_t sum = int64_t(SndCategoryMillibels(CategoryIndex())) + desc.volumeMb +
                  desc.envelopeMb + category->GetVolume();
    mb = static_cast<int32_t>(std::clamp<int64_t>(sum, SND_SILENT_MB, 0));
  }
  if (mb != desc.finalMb) {
    // Stored even without a voice or while virtual, so MakeReal can apply the current volume
    // later.
    desc.finalMb = mb;
    // A virtual stream keeps its voice silenced until it is made real.
    if (voice && !isVirtual) SndGetDevice()->SetVolume(voice, mb);
  }
  return desc.finalMb;
}

// Polled until it returns true, which means the attempt is over and not that it worked: after a
// failure the voice is still null and the entry is marked invalid. The stream task is created on
// the first call only.
bool CSoundImp::PrepareStreamVoice() {
  if (!streamAsked) {
    streamAsked = true;
    desc.flags |= SND_PLAY_STREAM;
    streamTask = entry->CreateStreamTask(desc.flags);
  }
  if (!streamTask) return true;
  SndVoice* v = nullptr;
  uint32_t bytes = 0;
  if (!entry->PollStreamTask(&streamTask, &v, &bytes)) return false;
  if (v) {
    voice = v;
    // Remembered so that Destroy gives back exactly the amount accounted here.
    streamBytes = bytes;
    entry->AccountStream(bytes);
    streamCounted = true;
    ++St().streams;
  } else {
    entry->ClearValid();
  }
  return true;
}

bool CSoundImp::InRange() const {
  float range2 = SndGetMaxDistance2();
  if ((desc.flags & SND_PLAY_OWN_SCALE) && desc.distanceScale != 0.0f) {
    // The scale is squared because the range is: a scale of 2 doubles the range and so multiplies
    // range2 by 4.
    range2 *= desc.distanceScale * desc.distanceScale;
  }
  SndVec3 listener = SndGetListenerPosition();
  return Distance2(listener, desc.position) < range2;
}

void CSoundImp::UpdateReverb() {
  SndSourceReverbUpdate(&desc.position, category->GetEffects(), &reverb, &nextCheckMs,
                        &targetGain);
}

void CSoundImp::PlayVoice() {
  // Volume and reverb are brought up to date first, because Play takes its settings from the
  // descriptor.
  FinalVolume();
  if (desc.flags & SND_PLAY_3D) {
    UpdateReverb();
    SndSetSpatialUpdateDue();
  }
  SndGetDevice()->Play(&desc, entry->WaveFormat(), voice);
  voicePlayed = true;
}

// Returns false when the sound may not or cannot play, without destroying this instance. A 3D loop
// succeeds without a voice, since the voice pass decides later whether it gets one.
bool CSoundImp::Start() {
  SoundState& st = St();
  uint32_t now = SndGetNowMs();
  startMs = lastEnvelopeMs = lastScriptMs = now;

  // A sound with more than one channel is not placed in space: it loses its 3D and positional
  // flags and plays as a 2D sound.
  if ((desc.flags & (SND_PLAY_3D | SND_PLAY_POSITIONAL)) && entry->WaveFormat()->channels > 1) {
    desc.flags &= ~(SND_PLAY_3D | SND_PLAY_POSITIONAL);
    TraceNotMono(entry->Name());
  }
  if (desc.flags & SND_PLAY_3D) {
    if (Loops()) {
      if (!ListLinkIsLinked(&loop3dLink)) st.loops3d.AddTail(this);
      // Leaves the playing queue before the checks below, so a 3D loop neither steals a voice here
      // nor counts against its category.
      MakeVirtual();
      return true;
    }
    // A one-shot too far away is dropped at once; streams are let through.
    if (!Streams() && !InRange()) return false;
  }

  // The queue holds this instance from its creation on: the others count.
  if (st.playing.Count() > SND_MAX_INSTANCES) {
    CSoundImp* lowest = st.playing.Top();
    // The top is the lowest class in the queue. Equal classes do not steal, and since this
    // instance is queued as well, the test also stops it from destroying itself when it is the
    // top.
    if (priorityClass <= lowest->priorityClass) return false;
    lowest->Destroy();
  }
  if (category->GetPlaying() >= category->GetLimit()) return false;
  if (!Streams()) {
    EDASSERTMSG(!voice, "CSoundImp: started twice");
    voice = entry->TakeVoice();
  }
  if (!voice) return false;

  desc.flags |= SND_PLAY_COUNTED;
  category->AddPlaying();
  if (!Loops()) st.oneShots.AddTail(this);
  PlayVoice();
  return true;
}

// A timed sound goes by the clock alone: started at 1000 with a duration of 2000, it plays up to
// 2999 and has ended at 3000. Virtual and script sounds count as playing although they may have no
// voice.
bool CSoundImp::IsPlaying() {
  if (desc.flags & SND_PLAY_TIMED) return SndSoundTickDiff(SndGetNowMs(), startMs) < int32_t(desc.durationMs);
  if (isVirtual || script) return true;
  return voice && SndGetDevice()->IsPlaying(voice);
}

// Hands the sound over to the script step. On failure the instance destroys itself, so the caller
// must not touch it afterwards.
void CSoundImp::StartScript() {
  EDASSERTMSG(!voice && !script, "CSoundImp: script started twice");
  SoundState& st = St();
  // A script that starts itself would otherwise multiply without end.
  if (st.waiting.Count() >= SND_MAX_INSTANCES) {
    Destroy();
    return;
  }
  if (s_script.createContext) {
    script = s_script.createContext(entry->ScriptCode(), &desc.position, desc.distanceScale,
                                    desc.flags);
  }
  if (!script) {
    Destroy();  // nothing can run it
    return;
  }
  // A script sound makes no noise of its own, so it takes no place among the playing instances.
  if (st.playing.Contains(this)) st.playing.Remove(this);
  lastScriptMs = SndGetNowMs();
  // Inside the script step the start is put off by 1 ms. Due at once, the new script would run in
  // the same loop, and scripts that start scripts could keep that loop from ending.
  dueMs = lastScriptMs + (st.inScriptStep ? 1 : 0);
  st.waiting.Add(this);
}

void CSoundImp::CategoryChanged(uint32_t index) {
  if ((desc.flags & SND_PLAY_CATEGORY_MASK) == index) FinalVolume();
}

float CSoundImp::Value() {
  if (script) return s_script.getInstanceValue ? s_script.getInstanceValue(script) : 0.0f;
  return entry->FilterValue();
}

void CSoundImp::RestartScript() {
  if (script && s_script.restart) s_script.restart(script);
}

// Takes the sound out of the playing queue and gives up its voice, or just silences it for a
// stream. Script sounds and sounds already virtual are left alone.
void CSoundImp::MakeVirtual() {
  if (script || isVirtual) return;
  isVirtual = true;
  SoundState& st = St();
  if (st.playing.Contains(this)) st.playing.Remove(this);
  if (Streams()) {
    // A stream cannot be taken up again where it was: it keeps its voice.
    if (voice && voicePlayed) SndGetDevice()->SetVolume(voice, SND_SILENT_MB);
    return;
  }
  if (voice) SndGetDevice()->Release(voice);
  voice = nullptr;
}

bool CSoundImp::MakeReal() {
  if (!isVirtual || script) return voice && SndGetDevice()->IsPlaying(voice);
  isVirtual = false;
  // Queued again before the voice is requested; if none is to be had, MakeVirtual takes it back
  // out.
  St().playing.Add(this);
  if (voice) {
    // A stream whose voice was ready before the sound was ever audible starts here for the first
    // time.
    if (!voicePlayed) {
      PlayVoice();
      return true;
    }
    // The volume may have changed while the voice was silenced; FinalVolume kept finalMb current
    // without telling the device.
    SndGetDevice()->SetVolume(voice, desc.finalMb);
    return SndGetDevice()->IsPlaying(voice) != 0;
  }
  voice = entry->TakeVoice();
  if (!voice) {
    MakeVirtual();
    return false;
  }
  PlayVoice();
  return true;
}

// Runs at most once per update interval. The elapsed time covers the whole gap since the last
// step, so skipped calls lose no envelope time, nor does the time a loop spent without a voice.
void CSoundImp::StepEnvelopes(uint32_t nowMs) {
  if (!voice || SndSoundTickDiff(nowMs, lastEnvelopeMs) < int32_t(SndGetQualitySettings()->updateIntervalMs)) {
    return;
  }
  SndDevice* device = SndGetDevice();
  uint32_t elapsed = nowMs - lastEnvelopeMs;
  lastEnvelopeMs = nowMs;
  for (int i = 0; i < 3; ++i) {
    if (!(desc.flags & kEnvelopeFlag[i])) continue;
    bool ended = SndEnvelopeAdvance(env[i], elapsed);
    float v = SndEnvelopeValue(env[i], i == SND_ENV_VOLUME);
    if (i == SND_ENV_VOLUME) {
      int32_t mb = static_cast<int32_t>(v);
      if (mb != desc.envelopeMb) {
        desc.envelopeMb = mb;
        FinalVolume();
      }
    } else if (i == SND_ENV_PITCH) {
      if (v != desc.pitch) {
        desc.pitch = v;
        // Pitch is a factor on the sample rate: 1.5 at 44100 Hz gives 66150 Hz. Zero or negative
        // results become 0 before the unsigned conversion.
        float hz = v * static_cast<float>(entry->WaveFormat()->samplesPerSec);
        device->SetFrequency(voice, hz > 0.0f ? static_cast<uint32_t>(std::lround(hz)) : 0);
      }
    } else if (v != desc.pan) {
      desc.pan = v;
      device->SetPan(voice, v);
    }
    if (ended) desc.flags &= ~kEnvelopeFlag[i];
  }
  if ((desc.flags & SND_PLAY_FILTERED) && IsPlaying()) {
    uint32_t since = nowMs - lastScriptMs;
    // Advances by at least 1 ms, even when no time has passed since the last step.
    entry->AdvanceFilter(since ? since : 1);
    lastScriptMs = nowMs;
  }
  if (!(desc.flags & (SND_PLAY_ENVELOPES | SND_PLAY_FILTERED))) St().envelopes.Unlink(this);
}

// ---- Module steps ------------------------------------------------------------------------

namespace {

SndCacheUser* CreateInstance(SndCacheEntry* entry, CSoundHandle* handle, const SndPlayDesc* desc,
                             uint32_t flags) {
  return St().pool.New(entry, handle, desc, flags);
}

// Destroys finished one-shots from the head until it meets one that still plays, moves that one to
// the tail and stops. With A playing and B finished, the first call moves A back and the next
// destroys B. A call thus checks one live sound, and all get their turn.
void PlayListStep() {
  SoundState& st = St();
  while (CSoundImp* s = st.oneShots.First()) {
    if (!s->IsPlaying()) {
      s->Destroy();
      continue;
    }
    st.oneShots.Unlink(s);
    st.oneShots.AddTail(s);
    return;
  }
}

// Runs the scripts that are due, earliest first. A run returns the delay to the next one, and 0
// ends the sound.
void TimedScriptStep() {
  SoundState& st = St();
  uint32_t now = SndGetNowMs();
  st.inScriptStep = true;
  while (CSoundImp* s = st.waiting.Top()) {
    if (SndSoundTickDiff(s->dueMs, now) > 0) break;
    // Marks the sound so that a Destroy from inside its own run leaves the memory in place until
    // the run returns.
    st.stepping = s;
    st.steppingGone = false;
    uint32_t delay = s_script.run ? s_script.run(s->script) : 0;
    // Cleared before the Destroy below, which would otherwise just set the mark and never free the
    // sound.
    st.stepping = nullptr;
    if (st.steppingGone) {
      st.pool.Delete(s);
      continue;
    }
    s->lastScriptMs = now;
    if (s_script.takeNotify && s_script.takeNotify(s->script)) {
      SndReverbAddSource(&s->reverbSource);
    }
    if (delay == 0) {
      s->Destroy();
      continue;
    }
    s->dueMs = now + delay;
    // Moves the sound to its new place in the queue. As the delay is at least 1 ms, it is no
    // longer due and the loop can end.
    st.waiting.Update(s);
  }
  st.inScriptStep = false;
}

void EnvelopeStep() {
  uint32_t now = SndGetNowMs();
  for (CSoundImp* s : St().envelopes) s->StepEnvelopes(now);
}

// Shares out voices among the 3D loops. Those out of range turn virtual; the rest are sorted by
// category and then by distance, and the nearest up to the category's limit become real. With a
// limit of 2 and loops at 10, 20 and 30, the one at 30 turns virtual.
void VoicePass3d() {
  SoundState& st = St();
  // Static to keep its capacity between passes; the pointers in it are meaningless after the pass.
  static std::vector<CSoundImp*> audible;
  audible.clear();
  SndVec3 listener = SndGetListenerPosition();
  for (CSoundImp* s : st.loops3d) {
    if (s->InRange()) {
      s->distance2 = Distance2(listener, s->desc.position);
      audible.push_back(s);
    } else {
      s->MakeVirtual();
    }
  }
  std::sort(audible.begin(), audible.end(), [](const CSoundImp* a, const CSoundImp* b) {
    if (a->desc.categoryId != b->desc.categoryId) return a->desc.categoryId < b->desc.categoryId;
    return a->distance2 < b->distance2;
  });
  uint32_t count = 0;
  for (size_t i = 0; i < audible.size(); ++i) {
    CSoundImp* s = audible[i];
    // A new category begins in the sorted list, so its count starts over.
    if (i == 0 || audible[i - 1]->desc.categoryId != s->desc.categoryId) count = 0;
    if (count < s->category->GetLimit()) {
      s->MakeReal();
    } else {
      s->MakeVirtual();
    }
    ++count;
  }
}

void ReverbStep() {
  SoundState& st = St();
  SndDevice* device = SndGetDevice();
  for (uint32_t i = 0; i < st.playing.Count(); ++i) {
    CSoundImp* s = st.playing.At(i);
    // A 2D sound has no place to be occluded from.
    if (!s->voice || !(s->desc.flags & SND_PLAY_3D)) continue;
    s->UpdateReverb();
    device->SetVoiceReverb(s->voice, &s->reverb);
  }
}

// Every instance that may hold a voice: the playing queue and the 3D loops.
template <typename F>
void ForEachVoiced(F f) {
  SoundState& st = St();
  // Works on a copy, so the queue may be reordered while f runs. A real 3D loop is in both places
  // and is taken from the queue alone.
  std::vector<CSoundImp*> all;
  for (uint32_t i = 0; i < st.playing.Count(); ++i) all.push_back(st.playing.At(i));
  for (CSoundImp* s : st.loops3d) {
    if (!st.playing.Contains(s)) all.push_back(s);
  }
  for (CSoundImp* s : all) f(s);
}

void ReapplyAll() {
  ForEachVoiced([](CSoundImp* s) { s->FinalVolume(); });
}

// Both loops end because Destroy unlinks the sound it is called on. The second is needed for
// virtual 3D loops, which are not in the playing queue.
void DestroyPlaying() {
  SoundState& st = St();
  while (CSoundImp* s = st.playing.Top()) s->Destroy();
  while (CSoundImp* s = st.loops3d.First()) s->Destroy();
}

// For a restart of sound: script sounds start their scripts over and stay.
void DestroyInstances() {
  SoundState& st = St();
  for (uint32_t i = 0; i < st.waiting.Count(); ++i) st.waiting.At(i)->RestartScript();
  DestroyPlaying();
}

void DestroyQueues() {
  SoundState& st = St();
  while (CSoundImp* s = st.waiting.Top()) s->Destroy();
  DestroyPlaying();
}

// A virtual stream is still counted as a stream but has left the playing queue, so streams can
// outnumber the queue: 1 playing and 2 streams give 0 instead of wrapping around.
uint32_t PlayingSounds() {
  SoundState& st = St();
  uint32_t n = st.playing.Count();
  return n > st.streams ? n - st.streams : 0;
}

// Exists for its initialiser, which registers the steps and the instance factory without an
// explicit init call.
const bool s_sndSoundFilled = [] {
  SndHooks* h = SndGetHooks();
  h->playListStep = PlayListStep;
  h->timedScriptStep = TimedScriptStep;
  h->voicePass3d = VoicePass3d;
  h->envelopeStep = EnvelopeStep;
  h->reverbStep = ReverbStep;
  h->reapplyCategory = SndCacheCategoryChanged;
  h->reapplyAll = ReapplyAll;
  h->destroyInstances = DestroyInstances;
  h->destroyQueues = DestroyQueues;
  h->playingSounds = PlayingSounds;
  h->playingStreams = [] { return St().streams; };
  h->waitingScripts = [] { return St().waiting.Count(); };
  SndGetCacheHooks()->createInstance = CreateInstance;
  return true;
}();

// Null for a null handle and for one whose sound has ended or was detached, which turns the handle
// operations below into no-ops.
CSoundImp* InstanceOf(HSound sound) {
  if (!sound) return nullptr;
  auto* h = static_cast<CSoundHandle*>(HandleGetObject(sound, SND_HANDLE_KEY));
  return h ? h->instance : nullptr;
}

}  // namespace

// ---- Handle operations -------------------------------------------------------------------

SndScriptHooks* SndGetScriptHooks() { return &s_script; }

// The higher the class, the longer a sound keeps its place when the queue is full. Loops come
// first, then types 4, 3 and 2, then raised sounds, then type 1. Raising therefore helps only the
// low types: a raised sound of type 3 stays in class 4.
uint32_t SndPriorityClass(uint32_t flags) {
  if (flags & SND_PLAY_LOOP) return 6;
  switch (flags & SND_PLAY_CATEGORY_MASK) {
    case 4: return 5;
    case 3: return 4;
    case 2: return 3;
    default: break;
  }
  if (flags & SND_PLAY_RAISED) return 2;
  return (flags & SND_PLAY_CATEGORY_MASK) == 1 ? 1 : 0;
}

HSound SndCreate(const wchar* fileName, uint32_t flags) {
  EDASSERTMSG(!(flags & 0xF0001F80), "SndCreate: flags reserved for the sound system");
  SndPlayDesc desc{};
  desc.voice.flags = flags;
  return SndPlay(fileName, &desc);
}

HSound SndCreate3d(const wchar* fileName, uint32_t flags, const SndVec3* position,
                   float distanceScale) {
  EDASSERTMSG(!(flags & 0xF0000380), "SndCreate3d: flags reserved for the sound system");
  SndPlayDesc desc{};
  desc.voice.flags = flags | SND_PLAY_3D | SND_PLAY_OWN_SCALE;
  desc.voice.distanceScale = distanceScale;
  desc.voice.position = *position;
  return SndPlay(fileName, &desc);
}

HSound SndPlay(const wchar* fileName, const SndPlayDesc* desc) {
  EDASSERTMSG(fileName, "SndPlay: no file name");
  // Changed in a local copy, since the caller's descriptor is const.
  uint32_t flags = desc->voice.flags;
  for (int i = 0; i < 3; ++i) {
    EDASSERTMSG(!(flags & kEnvelopeFlag[i]) || desc->envelopes[i].points.Count() > 0,
                "SndPlay: an envelope in use has no points");
  }
  CSoundHandle* handle = nullptr;
  HSound sound = nullptr;
  // Without a handle nobody could ever close a loop, hence the assertion. The function returns
  // null in this case even though the sound plays.
  if (flags & SND_PLAY_NO_HANDLE) {
    EDASSERTMSG(!(flags & SND_PLAY_LOOP), "SndPlay: a looping sound needs a handle");
    flags |= SND_PLAY_HANDLELESS;
  } else {
    handle = new CSoundHandle();
    sound = HandleCreate(handle, "HSound", SND_HANDLE_KEY);
  }
  if (SndGetDevice() == SndNullDevice()) return sound;
  // A scale of 0 means the default range, so the flag is dropped.
  if ((flags & SND_PLAY_OWN_SCALE) && desc->voice.distanceScale == 0.0f) {
    flags &= ~SND_PLAY_OWN_SCALE;
  }
  if ((flags & SND_PLAY_3D) && (flags & SND_PLAY_PAN)) flags &= ~SND_PLAY_3D;  // pan wins
  SndCacheCreateInstance(fileName, handle, flags, desc);
  return sound;
}

// True while the handle has an instance, which includes virtual and script sounds; false after
// SndDetach even if the sound can still be heard.
bool SndIsPlaying(HSound sound) { return InstanceOf(sound) != nullptr; }

int SndSetPosition(HSound sound, const SndVec3* position) {
  CSoundImp* s = InstanceOf(sound);
  if (!s) return 0;
  s->SetPosition(position);
  return 1;
}

void SndSetVolume(HSound sound, float gain) {
  EDASSERTMSG(gain >= 0.0f && gain <= 1.0f, "SndSetVolume: gain outside 0..1");
  if (CSoundImp* s = InstanceOf(sound)) s->SetVolume(gain);
}

void SndClose(HSound sound, uint32_t fadeMs) {
  CSoundImp* s = InstanceOf(sound);
  if (!s) return;
  // The script and the fade both need what Destroy is about to release, so they come first.
  if (s->script && s_script.stop) s_script.stop(s->script, fadeMs);
  // A virtual stream's voice is silent: it fades from there.
  if (fadeMs && s->voice) {
    SndFadeOut(s->voice, int32_t(fadeMs), s->isVirtual ? SND_SILENT_MB : s->desc.finalMb);
  }
  s->Destroy();
}

// Lets the sound run on by itself; afterwards the handle can no longer reach or end it.
void SndDetach(HSound sound) {
  if (CSoundImp* s = InstanceOf(sound)) s->DetachFromHandle();
}

float SndGetInstanceValue(HSound sound) {
  CSoundImp* s = InstanceOf(sound);
  return s ? s->Value() : 0.0f;
}

void SndScriptSignal(HSound sound, uint32_t key, uint32_t value) {
  CSoundImp* s = InstanceOf(sound);
  if (s && s->script && s_script.setSignal) s_script.setSignal(s->script, key, value);
}

// Fades out the audible voices, stops the music, then destroys the script sounds and the rest. The
// pool goes last, once no instance is left in it. The handle pool stays, because callers may still
// hold handles.
void SndStopAll(uint32_t fadeMs) {
  SoundState& st = St();
  for (uint32_t i = 0; i < st.playing.Count(); ++i) {
    CSoundImp* s = st.playing.At(i);
    if (s->voice && !s->isVirtual) SndFadeOut(s->voice, int32_t(fadeMs), s->desc.finalMb);
  }
  SndHooks* h = SndGetHooks();
  if (h->stopMusic) h->stopMusic();
  if (h->destroyMusic) h->destroyMusic();
  while (CSoundImp* s = st.waiting.Top()) s->Destroy();
  DestroyPlaying();
  BlockPoolDestroy(st.pool.Raw());
}

// ---- Test figures ------------------------------------------------------------------------

SndSoundStats SndSoundGetStats() {
  SoundState& st = St();
  SndSoundStats s{};
  s.playing = st.playing.Count();
  s.waiting = st.waiting.Count();
  auto count = [](const List<CSoundImp>& list) {
    uint32_t n = 0;
    for (CSoundImp* x = list.First(); x; x = list.Next(x)) ++n;
    return n;
  };
  s.oneShots = count(st.oneShots);
  s.envelopes = count(st.envelopes);
  s.loops3d = count(st.loops3d);
  s.streams = st.streams;
  return s;
}

// Leaves the output untouched and returns false when the handle has no instance.
bool SndSoundGetState(HSound sound, SndSoundState* state) {
  CSoundImp* s = InstanceOf(sound);
  if (!s) return false;
  *state = SndSoundState{s->desc, s->voice, s->isVirtual, s->script != nullptr, s->priorityClass,
                         s->distance2};
  return true;
}
