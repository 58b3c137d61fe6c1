// The store account pages on the store kit, with the clock moved to
// 15 June 2026: the link page's two choices, its readiness and login form;
// the creation pages' requirement checks (one table per check), their
// reports, lists and the account record they fill.
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "support/Png.h"
#include "support/content/ContentStore.h"
#include "support/store/StoreKit.h"
#include "support/ui/UiGoldenKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the store's account pages as a player would, with clicks, typed text and list picks, and
// checks what comes back: requirement cells, notifications to the host frame, and the form or
// record a page writes into the caller's buffer. StoreAccountTest holds the helpers; two fixtures
// built on it each create one page and read that page's run of requirement lines as bits. The
// clock has to be moved before a page exists, because the age check and the year list depend on
// the current day. The tables reuse one page, so a row starts from what the row before it left.
// The last fixture draws a page and compares its pixels.
constexpr uint64_t kJune15th2026 = 134259984000000000ull;  // 12:00 UTC

// The label colours the link page gives its fields (message 83), by field.
std::vector<std::pair<FrId, uintptr_t>> s_colours;
// Added on top of a field's own handlers, so it has to pass each message on: without
// FrCallNextProc the field would stop reacting and the test would change what it observes.
uint32_t ColourProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == 83) s_colours.push_back({msg->frameId, p1});
  return FrCallNextProc(msg, p1, p2);
}

// Shared helpers for the account pages. Children are addressed by their index in the page, so the
// numbers in the tests must follow the pages' own child numbering.
class StoreAccountTest : public StoreKit {
 protected:
  void SetUp() override {
    StoreKit::SetUp();
    // The kit's clock stands at the start of 2001: moved on to the test's day.
    while (TimeGetFileTime() < kJune15th2026) {
      // File times count 100 ns ticks, so 10000 of them make one millisecond.
      const uint64_t ms = (kJune15th2026 - TimeGetFileTime()) / 10000;
      // One step is capped at 0x40000000 ms, about 12.4 days, so that the value fits the 32-bit
      // argument. Crossing the 25 years from 2001 therefore takes several hundred rounds of the
      // loop.
      TimeAdvanceFake(uint32_t(std::min<uint64_t>(ms, 0x40000000u)));
    }
    // The colour list is a global and outlives a test, so entries of an earlier test are dropped
    // here.
    s_colours.clear();
  }

  // The page becomes child 1 of the kit's host, which is where its notifications arrive. The frame
  // run at the end lets the new page settle before a test looks at it.
  FrId Page(FrProc proc) {
    const FrId page = FrCreate(host, 0, 1, proc, 0, u"Page");
    FrSetRect(page, {20, 20}, {700, 560});
    Frame();
    return page;
  }
  // A text field is a frame around the real edit control, which is its child 0. Text, focus and
  // change notices belong to that inner control; enabling and showing are checked on the outer
  // one.
  static FrId Edit(FrId page, int32_t child) { return FrGetChild(FrGetChild(page, child), 0); }
  // The text set, then the edit's own change notice (a set text sends none).
  void Fill(FrId page, int32_t child, const std::u16string& text) {
    // Both steps are needed: the text alone would leave the page's checks on the old content, as
    // no notice would tell it to look again.
    CtlEditSetText(Edit(page, child), text.c_str());
    FrNotifyParent(Edit(page, child), CTL_NOTIFY_EDIT_CHANGED, 0, 0);
    Frame();
  }
  // The player picks list item `item`: selected, then the list's own notice.
  void Pick(FrId list, int32_t item) {
    // Message 81 moves the selection and notification 6 tells the page about it. The selection
    // comes first because the page reads the list when the notice arrives.
    CtlSendMsg(list, 81, uint32_t(item));
    FrNotifyParent(list, 6, uintptr_t(item), 0);
    Frame();
  }
  // Looks an item up by its code instead of its position, since positions shift when a list is
  // rebuilt with or without its "__" entry. A code that is not in the list fails the test and
  // leaves the selection as it was.
  void PickCode(FrId page, int32_t child, bool states, const char* code) {
    const FrId list = FrGetChild(page, child);
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
      if (Code(list, states, int32_t(i)) == code) return Pick(list, int32_t(i));
    ADD_FAILURE() << code;
  }
  // The item data is an index into the country or the state table, chosen by `states`. The value
  // 0xFFFFFFFF is the "nothing chosen" entry and belongs to neither table, so it is turned into
  // "__" before any lookup.
  static std::string Code(FrId list, bool states, int32_t item) {
    const uint32_t value = CtlDropListGetItemData(list, item);
    if (value == 0xFFFFFFFFu) return "__";
    return states ? ConstGetStateCode(value) : ConstGetCountryCode(value);
  }
  // The last readiness (notification 6) the page reported, -1 when none.
  static int32_t Ready(FrId page) {
    // Searched from the newest note back, so that only the latest report counts. A test that
    // clears the notes first can tell "reported not ready" (0) from "did not report" (-1).
    const std::vector<UiKitNote>& notes = UiKitNotes();
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
      if (it->from == page && it->code == 6 && it->msg == 46) return int32_t(it->p1);
    return -1;
  }
  // The requirement lines met, as bits: a line shows cell 1 when met, 3 when not.
  static uint32_t Met(FrId page, int32_t firstLine, int32_t lines) {
    // Line firstLine + i sets bit i. With five lines of which only the first and third are met,
    // the result is 1 + 4 = 5. A cell other than 1 or 3 fails the test and counts as not met.
    uint32_t bits = 0;
    for (int32_t i = 0; i < lines; ++i) {
      const uint32_t cell = StoreCheckLineCell(FrGetChild(page, firstLine + i));
      EXPECT_TRUE(cell == 1 || cell == 3) << "line " << firstLine + i << " cell " << cell;
      if (cell == 1) bits |= 1u << i;
    }
    return bits;
  }
  static std::u16string Str(const wchar* s) { return s; }
};

// ---- Link page ----

TEST_F(StoreAccountTest, LinkChoicesEnableColourAndFocusTheFields) {
  // The third row repeats the first after "create" has disabled the fields, which shows that the
  // login choice enables, colours and focuses them again and does not merely rely on the page's
  // starting state.
  const FrId page = Page(StoreCtlLinkExistingProc);
  // The recording handler goes on the two outer field frames, 3 for the name and 4 for the
  // password, because those are the frames whose label colour is asked for.
  for (int32_t f : {3, 4}) FrAddHandler(FrGetChild(page, f), ColourProc, 0);
  struct Case {
    const char* name;
    int32_t button;
    uintptr_t choice;
    bool enabled;
    uintptr_t colour;
    FrId focus;
  } cases[] = {
      {"login", 1, 1, true, 0xFFF0F0F0u, Edit(page, 3)},
      {"create", 2, 0, false, 0xFFA0A0A0u, 0},
      {"login again", 1, 1, true, 0xFFF0F0F0u, Edit(page, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Notes and colours are emptied before the click, so that the first note checked below is the
    // one this click caused and a colour from the row before cannot satisfy the search.
    UiKitNotes().clear();
    s_colours.clear();
    Click(FrGetChild(page, c.button));
    Frame();
    EXPECT_EQ(UiKitNoteCodes(host, 46).front(), 7u);
    EXPECT_EQ(UiKitNotes().front().p1, c.choice);
    for (int32_t f : {3, 4}) {
      EXPECT_EQ(FrIsEnabled(FrGetChild(page, f)) != 0, c.enabled) << f;
      // The colour may be set more than once during the click and the frame, so the pair is
      // searched for anywhere in the list instead of at a fixed place.
      EXPECT_TRUE(std::find(s_colours.begin(), s_colours.end(), std::make_pair(FrGetChild(page, f), c.colour)) !=
                  s_colours.end())
          << f;
    }
    // Choosing "create" must also take the focus away, hence the expected 0: a disabled field
    // would otherwise keep receiving the keys.
    EXPECT_EQ(FrGetFocus(), c.focus);
  }
}

TEST_F(StoreAccountTest, LinkReadinessNeedsBothFields) {
  const struct {
    std::u16string name, password;
    int32_t ready;
  } cases[] = {{u"buyer", u"", 0}, {u"", u"secret1", 0}, {u"buyer", u"secret1", 1}, {u"", u"", 0}};
  const FrId page = Page(StoreCtlLinkExistingProc);
  // The login choice has to be made first, since it is the one that enables the two fields.
  Click(FrGetChild(page, 1));
  for (const auto& c : cases) {
    Fill(page, 3, c.name);
    Fill(page, 4, c.password);
    // Each Fill can bring its own report, and Ready takes the last one, so the value belongs to
    // the finished pair. In the third row the name already completes the password left by the
    // second row.
    EXPECT_EQ(Ready(page), c.ready);
  }
}

// The form holds at most 35 and 15 characters: a longer password would be
// sent as its first 15, not the one typed.
TEST_F(StoreAccountTest, LoginFormIsCutWhereTheFieldsStopTyping) {
  const FrId page = Page(StoreCtlLinkExistingProc);
  Click(FrGetChild(page, 1));
  // Type is used here instead of Fill because the limit under test applies to typing: 40
  // characters go in and 35 stay.
  Type(Edit(page, 3), std::u16string(40, u'n'));
  Type(Edit(page, 4), u"abcdefghijklmnopq");
  EXPECT_EQ(CtlEditGetTextLength(Edit(page, 3)), 35u);
  EXPECT_EQ(CtlEditGetTextLength(Edit(page, 4)), 15u) << "a 16th character is not taken";
  wchar form[STORE_LOGIN_CHARS];
  // The buffer is filled with '#' first, so that the terminators found below must have been
  // written by the page. A zeroed buffer would hide a missing one.
  std::fill(std::begin(form), std::end(form), u'#');
  FrSendMsg(page, STORE_CTL_LOGIN_FORM, reinterpret_cast<uintptr_t>(form), 0);
  EXPECT_EQ(Str(form), std::u16string(35, u'n'));
  // The form is one buffer with two parts: the name at its start and the password at
  // STORE_LOGIN_NAME_CHARS. The 17 letters typed end at 'o', the fifteenth.
  EXPECT_EQ(Str(form + STORE_LOGIN_NAME_CHARS), u"abcdefghijklmno");
  EXPECT_EQ(form[STORE_LOGIN_CHARS - 1], 0);
  // Message 70 empties the password, not the name.
  FrSendMsg(page, 70, 0, 0);
  EXPECT_EQ(CtlEditGetTextLength(Edit(page, 4)), 0u);
  EXPECT_EQ(CtlEditGetTextLength(Edit(page, 3)), 35u);
}

// Shown again (the window's broadcast), the page applies the choice it holds
// without notifying it again.
TEST_F(StoreAccountTest, AccountPageBroadcastReappliesTheChoice) {
  const FrId page = Page(StoreCtlLinkExistingProc);
  Click(FrGetChild(page, 2));
  // The field is enabled behind the page's back, so that it contradicts the held "create" choice.
  // Only a page that applies its choice again will disable it.
  FrEnable(FrGetChild(page, 3), 1);
  UiKitNotes().clear();
  FrBroadcastMsg(STORE_MSG_ACCOUNT_PAGE, 0, 0);
  EXPECT_FALSE(FrIsEnabled(FrGetChild(page, 3)));
  EXPECT_EQ(UiKitNoteCodes(host, 46), std::vector<uint32_t>{});
  Click(FrGetChild(page, 1));
  Fill(page, 3, u"buyer"), Fill(page, 4, u"secret1");
  // The clicks and fills above have left notes of their own; without this the list would not show
  // what the broadcast alone sends. Code 7, the choice, must be missing from it.
  UiKitNotes().clear();
  FrBroadcastMsg(STORE_MSG_ACCOUNT_PAGE, 0, 0);
  EXPECT_EQ(UiKitNoteCodes(host, 46), std::vector<uint32_t>{6}) << "readiness only";
  EXPECT_EQ(Ready(page), 1);
}

// ---- "CreateNew" ----

constexpr int32_t kCountry = 1, kMonth = 2, kDay = 3, kYear = 4, kState = 5, kFirst = 8, kLast = 9, kAddress1 = 10,
                  kAddress2 = 11, kCity = 12, kPostal = 13, kRegion = 14, kPhone = 15, kEmail = 16, kNewLines = 23;

// Holds one new-account page for each test. Its five requirement lines start at child 23 and give
// these bits: 1 names, 2 birth date, 4 address, 8 phone, 16 e-mail.
class StoreCreateNewTest : public StoreAccountTest {
 protected:
  void SetUp() override {
    StoreAccountTest::SetUp();
    page = Page(StoreCtlCreateNewProc);
  }
  // Turns a date into list positions: years start at 1900, months and days at 1, so 14 July 1990
  // picks items 90, 6 and 13. The year must lie within the list, 1900 to 2013. Impossible dates
  // such as 31 February can be picked, as the day list keeps its 31 entries.
  void Birth(uint32_t year, uint32_t month, uint32_t day) {
    Pick(FrGetChild(page, kYear), int32_t(year - 1900));
    Pick(FrGetChild(page, kMonth), int32_t(month - 1));
    Pick(FrGetChild(page, kDay), int32_t(day - 1));
  }
  // Just enough for the address requirement. France is used because it needs neither a state nor a
  // region text, and the second address line is optional.
  void Address() {
    Fill(page, kAddress1, u"1 Main Street");
    Fill(page, kCity, u"Springfield");
    Fill(page, kPostal, u"12345");
    PickCode(page, kCountry, false, "FR");
  }
  void Complete() {
    Fill(page, kFirst, u"Ada"), Fill(page, kLast, u"Vale");
    Birth(1990, 7, 14);
    Address();
    Fill(page, kPhone, u"0123 456 7890");
    Fill(page, kEmail, u"ada@example.com");
  }
  // The base's three-argument Met is hidden by this one, so the call has to name its class.
  uint32_t Met() { return StoreAccountTest::Met(page, kNewLines, 5); }
  FrId page = 0;
};

TEST_F(StoreCreateNewTest, Names) {
  const struct {
    std::u16string first, last;
    bool met;
  } cases[] = {{u"Ada", u"Vale", true}, {u"Ada", u"", false}, {u"", u"Vale", false}};
  for (const auto& c : cases) {
    Fill(page, kFirst, c.first), Fill(page, kLast, c.last);
    EXPECT_EQ(Met() & 1, c.met ? 1u : 0u);
  }
}

// The day is compared only within the same month: 31 May 2013 passes although 31 is above 15,
// while 16 June 2013 fails by a single day. The dates in 2000 and 2001 are old enough, so those
// rows turn on whether the day exists. The last row picks item 0 in each list, which must count as
// a selection.
TEST_F(StoreCreateNewTest, BirthDateOlderThanTwelveOnADayThatExists) {
  const struct {
    const char* name;
    uint32_t year, month, day;
    bool met;
  } cases[] = {
      {"13 years today", 2013, 6, 15, true},
      {"a day short of 13", 2013, 6, 16, false},
      {"a month earlier", 2013, 5, 31, true},
      {"31 February", 2000, 2, 31, false},
      {"29 February of a leap year", 2000, 2, 29, true},
      {"29 February of a common year", 2001, 2, 29, false},
      {"31 April", 2000, 4, 31, false},
      {"1 January 1900", 1900, 1, 1, true},
  };
  EXPECT_EQ(Met() & 2, 0u) << "no selection";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Birth(c.year, c.month, c.day);
    EXPECT_EQ((Met() & 2) != 0, c.met);
  }
}

// The state list and its label show for the United States alone, the
// other-region field only with its "Ot"; a shown region field is needed.
TEST_F(StoreCreateNewTest, AddressNeedsItsFieldsAndACountry) {
  const struct {
    const char* name;
    const char* country;
    const char* state;
    std::u16string line1, city, postal, region;
    bool met, states, regionShown;
  } cases[] = {
      {"Germany", "DE", "Ot", u"1 Main Street", u"Springfield", u"12345", u"", true, false, false},
      {"no country", "__", "Ot", u"1 Main Street", u"Springfield", u"12345", u"", false, false, false},
      {"no street", "FR", "Ot", u"", u"Springfield", u"12345", u"", false, false, false},
      {"no city", "FR", "Ot", u"1 Main Street", u"", u"12345", u"", false, false, false},
      {"no postal code", "FR", "Ot", u"1 Main Street", u"Springfield", u"", u"", false, false, false},
      {"Canada", "CA", "Ot", u"1 Main Street", u"Springfield", u"12345", u"", true, false, false},
      {"United Kingdom", "GB", "Ot", u"1 Main Street", u"Springfield", u"12345", u"", true, false, false},
      {"United States with a state", "US", "TX", u"1 Main Street", u"Springfield", u"12345", u"", true, true, false},
      {"United States, other region", "US", "Ot", u"1 Main Street", u"Springfield", u"12345", u"Guam", true, true,
       true},
      {"other region left empty", "US", "Ot", u"1 Main Street", u"Springfield", u"12345", u"", false, true, true},
      {"back to a state", "US", "CA", u"1 Main Street", u"Springfield", u"12345", u"", true, true, false},
  };
  EXPECT_EQ(Met() & 4, 0u) << "nothing chosen";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All inputs are set in each row, because the page keeps the values of the row before. The
    // country comes before the state and the region text last, so the region field already has its
    // final visibility when the text arrives.
    Fill(page, kAddress1, c.line1);
    Fill(page, kCity, c.city);
    Fill(page, kPostal, c.postal);
    PickCode(page, kCountry, false, c.country);
    PickCode(page, kState, true, c.state);
    Fill(page, kRegion, c.region);
    EXPECT_EQ(FrIsVisible(FrGetChild(page, kState)) != 0, c.states);
    EXPECT_EQ(FrIsVisible(FrGetChild(page, 22)) != 0, c.states);
    EXPECT_EQ(FrIsVisible(FrGetChild(page, kRegion)) != 0, c.regionShown);
    // The last two rows differ in the state alone in what matters: with "Ot" the empty region text
    // fails the address, while with a state the hidden region field must no longer be asked for.
    EXPECT_EQ((Met() & 4) != 0, c.met);
  }
}

// Spaces, signs and x or X stay in the text but do not count; other letters are dropped. "12ab34
// cd5678" becomes "1234 5678" with 8 digits and fails, while "555-1234 x12" has 7 + 2 = 9 and
// passes.
TEST_F(StoreCreateNewTest, PhoneKeepsItsCharactersAndNeedsNineDigits) {
  const struct {
    std::u16string typed, kept;
    bool met;
  } cases[] = {
      {u"+49 (0)30-1234567", u"+49 (0)30-1234567", true},
      {u"12ab34 cd5678", u"1234 5678", false},
      {u"0123456789", u"0123456789", true},
      {u"12345678", u"12345678", false},
      {u"555-1234 x12", u"555-1234 x12", true},
      {u"555/123\\4 X12", u"555/123\\4 X12", true},
  };
  for (const auto& c : cases) {
    Fill(page, kPhone, c.typed);
    // The phone field stops at 18 characters, so 32 leaves room for the text and its terminator.
    wchar text[32] = {};
    CtlEditGetText(Edit(page, kPhone), 32, text);
    EXPECT_EQ(Str(text), c.kept);
    EXPECT_EQ((Met() & 8) != 0, c.met) << std::string(c.typed.begin(), c.typed.end());
  }
}

// The two middle rows each lack one part of an address: a dot after the @, then the @ itself.
TEST_F(StoreCreateNewTest, EmailThroughTheNamePattern) {
  const struct {
    std::u16string email;
    bool met;
  } cases[] = {{u"ada@example.com", true}, {u"ada@example", false}, {u"ada.example.com", false}, {u"", false}};
  for (const auto& c : cases) {
    Fill(page, kEmail, c.email);
    EXPECT_EQ((Met() & 16) != 0, c.met);
  }
}

// Each report sends every line its flag and the window readiness 1 only
// once all five are met.
TEST_F(StoreCreateNewTest, ReportsReadinessOnlyWhenComplete) {
  EXPECT_EQ(Met(), 0u);
  // The value 0 and not -1: the page has already reported by itself before anything was filled in.
  EXPECT_EQ(Ready(page), 0);
  Complete();
  EXPECT_EQ(Met(), 31u);
  EXPECT_EQ(Ready(page), 1);
  Fill(page, kEmail, u"ada@");
  // Losing the e-mail clears only its own bit, 31 - 16 = 15, and that single unmet line is enough
  // to withdraw the readiness.
  EXPECT_EQ(Met(), 15u);
  EXPECT_EQ(Ready(page), 0);
}

TEST_F(StoreCreateNewTest, Lists) {
  const FrId years = FrGetChild(page, kYear), countries = FrGetChild(page, kCountry),
             states = FrGetChild(page, kState);
  EXPECT_EQ(CtlDropListGetItemData(years, 0), 1900u);
  EXPECT_EQ(CtlDropListGetItemData(years, int32_t(CtlDropListGetCount(years)) - 1), 2013u) << "this year less 13";
  EXPECT_EQ(CtlDropListGetCount(FrGetChild(page, kDay)), 31u);
  EXPECT_EQ(CtlDropListGetCount(FrGetChild(page, kMonth)), 12u);
  std::vector<std::string> first;
  for (int32_t i = 0; i < 6; ++i) first.push_back(Code(countries, false, i));
  EXPECT_EQ(first, (std::vector<std::string>{"__", "CA", "FR", "DE", "IT", "ES"}));
  EXPECT_EQ(Code(countries, false, 6), "GB");
  EXPECT_EQ(Code(countries, false, 7), "US");
  EXPECT_EQ(CtlDropListGetCount(countries), CONST_COUNTRY_COUNT + 1);
  EXPECT_EQ(CtlDropListGetSelection(countries), 0);
  // These are state codes, read through the state table: "DE" is a state here, not the country of
  // the same code above.
  EXPECT_EQ(Code(states, true, 0), "CA");
  EXPECT_EQ(Code(states, true, 1), "DE");
  EXPECT_EQ(CtlDropListGetSelection(states), 1);

  // A font-set change after "__" was chosen: rebuilt without it, item 1.
  PickCode(page, kCountry, false, "__");
  FrSetFontSet(0, 1);  // fonts kept, the broadcast sent
  Frame();
  EXPECT_EQ(CtlDropListGetCount(countries), CONST_COUNTRY_COUNT);
  EXPECT_EQ(Code(countries, false, 0), "CA");
  EXPECT_EQ(CtlDropListGetSelection(countries), 1);
  // A chosen country and state are found again after the rebuild.
  PickCode(page, kCountry, false, "IT");
  PickCode(page, kState, true, "TX");
  FrSetFontSet(0, 1);  // fonts kept, the broadcast sent
  Frame();
  EXPECT_EQ(Code(countries, false, CtlDropListGetSelection(countries)), "IT");
  EXPECT_EQ(Code(states, true, CtlDropListGetSelection(states)), "TX");
}

// Every field filled to its limit arrives whole: a limit equal to the
// record's room would lose the last character.
TEST_F(StoreCreateNewTest, RecordTakesEveryFieldWhole) {
  // One character more than the limit is typed into each field, and the record must then hold
  // exactly the limit. The phone uses a digit because its field drops most letters. The e-mail
  // text has no @, so the page is not ready, and yet the record is filled: filling does not wait
  // for the requirements.
  const struct {
    int32_t child;
    uint32_t limit;
    char16_t c;
  } fields[] = {{kFirst, 27, u'f'}, {kLast, 27, u'l'},   {kAddress1, 31, u'a'}, {kAddress2, 31, u'b'},
                {kCity, 27, u'c'},  {kPostal, 11, u'p'}, {kPhone, 18, u'5'},    {kEmail, 50, u'e'}};
  PickCode(page, kCountry, false, "DE");
  PickCode(page, kState, true, "TX");
  for (const auto& f : fields) {
    Type(Edit(page, f.child), std::u16string(f.limit + 1, f.c));
    EXPECT_EQ(CtlEditGetTextLength(Edit(page, f.child)), f.limit) << f.child;
  }
  Birth(1990, 2, 28);
  Click(FrGetChild(page, 6));
  // The record starts zeroed, so a text the page does not write reads as empty.
  StoreAccountRecord r{};
  FrSendMsg(page, STORE_CTL_FILL, reinterpret_cast<uintptr_t>(&r), 0);
  EXPECT_EQ(r.birthYear, 1990u);
  EXPECT_EQ(r.birthMonth, 2u);
  EXPECT_EQ(r.birthDay, 28u);
  EXPECT_EQ(r.firstChoice, 1u);
  EXPECT_EQ(Str(r.firstName), std::u16string(27, u'f'));
  EXPECT_EQ(Str(r.lastName), std::u16string(27, u'l'));
  EXPECT_EQ(Str(r.address1), std::u16string(31, u'a'));
  EXPECT_EQ(Str(r.address2), std::u16string(31, u'b'));
  EXPECT_EQ(Str(r.city), std::u16string(27, u'c'));
  EXPECT_EQ(Str(r.postalCode), std::u16string(11, u'p'));
  EXPECT_EQ(Str(r.phone), std::u16string(18, u'5'));
  EXPECT_EQ(Str(r.email), std::u16string(50, u'e'));
  // Outside the United States the state code is "Ot", whatever the state
  // list holds, and the hidden other-region field sends nothing.
  EXPECT_EQ(Str(r.countryCode), u"DE");
  EXPECT_EQ(Str(r.stateCode), u"Ot");
  EXPECT_EQ(Str(r.regionText), u"");
  EXPECT_EQ(Str(r.unused), u"");
}

// The state code the record takes by country and state: a state of the
// United States as chosen, its "Ot" with the other-region text (whole at its
// limit), and "Ot" with no region text elsewhere.
TEST_F(StoreCreateNewTest, RecordStateByCountry) {
  const std::u16string region(31, u'r');
  const struct {
    const char* country;
    const char* state;
    std::u16string stateCode, regionText;
  } cases[] = {
      {"US", "TX", u"TX", u""},
      {"US", "Ot", u"Ot", region},
      {"GB", "TX", u"Ot", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.country << " " << c.state);
    PickCode(page, kCountry, false, c.country);
    PickCode(page, kState, true, c.state);
    // The region field can be typed into only while it is shown. It is emptied first, and one
    // character too many is typed to reach its limit of 31. The text stays in the field for the
    // last row, where it is hidden and must not reach the record.
    if (FrIsVisible(FrGetChild(page, kRegion))) {
      Fill(page, kRegion, u"");
      Type(Edit(page, kRegion), region + u"r");
    }
    StoreAccountRecord r{};
    FrSendMsg(page, STORE_CTL_FILL, reinterpret_cast<uintptr_t>(&r), 0);
    // Both codes have two letters, which are widened here to compare with the record's text.
    EXPECT_EQ(Str(r.countryCode), std::u16string(c.country, c.country + 2));
    EXPECT_EQ(Str(r.stateCode), c.stateCode);
    EXPECT_EQ(Str(r.regionText), c.regionText);
  }
}

// ---- "CreateLogin" ----

constexpr int32_t kLogin = 2, kPassword = 3, kRepeat = 4, kFree1 = 5, kFree2 = 6, kLoginLines = 11;

// Holds one login page for each test. Its three requirement lines start at child 11: bit 1 is the
// login name, 2 the password with its repetition, 4 the two free texts.
class StoreCreateLoginTest : public StoreAccountTest {
 protected:
  void SetUp() override {
    StoreAccountTest::SetUp();
    page = Page(StoreCtlCreateLoginProc);
  }
  uint32_t Met() { return StoreAccountTest::Met(page, kLoginLines, 3); }
  FrId page = 0;
};

// A name needs five characters and a letter in front. "1abcd" is long enough and fails on its
// first character alone; "abcd" starts well and is one short.
TEST_F(StoreCreateLoginTest, LoginName) {
  const struct {
    std::u16string name;
    bool met;
  } cases[] = {{u"abcde", true}, {u"1abcd", false}, {u"abcd", false}, {u"Zz123456", true}};
  for (const auto& c : cases) {
    Fill(page, kLogin, c.name);
    EXPECT_EQ((Met() & 1) != 0, c.met) << std::string(c.name.begin(), c.name.end());
  }
}

// A password needs eight characters with a digit or sign among them, but no digit in front. The
// first five rows repeat it exactly, so they test the password itself; the last three keep a good
// one and spoil the repetition by case, by a character and by length.
TEST_F(StoreCreateLoginTest, PasswordAndItsRepetition) {
  const struct {
    const char* name;
    std::u16string password, repeat;
    bool met;
  } cases[] = {
      {"letters only", u"abcdefgh", u"abcdefgh", false},
      {"a digit after the first", u"abcdefg1", u"abcdefg1", true},
      {"a sign", u"abc.defg", u"abc.defg", true},
      {"seven characters", u"abcdef1", u"abcdef1", false},
      {"a digit first", u"1bcdefgh", u"1bcdefgh", false},
      {"a repetition in other case", u"abcdefg1", u"ABCDEFG1", false},
      {"a repetition that differs", u"abcdefg1", u"abcdefg2", false},
      {"a longer repetition", u"abcdefg1", u"abcdefg12", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fill(page, kPassword, c.password);
    Fill(page, kRepeat, c.repeat);
    EXPECT_EQ((Met() & 2) != 0, c.met);
  }
}

// The first text needs three characters, the second only one.
TEST_F(StoreCreateLoginTest, FreeTexts) {
  const struct {
    std::u16string first, second;
    bool met;
  } cases[] = {{u"abc", u"x", true}, {u"ab", u"x", false}, {u"abc", u"", false}};
  for (const auto& c : cases) {
    Fill(page, kFree1, c.first), Fill(page, kFree2, c.second);
    EXPECT_EQ((Met() & 4) != 0, c.met);
  }
}

TEST_F(StoreCreateLoginTest, ReportsOnlyWhileEnabledAndFillsItsPart) {
  Fill(page, kLogin, u"abcde");
  Fill(page, kPassword, u"abcdefg1"), Fill(page, kRepeat, u"abcdefg1");
  Fill(page, kFree1, std::u16string(255, u'q'));
  // Not ready, because the second free text is still empty. That leaves one last step to be made
  // while the page is disabled.
  EXPECT_EQ(Ready(page), 0);
  FrEnable(page, 0);
  // The notes are cleared after disabling, so that the -1 below proves silence and the 1 after
  // enabling can only come from a new report.
  UiKitNotes().clear();
  Fill(page, kFree2, std::u16string(31, u'a'));
  EXPECT_EQ(Ready(page), -1) << "no report while disabled";
  FrEnable(page, 1);
  EXPECT_EQ(Ready(page), 1) << "shown again, the page reports";
  EXPECT_EQ(Met(), 7u);
  Click(FrGetChild(page, 1));
  StoreAccountRecord r{};
  FrSendMsg(page, STORE_CTL_FILL, reinterpret_cast<uintptr_t>(&r), 0);
  EXPECT_EQ(Str(r.loginName), u"abcde");
  EXPECT_EQ(Str(r.password), u"abcdefg1");
  EXPECT_EQ(Str(r.freeText1), std::u16string(255, u'q'));
  EXPECT_EQ(Str(r.freeText2), std::u16string(31, u'a'));
  EXPECT_EQ(r.secondChoice, 1u);
  // Both creation pages write into the same record, so each may touch only its own fields;
  // otherwise the page filled last would wipe the other's.
  EXPECT_EQ(Str(r.firstName), u"") << "the other page's part is left alone";
}

// ---- The owner's page drawn ----

class StoreAccountGoldenTest : public UiGoldenKit {
 protected:
  // Words, fonts and the archive are set up before a test creates its page, so the page is built
  // with the real texts and art.
  void SetUp() override {
    UiGoldenKit::SetUp();
    UseUiWords();
    UseUiFonts();
    ContentStorePutArchive(&Archive());
  }
};

// The names and the e-mail address given: two requirement lines ticked, the
// birth date, address and phone lines not; the country list on "Choose...".
TEST_F(StoreAccountGoldenTest, OwnersPageWithTwoRequirementsMet) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId page = FrCreate(host, 0, 1, StoreCtlCreateNewProc, 0, nullptr);
  FrSetRect(page, {16, 40}, {768, 520});
  // The kit's panel art is a noise pattern: the page is shown without its panel.
  FrShow(FrGetChild(page, 0), 0);
  // The address lacks its city and postal code and the phone has four digits, so both lines stay
  // unmet while the texts still appear in the picture.
  const std::pair<int32_t, const char16_t*> texts[] = {
      {kFirst, u"Ada"}, {kLast, u"Vale"}, {kAddress1, u"1 Main Street"}, {kPhone, u"0123"}, {kEmail, u"ada@example.com"}};
  for (auto [child, text] : texts) {
    const FrId edit = FrGetChild(FrGetChild(page, child), 0);
    CtlEditSetText(edit, text);
    FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  }
  // No field keeps the focus and the pointer is parked beyond the compared corner, so neither a
  // caret nor a hover effect can alter the picture.
  FrSetFocus(0);
  MouseAt(EVT_MOUSE_MOVE, 1150, 850, 0);
  PngImage last;
  // Frames are drawn until ten in a row match the one before, so that fading or late-loading parts
  // have settled. A change resets the count, and after 400 frames the loop gives up and goes on
  // with what is there.
  for (int i = 0, same = 0; i < 400 && same < 10; ++i) {
    Frame(0);
    usleep(2000);
    PngImage now = GrChain::Screen(FrGetDevice());
    same = now.rgb == last.rgb ? same + 1 : 0;
    last = std::move(now);
  }
  EXPECT_EQ(StoreCheckLineCell(FrGetChild(page, kNewLines)), 1u);
  EXPECT_EQ(StoreCheckLineCell(FrGetChild(page, kNewLines + 4)), 1u);
  ExpectCorner("tests/Game/Store/data/StoreAccountOwnersPage.png", 800, 600);
}

}  // namespace
