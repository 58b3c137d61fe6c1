// The help guide window: a search box over a scrolled body of link groups.
// Each group fills itself from the clients (GmHelpGuideGroupEntries), hides
// while it shows no link, and refills on the events that change what it
// lists. Which groups are collapsed is remembered for every later guide
// until the group class stops.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Panels/GmHelpGuideApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <vector>

namespace {

// The window creates a search button, an edit box, a divider and a view holding the body; the body
// creates two frame lists, whose items are the groups, and each group owns a frame list of links.
// Changes travel upward as notifies: a link tells its group, the group keeps count of its shown
// links, and when that count reaches or leaves zero the body shows or hides the whole group. Every
// group reads its open state from one shared word of bits, which the group class must set up
// before the first group attaches. A refill or a click on a header asks for layout from the group
// up through its parents.
constexpr uint32_t kGmHelpButtonStyle = 0x20100, kGmHelpEditStyle = 0x100, kGmHelpDividerStyle = 0x2100,
                   kGmHelpViewStyle = 0x20100;
constexpr uint32_t kGmHelpListStyle = 0x300, kGmHelpHeadingStyle = 0x80300, kGmHelpEntryStyle = 0x1000;
constexpr uint32_t kGmHelpHeadedGroupStyle = 0x1000;  // groups with an expander header
constexpr uint32_t kGmHelpButtonText = 70138, kGmHelpTopicsText = 69096, kGmHelpGroupsText = 70163;
constexpr uint32_t kGmHelpHeadingTextStyle = 8;
constexpr uint32_t kGmHelpPlaceTop = 304, kGmHelpPlaceTopLeft = 276, kGmHelpPlaceBottom = 289, kGmHelpPlaceFill = 352;
constexpr uint32_t kGmHelpEdgeLeft = 0x4, kGmHelpEdgeTop = 0x10;
constexpr uint32_t kGmHelpNotifyShown = 6, kGmHelpNotifyCaption = 7, kGmHelpNotifyClick = 6,
                   kGmHelpNotifyEnter = 9;
constexpr uint32_t kGmHelpLinkShownQuery = 77, kGmHelpLinkSetText = 78, kGmHelpLinkCaption = 76;
constexpr uint32_t kGmHelpHeaderSetOpen = 72;
constexpr uint32_t kGmHelpFrameListClear = 70, kGmHelpFrameListResort = 81, kGmHelpFrameListCompare = 84;
constexpr uint32_t kGmHelpLayoutLevels = 5;      // group, body list, body, clip, view
constexpr uint32_t kGmHelpGroupMsgCounts = 70;  // r: uint32_t[2], made and shown
constexpr uint32_t kGmHelpFirstWord = 0x3F;  // the six groups' bits
// The topics' group sits alone in the first list; the others in this order in the second.
constexpr uint32_t kGmHelpTopicsGroup = 5, kGmHelpLastSortedGroup = 1;
constexpr uint32_t kGmHelpListedGroups[] = {0, 4, 3, 2, 1};
constexpr uint32_t kGmHelpHeaderText[GM_HELP_GROUPS] = {69095, 70159, 70160, 70161, 70162, 69096};

// Program-wide: made when the group class starts, freed when it stops.
bool s_gmHelpBitsMade = false;
// Bit n is set while group n is open. It lives outside the group objects, so a group made later
// finds the state an earlier one left.
uint32_t s_gmHelpExpanded = 0;

FrId Child(FrId frame, int32_t id) { return FrGetChild(frame, id); }

// "digits by value": runs of digits compare as numbers, other characters
// folded to one case.
int GmHelpNaturalCompare(const wchar* a, const wchar* b) {
  // Each round takes either one whole run of digits from both names or one character from both.
  while (*a && *b) {
    // Both sides must stand at a digit; a digit against a letter goes through the plain character
    // comparison below.
    if (*a >= u'0' && *a <= u'9' && *b >= u'0' && *b <= u'9') {
      while (*a == u'0') ++a;
      while (*b == u'0') ++b;
      // The leading zeros are already skipped, so "007" and "7" leave the same run, and a run of
      // zeros alone leaves an empty one.
      const wchar* ea = a;
      const wchar* eb = b;
      while (*ea >= u'0' && *ea <= u'9') ++ea;
      while (*eb >= u'0' && *eb <= u'9') ++eb;
      // Without leading zeros the longer run is the larger number: "12" against "9" has lengths 2
      // and 1 and sorts after it. No number is built, so a long run of digits cannot overflow.
      if (ea - a != eb - b) return ea - a < eb - b ? -1 : 1;
      for (; a < ea; ++a, ++b)
        if (*a != *b) return *a < *b ? -1 : 1;
      // Both pointers now stand behind equal runs, possibly at the end of the text, so the loop
      // condition has to be tested again before a character is read.
      continue;
    }
    const uint32_t ca = StrFoldName(*a), cb = StrFoldName(*b);
    if (ca != cb) return ca < cb ? -1 : 1;
    ++a, ++b;
  }
  // At least one name has ended here. The one with text left sorts after its own prefix, and if
  // both have ended they are equal, as "Rank 07" and "Rank 7" are.
  return *a ? 1 : (*b ? -1 : 0);
}

// The comparer given to the link lists: nonzero when a's caption belongs after b's, and zero for
// equal captions. The two buffers are shared by all calls, so nothing may keep a pointer into them
// past the return.
int GmHelpEntryAfter(FrId a, FrId b) {
  // A sort of thousands of names compares often: the captions' buffers stay.
  static Array<wchar> ta(64), tb(64);
  FrSendMsg(a, kGmHelpLinkCaption, 0, reinterpret_cast<uintptr_t>(&ta));
  FrSendMsg(b, kGmHelpLinkCaption, 0, reinterpret_cast<uintptr_t>(&tb));
  return GmHelpNaturalCompare(ta.IsEmpty() ? u"" : ta.Data(), tb.IsEmpty() ? u"" : tb.Data()) > 0;
}

// Preferred size of children stacked from the top, full width.
Vec2 GmHelpStackSize(std::initializer_list<FrId> frames, const FrPreferredSizeRec* rec, float extra, float indent) {
  // The extra height is counted even when no frame is visible. With extra 12 and indent 18,
  // visible frames of 120 x 20 and 90 x 30 give 138 x 62.
  Vec2 size = {0, extra};
  for (FrId f : frames) {
    // A missing or hidden frame takes no room, which is how a closed group shrinks to its header.
    if (!f || !FrIsVisible(f)) continue;
    const Vec2 s = FrGetPreferredSize(f, {rec->availWidth, 0});
    size.x = std::max(size.x, s.x);
    size.y += s.y;
  }
  size.x += indent;
  return size;
}

// ---- Group ---------------------------------------------------------------------------------
class GmHelpGroup : public UiCtlInstance {
 public:
  // Ties the shared bits to the life of the class rather than to one group: they are set at the
  // first use, cleared when the last is gone, and every message is still passed on.
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) {
      EDASSERTMSG(!s_gmHelpBitsMade, "GmHelpGroup: the expanded-groups bits exist");
      s_gmHelpBitsMade = true;
      // All six bits are set, so groups start open.
      s_gmHelpExpanded = kGmHelpFirstWord;
    } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
      s_gmHelpBitsMade = false;
      s_gmHelpExpanded = 0;
    }
    return FrCallNextProc(msg, p1, p2);
  }

  // The group number comes in as the creation datum and has to be stored first, because the header
  // text, the open state, the events and the entries all depend on it. The list must exist before
  // Fill adds links to it.
  void OnAttach(uintptr_t p) override {
    group_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(group_ < GM_HELP_GROUPS, "GmHelpGroup: no such group");
    // The topics' group is made without this style and gets no header. SetExpanded is reached only
    // through a header click, so that group's bit stays set and its list stays open.
    if (FrTestStyle(frameId, kGmHelpHeadedGroupStyle)) {
      const FrId header = FrCreate(frameId, 0, GM_HELP_GROUP_HEADER, UiCtlGroupHeaderProc,
                                   reinterpret_cast<uintptr_t>(TextFromId(kGmHelpHeaderText[group_])), nullptr);
      FrSendMsg(header, kGmHelpHeaderSetOpen, Expanded() ? 1 : 0, 0);
    }
    const FrId list = FrCreate(frameId, kGmHelpListStyle, GM_HELP_GROUP_LIST, CtlFrameListProc, 0, nullptr);
    FrShow(list, Expanded());
    for (uint32_t event : Events()) FrListen(frameId, event);
    Fill();
  }

  // Handles the header's clicks and what the links report through the list.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // The click code and the shown code are both 6, so the child id has to tell the header from
    // the list.
    if (n->childId == GM_HELP_GROUP_HEADER && n->code == kGmHelpNotifyClick) {
      SetExpanded(n->p1 != 0);
      return;
    }
    // The list wraps a link's notify in one of its own: p1 points to the inner record, whose
    // childId is the link's number in the list.
    if (n->childId != GM_HELP_GROUP_LIST || n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (item->code == kGmHelpNotifyShown) Reshow(item->childId);
    else if (item->code == kGmHelpNotifyCaption && item->p1 == 0)
      FrSendMsg(List(), kGmHelpFrameListResort, uintptr_t(item->childId), 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect rect = {0, 0, size[0], size[1]};
    // The rect is handed from one placing to the next, so the header goes first and the list below
    // it. The inset comes in between so that only the list is indented.
    if (const FrId header = Child(frameId, GM_HELP_GROUP_HEADER)) FrPlaceInRect(header, kGmHelpPlaceTopLeft, &rect, nullptr);
    FrInsetRect(kGmHelpEdgeLeft, &rect, GM_HELP_INDENT);
    if (FrIsVisible(List())) FrPlaceInRect(List(), kGmHelpPlaceTop, &rect, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // Header and list are measured apart because the indent belongs to the list alone. A header of
    // 150 x 20 over a list of 140 x 60 gives 158 x 80; with the list hidden the height is the
    // header's 20.
    const Vec2 header = GmHelpStackSize({Child(frameId, GM_HELP_GROUP_HEADER)}, rec, 0, 0);
    const Vec2 list = GmHelpStackSize({List()}, rec, 0, GM_HELP_INDENT);
    *rec->answer = {std::max(header.x, list.x), header.y + list.y};
  }

  // Answers the counts query and turns game events into refills. The query returns before the
  // peers are asked for the player, and a null r is accepted.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    if (message == kGmHelpGroupMsgCounts) {
      if (auto* out = reinterpret_cast<uint32_t*>(r)) {
        out[0] = made;
        out[1] = shown;
      }
      return 0;
    }
    const uint32_t player = GmHelpGuidePeersGet().PlayerAgent();
    switch (message) {
      case GameEvtCharProfessions::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharProfessions>(p);
        // The event names an agent, and only the player's own professions are listed, in group 4.
        if (rec && rec->agent == player && group_ == 4) Refill();
        break;
      }
      case GameEvtCharSkillBarChanged::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharSkillBarChanged>(p);
        // Group 4 lists the skills on the bar and group 3 leaves those same skills out, so one
        // change of the bar alters both.
        if (rec && rec->agent == player && (group_ == 3 || group_ == 4)) Refill();
        break;
      }
      default:
        // Other messages from 0x10000000 up refill without a look at their data; lower ones are
        // ignored.
        if (message >= 0x10000000) Refill();
        break;
    }
    return 0;
  }

  // The made count also supplies the next link's id, and it goes up even when the list returns no
  // frame for it. The shown count changes only in Count and Clear.
  uint32_t made = 0, shown = 0;

 private:
  FrId List() const { return Child(frameId, GM_HELP_GROUP_LIST); }
  bool Expanded() const { return (s_gmHelpExpanded >> group_) & 1; }

  // The events a group listens to must cover whatever its entries are built from, or the list goes
  // stale. Group 5 has fixed topics and listens to none.
  std::vector<uint32_t> Events() const {
    switch (group_) {
      case 0: return {GameEvtCharQuestAdded::kNumber, GameEvtCharQuestRemoved::kNumber, GameEvtCharMissionAdded::kNumber};
      case 1:
        return {GameEvtGuildAllianceAdded::kNumber, GameEvtGuildAllianceRemoved::kNumber,
                GameEvtGuildAllianceCleared::kNumber, GameEvtGuildJoined::kNumber, GameEvtGuildLeft::kNumber,
                GameEvtGuildDataReady::kNumber, GameEvtGuildInviteAdded::kNumber, GameEvtGuildInviteRemoved::kNumber};
      case 2: return {GameEvtGmHelpMissionNoted::kNumber};
      case 3: return {GameEvtCharSkillBarChanged::kNumber, GameEvtGmHelpSkillNoted::kNumber};
      case 4: return {GameEvtCharProfessions::kNumber, GameEvtCharSkillBarChanged::kNumber};
      default: return {};
    }
  }

  // Opening or closing changes only the bit and the list's visibility. The links stay in the list
  // and both counts stay as they are, so a closed group still shows its header.
  void SetExpanded(bool open) {
    if (open) s_gmHelpExpanded |= 1u << group_;
    else s_gmHelpExpanded &= ~(1u << group_);
    FrShow(List(), open);
    // The group's height changes: the body's list, the body and the view
    // around it measure again.
    for (FrId f = frameId, n = 0; f && n < kGmHelpLayoutLevels; f = FrGetParent(f), ++n) FrRequestLayout(f);
  }

  // Rebuilds the whole list instead of comparing old and new entries. If links were shown before
  // and after, the body hears first that the group is empty and then that it is not.
  void Refill() {
    Clear();
    Fill();
    for (FrId f = frameId, n = 0; f && n < kGmHelpLayoutLevels; f = FrGetParent(f), ++n) FrRequestLayout(f);
  }

  // Resetting the made count lets Fill number the links from 0 again. The body is told only if
  // something was shown, as it already hides a group without shown links.
  void Clear() {
    FrSendMsg(List(), kGmHelpFrameListClear, 0, 0);
    made = 0;
    if (shown) {
      shown = 0;
      FrNotifyParent(frameId, kGmHelpNotifyShown, 0, 0);
    }
  }

  void Fill() {
    // Fill expects an empty list and a made count of 0, as after creation or Clear. Groups 0 and 1
    // are sorted; groups 2 to 5 keep the order in which their entries arrive.
    std::vector<GmHelpEntry> entries;
    GmHelpGuideGroupEntries(group_, &entries);
    // Quests and names are sorted by caption: once over the whole list (a
    // guild alliance lists thousands), not entry by entry as they come.
    const bool sorted = group_ <= kGmHelpLastSortedGroup;
    if (sorted) FrSendMsg(List(), kGmHelpFrameListCompare, 0, 0);
    for (const GmHelpEntry& e : entries) Add(e);
    // The comparer stays with the list afterwards, so a caption that changes later can be put in
    // its place by the resort message.
    if (sorted) FrSendMsg(List(), kGmHelpFrameListCompare, reinterpret_cast<uintptr_t>(&GmHelpEntryAfter), 0);
  }

  // Makes one link, gives it its target, then asks the link itself whether it wants to be shown.
  void Add(const GmHelpEntry& e) {
    const int32_t id = int32_t(made++);
    const FrId entry = CtlFrameListAddFrame(List(), kGmHelpEntryStyle, id, UiCtlWebLinkProc, 0);
    if (!entry) return;
    switch (e.kind) {
      // The message number is 70 plus the kind, and what goes with it differs: a name pointer for
      // a guild, a record for a map, the plain value for the rest.
      case UI_WEB_LINK_GUILD: FrSendMsg(entry, 70 + e.kind, reinterpret_cast<uintptr_t>(e.name.c_str()), 0); break;
      case UI_WEB_LINK_MAP: {
        // The record lives only in this block, so the link has to take its contents during the
        // call.
        const UiWebLinkMapRec rec{e.value, e.mapFlag};
        FrSendMsg(entry, 70 + e.kind, reinterpret_cast<uintptr_t>(&rec), 0);
        break;
      }
      default: FrSendMsg(entry, 70 + e.kind, e.value, 0); break;
    }
    // Starts at 0, so a link that leaves the query unanswered counts as hidden.
    uint32_t show = 0;
    FrSendMsg(entry, kGmHelpLinkShownQuery, 0, reinterpret_cast<uintptr_t>(&show));
    if (show) Count(+1);
    CtlFrameListShowItem(List(), id, show != 0);
    FrSendMsg(entry, kGmHelpLinkSetText, reinterpret_cast<uintptr_t>(GmHelpEntryText(e)), 0);
  }

  // An entry says its shown state changed: follow it.
  void Reshow(int32_t id) {
    const FrId entry = CtlFrameListGetItem(List(), id);
    if (!entry) return;
    uint32_t show = 0;
    FrSendMsg(entry, kGmHelpLinkShownQuery, 0, reinterpret_cast<uintptr_t>(&show));
    // The list's own item state is the old value. Comparing against it keeps the count right when
    // a link reports the same state twice.
    const bool was = CtlFrameListIsItemShown(List(), id) != 0;
    if (was == (show != 0)) return;
    CtlFrameListShowItem(List(), id, show != 0);
    Count(show ? +1 : -1);
  }

  // The body hears only of the steps between 0 and 1: going from 0 to 1 sends 1, from 1 to 0 sends
  // 0, and from 2 to 3 sends nothing.
  void Count(int delta) {
    // The count is unsigned, so taking one from 0 would wrap to a huge number and the group would
    // never look empty again.
    EDASSERTMSG(delta > 0 || shown > 0, "GmHelpGroup: more entries hidden than shown");
    shown = uint32_t(int(shown) + delta);
    if (delta > 0 && shown == 1) FrNotifyParent(frameId, kGmHelpNotifyShown, 1, 0);
    else if (delta < 0 && shown == 0) FrNotifyParent(frameId, kGmHelpNotifyShown, 0, 0);
  }

  // Until OnAttach sets it this is 6, one past the last group, a number whose bit is never set.
  uint32_t group_ = GM_HELP_GROUPS;
};

// ---- Body ------------------------------------------------------------------------------------
class GmHelpBody : public UiCtlInstance {
 public:
  // Both lists must exist before groups are added to them. The order of creation does not decide
  // the order on screen; OnLayout does.
  void OnAttach(uintptr_t) override {
    const FrId topics = FrCreate(frameId, kGmHelpListStyle, GM_HELP_BODY_TOPICS, CtlFrameListProc, 0, nullptr);
    const FrId groups = FrCreate(frameId, kGmHelpListStyle, GM_HELP_BODY_GROUPS, CtlFrameListProc, 0, nullptr);
    Heading(GM_HELP_BODY_TOPICS_TEXT, kGmHelpTopicsText);
    Heading(GM_HELP_BODY_GROUPS_TEXT, kGmHelpGroupsText);
    AddGroup(topics, kGmHelpTopicsGroup, 0);
    for (uint32_t g : kGmHelpListedGroups) AddGroup(groups, g, kGmHelpHeadedGroupStyle);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (item->code != kGmHelpNotifyShown) return;
    // The outer childId says which of the two lists reported, and the inner one is the group's
    // number, because AddGroup uses that number as the item id.
    CtlFrameListShowItem(Child(frameId, n->childId), item->childId, item->p1 != 0);
    FrRequestLayout(frameId);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect rect = {0, 0, size[0], size[1]};
    FrPlaceInRect(Child(frameId, GM_HELP_BODY_TOPICS_TEXT), kGmHelpPlaceTop, &rect, nullptr);
    FrPlaceInRect(Child(frameId, GM_HELP_BODY_TOPICS), kGmHelpPlaceTop, &rect, nullptr);
    // This gap parts the two sections. OnPreferredSize adds the same constant, and the two must
    // agree or the body's height would not match its contents.
    FrInsetRect(kGmHelpEdgeTop, &rect, GM_HELP_BODY_GAP);
    FrPlaceInRect(Child(frameId, GM_HELP_BODY_GROUPS_TEXT), kGmHelpPlaceTop, &rect, nullptr);
    FrPlaceInRect(Child(frameId, GM_HELP_BODY_GROUPS), kGmHelpPlaceTop, &rect, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = GmHelpStackSize({Child(frameId, GM_HELP_BODY_TOPICS_TEXT), Child(frameId, GM_HELP_BODY_TOPICS),
                                    Child(frameId, GM_HELP_BODY_GROUPS_TEXT), Child(frameId, GM_HELP_BODY_GROUPS)},
                                   rec, GM_HELP_BODY_GAP, 0);
  }

 private:
  void Heading(int32_t id, uint32_t text) {
    const FrId heading =
        FrCreate(frameId, kGmHelpHeadingStyle, id, CtlTextProc, reinterpret_cast<uintptr_t>(TextFromId(text)), nullptr);
    FrSendMsg(heading, 75, kGmHelpHeadingTextStyle, 0);
  }
  // The group's number goes in twice: as the item id, by which later notifies find it, and as the
  // creation datum, from which the group learns what to list.
  void AddGroup(FrId list, uint32_t group, uint32_t style) {
    CtlFrameListAddFrame(list, style, int32_t(group), GmHelpGroupProc, group);
    // A group starts hidden and shows once it counts a shown entry; it
    // counted them while it was made, before the list was told.
    uint32_t made = 0, shown = 0;
    GmHelpGroupCounts(CtlFrameListGetItem(list, int32_t(group)), &made, &shown);
    CtlFrameListShowItem(list, int32_t(group), shown != 0);
  }
};

// ---- Window ------------------------------------------------------------------------------------
class GmHelpWindow : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const FrId button = FrCreate(frameId, kGmHelpButtonStyle, GM_HELP_CHILD_SEARCH, UiCtlBtnProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(kGmHelpButtonText)), nullptr);
    FrSetHandlerFlags(button, UiCtlBtnProc, 1, 0);
    FrCreate(frameId, kGmHelpEditStyle, GM_HELP_CHILD_EDIT, UiEditBoxProc, 0, nullptr);
    FrCreate(frameId, kGmHelpDividerStyle, GM_HELP_CHILD_DIVIDER, UiCtlDividerProc, 0, nullptr);
    // Names the proc the view runs as its content, so the body is made by the view and not by the
    // window.
    CtlViewContentRec content = {0, GmHelpBodyProc, 0};
    FrCreate(frameId, kGmHelpViewStyle, GM_HELP_CHILD_VIEW, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content),
             nullptr);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // The button's click and the edit box's enter lead to the same search.
    const bool search = (n->childId == GM_HELP_CHILD_SEARCH && n->code == kGmHelpNotifyClick) ||
                        (n->childId == GM_HELP_CHILD_EDIT && n->code == kGmHelpNotifyEnter);
    if (!search) return;
    const FrId edit = Child(frameId, GM_HELP_CHILD_EDIT);
    // One more than the length leaves room for the terminator. An empty box gives an empty string,
    // which opens the main page.
    std::vector<wchar> text(CtlEditGetTextLength(edit) + 1, 0);
    CtlEditGetText(edit, uint32_t(text.size()), text.data());
    GmHelpGuideSearch(text.data());
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float width = size[0], height = size[1];
    const FrId button = Child(frameId, GM_HELP_CHILD_SEARCH), edit = Child(frameId, GM_HELP_CHILD_EDIT);
    const Vec2 b = FrGetPreferredSize(button, {width, height});
    // The button gets at least 100 but never more than the window. At width 300 a button
    // preferring 80 x 24 gets 100 and sits at x = 200; the edit box gets 300 - 100 - 3 = 197.
    const float bw = std::min(width, std::max(b.x, GM_HELP_BUTTON_MIN_WIDTH));
    FrSetRect(button, {width - bw, 0}, {bw, b.y});
    // In a window narrower than the button plus the gap the difference is negative, so the edit
    // box is held at width 0.
    const float ew = std::max(0.0f, width - bw - GM_HELP_EDIT_GAP);
    const float eh = FrGetPreferredSize(edit, {ew, height}).y;
    // Centres the edit box on the button's height: heights 24 and 20 put it at y = 2.
    FrSetRect(edit, {0, (b.y - eh) / 2}, {ew, eh});
    // The top edge is held to the window's height, so a very low window gives an empty rect and
    // not an inverted one.
    FrRect rect = {0, std::min(b.y, height), width, height};
    FrPlaceInRect(Child(frameId, GM_HELP_CHILD_DIVIDER), kGmHelpPlaceBottom, &rect, nullptr);
    FrPlaceInRect(Child(frameId, GM_HELP_CHILD_VIEW), kGmHelpPlaceFill, &rect, nullptr);
  }
};

// The initializer makes the call during static initialisation; the true only gives the constant a
// value.
const bool s_gmHelpGuideFilled = (GmWindowsFill({.HelpGuideProc = HelpGuideProcOwn}), true);

}  // namespace

uint32_t HelpGuideProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmHelpWindow>(msg, p1, p2);
}
uint32_t GmHelpBodyProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmHelpBody>(msg, p1, p2);
}
uint32_t GmHelpGroupProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmHelpGroup>(msg, p1, p2);
}

uint32_t GmHelpExpandedGroups() { return s_gmHelpExpanded; }

// Both outputs are written without a test, so neither may be null. A null group reads as 0 made
// and 0 shown, which lets AddGroup hide an item it cannot find.
void GmHelpGroupCounts(FrId group, uint32_t* made, uint32_t* shown) {
  uint32_t counts[2] = {0, 0};
  if (group) FrSendMsg(group, kGmHelpGroupMsgCounts, 0, reinterpret_cast<uintptr_t>(counts));
  *made = counts[0];
  *shown = counts[1];
}
