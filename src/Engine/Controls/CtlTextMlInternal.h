#pragma once
// The text markup of the marked-up text control: tags in angle brackets that
// break lines, open and close spans (links, bold, colour, text style, indent,
// list items, underline, strike-through) and place images. Marked-up texts
// come from string files and servers, so every fault of a text is logged
// (level 2, one bounded line) and skipped; only the parser's own invariants
// are assertions.
#include "Engine/Controls/CtlApi.h"

#include <cstdint>

// The text state of a run: rebuilt from the control's defaults after every
// span tag. Nine words, in the order the control keeps its defaults.
struct CtlTextMlState {
  int32_t linkValue;        // -1 inside a link without a value
  uint32_t linkColor;       // ARGB
  uint32_t linkStyle;       // the link's text format word
  uint32_t linkHoverColor;  // ARGB
  uint32_t spanColor;       // ARGB; alpha 0: the text style's colour
  uint32_t styleFlags;      // CTL_TEXTML_BOLD, _STRIKE, _UNDERLINE
  int32_t textStyle;        // -1: the control's
  uint32_t indentCount;     // open "<indent" and "<li" spans
  uint32_t inLink;          // 1 inside any link
};
static_assert(sizeof(CtlTextMlState) == 9 * 4);
constexpr uint32_t CTL_TEXTML_BOLD = 0x1, CTL_TEXTML_STRIKE = 0x80, CTL_TEXTML_UNDERLINE = 0x100;

// Tag codes; spans carry CTL_TAG_OPEN or CTL_TAG_CLOSE.
enum CtlTextMlTag : uint32_t {
  CTL_TAG_BR = 0,
  CTL_TAG_BRX = 1,
  CTL_TAG_IMG = 2,
  CTL_TAG_P = 3,
  CTL_TAG_QUOTE = 4,
  CTL_TAG_A = 5,
  CTL_TAG_B = 6,
  CTL_TAG_C = 7,
  CTL_TAG_FONT = 8,
  CTL_TAG_INDENT = 9,
  CTL_TAG_LI = 10,
  CTL_TAG_U = 11,
  CTL_TAG_S = 12,
};
constexpr uint32_t CTL_TAG_OPEN = 0x40000000u, CTL_TAG_CLOSE = 0xC0000000u, CTL_TAG_KIND = 0xC0000000u;

// Parameter bits of the record's mask.
enum : uint32_t {
  CTL_PARAM_HALIGN = 1u << 0,
  CTL_PARAM_ART_SIZE = 1u << 1,
  CTL_PARAM_CONSUME_V = 1u << 2,
  CTL_PARAM_FILE_ID = 1u << 3,
  CTL_PARAM_COLOR = 1u << 4,
  CTL_PARAM_SIZE = 1u << 5,
  CTL_PARAM_HOVER_COLOR = 1u << 6,
  CTL_PARAM_TEXT_FLOW = 1u << 7,
  CTL_PARAM_VIEW_POS = 1u << 8,
  CTL_PARAM_VIEW_SIZE = 1u << 9,
  CTL_PARAM_VALUE = 1u << 10,
};
// Image alignment names.
constexpr uint32_t CTL_HALIGN_CENTER = 1, CTL_HALIGN_LEFT = 2, CTL_HALIGN_RIGHT = 3;

// What a tag carries after its parameters are read.
struct CtlTextMlParams {
  uint32_t mask;
  Vec2 artSize;
  uint32_t halign;
  uint32_t consumeV;
  uint32_t fileId;
  uint32_t textFlow;
  uint32_t color;
  Vec2 size;
  uint32_t hoverColor;
  Vec2 viewPos;
  Vec2 viewSize;
  uint32_t value;  // "="
};

// Where the text continues: x from the line's left edge, y the current line's
// offset below the rectangle's top (never above 0).
struct CtlTextMlCursor {
  float x, y;
};

// An image to place: `material` is borrowed (an image of the control's list or
// the bullet); a file-id image has none and names its archive file instead.
struct CtlTextMlImage {
  HGrMaterial material;
  uint32_t fileId;
  Vec2 pos;  // bottom-left corner
  Vec2 size, artSize, viewPos, viewSize;
};

// Places as much of the run as fits in `rect` from the cursor, moves the
// cursor, grows `box` (empty: x0 > x1) by what it placed and answers the
// characters it took (never more than `length`).
using CtlTextMlTextProc = uint32_t (*)(void* control, const CtlTextMlState* state, const wchar* run, uint32_t length,
                                       const FrRect* rect, CtlTextMlCursor* cursor, FrRect* box);
using CtlTextMlImageProc = void (*)(void* control, const CtlTextMlState* state, const CtlTextMlImage* image);

// Parses `text` (terminated) from start to end inside `rect`, calling the
// callbacks for every run and image that fits; answers the bounding box of
// everything placed (empty lines counted), which starts as a point at the
// rectangle's top-left corner. `imageProc` may be null (no images placed).
FrRect CtlTextMlMarkup(const CtlTextMlState* defaults, const FrRect* rect, float lineHeight, const wchar* text,
                       const HGrMaterial* images, uint32_t imageCount, CtlTextMlImageProc imageProc,
                       CtlTextMlTextProc textProc, void* control);

// A bounded read cursor over a terminated 16-bit text: reads past the end
// answer 0 and never move it, like the byte reader for outside bytes.
struct CtlTextReader {
  const wchar* pos;
  const wchar* end;  // the terminator
  wchar Peek(uint32_t ahead = 0) const { return ahead < uint32_t(end - pos) ? pos[ahead] : 0; }
  bool AtEnd() const { return pos == end; }
  void Skip(uint32_t n = 1) { pos += n < uint32_t(end - pos) ? n : uint32_t(end - pos); }
};

namespace CtlTextMl {
// The parameters of a tag up to ">" or the end (neither consumed); the
// reader's start is the context of the redundancy warning.
void ConvertParamSeries(CtlTextReader* reader, CtlTextMlParams* params);
// One value: "#RRGGBB", "@colour", "$style", "0x" hex, decimal. Fails (value
// -1) on anything else; `separatorWarning` logs a "," or "." after decimal digits.
bool ConvertParamUnsigned(CtlTextReader* reader, uint32_t* value, bool separatorWarning);
// "(a, b)": `dims` values into `out` (those not parsed are 0); ")" is consumed.
bool ConvertParamCoordinateFloat(CtlTextReader* reader, uint32_t dims, float* out);
// Checks an "<img" tag (its text from `tag` to `end` is the context of the
// messages) and fills the image's source and sizes; false when it is dropped.
bool MarkupTagImage(const CtlTextMlParams* params, const wchar* tag, const wchar* end, const HGrMaterial* images,
                    uint32_t imageCount, CtlTextMlImage* image);
}  // namespace CtlTextMl

// Logs one markup message: formatted into a buffer of 1,024 characters (the
// log's own line) and cut right after the first ">" (the end of the
// offending tag), at level 2.
constexpr uint32_t CTL_TEXTML_LOG_CHARS = 1024;
void CtlTextMlLog(const wchar* format, ...);
// The text from `from` on as a message's context: no more than a message can hold.
struct CtlTextMlContext {
  wchar text[CTL_TEXTML_LOG_CHARS];
  CtlTextMlContext(const wchar* from, const wchar* end);
};

// The shared bullet of "<li" items (null material: none).
struct CtlTextMlBullet {
  HGrMaterial material;
  Vec2 artSize, viewPos, size, offset;
};
const CtlTextMlBullet* CtlTextMlGetBullet();
