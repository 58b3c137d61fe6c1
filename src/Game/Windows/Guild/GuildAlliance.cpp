// The alliance page: the leading guild's tabard, the allied guilds grouped by
// their relation (leading, member, invited), the alliance invitations the
// own guild received, and the buttons that remove a guild, leave the
// alliance or the hall, withdraw an invitation or travel to a guild's hall.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSelectionApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Guild/GuildApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiTabardApi.h"

#include <algorithm>
#include <cstring>

namespace {

// The tabards at full size with the overlay.
constexpr uint32_t kAllyTabardStyle = 0x6100, kAllyListStyle = 256, kAllyButtonStyle = 0x20100;
// Style bits passed as they are to FrCreate for the scroll view, for the category headers and for
// each category's row list.
constexpr uint32_t kAllyViewStyle = 0x20000, kAllyCatChildStyle = 768, kAllyRowsStyle = 512;
constexpr uint32_t kAllyConfirmStyle = 0x254030;
constexpr uint32_t kAllyTextColourMsg = 74, kAllyTextStyleMsg = 75, kAllyTextFlags = 16;
constexpr uint32_t kAllyColourPlain = 0xFFF0F0F0, kAllyColourSelected = 0xFFFFEAB8;
constexpr uint32_t kAllyHeaderOpen = 72, kAllyHeaderCaption = 73, kAllyHeaderNotify = 6;
constexpr uint32_t kAllyButtonClicked = 6, kAllyButtonPress = 70, kAllyMsgYes = 78, kAllyMsgNo = 76;
// The lowest guild state at which AllyTabard reads a guild's detail. GuildAllianceInviteRule asks
// the same of the own guild before it allows an invitation.
constexpr uint32_t kAllyStateDetail = 20;
constexpr float kAllyButtonWidth = 150, kAllyInvitesHeight = 160;
// Category messages (from the list) and notifications (to it).
enum : uint32_t { kAllyCatDeselect = 70, kAllyCatAdd = 72, kAllyCatIsEmpty = 73, kAllyCatRemove = 74,
                  kAllyCatSelectFirst = 75, kAllyCatUpdate = 76 };
// A double click climbs three steps under different codes: the row sends 8 to its category, the
// category sends its own 8 to the list, and the list sends GUILD_NOTIFY_DOUBLE to the page.
constexpr uint32_t kAllyCatSelected = 9, kAllyCatDouble = 8, kAllyRowDouble = 8;
// Row messages.
constexpr uint32_t kAllyRowBind = 72;

// The receiver writes its reply through the second parameter, which points at a local here. The
// reply starts at 0, so a receiver that leaves the message unhandled reads the same as one that
// answers 0.
uint32_t AllyAnswer(FrId frame, uint32_t message, uintptr_t p) {
  uint32_t answer = 0;
  FrSendMsg(frame, message, p, reinterpret_cast<uintptr_t>(&answer));
  return answer;
}

// Gives an empty string in place of null, so the result can go straight into a format argument.
const wchar* AllyName(uint32_t guild) {
  const wchar* name = GuCliGetGuildString(guild);
  return name ? name : u"";
}

// A guild's title: name and tag, or the name alone while the tag has not come.
const wchar* AllyTitle(uint32_t guild) {
  const wchar* tag = GuCliGetGuildTag(guild);
  // An empty tag counts as a missing one. The row asks for its title again when a guild record
  // event arrives, so this fallback is replaced once the tag is there.
  if (!GuCliGetGuildString(guild) || !tag || !tag[0]) {
    LogMsg(2, "GuildAlliance: guild %u shown without its tag", guild);
    return TextFormatId(8, 7, AllyName(guild), 0);
  }
  // The arguments are pairs of a code and its value, ended by a lone 0: 7 goes with the name and 8
  // with the tag.
  return TextFormatId(GUILD_TEXT_TITLE, 7, AllyName(guild), 8, tag, 0);
}

// Hides the tabard unless the guild's state has reached 20 and its detail exists, so callers can
// repeat this on each record event and the tabard appears when the data does.
void AllyTabard(FrId tabard, uint32_t guild) {
  const uint32_t* detail = GuCliGetGuildState(guild) >= kAllyStateDetail ? GuCliGetGuildDetail(guild) : nullptr;
  if (detail) {
    // This record lives only for the length of the send.
    const UiTabardSource source{0, detail};
    FrSendMsg(tabard, UI_TABARD_MSG_SET, reinterpret_cast<uintptr_t>(&source), 0);
  }
  FrShow(tabard, detail != nullptr);
}

// Rows by guild name (32 characters); a guild without a name never sorts after another.
int AllyRowCompare(FrId a, FrId b) {
  // A row's child id is the guild index it was added with in kAllyCatAdd, so the names can be
  // looked up without reaching into the row.
  const wchar* x = GuCliGetGuildString(uint32_t(FrGetChildId(a)));
  const wchar* y = GuCliGetGuildString(uint32_t(FrGetChildId(b)));
  if (!x || !y) return 0;
  // 1 means that a belongs after b; equal names give 0.
  return StrCmpW(x, y, GU_CLI_NAME_CHARS) > 0;
}

// Inverting the relation reverses the order: ~3 is 0xFFFFFFFC, ~2 is 0xFFFFFFFD and ~1 is
// 0xFFFFFFFE, so the leading guild's category (3) comes first, then the members (2), then the
// invited (1).
int AllyCategoryCompare(FrId a, FrId b) { return ~uint32_t(FrGetChildId(a)) > ~uint32_t(FrGetChildId(b)); }

// ---- Row -----------------------------------------------------------------------------------
class GuildAllianceMember : public UiCtlInstance {
 public:
  // Builds the children first and fills them last, because Bind finds each one by its child id.
  // The entry is read only during this call; afterwards the row keeps just the guild index.
  void OnAttach(uintptr_t p) override {
    const auto* entry = reinterpret_cast<const GuildAllianceEntry*>(CtlCreationDatum(p));
    EDASSERTMSG(entry, "GuildAllianceMember: a row without its entry");
    const FrId sel = FrCreate(frameId, 0, GUILD_ALLY_ROW_SELECTION, GmCtlSelectionProc, 0, u"Selection");
    FrSetLayer(sel, -1);
    // Starts hidden; AllyTabard shows it once the guild's detail is there.
    FrShow(FrCreate(frameId, 0, GUILD_ALLY_ROW_TABARD, UiTabardProc, 0, u"Tabard"), 0);
    const FrId faction = FrCreate(frameId, 0x80000, GUILD_ALLY_ROW_FACTION, CtlTextProc, 0, u"TxtFaction");
    FrSetTextStyle(faction, 2);
    FrSendMsg(faction, kAllyTextStyleMsg, kAllyTextFlags, 0);
    const FrId title = FrCreate(frameId, 0x80000, GUILD_ALLY_ROW_TITLE, CtlTextProc, 0, u"TxtTitle");
    FrSetTextStyle(title, 7);
    FrSendMsg(title, kAllyTextColourMsg, kAllyColourPlain, 0);
    FrSendMsg(title, kAllyTextStyleMsg, kAllyTextFlags, 0);
    const FrId date = FrCreate(frameId, 0x80000, GUILD_ALLY_ROW_DATE, CtlTextProc, 0, u"TxtJoinDate");
    FrSetTextStyle(date, 2);
    FrSendMsg(date, kAllyTextStyleMsg, kAllyTextFlags, 0);
    FrApplyForm(frameId, u"GuildAllianceMember");
    Bind(*entry);
    // Both record events are needed, since either may bring the name, tag, faction or detail that
    // was missing when the row was bound.
    FrListen(frameId, GameEvtGuildRecordFull::kNumber);
    FrListen(frameId, GameEvtGuildRecordShort::kNumber);
  }

  void OnButtonDown(uintptr_t p) override { CtlNotifyClickOrDoubleB(frameId, reinterpret_cast<const FrMouseMsgRec*>(p)); }
  void OnHover(uintptr_t p) override { FrSendMsg(Child(GUILD_ALLY_ROW_SELECTION), GM_SELECTION_HIGHLIGHT, p, 0); }

  // Message 71 marks the row as selected and 70 as not selected: the title changes colour and the
  // selection frame follows. A bind refills the row in place, so its id and its selection stay.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case 70:
      case 71:
        FrSendMsg(Child(GUILD_ALLY_ROW_TITLE), kAllyTextColourMsg, message == 71 ? kAllyColourSelected : kAllyColourPlain, 0);
        FrSendMsg(Child(GUILD_ALLY_ROW_SELECTION), GM_SELECTION_SELECT, message == 71 ? 1 : 0, 0);
        return 0;
      case kAllyRowBind:
        if (const auto* e = reinterpret_cast<const GuildAllianceEntry*>(p)) Bind(*e);
        return 0;
      case GameEvtGuildRecordFull::kNumber:
      case GameEvtGuildRecordShort::kNumber:
        // A guild's details come after its entry: the title, faction and tabard follow them.
        if (GameEvtValueOf<GameEvtGuildRecordFull>(p) == guild_) Details();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // guild_ has to be set before Details, which reads it. A date of 0 hides the date text;
  // otherwise relation 1 uses text 31678 and the other relations use 566, both with the short
  // date.
  void Bind(const GuildAllianceEntry& e) {
    guild_ = e.guild;
    const FrId date = Child(GUILD_ALLY_ROW_DATE);
    FrShow(date, e.date != 0);
    if (e.date)
      CtlTextSetText(date, TextFormatId(e.relation == 1 ? 31678 : 566, 10,
                                        ConstFormatDateShort(false, OsTimePackedToFileTime(e.date)), 0));
    Details();
  }

  // Refreshes what depends on the guild's record and leaves the date alone, as that comes from the
  // alliance entry. If the faction lookup writes nothing, the row shows 0 points.
  void Details() {
    uint32_t kind = GUILD_FACTION_NONE, points = 0;
    GuCliGetGuildFaction(guild_, &kind, &points);
    CtlTextSetText(Child(GUILD_ALLY_ROW_FACTION), TextFormatId(34456, 1, points, 0));
    CtlTextSetText(Child(GUILD_ALLY_ROW_TITLE), AllyTitle(guild_));
    AllyTabard(Child(GUILD_ALLY_ROW_TABARD), guild_);
  }

  // Matched against the guild index in record events, so a row ignores the records of other
  // guilds.
  uint32_t guild_ = 0;
};

// ---- Category ------------------------------------------------------------------------------
class GuildAllianceCategory : public UiCtlInstance {
 public:
  // The relation is both the creation datum and this frame's child id in the list, and it must not
  // be 0. Header and rows are made before Retitle, which counts the rows and writes the header's
  // caption.
  void OnAttach(uintptr_t p) override {
    relation_ = uint32_t(CtlCreationDatum(p));
    EDASSERTMSG(relation_, "GuildAllianceCategory: no relation");
    FrSetMouseMask(frameId, 0, ~0u);
    const FrId header = FrCreate(frameId, kAllyCatChildStyle, GUILD_CAT_HEADER, UiCtlGroupHeaderProc,
                                 reinterpret_cast<uintptr_t>(TextFromId(GuildAllianceTitle(relation_))), nullptr);
    // The header starts open; the remembered state is applied at the end, when the children it has
    // to hide exist.
    FrSendMsg(header, kAllyHeaderOpen, 1, 0);
    const FrId rows = FrCreate(frameId, kAllyRowsStyle, GUILD_CAT_ROWS, CtlFrameListSelectProc, 0, nullptr);
    FrSetMouseMask(rows, 0, ~0u);
    // Message 84 hands the row list its order function.
    FrSendMsg(rows, 84, reinterpret_cast<uintptr_t>(&AllyRowCompare), 0);
    Retitle();
    Invite();
    // Only the invited category carries the invite line and entry, so only it follows the events
    // that can change who may invite.
    if (relation_ == 1)
      for (uint32_t e : {GameEvtGuildAllianceAdded::kNumber, GameEvtGuildRank::kNumber, GameEvtGuildPair::kNumber,
                         GameEvtGuildState::kNumber})
        FrListen(frameId, e);
    // One bit for each relation: relation 3 tests mask 8. The bits live in the guild UI context,
    // so a fold outlasts this frame.
    if (GuildContextGet()->collapsedAlliance & (1u << relation_)) {
      FrSendMsg(header, kAllyHeaderOpen, 0, 0);
      // Called directly as well, so that hiding the rows doesn't depend on the header reporting
      // the change.
      Collapse(true);
    }
  }

  // The header reports its new state in p1, where 0 means closed. A row's own notification arrives
  // wrapped: p1 of the list's record points at the row's record, whose childId is the guild index.
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == GUILD_CAT_HEADER && n->code == kAllyHeaderNotify) {
      Collapse(n->p1 == 0);
    } else if (n->childId == GUILD_CAT_ROWS && n->code == CTL_NOTIFY_FLIST_SELECTED) {
      FrNotifyParent(frameId, kAllyCatSelected, n->p1, 0);
    } else if (n->childId == GUILD_CAT_ROWS && n->code == CTL_NOTIFY_FLIST_ITEM && n->p1) {
      const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
      if (item->code == kAllyRowDouble) FrNotifyParent(frameId, kAllyCatDouble, uint32_t(item->childId), 0);
    }
  }

  // Placing and measuring go through the same function, differing only in the last argument, so
  // the height asked for matches the one used.
  void OnLayout(uintptr_t p) override { GuildCategoryStack(frameId, reinterpret_cast<const float*>(p)[0], true); }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = {rec->availWidth, GuildCategoryStack(frameId, rec->availWidth, false)};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    // Callers that don't want the answer may pass no result pointer.
    auto answer = [r](uint32_t v) {
      if (r) *reinterpret_cast<uint32_t*>(r) = v;
    };
    switch (message) {
      // Sent when another category takes the selection or the whole selection is cleared; message
      // 86 then drops the selected row here.
      case kAllyCatDeselect: FrSendMsg(Rows(), 86, 0, 0); return 0;
      case kAllyCatAdd: {
        const auto* e = reinterpret_cast<const GuildAllianceEntry*>(p);
        EDASSERTMSG(e, "GuildAllianceCategory: a row without its entry");
        // The guild index becomes the row's id. Removal, update and sorting all find the guild
        // through it.
        CtlFrameListAddFrame(Rows(), 0, int32_t(e->guild), GuildAllianceMemberProc, p);
        Retitle();
        return 0;
      }
      case kAllyCatIsEmpty: answer(CtlFrameListIsEmpty(Rows()) ? 1 : 0); return 0;
      case kAllyCatRemove:
        // Answering 0 for a guild that isn't here lets the list try one category after another
        // until one answers 1.
        if (!CtlFrameListGetItem(Rows(), int32_t(p))) return answer(0), 0;
        FrSendMsg(Rows(), 72, p, 0);
        Retitle();
        answer(1);
        return 0;
      case kAllyCatSelectFirst: {
        int32_t id = 0;
        // A failed step must leave id at 0, since 0 is what the callers read as "no guild".
        if (!CtlFrameListStepShown(Rows(), CTL_FLIST_FIRST, 0, &id)) id = 0;
        if (id) FrSendMsg(Rows(), 88, uint32_t(id), 0);
        answer(uint32_t(id));
        return 0;
      }
      // The answer 0 means that the guild has no row in this category, which tells the list to
      // move or add it.
      case kAllyCatUpdate: {
        const auto* e = reinterpret_cast<const GuildAllianceEntry*>(p);
        const FrId row = e ? CtlFrameListGetItem(Rows(), int32_t(e->guild)) : 0;
        if (row) FrSendMsg(row, kAllyRowBind, p, 0);
        answer(row ? 1 : 0);
        return 0;
      }
      case GameEvtGuildAllianceAdded::kNumber:
        // Another guild's entry doesn't change whether the own guild may invite, so it is passed
        // over. Without a record the rule is evaluated anyway.
        if (const auto* rec = GameEvtRecordOf<GameEvtGuildAllianceAdded>(p);
            rec && rec->guildIndex != GuCliGetPlayerGuildIndex())
          return 0;
        Invite();
        return 0;
      case GameEvtGuildRank::kNumber:
      case GameEvtGuildPair::kNumber:
      case GameEvtGuildState::kNumber: Invite(); return 0;
      default: return 0;
    }
  }

 private:
  FrId Rows() const { return FrGetChild(frameId, GUILD_CAT_ROWS); }
  bool Open() const { return !(GuildContextGet()->collapsedAlliance & (1u << relation_)); }

  // Counts by stepping through the rows, so it must run after each addition or removal. The number
  // is shown only from two rows up: one row gives the plain title, three rows give the title with
  // 3.
  void Retitle() {
    uint32_t rows = 0;
    int32_t id = 0;
    for (FrId r = CtlFrameListStep(Rows(), CTL_FLIST_FIRST, 0, &id); r; r = CtlFrameListStep(Rows(), CTL_FLIST_NEXT, id, &id))
      ++rows;
    const uint32_t title = GuildAllianceTitle(relation_);
    const wchar* text = rows > 1 ? TextFormatId(GUILD_TEXT_TITLE_COUNT, 10, TextFromId(title), 1, rows, 0)
                                 : TextFromId(title);
    FrSendMsg(FrGetChild(frameId, GUILD_CAT_HEADER), kAllyHeaderCaption, reinterpret_cast<uintptr_t>(text), 0);
  }

  // Evaluates the invite rule afresh from the client's current state. Index 0 stands for the own
  // guild in both lookups, and the faction starts as "none", so a lookup that writes nothing
  // refuses the invitation.
  void Invite() {
    if (relation_ != 1) return;
    uint32_t kind = GUILD_FACTION_NONE, points = 0;
    GuCliGetGuildFaction(0, &kind, &points);
    // The 0 passed after the rule is the invitation kind of the entry, an alliance invitation.
    // Open() keeps line and entry hidden while the category is folded.
    GuildCategoryInvite(frameId,
                        GuildAllianceInviteRule(MsCliTestMissionFlag4() != 0, GuCliPlayerLeadsAlliance() != 0,
                                                GuCliGetGuildState(0), kind),
                        0, Open());
  }

  void Collapse(bool collapsed) {
    GuildCategoryCollapse(frameId, &GuildContextGet()->collapsedAlliance, relation_, collapsed);
  }
  void Relayout() { GuildCategoryRelayout(frameId); }

  uint32_t relation_ = 4;
};

// ---- List ----------------------------------------------------------------------------------
class GuildAllianceList : public UiCtlInstance {
 public:
  // The categories sit in a scroll view's content, itself a selecting frame list. The order
  // function is set before the first category is made.
  void OnAttach(uintptr_t) override {
    const CtlViewContentRec content{0, CtlFrameListSelectProc, 0};
    const FrId view = FrCreate(frameId, kAllyViewStyle, 0, UiCtlViewProc, reinterpret_cast<uintptr_t>(&content), nullptr);
    const FrId items = CtlViewGetContent(view);
    FrAddHandler(items, UiCtlPanelBackgroundProc, 0);
    FrSendMsg(items, 84, reinterpret_cast<uintptr_t>(&AllyCategoryCompare), 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrSetRect(FrGetChild(frameId, 0), {0, 0}, {size[0], size[1]});
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != CTL_NOTIFY_FLIST_ITEM || !n->p1) return;
    // Here childId is the category's relation and p1 the guild index the category passed on.
    const auto* item = reinterpret_cast<const FrNotifyRec*>(n->p1);
    if (item->code == kAllyCatSelected) Select(item->childId, uint32_t(item->p1));
    else if (item->code == kAllyCatDouble) FrNotifyParent(frameId, GUILD_NOTIFY_DOUBLE, item->p1, 0);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case GUILD_ALIST_ADD: Add(reinterpret_cast<const GuildAllianceEntry*>(p)); return 0;
      case GUILD_ALIST_REMOVE: Remove(uint32_t(p)); return 0;
      case GUILD_ALIST_UPDATE: {
        const auto* e = reinterpret_cast<const GuildAllianceEntry*>(p);
        EDASSERTMSG(e, "GuildAllianceList: an update without its entry");
        // The category of the entry's relation gets the first try and rebinds the row if it has
        // one. When guild 7 goes from relation 1 to 2, category 2 answers 0, so the row is removed
        // from category 1 and added to 2. A guild not listed before takes the same path, with a
        // removal that finds nothing.
        if (const FrId c = Category(e->relation); c && AllyAnswer(c, kAllyCatUpdate, p)) return 0;
        // A guild whose relation changed leaves its old category first.
        Remove(e->guild);
        Add(e);
        return 0;
      }
      case GUILD_ALIST_CLEAR:
        // The selection goes first, so the page is told 0 before the rows disappear. The invited
        // category is then made again if it is to be kept.
        Clear();
        FrDestroyChildren(Items());
        if (keep_) Make(1);
        return 0;
      case GUILD_ALIST_KEEP:
        // Has to be stored before DropIfEmpty, which refuses to drop category 1 while keep_ is
        // set.
        keep_ = p != 0;
        if (keep_) Make(1);
        else DropIfEmpty(1);
        return 0;
      case GUILD_ALIST_SELECT_FIRST: {
        int32_t relation = 0;
        uint32_t guild = 0;
        // Asks just the first shown category for its first shown row. If either is lacking, guild
        // stays 0, nothing is selected and the answer is 0.
        if (CtlFrameListStepShown(Items(), CTL_FLIST_FIRST, 0, &relation))
          guild = AllyAnswer(Category(uint32_t(relation)), kAllyCatSelectFirst, 0);
        if (guild) Select(relation, guild);
        if (r) *reinterpret_cast<uint32_t*>(r) = guild;
        return 0;
      }
      default: return 0;
    }
  }

 private:
  FrId Items() const { return CtlViewGetContent(FrGetChild(frameId, 0)); }
  FrId Category(uint32_t relation) const { return CtlFrameListGetItem(Items(), int32_t(relation)); }
  // Returns the category if it exists, so adding entries or setting the keep flag again makes no
  // duplicate.
  FrId Make(uint32_t relation) {
    if (const FrId c = Category(relation)) return c;
    return CtlFrameListAddFrame(Items(), 0, int32_t(relation), GuildAllianceCategoryProc, relation);
  }
  void Add(const GuildAllianceEntry* e) {
    EDASSERTMSG(e, "GuildAllianceList: an entry without its record");
    // Relation 0 belongs to no category. An update carrying it therefore takes the guild off the
    // list, since the removal has already run.
    if (!e->relation) return;
    FrSendMsg(Make(e->relation), kAllyCatAdd, reinterpret_cast<uintptr_t>(e), 0);
  }
  // Removes a category without rows, so that no bare header stays behind. Category 1 is exempt
  // while keep_ is set.
  void DropIfEmpty(uint32_t relation) {
    const FrId c = Category(relation);
    if (c && !(keep_ && relation == 1) && AllyAnswer(c, kAllyCatIsEmpty, 0)) FrSendMsg(Items(), 72, relation, 0);
  }
  // Returns as soon as one category has given up the guild, so the stepping never goes on over a
  // list that DropIfEmpty may have shortened.
  bool Remove(uint32_t guild) {
    int32_t relation = 0;
    for (FrId c = CtlFrameListStep(Items(), CTL_FLIST_FIRST, 0, &relation); c;
         c = CtlFrameListStep(Items(), CTL_FLIST_NEXT, relation, &relation)) {
      if (!AllyAnswer(c, kAllyCatRemove, guild)) continue;
      // The selection is cleared while the category still exists; the page hears 0 through the
      // notification.
      if (selected_ == guild) Clear();
      DropIfEmpty(uint32_t(relation));
      return true;
    }
    return false;
  }
  // Keeps one selection across the categories: choosing this category in the outer list makes the
  // one before it drop its row. The page then learns the guild index.
  void Select(int32_t relation, uint32_t guild) {
    selected_ = guild;
    FrSendMsg(Items(), 88, uint32_t(relation), 0);
    FrNotifyParent(frameId, GUILD_NOTIFY_SELECTED, guild, 0);
  }
  void Clear() {
    selected_ = 0;
    FrSendMsg(Items(), 86, 0, 0);
    FrNotifyParent(frameId, GUILD_NOTIFY_SELECTED, 0, 0);
  }

  uint32_t selected_ = 0;
  // While set, the invited category stays even when empty.
  bool keep_ = false;
};

// ---- Page ----------------------------------------------------------------------------------
class GuildAlliance : public UiCtlInstance {
 public:
  // The list must exist before the entries are sent to it, and the entries before the first one is
  // selected. Buttons comes last because it depends on the selection and on which buttons were
  // made.
  void OnAttach(uintptr_t) override {
    FrCreate(frameId, kAllyListStyle, GUILD_ALLY_LIST, GuildAllianceListProc, 0, nullptr);
    const FrId tabard = FrCreate(frameId, kAllyTabardStyle, GUILD_ALLY_TABARD, UiTabardProc, 0, nullptr);
    FrSetLayer(tabard, -1);
    for (const auto& [id, text] : {std::pair{GUILD_ALLY_CANCEL, 509u}, {GUILD_ALLY_REMOVE, 507u}, {GUILD_ALLY_LEAVE, 565u}})
      Button(id, text);
    // These two buttons are made only where they apply, so the rest of the class has to expect a
    // null frame for them.
    if (GuildInOwnHall()) Button(GUILD_ALLY_LEAVE_HALL, GUILD_TEXT_LEAVE_HALL);
    if (GuildTravelAllowed()) Button(GUILD_ALLY_TRAVEL, 508);
    for (const GuCliAllianceEntry* e = GuCliNextAllianceEntry(nullptr); e; e = GuCliNextAllianceEntry(e)) {
      // The client's value becomes the date and its rank the relation.
      const GuildAllianceEntry entry{GuCliAllianceEntryIndex(e), GuCliAllianceEntryValue(e), GuCliAllianceEntryRank(e)};
      FrSendMsg(List(), GUILD_ALIST_ADD, reinterpret_cast<uintptr_t>(&entry), 0);
    }
    Keep();
    Incoming();
    // The list also notifies this page while it answers, so selected_ may already hold the guild;
    // with an empty list it becomes 0.
    selected_ = AllyAnswer(List(), GUILD_ALIST_SELECT_FIRST, 0);
    Tabard();
    for (uint32_t e : {GameEvtGuildAllianceAdded::kNumber, GameEvtGuildAllianceRemoved::kNumber,
                       GameEvtGuildAllianceCleared::kNumber, GameEvtGuildRank::kNumber, GameEvtGuildRecordFull::kNumber,
                       GameEvtGuildRecordShort::kNumber, GameEvtGuildInviteAdded::kNumber,
                       GameEvtGuildInviteRemoved::kNumber, GameEvtGuildRequestAnswer::kNumber})
      FrListen(frameId, e);
    Buttons();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    switch (n->childId) {
      case GUILD_ALLY_LIST:
        // A repeated report of the same guild is skipped, which saves setting the buttons and the
        // layout again.
        if (n->code == GUILD_NOTIFY_SELECTED && selected_ != uint32_t(n->p1)) {
          selected_ = uint32_t(n->p1);
          Buttons();
        } else if (n->code == GUILD_NOTIFY_DOUBLE) {
          // A double click presses the first visible button of the two. With the own guild
          // selected in its own hall that is leaving the hall; for another guild it is travel,
          // because leaving is hidden then.
          for (int32_t id : {GUILD_ALLY_LEAVE_HALL, GUILD_ALLY_TRAVEL})
            if (const FrId b = FrGetChild(frameId, id); b && FrIsVisible(b)) {
              FrSendMsg(b, kAllyButtonPress, 0, 0);
              break;
            }
        }
        return;
      // Removing, leaving and cancelling ask first; leaving the hall and travelling act at once.
      case GUILD_ALLY_REMOVE: if (n->code == kAllyButtonClicked) Ask(GUILD_REQ_ALLIANCE_KICK); return;
      case GUILD_ALLY_LEAVE: if (n->code == kAllyButtonClicked) Ask(GUILD_REQ_ALLIANCE_LEAVE); return;
      case GUILD_ALLY_CANCEL: if (n->code == kAllyButtonClicked) Ask(GUILD_REQ_CANCEL_ALLIANCE_INVITE); return;
      case GUILD_ALLY_LEAVE_HALL: if (n->code == kAllyButtonClicked) UiBroadcastScreenReq(); return;
      case GUILD_ALLY_TRAVEL: if (n->code == kAllyButtonClicked) Travel(); return;
      case GUILD_ALLY_CONFIRM:
        // The request kind was stored on the dialog by Ask, so one dialog serves all three
        // questions.
        if (n->code == DLG_MSG_RESULT_BUTTON6) Perform(FrGetAppValue(FrGetChild(frameId, GUILD_ALLY_CONFIRM)));
        return;
      default: return;
    }
  }

  // The tabard across the page; the shown buttons, 150 wide, from the right
  // along the top (7, 5, 4, 3, 6); the list below them.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    FrSetRect(FrGetChild(frameId, GUILD_ALLY_TABARD), {0, 0}, {w, h});
    float right = w, low = h;
    // Runs from right to left, and hidden buttons take no room. In a width of 800 with only travel
    // and leave shown, travel starts at 650 and leave at 500.
    for (int32_t id : {GUILD_ALLY_TRAVEL, GUILD_ALLY_LEAVE_HALL, GUILD_ALLY_LEAVE, GUILD_ALLY_REMOVE, GUILD_ALLY_CANCEL}) {
      const FrId b = FrGetChild(frameId, id);
      if (!b || !FrIsVisible(b)) continue;
      const float bh = FrGetPreferredSize(b, {kAllyButtonWidth, 0}).y;
      FrSetRect(b, {right - kAllyButtonWidth, h - bh}, {kAllyButtonWidth, bh});
      right -= kAllyButtonWidth;
      // The lowest edge of the shown buttons bounds what lies beneath; it stays at the full height
      // when none is shown.
      low = std::min(low, h - bh);
    }
    // The incoming invitations, when there are any, take the bottom.
    float bottom = 0;
    if (const FrId invites = FrGetChild(frameId, GUILD_ALLY_INVITES)) {
      // 160 high, or less if the space under the buttons is smaller: with low at 100 the
      // invitations take 100 and the list is left with height 0.
      bottom = std::min(kAllyInvitesHeight, std::max(0.0f, low));
      FrSetRect(invites, {0, 0}, {w, bottom});
    }
    FrSetRect(FrGetChild(frameId, GUILD_ALLY_LIST), {0, bottom}, {w, std::max(0.0f, low - bottom)});
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtGuildAllianceAdded::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtGuildAllianceAdded>(p);
        EDASSERTMSG(rec, "GuildAlliance: an entry added without its record");
        const GuildAllianceEntry entry{rec->guildIndex, rec->value, rec->rank};
        // Sent as an update rather than an addition, because the guild may already be listed under
        // another relation.
        FrSendMsg(List(), GUILD_ALIST_UPDATE, reinterpret_cast<uintptr_t>(&entry), 0);
        // The own guild's entry can change whether the player leads, and the invited category's
        // stay depends on that.
        if (rec->guildIndex == GuCliGetPlayerGuildIndex()) Keep();
        if (rec->rank == GU_CLI_LEADING_RANK) Tabard();
        Buttons();
        return 0;
      }
      case GameEvtGuildAllianceRemoved::kNumber:
        // If the removed guild was the selected one, the list reports 0 and selected_ follows
        // before Buttons runs.
        FrSendMsg(List(), GUILD_ALIST_REMOVE, GameEvtValueOf<GameEvtGuildAllianceRemoved>(p), 0);
        Buttons();
        return 0;
      case GameEvtGuildAllianceCleared::kNumber:
        // Zeroed first, so the list's report of 0 matches and is skipped; Buttons then runs once,
        // below.
        selected_ = 0;
        FrSendMsg(List(), GUILD_ALIST_CLEAR, 0, 0);
        Buttons();
        return 0;
      case GameEvtGuildRank::kNumber: Buttons(); return 0;
      case GameEvtGuildRecordFull::kNumber:
      case GameEvtGuildRecordShort::kNumber:
        // Both record events are read with the same accessor. The tabard concerns one guild only,
        // but the buttons depend on states and keys a record may have changed.
        if (GameEvtValueOf<GameEvtGuildRecordFull>(p) == GuCliGetCurrentGuild()) Tabard();
        Buttons();
        return 0;
      case GameEvtGuildInviteAdded::kNumber:
        // Only the step from none to one alliance invitation needs the list to be made.
        if (const auto* rec = GameEvtRecordOf<GameEvtGuildInviteAdded>(p);
            rec && rec->kind == 0 && GuCliGetInvitationCount(0) == 1)
          Incoming();
        return 0;
      case GameEvtGuildInviteRemoved::kNumber:
        if (!GuCliGetInvitationCount(0)) Incoming();
        return 0;
      case GameEvtGuildRequestAnswer::kNumber:
        // Only the answer to this page's own request frees the buttons; answers to requests
        // started elsewhere leave pending_ as it is.
        if (const auto* rec = GameEvtRecordOf<GameEvtGuildRequestAnswer>(p); rec && rec->request == pending_)
          pending_ = 0;
        Buttons();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId List() const { return FrGetChild(frameId, GUILD_ALLY_LIST); }
  void Button(int32_t id, uint32_t text) {
    const FrId b = FrCreate(frameId, kAllyButtonStyle, id, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(b, TextFromId(text));
  }

  // Keeps the invited category for a leader even when no guild is invited, since the invite entry
  // sits in it. Map flag 4 switches this off.
  void Keep() {
    FrSendMsg(List(), GUILD_ALIST_KEEP, !MsCliTestMissionFlag4() && GuCliPlayerLeadsAlliance() ? 1 : 0, 0);
  }

  // Makes or destroys the invitation list to match the count and does nothing if they already
  // agree, so it can be called at any time. Each change applies the form that goes with it.
  void Incoming() {
    const FrId list = FrGetChild(frameId, GUILD_ALLY_INVITES);
    if (GuCliGetInvitationCount(0) && !list) {
      FrCreate(frameId, 0, GUILD_ALLY_INVITES, GuildInvitationListProc, 0, u"InviteList");
      FrApplyForm(frameId, u"GuildAlliance-IncomingInvites");
    } else if (!GuCliGetInvitationCount(0) && list) {
      FrDestroy(list);
      FrApplyForm(frameId, u"GuildAlliance");
    }
    FrRequestLayout(frameId);
  }

  void Tabard() { AllyTabard(FrGetChild(frameId, GUILD_ALLY_TABARD), GuCliGetCurrentGuild()); }

  void Buttons() {
    // The button's existence is what tells that this is the own hall, not whether it is visible at
    // the moment.
    const bool hall = FrGetChild(frameId, GUILD_ALLY_LEAVE_HALL) != 0;
    // The relation comes from GuCliGetGuildFlags and the rank is the player's. With nothing
    // selected the lookups run on index 0, but the rule then enables no button.
    const GuildAllianceButtonState b = GuildAllianceButtonRule(
        {selected_ != 0, selected_ && selected_ == GuCliGetPlayerGuildIndex(), GuCliPlayerLeadsAlliance() != 0,
         GuCliGetGuildFlags(selected_), GuCliGetPlayerRank(), hall, GuCliGetGuildState(selected_), pending_ != 0,
         selected_ && GuCliGetGuildKey(selected_) != nullptr});
    // Ids 3 to 7 map to indexes 0 to 4, so the order of the GUILD_ALLY_ ids and that of the rule's
    // arrays must stay in step.
    for (int32_t id = GUILD_ALLY_REMOVE; id <= GUILD_ALLY_TRAVEL; ++id) {
      const FrId f = FrGetChild(frameId, id);
      if (!f) continue;
      FrShow(f, b.shown[id - GUILD_ALLY_REMOVE]);
      FrEnable(f, b.enabled[id - GUILD_ALLY_REMOVE]);
    }
    FrRequestLayout(frameId);
  }

  void Ask(uint32_t kind) {
    // Buttons keeps the three asking buttons disabled in both cases, so a failure here means the
    // button state was out of date.
    EDASSERTMSG(selected_ && !pending_, "GuildAlliance: a confirmation without a selection or with a request pending");
    const wchar* name = GuCliGetGuildString(selected_);
    // Leaving names no guild. A guild without a name gives the bare text for a removal and an
    // empty name for a cancelled invitation.
    const wchar* text = kind == GUILD_REQ_ALLIANCE_LEAVE ? TextFromId(597)
                        : kind == GUILD_REQ_ALLIANCE_KICK && !name ? TextFromId(612)
                        : TextFormatId(kind == GUILD_REQ_ALLIANCE_KICK ? 612 : 1850, 7, name ? name : u"", 0);
    const FrId dialog = UiCtlOpenMsgDialog(frameId, GUILD_ALLY_CONFIRM, kAllyConfirmStyle, UiCtlMsgDlgProc, text,
                                           {{kAllyMsgYes, GUILD_TEXT_YES}, {kAllyMsgNo, GUILD_TEXT_NO}});
    FrSetAppValue(dialog, kind);
  }

  void Perform(uint32_t kind) {
    EDASSERTMSG(!pending_, "GuildAlliance: a request while one is pending");
    // The selection can vanish while the dialog is open, for example when the guild leaves the
    // alliance; nothing is sent then.
    if (!selected_) return;
    const wchar* name = GuCliGetGuildString(selected_);
    if (kind == GUILD_REQ_ALLIANCE_KICK) {
      // A removal identifies the guild by its index, and the name is only for display. The result
      // is 0 if the request ended at once, so the buttons aren't left locked.
      pending_ = GuildTransactionStart(kind, nullptr, selected_, name);
    } else if (kind == GUILD_REQ_ALLIANCE_LEAVE) {
      pending_ = GuildTransactionStart(kind, nullptr, 0, GuCliGetGuildString(GuCliGetCurrentGuild()));
    } else if (kind == GUILD_REQ_CANCEL_ALLIANCE_INVITE) {
      // This kind is sent by name, so an unknown name becomes an empty string; the display name
      // may stay null.
      pending_ = GuildTransactionStart(kind, name ? name : u"", 0, name);
    }
    Buttons();
  }

  // Copies as many key bytes as the record's instance field holds, then sends the event with a
  // record on the stack. No request is started, so pending_ stays untouched.
  void Travel() {
    const uint8_t* key = selected_ ? GuCliGetGuildKey(selected_) : nullptr;
    if (!key) {
      // The button is disabled without a key; a press that comes anyway sends nothing.
      LogMsg(2, "GuildAlliance: travel to guild %u without its key", selected_);
      return;
    }
    GameEvtGmTravelGuildHallRec rec{};
    std::memcpy(rec.instance, key, sizeof rec.instance);
    GameEvtSend<GameEvtGmTravelGuildHall>(&rec);
  }

  // The selected guild index, and the id of the request awaiting its answer; 0 means none for
  // both.
  uint32_t selected_ = 0, pending_ = 0;
};

}  // namespace

uint32_t GuildAllianceTitle(uint32_t relation) {
  switch (relation) {
    case 1: return 506;
    case 2: return 505;
    case 3: return 504;
    default: return UI_TEXT_EMPTY;
  }
}

// The first condition that fails picks the text: not leading comes before too low a state, and
// that before having no faction. Flag 4 refuses with text 0, so no line is shown. A leader at
// state 20 with faction kind 2 gets {true, 514}; with kind 4 it gets {false, 33162}.
GuildInviteRule GuildAllianceInviteRule(bool mapFlag4, bool leads, uint32_t ownState, uint32_t ownFaction) {
  if (mapFlag4) return {false, 0};
  if (!leads) return {false, 33164};
  if (ownState < kAllyStateDetail) return {false, 33165};
  return ownFaction == GUILD_FACTION_NONE ? GuildInviteRule{false, 33162} : GuildInviteRule{true, 514};
}

GuildAllianceButtonState GuildAllianceButtonRule(const GuildAllianceFacts& f) {
  // A pending request disables all five buttons but doesn't hide them, so the row of buttons keeps
  // its layout while the answer is awaited.
  const bool sel = f.selected && !f.pending;
  const bool ownHall = f.own && f.hallButton;
  GuildAllianceButtonState s{};
  // Indexes: buttons 3 to 7.
  s.shown[0] = f.leads && !f.own && f.relation != 1;
  s.enabled[0] = sel && s.shown[0];
  s.shown[1] = f.own && f.rank == 5;
  // The leading guild still sees the leave button at rank 5 but can't press it.
  s.enabled[1] = sel && s.shown[1] && f.relation != GU_CLI_LEADING_RANK;
  s.shown[2] = f.own;
  s.enabled[2] = sel && f.own;
  s.shown[3] = f.leads && f.relation == 1;
  s.enabled[3] = sel && s.shown[3];
  // Hidden only when the own guild is selected in its own hall, where the leave-hall button takes
  // over. Elsewhere it is shown even for a guild that can't be visited, and the next line disables
  // it.
  s.shown[4] = !ownHall;
  s.enabled[4] = sel && !ownHall && f.state >= GUILD_STATE_HALL && f.relation != 1 && f.hasKey;
  return s;
}

// The page creates the list with its procedure, the list creates each category in Make, and a
// category creates its rows on kAllyCatAdd.
uint32_t GuildAllianceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildAlliance>(msg, p1, p2);
}
uint32_t GuildAllianceListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildAllianceList>(msg, p1, p2);
}
uint32_t GuildAllianceCategoryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildAllianceCategory>(msg, p1, p2);
}
uint32_t GuildAllianceMemberProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GuildAllianceMember>(msg, p1, p2);
}
