#pragma once
// A golden-picture fixture over a game-UI kit: the content set's art loaded
// around the kit's life (GmUiArt), the device presenting on screen.
#include "support/gameui/GmUiArt.h"
#include "support/gameui/GmUiKit.h"

#include <optional>

template <typename Kit = GmUiKit>
class GmUiGoldenKit : public Kit {
 protected:
  void SetUp() override {
    art_.emplace();
    Kit::SetUp();
    art_->Load();
  }
  void TearDown() override {
    Kit::TearDown();
    art_.reset();
  }
  bool OnScreen() const override { return true; }

 private:
  std::optional<GmUiArt> art_;
};
