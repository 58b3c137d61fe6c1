// The mixer's outputs: SDL2 audio, and the null, WAV file and memory outputs
// that either run a thread paced in real time or take what each update mixes.
#include "Host/Audio/HostAudioInternal.h"

#include "Base/rtl/LogApi.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

namespace {

// Guards s_config, which is copied whole in both directions, so a reader on another thread gets
// one complete setting and never a mix of two.
std::mutex s_configLock;
HaOutputConfig s_config;

// Guards s_memory: a real-time SinkOutput appends to it from its own thread while
// HaTakeMemoryOutput empties it from the caller's.
std::mutex s_memoryLock;
std::vector<int16_t> s_memory;

constexpr uint32_t kWavHeaderBytes = 44;
// A RIFF size is 32 bits: the file stops growing before its sizes overflow.
constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

// Stores the low byte first on any machine, as WAV headers need: 0x01020304 becomes 04 03 02 01.
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// Null, WAV file and memory: where a block goes, and who mixes it.
class SinkOutput final : public HaOutput {
 public:
  SinkOutput(const HaOutputConfig& config, uint32_t blockFrames, HaPullProc pull, void* user)
      : m_kind(config.kind),
        m_realTime(config.realTime),
        m_rate(config.rate),
        m_wavPath(config.wavPath),
        m_memoryLimit(uint64_t{config.memoryLimitFrames} * 2),
        m_blockFrames(blockFrames),
        m_pull(pull),
        m_user(user) {}
  // A std::thread that is still joinable when destroyed ends the program, so the destructor must
  // go through Close.
  ~SinkOutput() override { Close(); }

  // Opens the file before starting the thread, because Run may call Write at once and Write drops
  // WAV data while m_file is null. On false nothing is left open.
  bool Open() override {
    if (m_kind == HA_OUTPUT_WAV) {
      m_file = std::fopen(m_wavPath.c_str(), "wb");
      if (!m_file) return false;
      // Reserves the header's 44 bytes with zeros, since the sizes are unknown until the end;
      // FinishWav writes the real header over them.
      uint8_t header[kWavHeaderBytes] = {};
      if (std::fwrite(header, 1, sizeof header, m_file) != sizeof header) {
        std::fclose(m_file);
        m_file = nullptr;
        return false;
      }
      m_dataBytes = 0;
    }
    if (m_realTime) {
      // Cleared before the thread exists, so an output opened again after Close does not stop at
      // once.
      m_stop = false;
      m_thread = std::thread([this] { Run(); });
    }
    return true;
  }

  // Stops the thread first and only then finishes the file, because Run writes through m_file
  // until it is joined. Both steps test their own state, so a second call does nothing.
  void Close() override {
    if (m_thread.joinable()) {
      {
        // Setting the flag under the lock keeps Run from testing m_stop, missing the notification
        // and then sleeping out its whole wait.
        std::lock_guard<std::mutex> g(m_stopLock);
        m_stop = true;
      }
      m_stopSignal.notify_all();
      m_thread.join();
    }
    if (m_file) {
      FinishWav();
      std::fclose(m_file);
      m_file = nullptr;
    }
  }

  bool PullsItself() const override { return m_realTime; }

  // Takes interleaved stereo, 4 bytes a frame. The null output falls through both branches and
  // drops the block.
  void Write(const int16_t* frames, uint32_t count) override {
    if (m_kind == HA_OUTPUT_WAV && m_file) {
      uint64_t bytes = uint64_t{count} * 4;
      // Cuts the last block to whole frames. The limit is 4294967259 bytes, so the data can reach
      // 4294967256; after that the 3 bytes left round down to 0 and nothing more is written.
      if (m_dataBytes + bytes > kWavMaxDataBytes) bytes = (kWavMaxDataBytes - m_dataBytes) & ~3ull;
      // The samples are written little-endian whatever the machine.
      m_wavBlock.resize(size_t(bytes));
      for (size_t i = 0; i < bytes / 2; ++i) PutLe16(&m_wavBlock[i * 2], uint16_t(frames[i]));
      // Adds what fwrite reports as written rather than what was asked, so the sizes in the header
      // match the file after a short write.
      m_dataBytes += std::fwrite(m_wavBlock.data(), 1, size_t(bytes), m_file);
    } else if (m_kind == HA_OUTPUT_MEMORY) {
      std::lock_guard<std::mutex> g(s_memoryLock);
      // The limit covers what has not been taken yet: once HaTakeMemoryOutput empties s_memory,
      // there is room again. Samples beyond it are dropped, and a limit of 0 keeps nothing.
      uint64_t room = m_memoryLimit > s_memory.size() ? m_memoryLimit - s_memory.size() : 0;
      uint64_t samples = uint64_t{count} * 2;
      if (samples > room) samples = room;
      s_memory.insert(s_memory.end(), frames, frames + samples);
    }
  }

 private:
  // Mixes a block each block's duration, catching up after a short stall and
  // starting afresh after a long one.
  void Run() {
    using Clock = std::chrono::steady_clock;
    std::vector<int16_t> block(size_t{m_blockFrames} * 2);
    // The real time one block lasts: 1024 frames at 48000 Hz give 21333333 ns. The 64-bit product
    // keeps the multiplication from overflowing.
    const auto period = std::chrono::nanoseconds(uint64_t{m_blockFrames} * 1000000000ull / m_rate);
    auto next = Clock::now();
    std::unique_lock<std::mutex> lk(m_stopLock);
    while (!m_stop) {
      // The lock is free while mixing and writing, so Close can set m_stop without waiting for the
      // block; the loop then ends after the current one.
      lk.unlock();
      m_pull(m_user, block.data(), m_blockFrames);
      Write(block.data(), m_blockFrames);
      // Advances from the planned time, not from now, so small delays do not add up into drift.
      next += period;
      auto now = Clock::now();
      // Up to eight periods behind, about 171 ms for 1024 frames at 48000 Hz, the missed blocks
      // are mixed back to back, since the wait below returns at once for a time already past.
      if (now - next > period * 8) next = now;
      lk.lock();
      m_stopSignal.wait_until(lk, next, [this] { return m_stop; });
    }
  }

  void FinishWav() {
    uint8_t h[kWavHeaderBytes];
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 4800 data bytes give 4836.
    PutLe32(h + 4, uint32_t(m_dataBytes + kWavHeaderBytes - 8));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    PutLe32(h + 16, 16);
    PutLe16(h + 20, 1);  // PCM
    PutLe16(h + 22, 2);
    PutLe32(h + 24, m_rate);
    // Bytes per second, from 2 channels of 2 bytes each; the 4 written next is the size of one
    // frame.
    PutLe32(h + 28, m_rate * 4);
    PutLe16(h + 32, 4);
    PutLe16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    PutLe32(h + 40, uint32_t(m_dataBytes));
    if (std::fseek(m_file, 0, SEEK_SET) == 0) std::fwrite(h, 1, sizeof h, m_file);
  }

  const HaOutputKind m_kind;
  const bool m_realTime;
  const uint32_t m_rate;
  const std::string m_wavPath;
  const uint64_t m_memoryLimit;  // samples
  const uint32_t m_blockFrames;
  const HaPullProc m_pull;
  void* const m_user;
  std::FILE* m_file = nullptr;
  uint64_t m_dataBytes = 0;
  std::vector<uint8_t> m_wavBlock;
  std::thread m_thread;
  std::mutex m_stopLock;
  std::condition_variable m_stopSignal;
  bool m_stop = false;
};

// The desktop's audio device; SDL2's callback thread pulls the blocks.
class SdlOutput final : public HaOutput {
 public:
  SdlOutput(uint32_t rate, uint32_t blockFrames, HaPullProc pull, void* user)
      : m_rate(rate), m_blockFrames(blockFrames), m_pull(pull), m_user(user) {}
  ~SdlOutput() override { Close(); }

  // SDL opens a device paused, so no callback comes until SDL_PauseAudioDevice is given 0.
  bool Open() override {
    SDL_AudioSpec want{}, have{};
    want.freq = int(m_rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    // SDL's field is 16 bits wide, so a larger block is held to 32768 frames, a power of two that
    // still fits.
    want.samples = uint16_t(m_blockFrames > 32768 ? 32768 : m_blockFrames);
    want.callback = Callback;
    want.userdata = this;
    // No changes allowed: SDL2 converts to what the device takes.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) return false;
    SDL_PauseAudioDevice(m_device, 0);
    return true;
  }

  // The device must be closed before this object goes, because the callback holds a bare pointer
  // to it. An id of 0 means not open and makes a second call harmless.
  void Close() override {
    if (m_device == 0) return;
    SDL_CloseAudioDevice(m_device);  // waits for the callback
    m_device = 0;
  }

  bool PullsItself() const override { return true; }
  void Write(const int16_t*, uint32_t) override {}

 private:
  // SDL gives the length in bytes; 4 bytes make a stereo 16-bit frame, so 4096 bytes ask for 1024
  // frames.
  static void SDLCALL Callback(void* user, Uint8* stream, int bytes) {
    auto* self = static_cast<SdlOutput*>(user);
    self->m_pull(self->m_user, reinterpret_cast<int16_t*>(stream), uint32_t(bytes) / 4);
  }

  const uint32_t m_rate;
  const uint32_t m_blockFrames;
  const HaPullProc m_pull;
  void* const m_user;
  SDL_AudioDeviceID m_device = 0;
};

// Tries the system's default device, then the first one listed, then a name made from the driver.
// It needs SDL's audio subsystem running, so HaAudioHostAcquire calls it after the init. The
// default's name is allocated by SDL and must be freed here.
std::string SdlDeviceName() {
  char* name = nullptr;
  SDL_AudioSpec spec;
  if (SDL_GetDefaultAudioInfo(&name, &spec, 0) == 0 && name) {
    std::string out = name;
    SDL_free(name);
    return out;
  }
  if (SDL_GetNumAudioDevices(0) > 0) {
    if (const char* first = SDL_GetAudioDeviceName(0, 0)) return first;
  }
  const char* driver = SDL_GetCurrentAudioDriver();
  return std::string("Default Output (") + (driver ? driver : "none") + ")";
}

const char* OutputName(HaOutputKind kind) {
  switch (kind) {
    case HA_OUTPUT_NULL: return "Null Output";
    case HA_OUTPUT_WAV: return "WAV File Output";
    case HA_OUTPUT_MEMORY: return "Memory Output";
    default: return "Unknown Output";
  }
}

}  // namespace

void HaSetOutputConfig(const HaOutputConfig& config) {
  std::lock_guard<std::mutex> g(s_configLock);
  s_config = config;
}

HaOutputConfig HaGetOutputConfig() {
  std::lock_guard<std::mutex> g(s_configLock);
  return s_config;
}

// Swapping hands over the samples without copying them and leaves s_memory empty under the same
// lock, so no block is lost or returned twice.
std::vector<int16_t> HaTakeMemoryOutput() {
  std::lock_guard<std::mutex> g(s_memoryLock);
  std::vector<int16_t> out;
  out.swap(s_memory);
  return out;
}

// Only builds the output; nothing is opened until Open is called. A kind past HA_OUTPUT_MEMORY
// gives null.
std::unique_ptr<HaOutput> HaMakeOutput(const HaOutputConfig& config, uint32_t blockFrames,
                                       uint32_t, HaPullProc pull, void* user) {
  if (config.kind == HA_OUTPUT_SDL) {
    return std::make_unique<SdlOutput>(config.rate, blockFrames, pull, user);
  }
  if (config.kind > HA_OUTPUT_MEMORY) return nullptr;
  return std::make_unique<SinkOutput>(config, blockFrames, pull, user);
}

// A card's line starts, after spaces, with its number, as in " 0 [PCH", while the text shown when
// there is none has no leading digit. Null or empty text counts as no card.
bool HaCardsListACard(const char* listing) {
  for (const char* line = listing; line && *line;) {
    const char* p = line;
    while (*p == ' ') ++p;
    if (std::isdigit(static_cast<unsigned char>(*p))) return true;
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return false;
}

namespace {

// Without a card the ALSA library fills the terminal with its own errors
// when SDL tries it: only the sound servers are tried then (a user's own
// SDL_AUDIODRIVER still wins), and one line says why there is no sound.
std::atomic<bool> s_haAudioNoDevice{false};

// Must run before SDL_InitSubSystem, which reads the hint when it picks a driver. A list that
// cannot be opened reads as empty and so counts as no card.
void HaAudioSkipAlsaWithoutCard() {
  std::ifstream in("/proc/asound/cards");
  const std::string listing{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (HaCardsListACard(listing.c_str())) return;
  SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "pipewire,pulseaudio", SDL_HINT_DEFAULT);
}

}  // namespace

bool HaAudioNoDevice() { return s_haAudioNoDevice.load(std::memory_order_relaxed); }

// On return, `acquired` tells whether SDL audio was started and a HaAudioHostRelease is owed; the
// other kinds start nothing. An empty list means SDL found no device.
std::vector<HaDriver> HaAudioHostAcquire(const HaOutputConfig& config, bool* acquired) {
  *acquired = false;
  std::string device;
  s_haAudioNoDevice = false;
  if (config.kind == HA_OUTPUT_SDL) {
    HaAudioSkipAlsaWithoutCard();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      LogMsg(1, "HostAudio: no sound device (%s); the game goes on silent", SDL_GetError());
      s_haAudioNoDevice = true;
      return {};
    }
    *acquired = true;
    device = SdlDeviceName();
  } else {
    device = OutputName(config.kind);
  }
  // Configured drivers replace the list only after SDL has started, so a failed start still gives
  // an empty one.
  if (!config.drivers.empty()) return config.drivers;
  const HaDriverCaps caps = {0, 4000, 192000, HA_SPEAKER_STEREO};
  // The generic entry comes first and the real device second; HostDs.cpp takes its output's name
  // from index 1.
  return {{"Primary Sound Driver", caps}, {device, caps}};
}

// SDL counts subsystem starts, so each call must match one successful acquire.
void HaAudioHostRelease() { SDL_QuitSubSystem(SDL_INIT_AUDIO); }
