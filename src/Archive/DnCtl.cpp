// The control kinds of the download windows and how each is drawn.
#include "Archive/DnDlgApi.h"

#include "Base/compress/CmpApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Buttons: light and dark edge widths by look and state.
constexpr int32_t kButtonChange = 64;

// Allocates a zeroed control, so anything a factory does not set is 0 and data is null. The file
// and line are those of the factory's caller and go to the allocator. Width and height are taken
// from the rectangle once and are not recomputed if it changes.
DnCtl* Make(DnCtlKind kind, uint32_t id, const DnRect& rect, uint32_t flags, const char* file,
            unsigned line) {
  auto* ctl = static_cast<DnCtl*>(MemAlloc(sizeof(DnCtl), MEM_FLAG_ZERO, file, line));
  ctl->kind = kind;
  ctl->id = id;
  ctl->rect = rect;
  ctl->width = rect.right - rect.left;
  ctl->height = rect.bottom - rect.top;
  ctl->flags = flags;
  return ctl;
}

void SetText(DnCtl* ctl, const char* text) {
  // The terminator is counted in the size. Null text leaves data null, which Text reads as an
  // empty string.
  if (text) DnCtlSetData(ctl, text, uint32_t(StrLenA(text) + 1));
}

uint32_t Value(const DnCtl* ctl) {
  uint32_t value = 0;
  // Copied bytewise because the data has no promised alignment; data under four bytes reads as 0.
  if (ctl->data && ctl->dataSize >= sizeof value) std::memcpy(&value, ctl->data, sizeof value);
  return value;
}

const char* Text(const DnCtl* ctl) {
  // The data of a text control always ends with its terminator (DnCtlSetData
  // keeps one after any data).
  return ctl->data ? reinterpret_cast<const char*>(ctl->data) : "";
}

// Widens each channel by repeating its top bits in the low ones, so that full scale stays full: 31
// becomes 255 and 63 becomes 255. Blue lands in the lowest byte and red in the third, so 0xF800
// gives 0xFFFF0000.
uint32_t Expand565(uint16_t c) {
  uint32_t r = (c >> 11) & 31, g = (c >> 5) & 63, b = c & 31;
  return ((b << 3) | (b >> 2)) | ((g << 2) | (g >> 4)) << 8 | ((r << 3) | (r >> 2)) << 16 |
         0xFF000000u;
}

// Weighted mean of each channel, rounded to nearest through div / 2; the result is opaque. For 255
// and 0 with weights 2 and 1 over 3, (510 + 1) / 3 gives 170. The weights have to add up to div
// for the result to stay within a byte.
uint32_t Mix(uint32_t a, uint32_t b, uint32_t wa, uint32_t wb, uint32_t div) {
  uint32_t out = 0xFF000000u;
  for (int s = 0; s < 24; s += 8) {
    uint32_t ca = (a >> s) & 0xFF, cb = (b >> s) & 0xFF;
    out |= ((ca * wa + cb * wb + div / 2) / div) << s;
  }
  return out;
}

// Text in the control's rectangle: one call per line with word wrap.
void DrawText(CDnDlg* dlg, DnPaint* paint, const DnCtl* ctl, uint32_t colour, uint32_t format,
              const char* text) {
  if (!paint->window || !text || !*text) return;
  uint32_t font = dlg->fonts[DnDlgFontOf(format)];
  // The format mixes font bits with placement bits. The font was chosen from the whole value
  // above; only the placement goes on to the window.
  uint32_t placement = format & (OS_TEXT_CENTER | OS_TEXT_RIGHT | OS_TEXT_VCENTER | OS_TEXT_BOTTOM | OS_TEXT_WRAP);
  OsRect r = {ctl->rect.left, ctl->rect.top, ctl->rect.right, ctl->rect.bottom};
  if (!(format & OS_TEXT_WRAP)) {
    OsWindowDrawText(paint->window, font, colour & 0xFFFFFF, &r, placement, text, nullptr);
    return;
  }
  int32_t height = int32_t(OsWindowFontHeight(paint->window, font));
  // A fifth of the font height is added between lines: height 20 steps by 24.
  int32_t step = height + height / 5;  // the line gap
  // A line is drawn as long as its top lies above the rectangle's bottom, so the last one may
  // start just inside.
  while (*text && r.top < r.bottom) {
    const char* next = nullptr;
    OsWindowDrawText(paint->window, font, colour & 0xFFFFFF, &r, placement, text, &next);
    // Null means nothing is left, and an unmoved pointer means no progress; without the second
    // test the same text would be repeated down the rectangle.
    if (!next || next == text) break;
    text = next;
    r.top += step;
  }
}

void PaintButton(CDnDlg* dlg, DnPaint* paint, DnCtl* ctl) {
  bool pressed = ctl->flags & DN_CTL_PRESSED;
  DnRect r = ctl->rect;
  int32_t lightWidth = pressed ? 2 : 1, darkWidth = 2;
  // The black outline takes one pixel on each side, and the panel is shrunk to lie within it.
  if (ctl->flags & DN_CTL_DEFAULT_LOOK) {
    AlertPaintOutline(paint, DnRgba(0, 0, 0), r, 1);
    r = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    lightWidth = 1;
    darkWidth = pressed ? 1 : 2;
  }
  // Pressed, the light edge gets the same negative change as the dark one, which makes the face
  // look sunken.
  AlertPaintPanel(paint, ctl->colour1, r, lightWidth, darkWidth, pressed ? -kButtonChange : kButtonChange,
                  -kButtonChange);
  // A shallow copy, so the caption can shift by one pixel without moving the control itself. It
  // shares the data pointer and must not be destroyed.
  DnCtl moved = *ctl;
  if (pressed) moved.rect = {ctl->rect.left + 1, ctl->rect.top + 1, ctl->rect.right + 1, ctl->rect.bottom + 1};
  DrawText(dlg, paint, &moved, ctl->colour2, OS_TEXT_CENTER | OS_TEXT_VCENTER, Text(ctl));
  // The focus rectangle is inset by 4 on each side, so a size of 8 or less would leave it empty or
  // inverted.
  if ((ctl->flags & DN_CTL_FOCUSED) && ctl->width > 8 && ctl->height > 8) {
    const DnRect& c = ctl->rect;
    AlertPaintDotted(paint, DnRgba(0, 0, 0), {c.left + 4, c.top + 4, c.right - 4, c.bottom - 4});
  }
}

// The link's text; focused, a dotted rectangle one pixel round the text's
// extent, placed as the text is (right over centre, bottom over middle).
void PaintLink(CDnDlg* dlg, DnPaint* paint, DnCtl* ctl) {
  const char* text = Text(ctl);
  DrawText(dlg, paint, ctl, (ctl->flags & DN_CTL_HOT) ? ctl->colour2 : ctl->colour1, ctl->extra, text);
  // Measuring needs a window, so without one the text extent is unknown and no focus rectangle is
  // drawn.
  if (!(ctl->flags & DN_CTL_FOCUSED) || !paint->window || !*text) return;
  uint32_t font = dlg->fonts[DnDlgFontOf(ctl->extra)];
  int32_t w = int32_t(OsWindowTextWidth(paint->window, font, text));
  int32_t h = int32_t(OsWindowFontHeight(paint->window, font));
  const DnRect& r = ctl->rect;
  // Repeats the placement of the text drawing: text 40 wide, centred in a control 100 wide, starts
  // 30 from the left.
  int32_t x = (ctl->extra & OS_TEXT_RIGHT)    ? r.right - w
              : (ctl->extra & OS_TEXT_CENTER) ? r.left + (ctl->width - w) / 2
                                              : r.left;
  int32_t y = (ctl->extra & OS_TEXT_BOTTOM)    ? r.bottom - h
              : (ctl->extra & OS_TEXT_VCENTER) ? r.top + (ctl->height - h) / 2
                                               : r.top;
  AlertPaintDotted(paint, DnRgba(0, 0, 0), {x - 1, y - 1, x + w + 1, y + h + 1});
}

void PaintPicture(DnPaint* paint, const DnCtl* ctl, bool multiply) {
  uint32_t blocksWide = ctl->pictureWidth / 4, blocksHigh = ctl->pictureHeight / 4;
  // Each 4 x 4 block takes 8 bytes. This refuses a picture without blocks, which would make the
  // remainders below divide by zero, and data too short for its stated size.
  if (!blocksWide || !blocksHigh || uint64_t(ctl->dataSize) < uint64_t(blocksWide) * blocksHigh * 8) return;
  // Only whole blocks are drawn: a control 10 wide shows 2 blocks, and its last 2 columns stay as
  // they were.
  int32_t across = ctl->width / 4, down = ctl->height / 4;
  uint32_t pixels[16];
  for (int32_t by = 0; by < down; ++by) {
    for (int32_t bx = 0; bx < across; ++bx) {
      // The remainders tile the picture over a larger control. In a picture 2 blocks wide, column
      // 5 of the control shows column 1.
      size_t block = size_t(uint32_t(by) % blocksHigh) * blocksWide + uint32_t(bx) % blocksWide;
      DnDecodeBc1(ctl->data + block * 8, pixels);
      for (int32_t i = 0; i < 16; ++i) {
        uint32_t c = pixels[i];
        if (!(c >> 24)) continue;  // transparent
        int32_t x = ctl->rect.left + bx * 4 + i % 4, y = ctl->rect.top + by * 4 + i / 4;
        // Clipped pixel by pixel, since a block may lie partly outside the surface.
        if (x < 0 || y < 0 || uint32_t(x) >= paint->width || uint32_t(y) >= paint->height) continue;
        // The surface holds three bytes per pixel, with no padding between rows.
        uint8_t* p = paint->pixels + (size_t(y) * paint->width + uint32_t(x)) * 3;
        for (int k = 0; k < 3; ++k) {
          uint32_t v = (c >> (8 * k)) & 0xFF;
          // When multiplying, 255 leaves the pixel unchanged and 0 turns it black; 128 rounds the
          // division.
          p[k] = uint8_t(multiply ? (p[k] * v + 128) / 255 : v);
        }
      }
    }
  }
}

void PaintStripes(DnPaint* paint, const DnCtl* ctl) {
  // Four bytes per colour. The remainder below relies on at least one, which DnCtlStripesAt
  // asserts.
  uint32_t count = ctl->dataSize / 4;
  int32_t left = std::max(ctl->rect.left, 0), top = std::max(ctl->rect.top, 0);
  // Compared in 64 bits, because the rectangle is signed and the surface size is not.
  int32_t right = std::min<int64_t>(ctl->rect.right, paint->width);
  int32_t bottom = std::min<int64_t>(ctl->rect.bottom, paint->height);
  for (int32_t y = top; y < bottom; ++y) {
    uint8_t* p = paint->pixels + (size_t(y) * paint->width + uint32_t(left)) * 3;
    for (int32_t x = left; x < right; ++x, p += 3) {
      uint32_t c;
      // Counted from the unclipped left edge, so clipping does not shift the pattern: with left at
      // -3, the pixel at x 0 takes the colour at index 3 when there are more than three.
      std::memcpy(&c, ctl->data + (uint32_t(x - ctl->rect.left) % count) * 4, 4);
      p[0] = uint8_t(c);
      p[1] = uint8_t(c >> 8);
      p[2] = uint8_t(c >> 16);
    }
  }
}

void PaintShine(DnPaint* paint, const DnCtl* ctl) {
  // The cast back to signed keeps a negative position, where the band has not yet entered the
  // control.
  int32_t m = int32_t(Value(ctl));
  uint32_t bright = ctl->colour1, low = ctl->colour2, base = ctl->extra;
  int32_t left = std::max(ctl->rect.left, 0), top = std::max(ctl->rect.top, 0);
  int32_t right = std::min<int64_t>(ctl->rect.right, paint->width);
  int32_t bottom = std::min<int64_t>(ctl->rect.bottom, paint->height);
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      // The sum of both offsets is the same along a diagonal, so the band runs slanted. At
      // position 200 it covers sums 73 to 199, with its middle at 136.
      int64_t d = int64_t(x - ctl->rect.left) + (y - ctl->rect.top);
      if (!(m - 128 < d && d < m)) continue;
      uint8_t* p = paint->pixels + (size_t(y) * paint->width + uint32_t(x)) * 3;
      // Only pixels with every channel between low and base are brightened, so other colours
      // within the rectangle, such as text, are left alone.
      bool inside = true;
      for (int k = 0; k < 3; ++k) {
        int32_t lo = int32_t((low >> (8 * k)) & 0xFF), hi = int32_t((base >> (8 * k)) & 0xFF);
        // Puts the bounds in order for each channel, since base may be darker or lighter than low.
        if (lo > hi) std::swap(lo, hi);
        if (p[k] < lo || p[k] > hi) inside = false;
      }
      if (!inside) continue;
      // The strength is 63 on the middle diagonal and falls by one per diagonal to 0 at the edges.
      int32_t k = 63 - int32_t(std::min<int64_t>(std::llabs(d - (m - 64)), 63));
      for (int c = 0; c < 3; ++c) {
        // In the middle the whole difference between bright and low is added: 100 against 40 adds
        // 60. The sum is clamped because the pixel may already lie above low.
        int32_t add = k * (int32_t((bright >> (8 * c)) & 0xFF) - int32_t((low >> (8 * c)) & 0xFF)) / 63;
        p[c] = uint8_t(std::clamp(p[c] + add, 0, 255));
      }
    }
  }
}

}  // namespace

void DnDecodeBc1(const uint8_t block[8], uint32_t out[16]) {
  // Both end colours are stored low byte first.
  uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
  uint32_t table[4] = {Expand565(c0), Expand565(c1), 0, 0};
  // The order of the two end colours selects the mode: first above second gives two colours at
  // thirds between them, otherwise one midpoint and a transparent entry.
  if (c0 > c1) {
    table[2] = Mix(table[0], table[1], 2, 1, 3);
    table[3] = Mix(table[0], table[1], 1, 2, 3);
  } else {
    table[2] = Mix(table[0], table[1], 1, 1, 2);
    table[3] = 0;  // transparent
  }
  uint32_t bits = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 |
                  uint32_t(block[7]) << 24;
  // Two bits per pixel, lowest first, running along each row from the top left: pixel 5 uses bits
  // 10 and 11.
  for (int i = 0; i < 16; ++i) out[i] = table[(bits >> (2 * i)) & 3];
}

DnCtl* DnCtlButtonAt(uint32_t id, const DnRect& rect, uint32_t face, uint32_t textColour,
                     uint32_t extraFlags, const char* caption, const char* file, unsigned line) {
  DnCtl* ctl = Make(DN_CTL_KIND_BUTTON, id, rect, DN_CTL_BUTTON | DN_CTL_FOCUSABLE | extraFlags, file, line);
  ctl->colour1 = face;
  ctl->colour2 = textColour;
  SetText(ctl, caption);
  return ctl;
}

// Draws as plain text that underlines under the pointer and changes colour with the focus. Its
// text format is kept in extra, because both colour fields are taken.
DnCtl* DnCtlOptionAt(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t focusedColour,
                     uint32_t format, uint32_t extraFlags, const char* text, const char* file,
                     unsigned line) {
  DnCtl* ctl = Make(DN_CTL_KIND_OPTION, id, rect,
                    DN_CTL_BUTTON | DN_CTL_HOVER | DN_CTL_FOCUSABLE | extraFlags, file, line);
  ctl->colour1 = colour;
  ctl->colour2 = focusedColour;
  ctl->extra = format;
  SetText(ctl, text);
  return ctl;
}

DnCtl* DnCtlLabelAt(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t format,
                    const char* text, const char* file, unsigned line) {
  DnCtl* ctl = Make(DN_CTL_KIND_LABEL, id, rect, 0, file, line);
  ctl->colour1 = colour;
  // A label has one colour, so this field carries its text format, and DnCtlPaint reads it back as
  // such.
  ctl->colour2 = format;
  SetText(ctl, text);
  return ctl;
}

DnCtl* DnCtlLinkAt(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t hoverColour,
                   uint32_t format, const char* text, const char* file, unsigned line) {
  DnCtl* ctl = Make(DN_CTL_KIND_LINK, id, rect, DN_CTL_BUTTON | DN_CTL_HOVER | DN_CTL_FOCUSABLE, file, line);
  ctl->colour1 = colour;
  ctl->colour2 = hoverColour;
  // Added rather than combined bitwise, so the format passed in must not already contain the
  // underline.
  ctl->extra = format + DN_TEXT_UNDERLINE;
  SetText(ctl, text);
  return ctl;
}

DnCtl* DnCtlFillAt(const DnRect& rect, uint32_t colour, const char* file, unsigned line) {
  DnCtl* ctl = Make(DN_CTL_KIND_FILL, 0, rect, 0, file, line);
  ctl->colour1 = colour;
  return ctl;
}

DnCtl* DnCtlOutlineAt(const DnRect& rect, uint32_t colour, const char* file, unsigned line) {
  DnCtl* ctl = Make(DN_CTL_KIND_OUTLINE, 0, rect, 0, file, line);
  ctl->colour1 = colour;
  return ctl;
}

// The value is stored as the control's data, where a later DnCtlSetData can replace it. It is
// stored as given, and painting limits it to 4096.
DnCtl* DnCtlProgressAt(uint32_t id, const DnRect& rect, uint32_t colour, uint32_t value,
                       const char* file, unsigned line) {
  DnCtl* ctl = Make(DN_CTL_KIND_PROGRESS, id, rect, 0, file, line);
  ctl->colour1 = colour;
  DnCtlSetData(ctl, &value, sizeof value);
  return ctl;
}

// Works like the progress bar but on a scale of 0-100, with the figure written over the bar.
DnCtl* DnCtlPercentAt(uint32_t id, const DnRect& rect, uint32_t barColour, uint32_t textColour,
                      uint32_t value, const char* file, unsigned line) {
  DnCtl* ctl = Make(DN_CTL_KIND_PERCENT, id, rect, 0, file, line);
  ctl->colour1 = barColour;
  ctl->colour2 = textColour;
  DnCtlSetData(ctl, &value, sizeof value);
  return ctl;
}

DnCtl* DnCtlStripesAt(const DnRect& rect, const uint32_t* colours, uint32_t count,
                      const char* file, unsigned line) {
  EDASSERTMSG(colours && count, "DnCtlStripes: no colours");
  DnCtl* ctl = Make(DN_CTL_KIND_STRIPES, 0, rect, 0, file, line);
  // The colours are copied, so the caller's array need not outlive the call.
  DnCtlSetData(ctl, colours, count * 4);
  return ctl;
}

DnCtl* DnCtlPictureAt(const DnRect& rect, const DnPicture& picture, bool multiply,
                      const char* file, unsigned line) {
  // A picture of 64 x 32 has 16 x 8 blocks and needs 1024 bytes. The product is formed in 64 bits
  // so that huge sizes cannot wrap round to a matching one.
  uint64_t blocks = uint64_t(picture.width / 4) * (picture.height / 4) * 8;
  if (picture.width % 4 || picture.height % 4 || blocks != picture.dxtSize || !picture.dxtSize) {
    LOG_AT(1, "DnCtlPicture: a picture of %u x %u does not hold %u bytes of blocks", picture.width,
           picture.height, picture.dxtSize);
    // Callers have to expect null, here and when decompression fails below.
    return nullptr;
  }
  DnCtl* ctl = Make(multiply ? DN_CTL_KIND_MULTIPLY : DN_CTL_KIND_PICTURE, 0, rect, 0, file, line);
  ctl->pictureWidth = picture.width;
  ctl->pictureHeight = picture.height;
  // Allocated directly rather than through DnCtlSetData, so the blocks are unpacked in place
  // without a second copy.
  ctl->data = static_cast<uint8_t*>(MemAlloc(picture.dxtSize, 0, file, line));
  ctl->dataSize = picture.dxtSize;
  if (!CmpDecompress(ctl->data, picture.dxtSize, picture.compressed, picture.compressedSize, nullptr, 0)) {
    // The control already owns the buffer, so destroying it releases both.
    DnCtlDestroy(ctl);
    return nullptr;
  }
  return ctl;
}

DnCtl* DnCtlShineAt(uint32_t id, const DnRect& rect, uint32_t bright, uint32_t low, uint32_t base,
                    int32_t position, const char* file, unsigned line) {
  DnCtl* ctl = Make(DN_CTL_KIND_SHINE, id, rect, 0, file, line);
  ctl->colour1 = bright;
  ctl->colour2 = low;
  ctl->extra = base;
  // Stored as signed, so that the band can start outside the control.
  DnCtlSetData(ctl, &position, sizeof position);
  return ctl;
}

void DnCtlDestroy(DnCtl* ctl) {
  if (!ctl) return;
  // The data goes first, because its pointer lives in the control.
  MemFree(ctl->data);
  MemFree(ctl);
}

void DnCtlSetData(DnCtl* ctl, const void* data, uint32_t size) {
  // One zero byte past the data keeps any text terminated.
  auto* copy = static_cast<uint8_t*>(MEMALLOC(size_t(size) + 1, 0));
  if (size) std::memcpy(copy, data, size);
  copy[size] = 0;
  // Freed only after the copy is made, so the new data may come from the control's own old data.
  MemFree(ctl->data);
  ctl->data = copy;
  // The extra zero byte is not counted, so readers that derive a count from the size stay exact.
  ctl->dataSize = size;
}

void AlertCtlSetFlags(DnCtl* ctl, uint32_t value, uint32_t mask) {
  // Bits outside the mask keep their state, and value bits outside it are ignored: flags 5 with
  // value 2 and mask 3 become 6.
  ctl->flags = (ctl->flags & ~mask) | (value & mask);
}

void DnCtlPaint(CDnDlg* dlg, DnPaint* paint, DnCtl* ctl) {
  if (ctl->width < 2 || ctl->height < 2) return;
  switch (ctl->kind) {
    case DN_CTL_KIND_BUTTON:
      PaintButton(dlg, paint, ctl);
      break;
    case DN_CTL_KIND_OPTION: {
      uint32_t format = ctl->extra;
      // Changes a local copy, so the underline vanishes at the next paint once the pointer has
      // left.
      if (ctl->flags & DN_CTL_HOT) format |= DN_TEXT_UNDERLINE;
      DrawText(dlg, paint, ctl, (ctl->flags & DN_CTL_FOCUSED) ? ctl->colour2 : ctl->colour1, format,
               Text(ctl));
      break;
    }
    case DN_CTL_KIND_LINK:
      PaintLink(dlg, paint, ctl);
      break;
    case DN_CTL_KIND_LABEL:
      DrawText(dlg, paint, ctl, ctl->colour1, ctl->colour2, Text(ctl));
      break;
    case DN_CTL_KIND_FILL:
      DnDlgBlendRect(paint, ctl->rect, ctl->colour1);
      break;
    case DN_CTL_KIND_OUTLINE:
      AlertPaintOutline(paint, ctl->colour1, ctl->rect, 2);
      break;
    case DN_CTL_KIND_PROGRESS: {
      uint64_t value = std::min<uint32_t>(Value(ctl), 4096);
      // At value 1024 a bar 200 wide is filled for 50 pixels. The product is taken in 64 bits.
      DnDlgBlendRect(paint,
                     {ctl->rect.left, ctl->rect.top, int32_t(ctl->rect.left + int64_t(ctl->width) * value / 4096),
                      ctl->rect.bottom},
                     ctl->colour1);
      break;
    }
    case DN_CTL_KIND_PERCENT: {
      uint32_t value = std::min<uint32_t>(Value(ctl), 100);
      const DnRect& r = ctl->rect;
      AlertPaintOutline(paint, ctl->colour1, r, 2);
      // The bar runs inside the 2 pixel outline, so 4 is taken off the width, and 50 rounds to the
      // nearest pixel. For width 204 at 50 percent it covers 100 pixels.
      int64_t end = r.left + 2 + (int64_t(ctl->width - 4) * value + 50) / 100;
      DnDlgBlendRect(paint, {r.left + 2, r.top + 2, int32_t(std::min<int64_t>(end, r.right - 2)), r.bottom - 2},
                     ctl->colour1);
      char text[16];
      StrPrintfA(text, sizeof text, "%u%%", value);
      // Drawn after the bar so that the figure stands on top of it.
      DrawText(dlg, paint, ctl, ctl->colour2, DN_TEXT_BOLD | OS_TEXT_CENTER | OS_TEXT_VCENTER, text);
      break;
    }
    case DN_CTL_KIND_STRIPES:
      PaintStripes(paint, ctl);
      break;
    case DN_CTL_KIND_PICTURE:
    case DN_CTL_KIND_MULTIPLY:
      PaintPicture(paint, ctl, ctl->kind == DN_CTL_KIND_MULTIPLY);
      break;
    case DN_CTL_KIND_SHINE:
      PaintShine(paint, ctl);
      break;
  }
}
