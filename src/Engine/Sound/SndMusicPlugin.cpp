// The music plug-in: an outside library that composes music and hands it
// over as PCM. Loading and unloading run on the thread that starts and stops
// the decode thread, reading on the decode thread and starting on the game
// thread; one lock keeps the current stream and the calls into the library
// in one order.
#include "Engine/Sound/SndMusicApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/OsLockApi.h"
#include "Base/rtl/PathApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "Platform/Os/OsLibraryApi.h"
#include "Platform/Os/OsRegApi.h"

#include <atomic>
#include <string>

namespace {

constexpr uint32_t kPathChars = 512;
constexpr uint16_t kPcmTag = 1;

// The entry points, in this order.
struct Entries {
  int (*initialize)();
  void (*destroy)();
  void (*setLogging)();  // must be exported; never called
  int (*start)(const uint32_t* params);
  void (*stop)();
  int (*getFormat)(void* format);  // the 18-byte wave format
  uint32_t (*getData)(void* buffer, uint32_t bytes);
  int32_t (*getVolume)();
};
constexpr const char* kEntryNames[] = {
    "ArtistryInitialize", "ArtistryDestroy",   "ArtistrySetLogging", "ArtistryStart",
    "ArtistryStop",       "ArtistryGetFormat", "ArtistryGetData",    "ArtistryGetVolume",
};
static_assert(sizeof(Entries) == sizeof(kEntryNames) / sizeof(kEntryNames[0]) * sizeof(void*));

struct PluginState {
  OsCritSec lock = OS_CRITSEC_STATIC_INIT;
  OsLibrary* library = nullptr;
  Entries entries{};
  std::atomic<uint32_t> state{SND_PLUGIN_NONE};
  uint32_t current = 0;  // the open stream, 0 when none
  uint32_t lastHandle = 0;
};

PluginState& P() {
  static PluginState s;
  return s;
}

template <typename F>
F Resolved(F entry) {
  EDASSERTMSG(entry, "music plug-in: entry point not resolved");
  return entry;
}

bool ResolveAll(PluginState& p) {
  void** slots = reinterpret_cast<void**>(&p.entries);
  for (size_t i = 0; i < sizeof(kEntryNames) / sizeof(kEntryNames[0]); ++i) {
    slots[i] = OsLibraryGetProc(p.library, kEntryNames[i]);
    if (!slots[i]) return false;
  }
  return true;
}

// The stream ends: the plug-in is told and the handle forgotten (lock held).
void StopCurrent(PluginState& p) {
  Resolved(p.entries.stop)();
  p.current = 0;
  p.state.store(SND_PLUGIN_READY, std::memory_order_release);
}

}  // namespace

bool MusicPluginFormatValid(const SndWaveFormat& f) {
  if (f.formatTag != kPcmTag || f.bitsPerSample != 16) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.samplesPerSec < 8000 || f.samplesPerSec > 48000) return false;
  uint32_t block = f.channels * 2u;
  return f.blockAlign == block && f.avgBytesPerSec == f.samplesPerSec * block;
}

int MusicPluginLoad() {
  PluginState& p = P();
  OsLockScope scope(&p.lock);  // recursive: a failed load unloads under it
  if (p.library) MusicPluginUnload();
  p.state.store(SND_PLUGIN_NONE, std::memory_order_release);
  // Read with room to spare, so that a longer value is refused, not cut.
  wchar folder[2 * kPathChars + 1] = {};
  OsRegReadSoftwareString(u"MusicPlugin", u"MusicPath", folder, 2 * kPathChars + 1);
  if (!folder[0]) return 0;
  p.state.store(SND_PLUGIN_FAILED, std::memory_order_release);

  // Joined here: the path helpers cut at the system's shorter path limit,
  // and a cut path could name another file. Longer paths fail.
  std::u16string path = folder;
  if (!OsPathIsSeparator(path.back())) path += u'\\';
  path.append(SND_MUSIC_PLUGIN_FILE, SND_MUSIC_PLUGIN_FILE + sizeof SND_MUSIC_PLUGIN_FILE - 1);
  if (path.size() > kPathChars) return 0;
  p.library = OsLibraryLoad(path.c_str());
  bool ok = p.library && ResolveAll(p) && p.entries.initialize() != 0;
  if (!ok) {
    MusicPluginUnload();  // the state stays 1
    return 0;
  }
  p.state.store(SND_PLUGIN_READY, std::memory_order_release);
  return 1;
}

void MusicPluginUnload() {
  PluginState& p = P();
  OsLockScope scope(&p.lock);
  if (p.entries.destroy) p.entries.destroy();
  p.entries = Entries{};
  p.current = 0;
  OsLibraryFree(p.library);
  p.library = nullptr;
  if (p.state.load(std::memory_order_acquire) != SND_PLUGIN_FAILED) {
    p.state.store(SND_PLUGIN_NONE, std::memory_order_release);
  }
}

uint32_t MusicPluginStart(const uint32_t* params) {
  PluginState& p = P();
  OsLockScope scope(&p.lock);
  uint32_t state = p.state.load(std::memory_order_acquire);
  if (state != SND_PLUGIN_READY && state != SND_PLUGIN_STREAMING) return 0;
  if (p.current) StopCurrent(p);  // one stream at a time
  if (!Resolved(p.entries.start)(params)) return 0;
  if (++p.lastHandle == 0) p.lastHandle = 1;  // 0 means none
  p.current = p.lastHandle;
  p.state.store(SND_PLUGIN_STREAMING, std::memory_order_release);
  return p.current;
}

void MusicPluginStop(uint32_t stream) {
  PluginState& p = P();
  OsLockScope scope(&p.lock);
  if (stream && stream == p.current) StopCurrent(p);
}

int MusicPluginGetFormat(uint32_t stream, SndWaveFormat* format) {
  PluginState& p = P();
  OsLockScope scope(&p.lock);
  if (!stream || stream != p.current) return 0;
  SndWaveFormat f{};
  if (!Resolved(p.entries.getFormat)(&f)) return 0;
  if (!MusicPluginFormatValid(f)) {
    LogMsg(2, "Music plug-in format refused (tag %u, %u channels, %u Hz, %u bits)",
           unsigned(f.formatTag), unsigned(f.channels), unsigned(f.samplesPerSec),
           unsigned(f.bitsPerSample));
    return 0;
  }
  *format = f;
  return 1;
}

uint32_t MusicPluginRead(uint32_t stream, void* buffer, uint32_t bytes) {
  PluginState& p = P();
  OsLockScope scope(&p.lock);
  if (!stream || stream != p.current) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  while (total < bytes) {
    uint32_t want = bytes - total;
    uint32_t got = Resolved(p.entries.getData)(out + total, want);
    if (got == 0) break;
    if (got > want) {
      // Outside code claimed more than the buffer holds: trust nothing more
      // it says about this stream.
      LogMsg(2, "Music plug-in gave %u bytes for %u asked; its stream ends", got, want);
      StopCurrent(p);
      return bytes;
    }
    total += got;
  }
  return total;
}

int32_t MusicPluginGetVolume(uint32_t stream) {
  PluginState& p = P();
  OsLockScope scope(&p.lock);
  if (!stream || stream != p.current) return 0;
  return Resolved(p.entries.getVolume)();
}

uint32_t MusicPluginGetState() { return P().state.load(std::memory_order_acquire); }

namespace {

uint32_t ThreadRead(uint32_t stream, void* buffer, uint32_t bytes) {
  return MusicPluginRead(stream, buffer, bytes);
}

const bool s_sndMusicPluginFilled = [] {
  SndMusicPluginHooks* h = SndGetMusicPluginHooks();
  h->load = MusicPluginLoad;
  h->unload = MusicPluginUnload;
  h->getFormat = MusicPluginGetFormat;
  h->read = ThreadRead;
  h->stop = MusicPluginStop;
  SndGetHooks()->musicPluginState = MusicPluginGetState;
  return true;
}();

}  // namespace
