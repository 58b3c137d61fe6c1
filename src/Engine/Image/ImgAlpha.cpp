// The 4-bit weight table of the blending converters, the nibble-to-alpha
// table, and their start-up check.
#include "Base/rtl/AssertApi.h"
#include "Engine/Image/ImgInternal.h"

namespace {

// x * k / 15, rounding so that row 15 - k is exactly x minus row k.
constexpr uint32_t Blend(uint32_t k, uint32_t x) { return (x * k + (k <= 7 ? 8 : 6)) / 15; }

constexpr ImgBlendTable BuildBlend() {
  ImgBlendTable t{};
  for (uint32_t k = 0; k < 16; ++k) {
    for (uint32_t x = 0; x < 256; ++x) t[k][x] = Blend(k, x);
  }
  return t;
}

constexpr ImgNibbleTable BuildNibble() {
  ImgNibbleTable t{};
  for (uint32_t n = 0; n < 16; ++n) t[n] = n * 0x11000000u;
  return t;
}

}  // namespace

constinit const ImgBlendTable ImgBltBlendTable = BuildBlend();
constinit const ImgNibbleTable ImgNibbleAlphaTable = BuildNibble();
bool g_imgAlphaChecked = false;

void ImgAlphaSelfCheck(const ImgBlendTable& blend, const ImgNibbleTable& nibble) {
  for (uint32_t k = 0; k < 8; ++k) {
    for (uint32_t x = 0; x < 256; ++x) {
      const uint32_t low = (x * k + 8) / 15;
      EDASSERTMSG(blend[k][x] == low, "ImgAlpha: blend table differs from its formula");
      EDASSERTMSG(blend[15 - k][x] == x - low, "ImgAlpha: blend table differs from its formula");
    }
  }
  for (uint32_t n = 0; n < 16; ++n) {
    EDASSERTMSG(nibble[n] == n * 0x11000000u, "ImgAlpha: nibble alpha table differs from its formula");
  }
}

bool ImgSelfChecksRan() { return g_imgAlphaChecked && g_imgPrecChecked; }

namespace {
struct AlphaStartupCheck {
  AlphaStartupCheck() {
    ImgAlphaSelfCheck(ImgBltBlendTable, ImgNibbleAlphaTable);
    g_imgAlphaChecked = true;
  }
} s_alphaStartupCheck;
}  // namespace
