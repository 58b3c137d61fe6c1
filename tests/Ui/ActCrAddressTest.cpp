// The account-creation address form hosted alone: its completeness, its
// record both ways and its country list's order.
#include "Ui/ActCreateApi.h"

#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/content/ContentUi.h"
#include "support/ui/ActCreateKit.h"

#include <algorithm>
#include <cstring>

namespace {

// These tests host the address form by itself as child 0 and drive it from two sides: typed text
// and a picked country, or a whole record sent by message. The form answers with a completeness
// report to its host, a pass or fail mark, and a record read back. The expected country order is
// built from the constant table and compared with the codes the list holds.
constexpr int32_t kActCrAddressTestChild = 0;

class ActCrAddressTest : public ActCreateKit {};

// Completeness: names, city and postal code, one of the two lines, and a
// country other than the placeholder.
TEST_F(ActCrAddressTest, AddressCompleteness) {
  struct Case {
    const char* what;
    // Names the edit that gets no text, so it stays empty in the new form; -1 matches none of the
    // edits.
    int32_t emptied;  // -1 none
    // True puts the one street line in the second field and leaves the first empty.
    bool lineOneOnlyTwo;
    const char* country;
    bool complete;
  };
  // In "no line" the first line is skipped and the second is not typed either, so both are empty;
  // "second line only" shows that either one is enough.
  const Case cases[] = {
      {"all", -1, false, "FR", true},
      {"first name", ACT_CR_ADDR_FIRST, false, "FR", false},
      {"last name", ACT_CR_ADDR_LAST, false, "FR", false},
      {"city", ACT_CR_ADDR_CITY, false, "FR", false},
      {"postal code", ACT_CR_ADDR_POSTAL, false, "FR", false},
      {"no line", ACT_CR_ADDR_LINE1, false, "FR", false},
      {"second line only", -1, true, "FR", true},
      {"placeholder country", -1, false, "__", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId form = Host(ActCrAddressProc, kActCrAddressTestChild, u"Address");
    EXPECT_EQ(Picked(form), "__") << "row 0, the placeholder, is selected";
    EXPECT_EQ(Mark(form, ACT_CR_ADDR_MARK), ACT_CR_MARK_FAILED);
    const struct {
      int32_t edit;
      const char16_t* text;
    } fields[] = {{ACT_CR_ADDR_FIRST, u"Ada"},
                  {ACT_CR_ADDR_LAST, u"Vale"},
                  {ACT_CR_ADDR_CITY, u"Lyon"},
                  {ACT_CR_ADDR_POSTAL, u"69001"},
                  {c.lineOneOnlyTwo ? ACT_CR_ADDR_LINE2 : ACT_CR_ADDR_LINE1, u"1 Rue"}};
    for (const auto& f : fields)
      if (f.edit != c.emptied) Type(FrGetChild(form, f.edit), f.text);
    // The country is picked last because the placeholder keeps the form incomplete until then. In
    // the "all" case this pick is what turns the report to complete.
    Pick(form, c.country);
    EXPECT_EQ(LastReport(kActCrAddressTestChild), c.complete ? ACT_CR_COMPLETE : ACT_CR_INCOMPLETE);
    EXPECT_EQ(Mark(form, ACT_CR_ADDR_MARK), c.complete ? ACT_CR_MARK_PASSED : ACT_CR_MARK_FAILED);
    FrDestroy(form);
  }
}

// Message 71 fills the fields, cut at their sizes, and selects the country
// named without regard to case; message 70 gives the record back.
TEST_F(ActCrAddressTest, AddressRecordBothWays) {
  const FrId form = Host(ActCrAddressProc, kActCrAddressTestChild, u"Address");
  GcAccountDetails in;
  // Zeroing leaves the fourth field, which is not set below, as an empty string.
  memset(&in, 0, sizeof in);
  // Forty characters are more than the field takes, so the copy packs it to its last place; the
  // edit must still end up with 27.
  const std::u16string longFirst(40, u'F');
  memcpy(in.first, longFirst.c_str(), sizeof in.first);  // no terminator within the field
  // The size of a literal counts its terminator: "Vale" copies five characters.
  memcpy(in.second, u"Vale", sizeof u"Vale");
  memcpy(in.third, u"1 Quay Street", sizeof u"1 Quay Street");
  memcpy(in.fifth, u"10115", sizeof u"10115");
  memcpy(in.sixth, u"Berlin", sizeof u"Berlin");
  memcpy(in.seventh, u"Germany", sizeof u"Germany");
  FrSendMsg(form, ACT_CR_MSG_FILL, reinterpret_cast<uintptr_t>(&in), 0);
  EXPECT_EQ(Text(FrGetChild(form, ACT_CR_ADDR_FIRST)), longFirst.substr(0, 27));
  EXPECT_EQ(Text(FrGetChild(form, ACT_CR_ADDR_CITY)), u"Berlin");
  EXPECT_EQ(Text(FrGetChild(form, ACT_CR_ADDR_POSTAL)), u"10115");
  EXPECT_EQ(Picked(form), "DE") << "\"germany\" for \"Germany\"";
  // Filling by message reports completeness as typing does. The empty fourth field does no harm,
  // since the third holds a street line.
  EXPECT_EQ(LastReport(kActCrAddressTestChild), ACT_CR_COMPLETE);

  GcAccountDetails out;
  // A nonzero pattern ensures that the empty fourth field and the terminators checked below come
  // from the read, not from memory that was already zero.
  memset(&out, 0xEE, sizeof out);
  FrSendMsg(form, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&out), 0);
  EXPECT_EQ(std::u16string(out.first), longFirst.substr(0, 27));
  EXPECT_EQ(std::u16string(out.second), u"Vale");
  EXPECT_EQ(std::u16string(out.third), u"1 Quay Street");
  EXPECT_EQ(std::u16string(out.fourth), u"");
  EXPECT_EQ(std::u16string(out.fifth), u"10115");
  EXPECT_EQ(std::u16string(out.sixth), u"Berlin");
  // The country comes back as the list spells it, not as the record sent it.
  EXPECT_EQ(std::u16string(out.seventh), u"germany");
  // Typed to their limits, each field fills its record field with its terminator.
  const struct {
    int32_t edit;
    // Counts the terminator, so 28 means 27 typed characters.
    size_t chars;
    // Points into the output record, so the second read below changes what these entries see.
    const wchar* field;
  } sizes[] = {
      {ACT_CR_ADDR_LAST, 28, out.second}, {ACT_CR_ADDR_LINE2, 32, out.fourth}, {ACT_CR_ADDR_POSTAL, 12, out.fifth}};
  for (const auto& s : sizes) {
    // Clearing first removes the text from the fill, leaving only x; forty of them exceed the
    // largest limit here, 31.
    CtlEditSetText(FrGetChild(form, s.edit), u"");
    Type(FrGetChild(form, s.edit), std::u16string(40, u'x'));
  }
  FrSendMsg(form, ACT_CR_MSG_READ, reinterpret_cast<uintptr_t>(&out), 0);
  for (const auto& s : sizes) EXPECT_EQ(std::u16string(s.field), std::u16string(s.chars - 1, u'x')) << s.edit;
}

// The placeholder first, then CA, FR, DE, IT, ES, GB and US, then the rest by
// name without regard to case (names equal but for case by their code).
TEST_F(ActCrAddressTest, CountryOrder) {
  const FrId form = Host(ActCrAddressProc, kActCrAddressTestChild, u"Address");
  Frame();
  const std::vector<std::string> lead = {"__", "CA", "FR", "DE", "IT", "ES", "GB", "US"};
  std::vector<std::string> codes;
  for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i) codes.push_back(ConstGetCountryCode(i));
  std::vector<std::string> want = {"__"};
  // A leading code that the table lacks is passed over, so the expectation follows the table.
  for (const std::string& code : lead)
    if (std::find(codes.begin(), codes.end(), code) != codes.end()) want.push_back(code);
  const size_t leading = want.size();
  std::vector<std::pair<std::u16string, std::string>> rest;
  for (uint32_t i = 0; i < CONST_COUNTRY_COUNT; ++i) {
    const std::string code = codes[i];
    if (std::find(lead.begin(), lead.end(), code) != lead.end()) continue;
    std::u16string name = ContentUiCountryName(i);
    // Only A to Z are lowered, by adding 32 (65 becomes 97); other characters keep their values
    // and sort by them.
    for (char16_t& ch : name) ch = ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
    rest.push_back({name, code});
  }
  // Pairs compare by name, then by code. "Andorra" and "ANDORRA" both become "andorra", so AD
  // precedes AO.
  std::sort(rest.begin(), rest.end());
  for (const auto& r : rest) want.push_back(r.second);
  const FrId list = FrGetChild(form, ACT_CR_ADDR_COUNTRY);
  std::vector<std::string> got;
  for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
    got.push_back(ActCrAddressCountryCode(CtlDropListGetItemData(list, int32_t(i))));
  EXPECT_EQ(got, want);
  // Stops the test before the indexing below if the list is too short. With all eight leading rows
  // present, it needs at least eleven.
  ASSERT_GT(got.size(), leading + 2);
  EXPECT_EQ(got[leading], "AD") << "\"Andorra\" before \"ANDORRA\" by the code";
  EXPECT_EQ(got[leading + 1], "AO");
  EXPECT_EQ(Picked(form), "__");
}

}  // namespace
