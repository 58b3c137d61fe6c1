// Where make run's windows open: the program started in-process against the
// loopback servers at the screen sizes players use, each account's script
// played into the map, then every window the start menu lists, the party
// window and the options window opened one after the other at their default
// places. Each must lie inside the screen and clear of what a player keeps
// looking at or clicking: the own bars, the experience and mission progress,
// the compass and the program's own window buttons.
#include "Client/Event/GameEventApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/View/GmViewChildIdsApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiRootApi.h"
#include "support/gameui/GmRoadKit.h"
#include "support/ui/UiKitCore.h"
#include "support/ui/UiRoadKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A window keeps this far from the screen's edges: one that touches an edge
// looks cut off and leaves no room to take hold of it.
constexpr float kGmPlaceMargin = 4;

struct GmPlaceRect {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The frame's outer rectangle (its frame and title too) on the screen.
GmPlaceRect GmPlaceRectOf(FrId frame) {
  Vec2 pos{}, size{};
  FrGetGeometry(frame, &pos, &size, nullptr, nullptr);
  const FrId parent = FrGetParent(frame);
  const Vec2 origin = parent ? FrMapPoint(parent, Vec2{0, 0}, 0) : Vec2{0, 0};
  return {origin.x + pos.x, origin.y + pos.y, origin.x + pos.x + size.x, origin.y + pos.y + size.y};
}

bool GmPlaceOverlap(const GmPlaceRect& a, const GmPlaceRect& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

std::string GmPlaceText(const GmPlaceRect& r) {
  std::ostringstream out;
  out << "(" << r.x0 << ", " << r.y0 << ")-(" << r.x1 << ", " << r.y1 << ")";
  return out.str();
}

// The frame of that name at any depth under `frame`, or 0.
FrId GmPlaceFindUnder(FrId frame, const char* name) {
  if (!frame) return 0;
  for (const FrId c : UiKitChildren(frame)) {
    if (UiKitFrameHasName(c, name)) return c;
    if (const FrId deeper = GmPlaceFindUnder(c, name)) return deeper;
  }
  return 0;
}

// Inside the context: the open game window of that frame name, else a HUD
// frame of that name under the view, or 0.
FrId GmPlaceWindowNamed(const char* name) {
  FrId found = 0;
  for (uint32_t kind = 0; kind < GM_CHILD_WINDOW_KINDS; ++kind)
    if (const FrId w = GmViewFindWindow(GmViewGetFrame(), kind); w && UiKitFrameHasName(w, name)) found = w;
  return found ? found : GmPlaceFindUnder(GmViewGetFrame(), name);
}

class GmRoadPlacementTest : public GmRoadKit {
 protected:
  struct Keep {
    const char* name;
    GmPlaceRect rect;
  };

  // Inside the context: what no window may cover, as the HUD placed it.
  std::vector<Keep> KeepClear() {
    std::vector<Keep> keep;
    const FrId view = GmViewGetFrame();
    const struct {
      uint32_t child;
      const char* name;
    } hud[] = {{GM_CHILD_STAT_HEALTH, "health bar"},
               {GM_CHILD_STAT_ENERGY, "energy bar"},
               {GM_CHILD_LEVEL_PROGRESS, "experience bar"},
               {GM_CHILD_MISSION_PROGRESS, "mission progress"},
               {GM_CHILD_COMPASS, "compass"}};
    for (const auto& h : hud)
      if (const FrId f = FrGetChild(view, int32_t(h.child)); f && FrIsVisible(f))
        keep.push_back({h.name, GmPlaceRectOf(f)});
    const FrId root = UiKitFind("Root");
    for (const int32_t button : {UI_ROOT_BTN_EXIT, UI_ROOT_BTN_RESTORE, UI_ROOT_BTN_MIN})
      if (const FrId f = FrGetChild(root, button); f && FrIsVisible(f))
        keep.push_back({"window button", GmPlaceRectOf(f)});
    return keep;
  }

  // Inside the context: the window lies inside the screen and clear of `keep`.
  void CheckPlace(FrId window, const std::string& what, const std::vector<Keep>& keep) {
    ASSERT_NE(window, 0u) << what << " did not open";
    const GmPlaceRect r = GmPlaceRectOf(window);
    const Vec2 screen = FrGetScreenSize();
    const float m = kGmPlaceMargin;
    EXPECT_TRUE(r.x0 >= m && r.y0 >= m && r.x1 <= screen.x - m && r.y1 <= screen.y - m)
        << what << " at " << GmPlaceText(r) << " is not inside the " << screen.x << " x " << screen.y
        << " screen by " << m;
    for (const Keep& k : keep)
      EXPECT_FALSE(GmPlaceOverlap(r, k.rect))
          << what << " at " << GmPlaceText(r) << " covers the " << k.name << " at " << GmPlaceText(k.rect);
  }
};

TEST_F(GmRoadPlacementTest, EveryWindowOpensInsideTheScreenAndClearOfTheHud) {
  struct Run {
    const char* script;  // in tests/support/loopback/scripts
    uint32_t seconds;    // how long its timed blocks take after the arrival
    uint32_t width, height;
  };
  const Run runs[] = {
      {"run.txt", 2, 1024, 768},
      {"game-party.txt", 6, 1280, 1024},
      // At 1024 x 768 a full inventory (728 high) fits nowhere beside the
      // bars: the view keeps it on the screen, over them.
      {"game-inventory.txt", 10, 1280, 1024},
  };
  CheckWordsOnly();
  for (const Run& run : runs) {
    SCOPED_TRACE(testing::Message() << run.script << " at " << run.width << " x " << run.height);
    ASSERT_NO_FATAL_FAILURE(PlayOnScript(run.script, run.width, run.height, run.seconds));
    if (IsSkipped()) return;
    EachListedWindow([&](uint32_t kind) {
      const FrId window = GmViewFindWindow(GmViewGetFrame(), kind);
      const char16_t* name = GmViewWindowRow(kind).name;
      CheckPlace(window, std::string(name, name + std::char_traits<char16_t>::length(name)), KeepClear());
    });
    InContext([] { GmViewShowPartyWindow(GmViewGetFrame(), 1); });
    Steps(5);
    InContext([&] {
      CheckPlace(FrGetChild(GmViewGetFrame(), int32_t(GM_CHILD_PARTY)), "party window", KeepClear());
      GmViewShowPartyWindow(GmViewGetFrame(), 0);
    });
    InContext([] { GameEvtSend<GameEvtUiOpenOptions>(); });
    Steps(5);
    InContext([&] { CheckPlace(FrGetChild(UiKitFind("Root"), UI_ROOT_OPTIONS), "options window", KeepClear()); });
    End();
  }
}

// Windows a run opens together, at the walk's screen size: each inside the
// screen, clear of the HUD and clear of the others. The storage and the
// auxiliary items come with the inventory account beside the inventory and
// "All bags"; the announcement, the stylist and the mercenary roster with the
// panels account; the trade's offer with its inventory and "All bags"; the
// watch account's observed parties with the area map.
TEST_F(GmRoadPlacementTest, WindowsOpenedTogetherKeepClearOfEachOther) {
  struct Run {
    const char* script;
    uint32_t seconds;                // until the script's windows are open
    std::vector<const char*> named;  // the windows, by frame name
    std::vector<uint32_t> entries;   // start-menu entries the player opens
    const char* view;                // a button then clicked by name, or null
  };
  const Run runs[] = {
      {"game-inventory.txt", 10, {"Inventory", "InvAggregate", "InvAccount", "InvAuxiliary"}, {7, 0}, nullptr},
      {"game-panels.txt", 38, {"Announcement", "HairStyle", "MercenaryRoster"}, {}, nullptr},
      {"game-trade.txt", 6, {"DlgTrade", "Inventory", "InvAggregate"}, {0}, "BtnView"},
      // An observer's arrival opens the area map beside the observed parties' rosters.
      {"game-watch.txt", 3, {"ObservedPartiesHud", "MapWindow"}, {}, nullptr},
  };
  CheckWordsOnly();
  for (const Run& run : runs) {
    SCOPED_TRACE(run.script);
    ASSERT_NO_FATAL_FAILURE(PlayOnScript(run.script, 1280, 1024, run.seconds));
    if (IsSkipped()) return;
    if (run.view) {
      FrId button = 0;
      InContext([&] { button = GmPlaceFindUnder(GmPlaceWindowNamed("DlgTrade"), run.view); });
      ASSERT_NE(button, 0u) << run.view;
      Click(button);
      Steps(10);
    }
    for (const uint32_t entry : run.entries) {
      InContext([&] { GmViewActivateStartMenuEntry(GmViewGetFrame(), entry); });
      Steps(5);
    }
    // The script's windows come on its timed blocks, and a window shows once
    // its content has been read, which other threads do: wait for them all
    // rather than for a number of frames that a loaded machine may outrun.
    const auto allOpen = [&] {
      return std::all_of(run.named.begin(), run.named.end(), [](const char* name) { return GmPlaceWindowNamed(name) != 0; });
    };
    EXPECT_TRUE(StepUntil(allOpen)) << "the script's windows did not all open";
    InContext([&] {
      std::vector<std::pair<std::string, FrId>> open;
      for (const char* name : run.named) {
        const FrId found = GmPlaceWindowNamed(name);
        ASSERT_NE(found, 0u) << name << " is not open";
        CheckPlace(found, name, KeepClear());
        open.push_back({name, found});
      }
      for (size_t i = 0; i < open.size(); ++i)
        for (size_t j = i + 1; j < open.size(); ++j) {
          const GmPlaceRect a = GmPlaceRectOf(open[i].second), b = GmPlaceRectOf(open[j].second);
          EXPECT_FALSE(GmPlaceOverlap(a, b)) << open[i].first << " at " << GmPlaceText(a) << " covers "
                                             << open[j].first << " at " << GmPlaceText(b);
        }
    });
    End();
  }
}

}  // namespace
