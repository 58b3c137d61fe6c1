// The graphics options page: the display entries (three windowed kinds and
// the adapter's full-screen sizes), refresh rates, multisampling, the
// interface scale and the quality slider. Display changes are applied at
// once; a new full-screen size or refresh rate waits for the player's
// confirmation and is undone without it.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ConstTxtEmbApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/AlertApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "Ui/UiNeighbourApi.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace {

// Device modes and options (per mode).
constexpr uint32_t kDlgGrModeFull = 0, kDlgGrModeWindowed = 2;
// Each mode keeps its own value for these, so the full-screen width can be read and set while the
// window mode is active.
constexpr uint32_t kDlgGrOptNoFullMultisample = 2, kDlgGrOptMultisample = 5, kDlgGrOptRefresh = 8,
                   kDlgGrOptShader = 9, kDlgGrOptWidth = 10, kDlgGrOptHeight = 11, kDlgGrOptFiltering = 12,
                   kDlgGrOptTexture = 13, kDlgGrOptWindowKind = 16, kDlgGrOptCaps = 19;
// Map settings.
constexpr uint32_t kDlgGrMapReflection = 1, kDlgGrMapTerrain = 2;

// Texts.
constexpr uint32_t kDlgGrWindowedTexts[3] = {1351, 78864, 100267};
constexpr uint32_t kDlgGrFullText = 1352, kDlgGrRefreshText = 1354, kDlgGrRefreshDefaultText = 1355;
constexpr uint32_t kDlgGrFailedText = 1356, kDlgGrFailedCaption = 23;
constexpr uint32_t kDlgGrConfirmText = 1373, kDlgGrUndoCaption = 30, kDlgGrKeepCaption = 1374;
constexpr uint32_t kDlgGrFatalText = 60, kDlgGrFatalUrl = 1;

// Children: the labels (id, form name, text) and the rest.
struct DlgGrLabel {
  // The id is the child id BuildLayout places the label by; the name is passed to FrCreate.
  int32_t id;
  const wchar* name;
  uint32_t text;
};
constexpr int32_t kDlgGrTxtResolution = 1, kDlgGrTxtRefresh = 2, kDlgGrTxtMultisample = 3, kDlgGrTxtQuality = 4,
                  kDlgGrTxtLow = 5, kDlgGrTxtHigh = 6, kDlgGrTxtScale = 7;
const DlgGrLabel kDlgGrLabels[] = {
    {DLG_OPT_GR_HEADER, u"TxtHeader", 1349}, {kDlgGrTxtResolution, u"TxtResolution", 1350},
    {kDlgGrTxtRefresh, u"TxtRefresh", 1353},  {kDlgGrTxtMultisample, u"TxtMultiSample", 1364},
    {kDlgGrTxtScale, u"TxtScale", 1395},      {kDlgGrTxtQuality, u"TxtQualityLabel", 1357},
    {kDlgGrTxtLow, u"TxtQualityLow", 1358},   {kDlgGrTxtHigh, u"TxtQualityHigh", 1359},
};
constexpr uint32_t kDlgGrHeaderStyle = 8;
// The first cell is the least width of the left column, which makes the right column start at the
// same place in each row.
constexpr float kDlgGrFirstCell = 300, kDlgGrHeaderGap = 3, kDlgGrQualityGap = 1;

// Styles of the dialogs the page opens.
constexpr uint32_t kDlgGrFailedStyle = 0x88020, kDlgGrConfirmStyle = FR_STYLE_POPUP;
constexpr uint32_t kDlgGrMsgButton2Caption = 73, kDlgGrMsgButton4Caption = 76, kDlgGrMsgButton6Caption = 78;
constexpr uint32_t kDlgGrConfirmSeconds = 15;

constexpr uint32_t kDlgGrNotifyPlaced = 4, kDlgGrNotifyChanged = 6, kDlgGrNotifySlider = 7;
constexpr uint32_t kDlgGrRelayoutTimer = 0;
// Broadcast 62's new state after which the framework has turned full-screen
// multisampling off (option 2 of mode 0 set, its option 5 cleared).
constexpr uint32_t kDlgGrStateNoFullSample = 3;

// Multisample levels: the capability bit of option 19 each needs, and its text.
struct DlgGrSampleLevel {
  // A `cap` of 0 marks the level that needs no capability and is thus offered on all devices.
  uint32_t cap, text;
};
// The index is the level: it is the item data, the value set on the device and the stored
// preference. New levels belong at the end.
constexpr DlgGrSampleLevel kDlgGrSampleLevels[] = {{0, 1360}, {1024, 1361}, {2048, 1362}, {4096, 1363}, {8192, 100268}};
constexpr uint32_t kDlgGrSampleLevelCount = std::size(kDlgGrSampleLevels);

// Interface scale levels (text, level).
struct DlgGrScaleLevel {
  uint32_t text;
  // Signed, since one level is -1. Item data is unsigned, so the level is cast on the way in and
  // cast back when read.
  int32_t level;
};
constexpr DlgGrScaleLevel kDlgGrScaleLevels[] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};
constexpr uint32_t kDlgGrScaleMinWidth = 800, kDlgGrScaleMinHeight = 600;

// What the quality slider sets, per level.
struct DlgGrQuality {
  // Each number is handed unchanged to its map setting, device option or shadow call, and then to
  // its preference.
  uint32_t terrain, reflection, shader, filtering, shadow, texture;
  bool postProcess, playerResolution;
};
// The row index is the slider position, 0 to 3.
constexpr DlgGrQuality kDlgGrQualities[] = {
    {1, 0, 1, 0, 1, 1, false, false},
    {2, 1, 2, 0, 2, 0, false, false},
    {3, 2, 3, 0, 3, 0, true, false},
    {3, 3, 3, 1, 4, 0, true, true},
};
constexpr int32_t kDlgGrQualityTop = int32_t(std::size(kDlgGrQualities)) - 1;
// SelectCurrent recognises the top level by these two values, so they must equal the reflection
// and shadow of the last row above.
constexpr uint32_t kDlgGrTopReflection = 3, kDlgGrTopShadow = 4;

// Adapters answer one mode at a time; a bound keeps a broken one from
// filling memory.
constexpr uint32_t kDlgGrModeLimit = 4096;
// Modes below 24 bits, 800 wide or 600 high are left out of the list.
constexpr uint32_t kDlgGrMinBits = 24, kDlgGrMinWidth = 800, kDlgGrMinHeight = 600;
constexpr uint32_t kDlgGrGrowth = 10;

// `firstRefresh` and `refreshCount` mark this entry's run inside the shared `refresh` array. The
// three windowed entries have size 0 x 0, and `kind` tells them apart.
struct DlgGrEntry {
  uint32_t mode, kind, width, height, firstRefresh, refreshCount;
};

// `ok` tells whether the commit succeeded; `confirm` whether the change is one the player has to
// approve.
struct DlgGrApplied {
  bool ok, confirm;
};

HGrDevice DlgGrDevice() { return FrGetDevice(); }
uint32_t DlgGrOption(uint32_t mode, uint32_t option) { return GrDeviceGetModeOption(DlgGrDevice(), mode, option); }

// The drop lists are the working state: Apply reads the wanted display from them and SelectCurrent
// sets them from the device. Remember and Restore keep a second set of positions in the lists' app
// values, the last display that was accepted.
class DlgOptGrPage : public CtlWindow {
 public:
  DlgOptGrPage() : refresh(kDlgGrGrowth), entries(kDlgGrGrowth) {}
  void OnCreate(uintptr_t datum);
  void BuildLayout(CLayout* l) override;
  uint32_t OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void FillMultisample();
  void SelectMultisample();
  void FillScale();
  void UpdateScale();
  void BuildEntries();
  void SelectCurrent();
  void RefillRefresh(uint32_t entry);
  DlgGrApplied Apply();
  void ApplyDisplay();
  void Remember();
  void Restore();
  void Fatal();
  void ApplyQuality(int32_t level);
  void Relayout();

  bool relayoutPending = false;
  // Item position for each level. Levels the device lacks have no item, so positions and levels
  // can differ.
  uint32_t sampleMap[kDlgGrSampleLevelCount] = {};
  Array<uint32_t> refresh;
  // In the order of the resolution list: an item's position there is its index here.
  Array<DlgGrEntry> entries;
};

// The order matters: lists are filled before SelectCurrent picks items in them, and Remember comes
// last so that the display at opening is what a first undo returns to.
void DlgOptGrPage::OnCreate(uintptr_t) {
  for (const DlgGrLabel& label : kDlgGrLabels) {
    const FrId text = FrCreate(frameId, 0, label.id, CtlTextProc, 0, label.name);
    CtlTextSetText(text, TextFromId(label.text));
  }
  FrSetTextStyle(Child(DLG_OPT_GR_HEADER), kDlgGrHeaderStyle);
  FrCreate(frameId, 0, DLG_OPT_GR_RESOLUTION, UiCtlDropListProc, 0, u"DropResolution");
  FrCreate(frameId, 0, DLG_OPT_GR_REFRESH, UiCtlDropListProc, 0, u"DropRefresh");
  FrCreate(frameId, 0, DLG_OPT_GR_MULTISAMPLE, UiCtlDropListProc, 0, u"DropMultiSample");
  FrCreate(frameId, 0, DLG_OPT_GR_SCALE, UiCtlDropListProc, 0, u"DropScale");
  FrCreate(frameId, 0, DLG_OPT_GR_QUALITY, UiCtlSliderSkinProc, 0, u"SliderQuality");
  // A child page with its own procedure. It reports changes by notice, and ApplyQuality sends it
  // DLG_OPT_GR_MSG_REFRESH.
  FrCreate(frameId, 0, DLG_OPT_GR_ADVANCED, DlgOptGrAdvancedProc, 0, u"Advanced");
  FrListen(frameId, FR_BCAST_FONT_SET);
  FrListen(frameId, FR_BCAST_INPUT_CLASS);
  FrListen(frameId, FR_BCAST_SCREEN_PIXELS);
  // Positions 0 to 3, one for each row of `kDlgGrQualities`.
  CtlSliderRange range = {0, kDlgGrQualityTop};
  CtlSendMsg(Child(DLG_OPT_GR_QUALITY), 70, reinterpret_cast<uintptr_t>(&range));
  FillMultisample();
  FillScale();
  BuildEntries();
  SelectCurrent();
  Remember();
}

void DlgOptGrPage::BuildLayout(CLayout* l) {
  CtlLayoutBeginColumn(l, CTL_ALIGN_NONE, CTL_ALIGN_NONE, 0);
  CtlLayoutAddFrame(l, DLG_OPT_GR_HEADER, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  CtlLayoutAddSpace(l, kDlgGrHeaderGap, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
  // Left and right child of each row: a row of labels, then the row of lists they belong to.
  const int32_t rows[][2] = {{kDlgGrTxtResolution, kDlgGrTxtRefresh},
                             {DLG_OPT_GR_RESOLUTION, DLG_OPT_GR_REFRESH},
                             {kDlgGrTxtScale, kDlgGrTxtMultisample},
                             {DLG_OPT_GR_SCALE, DLG_OPT_GR_MULTISAMPLE}};
  for (const auto& row : rows) {
    const bool lists = row[0] == DLG_OPT_GR_RESOLUTION || row[0] == DLG_OPT_GR_SCALE;
    // Lists stretch across their cell, labels keep to the left.
    const uint32_t h = lists ? CTL_ALIGN_HFILL : CTL_ALIGN_LEFT;
    CtlLayoutBeginRow(l, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1);
    CtlLayoutBeginColumn(l, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1)->SetSize(kDlgGrFirstCell, 0, CTL_SIZE_AT_LEAST);
    CtlLayoutAddFrame(l, row[0], h, CTL_ALIGN_TOP, 1);
    CtlLayoutEndGroup(l);
    CtlLayoutAddFrame(l, row[1], h, CTL_ALIGN_TOP, 1);
    CtlLayoutEndGroup(l);
  }
  CtlLayoutAddFrame(l, kDlgGrTxtQuality, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  CtlLayoutAddSpace(l, kDlgGrQualityGap, CTL_ALIGN_LEFT, CTL_ALIGN_TOP);
  CtlLayoutBeginRow(l, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1);
  CtlLayoutAddFrame(l, kDlgGrTxtLow, CTL_ALIGN_LEFT, CTL_ALIGN_TOP, 1);
  CtlLayoutAddFrame(l, kDlgGrTxtHigh, CTL_ALIGN_RIGHT, CTL_ALIGN_TOP, 1);
  CtlLayoutEndGroup(l);
  CtlLayoutAddFrame(l, DLG_OPT_GR_QUALITY, CTL_ALIGN_HFILL, CTL_ALIGN_TOP, 1);
  // Takes the height that is left over, so it has to remain the last frame of the column.
  CtlLayoutAddFrame(l, DLG_OPT_GR_ADVANCED, CTL_ALIGN_HFILL, CTL_ALIGN_VFILL, 1);
  CtlLayoutEndGroup(l);
}

// ---- Lists -------------------------------------------------------------------------------

void DlgOptGrPage::FillMultisample() {
  const FrId list = Child(DLG_OPT_GR_MULTISAMPLE);
  CtlDropListClear(list);
  // The capabilities are read for the mode the device is in now.
  const uint32_t caps = DlgGrOption(GrDeviceGetMode(DlgGrDevice()), kDlgGrOptCaps);
  uint32_t items = 0;
  for (uint32_t level = 0; level < kDlgGrSampleLevelCount; ++level) {
    // Levels without an item point at position 0, which holds the level that needs no capability.
    sampleMap[level] = 0;
    const DlgGrSampleLevel& s = kDlgGrSampleLevels[level];
    if (s.cap && !(caps & s.cap)) continue;
    CtlDropListAddItem(list, TextFromId(s.text), level);
    // With capabilities 5120 (1024 + 4096) the items are levels 0, 1 and 3, and the map becomes 0,
    // 1, 0, 2, 0.
    sampleMap[level] = items++;
  }
}

// The item of the current mode's level, and the list locked while full
// screen cannot multisample.
void DlgOptGrPage::SelectMultisample() {
  const FrId list = Child(DLG_OPT_GR_MULTISAMPLE);
  const uint32_t mode = GrDeviceGetMode(DlgGrDevice());
  const uint32_t level = DlgGrOption(mode, kDlgGrOptMultisample);
  // A level beyond the table is shown as the first item.
  CtlSendMsg81(list, level < kDlgGrSampleLevelCount ? sampleMap[level] : 0);
  FrEnable(list, !(mode == kDlgGrModeFull && DlgGrOption(kDlgGrModeFull, kDlgGrOptNoFullMultisample)));
}

void DlgOptGrPage::FillScale() {
  const FrId list = Child(DLG_OPT_GR_SCALE);
  CtlDropListClear(list);
  // Level -1 is stored as the largest unsigned number and turns into -1 again through the int32_t
  // cast in OnMsg.
  for (const DlgGrScaleLevel& s : kDlgGrScaleLevels) CtlDropListAddItem(list, TextFromId(s.text), uint32_t(s.level));
  UpdateScale();
}

// The scale is offered only on a screen above 800 x 600 and outside the
// automatic mode; otherwise the list shows its first item, locked.
void DlgOptGrPage::UpdateScale() {
  const FrId list = Child(DLG_OPT_GR_SCALE);
  const uint32_t mode = GrDeviceGetMode(DlgGrDevice());
  // Both sides must be larger: 1024 x 600 is not offered, since 600 is not above 600.
  const bool offered = DlgGrOption(mode, kDlgGrOptWidth) > kDlgGrScaleMinWidth &&
                       DlgGrOption(mode, kDlgGrOptHeight) > kDlgGrScaleMinHeight && !FrIsUiScaleAuto();
  // Also the result for a scale that matches no level in the table.
  int32_t item = 0;
  if (offered) {
    const int32_t level = FrGetUiScale();
    for (uint32_t i = 0; i < std::size(kDlgGrScaleLevels); ++i)
      if (kDlgGrScaleLevels[i].level == level) item = int32_t(i);
  }
  CtlSendMsg81(list, uintptr_t(item));
  FrEnable(list, offered);
}

// Fills `entries` and `refresh` together, as the first points into the second, and then writes one
// list item per entry.
void DlgOptGrPage::BuildEntries() {
  refresh.SetCount(0);
  entries.SetCount(0);
  for (uint32_t kind = 0; kind < std::size(kDlgGrWindowedTexts); ++kind) {
    // The count is taken before the rate is added, so it is the index the rate is about to get.
    // The windowed entries end up at positions 0, 1 and 2.
    entries.Add({kDlgGrModeWindowed, kind, 0, 0, refresh.Count(), 1});
    // A rate of 0 stands for the default; RefillRefresh gives it a text of its own.
    refresh.Add(0);
  }
  // Grouped by size, ordered by width then height; each size's rates ascending.
  std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> sizes;
  for (uint32_t i = 0; i < kDlgGrModeLimit; ++i) {
    uint32_t w = 0, h = 0, bits = 0, rate = 0;
    // The first index the device does not answer ends the search.
    if (!GrDeviceEnumerate(0, 0, i, &w, &h, &bits, &rate)) break;
    if (bits < kDlgGrMinBits || w < kDlgGrMinWidth || h < kDlgGrMinHeight) continue;
    std::vector<uint32_t>& rates = sizes[{w, h}];
    // Formats of one size and rate (with or without alpha) are one choice.
    if (std::find(rates.begin(), rates.end(), rate) == rates.end()) rates.push_back(rate);
  }
  for (auto& [size, rates] : sizes) {
    std::sort(rates.begin(), rates.end());
    // Behind the three windowed rates, a first size with 60 and 75 gets firstRefresh 3 and
    // refreshCount 2; the next size starts at 5.
    entries.Add({kDlgGrModeFull, 0, size.first, size.second, refresh.Count(), uint32_t(rates.size())});
    for (uint32_t rate : rates) refresh.Add(rate);
  }
  const FrId list = Child(DLG_OPT_GR_RESOLUTION);
  CtlDropListClear(list);
  // Item data and position are both the index, which lets SelectCurrent select by index and Apply
  // look entries up by position.
  for (uint32_t i = 0; i < entries.Count(); ++i) {
    const DlgGrEntry& e = entries[i];
    if (e.mode == kDlgGrModeWindowed) {
      CtlDropListAddItem(list, TextFromId(kDlgGrWindowedTexts[e.kind]), i);
      continue;
    }
    // Large enough for any pair: two numbers of ten digits, three characters between them and the
    // closing zero make 24.
    char narrow[32];
    std::snprintf(narrow, sizeof narrow, "%u x %u", unsigned(e.width), unsigned(e.height));
    wchar wide[32];
    StrUtf8ToUtf16(wide, narrow, std::size(wide));
    CtlDropListAddItem(list, TextFormatId(kDlgGrFullText, 7, static_cast<const wchar*>(wide), 0), i);
  }
}

// Shows the rates of one entry and selects the first. Callers that want another rate must select
// it afterwards, as SelectCurrent and Restore do.
void DlgOptGrPage::RefillRefresh(uint32_t entry) {
  EDASSERTMSG(entry < entries.Count(), "DlgOptGr.cpp: a display entry out of range");
  const DlgGrEntry& e = entries[entry];
  EDASSERTMSG(e.refreshCount, "DlgOptGr.cpp: a display entry without refresh rates");
  const FrId list = Child(DLG_OPT_GR_REFRESH);
  CtlDropListClear(list);
  for (uint32_t i = 0; i < e.refreshCount; ++i) {
    // The rate itself becomes the item data, and Apply sends it to the device as it is.
    const uint32_t rate = refresh[e.firstRefresh + i];
    CtlDropListAddItem(list, rate ? TextFormatId(kDlgGrRefreshText, 1, rate, 0) : TextFromId(kDlgGrRefreshDefaultText),
                       rate);
  }
  // For a full-screen size this is the lowest rate, because the rates were sorted.
  CtlSendMsg81(list, 0);
  // A windowed entry has the default rate alone, so there is nothing to choose.
  FrEnable(list, e.mode == kDlgGrModeFull);
}

// Sets the page's lists, apart from the scale, and the slider from the device and the map. It runs
// at creation and again when the advanced page reports a change.
void DlgOptGrPage::SelectCurrent() {
  const uint32_t mode = GrDeviceGetMode(DlgGrDevice());
  const uint32_t kind = DlgGrOption(mode, kDlgGrOptWindowKind);
  const uint32_t w = DlgGrOption(mode, kDlgGrOptWidth), h = DlgGrOption(mode, kDlgGrOptHeight);
  // Without a match the first windowed entry is shown and a log line is written; the device itself
  // is not touched.
  uint32_t chosen = 0;
  bool found = false;
  for (uint32_t i = 0; i < entries.Count() && !found; ++i) {
    const DlgGrEntry& e = entries[i];
    // The size counts for full-screen entries alone, as the windowed ones carry 0 x 0.
    found = e.mode == mode && e.kind == kind && (e.mode == kDlgGrModeWindowed || (e.width == w && e.height == h));
    if (found) chosen = i;
  }
  if (!found)
    LOG_AT(2, "Current gr device mode (mode:%s, width:%u, height:%u) does not match any enumerated modes",
           mode == kDlgGrModeWindowed ? "windowed" : "screen", unsigned(w), unsigned(h));
  CtlSendMsg81(Child(DLG_OPT_GR_RESOLUTION), chosen);
  RefillRefresh(chosen);
  const FrId rates = Child(DLG_OPT_GR_REFRESH);
  const uint32_t rate = DlgGrOption(mode, kDlgGrOptRefresh);
  // If the device's rate is not among the entry's, the first one stays selected.
  for (uint32_t i = 0; i < CtlDropListGetCount(rates); ++i)
    if (CtlDropListGetItemData(rates, int32_t(i)) == rate) {
      CtlSendMsg81(rates, i);
      break;
    }
  SelectMultisample();

  // The slider: the terrain's detail 0 to 4 read as levels 0, 0, 1, 2, 2.
  const int32_t terrain = MapGetSetting(kDlgGrMapTerrain);
  int32_t level = terrain <= 1 ? 0 : terrain == 2 ? 1 : 2;
  // Levels 2 and 3 are the ones with post-processing, so when it is running the slider stands at 2
  // or higher, even with terrain 1.
  if (PostProcIsReady()) level = std::max(level, 2);
  // Needed because levels 2 and 3 share terrain 3 and post-processing; reflection and shadow tell
  // them apart.
  if (MapGetSetting(kDlgGrMapReflection) == int32_t(kDlgGrTopReflection) && UiAgentsGetShadowMode() == kDlgGrTopShadow)
    level = kDlgGrQualityTop;
  CtlSendMsg71(Child(DLG_OPT_GR_QUALITY), uintptr_t(level));
}

// ---- Applying ------------------------------------------------------------------------------

// Everything is read before anything is written: a read sends the changes
// pending, and the commit below is to be the one that sends them.
DlgGrApplied DlgOptGrPage::Apply() {
  const HGrDevice device = DlgGrDevice();
  const int32_t res = CtlDropListGetSelection(Child(DLG_OPT_GR_RESOLUTION));
  const int32_t rate = CtlDropListGetSelection(Child(DLG_OPT_GR_REFRESH));
  const int32_t sample = CtlDropListGetSelection(Child(DLG_OPT_GR_MULTISAMPLE));
  EDASSERTMSG(res >= 0 && uint32_t(res) < entries.Count(), "DlgOptGr.cpp: no display entry chosen");
  EDASSERTMSG(rate >= 0, "DlgOptGr.cpp: no refresh rate chosen");
  EDASSERTMSG(sample >= 0, "DlgOptGr.cpp: no multisample level chosen");
  // A copy, so the rest of the function works from values gathered up front.
  const DlgGrEntry e = entries[uint32_t(res)];
  const uint32_t hz = CtlDropListGetItemData(Child(DLG_OPT_GR_REFRESH), rate);
  const uint32_t level = CtlDropListGetItemData(Child(DLG_OPT_GR_MULTISAMPLE), sample);
  const uint32_t mode = GrDeviceGetMode(device);
  // The full-screen values are read even from a window, so the comparison below is with the last
  // full-screen setup, not with the window's size.
  const uint32_t full[3] = {DlgGrOption(kDlgGrModeFull, kDlgGrOptWidth), DlgGrOption(kDlgGrModeFull, kDlgGrOptHeight),
                            DlgGrOption(kDlgGrModeFull, kDlgGrOptRefresh)};
  const uint32_t kind = DlgGrOption(kDlgGrModeWindowed, kDlgGrOptWindowKind);
  // Read from the mode being switched to, which may differ from the current one.
  const uint32_t sampled = DlgGrOption(e.mode, kDlgGrOptMultisample);
  const bool fullCannotSample = DlgGrOption(kDlgGrModeFull, kDlgGrOptNoFullMultisample) != 0;

  bool confirm = false;
  if (e.mode == kDlgGrModeFull) {
    const uint32_t options[3] = {kDlgGrOptWidth, kDlgGrOptHeight, kDlgGrOptRefresh};
    const uint32_t wanted[3] = {e.width, e.height, hz};
    // Just the options that differ are set. Going from 1920 x 1080 at 60 to the same size at 75
    // sets the rate alone and still asks for confirmation.
    for (uint32_t i = 0; i < 3; ++i) {
      if (full[i] == wanted[i]) continue;
      GrDeviceSetOption(device, kDlgGrModeFull, options[i], wanted[i]);
      confirm = true;
    }
    if (confirm) PrSetValue(PR_VALUE_REFRESH, hz);
  } else if (kind != e.kind) {
    // A change of window kind needs no confirmation, so `confirm` stays false here.
    GrDeviceSetOption(device, kDlgGrModeWindowed, kDlgGrOptWindowKind, e.kind);
    PrSetValue(PR_VALUE_SCREEN_BORDERLESS, e.kind);
  }
  // Entering full screen needs confirming even when size and rate are unchanged; going to a window
  // does not.
  if (mode != e.mode) {
    GrDeviceSetMode(device, e.mode);
    if (e.mode == kDlgGrModeWindowed) PrSetBool(PR_BOOL_WINDOWED, 1);
    else confirm = true;
  }
  if (sampled != level) {
    // The level is set for both modes so that it survives a switch between them. Full screen is
    // left out while it cannot multisample.
    GrDeviceSetOption(device, kDlgGrModeWindowed, kDlgGrOptMultisample, level);
    if (!fullCannotSample) GrDeviceSetOption(device, kDlgGrModeFull, kDlgGrOptMultisample, level);
    PrSetOption(PR_OPTION_MULTI_SAMPLE, int32_t(level));
  }
  // One commit for the whole set, and its result decides what ApplyDisplay does next.
  return {GrDeviceCommitOptions(device) != 0, confirm};
}

// Two failed commits in a row leave no display to show anything on.
void DlgOptGrPage::Fatal() {
  // Uses the embedded text for the system's language and code page, not TextFromId like the rest
  // of the page.
  AlertShow(ConstGetEmbeddedText(kDlgGrFatalText, OsGetUserLanguage(), OsGetAnsiCodePage()), kDlgGrFatalUrl);
  EvtContextClose();
}

// Applies the selections and settles the outcome. A failure goes back to the remembered display
// and shows a message, a plain success is remembered, and a change to be confirmed opens the
// dialog with the old selections still remembered.
void DlgOptGrPage::ApplyDisplay() {
  const DlgGrApplied applied = Apply();
  if (!applied.ok) {
    // Restore moves the list selections alone. The second Apply is what brings the device back to
    // them.
    Restore();
    if (!Apply().ok) {
      Fatal();
      return;
    }
    UiCtlOpenMsgDialog(frameId, DLG_OPT_GR_FAILED, kDlgGrFailedStyle, UiCtlMsgDlgProc,
                       TextFromId(kDlgGrFailedText), {{kDlgGrMsgButton2Caption, kDlgGrFailedCaption}});
    return;
  }
  // Nothing to confirm, so this display becomes the one later failures return to.
  if (!applied.confirm) {
    Remember();
    return;
  }
  // A confirmation already running is replaced; the selections it would go
  // back to stay remembered.
  const FrId dialog =
      UiCtlOpenMsgDialog(frameId, DLG_OPT_GR_CONFIRM, kDlgGrConfirmStyle, DlgTimeoutProc,
                         TextFromId(kDlgGrConfirmText),
                         {{kDlgGrMsgButton4Caption, kDlgGrUndoCaption}, {kDlgGrMsgButton6Caption, kDlgGrKeepCaption}});
  FrSetTimer(dialog, kDlgGrConfirmSeconds, 0);
}

// Stores positions, not sizes or rates. That works because the resolution and multisample items
// are built once, at creation, and the rates follow from the resolution. No selection is kept as
// 0.
void DlgOptGrPage::Remember() {
  for (int32_t id : {DLG_OPT_GR_RESOLUTION, DLG_OPT_GR_REFRESH, DLG_OPT_GR_MULTISAMPLE}) {
    const int32_t selected = CtlDropListGetSelection(Child(id));
    FrSetAppValue(Child(id), uint32_t(std::max(selected, 0)));
  }
}

void DlgOptGrPage::Restore() {
  const uint32_t res = FrGetAppValue(Child(DLG_OPT_GR_RESOLUTION));
  CtlSendMsg81(Child(DLG_OPT_GR_RESOLUTION), res);
  // Must come before the rate is selected: refilling replaces the rate items and selects the
  // first. The bound keeps the index valid, and the three windowed entries make the count at least
  // 3.
  RefillRefresh(std::min(res, entries.Count() - 1));
  CtlSendMsg81(Child(DLG_OPT_GR_REFRESH), FrGetAppValue(Child(DLG_OPT_GR_REFRESH)));
  CtlSendMsg81(Child(DLG_OPT_GR_MULTISAMPLE), FrGetAppValue(Child(DLG_OPT_GR_MULTISAMPLE)));
}

// Applies one row of the table in two passes: first to the map, device, shadows and
// post-processing, then to the preferences. No confirmation is involved.
void DlgOptGrPage::ApplyQuality(int32_t level) {
  EDASSERTMSG(level >= 0 && level <= kDlgGrQualityTop, "DlgOptGr.cpp: a quality level out of range");
  const DlgGrQuality& q = kDlgGrQualities[level];
  const HGrDevice device = DlgGrDevice();
  MapSetSetting(kDlgGrMapTerrain, int32_t(q.terrain));
  MapSetSetting(kDlgGrMapReflection, int32_t(q.reflection));
  // Both modes get the values, so that switching between window and full screen keeps the quality.
  for (uint32_t mode : {kDlgGrModeWindowed, kDlgGrModeFull}) {
    GrDeviceSetOption(device, mode, kDlgGrOptShader, q.shader);
    GrDeviceSetOption(device, mode, kDlgGrOptFiltering, q.filtering);
    GrDeviceSetOption(device, mode, kDlgGrOptTexture, q.texture);
  }
  UiAgentsSetShadowMode(0, q.shadow);
  if (q.postProcess) {
    // Moving between levels 2 and 3 leaves a running post-processing as it is.
    if (!PostProcIsReady()) PostProcInit();
  } else {
    PostProcShutdown();
  }
  PrSetOption(PR_OPTION_TERRAIN_QUALITY, int32_t(q.terrain));
  PrSetOption(PR_OPTION_REFLECTIONS, int32_t(q.reflection));
  PrSetOption(PR_OPTION_SHADER_QUALITY, int32_t(q.shader));
  PrSetValue(PR_VALUE_TEX_FILTER_MODE, q.filtering);
  PrSetOption(PR_OPTION_SHADOW_QUALITY, int32_t(q.shadow));
  PrSetValue(PR_VALUE_TEXTURE_LOD, q.texture);
  PrSetBool(PR_BOOL_POST_PROCESS, q.postProcess);
  // Player resolution has no call of its own here; it is just stored, and is on at the top level
  // alone.
  PrSetBool(PR_BOOL_PLAYER_RESOLUTION, q.playerResolution);
  // Comes after the preferences, so that it finds the new terrain values stored.
  MapApplyTerrainPrefs();
  // Lets the advanced page take up the values that have just changed.
  FrSendMsg(Child(DLG_OPT_GR_ADVANCED), DLG_OPT_GR_MSG_REFRESH, 0, 0);
}

// Clearing first keeps the groups from being added twice, and the flag is lowered once placing is
// done.
void DlgOptGrPage::Relayout() {
  CtlLayoutClear(&layout);
  BuildLayout(&layout);
  FrRequestLayout(frameId);
  FrRefreshPlacement(frameId);
  relayoutPending = false;
}

uint32_t DlgOptGrPage::OnMsg(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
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
    case FR_MSG_TIMER:
      if (reinterpret_cast<const FrTimerRec*>(p1)->id == kDlgGrRelayoutTimer) Relayout();
      return 0;
    case FR_BCAST_FONT_SET:
      Relayout();
      return 0;
    case FR_BCAST_INPUT_CLASS: {
      const auto* states = reinterpret_cast<const uint32_t*>(p1);
      // The second value is the new state. The list is selected anew and locked if the device is
      // in full screen.
      if (states && states[1] == kDlgGrStateNoFullSample) SelectMultisample();
      return 0;
    }
    case FR_BCAST_SCREEN_PIXELS:
      // The pixel size decides whether the scale may be chosen at all.
      UpdateScale();
      return 0;
    case FR_MSG_CHILD_NOTIFY:
      break;
    default:
      return 0;
  }
  const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
  if (note->code == kDlgGrNotifyPlaced && note->childId >= 0 && note->childId < DLG_OPT_GR_CONFIRM) {
    // The first placement notice sets the timer and the following ones find the flag set, so many
    // notices lead to one relayout.
    if (!relayoutPending) {
      relayoutPending = true;
      FrSetTimer(frameId, kDlgGrRelayoutTimer, 0);
    }
    return 0;
  }
  switch (note->childId) {
    case DLG_OPT_GR_ADVANCED:
      // A change there can alter what the slider stands for, so the page is read again from the
      // device and map.
      if (note->code == kDlgGrNotifyChanged) SelectCurrent();
      break;
    case DLG_OPT_GR_CONFIRM:
      // Keeping makes the new selections the remembered ones; until then the app values still hold
      // the old display.
      if (note->code == DLG_TIMEOUT_KEEP) {
        Remember();
      } else if (note->code == DLG_TIMEOUT_UNDO) {
        Restore();
        // The `confirm` part of the result is not looked at, so going back does not ask again even
        // when it changes the full-screen size.
        if (!Apply().ok) Fatal();
      }
      break;
    case DLG_OPT_GR_RESOLUTION:
      if (note->code != kDlgGrNotifyChanged) break;
      // The rates must belong to the new size before ApplyDisplay runs, since Apply reads the rate
      // from that list. The new size thus starts at its lowest rate.
      RefillRefresh(uint32_t(std::max(CtlDropListGetSelection(Child(DLG_OPT_GR_RESOLUTION)), 0)));
      ApplyDisplay();
      break;
    case DLG_OPT_GR_REFRESH:
    case DLG_OPT_GR_MULTISAMPLE:
      if (note->code == kDlgGrNotifyChanged) ApplyDisplay();
      break;
    case DLG_OPT_GR_QUALITY:
      // The notice carries the slider position, which is the row of the quality table.
      if (note->code == kDlgGrNotifySlider) ApplyQuality(int32_t(intptr_t(note->p1)));
      break;
    case DLG_OPT_GR_SCALE: {
      if (note->code != kDlgGrNotifyChanged) break;
      const int32_t item = CtlDropListGetSelection(Child(DLG_OPT_GR_SCALE));
      if (item < 0) break;
      // The cast brings back the sign: the item added with -1 gives -1 here.
      const int32_t level = int32_t(CtlDropListGetItemData(Child(DLG_OPT_GR_SCALE), item));
      // Applied at once and then stored; the scale has no part in the display commit or its undo.
      FrSetUiScale(level);
      PrSetOption(PR_OPTION_UI_SCALE, level);
      break;
    }
    default:
      break;
  }
  return 0;
}

}  // namespace

// Makes the page usable as a frame procedure from outside the unnamed namespace.
uint32_t DlgOptGrProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return CtlInstance<DlgOptGrPage>::Proc(msg, p1, p2);
}
