// The character-select screen under a recording parent: what the account
// lets it show, the card order by sort mode and saved order, selection and
// restrictions, the buttons, play, delete, rename, the account refresh and
// the offer, and the list changing under a request.
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiChDialogApi.h"
#include "Ui/UiChSelectApi.h"
#include "Ui/UiChSelectorApi.h"
#include "Ui/UiChSummaryApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"
#include "support/worldstate/WsSound.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kChSelTestFirstCommand = 7000;

// A notification the parent heard, with what its record said.
struct ChSelHeard {
  uint32_t code;
  std::u16string text;  // a name, "old>new", or the card's name ("" for an empty slot)
  uint32_t value = 0;   // a slot, or the play record's status
  bool operator==(const ChSelHeard&) const = default;
};
std::vector<ChSelHeard> s_chSelHeard;
UiChSelectPlayRec s_chSelLastPlay = {};

std::u16string ChSelText(const wchar* s) { return s ? std::u16string(s) : std::u16string(u"<null>"); }

uint32_t ChSelHearProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const auto* note = reinterpret_cast<const FrNotifyRec*>(p1);
  if (msg->message == FR_MSG_CHILD_NOTIFY && note->childId == 1 && note->code >= FR_NOTIFY_FIRST_PROGRAM) {
    ChSelHeard heard = {note->code, u"", 0};
    switch (note->code) {
      case UI_CH_SELECT_NOTIFY_CARD: {
        const auto* card = reinterpret_cast<const UiChSelectCardRec*>(note->p1);
        heard.text = card->entry ? card->entry->name : u"";
        heard.value = (card->entry != nullptr) == (card->model != nullptr);
        break;
      }
      case UI_CH_SELECT_NOTIFY_CREATE: heard.value = uint32_t(note->p1); break;
      case UI_CH_SELECT_NOTIFY_DELETED:
      case UI_CH_SELECT_NOTIFY_SELECTION: heard.text = ChSelText(reinterpret_cast<const wchar*>(note->p1)); break;
      case UI_CH_SELECT_NOTIFY_RENAMED: {
        const auto* rec = reinterpret_cast<const UiChSelectRenameRec*>(note->p1);
        heard.text = std::u16string(rec->oldName) + u">" + rec->newName;
        break;
      }
      case UI_CH_SELECT_NOTIFY_PLAY:
        s_chSelLastPlay = *reinterpret_cast<const UiChSelectPlayRec*>(note->p1);
        heard.text = s_chSelLastPlay.name;
        heard.value = s_chSelLastPlay.status;
        break;
      default: break;
    }
    s_chSelHeard.push_back(heard);
  }
  return FrCallNextProc(msg, p1, p2);
}

int32_t ChSelWaitState(uint32_t, uint32_t*) { return GC_STATE_WAIT; }

// A character of the account's list.
struct ChSelChar {
  const char16_t* name;
  uint32_t pvp = 0, campaign = 1, profession = 1;
  bool decodes = true;
  uint32_t status = 0, refusal = 0;
};

class UiChSelectTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
    // The preferences' defaults alone, no local profile read; forgotten afterwards.
    savedReset = ParamGetFlag(PARAM_PREFRESETLOCAL);
    ParamSetFlag(PARAM_PREFRESETLOCAL, 1);
    PrLoad();
    GcTestSetProtocolState(ChSelWaitState);
    GcAuthOpen(0, GcAuthCachedAddress());
    GcTestSetLastCommandId(kChSelTestFirstCommand);
    Masks(0x3, 0x3);
    Account({});
    s_chSelHeard.clear();
    FrAddHandler(host, ChSelHearProc, 0);
  }
  void TearDown() override {
    GcCommandCancel(GC_CANCEL_ALL);
    GcRunCommands();
    GcTestSetProtocolState(nullptr);
    GcTestReset();
    GcAccountTestReset();
    MsCliResetDerivedMasks();
    PrTestReset();
    ParamSetFlag(PARAM_PREFRESETLOCAL, savedReset);
    UiKit::TearDown();
  }

  static void Masks(uint32_t a, uint32_t b) {
    MsCliContext* ctx = MsCliGetContext();
    ctx->maskW1 = a, ctx->maskW3 = 0, ctx->maskW4 = b;
  }
  struct AccountSpec {
    std::vector<GcUpgradeEntry> upgrades;
    uint32_t type = 0;
    int32_t territory = 4;
    const char16_t* current = u"";
    uint64_t content = 1;
    uint32_t renamesUsed = 0;
  };
  static void Account(const AccountSpec& a) {
    GcLoginRecord rec{};
    rec.accountType = a.type;
    rec.territory = a.territory;
    rec.contentMask = a.content;
    rec.accountCounter = a.renamesUsed;
    StrCopyW(rec.characterName, a.current, GC_CHARACTER_NAME_CHARS);
    GcAccountLoginSucceeded(rec, uint32_t(a.upgrades.size() * sizeof(GcUpgradeEntry)),
                            reinterpret_cast<const uint8_t*>(a.upgrades.data()));
    GcAccountSetCharacterName(a.current);
  }
  static void Add(const ChSelChar& c) {
    GcCharacterSummary* e = GcAccountFindOrAddCharacter(c.name);
    ASSERT_NE(e, nullptr);
    e->status = c.status;
    e->value = c.refusal;
    e->identity[0] = uint8_t(c.name[0]);
    if (!c.decodes) {
      e->appearanceSize = GC_APPEARANCE_MAX + 1;  // longer than an entry holds: never decodes
      return;
    }
    UiChSummary s;
    s.appearance = ChCliPackField(3, c.profession);
    s.campaign = c.campaign;
    s.pvp = c.pvp;
    Array<uint8_t> bytes;
    UiChSummaryEncode(s, &bytes);
    ASSERT_LE(bytes.Count(), GC_APPEARANCE_MAX);
    std::copy(bytes.begin(), bytes.end(), e->appearance);
    e->appearanceSize = bytes.Count();
  }
  static void Saved(const std::string& bytes) { PrSetStringBytes(PR_STRING_SLOT_ORDER, bytes.c_str()); }
  static std::string SavedNow() {
    char out[PR_STRING_CHARS] = {};
    PrGetStringBytes(PR_STRING_SLOT_ORDER, out, sizeof out);
    return out;
  }

  FrId Open() {
    screen = FrCreate(host, 0, 1, UiChSelectProc, 0, u"ChSelect");
    FrSetRect(screen, {0, 0}, {1200, 900});
    Frame();
    return screen;
  }
  FrId Child(int32_t id) const { return FrGetChild(screen, id); }
  void Note(int32_t child, uint32_t code, uintptr_t p1 = 0) { FrNotifyParent(Child(child), code, p1, 0); }
  // The selector's cards by name ("" for an empty slot).
  std::vector<std::u16string> Cards() const {
    std::vector<std::u16string> out;
    for (const UiChSelectorEntry* e : UiChSelectorOf(Child(UI_CH_SELECT_SELECTOR))->entries)
      out.push_back(e ? e->entry.name : u"");
    return out;
  }
  std::vector<std::u16string> CardsHeard() const {
    std::vector<std::u16string> out;
    for (const ChSelHeard& h : s_chSelHeard)
      if (h.code == UI_CH_SELECT_NOTIFY_CARD) out.push_back(h.text);
    return out;
  }
  std::vector<uint32_t> Codes() const {
    std::vector<uint32_t> out;
    for (const ChSelHeard& h : s_chSelHeard) out.push_back(h.code);
    return out;
  }
  // The kinds of the requests queued since the test began.
  static std::vector<uint32_t> Queued() {
    std::vector<uint32_t> kinds;
    for (uint32_t id = kChSelTestFirstCommand + 1; id < kChSelTestFirstCommand + 50; ++id)
      if (const GcCommand* c = GcCommandFind(id)) kinds.push_back(c->kind & 0xFFFF);
    return kinds;
  }
  void Answer(uint32_t event, uint32_t result, const char16_t* name) {
    GcCharacterNameRecord rec = {};  // the delete answer; the select answer starts alike
    rec.result = result;
    StrCopyW(rec.name, name, GC_CHARACTER_NAME_CHARS);
    if (event == GC_EVENT_CHARACTER_PLAY) {
      GcPlayCharacterRecord play = {};
      play.result = result;
      StrCopyW(play.name, name, GC_CHARACTER_NAME_CHARS);
      PostConn(event, 0, &play, sizeof play);
    } else {
      PostConn(event, 0, &rec, sizeof rec);
    }
    Frame();
  }
  // The selected character's deletion confirmed in its dialog.
  void StartDelete(const char16_t* name) {
    Note(UI_CH_SELECT_DELETE, CTL_NOTIFY_BTN_CLICKED);
    const FrId confirm = Child(UI_CH_SELECT_DELETE_DIALOG);
    ASSERT_NE(confirm, 0u);
    FrNotifyParent(confirm, UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(name), 0);
    FrDestroy(confirm);
  }
  void SelectName(const char16_t* name) {
    FrSendMsg(screen, UI_CH_SELECT_MSG_SELECT, reinterpret_cast<uintptr_t>(name), 0);
  }

  FrId screen = 0;
  uint32_t savedReset = 0;
};

TEST_F(UiChSelectTest, WhatTheAccountLetsTheScreenShow) {
  const struct {
    const char* what;
    uint32_t maskA;
    AccountSpec account;
    bool hasCharacter;
    const char16_t* restriction;  // null: the title shows
    bool renameUsable, offer;
  } cases[] = {
      {"content", 0x3, {{{89, 1}}, 0, 0}, true, nullptr, true, true},
      {"type 10", 0, {{{89, 1}}, 10, 3}, true, u"Text 59770", true, true},
      {"type 12", 0, {{}, 12, 4}, true, u"Text 59770", false, false},
      {"upgrade 68", 0, {{{68, 1}}, 0, -1}, true, u"Text 82857", false, false},
      {"upgrade 70", 0, {{{70, 1}}}, true, u"Text 91381", false, false},
      {"nothing", 0, {}, true, u"Text 123", false, false},
      {"renames used up", 0x3, {{{89, 2}}, 0, 0, u"", 1, 2}, true, nullptr, false, true},
      {"no character", 0x3, {}, false, nullptr, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    Masks(c.maskA, 0);
    if (c.hasCharacter) Add({u"Ada"});
    Account(c.account);
    s_chSelHeard.clear();
    const size_t queued = Queued().size();
    Open();
    EXPECT_EQ(Child(UI_CH_SELECT_TITLE) != 0, c.restriction == nullptr);
    if (c.restriction) EXPECT_EQ(UiKitControlText(Child(UI_CH_SELECT_ACCT_RESTRICT)), c.restriction);
    EXPECT_EQ(FrGetOpacity(Child(UI_CH_SELECT_RENAME)) != 0, c.renameUsable) << "paid renames left";
    const std::vector<uint32_t> now = Queued();
    EXPECT_EQ(now.size() - queued, c.offer ? 1u : 0u) << "the offer query";
    if (c.offer) EXPECT_EQ(now.back(), uint32_t(GC_REQ_SELECT_INFO));
    if (!c.hasCharacter) {
      ASSERT_FALSE(s_chSelHeard.empty());
      EXPECT_EQ(s_chSelHeard.back(), (ChSelHeard{UI_CH_SELECT_NOTIFY_CREATE, u"", 0}));
      EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"", u""}));
      EXPECT_FALSE(FrIsVisible(Child(UI_CH_SELECT_PLAY))) << "no card is selected";
    }
    FrDestroy(screen);
  }
}

TEST_F(UiChSelectTest, CardOrderBySortModeAndSavedOrder) {
  const std::vector<ChSelChar> three = {{u"Cyd"}, {u"Ada"}, {u"Bea"}};
  const struct {
    const char* what;
    std::vector<ChSelChar> chars;
    uint32_t mode;
    std::string saved, savedAfter;
    std::vector<std::u16string> cards;
  } cases[] = {
      {"by name", three, 1, "", "", {u"Ada", u"Bea", u"Cyd", u""}},
      {"PvP first, then by name, the undecodable last",
       {{u"Ada"}, {u"Bea", 1}, {u"Cyd", 1}, {u"Dee", 0, 1, 1, false}, {u"Abe", 0, 1, 1, false}},
       2, "", "", {u"Bea", u"Cyd", u"Ada", u"Abe", u"Dee"}},
      {"custom", three, 0, "\x03\x01\x02", "\x03\x01\x02", {u"Bea", u"Cyd", u"Ada", u""}},
      {"custom, a repeated value", three, 0, "\x02\x02\x01", "\x02\x03\x01", {u"Cyd", u"Ada", u"Bea", u""}},
      {"custom, a value above the count", three, 0, "\x09\x01", "\x02\x01\x03", {u"Bea", u"Ada", u"Cyd", u""}},
      {"custom, longer than the list", three, 0, "\x03\x01\x02\x04\x05\x06", "\x03\x01\x02\x04\x05\x06",
       {u"Bea", u"Cyd", u"Ada", u""}},
      {"custom, empty", three, 0, "", "", {u"Ada", u"Bea", u"Cyd", u""}},
      {"custom, a character placed in a later slot", {{u"Ada"}, {u"Bea"}}, 0, "\x04\x01", "\x04\x01",
       {u"Bea", u"", u"", u"Ada"}},
      {"pending characters hidden", {{u"Ada", 0, 1, 1, true, 1}, {u"Bea"}}, 1, "", "", {u"Bea", u"", u"", u""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    for (const ChSelChar& ch : c.chars) Add(ch);
    Account({{{1, 2}}});  // four slots
    PrSetOption(PR_OPTION_CHAR_SORT_ORDER, int32_t(c.mode));
    Saved(c.saved);
    s_chSelHeard.clear();
    Open();
    EXPECT_EQ(Cards(), c.cards);
    EXPECT_EQ(CardsHeard(), c.cards) << "the parent hears the cards in the same order";
    ASSERT_FALSE(s_chSelHeard.empty());
    EXPECT_EQ(s_chSelHeard.front().code, uint32_t(UI_CH_SELECT_NOTIFY_REFRESHED));
    for (const ChSelHeard& h : s_chSelHeard)
      if (h.code == UI_CH_SELECT_NOTIFY_CARD) EXPECT_EQ(h.value, 1u) << "a model with every named card only";
    EXPECT_EQ(SavedNow(), c.savedAfter);
    FrDestroy(screen);
  }
}

TEST_F(UiChSelectTest, TheSavedOrderFunctions) {
  int32_t order[4] = {};
  EXPECT_FALSE(UiChSelectApplyOrder(reinterpret_cast<const uint8_t*>("\x02\x02"), 2, 3, order));
  EXPECT_EQ((std::vector<int32_t>(order, order + 3)), (std::vector<int32_t>{1, 0, 2}));
  EXPECT_TRUE(UiChSelectApplyOrder(nullptr, 0, 0, order)) << "no entries, nothing read";
  for (const auto& [named, size] : {std::pair{3u, 6u}, {2u, 4u}, {0u, 2u}}) {
    const int32_t positions[3] = {2, 0, 1};
    uint8_t out[8];
    std::fill(out, out + 8, 0xEE);
    EXPECT_EQ(UiChSelectOrderBytes(positions, named, out, sizeof out), size);
    for (uint32_t k = 0; k < size; ++k) EXPECT_EQ(out[k], k < named ? positions[k] + 1 : 0) << named << " " << k;
    EXPECT_EQ(out[size], 0xEE) << "nothing written past the buffer's size";
  }
}

TEST_F(UiChSelectTest, SelectionKeptCurrentOrNone) {
  const struct {
    const char* what;
    const char16_t* current;
    uint32_t currentStatus;
    const char16_t* kept;  // selected before a re-sort
    std::u16string selected;
  } cases[] = {
      {"the account's current character", u"Bea", 0, nullptr, u"Bea"},
      {"a pending current character", u"Bea", 1, nullptr, u"<null>"},
      {"no current character", u"", 0, nullptr, u"<null>"},
      {"a kept name wins", u"Bea", 0, u"Ada", u"Ada"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    Add({u"Ada"});
    Add({u"Bea", 0, 1, 1, true, c.currentStatus});
    Account({{}, 0, 4, c.current});
    Open();
    if (c.kept) {
      SelectName(c.kept);
      s_chSelHeard.clear();
      Note(UI_CH_SELECT_SORT, 6, UI_CH_SELECT_SORT_NAME);
    }
    std::u16string last = u"<none>";
    for (const ChSelHeard& h : s_chSelHeard)
      if (h.code == UI_CH_SELECT_NOTIFY_SELECTION) last = h.text;
    EXPECT_EQ(last, c.selected);
    const FrId info = Child(UI_CH_SELECT_INFO);
    if (c.selected == u"<null>") {
      EXPECT_TRUE(!info || UiKitOpacityTarget(info) == 0.0f);
    } else {
      ASSERT_NE(info, 0u);
      EXPECT_EQ(UiKitOpacityTarget(info), 1.0f);
    }
    FrDestroy(screen);
  }
}

TEST_F(UiChSelectTest, CharacterRestrictionByCampaignAndPvp) {
  const struct {
    const char* what;
    ChSelChar character;
    uint32_t maskA, maskB;
    const char16_t* text;  // null: no restriction
  } cases[] = {
      {"campaign owned", {u"Ada", 0, 1}, 0x2, 0, nullptr},
      {"campaign not owned", {u"Ada", 0, 2}, 0x2, 0, u"Text 459"},
      {"campaign 0 not owned", {u"Ada", 0, 0}, 0x2, 0, u"Text 85984"},
      {"PvP against mask B", {u"Ada", 1, 2}, 0x4, 0, u"Text"},
      {"undecodable: never restricted", {u"Ada", 0, 2, 1, false}, 0x1, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    Masks(c.maskA, c.maskB);
    Add(c.character);
    Account({{}, 0, 4, u"Ada"});
    Open();
    Frame();
    const FrId text = Child(UI_CH_SELECT_CHAR_RESTRICT);
    if (!c.text) {
      EXPECT_TRUE(!text || UiKitOpacityTarget(text) == 0.0f);
    } else {
      ASSERT_NE(text, 0u);
      EXPECT_EQ(UiKitOpacityTarget(text), 1.0f);
      EXPECT_EQ(UiKitControlText(text).rfind(c.text, 0), 0u) << std::string(UiKitControlText(text).begin(),
                                                                             UiKitControlText(text).end());
    }
    FrDestroy(screen);
  }
  // With mask B holding the profession's chapter the PvP character may play.
  GcAccountTestReset();
  Masks(0x4, 0xFF);
  Add({u"Ada", 1, 2});
  Account({{}, 0, 4, u"Ada"});
  Open();
  const FrId text = Child(UI_CH_SELECT_CHAR_RESTRICT);
  EXPECT_TRUE(!text || UiKitOpacityTarget(text) == 0.0f);
}

TEST_F(UiChSelectTest, ButtonsFollowEnabledRestrictedAndSelected) {
  for (int bits = 0; bits < 8; ++bits) {
    const bool e = bits & 1, r = bits & 2, s = bits & 4;
    SCOPED_TRACE(testing::Message() << "e " << e << " r " << r << " s " << s);
    GcAccountTestReset();
    Masks(r ? 0 : 0x3, 0);
    Add({u"Ada"});
    Account({{{89, 1}}});
    Open();
    SelectName(s ? u"Ada" : nullptr);
    FrEnable(screen, e);
    const struct {
      int32_t id;
      int shown;  // -1: not checked
      bool enabled;
    } rows[] = {
        {UI_CH_SELECT_PLAY, s, e && !r && s},
        {UI_CH_SELECT_PLAY_NO_CHAR, !s, e && !r && s},
        {UI_CH_SELECT_CREATE, s, e && !r},
        {UI_CH_SELECT_CREATE_NO_CHAR, !s, e && !r},
        {UI_CH_SELECT_DELETE, -1, e && s},
        {UI_CH_SELECT_RENAME, -1, e && s},
        {UI_CH_SELECT_EDIT_ACCOUNT, -1, e},
        {UI_CH_SELECT_LOGOUT, -1, e},
        {UI_CH_SELECT_STATUS, -1, e && !r && s},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.id);
      if (row.shown >= 0) EXPECT_EQ(FrIsVisible(Child(row.id)) != 0, row.shown != 0);
      EXPECT_EQ(FrIsEnabled(Child(row.id)) != 0, row.enabled);
    }
    FrDestroy(screen);
  }
  // Every slot filled: no character can be created.
  GcAccountTestReset();
  Add({u"Ada"}), Add({u"Bea"});
  Account({});
  Open();
  EXPECT_FALSE(FrIsEnabled(Child(UI_CH_SELECT_CREATE)));
  EXPECT_FALSE(FrIsEnabled(Child(UI_CH_SELECT_CREATE_NO_CHAR)));
}

TEST_F(UiChSelectTest, PlayRefusalsSelectRequestAndItsAnswers) {
  const struct {
    const char* what;
    uint32_t refusal;
    const char16_t* current;
    uint32_t answer;  // the select answer's result; -1 none
    int32_t child;    // the dialog child left open, 0 none
    bool plays;
  } cases[] = {
      {"must rename first", 107, u"Ada", ~0u, UI_CH_SELECT_RENAME_DIALOG, false},
      {"another refusal", 9, u"Ada", ~0u, UI_CH_SELECT_ERROR, false},
      {"the current character", 0, u"Ada", ~0u, 0, true},
      {"another character, selected", 0, u"Bea", 0, 0, true},
      {"another character, cancelled", 0, u"Bea", 1, 0, false},
      {"another character, refused", 0, u"Bea", 5, UI_CH_SELECT_ERROR, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GcAccountTestReset();
    Add({u"Ada", 0, 1, 1, true, 0, c.refusal});
    Add({u"Bea"});
    Account({{}, 0, 4, c.current});
    Open();
    SelectName(u"Ada");
    CtlSendMsg81(Child(UI_CH_SELECT_STATUS), 1);  // the second status: value 3
    s_chSelHeard.clear();
    const size_t queued = Queued().size();
    const size_t selecting = Events().Of<GameEvtUiCharacterSelecting>().size();
    ASSERT_EQ(Click(Child(UI_CH_SELECT_PLAY)), 1u);
    if (c.answer != ~0u) {
      EXPECT_EQ(Queued().size(), queued + 1);
      EXPECT_EQ(Queued().back(), uint32_t(GC_REQ_PLAY_CHARACTER));
      EXPECT_NE(Child(UI_CH_SELECT_PLAY_WAIT), 0u);
      EXPECT_FALSE(FrIsEnabled(screen));
      const auto sent = Events().Of<GameEvtUiCharacterSelecting>();
      ASSERT_EQ(sent.size(), selecting + 1);
      const auto* rec = sent.back()->RecordAs<GameEvtUiCharacterSelecting>();
      ASSERT_NE(rec, nullptr);
      EXPECT_EQ(rec->first + rec->second, 0u);
      EXPECT_TRUE(s_chSelHeard.empty()) << "nothing played before the answer";
      Answer(GC_EVENT_CHARACTER_PLAY, c.answer, u"Ada");
      EXPECT_EQ(Child(UI_CH_SELECT_PLAY_WAIT), 0u);
      EXPECT_TRUE(FrIsEnabled(screen));
    } else {
      EXPECT_EQ(Queued().size(), queued);
    }
    if (c.child) EXPECT_NE(Child(c.child), 0u);
    const std::vector<ChSelHeard> played = {{UI_CH_SELECT_NOTIFY_PLAY, u"Ada", 3}};
    EXPECT_EQ(s_chSelHeard, c.plays ? played : std::vector<ChSelHeard>{});
    if (c.plays) {
      EXPECT_EQ(s_chSelLastPlay.identity[0], uint8_t(u'A'));
      EXPECT_GT(s_chSelLastPlay.summaryLength, 0u);
    }
    FrDestroy(screen);
  }
}

TEST_F(UiChSelectTest, MessageSeventyOnePlaysByName) {
  Add({u"Ada"}), Add({u"Bea"});
  Account({{}, 0, 4, u"Bea"});
  Open();
  s_chSelHeard.clear();
  FrSendMsg(screen, UI_CH_SELECT_MSG_PLAY, reinterpret_cast<uintptr_t>(u"Bea"), 0);
  EXPECT_EQ(s_chSelHeard, (std::vector<ChSelHeard>{{UI_CH_SELECT_NOTIFY_PLAY, u"Bea", 1}}))
      << "selected without a notification, played with the first status";
}

TEST_F(UiChSelectTest, DeleteKeepsTheOtherCardsInTheirSlots) {
  Add({u"Ada"}), Add({u"Bea"}), Add({u"Cyd"});
  Account({{{1, 2}}, 0, 4, u"Bea"});
  Saved("\x03\x01\x02");
  Open();
  ASSERT_EQ(Cards(), (std::vector<std::u16string>{u"Bea", u"Cyd", u"Ada", u""}));
  Note(UI_CH_SELECT_DELETE, CTL_NOTIFY_BTN_CLICKED);
  const FrId confirm = Child(UI_CH_SELECT_DELETE_DIALOG);
  ASSERT_NE(confirm, 0u);
  EXPECT_FALSE(FrIsEnabled(screen)) << "the confirmation holds the screen";
  FrNotifyParent(confirm, UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(u"Bea"), 0);
  FrDestroy(confirm);
  EXPECT_EQ(Queued(), (std::vector<uint32_t>{GC_REQ_DELETE_CHARACTER}));
  EXPECT_NE(Child(UI_CH_SELECT_DELETE_WAIT), 0u);
  EXPECT_FALSE(FrIsEnabled(screen));
  s_chSelHeard.clear();
  GcAccountFindCharacter(u"Bea")->status = GC_STATUS_DELETED;  // as the layer marks it
  Answer(GC_EVENT_CHARACTER_DELETED, 0, u"Bea");
  ASSERT_FALSE(s_chSelHeard.empty());
  EXPECT_EQ(s_chSelHeard.front(), (ChSelHeard{UI_CH_SELECT_NOTIFY_DELETED, u"Bea"}));
  EXPECT_EQ(Child(UI_CH_SELECT_DELETE_WAIT), 0u);
  EXPECT_TRUE(FrIsEnabled(screen));
  EXPECT_EQ(SavedNow(), "\x03\x02");
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"", u"Cyd", u"Ada", u""}));
}

TEST_F(UiChSelectTest, DeletingTheLastCharacterAsksForANewOne) {
  Add({u"Ada"});
  Account({{}, 0, 4, u"Ada"});
  Open();
  FrNotifyParent(Child(UI_CH_SELECT_DELETE), CTL_NOTIFY_BTN_CLICKED, 0, 0);
  FrNotifyParent(Child(UI_CH_SELECT_DELETE_DIALOG), UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(u"Ada"), 0);
  s_chSelHeard.clear();
  GcAccountFindCharacter(u"Ada")->status = GC_STATUS_DELETED;
  Answer(GC_EVENT_CHARACTER_DELETED, 0, u"Ada");
  const std::vector<uint32_t> codes = Codes();
  ASSERT_GE(codes.size(), 2u);
  EXPECT_EQ((std::vector<uint32_t>(codes.begin(), codes.begin() + 2)),
            (std::vector<uint32_t>{UI_CH_SELECT_NOTIFY_DELETED, UI_CH_SELECT_NOTIFY_CREATE}));
  EXPECT_EQ(s_chSelHeard[1].value, 0u);
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"", u""}));
}

TEST_F(UiChSelectTest, DeleteAnswersAndCancel) {
  const struct {
    uint32_t result;
    bool error;
  } cases[] = {{1, false}, {12, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    Add({u"Ada"});
    Account({{}, 0, 4, u"Ada"});
    Open();
    StartDelete(u"Ada");
    s_chSelHeard.clear();
    Answer(GC_EVENT_CHARACTER_DELETED, c.result, u"Ada");
    EXPECT_TRUE(s_chSelHeard.empty());
    EXPECT_EQ(Child(UI_CH_SELECT_ERROR) != 0, c.error);
    EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Ada", u""}));
    FrDestroy(screen);
  }
  // The wait dialog's cancel cancels the queued delete.
  GcCommandCancel(GC_CANCEL_ALL);
  GcRunCommands();
  Open();
  StartDelete(u"Ada");
  ASSERT_EQ(GcTestQueueLength(), 1u);
  Note(UI_CH_SELECT_DELETE_WAIT, DLG_MSG_RESULT_BUTTON2);
  GcRunCommands();
  EXPECT_EQ(GcTestQueueLength(), 0u);
}

TEST_F(UiChSelectTest, RenameAccountRefreshAndOffer) {
  Add({u"Ada"});
  Account({{{89, 1}}, 0, 4, u"Ada"});
  Open();
  // A rename from the dialog.
  s_chSelHeard.clear();
  UiChRenameNotifyRec names = {};
  StrCopyW(names.oldName, u"Ada", UI_CH_NAME_CHARS);
  StrCopyW(names.newName, u"Ida", UI_CH_NAME_CHARS);
  Note(UI_CH_SELECT_RENAME, CTL_NOTIFY_BTN_CLICKED);
  ASSERT_NE(Child(UI_CH_SELECT_PAID_RENAME_DIALOG), 0u);
  EXPECT_FALSE(FrIsEnabled(screen)) << "the dialog holds the screen";
  Note(UI_CH_SELECT_PAID_RENAME_DIALOG, UI_CH_NOTIFY_CONFIRMED, reinterpret_cast<uintptr_t>(&names));
  FrDestroy(Child(UI_CH_SELECT_PAID_RENAME_DIALOG));
  EXPECT_TRUE(FrIsEnabled(screen));
  EXPECT_EQ(s_chSelHeard, (std::vector<ChSelHeard>{{UI_CH_SELECT_NOTIFY_RENAMED, u"Ada>Ida"}}));
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Ida", u""}));

  // An upgrade raised the slots and the renames are used up.
  s_chSelHeard.clear();
  Account({{{1, 1}, {89, 1}}, 0, 4, u"Ida", 1, 1});
  GameEvtSend<GameEvtMissionMasksSet>();
  EXPECT_EQ(s_chSelHeard, (std::vector<ChSelHeard>{{UI_CH_SELECT_NOTIFY_CARD, u"", 1}}));
  EXPECT_EQ(Cards().size(), 3u);
  EXPECT_FALSE(FrIsEnabled(Child(UI_CH_SELECT_RENAME)));
  EXPECT_EQ(FrGetOpacity(Child(UI_CH_SELECT_RENAME)), 0.0f);
  // The content went: the restriction text replaces the title.
  Account({{{1, 1}}, 0, 4, u"Ida", 0});
  PostConn(GC_EVENT_MASKS_REPLACED, 0, nullptr, 0);
  Frame();
  EXPECT_EQ(Child(UI_CH_SELECT_TITLE), 0u);
  EXPECT_NE(Child(UI_CH_SELECT_ACCT_RESTRICT), 0u);
  EXPECT_FALSE(FrIsEnabled(Child(UI_CH_SELECT_PLAY)));

  // The offer.
  const GcSelectInfoRecord offer = {0, 0x40};
  PostConn(GC_EVENT_SELECT_INFO, 0, &offer, sizeof offer);
  Frame();
  EXPECT_NE(Child(UI_CH_SELECT_PURCHASE), 0u);
  GameEvtUiOfferQueryRec query = {7, 7, 7};
  GameEvtSend<GameEvtUiOfferQuery>(&query);
  EXPECT_EQ((std::vector<uint32_t>{query.first, query.offer, query.third}), (std::vector<uint32_t>{0, 0x40, 0}));
}

TEST_F(UiChSelectTest, ClicksSoundAndSortModeIsStored) {
  Add({u"Ada"}), Add({u"Bea", 1});
  Account({{}, 0, 4, u"Ada"});
  Open();
  Sound().Start();
  const auto plays = [] {
    size_t n = 0;
    for (const std::string& line : WsSound::Log()) n += line.find(".Play(") != std::string::npos;
    return n;
  };
  const size_t before = plays();
  s_chSelHeard.clear();
  for (int32_t id : {UI_CH_SELECT_LOGOUT, UI_CH_SELECT_EDIT_ACCOUNT}) {
    ASSERT_EQ(Click(Child(id)), 1u);
    for (int i = 0; i < 3; ++i) Frame();
  }
  Note(UI_CH_SELECT_TITLE, CTL_NOTIFY_BTN_CLICKED);  // the title is no button: no sound
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(plays(), before + 2);
  EXPECT_EQ(Codes(), (std::vector<uint32_t>{UI_CH_SELECT_NOTIFY_LOGOUT, UI_CH_SELECT_NOTIFY_EDIT_ACCOUNT}));

  s_chSelHeard.clear();
  const FrId sortList = FrGetChild(Child(UI_CH_SELECT_SORT), 0);
  FrNotifyParent(sortList, 6, UI_CH_SELECT_SORT_PVP, 0);
  EXPECT_EQ(PrGetOption(PR_OPTION_CHAR_SORT_ORDER), int32_t(UI_CH_SELECT_SORT_PVP));
  EXPECT_EQ(CardsHeard(), (std::vector<std::u16string>{u"Bea", u"Ada"}));
  EXPECT_EQ(s_chSelHeard.front().code, uint32_t(UI_CH_SELECT_NOTIFY_REFRESHED));
}

TEST_F(UiChSelectTest, TheListChangingUnderTheScreen) {
  // Play after the account dropped the selected character: a refresh, no request.
  Add({u"Ada"}), Add({u"Bea"});
  Account({{}, 0, 4, u"Bea"});
  Open();
  SelectName(u"Ada");
  GcAccountFindCharacter(u"Ada")->status = GC_STATUS_DELETED;
  s_chSelHeard.clear();
  LogLines log;
  ASSERT_EQ(Click(Child(UI_CH_SELECT_PLAY)), 1u);
  EXPECT_TRUE(Queued().empty());
  EXPECT_EQ(Cards(), (std::vector<std::u16string>{u"Bea", u""}));
  EXPECT_FALSE(s_chSelHeard.empty());
  EXPECT_EQ(s_chSelHeard.front().code, uint32_t(UI_CH_SELECT_NOTIFY_REFRESHED));
  EXPECT_TRUE(log.Has("no longer lists"));

  // A delete answer after a relist emptied the list is ignored.
  GcAccountTestReset();
  Add({u"Ada"});
  Account({{}, 0, 4, u"Ada"});
  FrDestroy(screen);
  Open();
  StartDelete(u"Ada");
  GcAccountFindCharacter(u"Ada")->status = GC_STATUS_DELETED;
  PostConn(36, 0, nullptr, 0);
  Frame();
  s_chSelHeard.clear();
  Answer(GC_EVENT_CHARACTER_DELETED, 0, u"Ada");
  EXPECT_TRUE(s_chSelHeard.empty());
  EXPECT_TRUE(FrIsEnabled(screen));
  EXPECT_TRUE(log.Has("no character listed"));

  // A select answer this screen did not ask for.
  Answer(GC_EVENT_CHARACTER_PLAY, 0, u"Ada");
  EXPECT_TRUE(s_chSelHeard.empty());
}

TEST_F(UiChSelectTest, FortyUndecodableCharactersSortTheSameTwice) {
  for (int i = 0; i < 40; ++i) {
    const int scrambled = (i * 7) % 40;
    std::u16string name = u"Zed ";
    name.push_back(char16_t(u'A' + scrambled % 26));
    name.push_back(char16_t(u'a' + scrambled / 26));
    Add({name.c_str(), 0, 1, 1, i % 3 != 0});
  }
  Account({});
  PrSetOption(PR_OPTION_CHAR_SORT_ORDER, UI_CH_SELECT_SORT_PVP);
  Open();
  const std::vector<std::u16string> first = Cards();
  ASSERT_EQ(first.size(), 40u);
  Note(UI_CH_SELECT_SORT, 6, UI_CH_SELECT_SORT_PVP);
  EXPECT_EQ(Cards(), first);
  // The decodable ones (not a multiple of 3) come first, each group by name.
  UiChSummary s;
  for (size_t k = 1; k < first.size(); ++k) {
    GcCharacterEntry a = {}, b = {};
    GcGetCharacterByName(first[k - 1].c_str(), &a);
    GcGetCharacterByName(first[k].c_str(), &b);
    UiChSummaryInit(&s);
    const bool da = UiChSummaryDecodeEntry(&s, a, nullptr);
    UiChSummaryInit(&s);
    const bool db = UiChSummaryDecodeEntry(&s, b, nullptr);
    EXPECT_TRUE(da > db || (da == db && first[k - 1] < first[k])) << k;
  }
}

}  // namespace

namespace {

// The vertical extent of a one-part model's vertices.
std::pair<float, float> ChSelHeightRange(const std::vector<FrKitVertex>& vertices) {
  float lo = 1e9f, hi = -1e9f;
  for (const FrKitVertex& v : vertices) lo = std::min(lo, v.y), hi = std::max(hi, v.y);
  return {lo, hi};
}

TEST_F(UiChSelectTest, HeaderStripAndTheInfoPanelsBackground) {
  Add({u"Ada"});
  Account({{}, 0, 4, u"Ada"});
  Open();
  Frame();
  HGrModel header = nullptr;
  for (HGrModel m : LayerModels(screen, 0))
    if (ShowsArt(m, UI_ART_CH_SELECT_HEADER)) header = m;
  ASSERT_NE(header, nullptr);
  const auto [headerLo, headerHi] = ChSelHeightRange(ModelVertices(header));
  EXPECT_NEAR(headerHi - headerLo, 64, 1) << "64 units across the top";
  Vec2 size = {};
  FrGetGeometry(screen, nullptr, &size, nullptr, nullptr);
  EXPECT_NEAR(headerHi, size.y, 1);

  const FrId info = Child(UI_CH_SELECT_INFO);
  ASSERT_NE(info, 0u);
  HGrModel back = nullptr;
  for (HGrModel m : LayerModels(info, 0))
    if (ShowsArt(m, UI_ART_CH_SELECT_INFO_BACK)) back = m;
  ASSERT_NE(back, nullptr);
  Vec2 infoSize = {};
  FrGetGeometry(info, nullptr, &infoSize, nullptr, nullptr);
  const auto [backLo, backHi] = ChSelHeightRange(ModelVertices(back));
  EXPECT_NEAR(backHi - backLo, infoSize.y + 36, 1) << "reaching 36 units below the panel";
}

}  // namespace
