#pragma once
// The sound front under test (SndTestSupport.h) with the categories and
// reverb put back around each test, an in-memory archive that serves profile
// files made from text, a device that keeps every listener reverb it is sent,
// reverb sources with a chosen preset and volume, and a scripted map sight test.
#include "Base/rtl/FileApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndReverbApi.h"
#include "Engine/Sound/SndTestSupport.h"
#include "support/fakes/MemArchive.h"

#include <memory>

namespace sndtest {

constexpr uint32_t kCategoryFileId = 175192;
constexpr uint32_t kPresetFileId = 175191;

// A profile file as the reader wants it: the byte-order mark, then 16-bit text.
inline MemArchive::Bytes ProfileBytes(const std::string& text) {
  MemArchive::Bytes bytes = {0xFF, 0xFE};
  for (char c : text) {
    bytes.push_back(static_cast<uint8_t>(c));
    bytes.push_back(0);
  }
  return bytes;
}

inline std::u16string IdName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

// Listener reverbs the capture device was sent, oldest first.
inline std::vector<SndReverbPreset>& SentReverbs() {
  static std::vector<SndReverbPreset> sent;
  return sent;
}
// The first recording device, keeping what SetListenerReverb is given.
inline SndDevice* CaptureDevice() {
  static SndDevice device = [] {
    SndDevice d = *RecordingSndDevice(RecordingSndKind::First);
    d.SetListenerReverb = [](const SndReverbPreset* p) { SentReverbs().push_back(*p); };
    return d;
  }();
  return &device;
}

inline const SndReverbSourceOps* TestSourceOps();
struct TestSource {
  SndReverbSource source{{}, TestSourceOps()};
  int32_t presetIndex = 0;
  int32_t volumeMb = 0;

  TestSource() = default;
  TestSource(int32_t index, int32_t mb) : presetIndex(index), volumeMb(mb) {}
  TestSource(const TestSource&) = delete;
  TestSource& operator=(const TestSource&) = delete;
  // As a sound instance does when it goes.
  ~TestSource() { SndReverbRemoveSource(&source); }
  void Add() { SndReverbAddSource(&source); }
};
inline const SndReverbSourceOps* TestSourceOps() {
  // The source is the first member of its TestSource.
  static const SndReverbSourceOps ops = {
      [](const SndReverbSource* s) { return reinterpret_cast<const TestSource*>(s)->presetIndex; },
      [](const SndReverbSource* s) { return reinterpret_cast<const TestSource*>(s)->volumeMb; },
  };
  return &ops;
}

struct SightScript {
  bool map = true;
  bool hit = false;
  float fraction = 1.0f;
  std::vector<std::pair<SndVec3, SndVec3>> calls;  // from, to
  std::vector<uint32_t> callMs;                    // the sound clock at each call
  std::vector<uint32_t> flags;
};
inline SightScript& Sight() {
  static SightScript s;
  return s;
}

class SndReverbTest : public SndTest {
 protected:
  void SetUp() override {
    SndTest::SetUp();
    SndCategoryTestReset();
    SndReverbTestReset();
    SentReverbs().clear();
    m_savedSight = *SndGetMapSight();
    Sight() = SightScript{};
  }
  void TearDown() override {
    *SndGetMapSight() = m_savedSight;
    if (m_archive) HandleClose(m_archive);
    SndCategoryTestReset();
    SndReverbTestReset();
    SndTest::TearDown();
  }

  // Serves the text as archive file `id` from the default archive.
  void Serve(uint32_t id, const std::string& text) {
    m_fake.Add(id, 0, ProfileBytes(text));
    if (!m_archive) {
      uint32_t error = 0;
      m_archive = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, &error, nullptr);
      ASSERT_TRUE(m_archive);
      FileSetDefaultArchive(m_archive);
    }
  }
  void LoadCategories(const std::string& text) {
    Serve(kCategoryFileId, text);
    SndLoadCategories(IdName(kCategoryFileId).c_str());
  }
  int LoadPresets(const std::string& text) {
    Serve(kPresetFileId, text);
    return SndLoadEaxPresets(IdName(kPresetFileId).c_str());
  }

  // Sound on the capture device, with the hardware option on so that EAX may be.
  void StartCaptureDevice(bool eax) {
    SndGetHooks()->fmodDevice = CaptureDevice;
    SndSetUseHardware(1);
    SndSetDeviceType(SND_DEVICE_FMOD);
    SndInit(1);
    ASSERT_EQ(SndGetDevice(), CaptureDevice());
    SndSetUseEax(eax ? 1 : 0);
  }

  // The map's sight test answering from Sight().
  static void ScriptSight() {
    SndMapSight* h = SndGetMapSight();
    h->mapExists = [] { return Sight().map ? 1 : 0; };
    h->intersectSight = [](const SndVec3* from, const SndVec3* to, uint32_t flags, float* fraction) {
      Sight().calls.push_back({*from, *to});
      Sight().callMs.push_back(SndGetNowMs());
      Sight().flags.push_back(flags);
      *fraction = Sight().fraction;
      return Sight().hit ? 1 : 0;
    };
  }

  MemArchive m_fake;
  HArchive m_archive = nullptr;
  SndMapSight m_savedSight{};
};

}  // namespace sndtest
