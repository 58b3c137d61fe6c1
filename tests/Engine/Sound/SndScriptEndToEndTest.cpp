// Sound end to end: a script sound started through the sound system plays a
// 3D loop near the listener and then music, both MP3 files of the in-memory
// archive decoded by our decoder, mixed by the mixer device into the host's
// memory output without real time (each update mixes 100 ms). The test then
// fades the music category and stops everything with a fade, and measures
// each stretch of the output. The mix is also written to a WAV file, kept
// for listening.
#include "Base/rtl/FileApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndMusicApi.h"
#include "Engine/Sound/SndScriptApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "support/fakes/FakeClock.h"
#include "support/fakes/MemArchive.h"
#include "support/sound/AudioCapture.h"
#include "support/sound/Mp3StreamMaker.h"
#include "support/sound/SndScriptAssembler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr uint32_t kLoopId = 320, kMusicId = 321, kScriptId = 322;
constexpr uint32_t kQuantum = 4410;  // 100 ms a device update
int s_windowToken;

std::u16string IdName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return std::u16string(name);
}

double Rms(const std::vector<int16_t>& stereo, int channel, size_t from, size_t to) {
  double sum = 0;
  for (size_t f = from; f < to; ++f) {
    double v = stereo[2 * f + size_t(channel)];
    sum += v * v;
  }
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

void WriteWav(const std::string& path, const std::vector<int16_t>& stereo) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  auto le32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) std::fputc(int(v >> (8 * i)) & 0xFF, f);
  };
  auto le16 = [&](uint32_t v) {
    std::fputc(int(v) & 0xFF, f);
    std::fputc(int(v >> 8) & 0xFF, f);
  };
  uint32_t bytes = uint32_t(stereo.size() * 2);
  std::fputs("RIFF", f);
  le32(36 + bytes);
  std::fputs("WAVEfmt ", f);
  le32(16);
  le16(1);
  le16(2);
  le32(44100);
  le32(44100 * 4);
  le16(4);
  le16(16);
  std::fputs("data", f);
  le32(bytes);
  std::fwrite(stereo.data(), 2, stereo.size(), f);
  std::fclose(f);
}

class SndScriptEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = *SndGetHooks();
    SndGetHooks()->fmodDevice = SndFModDevice;
    SndGetHooks()->decodeThreadStart = nullptr;  // the test runs the decode passes
    SndTestReset();
    SndDecodeTestReset();
    SndFModTestReset();
    SndCategoryTestReset();
    SndSetWindow(&s_windowToken);
    SndSetDeviceType(SND_DEVICE_FMOD);
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    FileSetDefaultArchive(m_archiveHandle);
  }
  void TearDown() override {
    SndTestReset();
    SndCacheDestroyAll();
    SndDecodeTestReset();
    SndFModTestReset();
    SndCategoryTestReset();
    SndSetWindow(nullptr);
    HandleClose(m_archiveHandle);
    *SndGetHooks() = m_saved;
  }
  // 100 ms: decode passes, one sound update (which mixes one quantum).
  void Frame(std::vector<int16_t>* out) {
    m_clock.Advance(100);
    for (int i = 0; i < 64; ++i) {
      if (SndDecodeRunTasks() == SND_DECODE_WAIT_INFINITE) break;
    }
    SndUpdate();
    std::vector<int16_t> mixed = HaTakeMemoryOutput();
    out->insert(out->end(), mixed.begin(), mixed.end());
  }

  AudioCaptureScope m_capture{kQuantum};
  FakeClock m_clock;
  MemArchive m_archive;
  HArchive m_archiveHandle = nullptr;
  SndHooks m_saved{};
};

TEST_F(SndScriptEndToEnd, LoopMusicCategoryFadeAndStop) {
  const double kLoopAmp = 6000, kMusicAmp = 5000;
  Mp3MakeOptions mono;
  mono.mode = Mp3Mode::Mono;
  mono.noReservoir = true;
  m_archive.Add(kLoopId, 0, MakeMp3(SinePcm(44100 * 3, 1, 441.0, 44100, kLoopAmp), mono));
  Mp3MakeOptions stereo;
  stereo.noReservoir = true;
  m_archive.Add(kMusicId, 0, MakeMp3(SinePcm(44100 * 8, 2, 1000.0, 44100, kMusicAmp), stereo));

  // The loop at once; after 1.5 s the music; then it waits.
  SndScriptAsm a;
  int32_t loopName = a.Name(IdName(kLoopId)), musicName = a.Name(IdName(kMusicId));
  a.Call(OpSetPlayTime, {0}).Call(OpSet3dMode, {1}).Call(OpPlaySound, {loopName});
  a.Wait(1500).Call(OpPlayMusic, {0, 0, 0, musicName}).Wait(300000);
  m_archive.Add(kScriptId, 0, a.File());

  SndInit(1);
  ASSERT_EQ(SndGetDevice(), SndFModDevice());
  SndVec3 listener{0, 0, 0}, forward{0, 1, 0};
  SndSetListener(&listener, &forward);
  SndVec3 near{0, 0, 0};
  HSound h = SndCreate3d(IdName(kScriptId).c_str(), 0, &near, 10.0f);
  ASSERT_TRUE(SndIsPlaying(h));

  std::vector<int16_t> out;
  for (int i = 0; i < 40; ++i) Frame(&out);  // 4 s: loop alone, then with the music
  // The front's level of each category (master and crowd gains included).
  double loopGain = SndMillibelsToGain(SndCategoryMillibels(1));
  double musicGain = SndMillibelsToGain(SndCategoryMillibels(SND_CATEGORY_MUSIC));
  SndSetCategoryGain(SND_CATEGORY_MUSIC, 1000, 0.0f);
  for (int i = 0; i < 5; ++i) Frame(&out);  // the middle of the fade
  int32_t midFadeMb = SndCategoryMillibels(SND_CATEGORY_MUSIC);
  for (int i = 0; i < 10; ++i) Frame(&out);  // the fade ends: loop alone again
  SndStopAll(300);
  for (int i = 0; i < 10; ++i) Frame(&out);

  std::filesystem::create_directories(XQ_TEST_ARTIFACT_DIR);
  WriteWav(std::string(XQ_TEST_ARTIFACT_DIR) + "/SndScriptEndToEnd.wav", out);
  HandleClose(h);

  size_t frames = out.size() / 2;
  ASSERT_GE(frames, size_t(65 * kQuantum));
  auto at = [](double seconds) { return size_t(seconds * 44100); };
  // Each stretch, on both channels: the level the mix of its parts gives (a
  // 3D sound at the listener plays at its category's level; the 441 and
  // 1000 Hz sines add as powers). The loop's seam is at about 3.1 s.
  double loop = kLoopAmp / std::sqrt(2.0) * loopGain;
  double music = kMusicAmp / std::sqrt(2.0) * musicGain;
  double withMusic = std::sqrt(loop * loop + music * music);
  double midFadeMusic = kMusicAmp / std::sqrt(2.0) * SndMillibelsToGain(midFadeMb);
  double midFade = std::sqrt(loop * loop + midFadeMusic * midFadeMusic);
  struct Stretch {
    const char* what;
    double from, to, level;
  } stretches[] = {
      {"loop alone", 0.5, 1.4, loop},
      {"loop and music", 2.0, 2.9, withMusic},
      {"the middle of the music fade", 4.4, 4.5, midFade},
      {"after the fade", 5.1, 5.5, loop},
  };
  for (const Stretch& s : stretches) {
    for (int channel = 0; channel < 2; ++channel) {
      EXPECT_NEAR(Rms(out, channel, at(s.from), at(s.to)), s.level, 0.1 * s.level)
          << s.what << ", channel " << channel;
    }
  }
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_LT(Rms(out, channel, at(6.0), frames), 0.01 * loop) << "after the stop";
  }
}

}  // namespace
