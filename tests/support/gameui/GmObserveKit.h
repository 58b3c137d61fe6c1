#pragma once
// The observer match browser's fixture on a game-UI kit: the server lists
// observable matches (418 each, then 419) through the world-state kit, and
// the browser opens as the game view's registry row 26.
//
//   class ObGameSelectTest : public GmObserveKitOn<GmUiKit> {};
//   Open();
//   List({{11, map, 7, 2, 0, {{1, false, "Oaks"}, {2, false, "Ravens"}}}});
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "Engine/Controls/CtlApi.h"
#include "support/loopback/LoopbackScript.h"

#include <string>
#include <vector>

struct GmObserveTeam {
  uint32_t number;
  bool tabard;  // flag bit 1, with the design 40 + number in its first word
  const char* name;
};
struct GmObserveMatch {
  uint32_t id, map, minutes, type, code;
  std::vector<GmObserveTeam> teams;
};

template <class Kit>
class GmObserveKitOn : public Kit {
 protected:
  void TearDown() override {
    if (window && FrExists(window)) FrDestroy(window);
    Kit::TearDown();
  }
  // The server lists the matches (418 each) and commits them (419).
  void List(const std::vector<GmObserveMatch>& matches) {
    for (const GmObserveMatch& m : matches) {
      std::vector<LoopbackFieldValue> f = {{1, std::to_string(m.id)},      {2, std::to_string(m.map)},
                                           {3, std::to_string(m.minutes)}, {4, std::to_string(m.type)},
                                           {5, std::to_string(m.code)}};
      std::string numbers, flags, designs, names;
      for (const GmObserveTeam& t : m.teams) {
        const char* comma = numbers.empty() ? "" : ",";
        numbers += comma + std::to_string(t.number);
        flags += comma + std::string(t.tabard ? "2" : "0");
        designs += comma + std::to_string(40 + t.number);
        names += comma + std::string("\"") + t.name + "\"";
      }
      if (!m.teams.empty()) {
        f.push_back({8, numbers});
        f.push_back({9, flags});
        f.push_back({10, designs});
        f.push_back({17, names});
      }
      this->Send(418, f);
    }
    this->Send(419);
  }
  FrId Open(Vec2 size = Vec2{440, 600}) {
    window = this->view().Open(26, ObserveSelectProc, 0, 0x20, u"ObserveSelect");
    FrSetRect(window, Vec2{100, 100}, size);
    this->Frame();
    return window;
  }
  FrId Kid(int32_t id) const { return FrGetChild(window, id); }
  FrId ListFrame() const { return Kid(OB_SELECT_LIST); }
  FrId Categories() const { return CtlViewGetContent(FrGetChild(ListFrame(), OB_LIST_VIEW)); }
  FrId Category(uint32_t c) const { return CtlFrameListGetItem(Categories(), int32_t(c)); }
  FrId Entries(uint32_t c) const { return FrGetChild(Category(c), OB_CATEGORY_ENTRIES); }
  FrId Entry(uint32_t c, uint32_t id) const { return CtlFrameListGetItem(Entries(c), int32_t(id)); }
  FrId Card() const { return FrGetChild(ListFrame(), OB_LIST_CARD); }

  FrId window = 0;
};
