// The account name page (196 of kind 0) over the account's character
// summaries, the own character's name and the account's name in use (49):
// the list, the accept rule, the confirmation, the request the server half
// receives and the answers. Then the component-removal confirmation alone,
// as its callers would make it.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Net/Connection/GcAccountInternal.h"
#include "support/TestAssert.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the account name page and the component-removal confirmation by feeding in server
// messages and frame notifications, then reads the results back from child frames, kept events and
// the records sent out. Summaries, the own name and the name in use go in before the page is
// opened; clicks and presses then lead through the confirmation to message 84, and a 199 or 205
// answers it. The account's records outlive a single test, so they are reset around each one. The
// removal confirmation instead runs under a host frame whose handler notes its answers in a global
// list.
class VnAcctNameTest : public GmVendorKit {
 protected:
  void SetUp() override {
    // Before the kit starts, so nothing it sets up meets names left behind by an earlier test.
    GcAccountTestReset();
    GmVendorKit::SetUp();
  }
  void TearDown() override {
    GmVendorKit::TearDown();
    // Last, in the reverse order of the setup: the kit is taken down while its account records
    // still exist.
    GcAccountTestReset();
  }

  // ---- The account and the server half ----
  static void Summary(const wchar* name, uint32_t status = 0) {
    // A failed ASSERT here leaves only this helper, not the calling test. Any status but 0 used in
    // these tests keeps the name out of the list.
    GcCharacterSummary* s = GcAccountFindOrAddCharacter(name);
    ASSERT_NE(s, nullptr);
    s->status = status;
  }
  // The own player's number and name.
  void OwnName(const std::string& name) {
    // The name travels as a quoted text field and may carry more than the bare name: the page
    // lists both "Hero [HG]" and "  Hero" as "Hero".
    Send(414, {{1, "1"}, {2, "33"}, {3, "0"}, {4, "1"}, {5, "0"}});
    Send(89, {{1, "1"}, {2, std::to_string(kGmVendorKitOwnAgent)}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "99"},
              {7, "\"" + name + "\""}});
  }
  // The account's name in use: the record made (49) or renamed (50); empty for none.
  void Current(const std::string& name) {
    // Both messages go out with the same name, so a caller need not know whether a record exists
    // already.
    Send(49, {{1, "\"" + name + "\""}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "0"}, {7, "0"}});
    Send(50, {{1, "\"" + name + "\""}});
  }
  FrId Open() {
    Begin(11);
    Notice196(VN_PAGE_ACCT_NAME, 0);
    return Page(VN_PAGE_ACCT_NAME);
  }

  // ---- Reading the page ----
  static FrId List(FrId page) { return CtlViewGetContent(FrGetChild(page, VN_ACCT_CHILD_LIST)); }
  // The row fills the array itself. Reading stops at the count or at a zero unit, whichever comes
  // first, and each unit is cut to a char, so only plain ASCII names compare correctly.
  static std::string Name(FrId row) {
    Array<wchar> text;
    FrSendMsg(row, VN_ACCT_ROW_MSG_NAME, reinterpret_cast<uintptr_t>(&text), 0);
    std::string out;
    for (uint32_t i = 0; i < text.Count() && text[i]; ++i) out += char(text[i]);
    return out;
  }
  // The rows in their order: "id name" with "*" when marked in use.
  static std::vector<std::string> Rows(FrId page) {
    std::vector<std::string> out;
    // The step writes the id of the row it found, and that id is the starting point of the next
    // step. Ids are not positions: a sorted list can read 1, 2, 0.
    int32_t id = 0;
    for (FrId row = CtlFrameListStep(List(page), CTL_FLIST_FIRST, 0, &id); row;
         row = CtlFrameListStep(List(page), CTL_FLIST_NEXT, id, &id))
      out.push_back(std::to_string(id) + " " + Name(row) + (FrGetChild(row, VN_ACCT_ROW_CHILD_IN_USE) ? "*" : ""));
    return out;
  }
  // -1 stands for no selection, because 0 is a real row id.
  static int32_t Selected(FrId page) {
    int32_t id = -1;
    return CtlFrameListGetSelection(List(page), &id) ? id : -1;
  }
  // Takes a row's id, not its place in the list, and lets the row notify its parent directly; no
  // mouse input is involved.
  static void Click(FrId page, int32_t id, uint32_t code = VN_ITEM_NOTIFY_CLICK) {
    FrNotifyParent(CtlFrameListGetItem(List(page), id), code, 0, 0);
  }
  static bool AcceptEnabled(FrId page) { return FrIsEnabled(FrGetChild(page, VN_ACCT_CHILD_ACCEPT)) != 0; }
  static FrId Confirm(FrId page) { return FrGetChild(page, VN_ACCT_CHILD_CONFIRM); }
  // The text is set before the change is announced, so whoever reacts to the notification reads
  // the new text.
  static void Type(FrId confirm, const wchar* text) {
    const FrId edit = FrGetChild(confirm, VN_ACCT_CONFIRM_CHILD_EDIT);
    CtlEditSetText(edit, text);
    FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  }
  // Gives "" both without a box and for a box without text, so an expected refusal text also
  // proves that the box is there.
  static std::string BoxText(FrId page) {
    const FrId b = FrGetChild(page, VN_ACCT_CHILD_BOX);
    if (!b) return "";
    Array<wchar> text;
    CtlTextMlGetSourceText(CtlViewGetContent(FrGetChild(FrGetChild(b, 0), DLG_MSG_CHILD_VIEW)), &text);
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
  // Message 84 as sent: the zero word and the name (122 units, terminated).
  std::vector<std::pair<uint32_t, std::u16string>> Requests84() {
    // The tests rely on each call taking the records sent since the last one: a bare call discards
    // what came before, and a later count of 1 means one new request.
    std::vector<std::pair<uint32_t, std::u16string>> out;
    for (const std::vector<uint8_t>& rec : rig.Sent()) {
      uint32_t id = 0, zero = 1;
      if (rec.size() < 4) continue;
      std::memcpy(&id, rec.data(), 4);
      // The smallest full record is 8 + 2 * 122 = 252 bytes; anything shorter would be read past
      // its end below.
      if (id != 84 || rec.size() < 8 + 2 * 122) continue;
      std::memcpy(&zero, rec.data() + 4, 4);
      char16_t name[122];
      std::memcpy(name, rec.data() + 8, sizeof name);
      // The terminator is searched for within the 122 units before length() may run, since
      // length() knows no bound. "Ash" has its zero at index 3 and gives 3 units; a name without a
      // zero gives all 122.
      out.push_back({zero, std::u16string(name, std::char_traits<char16_t>::find(name, 122, 0)
                                                     ? name + std::char_traits<char16_t>::length(name)
                                                     : name + 122)});
    }
    return out;
  }
  // Reads the kept events without emptying them, so a test calls events.Take() first when only
  // later lines matter. Lines on channels other than 10 are passed over.
  std::vector<std::string> ChatLines() {
    std::vector<std::string> lines;
    for (const GameEvtKept* e : events.Of<GameEvtCommText>())
      if (const auto* rec = e->RecordAs<GameEvtCommText>(); rec && rec->channel == 10)
        lines.push_back(GmTextSpy(rec->text));
    return lines;
  }
};

TEST_F(VnAcctNameTest, TheListHoldsTheAccountsNamesAndTheOwnOnceSorted) {
  struct Summ {
    const wchar* name;
    uint32_t status;
  };
  struct Case {
    const char* what;
    std::vector<Summ> summaries;
    const char* current;  // null: none
    const char* own;
    std::vector<std::string> rows;
  };
  // Ids follow the order of the summaries, the rows follow the names. In the second case Zed is 0,
  // the skipped Bryn still uses up 1, Cole is 2 and the own name, added last, gets 3; sorted, that
  // reads 2, 3, 0.
  const Case cases[] = {
      {"the own name among the summaries, in use", {{u"Mira Vale", 0}, {u"Ash", 0}, {u"Hero", 0}}, "Hero", "Hero",
       {"1 Ash", "2 Hero*", "0 Mira Vale"}},
      {"a summary of another status skipped; the own name added after the walk",
       {{u"Zed", 0}, {u"Bryn", 3}, {u"Cole", 0}}, "Cole", "Hero [HG]", {"2 Cole*", "3 Hero", "0 Zed"}},
      {"no summary: the own name alone, no name in use", {}, nullptr, "  Hero", {"0 Hero"}},
      {"the own name only in a skipped summary", {{u"Hero", 1}}, "Hero", "Hero", {"1 Hero*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one test, so the reset in SetUp does not separate them.
    GcAccountTestReset();
    for (const Summ& s : c.summaries) Summary(s.name, s.status);
    OwnName(c.own);
    if (c.current) Current(c.current);
    else Current("");
    const FrId page = Open();
    ASSERT_TRUE(page);
    EXPECT_EQ(Rows(page), c.rows);
    int32_t first = -1;
    // The expected id is asked from the list, as the top row need not be 0: in the first case it
    // is 1, Ash.
    CtlFrameListStep(List(page), CTL_FLIST_FIRST, 0, &first);
    EXPECT_EQ(Selected(page), first) << "the first row is chosen";
  }
}

TEST_F(VnAcctNameTest, AcceptNeedsAnotherNameThanTheOneInUse) {
  Summary(u"Ash");
  Summary(u"Hero");
  OwnName("Hero");
  Current("Ash");
  const FrId page = Open();
  ASSERT_EQ(Selected(page), 0);  // Ash, in use
  EXPECT_FALSE(AcceptEnabled(page));
  // Goes for the row in use, where the button is off, so a double click must not get round the
  // accept rule.
  Click(page, 0, VN_ITEM_NOTIFY_DOUBLE);
  EXPECT_FALSE(Confirm(page)) << "a double click does what the disabled button does";
  Click(page, 1);
  EXPECT_TRUE(AcceptEnabled(page));
  Click(page, 1, VN_ITEM_NOTIFY_DOUBLE);
  const FrId confirm = Confirm(page);
  ASSERT_TRUE(confirm);
  EXPECT_FALSE(AcceptEnabled(page)) << "while the confirmation is open";

  // Cancel closes it and frees the page.
  Press(confirm, VN_ACCT_CONFIRM_CHILD_CANCEL);
  // The frame has to run before the look at the page, so that a confirmation ended by the press is
  // really gone.
  Frame();
  EXPECT_FALSE(Confirm(page));
  EXPECT_TRUE(AcceptEnabled(page));
  EXPECT_TRUE(Requests84().empty());

  // Without a name in use every row can be chosen.
  Current("");
  // The same row 0 was refused above while Ash was in use; only the name in use has changed.
  Click(page, 0);
  EXPECT_TRUE(AcceptEnabled(page));
}

TEST_F(VnAcctNameTest, TheConfirmationWantsTheNameExactlyAndSendsIt) {
  Summary(u"Ash");
  OwnName("Hero");
  Current("Hero");
  const FrId page = Open();
  Click(page, 0);
  Press(page, VN_ACCT_CHILD_ACCEPT);
  const FrId confirm = Confirm(page);
  ASSERT_TRUE(confirm);
  const FrId yes = FrGetChild(confirm, VN_ACCT_CONFIRM_CHILD_ACCEPT);
  Array<wchar> question;
  CtlTextMlGetSourceText(FrGetChild(confirm, VN_ACCT_CONFIRM_CHILD_TEXT), &question);
  // The question's text takes the chosen row's name as its argument, not the name in use.
  EXPECT_EQ(GmTextSpy(question.Data()), "58768{7:\"Ash\"}");
  struct Step {
    const wchar* typed;
    bool enabled;
  };
  // One letter short, the right length with a wrong letter, exact, one letter too long, exact
  // again: the button must also go off after having been on, so neither a prefix nor an earlier
  // match is enough.
  for (const Step& s : {Step{u"As", false}, Step{u"Asg", false}, Step{u"Ash", true}, Step{u"Ashe", false},
                        Step{u"Ash", true}}) {
    Type(confirm, s.typed);
    EXPECT_EQ(FrIsEnabled(yes) != 0, s.enabled) << std::string(s.typed, s.typed + StrLenW(s.typed));
  }
  // Discards whatever was sent so far, so the count below belongs to this one press.
  Requests84();
  Press(confirm, VN_ACCT_CONFIRM_CHILD_ACCEPT);
  Frame();
  EXPECT_FALSE(Confirm(page));
  const auto sent = Requests84();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].first, 0u);
  EXPECT_EQ(sent[0].second, u"Ash");
  // Ash is still chosen and still not in use, so only the unanswered request can hold the button
  // off.
  EXPECT_FALSE(AcceptEnabled(page)) << "pending";
}

TEST_F(VnAcctNameTest, AnswersPostTheChatLineOrShowTheRefusal) {
  Summary(u"Ash");
  OwnName("Hero");
  Current("Hero");
  const FrId page = Open();
  // The whole way from choosing the row to the confirmed request. The confirmation is looked up
  // again at each use because it exists only after the accept press, and each call gets a new one.
  auto send = [&] {
    Click(page, 0);
    Press(page, VN_ACCT_CHILD_ACCEPT);
    Type(Confirm(page), u"Ash");
    Press(Confirm(page), VN_ACCT_CONFIRM_CHILD_ACCEPT);
    Frame();
  };

  // The sender refusing (the own character cannot act): nothing pending.
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  send();
  EXPECT_TRUE(Requests84().empty());
  // With nothing pending the button stays usable, which the next send() needs in order to open the
  // confirmation again.
  EXPECT_TRUE(AcceptEnabled(page));
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0);

  struct Refusal {
    uint32_t code;
    std::string text;
  };
  // The codes and text numbers run in opposite directions: 1 shows 58771 and 2 shows 58770.
  for (const Refusal& r : {Refusal{1, "58771{}"}, Refusal{2, "58770{}"}}) {
    send();
    ASSERT_EQ(Requests84().size(), 1u);
    // On the second round the first refusal's box may still stand, so the test compares the frame
    // before and after instead of expecting none.
    const FrId before = FrGetChild(page, VN_ACCT_CHILD_BOX);
    // Kind 4 is not this page's kind 0, so this refusal must neither show a box nor end the
    // pending state; the same code with kind 0 does both.
    Send(199, {{1, "4"}, {2, std::to_string(r.code)}});
    EXPECT_EQ(FrGetChild(page, VN_ACCT_CHILD_BOX), before) << "another page kind";
    EXPECT_FALSE(AcceptEnabled(page)) << "still pending";
    Send(199, {{1, "0"}, {2, std::to_string(r.code)}});
    EXPECT_EQ(BoxText(page), r.text);
    EXPECT_TRUE(AcceptEnabled(page));
  }

  send();
  // Empties the kept events, so the chat line found below can only come from the 205 answer.
  events.Take();
  Send(205, {{1, "0"}});
  Frame();
  EXPECT_EQ(ChatLines(), (std::vector<std::string>{"58769{7:\"Ash\"}"}));
  // Success closes the whole window, while a refusal leaves the page open for another try.
  EXPECT_FALSE(Window());
}

// ---- Component-removal confirmation ---------------------------------------------------------------

std::vector<std::pair<uint32_t, uint32_t>> g_marpHeard;
// Notes the code and first parameter of child notifications from FR_NOTIFY_FIRST_PROGRAM upwards;
// lower codes are left out so the list holds just the dialog's answers. Every message still goes
// on to the next handler.
uint32_t MarpHostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_CHILD_NOTIFY && p1) {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->code >= FR_NOTIFY_FIRST_PROGRAM) g_marpHeard.push_back({n->code, uint32_t(n->p1)});
  }
  return FrCallNextProc(msg, p1, p2);
}

// Hosts the confirmation as child 7 of a plain frame and gives it two named items: 51 as the item,
// 52 as the component.
class MarpConfirmRemovalTest : public GmVendorKit {
 protected:
  void SetUp() override {
    GmVendorKit::SetUp();
    // The list is a global and would otherwise carry answers over from the test before.
    g_marpHeard.clear();
    host_ = FrCreate(view().frame(), 0, 900, CtlDefProc, 0, nullptr);
    FrAddHandler(host_, MarpHostProc, 0);
    Item(51, "\"\\u0108\\u0107Iron sword\\u0001\"");
    Item(52, "\"\\u0108\\u0107Ruby gem\\u0001\"");
  }
  void Item(uint32_t id, const std::string& name) {
    Send(354, {{1, std::to_string(id)}, {2, "0x3E0FF"}, {3, "2"}, {7, "2"}});
    Send(356, {{1, std::to_string(id)}, {3, "1"}, {4, name}});
  }
  FrId Make(uint32_t item, uint32_t component, uint32_t kind) {
    // The record lives on this stack frame and only its address is passed, so the dialog has to
    // take what it needs while FrCreate runs.
    const MarpConfirmRemovalRec rec{item, component, kind};
    return FrCreate(host_, 0, 7, MarpConfirmRemovalProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  }
  // Expected names come from the client's own item texts, so the tests do not depend on how a name
  // is put together.
  static std::string NameOf(uint32_t item) {
    const wchar* name = nullptr;
    ItCliGetItemTexts(item, 247, 0, 0, &name, nullptr);
    return GmTextSpy(name);
  }
  static std::string Question(FrId marp) {
    Array<wchar> text;
    CtlTextMlGetSourceText(FrGetChild(marp, MARP_CHILD_TEXT), &text);
    return text.Count() ? GmTextSpy(text.Data()) : "";
  }
  FrId host_ = 0;
};

TEST_F(MarpConfirmRemovalTest, TheQuestionFollowsTheKindAndNamesTheComponentFirst) {
  struct Case {
    uint32_t kind, text;
  };
  // Kinds 6 to 9 share one question. Kind 1 is absent because it has none and asserts, as the last
  // test shows.
  const Case cases[] = {{0, 78775}, {2, 79421}, {3, 78776}, {4, 78777}, {5, 78778},
                        {6, 78779}, {7, 78779}, {8, 78779}, {9, 78779}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const FrId alone = Make(51, 0, c.kind);
    EXPECT_EQ(Question(alone), std::to_string(c.text) + "{10:" + NameOf(51) + "}");
    // Both dialogs would be child 7 of the same host, so the first goes before the second is made.
    FrDestroy(alone);
    const FrId withComponent = Make(51, 52, c.kind);
    EXPECT_EQ(Question(withComponent), std::to_string(c.text) + "{10:" + NameOf(52) + "}");
    FrDestroy(withComponent);
  }
  // Were the two names equal, the comparisons above could not tell the item from the component.
  EXPECT_NE(NameOf(51), NameOf(52));
  EXPECT_EQ(ReturnZero(51), 0u);
  EXPECT_EQ(ReturnZero(0), 0u);
}

TEST_F(MarpConfirmRemovalTest, EveryAnswerReachesTheCallerWithTheItemAndEndsIt) {
  struct Case {
    const char* what;
    int answer;  // 0 confirm, 1 cancel, 2 the close query
    uint32_t code;
  };
  const Case cases[] = {{"confirm", 0, MARP_NOTIFY_CONFIRMED},
                        {"cancel", 1, MARP_NOTIFY_CANCELLED},
                        {"closed", 2, MARP_NOTIFY_CANCELLED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_marpHeard.clear();
    const FrId marp = Make(51, 52, 3);
    // The close query has no code of its own: the caller hears it as a cancel.
    if (c.answer == 2) FrClose(marp);
    else Press(marp, c.answer == 0 ? MARP_CHILD_CONFIRM : MARP_CHILD_CANCEL);
    Frame();
    // Exactly one notification, carrying item 51 and not the component 52.
    EXPECT_EQ(g_marpHeard, (std::vector<std::pair<uint32_t, uint32_t>>{{c.code, 51}}));
    EXPECT_FALSE(FrGetChild(host_, 7));
  }
}

TEST_F(MarpConfirmRemovalTest, ParkedWordsReadBackAndAnUnparkedOneIsACallersError) {
  const FrId marp = Make(51, 0, 6);
  uint32_t item = 0;
  FrSendMsg(marp, MARP_MSG_ITEM, reinterpret_cast<uintptr_t>(&item), 0);
  EXPECT_EQ(item, 51u);
  uint32_t word = 0, pair[2] = {0, 0};
  // Reading before anything is parked asserts, so a caller has to park first; the word and the
  // pair are checked separately.
  EXPECT_XQ_ASSERT(FrSendMsg(marp, MARP_MSG_WORD, reinterpret_cast<uintptr_t>(&word), 0), "no word parked");
  EXPECT_XQ_ASSERT(FrSendMsg(marp, MARP_MSG_PAIR, reinterpret_cast<uintptr_t>(pair), 0), "no pair parked");
  FrSendMsg(marp, MARP_MSG_PARK_WORD, 77, 0);
  // A second word replaces the first, so 78 is read back and not 77. The word travels in the
  // parameter itself, the pair by address.
  FrSendMsg(marp, MARP_MSG_PARK_WORD, 78, 0);
  const uint32_t parked[2] = {5, 6};
  FrSendMsg(marp, MARP_MSG_PARK_PAIR, reinterpret_cast<uintptr_t>(parked), 0);
  FrSendMsg(marp, MARP_MSG_WORD, reinterpret_cast<uintptr_t>(&word), 0);
  FrSendMsg(marp, MARP_MSG_PAIR, reinterpret_cast<uintptr_t>(pair), 0);
  EXPECT_EQ(word, 78u);
  EXPECT_EQ(pair[0], 5u);
  EXPECT_EQ(pair[1], 6u);
  FrDestroy(marp);  // the parked words go with it (the leak check would see them)
}

TEST_F(MarpConfirmRemovalTest, AKindWithoutAQuestionOrANullItemIsACallersError) {
  // The assertion must throw to get out of the handler at the failed check; the code after it
  // never runs.
  XqInstallThrowingAssertHook();
  // On records made by hand, so no frame is left half made.
  struct Case {
    MarpConfirmRemovalRec rec;
    const char* text;
  };
  // Kind 1 is a gap among the valid kinds and 10 lies just past the last, 9. The third case has a
  // valid kind, so only its item 0 can be at fault.
  for (const Case& c : {Case{{51, 0, 1}, "no question"}, Case{{51, 0, 10}, "no question"}, Case{{0, 0, 3}, "no item"}}) {
    // The attach message expects the address of a variable that holds the record's address, hence
    // the extra step through datum.
    uintptr_t slot = 0, datum = reinterpret_cast<uintptr_t>(&c.rec);
    const FrMsgRec attach = {0, FR_MSG_ATTACH, &slot, 0, 0, 0};
    EXPECT_XQ_ASSERT(MarpConfirmRemovalProc(&attach, reinterpret_cast<uintptr_t>(&datum), 0), c.text);
    // The slot would hold the dialog's own data; still 0, it shows that the checks come before
    // anything is allocated.
    EXPECT_EQ(slot, 0u) << "nothing made";
  }
}

}  // namespace
