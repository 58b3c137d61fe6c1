// The roster page: the guild's tabard and the member list, whose categories
// (one per rank) hold the member rows. The page follows the guild client's
// member events and refreshes the rows' last-seen texts once a minute; the
// list keeps one selected member across all its categories.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiTabardApi.h"

#include <algorithm>

namespace {

// The tabard at full size with the overlay.
constexpr uint32_t kRosterTabardStyle = 0x6000, kRosterListViewStyle = 0x20000;
constexpr uint32_t kRosterCatChildStyle = 768, kRosterCatRowsStyle = 512;
constexpr uint32_t kRosterTextStyleMsg = 75, kRosterInfoTextStyle = 16;
constexpr uint32_t kRosterHeaderSetOpen = 72, kRosterHeaderCaption = 73, kRosterHeaderNotifyOpen = 6;
constexpr uint32_t kRosterTitleText = 8;
// The categories' messages (from the member list).
enum : uint32_t {
  kCatDeselect = 70,
  kCatIsEmpty = 72,   // answer: 1 when no row
  kCatAdd = 73,       // const GuCliMember*
  kCatAddBulk = 74,   // const GuCliMember*
  kCatRetitle = 75,
  kCatRemove = 76,    // member id; answer: found
  kCatUpdate = 77,    // const GuCliMember*; answer: found
  kCatSelectFirst = 78,  // answer: the member id
  kCatTick = 79,      // the time
};
// A category's notifications to the member list.
constexpr uint32_t kCatNotifySelected = 9, kCatNotifyDouble = 8;
// What a row notifies through the rows list: its click and double click.
constexpr uint32_t kRowNotifyDouble = 8;
// The lowest player rank for which the roster keeps categories 1 and 2 while empty and for which
// the invite entries can appear.
constexpr uint32_t kRosterRankOfficer = 4;
// The guild state from which the own guild's detail block exists.
constexpr uint32_t kRosterStateDetail = 20;

template <typename T>
T* RosterAnswer(uintptr_t r) {
  return reinterpret_cast<T*>(r);
}

// Sends a message whose answer comes back through the second parameter. The answer starts at 0, so
// a receiver that writes nothing reads as no, none or not found.
uint32_t RosterSend(FrId frame, uint32_t message, uintptr_t p) {
  uint32_t answer = 0;
  FrSendMsg(frame, message, p, reinterpret_cast<uintptr_t>(&answer));
  return answer;
}

// The rows list's order, read at the moment of the comparison.
int GuildRowCompare(FrId a, FrId b) {
  // A row's child id is its member's id, which leads back to the record. The result is 1 when a
  // belongs after b and 0 otherwise, for equal rows as well. A record that is gone comes through
  // as null, which GuildMemberRowAfter handles.
  return GuildMemberRowAfter(GuCliGetMember(uint32_t(FrGetChildId(a))), GuCliGetMember(uint32_t(FrGetChildId(b))),
                             TimeGetMs());
}

// A category's child id is its rank. The ranks run 5, 4, 3, 1, 2 from the lowest sort value to the
// highest.
int GuildCategoryCompare(FrId a, FrId b) {
  return GuildCategorySortValue(uint32_t(FrGetChildId(a))) > GuildCategorySortValue(uint32_t(FrGetChildId(b)));
}

// ---- Category ----------------------------------------------------------------------------
class GuildMemberCategory : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // The datum is the rank itself and not a pointer.
    rank_ = uint32_t(CtlCreationDatum(p));
    FrSetMouseMask(frameId, 0, ~0u);
    const FrId header = FrCreate(frameId, kRosterCatChildStyle, GUILD_CAT_HEADER, UiCtlGroupHeaderProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(GuildCategoryTitle(rank_))), nullptr);
    FrSendMsg(header, kRosterHeaderSetOpen, 1, 0);
    const FrId rows = FrCreate(frameId, kRosterCatRowsStyle, GUILD_CAT_ROWS, CtlFrameListSelectProc, 0, nullptr);
    FrSetMouseMask(rows, 0, ~0u);
    // Gives the list its comparison before the first row is added.
    FrSendMsg(rows, 84, reinterpret_cast<uintptr_t>(&GuildRowCompare), 0);
    Retitle();
    Invite();
    // Only these two ranks have an info line or invite entry, whose rule depends on the player's
    // rank and the guild's state.
    if (rank_ == 1 || rank_ == 2) {
      FrListen(frameId, GameEvtGuildRank::kNumber);
      FrListen(frameId, GameEvtGuildState::kNumber);
    }
    // The collapsed bits live in the guild context and not in the category, so a category that is
    // dropped and made again comes back as it was left. This runs last, since Collapse hides the
    // frames made above.
    if (GuildContextGet()->collapsedMembers & (1u << rank_)) {
      FrSendMsg(header, kRosterHeaderSetOpen, 0, 0);
      Collapse(true);
    }
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == GUILD_CAT_HEADER && n->code == kRosterHeaderNotifyOpen) {
      Collapse(n->p1 == 0);
      return;
    }
    if (n->childId != GUILD_CAT_ROWS) return;
    if (n->code == CTL_NOTIFY_FLIST_SELECTED) {
      FrNotifyParent(frameId, kCatNotifySelected, n->p1, 0);
    } else if (n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
      // The row's own notification arrives wrapped inside the list's. Its childId is the row's id
      // and so the member's.
      const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
      if (item->code == kRowNotifyDouble) FrNotifyParent(frameId, kCatNotifyDouble, uint32_t(item->childId), 0);
    }
  }

  void OnLayout(uintptr_t p) override { GuildCategoryStack(frameId, reinterpret_cast<const float*>(p)[0], true); }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = {rec->availWidth, GuildCategoryStack(frameId, rec->availWidth, false)};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case kCatDeselect: FrSendMsg(Rows(), 86, 0, 0); return 0;
      case kCatIsEmpty: *RosterAnswer<uint32_t>(r) = CtlFrameListIsEmpty(Rows()) ? 1 : 0; return 0;
      case kCatAdd:
      case kCatAddBulk: Add(reinterpret_cast<const GuCliMember*>(p), message == kCatAdd); return 0;
      case kCatRetitle: Retitle(); return 0;
      case kCatRemove: *RosterAnswer<uint32_t>(r) = Remove(uint32_t(p)); return 0;
      case kCatUpdate: *RosterAnswer<uint32_t>(r) = Update(reinterpret_cast<const GuCliMember*>(p)); return 0;
      // Considers shown rows only. Without one, nothing is selected and the answer is 0, which the
      // member list takes as no member.
      case kCatSelectFirst: {
        int32_t id = 0;
        if (!CtlFrameListStepShown(Rows(), CTL_FLIST_FIRST, 0, &id)) id = 0;
        if (id) FrSendMsg(Rows(), 88, uint32_t(id), 0);
        *RosterAnswer<uint32_t>(r) = uint32_t(id);
        return 0;
      }
      case kCatTick: {
        int32_t id = 0;
        for (FrId row = CtlFrameListStep(Rows(), CTL_FLIST_FIRST, 0, &id); row;
             row = CtlFrameListStep(Rows(), CTL_FLIST_NEXT, id, &id))
          FrSendMsg(row, GUILD_MEMBER_REFRESH, p, 0);
        return 0;
      }
      case GameEvtGuildRank::kNumber:
      case GameEvtGuildState::kNumber: Invite(); return 0;
      default: return 0;
    }
  }

 private:
  FrId Rows() const { return FrGetChild(frameId, GUILD_CAT_ROWS); }
  // Tells Invite whether frames it makes now should be visible, so that an invite entry made in a
  // collapsed category doesn't show up under a closed header.
  bool Open() const { return !(GuildContextGet()->collapsedMembers & (1u << rank_)); }

  // The presence is asked of the finished row, which has read it from the record while attaching.
  // Bulk adding leaves the title alone; the roster sends one retitle after the last member.
  void Add(const GuCliMember* m, bool retitle) {
    EDASSERTMSG(m, "GuildMemberCategory: a row without its member");
    const FrId row = CtlFrameListAddFrame(Rows(), 0, int32_t(m->id), GuildMemberProc, reinterpret_cast<uintptr_t>(m));
    ++count_;
    if (row && RosterSend(row, GUILD_MEMBER_PRESENT, 0)) ++present_;
    if (retitle) Retitle();
  }

  // Answers 0 when the member has no row here, which lets the member list go on to the next
  // category.
  uint32_t Remove(uint32_t id) {
    const FrId row = CtlFrameListGetItem(Rows(), int32_t(id));
    if (!row) return 0;
    // Has to be read before the row is removed, as there is no row left to ask afterwards.
    const bool present = RosterSend(row, GUILD_MEMBER_PRESENT, 0) != 0;
    // Through the list: its selection layer lets go of a selected row first.
    FrSendMsg(Rows(), 72, id, 0);
    if (present) {
      EDASSERTMSG(present_ > 0, "GuildMemberCategory: no present member to remove");
      --present_;
    }
    EDASSERTMSG(count_ > 0, "GuildMemberCategory: no member to remove");
    --count_;
    Retitle();
    return 1;
  }

  // Rebinds the row in place and corrects the present count by the difference. Answers 0 when the
  // row isn't in this category, which tells the member list to look for it under another rank.
  uint32_t Update(const GuCliMember* m) {
    EDASSERTMSG(m, "GuildMemberCategory: an update without its member");
    const FrId row = CtlFrameListGetItem(Rows(), int32_t(m->id));
    if (!row) return 0;
    // Read before the binding, which overwrites the row's status. With 4 of 10 present, a member
    // going absent makes it 3 of 10; one that changes from one present status to another leaves
    // the count as it is.
    const bool was = RosterSend(row, GUILD_MEMBER_PRESENT, 0) != 0;
    FrSendMsg(row, GUILD_MEMBER_BIND, reinterpret_cast<uintptr_t>(m), 0);
    FrSendMsg(Rows(), 81, uint32_t(m->id), 0);
    const bool now = m->valueC != 0;
    if (was && !now) {
      EDASSERTMSG(present_ > 0, "GuildMemberCategory: the present count would go below zero");
      --present_;
    } else if (!was && now) {
      ++present_;
    }
    EDASSERTMSG(present_ <= count_, "GuildMemberCategory: more present members than members");
    Retitle();
    return 1;
  }

  // Rank 5 and empty categories show the bare title. Rank 1 adds the number of rows. The others
  // add both counts: 10 rows with 4 present pass 4 and then 10. To be called after each change of
  // the counts.
  void Retitle() {
    const uint32_t title = GuildCategoryTitle(rank_);
    const wchar* text = TextFromId(title);
    if (rank_ != 5 && count_) {
      text = rank_ == 1 ? TextFormatId(GUILD_TEXT_TITLE_COUNT, 10, TextFromId(title), 1, count_, 0)
                        : TextFormatId(GUILD_TEXT_TITLE_PRESENT, 10, TextFromId(title), 1, present_, 2, count_, 0);
    }
    FrSendMsg(FrGetChild(frameId, GUILD_CAT_HEADER), kRosterHeaderCaption, reinterpret_cast<uintptr_t>(text), 0);
  }

  // The info line and the invite entry of ranks 1 and 2.
  void Invite() {
    if (rank_ != 1 && rank_ != 2) return;
    // The rule is worked out anew from the current mission, rank and state. The entry's parameter
    // runs opposite to the rank: 2 for rank 1, and 1 for rank 2.
    GuildCategoryInvite(frameId,
                        GuildMemberInviteRule(rank_, MsCliTestMissionFlag4() != 0, GuCliGetPlayerRank(),
                                              GuCliGetGuildState(0)),
                        rank_ == 1 ? 2 : 1, Open());
  }

  void Collapse(bool collapsed) {
    GuildCategoryCollapse(frameId, &GuildContextGet()->collapsedMembers, rank_, collapsed);
  }
  void Relayout() { GuildCategoryRelayout(frameId); }

  // Adding and removing rows changes both counts, an update only present_. It must stay between 0
  // and count_, which the asserts check.
  uint32_t rank_ = 0, count_ = 0, present_ = 0;
};

// ---- Member list ---------------------------------------------------------------------------
class GuildMemberList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    CtlViewContentRec content = {0, CtlFrameListSelectProc, 0};
    const FrId view = FrCreate(frameId, kRosterListViewStyle, GUILD_LIST_VIEW, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), nullptr);
    // The categories are items of the view's content frame, not direct children of this one.
    // Items() takes the same way to them.
    const FrId items = CtlViewGetContent(view);
    FrAddHandler(items, UiCtlPanelBackgroundProc, 0);
    FrSendMsg(items, 84, reinterpret_cast<uintptr_t>(&GuildCategoryCompare), 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(FrGetChild(frameId, GUILD_LIST_VIEW), {0, 0}, {size[0], size[1]});
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (item->code == kCatNotifySelected) {
      // The sender is a category, so childId is its rank, and p1 is the member id it passed up
      // from its rows.
      Select(item->childId, uint32_t(item->p1));
    } else if (item->code == kCatNotifyDouble) {
      FrNotifyParent(frameId, GUILD_NOTIFY_DOUBLE, item->p1, 0);
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case GUILD_LIST_ADD:
      case GUILD_LIST_ADD_BULK: Add(reinterpret_cast<const GuCliMember*>(p), message == GUILD_LIST_ADD); return 0;
      case GUILD_LIST_RETITLE: ForEach([](FrId c) { FrSendMsg(c, kCatRetitle, 0, 0); }); return 0;
      case GUILD_LIST_REMOVE: Remove(uint32_t(p)); return 0;
      case GUILD_LIST_UPDATE: Update(reinterpret_cast<const GuCliMember*>(p)); return 0;
      case GUILD_LIST_CLEAR:
        // The selection is let go, and the parent told, while the categories still exist. After
        // that all of them are destroyed, including 1 and 2, whatever the keep flag says.
        Clear();
        FrDestroyChildren(Items());
        return 0;
      case GUILD_LIST_KEEP: Keep(p != 0); return 0;
      case GUILD_LIST_SELECT_FIRST: {
        int32_t rank = 0;
        uint32_t id = 0;
        // The step writes the rank of the first shown category, and that category alone is asked.
        // If it has no shown row, id stays 0, nothing is selected and the caller gets 0.
        if (CtlFrameListStepShown(Items(), CTL_FLIST_FIRST, 0, &rank)) id = RosterSend(Category(rank), kCatSelectFirst, 0);
        if (id) Select(rank, id);
        if (r) *RosterAnswer<uint32_t>(r) = id;
        return 0;
      }
      case GUILD_LIST_TICK: {
        // Read once, so that the rows of all categories measure their last-seen time from the same
        // moment.
        const uint32_t now = TimeGetMs();
        ForEach([now](FrId c) { FrSendMsg(c, kCatTick, now, 0); });
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Items() const { return CtlViewGetContent(FrGetChild(frameId, GUILD_LIST_VIEW)); }
  FrId Category(int32_t rank) const { return CtlFrameListGetItem(Items(), rank); }
  template <typename F>
  void ForEach(F f) const {
    int32_t id = 0;
    // The step to the next category goes by the id of the current one, after f has run, so f must
    // not remove the category it is given.
    for (FrId c = CtlFrameListStep(Items(), CTL_FLIST_FIRST, 0, &id); c; c = CtlFrameListStep(Items(), CTL_FLIST_NEXT, id, &id))
      f(c);
  }

  // Answers the category of that rank and makes it when it doesn't exist yet, so calling it twice
  // gives one category.
  FrId MakeCategory(uint32_t rank) {
    if (const FrId c = Category(int32_t(rank))) return c;
    return CtlFrameListAddFrame(Items(), 0, int32_t(rank), GuildMemberCategoryProc, rank);
  }

  void Add(const GuCliMember* m, bool retitle) {
    EDASSERTMSG(m, "GuildMemberList: a member without its record");
    FrSendMsg(MakeCategory(m->rank), retitle ? kCatAdd : kCatAddBulk, reinterpret_cast<uintptr_t>(m), 0);
  }

  // Categories 1 and 2 stay while the keep flag is set.
  bool Kept(int32_t rank) const { return keep_ && (rank == 1 || rank == 2); }

  // Does nothing for a rank without a category, for a kept one or for one that still has rows.
  void DropIfEmpty(int32_t rank) {
    const FrId c = Category(rank);
    if (c && !Kept(rank) && RosterSend(c, kCatIsEmpty, 0)) FrSendMsg(Items(), 72, uint32_t(rank), 0);
  }

  // The member's rank isn't known here, so the categories are asked in turn until one reports the
  // row removed. The loop ends there, which matters because DropIfEmpty may have destroyed the
  // category it would step on from.
  bool Remove(uint32_t id) {
    int32_t rank = 0;
    for (FrId c = CtlFrameListStep(Items(), CTL_FLIST_FIRST, 0, &rank); c;
         c = CtlFrameListStep(Items(), CTL_FLIST_NEXT, rank, &rank)) {
      if (!RosterSend(c, kCatRemove, id)) continue;
      if (selected_ == id) Clear();
      DropIfEmpty(rank);
      return true;
    }
    return false;
  }

  // The category of the record's current rank is tried first. For a member going from 3 to 4,
  // category 4 is missing or answers 0, so Remove takes the row out of 3 and Add makes category 4
  // if needed. A selected member loses its selection on the way, through Remove. A member found in
  // no category is not added.
  void Update(const GuCliMember* m) {
    EDASSERTMSG(m, "GuildMemberList: an update without its record");
    if (const FrId c = Category(int32_t(m->rank)); c && RosterSend(c, kCatUpdate, reinterpret_cast<uintptr_t>(m)))
      return;
    // The member changed rank: out of its old category, into the new one.
    if (Remove(m->id)) Add(m, true);
  }

  void Keep(bool keep) {
    // Set before the calls below, because DropIfEmpty reads it through Kept. With the flag still
    // on, nothing would be dropped.
    keep_ = keep;
    if (keep) {
      MakeCategory(1);
      MakeCategory(2);
    } else {
      // Turning the flag off removes these categories only if they are empty; one with rows goes
      // later, when its last row is removed.
      DropIfEmpty(1);
      DropIfEmpty(2);
    }
  }

  // Marks the category in the outer list; the row itself is marked in the category's own list. The
  // parent receives the member id, not the rank.
  void Select(int32_t rank, uint32_t id) {
    selected_ = id;
    FrSendMsg(Items(), 88, uint32_t(rank), 0);
    FrNotifyParent(frameId, GUILD_NOTIFY_SELECTED, id, 0);
  }

  // The parent hears of a lost selection as a selected id of 0.
  void Clear() {
    selected_ = 0;
    FrSendMsg(Items(), 86, 0, 0);
    FrNotifyParent(frameId, GUILD_NOTIFY_SELECTED, 0, 0);
  }

  // Id of the selected member, 0 for none. Remove compares it to notice that the selected member
  // is leaving.
  uint32_t selected_ = 0;
  bool keep_ = false;
};

// ---- Roster ----------------------------------------------------------------------------------
class GuildRoster : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, 0, GUILD_ROSTER_MEMBERS, GuildMemberListProc, 0, u"Members");
    const FrId tabard = FrCreate(frameId, kRosterTabardStyle, GUILD_ROSTER_TABARD, UiTabardProc, 0, u"Tabard");
    FrSetLayer(tabard, -1);
    FrApplyForm(frameId, u"GuildRoster");
    uint32_t cursor = 0;
    // The cursor starts at 0 and GuCliNextMember moves it on until it answers null.
    while (const GuCliMember* m = GuCliNextMember(&cursor))
      FrSendMsg(List(), GUILD_LIST_ADD_BULK, reinterpret_cast<uintptr_t>(m), 0);
    // The bulk messages left the titles without counts; one retitle for each category replaces one
    // for each member.
    FrSendMsg(List(), GUILD_LIST_RETITLE, 0, 0);
    Keep();
    Tabard();
    for (uint32_t e : {GameEvtGuildMemberAdded::kNumber, GameEvtGuildMemberRemoved::kNumber,
                       GameEvtGuildMemberUpdated::kNumber, GameEvtGuildRank::kNumber, GameEvtGuildRecordFull::kNumber})
      FrListen(frameId, e);
    FrRestartTimer(frameId, 0, GUILD_ROSTER_TICK_SECONDS);
  }

  void OnTimer(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrTimerRec*>(p);
    if (!rec || rec->id != 0) return;
    FrSendMsg(List(), GUILD_LIST_TICK, 0, 0);
    // Set again after each run; without this the last-seen texts would be refreshed a single time.
    FrRestartTimer(frameId, 0, GUILD_ROSTER_TICK_SECONDS);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtGuildMemberAdded::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtGuildMemberAdded>(p);
        EDASSERTMSG(rec, "GuildRoster: a member added without its record");
        // The event carries an id, and the record is fetched here. If the member has already gone
        // again, that is logged and no row is made.
        if (const GuCliMember* m = Member(rec->id, "added"))
          FrSendMsg(List(), GUILD_LIST_ADD, reinterpret_cast<uintptr_t>(m), 0);
        return 0;
      }
      case GameEvtGuildMemberRemoved::kNumber:
        // Goes by the id alone, so the row can be removed without a member record to look up.
        FrSendMsg(List(), GUILD_LIST_REMOVE, GameEvtValueOf<GameEvtGuildMemberRemoved>(p), 0);
        return 0;
      case GameEvtGuildMemberUpdated::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtGuildMemberUpdated>(p);
        EDASSERTMSG(rec, "GuildRoster: a member changed without its record");
        // This event names the member by its key name, unlike the two above, which give the id.
        if (const GuCliMember* m = GuCliFindMember(rec->keyName))
          FrSendMsg(List(), GUILD_LIST_UPDATE, reinterpret_cast<uintptr_t>(m), 0);
        else
          LogMsg(2, "GuildRoster: a changed member is gone");
        return 0;
      }
      case GameEvtGuildRank::kNumber: Keep(); return 0;
      case GameEvtGuildRecordFull::kNumber: {
        const uint32_t index = GameEvtValueOf<GameEvtGuildRecordFull>(p);
        // Index 0 is taken as the player's guild too, as in the calls of Tabard. Records of other
        // guilds leave the tabard alone.
        if (index == 0 || index == GuCliGetPlayerGuildIndex()) Tabard();
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId List() const { return FrGetChild(frameId, GUILD_ROSTER_MEMBERS); }

  static const GuCliMember* Member(uint32_t id, const char* what) {
    const GuCliMember* m = GuCliGetMember(id);
    if (!m) LogMsg(2, "GuildRoster: member %u %s is gone", id, what);
    return m;
  }

  void Keep() {
    // The same mission flag and rank that GuildMemberInviteRule tests: where invite entries are
    // allowed, the categories that hold them must exist even without members.
    const bool keep = !MsCliTestMissionFlag4() && GuCliGetPlayerRank() >= kRosterRankOfficer;
    FrSendMsg(List(), GUILD_LIST_KEEP, keep ? 1 : 0, 0);
  }

  // Below the detail state the block isn't asked for and the tabard is hidden. The call can be
  // repeated at will, and a later guild record shows the tabard once the detail is there.
  void Tabard() {
    const FrId tabard = FrGetChild(frameId, GUILD_ROSTER_TABARD);
    const uint32_t* detail = GuCliGetGuildState(0) >= kRosterStateDetail ? GuCliGetGuildDetail(0) : nullptr;
    if (detail) {
      const UiTabardSource source{0, detail};
      FrSendMsg(tabard, UI_TABARD_MSG_SET, reinterpret_cast<uintptr_t>(&source), 0);
    }
    FrShow(tabard, detail != nullptr);
  }
};

}  // namespace

// Brings the info line and the invite entry in step with the rule: missing frames are made,
// unwanted ones destroyed. The info text is set on each call, while an entry that already exists
// is left as it is and entryParam goes unused. The open flag applies to new frames; for existing
// ones GuildCategoryCollapse does the showing and hiding.
void GuildCategoryInvite(FrId category, const GuildInviteRule& rule, uintptr_t entryParam, bool open) {
  FrId info = FrGetChild(category, GUILD_CAT_INFO);
  if (rule.text) {
    if (!info) {
      info = FrCreate(category, kRosterCatChildStyle, GUILD_CAT_INFO, CtlTextMlProc, 0, nullptr);
      FrSendMsg(info, kRosterTextStyleMsg, kRosterInfoTextStyle, 0);
      FrShow(info, open);
    }
    CtlTextMlSetText(info, TextFromId(rule.text));
  } else if (info) {
    FrDestroy(info);
  }
  const FrId entry = FrGetChild(category, GUILD_CAT_INVITE);
  if (rule.allowed && !entry)
    FrShow(FrCreate(category, kRosterCatChildStyle, GUILD_CAT_INVITE, GuildInviteEditProc, entryParam, nullptr), open);
  else if (!rule.allowed && entry)
    FrDestroy(entry);
  GuildCategoryRelayout(category);
}

// Each category has one bit in the set, numbered by its rank: collapsing rank 3 adds 8, and
// opening it clears 8 and leaves the other bits. The header isn't among the frames hidden, so it
// remains to open the category again. The bit must be below 32.
void GuildCategoryCollapse(FrId category, uint32_t* set, uint32_t bit, bool collapsed) {
  *set = collapsed ? (*set | (1u << bit)) : (*set & ~(1u << bit));
  for (int32_t id : {GUILD_CAT_ROWS, GUILD_CAT_INFO, GUILD_CAT_INVITE})
    if (const FrId f = FrGetChild(category, id)) FrShow(f, !collapsed);
  GuildCategoryRelayout(category);
}

// A category's height depends on its visible children, so after a change the list around it has to
// be laid out as well, or the categories next to it would keep their old places.
void GuildCategoryRelayout(FrId category) {
  FrRefreshPlacement(category);
  FrRequestLayout(category);
  if (const FrId list = FrGetParent(category)) FrRequestLayout(list);
}

// The header across, the rest indented: half a line after the header; the
// info line, then half a line before an invite entry or a whole line; the
// invite entry and a line; the rows. Places the children when `place`,
// answers the height.
float GuildCategoryStack(FrId frameId, float width, bool place) {
  const float line = FrGetLineHeight(frameId);
  // In a width smaller than the indent the inner width stops at 0.
  const float inner = std::max(0.0f, width - GUILD_CAT_INDENT);
  struct Piece {
    FrId frame;
    float x, w, gap;
  };
  const FrId info = FrGetChild(frameId, GUILD_CAT_INFO), entry = FrGetChild(frameId, GUILD_CAT_INVITE);
  const bool infoShown = info && FrIsVisible(info), entryShown = entry && FrIsVisible(entry);
  // Listed from top to bottom. A hidden info line or entry is put in as 0, so it takes up neither
  // height nor gap.
  const Piece pieces[] = {
      {FrGetChild(frameId, GUILD_CAT_HEADER), 0, width, line / 2},
      {infoShown ? info : 0, GUILD_CAT_INDENT, inner, entryShown ? line / 2 : line},
      {entryShown ? entry : 0, GUILD_CAT_INDENT, inner, line},
      {FrGetChild(frameId, GUILD_CAT_ROWS), GUILD_CAT_INDENT, inner, 0},
  };
  // With a line height of 12, a header of 20, an info line of 12, no entry and rows of 100, the
  // total is 26 + 24 + 100 = 150. An entry of 24 halves the gap after the info line and makes it
  // 26 + 18 + 36 + 100 = 180.
  float total = 0;
  for (const Piece& piece : pieces)
    if (piece.frame && FrIsVisible(piece.frame)) total += FrGetPreferredSize(piece.frame, {piece.w, 0}).y + piece.gap;
  if (!place) return total;
  // Frames place from the bottom-left corner: the first piece goes on top.
  float top = total;
  // Must take off the same heights and gaps as the sum above. In the example of 150 the header
  // lands at y 130, the info line at 112 and the rows at 0.
  for (const Piece& piece : pieces) {
    if (!piece.frame || !FrIsVisible(piece.frame)) continue;
    const float h = FrGetPreferredSize(piece.frame, {piece.w, 0}).y;
    FrSetRect(piece.frame, {piece.x, top - h}, {piece.w, h});
    top -= h + piece.gap;
  }
  return total;
}


// Smaller values stand higher in the list. Rank 1 comes before rank 2, against the falling order
// of the others, and an unknown rank goes last.
uint32_t GuildCategorySortValue(uint32_t rank) {
  switch (rank) {
    case 5: return 0;
    case 4: return 1;
    case 3: return 2;
    case 1: return 3;
    case 2: return 4;
    default: return 5;
  }
}

uint32_t GuildCategoryTitle(uint32_t rank) {
  // Indexed by rank; 0 and ranks above 5 give the empty text.
  static constexpr uint32_t kTitles[] = {UI_TEXT_EMPTY, 35881, 36692, 36696, 36699, 36697};
  return rank < 6 ? kTitles[rank] : UI_TEXT_EMPTY;
}

// The text is the info line, and allowed decides on the invite entry. The mission flag turns off
// both. Below the officer rank there is a text without an entry; from that rank on, category 1
// gets both, and category 2 gets its entry once the guild's state has reached GUILD_STATE_HALL.
// Other ranks get neither.
GuildInviteRule GuildMemberInviteRule(uint32_t rank, bool mapFlag4, uint32_t playerRank, uint32_t ownState) {
  if (mapFlag4) return {false, 0};
  if (rank == 1) return playerRank < kRosterRankOfficer ? GuildInviteRule{false, 36693} : GuildInviteRule{true, 516};
  if (rank == 2) {
    if (playerRank < kRosterRankOfficer) return {false, 36694};
    return ownState < GUILD_STATE_HALL ? GuildInviteRule{false, 36695} : GuildInviteRule{true, 515};
  }
  return {false, 0};
}

// valueA is in minutes and was current at tick timeA, in milliseconds. With valueA 5 and 90000 ms
// passed since, the result is 90 + 300 = 390 seconds.
uint32_t GuildMemberSecondsSeen(const GuCliMember& m, uint32_t now) {
  // The tick difference in 32 bits: the clock wraps.
  return uint32_t(now - m.timeA) / 1000 + m.valueA * 60;
}

// True when a belongs after b. Present members come first, by name; then absent ones with a
// report, the shortest time first; then those without a report, by name. Two equal rows give false
// in both directions, as a strict order needs.
bool GuildMemberRowAfter(const GuCliMember* a, const GuCliMember* b, uint32_t now) {
  // A member the guild client dropped while rows still sort is an absent one
  // without a report.
  static const GuCliMember kGone{};
  if (!a) LogMsg(2, "GuildRoster: a row's member is gone");
  if (!b) LogMsg(2, "GuildRoster: a row's member is gone");
  const GuCliMember& x = a ? *a : kGone;
  const GuCliMember& y = b ? *b : kGone;
  const bool xPresent = x.valueC != 0, yPresent = y.valueC != 0;
  // The rows differ in presence here, so a goes after b exactly when b is the present one.
  if (xPresent != yPresent) return yPresent;
  const int byName = StrCmpW(x.displayName, y.displayName);
  if (xPresent) return byName > 0;
  const bool xSeen = x.valueA != 0, ySeen = y.valueA != 0;
  if (xSeen != ySeen) return ySeen;
  if (!xSeen) return byName > 0;
  uint32_t xu = 0, xc = 0, yu = 0, yc = 0;
  // Compared by unit and count, not by seconds, so members who show the same duration stand in
  // order of their names. The unit decides before the count, which relies on longer units having
  // higher numbers. Both use the same time, so the two durations are comparable.
  TimeSplitDuration(GuildMemberSecondsSeen(x, now), &xu, &xc);
  TimeSplitDuration(GuildMemberSecondsSeen(y, now), &yu, &yc);
  if (xu != yu) return xu > yu;
  if (xc != yc) return xc > yc;
  return byName > 0;
}

uint32_t GuildRosterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildRoster>(msg, p1, p2);
}
uint32_t GuildMemberListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildMemberList>(msg, p1, p2);
}
uint32_t GuildMemberCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildMemberCategory>(msg, p1, p2);
}
