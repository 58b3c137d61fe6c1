#pragma once
// The cache and decode tasks under test: the first recording device current
// (no decode thread: tests run the tasks' passes themselves), the in-memory
// archive as the default archive, a fake clock, and fake sound instances
// behind the cache's user interface. Small MP3 fixtures come from the stream
// maker and are decoded by our decoder for the expected PCM.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "Mp3TestUtil.h"
#include "SndTestSupport.h"
#include "support/fakes/FakeClock.h"
#include "support/fakes/MemArchive.h"
#include "support/sound/Mp3StreamMaker.h"
#include "support/sound/FakeSndCacheUser.h"
#include "support/sound/RecordingSndDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace snddecode {

using Bytes = std::vector<uint8_t>;
using FakeUser = FakeSndCacheUser;

// An MP3 stream of a sine, made once per shape.
inline const Bytes& Mp3Fixture(uint32_t channels, double seconds) {
  static std::map<std::pair<uint32_t, double>, Bytes> made;
  Bytes& b = made[{channels, seconds}];
  if (b.empty()) {
    Mp3MakeOptions o;
    o.mode = channels == 1 ? Mp3Mode::Mono : Mp3Mode::Joint;
    o.noReservoir = true;
    b = MakeMp3(MakeTestPcm(TestSignal::Sine, 44100, channels, seconds), o);
  }
  return b;
}

// The PCM bytes our decoder makes of a stream.
inline Bytes PcmOf(const Bytes& mp3) {
  OurDecode d = DecodeAll(mp3);
  Bytes out(d.pcm.size() * 2);
  if (!out.empty()) std::memcpy(out.data(), d.pcm.data(), out.size());
  return out;
}

inline Bytes WithAmp(const Bytes& mp3, uint32_t skip, uint32_t drop) {
  Bytes out = {'A', 'M', 'P'};
  for (uint32_t v : {skip, drop}) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
  }
  out.insert(out.end(), mp3.begin(), mp3.end());
  return out;
}

// Data padded with zeros to `size` bytes (the decoder stops at them).
inline Bytes PaddedTo(Bytes data, size_t size) {
  data.resize(size, 0);
  return data;
}

inline std::u16string IdName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return std::u16string(name);
}

inline std::string NarrowText(const wchar* s) { return sndtest::Narrow(s); }

inline size_t CountOps(const std::string& op) {
  size_t n = 0;
  for (const std::string& line : RecordingSndLog()) {
    if (line.rfind("first." + op + "(", 0) == 0) ++n;
  }
  return n;
}

class SndDecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_saved = *SndGetHooks();
    m_savedCache = *SndGetCacheHooks();
    SndHooks* h = SndGetHooks();
    h->fmodDevice = [] { return RecordingSndDevice(RecordingSndKind::First); };
    h->decodeThreadStart = nullptr;  // the tests run the passes themselves
    SndTestReset();
    SndDecodeTestReset();
    RecordingSndReset();
    SndGetCacheHooks()->createInstance = FakeUser::Create;
    FakeUser::Made() = 0;
    FakeUser::RefuseNext() = false;
    SndSetDeviceType(SND_DEVICE_FMOD);
    SndInit(1);
    SndUpdate();
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    FileSetDefaultArchive(m_archiveHandle);
    RecordingSndLog().clear();
    m_capture = LogCaptureBegin(0);
  }
  void TearDown() override {
    LogCaptureEnd(m_capture);
    SndTestReset();
    SndCacheDestroyAll();
    SndDecodeTestReset();
    EXPECT_TRUE(FakeUser::All().empty());
    HandleClose(m_archiveHandle);
    RecordingSndReset();
    *SndGetCacheHooks() = m_savedCache;
    *SndGetHooks() = m_saved;
  }

  // Creates an instance of archive file `id`.
  void Play(uint32_t id, uint32_t flags) {
    std::u16string name = IdName(id);
    SndCacheCreateInstance(name.c_str(), nullptr, flags, nullptr);
  }
  SndCacheEntry* Entry(uint32_t id, uint32_t flags) {
    return SndCacheFind(IdName(id).c_str(), flags);
  }
  // Runs task passes until none asks to run again (at most `passes`).
  static void RunTasks(int passes = 100000) {
    for (int i = 0; i < passes; ++i) {
      if (SndDecodeRunTasks() == SND_DECODE_WAIT_INFINITE) return;
    }
  }
  // Lets the sound update's reap step destroy the finished tasks.
  void Reap() {
    m_clock.Advance(SND_DECODE_REAP_MS);
    SndUpdate();
  }
  std::vector<std::string> LogLines() {
    std::vector<std::string> lines;
    int level;
    while (const wchar* text = LogCaptureNext(m_capture, &level)) lines.push_back(NarrowText(text));
    return lines;
  }

  FakeClock m_clock;
  MemArchive m_archive;
  HArchive m_archiveHandle = nullptr;
  SndHooks m_saved{};
  SndCacheHooks m_savedCache{};
  LogCapture* m_capture = nullptr;
};

}  // namespace snddecode
