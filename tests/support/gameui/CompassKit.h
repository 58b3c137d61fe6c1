#pragma once
// The compass's fixture: the game view's kit with the recording agent view,
// a compass opened under the stand-in view as the game view makes it (child
// 13), the camera's view vector and the character client's markers, heroes
// and explored cells set by the test, and the flag buttons and canvas (not
// built yet) replaced by recording fakes when a test asks for them.
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Camera/GmCamInternal.h"
#include "Game/Compass/CompassInternal.h"
#include "Platform/Pr/PrApi.h"
#include "support/gameui/GmViewKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <string>
#include <vector>

void ChCliMarkerSet(uint32_t number, const MsgPoint* point, uint32_t kind, uint32_t valueA, uint32_t valueB,
                    const wchar* name);

// Flag buttons: slots below `available` can be chosen; At answers `under`.
class CompassFakeButtons : public CompassButtons {
 public:
  void SetSize(Vec2) override {}
  void AddModels(FrId, uint32_t) override {}
  uint32_t At(Vec2) override { return under; }
  bool Claims(Vec2) override { return false; }
  bool Available(uint32_t slot) override { return slot < available; }
  void Hover(Vec2, bool) override {}
  static inline uint32_t under = COMPASS_BUTTON_MISS;
  static inline uint32_t available = 4;
};
// Canvas: records each call as a line ("clear 2", "place 1", "clear all").
class CompassFakeCanvas : public CompassCanvas {
 public:
  void SetRect(const CompassRect&) override {}
  void AddModels(FrId, uint32_t) override {}
  void Update(Vec2, Vec2) override {}
  void PlaceFlag(uint32_t slot, Vec2, uint32_t) override { Log("place " + std::to_string(slot)); }
  void PlaceFlagAtCompass(uint32_t slot, Vec2) override { Log("compass " + std::to_string(slot)); }
  void PlaceFlagAtScreen(uint32_t slot, Vec2) override { Log("screen " + std::to_string(slot)); }
  void ClearFlag(uint32_t slot) override { Log("clear " + std::to_string(slot)); }
  void ClearAll() override { Log("clear all"); }
  void BeginStroke(Vec2) override { Log("stroke"); }
  void ContinueStroke(Vec2) override {}
  void EndStroke() override {}
  void ShowPath(uint32_t, const Vec2*) override {}
  void OnEvent(uint32_t number, uintptr_t, uint32_t near) override {
    Log("event " + std::to_string(number) + " near " + std::to_string(near));
  }
  static void Log(const std::string& line) { lines.push_back(line); }
  static inline std::vector<std::string> lines;
};

class CompassKit : public GmViewKit {
 protected:
  void SetUp() override {
    GmViewKit::SetUp();
    CompassFakeCanvas::lines.clear();
    CompassFakeButtons::under = COMPASS_BUTTON_MISS;
    CompassFakeButtons::available = 4;
    Look(Vec2{0, 1});
  }
  void TearDown() override {
    if (compass_ && FrExists(compass_)) FrDestroy(compass_);
    compass_ = 0;
    CompassTestSetMakers(nullptr, nullptr);
    if (ChCliContext* c = ChCliGetContext()) {
      c->markers.SetCount(0);
      c->heroes.active.SetCount(0);
      c->mapCellBits.SetCount(0);
      c->mapCellWidth = c->mapCellHeight = 0;
    }
    Observed(false);
    GmCamReset();
    GmViewKit::TearDown();
  }
  // With the fakes in place of the flag buttons and the canvas (an
  // explorable map, so the buttons are wanted, and one hero).
  void WithFakes() {
    CompassTestSetMakers([](Vec2, HFrameImageList) -> CompassButtons* { return new CompassFakeButtons; },
                         [](FrId, const CompassRect&, HFrameImageList) -> CompassCanvas* {
                           return new CompassFakeCanvas;
                         });
    OnMap(kGmViewKitMap, 1);
    Hero(1, 501, Vec2{INFINITY, INFINITY});
  }
  FrId Open(Vec2 size = Vec2{200, 220}) {
    compass_ = view().Open(int32_t(GM_CHILD_COMPASS), CompassProc);
    FrSetRect(compass_, Vec2{10, 10}, size);
    Frame();
    return compass_;
  }
  FrId compass() const { return compass_; }
  static CompassTestState State() {
    CompassTestState s{};
    CompassTestRead(&s);
    return s;
  }
  // The camera looks along `ground` (and down).
  static void Look(Vec2 ground, float down = 1) {
    GmCamera* cam = GmCamGet();
    cam->state.eye.current = Vec3{0, 0, -down};
    cam->state.target.current = Vec3{ground.x, ground.y, 0};
  }
  static void Observed(bool on) {
    MsCliContext* ms = MsCliGetContext();
    ms->instanceFlags = on ? (ms->instanceFlags | MS_CLI_FLAG_OBSERVING) : (ms->instanceFlags & ~MS_CLI_FLAG_OBSERVING);
  }
  static void Hero(uint32_t hero, uint32_t agent, Vec2 flag) {
    ChCliActiveHero h{};
    h.heroId = hero;
    h.agentId = agent;
    h.moveX = flag.x;
    h.moveY = flag.y;
    ChCliGetContext()->heroes.active.Add(h);
  }
  // The followed agent at a world point.
  void Follow(uint32_t agent, Vec2 at) {
    if (!av->View(agent)) av->DeclareView(agent);
    av->SetPosition(agent, Vec3{at.x, at.y, 0});
    av->SetFocusAgent(agent);
  }
  uint32_t Send(uint32_t message, uintptr_t p1 = 0, uintptr_t p2 = 0) { return FrSendMsg(compass_, message, p1, p2); }
  // A frame `ms` later on the context's clock too (the canvas times itself by it).
  void Later(uint32_t ms) {
    TimeAdvanceFake(ms);
    Frame(ms);
  }
  // An active marker shown everywhere (flags 0x3) at a world point, named or not.
  static void CompassMark(uint32_t id, Vec2 at, const wchar* name) {
    const MsgPoint p{at.x, at.y, 0, 0};
    ChCliMarkerSet(id, &p, 0, 0x3, 0, name);
  }

  AvRecorderScope av;

 private:
  FrId compass_ = 0;
};
