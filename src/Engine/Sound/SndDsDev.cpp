// The hardware output device: secondary buffers of the host's buffer API,
// placed in hardware voices where the card has them, with the 3D listener of
// the primary buffer and reverb through property sets. The buffers carry
// their own thread safety; the device keeps no lock, only an atomic count of
// the hardware buffers that the game and decode threads make and release.
#include "Engine/Sound/SndApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Sound/SndReverbApi.h"
#include "Host/Audio/HostDsApi.h"
#include "Main/EdApi.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

namespace {

// Plays sounds through the host's DirectSound buffers behind a table of plain functions; a
// SndVoice pointer is a host buffer pointer under another type. DInit opens the device, makes the
// primary buffer and its listener, counts hardware voices and picks a reverb level, all kept in
// s_state. Voices then come from DCreateSound or DDuplicate, get their settings in DPlay and go
// back through DRelease. Voice positions and distances are deferred until DSetListener commits
// them. A lost driver raises s_failed, which stays up until it is cleared.
constexpr uint32_t kNameChars = 48;
// Ends the probe on a driver that never refuses a buffer, so neither voice count can exceed 256.
constexpr uint32_t kMaxVoiceProbe = 256;
constexpr uint32_t kProbeBytes = 16;
// A larger version block is not read; the report then shows both version words as zero.
constexpr uint32_t kMaxVersionBlock = 8192;
constexpr float kDistanceFactor = 0.0254f;  // world units are inches
constexpr float kEnvironmentSize = 7.5f;
constexpr uint32_t kListenerReverbFlags = 0x20;
constexpr uint32_t kBufferReverbFlags = 7;
// Indexed by the detected level. DetectReverb returns 0 or 2 to 5, so the entry at 1 only keeps
// the later ones at their own index.
const char* const kReverbNames[] = {"None", "EAX 1", "EAX 2", "EAX 3", "EAX 4", "EAX 5"};

// A non-null handle here is owned and released by DShutdown. Everything else but reverbLevel
// survives a shutdown, so caps, factors and the option may be set before DInit and still hold
// after a restart.
struct State {
  HdsDevice* device = nullptr;
  HdsBuffer* primary = nullptr;
  HdsListener* listener = nullptr;
  HdsPropertySet* propertySet = nullptr;
  HdsBuffer* propertyBuffer = nullptr;
  // Goes into each description that Desc builds. CreatePrimary may lower it to the older size, and
  // Start raises it again before trying.
  uint32_t descSize = HDS_DESC_SIZE;
  // Limits only the hardware copies of DDuplicate; DCreateSound does not consult it.
  uint32_t hardwareCap = 256;
  uint32_t hw2d = 0;
  uint32_t hw3d = 0;
  uint32_t speakerLayout = SND_SPEAKERS_STEREO;
  // The best level the card offers within reverbCap. What is used may be lower: 5 detected still
  // gives 3 in reverbLevel.
  uint32_t reverbDetected = 0;
  uint32_t reverbCap = 5;
  uint32_t reverbLevel = 0;  // in force
  uint32_t option = 0;
  char name[kNameChars] = "Unknown Device";
  char vendor[kNameChars] = "Unknown Vendor";
  int deviceCount = 0;
  // Both factors multiply a distance scale: with the default of 600 units, a sound has a minimum
  // distance of 0.15 * 600 = 90 and a maximum of 15 * 600 = 9000.
  float minFactor = 0.15f;
  float maxFactor = 15.0f;
  float defaultScale = 600.0f;
  float rolloff = 1.0f;
  bool infoGathered = false;
};

State s_state;
std::atomic<uint32_t> s_hardwareCount{0};
std::atomic<bool> s_failed{false};

// The pointer is only cast, never read as a SndVoice. Passing a voice that another device made
// would hand the host a pointer that is no buffer.
HdsBuffer* Buf(SndVoice* v) { return reinterpret_cast<HdsBuffer*>(v); }
SndVoice* Voice(HdsBuffer* b) { return reinterpret_cast<SndVoice*>(b); }

// Only a missing driver raises the flag. Other errors leave it alone, and a later success does not
// lower it.
void NoteResult(HdsResult r) {
  if (r == HDS_ERR_NODRIVER) s_failed = true;
}

// Cuts to 47 characters and always terminates, so a 60-character description loses its last 13.
void CopyName(char (&to)[kNameChars], const char* from) {
  size_t n = std::min(std::strlen(from), size_t{kNameChars - 1});
  std::memcpy(to, from, n);
  to[n] = '\0';
}

HdsWaveFormat HostFormat(const SndWaveFormat& f) {
  return {f.formatTag, f.channels, f.samplesPerSec, f.avgBytesPerSec, f.blockAlign,
          f.bitsPerSample};
}

// The description keeps the format by pointer, so the format must live until the buffer is
// created. descSize is read at the time of the call.
HdsBufferDesc Desc(uint32_t flags, uint32_t bytes, const HdsWaveFormat* format,
                   const HdsGuid& algorithm = HDS_ALG_DEFAULT) {
  return {s_state.descSize, flags, bytes, format, algorithm};
}

// The low byte holds the layout; DirectSound packs the speaker angle higher up, and the mask drops
// it. Layouts not listed, headphones among them, count as stereo.
uint32_t LayoutFromSpeakers(uint32_t config) {
  switch (config & 0xFF) {
    case HDS_SPEAKER_QUAD: return SND_SPEAKERS_QUAD;
    case HDS_SPEAKER_SURROUND: return SND_SPEAKERS_SURROUND;
    case HDS_SPEAKER_5POINT1: return SND_SPEAKERS_5_1;
    case HDS_SPEAKER_7POINT1: return SND_SPEAKERS_7_1;
    default: return SND_SPEAKERS_STEREO;
  }
}

// Makes the primary buffer: with 3D on the current description, then on the
// older one (kept from then on), then without 3D.
bool CreatePrimary() {
  State& s = s_state;
  HdsBufferDesc desc = Desc(HDS_BUF_PRIMARY | HDS_BUF_CTRL3D, 0, nullptr);
  if (HdsCreateBuffer(s.device, &desc, &s.primary) == HDS_OK) return true;
  s.descSize = HDS_DESC_SIZE_OLD;
  desc.size = s.descSize;
  if (HdsCreateBuffer(s.device, &desc, &s.primary) == HDS_OK) return true;
  // Without 3D control the primary buffer yields no listener, and a null listener in turn keeps
  // DCreateSound and DPlay from using 3D.
  desc.flags = HDS_BUF_PRIMARY;
  return HdsCreateBuffer(s.device, &desc, &s.primary) == HDS_OK;
}

// Counts the hardware buffers that can exist at once with `control`.
uint32_t CountHardwareVoices(uint32_t control) {
  // 16-bit mono PCM: 2 bytes a frame, so 44100 * 2 = 88200 bytes a second.
  static const HdsWaveFormat kMono = {1, 1, 44100, 88200, 2, 16};
  const uint32_t flags = HDS_BUF_LOCHARDWARE | HDS_BUF_CTRLVOLUME | HDS_BUF_CTRLFREQUENCY |
                         HDS_BUF_GETCURRENTPOSITION2 | control;
  const HdsBufferDesc desc = Desc(flags, kProbeBytes, &kMono);
  std::vector<HdsBuffer*> made;
  // Every buffer is held until the host refuses one. Releasing each at once would free its voice
  // again, and the count would run to the limit.
  while (made.size() < kMaxVoiceProbe) {
    HdsBuffer* b = nullptr;
    if (HdsCreateBuffer(s_state.device, &desc, &b) != HDS_OK) break;
    made.push_back(b);
  }
  for (HdsBuffer* b : made) HdsBufferRelease(b);
  return uint32_t(made.size());
}

// A property set is reached only through a buffer, so a tiny hardware 3D buffer that never plays
// is kept for it. Afterwards either both pointers are set or both are null.
void GetPropertySet() {
  static const HdsWaveFormat kMono = {1, 1, 44100, 88200, 2, 16};
  State& s = s_state;
  const HdsBufferDesc desc =
      Desc(HDS_BUF_LOCHARDWARE | HDS_BUF_CTRL3D | HDS_BUF_CTRLVOLUME, kProbeBytes, &kMono);
  if (HdsCreateBuffer(s.device, &desc, &s.propertyBuffer) != HDS_OK) {
    s.propertyBuffer = nullptr;
    return;
  }
  if (HdsBufferGetPropertySet(s.propertyBuffer, &s.propertySet) != HDS_OK) {
    HdsBufferRelease(s.propertyBuffer);
    s.propertyBuffer = nullptr;
    s.propertySet = nullptr;
  }
}

// A version counts only when each of its sets can be both read and written: two sets below version
// 4, four from there on. A single set that offers just one of the two rules it out.
bool SupportsVersion(uint32_t version) {
  const uint32_t sets = version >= 4 ? 4 : 2;
  for (uint32_t i = 0; i < sets; ++i) {
    uint32_t support = 0;
    if (HdsPropertySetQuerySupport(s_state.propertySet, HdsPropertySetId(version, i),
                                   HDS_PROPERTY_ALLPARAMETERS, &support) != HDS_OK ||
        (support & (HDS_SUPPORT_GET | HDS_SUPPORT_SET)) != (HDS_SUPPORT_GET | HDS_SUPPORT_SET)) {
      return false;
    }
  }
  return true;
}

// Goes downwards, so the newest version within the cap wins: with a cap of 3, levels 5 and 4 are
// skipped, then 3 and 2 are asked for. A cap below 2 gives 0.
uint32_t DetectReverb() {
  if (!s_state.propertySet) return 0;
  for (uint32_t level = 5; level >= 2; --level) {
    if (s_state.reverbCap >= level && SupportsVersion(level)) return level;
  }
  return 0;
}

// Travels through the enumeration as its user pointer: the wanted id goes in, the rest comes out.
// The texts are copied so that they outlast the callback.
struct Found {
  HdsGuid wanted;
  bool found = false;
  std::string description;
  std::string module;
  int count = 0;
};

// Returns true even after the match, since the count has to cover every output. DirectSound lists
// its primary driver with a null id; that entry is counted but cannot match.
bool CountOutput(const HdsGuid* guid, const char* description, const char* module, void* user) {
  auto* f = static_cast<Found*>(user);
  ++f->count;
  if (!f->found && guid && *guid == f->wanted) {
    f->found = true;
    f->description = description ? description : "";
    f->module = module ? module : "";
  }
  return true;
}

void AppendF(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendF(std::string& text, const char* format, ...) {
  // One call adds at most 511 characters; vsnprintf cuts longer text and still terminates it.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  text += line;
}

// The default device's driver: its description and version block lines; the
// description names the device and the block's company (US English, Unicode)
// names the vendor.
void DescribeDriver(const Found& f, std::string& text) {
  State& s = s_state;
  uint32_t ms = 0, ls = 0;
  std::string company;
  const std::string path = HdsGetSystemDirectory() + "\\drivers\\" + f.module;
  // Without a module name the path would be the drivers directory itself, so the size stays 0 and
  // the block is skipped.
  uint32_t size = f.module.empty() ? 0 : HdsGetFileVersionInfoSize(path);
  if (size > 0 && size <= kMaxVersionBlock) {
    std::vector<uint8_t> block(size);
    if (HdsGetFileVersionInfo(path, size, block.data())) {
      const void* value = nullptr;
      uint32_t n = 0;
      if (HdsVerQueryValue(block.data(), size, "\\", &value, &n) &&
          n >= sizeof(HdsFixedFileInfo)) {
        HdsFixedFileInfo fixed;
        // Copied out because a pointer into the byte block carries no promise of alignment.
        std::memcpy(&fixed, value, sizeof fixed);
        ms = fixed.fileVersionMS;
        ls = fixed.fileVersionLS;
      }
      bool usEnglish = false;
      if (HdsVerQueryValue(block.data(), size, "\\VarFileInfo\\Translation", &value, &n)) {
        const auto* p = static_cast<const uint8_t*>(value);
        // Each entry is a language and a code page, both 16-bit little-endian: the bytes 09 04 B0
        // 04 give 1033 and 1200, the 040904b0 of the key below. An incomplete entry at the end is
        // not read.
        for (uint32_t i = 0; i + 4 <= n; i += 4) {
          uint16_t lang = uint16_t(p[i] | p[i + 1] << 8);
          uint16_t cp = uint16_t(p[i + 2] | p[i + 3] << 8);
          if (lang == 1033 && cp == 1200) usEnglish = true;
        }
      }
      if (usEnglish &&
          HdsVerQueryValue(block.data(), size, "\\StringFileInfo\\040904b0\\CompanyName",
                           &value, &n) && n > 0) {
        const char* str = static_cast<const char*>(value);
        // The length is bounded by n, so a value without a terminator is not read past its end.
        company.assign(str, strnlen(str, n));
      }
    }
  }
  AppendF(text,
          "Description  = %s\r\nModule       = %s\r\nVersion (MS) = 0x%08x\r\n"
          "Version (LS) = 0x%08x\r\n",
          f.description.c_str(), f.module.c_str(), ms, ls);
  CopyName(s.name, f.description.c_str());
  // With no company found, the vendor keeps the text it had, "Unknown Vendor" at first.
  if (!company.empty()) {
    AppendF(text, "Company      = %s\r\n", company.c_str());
    CopyName(s.vendor, company.c_str());
  }
}

// Must run after the voice counts and the reverb detection, because the report prints them. If the
// default output's id cannot be had, nothing is enumerated and the device count is 0.
void GatherDeviceInfo() {
  State& s = s_state;
  std::string text;
  Found f;
  if (HdsGetDefaultPlaybackId(&f.wanted) == HDS_OK) HdsEnumerate(CountOutput, &f);
  s.deviceCount = f.count;
  if (f.found) DescribeDriver(f, text);
  AppendF(text,
          "3D channels  = %i\r\n2D channels  = %i\r\nEAX support  = %s\r\n"
          "Device count = %i\r\n",
          int(s.hw3d), int(s.hw2d), kReverbNames[std::min(s.reverbDetected, 5u)],
          s.deviceCount);
  EdAddCrashText("DirectSound Device Info", text.c_str());
}

// Releases the property set before the buffer it came from, and the device last. Clearing the
// handles makes a second call harmless. Voices that callers still hold are not released here.
void DShutdown() {
  State& s = s_state;
  if (s.propertySet) HdsPropertySetRelease(s.propertySet);
  if (s.propertyBuffer) HdsBufferRelease(s.propertyBuffer);
  if (s.listener) HdsListenerRelease(s.listener);
  if (s.primary) HdsBufferRelease(s.primary);
  if (s.device) HdsRelease(s.device);
  s.propertySet = nullptr;
  s.propertyBuffer = nullptr;
  s.listener = nullptr;
  s.primary = nullptr;
  s.device = nullptr;
  s.reverbLevel = 0;
}

bool Start() {
  State& s = s_state;
  s_hardwareCount = 0;
  s.deviceCount = 0;
  void* window = SndGetWindow();
  // The cooperative level is tied to a window, so one must have been set before the device starts.
  if (!window || HdsCreate(nullptr, &s.device) != HDS_OK) return false;
  s.descSize = HDS_DESC_SIZE;

  HdsCaps caps{};
  HdsGetCaps(s.device, &caps);
  uint32_t speakers = HDS_SPEAKER_STEREO;
  if (HdsGetSpeakerConfig(s.device, &speakers) == HDS_OK) {
    s.speakerLayout = LayoutFromSpeakers(speakers);
  }
  // Comes after the layout was read, so speakerLayout keeps what the host reported and not the
  // stereo forced here. A changed option takes hold at the next DInit.
  if (s.option) HdsSetSpeakerConfig(s.device, HDS_SPEAKER_STEREO);

  bool priority = HdsSetCooperativeLevel(s.device, window, HDS_COOP_PRIORITY) == HDS_OK;
  if (!priority) HdsSetCooperativeLevel(s.device, window, HDS_COOP_NORMAL);

  if (!CreatePrimary()) return false;
  if (HdsBufferGetListener(s.primary, &s.listener) == HDS_OK) {
    // Deferred like the roll-off below: both take hold when DSetListener first commits.
    HdsListenerSetDistanceFactor(s.listener, kDistanceFactor, HDS_3D_DEFERRED);
    HdsListenerSetRolloffFactor(s.listener, s.rolloff, HDS_3D_DEFERRED);
  } else {
    s.listener = nullptr;
  }

  // DirectSound lets only a priority-level program change the primary format. The format is 16-bit
  // stereo: 4 bytes a frame, 44100 * 4 = 176400 bytes a second.
  if (priority) {
    const HdsWaveFormat format = {1, 2, 44100, 176400, 4, 16};
    HdsBufferSetFormat(s.primary, &format);
  }
  // A primary buffer that plays all the time keeps the mixer running through the gaps between
  // sounds.
  HdsBufferPlay(s.primary, HDS_PLAY_LOOPING);

  // Counted before GetPropertySet, whose own buffer holds a hardware 3D voice and could make the
  // count one too low.
  s.hw3d = CountHardwareVoices(HDS_BUF_CTRL3D);
  s.hw2d = CountHardwareVoices(HDS_BUF_CTRLPAN);

  GetPropertySet();
  s.reverbDetected = DetectReverb();
  // Only the level 2 and 3 layouts are filled in by the reverb setters, so a card with 4 or 5 runs
  // at 3, while 2 and 0 stay as they are.
  s.reverbLevel = std::min(s.reverbDetected, 3u);

  if (!s.infoGathered) {
    // Set before the call, so if gathering throws and the start fails, the next start does not try
    // it again.
    s.infoGathered = true;
    GatherDeviceInfo();
  }
  return true;
}

// Returns 1 when the device is ready. After a failed start the handles made so far stay in s_state
// until the next DInit or DShutdown releases them.
int DInit() {
  DShutdown();  // a second start replaces the first
  bool ok = false;
  try {
    ok = Start();
  } catch (const std::exception&) {
    LogMsg(2, "DirectSound initialization exception caught");
    ok = false;
  }
  return ok ? 1 : 0;
}

// Each added reference needs a DRelease of its own; the buffer lives until the last one.
void DAddRef(SndVoice* v) {
  EDASSERT(v);
  HdsBufferAddRef(Buf(v));
}

SndVoice* DCreateSound(uint32_t flags, const SndWaveFormat* format, uint32_t bytes,
                       const void* data) {
  EDASSERT(format);
  State& s = s_state;
  if (!s.device) return nullptr;
  uint32_t desc = HDS_BUF_CTRLVOLUME | HDS_BUF_GLOBALFOCUS;
  const bool stream = (flags & SND_PLAY_STREAM) != 0;
  // Only streams in mode 0 are made in hardware here. Other sounds start in software memory, and
  // DDuplicate may copy them into a hardware voice.
  const bool hardware = stream && SndGetDeviceMode() == 0;
  if (stream) desc |= HDS_BUF_GETCURRENTPOSITION2;
  desc |= hardware ? HDS_BUF_LOCHARDWARE : HDS_BUF_LOCSOFTWARE;
  if (flags & SND_PLAY_PITCH) desc |= HDS_BUF_CTRLFREQUENCY;
  HdsGuid algorithm = HDS_ALG_DEFAULT;
  if ((flags & SND_PLAY_3D) && s.listener) {
    desc |= HDS_BUF_CTRL3D | HDS_BUF_MUTE3DATMAXDISTANCE;
    // The choice of 3D algorithm matters to software buffers alone, so a hardware buffer keeps the
    // default at any quality.
    if (SndGetQuality() <= 2 && !hardware) algorithm = HDS_ALG_NO_VIRTUALIZATION;
  } else if (flags & SND_PLAY_PAN) {
    desc |= HDS_BUF_CTRLPAN;
  }
  const HdsWaveFormat hostFormat = HostFormat(*format);
  const HdsBufferDesc d = Desc(desc, bytes, &hostFormat, algorithm);
  HdsBuffer* b = nullptr;
  HdsResult r = HdsCreateBuffer(s.device, &d, &b);
  if (r != HDS_OK) {
    NoteResult(r);
    LogMsg(2, "DsDevice::CreateSound() failed %#x", uint32_t(r));
    return nullptr;
  }
  // Without data the buffer is returned unfilled, for the caller to write through DLock.
  if (data) {
    void* p1 = nullptr;
    uint32_t n1 = 0;
    // The lock starts at 0 and spans just the buffer's length, so it cannot wrap and no second
    // part is asked for.
    r = HdsBufferLock(b, 0, bytes, &p1, &n1, nullptr, nullptr);
    if (r != HDS_OK) {
      LogMsg(2, "DsDev::CreateSound() lock failed %#x", uint32_t(r));
      HdsBufferRelease(b);
      return nullptr;
    }
    std::memcpy(p1, data, std::min(n1, bytes));
    r = HdsBufferUnlock(b, p1, n1, nullptr, 0);
    if (r != HDS_OK) LogMsg(0, "DsDev::CreateSound() unlock failed %#x", uint32_t(r));
  }
  // Counted only once nothing can fail any more, so the error paths above have nothing to take
  // back.
  if (hardware) ++s_hardwareCount;
  return Voice(b);
}

// A copy of the voice's data in a new hardware buffer, or null.
HdsBuffer* HardwareCopy(HdsBuffer* source, const HdsBufferCaps& caps) {
  HdsWaveFormat format{};
  if (HdsBufferGetFormat(source, &format) != HDS_OK) return nullptr;
  // Only the placement changes; volume, pan, pitch and 3D control carry over from the source.
  const uint32_t flags = (caps.flags & ~HDS_BUF_LOCSOFTWARE) | HDS_BUF_LOCHARDWARE;
  const HdsBufferDesc desc = Desc(flags, caps.bytes, &format);
  HdsBuffer* copy = nullptr;
  if (HdsCreateBuffer(s_state.device, &desc, &copy) != HDS_OK) return nullptr;
  void *from = nullptr, *to = nullptr;
  uint32_t fromBytes = 0, toBytes = 0;
  HdsResult r = HdsBufferLock(source, 0, caps.bytes, &from, &fromBytes, nullptr, nullptr);
  if (r == HDS_OK) {
    r = HdsBufferLock(copy, 0, caps.bytes, &to, &toBytes, nullptr, nullptr);
    // The source is already locked at this point and must be unlocked before giving up; the size
    // of 0 says nothing was written.
    if (r != HDS_OK) HdsBufferUnlock(source, from, 0, nullptr, 0);
  }
  if (r != HDS_OK) {
    LogMsg(0, "DsDev::DsLock() failed %#x", uint32_t(r));
    HdsBufferRelease(copy);
    return nullptr;
  }
  std::memcpy(to, from, std::min(fromBytes, toBytes));
  // The source was only read: nothing of it is written back.
  r = HdsBufferUnlock(source, from, 0, nullptr, 0);
  if (r != HDS_OK) LogMsg(0, "DsUnlock failed %#x", uint32_t(r));
  r = HdsBufferUnlock(copy, to, toBytes, nullptr, 0);
  if (r != HDS_OK) LogMsg(0, "DsUnlock failed %#x", uint32_t(r));
  return copy;
}

SndVoice* DDuplicate(SndVoice* v) {
  EDASSERT(v);
  State& s = s_state;
  if (!s.device) return nullptr;
  HdsBuffer* source = Buf(v);
  HdsBufferCaps caps{};
  if (HdsBufferGetCaps(source, &caps) != HDS_OK) return nullptr;
  const uint32_t mode = SndGetDeviceMode();
  // Mode 2 never copies to hardware, mode 1 copies only 3D sounds, and mode 0 copies all. In mode
  // 1 a flat sound therefore goes straight to the duplicate below, as does a 3D sound once the cap
  // is reached.
  if (mode != 2 && (mode != 1 || (caps.flags & HDS_BUF_CTRL3D)) &&
      s_hardwareCount.load() < s.hardwareCap) {
    if (HdsBuffer* copy = HardwareCopy(source, caps)) {
      ++s_hardwareCount;
      return Voice(copy);
    }
  }
  // Mode 0 has no software fallback: with the cap reached or the copy refused, the caller gets
  // null.
  if (mode == 0) return nullptr;
  HdsBuffer* dup = nullptr;
  // A DirectSound duplicate shares the sample memory of its source, so writing to one changes what
  // both play.
  HdsResult r = HdsDuplicateBuffer(s.device, source, &dup);
  if (r != HDS_OK) {
    NoteResult(r);
    return nullptr;
  }
  // A duplicate of a hardware buffer takes a hardware voice of its own.
  if (caps.flags & HDS_BUF_LOCHARDWARE) ++s_hardwareCount;
  return Voice(dup);
}

void DRelease(SndVoice* v) {
  EDASSERT(v);
  HdsBufferCaps caps{};
  // Read before the release, because the buffer may be gone afterwards. The release returns the
  // references left, and only the last one gives the hardware voice back to the count.
  HdsBufferGetCaps(Buf(v), &caps);
  if (HdsBufferRelease(Buf(v)) == 0 && (caps.flags & HDS_BUF_LOCHARDWARE)) --s_hardwareCount;
}

// 0 is full volume, and the host can only attenuate. Values outside the range are clamped as well
// as asserted.
void DSetVolume(SndVoice* v, int32_t millibels) {
  EDASSERT(v);
  EDASSERTMSG(millibels <= 0, "DsDev: a volume above 0 mB");
  HdsBufferSetVolume(Buf(v), std::clamp(millibels, SND_SILENT_MB, 0));
}

void DSetPan(SndVoice* v, float pan) {
  EDASSERT(v);
  // The host's scale runs from -10000 on the left to 10000 on the right, so -0.25 becomes -2500.
  HdsBufferSetPan(Buf(v), int32_t(std::clamp(pan, -1.0f, 1.0f) * 10000.0f));
}

void DSetFrequency(SndVoice* v, uint32_t samplesPerSec) {
  EDASSERT(v);
  HdsBufferSetFrequency(Buf(v), samplesPerSec);
}

// The flags should match those the voice was created with: the host refuses pan, frequency or 3D
// settings on a buffer made without that control.
void DPlay(const SndVoiceDesc* desc, const SndWaveFormat* format, SndVoice* v) {
  EDASSERT(v);
  EDASSERT(desc && format);
  State& s = s_state;
  HdsBuffer* b = Buf(v);
  const uint32_t flags = desc->flags;
  DSetVolume(v, std::min(desc->finalMb, 0));
  if (flags & SND_PLAY_PAN) DSetPan(v, desc->pan);
  if (flags & SND_PLAY_PITCH) {
    // The pitch is a factor on the format's rate: 44100 at 0.5 plays at 22050.
    HdsBufferSetFrequency(b, uint32_t(float(format->samplesPerSec) * desc->pitch));
  }
  // Once the driver is lost the 3D settings are skipped, but the play call is still made and its
  // result noted.
  if (!s_failed && (flags & SND_PLAY_3D) && s.listener) {
    const float scale = (flags & SND_PLAY_OWN_SCALE) ? desc->distanceScale : s.defaultScale;
    HdsBufferSetMinDistance(b, s.minFactor * scale, HDS_3D_DEFERRED);
    HdsBufferSetMaxDistance(b, s.maxFactor * scale, HDS_3D_DEFERRED);
    HdsBufferSet3dPosition(b, desc->position.x, desc->position.y, desc->position.z,
                           HDS_3D_DEFERRED);
  }
  // Timed and streamed sounds outlast one pass of the buffer, so they loop too and do not stop by
  // themselves at its end.
  const bool loop = (flags & (SND_PLAY_LOOP | SND_PLAY_TIMED | SND_PLAY_STREAM)) != 0;
  NoteResult(HdsBufferPlay(b, loop ? HDS_PLAY_LOOPING : 0));
}

int DIsPlaying(SndVoice* v) {
  EDASSERT(v);
  uint32_t status = 0;
  // A status that cannot be read counts as not playing.
  HdsResult r = HdsBufferGetStatus(Buf(v), &status);
  if (r != HDS_OK) {
    NoteResult(r);
    return 0;
  }
  return (status & HDS_STATUS_PLAYING) ? 1 : 0;
}

int DGetPosition(SndVoice* v, uint32_t* position) {
  EDASSERT(v);
  uint32_t play = 0;
  bool ok = HdsBufferGetCurrentPosition(Buf(v), &play, nullptr) == HDS_OK;
  // Written on failure too, when only the return value tells a real 0 from an unknown position.
  if (position) *position = play;
  return ok ? 1 : 0;
}

// A range that passes the buffer's end comes back in two parts: 400 bytes from offset 800 of a
// 1000-byte buffer give 200 at the end and 200 at the start. Any of the out pointers may be null.
int DLock(SndVoice* v, uint32_t offset, uint32_t bytes, void** p1, uint32_t* s1, void** p2,
          uint32_t* s2) {
  EDASSERT(v);
  void *q1 = nullptr, *q2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  HdsResult r = HdsBufferLock(Buf(v), offset, bytes, &q1, &n1, &q2, &n2);
  // A lost buffer is restored and locked once more. Restoring brings back the memory but not the
  // sound, so the old contents cannot be relied on.
  if (r == HDS_ERR_BUFFERLOST) {
    HdsBufferRestore(Buf(v));
    r = HdsBufferLock(Buf(v), offset, bytes, &q1, &n1, &q2, &n2);
  }
  if (p1) *p1 = q1;
  if (s1) *s1 = n1;
  if (p2) *p2 = q2;
  if (s2) *s2 = n2;
  return r == HDS_OK ? 1 : 0;
}

// Takes the pointers that DLock gave, with the number of bytes written to each part.
void DUnlock(SndVoice* v, void* p1, uint32_t s1, void* p2, uint32_t s2) {
  EDASSERT(v);
  HdsBufferUnlock(Buf(v), p1, s1, p2, s2);
}

void DStopLooping(SndVoice* v) {
  EDASSERT(v);
  // Playing again without the loop flag does not restart the voice; it runs on to the buffer's end
  // and stops there.
  NoteResult(HdsBufferPlay(Buf(v), 0));
}

void DSetPosition(SndVoice* v, const SndVec3* position) {
  EDASSERT(v && position);
  HdsBufferSet3dPosition(Buf(v), position->x, position->y, position->z, HDS_3D_DEFERRED);
}

void DSetListener(const SndVec3* position, const SndVec3* forward) {
  EDASSERT(position && forward);
  HdsListener* l = s_state.listener;
  if (!l) return;
  HdsListenerSetPosition(l, position->x, position->y, position->z, HDS_3D_DEFERRED);
  HdsListenerSetOrientation(l, forward->x, forward->y, forward->z, 0, 0, -1, HDS_3D_DEFERRED);
  // Applies all 3D changes deferred since the last commit, those of the voices included. Set the
  // voices' positions first to have them move together with the listener.
  HdsListenerCommit(l);
}

// The roll-off acts at once, or at the next start when there is no listener. The factors and the
// scale are read by DPlay, so voices already playing keep their distances.
void DSet3dDefaults(float rolloff, float minFactor, float maxFactor, float defaultScale) {
  State& s = s_state;
  s.rolloff = rolloff;
  s.minFactor = minFactor;
  s.maxFactor = maxFactor;
  s.defaultScale = defaultScale;
  if (s.listener) HdsListenerSetRolloffFactor(s.listener, rolloff, HDS_3D_IMMEDIATE);
}

// The low-frequency, pan, echo and modulation values of a preset have no place in the level 2
// layout and are dropped.
HdsEax2Listener Eax2Listener(const SndReverbPreset& p) {
  HdsEax2Listener l{};
  l.room = p.roomEffect;
  l.roomHF = p.roomEffectHF;
  l.roomRolloffFactor = p.roomRolloffFactor;
  l.decayTime = p.decayTime;
  l.decayHFRatio = p.decayHFRatio;
  l.reflections = p.reflections;
  l.reflectionsDelay = p.reflectionsDelay;
  l.reverb = p.reverb;
  l.reverbDelay = p.reverbDelay;
  l.environment = 0;
  l.environmentSize = kEnvironmentSize;
  l.environmentDiffusion = p.environmentDiffusion;
  l.airAbsorptionHF = p.airAbsorptionHF;
  l.flags = kListenerReverbFlags;
  return l;
}

HdsEax3Listener Eax3Listener(const SndReverbPreset& p) {
  HdsEax3Listener l{};
  l.environment = 0;
  l.environmentSize = kEnvironmentSize;
  l.environmentDiffusion = p.environmentDiffusion;
  l.room = p.roomEffect;
  l.roomHF = p.roomEffectHF;
  l.roomLF = p.roomEffectLF;
  l.decayTime = p.decayTime;
  l.decayHFRatio = p.decayHFRatio;
  l.decayLFRatio = p.decayLFRatio;
  l.reflections = p.reflections;
  l.reflectionsDelay = p.reflectionsDelay;
  l.reflectionsPan = {p.reflectionsPan.x, p.reflectionsPan.y, p.reflectionsPan.z};
  l.reverb = p.reverb;
  l.reverbDelay = p.reverbDelay;
  l.reverbPan = {p.reverbPan.x, p.reverbPan.y, p.reverbPan.z};
  l.echoTime = p.echoTime;
  l.echoDepth = p.echoDepth;
  l.modulationTime = p.modulationTime;
  l.modulationDepth = p.modulationDepth;
  l.airAbsorptionHF = p.airAbsorptionHF;
  l.hfReference = 5000.0f;  // the interface's default
  l.lfReference = 250.0f;
  l.roomRolloffFactor = p.roomRolloffFactor;
  l.flags = kListenerReverbFlags;
  return l;
}

void DSetListenerReverb(const SndReverbPreset* preset) {
  EDASSERT(preset);
  State& s = s_state;
  // A device without reverb or 3D ignores presets, so callers need not ask first.
  if (!s.propertySet || !s.listener) return;
  HdsResult r;
  if (s.reverbLevel == 2) {
    const HdsEax2Listener l = Eax2Listener(*preset);
    r = HdsPropertySetSet(s.propertySet, HdsPropertySetId(2, HDS_PROPSET_LISTENER),
                          HDS_PROPERTY_ALLPARAMETERS, &l, sizeof l);
  } else if (s.reverbLevel == 3) {
    const HdsEax3Listener l = Eax3Listener(*preset);
    r = HdsPropertySetSet(s.propertySet, HdsPropertySetId(3, HDS_PROPSET_LISTENER),
                          HDS_PROPERTY_ALLPARAMETERS, &l, sizeof l);
  } else {
    return;
  }
  if (r == HDS_OK) return;
  // A card that refuses its reverb once gets none from then on.
  HdsPropertySetRelease(s.propertySet);
  HdsBufferRelease(s.propertyBuffer);
  s.propertySet = nullptr;
  s.propertyBuffer = nullptr;
  // This also silences DSetVoiceReverb until the next DInit detects the level anew; reverbDetected
  // still reports what was found.
  s.reverbLevel = 0;
}

void DSetVoiceReverb(SndVoice* v, const SndSourceReverbProps* props) {
  EDASSERT(v && props);
  const uint32_t level = s_state.reverbLevel;
  if (level != 2 && level != 3) return;
  HdsBufferCaps caps{};
  // Only a 3D buffer in a hardware voice is given source reverb; others are passed over without an
  // error.
  if (HdsBufferGetCaps(Buf(v), &caps) != HDS_OK ||
      !(caps.flags & HDS_BUF_LOCHARDWARE) || !(caps.flags & HDS_BUF_CTRL3D)) {
    return;
  }
  // Each voice has a property set of its own, taken and released within the call. A refusal here
  // is ignored and does not turn reverb off as it does for the listener.
  HdsPropertySet* set = nullptr;
  if (HdsBufferGetPropertySet(Buf(v), &set) != HDS_OK) return;
  const SndSourceReverbProps& p = *props;
  if (level == 2) {
    HdsEax2Buffer e{};
    e.direct = p.direct;
    e.directHF = p.directHF;
    e.room = p.room;
    e.roomHF = p.roomHF;
    e.roomRolloffFactor = p.roomRolloffFactor;
    e.obstruction = p.obstruction;
    e.obstructionLFRatio = p.obstructionLFRatio;
    e.occlusion = p.occlusion;
    e.occlusionLFRatio = p.occlusionLFRatio;
    e.occlusionRoomRatio = p.occlusionRoomRatio;
    e.airAbsorptionFactor = 1.0f;
    e.flags = kBufferReverbFlags;
    HdsPropertySetSet(set, HdsPropertySetId(2, HDS_PROPSET_BUFFER), HDS_PROPERTY_ALLPARAMETERS,
                      &e, sizeof e);
  } else {
    HdsEax3Buffer e{};
    e.direct = p.direct;
    e.directHF = p.directHF;
    e.room = p.room;
    e.roomHF = p.roomHF;
    e.obstruction = p.obstruction;
    e.obstructionLFRatio = p.obstructionLFRatio;
    e.occlusion = p.occlusion;
    e.occlusionLFRatio = p.occlusionLFRatio;
    e.occlusionRoomRatio = p.occlusionRoomRatio;
    e.occlusionDirectRatio = 1.0f;
    e.exclusion = p.exclusion;
    e.exclusionLFRatio = p.exclusionLFRatio;
    e.dopplerFactor = 1.0f;
    e.roomRolloffFactor = p.roomRolloffFactor;
    e.airAbsorptionFactor = 1.0f;
    e.flags = kBufferReverbFlags;
    HdsPropertySetSet(set, HdsPropertySetId(3, HDS_PROPSET_BUFFER), HDS_PROPERTY_ALLPARAMETERS,
                      &e, sizeof e);
  }
  HdsPropertySetRelease(set);
}

int DHasFailed() { return s_failed ? 1 : 0; }
void DClearFailure() { s_failed = false; }
uint32_t DHardwareCount() { return s_hardwareCount.load(); }
const char* DName() { return s_state.name; }
const char* DVendor() { return s_state.vendor; }
// Reports what the card was found to support, which can be above the level in force.
uint32_t DReverbLevel() { return s_state.reverbDetected; }
uint32_t D2dVoices() { return s_state.hw2d; }
uint32_t D3dVoices() { return s_state.hw3d; }
uint32_t DSpeakerLayout() { return s_state.speakerLayout; }
// Read only during detection, so a new cap has no effect until the next DInit.
void DSetMaxReverbLevel(uint32_t level) { s_state.reverbCap = level; }
void DSetMaxHardwareBuffers(uint32_t count) { s_state.hardwareCap = count; }
void DSetOption(uint32_t value) { s_state.option = value; }
void DUpdate() {}

// Filled by position, so the order must follow the members of SndDevice. Entries of the same type,
// such as D2dVoices and D3dVoices, would swap without a compile error.
SndDevice s_ds = {
    DAddRef,      DCreateSound,       DShutdown,   DDuplicate,       DHasFailed,
    DHardwareCount, DName,            DReverbLevel, D2dVoices,       D3dVoices,
    DGetPosition, DSpeakerLayout,     DVendor,     DInit,            DLock,
    DPlay,        DIsPlaying,         DRelease,    DSetMaxReverbLevel, DSetMaxHardwareBuffers,
    DSetOption,   DSet3dDefaults,     DClearFailure, DStopLooping,   DUpdate,
    DSetFrequency, DSetListener,      DSetListenerReverb, DSetPan,   DSetPosition,
    DSetVoiceReverb, DSetVolume,      DUnlock,
};

// Stores only the function that returns the table; no host call is made before DInit.
const bool s_sndDsDevFilled = [] {
  SndGetHooks()->dsoundDevice = SndDsDevice;
  return true;
}();

}  // namespace

SndDevice* SndDsDevice() { return &s_ds; }

void SndDsTestReset() {
  // Has to come first: overwriting the state would drop the handles without releasing them.
  DShutdown();
  s_state = State{};
  s_hardwareCount = 0;
  s_failed = false;
}

uint32_t SndDsTestReverbInForce() { return s_state.reverbLevel; }
