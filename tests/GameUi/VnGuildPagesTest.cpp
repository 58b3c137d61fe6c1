// The guild register (196 of kind 8), faction (202 of kind 6, in the
// "NPCInteract" window) and services (201 of kind 5) pages opened by the
// vendor's notices, with the player's guild, its alliance's faction,
// counters and gold from the server half: the button rules, the requests
// the server half receives, the answers and the layout changes.
#include "Base/rtl/ArrayApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "support/FuzzSeeds.h"
#include "support/gameui/GmVendorKit.h"
#include "support/proto/GameMsgRig.h"
#include "support/worldstate/WsSeeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Drives the three guild pages with server messages and checks what the player would see and what
// the client sends back. The fixture's first helpers play the server: they set the guild, points
// and name, and refuse or complete a request. The Open helpers start a vendor session, send the
// page's notice and return the page; the rest type, click and read texts, tips and sent messages.
// A request leaves its page pending until an answer of the same kind comes, so the tests press
// first and answer afterwards. The last test packs such sessions into fuzz seeds.
constexpr uint32_t kVgPrice = 1000;
// The record in 292 and the membership in 283 both carry this key, which ties the player to the
// guild.
const char kVgKey[] = "hex:11111111111111111111111111111111";

// Texts are compared by source, an id with its parameters, so a change of wording does not break
// these tests.
class VnGuildPagesTest : public GmVendorKit {
 protected:
  void SetUp() override {
    // The guild factory goes in before the kit's set-up, so it is in place when the kit starts the
    // client.
    GuCliInstallFactory();
    GmVendorKit::SetUp();
  }

  // ---- The server half ----
  // The own guild's record: "Quill Keepers" [QK], its alliance of faction
  // `pairKind` holding `pairValue` points; then the player joins it.
  void Guild(uint32_t pairKind = 0, uint32_t pairValue = 7000, uint32_t rank = 4) {
    std::vector<LoopbackFieldValue> f{{1, "1"}, {2, kVgKey}, {3, "\"Quill Keepers\""}, {4, "\"QK\""}, {5, "40"},
                                      {6, "0"}};
    // Fills fields 7 to 13 with 0. With 1 to 6 above, the pair in 14 and 15 and the zeros in 16 to
    // 19, the record has values for fields 1 to 19.
    for (uint32_t i = 0; i < 7; ++i) f.push_back({7 + i, "0"});
    f.push_back({14, std::to_string(pairKind)});
    f.push_back({15, std::to_string(pairValue)});
    for (uint32_t field = 16; field <= 19; ++field) f.push_back({field, "0"});
    Send(292, f);
    // The record goes first and the membership second, so the guild is known by its key when the
    // player joins it. 287 closes the sequence.
    Send(283, {{1, "1"}, {2, kVgKey}, {3, std::to_string(rank)}});
    Send(287);
  }
  // The player's points of faction 0 (counter 1) and faction 1 (counter 3).
  void Points(uint32_t first, uint32_t second) {
    // Counter n travels in field n + 1, so counter 1 is field 2 and counter 3 is field 4. Counters
    // without a field are left out of the message.
    Send(234, {{1, "0"}, {2, std::to_string(first)}, {4, std::to_string(second)}});
  }
  // The own player's number and display name.
  void OwnName(const char* name) {
    Send(414, {{1, "1"}, {2, "33"}, {3, "0"}, {4, "1"}, {5, "0"}});
    // Links the name to the player's own agent, under the player number 1 that 414 has just set.
    Send(89, {{1, "1"}, {2, std::to_string(kGmVendorKitOwnAgent)}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "99"},
              {7, std::string("\"") + name + "\""}});
  }
  // The kind is the page's number. A page takes only answers of its own kind, so a test can also
  // send a foreign one on purpose.
  void Refuse(uint32_t kind, uint32_t code) { Send(199, {{1, std::to_string(kind)}, {2, std::to_string(code)}}); }
  void Done(uint32_t kind) { Send(205, {{1, std::to_string(kind)}}); }

  // ---- Pages ----
  FrId OpenRegister() {
    Begin(11);
    // The notice's value is the price, which the form compares with the gold and sends back in
    // message 60.
    Notice196(VN_PAGE_GUILD_REGISTER, kVgPrice);
    return Page(VN_PAGE_GUILD_REGISTER);
  }
  // The faction page of `faction`; the player's name decoded as `decoded`
  // (the page hands the text system the name and hears it back, message 54).
  FrId OpenFaction(uint32_t faction, const wchar* decoded = nullptr) {
    Begin(11);
    Send(202, {{1, "6"}, {2, std::to_string(faction)}});
    // One frame has to pass after the notice before the page is taken from the other window, the
    // one NpcWindow returns.
    Frame();
    const FrId page = CtlPageGetPage(PagesOf(NpcWindow()), 0);
    if (page && decoded) {
      // The record and its text are needed only while the message below is handled. Without
      // `decoded` the page is left waiting for the name.
      const FrDecodedTextRec rec{0, decoded};
      FrSendToTop(&FrGetRecord(page)->handlers, FR_MSG_TEXT_READY, reinterpret_cast<uintptr_t>(&rec), 0);
    }
    return page;
  }
  FrId OpenServices(uint32_t offered, uint32_t owned) {
    Begin(11);
    // Bit n of a mask stands for service n. Services 3, 7 and 14 together are 8 + 128 + 16384 =
    // 16520.
    Send(201, {{1, "5"}, {2, std::to_string(offered)}, {3, std::to_string(owned)}});
    const FrId page = Page(VN_PAGE_GUILD_ADD_SERVICE);
    if (page) {
      // High enough for the detail panel, which hides when the page is too low.
      FrSetRect(Window(), {20, 20}, {420, 560});
      Frame();
    }
    return page;
  }

  static void Type(FrId edit, const wchar* text) {
    CtlEditSetText(edit, text);
    // The page checks its entries when the edit notifies it, so the helper sends that notice
    // itself after setting the text.
    FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  }
  static bool Enabled(FrId page, int32_t id) {
    const FrId child = FrGetChild(page, id);
    // A missing child also gives false. A test that needs the child to exist but be disabled or
    // hidden has to check for it separately.
    return child && FrIsEnabled(child);
  }
  static bool Shown(FrId page, int32_t id) {
    const FrId child = FrGetChild(page, id);
    return child && FrIsVisible(child);
  }
  bool Logged(const std::string& part) const {
    for (const std::string& line : log.Lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // A click (or a double click) on a service's list entry, as the entry notifies it.
  static void ClickService(FrId page, uint32_t service, uint32_t code = VN_ITEM_NOTIFY_CLICK) {
    const FrId list = CtlViewGetContent(FrGetChild(page, VN_GSVC_CHILD_LIST));
    // The notice comes from the entry, so the list hears it as it would hear a real click. The
    // service number is the entry's id in the list.
    FrNotifyParent(CtlFrameListGetItem(list, int32_t(service)), code, 0, 0);
  }
  static std::string TipShown(FrId owner) {
    // Opens the tip as if the pointer rested on the owner, copies its source and closes it again,
    // so the next call starts without one. "none" means no tip opened; "empty" means one opened
    // without text.
    FrTipSetActive(FrGetRecord(owner));
    const FrId open = FrGetChild(0, FR_CHILD_TOOLTIP);
    Array<wchar> source;
    if (open) CtlTextMlGetSourceText(FrGetChild(open, 0), &source);
    FrTipSetActive(nullptr);
    return !open ? "none" : source.IsEmpty() ? "empty" : GmTextSpy(source.Data());
  }
  // The source of a marked-up text, and of a plain one.
  static std::string Source(FrId text) {
    Array<wchar> source;
    CtlTextMlGetSourceText(text, &source);
    // The spy writes the text's id with its parameters in braces, such as 1034{7:"Quill Keepers"}.
    return source.IsEmpty() ? "" : GmTextSpy(source.Data());
  }
  static std::string PlainSource(FrId text) {
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.IsEmpty() ? "" : GmTextSpy(source.Data());
  }

  // ---- Register form ----
  static FrId Row(FrId page) { return CtlViewGetContent(FrGetChild(page, VN_GREG_CHILD_VIEW)); }
  // Three steps down: the view's content, the row for the name or the tag, and the edit as child 1
  // of that row.
  static FrId Entry(FrId page, int32_t id) { return FrGetChild(FrGetChild(Row(page), id), 1); }
  static void Fill(FrId page, const wchar* name, const wchar* tag) {
    Type(Entry(page, VN_GREG_ROW_CHILD_NAME), name);
    Type(Entry(page, VN_GREG_ROW_CHILD_TAG), tag);
  }
  // Message 60 as sent: the price, the name's 32 units, the tag's 6.
  struct Register60 {
    uint32_t price = 0;
    std::u16string name, tag;
    bool terminated = false;
  };
  std::vector<Register60> Registers() {
    std::vector<Register60> out;
    for (const std::vector<uint8_t>& rec : rig.Sent()) {
      uint32_t id = 0;
      // The first four bytes are the message id, so a shorter record has none to read.
      if (rec.size() < 4) continue;
      std::memcpy(&id, rec.data(), 4);
      // The smallest full record is 84 bytes: 4 for the id, 4 for the price, 64 for the name and
      // 12 for the tag. The copies below rely on this check.
      if (id != 60 || rec.size() < 8 + 64 + 12) continue;
      Register60 r;
      std::memcpy(&r.price, rec.data() + 4, 4);
      char16_t name[32], tag[6];
      std::memcpy(name, rec.data() + 8, sizeof name);
      std::memcpy(tag, rec.data() + 8 + sizeof name, sizeof tag);
      // True only when both arrays hold a zero within their own length.
      r.terminated = std::char_traits<char16_t>::find(name, 32, 0) && std::char_traits<char16_t>::find(tag, 6, 0);
      // The search comes before length(), which would run past the array if no zero were there. In
      // that case the full 32 units are taken; the tag is treated the same way with 6.
      r.name = std::u16string(name, std::char_traits<char16_t>::find(name, 32, 0) ? name + std::char_traits<char16_t>::length(name) : name + 32);
      r.tag = std::u16string(tag, std::char_traits<char16_t>::find(tag, 6, 0) ? tag + std::char_traits<char16_t>::length(tag) : tag + 6);
      out.push_back(r);
    }
    return out;
  }
};

// ---- Register page ---------------------------------------------------------------------------------

TEST_F(VnGuildPagesTest, RegisterAcceptFollowsGuildGoldAndBothEntries) {
  struct Case {
    const char* what;
    bool guild;
    uint32_t gold;
    const wchar *name, *tag;
    bool enabled;
  };
  // The price itself is enough: 1000 gold enables the button and 999 does not. The other rows keep
  // the gold at 1000, so only the entries can decide.
  const Case cases[] = {
      {"gold equal to the price, both valid", false, kVgPrice, u"Quill Keepers", u"QK", true},
      {"one gold short", false, kVgPrice - 1, u"Quill Keepers", u"QK", false},
      {"an invalid tag", false, kVgPrice, u"Quill Keepers", u"Q", false},
      {"an invalid name", false, kVgPrice, u"Q", u"QK", false},
      {"nothing typed", false, kVgPrice, u"", u"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CarriedGold(c.gold);
    const FrId page = OpenRegister();
    ASSERT_TRUE(page);
    // State 2 is the form. A player in a guild gets state 1, a text without the form.
    EXPECT_EQ(FrSendMsg(page, VN_GREG_MSG_STATE, 0, 0), 2u);
    Fill(page, c.name, c.tag);
    EXPECT_EQ(Enabled(page, VN_GREG_CHILD_ACCEPT), c.enabled);
  }
  // The gold is read again when it changes.
  const FrId page = Page(VN_PAGE_GUILD_REGISTER);
  // The last case left both entries empty. With valid ones typed first, only the gold can move the
  // button from here on.
  Fill(page, u"Quill Keepers", u"QK");
  CarriedGold(kVgPrice);
  EXPECT_TRUE(Enabled(page, VN_GREG_CHILD_ACCEPT));
  CarriedGold(kVgPrice - 1);
  EXPECT_FALSE(Enabled(page, VN_GREG_CHILD_ACCEPT));
}

TEST_F(VnGuildPagesTest, RegisterSendsNameAndTagAndShowsRefusals) {
  CarriedGold(kVgPrice);
  const FrId page = OpenRegister();
  Fill(page, u"Quill Keepers", u"QK");
  ASSERT_TRUE(Enabled(page, VN_GREG_CHILD_ACCEPT));
  Registers();

  // The sender refusing (the own character cannot act): nothing pending.
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Press(page, VN_GREG_CHILD_ACCEPT);
  EXPECT_TRUE(Registers().empty());
  EXPECT_TRUE(Enabled(page, VN_GREG_CHILD_ACCEPT));
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0);

  Press(page, VN_GREG_CHILD_ACCEPT);
  const std::vector<Register60> sent = Registers();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].price, kVgPrice);
  EXPECT_EQ(sent[0].name, u"Quill Keepers");
  EXPECT_EQ(sent[0].tag, u"QK");
  EXPECT_TRUE(sent[0].terminated);
  // Gold and entries are unchanged, so the pending request alone is what disables the button.
  EXPECT_FALSE(Enabled(page, VN_GREG_CHILD_ACCEPT));

  // Answers of other kinds change nothing; a taken name names it as typed,
  // a literal parameter.
  Refuse(VN_PAGE_GUILD_TABARD, 14);
  // The foreign answer had the same code 14 and differed only in its kind, so the kind is what the
  // page must check.
  EXPECT_FALSE(FrGetChild(page, VN_GREG_CHILD_BOX));
  Refuse(VN_PAGE_GUILD_REGISTER, 14);
  EXPECT_EQ(BoxText(page, VN_GREG_CHILD_BOX), "1034{7:\"Quill Keepers\"}");
  EXPECT_TRUE(Enabled(page, VN_GREG_CHILD_ACCEPT));

  // A second refusal replaces the box; the entries stay.
  const FrId first = FrGetChild(page, VN_GREG_CHILD_BOX);
  Press(page, VN_GREG_CHILD_ACCEPT);
  // The press before this sends a new request, so the second refusal has something to answer.
  Refuse(VN_PAGE_GUILD_REGISTER, 2);
  EXPECT_EQ(BoxText(page, VN_GREG_CHILD_BOX), "1033{}");
  // A new frame id shows that the box was made again and not just given another text.
  EXPECT_NE(FrGetChild(page, VN_GREG_CHILD_BOX), first);
  wchar name[VN_GREG_NAME_CHARS] = {};
  FrSendMsg(Row(page), VN_GREG_ROW_MSG_NAME, VN_GREG_NAME_CHARS, reinterpret_cast<uintptr_t>(name));
  EXPECT_EQ(std::u16string(name), u"Quill Keepers");

  // A success closes the window.
  Press(page, VN_GREG_CHILD_ACCEPT);
  Done(VN_PAGE_GUILD_REGISTER);
  // The window goes with the next frame, not within the answer itself.
  Frame();
  EXPECT_FALSE(Window());
}

TEST_F(VnGuildPagesTest, RegisterFollowsTheGuildComingAndGoing) {
  Guild();
  CarriedGold(kVgPrice);
  FrId page = OpenRegister();
  ASSERT_TRUE(page);
  EXPECT_EQ(FrSendMsg(page, VN_GREG_MSG_STATE, 0, 0), 1u);
  EXPECT_EQ(PlainSource(FrGetChild(page, VN_GREG_CHILD_MEMBER_TEXT)), "1032{7:\"Quill Keepers\"}");
  EXPECT_FALSE(FrGetChild(page, VN_GREG_CHILD_ACCEPT));

  // Leaving turns the page into the empty form.
  Send(284);
  EXPECT_EQ(FrSendMsg(page, VN_GREG_MSG_STATE, 0, 0), 2u);
  EXPECT_FALSE(FrGetChild(page, VN_GREG_CHILD_MEMBER_TEXT));
  // Starts with a letter in the buffer, so the zero found afterwards must have been written by the
  // row.
  wchar name[VN_GREG_NAME_CHARS] = {u'x'};
  FrSendMsg(Row(page), VN_GREG_ROW_MSG_NAME, VN_GREG_NAME_CHARS, reinterpret_cast<uintptr_t>(name));
  EXPECT_EQ(name[0], 0);
  ASSERT_TRUE(Window());

  // A guild becoming known closes the window.
  Guild();
  Frame();
  EXPECT_FALSE(Window());
}

// ---- Faction page ----------------------------------------------------------------------------------

TEST_F(VnGuildPagesTest, FactionStatusOfferAndRowFollowTheStanding) {
  struct Case {
    const char* what;
    uint32_t faction;
    bool guild;
    uint32_t alliance, mine, theirs;
    uint32_t word;
    bool offer, row;
  };
  // Two limits show here: 5,000 points open the row and change the word from 8 to 4, and 2,500
  // change it from 6 to 8. Points do not help with an alliance of the other faction: 6,000 still
  // give neither offer nor row.
  const Case cases[] = {
      {"4,999 points", 0, true, 0, 4999, 0, 8, true, false},
      {"5,000 points", 0, true, 0, 5000, 0, 4, true, true},
      {"2,499 points", 0, true, 0, 2499, 0, 6, true, false},
      {"2,500 points", 0, true, 0, 2500, 0, 8, true, false},
      {"the other side, no guild", 0, false, 0, 100, 300, 5, false, false},
      {"even points, no guild", 0, false, 0, 0, 0, 9, false, false},
      {"an alliance of the other faction", 0, true, 1, 6000, 0, 7, false, false},
      {"faction 1, its points", 1, true, 1, 0, 5000, 4, true, true},
      {"faction 1, the player sides with 0", 1, true, 1, 6000, 5000, 5, false, false},
  };
  OwnName("Hero Vale");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one client, so a guild left by an earlier case has to be replaced or left
    // before the page opens.
    if (c.guild) Guild(c.alliance, 7000);
    else Send(284);
    Points(c.mine, c.theirs);
    const FrId page = OpenFaction(c.faction, u"Hero Vale");
    ASSERT_TRUE(page);
    const std::string status = Source(FrGetChild(page, VN_GFACT_CHILD_STATUS));
    // The part before the brace is the text's id, looked up in the table by faction and word. The
    // parameters are checked separately.
    EXPECT_EQ(status.substr(0, status.find('{')), std::to_string(kVnGuildFaction[c.faction][c.word]));
    // Parameter 2 holds the points of the faction asked for: `theirs` for faction 1, `mine` for
    // faction 0. The commas at both ends keep the match on whole parameters.
    EXPECT_NE(status.find(",2:" + std::to_string(c.faction ? c.theirs : c.mine) + ",3:5000,7:\"Hero Vale\","),
              std::string::npos)
        << status;
    EXPECT_EQ(Shown(page, VN_GFACT_CHILD_OFFER), c.offer);
    EXPECT_EQ(Shown(page, VN_GFACT_CHILD_ROW), c.row);
    EXPECT_EQ(Enabled(page, VN_GFACT_CHILD_ROW), c.row);
    EXPECT_EQ(Shown(page, VN_GFACT_CHILD_ACCEPT), c.row);
    EXPECT_FALSE(Enabled(page, VN_GFACT_CHILD_ACCEPT)) << "no name typed";
  }
}

TEST_F(VnGuildPagesTest, FactionGiftNeedsTheNameAndKeepsThePageOpen) {
  OwnName("Hero Vale [HG]");
  Guild(0, 7000);
  Points(10000, 0);
  // The decoded name comes with leading spaces and a bracketed part. The page has to drop both,
  // since the texts below show just Hero Vale.
  const FrId page = OpenFaction(0, u"  Hero Vale [HG]");
  ASSERT_TRUE(page);
  EXPECT_EQ(Source(FrGetChild(page, VN_GFACT_CHILD_STATUS)),
            "1011{1:7000,2:10000,3:5000,7:\"Hero Vale\",8:\"Quill Keepers\"}");
  const FrId row = FrGetChild(page, VN_GFACT_CHILD_ROW);
  const FrId edit = FrGetChild(row, VN_GFACT_ROW_CHILD_EDIT);
  EXPECT_EQ(Source(FrGetChild(row, VN_GFACT_ROW_CHILD_PROMPT)), "1020{7:\"Hero Vale\",8:\"Quill Keepers\"}");

  // The name without its bracketed part; one character more is no match.
  Type(edit, u"Hero Vale [HG]");
  EXPECT_FALSE(Enabled(page, VN_GFACT_CHILD_ACCEPT));
  Type(edit, u"Hero Vale");
  EXPECT_TRUE(Enabled(page, VN_GFACT_CHILD_ACCEPT));
  Type(edit, u"Hero Vales");
  EXPECT_FALSE(Enabled(page, VN_GFACT_CHILD_ACCEPT));
  Type(edit, u"Hero Vale");
  SentOf(59);

  // Enter in the edit sends as the button does.
  FrNotifyParent(edit, CTL_NOTIFY_EDIT_ENTER, 0, 0);
  // One message whose last word is 5000, though the player has 10,000 points: a gift is a fixed
  // amount and not all that is held.
  EXPECT_EQ(SentOf(59), (std::vector<std::vector<uint32_t>>{{0, 0, 5000}}));
  EXPECT_FALSE(Enabled(page, VN_GFACT_CHILD_ACCEPT));
  EXPECT_FALSE(Enabled(page, VN_GFACT_CHILD_ROW)) << "pending";

  // Done: the page stays, the button comes back while the points allow.
  Done(VN_PAGE_GUILD_FACTION);
  Frame();
  ASSERT_TRUE(NpcWindow());
  // The answer itself takes no points away; only message 234 changes them. They still stand at
  // 10,000 until the next line sets 4,999.
  EXPECT_TRUE(Enabled(page, VN_GFACT_CHILD_ACCEPT));
  Points(4999, 0);
  EXPECT_FALSE(Shown(page, VN_GFACT_CHILD_ACCEPT));

  // A refusal shows its box; the sender refusing leaves nothing pending.
  Points(5000, 0);
  Press(page, VN_GFACT_CHILD_ACCEPT);
  Refuse(VN_PAGE_GUILD_FACTION, 3);
  EXPECT_EQ(BoxText(page, VN_GFACT_CHILD_BOX), std::to_string(VnErrorTextId(VN_PAGE_GUILD_FACTION, 3)) + "{}");
  // Reading the messages also clears them. This drops the gift sent before the refusal, so the
  // empty result below speaks for the last press alone.
  SentOf(59);
  GmOwnCharacter(kGmVendorKitOwnAgent, kGmVendorKitOwnPlayer, 0x10);
  Press(page, VN_GFACT_CHILD_ACCEPT);
  EXPECT_TRUE(SentOf(59).empty());
  EXPECT_TRUE(Enabled(page, VN_GFACT_CHILD_ACCEPT));
}

TEST_F(VnGuildPagesTest, AFactionPastTheTwoShowsOnlyCancel) {
  OwnName("Hero Vale");
  Guild(0, 7000);
  Points(6000, 0);
  const FrId page = OpenFaction(2, u"Hero Vale");
  ASSERT_TRUE(page);
  EXPECT_TRUE(FrGetChild(page, VN_GFACT_CHILD_CANCEL));
  // The children must not exist at all. Shown would not prove it, because it gives false for a
  // hidden child too.
  for (int32_t id : {VN_GFACT_CHILD_STATUS, VN_GFACT_CHILD_OFFER, VN_GFACT_CHILD_ROW, VN_GFACT_CHILD_ACCEPT})
    EXPECT_FALSE(FrGetChild(page, id)) << id;
  EXPECT_TRUE(Logged("faction 2"));
  Points(7000, 0);  // events change nothing
  Press(page, VN_GFACT_CHILD_CANCEL);
  Frame();
  EXPECT_FALSE(NpcWindow());
}

// ---- Services page ---------------------------------------------------------------------------------

TEST_F(VnGuildPagesTest, ServicesListsTheOfferedOnesInOrderAndLogsTheRest) {
  const FrId page = OpenServices((1u << 0) | (1u << 3) | (1u << 7) | (1u << 14) | (1u << 20), 1u << 7);
  ASSERT_TRUE(page);
  const FrId list = CtlViewGetContent(FrGetChild(page, VN_GSVC_CHILD_LIST));
  std::vector<int32_t> ids;
  // Walks the list by asking for the entry after the last one's id, until no frame comes back.
  for (FrId e = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, nullptr); e;
       e = CtlFrameListStep(list, CTL_FLIST_NEXT, FrGetChildId(e), nullptr))
    ids.push_back(FrGetChildId(e));
  EXPECT_EQ(ids, (std::vector<int32_t>{3, 7, 14}));
  // Bits 0 and 20 have no service, and together they make the logged mask: 1 + 0x100000 =
  // 0x100001.
  EXPECT_TRUE(Logged("0x100001"));
  const FrId owned = CtlFrameListGetItem(list, 7), plain = CtlFrameListGetItem(list, 3);
  EXPECT_TRUE(FrIsVisible(FrGetChild(owned, VN_GSVC_ENTRY_CHILD_OWNED)));
  EXPECT_FALSE(FrIsVisible(FrGetChild(owned, VN_GSVC_ENTRY_CHILD_COST)));
  EXPECT_FALSE(FrIsVisible(FrGetChild(plain, VN_GSVC_ENTRY_CHILD_OWNED)));
  EXPECT_TRUE(VnGuildServiceImages());
  // The first entry starts selected, in the detail panel too.
  int32_t selected = -1;
  EXPECT_TRUE(CtlFrameListGetSelection(list, &selected));
  EXPECT_EQ(selected, 3);
  // The name child's app value is the service number, which tells whose details the panel shows.
  EXPECT_EQ(FrGetAppValue(FrGetChild(FrGetChild(page, VN_GSVC_CHILD_DETAIL), VN_GSVC_ENTRY_CHILD_NAME)), 3u);
}

TEST_F(VnGuildPagesTest, ServicesBuyRule) {
  // Service 3 costs 50,000; 7 is owned.
  const std::string name3 = GmTextSpy(TextFromId(990)), name7 = GmTextSpy(TextFromId(998));
  // The amount still missing, written as gold: 50,000 less 49,999 is 1.
  const std::string missing = GmTextSpy(ItCliComposeItemName(1, false));
  struct Case {
    const char* what;
    uint32_t select, gold;
    bool enabled;
    std::string tip;
  };
  const Case cases[] = {
      {"owned", 7, 100000, false, "984{10:" + name7 + "}"},
      {"one gold short", 3, 49999, false, "983{10:" + name3 + ",11:" + missing + "}"},
      {"the cost exactly", 3, 50000, true, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CarriedGold(c.gold);
    const FrId page = OpenServices((1u << 3) | (1u << 7), 1u << 7);
    ClickService(page, c.select);
    EXPECT_EQ(Enabled(page, VN_GSVC_CHILD_BUY), c.enabled);
    // A disabled button gives its reason in the tip, owned or too little gold. An enabled one has
    // no tip.
    EXPECT_EQ(TipShown(FrGetChild(page, VN_GSVC_CHILD_BUY)), c.tip);
    const FrId detail = FrGetChild(page, VN_GSVC_CHILD_DETAIL);
    EXPECT_EQ(FrGetAppValue(FrGetChild(detail, VN_GSVC_ENTRY_CHILD_NAME)), c.select);
    EXPECT_EQ(FrIsVisible(FrGetChild(detail, VN_GSVC_ENTRY_CHILD_OWNED)) != 0, c.select == 7);
  }
}

TEST_F(VnGuildPagesTest, ServicesPurchaseMarksTheServiceOwnedAndPostsTheChatLine) {
  CarriedGold(60000);
  const FrId page = OpenServices((1u << 3) | (1u << 7), 1u << 7);
  const FrId list = CtlViewGetContent(FrGetChild(page, VN_GSVC_CHILD_LIST));
  ClickService(page, 3);
  SentOf(58);

  // A double click on the entry buys it.
  ClickService(page, 3, VN_ITEM_NOTIFY_DOUBLE);
  // Seven words: the cost, the service and five zeros. Comparing the whole message shows that
  // nothing else is sent along.
  EXPECT_EQ(SentOf(58), (std::vector<std::vector<uint32_t>>{{50000, 3, 0, 0, 0, 0, 0}})) << "no further values";
  EXPECT_FALSE(Enabled(page, VN_GSVC_CHILD_BUY)) << "pending";
  EXPECT_EQ(TipShown(FrGetChild(page, VN_GSVC_CHILD_BUY)), "none");

  // Throws away the events so far, so the chat line found below can only come from the answer.
  events.Take();
  Done(VN_PAGE_GUILD_ADD_SERVICE);
  Frame();
  ASSERT_TRUE(Window());
  const FrId entry = CtlFrameListGetItem(list, 3);
  // No new list has been sent since the purchase, so the page itself marks the service as owned
  // when the answer comes.
  EXPECT_TRUE(FrIsVisible(FrGetChild(entry, VN_GSVC_ENTRY_CHILD_OWNED)));
  EXPECT_FALSE(FrIsVisible(FrGetChild(entry, VN_GSVC_ENTRY_CHILD_COST)));
  EXPECT_TRUE(FrIsVisible(FrGetChild(FrGetChild(page, VN_GSVC_CHILD_DETAIL), VN_GSVC_ENTRY_CHILD_OWNED)));
  std::vector<std::string> lines;
  // Other chat texts may be among the events; only those on channel 10 count here.
  for (const GameEvtKept* e : events.Of<GameEvtCommText>())
    if (const auto* rec = e->RecordAs<GameEvtCommText>(); rec && rec->channel == 10) lines.push_back(GmTextSpy(rec->text));
  EXPECT_EQ(lines, (std::vector<std::string>{"1834{10:" + GmTextSpy(TextFromId(990)) + "}"}));
  EXPECT_EQ(TipShown(FrGetChild(page, VN_GSVC_CHILD_BUY)), "984{10:" + GmTextSpy(TextFromId(990)) + "}");

  // A refusal of another purchase shows its box.
  ClickService(page, 7);
  // Clicking service 7 only selects it and sends no request, so this refusal finds nothing pending
  // and no box appears.
  Refuse(VN_PAGE_GUILD_ADD_SERVICE, 3);
  EXPECT_FALSE(FrGetChild(page, VN_GSVC_CHILD_BOX)) << "nothing pending";
}

TEST_F(VnGuildPagesTest, ServicesDetailHidesWhenThePageIsTooLow) {
  const FrId page = OpenServices(1u << 3, 0);
  ASSERT_TRUE(page);
  EXPECT_TRUE(FrIsVisible(FrGetChild(page, VN_GSVC_CHILD_DETAIL)));
  // Without this the window's least size could keep it from shrinking to 260, and the panel would
  // stay.
  FrSetMinSize(Window(), 0, 0);
  FrSetRect(Window(), {20, 20}, {420, 260});
  Frame();
  EXPECT_FALSE(FrIsVisible(FrGetChild(page, VN_GSVC_CHILD_DETAIL)));
}

// Seeds for the vendor session target (each message as its index among the
// target's ids, its length and its bytes after the id): the three guild
// pages with masks past the services, factions past the two, pages opened
// before the inventory, and answers of their kinds.
TEST_F(VnGuildPagesTest, VendorSessionSeeds) {
  // A message is written as its position in this table: 197 is the sixth entry and becomes 5.
  // Adding or moving an id shifts those after it, so the order must match the table of the target
  // that reads the seeds.
  static constexpr uint16_t kIds[] = {120, 132, 133, 134, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,
                                      213, 214, 216, 217, 225, 226, 248, 250, 313, 314, 315, 316, 317, 318, 319, 321,
                                      322, 323, 324, 325, 326, 327, 328, 329, 330, 331, 332, 334, 335, 336, 337, 338,
                                      339, 340, 341, 343, 344, 345, 346, 347, 348, 349, 350, 351, 352, 353, 354, 355,
                                      356, 357, 358, 360, 361, 362, 363, 364, 365, 367, 368, 369};
  using Fields = std::vector<LoopbackFieldValue>;
  auto seed = [&](const std::vector<std::pair<uint32_t, Fields>>& session) {
    std::vector<uint8_t> out;
    for (const auto& [id, fields] : session) {
      const std::vector<uint8_t> record = wsseeds::Stream(rig.table, {wsseeds::Record(rig.table, id, fields)});
      const auto at = std::find(std::begin(kIds), std::end(kIds), id);
      EXPECT_TRUE(at != std::end(kIds) && record.size() >= 2 && record.size() - 2 <= 255) << id;
      if (at == std::end(kIds) || record.size() < 2 || record.size() - 2 > 255) continue;
      out.push_back(uint8_t(at - std::begin(kIds)));
      // The first two bytes of the record are its id, already replaced by the position, so the
      // length counts the rest. It has to fit in one byte, which is why records with more than 255
      // bytes are left out above.
      out.push_back(uint8_t(record.size() - 2));
      out.insert(out.end(), record.begin() + 2, record.end());
    }
    return out;
  };
  // Inventory 10 has to come before its gold, which names it by that number.
  const std::pair<uint32_t, Fields> begin{197, {{1, "11"}}}, gold{323, {{1, "10"}, {2, "90000"}}},
      inventory{327, {{1, "10"}, {2, "0"}}};
  // 16520 offers services 3, 7 and 14, and 128 marks 7 as owned. The answers follow the notices
  // that open their pages.
  const std::vector<uint8_t> pages = seed({
      inventory, gold, begin,
      {196, {{1, "8"}, {2, "1000"}}},
      {201, {{1, "5"}, {2, "16520"}, {3, "128"}}},
      {202, {{1, "6"}, {2, "0"}}},
      {199, {{1, "8"}, {2, "14"}}}, {199, {{1, "5"}, {2, "3"}}}, {205, {{1, "5"}}}, {205, {{1, "6"}}},
      {205, {{1, "8"}}},
  });
  // The pages open before the player's inventory has come (no gold known yet).
  const std::vector<uint8_t> odd = seed({
      begin,
      {196, {{1, "8"}, {2, "4294967295"}}},
      {201, {{1, "5"}, {2, "4294967295"}, {3, "4294934529"}}},
      {202, {{1, "6"}, {2, "2"}}},
      inventory, begin,
      {202, {{1, "6"}, {2, "255"}}},
      {201, {{1, "5"}, {2, "1"}, {3, "0"}}},
      {199, {{1, "6"}, {2, "4294967295"}}}, {205, {{1, "6"}}},
  });
  // In the second seed 4294967295 sets all 32 bits of the offer mask, and 4294934529 is
  // 0xFFFF8001, with bit 0 and bits 15 to 31 set. Factions 2 and 255 are past the two known ones.
  ExpectFuzzSeedsCurrent("VendorSession", {{"guild-pages-and-answers", pages},
                                           {"guild-masks-and-factions-out-of-range", odd}});
}

}  // namespace
