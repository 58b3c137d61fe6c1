// The character info panel of the character-select screen.
#include "Ui/UiChDialogApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiChSummaryApi.h"

#include <algorithm>

namespace {

// Shows one character's details as a stack of text lines, or a single notice below the name when
// the record is absent or not usable as stored. Show does the main work: it looks the name up in
// the account's character list, decodes the summary, stores the values the control messages answer
// with, fills the lines and requests a layout. Layout and preferred size both go through Walk,
// which passes over hidden lines, so visibility has to be settled before the layout runs.
constexpr int32_t kUiChInfoCampaign = 0, kUiChInfoLevel = 1, kUiChInfoPlace = 2, kUiChInfoName = 3,
                  kUiChInfoProfessions = 4, kUiChInfoNotice = 5, kUiChInfoKind = 6;
// The lines in the order they stack, with their style words.
constexpr struct {
  // The id names the child and does not give its place; the order of this table does, both when
  // the children are created and when Walk stacks them.
  int32_t id;
  uint32_t style;
} kUiChInfoLines[] = {{kUiChInfoName, 0x300},     {kUiChInfoProfessions, 0x300}, {kUiChInfoKind, 0x300},
                      {kUiChInfoCampaign, 0x300}, {kUiChInfoLevel, 0x300},       {kUiChInfoPlace, 0x300},
                      {kUiChInfoNotice, 0}};
constexpr uint32_t kUiChInfoNameText = 8, kUiChInfoNameFont = 8, kUiChInfoKindPvp = 457, kUiChInfoKindOther = 456,
                   kUiChInfoLevelText = 458, kUiChInfoPlaceText = 455, kUiChInfoHallText = 511,
                   kUiChInfoNoticeText = 460, kUiChInfoFemale = 10, kUiChInfoMale = 11;
constexpr uint32_t kUiChInfoNoProfessionText = 3, kUiChInfoTwoProfessionsText = 767;
constexpr uint32_t kUiChInfoProfessionField = 3, kUiChInfoSexField = 6;
constexpr uint32_t kUiChInfoFlagPvp = 1, kUiChInfoFlagValid = 2, kUiChInfoFlagSummary = 4;
// UI_CH_PROFESSION_NONE is 11, one above this maximum, so the range tests in UiChProfessionsText
// take it as no profession.
constexpr uint32_t kUiChInfoProfessionMax = 10, kUiChInfoCampaignMax = 5;
constexpr uint32_t kUiChInfoPlaceFlags = 276;
constexpr float kUiChInfoInset = 15, kUiChInfoMinWidth = 256, kUiChInfoMinHeight = 140;

class UiChInfo : public UiCtlInstance {
 public:
  // The lines are created empty and must all exist before Show, which sets texts and visibility
  // through their ids.
  void OnAttach(uintptr_t p) override {
    for (const auto& line : kUiChInfoLines) FrCreate(frameId, line.style, line.id, CtlTextProc, 0, nullptr);
    FrSetTextStyle(Child(kUiChInfoName), kUiChInfoNameFont);
    Show(reinterpret_cast<const wchar*>(CtlCreationDatum(p)));
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    // The show message carries a name and needs no place for an answer, so it is handled before
    // the range test and the check of the answer pointer.
    if (message == UI_CH_INFO_MSG_SHOW) {
      Show(reinterpret_cast<const wchar*>(p));
      return 0;
    }
    if (message < UI_CH_INFO_MSG_CAMPAIGN || message > UI_CH_INFO_MSG_VALID) return 0;
    EDASSERTMSG(r, "UiChInfo: no place for the answer");
    auto* out = reinterpret_cast<uint32_t*>(r);
    switch (message) {
      // An unknown campaign of -1 leaves as 0xFFFFFFFF, so the caller has to read the word as
      // signed.
      case UI_CH_INFO_MSG_CAMPAIGN: *out = uint32_t(m_campaign); break;
      case UI_CH_INFO_MSG_PVP: *out = m_flags & kUiChInfoFlagPvp; break;
      case UI_CH_INFO_MSG_PRIMARY: *out = m_primary; break;
      case UI_CH_INFO_MSG_SECONDARY: *out = m_secondary; break;
      // The valid bit is 2 and is turned into 1 here, while the PvP bit is already 1: flags of 3
      // answer 1 to both questions.
      default: *out = (m_flags & kUiChInfoFlagValid) ? 1 : 0; break;
    }
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (size[0] == 0 || size[1] == 0) return;
    FrRect r = {0, 0, size[0], size[1]};
    Walk(&r, false, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // An offered side of 0 means no limit.
    FrRect r = {0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
                rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
    Vec2 running = {0, 0};
    Walk(&r, true, &running);
    // Half a line is left below the last line, matching the space above each one. With a line
    // height of 16 and six visible lines each 16 high, the height is 15 + 6 * (8 + 16) + 8 = 167;
    // a name and a notice alone give 71, which is raised to 140.
    FrInsetRectAccum(FR_PLACE_MAX_Y, &r, FrGetLineHeight(frameId) / 2, &running);
    *rec->answer = {std::max(kUiChInfoMinWidth, running.x + 2 * kUiChInfoInset),
                    std::max(kUiChInfoMinHeight, running.y)};
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Every line but the name carries the character's grammatical gender.
  void SetLine(int32_t id, const wchar* text) {
    CtlTextSetText(Child(id), TextAppendId(text, m_gender));
  }

  // Also serves to change the character later, so each value and line left from the previous one
  // must be replaced or hidden. A null name is treated as an empty one.
  void Show(const wchar* name) {
    StrCopyW(m_name, name ? name : u"", UI_CH_NAME_CHARS);
    CtlTextSetText(Child(kUiChInfoName), TextFormatId(kUiChInfoNameText, 7, static_cast<const wchar*>(m_name), 0));
    GcCharacterEntry entry = {};
    UiChSummary summary;
    uint32_t converted = 0;
    bool valid = false;
    if (!GcGetCharacterRecord(m_name, &entry)) {
      // The list changed under the screen (refreshed, or the character deleted).
      LogMsg(2, "UiChInfo: the character list no longer holds the character shown");
    } else {
      // A record that decodes but had to be converted does not count as valid and gets the notice.
      valid = UiChSummaryDecodeEntry(&summary, entry, &converted) && !converted;
    }
    // Must be set before the first SetLine call below, since SetLine appends it to the text. A
    // field value of 1 selects the female form, and other values the male.
    m_gender = ChCliUnpackField(kUiChInfoSexField, summary.appearance) == 1 ? kUiChInfoFemale : kUiChInfoMale;
    for (int32_t id : {kUiChInfoCampaign, kUiChInfoLevel, kUiChInfoPlace, kUiChInfoProfessions, kUiChInfoKind})
      FrShow(Child(id), valid ? 1 : 0);
    // The notice and the detail lines exclude each other; the name stays visible in both cases.
    FrShow(Child(kUiChInfoNotice), valid ? 0 : 1);
    if (!valid) {
      // Resets what the control messages report, so that the parent does not read the previous
      // character's values.
      m_campaign = -1;
      m_primary = m_secondary = UI_CH_PROFESSION_NONE;
      m_flags = 0;
      SetLine(kUiChInfoNotice, TextFromId(kUiChInfoNoticeText));
      FrRequestLayout(frameId);
      return;
    }
    m_campaign = int32_t(summary.campaign);
    m_primary = ChCliUnpackField(kUiChInfoProfessionField, summary.appearance);
    m_secondary = summary.secondary;
    m_flags = kUiChInfoFlagValid | (summary.pvp ? kUiChInfoFlagPvp : 0) | (summary.flag ? kUiChInfoFlagSummary : 0);
    ShowPlace(summary);
    SetLine(kUiChInfoKind, TextFromId(summary.pvp ? kUiChInfoKindPvp : kUiChInfoKindOther));
    const bool chapter = !summary.pvp && summary.campaign >= 1 && summary.campaign <= kUiChInfoCampaignMax;
    // A line left as it was would show the previous character's campaign.
    SetLine(kUiChInfoCampaign, chapter ? TextFromId(ConstGetChapterWordB(summary.campaign)) : u"");
    // Comes after the loop that showed all detail lines, and takes the campaign line out of the
    // stack for a PvP character. The campaign message still answers with the summary's number.
    if (summary.pvp) FrShow(Child(kUiChInfoCampaign), 0);
    SetLine(kUiChInfoLevel, TextFormatId(kUiChInfoLevelText, 1, summary.level, 0));
    SetLine(kUiChInfoProfessions, UiChProfessionsText(m_primary, m_secondary));
    FrRequestLayout(frameId);
  }

  void ShowPlace(const UiChSummary& summary) {
    uint32_t place = 0;
    // The guild hall comes before the map, so a character in a hall gets the hall text even if the
    // summary also holds a map. The map is tested against the table's size before it is used as an
    // index, and 0 counts as no map.
    if (UiChSummaryHasGuildHall(summary)) {
      place = kUiChInfoHallText;
    } else if (summary.map && summary.map < CONST_MAP_COUNT) {
      place = ConstGetMission(summary.map)->words[MISSION_W_NAME];
    }
    // With no place known the line is empty rather than another character's.
    SetLine(kUiChInfoPlace, place ? TextFormatId(kUiChInfoPlaceText, 10, TextFromId(place), 0) : u"");
  }

  // Places the visible lines in the rectangle, or adds up their size in running without placing
  // them; running is null when placing. One routine for both keeps the measured size and the
  // layout in step.
  void Walk(FrRect* r, bool measure, Vec2* running) {
    const float half = FrGetLineHeight(frameId) / 2;
    FrInsetRectAccum(FR_PLACE_MAX_Y, r, kUiChInfoInset, running);
    // The lines keep the top's inset from the box's sides too (the size adds
    // both to the widest line).
    FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_X, r, kUiChInfoInset);
    for (const auto& line : kUiChInfoLines) {
      const FrId child = Child(line.id);
      if (!FrIsVisible(child)) continue;
      // The space goes in after the visibility test, so a hidden line leaves no gap.
      FrInsetRectAccum(FR_PLACE_MAX_Y, r, half, running);
      if (measure) FrMeasureInRect(child, kUiChInfoPlaceFlags, r, running, nullptr);
      else FrPlaceInRect(child, kUiChInfoPlaceFlags, r, nullptr);
    }
  }

  wchar m_name[UI_CH_NAME_CHARS] = {};
  int32_t m_campaign = -1;
  uint32_t m_flags = 0;
  // Both professions are kept as the summary gives them, so a 0, which UiChProfessionsText takes
  // as none, reaches the parent as 0 and not as 11.
  uint32_t m_primary = UI_CH_PROFESSION_NONE;
  uint32_t m_secondary = UI_CH_PROFESSION_NONE;
  uint32_t m_gender = kUiChInfoMale;
};

}  // namespace

const wchar* UiChProfessionsText(uint32_t primary, uint32_t secondary) {
  // Values out of range fall back to 0, so (11, 11) gives the no-profession text, (2, 11) the name
  // of 2 alone, and (2, 4) the text that joins both names.
  if (primary > kUiChInfoProfessionMax) primary = 0;
  if (secondary == 0 || secondary > kUiChInfoProfessionMax)
    return TextFromId(primary ? ConstGetProfessionNameId(primary) : kUiChInfoNoProfessionText);
  return TextFormatId(kUiChInfoTwoProfessionsText, 10, TextFromId(ConstGetProfessionNameId(primary)), 11,
                      TextFromId(ConstGetProfessionNameId(secondary)), 0);
}

uint32_t UiChInfoProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<UiChInfo>(msg, p1, p2);
}
