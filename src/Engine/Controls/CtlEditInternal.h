#pragma once
// The edit control's object and the operations its procedure is built from,
// shared by the one-line and multi-line classes and by the controls built on
// the edit (auto-complete, hints and input method).
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlDisplayTextInternal.h"

// One clause of an input-method composition.
struct CtlEditClause {
  uint32_t start, end, attribute;
};

// What the drawing highlights, where it scrolls to and where the caret goes.
struct CtlEditSelection {
  uint32_t from, to;              // highlight (from may exceed to)
  uint32_t scrollFrom, scrollTo;  // the range that must be seen
  uint32_t caret;                 // where a drawn caret stands
  uint32_t layer;                 // of the highlight
  bool caretDrawn;
};

// One laid-out line of the shown text, in the edit's client coordinates.
struct CtlEditLine {
  uint32_t first, count;  // characters of the shown text
  float x, bottom, top;   // left edge of its first character
};

// The one-line edit. The multi-line class derives from it and replaces the
// virtual operations marked so.
class CEdit {
 public:
  explicit CEdit(FrId frame);
  CEdit(const CEdit&) = delete;
  CEdit& operator=(const CEdit&) = delete;

  virtual ~CEdit();                                                    // multi-line too
  // Moves the caret to the point; false when the point names no position.
  virtual bool CaretFromPoint(float x, float y);                       // multi-line too
  virtual void SetText(const wchar* text);                             // message 78; multi-line too
  virtual void Draw(const FrPaintRec* paint);                          // message 8; multi-line too
  virtual void Created();                                              // message 10; multi-line too
  virtual void KeyDown(const FrKeyMsgRec* key);                        // message 30; multi-line too
  virtual void ButtonDown(const FrMouseMsgRec* mouse);                 // message 34
  virtual void Wheel(const FrMouseMsgRec* mouse);                      // message 45; multi-line
  virtual void ChildNotify(const FrNotifyRec* notify);                 // message 46; multi-line

  uint32_t Length() const { return text.Count() - 1; }
  uint32_t Style() const { return FrTestStyle(frame, ~0u); }
  uint32_t SelectionLength() const { return caret > anchor ? caret - anchor : anchor - caret; }

  FrId frame;
  uint32_t caret = 0;   // the moving end of the selection
  uint32_t anchor = 0;  // the fixed end; equal to the caret: no selection
  Array<CtlEditClause> clauses{21};
  uint32_t composing = 0;             // a composition lies inside the text
  uint32_t imeOpen = 0;               // this edit opened input-method input
  uint32_t compositionSelection = 0;  // the last composition's selection flag
  uint32_t imeStatus = 0, imeMode = 0;
  Vec2 imeAnchor = {0, 0};  // the input-method windows hang below it
  float scrollOffset = 0;   // x where the text starts (one line)
  uint32_t maxCount = CTL_EDIT_DEFAULT_MAX;  // characters with the terminator
  uint32_t readOnly = 0;
  Array<wchar> text{128};  // always terminated; count = length + 1
  CtlDisplayText hint;  // the encoded hint, then its display text
  Array<uint32_t> marks{64};  // one per character
  Vec2 pressPoint = {0, 0};
};

// ---- The text ----------------------------------------------------------------------
// The text array is wiped before it is freed, moved, shortened or replaced,
// so no password outlives its edit in freed memory.
void CtlEditReplace(CEdit* e, uint32_t from, uint32_t to, const wchar* chars, uint32_t n);
void CtlEditAssign(CEdit* e, const wchar* chars, uint32_t n);
// Deletes the selection; caret and anchor go to its lower end.
void CtlEditDeleteSelection(CEdit* e);

// 0 rejects; otherwise the character to store.
wchar CtlEditFilterChar(uint32_t style, wchar c, wchar before, wchar after);
void CtlEditRefilter(CEdit* e, bool singleEdit, bool alwaysReport);
uint32_t CtlEditRoom(const CEdit* e);
void CtlEditTypeChar(CEdit* e, uint32_t c);
void CtlEditKeyDown(CEdit* e, const FrKeyMsgRec* key);
uint32_t CtlEditWordEnd(const CEdit* e, uint32_t i);
uint32_t CtlEditWordStart(const CEdit* e, uint32_t i);
bool CtlEditCopy(CEdit* e);   // true when something went to the clipboard
bool CtlEditCut(CEdit* e);    // true when something was cut
bool CtlEditPaste(CEdit* e);  // true when something was pasted
void CtlEditButtonDown(CEdit* e, const FrMouseMsgRec* mouse);
void CtlEditMouseMove(CEdit* e, const FrMouseMsgRec* mouse);
bool CtlEditCaretFromPoint(CEdit* e, float x, float y);
void CtlEditFocusGained(CEdit* e);
void CtlEditFocusLost(CEdit* e);
// Sets the selection as message 77 does (both below the count).
void CtlEditSelect(CEdit* e, uint32_t caret, uint32_t anchor);
// Replaces the text: copied whole, a composition completed, filtered whole,
// redrawn. The caller places the caret first; the filter keeps it in the text.
void CtlEditLoadText(CEdit* e, const wchar* text);
void CtlEditSetTextOneLine(CEdit* e, const wchar* text);

// ---- Drawing -----------------------------------------------------------------------
// The text drawn: the hint's display text while it shows, stars for a
// password, else the text. `stars` holds the stars; *length gets the length.
const wchar* CtlEditDisplayText(const CEdit* e, Array<wchar>* stars, uint32_t* length);
CtlEditSelection CtlEditSelectionInfo(const CEdit* e);
void CtlEditDraw(CEdit* e, const FrPaintRec* paint);
// x of the boundary before character `index` of a line that starts at `line`
// (one line, white space counted).
float CtlEditTextX(FrId frame, const wchar* line, uint32_t index);
// How many of the `n` characters of a line fit before x (from its left).
uint32_t CtlEditHitIndex(FrId frame, const wchar* line, uint32_t n, float x);
// The boundary nearer to x of the character under it; the one before on a tie.
uint32_t CtlEditNearestBoundary(FrId frame, const wchar* line, uint32_t n, float x);
// The range [from, to) of the shown text over the lines, one rectangle each,
// as background `kind` on `layer`; rectangles grow by `grow` above and below
// and shrink by `inset` at the left and right.
void CtlEditDrawRange(CEdit* e, const wchar* shown, const CtlEditLine* lines, uint32_t lineCount, uint32_t from,
                      uint32_t to, uint32_t kind, uint32_t layer, float grow, float inset);
// Mark runs and composition clauses over the lines, on layer 4.
void CtlEditDrawRuns(CEdit* e, const wchar* shown, uint32_t shownLength, const CtlEditLine* lines,
                     uint32_t lineCount);
// Message 1: the default look of each background kind.
void CtlEditBackground(CEdit* e, const FrBackgroundRec* rec);
void CtlEditPreferredSize(CEdit* e, const FrPreferredSizeRec* rec);
// Redraw and placement after a text style change.
void CtlEditChanged(CEdit* e);

// ---- The input-method owner ----------------------------------------------------------
// The edit frame that holds the focus with input-method input; 0 for none.
FrId CtlEditImeOwner();
void CtlEditSetImeOwner(FrId frame);

// ---- Hints and input method (CtlEditIme.cpp) -------------------------------------------
// Whether the decoded hint stands in the empty field (no composition in it).
bool CtlEditShowsHint(const CEdit* e);
// The hint's decoded display text (valid while CtlEditShowsHint is true).
const wchar* CtlEditHintText(const CEdit* e, uint32_t* length);
void CtlEditCapsLockHint(CEdit* e, bool show);
void CtlEditImeOpen(CEdit* e);
void CtlEditImeClose(CEdit* e, bool notify);
void CtlEditImeCommit(CEdit* e);
void CtlEditImeSetText(CEdit* e);
void CtlEditImeSetSelection(CEdit* e);
void CtlEditPlaceImeWindows(CEdit* e);
// Messages 22 to 29, 51, 54, 64 and 76: true when handled (the procedure then
// still passes the message on).
bool CtlEditImeMessage(CEdit* e, const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The handlings of CtlEditImeMessage: 76, 54, 64, 29 and 51 (its record
// {width, height, visible x0, y0, x1, y1}).
void CtlEditSetHint(CEdit* e, const wchar* text);
void CtlEditHintDecoded(CEdit* e, const FrDecodedTextRec* rec);
void CtlEditFontsChanged(CEdit* e);
void CtlEditImeComposition(CEdit* e, const FrImeCompositionRec* rec);
void CtlEditLayoutChanged(CEdit* e, const float* rec);
// The composition's rectangle for the input method (owner with style
// 0x20000 only): window pixels {left, top, right, bottom}, y down from the top.
void CtlEditImeSetRect(CEdit* e);
bool CtlEditImeRect(const CEdit* e, int32_t out[4]);
