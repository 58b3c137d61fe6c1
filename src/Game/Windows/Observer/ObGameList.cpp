// The match browser's list: collapsible categories of observable matches,
// each match an entry, and a card that shows the selected match.
//
// The mission client replaces its match records whenever the server sends a
// new list, so no frame keeps a record: entries and the card hold the match
// id and look it up when they need it. A match the client no longer knows
// is shown as none (logged), never dereferenced.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Observer/ObObserverApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlMissionImageApi.h"
#include "Ui/UiTabardApi.h"

#include <string>

namespace {

// Builds a tree of frames: ObGameList owns a view whose content list holds one ObGameCategory per
// category number, each category holds ObGameEntry frames keyed by match id, and a single
// ObGameCard shows the selection. Commands travel down as control messages, while clicks travel up
// as notifications, each level unwrapping the record of the one below. Selection changes meet in
// ObGameList::Select, which keeps the two list levels and the card in step and tells the parent
// when asked. A category's open state is kept in a preference, not in the list.
constexpr uint32_t kOlViewStyle = 0x20000, kOlCategoryListStyle = 0x300, kOlHeaderStyle = 0x300;
constexpr uint32_t kOlCardStyle = 0x300;
constexpr uint32_t kOlPlaceCardMeasure = 0x21, kOlPlaceCard = 0x121, kOlPlaceFill = 0x60, kOlPlaceStrip = 0x130;
// SetOpen is a message sent to the header; the other two are codes the header notifies with.
// SetOpen shares the number 72 with kOlFrameListRemove, so the receiving control decides what it
// means.
constexpr uint32_t kOlHeaderSetOpen = 72, kOlHeaderToggled = 6, kOlHeaderResort = 7;
constexpr uint32_t kOlFrameListRemove = 72, kOlFrameListResort = 81, kOlFrameListCompare = 84;
constexpr uint32_t kOlTextStyleFlags = 75, kOlTextStyleFlagValue = 64;
constexpr uint32_t kOlEventTextStyle = 7, kOlCardNameStyle = 8, kOlCardMissionStyle = 7;
constexpr uint32_t kOlLineStyle = 0xa0000, kOlTitleStyle = 0x20000, kOlVersusStyle = 0xa4000;
constexpr uint32_t kOlLastEventCode = 24;
constexpr uint32_t kOlMsPerMinute = 60000;
// Inclusive bound: map 876 is still looked up in the mission table, 877 is not.
constexpr uint32_t kOlLastMap = 876;
constexpr float kOlCardHeight = 104;
constexpr FrImgListFile kOlEntryIcons{PixelFormat(19), 7, 18, 24, 24, 256, 128, OB_ENTRY_ICON_FILE, 31};

// One image list shared by the entry frames. It may be null, so an entry tests it before creating
// its icon.
HFrameImageList s_obEntryIcons;

// Gives the answer both ways, as the return value and through r, so a sender that passes no
// address can still read it.
uint32_t ObListAnswer(uintptr_t r, uint32_t value) {
  if (r) *reinterpret_cast<uint32_t*>(r) = value;
  return value;
}

// Id 0 means "no match" and gives null silently; only a nonzero id the client can't find is
// logged. The result is for immediate use and must not be stored.
const MsCliObserverMatch* ObListMatch(uint32_t id, const char* who) {
  const MsCliObserverMatch* m = id ? MsCliObsFindMatch(id) : nullptr;
  if (id && !m) LogMsg(2, "%s: match %u is no longer listed", who, id);
  return m;
}

// Calls f with each item and its child id. The callback may remove the item it is given, which
// CLEAR and ObGameList::Remove rely on.
template <typename F>
void ObListEach(FrId list, F&& f) {
  int32_t id = 0;
  FrId next = 0;
  for (FrId item = CtlFrameListStep(list, CTL_FLIST_FIRST, 0, &id); item; item = next) {
    const int32_t current = id;
    // Step on before calling f: once f has removed the item there would be nothing to step from.
    // The step overwrites id, hence the copy in current.
    next = CtlFrameListStep(list, CTL_FLIST_NEXT, current, &id);
    f(item, current);
  }
}

// An available size of 0 means no limit on that axis, so it must not be measured as a zero-wide or
// zero-high room.
FrRect ObListRoom(const FrPreferredSizeRec* rec) {
  return FrRect{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
                rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
}

// Categories by number, entries by elapsed minutes (a gone match sorts first).
int CompareCategories(FrId a, FrId b) { return FrGetChildId(a) > FrGetChildId(b) ? 1 : 0; }
// Answers only "a goes after b", not a three-way result: 12 against 5 minutes gives 1, while 5
// against 12 and 5 against 5 both give 0. Child ids are match ids, so the records are looked up
// afresh on each call.
int CompareEntries(FrId a, FrId b) {
  const MsCliObserverMatch* ma = MsCliObsFindMatch(uint32_t(FrGetChildId(a)));
  const MsCliObserverMatch* mb = MsCliObsFindMatch(uint32_t(FrGetChildId(b)));
  const uint32_t ka = ma ? ObMatchOf(*ma).minutes : 0, kb = mb ? ObMatchOf(*mb).minutes : 0;
  return ka > kb ? 1 : 0;
}

// ---- Entry -----------------------------------------------------------------------------------
class ObGameEntry : public UiCtlInstance {
 public:
  // Handles the shared icon list on the class's first use and last release rather than per entry.
  // Both messages still go on to the next procedure.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE || msg->message == FR_MSG_CLASS_LAST_GONE)
      FrImgListForClass(msg, &s_obEntryIcons, kOlEntryIcons);
    return FrCallNextProc(msg, p1, p2);
  }

  // The creation datum is the match id itself, not a pointer. If the match is already gone, a view
  // with zeros stands in for it, so the entry is still built, with the "no title" text and no
  // event line.
  void OnAttach(uintptr_t p) override {
    const uint32_t id = uint32_t(CtlCreationDatum(p));
    const MsCliObserverMatch* m = ObListMatch(id, "ObGameEntry");
    const ObMatchView v = m ? ObMatchOf(*m) : ObMatchView{id, 0, 0, 0, 0, 0};
    // Codes 1 to 24 have an event line; 0 and 25 do not. The same flag picks the title style and
    // the form below, so the three agree.
    const bool event = v.eventCode >= 1 && v.eventCode <= kOlLastEventCode;
    if (event) {
      const FrId line = FrCreate(frameId, kOlLineStyle, OB_ENTRY_EVENT, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(ConstObserveEventText(v.eventCode))),
                                 u"TxtEvent");
      FrSetTextStyle(line, kOlEventTextStyle);
    }
    const FrId title = FrCreate(frameId, event ? kOlLineStyle : kOlTitleStyle, OB_ENTRY_TITLE, CtlTextProc,
                                reinterpret_cast<uintptr_t>(Title(m)), u"TxtTitle");
    FrSendMsg(title, kOlTextStyleFlags, kOlTextStyleFlagValue, 0);
    CtlSendMsg74(title, OB_COLOUR_PLAIN);
    const uint32_t cell = ObEntryIconCell(v.eventCode, v.map);
    if (cell != OB_ICON_NONE && s_obEntryIcons) {
      // The pair lives on this stack frame, so the icon control has to read it during FrCreate.
      CtlPairRec icon{reinterpret_cast<uintptr_t>(s_obEntryIcons), cell};
      FrCreate(frameId, 0, OB_ENTRY_ICON, CtlImageListProc, reinterpret_cast<uintptr_t>(&icon), u"Icon");
    }
    const FrId select = FrCreate(frameId, 0, OB_ENTRY_SELECT, GmCtlSelectionProc, 0, u"Select");
    FrSetLayer(select, -2);
    // Applied last, when the children the form arranges exist.
    FrApplyForm(frameId, event ? u"ObGameEntry-SpecialEvent" : u"ObGameEntry");
  }

  void OnButtonDown(uintptr_t p) override { CtlNotifyClickOrDouble(frameId, reinterpret_cast<const FrMouseMsgRec*>(p)); }
  void OnHover(uintptr_t p) override {
    if (const FrId sel = FrGetChild(frameId, OB_ENTRY_SELECT)) FrSendMsg(sel, GM_SELECTION_HIGHLIGHT, p, 0);
  }

  // 71 marks the entry selected and 70 clears it. Title colour and selection frame change
  // together; other messages are ignored.
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message != 70 && message != 71) return 0;
    const bool selected = message == 71;
    CtlSendMsg74(FrGetChild(frameId, OB_ENTRY_TITLE), selected ? OB_COLOUR_SELECTED : OB_COLOUR_PLAIN);
    if (const FrId sel = FrGetChild(frameId, OB_ENTRY_SELECT)) FrSendMsg(sel, GM_SELECTION_SELECT, selected ? 1 : 0, 0);
    return 0;
  }

 private:
  // Looks at teams[1] only when the count is 2. One team is paired with the "no team" text, and
  // any other count, such as 0 or 3, gives the "no title" text. The result may be a built text, so
  // pass it on at once instead of keeping it.
  static const wchar* Title(const MsCliObserverMatch* m) {
    if (!m) return TextFromId(OB_TEXT_NO_TITLE);
    const ObMatchView v = ObMatchOf(*m);
    const wchar* first = TextEncodedOrLiteral(m->teams[0].name);
    if (v.teams == 1) return TextFormatId(OB_TEXT_TITLE, 10, first, 11, TextFromId(OB_TEXT_NO_TEAM), 0);
    if (v.teams == 2) return TextFormatId(OB_TEXT_TITLE, 10, first, 11, TextEncodedOrLiteral(m->teams[1].name), 0);
    return TextFromId(OB_TEXT_NO_TITLE);
  }
};

// ---- Category --------------------------------------------------------------------------------
class ObGameCategory : public UiCtlInstance {
 public:
  // The record is a local of ObGameList::Add, so what is needed later is copied out here. Without
  // a record the category keeps its default number and an empty header.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const ObCategoryRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->header, "ObGameCategory: created without its record");
    if (rec) category_ = rec->category;
    // Built texts live for a frame: the header is kept as a copy.
    header_ = rec && rec->header ? rec->header : u"";
    const FrId header = FrCreate(frameId, kOlHeaderStyle, OB_CATEGORY_HEADER, UiCtlGroupHeaderProc,
                                 reinterpret_cast<uintptr_t>(header_.c_str()), u"Header");
    const FrId list = FrCreate(frameId, kOlCategoryListStyle, OB_CATEGORY_ENTRIES, CtlFrameListSelectProc, 0, u"Entries");
    CtlSendMsg84(list, reinterpret_cast<uintptr_t>(&CompareEntries));
    FrSetMouseMask(list, 0, ~0u);
    FrSetMouseMask(frameId, 0, ~0u);
    // The preference stores "closed", the reverse of open. A category without a preference (0)
    // starts open, and so does one whose preference is false.
    const uint32_t pref = ObCategoryPref(category_);
    const bool open = !pref || !PrGetBool(pref);
    // Header and list are set from the same value; otherwise the arrow state and the visible
    // entries could disagree until the next toggle.
    FrSendMsg(header, kOlHeaderSetOpen, open ? 1 : 0, 0);
    FrShow(list, open ? 1 : 0);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == OB_CATEGORY_HEADER) {
      if (n->code == kOlHeaderToggled) {
        // p1 is the new open state, so its inverse is stored: opening writes 0, closing writes 1.
        // This must match how OnAttach reads it.
        if (const uint32_t pref = ObCategoryPref(category_)) PrSetBool(pref, n->p1 ? 0 : 1);
        // Visibility changes before the layout request because OnLayout and OnPreferredSize leave
        // a hidden list out. The parent is told last, when the category is in its new state.
        FrShow(List(), n->p1 ? 1 : 0);
        FrRequestLayout(frameId);
        FrRefreshPlacement(frameId);
        FrNotifyParent(frameId, OB_CATEGORY_NOTIFY_TOGGLED, n->p1, 0);
      } else if (n->code == kOlHeaderResort && !n->p1) {
        FrNotifyParent(frameId, OB_CATEGORY_NOTIFY_RESORT, 0, 0);
      }
      return;
    }
    if (n->childId != OB_CATEGORY_ENTRIES) return;
    if (n->code == CTL_NOTIFY_FLIST_ITEM) {
      // The list wraps the entry's own notification: p1 points to an inner record whose childId is
      // the match id. Code 8 is passed up as a double click.
      const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
      if (item && item->code == 8) FrNotifyParent(frameId, OB_CATEGORY_NOTIFY_DOUBLE, uintptr_t(uint32_t(item->childId)), 0);
    } else if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
      // A parent's handler may destroy this category, so the frame id is kept in a local that can
      // be used without touching the object.
      const FrId self = frameId;
      // The outer list selects this category first (it deselects the others).
      FrNotifyParent(self, OB_CATEGORY_NOTIFY_SELECT, 0, 0);
      // The second notification goes out only if the frame survived the first. It carries the
      // match id, from which ObGameList updates its selection and the card.
      if (FrExists(self)) FrNotifyParent(self, OB_CATEGORY_NOTIFY_ENTRY, n->p1, 0);
    }
  }

  // Places the header first and the entries second in the same rectangle, so the order of the
  // calls is the order on screen. OnPreferredSize has to measure in this order too.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, OB_CATEGORY_HEADER), kOlPlaceStrip, &r, nullptr);
    if (FrIsVisible(List())) FrPlaceInRect(List(), kOlPlaceStrip, &r, nullptr);
  }

  // Mirrors OnLayout, gathering both strips in used. A closed category therefore asks for its
  // header's height only.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    FrRect r = ObListRoom(rec);
    Vec2 used{0, 0};
    FrMeasureInRect(FrGetChild(frameId, OB_CATEGORY_HEADER), kOlPlaceStrip, &r, &used, nullptr);
    if (FrIsVisible(List())) FrMeasureInRect(List(), kOlPlaceStrip, &r, &used, nullptr);
    *rec->answer = used;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case OB_CATEGORY_MSG_DESELECT: CtlSendMsg86(List()); return 0;
      case OB_CATEGORY_MSG_ADD: {
        const uint32_t id = uint32_t(p);
        // Id 0 and a match already listed are ignored, so adding the same match twice leaves one
        // entry.
        if (!id || CtlFrameListGetItem(List(), int32_t(id))) return 0;
        // The match id serves as both child id and creation datum; lookup, removal, sorting and
        // selection in this list depend on that.
        CtlFrameListAddFrame(List(), 0, int32_t(id), ObGameEntryProc, id);
        return 0;
      }
      case OB_CATEGORY_MSG_COLLECT: {
        auto* ids = reinterpret_cast<Array<uint32_t>*>(r);
        const bool open = FrIsVisible(List()) != 0;
        // Visibility of the entry list is what counts as open. With OB_COLLECT_CLOSED an open
        // category adds nothing, with OB_COLLECT_OPEN a closed one adds nothing, and other values
        // of p collect from both. Ids are appended, so one array can gather several categories.
        if (!ids || (p == OB_COLLECT_CLOSED && open) || (p == OB_COLLECT_OPEN && !open)) return 0;
        ObListEach(List(), [&](FrId, int32_t id) { ids->Add(uint32_t(id)); });
        return 0;
      }
      case OB_CATEGORY_MSG_EMPTY: return ObListAnswer(r, CtlFrameListIsEmpty(List()) ? 1 : 0);
      case OB_CATEGORY_MSG_HEADER:
        // The caller gets a pointer into header_, valid only while this category lives.
        if (r) *reinterpret_cast<const wchar**>(r) = header_.c_str();
        return 0;
      case OB_CATEGORY_MSG_SELECTED: {
        int32_t id = 0;
        // No selection is answered as 0, which can't be mistaken for an entry because ADD refuses
        // id 0.
        return ObListAnswer(r, CtlFrameListGetSelection(List(), &id) ? uint32_t(id) : 0);
      }
      case OB_CATEGORY_MSG_REMOVE:
        // ObGameList::Remove sends this to its categories without knowing which one holds the
        // match, so an absent id is normal here.
        if (p && CtlFrameListGetItem(List(), int32_t(p))) FrSendMsg(List(), kOlFrameListRemove, p, 0);
        return 0;
      case OB_CATEGORY_MSG_SELECT_FIRST: {
        int32_t id = 0;
        // Takes the first shown entry in list order. A closed category selects nothing and answers
        // 0, which lets ObGameList go on to the next one.
        const FrId first = CtlFrameListStepShown(List(), CTL_FLIST_FIRST, 0, &id);
        if (first && FrIsVisible(List())) CtlSendMsg88(List(), uintptr_t(uint32_t(id)));
        return ObListAnswer(r, first && FrIsVisible(List()) ? uint32_t(id) : 0);
      }
      default: return 0;
    }
  }

 private:
  FrId List() const { return FrGetChild(frameId, OB_CATEGORY_ENTRIES); }

  uint32_t category_ = 14;
  std::u16string header_;
};

// ---- Card ------------------------------------------------------------------------------------
class ObGameCard : public UiCtlInstance {
 public:
  // Creates the children without match data and hides them, so the card stays blank until Show
  // gets a match that can be found.
  void OnAttach(uintptr_t) override {
    for (auto [id, name] : {std::pair{OB_CARD_TEAM1, u"TxtTeam1"}, std::pair{OB_CARD_TEAM2, u"TxtTeam2"}}) {
      const FrId t = FrCreate(frameId, kOlLineStyle, id, CtlTextProc, 0, name);
      FrSetTextStyle(t, kOlCardNameStyle);
    }
    const FrId versus = FrCreate(frameId, kOlVersusStyle, OB_CARD_VERSUS, CtlTextProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(OB_CARD_TEXT_VERSUS)), u"TxtVersus");
    FrSendMsg(versus, kOlTextStyleFlags, kOlTextStyleFlagValue, 0);
    FrSetLayer(FrCreate(frameId, 0, OB_CARD_TABARD1, UiTabardProc, 0, u"TabardTeam1"), -2);
    FrSetLayer(FrCreate(frameId, 0, OB_CARD_TABARD2, UiTabardProc, 0, u"TabardTeam2"), -1);
    FrSetTextStyle(FrCreate(frameId, kOlLineStyle, OB_CARD_MISSION, CtlTextProc, 0, u"TxtMission"), kOlCardMissionStyle);
    FrCreate(frameId, kOlLineStyle, OB_CARD_TIME, CtlTextProc, 0, u"TxtTime");
    FrCreate(frameId, 0, OB_CARD_PICTURE, UiMissionImageProc, 0, u"ImgMission");
    FrApplyForm(frameId, u"ObGameCard");
    ShowChildren(false);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer) *rec->answer = Vec2{rec->availWidth, kOlCardHeight};
  }

  // Advances the displayed time locally, without asking the client again. The unsigned subtraction
  // stays right when the millisecond clock wraps.
  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    if (!rec || rec->id != 0 || !match_) return;
    const uint32_t now = TimeGetMs();
    // Whole minutes only: 40,000 ms gives 0 and leaves since_ alone, so a later tick at 80,000 ms
    // gives 1; 120,000 ms gives 2.
    const uint32_t whole = (now - since_) / kOlMsPerMinute;
    if (whole) {
      minutes_ += whole;
      since_ = now;
      Time();
    }
    // Each tick arms the next. The early return above skips this when no match is shown, which
    // ends the chain.
    FrRestartTimer(frameId, 0, OB_CARD_TICK_SECONDS);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == OB_CARD_MSG_MATCH) Show(uint32_t(p));
    return 0;
  }

 private:
  FrId Kid(int32_t id) const { return FrGetChild(frameId, id); }

  void ShowChildren(bool shown) {
    // Covers the ids from OB_CARD_TEAM1 to OB_CARD_PICTURE. A new child with an id outside that
    // range would not be shown or hidden with the rest.
    for (int32_t id = OB_CARD_TEAM1; id <= OB_CARD_PICTURE; ++id) FrShow(Kid(id), shown ? 1 : 0);
  }

  // Id 0 and a match that is gone both blank the card: match_ is cleared, the children are hidden
  // and the timer is stopped.
  void Show(uint32_t id) {
    const MsCliObserverMatch* m = ObListMatch(id, "ObGameCard");
    if (!m) {
      match_ = 0;
      ShowChildren(false);
      FrKillTimer(frameId, 0);
      return;
    }
    ShowChildren(true);
    const ObMatchView v = ObMatchOf(*m);
    match_ = id;
    // The match's minutes are the starting value and since_ is the local clock at that moment;
    // OnTimer counts on from this pair, so set both together.
    minutes_ = v.minutes;
    since_ = TimeGetMs();
    Time();
    FrRestartTimer(frameId, 0, OB_CARD_TICK_SECONDS);
    if (v.teams == 1 || v.teams == 2) {
      Side(OB_CARD_TEAM1, OB_CARD_TABARD1, &m->teams[0]);
      Side(OB_CARD_TEAM2, OB_CARD_TABARD2, v.teams == 2 ? &m->teams[1] : nullptr);
    }
    // The map comes from the server: one past the table has no mission.
    const ConstMissionRec* mission = v.map <= kOlLastMap ? ConstGetMission(v.map) : nullptr;
    // Without a mission the text is emptied, so the previous match's mission name doesn't stay on
    // the card.
    CtlTextSetText(Kid(OB_CARD_MISSION), mission ? TextFromId(mission->words[MISSION_W_NAME]) : u"");
    FrSendMsg(Kid(OB_CARD_PICTURE), UI_MISSION_IMAGE_MSG_SET, v.map, 0);
  }

  void Time() {
    // The duration is formatted from seconds: 90 minutes are passed as 5400.
    CtlTextSetText(Kid(OB_CARD_TIME),
                   TextFormatId(OB_CARD_TEXT_TIME, 10, ConstFormatDuration(minutes_ * 60), 0));
  }

  // Fills one side's name and tabard. A null team gives the "no team" text, the plain colour and
  // the "no team" tabard; a team numbered 0 keeps its name but gets the same colour and tabard.
  void Side(int32_t text, int32_t tabard, const MsCliObserverTeam* team) {
    const uint32_t number = team ? team->values[0] : 0;
    CtlSendMsg74(Kid(text), number ? ConstGetTeamColor2(number) : OB_COLOUR_PLAIN);
    CtlTextSetText(Kid(text), team ? TextEncodedOrLiteral(team->name) : TextFromId(OB_TEXT_NO_TEAM));
    // A local record handed over by address, so the tabard has to take what it needs while the
    // message is being handled.
    UiTabardSource source{OB_TABARD_NO_TEAM, nullptr};
    if (number) source = UiTabardSource{number, team->bit1 ? &team->values[2] : nullptr};
    FrSendMsg(Kid(tabard), UI_TABARD_MSG_SET, reinterpret_cast<uintptr_t>(&source), 0);
  }

  // match_ is 0 while the card is blank. since_ is the clock reading at which minutes_ was last
  // brought up to date.
  uint32_t match_ = 0, minutes_ = 0, since_ = 0;
};

// ---- List ------------------------------------------------------------------------------------
class ObGameList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId view = FrCreate(frameId, kOlViewStyle, OB_LIST_VIEW, UiCtlViewProc, 0, u"View");
    FrAddHandler(view, UiCtlPanelProc, 0);
    CtlViewCreateContent(view, 0, CtlFrameListSelectProc, 0);
    // The comparator is set while the category list is still empty, before Add can put anything in
    // it.
    CtlSendMsg84(Categories(), reinterpret_cast<uintptr_t>(&CompareCategories));
    FrCreate(frameId, kOlCardStyle, OB_LIST_CARD, ObGameCardProc, 0, u"Card");
  }

  // Two records are nested here: the outer one comes from the view, and p1 points to the one a
  // category sent, whose childId is the category number. Only an entry selection changes state
  // here; a double click and a toggle are passed to the parent.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->childId != OB_LIST_VIEW || n->code != CTL_NOTIFY_FLIST_ITEM) return;
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (!item) return;
    const uint32_t category = uint32_t(item->childId);
    switch (item->code) {
      case OB_CATEGORY_NOTIFY_DOUBLE: FrNotifyParent(frameId, OB_NOTIFY_DOUBLE, item->p1, 0); break;
      case OB_CATEGORY_NOTIFY_TOGGLED: FrNotifyParent(frameId, OB_NOTIFY_CATEGORY_TOGGLED, item->p1, 0); break;
      case OB_CATEGORY_NOTIFY_RESORT: FrSendMsg(Categories(), kOlFrameListResort, uintptr_t(category), 0); break;
      case OB_CATEGORY_NOTIFY_ENTRY: Select(category, uint32_t(item->p1), true); break;
      default: break;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    const FrId card = FrGetChild(frameId, OB_LIST_CARD), view = FrGetChild(frameId, OB_LIST_VIEW);
    // Measure in a copy, because r must still be the full area when the card and view are placed.
    FrRect m = r;
    Vec2 used{0, 0};
    FrMeasureInRect(card, kOlPlaceCardMeasure, &m, &used, nullptr);
    // The card may take at most half the height. At 104 high it needs a list of at least 208; in
    // one of 200 the limit is 100 and the card is hidden.
    const bool fits = used.y <= (r.y1 - r.y0) / 2;
    FrShow(card, fits ? 1 : 0);
    if (fits) {
      FrSizeSpec spec{};
      spec.flags = 8;
      spec.height = used.y;
      FrPlaceInRect(card, kOlPlaceCard, &r, &spec);
    }
    // Placed after the card so that it fills what is left, or the whole area when the card is
    // hidden.
    FrPlaceInRect(view, kOlPlaceFill, &r, nullptr);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case OB_LIST_MSG_ADD: Add(uint32_t(p)); return 0;
      case OB_LIST_MSG_CLEAR:
        ObListEach(Categories(), [&](FrId, int32_t id) { FrSendMsg(Categories(), kOlFrameListRemove, uintptr_t(id), 0); });
        // Clears the selection and the card after the categories are gone. The parent sent the
        // command, so it gets no selection notification.
        Select(OB_CATEGORY_OTHER + 1, 0, false);
        return 0;
      case OB_LIST_MSG_COLLECT:
        ObListEach(Categories(), [&](FrId c, int32_t) { FrSendMsg(c, OB_CATEGORY_MSG_COLLECT, p, r); });
        return 0;
      case OB_LIST_MSG_REMOVE: Remove(uint32_t(p)); return 0;
      case OB_LIST_MSG_SELECT_FIRST: {
        uint32_t match = 0, category = kNone;
        ObListEach(Categories(), [&](FrId c, int32_t id) {
          // The walk can't be broken off, so once a match is found the remaining categories return
          // here. Hidden categories are passed over.
          if (match || !FrIsVisible(c)) return;
          FrSendMsg(c, OB_CATEGORY_MSG_SELECT_FIRST, 0, reinterpret_cast<uintptr_t>(&match));
          if (match) category = uint32_t(id);
        });
        // The category has already selected its entry; this brings the outer list and card into
        // line. The caller learns the match from the answer, not from a notification.
        if (match) Select(category, match, false);
        return ObListAnswer(r, match);
      }
      default: return 0;
    }
  }

 private:
  // One past the last category number. Category() turns it into 0, so it can be passed around as
  // "no category" without a separate test.
  static constexpr uint32_t kNone = OB_CATEGORY_OTHER + 1;
  FrId Categories() const { return CtlViewGetContent(FrGetChild(frameId, OB_LIST_VIEW)); }
  FrId Category(uint32_t c) const { return c < kNone ? CtlFrameListGetItem(Categories(), int32_t(c)) : 0; }

  // Creates a category when its first match arrives. A match that is already gone adds neither an
  // entry nor an empty category.
  void Add(uint32_t id) {
    const MsCliObserverMatch* m = ObListMatch(id, "ObGameList");
    if (!m) return;
    const ObMatchView v = ObMatchOf(*m);
    const uint32_t c = ObCategoryOf(v.type, v.eventCode);
    FrId cat = Category(c);
    if (!cat) {
      // Both the record and its built header text are short-lived; ObGameCategory::OnAttach copies
      // them during the AddFrame call.
      const ObCategoryRec rec{c, ObCategoryHeaderText(c, v.type, v.eventCode)};
      cat = CtlFrameListAddFrame(Categories(), 0, int32_t(c), ObGameCategoryProc, reinterpret_cast<uintptr_t>(&rec));
    }
    if (cat) FrSendMsg(cat, OB_CATEGORY_MSG_ADD, id, 0);
  }

  // Asks the categories in turn because the match may no longer have a record to tell its category
  // from. A category left empty is removed with it.
  void Remove(uint32_t id) {
    ObListEach(Categories(), [&](FrId c, int32_t number) {
      FrSendMsg(c, OB_CATEGORY_MSG_REMOVE, id, 0);
      uint32_t empty = 0;
      FrSendMsg(c, OB_CATEGORY_MSG_EMPTY, 0, reinterpret_cast<uintptr_t>(&empty));
      if (empty) FrSendMsg(Categories(), kOlFrameListRemove, uintptr_t(number), 0);
    });
    // Runs after the walk, so a category that was just removed is no longer found by Select and
    // gets no message.
    if (id == selected_) Select(kNone, 0, true);
  }

  // Match 0 clears the selection whatever the category. For example, going from match 41 in
  // category 3 to match 77 in category 5 deselects in 3, selects 5 in the outer list and sends 77
  // to the card. The parent is notified last, when the list's own state and card are up to date.
  void Select(uint32_t category, uint32_t match, bool notify) {
    selected_ = match;
    // Each category keeps its own selected entry, so the old one must be told to drop it, or two
    // entries would look selected. It is skipped when the category stays the same or has been
    // removed.
    if (selCategory_ != category && Category(selCategory_)) FrSendMsg(Category(selCategory_), OB_CATEGORY_MSG_DESELECT, 0, 0);
    if (match && Category(category)) CtlSendMsg88(Categories(), uintptr_t(category));
    else CtlSendMsg86(Categories());
    selCategory_ = match ? category : kNone;
    FrSendMsg(FrGetChild(frameId, OB_LIST_CARD), OB_CARD_MSG_MATCH, match, 0);
    if (notify) FrNotifyParent(frameId, OB_NOTIFY_SELECTION, match, 0);
  }

  uint32_t selected_ = 0, selCategory_ = kNone;
};

}  // namespace

// Copies the values out, so the view stays usable after the client replaces its records. The
// initialiser goes by position and must follow the field order of ObMatchView.
ObMatchView ObMatchOf(const MsCliObserverMatch& m) {
  return ObMatchView{m.id, m.values[0], m.values[1], m.values[2], m.bytes[0], m.teamCount};
}

uint32_t ObGameListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ObGameList>(msg, p1, p2);
}
// Expects the address of an ObCategoryRec as creation datum, whereas ObGameEntryProc expects a
// match id.
uint32_t ObGameCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ObGameCategory>(msg, p1, p2);
}
uint32_t ObGameEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ObGameEntry>(msg, p1, p2);
}
uint32_t ObGameCardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<ObGameCard>(msg, p1, p2);
}
