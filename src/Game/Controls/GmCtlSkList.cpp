// The skill list control: the skills of one owner sorted into collapsible
// groups by one of eight grouping modes, shown in one of three description
// forms, with the selected skill on a skill card, the option buttons that
// choose mode and form, and the drag questions passed to the parent.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrHoldApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkCardApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmCtlSkListInternal.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cmath>
#include <unordered_map>
#include <vector>

// ---- Grouping ---------------------------------------------------------------------------

namespace {

// Text ids of the group headers. Those of the profession groups are indexed by the sort value that
// GmSkGroupByProfession works out, so their order is tied to it.
constexpr uint32_t kGmSkGroupNeither = 886, kGmSkGroupChapterNone = 888, kGmSkGroupCostNone = 892;
constexpr uint32_t kGmSkGroupCostWord = 58916, kGmSkGroupStrikes = 58915;
constexpr uint32_t kGmSkGroupOrdinary = 59870, kGmSkGroupElite = 59869;
constexpr uint32_t kGmSkGroupProfession[5] = {57818, 57820, 57822, 57819, 57821};
constexpr uint32_t kGmSkGroupNoRecharge = 58917, kGmSkGroupRechargeNever = 58918, kGmSkGroupRecharge = 58919;
constexpr uint32_t kGmSkGroupNoTime = 58920, kGmSkGroupTime = 58921;
// Chapters 0-5 are accepted. The "never" recharge is a huge number, which places its group after
// the ordinary times without special handling.
constexpr uint32_t kGmSkGroupChapters = 6, kGmSkGroupNever = 0x7FFFFFFF;
constexpr uint32_t kGmSkFlagElite = 0x4, kGmSkFlagTypeSixBit = 0x800000;

// Each gives the skill's group; the header text only when asked, since an add
// into a group that exists needs the key alone. A header asked for after the
// key of the same skill does not log the record's fault a second time.
enum class GmSkGroupWant { kKey, kAll, kHeaderAfterKey };
// The sort key sets just the three bands: attributes first, then titles, then skills with neither.
// Inside a band the groups have equal sort keys, and GmSkListCompareGroups orders them by header
// text.
GmSkListGroupInfo GmSkGroupByAttribute(const ConstSkillRec& s, GmSkGroupWant want) {
  const bool header = want != GmSkGroupWant::kKey;
  const uint32_t key = GmCtlSkListAttributeGroup(s.attribute, s.title);
  if (s.attribute != GM_SKLIST_NO_ATTRIBUTE) return {key, 0, header ? GmSkGetAttributeText(s.id) : nullptr};
  if (s.title != GM_SKLIST_NO_TITLE) return {key, 1, header ? TextFromId(ConstGetTitle(s.title)->nameId) : nullptr};
  return {key, 2, header ? TextFromId(kGmSkGroupNeither) : nullptr};
}

GmSkListGroupInfo GmSkGroupByChapter(const ConstSkillRec& s, GmSkGroupWant want) {
  uint32_t chapter = s.campaign;
  if (chapter >= kGmSkGroupChapters) {
    // Skill records are content: an unknown chapter groups with chapter 0.
    if (want != GmSkGroupWant::kHeaderAfterKey) LOG_AT(2, "skill list: skill %u has chapter %u", s.id, chapter);
    chapter = 0;
  }
  // Chapter 0 has a header text of its own and is not looked up among the chapter words.
  if (want == GmSkGroupWant::kKey) return {chapter, chapter, nullptr};
  return {chapter, chapter, TextFromId(chapter ? ConstGetChapterWordB(chapter) : kGmSkGroupChapterNone)};
}

// Three bands kept apart by their high bits: 0 for no cost, 0x10000 and up for adrenaline, 0x20000
// and up for the cost word. A skill with a cost word is grouped by that, whatever its adrenaline.
// Since the key is also the sort key, the bands appear in this order.
GmSkListGroupInfo GmSkGroupByCost(const ConstSkillRec& s, GmSkGroupWant want) {
  const bool header = want != GmSkGroupWant::kKey;
  const int32_t word = ConstGetSkillGroupWord(s.costClass);
  if (word > 0) {
    const uint32_t key = uint32_t(word) + 0x20000;
    return {key, key, header ? TextFormatId(kGmSkGroupCostWord, 1, uint32_t(word), 0) : nullptr};
  }
  if (s.adrenaline > 0) {
    // One strike is worth 25 points and a part counts as a whole: 80 points give 3.2, so 4 strikes
    // and the key 0x10004.
    const uint32_t n = uint32_t(std::ceil(double(s.adrenaline) * 0.04));
    return {n + 0x10000, n + 0x10000, header ? TextFormatId(kGmSkGroupStrikes, 1, n, 0) : nullptr};
  }
  return {0, 0, header ? TextFromId(kGmSkGroupCostNone) : nullptr};
}

GmSkListGroupInfo GmSkGroupByElite(const ConstSkillRec& s, GmSkGroupWant want) {
  const bool header = want != GmSkGroupWant::kKey;
  // Elite skills get 0, so their group stands first.
  const uint32_t key = (s.flags & kGmSkFlagElite) ? 0 : 1;
  return {key, key, header ? TextFromId(key ? kGmSkGroupOrdinary : kGmSkGroupElite) : nullptr};
}

// The key is the profession, the sort value its relation to the owner: 0 no profession, 1 and 2
// the owner's two, 3 another, 4 when no owner is set. As the result depends on the owner, the list
// must regroup when the owner or its professions change. The profession's name is put into the
// header just for value 4.
GmSkListGroupInfo GmSkGroupByProfession(const ConstSkillRec& s, uint32_t owner, GmSkGroupWant want) {
  const bool header = want != GmSkGroupWant::kKey;
  const uint32_t profession = s.profession;
  uint32_t sort = 3;
  if (profession == 0)
    sort = 0;
  else if (!owner)
    sort = 4;
  else if (profession == ChCliAgentSortedFindA(owner))
    sort = 1;
  else if (profession == ChCliAgentSortedFindB(owner))
    sort = 2;
  if (!header) return {profession, sort, nullptr};
  const uint32_t text = kGmSkGroupProfession[sort];
  if (sort == 4) return {profession, sort, TextFormatId(text, 10, TextFromId(ConstGetProfessionNameId(profession)), 0)};
  return {profession, sort, TextFromId(text)};
}

GmSkListGroupInfo GmSkGroupByRecharge(const ConstSkillRec& s, GmSkGroupWant want) {
  const bool header = want != GmSkGroupWant::kKey;
  const uint32_t r = s.recharge;
  if (!header) return {r, r, nullptr};
  if (r == 0) return {0, 0, TextFromId(kGmSkGroupNoRecharge)};
  // Tested before the general case, which would print the huge number as a time.
  if (r == kGmSkGroupNever) return {r, r, TextFormatId(kGmSkGroupRechargeNever, 1, 0u, 0)};
  return {r, r, TextFormatId(kGmSkGroupRecharge, 1, r, 0)};
}

GmSkListGroupInfo GmSkGroupByType(const ConstSkillRec& s, GmSkGroupWant want) {
  const bool header = want != GmSkGroupWant::kKey;
  // Type 16 is shown together with type 10, so both give the same key.
  const uint32_t type = s.type == 16 ? 10 : s.type;
  uint32_t b = 11, c = 4, d = 0;
  if (s.type == 6) d = (s.flags & kGmSkFlagTypeSixBit) ? 1 : 0;
  if (s.type == 14) c = s.byte48, d = s.word6;
  if (s.type == 22) b = s.profession;
  // The parts are packed so that unlike skills get unlike keys: b in the low 8 bits, the type
  // above it, then d, and c in the top bits, where it weighs most in the sort. The starting values
  // stand for "does not matter". Type 6 gives 0x4000060B without its flag and 0x4001060B with it,
  // hence two groups.
  const uint32_t key = ((type + (c << 20) + d * 256) << 8) | b;
  return {key, key, header ? GmSkGetTypeText(s.id) : nullptr};
}

GmSkListGroupInfo GmSkGroupByTime(const ConstSkillRec& s, GmSkGroupWant want) {
  const bool header = want != GmSkGroupWant::kKey;
  const float seconds = GmSkGetSeconds(s.id);
  // Rounded to whole milliseconds, so the group key is an exact integer and not a float: 0.75
  // seconds gives 750. Zero or less shares key 0.
  const uint32_t key = seconds > 0 ? uint32_t(std::lround(double(seconds) * 1000)) : 0;
  if (!header) return {key, key, nullptr};
  if (!(seconds > 0)) return {key, key, TextFromId(kGmSkGroupNoTime)};
  return {key, key, TextFormatId(kGmSkGroupTime, 10, GmSkFormatQuarters(seconds), 0)};
}

// The one way from a mode to its rule; adding, removing and looking up all come through here, so
// they agree on a skill's key. The skill id must have a record, as the pointer is followed at
// once. Mode 7 is the default case, and the check above it keeps larger values out.
GmSkListGroupInfo GmSkGroupOf(uint32_t mode, uint32_t skill, uint32_t owner, GmSkGroupWant want) {
  EDASSERTMSG(mode < GM_SKLIST_MODES, "GmCtlSkList: a grouping mode of 8 or more");
  const ConstSkillRec& s = *ConstGetSkill(skill);
  switch (mode) {
    case 0: return GmSkGroupByAttribute(s, want);
    case 1: return GmSkGroupByChapter(s, want);
    case 2: return GmSkGroupByCost(s, want);
    case 3: return GmSkGroupByElite(s, want);
    case 4: return GmSkGroupByProfession(s, owner, want);
    case 5: return GmSkGroupByRecharge(s, want);
    case 6: return GmSkGroupByType(s, want);
    default: return GmSkGroupByTime(s, want);
  }
}

}  // namespace

GmSkListGroupInfo GmCtlSkListGroupOf(uint32_t mode, uint32_t skill, uint32_t owner) {
  return GmSkGroupOf(mode, skill, owner, GmSkGroupWant::kAll);
}

// ---- The list ---------------------------------------------------------------------------

namespace {

constexpr uint32_t kGmSkListViewStyle = CTL_VIEW_VERT, kGmSkListGroupsStyle = CTL_FLIST_SELECT_NEIGHBOUR;
constexpr uint32_t kGmSkListButtonStyle = 256, kGmSkListCaptionStyle = 0x80100;
// The low three bits of a record's flags are passed to the card; the others stay with the list.
constexpr uint32_t kGmSkListCardMsgFlagsExtra = 7;
constexpr float kGmSkListCardHeight = 145, kGmSkListViewMin = 60;
constexpr uint32_t kGmSkListPrefSeedA = 34, kGmSkListPrefSeedB = 35, kGmSkListPrefSwitch = 73;

// Groups in the view: by sort key, equal keys by header text as 16-bit strings.
int GmSkListCompareGroups(FrId a, FrId b) {
  uint32_t ka = 0, kb = 0;
  FrSendMsg(a, GM_SKGROUP_SORT_KEY, 0, reinterpret_cast<uintptr_t>(&ka));
  FrSendMsg(b, GM_SKGROUP_SORT_KEY, 0, reinterpret_cast<uintptr_t>(&kb));
  if (ka != kb) return ka > kb;
  Array<wchar> ha, hb;
  FrSendMsg(a, GM_SKGROUP_HEADER, 0, reinterpret_cast<uintptr_t>(&ha));
  FrSendMsg(b, GM_SKGROUP_HEADER, 0, reinterpret_cast<uintptr_t>(&hb));
  // An empty header may have no data to point at, so it is read as an empty string, which sorts
  // before any text.
  const wchar* pa = ha.Count() ? ha.Data() : u"";
  const wchar* pb = hb.Count() ? hb.Data() : u"";
  while (*pa && *pa == *pb) ++pa, ++pb;
  return *pa > *pb;
}

// Keeps a map from group key to group frame and leaves the skills to the groups. Mode and form are
// held in the preferences: a button writes the preference, and the change message that follows
// calls SetMode or SetForm. Whatever changes a skill's key (mode, owner, the owner's professions)
// has to end in Regroup, or later lookups miss their group.
class GmSkList : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const CtlViewContentRec content{kGmSkListGroupsStyle, CtlFrameListSelectProc, 0};
    const FrId view = FrCreate(frameId, kGmSkListViewStyle, GM_SKLIST_CHILD_VIEW, UiCtlViewProc,
                               reinterpret_cast<uintptr_t>(&content), nullptr);
    // The comparison is set before any group is added.
    CtlSendMsg84(view, reinterpret_cast<uintptr_t>(&GmSkListCompareGroups));
    sealed_ = ConstIsSealedDeckMap(MsCliGetMapId());
    if (sealed_) MakeOption(GM_SKLIST_CHILD_SEALED, GM_SKOPT_SEALED);
    MakeOption(GM_SKLIST_CHILD_GROUPING, GM_SKOPT_GROUPING);
    MakeOption(GM_SKLIST_CHILD_FORM, GM_SKOPT_FORM);
    if (!NoCard()) FrCreate(frameId, 0, GM_SKLIST_CHILD_CARD, GmCtlSkCardProc, 0, nullptr);
    FrCreate(frameId, kGmSkListCaptionStyle, GM_SKLIST_CHILD_CAPTION, UiCtlStatProc, 0, nullptr);
    // Comes after the children are made, because SetMode and SetForm send their value to the
    // buttons. Both members start one past their range, so these first calls are not taken for "no
    // change".
    SetMode(PrGetValue(GM_SKLIST_PREF_GROUPING));
    SetForm(PrGetValue(GM_SKLIST_PREF_FORM));
    FrListen(frameId, GameEvtCharProfessions::kNumber);
    FrListen(frameId, PR_MSG_VALUE_CHANGED);
    FrListen(frameId, GameEvtGmSkListContext::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    switch (rec->childId) {
      case GM_SKLIST_CHILD_VIEW:
        // The view wraps what a group reports: the first parameter is the address of the group's
        // own notification, with its code, frame and parameters.
        if (rec->code == CTL_NOTIFY_FLIST_ITEM) OnGroupNotify(reinterpret_cast<const FrNotifyRec*>(rec->p1));
        return;
      case GM_SKLIST_CHILD_SEALED:
        if (rec->code == GM_SKOPT_SEALED_CODE) {
          // The settings are read at the moment of the press: two seeds and five switches stored
          // one after the other, with the button's value at the end.
          GameEvtGmSealedDeckRec deck{PrGetValue(kGmSkListPrefSeedA), PrGetValue(kGmSkListPrefSeedB),
                                      PrGetBool(kGmSkListPrefSwitch),     PrGetBool(kGmSkListPrefSwitch + 1),
                                      PrGetBool(kGmSkListPrefSwitch + 2), PrGetBool(kGmSkListPrefSwitch + 3),
                                      PrGetBool(kGmSkListPrefSwitch + 4), uint32_t(rec->p1)};
          GameEvtSend<GameEvtGmSealedDeck>(&deck);
        }
        return;
      case GM_SKLIST_CHILD_GROUPING:
        // The mode is not changed here. Writing the preference brings the change message back to
        // OnControl, so a change made elsewhere takes the same path.
        if (rec->code == GM_SKOPT_GROUPING_CODE) PrSetValue(GM_SKLIST_PREF_GROUPING, uint32_t(rec->p1));
        return;
      case GM_SKLIST_CHILD_FORM:
        if (rec->code == GM_SKOPT_FORM_CODE) PrSetValue(GM_SKLIST_PREF_FORM, uint32_t(rec->p1));
        return;
      case GM_SKLIST_CHILD_CARD:
        if (rec->code == GM_SKCARD_NOTIFY_DRAG_SIZE || rec->code == GM_SKCARD_NOTIFY_MAY_DRAG)
          FrNotifyParent(frameId, rec->code, rec->p1, rec->p2);
        return;
      default: return;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // Without an area nothing is placed, and the children keep their last rectangles.
    if (size[0] <= 0 || size[1] <= 0) return;
    const FrRect full{0, 0, size[0], size[1]};
    FrRect rect = full;
    float h = 0;
    // The buttons are packed along the bottom from the right, each call leaving the rest of the
    // row in the rectangle. The sealed deck button exists just on sealed deck maps, so a missing
    // child is skipped. The tallest one sets the height of the row.
    for (int32_t child : {GM_SKLIST_CHILD_FORM, GM_SKLIST_CHILD_GROUPING, GM_SKLIST_CHILD_SEALED}) {
      const FrId button = Child(child);
      if (!button) continue;
      FrSizeSpec spec{};
      FrPlaceInRect(button, FR_PLACE_USE_X | GM_SKLIST_BOTTOM | GM_SKLIST_RIGHT, &rect, &spec);
      h = std::max(h, spec.outHeight);
    }
    FrInsetRect(GM_SKLIST_BOTTOM, &rect, 4);
    FrPlaceInRect(Child(GM_SKLIST_CHILD_CAPTION), GM_SKLIST_BOTTOM | GM_SKLIST_LEFT, &rect, nullptr);
    // Starts again from the full area: what the buttons left over was for the caption. The view
    // and the card get all that lies above the row and a gap of 2.
    rect = full;
    FrInsetRect(GM_SKLIST_BOTTOM, &rect, h);
    FrInsetRect(GM_SKLIST_BOTTOM, &rect, 2);
    if (const FrId card = Child(GM_SKLIST_CHILD_CARD)) {
      const FrRect before = rect;
      // Shown first, since an earlier layout at a smaller size may have hidden it.
      FrShow(card, 1);
      FrSizeSpec spec{8, 0, kGmSkListCardHeight, 0, 0, 0, 0};
      FrPlaceInRect(card, FR_PLACE_USE_Y | FR_PLACE_FILL_X | GM_SKLIST_TOP, &rect, &spec);
      FrInsetRect(GM_SKLIST_TOP, &rect, 3);
      // If the view would be left with less than 60, the card gives way and the view gets its
      // space back. With 200 above the buttons, 200 - 145 - 3 = 52 is too little, so the card is
      // hidden; 208 is the least that keeps it.
      if (rect.y1 - rect.y0 < kGmSkListViewMin) {
        rect = before;
        FrShow(card, 0);
      }
    }
    FrPlaceInRect(Child(GM_SKLIST_CHILD_VIEW), FR_PLACE_FILL_X | FR_PLACE_FILL_Y, &rect, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    *rec->answer = Vec2{rec->availWidth, rec->availHeight};
  }

  // Handles both the window's requests and the broadcasts that OnAttach listens to. The return
  // value is 0 throughout; answers are written to the address the caller passes.
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t r) {
    switch (message) {
      case GM_SKLIST_CLEAR: ClearGroups(); break;
      case GM_SKLIST_ADD: Add(*reinterpret_cast<const GmSkListRecord*>(p)); break;
      case GM_SKLIST_REMOVE: Remove(uint32_t(p)); break;
      case GM_SKLIST_IS_EMPTY:
        EDASSERTMSG(r, "GmCtlSkList: no answer for message 73");
        *reinterpret_cast<uint32_t*>(r) = groups_.empty() ? 1 : 0;
        break;
      case GM_SKLIST_SELECTION:
        EDASSERTMSG(p, "GmCtlSkList: no record for message 74");
        *reinterpret_cast<GmSkListRecord*>(p) = Selection();
        break;
      case GM_SKLIST_COUNT: {
        EDASSERTMSG(r, "GmCtlSkList: no answer for message 75");
        uint32_t n = 0;
        // A skill whose group does not exist leaves the count at 0.
        if (const FrId group = GroupOf(uint32_t(p))) FrSendMsg(group, GM_SKGROUP_COUNT, p, reinterpret_cast<uintptr_t>(&n));
        *reinterpret_cast<uint32_t*>(r) = n;
        break;
      }
      case GM_SKLIST_SELECT: Select(uint32_t(p)); break;
      case GM_SKLIST_OWNER: SetOwner(uint32_t(p)); break;
      case GM_SKLIST_FLAGS: flags_ = uint32_t(p); break;
      case GM_SKLIST_CONTEXT_KIND:
        // Open and closed groups are remembered per kind, so the groups present are set again from
        // the new kind's memory.
        contextKind_ = uint32_t(p);
        ReadExpanded();
        break;
      case GM_SKLIST_CAPTION: FrSendMsg(Child(GM_SKLIST_CHILD_CAPTION), 70, p, 0); break;
      case GameEvtCharProfessions::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharProfessions>(p);
        // The professions decide the groups in mode 4 alone, so in the other modes the event
        // changes nothing.
        if (owner_ && rec->agent == owner_ && mode_ == 4) Regroup();
        break;
      }
      case PR_MSG_VALUE_CHANGED:
        if (p == GM_SKLIST_PREF_GROUPING) SetMode(PrGetValue(GM_SKLIST_PREF_GROUPING));
        if (p == GM_SKLIST_PREF_FORM) SetForm(PrGetValue(GM_SKLIST_PREF_FORM));
        break;
      case GameEvtGmSkListContext::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtGmSkListContext>(p);
        // The other half of a toggle: the group is opened or closed when the event comes, not when
        // it is clicked. Every list showing the same owner, kind and mode follows, and a value
        // without a group here is ignored.
        if (rec->owner == owner_ && rec->kind == contextKind_ && rec->slot == mode_)
          if (auto it = groups_.find(rec->value); it != groups_.end())
            FrSendMsg(Group(it->second), GM_SKGROUP_EXPANDED, rec->state, 0);
        break;
      }
      default: break;
    }
    return 0;
  }

 private:
  FrId Child(int32_t child) const { return FrGetChild(frameId, child); }
  FrId View() const { return Child(GM_SKLIST_CHILD_VIEW); }
  FrId Groups() const { return CtlViewGetContent(View()); }
  FrId Group(int32_t childId) const { return CtlFrameListGetItem(Groups(), childId); }
  bool NoCard() const { return FrTestStyle(frameId, GM_SKLIST_STYLE_NO_CARD) != 0; }

  void MakeOption(int32_t child, uint32_t kind) {
    FrCreate(frameId, kGmSkListButtonStyle, child, GmSkListOptionProc, kind, nullptr);
  }

  // Works the key out anew from the current mode and owner, and gives 0 when no such group exists.
  FrId GroupOf(uint32_t skill) const {
    EDASSERTMSG(mode_ < GM_SKLIST_MODES, "GmCtlSkList: no grouping mode");
    auto it = groups_.find(GmSkGroupOf(mode_, skill, owner_, GmSkGroupWant::kKey).key);
    return it != groups_.end() ? Group(it->second) : 0;
  }

  uint32_t Expanded(uint32_t key) const { return GmCtlSkListContextQuery(owner_, contextKind_, mode_, key); }

  void Add(const GmSkListRecord& rec) {
    EDASSERTMSG(rec.skill, "GmCtlSkList: adding skill 0");
    // The entry and its children each refresh the placement up to the view.
    FrPlacementHold hold;
    EDASSERTMSG(mode_ < GM_SKLIST_MODES, "GmCtlSkList: no grouping mode");
    const uint32_t key = GmSkGroupOf(mode_, rec.skill, owner_, GmSkGroupWant::kKey).key;
    FrId group = 0;
    bool made = false;
    if (auto it = groups_.find(key); it != groups_.end()) {
      group = Group(it->second);
    } else {
      // Only now is the header text needed; the key was found without it. The chosen form also
      // keeps a bad chapter from being logged twice.
      const GmSkListGroupInfo info = GmSkGroupOf(mode_, rec.skill, owner_, GmSkGroupWant::kHeaderAfterKey);
      // Group ids count upward and are not reused, even after the list is cleared.
      const int32_t id = nextGroupId_++;
      const GmSkListGroupRec g{info.key, info.sortKey, info.header};
      group = CtlFrameListAddFrame(Groups(), NoCard() ? GM_SKLIST_STYLE_NO_CARD : 0, id, GmCtlSkListGroupProc,
                                   reinterpret_cast<uintptr_t>(&g));
      groups_.emplace(info.key, id);
      // A new group starts with its own defaults, so it gets the list's present owner, form and
      // open state before it receives its first skill.
      FrSendMsg(group, GM_SKGROUP_OWNER, owner_, 0);
      FrSendMsg(group, GM_SKGROUP_FORM, form_, 0);
      FrSendMsg(group, GM_SKGROUP_EXPANDED, Expanded(info.key), 0);
      made = true;
    }
    FrSendMsg(group, GM_SKGROUP_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
    // The first group is selected once it holds its skill, so the skill shows.
    if (made && groups_.size() == 1) CtlSendMsg88(Groups(), uintptr_t(uint32_t(FrGetChildId(group))));
  }

  void Remove(uint32_t skill) {
    const uint32_t key = GmSkGroupOf(mode_, skill, owner_, GmSkGroupWant::kKey).key;
    auto it = groups_.find(key);
    EDASSERTMSG(it != groups_.end(), "GmCtlSkList: removing a skill whose group does not exist");
    // Copied because erasing the entry below makes the iterator invalid, while the id is still
    // needed to remove the frame.
    const int32_t id = it->second;
    FrSendMsg(Group(id), GM_SKGROUP_REMOVE, skill, 0);
    uint32_t empty = 0;
    FrSendMsg(Group(id), GM_SKGROUP_IS_EMPTY, 0, reinterpret_cast<uintptr_t>(&empty));
    if (empty) {
      // The map entry goes before the frame, so anything the removal sets off finds no entry for a
      // frame that is going away. ClearGroups keeps the same order.
      groups_.erase(it);
      FrSendMsg(Groups(), 72, uintptr_t(uint32_t(id)), 0);
    }
  }

  void ClearGroups() {
    groups_.clear();
    FrSendMsg(Groups(), 70, 0, 0);
  }

  // With nothing selected the record stays all zero, and callers test its skill for 0.
  GmSkListRecord Selection() const {
    GmSkListRecord rec{};
    int32_t child = 0;
    if (CtlFrameListGetSelection(Groups(), &child))
      FrSendMsg(Group(child), GM_SKGROUP_SELECTION, reinterpret_cast<uintptr_t>(&rec), 0);
    return rec;
  }

  void Select(uint32_t skill) {
    const FrId group = GroupOf(skill);
    if (!group) return;
    FrSendMsg(group, GM_SKGROUP_SELECT, skill, 0);
  }

  void ShowOnCard(const GmSkListRecord& rec) {
    if (NoCard()) return;
    const FrId card = Child(GM_SKLIST_CHILD_CARD);
    FrSendMsg(card, GM_SKCARD_SKILL, rec.skill, 0);
    FrSendMsg(card, GM_SKCARD_FLAGS, rec.flags & kGmSkListCardMsgFlagsExtra, 0);
  }

  void OnGroupNotify(const FrNotifyRec* rec) {
    const FrId self = frameId;
    switch (rec->code) {
      case GM_SKGROUP_NOTIFY_CLEARED: {
        // An empty record clears the card, and the parent gets one too, so a cleared selection
        // arrives by the same notification as a new one.
        ShowOnCard({0, 0});
        GmSkListRecord none{};
        FrNotifyParent(self, GM_SKLIST_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&none), 0);
        return;
      }
      case GM_SKGROUP_NOTIFY_DRAG_SIZE: FrNotifyParent(self, GM_SKLIST_NOTIFY_DRAG_SIZE, rec->p1, rec->p2); return;
      case GM_SKGROUP_NOTIFY_MAY_DRAG: FrNotifyParent(self, GM_SKLIST_NOTIFY_MAY_DRAG, rec->p1, rec->p2); return;
      case GM_SKGROUP_NOTIFY_TOGGLE: {
        // Kind 5 is only read: a list given no kind keeps every group open.
        if (contextKind_ >= GM_SKLIST_CONTEXT_KINDS) return;
        uint32_t key = 0;
        FrSendMsg(rec->frameId, GM_SKGROUP_KEY, 0, reinterpret_cast<uintptr_t>(&key));
        // Changes the remembered state alone; the group itself follows when the context event
        // arrives.
        GmCtlSkListContextToggle(owner_, contextKind_, mode_, key);
        return;
      }
      case GM_SKGROUP_NOTIFY_SHOW: {
        Vec2 pos{0, 0}, size{0, 0};
        FrGetGeometry(rec->frameId, &pos, &size, nullptr, nullptr);
        // Turns position and size into corners, the form the view's message takes, so that it can
        // scroll the group into sight.
        FrRect r{pos.x, pos.y, pos.x + size.x, pos.y + size.y};
        FrSendMsg(View(), CTL_VIEW_MSG_RECT_INTO_VIEW, reinterpret_cast<uintptr_t>(&r), 0);
        return;
      }
      case GM_SKGROUP_NOTIFY_RECORD: {
        // Copied at the start, so the card and the parent work from a record that does not depend
        // on the group's. The parent gets a second copy and cannot change this one.
        const GmSkListRecord sel = *reinterpret_cast<const GmSkListRecord*>(rec->p1);
        EDASSERTMSG(sel.skill, "GmCtlSkList: a selection without a skill");
        ShowOnCard(sel);
        GmSkListRecord copy = sel;
        FrNotifyParent(self, GM_SKLIST_NOTIFY_SELECTION, reinterpret_cast<uintptr_t>(&copy), 0);
        return;
      }
      default: return;
    }
  }

  // Groups are visited in the map's order, which is unspecified. The function must not add or
  // remove groups, as this would upset the loop.
  void ForEachGroup(void (*f)(FrId, uintptr_t), uintptr_t value) const {
    for (const auto& [key, id] : groups_) f(Group(id), value);
  }

  void SetOwner(uint32_t owner) {
    owner_ = owner;
    if (const FrId card = Child(GM_SKLIST_CHILD_CARD)) FrSendMsg(card, GM_SKCARD_OWNER, owner, 0);
    ForEachGroup([](FrId g, uintptr_t v) { FrSendMsg(g, GM_SKGROUP_OWNER, v, 0); }, owner);
    // The new owner is stored before this point because Regroup works the keys out from it. Other
    // modes keep their groups, so they need the ReadExpanded below to take up the open states
    // remembered for the new owner.
    if (mode_ == 4) Regroup();
    ReadExpanded();
  }

  void ReadExpanded() {
    for (const auto& [key, id] : groups_) FrSendMsg(Group(id), GM_SKGROUP_EXPANDED, Expanded(key), 0);
  }

  void Regroup() {
    FrPlacementHold hold;  // the list is placed once, after the last entry
    // Read before the groups go, since the selection lives in them. The records are then gathered
    // from the frames, oldest group first, and not from the map, whose order says nothing about
    // age.
    const GmSkListRecord selected = Selection();
    std::vector<GmSkListRecord> all;
    all.reserve(100);
    for (FrId g = FrGetRelative(Groups(), 1, 0); g; g = FrGetRelative(Groups(), 5, g))  // oldest, then newer
      FrSendMsg(g, GM_SKGROUP_COLLECT, reinterpret_cast<uintptr_t>(&all), 0);
    ClearGroups();
    // Each record goes through the normal Add, which makes the groups of the new mode as it meets
    // them and selects the first.
    for (const GmSkListRecord& rec : all) Add(rec);
    // An earlier selection replaces the one Add made, and the card gets the saved record with its
    // flags. If nothing was selected before, Add's choice stands.
    if (selected.skill) {
      Select(selected.skill);
      ShowOnCard(selected);
    }
  }

  void SetMode(uint32_t mode) {
    EDASSERTMSG(mode < GM_SKLIST_MODES, "GmCtlSkList: a grouping mode of 8 or more");
    if (mode == mode_) return;
    // Must be set before Regroup, as Add and GroupOf take the mode from the member.
    mode_ = mode;
    FrSendMsg(Child(GM_SKLIST_CHILD_GROUPING), GM_SKOPT_GROUPING_MSG, mode, 0);
    Regroup();
  }

  void SetForm(uint32_t form) {
    EDASSERTMSG(form < GM_SKLIST_FORMS, "GmCtlSkList: a description form of 3 or more");
    if (form == form_) return;
    form_ = form;
    FrSendMsg(Child(GM_SKLIST_CHILD_FORM), GM_SKOPT_FORM_MSG, form, 0);
    // The form changes how entries look, not where they belong, so the groups are told and kept.
    // Groups made later get the form in Add.
    ForEachGroup([](FrId g, uintptr_t v) { FrSendMsg(g, GM_SKGROUP_FORM, v, 0); }, form);
  }

  std::unordered_map<uint32_t, int32_t> groups_;  // group key -> child id in the view's list
  int32_t nextGroupId_ = 1;
  // A context kind equal to the count means that none was given; toggles are then not stored.
  uint32_t owner_ = 0, flags_ = 0xFFFFFFFF, contextKind_ = GM_SKLIST_CONTEXT_KINDS;
  // One past the valid range, so the first SetMode and SetForm see a change. Adding a skill before
  // a mode is set fails the check in Add.
  uint32_t mode_ = GM_SKLIST_MODES, form_ = GM_SKLIST_FORMS;
  bool sealed_ = false;
};

}  // namespace

uint32_t GmCtlSkListProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkList>(msg, p1, p2);
}
