#pragma once
// The multi-line edit: the edit's class for frames with CTL_EDIT_MULTI_LINE.
// It wraps the text into lines at the edit's width, shows a run of whole
// lines with a scroll bar (child 0) beside them, and moves the caret between
// lines and pages. Its ranges are those of the last drawing; every scroll
// step, key and wheel turn moves the view to one of them and the next drawing
// derives the first line from the new view start.
#include "Engine/Controls/CtlEditInternal.h"

// Characters [start, end) of the text.
struct CtlEditRange {
  uint32_t start, end;
  bool operator==(const CtlEditRange&) const = default;
};

// One laid-out line: its characters from `start` (`visible` of them drawn,
// `advance` up to the next line's start) and its box, from y = 0 downwards.
struct CtlEditMultiLine {
  uint32_t start, visible, advance;
  float bottom, top;
};

class CEditMulti : public CEdit {
 public:
  explicit CEditMulti(FrId frame) : CEdit(frame) {}

  bool CaretFromPoint(float x, float y) override;
  void SetText(const wchar* text) override;
  void Draw(const FrPaintRec* paint) override;
  void Created() override;
  void KeyDown(const FrKeyMsgRec* key) override;
  void Wheel(const FrMouseMsgRec* mouse) override;
  void ChildNotify(const FrNotifyRec* notify) override;

  // Moves the view; redraws when it changed.
  void ScrollTo(CtlEditRange range);
  // Whether the index lies in the range.
  bool Holds(CtlEditRange range, uint32_t at) const;
  // After a caret move: a caret that left the view takes the one-line-down
  // range when that holds it, else lines around the caret; a caret inside
  // the view makes the next drawing take its x as the desired x.
  void FollowCaret();
  // Index of the character under the desired x on the line [start, end).
  uint32_t HitLine(uint32_t start, uint32_t end) const;

  CtlEditRange view = {0, 0};
  CtlEditRange lineUp = {0, 0}, lineDown = {0, 0}, pageUp = {0, 0}, pageDown = {0, 0};
  CtlEditRange caretView = {0, 0};
  CtlEditRange caretLine = {0, 0}, prevLine = {0, 0}, nextLine = {0, 0};
  int32_t pendingFirst = -1;  // the line the scroll bar asked for; -1 none
  float desiredX = 0;         // where Up and Down aim within a line
  uint32_t desiredXUpdate = 0;
  FrRect textRect = {0, 0, 0, 0};
  // Where the drawn characters of those three lines end, before a line feed
  // or the blanks a wrap consumed: End and Up or Down stop there.
  uint32_t caretLineEnd = 0, prevLineEnd = 0, nextLineEnd = 0;
};

// The lines of `n` characters laid out `width` units wide in the edit's text
// style. An empty text, or one that ends with a line feed, ends with an empty
// line, so the caret after the last line feed has a line to stand on.
void CtlEditMultiLayout(FrId frame, const wchar* text, uint32_t n, float width, Array<CtlEditMultiLine>* lines);
