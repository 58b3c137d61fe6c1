// The sound options page: the master and five category volumes, the sound
// quality, the device switches, a reset and the music plug-in's status. The
// page keeps no state of its own: every change goes to the sound system at
// once and to its preference, and a refresh reads both back.
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Texts of the labels (id, text).
struct DlgSndLabel {
  int32_t id;
  uint32_t text;
};
// BuildLayout finds a volume's label by subtracting 1 from its slider's id, so the label ids must
// keep that pairing. Ids 14, 15 and 16 belong to the quality slider: one above it and two at the
// ends of the row between.
constexpr DlgSndLabel kDlgSndLabels[] = {
    {DLG_OPT_SND_HEADER, 1410}, {1, 78870}, {3, 1413},  {5, 1411},  {7, 1412},
    {9, 38705},                 {11, 38706}, {14, 1414}, {15, 50541}, {16, 50542},
};
constexpr uint32_t kDlgSndHeaderStyle = 8;

// The volume sliders: the category each sets (the master when none) and
// the value preference that keeps the slider's value.
constexpr uint32_t kDlgSndMaster = ~0u;
struct DlgSndVolume {
  int32_t slider;
  uint32_t category, pref;
};
// Row order is the order on screen; the category numbers are the sound system's own and do not
// follow it.
constexpr DlgSndVolume kDlgSndVolumes[] = {
    {DLG_OPT_SND_MASTER, kDlgSndMaster, PR_VALUE_VOL_MASTER}, {DLG_OPT_SND_MUSIC, 3, PR_VALUE_VOL_MUSIC},
    {DLG_OPT_SND_BACKGROUND, 0, PR_VALUE_VOL_BACKGROUND},      {DLG_OPT_SND_EFFECT, 1, PR_VALUE_VOL_EFFECT},
    {DLG_OPT_SND_DIALOG, 4, PR_VALUE_VOL_DIALOG},              {DLG_OPT_SND_UI, 2, PR_VALUE_VOL_UI},
};
constexpr int32_t kDlgSndVolumeTop = 100, kDlgSndQualityTop = SND_QUALITY_LEVELS - 1;
// The volume the master slider and its preference show after a reset.
constexpr uint32_t kDlgSndResetMaster = 100;

// Check boxes: their captions.
constexpr uint32_t kDlgSndCheckStyle = 0x8300;
struct DlgSndCheck {
  int32_t id;
  uint32_t text;
};
// The layout places these one by one by id, so this order decides creation only.
constexpr DlgSndCheck kDlgSndChecks[] = {{DLG_OPT_SND_BACKGROUND_MUTE, 50543},
                                         {DLG_OPT_SND_STEREO, 83476},
                                         {DLG_OPT_SND_HARDWARE, 38707},
                                         {DLG_OPT_SND_REVERB, 38708}};

// The device-class text: the device's speaker answer 1 to 4 picks one of
// four, anything else the first.
constexpr uint32_t kDlgSndDeviceText = 83470, kDlgSndClassUnknown = 83471, kDlgSndClassFirst = 83472;
constexpr uint32_t kDlgSndClassCount = 4;
constexpr uint32_t kDlgSndResetText = 22;

// Code 7 means "moved" from a slider and "checked" from a check box, so a code can be read only
// together with the id of the child that sent it.
constexpr uint32_t kDlgSndNotifyClicked = 6, kDlgSndNotifySlider = 7, kDlgSndNotifyChecked = 7,
                   kDlgSndNotifyUnchecked = 8;
constexpr uint32_t kDlgSndStatusLayer = 1;
constexpr float kDlgSndReverbIndent = 20;

// Rounds to the nearest whole percent, because a gain made by multiplying by 0.01 may come back
// slightly low. Slider position 37 goes out as about 0.37 and returns as 37, where cutting off the
// fraction could give 36.
uint32_t DlgSndPercent(float gain) { return uint32_t(std::lround(gain * 100.0f)); }

// Adds no fields of its own. OnCreate and Reset both end in Refresh, and OnChild carries single
// changes outward.
class DlgOptSoundPage : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum);
  void BuildLayout(CLayout* l) override;
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void SetChecked(int32_t id, bool checked) { CtlSendMsg71(Child(id), checked ? 1 : 0); }
  void Refresh();
  void Reset();
  void OnChild(const FrNotifyRec* note);
};

// Creates the children with their ranges and captions as creation parameters, then calls Refresh,
// which needs the controls to exist.
void DlgOptSoundPage::OnCreate(uintptr_t) {
  for (const DlgSndLabel& label : kDlgSndLabels) {
    const FrId text = FrCreate(frameId, 0, label.id, CtlTextProc, 0, nullptr);
    CtlTextSetText(text, TextFromId(label.text));
  }
  FrSetTextStyle(Child(DLG_OPT_SND_HEADER), kDlgSndHeaderStyle);
  FrCreate(frameId, 0, DLG_OPT_SND_DEVICE_CLASS, CtlTextProc, 0, nullptr);
  // One range record serves all the volume sliders; the quality slider has its own below, as its
  // top is the last quality level.
  CtlSliderRange volume = {0, kDlgSndVolumeTop};
  for (const DlgSndVolume& v : kDlgSndVolumes)
    FrCreate(frameId, 0, v.slider, UiCtlSliderSkinProc, reinterpret_cast<uintptr_t>(&volume), nullptr);
  CtlSliderRange quality = {0, kDlgSndQualityTop};
  FrCreate(frameId, 0, DLG_OPT_SND_QUALITY, UiCtlSliderSkinProc, reinterpret_cast<uintptr_t>(&quality), nullptr);
  for (const DlgSndCheck& check : kDlgSndChecks)
    FrCreate(frameId, kDlgSndCheckStyle, check.id, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(check.text)),
             nullptr);
  FrCreate(frameId, 0, DLG_OPT_SND_RESET, UiCtlBtnProc, reinterpret_cast<uintptr_t>(TextFromId(kDlgSndResetText)),
           nullptr);
  FrCreate(frameId, 0, DLG_OPT_SND_PLUGIN, UiMusicPluginStatusProc, 0, u"MusicPluginStatus");
  FrSetLayer(Child(DLG_OPT_SND_PLUGIN), kDlgSndStatusLayer);
  Refresh();
}

// Stacks the children in one column, working from ids alone.
void DlgOptSoundPage::BuildLayout(CLayout* l) {
  // Spacing is half a line of text, so it follows the font: a line height of 16 gives gaps of 8.
  const float gap = FrGetLineHeight(frameId) * 0.5f;
  auto row = [l](int32_t id) { CtlLayoutAddFrame(l, id, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1); };
  auto space = [l, gap] { CtlLayoutAddSpace(l, gap, CTL_ALIGN_LEFT, CTL_ALIGN_TOP); };
  CtlLayoutBeginColumn(l, CTL_ALIGN_NONE, CTL_ALIGN_NONE, 0);
  row(DLG_OPT_SND_HEADER);
  space();
  for (const DlgSndVolume& v : kDlgSndVolumes) {
    // The label sits directly above its slider and has the id just below it.
    row(v.slider - 1);
    row(v.slider);
    space();
  }
  row(DLG_OPT_SND_BACKGROUND_MUTE);
  space();
  row(14);
  // Puts two labels at the left and right ends of one row, just above the quality slider.
  CtlLayoutBeginRow(l, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1);
  CtlLayoutAddFrame(l, 15, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  CtlLayoutAddFrame(l, 16, CTL_ALIGN_RIGHT, CTL_ALIGN_TOP, 1);
  CtlLayoutEndGroup(l);
  row(DLG_OPT_SND_QUALITY);
  space();
  row(DLG_OPT_SND_HARDWARE);
  CtlLayoutBeginRow(l, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1);
  // The indent sets reverb under the hardware switch on which it depends.
  CtlLayoutAddSpace(l, kDlgSndReverbIndent, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
  CtlLayoutAddFrame(l, DLG_OPT_SND_REVERB, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1);
  CtlLayoutEndGroup(l);
  space();
  row(DLG_OPT_SND_STEREO);
  space();
  row(DLG_OPT_SND_DEVICE_CLASS);
  CtlLayoutAddFrame(l, DLG_OPT_SND_RESET, CTL_ALIGN_HCENTRE, CTL_ALIGN_TOP, 1);
  CtlLayoutAddFrame(l, DLG_OPT_SND_PLUGIN, CTL_ALIGN_HCENTRE, CTL_ALIGN_TOP, 1);
  CtlLayoutEndGroup(l);
}

// Brings the controls into line with the sound system, including which of them are enabled.
void DlgOptSoundPage::Refresh() {
  for (const DlgSndVolume& v : kDlgSndVolumes) {
    const uint32_t value =
        v.category == kDlgSndMaster ? PrGetValue(PR_VALUE_VOL_MASTER) : DlgSndPercent(SndGetCategoryVolume(v.category));
    // Gains above full are shown as full: 1.2 becomes 120 and is cut to 100.
    CtlSendMsg71(Child(v.slider), uintptr_t(std::min<uint32_t>(value, kDlgSndVolumeTop)));
  }
  // The box is the inverse of the flag: it is ticked when the flag is clear. OnChild inverts it
  // again when storing.
  SetChecked(DLG_OPT_SND_BACKGROUND_MUTE, !SndGetPrefFlag());
  CtlSendMsg71(Child(DLG_OPT_SND_QUALITY), uintptr_t(SndGetQuality()));
  const bool manyVoices = SndDeviceHasManyVoices() != 0;
  const bool hardware = SndGetUseHardware() != 0;
  FrEnable(Child(DLG_OPT_SND_HARDWARE), manyVoices);
  // The tick needs both the setting and a device with many voices, so a stored setting the device
  // cannot use shows as off.
  SetChecked(DLG_OPT_SND_HARDWARE, hardware && manyVoices);
  // Reverb can be changed only while hardware sound is on and the device reports the capability.
  FrEnable(Child(DLG_OPT_SND_REVERB), hardware && SndDeviceCapFlag());
  SetChecked(DLG_OPT_SND_REVERB, hardware && SndGetUseEax());
  const bool option = SndGetDeviceOption() != 0;
  FrEnable(Child(DLG_OPT_SND_STEREO), option);
  SetChecked(DLG_OPT_SND_STEREO, option);
  const uint32_t cls = SndDeviceCapValue();
  // Answer 1 gives text 83472 and answer 4 gives 83475; 0 or 5 falls outside the range and gives
  // 83471.
  const uint32_t clsText = cls >= 1 && cls <= kDlgSndClassCount ? kDlgSndClassFirst + cls - 1 : kDlgSndClassUnknown;
  CtlTextSetText(Child(DLG_OPT_SND_DEVICE_CLASS), TextFormatId(kDlgSndDeviceText, 10, TextFromId(clsText), 0));
}

// The sound system's defaults, and the master volume back to full so that
// what plays agrees with the slider and the stored value.
void DlgOptSoundPage::Reset() {
  // Must come first: the preferences below are filled by reading the sound system back, so they
  // take on its defaults.
  SndResetOptions();
  SndSetMasterVolume(float(kDlgSndResetMaster) * 0.01f);
  PrSetBool(PR_BOOL_SOUND_OPTIMIZE_STEREO, SndGetDeviceOption());
  PrSetBool(PR_BOOL_SOUND_HARDWARE_3D, SndGetUseHardware());
  PrSetBool(PR_BOOL_SOUND_EAX, SndGetUseEax());
  PrSetBool(PR_BOOL_SOUND_GLOBAL_FOCUS, SndGetPrefFlag());
  PrSetValue(PR_VALUE_VOL_MASTER, kDlgSndResetMaster);
  for (const DlgSndVolume& v : kDlgSndVolumes)
    if (v.category != kDlgSndMaster) PrSetValue(v.pref, DlgSndPercent(SndGetCategoryVolume(v.category)));
  PrSetValue(PR_VALUE_SOUND_QUALITY, uint32_t(SndGetQuality()));
  Refresh();
}

// Volume sliders are looked up in the table first, and a match returns before the switch. Each
// accepted change goes to the sound system and then to its preference.
void DlgOptSoundPage::OnChild(const FrNotifyRec* note) {
  const uint32_t code = note->code;
  for (const DlgSndVolume& v : kDlgSndVolumes) {
    if (note->childId != v.slider) continue;
    if (code != kDlgSndNotifySlider) return;
    // The notification carries the slider's position; it is clamped before being used as a gain,
    // so 75 becomes 0.75 and nothing above 1.0 is passed on.
    const int32_t value = std::clamp(int32_t(intptr_t(note->p1)), 0, kDlgSndVolumeTop);
    const float gain = float(value) * 0.01f;
    if (v.category == kDlgSndMaster) SndSetMasterVolume(gain);
    else SndSetCategoryVolume(v.category, gain);
    // The preference keeps the whole percent, not the gain, matching what Reset stores.
    PrSetValue(v.pref, uint32_t(value));
    return;
  }
  const bool checked = code == kDlgSndNotifyChecked;
  // Tells a change of the tick from other notifications, which the check box cases ignore.
  const bool box = checked || code == kDlgSndNotifyUnchecked;
  switch (note->childId) {
    case DLG_OPT_SND_QUALITY: {
      if (code != kDlgSndNotifySlider) break;
      const int32_t level = std::clamp(int32_t(intptr_t(note->p1)), 0, kDlgSndQualityTop);
      SndSetQuality(level);
      PrSetValue(PR_VALUE_SOUND_QUALITY, uint32_t(level));
      break;
    }
    case DLG_OPT_SND_BACKGROUND_MUTE:
      if (!box) break;
      // Ticking the mute box clears the flag, and the preference stores the flag's sense, not the
      // box's.
      SndSetPrefFlag(checked ? 0 : 1);
      PrSetBool(PR_BOOL_SOUND_GLOBAL_FOCUS, checked ? 0 : 1);
      break;
    case DLG_OPT_SND_STEREO:
      if (!box) break;
      SndSetDeviceOption(checked);
      PrSetBool(PR_BOOL_SOUND_OPTIMIZE_STEREO, checked);
      break;
    case DLG_OPT_SND_HARDWARE:
      if (!box) break;
      if (checked) {
        // Follows the rule in Refresh: without the device's capability, reverb stays disabled even
        // with hardware sound on.
        if (SndDeviceCapFlag()) FrEnable(Child(DLG_OPT_SND_REVERB), 1);
      } else {
        // Reverb needs hardware sound; its own switch and preference stay.
        FrEnable(Child(DLG_OPT_SND_REVERB), 0);
        SetChecked(DLG_OPT_SND_REVERB, false);
      }
      SndSetUseHardware(checked);
      PrSetBool(PR_BOOL_SOUND_HARDWARE_3D, checked);
      break;
    case DLG_OPT_SND_REVERB:
      if (!box) break;
      SndSetUseEax(checked);
      PrSetBool(PR_BOOL_SOUND_EAX, checked);
      break;
    case DLG_OPT_SND_RESET:
      if (code == kDlgSndNotifyClicked) Reset();
      break;
    default:
      break;
  }
}

// Handles sizing and passes child notifications to OnChild; other messages are answered with 0.
uint32_t DlgOptSoundPage::OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case FR_MSG_SIZE_CHANGED: {
      const float* sized = reinterpret_cast<const float*>(p1);
      const FrRect client = {0, 0, sized[0], sized[1]};
      CtlLayoutApply(&layout, &client);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      PtSizeFromLayout(this, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    case FR_MSG_CHILD_NOTIFY:
      OnChild(reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    default:
      return 0;
  }
}

// ---- The music plug-in's status ------------------------------------------------------------

// The plug-in's states and what each shows (cell, tooltip); others show nothing.
struct DlgSndPluginLook {
  uint32_t state, cell, tip;
};
// States missing from this table, such as 0, create no icon.
constexpr DlgSndPluginLook kDlgSndPluginLooks[] = {{1, 1, 481}, {2, 3, 482}, {3, 0, 483}};
constexpr uint32_t kDlgSndPluginArt = UI_ART_MUSIC_PLUGIN_STATUS, kDlgSndPluginCell = 64, kDlgSndPluginCells = 4;
constexpr uint32_t kDlgSndPluginIconStyle = 640;

// A small control holding at most one icon, child 0. OnAttach decides whether it exists, and
// OnPreferredSize uses its presence to work out the space needed.
class UiMusicPluginStatus : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // The state is read here, on attaching, and nowhere else in the control, so the icon shows the
    // state of that moment.
    const uint32_t state = SndGetMusicPluginState();
    for (const DlgSndPluginLook& look : kDlgSndPluginLooks) {
      if (look.state != state) continue;
      const HFrameImageList cells =
          UiCtlLoadArtCells(kDlgSndPluginArt, kDlgSndPluginCell, kDlgSndPluginCell, kDlgSndPluginCells);
      CtlPairRec pair = {reinterpret_cast<uintptr_t>(cells), look.cell};
      const FrId icon = FrCreate(frameId, kDlgSndPluginIconStyle, 0, CtlImageListProc,
                                 reinterpret_cast<uintptr_t>(&pair), nullptr);
      // Gives up this function's own handle to the cells. It has to follow FrCreate, which is
      // passed that handle through the pair.
      HandleClose(cells);
      FrSetMouseMask(icon, FrMaskHover, 0);
      const wchar* tip = TextFromId(look.tip);
      // The length is given in bytes, not characters: a tip of 20 two-byte characters gives 40.
      FrSetTooltip(icon, 0, UiTipStaticProc, tip, uint32_t((TextTermOf(tip) - tip) * sizeof(wchar)));
      return;
    }
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const FrId icon = FrGetChild(frameId, 0);
    Vec2 size = {0, 0};
    // Without an icon the answer stays 0 by 0, so the control asks for no room on the page.
    if (icon) size = FrGetPreferredSize(icon, {rec->availWidth, rec->availHeight});
    *rec->answer = size;
  }
};

}  // namespace

uint32_t DlgOptSoundProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<DlgOptSoundPage>::Proc(msg, p1, p2);
}

uint32_t UiMusicPluginStatusProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiMusicPluginStatus>(msg, p1, p2);
}
