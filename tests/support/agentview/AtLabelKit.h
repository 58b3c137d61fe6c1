#pragma once
// The world labels' fixture: the agent view's door kit (real character views
// of agents of the agent world) on a 1024 x 768 screen, the game-view
// stand-in hosting the label frames, the label module started, and a camera
// placed by hand: the view stack looks from the origin along +x with up -z
// (as the game view looks), the projection stack is the identity, so an
// agent's anchor at depth d (world x) projects to its offsets to the right
// (world -y) and up (world -z) divided by d. Agents stand where Char puts
// them with a chosen model height; the preferences are at their defaults;
// the lone number and literal strings are there, so literal texts show.
// The agent view's kit is kept in AtLabelKit.cpp, so that a label suite
// compiles without its headers.
//
//   class MyTest : public AtLabelKit {};
//   TEST_F(MyTest, X) {
//     Char(7, {1000, -100, -50});
//     GameEvtAvLabelRec rec{};
//     rec.agent = 7, rec.text = Literal(u"Name");
//     FrId plate = Plate(rec);
//     Relax();
//   }
#include "Client/Event/GameEventApi.h"
#include "Game/Label/AtApi.h"
#include "support/gameui/GmViewStandIn.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class AtLabelKitCore;

class AtLabelKit : public ::testing::Test {
 protected:
  AtLabelKit();
  ~AtLabelKit() override;
  void SetUp() override;
  void TearDown() override;
  // Draws through the whole drawing chain (golden pictures).
  virtual bool OnScreen() const { return false; }

  // A character of the agent world with a view at `at`, its model `height`
  // tall; false when no view was made.
  bool Char(uint32_t agent, Vec3 at, float height = 80);
  static void Move(uint32_t agent, Vec3 at);
  // The agent's state word as the character view keeps it.
  static void SetCharState(uint32_t agent, uint32_t word);
  // The character view's allegiance (its stance toward the player).
  static void SetAllegiance(uint32_t agent, uint32_t allegiance);

  // A name plate as the game view makes one for the label event's record.
  FrId Plate(const GameEvtAvLabelRec& rec);
  // A party marker of the player number and kind.
  FrId Party(uint32_t player, uint32_t kind, uint32_t colour = 0xFF00FFFF);
  // A speech bubble as the game view makes one for what the agent says.
  FrId Bubble(const GameEvtCharAgentSaysRec& rec);
  // A floating label of the procedure (AtFloatProc, AtModelNumberProc,
  // AtModelTextProc) for the record, as the game view makes one.
  FrId Floater(FrProc proc, const void* rec, uint32_t agent);
  // A literal text as an encoded string.
  static const wchar* Literal(const char16_t* text);

  // The avoidance pass as the game view runs it: right after it set the
  // camera's stacks (the framework's draw loads its own).
  static void Relax();
  // One frame of the framework: tick, layout and draw.
  void Step();
  void Step(uint32_t ms);
  // A framework message to the frame's topmost handler, as the framework sends it.
  static uint32_t Deliver(FrId frame, uint32_t msg, uintptr_t p1, uintptr_t p2 = 0);
  // The content layers repainted as a draw would.
  static void Paint();
  // The frame's hit code at a point of the root (0: not hit).
  static uint32_t HitCode(FrId frame, Vec2 point);
  // The models of one content layer of a frame.
  static std::vector<HGrModel> LayerModels(FrId frame, uint32_t layer);

  bool LogHas(const std::string& part) const;
  void LogClear();
  // The game events kept since the start, of one row.
  std::vector<const GameEvtKept*> EventsOf(uint32_t number) const;
  template <class E>
  std::vector<const GameEvtKept*> EventsOf() const {
    return EventsOf(E::kNumber);
  }

  // A file of the kit's in-memory archive.
  void PutFile(uint32_t fileId, std::vector<uint8_t> bytes);
  void ScreenSize(uint32_t width, uint32_t height);
  // The framework's device (the one a golden picture reads).
  HGrDevice FrameDevice() const;

  GmViewStandIn& view() { return *view_; }

 private:
  std::unique_ptr<AtLabelKitCore> core_;
  std::unique_ptr<GmViewStandIn> view_;
};
