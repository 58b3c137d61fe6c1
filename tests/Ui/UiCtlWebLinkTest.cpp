// The game link: the address of every kind of link, the guild name's escape
// and its cut, the tooltip, the click, the bad values from server data, and
// the button host beside it.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/UrlApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsEventRecorder.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Covers two controls: a link whose address is built from a kind, a value, a flag and perhaps a
// guild name, and a host frame wrapped around one button. The address tests call the builder
// directly and compare it with addresses made by UrlBuild. The link fixture then drives a live
// control with messages 70 to 75, clicks its child button and reads the address from the newest
// GameEvtUiTextMsg. A link keeps its target until another message is accepted, so the order of the
// sends within a test matters.
std::string UiWebLinkTestWiki(const std::string& text) {
  char address[UI_WEB_LINK_ADDRESS_BYTES];
  UrlBuild(20, text.c_str(), sizeof address, address);
  return address;
}

std::string UiWebLinkTestAddress(uint32_t kind, uint32_t value, uint32_t flag, const char16_t* guild = u"") {
  char address[UI_WEB_LINK_ADDRESS_BYTES];
  UiWebLinkAddress(kind, value, flag, guild, address, sizeof address);
  return address;
}

// The first map whose mission record has (or, with `same` false, has not) map type 2.
uint32_t UiWebLinkTestMap(bool same) {
  // 876 is the last map id; the range test further down has 877 refused. A scan without a match
  // also gives 0, which is why the caller checks the kind of the explorable map again.
  for (uint32_t map = 0; map <= 876; ++map)
    if ((ConstGetMission(map)->words[MISSION_W_KIND] == 2) == same) return map;
  return 0;
}

TEST(UiWebLinkAddressTest, EveryKindBuildsItsPage) {
  const uint32_t explorable = UiWebLinkTestMap(true), mission = UiWebLinkTestMap(false);
  ASSERT_EQ(ConstGetMission(explorable)->words[MISSION_W_KIND], 2u);
  char page4[UI_WEB_LINK_ADDRESS_BYTES];
  UrlFormatPage(4, sizeof page4, page4);
  struct Row {
    uint32_t kind, value, flag;
    const char16_t* guild;
    std::string expected;
  };
  // In guild names a space turns into an underscore, and other characters outside letters and
  // digits become percent escapes of their UTF-8 bytes: U+00E9 is C3 A9, so it gives %C3%A9. For
  // maps, flag 0 gives Outpost even on a type 2 map; with flag 1 the map type picks Explorable or
  // Mission.
  const Row rows[] = {
      {UI_WEB_LINK_PAGE, 4, 0, u"", page4},
      {UI_WEB_LINK_QUEST, 5, 0, u"", UiWebLinkTestWiki("Game_link:Quest_5")},
      {UI_WEB_LINK_GUILD, 0, 0, u"Red Hand", UiWebLinkTestWiki("Guild:Red_Hand")},
      {UI_WEB_LINK_GUILD, 0, 0, u"\u00e9t\u00e9", UiWebLinkTestWiki("Guild:%C3%A9t%C3%A9")},
      {UI_WEB_LINK_GUILD, 0, 0, u"a-b.c", UiWebLinkTestWiki("Guild:a%2Db%2Ec")},
      // An unpaired surrogate from the server becomes U+FFFD.
      {UI_WEB_LINK_GUILD, 0, 0, u"x\xD800y", UiWebLinkTestWiki("Guild:x%EF%BF%BDy")},
      {UI_WEB_LINK_MAP, explorable, 0, u"", UiWebLinkTestWiki("Game_link:Outpost_" + std::to_string(explorable))},
      {UI_WEB_LINK_MAP, explorable, 1, u"", UiWebLinkTestWiki("Game_link:Explorable_" + std::to_string(explorable))},
      {UI_WEB_LINK_MAP, mission, 1, u"", UiWebLinkTestWiki("Game_link:Mission_" + std::to_string(mission))},
      {UI_WEB_LINK_SKILL, 3421, 0, u"", UiWebLinkTestWiki("Game_link:Skill_3421")},
      {UI_WEB_LINK_PROFESSION, 10, 0, u"", UiWebLinkTestWiki("Game_link:Skills_for_profession_10")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(UiWebLinkTestAddress(row.kind, row.value, row.flag, row.guild), row.expected);
  }
}

TEST(UiWebLinkAddressTest, LongGuildNameIsCutOnAWholeCharacter) {
  // 32 characters escape to 192 or 288 bytes: the first fits, the second is cut.
  struct Row {
    char16_t letter;
    std::string escape;
    bool whole;
  };
  // U+00E9 takes two UTF-8 bytes, so 6 characters once escaped, and 32 of them make 192. U+4E2D
  // takes three bytes and 9 characters, which makes 288.
  const Row rows[] = {{u'\u00e9', "%C3%A9", true}, {u'\u4e2d', "%E4%B8%AD", false}};
  const std::string prefix = UiWebLinkTestWiki("Guild:");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.escape);
    const std::u16string name(32, row.letter);
    const std::string address = UiWebLinkTestAddress(UI_WEB_LINK_GUILD, 0, 0, name.c_str());
    // Strictly less, because the closing zero needs the last byte of the buffer.
    ASSERT_LT(address.size(), size_t(UI_WEB_LINK_ADDRESS_BYTES));
    ASSERT_EQ(address.compare(0, prefix.size(), prefix), 0);
    const std::string escaped = address.substr(prefix.size());
    // Only whole escapes of whole characters.
    ASSERT_EQ(escaped.size() % row.escape.size(), 0u) << escaped;
    // The length check alone would pass a cut that left the right number of wrong bytes, so each
    // escape is compared too.
    for (size_t i = 0; i < escaped.size(); i += row.escape.size()) EXPECT_EQ(escaped.substr(i, row.escape.size()), row.escape);
    const size_t kept = escaped.size() / row.escape.size();
    if (row.whole) {
      EXPECT_EQ(kept, 32u);
    } else {
      EXPECT_LT(kept, 32u);
      // One more character would not have fitted.
      EXPECT_GE(address.size() + row.escape.size(), size_t(UI_WEB_LINK_ADDRESS_BYTES));
    }
  }
}

TEST(UiWebLinkAddressTest, TooltipPartSkipsTheSchemeAndCutsWikiAddresses) {
  struct Row {
    const char* address;
    const char* shown;
  };
  // The http and https schemes are dropped whatever their case, while ftp stays. What remains is
  // cut at its first slash only if it starts with a lower-case "wiki.".
  const Row rows[] = {
      {"HTTP://www.site.example/page", "www.site.example/page"},
      {"http://wiki.site.example/wiki/Guild:X", "wiki.site.example"},
      {"Https://Wiki.site.example/wiki/A", "Wiki.site.example/wiki/A"},  // "wiki." is matched as written
      {"https://wiki.site.example/wiki/A", "wiki.site.example"},
      {"ftp://www.site.example/x", "ftp://www.site.example/x"},
      {"wiki.site.example", "wiki.site.example"},
  };
  for (const Row& row : rows) {
    size_t length = 0;
    const char* part = UiWebLinkTipPart(row.address, &length);
    // The length has to be used here: a shortened wiki host is only the front of a longer address.
    EXPECT_EQ(std::string(part, length), row.shown) << row.address;
  }
}

class UiCtlWebLinkTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
  }
  FrId Open(uint32_t style = 0) {
    // No target is passed in, so a new link shows what the control picks by itself, which the
    // click test expects to be page 4.
    const FrId link = FrCreate(host, style, 1, UiCtlWebLinkProc, 0, u"WebLink");
    FrSetRect(link, {100, 100}, {300, 40});
    Frame();
    return link;
  }
  static FrId Button(FrId link) { return FrGetChild(link, 0); }
  // The address the last click broadcast.
  std::string Opened() {
    const auto sent = Events().Of<GameEvtUiTextMsg>();
    if (sent.empty()) return "(none)";
    const GameEvtUiTextMsgRec* rec = sent.back()->RecordAs<GameEvtUiTextMsg>();
    return std::string(rec->text, rec->size ? rec->size - 1 : 0);
  }
  std::string ClickAddress(FrId link) {
    MouseClick(Button(link));
    return Opened();
  }
  // The tooltip's source text while hovering the link's button.
  std::u16string TipShown(FrId link) {
    // (104, 120) lies just inside the left edge of the 300 by 40 rectangle that Open places at
    // (100, 100).
    MouseAt(EVT_MOUSE_MOVE, 104, 120, 0);
    Frame();
    // The tooltip is a child of frame 0, not of the link. If none came up, the result stays empty
    // and cannot match what TipFor builds.
    const FrId tip = FrGetChild(0, FR_CHILD_TOOLTIP);
    std::u16string shown;
    if (tip) {
      Array<wchar> source;
      CtlTextMlGetSourceText(FrGetChild(tip, 0), &source);
      if (!source.IsEmpty()) shown = source.Data();
    }
    // Moving far outside the link ends the hover, so the next call starts a new one and does not
    // read a tooltip left standing.
    MouseAt(EVT_MOUSE_MOVE, 1100, 800, 0);
    Frame();
    (void)link;
    return shown;
  }
  static std::u16string TipFor(const std::u16string& part) {
    const wchar* text = TextFormatId(8, 7, static_cast<const wchar*>(part.c_str()), 0);
    // Minus one drops the closing zero, which TipShown's copy does not hold either, as it ends at
    // the first zero.
    return std::u16string(text, TextTermOf(text) - 1);
  }
};

TEST_F(UiCtlWebLinkTest, ClickOpensTheLinkSetLast) {
  const FrId link = Open();
  char page4[UI_WEB_LINK_ADDRESS_BYTES];
  UrlFormatPage(4, sizeof page4, page4);
  EXPECT_EQ(ClickAddress(link), page4);
  CtlSendMsg(link, 71, 5);
  EXPECT_EQ(ClickAddress(link), UiWebLinkTestWiki("Game_link:Quest_5"));
  CtlSendMsg(link, 72, reinterpret_cast<uintptr_t>(u"Red Hand"));
  EXPECT_EQ(ClickAddress(link), UiWebLinkTestWiki("Guild:Red_Hand"));
  // A map needs its flag as well, so message 73 takes a pointer to a record where the quest, skill
  // and profession messages take a bare number.
  const UiWebLinkMapRec map = {100, 0};
  CtlSendMsg(link, 73, reinterpret_cast<uintptr_t>(&map));
  EXPECT_EQ(ClickAddress(link), UiWebLinkTestWiki("Game_link:Outpost_100"));
  CtlSendMsg(link, 74, 7);
  EXPECT_EQ(ClickAddress(link), UiWebLinkTestWiki("Game_link:Skill_7"));
  CtlSendMsg(link, 75, 3);
  EXPECT_EQ(ClickAddress(link), UiWebLinkTestWiki("Game_link:Skills_for_profession_3"));
  // Goes back from a wiki link to a site page, and 51 is also the highest page id accepted.
  CtlSendMsg(link, 70, 51);
  char page51[UI_WEB_LINK_ADDRESS_BYTES];
  UrlFormatPage(51, sizeof page51, page51);
  EXPECT_EQ(ClickAddress(link), page51);
}

TEST_F(UiCtlWebLinkTest, AnotherKindForgetsTheGuildName) {
  const FrId link = Open();
  CtlSendMsg(link, 72, reinterpret_cast<uintptr_t>(u"Red Hand"));
  CtlSendMsg(link, 71, 9);
  // A guild link again needs a name: an empty one is refused, so the quest stays.
  CtlSendMsg(link, 72, reinterpret_cast<uintptr_t>(u""));
  EXPECT_EQ(ClickAddress(link), UiWebLinkTestWiki("Game_link:Quest_9"));
}

TEST_F(UiCtlWebLinkTest, ServerValuesOutOfRangeAreLoggedAndKeepTheLink) {
  const FrId link = Open();
  // 1439 is the highest quest id, so the link that must survive every row also proves the upper
  // limit itself is accepted.
  CtlSendMsg(link, 71, 1439);
  const std::string kept = UiWebLinkTestWiki("Game_link:Quest_1439");
  const UiWebLinkMapRec farMap = {877, 0}, badFlag = {100, 2};
  struct Row {
    uint32_t message;
    uintptr_t value;
    const char* logged;
  };
  // The numbers sit one past their limits: 1440 after 1439, map 877 after 876, flag 2 after 1,
  // skill 3422 after 3421, profession 11 after 10. A null guild name is reported apart from an
  // empty one.
  const Row rows[] = {
      {71, 1440, "quest 1440"},
      {73, reinterpret_cast<uintptr_t>(&farMap), "(877, 0)"},
      {73, reinterpret_cast<uintptr_t>(&badFlag), "(100, 2)"},
      {74, 3422, "skill 3422"},
      {75, 11, "profession 11"},
      {72, reinterpret_cast<uintptr_t>(u""), "empty guild name"},
      {72, 0, "missing guild name"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.logged);
    // Made anew for each row, so a line logged by an earlier row cannot satisfy this one.
    LogLines log;
    CtlSendMsg(link, row.message, row.value);
    EXPECT_TRUE(log.Has(row.logged)) << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(ClickAddress(link), kept);
  }
}

TEST_F(UiCtlWebLinkTest, SitePageOutsideTheTableIsFatal) {
  const FrId link = Open();
  // A bad page id raises an assertion, where a bad quest, map, skill or profession is only logged.
  // Both ends are tried, and 0 is not a page.
  EXPECT_XQ_ASSERT(CtlSendMsg(link, 70, 52), "outside 1 to 51");
  EXPECT_XQ_ASSERT(CtlSendMsg(link, 70, 0), "outside 1 to 51");
}

TEST_F(UiCtlWebLinkTest, TooltipFollowsEverySetAndFontChange) {
  const FrId link = Open();
  char page4[UI_WEB_LINK_ADDRESS_BYTES];
  UrlFormatPage(4, sizeof page4, page4);
  size_t length = 0;
  const char* part = UiWebLinkTipPart(page4, &length);
  EXPECT_EQ(TipShown(link), TipFor(std::u16string(part, part + length)));
  // A wiki link shows only the wiki's host.
  CtlSendMsg(link, 71, 5);
  EXPECT_EQ(TipShown(link), TipFor(u"wiki.harrowmere.example"));
  // The fonts broadcast rebuilds it from the link as it stands.
  FrClearTooltip(Button(link));
  FrSetFontSet(0, 1);
  Frame();
  EXPECT_EQ(TipShown(link), TipFor(u"wiki.harrowmere.example"));
}

TEST_F(UiCtlWebLinkTest, CaptionSetWordSizeAndArrivedNotice) {
  const FrId link = Open(UI_CTL_WEB_LINK_TALL);
  const FrId plain = FrCreate(host, 0, 2, UiCtlWebLinkProc, 0, u"WebLinkPlain");
  Frame();
  CtlSendMsg(plain, 78, reinterpret_cast<uintptr_t>(u""));
  Array<wchar> caption;
  FrSendMsg(plain, 76, 0, reinterpret_cast<uintptr_t>(&caption));
  // The count includes the closing zero, so an empty caption reads back as one element, not none.
  ASSERT_EQ(caption.Count(), 1u);
  EXPECT_EQ(caption[0], 0);
  FrSendMsg(link, 76, 0, reinterpret_cast<uintptr_t>(&caption));
  // This link was never sent a caption, so more than one element means it came with its own.
  EXPECT_GT(caption.Count(), 1u);
  EXPECT_EQ(CtlGetMsg(link, 77, 0, 0), 1u);
  // The plain link gets a real caption again before the sizes are compared. The tall style must
  // then add 8 to the height and nothing to the width.
  CtlSendMsg(plain, 78, reinterpret_cast<uintptr_t>(TextFromId(3)));
  Frame();
  const Vec2 tall = FrGetPreferredSize(link, {0, 0}), low = FrGetPreferredSize(plain, {0, 0});
  EXPECT_FLOAT_EQ(tall.y, low.y + 8);
  EXPECT_FLOAT_EQ(tall.x, low.x);
  UiKitNotes().clear();
  // The button's 8 reaches the host as 7 with its value 42 intact, and the 9 stops at the link.
  // The whole list is compared, so a leaked 9 would fail.
  FrNotifyParent(Button(link), 8, 42, 0);
  FrNotifyParent(Button(link), 9, 43, 0);
  ASSERT_EQ(UiKitNoteCodes(host, 46), (std::vector<uint32_t>{7}));
  EXPECT_EQ(UiKitNotes().back().p1, 42u);
}

// ---- Button host -----------------------------------------------------------------------

class UiCtlBtnHostTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UseUiStrings(0);
  }
  FrId Open(uint32_t style) {
    const FrId frame = FrCreate(host, style, 1, UiCtlBtnHostProc, reinterpret_cast<uintptr_t>(TextFromId(12)),
                                u"BtnHost");
    FrSetRect(frame, {100, 100}, {200, 60});
    Frame();
    return frame;
  }
};

TEST_F(UiCtlBtnHostTest, ButtonTakesTheHostStyleAndSkin) {
  // 0x40100 is 0x40000 plus 0x100. The button carries 0x40000 unchanged, but 0x100 does not appear
  // on it: its low twelve bits read 0x280, which is 0x200 and 0x80.
  const FrId frame = Open(0x40100);
  const FrId button = FrGetChild(frame, 0);
  ASSERT_NE(button, 0u);
  EXPECT_TRUE(FrHasHandler(frame, UiCtlTipProc));
  EXPECT_TRUE(FrHasHandler(button, UiCtlBtnProc));
  EXPECT_EQ(FrTestStyle(button, 0xFFF), 0x280u);
  EXPECT_EQ(FrTestStyle(button, 0x40000), 0x40000u);
  // Handler flag 1 of the button skin: the toggle look.
  const FrId plainTip = FrCreate(host, 0, 2, UiCtlTipProc, 0, u"Tip");
  Frame();
  const std::array<float, 4> base = MarginsOf(plainTip), margins = MarginsOf(frame);
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(margins[i], base[i] - 2) << i;
  // The button's size inside the host's margins.
  const Vec2 hostSize = FrGetPreferredSize(frame, {0, 0}), buttonSize = FrGetPreferredSize(button, {0, 0});
  // Margins 0 and 2 belong to the width, 1 and 3 to the height.
  EXPECT_FLOAT_EQ(hostSize.x, buttonSize.x + margins[0] + margins[2]);
  EXPECT_FLOAT_EQ(hostSize.y, buttonSize.y + margins[1] + margins[3]);
}

TEST_F(UiCtlBtnHostTest, EnablingReachesTheButtonAndTheMouse) {
  const FrId frame = Open(0);
  const FrId button = FrGetChild(frame, 0);
  const auto mask = [](FrId f) { return FrGetRecord(f)->mouse.mask; };
  FrEnable(frame, 0);
  Frame();
  EXPECT_FALSE(FrIsEnabled(button));
  EXPECT_EQ(mask(frame), 0u);
  EXPECT_EQ(mask(button), 0u);
  FrEnable(frame, 1);
  Frame();
  EXPECT_TRUE(FrIsEnabled(button));
  // Only these two bits are tested, so the masks may hold others.
  EXPECT_EQ(mask(frame) & 0x11, 0x11u);
  EXPECT_EQ(mask(button) & 0x11, 0x11u);
  // About the middle of the host's 200 by 60 rectangle. Host and button both take the mouse here,
  // and the button has to win.
  MouseAt(EVT_MOUSE_MOVE, 201, 131, 0);
  Frame();
  EXPECT_EQ(FrGetMouseOver(), button);
}

TEST_F(UiCtlBtnHostTest, NotificationsGoUpAndControlMessagesDown) {
  const FrId frame = Open(0);
  const FrId button = FrGetChild(frame, 0);
  UiKitNotes().clear();
  // Each code passes through with its number and order kept, unlike the web link, which renumbers
  // 8 and holds back 9.
  for (uint32_t code : {6u, 7u, 9u}) FrNotifyParent(button, code, code * 10, 0);
  EXPECT_EQ(UiKitNoteCodes(host, 46), (std::vector<uint32_t>{6, 7, 9}));
  // 71: the button's checked state, set through the host.
  CtlSendMsg(frame, 71, 1);
  EXPECT_EQ(CtlGetMsg72(button), 1u);
  // Asking the host gives the button's state, so the query travels down just as the set does.
  EXPECT_EQ(CtlGetMsg72(frame), 1u);
}

}  // namespace
