#pragma once
// The tournament windows' fixture: the game-UI kit with the real mission
// client, fed the server's tournament messages through the rig (its group
// requests 157 come out decoded), the preferences at their defaults, and readers of the window's panes.
//
//   class TournTest : public GmTournKit {};
//   TEST_F(TournTest, X) {
//     Tourn({.id = 7, .start = 100});
//     Open();
//     EXPECT_EQ(ListedIds(), (std::vector<uint32_t>{7}));
//   }
#include "Client/Mission/MsCliInternal.h"
#include "Base/rtl/TimeApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Tournament/AtnApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmUiKit.h"
#include "support/gameui/GmUiSpy.h"

#include <memory>
#include <string>
#include <vector>

// The tournament window's child id under the game view (window row 9).
constexpr int32_t kGmTournKitChild = int32_t(GM_CHILD_WINDOW_FIRST + 9);

// A tournament as the server sends it (374); times are seconds since 2001.
struct GmTournKitRecord {
  uint32_t id = 1, kind = 0, name = 76881, format = 76877;
  uint32_t start = 1000, second = 2000, third = 3000;
  uint32_t limit = 4, progressKind = 0, counter = 0;
  uint32_t groups = 3, countA = 4, countB = 8, shown = 0, prize = 3, word = 1, state = 2;
};

// A party of a group (381): name, tag, opponent index (-1 none), active
// flag, state, and the two blocks of numbers.
struct GmTournKitParty {
  std::string name = "P";
  std::string tag = "";
  int32_t opponent = -1;
  uint32_t active = 1, state = 2, shown = 0;
  uint32_t all[6] = {0, 0, 0, 0, 0, 0};
  uint32_t round[6] = {0, 0, 0, 0, 0, 0};
};

class GmTournKit : public GmUiKit {
 protected:
  void SetUp() override {
    MsCliStartup();
    GmUiKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    ASSERT_NE(MsCliGetContext(), nullptr);
  }
  void TearDown() override {
    Close();
    prefs_.reset();
    GmUiKit::TearDown();
  }

  static std::string N(uint32_t v) { return std::to_string(v); }
  void Tourn(const GmTournKitRecord& t) {
    Send(374, {{1, N(t.id)}, {2, N(t.kind)}, {3, N(t.name)}, {4, N(t.format)}, {6, N(t.start)}, {7, N(t.second)},
               {8, N(t.third)}, {11, N(t.limit)}, {12, N(t.progressKind)}, {13, N(t.counter)}, {15, N(t.groups)},
               {16, N(t.countA)}, {17, N(t.countB)}, {19, N(t.shown)}, {20, N(t.word)}, {21, N(t.prize)},
               {23, N(t.state)}});
  }
  // Replaces the whole table (372 ... 373).
  void Table(const std::vector<GmTournKitRecord>& ts) {
    Send(372);
    for (const GmTournKitRecord& t : ts) Tourn(t);
    Send(373);
  }
  // The player's registration in `group` of tournament `id` (378).
  void Register(uint32_t id, uint32_t group) { Send(378, {{1, N(id)}, {2, N(group)}, {3, "1"}, {4, "\"Me\""}}); }
  // A group's parties (381 each, then 382).
  void Group(uint32_t id, uint32_t group, const std::vector<GmTournKitParty>& parties) {
    uint32_t key = 1;
    for (const GmTournKitParty& p : parties) {
      std::vector<LoopbackFieldValue> f = {{1, N(key++)}, {2, "\"" + p.name + "\""}, {3, "\"" + p.tag + "\""},
                                           {4, p.opponent < 0 ? "65535" : N(uint32_t(p.opponent))}};
      for (uint32_t i = 0; i < 6; ++i) f.push_back({5 + i, N(p.all[i])});
      for (uint32_t i = 0; i < 6; ++i) f.push_back({11 + i, N(p.round[i])});
      f.push_back({17, N(p.shown)});
      f.push_back({18, N(p.active)});
      f.push_back({20, N(p.state)});
      Send(381, f);
    }
    Send(382, {{1, N(id)}, {2, N(group)}, {3, "1"}});
  }

  // ---- The window
  FrId Open(uintptr_t datum = 0) {
    window = view().Open(kGmTournKitChild, AutoTournProc, datum, 0x20, u"AutoTourn");
    FrSetRect(window, {192, 40}, {640, 600});
    Frame();
    return window;
  }
  void Close() {
    if (window && FrExists(window)) FrDestroy(window);
    window = 0;
  }
  FrId Pane(int32_t id) const { return window ? FrGetChild(window, id) : 0; }
  FrId ViewChild(int32_t id) const { return FrGetChild(Pane(ATN_MAIN_VIEW), id); }
  FrId ListPaneChild(int32_t id) const { return FrGetChild(Pane(ATN_MAIN_LIST), id); }
  FrId ListRows() const {
    return CtlViewGetContent(FrGetChild(ListPaneChild(ATN_LPANE_LIST), ATN_LIST_VIEW));
  }
  // The tournament ids of the list's rows, in the list's order.
  std::vector<uint32_t> ListedIds() const {
    std::vector<uint32_t> ids;
    int32_t id = 0;
    for (FrId row = CtlFrameListStep(ListRows(), CTL_FLIST_FIRST, 0, &id); row;
         row = CtlFrameListStep(ListRows(), CTL_FLIST_NEXT, id, &id))
      ids.push_back(uint32_t(id));
    return ids;
  }
  uint32_t Selected() const {
    int32_t id = 0;
    return CtlFrameListGetSelection(ListRows(), &id) ? uint32_t(id) : 0;
  }
  // The party list's categories in order, each as "category: row values".
  std::vector<std::string> Categories() const {
    std::vector<std::string> out;
    const FrId list = ViewChild(ATN_VIEW_PARTIES);
    const FrId items = CtlViewGetContent(FrGetChild(list, ATN_PLIST_VIEW));
    int32_t c = 0;
    for (FrId cat = CtlFrameListStep(items, CTL_FLIST_FIRST, 0, &c); cat; cat = CtlFrameListStep(items, CTL_FLIST_NEXT, c, &c))
      out.push_back(std::to_string(c) + (FrIsVisible(FrGetChild(cat, ATN_CAT_ROWS)) ? "" : " closed"));
    return out;
  }
  // A text control's source text as GmTextSpy prints it.
  static std::string TextOf(FrId text) {
    Array<wchar> source;
    FrSendMsg(text, 70, 0, reinterpret_cast<uintptr_t>(&source));
    return source.Count() ? GmTextSpy(source.Data()) : std::string();
  }
  static std::string MlSource(FrId text) {
    Array<wchar> out(64);
    CtlTextMlGetSourceText(text, &out);
    return out.IsEmpty() ? "" : GmTextSpy(out.Data());
  }
  static void Press(FrId button) { FrSendMsg(button, 70, 0, 0); }
  // The group requests (157) the client sent since the last call: {tournament, group}.
  std::vector<std::vector<uint32_t>> Requests() {
    std::vector<std::vector<uint32_t>> out;
    for (const std::vector<uint32_t>& w : SentOf(157)) out.push_back({w.size() > 0 ? w[0] : 0, w.size() > 1 ? w[1] : 0});
    return out;
  }
  void Step(uint32_t ms) { TimeAdvanceFake(ms), Frame(ms); }

  FrId window = 0;
  std::unique_ptr<PrDefaultsScope> prefs_;
};
