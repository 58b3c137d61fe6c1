// Error texts: which string ids, with which parameters, a failed request's
// message is made of, compared as encoded strings built here from the ids.
#include "Ui/UiErrorApi.h"

#include "Client/Mission/MsCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <string>
#include <vector>

namespace {

// A null text becomes the visible marker <null>, because building a std::u16string from a null
// pointer is undefined. Two null texts therefore compare equal. The copy also keeps a result
// independent of the buffer the call returned.
std::u16string UiErrTestEnc(const wchar* text) { return text ? std::u16string(text) : std::u16string(u"<null>"); }
std::u16string UiErrTestId(uint32_t id) { return UiErrTestEnc(TextFromId(id)); }

// 10.0.0.1:6112 and 10.0.0.2:6112, as the connection layer stores them.
SockAddr UiErrTestAddr(uint8_t last) {
  // Value-initialised, so every field not set below is zero.
  SockAddr a{};
  a.family = SOCK_ADDR_FAMILY_INET;
  // Swaps the two bytes of the port: 6112 is 0x17E0, so 0x17 goes to the low byte and 0xE0 to the
  // high one, giving 0xE017.
  a.port = uint16_t((6112 >> 8) | ((6112 & 0xFF) << 8));
  a.addr = uint32_t(10) | (uint32_t(last) << 24);
  return a;
}

std::u16string UiErrTestAddrText(uint8_t last) {
  // Matches UiErrTestAddr only for 1 and 2, since anything but 1 yields the second address. In the
  // TextFormatId calls here, a number precedes each value: 7 and 8 go before plain characters, 10
  // to 12 before text that is already encoded, 1 before a count, and a final 0 ends the list.
  return UiErrTestEnc(TextFormatId(8, 7, last == 1 ? u"10.0.0.1:6112" : u"10.0.0.2:6112", 0));
}

class UiErrorTextTest : public UiKit {
 protected:
  void SetUp() override {
    MsCliStartup();  // the context's mission client, whose game server code 7 names
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
  }
  // Each test gets its own fixture object, so a test may change this request without affecting the
  // next one. It starts with the first address; tests that want no address clear it.
  UiErrorRequest request{UiErrTestAddr(1), u"Someone"};
  // The record keeps a pointer to the fixture's request, not a copy, so a later change to
  // request.address is seen through a record made earlier. Fields not set here are zero until the
  // test fills them.
  UiErrorRecord Record(uint32_t code) {
    UiErrorRecord r{};
    r.code = code;
    r.literal = u"lit";
    r.request = &request;
    return r;
  }
};

// The base table, written out from the table of texts by code.
TEST_F(UiErrorTextTest, BaseTextCoversEveryCodeAndDefaults) {
  std::vector<std::pair<uint32_t, uint32_t>> rows;
  // Codes that share one text.
  for (uint32_t c : {3, 4, 10, 13, 15, 16, 19, 20, 24, 40, 42, 46, 48, 50, 56, 57, 72, 109, 127, 241})
    rows.push_back({c, 1262});
  // Pairs of code and text id. The closing entries 0, 1, 8 and 999 all expect 1272, the text for
  // codes without one of their own.
  const std::vector<std::pair<uint32_t, uint32_t>> single = {
      {5, 1258},    {6, 1255},    {7, 1257},    {9, 1283},    {11, 1265},   {12, 1256},   {17, 1279},
      {26, 1264},   {34, 1302},   {35, 1282},   {41, 1266},   {43, 1267},   {44, 1268},   {45, 1271},
      {47, 1281},   {49, 1263},   {58, 1253},   {93, 1284},   {94, 1299},   {95, 1300},   {102, 1244},
      {103, 1243},  {104, 1246},  {105, 1247},  {107, 1254},  {116, 1288},  {119, 1250},  {120, 1248},
      {121, 1249},  {122, 1251},  {125, 1297},  {126, 1298},  {133, 1245},  {140, 1306},  {141, 1305},
      {164, 1259},  {165, 1260},  {180, 61773}, {181, 41983}, {186, 47358}, {207, 59815}, {223, 81475},
      {247, 99707}, {0, 1272},    {1, 1272},    {8, 1272},    {999, 1272},
  };
  rows.insert(rows.end(), single.begin(), single.end());
  for (const auto& [code, id] : rows) {
    // Starts at 1 so that the check for 0 proves the call wrote to it.
    uint32_t shown = 1;
    EXPECT_EQ(UiErrTestEnc(UiErrorBaseText(code, &shown)), UiErrTestId(id)) << code;
    EXPECT_EQ(shown, 0u) << code;
  }
  // The texts of 128 and 167 are built by putting one text inside another, so they cannot be rows
  // of the id table. These calls also pass null for the second argument, which must be accepted.
  EXPECT_EQ(UiErrTestEnc(UiErrorBaseText(128, nullptr)), UiErrTestEnc(TextFormatId(81872, 10, TextFromId(81862), 0)));
  EXPECT_EQ(UiErrTestEnc(UiErrorBaseText(167, nullptr)), UiErrTestEnc(TextFormatId(31413, 10, TextFromId(31412), 0)));
}

// (kind, code) → text, and whether the request's or the record's address follows.
TEST_F(UiErrorTextTest, BuildTextByKind) {
  enum Where { kNone, kBlock, kRecord };
  struct Case {
    uint32_t kind, code, fourth;
    std::u16string text;
    Where where;
  };
  const std::u16string name = UiErrTestEnc(TextFormatId(1270, 7, u"Someone", 0));
  const auto lit = [](uint32_t id) { return UiErrTestEnc(TextFormatId(id, 7, u"lit", 0)); };
  // The same code can read differently by kind: 232 gives 1272 under kind 37 but 88054 with the
  // literal under 203. Under kind 29, code 19 also depends on the record's fourth value, 0 giving
  // 1289 and 3 giving 1290.
  const std::vector<Case> cases = {
      {13, 22, 0, name, kBlock},
      {13, 5, 0, UiErrTestId(1258), kBlock},
      {16, 22, 0, name, kNone},
      {16, 70, 0, UiErrTestId(1252), kNone},
      {16, 5, 0, UiErrTestId(1258), kNone},
      {18, 21, 0, lit(1277), kNone},
      {18, 67, 0, lit(1278), kNone},
      {18, 68, 0, UiErrTestId(1269), kNone},
      {22, 5, 0, UiErrTestId(1258), kRecord},
      {30, 6, 0, UiErrTestId(1255), kRecord},
      {29, 19, 0, UiErrTestId(1289), kBlock},
      {29, 19, 3, UiErrTestId(1290), kBlock},
      {29, 33, 0, UiErrTestId(1291), kBlock},
      {37, 25, 0, lit(1273), kNone},
      {37, 29, 0, lit(1274), kNone},
      {37, 31, 0, lit(1275), kNone},
      {37, 232, 0, UiErrTestId(1272), kNone},
      {203, 25, 0, lit(1273), kNone},
      {203, 232, 0, lit(88054), kNone},
      {203, 235, 0, lit(87738), kNone},
      {203, 5, 0, UiErrTestId(1258), kNone},
      {99, 5, 0, UiErrTestId(1258), kNone},
  };
  for (const Case& c : cases) {
    UiErrorRecord r = Record(c.code);
    r.fourth = c.fourth;
    // Both addresses are present and different in every case, so taking the wrong one changes the
    // text, and a kNone case fails if either is added.
    r.address = UiErrTestAddr(2);
    // No case uses code 0, so the comparison below also shows that the call stored the code.
    uint32_t code = 0;
    const std::u16string got = UiErrTestEnc(UiErrorBuildText(c.kind, &r, &code));
    std::u16string want = c.text;
    if (c.where != kNone) {
      const std::u16string addr = UiErrTestAddrText(c.where == kBlock ? 1 : 2);
      want = UiErrTestEnc(TextFormatId(1241, 10, c.text.c_str(), 11, addr.c_str(), 0));
    }
    EXPECT_EQ(got, want) << c.kind << "/" << c.code;
    EXPECT_EQ(code, c.code) << c.kind << "/" << c.code;
  }
}

// Code 7 names the game server too when it differs from the request's.
TEST_F(UiErrorTextTest, GameServerAddressOfCodeSeven) {
  // The loop below dereferences the context, so a missing one has to stop the test here.
  ASSERT_TRUE(MsCliGetContext());
  const std::u16string base = UiErrTestId(1257), one = UiErrTestAddrText(1), two = UiErrTestAddrText(2);
  const std::u16string withOne = UiErrTestEnc(TextFormatId(1241, 10, base.c_str(), 11, one.c_str(), 0));
  const std::u16string withTwo = UiErrTestEnc(TextFormatId(1241, 10, base.c_str(), 11, two.c_str(), 0));
  // One text takes both addresses, the request's first and the game server's second; swapping them
  // would give a different encoded string.
  const std::u16string both = UiErrTestEnc(TextFormatId(38864, 10, base.c_str(), 11, one.c_str(), 12, two.c_str(), 0));
  struct Case {
    bool requestAddress;
    uint8_t game;  // 0: none known
    std::u16string text;
  };
  // With equal addresses, as in {true, 1}, the address is named once. With only the game server
  // known, as in {false, 2}, it takes the place of the request's in the ordinary one-address text.
  const std::vector<Case> cases = {
      {true, 2, both}, {true, 1, withOne}, {true, 0, withOne}, {false, 2, withTwo}, {false, 0, base},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.requestAddress << "/" << int(c.game));
    // An all-zero address stands for none known.
    MsCliGetContext()->nextServer.address = c.game ? UiErrTestAddr(c.game) : SockAddr{};
    request.address = c.requestAddress ? UiErrTestAddr(1) : SockAddr{};
    UiErrorRecord r = Record(7);
    uint32_t code = 0;
    EXPECT_EQ(UiErrTestEnc(UiErrorBuildText(13, &r, &code)), c.text);
  }
  // Only code 7 asks for the game server.
  MsCliGetContext()->nextServer.address = UiErrTestAddr(2);
  request.address = {};
  UiErrorRecord r = Record(5);
  uint32_t code = 0;
  EXPECT_EQ(UiErrTestEnc(UiErrorBuildText(13, &r, &code)), UiErrTestId(1258));
}

TEST_F(UiErrorTextTest, TerritoryTextNamesTheAddressOnce) {
  // Asks for the current territory's name at run time, so the expectation holds whichever
  // territory is set.
  const std::u16string territory = UiErrTestId(UiGetTerritoryNameText(GcGetTerritory()));
  const std::u16string addr = UiErrTestAddrText(1);
  UiErrorRecord r = Record(8);
  uint32_t code = 0;
  EXPECT_EQ(UiErrTestEnc(UiErrorBuildText(35, &r, &code)),
            UiErrTestEnc(TextFormatId(1296, 10, territory.c_str(), 11, addr.c_str(), 12, TextFromId(17), 0)));
  // The record made above points at this request, so the second call sees no address. The expected
  // text then changes from 1296 to 1295, and text 17 moves from parameter 12 to 11.
  request.address = {};
  EXPECT_EQ(UiErrTestEnc(UiErrorBuildText(35, &r, &code)),
            UiErrTestEnc(TextFormatId(1295, 10, territory.c_str(), 11, TextFromId(17), 0)));
}

TEST_F(UiErrorTextTest, SignInTextsByCode) {
  request.address = {};  // no address: the text alone
  struct Case {
    uint32_t code;
    std::u16string text;
  };
  // Codes 21 and 244 carry the record's literal; 249 ends at the general text 1272, and 5 at its
  // base text.
  const std::vector<Case> cases = {
      {18, UiErrTestId(1280)},
      {21, UiErrTestEnc(TextFormatId(1277, 7, u"lit", 0))},
      {32, UiErrTestId(1261)},
      {128, UiErrTestEnc(TextFormatId(81872, 10, TextFromId(81862), 0))},
      {224, UiErrTestId(81871)},
      {225, UiErrTestEnc(TextFormatId(81873, 10, TextFromId(81864), 0))},
      {226, UiErrTestId(82873)},
      {227, UiErrTestId(89055)},
      {244, UiErrTestEnc(TextFormatId(99708, 7, u"lit", 0))},
      {249, UiErrTestId(1272)},
      {5, UiErrTestId(1258)},
  };
  for (const Case& c : cases) {
    UiErrorRecord r = Record(c.code);
    uint32_t code = 0;
    EXPECT_EQ(UiErrTestEnc(UiErrorBuildText(14, &r, &code)), c.text) << c.code;
  }
}

// Suspensions: a started hour counts; more than 8,759 hours is permanent.
TEST_F(UiErrorTextTest, SuspensionTexts) {
  struct Case {
    uint32_t minutes, reason;
    std::u16string text;
  };
  const auto hours = [](uint32_t id, uint32_t h) { return UiErrTestEnc(TextFormatId(id, 1, h, 0)); };
  // Minutes are rounded up to hours: 61 gives 2. 525540 is exactly 8759 hours, the longest timed
  // suspension, and one minute more starts hour 8760 and selects the permanent text. Zero minutes
  // gives 1271, the base text of code 45. Rounding the largest value by adding 59 in 32 bits would
  // wrap to 58 minutes, hence the last case. Reason 29 uses the same id on both sides of the
  // limit, with the hours only when timed.
  const std::vector<Case> cases = {
      {0, 4, UiErrTestId(1271)},
      {1, 1, hours(1319, 1)},
      {61, 5, hours(1318, 2)},
      {525540, 7, hours(1316, 8759)},
      {525540, 25, UiErrTestEnc(TextFormatId(79423, 10, TextFromId(81877), 1, 8759, 0))},
      {525540, 28, hours(85985, 8759)},
      {525540, 29, hours(88053, 8759)},
      {525540, 99, hours(1323, 8759)},
      {525541, 4, UiErrTestId(1315)},
      {525541, 5, UiErrTestId(1309)},
      {525541, 6, UiErrTestId(1308)},
      {525541, 7, UiErrTestId(1307)},
      {525541, 16, UiErrTestId(1311)},
      {525541, 17, UiErrTestId(1312)},
      {525541, 18, UiErrTestId(1313)},
      {525541, 19, UiErrTestId(1314)},
      {525541, 20, UiErrTestId(81870)},
      {525541, 26, UiErrTestId(81875)},
      {525541, 27, UiErrTestId(81874)},
      {525541, 29, UiErrTestId(88053)},
      {525541, 30, UiErrTestId(88053)},
      {525541, 1, UiErrTestId(1310)},
      {0xFFFFFFFFu, 4, UiErrTestId(1315)},  // the largest value does not wrap to a short suspension
  };
  request.address = {};
  for (const Case& c : cases) {
    UiErrorRecord r = Record(45);
    r.suspendMinutes = c.minutes;
    r.suspendReason = c.reason;
    uint32_t code = 0;
    EXPECT_EQ(UiErrTestEnc(UiErrorBuildText(14, &r, &code)), c.text) << c.minutes << "/" << c.reason;
  }
}

TEST_F(UiErrorTextTest, DiagnosticLineOnlyWithAFirstValue) {
  request.address = {};
  UiErrorRecord r = Record(18);
  uint32_t code = 0;
  // The first value is still zero, so a value in second place alone must not bring out the line.
  r.diag[1] = 7;
  EXPECT_EQ(UiErrTestEnc(UiErrorBuildText(14, &r, &code)), UiErrTestId(1280));
  // The first and fourth values are shown signed and the second unsigned: 65534 reads as -2 and
  // 65532 as -4, while 65535 stays 65535.
  r.diag[0] = uint16_t(-2);
  r.diag[1] = 65535;
  r.diag[2] = 3;
  r.diag[3] = uint16_t(-4);
  EXPECT_EQ(UiErrTestEnc(UiErrorBuildText(14, &r, &code)),
            UiErrTestEnc(TextConcat(TextFromId(1280), TextFormatId(8, 7, u"\n\n[-2:65535:3:-4]", 0))));
}

// Portal sub-codes: a mapped one names its text and reports sub-code + code x 10000;
// one whose text the string files lack (39380, 68153; 40825 for code 173) gives
// the base text and the plain code.
TEST_F(UiErrorTextTest, PortalSubCodes) {
  struct Case {
    uint32_t code, subCode, text, reported;
  };
  // For 175 with sub-code 1001 the reported number is 175 x 10000 + 1001 = 1751001. Sub-codes 1022
  // and 1131 share text 38529, so only the reported number tells them apart. Codes 176 and 5
  // ignore their sub-code and report themselves.
  const std::vector<Case> cases = {
      {175, 1001, 39379, 1751001}, {175, 1008, 39386, 1751008}, {175, 1009, 39388, 1751009},
      {175, 1022, 38529, 1751022}, {175, 1131, 38529, 1751131}, {175, 1175, 58887, 1751175},
      {175, 1340, 81466, 1751340}, {175, 1346, 81472, 1751346}, {179, 1001, 39379, 1791001},
      {175, 1034, 1272, 175},      {175, 0, 1272, 175},         {173, 0, 1272, 173},
      {174, 0, 41252, 174},        {176, 1001, 1272, 176},      {5, 1001, 1258, 5},
      {175, 1002, 1272, 175},      {179, 1187, 1272, 179},
  };
  for (const Case& c : cases)
    for (uint32_t kind : {55, 59, 60}) {
      // The request still has its address here, so the bare texts expected below also show that
      // these three kinds add none.
      UiErrorRecord r = Record(c.code);
      r.subCode = c.subCode;
      uint32_t code = 0;
      EXPECT_EQ(UiErrTestEnc(UiErrorBuildText(kind, &r, &code)), UiErrTestId(c.text)) << c.code << "/" << c.subCode;
      EXPECT_EQ(code, c.reported) << c.code << "/" << c.subCode;
    }
}

TEST_F(UiErrorTextTest, ShowCodeTextsAndTheAppendedCode) {
  // The same three ids as kind 37 uses in BuildTextByKind, but filled with the name passed in
  // instead of a record's literal.
  for (const auto& [code, id] : std::vector<std::pair<uint32_t, uint32_t>>{{25, 1273}, {29, 1274}, {31, 1275}})
    EXPECT_EQ(UiErrTestEnc(UiErrorTextForShowCode(code, u"Name")), UiErrTestEnc(TextFormatId(id, 7, u"Name", 0)));
  EXPECT_EQ(UiErrTestEnc(UiErrorTextForShowCode(5, u"Name")), UiErrTestId(1258));
  const wchar* base = TextFromId(1258);
  // The code is padded with zeros to at least three digits; a longer one such as 1234 is kept
  // whole.
  for (const auto& [code, digits] :
       std::vector<std::pair<uint32_t, std::u16string>>{{7, u"007"}, {0, u"000"}, {1234, u"1234"}})
    EXPECT_EQ(UiErrTestEnc(UiErrorAppendCode(code, base)),
              UiErrTestEnc(TextFormatId(1240, 10, base, 8, digits.c_str(), 0)));
}

TEST_F(UiErrorTextTest, NullCodeOutIsFatal) {
  // The record is complete, so the null code pointer is the only broken precondition in both
  // calls. UiErrorBaseText, by contrast, takes null for its second argument.
  UiErrorRecord r = Record(5);
  EXPECT_XQ_ASSERT(UiErrorBuildText(13, &r, nullptr), "UiError.cpp");
  EXPECT_XQ_ASSERT(UiErrorTextForCode(&r, nullptr), "UiError.cpp");
}

}  // namespace
