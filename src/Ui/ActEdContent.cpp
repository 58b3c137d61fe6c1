// The account's content page: what the account owns, as the server reports it.
#include "Base/rtl/LogApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/ActEditApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiApi.h"

#include <cstring>
#include <tuple>
#include <utility>

namespace {

// Shows what an account owns in two scrolling lists, major and minor. ActEdContentFill turns the
// content tables and the account's territory, type and masks into lines, with ActEdContentRowFor
// judging each record, and the page turns those lines into text rows. An account with the
// play-time bit also sends a request, whose single awaited answer adds rows to the major list in
// OnNetEvent. The rules take the account as plain data and a count function, so they do not touch
// the frames.
constexpr uint32_t kActEdTextStyle = 8;
constexpr float kActEdRowMargin = 3;
constexpr uint32_t kActEdTextMajor = 126, kActEdTextMinor = 127, kActEdTextNoMinor = 124, kActEdTextOnlyTrial = 125,
                   kActEdTextCounted = 120, kActEdTextPlayed = 87, kActEdTextEntry = 88, kActEdTextEntryOne = 89;
// Upgrades that keep an account from playing, each with a restriction text of its own.
constexpr uint32_t kActEdNoPlayUpgradeA = 68, kActEdNoPlayUpgradeB = 70;
// A play-time entry's duration counts in steps of 25 seconds.
constexpr uint32_t kActEdEntrySeconds = 25;

// Territories and account types name a bit of a 32-bit mask; a value outside
// 0-31 (an unknown territory is -1) names none, and only masks of 0 take it.
bool ActEdMaskTakes(uint32_t mask, int64_t value) {
  if (!mask) return true;
  // The range test must come before the shift, which is undefined for a negative count or one of
  // 32 and more. Mask 0x14 takes 2 and 4 but refuses 3.
  return value >= 0 && value < 32 && (mask >> value & 1u);
}

// Adds the rows of one content list; true when one of them is not owned.
bool ActEdAddList(const ActEdContentTables& tables, uint32_t list, const ActEdAccountBits& account,
                  Array<ActEdLine>* out) {
  bool notOwned = false;
  for (uint32_t i = 0; i < tables.counts[list]; ++i) {
    const ConstContentRec& rec = tables.lists[list][i];
    const ActEdContentRule rule = {rec.territoryMask, rec.typeMask, rec.contentMask, rec.featureMask, rec.ownedMask};
    const ActEdContentRow row = ActEdContentRowFor(rule, account);
    // A record that does not apply adds no row and does not count as not owned.
    if (row == ACT_ED_ROW_NONE) continue;
    notOwned |= row == ACT_ED_ROW_NOT_OWNED;
    out->Add({ACT_ED_LINE_CHAPTER, row == ACT_ED_ROW_OWNED ? rec.ownedText : rec.notOwnedText, rec.chapter});
  }
  return notOwned;
}

// A value times a factor, held at the largest 32-bit value.
uint32_t ActEdScale(uint32_t value, uint32_t factor) {
  // Widened before multiplying, so the product cannot wrap: 200,000,000 times 25 is 5,000,000,000
  // and comes back as 4,294,967,295.
  const uint64_t scaled = uint64_t(value) * factor;
  return scaled > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(scaled);
}

// A text row of a list, with the rows' margins.
uint32_t ActEdRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The next procedure runs first, so the margins written below replace whatever it answered.
  const uint32_t answer = FrCallNextProc(msg, p1, p2);
  if (msg->message == FR_MSG_MARGINS) {
    auto* margins = reinterpret_cast<float*>(p2);
    for (int i = 0; i < 4; ++i) margins[i] = kActEdRowMargin;
  }
  return answer;
}

class ActEdContentPage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    for (const auto& [id, text, name] : {std::tuple{ACT_ED_TEXT_MAJOR, kActEdTextMajor, u"TextMajor"},
                                         std::tuple{ACT_ED_TEXT_MINOR, kActEdTextMinor, u"TextMinor"}}) {
      const FrId f = FrCreate(frameId, 0, id, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(text)), name);
      FrSetTextStyle(f, kActEdTextStyle);
    }
    for (const auto& [id, name] :
         {std::pair{ACT_ED_LIST_MAJOR, u"ListMajor"}, std::pair{ACT_ED_LIST_MINOR, u"ListMinor"}}) {
      CtlViewContentRec content = {0, CtlFrameListProc, 0};
      FrCreate(frameId, CTL_VIEW_VERT, id, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), name);
    }
    FrApplyForm(frameId, u"ActEdContent");

    Array<ActEdLine> major, minor;
    const ActEdContentAccount account = {
        {GcGetTerritory(), GcGetAccountType(), GcGetContentMask(0), GcGetFeatureMask(0)},
        GcGetAccountUpgradeCount,
        UiAccountRestrictText()};
    // The lists must exist by now, because AddRow looks up their content frames.
    ActEdContentFill(ActEdContentConstTables(), account, &major, &minor);
    for (const ActEdLine& line : major) AddRow(ACT_ED_LIST_MAJOR, line);
    for (const ActEdLine& line : minor) AddRow(ACT_ED_LIST_MINOR, line);
    if (account.bits.contentMask & ACT_ED_PLAY_TIME) {
      // Listening and the waiting flag come before the request, so an answer cannot arrive
      // unnoticed. Until then the major list may be empty, as ActEdContentFill leaves the
      // restriction text to OnNetEvent for such accounts.
      FrListen(frameId, FR_BCAST_POSTED);
      waiting = true;
      GcRequestPlayTime();
    }
  }

  void OnNetEvent(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPostedRec*>(p);
    if (!rec || rec->words[0] != GC_EVENT_CONTENT_LIST || !waiting) return;
    // Cleared at once, so a second content list event cannot add the rows again.
    waiting = false;
    GcContentListRecord data = {};
    const uint32_t size = rec->words[2];
    // Copies no more than the record holds; fields a shorter answer lacks stay 0.
    if (rec->rest) memcpy(&data, rec->rest, size < sizeof data ? size : sizeof data);
    // The size test matters because the zeroed record would otherwise pass a missing result off as
    // success.
    if (size >= sizeof data.result && data.result == 0) {
      // A value of 90 is formatted as 5400; 0 gets no row.
      if (data.value)
        AddText(ACT_ED_LIST_MAJOR,
                TextFormatId(kActEdTextPlayed, 10, ConstFormatHoursMinutes(ActEdScale(data.value, 60)), 0));
      uint32_t count = data.pairCount;
      if (count > ACT_ED_PLAY_TIME_ENTRIES) {
        LogMsg(2, "ActEdContent OnNetEvent (25, %u entries): more than %u entries, the rest left out", count,
               ACT_ED_PLAY_TIME_ENTRIES);
        // Bounds the loop by the room in pairs, since the count comes from the answer.
        count = ACT_ED_PLAY_TIME_ENTRIES;
      }
      for (uint32_t i = 0; i < count; ++i) {
        // The number 1 has a text of its own. A pair of 3 and 4 gives the number 3 and a duration
        // of 100 seconds.
        const uint32_t number = data.pairs[i][0];
        AddText(ACT_ED_LIST_MAJOR,
                TextFormatId(number == 1 ? kActEdTextEntryOne : kActEdTextEntry, 1, number, 10,
                             ConstFormatDuration(ActEdScale(data.pairs[i][1], kActEdEntrySeconds)), 0));
      }
    }
    // A page without rows says why the account cannot play, whatever the answer was.
    if (CtlFrameListIsEmpty(List(ACT_ED_LIST_MAJOR)))
      AddText(ACT_ED_LIST_MAJOR, TextFromId(UiAccountRestrictText()));
  }

 private:
  FrId List(int32_t id) const { return CtlViewGetContent(FrGetChild(frameId, id)); }

  void AddRow(int32_t list, const ActEdLine& line) {
    switch (line.kind) {
      case ACT_ED_LINE_CHAPTER:
        AddText(list, TextFormatId(line.text, 10, TextFromId(ConstGetChapter(line.value)), 0));
        return;
      case ACT_ED_LINE_COUNTED:
        AddText(list, TextFormatId(kActEdTextCounted, 1, line.value, 10, TextFromId(line.text), 0));
        return;
      default:
        AddText(list, TextFromId(line.text));
        return;
    }
  }

  void AddText(int32_t list, const wchar* text) {
    const FrId item =
        CtlFrameListAddFrame(List(list), 0, nextRow++, CtlTextProc, reinterpret_cast<uintptr_t>(text));
    FrAddHandler(item, ActEdRowProc, 0);
  }

  // One counter serves both lists, so no two rows of the page are added with the same number.
  int32_t nextRow = 0;
  bool waiting = false;
};

}  // namespace

// The first match wins: an account of type 10 that also holds upgrade 68 gets 59770. 123 is the
// text when nothing matches.
uint32_t UiAccountRestrictText() {
  const uint32_t type = GcGetAccountType();
  if (type == 10 || type == 12) return 59770;
  if (GcGetAccountUpgradeCount(kActEdNoPlayUpgradeA)) return 82857;
  if (GcGetAccountUpgradeCount(kActEdNoPlayUpgradeB)) return 91381;
  return 123;
}

ActEdContentRow ActEdContentRowFor(const ActEdContentRule& rule, const ActEdAccountBits& account) {
  if (!ActEdMaskTakes(rule.territoryMask, account.territory) || !ActEdMaskTakes(rule.typeMask, account.type))
    return ACT_ED_ROW_NONE;
  // One shared bit in either mask is enough, and a rule with both masks 0 asks for nothing.
  // Content 0x4 with feature 0x2 takes an account that has only feature 0x2.
  if ((rule.contentMask || rule.featureMask) &&
      !(rule.contentMask & account.contentMask) && !(rule.featureMask & account.featureMask))
    return ACT_ED_ROW_NONE;
  // Compares the whole mask, not the bit: only a rule for play time alone is dropped, as
  // OnNetEvent makes those rows.
  if (rule.contentMask == ACT_ED_PLAY_TIME)
    return ACT_ED_ROW_NONE;
  // One common bit makes it owned; a rule with an owned mask of 0 therefore comes out as not
  // owned.
  return rule.ownedMask & account.featureMask ? ACT_ED_ROW_OWNED : ACT_ED_ROW_NOT_OWNED;
}

ActEdContentTables ActEdContentConstTables() {
  ActEdContentTables tables = {};
  for (uint32_t list = 0; list < CONST_CONTENT_LISTS; ++list) {
    tables.counts[list] = ConstGetContentCount(list);
    // Points at the list's first record, and ActEdAddList indexes on from there, so a list's
    // records must lie one after another.
    tables.lists[list] = ConstGetContentRecord(list, 0);
  }
  tables.upgrades = ConstGetUpgradeRecord(1);
  tables.upgradeCount = CONST_UPGRADE_COUNT;
  return tables;
}

void ActEdContentFill(const ActEdContentTables& tables, const ActEdContentAccount& account, Array<ActEdLine>* major,
                      Array<ActEdLine>* minor) {
  ActEdAddList(tables, 1, account.bits, major);
  // Remembers whether list 1 gave any major row; the trial text below is only for accounts where
  // it gave none and list 3 has something not owned.
  const bool majorFromList = major->Count() != 0;
  ActEdAddList(tables, 0, account.bits, minor);
  const bool list3NotOwned = ActEdAddList(tables, 3, account.bits, minor);
  for (uint32_t i = 0; i < tables.upgradeCount; ++i) {
    const ConstUpgradeRec& up = tables.upgrades[i];
    const uint32_t count = account.upgradeCount ? account.upgradeCount(up.id) : 0;
    if (!count) continue;
    if (up.counted)
      minor->Add({ACT_ED_LINE_COUNTED, up.text, count});
    else
      minor->Add({ACT_ED_LINE_TEXT, up.text, 0});
  }
  if (list3NotOwned && !majorFromList) major->Add({ACT_ED_LINE_TEXT, kActEdTextOnlyTrial, 0});
  // Comes after the trial text, which already fills the list. With play time the answer may still
  // bring rows, so the restriction text has to wait for it.
  if (major->IsEmpty() && !(account.bits.contentMask & ACT_ED_PLAY_TIME))
    major->Add({ACT_ED_LINE_TEXT, account.restrictText, 0});
  if (minor->IsEmpty()) minor->Add({ACT_ED_LINE_TEXT, kActEdTextNoMinor, 0});
}

uint32_t ActEdContentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ActEdContentPage>(msg, p1, p2);
}
