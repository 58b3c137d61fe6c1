// Text in native windows: widths and one-line drawing of 8-bit text in the
// ANSI code page, with word wrap that never splits a double-byte character.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/StrApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "Platform/Os/OsWindowInternal.h"

namespace {

// Whether the byte starts a two-byte character in the code page.
bool IsLeadByte(uint32_t codePage, uint8_t b) {
  switch (codePage) {
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    case 936:
    case 949:
    case 950: return b >= 0x81 && b <= 0xFE;
    default: return false;
  }
}

// A run of 8-bit text as 16-bit units, with where each character starts in both.
struct Decoded {
  Array<wchar> wide{256};
  Array<uint32_t> charByte{256};  // byte offset of each character, then the end
  Array<uint32_t> charWide{256};  // unit offset of each character, then the end
  uint32_t Chars() const { return charByte.Count() - 1; }
};

void Decode(const char* text, uint32_t bytes, Decoded* out) {
  uint32_t codePage = OsGetAnsiCodePage();
  uint32_t i = 0;
  while (i < bytes) {
    uint32_t n = IsLeadByte(codePage, uint8_t(text[i])) && i + 1 < bytes ? 2 : 1;
    char one[3] = {text[i], n == 2 ? text[i + 1] : '\0', '\0'};
    wchar units[4];
    int got = OsCodePageToWide(units, one, 4, codePage);
    out->charByte.Add(i);
    out->charWide.Add(out->wide.Count());
    out->wide.Append(units, uint32_t(got));
    i += n;
  }
  out->charByte.Add(bytes);
  out->charWide.Add(out->wide.Count());
}

// The number of whole characters whose run fits in `width`.
uint32_t CharsThatFit(HostFont* font, const Decoded& d, int32_t width) {
  size_t fitUnits = 0;
  HostFontMeasure(font, d.wide.Data(), d.wide.Count(), width, &fitUnits);
  uint32_t c = 0;
  while (c < d.Chars() && d.charWide[c + 1] <= fitUnits) ++c;
  return c;
}

// Code-page group and user language of the same East Asian script: lines
// then break anywhere, not only at spaces.
bool BreaksAnywhere() {
  int group = OsGetAnsiLanguage();
  int language = OsGetUserLanguage();
  return (group == 5 && language == 8) || (group == 2 && language == 1) ||
         (group == 3 && language == 6) || (group == 4 && language == 7);
}

HostFont* PaintFont(COsWindow* object, uint32_t index, OsWindowSlot** slotOut) {
  OsWindowSlot* slot = OsWindowSlotOf(object);
  if (!slot || !slot->painting || !slot->pixels || index >= slot->fontCount) return nullptr;
  *slotOut = slot;
  return slot->fonts[index].font;
}

}  // namespace

uint32_t OsWindowTextWidth(COsWindow* object, uint32_t font, const char* text) {
  OsWindowSlot* slot;
  HostFont* f = PaintFont(object, font, &slot);
  if (!f || !text) return 0;
  Decoded d;
  Decode(text, uint32_t(StrLenA(text)), &d);
  int32_t width = HostFontMeasure(f, d.wide.Data(), d.wide.Count(), INT32_MAX, nullptr);
  return uint32_t(std::min<int64_t>(width, slot->width));
}

void OsWindowDrawText(COsWindow* object, uint32_t font, uint32_t colour, const OsRect* rect,
                      uint32_t format, const char* text, const char** next) {
  if (next) *next = text;
  OsWindowSlot* slot;
  HostFont* f = PaintFont(object, font, &slot);
  if (!f || !rect || !text) return;
  uint32_t lineBytes = 0;
  while (text[lineBytes] && text[lineBytes] != '\n') ++lineBytes;
  Decoded d;
  Decode(text, lineBytes, &d);
  int32_t rectWidth = rect->right - rect->left;
  int32_t rectHeight = rect->bottom - rect->top;

  uint32_t end = lineBytes;  // bytes drawn
  uint32_t chars = d.Chars();
  bool wrap = (format & OS_TEXT_WRAP) != 0;
  if (wrap && HostFontMeasure(f, d.wide.Data(), d.wide.Count(), INT32_MAX, nullptr) > rectWidth) {
    uint32_t c = CharsThatFit(f, d, rectWidth);
    if (c == 0) c = 1;  // a line always takes at least one character, or it would never end
    end = d.charByte[c];
    chars = c;
    if (!BreaksAnywhere()) {
      if (text[end] == ' ' && c > 1) {
        // Ends at that space.
      } else {
        for (uint32_t k = c - 1; k >= 1; --k) {
          if (text[d.charByte[k]] == ' ') {
            end = d.charByte[k] + 1;  // just after the space
            chars = k + 1;
            break;
          }
        }
      }
    }
  }

  const wchar* wide = d.wide.Data();
  uint32_t units = d.charWide[chars];
  int32_t width = HostFontMeasure(f, wide, units, INT32_MAX, nullptr);
  int32_t x = rect->left;
  if (format & OS_TEXT_RIGHT) {
    x = rect->right - width;
  } else if (format & OS_TEXT_CENTER) {
    x = rect->left + (rectWidth - width) / 2;
  }
  int32_t fontHeight = int32_t(slot->fonts[font].height);
  int32_t y = rect->top;
  if (format & OS_TEXT_BOTTOM) {
    y = rect->bottom - fontHeight;
  } else if ((format & OS_TEXT_VCENTER) && fontHeight < rectHeight) {
    y = rect->top + (rectHeight - fontHeight) / 2;
  }
  HostBitmap target = {slot->pixels, slot->width, slot->height, slot->width * 3};
  HostRect clip = wrap ? HostRect{0, 0, int32_t(slot->width), int32_t(slot->height)}
                       : HostRect{rect->left, rect->top, rect->right, rect->bottom};
  HostFontDraw(f, &target, &clip, x, y, colour, wide, units);

  if (next) {
    const char* p = text + end;
    while (*p == ' ') ++p;
    if (*p == '\n') ++p;
    *next = p;
  }
}
