// The party search pages: the party list's categories, counts, filter,
// row order, events and selection; the entry's text choices and the quoted
// description; the hero and henchman pages; the window's button masks.
#include "Client/Chat/CtFilterApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Party/PtSearchInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmPartyKit.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using PtSrIds = std::vector<int32_t>;

// The record's words are the ones the party windows name.
static_assert(offsetof(PyCliSearchEntry, value1) == 1 * 4, "category: word 1");
// The offsets are written as word number times 4 bytes, so the sort key at word 36 is byte 144. A
// change to the record's layout stops the build here.
static_assert(offsetof(PyCliSearchEntry, value4) == 4 * 4, "language: word 4");
static_assert(offsetof(PyCliSearchEntry, name) == 28, "description: byte 28");
static_assert(offsetof(PyCliSearchEntry, value10) == 36 * 4, "sort key: word 36");

// Feeds search entries to the party client by message, opens one page under a host frame and reads
// the page back through its lists and messages. Entries sent before Open are there when the page
// is built; those sent afterwards reach it as events. The host's procedure collects the page's
// notifications, which TakeNotes returns and empties.
class PtSearchTest : public GmPartyKit {
 protected:
  void SetUp() override {
    GmPartyKit::SetUp();
    prefs = std::make_unique<PrDefaultsScope>();
    // A fixed start for the tests: the filter preference off, the categories expanded, language 0
    // and district 1, so that results do not depend on stored preferences.
    PrSetBool(PT_PREF_SEARCH_FILTER, 0);
    for (uint32_t c = 0; c < PT_SEARCH_CATEGORIES; ++c) PrSetBool(PtCategoryPref(c), 0);
    MsCliGetContext()->language = 0;
    MsCliGetContext()->district = 1;
  }
  void TearDown() override {
    if (host && FrExists(host)) FrDestroy(host);
    host = page = 0;
    // The notes are static and outlive the fixture object, so they are emptied here to keep them
    // out of the next test.
    Notes().clear();
    prefs.reset();
    GmPartyKit::TearDown();
  }
  // Message 482: an entry with its category, language, size, sort key and description.
  void Entry(uint32_t id, uint32_t category, uint32_t key = 0, uint32_t language = 0, uint32_t size = 2,
             const char* text = "") {
    Send(482, {{1, N(id)}, {2, "1"}, {3, N(language)}, {4, N(size)}, {5, "0"}, {6, N(category)}, {7, "0"},
               {8, std::string("\"") + text + "\""}, {9, "\"Lead\""}, {10, "1"}, {11, "2"}, {12, "10"}, {13, N(key)}});
  }
  FrId Open(FrProc proc) {
    host = FrCreate(0, 0, 904, HostProc, 0, nullptr);
    FrSetRect(host, Vec2{10, 10}, Vec2{700, 500});
    page = FrCreate(host, 0, 0, proc, 0, nullptr);
    FrSetRect(page, Vec2{0, 0}, Vec2{700, 500});
    return page;
  }
  FrId List() const { return CtlViewGetContent(FrGetChild(page, PT_SLIST_CHILD_VIEW)); }
  FrId Category(uint32_t c) const { return CtlFrameListGetItem(List(), int32_t(c)); }
  static PtSrIds Ids(FrId list, bool shownOnly) {
    PtSrIds ids;
    int32_t id = 0;
    // The id serves as cursor and result: a step takes the current id and writes the next one over
    // it, until no frame is returned. The ids come out in display order, which the order checks
    // rely on.
    for (FrId f = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); f; f = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id))
      if (!shownOnly || FrIsVisible(f)) ids.push_back(id);
    return ids;
  }
  PtSrIds ShownCategories() const { return Ids(List(), true); }
  PtSrIds Rows(uint32_t c) const { return Ids(FrGetChild(Category(c), PT_SCAT_CHILD_LIST), false); }
  uint32_t Count(uint32_t c, uint32_t message) const {
    uint32_t n = 0;
    FrSendMsg(Category(c), message, 0, reinterpret_cast<uintptr_t>(&n));
    return n;
  }
  uint32_t Selected() const {
    // Starts at 99 because 0 is the answer for no selection; a page that did not answer would
    // otherwise look like an empty selection.
    uint32_t id = 99;
    FrSendMsg(page, PT_SLIST_MSG_SELECTION, 0, reinterpret_cast<uintptr_t>(&id));
    return id;
  }
  static std::vector<std::string>& Notes() {
    static std::vector<std::string> s_notes;
    return s_notes;
  }
  static std::vector<std::string> TakeNotes() { return std::exchange(Notes(), {}); }

  FrId host = 0, page = 0;
  std::unique_ptr<PrDefaultsScope> prefs;

 private:
  // Messages other than child notifications pass on. Notifications below the first program code
  // are swallowed, and the rest are noted as the code and the first parameter, such as "7 31". It
  // is a static callback without a fixture object, which is why the notes are static as well.
  static uint32_t HostProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message != FR_MSG_CHILD_NOTIFY || !p1) return FrCallNextProc(msg, p1, p2);
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
    if (n->code < FR_NOTIFY_FIRST_PROGRAM) return 0;
    Notes().push_back(std::to_string(n->code) + " " + std::to_string(unsigned(n->p1)));
    return 0;
  }
};

TEST_F(PtSearchTest, CategoriesShowInTheirOrderOnlyWithRowsAndCountThroughTheFilter) {
  Entry(11, 0, 5);
  Entry(12, 4, 1, /*language=*/3);
  Entry(13, 1, 2);
  Entry(14, 4, 0);
  Open(PtSearchPartyListProc);
  // Categories 2 and 3 have no rows and are hidden. The display order is fixed and not numerical:
  // 1 comes before 0.
  EXPECT_EQ(ShownCategories(), (PtSrIds{1, 0, 4}));
  EXPECT_EQ(Count(4, PT_SCAT_MSG_TOTAL), 2u);
  EXPECT_EQ(Count(4, PT_SCAT_MSG_SHOWN), 2u);

  // Territory 2: the other language's party counts in the total only.
  peers.territory = 2;
  // The counts are read after a refilter message, since setting the territory or the preference
  // does not by itself tell the page.
  FrSendMsg(page, PT_SLIST_MSG_REFILTER, 0, 0);
  EXPECT_EQ(Count(4, PT_SCAT_MSG_TOTAL), 2u);
  EXPECT_EQ(Count(4, PT_SCAT_MSG_SHOWN), 1u);
  // Preference 43 widens the filter again.
  PrSetBool(PT_PREF_SEARCH_FILTER, 1);
  FrSendMsg(page, PT_SLIST_MSG_REFILTER, 0, 0);
  EXPECT_EQ(Count(4, PT_SCAT_MSG_SHOWN), 2u);

  // A collapsed category still counts and sorts its rows.
  FrNotifyParent(FrGetChild(Category(0), PT_SCAT_CHILD_HEADER), 6, 0, 0);
  EXPECT_EQ(PrGetBool(PtCategoryPref(0)), 1u);
  Entry(15, 0, 1);
  EXPECT_EQ(Rows(0), (PtSrIds{15, 11}));
  EXPECT_EQ(Count(0, PT_SCAT_MSG_TOTAL), 2u);
}

TEST_F(PtSearchTest, EventsKeepTheRowOrderAndTheCounts) {
  OwnParty({kGmPartyKitPlayer}, true);
  Entry(20, 2, 9);  // the own entry
  Send(483, {{1, "20"}});
  Entry(21, 2, 5);
  Entry(22, 2, 1);
  Entry(23, 2, 3);
  Open(PtSearchPartyListProc);
  EXPECT_EQ(Rows(2), (PtSrIds{22, 23, 21, 20}));
  struct Step {
    const char* what;
    std::function<void()> act;
    // Rows come in three groups: set B, then set A, then the rest, with keys ascending in the
    // rest. Message 480 names who marks and who is marked. After both marks 23 leads, 21 follows,
    // and 22 and 20 stand by their keys 1 and 9. Party 24 with key 0 therefore goes in after 21,
    // ahead of 22, and not to the top.
    PtSrIds rows;
    uint32_t total;
  };
  const Step steps[] = {
      {"the own entry marks 21: set A goes before the rest", [this] { Send(480, {{1, "20"}, {2, "21"}}); },
       {21, 22, 23, 20}, 4},
      {"23 marks the own entry: set B goes before set A", [this] { Send(480, {{1, "23"}, {2, "20"}}); },
       {23, 21, 22, 20}, 4},
      {"a new party joins in order of its key", [this] { Entry(24, 2, 0); }, {23, 21, 24, 22, 20}, 5},
      {"22 goes", [this] { Send(484, {{1, "22"}}); }, {23, 21, 24, 20}, 4},
      {"22 goes again: nothing changes", [this] { Send(484, {{1, "22"}}); }, {23, 21, 24, 20}, 4},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_EQ(Rows(2), s.rows);
    EXPECT_EQ(Count(2, PT_SCAT_MSG_TOTAL), s.total);
    EXPECT_EQ(Count(2, PT_SCAT_MSG_SHOWN), s.total);
  }
  // Events for an unknown entry, or a category beyond 4, change nothing.
  GameEvtSend<GameEvtPartySearchMarkedOwn>(777);
  GameEvtSend<GameEvtPartySearchRemoved>(777);
  // Category 7 has no list, so the entry has to be dropped without making a row or showing a
  // category.
  Entry(25, 7, 0);
  EXPECT_EQ(Rows(2), (PtSrIds{23, 21, 24, 20}));
  EXPECT_EQ(ShownCategories(), (PtSrIds{2}));
  // A category change moves the party.
  Send(487, {{1, "24"}, {2, "0"}, {3, "0"}});
  EXPECT_EQ(Rows(0), (PtSrIds{24}));
  EXPECT_EQ(ShownCategories(), (PtSrIds{2, 0}));
}

TEST_F(PtSearchTest, SelectionStartsAtTheFirstCategoryByNumberAndStaysSingle) {
  Entry(31, 1, 0);
  Entry(32, 0, 0);
  Entry(33, 0, 1);
  Open(PtSearchPartyListProc);
  // Category 1 stands above category 0 on the page, yet the start goes by number, so 0 is searched
  // first. Within it 32 with key 0 comes before 33 with key 1. This first selection is made
  // without a note.
  EXPECT_EQ(Selected(), 32u);
  EXPECT_EQ(TakeNotes(), std::vector<std::string>{});
  // A row of category 1 asks for the selection: category 0 lets go of its own.
  FrNotifyParent(CtlFrameListGetItem(FrGetChild(Category(1), PT_SCAT_CHILD_LIST), 31), 7, 0, 0);
  // Each category has a list with a selection of its own. The page has to clear the old one when
  // another category's row is chosen, or two rows would look selected; the check on category 0's
  // list below proves it did.
  EXPECT_EQ(Selected(), 31u);
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"7 31"}));
  CtlFrameListSelection sel{};
  FrSendMsg(FrGetChild(Category(0), PT_SCAT_CHILD_LIST), 87, 0, reinterpret_cast<uintptr_t>(&sel));
  EXPECT_EQ(sel.selected, 0u);
  // A double click on a row activates.
  FrNotifyParent(CtlFrameListGetItem(FrGetChild(Category(1), PT_SCAT_CHILD_LIST), 31), 8, 0, 0);
  EXPECT_EQ(TakeNotes(), (std::vector<std::string>{"6 0"}));
  // The selected party leaves: the selection becomes none.
  Send(484, {{1, "31"}});
  // The selection does not move on to a neighbour, unlike in the roster's join mode.
  EXPECT_EQ(Selected(), 0u);
}

// The icon's place stays taken when a row has no icon, so every row's columns
// stand under the header's whether or not the party is in a search set.
TEST_F(PtSearchTest, RowColumnsStandUnderTheHeaderWithOrWithoutTheIcon) {
  Entry(41, 0, 0, 0, 2, "Vault run");
  Entry(42, 0, 1, 0, 2, "Raid");
  Open(PtSearchPartyListProc);
  const FrId rows = FrGetChild(Category(0), PT_SCAT_CHILD_LIST);
  for (auto [party, set] : {std::pair{41u, 1u}, std::pair{42u, 0u}}) {
    PtSearchStateRec rec{party, 0, set, 3};
    FrSendMsg(CtlFrameListGetItem(rows, int32_t(party)), PT_SENTRY_MSG_SETS, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  Frame();
  const FrId header = FrGetChild(page, PT_SLIST_CHILD_HEADER);
  // Header and row have different parents, so their positions are mapped to a common space before
  // they are compared.
  auto x = [](FrId f) { return FrMapPoint(f, Vec2{0, 0}, 0).x; };
  const std::pair<int32_t, int32_t> columns[] = {{1, PT_SENTRY_CHILD_NAME}, {4, PT_SENTRY_CHILD_DESCRIPTION}};
  for (auto [party, iconShown] : {std::pair{41u, true}, std::pair{42u, false}}) {
    const FrId row = CtlFrameListGetItem(rows, int32_t(party));
    ASSERT_NE(row, 0u) << party;
    EXPECT_EQ(FrIsVisible(FrGetChild(row, PT_SENTRY_CHILD_ICON)) != 0, iconShown) << party;
    for (auto [headerChild, rowChild] : columns)
      EXPECT_EQ(x(FrGetChild(row, rowChild)), x(FrGetChild(header, headerChild)))
          << "party " << party << ", column " << headerChild;
  }
}

TEST_F(PtSearchTest, EntryTextChoices) {
  struct Case {
    uint32_t fit, column, size;
  };
  for (const Case& c : {Case{0, 0, 52271}, Case{1, 0, 52272}, Case{2, 0, 52273}, Case{0, 1, 57787}, Case{1, 2, 57790},
                        Case{2, 2, 57792}})
    EXPECT_EQ(PtSearchSizeTextId(c.fit, c.column), c.size) << c.fit << " " << c.column;
  EXPECT_EQ(PtSearchDistrictTextId(1, 0), 52270u);
  EXPECT_EQ(PtSearchDistrictTextId(0, 0), 52269u);
  EXPECT_EQ(PtSearchDistrictTextId(1, 1), 57762u);
  EXPECT_EQ(PtSearchDistrictTextId(0, 1), 57761u);
  struct Sets {
    uint32_t sets, text, cell;
  };
  // The sets are two bits: 1 gives cell 0, 2 gives cell 1 and both together give cell 2. With
  // neither there is no text and no icon.
  for (const Sets& s : {Sets{3, 57772, 2}, Sets{1, 57770, 0}, Sets{2, 57771, 1}, Sets{0, 0, PT_CELL_NONE}}) {
    EXPECT_EQ(PtSearchSetsTextId(s.sets), s.text) << s.sets;
    EXPECT_EQ(PtSearchIconCell(s.sets), s.cell) << s.sets;
  }
}

TEST_F(PtSearchTest, DescriptionsAreQuotedSoTheirCharactersStayText) {
  struct Case {
    const char16_t* raw;
    const char16_t* quoted;
  };
  for (const Case& c : {Case{u"<a=1>x</a>", u"<quote=10><a=1>x</a>"}, Case{u"<img fileId=9>", u"<quote=14><img fileId=9>"},
                        Case{u"<quote=99>", u"<quote=10><quote=99>"}, Case{u"", u"<quote=0>"}}) {
    wchar out[80];
    // The tag in front holds the number of characters that follow and are to be taken as plain
    // text. The link example counts 5 for its opening tag, 1 for x and 4 for its closing tag,
    // which makes 10. Since the count decides where the run ends, tags inside the description,
    // even another quote tag, stay text.
    PtSearchQuoteDescription(c.raw, 0, out, 80);
    EXPECT_EQ(std::u16string(out), std::u16string(c.quoted));
  }
  // A row whose description holds mark-up makes no link or image child.
  Entry(41, 1, 0, 0, 2, "<a=1>x</a>");
  Open(PtSearchPartyListProc);
  const FrId row = CtlFrameListGetItem(FrGetChild(Category(1), PT_SCAT_CHILD_LIST), 41);
  ASSERT_NE(row, 0u);
  const FrId line = FrGetChild(row, PT_SENTRY_CHILD_DESCRIPTION);
  ASSERT_NE(line, 0u);
  EXPECT_EQ(FrGetRelative(line, 1, 0), 0u);
}

TEST_F(PtSearchTest, AgentRowsColourByStateAndHeroesGroupByProfession) {
  struct Case {
    uint32_t state, text, marker;
  };
  for (const Case& c : {Case{0, 0xFFF0F0F0, 0xFFA0A0A0}, Case{PT_SAGENT_MARKED, 0xFFA0A0A0, 0xFFA0A0A0},
                        Case{PT_SAGENT_SELECTED, 0xFFFFEAB8, 0xFFB4B4B4},
                        Case{PT_SAGENT_SELECTED | PT_SAGENT_MARKED, 0xFFB4B4B4, 0xFFB4B4B4}}) {
    EXPECT_EQ(PtSearchAgentTextColour(c.state), c.text) << c.state;
    EXPECT_EQ(PtSearchAgentMarkerColour(c.state), c.marker) << c.state;
  }
  PoolHero(5, 3);
  PoolHero(6, 1);
  PoolHero(7, 12);
  PoolHero(8, 3);
  ActiveHero(8, 80);
  Open(PtSearchHeroListProc);
  const FrId list = CtlViewGetContent(FrGetChild(page, PT_SAGENTS_CHILD_VIEW));
  // Hero 6 has profession 1, heroes 5 and 8 have profession 3, and hero 7 is left out for its
  // profession 12.
  EXPECT_EQ(Ids(list, false), (PtSrIds{6, 5, 8}));
  auto state = [&](int32_t id) { return CtlGetMsg(CtlFrameListGetItem(list, id), PT_SAGENT_MSG_STATE, 0, 0); };
  // Hero 8 is already active in the party and so carries the mark; hero 5 shares its profession
  // but is just in the pool.
  EXPECT_EQ(state(8), PT_SAGENT_MARKED);
  EXPECT_EQ(state(5), 0u);
  EXPECT_FALSE(FrIsVisible(FrGetChild(CtlFrameListGetItem(list, 5), PT_SAGENT_CHILD_MARKER)));
  EXPECT_TRUE(FrIsVisible(FrGetChild(CtlFrameListGetItem(list, 8), PT_SAGENT_CHILD_MARKER)));
}

TEST_F(PtSearchTest, WindowButtonsFollowTheSelectedEntry) {
  OwnParty({kGmPartyKitPlayer}, true);
  Entry(50, 1, 0);  // the own entry
  Send(483, {{1, "50"}});
  Entry(51, 1, 0, 0, 2);
  Entry(52, 1, 0, 0, 2);
  Send(480, {{1, "50"}, {2, "52"}});  // the own party asked 52
  uint32_t show = 0, disable = 0;
  PtSearchButtonMasks(0, 0, &show, &disable);
  EXPECT_EQ(show, 0u);
  PtSearchButtonMasks(0, 50, &show, &disable);
  EXPECT_EQ(show, 0x080u);
  EXPECT_EQ(disable, 0x080u);
  PtSearchButtonMasks(0, 52, &show, &disable);
  // 0x1C0 is 0x100, 0x080 and 0x040 together, for a party that the own one has asked. For 51, with
  // no request either way, bit 0x010 alone is checked.
  EXPECT_EQ(show, 0x1C0u);
  PtSearchButtonMasks(0, 51, &show, &disable);
  EXPECT_EQ(show & 0x010u, 0x010u);
  // An entry that left counts as no selection.
  PtSearchButtonMasks(0, 999, &show, &disable);
  // The variable still held bits from the call for 51, so the 0 shows that the function writes its
  // result for an unknown entry too.
  EXPECT_EQ(show, 0u);
}

TEST_F(PtSearchTest, DescriptionPaneReloadsFromTheOwnEntryOrKeepsThePlayersChoice) {
  struct Case {
    const char* what;
    const char* own;  // the own entry's text, or null for none
    uint32_t ownCategory;
    uintptr_t clear;
    std::u16string text;
    uint32_t category;
  };
  // Before each reload the player has typed "Mine" and chosen category 2.
  const Case cases[] = {
      {"own entry: its text and category", "Ours", 3, 0, u"Ours", 3},
      {"own entry, cleared: its category, an empty text", "Ours", 3, 1, u"", 3},
      {"no own entry: the player's text and category stay", nullptr, 0, 0, u"Mine", 2},
      {"no own entry, cleared: an empty text, category 1", nullptr, 0, 1, u"", 1},
  };
  uint32_t id = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++id;
    if (c.own) {
      Entry(id, c.ownCategory, 0, 0, 2, c.own);
      Send(483, {{1, N(id)}});
    } else {
      // Entry 0 stands for none and takes back the own entry left by the cases before.
      Send(483, {{1, "0"}});
    }
    const FrId pane = Open(PtSearchDescriptionProc);
    const FrId edit = FrGetChild(pane, PT_SDESC_CHILD_EDIT), drop = FrGetChild(pane, PT_SDESC_CHILD_CATEGORY);
    CtlEditSetText(edit, u"Mine");
    // The drop list is set by position and not by category number, so the category is converted
    // first. The cast through a signed type keeps the position's sign.
    CtlSendMsg81(drop, uintptr_t(intptr_t(PtCategoryPosition(2))));
    FrSendMsg(pane, PT_SDESC_MSG_RELOAD, c.clear, 0);
    wchar text[40] = {};
    CtlEditGetText(edit, 40, text);
    EXPECT_EQ(std::u16string(text), c.text);
    EXPECT_EQ(CtlDropListGetSelection(drop), PtCategoryPosition(c.category));
    // Asks the pane as well as the drop list, so the position shown and the category reported have
    // to agree.
    uint32_t category = 99;
    FrSendMsg(pane, PT_SDESC_MSG_CATEGORY, 0, reinterpret_cast<uintptr_t>(&category));
    EXPECT_EQ(category, c.category);
    // Open makes a new host for the next case and overwrites the handle, so this one is destroyed
    // first.
    FrDestroy(host);
    host = page = 0;
  }
}

// A censor word that is part of the quoting tag ("quote") masks the
// description's own words and never the tag that holds it as text.
TEST_F(PtSearchTest, ACensorWordCannotFormOrBreakTheQuotingTag) {
  const char* home = std::getenv("HOME");
  const std::filesystem::path file = std::filesystem::path(home ? home : ".") / "pt-search-words.ini";
  {
    const std::u16string text = u"\uFEFF[ChatFilter]\r\nquote=Censor\r\n";
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // Writes the low byte first, which turns the leading mark into FF FE and the file into
    // little-endian UTF-16.
    for (char16_t c : text) out.put(char(c & 0xFF)).put(char(c >> 8));
  }
  const std::string narrow = file.string();
  const std::u16string path(narrow.begin(), narrow.end());
  CtFilterTestReset();
  CtFilterTestSetSources(path.c_str(), u"no-built-in-list", [] { return 0; });
  struct Case {
    const char16_t* raw;
    const char16_t* quoted;
  };
  for (const Case& c : {Case{u"my quote", u"<quote=8>my -----"}, Case{u"<quote=99>", u"<quote=10><-----=99>"},
                        Case{u"quote", u"<quote=5>-----"}}) {
    wchar out[80];
    // The mask puts one dash for each character, so "quote" becomes five dashes and the count
    // stays right: "my quote" is 8 long before and after. The second example shows that the
    // description's own word is masked while the tag put in front stays whole.
    PtSearchQuoteDescription(c.raw, 0, out, 80);
    EXPECT_EQ(std::u16string(out), std::u16string(c.quoted));
  }
  // The row's line renders the masked text and nothing else.
  Entry(71, 1, 0, 0, 2, "my quote <img fileId=9>");
  Open(PtSearchPartyListProc);
  const FrId row = CtlFrameListGetItem(FrGetChild(Category(1), PT_SCAT_CHILD_LIST), 71);
  ASSERT_NE(row, 0u);
  const FrId line = FrGetChild(row, PT_SENTRY_CHILD_DESCRIPTION);
  ASSERT_NE(line, 0u);
  EXPECT_EQ(FrGetRelative(line, 1, 0), 0u);
  // Before it shows, the decoded line's quoted run is built again from the
  // raw description at the level of now.
  struct Shown {
    // The count in the decoded line says how much of the old run to replace. With 3, "old" goes
    // and " tail" stays; with 99 the count runs past the end, so all of "stale" goes. The new run
    // has 8 + 1 + 14 = 23 characters, hence the 23 in the new tag. A line without a run is left as
    // it is.
    const char16_t* decoded;
    const char16_t* shown;
  };
  for (const Shown& c : {Shown{u"Lead <quote=99>stale", u"Lead <quote=23>my ----- <img fileId=9>"},
                         Shown{u"<quote=3>old tail", u"<quote=23>my ----- <img fileId=9> tail"},
                         Shown{u"no run", u"no run"}}) {
    Array<wchar> shown;
    // The added 1 brings the terminating zero into the array, which is then changed in place
    // through its address.
    shown.Append(c.decoded, uint32_t(std::char_traits<char16_t>::length(c.decoded)) + 1);
    FrNotifyParent(line, CTL_NOTIFY_MARKUP_BEFORE_SHOW, 0, reinterpret_cast<uintptr_t>(&shown));
    EXPECT_EQ(std::u16string(shown.Data()), std::u16string(c.shown));
  }
  // The word filter is shared by the whole process, so its state and sources are put back before
  // the word file is deleted.
  CtFilterTestReset();
  CtFilterTestSetSources(nullptr, nullptr, nullptr);
  std::filesystem::remove(file);
}

}  // namespace
