#pragma once
// The attributes window's fixture: the game-UI kit with the own character
// (player 1, agent 30, "Hero") on a map, its counters, faction values and
// context record set by the server's character messages, and readers of the
// window's parts: its children, a page, a text's source and the bar messages
// a spied frame gets.
//
//   class AttribTest : public GmAttribKit {};
//   TEST_F(AttribTest, X) {
//     Counters({{0, 1500}});
//     Open();
//     EXPECT_EQ(TextOf(Child(ATTRIB_CHILD_NAME)), "...");
//   }
#include "Client/Event/GameEventApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Attrib/AttribApi.h"
#include "support/gameui/GmGoldKit.h"
#include "support/gameui/GmUiStrings.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

constexpr uint32_t kGmAttribKitAgent = 30, kGmAttribKitPlayer = 1;
constexpr int32_t kGmAttribKitChild = int32_t(GM_CHILD_WINDOW_FIRST) + 8;

class GmAttribKit : public GmGoldKit {
 protected:
  void SetUp() override {
    if (ownStrings) strings.emplace(), strings->Open();
    GmGoldKit::SetUp();
    // The points pane's note shows only where its string exists.
    if (strings && withNote) strings->Use({ATTRIB_TEXT_PANE_NOTE});
    else if (strings) strings->Use();
    OnMap(33);
    Send(89, {{1, N(kGmAttribKitPlayer)}, {2, N(kGmAttribKitAgent)}, {3, "0"}, {4, "0"}, {5, "0"}, {6, "99"},
              {7, "\"Hero\""}});
    // Its agent at the origin, reported as the own: the window names it.
    Send(33, {{1, N(kGmAttribKitAgent)}, {2, N(0x30000000 + kGmAttribKitPlayer)}, {3, "1"}, {4, "1"}, {5, "0.0,0.0"},
              {7, "0.0,1.0"}, {9, "288.0"}, {10, "1.0"}, {11, N(0x41a00000)}, {13, N(0x41000000)}});
    Send(35, {{1, N(kGmAttribKitAgent)}, {2, "3"}});
    Spied().clear();
  }
  void TearDown() override {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
    GmGoldKit::TearDown();
    if (strings) strings->Close(), strings.reset();
  }

  static std::string N(int64_t v) { return std::to_string(v); }

  // ---- The server's messages
  // The instance of `map` (414) of type `type`: 0 a town or outpost, 1 an explorable area or mission.
  void OnMap(uint32_t map, uint32_t type = 0) {
    Send(414, {{1, N(kGmAttribKitPlayer)}, {2, N(map)}, {3, N(type)}, {4, "1"}, {5, "0"}});
  }
  // Counters 0-14 (234, all of them at once: those not named are 0).
  void Counters(const std::map<uint32_t, uint32_t>& values) {
    std::vector<LoopbackFieldValue> fields;
    for (const auto& [n, v] : values) fields.push_back({n + 1, N(v)});
    Send(234, fields);
  }
  // The character client's faction value `faction` (0-3: messages 235-238).
  void FactionValue(uint32_t faction, uint32_t value) { Send(235 + faction, {{1, N(value)}}); }
  // The professions of the own agent (167).
  void Professions(uint32_t primary, uint32_t secondary) {
    Send(167, {{1, N(kGmAttribKitAgent)}, {2, N(primary)}, {3, N(secondary)}});
  }
  // The character context record: begun (49) with a name and six values.
  void Context(const std::string& name, const std::vector<uint32_t>& values) {
    std::vector<LoopbackFieldValue> fields{{1, "\"" + name + "\""}};
    for (size_t i = 0; i < values.size() && i < 6; ++i) fields.push_back({uint32_t(i + 2), N(values[i])});
    Send(49, fields);
  }
  // A tier of the rank table (244): its rank (0: no tier) and name.
  void Tier(uint32_t n, uint32_t rank, const std::string& name) {
    Send(244, {{1, N(n)}, {2, "0"}, {3, N(rank)}, {4, "\"" + name + "\""}});
  }
  // A title of the player (247): its seven words as the titles page reads
  // them, and its label and tooltip strings (encoded: string 8 with a word of
  // at most four letters, as the message holds eight units).
  void Title(uint32_t n, const AttribTitle& t, const std::string& label = "Lbl", const std::string& tip = "Tip") {
    const uint32_t words[8] = {t.flags, t.points, t.tier, t.start, t.nextTier, t.nextPoints, t.lowest, 0};
    std::vector<LoopbackFieldValue> fields{{1, N(n)}};
    for (uint32_t w = 0; w < 8; ++w) fields.push_back({w + 2, N(words[w])});
    fields.push_back({10, "\"\\u0108\\u0107" + label + "\\u0001\""});
    fields.push_back({11, "\"\\u0108\\u0107" + tip + "\\u0001\""});
    Send(247, fields);
  }
  // The tier the player displays (245 for the own player).
  void Displayed(uint32_t tier) { Send(245, {{1, N(kGmAttribKitPlayer)}, {2, N(tier)}}); }
  // A counter's change as the character client announces it.
  static void CounterChanged(uint32_t n) { GameEvtSend<GameEvtCharCounterChanged>(n); }

  // ---- The window
  FrId Open(Vec2 size = {360, 420}) {
    window = view().Open(kGmAttribKitChild, AttributesProc, 0, 0x20, u"Attributes");
    FrSetRect(window, Vec2{40, 40}, size);
    Frame();
    return window;
  }
  void Close() {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
  }
  FrId Child(int32_t id) const { return FrGetChild(window, id); }
  FrId Pages() const { return Child(ATTRIB_CHILD_PAGES); }
  FrId Page(int32_t id) const { return CtlPageGetPage(Pages(), id); }
  int32_t CurrentPage() const {
    uint32_t current = ~0u;
    FrSendMsg(Pages(), 73, 0, reinterpret_cast<uintptr_t>(&current));
    return int32_t(current);
  }
  // The points pane inside page 0's scroll view.
  FrId Pane() const { return CtlViewGetContent(Page(ATTRIB_PAGE_POINTS)); }
  // The factions page's frame list.
  FrId FactionList() const { return CtlViewGetContent(FrGetChild(Page(ATTRIB_PAGE_FACTIONS), 0)); }
  // The ids of the shown rows of a frame list, in order.
  static std::vector<int32_t> ShownRows(FrId list) {
    std::vector<int32_t> ids;
    int32_t id = 0;
    for (FrId item = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); item;
         item = CtlFrameListStep(list, CTL_FLIST_NEXT, id, &id))
      if (CtlFrameListIsItemShown(list, id)) ids.push_back(id);
    return ids;
  }
  // A marked-up text's source.
  static std::string MlOf(FrId text) {
    Array<wchar> source(64);
    CtlTextMlGetSourceText(text, &source);
    return source.IsEmpty() ? std::string() : GmTextSpy(source.Data());
  }

  // ---- Bar messages a spied frame gets: "74:<max>", "72:<value>", "76:<label's spy>".
  static std::vector<std::string>& Spied() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Spy(FrId frame) { FrAddHandler(frame, SpyProc, 0); }
  static std::vector<std::string> TakeSpied() { return std::move(Spied()); }
  static std::string Bar(FrId bar) {
    return std::to_string(CtlGetMsg(bar, 70, 0, 0)) + "/" + std::to_string(CtlGetMsg(bar, 71, 0, 0));
  }

  FrId window = 0;
  bool withNote = false;    // set before SetUp
  bool ownStrings = true;   // false where the content set's texts stand in (set before SetUp)
  std::optional<GmUiStrings> strings;

 private:
  static uint32_t SpyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const uint32_t m = msg->message;
    if (m == 72 || m == 74 || m == 76)
      Spied().push_back(std::to_string(m) + ":" +
                        (m == 76 ? (p1 ? GmTextSpy(reinterpret_cast<const wchar*>(p1)) : std::string("null"))
                                 : std::to_string(uint32_t(p1))));
    return FrCallNextProc(msg, p1, p2);
  }
};
