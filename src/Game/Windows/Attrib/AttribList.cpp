// The attributes window's points page: two notes over a rows control whose
// value lines show the character context record's values.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Attrib/AttribApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <cstdio>

namespace {

// Stacks up to two texts above a titled list of value lines and keeps them current from title
// records. The pane owns the texts and creates the rows control with a kind number, which picks a
// title and a set of lines from one table; each line's kind then picks its caption, tooltip and
// value position from another. Pane and lines listen for events separately, and both take their
// first content from the stored context record at attach. Measuring and placing the pane go
// through one walk, so its size matches its layout.
constexpr uint32_t kAttribPaneTextStyle = 0x300, kAttribRowsStyle = 0x300, kAttribRowsPartStyle = 0x4300,
                   kAttribValueStyle = 0x300;
constexpr uint32_t kAttribRowsTitleTextStyle = 8;
constexpr uint32_t kAttribListTextNone = 100298;
// The stat line's caption (70), value text (71).
constexpr uint32_t kAttribStatMsgCaption = 70, kAttribStatMsgText = 71;
constexpr uint32_t kAttribValueTipFrame = 12, kAttribValueTipAnchor = 3;

// Indexed by value line kind. The last number is the position that AttribContextText reads, so
// kind 2 shows value6 and kind 3 shows value4.
const AttribValueKind kAttribValueKinds[ATTRIB_VALUE_KINDS] = {
    {68595, 68596, 5}, {61663, 63127, 2}, {68598, 68599, 6}, {59949, 63129, 4}, {59950, 63130, 3}, {61664, 63131, 1},
};

// A rows control's kinds: its title and value lines.
struct AttribRowsKind {
  uint32_t title;
  uint32_t count;
  // Indexes into kAttribValueKinds, of which the first count entries are used.
  uint32_t lines[4];
};
// The pane asks for entry 1: one line of kind 2, which reads position 6.
const AttribRowsKind kAttribRowsKinds[2] = {{68597, 4, {3, 4, 5, 1}}, {68600, 1, {2}}};

// The events whose record's first word decides whether the note is written again.
bool AttribNoteEvent(uint32_t message) {
  return message == GameEvtCharHeroAdded::kNumber || message == GameEvtCharProgressPairs::kNumber ||
         message == GameEvtCharProgressP5::kNumber;
}

// The points page's content. Which of its texts are shown can change at any time, and the rows
// move up or down with them.
class AttribListPane : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kAttribPaneTextStyle, ATTRIB_PANE_CHILD_NOTE, CtlTextMlProc, 0, nullptr);
    const FrId event = FrCreate(frameId, kAttribPaneTextStyle, ATTRIB_PANE_CHILD_EVENT, CtlTextMlProc, 0, nullptr);
    // Hidden until Event finds a name to show.
    FrShow(event, 0);
    FrCreate(frameId, kAttribRowsStyle, ATTRIB_PANE_CHILD_ROWS, AttribListRowsProc, 1, nullptr);
    // The first fill takes the same path as a later event, with the stored record in place of the
    // event's.
    Event(ChCliGetContextRecord());
    Note();
    for (uint32_t e : {GameEvtCharTitleBegun::kNumber, GameEvtCharTitleRenamed::kNumber, GameEvtCharHeroAdded::kNumber,
                       GameEvtCharProgressPairs::kNumber, GameEvtCharProgressP5::kNumber})
      FrListen(frameId, e);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    Walk(&r, nullptr);
  }

  // Measures in a rectangle of unlimited height and reports how far its top came down. The width
  // is never less than the rows' minimum, even when the texts are narrower or hidden.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float w = rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED;
    FrRect r{0, 0, w, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    Walk(&r, &used);
    *rec->answer = Vec2{std::max(used.x, ATTRIB_PANE_ROWS_WIDTH), CTL_LAYOUT_UNLIMITED - r.y1};
  }

  // Title events carry the whole record and go to Event. The others are judged by their first
  // word, and a null parameter is ignored. New title values are not handled here, since each line
  // listens for those itself.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GameEvtCharTitleBegun::kNumber || message == GameEvtCharTitleRenamed::kNumber) {
      Event(reinterpret_cast<const GameEvtCharTitleRec*>(p));
    } else if (AttribNoteEvent(message)) {
      const auto* first = reinterpret_cast<const uint32_t*>(p);
      if (first && *first == ATTRIB_PANE_NOTE_WORD) Note();
    }
    return 0;
  }

 private:
  // Each shown text with a line of space after it, then the rows at least 120 wide.
  void Walk(FrRect* r, Vec2* used) {
    const float line = FrGetLineHeight(frameId);
    // The event text comes first and so sits on top, although it was created second.
    for (int32_t id : {ATTRIB_PANE_CHILD_EVENT, ATTRIB_PANE_CHILD_NOTE}) {
      const FrId text = FrGetChild(frameId, id);
      // A hidden text takes neither its height nor the blank line after it, so the rows move up.
      if (!text || !FrIsVisible(text)) continue;
      if (used) FrMeasureInRect(text, 0x130, r, used, nullptr);
      else FrPlaceInRect(text, 0x130, r, nullptr);
      FrInsetRect(FR_PLACE_MAX_Y, r, line);
    }
    const FrId rows = FrGetChild(frameId, ATTRIB_PANE_CHILD_ROWS);
    if (!rows) return;
    FrSizeSpec spec{4, ATTRIB_PANE_ROWS_WIDTH, 0, 0, 0, 0, 0};
    // Measured, the rows' width joins the texts' as the wider of the two:
    // they sit below the texts, not beside them.
    if (used) FrMeasureInRect(rows, 0x94 & ~FR_PLACE_USE_X, r, used, &spec);
    else FrPlaceInRect(rows, 0x94, r, &spec);
  }

  // Shows the text when the record has a name that is not empty. A null record, a null name and an
  // empty name all hide it, and the old text stays unseen in the frame.
  void Event(const GameEvtCharTitleRec* rec) {
    const FrId text = FrGetChild(frameId, ATTRIB_PANE_CHILD_EVENT);
    if (!text) return;
    const wchar* name = rec ? rec->name : nullptr;
    const bool shown = name && *name;
    if (shown) CtlTextMlSetText(text, TextFormatId(ATTRIB_TEXT_PANE_EVENT, 7, name, 0));
    FrShow(text, shown);
    // The walk depends on which texts are visible, so each change needs a new layout.
    FrRequestLayout(frameId);
  }

  // Asks whether the string exists before using it, so a missing string hides the note instead of
  // leaving an empty space.
  void Note() {
    const FrId text = FrGetChild(frameId, ATTRIB_PANE_CHILD_NOTE);
    if (!text) return;
    const bool shown = TextHasString(ATTRIB_TEXT_PANE_NOTE);
    if (shown) CtlTextMlSetText(text, TextFromId(ATTRIB_TEXT_PANE_NOTE));
    FrShow(text, shown);
    FrRequestLayout(frameId);
  }
};

// A title over a list of value lines, both chosen by the kind in the creation datum.
class AttribListRows : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const uint32_t kind = uint32_t(CtlCreationDatum(p));
    // An unknown kind gives null here; the control then gets the fallback title and an empty list
    // instead of reading past the table.
    const AttribRowsKind* rows = kind < 2 ? &kAttribRowsKinds[kind] : nullptr;
    const FrId title = FrCreate(frameId, kAttribRowsPartStyle, ATTRIB_ROWS_CHILD_TITLE, CtlTextProc, 0, nullptr);
    FrSetTextStyle(title, kAttribRowsTitleTextStyle);
    CtlTextSetText(title, TextFromId(rows ? rows->title : kAttribListTextNone));
    const FrId list = FrCreate(frameId, kAttribRowsPartStyle, ATTRIB_ROWS_CHILD_LIST, CtlFrameListProc, 0, nullptr);
    if (!rows) return;
    // The position in the list is the item id, while the datum is the value line's kind; the two
    // differ for kind 1, where item 0 is of kind 2.
    for (uint32_t i = 0; i < rows->count; ++i)
      CtlFrameListAddFrame(list, kAttribValueStyle, int32_t(i), AttribBtnsProc, rows->lines[i]);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    for (int32_t id : {ATTRIB_ROWS_CHILD_TITLE, ATTRIB_ROWS_CHILD_LIST})
      if (const FrId f = FrGetChild(frameId, id)) FrPlaceInRect(f, 0x130, &r, nullptr);
  }

  // Measures the title and then the list in the rectangle the title has left, and answers with the
  // size gathered over both.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    for (int32_t id : {ATTRIB_ROWS_CHILD_TITLE, ATTRIB_ROWS_CHILD_LIST})
      if (const FrId f = FrGetChild(frameId, id)) FrMeasureInRect(f, 0x112, &r, &used, nullptr);
    *rec->answer = used;
  }
};

// One value line: a stat control as child 0, filling the frame, with its caption fixed at attach
// and its value refreshed by events.
class AttribBtns : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // Set before anything else, because the caption, the tooltip and Refresh all look their entry
    // up by it.
    kind_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(kind_ < ATTRIB_VALUE_KINDS, "AttribList.cpp: a value line of an unknown kind");
    const AttribValueKind k = AttribValueKindOf(kind_);
    const FrId line = FrCreate(frameId, kAttribValueStyle, 0, UiCtlStatProc, 0, nullptr);
    FrSendMsg(line, kAttribStatMsgCaption, reinterpret_cast<uintptr_t>(TextFromId(k.title)), 0);
    // An entry whose tooltip is the fallback text gets no tooltip at all.
    if (k.tooltip != kAttribListTextNone) {
      const wchar* tip = TextFromId(k.tooltip);
      // The size is wanted in bytes, so the distance in characters is multiplied: 10 characters of
      // 2 bytes each make 20.
      FrSetTooltip(line, 0, UiTipStaticProc, tip, uint32_t((TextTermOf(tip) - tip) * sizeof(wchar)));
      FrSetTooltipPlacement(line, kAttribValueTipFrame, kAttribValueTipAnchor, Vec2{0, 0});
    }
    Refresh(ChCliGetContextRecord());
    FrListen(frameId, GameEvtCharTitleBegun::kNumber);
    FrListen(frameId, GameEvtCharTitleValues::kNumber);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (const FrId line = FrGetChild(frameId, 0)) FrSetRect(line, Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  // Passes on the stat control's own size; without that child the answer is left untouched.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    if (const FrId line = FrGetChild(frameId, 0))
      *rec->answer = FrGetPreferredSize(line, Vec2{rec->availWidth, rec->availHeight});
  }

  // Both events deliver a record of the same type, so either can be handed straight to Refresh.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GameEvtCharTitleBegun::kNumber || message == GameEvtCharTitleValues::kNumber)
      Refresh(reinterpret_cast<const GameEvtCharTitleRec*>(p));
    return 0;
  }

 private:
  // Takes the value at this kind's position in the record. Where there is none, kind 3 shows a
  // text saying so and the other kinds an empty string, so an old value does not linger and no
  // null is sent.
  void Refresh(const GameEvtCharTitleRec* rec) {
    const FrId line = FrGetChild(frameId, 0);
    if (!line) return;
    const wchar* value = AttribContextText(rec, AttribValueKindOf(kind_).position);
    if (!value && kind_ == 3) value = TextFromId(ATTRIB_TEXT_VALUE_NONE);
    FrSendMsg(line, kAttribStatMsgText, reinterpret_cast<uintptr_t>(value ? value : u""), 0);
  }

  uint32_t kind_ = 0;
};

}  // namespace

// After the assert, a kind out of range gets entry 0, so the table is not read past its end.
AttribValueKind AttribValueKindOf(uint32_t kind) {
  EDASSERTMSG(kind < ATTRIB_VALUE_KINDS, "AttribList.cpp: value line kind out of range");
  return kAttribValueKinds[kind < ATTRIB_VALUE_KINDS ? kind : 0];
}

// Position 0 is the name, and 1 to 6 are the numbers value1 to value6. Null means there is nothing
// to show: no record, an empty name, a position above 6 or a value of 0. Callers have to be ready
// for it.
const wchar* AttribContextText(const GameEvtCharTitleRec* rec, uint32_t position) {
  if (!rec) return nullptr;
  if (position == 0) return rec->name && *rec->name ? TextEncodedOrLiteral(rec->name) : nullptr;
  const uint32_t values[6] = {rec->value1, rec->value2, rec->value3, rec->value4, rec->value5, rec->value6};
  // Position 5 reads values[4], which is value5. The test for a position above 6 comes first, so 7
  // returns before the array is touched.
  if (position > 6 || !values[position - 1]) return nullptr;
  return TextFormatId(4, 1, values[position - 1], 0);
}

uint32_t AttribListPaneProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribListPane>(msg, p1, p2);
}
uint32_t AttribListRowsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribListRows>(msg, p1, p2);
}
uint32_t AttribBtnsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribBtns>(msg, p1, p2);
}
