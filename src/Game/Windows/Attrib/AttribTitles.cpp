// The attributes window's titles page: a sorted list with a row per title the
// player has: its current tier, a bar towards the next tier, and a check
// button that makes the title the one shown with the player's name.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Attrib/AttribApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>

namespace {

// Lists the player's titles in sorted rows and lets one of them be chosen for display. A row's
// child id is its title id, and its texts and bar are read afresh from the character client, so a
// row stores no title data beyond the id. When a title changes, its row redraws and then notifies
// the page, which moves the row and sends out the positions again. The page handles the same event
// itself only to add a title that has no row yet. Ticking a box sends a request, and Refresh sets
// the box from client data.
constexpr uint32_t kAttribTitlesViewStyle = 0x20080, kAttribTitleRowStyle = 0;
constexpr uint32_t kAttribTRowPartStyle = 0x300, kAttribTRowTierStyle = 0x80300;
constexpr uint32_t kAttribTRowBarType = 6;
constexpr float kAttribTRowSeparatorOpacity = 0.5f;
constexpr uint32_t kAttribTRowTipFrame = 10, kAttribTRowTipAnchor = 3;
constexpr float kAttribTRowTipOffset = 32;
constexpr uint32_t kAttribTitlesNotifyRow = 6;
constexpr uint32_t kAttribTitleTextNone = 3, kAttribTitleTextNumber = 4, kAttribTitleTextBreak = 7;
constexpr uint32_t kAttribTitlePerMille = 1000;
constexpr uint32_t kAttribTitleConstCount = 48;
// The check button's messages: click, set checked quietly, checked.
constexpr uint32_t kAttribBtnClick = 70, kAttribBtnSetChecked = 71, kAttribBtnChecked = 72;

uint32_t AttribTitleRank(uint32_t tier) {
  uint32_t flags = 0, value = 0;
  ChCliGetTitleRankValues(tier, &flags, &value);
  return value;
}

// A tier's name; null when the rank table has none for it.
const wchar* AttribTierName(uint32_t tier) {
  if (tier >= ChCliGetTitleRankCount()) return nullptr;
  const wchar* name = ChCliGetEntryText(tier, 0, 0);
  return name && *name ? TextEncodedOrLiteral(name) : nullptr;
}

// A text of the title's entry (server data): null until the entry is written.
const wchar* AttribTitleEntryText(uint32_t title, bool tooltip) {
  if (!ChCliGetTitleValue(title)) return nullptr;  // not a title the client lists
  const wchar* text = tooltip ? ChCliGetTitleText2(title) : ChCliGetTitleText1(title);
  // Only encoded text gets through, because callers may use the result as a format; null makes
  // them fall back to a text of their own.
  return text && *text && TextIsEncoded(text) ? text : nullptr;
}

uint32_t AttribOwnDisplayedTier() {
  const uint32_t own = MsCliGetPlayerNumber();
  // With no player number the answer is all ones rather than 0, so a title at tier 0 is not ticked
  // by mistake.
  return own ? ChCliGetPlayerTitle(own) : ~0u;
}

int AttribTitleRowAfter(FrId a, FrId b) {
  return AttribTitleAfter(AttribTitleOf(uint32_t(FrGetChildId(a))), AttribTitleOf(uint32_t(FrGetChildId(b)))) ? 1 : 0;
}

FrId AttribTitleList(FrId page) {
  const FrId view = FrGetChild(page, 0);
  return view ? CtlViewGetContent(view) : 0;
}

class AttribTitles : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const CtlViewContentRec content{0, CtlFrameListProc, 0};
    const FrId view =
        FrCreate(frameId, kAttribTitlesViewStyle, 0, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
    FrAddHandler(view, UiCtlPanelBackgroundProc, 0);
    const FrId list = CtlViewGetContent(view);
    // The comparison is in place before the first row is added, and positions are sent once after
    // the last, when both ends of the list are known.
    CtlSendMsg84(list, reinterpret_cast<uintptr_t>(&AttribTitleRowAfter));
    uint32_t cursor = 0;
    for (int32_t title = ChCliNextTitle(&cursor); title >= 0; title = ChCliNextTitle(&cursor))
      CtlFrameListAddFrame(list, kAttribTitleRowStyle, title, AttribTitleRowProc, uint32_t(title));
    AttribListSendPositions(list);
    FrListen(frameId, GameEvtCharTitleChanged::kNumber);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (const FrId view = FrGetChild(frameId, 0)) FrSetRect(view, Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  // A row's title changed: back into its place in the order.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    // The list wraps the row's notification in its own: the outer p1 points to the inner record,
    // whose childId is the title to move.
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (item->code != kAttribTitlesNotifyRow) return;
    const FrId list = AttribTitleList(frameId);
    CtlSendMsg81(list, uintptr_t(item->childId));
    AttribListSendPositions(list);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message != GameEvtCharTitleChanged::kNumber) return 0;
    const uint32_t title = GameEvtValueOf<GameEvtCharTitleChanged>(p);
    const FrId list = AttribTitleList(frameId);
    // A title that already has a row is left to that row, which listens for the same event; one
    // the client gives no value for gets no row.
    if (!list || CtlFrameListGetItem(list, int32_t(title)) || !ChCliGetTitleValue(title)) return 0;
    CtlFrameListAddFrame(list, kAttribTitleRowStyle, int32_t(title), AttribTitleRowProc, title);
    AttribListSendPositions(list);
    return 0;
  }
};

class AttribTitleTipSource : public UiTipSource {
 public:
  explicit AttribTitleTipSource(uint32_t title) : title_(title) {}
  const wchar* GetText() override { return AttribTitleTipText(title_); }
  bool Affects(const FrMsgRec* msg, uintptr_t p1, uintptr_t) override {
    return msg->message == GameEvtCharTitleChanged::kNumber && GameEvtValueOf<GameEvtCharTitleChanged>(p1) == title_;
  }
  void GetBroadcasts(Array<uint32_t>* out) override { out->Add(GameEvtCharTitleChanged::kNumber); }

 private:
  uint32_t title_;
};

UiTipSource* AttribTitleMakeTip(const UiTipProvider* provider) {
  return new AttribTitleTipSource(uint32_t(provider->argument));
}

class AttribTitleRow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    title_ = uint32_t(CtlCreationDatum(p));
    FrCreate(frameId, ATTRIB_TROW_CHECK_STYLE, ATTRIB_TROW_CHILD_CHECK, UiCtlBtnProc, 0, nullptr);
    const FrId bar = FrCreate(frameId, kAttribTRowPartStyle, ATTRIB_TROW_CHILD_BAR, UiCtlValueBarProc, 0, nullptr);
    CtlSendMsg(bar, 84, kAttribTRowBarType);
    FrCreate(frameId, kAttribTRowTierStyle, ATTRIB_TROW_CHILD_TIER, CtlTextProc, 0, nullptr);
    // A new row counts as neither first nor last, matching position_ at 0, so it starts with a
    // separator; a later position message removes it from the last row.
    Separator(true);
    const UiTipProvider tip{AttribTitleMakeTip, title_};
    FrSetTooltip(frameId, 0, UiTipDynamicProc, &tip, sizeof tip);
    FrSetTooltipPlacement(frameId, kAttribTRowTipFrame, kAttribTRowTipAnchor, Vec2{kAttribTRowTipOffset, 0});
    Refresh();
    FrListen(frameId, GameEvtCharPlayerValue::kNumber);
    FrListen(frameId, GameEvtCharTitleChanged::kNumber);
  }

  // A left press anywhere on the row clicks its check button.
  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (!mouse || mouse->value != FrButtonLeft || !mouse->inside) return;
    const FrId check = FrGetChild(frameId, ATTRIB_TROW_CHILD_CHECK);
    // Pressing the row obeys the same limits as the button, so a title whose check is hidden or
    // disabled cannot be chosen this way.
    if (check && FrIsVisible(check) && FrIsEnabled(check)) FrSendMsg(check, kAttribBtnClick, 0, 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != ATTRIB_TROW_CHILD_CHECK || n->code != FR_NOTIFY_FIRST_PROGRAM) return;
    uint32_t checked = 0;
    FrSendMsg(FrGetChild(frameId, ATTRIB_TROW_CHILD_CHECK), kAttribBtnChecked, 0, reinterpret_cast<uintptr_t>(&checked));
    // The request carries the title only when ticking; clearing names none. The shown state is set
    // again by Refresh when an event for the player's own values arrives.
    if (checked) ChCliSendMsg94(title_);
    else ChCliSendMsg95();
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    Walk(&r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // The height starts at the unlimited value whatever was offered, because the walk uses it up
    // from y1: with 10000 as the start and 9960 left at the end, the row needs 40.
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED, CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    Walk(&r, &used);
    *rec->answer = Vec2{used.x, CTL_LAYOUT_UNLIMITED - r.y1};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case ATTRIB_ROW_MSG_POSITION: {
        const uint32_t flags = uint32_t(p) & (ATTRIB_ROW_FIRST | ATTRIB_ROW_LAST);
        // The exclusive or leaves just the bits that differ. Going from last to both first and
        // last changes only the first bit: the separator stays as it is, and a layout is requested
        // because the top gap goes.
        const uint32_t changed = flags ^ position_;
        position_ = flags;
        if (changed & ATTRIB_ROW_LAST) Separator(!(flags & ATTRIB_ROW_LAST));
        if (changed) FrRequestLayout(frameId);
        return 0;
      }
      case GameEvtCharPlayerValue::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharPlayerValue>(p);
        if (rec && rec->player == MsCliGetPlayerNumber()) Refresh();
        return 0;
      }
      case GameEvtCharTitleChanged::kNumber:
        if (GameEvtValueOf<GameEvtCharTitleChanged>(p) != title_) return 0;
        Refresh();
        FrNotifyParent(frameId, kAttribTitlesNotifyRow, title_, 0);
        return 0;
      default:
        return 0;
    }
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }

  void Separator(bool wanted) {
    const FrId separator = Kid(ATTRIB_TROW_CHILD_SEPARATOR);
    if (wanted == (separator != 0)) return;
    if (separator) {
      FrDestroy(separator);
      return;
    }
    const FrId made =
        FrCreate(frameId, kAttribTRowPartStyle, ATTRIB_TROW_CHILD_SEPARATOR, UiCtlSeparatorProc, 0, nullptr);
    FrSetOpacity(made, kAttribTRowSeparatorOpacity);
  }

  void Refresh() {
    const AttribTitle t = AttribTitleOf(title_);
    if (const FrId check = Kid(ATTRIB_TROW_CHILD_CHECK)) {
      // The shown title is recognised by its tier, not its id. The quiet message is used because a
      // click would return through OnChildNotify and send a new request.
      FrSendMsg(check, kAttribBtnSetChecked, AttribOwnDisplayedTier() == t.tier ? 1 : 0, 0);
      // With a lowest tier of 3, tier 2 hides and disables the check and tier 3 allows it.
      const bool allowed = t.tier >= t.lowest;
      FrShow(check, allowed);
      FrEnable(check, allowed);
    }
    if (const FrId bar = Kid(ATTRIB_TROW_CHILD_BAR)) {
      const AttribTitleProgress progress = AttribTitleProgressOf(t);
      CtlSendMsg(bar, 74, progress.maximum);
      CtlSendMsg(bar, 72, progress.value);
      CtlSendMsg(bar, 76, reinterpret_cast<uintptr_t>(AttribTitleLabel(title_)));
    }
    if (const FrId tier = Kid(ATTRIB_TROW_CHILD_TIER)) CtlTextSetText(tier, AttribTitleTierText(title_));
  }

  // Unless first, a gap above; the check button at the left, the tier text and
  // the bar beside it; unless last, a gap and the separator across the row.
  void Walk(FrRect* r, Vec2* used) {
    // The same walk measures when used is given and places otherwise, so the two cannot drift
    // apart; absent children, such as the last row's separator, are skipped.
    auto place = [&](FrId f, uint32_t flags) {
      if (!f) return;
      if (used) FrMeasureInRect(f, flags, r, used, nullptr);
      else FrPlaceInRect(f, flags, r, nullptr);
    };
    if (!(position_ & ATTRIB_ROW_FIRST)) FrInsetRect(FR_PLACE_MAX_Y, r, ATTRIB_ROW_GAP);
    // The left edge is kept because placing the check button narrows the rectangle, and the
    // separator below needs the full width again.
    const float left = r->x0;
    place(Kid(ATTRIB_TROW_CHILD_CHECK), 0x94);
    place(Kid(ATTRIB_TROW_CHILD_TIER), 0x114);
    place(Kid(ATTRIB_TROW_CHILD_BAR), 0x130);
    r->x0 = left;
    if (position_ & ATTRIB_ROW_LAST) return;
    FrInsetRect(FR_PLACE_MAX_Y, r, ATTRIB_ROW_GAP);
    place(Kid(ATTRIB_TROW_CHILD_SEPARATOR), 0x130);
  }

  uint32_t title_ = 0;
  uint32_t position_ = 0;
};

}  // namespace

AttribTitle AttribTitleOf(uint32_t title) {
  AttribTitle t{};
  // The order of this table is the client's word order, word 0 being flags and word 6 lowest; a
  // new field needs both an entry here and a larger loop bound.
  uint32_t* fields[] = {&t.flags, &t.points, &t.tier, &t.start, &t.nextTier, &t.nextPoints, &t.lowest};
  for (uint32_t w = 0; w < 7; ++w) *fields[w] = ChCliGetTitleWord(title, w);
  t.rank = AttribTitleRank(t.tier);
  return t;
}

AttribTitleProgress AttribTitleProgressOf(const AttribTitle& t) {
  // Tested first, so such a title ignores its tier bounds even at the top: 1250 points show as
  // 1000 of 1000.
  if (t.flags & ATTRIB_TITLE_PER_MILLE) return {std::min(t.points, kAttribTitlePerMille), kAttribTitlePerMille};
  if (t.nextPoints == ATTRIB_TITLE_TOP) return {1, 1};
  // Points from the server below the tier's start, or a goal at or below it,
  // show an empty bar rather than a wrapped-round one.
  const uint32_t maximum = t.nextPoints > t.start ? t.nextPoints - t.start : 0;
  // With a start of 100 and a goal of 300, 150 points give 50 of 200, 400 give 200 of 200, and 80
  // give 0 of 200.
  const uint32_t value = t.points > t.start ? std::min(t.points - t.start, maximum) : 0;
  return {value, maximum};
}

bool AttribTitleAfter(const AttribTitle& a, const AttribTitle& b) {
  const bool topA = a.nextPoints == ATTRIB_TITLE_TOP, topB = b.nextPoints == ATTRIB_TITLE_TOP;
  // When only one of the two is at the top, that one comes first.
  if (topA != topB) return topB;
  // Ranked titles without the per-mille flag form group 0 and come before the flagged ones and
  // those of rank 0.
  auto group = [](const AttribTitle& t) { return t.rank == 0 ? 2u : (t.flags & ATTRIB_TITLE_PER_MILLE); };
  if (group(a) != group(b)) return group(a) > group(b);
  if (a.rank != b.rank) return a.rank < b.rank;
  const AttribTitleProgress pa = AttribTitleProgressOf(a), pb = AttribTitleProgressOf(b);
  // Fractions compared crosswise: no division, and an empty range counts as 0.
  const uint64_t fa = uint64_t(pa.value) * (pb.maximum ? pb.maximum : 1) * (pa.maximum ? 1 : 0);
  // For 50 of 200 against 30 of 100 the products are 5000 and 6000, so the first title goes after.
  // Widening to 64 bits keeps the product of two 32-bit values from wrapping.
  const uint64_t fb = uint64_t(pb.value) * (pa.maximum ? pa.maximum : 1) * (pb.maximum ? 1 : 0);
  if (fa != fb) return fa < fb;
  return true;
}

const wchar* AttribTitleLabel(uint32_t title) {
  const AttribTitle t = AttribTitleOf(title);
  // At the top the goal shown is the tier's start, as nextPoints is then only a marker: 1200
  // points in a tier from 1000 show 1200 and 1000.
  const wchar* progress =
      (t.flags & ATTRIB_TITLE_GOAL_LABEL) && !(t.flags & ATTRIB_TITLE_PER_MILLE)
          ? TextFormatId(ATTRIB_TEXT_TITLE_GOAL, 1, t.points, 2, t.nextPoints == ATTRIB_TITLE_TOP ? t.start : t.nextPoints, 0)
          : TextFormatId(kAttribTitleTextNumber, 1, t.points, 0);
  const wchar* label = AttribTitleEntryText(title, false);
  return label ? TextFormatIdV(label, 10, progress, 0) : progress;
}

const wchar* AttribTitleTierText(uint32_t title) {
  const AttribTitle t = AttribTitleOf(title);
  if (t.rank) {
    const wchar* name = AttribTierName(t.tier);
    return name ? name : TextFromId(kAttribTitleTextNone);
  }
  // The bound keeps an id past the constant table from indexing it; such a title gets the
  // placeholder.
  const uint32_t nameId = title < kAttribTitleConstCount ? ConstGetTitle(title)->nameId : kAttribTitleTextNone;
  return TextFormatId(ATTRIB_TEXT_TITLE_NO_TIER, 10, TextFromId(nameId), 0);
}

const wchar* AttribTitleTipText(uint32_t title) {
  const AttribTitle t = AttribTitleOf(title);
  const wchar* tooltip = AttribTitleEntryText(title, true);
  if (t.nextPoints == ATTRIB_TITLE_TOP) {
    const wchar* name = AttribTierName(t.tier);
    return TextFormatId(ATTRIB_TEXT_TITLE_TOP_TIP, 10, name ? name : TextFromId(kAttribTitleTextNone), 11,
                        tooltip ? tooltip : TextFromId(kAttribTitleTextNone), 0);
  }
  const wchar* next = AttribTierName(t.nextTier);
  if (!next) {
    // The tier tables are the server's: a missing name shows a placeholder.
    LogMsg(2, "AttribTitles: title %u has no name for its next tier %u", title, t.nextTier);
    next = TextFromId(kAttribTitleTextNone);
  }
  const wchar* points = TextFormatId(kAttribTitleTextNumber, 1, t.nextPoints, 0);
  // As a format the tooltip takes the next tier's name as argument 10 and its points as 11;
  // without a tooltip the name stands alone.
  const wchar* text = tooltip ? TextFormatIdV(tooltip, 10, next, 11, points, 0) : next;
  // A tier below the lowest is also what makes Refresh hide the check button, so the tip names the
  // tier that would allow it; with a start of 0 the line is left out.
  if (t.start > 0 && t.tier < t.lowest) {
    const wchar* lowest = AttribTierName(t.lowest);
    text = TextAppendId(text, kAttribTitleTextBreak);
    text = TextAppendIdFormat(text, ATTRIB_TEXT_TITLE_LOWEST, 10, lowest ? lowest : TextFromId(kAttribTitleTextNone), 0);
  }
  return text;
}

uint32_t AttribTitlesProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribTitles>(msg, p1, p2);
}
uint32_t AttribTitleRowProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<AttribTitleRow>(msg, p1, p2);
}
