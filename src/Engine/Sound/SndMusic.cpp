// Music streams: the list of pieces (the first is the current one, later
// ones wait), their handles, the step of each state, stopping and fading,
// and the plug-in parameters.
#include "Engine/Sound/SndMusicApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndThreadApi.h"

#include <algorithm>
#include <string>

struct SndMusicStream;

// Handle and stream point at each other, and either may go first: the destructor clears the
// stream's pointer, while Destroy clears the handle's. Neither is left with a dangling pointer.
class CMusicHandle final : public CHandleObject {
 public:
  ~CMusicHandle() override;
  SndMusicStream* stream = nullptr;
};

// Linked into the list by SndMusicPlay and deleted by Destroy. Closing the handle merely stops the
// piece, so a stream can outlive its handle while it fades.
struct SndMusicStream {
  ListLink link;
  CMusicHandle* handle = nullptr;
  HDecodeTask task = nullptr;
  HFile file = nullptr;
  const void* data = nullptr;
  uint32_t dataBytes = 0;
  SndVoiceDesc desc{};
  SndEnvelope volumeEnvelope;
  SndWaveFormat format{};
  SndCategory* category = nullptr;
  SndVoice* voice = nullptr;
  uint32_t state = SND_MUSIC_OPENING;
  uint32_t startMs = 0;
  uint32_t envelopeMs = 0;  // when the envelope last advanced
  uint32_t stopDueMs = 0;   // a stopping piece ends here at the latest
  int32_t fadeMs = SND_MUSIC_FADE_MS;
  std::u16string name;
};

namespace {

struct MusicState {
  List<SndMusicStream> streams{LIST_LINK_OFFSET(SndMusicStream, link)};
  // Word 0 stays 1 here. PluginParam writes words 1 and 2, SndMusicSetPluginParams words 3 to 5.
  uint32_t params[SND_MUSIC_PARAM_WORDS] = {1, 0, 0, 0, 0, 0};
};

MusicState& M() {
  static MusicState s;
  return s;
}

// The signed difference stays right when the millisecond clock wraps: a = 5 and b = 0xFFFFFFFB
// give 10, not a huge negative step.
int32_t SndMusicTickDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }

SndMusicStream* SndMusicCurrent() { return M().streams.First(); }

// As for sound instances: the music category's level, the piece's volume
// and envelope and the category object's volume, silent while the window is
// inactive and music may not play in the background.
void ApplyVolume(SndMusicStream* s) {
  int32_t mb = SND_SILENT_MB;
  if (SndGetActiveState() || SndGetPrefFlag()) {
    // Summed in 64 bits so that extreme levels can't overflow before the clamp. Levels of -600,
    // -300, 0 and -200 give -1100; a sum above 0 becomes 0.
    int64_t sum = int64_t(SndCategoryMillibels(SND_CATEGORY_MUSIC)) + s->desc.volumeMb +
                  s->desc.envelopeMb + s->category->GetVolume();
    mb = static_cast<int32_t>(std::clamp<int64_t>(sum, SND_SILENT_MB, 0));
  }
  // finalMb is kept up to date even before there is a voice, since Play later receives the
  // descriptor that holds it.
  if (mb == s->desc.finalMb) return;
  s->desc.finalMb = mb;
  if (s->voice) SndGetDevice()->SetVolume(s->voice, mb);
}

// The user value is compared with the current piece before it is dereferenced. Marking the piece
// finished lets the next Step report it done before stopDueMs.
void TaskDone(uintptr_t user) {
  auto* s = reinterpret_cast<SndMusicStream*>(user);
  if (s == SndMusicCurrent() && s->state == SND_MUSIC_STOPPING) s->state = SND_MUSIC_FINISHED;
}

void Stop(SndMusicStream* s) {
  // A second stop changes nothing, so the deadline set by the first one stands.
  if (s->state == SND_MUSIC_STOPPING || s->state == SND_MUSIC_FINISHED) return;
  SndDevice* device = SndGetDevice();
  bool fading = false;
  if (s->voice) {
    if (device->IsPlaying(s->voice)) {
      if (s->fadeMs > 0) {
        SndFadeOut(s->voice, s->fadeMs, s->desc.finalMb);
        fading = true;
      } else {
        device->SetVolume(s->voice, SND_SILENT_MB);  // no fade: silent at once
      }
    }
    // With the voice gone from the stream, later ApplyVolume calls only update finalMb and no
    // longer touch the fading voice.
    device->Release(s->voice);
    s->voice = nullptr;
  }
  // Without a task the piece was still opening, waiting for its file or queued, so there is no
  // stream end to await.
  if (!s->task) {
    s->state = SND_MUSIC_FINISHED;
    return;
  }
  // Either this callback or the deadline ends the piece, whichever comes first. A 1000 ms fade
  // begun at 10000 is due at 11000; without a fade the piece is due at once.
  SndDecodeTaskSetDoneCallback(s->task, TaskDone, reinterpret_cast<uintptr_t>(s));
  s->state = SND_MUSIC_STOPPING;
  // A stream ends on its own only with its data, and a plug-in's never
  // does: once the fade is over the piece ends whatever the stream does.
  s->stopDueMs = SndGetNowMs() + static_cast<uint32_t>(fading ? s->fadeMs : 0);
}

void CloseTask(SndMusicStream* s) {
  if (!s->task) return;
  // The callback is removed before the close so that it can't be called with a stream about to be
  // deleted. Clearing task below lets Destroy call this again after Step has.
  SndDecodeTaskSetDoneCallback(s->task, nullptr, 0);
  HandleClose(s->task);
  s->task = nullptr;
}

void Destroy(SndMusicStream* s) {
  // A handle still held by the caller now finds no stream, so SndMusicIsPlaying turns false and
  // its destructor does nothing.
  if (s->handle) s->handle->stream = nullptr;
  s->handle = nullptr;
  if (s->data) FileUnlockData(s->file, s->data);
  CloseTask(s);
  HandleCloseSafe(s->file);
  if (s->voice) SndGetDevice()->Release(s->voice);
  M().streams.Unlink(s);
  delete s;
}

void LogOpenFailed(const std::u16string& name, uint32_t error) {
  if (uint32_t id = FileNameToId(name.c_str())) {
    LogMsg(2, "Music '%#08x' failed to open (%d)", id, int(error));
  } else {
    LogMsg(2, "Music '%S' failed to open (%d)", name.c_str(), int(error));
  }
}

// True when the plug-in gave a stream in a format we play.
bool OpenFromPlugin(SndMusicStream* s) {
  uint32_t stream = MusicPluginStart(M().params);
  if (!stream) return false;
  SndWaveFormat format{};
  // The format serves only as a check here; the one used for playing comes from SndDecodeTaskPoll.
  // On refusal the stream just started must be stopped, or the plug-in would stay in its streaming
  // state.
  if (!MusicPluginGetFormat(stream, &format)) {
    MusicPluginStop(stream);
    return false;
  }
  s->task = SndPluginStreamCreate(stream);
  // Replaces the envelope level that SndMusicPlay had set.
  s->desc.envelopeMb = MusicPluginGetVolume(stream);
  return true;
}

// The step of the current piece; true when it is finished.
bool Step(SndMusicStream* s) {
  SndDevice* device = SndGetDevice();
  uint32_t now = SndGetNowMs();
  switch (s->state) {
    case SND_MUSIC_OPENING: {
      // If the plug-in gives nothing, the same step goes on to open the file.
      if (!(s->desc.flags & SND_PLAY_NO_PLUGIN) && OpenFromPlugin(s)) {
        s->state = SND_MUSIC_WAITING;
        return false;
      }
      uint32_t error = 0;
      s->file = FileOpen(s->name.c_str(), FILE_OPEN_READ, &error);
      if (!s->file) {
        LogOpenFailed(s->name, error);
        return true;
      }
      s->state = SND_MUSIC_WAITING;
      return false;
    }
    case SND_MUSIC_WAITING: {
      // A plug-in piece arrives here with its task made. A file piece first passes through the
      // code below, which makes the task once the file is ready, and is polled from the next
      // update on.
      if (s->task) {
        SndVoice* voice = nullptr;
        uint32_t bytes = 0;
        SndWaveFormat format{};
        if (!SndDecodeTaskPoll(&s->task, &voice, &bytes, &format)) return false;
        if (!voice) return true;
        s->voice = voice;
        s->format = format;
        ApplyVolume(s);
        device->Play(&s->desc, &s->format, s->voice);
        // The envelope clock starts with playback, so time spent loading doesn't advance it.
        s->startMs = s->envelopeMs = now;
        s->state = SND_MUSIC_PLAYING;
        return false;
      }
      if (!FileIsReady(s->file)) return false;
      uint32_t size = 0;
      s->data = FileLockData(s->file, &size);
      s->dataBytes = s->data ? size : 0;
      // The size test comes first, so missing data never reaches the type check. Returning true
      // leads to Destroy, which unlocks the data.
      if (s->dataBytes == 0 || RiffGetFileType(size, s->data) == SND_SCRIPT_FILE_TYPE) return true;
      s->task = SndDecodeTaskCreate(s->file, s->data, s->dataBytes, s->desc.flags, nullptr);
      return false;
    }
    case SND_MUSIC_PLAYING: {
      // Advances at 50 ms or more. With updates every 16 ms, 48 is too early and 64 passes; the
      // full 64 is handed on, so no time is lost.
      if (SndMusicTickDiff(now, s->envelopeMs) > int32_t(SND_MUSIC_ENVELOPE_MS)) {
        uint32_t elapsed = now - s->envelopeMs;
        s->envelopeMs = now;
        if (s->desc.flags & SND_PLAY_VOLUME_ENVELOPE) {
          bool ended = SndEnvelopeAdvance(s->volumeEnvelope, elapsed);
          s->desc.envelopeMb = static_cast<int32_t>(SndEnvelopeValue(s->volumeEnvelope, true));
          // Once the flag is cleared, envelopeMb keeps the envelope's last value.
          if (ended) s->desc.flags &= ~SND_PLAY_VOLUME_ENVELOPE;
          ApplyVolume(s);
        }
      }
      // The voice has ended by itself, so Stop sets no fade time and the piece can finish on the
      // next update.
      if (!device->IsPlaying(s->voice)) Stop(s);
      return false;
    }
    case SND_MUSIC_STOPPING:
      if (SndMusicTickDiff(now, s->stopDueMs) < 0) return false;
      CloseTask(s);
      s->state = SND_MUSIC_FINISHED;
      return true;
    default:
      return true;
  }
}

void StopAll(int32_t fadeMs, bool setFade) {
  MusicState& m = M();
  // The current piece is kept in the list so that its fade can run; the ones behind it are
  // destroyed at once.
  SndMusicStream* current = SndMusicCurrent();
  while (SndMusicStream* s = current ? m.streams.Next(current) : nullptr) Destroy(s);
  if (!current) return;
  if (setFade) current->fadeMs = fadeMs;
  Stop(current);
}

SndMusicStream* StreamOf(HMusic music) {
  if (!music) return nullptr;
  auto* h = static_cast<CMusicHandle*>(HandleGetObject(music, SND_MUSIC_HANDLE_KEY));
  return h ? h->stream : nullptr;
}

}  // namespace

CMusicHandle::~CMusicHandle() {
  SndMusicStream* s = stream;
  if (!s) return;
  // Cleared before anything else because the stream lives on: Destroy must not write into a handle
  // object that is gone. A waiting piece becomes finished here but stays listed until an update or
  // a stop removes it.
  s->handle = nullptr;
  Stop(s);
}

HMusic SndMusicPlay(const wchar* fileName, const SndPlayDesc* desc) {
  EDASSERTMSG(fileName && desc, "SndMusicPlay: no file name or descriptor");
  EDASSERTMSG(!(desc->voice.flags & SND_PLAY_NO_HANDLE), "SndMusicPlay: music needs its handle");
  auto* handle = new CMusicHandle();
  HMusic music = HandleCreate(handle, "HMusic", SND_MUSIC_HANDLE_KEY);
  // The handle has no stream, so volume calls on it do nothing and SndMusicIsPlaying gives false.
  if (SndGetDevice() == SndNullDevice()) return music;

  auto* s = new SndMusicStream();
  s->name = fileName;
  s->desc = desc->voice;
  s->desc.flags |= SND_PLAY_STREAM | SND_PLAY_HAS_CATEGORY;
  s->desc.categoryId = SndCategoryMusicKey();
  s->category = SndCategoryFind(s->desc.categoryId);
  if (!(s->desc.flags & SND_PLAY_KEEP_ENVELOPE)) s->desc.envelopeMb = 0;
  if (s->desc.flags & SND_PLAY_VOLUME_ENVELOPE) {
    s->volumeEnvelope = desc->envelopes[SND_ENV_VOLUME];
    EDASSERTMSG(s->volumeEnvelope.points.Count() > 0, "SndMusicPlay: an envelope in use has no points");
    s->desc.envelopeMb = static_cast<int32_t>(SndEnvelopeValue(s->volumeEnvelope, true));
  }
  ApplyVolume(s);
  s->handle = handle;
  handle->stream = s;
  // Read before AddTail: with an empty list the new piece would otherwise find itself as current
  // and be stopped. Its file or plug-in stream is opened later, by Step, once it is first in the
  // list.
  SndMusicStream* current = SndMusicCurrent();
  if (current && !(current->desc.flags & SND_PLAY_NO_INTERRUPT)) Stop(current);
  M().streams.AddTail(s);
  return music;
}

void SndMusicSetVolume(HMusic music, float gain) {
  EDASSERTMSG(gain >= 0.0f && gain <= 1.0f, "SndMusicSetVolume: gain outside 0..1");
  SndMusicStream* s = StreamOf(music);
  if (!s) return;
  s->desc.volumeMb = SndGainToMillibels(gain);
  ApplyVolume(s);
}

// Also true while a piece is queued, opening or fading out; it turns false when Destroy runs.
bool SndMusicIsPlaying(HMusic music) { return StreamOf(music) != nullptr; }

// The 0 is not used, because setFade is false: the current piece fades over its own fadeMs.
void SndMusicStopAll() { StopAll(0, false); }

void SndMusicFadeAll(int32_t fadeMs) {
  StopAll(std::clamp<int32_t>(fadeMs, 0, SND_MUSIC_MAX_FADE_MS), true);
}

void SndMusicUpdate() {
  MusicState& m = M();
  SndMusicStream* current = SndMusicCurrent();
  if (current && Step(current)) {
    Destroy(current);
    current = nullptr;
  }
  if (current) return;  // waiting pieces start once the current one is gone
  // Only the newest waiting piece survives. If A ends with B and C waiting, B is destroyed
  // unplayed and C takes its first step on the next update.
  SndMusicStream* newest = m.streams.Last();
  while (SndMusicStream* s = m.streams.First()) {
    if (s == newest) break;
    Destroy(s);
  }
}

void SndMusicDestroyAll() {
  while (SndMusicStream* s = SndMusicCurrent()) Destroy(s);
}

void SndMusicCategoryChanged(uint32_t index) {
  if (index != SND_CATEGORY_MUSIC) return;
  // Waiting pieces need no call, since Step applies the volume again when their voice arrives.
  if (SndMusicStream* s = SndMusicCurrent()) ApplyVolume(s);
}

// The words reach the plug-in when a piece next opens through it, as MusicPluginStart is what
// receives them.
void SndMusicSetPluginParams(uint32_t a, uint32_t b, uint32_t c) {
  uint32_t* p = M().params;
  p[3] = a;
  p[4] = b;
  p[5] = c;
}

uint32_t SndMusicGetState() { return SndGetVar(SND_VAR_MUSIC_STATE); }

// Points at the live array, so later parameter changes show through it.
const uint32_t* SndMusicPluginParams() { return M().params; }

uint32_t SndMusicCount() {
  uint32_t n = 0;
  for (SndMusicStream* s = SndMusicCurrent(); s; s = M().streams.Next(s)) ++n;
  return n;
}

bool SndMusicGetInfo(uint32_t index, SndMusicInfo* info) {
  SndMusicStream* s = SndMusicCurrent();
  // Index 0 is the current piece. Past the end the walk stops at null, and info is left untouched.
  for (uint32_t i = 0; s && i < index; ++i) s = M().streams.Next(s);
  if (!s) return false;
  *info = SndMusicInfo{s->state, s->desc, s->voice, s->task != nullptr, s->handle != nullptr,
                       s->fadeMs};
  return true;
}

namespace {

void PluginParam(uint32_t id, uint32_t value) {
  if (id == SND_VAR_MUSIC_AREA) M().params[1] = value;
  if (id == SND_VAR_MAP) M().params[2] = value;
}

// Runs during static initialisation and connects this code to the sound hooks. M() builds its
// state on first use, so it doesn't depend on the order in which statics are set up.
const bool s_sndMusicFilled = [] {
  SndHooks* h = SndGetHooks();
  h->musicUpdate = SndMusicUpdate;
  h->destroyMusic = SndMusicDestroyAll;
  h->stopMusic = SndMusicStopAll;
  h->reapplyMusic = [] { SndMusicCategoryChanged(SND_CATEGORY_MUSIC); };
  h->musicPluginParam = PluginParam;
  return true;
}();

}  // namespace
