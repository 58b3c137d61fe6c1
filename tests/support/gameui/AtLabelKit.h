#pragma once
// The world labels' fixture: the agent view's door kit (real character views
// of agents of the agent world) on a 1024 x 768 screen, the game-view
// stand-in hosting the label frames, the label module started, and a camera
// placed by hand: the view stack looks from the origin along +x with up -z,
// the projection stack is the identity, so an agent's anchor at depth d
// (world x) projects to its offsets to the right (world -y) and up (world
// -z) divided by d. The lone number and literal strings are there, so
// literal texts show.
// Agents stand where Char puts them with a chosen model height; the
// preferences are loaded at their defaults.
//
//   class MyTest : public AtLabelKit {};
//   TEST_F(MyTest, X) {
//     Char(7, {500, 100, 50});
//     FrId plate = Plate(AtNameKitRec(7, u"Name"));
//     Relax();
//   }
#include "Client/Event/GameEventApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/AgentView/AvInternal.h"
#include "Game/Label/AtApi.h"
#include "support/agentview/AvApiKit.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/fakes/TextStringFiles.h"
#include "support/gameui/GmViewStandIn.h"

#include <memory>

class AtLabelKit : public AvApiKit {
 protected:
  static constexpr uint32_t kAtLabelKitStrings = 0x3F800;
  // A literal text as an encoded string.
  static const wchar* Literal(const char16_t* text) { return TextFormatId(TextIdLiteral, 7, text, 0); }

  void SetUp() override {
    AvApiKit::SetUp();
    // The frames draw on the framework's device, not the agent view kit's.
    GrDeviceSetCurrent(FrKit::device);
    ScreenSize(1024, 768);
    FrRectSetScreenMetrics(1024, 768, 1);
    prefs_ = std::make_unique<PrDefaultsScope>();
    // The lone number and the lone literal, so that label texts show.
    std::vector<TextFiles::Bytes> records(TEXT_STRINGS_PER_FILE, TextFiles::PlainRecord(u""));
    records[TextIdNumber] = TextFiles::PlainRecord(u"%num1%");
    records[TextIdLiteral] = TextFiles::PlainRecord(u"%str1%");
    TextSetCacheCallback([](uint32_t) {}, TEXT_STRINGS_PER_FILE);
    TextFiles::RegisterArchiveLanguage(&archive, 0, kAtLabelKitStrings, {TextFiles::Join(records)});
    view_ = std::make_unique<GmViewStandIn>();
    AtInitialize();
    PlaceCamera();
    Step();
  }
  void TearDown() override {
    AtShutdown();
    AtSetViewWidth(0);
    view_.reset();
    prefs_.reset();
    AvApiKit::TearDown();
  }

  // The eye at the origin looking along +x, up -z (as the game view looks);
  // no perspective scale, so the divide by depth is the whole projection.
  static void PlaceCamera() {
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 0, -1});
    GrTransIdentity(GR_STACK_PROJECTION);
  }

  // A character of the agent world with a view at `at`, its model `height` tall.
  AvCharView* Char(uint32_t agent, Vec3 at, float height = 80) {
    AvCharView* v = DoorChar(agent);
    if (v) {
      v->position = at;
      v->bounds[1].height = height;
    }
    return v;
  }
  static void Move(uint32_t agent, Vec3 at) {
    if (AvAgent* v = AvGetAgentView(agent)) v->position = at;
  }

  // A name plate as the game view makes one for the label event's record.
  FrId Plate(const GameEvtAvLabelRec& rec) {
    const FrId f = view_->Open(0x3000000 + int32_t(rec.agent), AtNameProc, reinterpret_cast<uintptr_t>(&rec), 256);
    FrSetLayer(f, AT_FRAME_LAYER);
    return f;
  }
  FrId Party(uint32_t player, uint32_t kind, uint32_t colour = 0xFF00FFFF) {
    const AtPartyRec rec{player, kind, colour};
    const FrId f = view_->Open(0x4000000 + int32_t(player), AtPartyProc, reinterpret_cast<uintptr_t>(&rec), 256);
    FrSetLayer(f, AT_FRAME_LAYER);
    return f;
  }

  // The avoidance pass as the game view runs it: right after it set the
  // camera's stacks (the framework's draw loads its own).
  static void Relax() {
    PlaceCamera();
    AtAvoidRelax();
  }
  // One frame of the framework as far as the labels need it: the tick and
  // the layout (the agent view's kit leaves drawing to its own passes).
  void Step() { FrKit::Frame(); }
  // The content layers repainted as a draw would.
  static void Paint() { FrContentUpdate(0); }
  GmViewStandIn& view() { return *view_; }

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;
  std::unique_ptr<GmViewStandIn> view_;
};
