// The advanced graphics panel of the graphics page: each detail setting the
// page's quality slider sets in one go, plus the frame-rate limit, gamma,
// vertical sync and the level-of-detail switch. Every change is applied at
// once and written to the preferences; auto-detect fills in what the
// preferences recommend for the device.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiNeighbourApi.h"
#include "Ui/UiStartApi.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Drives the panel from static tables: OnCreate makes the child controls from them and BuildLayout
// places them. Values travel two ways. Refresh reads the device, the map and the preferences into
// the controls, while Apply reads the controls and writes the values back out. OnMsg turns a
// control's notification into a call to Apply, and AutoDetect fills the controls itself before
// calling it. Shader, texture, vertical sync and gamma are written only when their bit in the
// shared dirty mask is set, so that bit must be raised before Apply runs.
constexpr uint32_t kDlgAdvModeFull = 0, kDlgAdvModeWindowed = 2;
constexpr uint32_t kDlgAdvOptGamma = 4, kDlgAdvOptShader = 9, kDlgAdvOptFiltering = 12, kDlgAdvOptTexture = 13,
                   kDlgAdvOptVsync = 15;
// Setting numbers for MapGetSetting and MapSetSetting, a separate numbering from the device
// options above.
constexpr uint32_t kDlgAdvMapReflection = 1, kDlgAdvMapTerrain = 2, kDlgAdvMapNoLod = 3;

// Settings written only when their control changed.
constexpr uint32_t kDlgAdvDirtyGamma = 1, kDlgAdvDirtyShader = 2, kDlgAdvDirtyTexture = 4, kDlgAdvDirtyVsync = 8,
                   kDlgAdvDirtyAll = 15;

// Notification codes from the children: a label was placed, a drop list changed, the slider moved.
// Apply also sends the "changed" code on to the parent page.
constexpr uint32_t kDlgAdvNotifyPlaced = 4, kDlgAdvNotifyChanged = 6, kDlgAdvNotifySlider = 7;
constexpr uint32_t kDlgAdvRelayoutTimer = 0;
constexpr uint32_t kDlgAdvLabelColour = 0xFFFFEAB8;
constexpr uint32_t kDlgAdvHeaderText = 1366, kDlgAdvHeaderStyle = 8;
constexpr uint32_t kDlgAdvInterfaceText = 1370, kDlgAdvInterfaceParam = 1372, kDlgAdvInterfaceBackEnd = 1;
constexpr uint32_t kDlgAdvAutoDetectText = 1367, kDlgAdvAutoDetectStyle = 0x220000;
// The slider's 1000 steps cover a gamma span of 3.0, so one step is 0.003.
constexpr int32_t kDlgAdvGammaTop = 1000;
constexpr float kDlgAdvGap = 3, kDlgAdvPadding = 5, kDlgAdvLabelExtra = 25, kDlgAdvLabelMost = 300;
constexpr int32_t kDlgAdvFpsTop = 3;

// The value, not the position in the list, is what Select looks for and Value returns, so entries
// can be reordered without changing what is stored.
struct DlgAdvItem {
  uint32_t text, value;
};
// One label and control pair. A row whose items pointer is null gets a slider instead of a drop
// list.
struct DlgAdvRow {
  int32_t label;
  const wchar* labelName;
  int32_t control;
  const wchar* controlName;
  uint32_t text;
  const DlgAdvItem* items;
  uint32_t itemCount;
};
// The lowest value here is 1, which is why Refresh clamps the terrain setting from below and Apply
// falls back to 1.
constexpr DlgAdvItem kDlgAdvTerrainItems[] = {{1389, 1}, {1390, 2}, {1391, 3}};
constexpr DlgAdvItem kDlgAdvReflectionItems[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// Values run against the list order: the first entry stores 2 and the last stores 0.
constexpr DlgAdvItem kDlgAdvTextureItems[] = {{1407, 2}, {1408, 1}, {1409, 0}};
constexpr DlgAdvItem kDlgAdvShadowItems[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}, {100274, 4}};
constexpr DlgAdvItem kDlgAdvShaderItems[] = {{44169, 1}, {44170, 2}, {44171, 3}};
// The highest value must agree with kDlgAdvFpsTop, to which Refresh clamps the stored preference.
constexpr DlgAdvItem kDlgAdvFpsItems[] = {{1360, 0}, {78866, 1}, {78867, 2}, {78868, 3}};
// Row order is screen order. The label ids 1 to 7 are also used by OnMsg, which picks out label
// notifications by their being below DLG_OPT_ADV_TERRAIN.
const DlgAdvRow kDlgAdvRows[] = {
    {1, u"TxtTerrainQlty", DLG_OPT_ADV_TERRAIN, u"CboTerrainQlty", 1388, kDlgAdvTerrainItems,
     uint32_t(std::size(kDlgAdvTerrainItems))},
    {2, u"TxtReflectQlty", DLG_OPT_ADV_REFLECTION, u"CboReflectQlty", 1383, kDlgAdvReflectionItems,
     uint32_t(std::size(kDlgAdvReflectionItems))},
    {3, u"TxtTextureQlty", DLG_OPT_ADV_TEXTURE, u"CboTextureQlty", 1406, kDlgAdvTextureItems,
     uint32_t(std::size(kDlgAdvTextureItems))},
    {4, u"TxtShadowQlty", DLG_OPT_ADV_SHADOW, u"CboShadowQlty", 1400, kDlgAdvShadowItems,
     uint32_t(std::size(kDlgAdvShadowItems))},
    {5, u"TxtShaderQlty", DLG_OPT_ADV_SHADER, u"CboShaderQlty", 44168, kDlgAdvShaderItems,
     uint32_t(std::size(kDlgAdvShaderItems))},
    {6, u"TxtFps", DLG_OPT_ADV_FPS, u"CboFpsLimit", 78865, kDlgAdvFpsItems, uint32_t(std::size(kDlgAdvFpsItems))},
    {7, u"TxtGamma", DLG_OPT_ADV_GAMMA, u"SliderGamma", 1368, nullptr, 0},
};

struct DlgAdvCheck {
  int32_t id;
  const wchar* name;
  uint32_t text;
};
// Creation order only; the order on screen comes from kDlgAdvCheckOrder. A new check box needs an
// entry in both, or it is created but never placed.
const DlgAdvCheck kDlgAdvChecks[] = {
    {DLG_OPT_ADV_FILTERING, u"ChkForceFiltering", 73189}, {DLG_OPT_ADV_POST_PROCESS, u"ChkPostProcess", 1365},
    {DLG_OPT_ADV_VSYNC, u"ChkVsync", 1369},          {DLG_OPT_ADV_PLAYER_RESOLUTION, u"ChkPlayerResolution", 94122},
    {DLG_OPT_ADV_NO_LOD, u"ChkNoLod", 78869},
};
constexpr int32_t kDlgAdvCheckOrder[] = {DLG_OPT_ADV_VSYNC, DLG_OPT_ADV_POST_PROCESS, DLG_OPT_ADV_FILTERING,
                                         DLG_OPT_ADV_NO_LOD, DLG_OPT_ADV_PLAYER_RESOLUTION};

HGrDevice DlgAdvDevice() { return FrGetDevice(); }

// Gamma in device option 4 is 16.16 fixed point, 0 meaning 1.0; the slider
// runs 0 to 1000 over gamma 0.5 to 3.5.
int32_t DlgAdvGammaToSlider(uint32_t fixed) {
  // An option of 0 becomes gamma 1.0, giving 0.5 / 3.0 * 1000 = 166.7, which rounds up to slider
  // position 167. Gammas outside 0.5 to 3.5 end at 0 or 1000. The cast before the clamp cannot
  // overflow, since a 32-bit 16.16 value stays below 65536 and so below about 21.9 million steps.
  const double gamma = fixed ? double(fixed) / 65536.0 : 1.0;
  return std::clamp(int32_t(std::ceil((gamma - 0.5) / 3.0 * 1000.0)), 0, kDlgAdvGammaTop);
}
uint32_t DlgAdvSliderToGamma(int32_t v) { return uint32_t(std::floor((3.0 * v / 1000.0 + 0.5) * 65536.0)); }

class DlgOptGrAdvancedPanel : public CtlWindow {
 public:
  void OnCreate(uintptr_t datum);
  void BuildLayout(CLayout* l) override;
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  bool Checked(int32_t id) const {
    // Starts at 0, so a query that leaves the variable alone counts as unchecked.
    uint32_t checked = 0;
    FrSendMsg(Child(id), 72, 0, reinterpret_cast<uintptr_t>(&checked));
    return checked != 0;
  }
  void Check(int32_t id, bool on) { FrSendMsg(Child(id), 71, on ? 1 : 0, 0); }
  bool Select(int32_t list, uint32_t value) { return DlgOptSelectValue(Child(list), value); }
  // The selected item's value, or `fallback` while none is selected.
  uint32_t Value(int32_t list, uint32_t fallback) const {
    // A negative selection means nothing is selected; the fallback keeps that index from reaching
    // the item data call.
    const int32_t item = CtlDropListGetSelection(Child(list));
    return item < 0 ? fallback : CtlDropListGetItemData(Child(list), item);
  }
  int32_t Gamma() const {
    // Preset to the slider position AutoDetect uses, so an unanswered query yields that position.
    // The slider takes the address in the first argument, whereas the check box query in Checked
    // passes it in the second.
    int32_t value = DLG_OPT_ADV_GAMMA_ONE;
    FrSendMsg(Child(DLG_OPT_ADV_GAMMA), 72, reinterpret_cast<uintptr_t>(&value), 0);
    return value;
  }
  void Refresh();
  void Apply();
  void AutoDetect();
  void Relayout();

  // Set once in OnCreate. It gates the check box in Refresh and AutoDetect, and in Apply both the
  // switching and the preference.
  bool postProcessAvailable = false;
  // Mask of kDlgAdvDirty bits, raised by OnMsg and AutoDetect and cleared at the end of Apply.
  uint32_t dirty = 0;
  // True from the moment the zero-delay timer is armed until Relayout has finished.
  bool relayoutPending = false;
};

// Creates the children first and fills in their values last, through Refresh, because Refresh
// addresses each control by its child id.
void DlgOptGrAdvancedPanel::OnCreate(uintptr_t) {
  // Capability, not readiness: a panel that followed readiness could never
  // turn post-processing on again once it is off.
  postProcessAvailable = PostProcDeviceCapable();
  const FrId header = FrCreate(frameId, 0, DLG_OPT_ADV_HEADER, CtlTextProc, 0, u"TxtHeader");
  CtlTextSetText(header, TextFromId(kDlgAdvHeaderText));
  FrSetTextStyle(header, kDlgAdvHeaderStyle);
  for (const DlgAdvRow& row : kDlgAdvRows) {
    const FrId label = FrCreate(frameId, 0, row.label, CtlTextProc, 0, row.labelName);
    CtlTextSetText(label, TextFromId(row.text));
    CtlSendMsg74(label, kDlgAdvLabelColour);
    if (!row.items) {
      const FrId slider = FrCreate(frameId, 0, row.control, UiCtlSliderSkinProc, 0, row.controlName);
      CtlSliderRange range = {0, kDlgAdvGammaTop};
      CtlSendMsg(slider, 70, reinterpret_cast<uintptr_t>(&range));
      continue;
    }
    const FrId list = FrCreate(frameId, 0, row.control, UiCtlDropListProc, 0, row.controlName);
    for (uint32_t i = 0; i < row.itemCount; ++i)
      CtlDropListAddItem(list, TextFromId(row.items[i].text), row.items[i].value);
  }
  for (const DlgAdvCheck& check : kDlgAdvChecks)
    FrCreate(frameId, CTL_BTN_STYLE_CHECKBOX, check.id, UiCtlBtnProc,
             reinterpret_cast<uintptr_t>(TextFromId(check.text)), check.name);
  FrCreate(frameId, kDlgAdvAutoDetectStyle, DLG_OPT_ADV_AUTO_DETECT, UiCtlBtnProc,
           reinterpret_cast<uintptr_t>(TextFromId(kDlgAdvAutoDetectText)), u"BtnAutoDetect");
  // This text exists with one back end only, so BuildLayout has to test for the child before
  // placing it.
  if (GrDeviceGetBackEndKind() == kDlgAdvInterfaceBackEnd) {
    const FrId text = FrCreate(frameId, 0, DLG_OPT_ADV_INTERFACE, UiCtlTextStyledProc, 0, u"TxtInterface");
    CtlTextSetText(text, TextFormatId(kDlgAdvInterfaceText, 10, TextFromId(kDlgAdvInterfaceParam), 0));
  }
  // The frame-rate switch on the command line overrides the list.
  FrEnable(Child(DLG_OPT_ADV_FPS), ParamGetNumber(PARAM_FPS) == 0);
  // Without this registration the panel would not hear of a font change, and the label column
  // would keep a width measured in the old font.
  FrListen(frameId, FR_BCAST_FONT_SET);
  Refresh();
}

// Adds a header, the table's rows, the check boxes and the button to a layout that must be empty
// beforehand; Relayout clears it before calling here.
void DlgOptGrAdvancedPanel::BuildLayout(CLayout* l) {
  // The label column is as wide as the widest label plus 25, up to 300: a widest label of 140
  // gives 165, while 290 gives 315 and is cut to 300. All the rows share this width, which lines
  // their controls up.
  float labelWidth = 0;
  for (const DlgAdvRow& row : kDlgAdvRows)
    if (const FrId label = Child(row.label)) labelWidth = std::max(labelWidth, FrGetPreferredSize(label, {0, 0}).x);
  labelWidth = std::min(labelWidth + kDlgAdvLabelExtra, kDlgAdvLabelMost);

  CtlLayoutBeginColumn(l, CTL_ALIGN_NONE, CTL_ALIGN_NONE, 0);
  CtlLayoutAddFrame(l, DLG_OPT_ADV_HEADER, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  CtlLayoutAddSpace(l, kDlgAdvGap, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
  CtlLayoutBeginColumn(l, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1)
      ->SetMargins(kDlgAdvPadding, kDlgAdvPadding, kDlgAdvPadding, kDlgAdvPadding);
  for (const DlgAdvRow& row : kDlgAdvRows) {
    CtlLayoutBeginRow(l, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1);
    CtlLayoutBeginColumn(l, CTL_ALIGN_LEFT, CTL_ALIGN_VCENTRE, 1)->SetSize(labelWidth, 0, CTL_SIZE_AT_LEAST);
    CtlLayoutAddFrame(l, row.label, CTL_ALIGN_LEFT, CTL_ALIGN_VCENTRE, 1);
    CtlLayoutEndGroup(l);
    CtlLayoutAddFrame(l, row.control, CTL_ALIGN_HFILL, CTL_ALIGN_VCENTRE, 1);
    CtlLayoutEndGroup(l);
  }
  CtlLayoutEndGroup(l);
  for (int32_t id : kDlgAdvCheckOrder) {
    CtlLayoutAddSpace(l, kDlgAdvGap, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
    CtlLayoutAddFrame(l, id, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  }
  CtlLayoutAddSpace(l, kDlgAdvGap, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
  CtlLayoutAddFrame(l, DLG_OPT_ADV_AUTO_DETECT, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  if (Child(DLG_OPT_ADV_INTERFACE)) {
    CtlLayoutAddSpace(l, kDlgAdvGap, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
    CtlLayoutAddFrame(l, DLG_OPT_ADV_INTERFACE, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1);
  }
  CtlLayoutEndGroup(l);
}

// Values are clamped to what each list offers, so that Select has a matching item to find. Device
// options come from the current mode, except gamma, which is read from mode 0 whatever the mode
// is.
void DlgOptGrAdvancedPanel::Refresh() {
  const HGrDevice device = DlgAdvDevice();
  const uint32_t mode = GrDeviceGetMode(device);
  Select(DLG_OPT_ADV_FPS, uint32_t(std::clamp(PrGetOption(PR_OPTION_FPS_LIMIT), 0, kDlgAdvFpsTop)));
  Select(DLG_OPT_ADV_SHADER, std::clamp(GrDeviceGetModeOption(device, mode, kDlgAdvOptShader), 1u, 3u));
  Select(DLG_OPT_ADV_SHADOW, std::min(UiAgentsGetShadowMode(), 4u));
  // The terrain's whole range is 0 to 4; the list offers 1 to 3.
  Select(DLG_OPT_ADV_TERRAIN, uint32_t(std::clamp(MapGetSetting(kDlgAdvMapTerrain), 1, 3)));
  Select(DLG_OPT_ADV_REFLECTION, uint32_t(std::clamp(MapGetSetting(kDlgAdvMapReflection), 0, 3)));
  Select(DLG_OPT_ADV_TEXTURE, std::min(GrDeviceGetModeOption(device, mode, kDlgAdvOptTexture), 2u));
  Check(DLG_OPT_ADV_FILTERING, GrDeviceGetModeOption(device, mode, kDlgAdvOptFiltering) != 0);
  // The tick shows whether post-processing is running now, while the enabled state below depends
  // on the device's capability alone.
  Check(DLG_OPT_ADV_POST_PROCESS, postProcessAvailable && PostProcIsReady());
  FrEnable(Child(DLG_OPT_ADV_POST_PROCESS), postProcessAvailable);
  Check(DLG_OPT_ADV_PLAYER_RESOLUTION, PrGetBool(PR_BOOL_PLAYER_RESOLUTION) != 0);
  CtlSendMsg71(Child(DLG_OPT_ADV_GAMMA),
               uintptr_t(DlgAdvGammaToSlider(GrDeviceGetModeOption(device, kDlgAdvModeFull, kDlgAdvOptGamma))));
  Check(DLG_OPT_ADV_VSYNC, GrDeviceGetModeOption(device, mode, kDlgAdvOptVsync) != 0);
  Check(DLG_OPT_ADV_NO_LOD, PrGetBool(PR_BOOL_NO_LOD) != 0);
}

// Reads the controls and pushes their values to the running systems and the preferences together.
// The settings without a dirty bit are written again on each call, whichever control caused it.
void DlgOptGrAdvancedPanel::Apply() {
  const HGrDevice device = DlgAdvDevice();
  const uint32_t fps = Value(DLG_OPT_ADV_FPS, 0);
  PrSetOption(PR_OPTION_FPS_LIMIT, int32_t(fps));
  // The call is not given the list's choice, so the preference is stored first.
  UiSetFrameRateLimit(0);
  // The dirty bits keep a change elsewhere from writing a rounded or clamped control value back.
  // An untouched gamma of exactly 1.0, for example, shows as position 167 and would otherwise be
  // stored as 65601 instead of 65536.
  if (dirty & kDlgAdvDirtyShader) {
    const uint32_t shader = Value(DLG_OPT_ADV_SHADER, 1);
    // Both modes get the value, because Refresh reads whichever one is current and the setting
    // should not differ after a switch between them.
    for (uint32_t mode : {kDlgAdvModeWindowed, kDlgAdvModeFull}) GrDeviceSetOption(device, mode, kDlgAdvOptShader, shader);
    PrSetOption(PR_OPTION_SHADER_QUALITY, int32_t(shader));
  }
  // With nothing selected the present shadow mode is the fallback, so it is simply set again.
  const uint32_t shadow = Value(DLG_OPT_ADV_SHADOW, UiAgentsGetShadowMode());
  UiAgentsSetShadowMode(0, shadow);
  PrSetOption(PR_OPTION_SHADOW_QUALITY, int32_t(shadow));
  const uint32_t terrain = Value(DLG_OPT_ADV_TERRAIN, 1);
  MapSetSetting(kDlgAdvMapTerrain, int32_t(terrain));
  PrSetOption(PR_OPTION_TERRAIN_QUALITY, int32_t(terrain));
  const uint32_t reflection = Value(DLG_OPT_ADV_REFLECTION, 0);
  MapSetSetting(kDlgAdvMapReflection, int32_t(reflection));
  PrSetOption(PR_OPTION_REFLECTIONS, int32_t(reflection));
  const bool noLod = Checked(DLG_OPT_ADV_NO_LOD);
  MapSetSetting(kDlgAdvMapNoLod, noLod ? 1 : 0);
  PrSetBool(PR_BOOL_NO_LOD, noLod);
  if (dirty & kDlgAdvDirtyTexture) {
    const uint32_t texture = Value(DLG_OPT_ADV_TEXTURE, 0);
    for (uint32_t mode : {kDlgAdvModeWindowed, kDlgAdvModeFull})
      GrDeviceSetOption(device, mode, kDlgAdvOptTexture, texture);
    PrSetValue(PR_VALUE_TEXTURE_LOD, texture);
  }
  const uint32_t filtering = Checked(DLG_OPT_ADV_FILTERING) ? 1 : 0;
  for (uint32_t mode : {kDlgAdvModeWindowed, kDlgAdvModeFull})
    GrDeviceSetOption(device, mode, kDlgAdvOptFiltering, filtering);
  PrSetValue(PR_VALUE_TEX_FILTER_MODE, filtering);
  // On a device that cannot do post-processing the box is disabled and unticked; skipping the
  // block leaves the stored preference as it was.
  if (postProcessAvailable) {
    const bool on = Checked(DLG_OPT_ADV_POST_PROCESS);
    if (!on) PostProcShutdown();
    else if (!PostProcIsReady()) PostProcInit();
    PrSetBool(PR_BOOL_POST_PROCESS, on);
  }
  // Comes after the terrain, reflection and level-of-detail values have been written to the map
  // and the preferences.
  MapApplyTerrainPrefs();
  if (dirty & kDlgAdvDirtyVsync) {
    const bool vsync = Checked(DLG_OPT_ADV_VSYNC);
    for (uint32_t mode : {kDlgAdvModeFull, kDlgAdvModeWindowed})
      GrDeviceSetOption(device, mode, kDlgAdvOptVsync, vsync ? 1 : 0);
    PrSetBool(PR_BOOL_VERTICAL_SYNC, vsync);
  }
  if (dirty & kDlgAdvDirtyGamma) {
    const uint32_t gamma = DlgAdvSliderToGamma(Gamma());
    for (uint32_t mode : {kDlgAdvModeFull, kDlgAdvModeWindowed}) GrDeviceSetOption(device, mode, kDlgAdvOptGamma, gamma);
    PrSetValue(PR_VALUE_FULLSCREEN_GAMMA, gamma);
  }
  PrSetBool(PR_BOOL_PLAYER_RESOLUTION, Checked(DLG_OPT_ADV_PLAYER_RESOLUTION));
  // The parent is told only after the settings above have been written.
  FrNotifyParent(frameId, kDlgAdvNotifyChanged, 0, 0);
  dirty = 0;
}

// Sets the controls and lets Apply do the writing, so detected values take the same path as the
// player's own. The frame-rate and shader lists keep their selection.
void DlgOptGrAdvancedPanel::AutoDetect() {
  uint32_t recommended[PR_DEVICE_DEFAULT_COUNT] = {};
  PrGetRecommendedGraphics(true, recommended);
  Select(DLG_OPT_ADV_SHADOW, recommended[PR_DEVICE_SHADOW_QUALITY]);
  Select(DLG_OPT_ADV_TERRAIN, recommended[PR_DEVICE_TERRAIN_QUALITY]);
  Select(DLG_OPT_ADV_REFLECTION, recommended[PR_DEVICE_REFLECTIONS]);
  Select(DLG_OPT_ADV_TEXTURE, recommended[PR_DEVICE_TEXTURE_LOD]);
  Check(DLG_OPT_ADV_FILTERING, recommended[PR_DEVICE_SIXTH] != 0);
  Check(DLG_OPT_ADV_POST_PROCESS, postProcessAvailable && recommended[PR_DEVICE_POST_PROCESS] != 0);
  // Vertical sync, player resolution, level of detail and gamma get fixed values here; they are
  // not taken from the recommended array.
  Check(DLG_OPT_ADV_VSYNC, true);
  Check(DLG_OPT_ADV_PLAYER_RESOLUTION, false);
  Check(DLG_OPT_ADV_NO_LOD, false);
  CtlSendMsg71(Child(DLG_OPT_ADV_GAMMA), DLG_OPT_ADV_GAMMA_ONE);
  // The controls were set by code, so the bits are raised by hand instead of relying on
  // notifications. This also makes Apply write the shader list's present selection.
  dirty = kDlgAdvDirtyAll;
  Apply();
}

void DlgOptGrAdvancedPanel::Relayout() {
  // BuildLayout only adds to the layout, so without clearing it the old entries would stay beside
  // the new ones.
  CtlLayoutClear(&layout);
  BuildLayout(&layout);
  FrRequestLayout(frameId);
  FrRefreshPlacement(frameId);
  // Cleared last: label notifications that arrive while a timed relayout is running find the flag
  // set and do not arm another timer.
  relayoutPending = false;
}

// Child notifications leave the first switch by break and are handled below it; the other messages
// return from inside it.
uint32_t DlgOptGrAdvancedPanel::OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case DLG_OPT_GR_MSG_REFRESH:
      Refresh();
      return 0;
    case FR_MSG_SIZE_CHANGED: {
      // The message carries two floats, width and height; the client rectangle starts at 0, 0.
      const float* sized = reinterpret_cast<const float*>(p1);
      const FrRect client = {0, 0, sized[0], sized[1]};
      CtlLayoutApply(&layout, &client);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      PtSizeFromLayout(this, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    case FR_MSG_TIMER:
      if (reinterpret_cast<const FrTimerRec*>(p1)->id == kDlgAdvRelayoutTimer) Relayout();
      return 0;
    case FR_BCAST_FONT_SET:
      Relayout();
      return 0;
    case FR_MSG_CHILD_NOTIFY:
      break;
    default:
      return 0;
  }
  const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
  // A placed label may have changed the width the column needs. The work is put off to a
  // zero-delay timer, and the flag folds a burst of such notifications into one relayout.
  if (note->code == kDlgAdvNotifyPlaced && note->childId >= 0 && note->childId < DLG_OPT_ADV_TERRAIN) {
    if (!relayoutPending) {
      relayoutPending = true;
      FrSetTimer(frameId, kDlgAdvRelayoutTimer, 0);
    }
    return 0;
  }
  switch (note->childId) {
    case DLG_OPT_ADV_FILTERING:
    case DLG_OPT_ADV_POST_PROCESS:
    case DLG_OPT_ADV_VSYNC:
    case DLG_OPT_ADV_PLAYER_RESOLUTION:
    case DLG_OPT_ADV_NO_LOD:
      // Other codes from a check box are ignored, so Apply runs only on an actual change of the
      // tick.
      if (note->code != CTL_NOTIFY_BTN_CHECKED && note->code != CTL_NOTIFY_BTN_UNCHECKED) break;
      if (note->childId == DLG_OPT_ADV_VSYNC) dirty |= kDlgAdvDirtyVsync;
      Apply();
      break;
    case DLG_OPT_ADV_TEXTURE:
    case DLG_OPT_ADV_SHADER:
    case DLG_OPT_ADV_TERRAIN:
    case DLG_OPT_ADV_REFLECTION:
    case DLG_OPT_ADV_SHADOW:
    case DLG_OPT_ADV_FPS:
      if (note->code != kDlgAdvNotifyChanged) break;
      // The bit has to be set before Apply, which would otherwise skip the texture and shader
      // blocks.
      if (note->childId == DLG_OPT_ADV_TEXTURE) dirty |= kDlgAdvDirtyTexture;
      if (note->childId == DLG_OPT_ADV_SHADER) dirty |= kDlgAdvDirtyShader;
      Apply();
      break;
    case DLG_OPT_ADV_GAMMA:
      if (note->code != kDlgAdvNotifySlider) break;
      dirty |= kDlgAdvDirtyGamma;
      Apply();
      break;
    case DLG_OPT_ADV_AUTO_DETECT:
      if (note->code == CTL_NOTIFY_BTN_CLICKED) AutoDetect();
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace

uint32_t DlgOptGrAdvancedProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<DlgOptGrAdvancedPanel>::Proc(msg, p1, p2);
}
