// The sound options page: controls read from the sound system and the
// preferences, every change sent to both, the reset, the switches surviving
// a restart, and the music plug-in's status icon.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Sound/SndApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "Engine/Text/TextApi.h"
#include "support/sound/RecordingSndDevice.h"
#include "support/worldstate/WsSound.h"
#include "support/ui/UiKit.h"

#include <memory>
#include <string>

namespace {

// A device that reports many voices, reverb and speaker class 2.
constexpr uint32_t kDlgSndTestVoices = 32, kDlgSndTestReverb = 2, kDlgSndTestClass = 2;

uint32_t& DlgSndTestPluginState() {
  static uint32_t state = 0;
  return state;
}

// What both recording devices report from now on: 3D voices, reverb level
// and speaker class.
void DlgSndTestDevice(uint32_t voices, uint32_t reverb, uint32_t speakers) {
  for (RecordingSndKind kind : {RecordingSndKind::First, RecordingSndKind::Second}) {
    RecordingSndScript& s = RecordingSndScriptOf(kind);
    s.voices3d = voices;
    s.reverbLevel = reverb;
    s.speakerLayout = speakers;
  }
}

class DlgOptSoundTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    prefs = std::make_unique<PrDefaultsScope>();
    Sound().Start();
    SndGetHooks()->musicPluginState = [] { return DlgSndTestPluginState(); };
  }
  void TearDown() override {
    if (page) FrDestroy(page);
    DlgSndTestPluginState() = 0;
    prefs.reset();
    UiKit::TearDown();
  }
  FrId Open() {
    if (page) FrDestroy(page);
    page = FrCreate(host, 0, 1, DlgOptSoundProc, 0, u"DlgOptSound");
    FrSetRect(page, {10, 10}, {500, 800});
    Frame();
    return page;
  }
  FrId Child(int32_t id) const { return FrGetChild(page, id); }
  int32_t Slider(int32_t id) const {
    int32_t value = -1;
    CtlSendMsg(Child(id), 72, reinterpret_cast<uintptr_t>(&value));
    return value;
  }
  bool Checked(int32_t id) const {
    uint32_t word = 0;
    FrSendMsg(Child(id), 72, 0, reinterpret_cast<uintptr_t>(&word));
    return word != 0;
  }
  bool Enabled(int32_t id) const { return FrIsEnabled(Child(id)) != 0; }
  // The encoded text a text control was given.
  std::u16string Source(int32_t id) const {
    Array<wchar> out;
    FrSendMsg(Child(id), 70, 0, reinterpret_cast<uintptr_t>(&out));
    return out.IsEmpty() ? std::u16string() : std::u16string(out.Data(), out.Count() - 1);
  }
  static std::u16string DeviceClassText(uint32_t classText) {
    const wchar* text = TextFormatId(83470, 10, TextFromId(classText), 0);
    return std::u16string(text, TextTermOf(text) - 1);
  }
  // The player moves a slider or clicks a box.
  void Move(int32_t id, int32_t value) {
    CtlSendMsg71(Child(id), uintptr_t(value));
    FrNotifyParent(Child(id), 7, uintptr_t(value), 0);
  }
  void Set(int32_t id, bool checked) {
    CtlSendMsg71(Child(id), checked);
    FrNotifyParent(Child(id), checked ? 7 : 8, 0, 0);
  }
  static float Master() { return SndGetCategoryFade(0)->master; }

  std::unique_ptr<PrDefaultsScope> prefs;
  FrId page = 0;
};

TEST_F(DlgOptSoundTest, RefreshShowsTheSoundSystemAndThePreferences) {
  struct Case {
    const char* name;
    uint32_t voices, reverb, speakers;
    uint32_t hardware, eax, prefFlag, option;
    // Expected: boxes 13, 20 (enabled, checked), 21 (enabled, checked), 18 (enabled, checked).
    bool mute, hwOn, hwChecked, revOn, revChecked, stereoOn, stereoChecked;
    uint32_t classText;
  };
  const Case cases[] = {
      {"all off on a plain device", 0, 0, 0, 0, 0, 1, 0, false, false, false, false, false, false, false, 83471},
      {"many voices, hardware and reverb on", 32, 2, 1, 1, 1, 0, 1, true, true, true, true, true, true, true, 83472},
      {"hardware on without the reverb capability", 32, 0, 4, 1, 1, 1, 0, false, true, true, false, true, false,
       false, 83475},
      {"hardware wanted on a device of few voices", 8, 2, 3, 1, 0, 1, 0, false, false, false, true, false, false,
       false, 83474},
      {"a speaker class past the last", 32, 2, 5, 0, 0, 0, 0, true, true, false, false, false, false, false, 83471},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlgSndTestDevice(c.voices, c.reverb, c.speakers);
    SndSetUseHardware(c.hardware);
    SndSetUseEax(c.eax);
    SndSetPrefFlag(c.prefFlag);
    SndSetDeviceOption(c.option);
    SndSetQuality(1);
    const float volumes[SND_CATEGORIES] = {0.1f, 0.2f, 0.3f, 0.4f, 0.55f};
    for (uint32_t i = 0; i < SND_CATEGORIES; ++i) SndSetCategoryVolume(i, volumes[i]);
    PrSetValue(PR_VALUE_VOL_MASTER, 61);
    Open();
    EXPECT_EQ(Slider(DLG_OPT_SND_MASTER), 61);
    EXPECT_EQ(Slider(DLG_OPT_SND_MUSIC), 40);
    EXPECT_EQ(Slider(DLG_OPT_SND_BACKGROUND), 10);
    EXPECT_EQ(Slider(DLG_OPT_SND_EFFECT), 20);
    EXPECT_EQ(Slider(DLG_OPT_SND_DIALOG), 55);
    EXPECT_EQ(Slider(DLG_OPT_SND_UI), 30);
    EXPECT_EQ(Slider(DLG_OPT_SND_QUALITY), 1);
    EXPECT_EQ(Checked(DLG_OPT_SND_BACKGROUND_MUTE), c.mute);
    EXPECT_EQ(Enabled(DLG_OPT_SND_HARDWARE), c.hwOn);
    EXPECT_EQ(Checked(DLG_OPT_SND_HARDWARE), c.hwChecked);
    EXPECT_EQ(Enabled(DLG_OPT_SND_REVERB), c.revOn);
    EXPECT_EQ(Checked(DLG_OPT_SND_REVERB), c.revChecked);
    EXPECT_EQ(Enabled(DLG_OPT_SND_STEREO), c.stereoOn);
    EXPECT_EQ(Checked(DLG_OPT_SND_STEREO), c.stereoChecked);
    EXPECT_EQ(Source(DLG_OPT_SND_DEVICE_CLASS), DeviceClassText(c.classText));
    FrDestroy(page);
    page = 0;
  }
}

}  // namespace
