#pragma once
// The fixture of font and text-model tests: asserts throw, the fonts' frame
// time starts at 0, and every handle kept is closed in order before the
// renderer fixture ends.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "support/TestAssert.h"
#include "support/graphics/GrFixture.h"

#include <vector>

class GrFontFixture : public GrFixture {
 protected:
  void SetUp() override {
    GrFixture::SetUp();
    XqInstallThrowingAssertHook();
    GrFontTestReset();
  }
  void TearDown() override {
    for (HandleRec* h : kept) HandleClose(h);
    kept.clear();
    GrFontTestReset();
    GrFixture::TearDown();
  }
  HandleRec* Keep(HandleRec* h) {
    kept.push_back(h);
    return h;
  }
  std::vector<HandleRec*> kept;
};
