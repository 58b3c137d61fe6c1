// Frame text: text styles, laying text out in lines with the renderer's fonts
// (word breaking with the line-breaking rules of Chinese, Japanese and Korean
// text), the text models of the lines, and decoded text handed to frames.
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Text/TextApi.h"

#include <algorithm>
#include <cmath>

namespace {

// ---- Styles ------------------------------------------------------------------------

constexpr FrTextStyle kDefaultStyle = {0, 0, 0xFFFFFFFFu, nullptr};

// Indexed by style number. FrDefineTextStyle fills gaps with kDefaultStyle, and each entry owns
// its name string.
Array<FrTextStyle> s_styles{16};

uint32_t FrTextAlphaOf(uint32_t argb) { return argb >> 24; }

// An index past the end takes the last entry: with 15 styles, index 40 reads entry 14. The
// reference may point into s_styles, so do not hold it across a call that defines or frees styles.
const FrTextStyle& StyleLookup(uint32_t index) {
  if (s_styles.IsEmpty()) return kDefaultStyle;
  uint32_t i = std::min(index, s_styles.Count() - 1);
  while (!FrTextAlphaOf(s_styles[i].color)) {
    EDASSERTMSG(i, "FrText: no text style defined at or below the index");
    if (!i) return kDefaultStyle;
    --i;
  }
  return s_styles[i];
}

// Names come from StrDupW and belong to the style. Clearing the pointer makes a second call
// harmless.
void FreeStyleName(FrTextStyle& style) {
  if (style.name) MemFree(const_cast<wchar*>(style.name));
  style.name = nullptr;
}

// ---- Line breaking -----------------------------------------------------------------

// May not start a line.
constexpr wchar kNoStart[] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
// May not end a line.
constexpr wchar kNoEnd[] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
static_assert(std::size(kNoStart) == 71 && std::size(kNoEnd) == 23);
// NoStart and NoEnd use a binary search, which needs ascending order. An entry added out of place
// stops the build here instead of being missed at run time.
static_assert(std::ranges::is_sorted(kNoStart) && std::ranges::is_sorted(kNoEnd));

bool NoStart(wchar c) { return std::binary_search(std::begin(kNoStart), std::end(kNoStart), c); }
bool NoEnd(wchar c) { return std::binary_search(std::begin(kNoEnd), std::end(kNoEnd), c); }
// A line may break before or after an ideograph.
bool Ideographic(wchar c) {
  // The ranges reach beyond ideographs: kana and CJK punctuation, Hangul syllables, and full-width
  // and half-width forms count too.
  return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFDC);
}

// Whether a line that starts at s[0] may break before s[p].
bool BreakAllowed(const wchar* s, uint32_t p) {
  // At p == 0 there is no character of this line before the break, so s[-1] must not be read; only
  // a blank or control character allows a break there.
  if (p == 0) return s[0] <= 32;
  const wchar c = s[p], before = s[p - 1];
  // Between two ordinary characters there is no break. In "foo bar" the break is at the blank (p =
  // 3), not at the 'b' after it, because a blank before a letter does not count here.
  if (c > 32 && !Ideographic(c) && !Ideographic(before)) return false;
  return !NoStart(c) && !NoEnd(before);
}

// `start` points into the caller's text. `visible` characters are drawn and measured in `width`;
// `used` characters are consumed, including blanks dropped at the break, so the next line starts
// at start + used.
struct Line {
  const wchar* start;
  uint32_t visible, used;
  float width;
  bool broken;  // inside a word: no break allowed where the line is full
};

// The lines of one layout: the common few on the stack, the rest on the
// heap, so that a label measured every frame costs no heap call.
class LineList {
 public:
  void Add(const Line& line) {
    if (count_ < kInline) inline_[count_] = line;
    else more_.Add(line);
    ++count_;
  }
  uint32_t Count() const { return count_; }
  bool IsEmpty() const { return count_ == 0; }
  const Line& operator[](uint32_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }

 private:
  static constexpr uint32_t kInline = 16;
  Line inline_[kInline];
  Array<Line> more_{16};
  uint32_t count_ = 0;
};

// Layout obtains `font` from FrFontLookup and closes it when it has finished.
struct Setting {
  HGrFont font;
  float size;  // the line height, frame units
  uint32_t flags;
};

uint32_t VisibleWidth(const Setting& set, const wchar* s, uint32_t n, float* width) {
  int fit = 0;
  // The limit is close to the largest float, so width does not cut the measurement short.
  GrFontMeasureText(set.font, s, n, 3.0e38f, set.size, set.flags, &fit, width);
  return uint32_t(fit);
}

// One line from s (`remaining` characters at most) in `width` units, the first
// `x0` of them taken by an indent.
Line BreakLine(const Setting& set, const wchar* s, uint32_t remaining, float width, float x0, bool single) {
  // The renderer first says how many characters fit; the rest moves that point back to an allowed
  // break. With "foo bar" and room for 5 characters, the search steps back from p = 5 to the blank
  // at p = 3, giving visible 3 and used 4, and the next line starts at 'b'. A single line skips
  // this and keeps what fits.
  int fit = 0;
  float measured = 0;
  GrFontMeasureText(set.font, s, remaining, width - x0, set.size, set.flags, &fit, &measured);
  Line line = {s, uint32_t(fit), uint32_t(fit), measured, false};
  if (!single) {
    uint32_t e = line.visible;
    for (uint32_t i = 0; i < line.visible; ++i) {
      if (s[i] == u'\n') {
        e = i;
        break;
      }
    }
    // The length test comes first, so s[remaining] is not read when all the text fits.
    if (e == remaining || !s[e]) {
      line.visible = line.used = e;
    } else {
      // The search begins at e itself, the first character that did not fit or the newline. A word
      // that ends exactly at the limit therefore stays whole, and a line holding only a newline
      // gets visible 0 and used 1.
      uint32_t p = e + 1;
      bool found = false;
      while (p-- > 0) {
        if (BreakAllowed(s, p)) {
          found = true;
          break;
        }
      }
      if (found) {
        // A blank at the break is consumed, while an ideograph there starts the next line. Further
        // blanks before the break are trimmed from `visible` but stay in `used`: "foo  bar" broken
        // at its second blank gives visible 3, used 5.
        line.used = p + (s[p] <= 32 ? 1 : 0);
        uint32_t v = p;
        while (v > 0 && s[v - 1] <= 32) --v;
        line.visible = v;
      } else {
        // A word longer than the line: after an indent it moves to the next
        // line whole; otherwise it breaks where the line is full.
        line.visible = line.used = x0 > 0 ? 0 : e;
        line.broken = x0 <= 0;
      }
    }
  }
  // `measured` covers all `fit` characters, so the width is taken again only when the visible part
  // got shorter.
  if (line.visible != uint32_t(fit)) VisibleWidth(set, s, line.visible, &line.width);
  return line;
}

// Of the exclusive render bits only the first of 1, 8, 0x40, 0x10 stays.
uint32_t ReduceRenderFlags(uint32_t flags) {
  constexpr uint32_t kExclusive = GR_TEXT_BOLD | GR_TEXT_OUTLINE | GR_TEXT_SHADOW_DOWN | GR_TEXT_GLOW;
  const uint32_t present = flags & kExclusive;
  flags &= ~kExclusive;
  // The order of this list is the priority: outline with glow leaves outline, and bold beats the
  // other three.
  for (uint32_t bit : {GR_TEXT_BOLD, GR_TEXT_OUTLINE, GR_TEXT_GLOW, GR_TEXT_SHADOW_DOWN}) {
    if (present & bit) return flags | bit;
  }
  return flags;
}

// Rectangles are left, bottom, right, top, with y growing upwards. Starting from an inverted
// rectangle, the first box replaces the seed: with edges 0 and 100, a box from 10 to 40 gives
// min(100, 10) and max(0, 40).
void Grow(float* rect, const float box[4]) {
  rect[0] = std::min(rect[0], box[0]);
  rect[1] = std::min(rect[1], box[1]);
  rect[2] = std::max(rect[2], box[2]);
  rect[3] = std::max(rect[3], box[3]);
}

}  // namespace

// Called once for each line for which Layout builds a model, so not while measuring. `text` is a
// slice of the laid-out text: use `length` and do not expect a terminator after it.
void (*g_frTextLineDrawn)(FrId frame, const float box[4], const float laidIn[4], const wchar* text, uint32_t length,
                          uint32_t ended) = nullptr;

namespace {

// The shared core of FrLayoutText, FrMeasureText and FrAddText. It resolves style and font, breaks
// the text into at most `slots` lines, then places them from the top down, reporting what
// out->flags asks for and building models if `models` is given. `indent` is read and written: it
// comes back holding the end of the last line, so that a following run of text can continue there.
void Layout(FrameRec* frame, const wchar* text, uint32_t length, const float rect[4], uint32_t layoutFlags,
            int32_t styleIndex, uint32_t renderFlags, uint32_t color, FrTextLayoutOut* out,
            Array<HGrModel>* models) {
  EDASSERTMSG(text, "FrText: null text");
  EDASSERTMSG(out || models, "FrText: a layout without output or models");
  EDASSERTMSG(rect, "FrText: null rectangle");
  FrTextLayoutOut none = {};
  if (!out) out = &none;
  const uint32_t want = out->flags;
  EDASSERTMSG(!(want & FR_TEXT_OUT_RECT) || out->rect, "FrText: rectangle wanted without a place for it");
  EDASSERTMSG(!(want & (FR_TEXT_OUT_COUNT | FR_TEXT_OUT_HIT)) || out->count,
              "FrText: count wanted without a place for it");
  EDASSERTMSG(!(want & FR_TEXT_OUT_LINES) || out->lines, "FrText: lines wanted without a place for them");
  EDASSERTMSG(!(want & FR_TEXT_OUT_INDENT) || out->indent, "FrText: indent flagged without the record");

  const FrTextStyle& style = StyleLookup(styleIndex == -1 ? frame->textStyle : uint32_t(styleIndex));
  Setting set = {};
  uint32_t fontFlags = 0;
  FrFontLookup(style.slot, &set.font, &set.size, &fontFlags);
  EDASSERTMSG(set.size != 0, "FrText: a font of line height 0");
  const float H = set.size;
  set.flags = ReduceRenderFlags(renderFlags | style.flags | fontFlags);
  // A colour with alpha 0 means "use the style's colour"; FrMeasureText and FrAddTextRec pass 0
  // for this.
  if (!FrTextAlphaOf(color)) color = style.color;
  EDASSERTMSG(FrTextAlphaOf(color), "FrText: transparent text colour");

  float* indent = want & FR_TEXT_OUT_INDENT ? out->indent : nullptr;
  const float left = rect[0], bottom = rect[1], right = rect[2];
  float top = rect[3];
  // indent[1] is the vertical offset left by earlier text, normally zero or negative; the top does
  // not go below the bottom edge.
  if (indent) top = std::max(top + indent[1], bottom);
  float width = right - left, height = top - bottom;
  // Written as a negation so that NaN, for which every comparison fails, also ends up as an empty
  // area.
  if (!(width >= 0 && height >= 0)) width = height = 0;

  uint32_t slots = 1;
  if (!(layoutFlags & FR_TEXT_SINGLE_LINE)) {
    // n lines need n * H plus 2 between neighbours, hence (height + 2) / (H + 2). With H = 12, a
    // height of 40 gives 42 / 14 = 3 lines. Rounding lets a partly fitting line in: 34 gives 2.57,
    // also 3. Huge heights get a fixed 1000, which also keeps the conversion to uint32_t in range.
    slots = height > 4194303.0f ? 1000u : uint32_t(std::max(1.0f, std::round((height + 2) / (H + 2))));
  }

  // The lines of at most `slots`.
  LineList lines;
  const wchar* s = text;
  uint32_t remaining = length, used = 0;
  while (lines.Count() < slots && remaining && *s) {
    // Only the first line is indented. If its first word does not fit after the indent, BreakLine
    // returns an empty line, which is kept, and the word is tried again at full width.
    const float x0 = indent && lines.IsEmpty() ? indent[0] : 0;
    Line line = BreakLine(set, s, remaining, width, x0, layoutFlags & FR_TEXT_SINGLE_LINE);
    // Nothing fits even at the start of a line: every further line would be
    // empty too, so the layout ends instead of filling its slots with them.
    if (!line.used && x0 <= 0) break;
    lines.Add(line);
    s += line.used;
    remaining -= line.used;
    used += line.used;
  }

  // Characters consumed, dropped blanks included. A hit test writes to the same place later and
  // replaces this value.
  if (want & FR_TEXT_OUT_COUNT) *out->count = used;
  float* outRect = want & FR_TEXT_OUT_RECT ? out->rect : nullptr;
  if (outRect) {
    // Seeded inverted so that Grow can take the first box as it is. Without lines it stays that
    // way, which FrMeasureText checks.
    outRect[0] = right, outRect[1] = top, outRect[2] = left, outRect[3] = bottom;
  }

  const uint32_t n = lines.Count();
  const float unit = FrGetPixelUnit(), step = 2 * unit + H;
  float y;
  // y is the lower edge of the first line. With bottom 0, H = 12 and 3 lines, bottom alignment
  // gives 28; with top 40 and 2 lines, centring gives (40 + 28 - 2) / 2 - 12 = 21.
  if (layoutFlags & FR_TEXT_BOTTOM)
    y = bottom + (H + 2) * float(n - (n ? 1 : 0));
  else if (layoutFlags & FR_TEXT_VCENTRE)
    y = (bottom + top + (H + 2) * float(n) - 2) / 2 - H;
  else
    y = top - H;
  y = std::min(y, top);

  // Shifts rather than a memory copy, so the byte order is blue, green, red, alpha on any machine.
  const uint8_t bgra[4] = {uint8_t(color), uint8_t(color >> 8), uint8_t(color >> 16), uint8_t(color >> 24)};
  for (uint32_t i = 0; i < n; ++i) {
    const Line& line = lines[i];
    float x = left;
    if (layoutFlags & FR_TEXT_RIGHT)
      x = right - line.width;
    else if (layoutFlags & FR_TEXT_CENTRE)
      x = (left + right) / 2 - line.width / 2;
    if (indent) {
      if (i == 0) {
        // Taken before the indent is applied, so the reported rectangle also covers the indented
        // space.
        if (outRect) outRect[0] = x;
        // When centred, the indent and the line are centred together, so the line moves by only
        // half the indent.
        x += (layoutFlags & (FR_TEXT_CENTRE | FR_TEXT_RIGHT)) == FR_TEXT_CENTRE ? indent[0] / 2 : indent[0];
      } else {
        indent[1] -= step;
      }
      indent[0] = x + line.width - left;
    }
    const Vec2 at = FrSnapPoint({x, y});
    // Built from the snapped position, so the reported boxes match where the models are placed.
    const float box[4] = {at.x, at.y, at.x + line.width, at.y + H};
    if (outRect) Grow(outRect, box);
    if (want & FR_TEXT_OUT_LINES) out->lines->Add({line.start, line.visible, line.used, box[0], box[1], box[2], box[3]});
    if (i == 0 && (want & FR_TEXT_OUT_HIT)) {
      int fit = 0;
      // Counts how many characters of the first line fit between its left edge and hitX; later
      // lines are not tested.
      GrFontMeasureText(set.font, line.start, line.visible, out->hitX - box[0], H, set.flags, &fit, nullptr);
      *out->count = uint32_t(fit);
    }
    if (models) {
      const float origin[3] = {at.x, at.y, 0};
      models->Add(GrFontBuildModel(set.font, line.start, line.visible, H, origin, box, bgra, set.flags));
      if (g_frTextLineDrawn) {
        // Text left after the last line is not drawn (blanks aside).
        bool left = false;
        // Only the last line can have text cut off after it. This `left` hides the edge coordinate
        // of the same name inside the block.
        if (i + 1 == n)
          for (const wchar* c = line.start + line.used; c < text + length && *c && !left; ++c) left = *c > 32;
        g_frTextLineDrawn(frame->handlers.id, box, rect, line.start, line.visible,
                          (line.broken ? FR_TEXT_LINE_BROKEN : 0) | (left ? FR_TEXT_LINE_CUT : 0));
      }
    }
    y -= step;
  }
  if ((want & FR_TEXT_OUT_HIT) && !n) *out->count = 0;
  // An early return anywhere after FrFontLookup would leak this handle.
  HandleClose(set.font);
}

// ---- Decoded text ------------------------------------------------------------------

struct PendingDecode {
  // The address of the record is the user value given to the text system, so a record must stay in
  // place until its request is answered or cancelled.
  FrId frame;
  uint32_t key;
  HashLink link;
  PendingDecode* nextSpare;
  // While FrSetText's request is being made the text system may answer it, or
  // a callback it runs first may replace it: the record is then out of the
  // table (done) but freed only once the request has returned.
  bool starting = false, done = false;
};
// Holds only requests still waiting for an answer, at most one for each pair of frame and key,
// because FrSetText cancels an older one first.
Hash<PendingDecode> s_pending{HASH_LINK_OFFSET(PendingDecode, link)};

// Records of finished decodes kept for the next requests: a list asks for
// thousands, most of them answered at once from the cache.
constexpr uint32_t kMaxSpare = 64;
PendingDecode* s_spare = nullptr;
uint32_t s_spareCount = 0;

// Keys are small counters and frame ids are small: a multiply spreads both
// over the low bits the buckets use.
uint32_t PendingHash(FrId frame, uint32_t key) {
  uint32_t h = key * 0x9E3779B1u ^ frame * 0x85EBCA77u;
  return h ^ (h >> 15);
}

PendingDecode* NewPending(FrId frame, uint32_t key) {
  void* block = s_spare;
  if (block) {
    // The next pointer must be read before the record is constructed anew in the same block, which
    // resets it along with `starting` and `done`.
    s_spare = s_spare->nextSpare;
    --s_spareCount;
  } else {
    block = MEMALLOC(sizeof(PendingDecode), 0);
  }
  return new (block) PendingDecode{frame, key, {}, nullptr};
}

void Destroy(PendingDecode* p) {
  p->~PendingDecode();
  MemFree(p);
}

// The record must already be out of s_pending and unknown to the text system, since the next
// NewPending may hand it out again. Beyond kMaxSpare it is freed.
void Recycle(PendingDecode* p) {
  if (s_spareCount == kMaxSpare) return Destroy(p);
  p->nextSpare = s_spare;
  s_spare = p;
  ++s_spareCount;
}

void FreePending(PendingDecode* p) {
  s_pending.Remove(p);
  Recycle(p);
}

void FreeSpares() {
  while (PendingDecode* p = s_spare) {
    s_spare = p->nextSpare;
    Destroy(p);
  }
  s_spareCount = 0;
}

// Answers a request. The key and frame id are copied first, because the record may be recycled
// before the message is sent and a handler that calls FrSetText may reuse it. If the answer comes
// while FrSetText is still in its request, the record is only marked done and FrSetText recycles
// it.
void Decoded(uintptr_t user, const wchar* text) {
  auto* p = reinterpret_cast<PendingDecode*>(user);
  const FrDecodedTextRec rec = {p->key, text};
  const FrId id = p->frame;
  if (!p->starting) {
    FreePending(p);
  } else if (p->done) {
    return;  // replaced before its answer came
  } else {
    p->done = true;
    s_pending.Remove(p);
  }
  // The frame may no longer exist when the answer comes. `rec` lives on this stack, so a handler
  // must copy what it wants to keep.
  if (FrHandlerStack* stack = FrStackFromIdOrNull(id))
    FrSendToTop(stack, FR_MSG_TEXT_READY, reinterpret_cast<uintptr_t>(&rec), 0);
}

// While `starting` is set, FrSetText still reads the record after its request returns, so it is
// only taken out of the table and marked done here. Otherwise it is recycled at once.
void Cancel(PendingDecode* p) {
  TextCancelDecode(Decoded, reinterpret_cast<uintptr_t>(p));
  if (!p->starting) return FreePending(p);
  if (p->done) return;
  p->done = true;
  s_pending.Remove(p);
}

}  // namespace

// ---- Part hooks --------------------------------------------------------------------

void FrTextConstruct(FrameRec* frame, FrameRec* parent) { frame->textStyle = parent ? parent->textStyle : 0; }

void FrTextRelease(FrameRec* frame) {
  const FrId id = frame->handlers.id;
  for (PendingDecode* p = s_pending.First(); p;) {
    // Cancel unlinks p, so its successor has to be fetched first.
    PendingDecode* next = s_pending.Next(p);
    if (p->frame == id) Cancel(p);
    p = next;
  }
}

// The styles go with the framework, as the fonts do: the next start defines them again.
static void FrTextFreeStyles() {
  for (FrTextStyle& style : s_styles) FreeStyleName(style);
  s_styles.SetCount(0);
}

// Waiting requests are not touched here; they are cancelled frame by frame in FrTextRelease.
void FrTextShutdown() {
  FreeSpares();
  FrTextFreeStyles();
}

// The loop ends because Cancel takes each record out of the table. Spares are freed afterwards,
// since cancelling adds records to that list.
void FrTextTestReset() {
  while (PendingDecode* p = s_pending.First()) Cancel(p);
  FreeSpares();
  FrTextFreeStyles();
}

// ---- Styles ------------------------------------------------------------------------

void FrDefineTextStyle(uint32_t index, uint32_t slot, uint32_t flags, const uint8_t color[4], const wchar* name) {
  EDASSERTMSG(color && color[3], "FrText: a text style with a transparent colour");
  EDASSERTMSG(index < 1024, "FrText: text style index out of range");  // the start-up defines 15
  // Checked again after the asserts. Alpha 0 is reserved for "no colour given" in Layout, and the
  // index limit bounds the loop that fills the table.
  if (!color || !color[3] || index >= 1024) return;
  while (s_styles.Count() <= index) s_styles.Add(kDefaultStyle);
  FrTextStyle& style = s_styles[index];
  FreeStyleName(style);
  // Bytes are packed from the low end: {0x10, 0x20, 0x30, 0xFF} becomes 0xFF302010, with alpha on
  // top where FrTextAlphaOf reads it.
  style = {slot, flags, uint32_t(color[0]) | uint32_t(color[1]) << 8 | uint32_t(color[2]) << 16 |
                            uint32_t(color[3]) << 24,
           name ? StrDupW(name) : nullptr};
}

// Ignores case and returns the lowest matching index; entries without a name are skipped. Check
// for -1 before passing the result on, since Layout takes -1 as the frame's own style.
int32_t FrFindTextStyle(const wchar* name) {
  EDASSERTMSG(name, "FrText: null style name");
  if (!name) return -1;
  for (uint32_t i = 0; i < s_styles.Count(); ++i) {
    const wchar* own = s_styles[i].name;
    if (own && *own && StrCmpIW(own, name) == 0) return int32_t(i);
  }
  return -1;
}

void FrSetTextStyle(FrId frame, uint32_t index) {
  FrameRec* f = FrGetRecord(frame);
  // Stored before the message, so handlers already see the new style. The index is not checked
  // here; StyleLookup clamps it on use. Frames created later copy it from their parent in
  // FrTextConstruct.
  f->textStyle = index;
  FrSendToTop(&f->handlers, FR_MSG_TEXT_STYLE_CHANGED, 0, 0);
}

float FrGetStyleLineHeight(int32_t index) {
  EDASSERTMSG(index != -1, "FrText: style index -1 without a frame");
  if (index == -1) return 0;
  float size = 0;
  // Only the height is requested, so there is no font handle to close.
  FrFontLookup(StyleLookup(uint32_t(index)).slot, nullptr, &size, nullptr);
  return size;
}

float FrGetLineHeight(FrId frame) { return FrGetStyleLineHeight(int32_t(FrGetRecord(frame)->textStyle)); }

// ---- Layout ------------------------------------------------------------------------

void FrLayoutText(FrId frame, const wchar* text, uint32_t length, const float rect[4], uint32_t layoutFlags,
                  int32_t style, uint32_t renderFlags, uint32_t color, FrTextLayoutOut* out,
                  Array<HGrModel>* models) {
  FrameRec* f = FrGetRecord(frame);
  Layout(f, text, length, rect, layoutFlags, style, renderFlags, color, out, models);
}

Vec2 FrMeasureText(FrId frame, const wchar* text, uint32_t length, const float rect[4], uint32_t layoutFlags,
                   int32_t style, uint32_t renderFlags, const FrTextLayoutOut* out) {
  FrameRec* f = FrGetRecord(frame);
  EDASSERTMSG(text, "FrText: null text");
  // A copy, so the caller's flags stay unchanged. The pointers in it are shared, however: count,
  // lines, indent and rectangle are still written to the caller's storage.
  FrTextLayoutOut own = out ? *out : FrTextLayoutOut{};
  float local[4];
  if (!own.rect) own.rect = local;
  own.flags |= FR_TEXT_OUT_RECT;
  Layout(f, text, length, rect, layoutFlags, style, renderFlags, 0, &own, nullptr);
  const float* r = own.rect;
  if (r[2] < r[0] || r[3] < r[1]) return {0, 0};  // still inverted: no line
  return {r[2] - r[0], r[3] - r[1]};
}

uint32_t FrAddText(FrId frame, const wchar* text, uint32_t length, const float rect[4], uint32_t layoutFlags,
                   int32_t style, uint32_t renderFlags, uint32_t color, FrTextLayoutOut* out,
                   Array<HGrModel>* models, uint32_t layer) {
  FrameRec* f = FrGetRecord(frame);
  Array<HGrModel> temporary(16);
  Array<HGrModel>* target = models ? models : &temporary;
  // The caller's array may already hold models; only those from `first` on belong to this text and
  // are added to the frame.
  const uint32_t first = target->Count();
  Layout(f, text, length, rect, layoutFlags, style, renderFlags, color, out, target);
  const uint32_t added = target->Count() - first;
  if (added) FrContentAddModels(f, added, target->Data() + first, layer, !models);
  return added;
}

uint32_t FrAddTextRec(FrId frame, const FrTextRec* rec) {
  EDASSERTMSG(rec, "FrText: null text record");
  // Style -1 and colour 0 select the frame's own style and that style's colour.
  return FrAddText(frame, rec->text, rec->length, rec->rect, rec->layoutFlags, -1, rec->renderFlags, 0, rec->out,
                   rec->models, 6);
}

uint32_t FrSendTextMsg(FrId frame, uint32_t msg, const wchar* text, uint32_t length, const float rect[4],
                       uint32_t layoutFlags, uint32_t renderFlags, uint32_t value, FrTextLayoutOut* out,
                       Array<HGrModel>* models) {
  EDASSERTMSG(frame, "FrApi: frame id 0");
  EDASSERTMSG(msg >= 70, "FrText: a framework message number for text");
  EDASSERTMSG(text && rect, "FrText: null text");
  // The rectangle is copied, but text, `out` and `models` remain the caller's. The record lasts
  // only for this call, so handlers must not keep its address.
  FrTextRec rec = {text, length, {rect[0], rect[1], rect[2], rect[3]}, layoutFlags, renderFlags, value, out, models};
  return FrSendMsg(frame, msg, reinterpret_cast<uintptr_t>(&rec), 0);
}

// ---- Decoded text ------------------------------------------------------------------

void FrSetText(FrId frame, const wchar* encoded, uint32_t key) {
  EDASSERTMSG(encoded, "FrText: null text");
  FrAssertId(frame);
  const uint32_t hash = PendingHash(frame, key);
  auto same = [&](const PendingDecode& p) { return p.frame == frame && p.key == key; };
  // Drops an unanswered request for the same frame and key, so that its late answer cannot
  // overwrite the newer text.
  if (PendingDecode* old = s_pending.Find(hash, same)) Cancel(old);
  PendingDecode* p = NewPending(frame, key);
  // The record must be in the table and marked as starting before the request is made, because
  // Decoded may run inside it and removes the record from the table.
  s_pending.Add(p, hash);
  p->starting = true;
  TextDecodeForDisplay(encoded, Decoded, reinterpret_cast<uintptr_t>(p));
  p->starting = false;
  // Already answered or replaced during the request, so nothing else will free it. Otherwise it
  // stays in s_pending until Decoded or Cancel.
  if (p->done) Recycle(p);
}
