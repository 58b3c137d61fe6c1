// The sound update with a full house of instances on the mute device, shown
// with its share of a 60 Hz frame beside it as its budget.
#include "Engine/Sound/SndApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndSoundApi.h"
#include "support/BenchCompare.h"
#include "support/sound/Mp3StreamMaker.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr double kBudgetUs = 200.0;  // 1.2% of a 60 Hz frame

std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// True only if every byte was written and the close succeeded too. fclose comes first in the test,
// so the file is closed after a short write as well.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// Turns ASCII text into little-endian UTF-16: the mark FF FE, then a zero byte after each
// character, so 'A' becomes 41 00.
std::vector<uint8_t> ProfileText(const std::string& text) {
  std::vector<uint8_t> out = {0xFF, 0xFE};
  for (char c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

// 256 instances: 64 3D loops in four categories, 32 2D loops with long
// envelopes, 160 plain 2D loops.
bool StartHouse(std::vector<HSound>& sounds) {
  // A name prefix, not a folder; the process id keeps two runs at once off each other's files.
  std::string dir = "/tmp/xq-snd-bench-" + std::to_string(::getpid());
  std::string sound = dir + "-loop.mp3", categories = dir + "-cat.ini";
  Mp3MakeOptions o;
  o.mode = Mp3Mode::Mono;
  if (!WriteFile(sound, MakeMp3(MakeTestPcm(TestSignal::Sine, 44100, 1, 0.5), o)) ||
      !WriteFile(categories,
                 ProfileText("[default]\r\nMinSounds=400\r\nMaxSounds=400\r\n"
                             "[ca]\r\nMaxSounds=6\r\n[cb]\r\nMaxSounds=6\r\n"
                             "[cc]\r\nMaxSounds=6\r\n[cd]\r\nMaxSounds=6\r\n"))) {
    return false;
  }
  SndSetDeviceType(SND_DEVICE_MUTE);
  SndInit(1);
  SndInitCategories(Wide(categories).c_str());
  std::u16string name = Wide(sound);
  const char* cats[4] = {"ca", "cb", "cc", "cd"};
  for (int i = 0; i < 64; ++i) {
    SndPlayDesc d{};
    d.voice.flags = SND_PLAY_LOOP | SND_PLAY_3D | SND_PLAY_HAS_CATEGORY;
    // Sixteen loops fall to each category, more than its MaxSounds of 6.
    d.voice.categoryId = SndCategoryKey(cats[i % 4]);
    d.voice.position = {float(i % 8) * 400.0f, float(i / 8) * 400.0f, 0.0f};
    sounds.push_back(SndPlay(name.c_str(), &d));
  }
  for (int i = 0; i < 32; ++i) {
    SndPlayDesc d{};
    d.voice.flags = SND_PLAY_LOOP | SND_PLAY_VOLUME_ENVELOPE | SND_PLAY_PAN_ENVELOPE;
    // Each envelope has two keys of different value, volume 0 to -3000 and pan -1 to 1, so there
    // is a change to work out between them.
    SndEnvelopeAddMb(d.envelopes[SND_ENV_VOLUME], 0, 0);
    SndEnvelopeAddMb(d.envelopes[SND_ENV_VOLUME], -3000, 100000000);
    SndEnvelopeAddValue(d.envelopes[SND_ENV_PAN], -1.0f, 0);
    SndEnvelopeAddValue(d.envelopes[SND_ENV_PAN], 1.0f, 100000000);
    sounds.push_back(SndPlay(name.c_str(), &d));
  }
  for (int i = 0; i < 160; ++i) sounds.push_back(SndCreate(name.c_str(), SND_PLAY_LOOP));
  // Started: with a voice, or a 3D loop waiting out of range.
  auto started = [&] {
    size_t n = 0;
    for (HSound h : sounds) {
      SndSoundState s{};
      // A failed state query counts as not started, since the && stops there; a true result adds
      // 1.
      n += SndSoundGetState(h, &s) && (s.voice || s.isVirtual);
    }
    return n;
  };
  // Updates until every sound has started, or gives up after 2000 passes of at least 2 ms, some
  // four seconds. The files are removed only afterwards, so they exist while the sounds start.
  for (int i = 0; i < 2000 && started() < sounds.size(); ++i) {
    SndUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::remove(sound.c_str());
  std::remove(categories.c_str());
  return started() == 256;
}

void UpdateWithFullHouse(benchmark::State& state) {
  std::vector<HSound> sounds;
  if (!StartHouse(sounds)) {
    state.SkipWithError("the instances did not start");
    SndShutdown();
    return;
  }
  SndVec3 forward = {0, 1, 0};
  uint32_t frame = 0;
  double totalUs = 0;
  for (auto _ : state) {
    // The listener walks across the field of 3D loops, far enough each frame
    // to count as a move.
    SndVec3 at = {float(frame % 64) * 50.0f, float(frame % 48) * 60.0f, 0.0f};
    // x repeats after 64 frames and y after 48, so the whole path repeats after 192.
    ++frame;
    SndSetListener(&at, &forward);
    // A clock of its own lets update_us cover SndUpdate alone; the benchmark's time also includes
    // the listener call.
    auto t0 = std::chrono::steady_clock::now();
    SndUpdate();
    totalUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
  }
  double perUpdate = totalUs / double(state.iterations());
  state.counters["update_us"] = perUpdate;
  BenchShowFigure("snd/update/256-instances", perUpdate, "us");
  BenchSetBudget("snd/update/256-instances", kBudgetUs, "us");
  SndStopAll(0);
  // The handles are closed while the sound system is still up, before SndShutdown.
  for (HSound h : sounds) HandleClose(h);
  SndShutdown();
}

}  // namespace

BENCHMARK(UpdateWithFullHouse)->Name("snd/update/256-instances")->UseRealTime();
