// A skill list entry: one occurrence of a skill in a group, drawn as a large
// icon, a small icon or a row with name and statistics by the description
// form; it offers the skill tool tip and starts drags of the skill.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrHoldApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Controls/GmCtlSkCardApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmCtlSkListInternal.h"
#include "Game/Controls/GmCtlSkStatApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// Draws and drives one entry frame of a skill list. On attach the entry copies its record, sets
// the skill's name as its text and sets a tool tip, but it has no children until its parent sends
// a form. SetForm then builds the children that OnLayout places. The decoded name arrives
// separately and is kept in name_, which the parent reads to sort and ShowName writes into a row.
// Messages from the parent change the owner, form and selection, while presses and name changes go
// to the parent as notifications.
constexpr uint32_t kGmSkEntryForms = 4;  // 3: none yet
constexpr Vec2 kGmSkEntryLarge{84, 84}, kGmSkEntrySmall{44, 44};
constexpr float kGmSkEntryRowHeight = 26, kGmSkEntryStatWidth = 35;
constexpr uint32_t kGmSkEntryNameStyle = 0x80100, kGmSkEntryTagStyle = 0x88100, kGmSkEntryTagTextStyle = 2;
constexpr uint32_t kGmSkEntryStatStyle = 256;
constexpr uint32_t kGmSkEntryTagTextA = 903, kGmSkEntryTagTextB = 904, kGmSkEntryTaggedName = 31485;
constexpr uint32_t kGmSkEntryFlagPurple = 0x2000000, kGmSkEntryFlagElite = 0x4;
constexpr uint32_t kGmSkEntryPurple = 0xFFB932E6, kGmSkEntryGold = 0xFFE6B932;
constexpr uint32_t kFill = FR_PLACE_FILL_X | FR_PLACE_FILL_Y;

class GmSkEntry : public UiCtlInstance {
 public:
  // The record is copied because later messages read it long after the creation datum has been
  // handed over.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmSkListRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->skill, "GmCtlSkListEntry: an entry without a skill");
    rec_ = *rec;
    FrSetText(frameId, TextFromId(ConstGetSkill(rec_.skill)->nameId), 0);
    SetTooltip();
    FrListen(frameId, FR_BCAST_FONT_SET);
    // Set last, so a name decoded during the calls above does not ask the parent for a move while
    // the entry is still being made.
    attached_ = true;
  }

  // The text is set again from the skill's name id; when it is decoded, OnDecodedText refills
  // name_ and, as attached_ is now set, asks for a new sort.
  void OnFontsChanged(uintptr_t) override { FrSetText(frameId, TextFromId(ConstGetSkill(rec_.skill)->nameId), 0); }

  void OnDecodedText(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p);
    // One copy with the terminator: the array grows once, not per character.
    const wchar* text = rec->text ? rec->text : u"";
    FrPlacementHold hold;  // the name's text and the entry's move in the group refresh once
    name_.SetCount(0);
    name_.Append(text, uint32_t(TextTermOf(text) - text));
    ShowName();
    // A name decoded while the entry is made needs no move: the group's list
    // puts the new entry in name order once it is made.
    if (rec->key == 0 && attached_) FrNotifyParent(frameId, GM_SKENTRY_NOTIFY_RESORT, 0, 0);
  }

  // Icon forms light the icon itself and a row lights its highlight child. Form 3 has no children,
  // so nothing is sent.
  void OnHover(uintptr_t p) override {
    const uint32_t on = p ? 1 : 0;
    if (form_ <= 1)
      FrSendMsg(Child(GM_SKENTRY_CHILD_ICON), GM_SKIMG_PICTURE8, on, 0);
    else if (form_ == 2)
      FrSendMsg(Child(GM_SKENTRY_CHILD_HIGHLIGHT), GM_SELECTION_HIGHLIGHT, on, 0);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (rec->value != FrButtonLeft) return;
    // The group or the window may destroy the entry while it answers:
    // nothing of the object is read after the first question.
    const FrId self = frameId;
    // Filled before the first notification, because rec_ and owner_ may be gone once the parent
    // has answered.
    const GmSkillDragPayload payload{rec_.skill, owner_, GM_SKILL_DRAG_KIND};
    FrNotifyParent(self, GM_SKENTRY_NOTIFY_SELECT, 0, 0);
    if (!FrExists(self)) return;
    // Starts at 0, so a question nobody answers means no drag. The parent writes its answer
    // through the pointer, and the group passes that same pointer on to its own parent.
    uint32_t may = 0;
    FrNotifyParent(self, GM_SKENTRY_NOTIFY_MAY_DRAG, reinterpret_cast<uintptr_t>(&may), 0);
    if (!may || !FrExists(self)) return;
    // The default size stands unless a handler writes another one through the pointer.
    Vec2 size{GM_SKCARD_DRAG_SIDE, GM_SKCARD_DRAG_SIDE};
    FrNotifyParent(self, GM_SKENTRY_NOTIFY_DRAG_SIZE, reinterpret_cast<uintptr_t>(&size), 0);
    if (!FrExists(self)) return;
    // The cursor picture is held at its centre, half its size in each direction. It is closed by
    // GmCtlSkListEntryProc when the drag ends.
    const FrId cursor = FrOpenCursorFrame(0, GmCtlSkImageProc, 0, size, Vec2{size.x / 2, size.y / 2});
    FrSendMsg(cursor, GM_SKIMG_SKILL, payload.skill, 0);
    FrBeginDrag(self, rec->value, 0, GM_SKILL_DRAG_KIND, &payload, sizeof payload);
  }

  // Icons ask for a fixed square and a row takes the width it is offered at a fixed height.
  // Without a form the entry asks for no space.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    switch (form_) {
      case 0: *rec->answer = kGmSkEntryLarge; break;
      case 1: *rec->answer = kGmSkEntrySmall; break;
      case 2: *rec->answer = Vec2{rec->availWidth, kGmSkEntryRowHeight}; break;
      default: *rec->answer = Vec2{0, 0}; break;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect rect{0, 0, size[0], size[1]};
    if (form_ <= 1) {
      // Two units go from each edge, so an 84 square entry gives an 80 square icon and a 44 square
      // one gives 40.
      FrInsetRect(GM_SKLIST_TOP | GM_SKLIST_BOTTOM | GM_SKLIST_LEFT | GM_SKLIST_RIGHT, &rect, 2);
      FrPlaceInRect(Child(GM_SKENTRY_CHILD_ICON), kFill, &rect, nullptr);
      return;
    }
    if (form_ != 2) return;
    // From here each placement takes its width off the rectangle and the next works in the rest,
    // so the order of the calls decides the order across the row.
    FrInsetRect(GM_SKLIST_TOP, &rect, 1);
    FrPlaceInRect(Child(GM_SKENTRY_CHILD_HIGHLIGHT), kFill, &rect, nullptr);
    FrInsetRect(GM_SKLIST_LEFT, &rect, 1);
    // A row 26 high loses 1 at the top, which leaves 25 and an icon with a side of 23. The lower
    // bound keeps a very low row from giving a negative side.
    const float side = std::max(0.0f, rect.y1 - rect.y0 - 2);
    FrSizeSpec square{1 | 8, side, side, 0, 0, 0, 0};
    FrPlaceInRect(Child(GM_SKENTRY_CHILD_ICON), FR_PLACE_USE_X | GM_SKLIST_LEFT | FR_PLACE_CENTRE, &rect, &square);
    FrInsetRect(GM_SKLIST_RIGHT, &rect, 2);
    // A tag child exists only when BuildChildren made it in place of the statistics, so its
    // presence picks the arrangement.
    if (const FrId tag = Child(GM_SKENTRY_CHILD_TAG)) {
      FrInsetRect(GM_SKLIST_BOTTOM, &rect, 8);
      FrPlaceInRect(tag, FR_PLACE_USE_X | GM_SKLIST_BOTTOM | GM_SKLIST_RIGHT, &rect, nullptr);
    } else {
      FrSizeSpec width{1, kGmSkEntryStatWidth, 0, 0, 0, 0, 0};
      // Columns are filled from the right edge inwards: recharge outermost, then time, cost and
      // extra. A missing statistic still gives up its 35 units, so the columns line up from row to
      // row. In a row 300 wide, 274 remain after the icon and insets, and the four columns leave
      // 134 for the name before its own margins.
      for (int32_t child : {GM_SKENTRY_CHILD_RECHARGE, GM_SKENTRY_CHILD_TIME, GM_SKENTRY_CHILD_COST,
                            GM_SKENTRY_CHILD_EXTRA}) {
        if (const FrId stat = Child(child))
          FrPlaceInRect(stat, FR_PLACE_USE_X | GM_SKLIST_RIGHT | FR_PLACE_CENTRE, &rect, &width);
        else
          FrInsetRect(GM_SKLIST_RIGHT, &rect, kGmSkEntryStatWidth);
      }
    }
    FrInsetRect(GM_SKLIST_LEFT, &rect, 3);
    FrInsetRect(GM_SKLIST_RIGHT, &rect, 5);
    FrInsetRect(GM_SKLIST_BOTTOM, &rect, 8);
    FrPlaceInRect(Child(GM_SKENTRY_CHILD_NAME), FR_PLACE_USE_X | GM_SKLIST_BOTTOM | GM_SKLIST_LEFT, &rect, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case GM_SKENTRY_DESELECTED: ShowSelected(0); break;
      case GM_SKENTRY_SELECTED:
        // An entry made with this style never shows itself selected, but the deselect message is
        // still obeyed.
        if (!FrTestStyle(frameId, GM_SKLIST_STYLE_NO_CARD)) ShowSelected(1);
        break;
      // Replaces the caller's array with a copy, which stays good whatever later happens to the
      // entry.
      case GM_SKENTRY_NAME: {
        auto* out = reinterpret_cast<Array<wchar>*>(r);
        EDASSERT(out);
        out->SetCount(0);
        for (uint32_t i = 0; i < name_.Count(); ++i) out->Add(name_[i]);
        break;
      }
      // Lends the entry's own text without copying. The pointer holds only until the next decode
      // refills name_ or the entry is destroyed, so callers must not keep it. Before the first
      // decode it is an empty string.
      case GM_SKENTRY_NAME_VIEW:
        EDASSERT(r);
        *reinterpret_cast<const wchar**>(r) = name_.Count() ? name_.Data() : u"";
        break;
      case GM_SKENTRY_RECORD:
        EDASSERT(r);
        *reinterpret_cast<GmSkListRecord*>(r) = rec_;
        break;
      case GM_SKENTRY_OWNER:
        owner_ = uint32_t(p);
        // The tip record carries the owner, so the tip is made anew.
        SetTooltip();
        break;
      case GM_SKENTRY_FORM: SetForm(uint32_t(p)); break;
      default: break;
    }
    return 0;
  }

 private:
  FrId Child(int32_t child) const { return FrGetChild(frameId, child); }
  bool Tagged() const { return (rec_.flags & (GM_SKLIST_F_TAG_A | GM_SKLIST_F_TAG_B)) != 0; }
  // Tag A wins when both flags are set. Without either flag this still returns the text of tag B,
  // so callers test Tagged first.
  uint32_t TagText() const { return (rec_.flags & GM_SKLIST_F_TAG_A) ? kGmSkEntryTagTextA : kGmSkEntryTagTextB; }

  void SetTooltip() {
    if (owner_) {
      const GmTipSkillRec tip{rec_.skill, 0, 0, owner_, 0};
      FrSetTooltip(frameId, 0, GmTipSkillProc, &tip, sizeof tip);
    } else {
      const GmTipSkillRec tip{rec_.skill, 0, 1, 0, 0};
      FrSetTooltip(frameId, 0, GmTipSkillProc, &tip, sizeof tip);
    }
  }

  void ShowSelected(uint32_t on) {
    if (form_ <= 1)
      FrSendMsg(Child(GM_SKENTRY_CHILD_ICON), GM_SKIMG_PICTURE14, on, 0);
    else if (form_ == 2)
      FrSendMsg(Child(GM_SKENTRY_CHILD_HIGHLIGHT), GM_SELECTION_SELECT, on, 0);
  }

  // Called both when the name is decoded and when a row is built, so whichever happens last shows
  // the text. It does nothing while the name child or the name itself is missing.
  void ShowName() {
    const FrId text = Child(GM_SKENTRY_CHILD_NAME);
    if (!text || !name_.Count()) return;
    // A tagged row that is not dimmed carries the tag inside its name text; a dimmed one has a
    // separate tag child instead.
    if (Tagged() && !(rec_.flags & GM_SKLIST_F_DIMMED))
      CtlTextSetText(text, TextFormatId(kGmSkEntryTaggedName, 7, name_.Data(), 11, TextFromId(TagText()), 0));
    else
      CtlTextSetText(text, TextFormatId(TextIdLiteral, 7, name_.Data(), 0));
  }

  void SetForm(uint32_t form) {
    EDASSERTMSG(form < kGmSkEntryForms, "GmCtlSkListEntry: a form above 3");
    // Repeating the current form keeps the children, so nothing is rebuilt or laid out again.
    if (form == form_) return;
    // Set before the children are built, since BuildChildren chooses them by form_.
    form_ = form;
    FrDestroyChildren(frameId);
    if (form <= 2) BuildChildren();
    if (form <= 1)
      FrSetTooltipPlacement(frameId, 12, 3, Vec2{0, 0});
    else if (form == 2)
      PlaceRowTooltip();
    FrRequestLayout(frameId);
  }

  void BuildChildren() {
    const ConstSkillRec* skill = ConstGetSkill(rec_.skill);
    if (form_ == 2) {
      const FrId highlight = FrCreate(frameId, 0, GM_SKENTRY_CHILD_HIGHLIGHT, GmCtlSelectionProc, 0, nullptr);
      FrSetLayer(highlight, -1);
    }
    const FrId icon = FrCreate(frameId, 0, GM_SKENTRY_CHILD_ICON, GmCtlSkImageProc, 0, nullptr);
    FrSetMouseMask(icon, 0, ~0u);
    if (form_ == 2) {
      const FrId name = FrCreate(frameId, kGmSkEntryNameStyle, GM_SKENTRY_CHILD_NAME, CtlTextProc, 0, nullptr);
      FrSetTextStyle(name, 0);
      // Purple is tested first, so a skill with both flags is purple; one with neither keeps the
      // text's own colour.
      if (skill->flags & kGmSkEntryFlagPurple)
        CtlTextMlSetColor(name, kGmSkEntryPurple);
      else if (skill->flags & kGmSkEntryFlagElite)
        CtlTextMlSetColor(name, kGmSkEntryGold);
      if (Tagged() && (rec_.flags & GM_SKLIST_F_DIMMED)) {
        const FrId tag = FrCreate(frameId, kGmSkEntryTagStyle, GM_SKENTRY_CHILD_TAG, CtlTextProc, 0, nullptr);
        FrSetTextStyle(tag, kGmSkEntryTagTextStyle);
        CtlTextSetText(tag, TextFromId(TagText()));
      } else {
        // A slot without a statistic creates no child, and OnLayout leaves its column empty.
        const GmSkStatSlots slots = GmSkStatSlotsOf(GmSkStatFactsOf(rec_.skill));
        AddStat(GM_SKENTRY_CHILD_COST, slots.cost);
        AddStat(GM_SKENTRY_CHILD_TIME, slots.time);
        AddStat(GM_SKENTRY_CHILD_RECHARGE, slots.recharge);
        AddStat(GM_SKENTRY_CHILD_EXTRA, slots.extra);
      }
      ShowName();
    }
    FrSendMsg(icon, GM_SKIMG_HALF, GmSkIsAvailable(rec_.skill) ? 0 : 1, 0);
    FrSendMsg(icon, GM_SKIMG_DIMMED, (rec_.flags & GM_SKLIST_F_DIMMED) ? 1 : 0, 0);
    FrSendMsg(icon, GM_SKIMG_SKILL, rec_.skill, 0);
  }

  // The record lives only until this call returns, so the new frame must take what it needs from
  // it during creation.
  void AddStat(int32_t child, uint32_t kind) {
    if (kind == GM_SKSTAT_NONE) return;
    const GmSkStatRec rec{rec_.skill, kind};
    FrCreate(frameId, kGmSkEntryStatStyle, child, GmCtlSkStatProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  }

  // A row's tip opens to the left when the row's centre lies in the right half of the screen.
  void PlaceRowTooltip() {
    Vec2 size{0, 0};
    FrGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    const Vec2 centre = FrMapPoint(frameId, Vec2{size.x / 2, size.y / 2}, 0);
    // On a screen 1600 wide a centre at 900 takes the first placement, while one at exactly 800
    // takes the second.
    if (centre.x > FrGetScreenSize().x / 2)
      FrSetTooltipPlacement(frameId, 3, 12, Vec2{0, 0});
    else
      FrSetTooltipPlacement(frameId, 5, 10, Vec2{0, 0});
  }

  GmSkListRecord rec_{};
  uint32_t owner_ = 0;
  // Starting at 3 lets the first message with form 0, 1 or 2 pass the equality test in SetForm and
  // build the children.
  uint32_t form_ = 3;
  bool attached_ = false;
  Array<wchar> name_;
};

}  // namespace

uint32_t GmCtlSkListEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // Closes the cursor frame opened in OnButtonDown, before the instance sees the message.
  if (msg->message == FR_MSG_DRAG_END) FrCloseCursorFrame();
  return UiCtlInstanceProc<GmSkEntry>(msg, p1, p2);
}
