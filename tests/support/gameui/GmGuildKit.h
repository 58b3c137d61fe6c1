#pragma once
// The guild windows' fixture: the money kit (the player's gold) with the real
// guild client in slot 15, fed the server's guild messages through the rig
// (its requests 186 to 198 come out decoded), the mission client's map, and
// readers of what the windows show: texts, chat lines on the guild channel
// and the message boxes on the root frame.
//
//   class GuildTest : public GmGuildKit {};
//   TEST_F(GuildTest, X) {
//     Member(4);             // the own guild, the player of rank 4, data ready
//     Open();
//     EXPECT_EQ(Title(), "510{7:Quill Keepers,8:QK}");
//   }
#include "Client/Guild/GuCliInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Ui/UiErrorApi.h"
#include "support/gameui/GmGoldKit.h"

#include <string>
#include <vector>

// The own guild's index and key byte, and another guild's.
constexpr uint32_t kGmGuildKitIndex = 1, kGmGuildKitOther = 2;
constexpr uint8_t kGmGuildKitKey = 0x11, kGmGuildKitOtherKey = 0x22;
// The guild window's child id under the game view (window row 14).
constexpr int32_t kGmGuildKitChild = int32_t(GM_CHILD_WINDOW_FIRST + 14);

// What the own guild's record says (message 292).
struct GmGuildKitRecord {
  uint32_t state = 40;
  uint32_t flagByte = 0;  // bit 0: the hall is not the guild's own (flag 4)
  std::string name = "\"Quill Keepers\"";
  std::string tag = "\"QK\"";
  uint32_t pairKind = 1, pairValue = 10;
  uint32_t territory = 0;              // value G
  uint32_t valueA = 13, valueB = 12;   // values D and E
  uint32_t valueC = 0;                 // value F
};

// A member of the own guild as the server sends it (298): key name, rank,
// presence (0 absent), minutes since seen as reported, display name (empty:
// the key name), note and title lines, packed join date.
struct GmGuildKitPerson {
  std::string name;
  uint32_t rank = 3, status = 0, minutes = 0;
  std::string display = "", note = "", title = "";
  uint32_t joined = 0x02D0B518;
};

class GmGuildKit : public GmGoldKit {
 protected:
  void SetUp() override {
    GuCliInstallFactory();  // a neighbour's test may have left its own factory, or none
    MsCliStartup();
    GmGoldKit::SetUp();
    ASSERT_NE(GuCliGetContext(), nullptr);
    PlayerName(u"Hero");
  }
  void TearDown() override {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
    GmGoldKit::TearDown();
  }

  // ---- The guild client's server messages
  static std::string GuildKey(uint8_t b) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s = "hex:";
    for (int i = 0; i < 16; ++i) s += {kDigits[b >> 4], kDigits[b & 15]};
    return s;
  }
  static std::string N(uint32_t v) { return std::to_string(v); }
  void Record(const GmGuildKitRecord& r = {}, uint32_t index = kGmGuildKitIndex, uint8_t key = kGmGuildKitKey) {
    Send(292, {{1, N(index)}, {2, GuildKey(key)}, {3, r.name}, {4, r.tag}, {5, N(r.state)}, {6, N(r.territory)},
               {7, "1"}, {8, "2"}, {9, "3"}, {10, "4"}, {11, "5"}, {12, "600"}, {13, "7"}, {14, N(r.pairKind)},
               {15, N(r.pairValue)}, {16, N(r.valueC)}, {17, N(r.valueB)}, {18, N(r.valueA)},
               {19, N(r.flagByte)}});
  }
  void Join(uint32_t rank) { Send(283, {{1, N(kGmGuildKitIndex)}, {2, GuildKey(kGmGuildKitKey)}, {3, N(rank)}}); }
  void Leave() { Send(284); }
  void Ready() { Send(287); }
  void Rank(uint32_t rank) { Send(288, {{1, N(rank)}}); }
  void State(uint32_t state, uint32_t index = kGmGuildKitIndex) { Send(297, {{1, N(index)}, {2, N(state)}}); }
  void Motd(const std::string& text, const std::string& author) {
    Send(306, {{1, "\"" + text + "\""}, {2, "\"" + author + "\""}});
  }
  void Logged(uint32_t date, const std::string& text) { Send(290, {{1, N(date)}, {2, "\"" + text + "\""}}); }
  void Answer(uint32_t request, uint32_t code) { Send(309, {{1, N(request)}, {2, N(code)}}); }
  // A member (298).
  void Person(const GmGuildKitPerson& p) {
    auto q = [](const std::string& t) { return "\"" + t + "\""; };
    Send(298, {{1, q(p.name)}, {2, q(p.display)}, {3, q(p.note)}, {4, q(p.title)}, {5, "0"}, {6, N(p.minutes)},
               {7, N(p.joined)}, {8, N(p.status)}, {9, N(p.rank)}});
  }
  // A member's pending changes (rank 304, presence 303), applied by 301; a removal (299).
  void Promote(const std::string& name, uint32_t rank) {
    Send(304, {{1, N(rank)}});
    Send(301, {{1, "\"" + name + "\""}});
  }
  void Presence(const std::string& name, uint32_t status, uint32_t minutes) {
    Send(303, {{1, N(minutes)}, {2, N(status)}});
    Send(301, {{1, "\"" + name + "\""}});
  }
  void Gone(const std::string& name) { Send(299, {{1, "\"" + name + "\""}}); }
  // The own guild with the player of `rank` in it, the data complete.
  void Member(uint32_t rank, const GmGuildKitRecord& r = {}) {
    Record(r);
    Join(rank);
    Ready();
  }
  // The name the guild client copies when the player joins.
  static void PlayerName(const wchar* name) {
    MsCliContext* ms = MsCliGetContext();
    size_t i = 0;
    for (; name[i] && i + 1 < MS_CLI_NAME_CHARS; ++i) ms->characterName[i] = name[i];
    ms->characterName[i] = 0;
  }
  // The mission client's current and last maps and the observing flag.
  static void OnMap(uint32_t map, uint32_t last = 0, bool observing = false) {
    MsCliContext* ms = MsCliGetContext();
    ms->mapId = map;
    ms->lastMapId = last;
    ms->instanceFlags = observing ? (ms->instanceFlags | MS_CLI_FLAG_OBSERVING)
                                  : (ms->instanceFlags & ~MS_CLI_FLAG_OBSERVING);
  }

  // ---- The window
  FrId Open() {
    window = view().Open(kGmGuildKitChild, GuildProc, 0, 0x20, u"Guild");
    FrSetRect(window, {232, 60}, {560, 560});  // where the demo's form puts it
    Frame();
    return window;
  }
  void Close() {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
  }
  FrId Content() const { return window ? FrGetChild(window, GUILD_CHILD_CONTENT) : 0; }
  FrId Nav(int32_t id) const { return Content() ? FrGetChild(Content(), id) : 0; }
  FrId Page(uint32_t page) const {
    const FrId pages = Nav(GUILD_NAV_PAGES);
    return pages ? CtlPageGetPage(pages, int32_t(page)) : 0;
  }
  uint32_t CurrentPage() const {
    uint32_t page = ~0u;
    FrSendMsg(Nav(GUILD_NAV_PAGES), 73, 0, reinterpret_cast<uintptr_t>(&page));
    return page;
  }
  FrId StatusPane(int32_t pane) const { return Page(GUILD_PAGE_STATUS) ? FrGetChild(Page(GUILD_PAGE_STATUS), pane) : 0; }
  FrId Motd(int32_t id) const { return StatusPane(GUILD_STATUS_MOTD) ? FrGetChild(StatusPane(GUILD_STATUS_MOTD), id) : 0; }

  // ---- What shows
  // The source of a marked-up text control, as GmTextSpy prints it.
  static std::string MlSource(FrId text) {
    Array<wchar> out(64);
    CtlTextMlGetSourceText(text, &out);
    return out.IsEmpty() ? "" : GmTextSpy(out.Data());
  }
  // The edit line's text.
  static std::u16string EditText(FrId edit) {
    wchar text[300] = {};
    CtlEditGetText(edit, 300, text);
    return text;
  }
  // Types into an edit line as the player does: the text, then its change notice.
  static void Type(FrId edit, const wchar* text) {
    CtlEditSetText(edit, text);
    FrNotifyParent(edit, CTL_NOTIFY_EDIT_CHANGED, 0, 0);
  }
  // Clicks a button as the mouse does (a disabled one ignores it).
  static void Press(FrId button) { FrSendMsg(button, 70, 0, 0); }
  // The lines posted on the guild channel since the last call.
  std::vector<std::string> ChatLines() {
    std::vector<std::string> lines;
    for (const GameEvtKept* e : events.Of<GameEvtCommText>())
      if (const auto* rec = e->RecordAs<GameEvtCommText>(); rec && rec->channel == GUILD_CHAT_CHANNEL)
        lines.push_back(GmTextSpy(rec->text));
    events.Take();
    return lines;
  }
  // The message boxes under `parent` (the root when 0), oldest first, by
  // their message; each box is closed once read.
  static std::vector<std::string> TakeBoxes(FrId parent = 0) {
    std::vector<std::string> texts;
    std::vector<FrId> boxes;
    const FrId p = parent ? parent : FrGetRoot();
    for (FrId f = FrGetRelative(p, 1, 0); f; f = FrGetRelative(p, 5, f))
      if (FrHasHandler(f, UiMsgBoxProc)) boxes.push_back(f);
    for (FrId box : boxes) {
      const FrId inner = FrGetRelative(box, 1, 0);
      texts.push_back(inner ? MlSource(CtlViewGetContent(FrGetChild(inner, DLG_MSG_CHILD_VIEW))) : "");
      FrDestroy(box);
    }
    return texts;
  }

  FrId window = 0;
};
