// The developer text dialog: every text style of the interface shown in
// itself with its description, then every named markup colour.
#include "Ui/DlgDevApi.h"

#include "Base/rtl/StrApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <iterator>

namespace {

// Fills a dialog with one list that pairs a sample line in each text style with a dump of that
// style's record, then adds one line per named colour. DlgDevTextProc answers the frame's
// messages: attaching runs DlgDevTextBuild, which creates the view as child 0, and the size
// messages later look the view up by that id. The descriptions come from DlgDevTextDescribe, which
// only writes text into its caller's buffer through DlgDevTextAppend. No state is kept here
// between messages; the frames hold the result.
constexpr uint32_t kDlgDevTextSample = 41;
constexpr uint32_t kDlgDevTextLiteral = 8;  // "%str1%"
constexpr uint32_t kDlgDevTextViewStyle = 0x20380;
constexpr uint32_t kDlgDevTextDlgFlags = 89;
constexpr uint32_t kDlgDevTextColourStyle = 9;
// (254, 240, 199, 255) in memory order blue, green, red, alpha.
constexpr uint32_t kDlgDevTextDescColour = 0xFFC7F0FEu;
constexpr uint32_t kDlgDevTextColourMsg = 74;
constexpr size_t kDlgDevTextDescBytes = 512;

const char* const kDlgDevTextStyleNames[] = {
    "BODY",   "BODY_EMPHASIS", "BODY_DEEMPHASIS", "CONTROL",    "CONTROL_DISABLED", "CONTROL_HIGHLIGHT",
    "TITLEBAR", "HEADER_1",    "HEADER_2",        "BANNER_SUB", "BANNER",           "CINECAPTION",
};
// Indexed by a style's fontClass, not by the style itself, so the order differs from the table
// above: TITLEBAR is 6 there and 2 here.
const char* const kDlgDevTextFontNames[] = {
    "BODY", "BODY_EMPHASIS", "TITLEBAR", "HEADER_1", "HEADER_2", "CINECAPTION", "BANNER_SUB", "BANNER",
};
struct DlgDevTextEffect {
  uint32_t bit;
  const char* name;
};
constexpr DlgDevTextEffect kDlgDevTextEffects[] = {
    {0x1, "Bold"},       {0x2, "Hotkey"},        {0x4, "Inverse"},     {0x8, "Outline"},     {0x10, "Shadow"},
    {0x20, "Shadow Inverse"}, {0x40, "Shadow Soft"}, {0x80, "Strikeout"}, {0x100, "Underline"},
};
const char16_t* const kDlgDevTextColours[] = {
    u"@CinName",     u"@ItemCommon", u"@ItemEnhance", u"@ItemUncommon", u"@ItemRare",
    u"@ItemUnique",  u"@ItemDull",   u"@ItemBasic",   u"@ItemBonus",    u"@ItemAssign",
    u"@ItemCustom",  u"@ItemRestrict", u"@Label",     u"@Quest",        u"@Warning",
};

// N is deduced from the table passed in, so the bound follows its length: font class 7 gives
// BANNER, and 8 gives "?" instead of a read past the end.
template <size_t N>
const char* DlgDevTextName(const char* const (&names)[N], uint32_t index) {
  return index < N ? names[index] : "?";
}

// Appends to the buffer, always terminated; what does not fit is cut.
void DlgDevTextAppend(char* out, size_t size, size_t* used, const char* format, ...) {
  // The count leaves out the terminator, so once only the terminator's byte remains there is
  // nothing left to write.
  if (*used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(out + *used, size - *used, format, args);
  va_end(args);
  // vsnprintf returns the length the whole text would have had, so a cut must be clamped: with
  // size 512, 500 used and n 30, the sum 530 becomes 511, and later calls return at once. A
  // negative n, an error, leaves the count as it was.
  if (n > 0) *used = std::min(size - 1, *used + size_t(n));
}

// Advances the caller's id counter with each item, which keeps the child ids in the list distinct.
// A negative style leaves the item's text style unset.
void DlgDevTextAddItem(FrId list, int32_t* nextId, FrProc proc, uintptr_t datum, int32_t style) {
  const FrId item = CtlFrameListAddFrame(list, 0, (*nextId)++, proc, datum);
  if (style >= 0) FrSetTextStyle(item, uint32_t(style));
}

void DlgDevTextBuild(FrId frame) {
  CtlViewContentRec content = {0, CtlFrameListProc, 0};
  const FrId view =
      FrCreate(frame, kDlgDevTextViewStyle, 0, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
  const FrId list = CtlViewGetContent(view);
  int32_t nextId = 0;
  // Each pass takes two ids, so style i has its sample at 2i and its description at 2i + 1; the
  // colours carry on from there.
  for (uint32_t i = 0; i < CONST_TEXT_STYLE_COUNT; ++i) {
    DlgDevTextAddItem(list, &nextId, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(kDlgDevTextSample)),
                      int32_t(i));
    char narrow[kDlgDevTextDescBytes];
    DlgDevTextDescribe(i, *ConstGetTextStyle(i), FrGetStyleLineHeight(int32_t(i)), narrow, sizeof narrow);
    wchar wide[kDlgDevTextDescBytes];
    // The limit counts elements, not bytes. UTF-8 text never needs more UTF-16 units than it has
    // bytes, so equal array lengths are enough.
    StrUtf8ToUtf16(wide, narrow, std::size(wide));
    const FrId description = CtlFrameListAddFrame(list, 0, nextId++, CtlTextProc, 0);
    FrSendMsg(description, kDlgDevTextColourMsg, kDlgDevTextDescColour, 0);
    CtlTextSetTextLayout(description, wide);
  }
  for (const char16_t* colour : kDlgDevTextColours) {
    wchar markup[64];
    // The name is both the colour and the visible text. The longest has 13 characters, which makes
    // 34 with the markup and 35 with the terminator, within the 64.
    StrPrintfW(markup, std::size(markup), u"<c=%s>%s</c>", colour, colour);
    DlgDevTextAddItem(list, &nextId, CtlTextMlProc,
                      reinterpret_cast<uintptr_t>(TextFormatId(kDlgDevTextLiteral, 7, static_cast<const wchar*>(markup), 0)),
                      kDlgDevTextColourStyle);
  }
  FrAddHandler(frame, UiCtlDlgProc, kDlgDevTextDlgFlags);
  FrSetTitle(frame, TextFormatId(kDlgDevTextLiteral, 7, static_cast<const wchar*>(u"DlgDevText"), 0));
}

}  // namespace

void DlgDevTextDescribe(uint32_t index, const ConstTextStyleRec& style, float lineHeight, char* out, size_t size) {
  if (!size) return;
  // With size 1 every append returns early, so this line alone terminates the text.
  out[0] = 0;
  size_t used = 0;
  DlgDevTextAppend(out, size, &used, "    * Style: %s (%d)\n    * Font: %s (%d)\n",
                   DlgDevTextName(kDlgDevTextStyleNames, index), int(index),
                   DlgDevTextName(kDlgDevTextFontNames, style.fontClass), int(style.fontClass));
  // "%#x" prints a bare 0 for no effects.
  DlgDevTextAppend(out, size, &used, "    * Effects: %#x", style.flags);
  if (style.flags) {
    uint32_t left = style.flags;
    // Opens the bracket before the first name and turns into a comma after it: flags 0x11 print as
    // "0x11 (Bold, Shadow)".
    const char* separator = " (";
    for (const DlgDevTextEffect& effect : kDlgDevTextEffects) {
      if (!(style.flags & effect.bit)) continue;
      DlgDevTextAppend(out, size, &used, "%s%s", separator, effect.name);
      separator = ", ";
      left &= ~effect.bit;
    }
    // Bits without a name in the table share one question mark: 0x201 prints "0x201 (Bold, ?)",
    // and 0x200 alone "0x200 (?)".
    if (left) DlgDevTextAppend(out, size, &used, "%s?", separator);
    DlgDevTextAppend(out, size, &used, ")");
  }
  DlgDevTextAppend(out, size, &used, "\n    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", style.red, style.green, style.blue,
                   style.red, style.green, style.blue);
  DlgDevTextAppend(out, size, &used, "    * Height: %.1f\n\n", double(lineHeight));
}

uint32_t DlgDevTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= DLG_DEV_CLASS_FLAG;
      break;
    case FR_MSG_ATTACH:
      DlgDevTextBuild(msg->frameId);
      break;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      FrRect client = {0, 0, size[0], size[1]};
      FrPlaceInRect(FrGetChild(msg->frameId, 0), 0x60, &client, nullptr);
      break;
    }
    // The dialog adds nothing of its own: the view gets the available size and its answer is
    // handed back.
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      *rec->answer = FrGetPreferredSize(FrGetChild(msg->frameId, 0), {rec->availWidth, rec->availHeight});
      break;
    }
    default:
      break;
  }
  return 0;
}
