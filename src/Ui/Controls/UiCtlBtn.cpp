// The button skins: the push button and check box, the square button, the
// candidate window's page buttons and the expand toggle.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"

#include <algorithm>

namespace {

// Frame procedures that reskin the engine's buttons. Each answers the messages it wants to change
// and hands the rest down through FrCallNextProc, so a page button runs through the square button,
// then UiCtlBtnProc, then the engine's CtlBtnProc, while the expand toggle sits straight on
// UiCtlBtnProc. Enabled, checked and held are asked of the frame whenever they are needed. The two
// image lists are shared by the frames of a class: loaded on its first use, closed when the last
// frame is gone.
HFrameImageList g_uiBtnCheckMarks = nullptr;
HFrameImageList g_uiBtnExpandCells = nullptr;

// Faces of the default and Enter buttons.
constexpr uint32_t kUiBtnDefaultStyles = CTL_BTN_STYLE_DEFAULT | CTL_BTN_STYLE_ENTER;
constexpr uint32_t kUiBtnCaptionFlags = 0x40;
constexpr uint32_t kUiBtnWhite = 0xFFFFFFFFu;

struct UiBtnState {
  // UiBtnStateOf fills these by position, so a change of order here must be made there too.
  bool enabled, checked, held;
};

UiBtnState UiBtnStateOf(FrId frame) {
  return {FrIsEnabled(frame) != 0, CtlGetMsg72(frame) != 0, CtlGetMsg73(frame) != 0};
}

// Disabled beats down, and down beats the default look. An enabled Enter button that is held gives
// UI_ART_BTN_DEFAULT_DOWN; disabled, it gives UI_ART_BTN_DISABLED. A toggle ignores the default
// styles.
uint32_t UiBtnFaceArt(uint32_t style, bool toggle, const UiBtnState& s) {
  const bool down = s.checked || s.held;
  if (toggle) return !s.enabled ? UI_ART_BTN_TOGGLE_DISABLED : down ? UI_ART_BTN_TOGGLE_DOWN : UI_ART_BTN_TOGGLE;
  const bool isDefault = style & kUiBtnDefaultStyles;
  if (!s.enabled) return UI_ART_BTN_DISABLED;
  if (down) return isDefault ? UI_ART_BTN_DEFAULT_DOWN : UI_ART_BTN_DOWN;
  return isDefault ? UI_ART_BTN_DEFAULT : UI_ART_BTN_FACE;
}

// Indexes the six cells loaded on first use. Disabled is tested first, so held no longer matters
// then: enabled, held and checked gives 3, disabled and unchecked gives 5.
uint32_t UiBtnCheckCell(const UiBtnState& s) {
  if (!s.enabled) return s.checked ? 4 : 5;
  if (s.held) return s.checked ? 3 : 1;
  return s.checked ? 2 : 0;
}

// Margins (x0, y0, x1, y1), moved by `shift` while pressed in.
void UiBtnMargins(float* m, const float (&base)[4], const float (&shift)[4], bool pressed) {
  // The shifts passed in this file cancel out on opposite sides, so the content moves without
  // changing size: {10, 11, 10, 9} with {1, -1, -1, 1} becomes {11, 10, 9, 10}, still 20 across
  // and 20 down.
  for (int i = 0; i < 4; ++i) m[i] = base[i] + (pressed ? shift[i] : 0);
}

void UiBtnDrawCaption(FrId frame, const FrTextRec* rec, bool grey) {
  FrAddText(frame, rec->text, rec->length, rec->rect, rec->layoutFlags, -1, rec->renderFlags | kUiBtnCaptionFlags,
            grey ? UI_CTL_TEXT_DISABLED : kUiBtnWhite, rec->out, rec->models, 6);
}

void UiBtnAnswerBox(uintptr_t p2, float size, float gap) {
  // A null p2 leaves nothing to fill in, so the question is then answered without writing.
  if (auto* box = reinterpret_cast<CtlBtnBoxRec*>(p2)) *box = {size, size, gap};
}

// The page buttons of the candidate window: their caption and margins.
uint32_t UiCtlImePageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, const wchar* caption) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlSquareBtnProc);
      return 0;
    case FR_MSG_ATTACH:
      CtlBtnSetTextWithKey(msg->frameId, caption);
      break;
    case FR_MSG_MARGINS:
      // Replaces the square button's margins of 10 with 4, keeping the same shift while held.
      UiBtnMargins(reinterpret_cast<float*>(p2), {4, 4, 4, 4}, {2, -2, -2, 2}, CtlGetMsg73(msg->frameId) != 0);
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

}  // namespace

void UiCtlAddGlow(FrId frame, const FrRect* rect, uint32_t layer) {
  UiCtlAddArtRect(frame, rect, UI_ART_BTN_GLOW, nullptr, UI_CTL_COMBINE_GLOW, layer);
}

uint32_t UiCtlBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  // The toggle bit is one of this procedure's handler flags, while the face bit is part of the
  // frame's style.
  const bool toggle = msg->handlerFlags & UI_CTL_BTN_TOGGLE;
  const bool face = msg->style & UI_CTL_BTN_FACE;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlBtnProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
      // A second load would overwrite the handle and lose the first list.
      EDASSERTMSG(!g_uiBtnCheckMarks, "UiCtlBtn.cpp: the check-mark list made twice");
      g_uiBtnCheckMarks = UiCtlLoadArtCells(UI_ART_BTN_CHECK_MARKS, 21, 21, 6);
      break;
    case FR_MSG_CLASS_LAST_GONE:
      HandleCloseSafe(g_uiBtnCheckMarks);
      // Cleared so that a later first use passes the assertion and drawing finds no closed list.
      g_uiBtnCheckMarks = nullptr;
      break;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      // Part 0 is the face and part 1 the check mark; other parts go on to the engine's button.
      // Without the face style part 0 draws nothing, and the engine is not asked either.
      if (rec->word0 == 0) {
        if (face) {
          UiCtlAddNineGrid(frame, &rec->rect, UiBtnFaceArt(msg->style, toggle, UiBtnStateOf(frame)), rec->layer,
                           rec->out);
          // Added after the face, on the same layer.
          if (FrIsMouseOver(frame)) UiCtlAddGlow(frame, &rec->rect, rec->layer);
        }
        return 0;
      }
      if (rec->word0 == 1) {
        if (g_uiBtnCheckMarks)
          FrAddImageListCell(frame, &rec->rect, g_uiBtnCheckMarks, UiBtnCheckCell(UiBtnStateOf(frame)), rec->layer,
                             rec->out);
        return 0;
      }
      break;
    }
    case FR_MSG_MARGINS: {
      if (!face) break;
      const UiBtnState s = UiBtnStateOf(frame);
      auto* m = reinterpret_cast<float*>(p2);
      // Checked counts as pressed here, so a checked toggle keeps its content shifted after the
      // mouse is released.
      if (toggle)
        UiBtnMargins(m, {6, 5, 8, 6}, {0, -1, 0, 1}, s.checked || s.held);
      else
        UiBtnMargins(m, {10, 11, 10, 9}, {1, -1, -1, 1}, s.checked || s.held);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: {
      // The engine's answer has to be there first, since only its width is raised. With the 100
      // flag a width of 64 becomes 100 and 130 stays; with both flags set, 120 wins because it is
      // tested last.
      FrCallNextProc(msg, p1, p2);
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      float least = 0;
      if (msg->handlerFlags & UI_CTL_BTN_WIDTH_100) least = 100;
      if (msg->handlerFlags & UI_CTL_BTN_WIDTH_120) least = 120;
      rec->answer->x = std::max(rec->answer->x, least);
      return 0;
    }
    case 79: {
      // Bit 1 of the caption's word is the engine's blink phase: the skin
      // blinks to grey instead of hiding the caption.
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      UiBtnDrawCaption(frame, rec, !FrIsEnabled(frame) || (rec->value & 1));
      return 0;
    }
    case 80:
      UiBtnAnswerBox(p2, 18, 4);
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlSquareBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, UiCtlBtnProc);
      return 0;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 != 0) break;
      // Held wins over hover. An idle square button draws no panel, and returning 0 below keeps
      // UiCtlBtnProc from drawing its own face.
      if (CtlGetMsg73(frame))
        UiCtlAddNineGrid(frame, &rec->rect, UI_ART_PANEL_PLAIN, rec->layer, rec->out);
      else if (FrIsMouseOver(frame))
        UiCtlAddNineGrid(frame, &rec->rect, UI_ART_PANEL_RAISED, rec->layer, rec->out);
      return 0;
    }
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      static constexpr uint32_t kUiSquareCheckSource[2] = {32, 32};
      // Bit 4 of the mask stands for layer 4. The message still goes on afterwards, so the base
      // paints its layers too.
      if ((rec->mask & (1u << 4)) && CtlGetMsg72(frame))
        UiCtlAddArtRect(frame, &rec->outer, UI_ART_SQUARE_CHECK, kUiSquareCheckSource, UI_CTL_COMBINE_PLAIN, 4);
      break;
    }
    case FR_MSG_MARGINS:
      // Held alone moves the content; unlike in UiCtlBtnProc, being checked does not.
      UiBtnMargins(reinterpret_cast<float*>(p2), {10, 10, 10, 10}, {2, -2, -2, 2}, CtlGetMsg73(frame) != 0);
      return 0;
    case 80:
      UiBtnAnswerBox(p2, 32, 8);
      return 0;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiCtlImeNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlImePageProc(msg, p1, p2, u">");
}

uint32_t UiCtlImePrevProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlImePageProc(msg, p1, p2, u"<");
}

uint32_t UiCtlBtnExpandProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: {
      // The query is filled by hand because style bits are added along with the base. They are
      // merged in, so styles already set stay.
      const auto* query = reinterpret_cast<const FrClassQueryRec*>(p1);
      *query->style |= CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_PRESS;
      *query->baseProc = UiCtlBtnProc;
      return 0;
    }
    case FR_MSG_CLASS_FIRST_USE:
      EDASSERTMSG(!g_uiBtnExpandCells, "UiCtlBtn.cpp: the expand list made twice");
      g_uiBtnExpandCells = UiCtlLoadArtCells(UI_ART_EXPAND_CELLS, 16, 16, 4);
      break;
    case FR_MSG_CLASS_LAST_GONE:
      HandleCloseSafe(g_uiBtnExpandCells);
      g_uiBtnExpandCells = nullptr;
      break;
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      if (rec->word0 != 0) break;
      // Checked picks the pair and hover the cell within it: checked under the mouse is 2 + 1 = 3,
      // the last of the four cells.
      const uint32_t cell = (CtlGetMsg72(frame) ? 2 : 0) + (FrIsMouseOver(frame) ? 1 : 0);
      if (g_uiBtnExpandCells) FrAddImageListCell(frame, &rec->rect, g_uiBtnExpandCells, cell, rec->layer, rec->out);
      return 0;
    }
    case FR_MSG_MARGINS: {
      auto* m = reinterpret_cast<float*>(p2);
      m[0] = m[1] = m[2] = m[3] = 0;
      return 0;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

// Fills a class query for a button with a fixed caption: the face and the given styles are merged
// in, and the text goes to UiCtlBtnProc as its user data. The style, baseProc and baseUserData
// pointers must all be valid.
void UiBtnClassQueryText(uintptr_t query, uint32_t textId, uint32_t styleBits) {
  const auto* rec = reinterpret_cast<const FrClassQueryRec*>(query);
  *rec->style |= UI_CTL_BTN_FACE | styleBits;
  *rec->baseProc = UiCtlBtnProc;
  *rec->baseUserData = reinterpret_cast<uintptr_t>(TextFromId(textId));
}
