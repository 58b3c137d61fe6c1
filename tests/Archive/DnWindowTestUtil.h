#pragma once
// What the tests of the download windows share: system paths below a test
// folder, clicks into the last window, and its picture against a stored one.
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsPathApi.h"
#include "Platform/Os/OsWindowApi.h"
#include "support/Png.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline std::u16string DnTestSys(const std::string& posix) {
  wchar out[OS_MAX_PATH];
  EXPECT_TRUE(OsPathFromPosix(posix.c_str(), out, OS_MAX_PATH));
  return out;
}

inline void DnTestClick(int32_t x, int32_t y) {
  HWin win = OsWindowLastHandle();
  HostInjectButton(win, 0, true, x, y, false);
  HostInjectButton(win, 0, false, x, y, false);
}

inline PngImage DnTestLastWindow() {
  uint32_t width = 0, height = 0;
  const uint8_t* back = HostWinBackBuffer(OsWindowLastHandle(), &width, &height);
  return back ? PngFromBgr(back, width, height, width * 3) : PngImage{};
}

// A picture of a window against a stored one; XQ_UPDATE_GOLDEN=1 writes it anew.
inline void DnTestExpectGolden(const std::string& name, const PngImage& got = DnTestLastWindow()) {
  const uint32_t width = got.width, height = got.height;
  ASSERT_GT(width, 0u);
  const std::string path = "tests/Archive/data/" + name + ".png";
  if (const char* update = std::getenv("XQ_UPDATE_GOLDEN"); update && *update == '1') {
    ASSERT_TRUE(PngWrite(path, got));
  }
  PngImage want;
  ASSERT_TRUE(PngRead(path, &want)) << path;
  // Glyph edges may differ a little between font renderer versions.
  EXPECT_LE(PngCountDifferent(got, want, 64), width * height / 100) << name;
}
