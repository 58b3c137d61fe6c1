// The sound options page: controls read from the sound system and the
// preferences, every change sent to both, the reset, the switches surviving
// a restart, and the music plug-in's status icon.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Sound/SndApi.h"
#include "Main/ExeStartupApi.h"
#include "Platform/Evt/EvtApi.h"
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
#include <vector>

namespace {

// A device that reports many voices, reverb and speaker class 2.
constexpr uint32_t kDlgSndTestVoices = 32, kDlgSndTestReverb = 2, kDlgSndTestClass = 2;

// Returned by reference so a test can assign the state that the hook reports. It is static and
// outlives a test, so TearDown sets it back to 0.
uint32_t& DlgSndTestPluginState() {
  static uint32_t state = 0;
  return state;
}

// What both recording devices report from now on: 3D voices, reverb level
// and speaker class.
void DlgSndTestDevice(uint32_t voices, uint32_t reverb, uint32_t speakers) {
  // Both devices get the same answers, so the result does not depend on which of them the sound
  // system uses.
  for (RecordingSndKind kind : {RecordingSndKind::First, RecordingSndKind::Second}) {
    RecordingSndScript& s = RecordingSndScriptOf(kind);
    s.voices3d = voices;
    s.reverbLevel = reverb;
    s.speakerLayout = speakers;
  }
}

// A setting lives in three places here: the page's control, the sound system and the stored
// preference. Tests set the last two, open the page and read the controls, or change a control and
// read the other two. Open comes after the device and the switches are set, because the page takes
// its state when it is created.
class DlgOptSoundTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    prefs = std::make_unique<PrDefaultsScope>();
    Sound().Start();
    // The hook reads the variable on each call, so a test can change the plug-in state after
    // SetUp.
    SndGetHooks()->musicPluginState = [] { return DlgSndTestPluginState(); };
  }
  // The page goes first, while the preferences and the kit it works with still exist. The base
  // class is torn down last.
  void TearDown() override {
    if (page) FrDestroy(page);
    DlgSndTestPluginState() = 0;
    prefs.reset();
    UiKit::TearDown();
  }
  // Replaces a page that is still open, so a loop can call it once per row without closing the
  // last one. The frame lets the new page settle before it is read.
  FrId Open() {
    if (page) FrDestroy(page);
    page = FrCreate(host, 0, 1, DlgOptSoundProc, 0, u"DlgOptSound");
    FrSetRect(page, {10, 10}, {500, 800});
    Frame();
    return page;
  }
  FrId Child(int32_t id) const { return FrGetChild(page, id); }
  // The slider writes through the pointer in the first parameter. A result of -1 means that it did
  // not answer.
  int32_t Slider(int32_t id) const {
    int32_t value = -1;
    CtlSendMsg(Child(id), 72, reinterpret_cast<uintptr_t>(&value));
    return value;
  }
  // A check box answers the same message number through the second parameter, unlike a slider.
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
    // The count includes the terminator, so an array of 5 holds 4 units of text. The empty case is
    // taken first, as 0 - 1 would ask for a huge length.
    return out.IsEmpty() ? std::u16string() : std::u16string(out.Data(), out.Count() - 1);
  }
  // Drops the terminator as Source does, so the two can be compared.
  static std::u16string Encoded(const wchar* text) { return std::u16string(text, TextTermOf(text) - 1); }
  static std::u16string DeviceClassText(uint32_t classText) {
    return Encoded(TextFormatId(83470, 10, TextFromId(classText), 0));
  }
  // The source text of the tooltip shown while the mouse rests on a frame.
  std::u16string TipShown(FrId frame) {
    // A frame first, so the geometry read below is that of the finished layout.
    Frame();
    Vec2 pos = {}, size = {}, parentSize = {};
    uint32_t flags = 0;
    FrGetGeometry(frame, &pos, &size, &parentSize, &flags);
    // The mouse works in root coordinates, so the frame's own centre is mapped to frame 0.
    const Vec2 centre = FrMapPoint(frame, {size.x / 2, size.y / 2}, 0);
    MouseAt(EVT_MOUSE_MOVE, centre.x, centre.y, 0);
    Frame();
    std::u16string shown;
    // Without a tooltip the result stays empty instead of failing here.
    if (const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP)) {
      Array<wchar> source;
      CtlTextMlGetSourceText(FrGetChild(tip, 0), &source);
      if (!source.IsEmpty()) shown = source.Data();
    }
    // The page spans 10 to 510 across, so 1100 is clear of it. The tip closes and the next call
    // starts without one.
    MouseAt(EVT_MOUSE_MOVE, 1100, 800, 0);
    Frame();
    return shown;
  }
  // The player moves a slider or clicks a box.
  void Move(int32_t id, int32_t value) {
    // The control gets its value first and the parent is told second, so the page finds the new
    // value in place if it reads the slider.
    CtlSendMsg71(Child(id), uintptr_t(value));
    FrNotifyParent(Child(id), 7, uintptr_t(value), 0);
  }
  void Set(int32_t id, bool checked) {
    CtlSendMsg71(Child(id), checked);
    // A box reports checking with code 7 and unchecking with 8.
    FrNotifyParent(Child(id), checked ? 7 : 8, 0, 0);
  }
  // The master gain is read from the fade record of category 0.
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
  // Box 13 is the inverse of the background flag. Reverb is enabled by the hardware switch
  // together with the device's reverb, whatever the voices: row four has it open while box 20 is
  // locked. Enabled and checked are separate, so row three shows reverb locked yet checked. The
  // class text is 83471 plus the speaker class, 4 giving 83475, and class 5 falls back to 83471.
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
    // Five different volumes, so a slider tied to the wrong category shows: category 3 at 0.4 must
    // appear as 40 on the music slider.
    const float volumes[SND_CATEGORIES] = {0.1f, 0.2f, 0.3f, 0.4f, 0.55f};
    for (uint32_t i = 0; i < SND_CATEGORIES; ++i) SndSetCategoryVolume(i, volumes[i]);
    // Only the preference gets 61, so the master slider has to come from there, while the other
    // volumes are read from the sound system.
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

TEST_F(DlgOptSoundTest, VolumeAndQualityChangesReachTheSoundSystemAndThePreferences) {
  struct Case {
    int32_t slider;
    uint32_t category;  // SND_CATEGORIES: the master volume
    uint32_t pref;
  };
  const Case cases[] = {
      {DLG_OPT_SND_MASTER, SND_CATEGORIES, PR_VALUE_VOL_MASTER}, {DLG_OPT_SND_MUSIC, 3, PR_VALUE_VOL_MUSIC},
      {DLG_OPT_SND_BACKGROUND, 0, PR_VALUE_VOL_BACKGROUND},      {DLG_OPT_SND_EFFECT, 1, PR_VALUE_VOL_EFFECT},
      {DLG_OPT_SND_DIALOG, 4, PR_VALUE_VOL_DIALOG},              {DLG_OPT_SND_UI, 2, PR_VALUE_VOL_UI},
  };
  Open();
  // The value grows by 9 per row, from 16 to 61, so no two sliders share a value and a write to
  // the wrong preference is noticed.
  int32_t value = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slider);
    value += 9;
    Move(c.slider, value);
    EXPECT_EQ(PrGetValue(c.pref), uint32_t(value));
    const float gain = c.category == SND_CATEGORIES ? Master() : SndGetCategoryVolume(c.category);
    // A slider at 16 must give a gain of 0.16. The tolerance is less than one slider step of 0.01,
    // so being off by one fails.
    EXPECT_NEAR(gain, float(value) * 0.01f, 0.002f);
  }
  Move(DLG_OPT_SND_QUALITY, 4);
  EXPECT_EQ(SndGetQuality(), 4);
  EXPECT_EQ(PrGetValue(PR_VALUE_SOUND_QUALITY), 4u);
}

TEST_F(DlgOptSoundTest, SwitchesReachTheSoundSystemAndThePreferences) {
  struct Case {
    const char* name;
    uint32_t reverb;  // the device's reverb capability
    int32_t box;
    bool checked;
    // After the change: the sound system's switch and its boolean preference.
    uint32_t (*reached)();
    uint32_t pref, value;
  };
  // Box 13 is the odd one: checking it stores 0, since the box silences what the flag allows.
  const Case cases[] = {
      {"box 13 checked clears the background flag", 0, DLG_OPT_SND_BACKGROUND_MUTE, true, SndGetPrefFlag,
       PR_BOOL_SOUND_GLOBAL_FOCUS, 0},
      {"box 13 unchecked sets it", 0, DLG_OPT_SND_BACKGROUND_MUTE, false, SndGetPrefFlag, PR_BOOL_SOUND_GLOBAL_FOCUS,
       1},
      {"box 18 on", 0, DLG_OPT_SND_STEREO, true, SndGetDeviceOption, PR_BOOL_SOUND_OPTIMIZE_STEREO, 1},
      {"box 18 off", 0, DLG_OPT_SND_STEREO, false, SndGetDeviceOption, PR_BOOL_SOUND_OPTIMIZE_STEREO, 0},
      {"box 20 on", 2, DLG_OPT_SND_HARDWARE, true, SndGetUseHardware, PR_BOOL_SOUND_HARDWARE_3D, 1},
      {"box 20 off", 2, DLG_OPT_SND_HARDWARE, false, SndGetUseHardware, PR_BOOL_SOUND_HARDWARE_3D, 0},
      {"box 21 on", 2, DLG_OPT_SND_REVERB, true, SndGetUseEax, PR_BOOL_SOUND_EAX, 1},
      {"box 21 off", 2, DLG_OPT_SND_REVERB, false, SndGetUseEax, PR_BOOL_SOUND_EAX, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlgSndTestDevice(kDlgSndTestVoices, c.reverb, kDlgSndTestClass);
    // Hardware sound is on from the start so that the reverb rows have an enabled box to work
    // with.
    SndSetUseHardware(1);
    // The preference starts as the opposite of what is expected, so a row passes only if the page
    // writes it.
    PrSetBool(c.pref, !c.value);
    Open();
    Set(c.box, c.checked);
    EXPECT_EQ(c.reached(), c.value);
    EXPECT_EQ(PrGetBool(c.pref), c.value);
  }
}

// Hardware sound on enables reverb where the device has it; off disables and
// unchecks it while reverb's own switch and preference stay as they were.
TEST_F(DlgOptSoundTest, HardwareSoundGatesTheReverbBox) {
  // The device without reverb comes first, so the loop leaves behind an open page on the one that
  // has it, which the steps below need.
  for (uint32_t reverb : {0u, 2u}) {
    SCOPED_TRACE(reverb);
    DlgSndTestDevice(kDlgSndTestVoices, reverb, kDlgSndTestClass);
    SndSetUseHardware(0);
    Open();
    EXPECT_FALSE(Enabled(DLG_OPT_SND_REVERB));
    Set(DLG_OPT_SND_HARDWARE, true);
    EXPECT_EQ(Enabled(DLG_OPT_SND_REVERB), reverb != 0);
  }
  Set(DLG_OPT_SND_REVERB, true);
  // Makes sure reverb really was stored, or its staying at 1 further down would prove nothing.
  ASSERT_EQ(PrGetBool(PR_BOOL_SOUND_EAX), 1u);
  // The sound system drops reverb with hardware mixing; its preference stays.
  Set(DLG_OPT_SND_HARDWARE, false);
  EXPECT_FALSE(Enabled(DLG_OPT_SND_REVERB));
  EXPECT_FALSE(Checked(DLG_OPT_SND_REVERB));
  EXPECT_EQ(PrGetBool(PR_BOOL_SOUND_EAX), 1u);
  EXPECT_EQ(PrGetBool(PR_BOOL_SOUND_HARDWARE_3D), 0u);
}

TEST_F(DlgOptSoundTest, FewVoicesLeaveTheHardwareBoxOffWhateverThePreference) {
  // Eight voices are too few for the hardware box, where the 32 used elsewhere are enough.
  DlgSndTestDevice(8, kDlgSndTestReverb, kDlgSndTestClass);
  SndSetUseHardware(1);
  PrSetBool(PR_BOOL_SOUND_HARDWARE_3D, 1);
  Open();
  EXPECT_FALSE(Enabled(DLG_OPT_SND_HARDWARE));
  EXPECT_FALSE(Checked(DLG_OPT_SND_HARDWARE));
  // Showing the box unchecked must not overwrite the stored choice.
  EXPECT_EQ(PrGetBool(PR_BOOL_SOUND_HARDWARE_3D), 1u);
}

// The reset also brings the master volume back to full: the slider, its
// preference and what plays agree.
TEST_F(DlgOptSoundTest, ResetRestoresTheSoundSystemAndWritesItsPreferences) {
  DlgSndTestDevice(kDlgSndTestVoices, kDlgSndTestReverb, kDlgSndTestClass);
  // Switches, volumes and quality are moved to known values first, so the reset has something to
  // undo.
  SndSetUseHardware(1);
  SndSetUseEax(1);
  SndSetPrefFlag(1);
  SndSetDeviceOption(1);
  SndSetQuality(4);
  SndSetMasterVolume(0.3f);
  for (uint32_t i = 0; i < SND_CATEGORIES; ++i) SndSetCategoryVolume(i, 0.2f);
  const uint32_t bools[] = {PR_BOOL_SOUND_OPTIMIZE_STEREO, PR_BOOL_SOUND_HARDWARE_3D, PR_BOOL_SOUND_EAX,
                            PR_BOOL_SOUND_GLOBAL_FOCUS};
  for (uint32_t id : bools) PrSetBool(id, 1);
  PrSetValue(PR_VALUE_VOL_MASTER, 30);
  Open();
  // Confirms that the page took up the lowered volume before the reset is pressed.
  ASSERT_EQ(Slider(DLG_OPT_SND_MASTER), 30);
  // Code 6 is the button's press.
  FrNotifyParent(Child(DLG_OPT_SND_RESET), 6, 0, 0);
  for (uint32_t id : bools) EXPECT_EQ(PrGetBool(id), 0u) << id;
  EXPECT_EQ(SndGetUseHardware(), 0u);
  EXPECT_EQ(SndGetUseEax(), 0u);
  EXPECT_EQ(PrGetValue(PR_VALUE_VOL_MASTER), 100u);
  EXPECT_FLOAT_EQ(Master(), 1.0f);
  EXPECT_EQ(Slider(DLG_OPT_SND_MASTER), 100);
  for (uint32_t id : {PR_VALUE_VOL_BACKGROUND, PR_VALUE_VOL_DIALOG, PR_VALUE_VOL_EFFECT, PR_VALUE_VOL_MUSIC,
                      PR_VALUE_VOL_UI})
    EXPECT_EQ(PrGetValue(id), 80u) << id;
  for (int32_t slider : {DLG_OPT_SND_MUSIC, DLG_OPT_SND_BACKGROUND, DLG_OPT_SND_EFFECT, DLG_OPT_SND_DIALOG,
                         DLG_OPT_SND_UI})
    EXPECT_EQ(Slider(slider), 80) << slider;
  // The quality is compared with what the sound system reports after the reset, so the test does
  // not fix a number for it.
  EXPECT_EQ(PrGetValue(PR_VALUE_SOUND_QUALITY), uint32_t(SndGetQuality()));
  EXPECT_EQ(Slider(DLG_OPT_SND_QUALITY), SndGetQuality());
  EXPECT_FALSE(Checked(DLG_OPT_SND_HARDWARE));
  // The cleared background flag shows as a checked box 13.
  EXPECT_TRUE(Checked(DLG_OPT_SND_BACKGROUND_MUTE));
}

// Each switch the page stores comes back on at the next start.
TEST_F(DlgOptSoundTest, SwitchesStoredHereAreRestoredAtTheNextStart) {
  struct Case {
    const char* name;
    int32_t box;
    bool checked;
    uint32_t (*reached)();
    uint32_t value;
  };
  // Background sound is stored by unchecking its box, so its row expects 1 from an unchecked
  // state.
  const Case cases[] = {
      {"hardware", DLG_OPT_SND_HARDWARE, true, SndGetUseHardware, 1},
      {"reverb", DLG_OPT_SND_REVERB, true, SndGetUseEax, 1},
      {"background sound", DLG_OPT_SND_BACKGROUND_MUTE, false, SndGetPrefFlag, 1},
      {"stereo", DLG_OPT_SND_STEREO, true, SndGetDeviceOption, 1},
  };
  // The preferences are not reset between rows, so what one row stores is still there when the
  // next is restored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DlgSndTestDevice(kDlgSndTestVoices, kDlgSndTestReverb, kDlgSndTestClass);
    SndSetUseHardware(1);
    Open();
    Set(c.box, c.checked);
    FrDestroy(page);
    page = 0;
    // Starting the sound system again stands for a new run. The background flag is cleared by
    // hand, so its row does not depend on the value a start leaves.
    Sound().Start();
    SndSetPrefFlag(0);
    // The switch must be off at this point, or the last check could pass without anything being
    // restored.
    ASSERT_NE(c.reached(), c.value);
    ExeClientSettings& s = *UiGetClientSettings();
    // The settings are emptied and then filled only from the stored preferences, so no live switch
    // can leak into the restore.
    s = {};
    s.soundEax = PrGetBool(PR_BOOL_SOUND_EAX);
    s.soundGlobalFocus = PrGetBool(PR_BOOL_SOUND_GLOBAL_FOCUS);
    s.soundHardware3d = PrGetBool(PR_BOOL_SOUND_HARDWARE_3D);
    s.soundOptimizeStereo = PrGetBool(PR_BOOL_SOUND_OPTIMIZE_STEREO);
    UiApplyClientSettings();
    EXPECT_EQ(c.reached(), c.value);
    // Leaves the next row a freshly started sound system.
    Sound().Start();
  }
}

TEST_F(DlgOptSoundTest, MusicPluginStatusShowsACellAndTipPerState) {
  struct Case {
    uint32_t state;
    int32_t cell;  // -1: no icon
    uint32_t tip;
  };
  // Cells do not follow the states: 1, 2 and 3 use cells 1, 3 and 0. Their tips do, as 480 plus
  // the state. State 0 and the unknown state 4 show nothing.
  const Case cases[] = {{0, -1, 0}, {1, 1, 481}, {2, 3, 482}, {3, 0, 483}, {4, -1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    DlgSndTestPluginState() = c.state;
    Open();
    const FrId status = Child(DLG_OPT_SND_PLUGIN);
    const FrId icon = FrGetChild(status, 0);
    // Without an icon the status frame asks for no room, so it leaves no gap in the layout.
    const Vec2 size = FrGetPreferredSize(status, {0, 0});
    if (c.cell < 0) {
      EXPECT_EQ(icon, 0u);
      EXPECT_EQ(size.x, 0.0f);
      EXPECT_EQ(size.y, 0.0f);
      // The rest of the row needs an icon. The page left open here is destroyed by the next Open.
      continue;
    }
    ASSERT_NE(icon, 0u);
    uint32_t cell = 0;
    CtlImageListGetImage(icon, nullptr, &cell);
    EXPECT_EQ(cell, uint32_t(c.cell));
    // The mask takes in all style bits, so a style beyond the expected 640 fails too.
    EXPECT_EQ(FrTestStyle(icon, ~0u), 640u);
    EXPECT_EQ(size.x, 64.0f);
    EXPECT_EQ(size.y, 64.0f);
    EXPECT_EQ(TipShown(icon), Encoded(TextFromId(c.tip)));
  }
}

}  // namespace
