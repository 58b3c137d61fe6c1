#pragma once
// The windows' golden pictures on a game-UI kit (GmUiKit or one built on
// it): the content set's art and texts (GmUiArt) loaded around the kit, the
// whole drawing chain on, the pointer parked in the screen's corner, and a
// window placed at the bottom left with its row's dialog frame and drawn.
// Every line of text drawn must fit its frame (UiTextLines::Unfitted): the
// test fails for each that does not.
//
//   class GmTradeGoldenTest : public GmWindowGoldenOn<GmTradeKit> {};
//   Place(window, Vec2{400, 360}, 0x20);
//   GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/X.png", 416, 376, 2);
#include "Ui/Controls/UiCtlApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/GmUiArt.h"
#include "support/ui/UiTextLines.h"

#include <gtest/gtest.h>

#include <optional>

template <class Kit>
class GmWindowGoldenOn : public Kit {
 protected:
  void SetUp() override {
    art_.emplace();
    Kit::SetUp();
    art_->Load(artStyle_);
    this->input().Move(Vec2{1000, 700});
    lines_.emplace();
  }
  void TearDown() override {
    if (lines_)
      for (const std::string& line : lines_->Unfitted()) ADD_FAILURE() << "drawn not fitting its place: " << line;
    lines_.reset();
    Kit::TearDown();
    art_.reset();
  }
  bool OnScreen() const override { return true; }
  bool Drawing() const { return this->chain && this->chain->Ready(); }
  // The art's archive (the default one), to put a test's own files in place.
  MemArchive& ArtArchive() { return art_->Archive(); }
  // Set before SetUp: the plain art shows the window as make run does.
  ContentUiArtStyle artStyle_ = ContentUiArtStyle::kPatterned;

  // A window at the screen's bottom left with the dialog frame, shown as
  // the game view's form shows it, drawn.
  void Place(FrId frame, Vec2 size, uint32_t dialogFlags) {
    FrAddHandler(frame, UiCtlDlgProc, dialogFlags);
    FrShow(frame, 1);
    FrSetRect(frame, Vec2{4, 4}, size);
    Draw();
  }
  void Draw() {
    for (int i = 0; i < 3; ++i) this->Frame(100);
    this->Frame(0);
  }

 private:
  std::optional<GmUiArt> art_;
  std::optional<UiTextLines> lines_;
};
