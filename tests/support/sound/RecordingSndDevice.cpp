/*
 * Implements two sound devices as tables of static functions that write each call to one shared
 * log and answer from a script per device. Because the log is shared, the order of calls across
 * both devices can be checked. Voices are heap buffers with a reference count, which Lock exposes
 * directly, so a test can read back what was written to them. Log and scripts are static and
 * outlive a test, so a test that wants a clean start calls RecordingSndReset first.
 */
#include "support/sound/RecordingSndDevice.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// CreateSound makes it with one reference; AddRef and Duplicate add one, and the Release that
// brings the count to 0 deletes it. The buffer keeps its size for life, so pointers from Lock hold
// until then.
struct RecordingVoice : SndVoice {
  int refs;
  std::vector<uint8_t> bytes;  // what CreateSound was given, and what locks wrote
};
// An unchecked downcast: the voice must come from one of these two devices and still be alive.
RecordingVoice* Rv(SndVoice* voice) { return static_cast<RecordingVoice*>(voice); }
const RecordingVoice* Rv(const SndVoice* voice) { return static_cast<const RecordingVoice*>(voice); }

std::vector<std::string> s_log;
RecordingSndScript s_scripts[2];

// Gives short text that is easy to compare: 1.0f becomes "1" and 0.5f becomes "0.5", with at most
// six significant digits.
std::string Fmt(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
  return buf;
}

// The table's functions get no device argument, so N is what tells them whose name and script to
// use. Each N makes its own set of functions and its own table, while the log stays common to
// both.
template <int N>
struct Rec {
  static const char* Name() { return N == 0 ? "first" : "second"; }
  static void Log(const std::string& op, const std::string& args = "") {
    s_log.push_back(std::string(Name()) + "." + op + "(" + args + ")");
  }
  static RecordingSndScript& Sc() { return s_scripts[N]; }

  static void AddRef(SndVoice* v) { Log("AddRef"); ++Rv(v)->refs; }
  static SndVoice* CreateSound(uint32_t flags, const SndWaveFormat*, uint32_t bytes, const void* data) {
    Log("CreateSound", std::to_string(flags) + "," + std::to_string(bytes));
    RecordingVoice* v = new RecordingVoice{{}, 1, std::vector<uint8_t>(bytes)};
    if (data && bytes) std::memcpy(v->bytes.data(), data, bytes);
    return v;
  }
  static void Shutdown() { Log("Shutdown"); }
  // A success returns the same voice with one more reference, so the copy shares its buffer and
  // needs its own Release. A scripted failure counts down: with duplicateFails at 2, two calls
  // give null and the third works.
  static SndVoice* Duplicate(SndVoice* v) {
    Log("Duplicate");
    if (Sc().duplicateFails > 0) {
      --Sc().duplicateFails;
      return nullptr;
    }
    ++Rv(v)->refs;
    return v;
  }
  static int HasFailed() { Log("HasFailed"); return Sc().hasFailed; }
  static uint32_t HwBuffers() { Log("GetHardwareBufferCount"); return 0; }
  static const char* GetName() { Log("GetName"); return N == 0 ? "First Device" : "Second Device"; }
  static uint32_t Reverb() { Log("GetReverbLevel"); return Sc().reverbLevel; }
  static uint32_t V2() { Log("Get2dHardwareVoices"); return Sc().voices2d; }
  static uint32_t V3() { Log("Get3dHardwareVoices"); return Sc().voices3d; }
  static int GetPosition(SndVoice*, uint32_t* p) {
    Log("GetPosition");
    *p = Sc().playPosition;
    return Sc().positionResult;
  }
  static uint32_t Speakers() { Log("GetSpeakerLayout"); return Sc().speakerLayout; }
  static const char* GetVendor() { Log("GetVendor"); return N == 0 ? "First Vendor" : "Second Vendor"; }
  static int Init() { Log("Init"); return Sc().initResult; }
  // Regions of the voice's buffer as a ring: the second one wraps to its start.
  static int Lock(SndVoice* voice, uint32_t at, uint32_t n, void** p1, uint32_t* s1, void** p2, uint32_t* s2) {
    Log("Lock", std::to_string(at) + "," + std::to_string(n));
    RecordingVoice* v = Rv(voice);
    *p1 = nullptr; *s1 = 0;
    if (p2) *p2 = nullptr;
    if (s2) *s2 = 0;
    uint32_t size = static_cast<uint32_t>(v->bytes.size());
    // A start outside the buffer or a length above its size fails, with the outputs already
    // cleared to null and 0.
    if (at >= size || n > size) return 0;
    // With 100 bytes, a lock of 50 at 80 gives 20 bytes up to the end and 30 from the start. A
    // caller that passes no second pair gets the 20 alone.
    uint32_t first = n < size - at ? n : size - at;
    *p1 = v->bytes.data() + at;
    *s1 = first;
    if (first < n && p2 && s2) {
      *p2 = v->bytes.data();
      *s2 = n - first;
    }
    return 1;
  }
  static void Play(const SndVoiceDesc* d, const SndWaveFormat*, SndVoice*) {
    Log("Play", std::to_string(d->flags) + "," + std::to_string(d->finalMb));
  }
  static int IsPlaying(SndVoice*) { Log("IsPlaying"); return Sc().isPlaying; }
  static void Release(SndVoice* v) { Log("Release"); if (--Rv(v)->refs == 0) delete Rv(v); }
  static void SetMaxReverbLevel(uint32_t l) { Log("SetMaxReverbLevel", std::to_string(l)); }
  static void SetMaxHw(uint32_t c) { Log("SetMaxHardwareBuffers", std::to_string(c)); }
  static void SetOption(uint32_t v) { Log("SetOption", std::to_string(v)); }
  static void Set3dDefaults(float r, float mn, float mx, float sc) {
    Log("Set3dDefaults", Fmt(r) + "," + Fmt(mn) + "," + Fmt(mx) + "," + Fmt(sc));
  }
  static void ClearFailure() { Log("ClearFailure"); }
  static void StopLooping(SndVoice*) { Log("StopLooping"); }
  static void Update() { Log("Update"); }
  static void SetFrequency(SndVoice*, uint32_t f) { Log("SetFrequency", std::to_string(f)); }
  static void SetListener(const SndVec3* p, const SndVec3* f) {
    Log("SetListener", Fmt(p->x) + "," + Fmt(p->y) + "," + Fmt(p->z) + "," + Fmt(f->x) + "," +
                           Fmt(f->y) + "," + Fmt(f->z));
  }
  static void SetListenerReverb(const SndReverbPreset*) { Log("SetListenerReverb"); }
  static void SetPan(SndVoice*, float p) { Log("SetPan", Fmt(p)); }
  static void SetPosition(SndVoice*, const SndVec3*) { Log("SetPosition"); }
  static void SetVoiceReverb(SndVoice*, const SndSourceReverbProps*) { Log("SetVoiceReverb"); }
  static void SetVolume(SndVoice*, int32_t mb) { Log("SetVolume", std::to_string(mb)); }
  // Nothing to copy back, since Lock's pointers lead straight into the voice's buffer.
  static void Unlock(SndVoice*, void*, uint32_t, void*, uint32_t) { Log("Unlock"); }

  static SndDevice table;
};

// Filled by position, so the order must follow SndDevice's members. Several entries have the same
// signature (HwBuffers, Reverb, V2, V3), and swapping those would compile and answer the wrong
// call.
template <int N>
SndDevice Rec<N>::table = {
    AddRef,  CreateSound, Shutdown,  Duplicate,   HasFailed,    HwBuffers,    GetName,
    Reverb,  V2,          V3,        GetPosition, Speakers,     GetVendor,    Init,
    Lock,    Play,        IsPlaying, Release,     SetMaxReverbLevel, SetMaxHw, SetOption,
    Set3dDefaults, ClearFailure, StopLooping, Update, SetFrequency, SetListener,
    SetListenerReverb, SetPan, SetPosition, SetVoiceReverb, SetVolume, Unlock,
};

}  // namespace

// The reference is good only until the voice's last Release.
const std::vector<uint8_t>& RecordingSndVoiceBytes(const SndVoice* voice) { return Rv(voice)->bytes; }

int RecordingSndVoiceRefs(const SndVoice* voice) { return Rv(voice)->refs; }

SndDevice* RecordingSndDevice(RecordingSndKind kind) {
  return kind == RecordingSndKind::First ? &Rec<0>::table : &Rec<1>::table;
}

RecordingSndScript& RecordingSndScriptOf(RecordingSndKind kind) {
  return s_scripts[kind == RecordingSndKind::First ? 0 : 1];
}

std::vector<std::string>& RecordingSndLog() { return s_log; }

// Voices are not touched: those still held keep their buffers and counts.
void RecordingSndReset() {
  s_log.clear();
  s_scripts[0] = RecordingSndScript{};
  s_scripts[1] = RecordingSndScript{};
}

std::vector<std::string> RecordingSndLogWithout(const std::vector<std::string>& operations) {
  std::vector<std::string> out;
  for (const std::string& line : s_log) {
    bool drop = false;
    for (const std::string& op : operations) {
      size_t dot = line.find('.');
      // Compares from just after the device name and includes the bracket, so the whole operation
      // name must match: "Set" does not drop "SetPan(0.5)", and "Lock" does not drop "Unlock()".
      if (line.compare(dot + 1, op.size() + 1, op + "(") == 0) drop = true;
    }
    if (!drop) out.push_back(line);
  }
  return out;
}
