// The skill tooltip: the skill's name and statistics in a header row, its
// description under them, rebuilt when the rank or form it shows changes.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Tips/GmTipsApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/GmCharApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

// A skill's tooltip is assembled from one text child for the name, one for the description and one
// child per statistic that applies, whose kind doubles as its child id. Layout and measuring walk
// the same fixed order of kinds and skip those without a child, so they agree on the header row.
// The record copied at attach drives everything later: events are filtered against it, and only
// the description is composed again.
constexpr uint32_t kGmTipSkillChildStyle = 0x300;
// The name at the row's start, the statistics packed from its end, the
// description under the row.
constexpr uint32_t kGmTipSkillPlaceName = 0x94, kGmTipSkillPlaceStat = 0x98, kGmTipSkillPlaceText = 0x14;
// The order the statistics are placed in, from the row's end.
constexpr uint32_t kGmTipSkillPlaceOrder[] = {6, 5, 1, 3, 9, 4, 7};

class GmTipSkill : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) GmTipCharAttribInstall(p1);
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmTipSkillRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "GmTipSkill.cpp: no creation record");
    EDASSERTMSG(rec->skill, "GmTipSkill.cpp: skill 0");
    EDASSERTMSG(rec->mode <= 2, "GmTipSkill.cpp: an unknown mode");
    // Describe appends a single hint and tests bit 1 first, so with both bits set the second hint
    // would be lost.
    EDASSERTMSG((rec->hints & 3) != 3, "GmTipSkill.cpp: both hint flags");
    // Describe and OnControl need the record long after creation, so it is copied and not pointed
    // to.
    rec_ = *rec;
    const ConstSkillRec* skill = ConstGetSkill(rec_.skill);
    // Seven slots match the seven tests in GmTipSkillStatKinds, each of which adds at most one
    // kind.
    uint32_t kinds[7];
    const uint32_t n = GmTipSkillStatKinds(GmSkStatFactsOf(rec_.skill), kinds);
    for (uint32_t i = 0; i < n; ++i) {
      // This record lives for one pass of the loop, so its address is good only while the child is
      // being created.
      const GmSkStatRec stat{rec_.skill, kinds[i]};
      const FrId child = FrCreate(frameId, kGmTipSkillChildStyle, int32_t(kinds[i]), GmCtlSkStatProc,
                                  reinterpret_cast<uintptr_t>(&stat), nullptr);
      FrSetMouseMask(child, 0, ~0u);
    }
    const FrId name = Text(GM_TIPSKILL_CHILD_NAME, GM_TIPSKILL_NAME_COLOUR);
    Text(GM_TIPSKILL_CHILD_DESCRIPTION, GM_TIPSKILL_TEXT_COLOUR);
    CtlTextMlSetText(name, TextFromId(skill->nameId));
    // This writes into the description child, so it must follow the call that creates it.
    Describe();
    // Only mode 0 takes its rank from an agent, so only it can go stale when attributes or titles
    // change. The preference for concise text is listened to in every mode.
    if (rec_.mode == 0) {
      FrListen(frameId, GameEvtCharAttribChanged::kNumber);
      FrListen(frameId, GameEvtCharTitleChanged::kNumber);
    }
    FrListen(frameId, PR_MSG_BOOL_CHANGED);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    const ConstSkillRec* skill = ConstGetSkill(rec_.skill);
    switch (message) {
      case GameEvtCharAttribChanged::kNumber:
        if (rec_.mode == 0) {
          const auto* rec = GameEvtRecordOf<GameEvtCharAttribChanged>(p1);
          // An attribute change counts only if it is for this tip's agent and for the attribute
          // the skill uses; others would rebuild the same text.
          if (rec && rec->agent == rec_.agent && rec->slot && rec->slot->attributeId == skill->attribute) Describe();
        }
        break;
      case GameEvtCharTitleChanged::kNumber:
        if (rec_.mode == 0 && uint32_t(p1) == skill->title) Describe();
        break;
      case PR_MSG_BOOL_CHANGED:
        if (uint32_t(p1) == GM_TIPSKILL_PREF_CONCISE) Describe();
        break;
      default: break;
    }
    (void)p2;
    return 0;
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    FrSizeSpec nameSpec{0, 0, 0, 0, 0, 0, 0};
    FrPlaceInRect(Child(GM_TIPSKILL_CHILD_NAME), kGmTipSkillPlaceName, &r, &nameSpec);
    const float nameHeight = std::max(nameSpec.outHeight, 0.0f);
    // The negative inset raises the top edge, letting the statistics reach above the row by that
    // amount. The same amount comes off their height below.
    FrInsetRect(FR_PLACE_MAX_Y, &r, -GM_TIPSKILL_STAT_REACH);
    float statHeight = 0;
    for (uint32_t kind : kGmTipSkillPlaceOrder) {
      const FrId stat = Child(int32_t(kind));
      if (!stat) continue;
      FrSizeSpec spec{1, GM_TIPSKILL_STAT_WIDTH, 0, 0, 0, 0, 0};
      FrPlaceInRect(stat, kGmTipSkillPlaceStat, &r, &spec);
      statHeight = std::max(statHeight, spec.outHeight);
    }
    // Placing the header used up parts of the rectangle, so it starts afresh here and the
    // description gets the full width.
    r = FrRect{0, 0, size[0], size[1]};
    // The taller of name and statistics sets the row. With a reach of 4, statistics 20 high and a
    // name 14 high give max(16, 0, 14) = 16; without statistics the first term is -4 and the
    // name's 14 counts.
    FrInsetRect(FR_PLACE_MAX_Y, &r, std::max({statHeight - GM_TIPSKILL_STAT_REACH, 0.0f, nameHeight}));
    FrInsetRect(FR_PLACE_MAX_Y, &r, GM_TIPSKILL_GAP);
    FrPlaceInRect(Child(GM_TIPSKILL_CHILD_DESCRIPTION), kGmTipSkillPlaceText, &r, nullptr);
  }

  // The width on offer is not consulted: the header row sets the least width, and the description
  // may widen it.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const Vec2 name = FrGetPreferredSize(Child(GM_TIPSKILL_CHILD_NAME), Vec2{0, 0});
    float width = name.x + 2, statHeight = 0;
    for (uint32_t kind : kGmTipSkillPlaceOrder) {
      const FrId stat = Child(int32_t(kind));
      if (!stat) continue;
      const Vec2 s = FrGetPreferredSize(stat, Vec2{0, 0});
      width += std::max(s.x, GM_TIPSKILL_STAT_WIDTH);
      statHeight = std::max(statHeight, s.y);
    }
    const FrId description = Child(GM_TIPSKILL_CHILD_DESCRIPTION);
    // A header narrower than the wide limit grows to what the description uses when wrapped at
    // that limit. If the limit were 250, a header of 180 with a description using 230 gives 230,
    // and one using 90 leaves 180. A wider header keeps its width, and the description wraps to
    // it.
    if (width < GM_TIPSKILL_WIDE)
      width = std::max(width, FrGetPreferredSize(description, Vec2{GM_TIPSKILL_WIDE, 0}).x);
    const float height = std::max({name.y, statHeight - GM_TIPSKILL_STAT_REACH, 0.0f}) +
                         FrGetPreferredSize(description, Vec2{width, 0}).y + GM_TIPSKILL_GAP;
    *rec->answer = Vec2{width, height};
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  FrId Text(int32_t id, uint32_t colour) const {
    const FrId text = FrCreate(frameId, kGmTipSkillChildStyle, id, CtlTextMlProc, 0, nullptr);
    FrSetMouseMask(text, 0, ~0u);
    CtlSendMsg(text, 77, colour);
    return text;
  }

  // The text is composed from scratch on each call, so a hint appended by an earlier call is
  // replaced, not repeated. Mode 0 uses the agent's current rank, mode 1 no rank, mode 2 the rank
  // given in the record.
  void Describe() const {
    const wchar* text = rec_.mode == 0   ? GmSkDescriptionAtRank(rec_.skill, GmSkAttributeRank(rec_.skill, rec_.agent))
                        : rec_.mode == 1 ? GmSkDescription(rec_.skill)
                                         : GmSkDescriptionAtRank(rec_.skill, rec_.value);
    if (rec_.hints & 3) {
      uint32_t index = 0, key = GM_TIPSKILL_HINT_ACTION;
      // Without a mapping the action number itself is used as the key, whatever the lookup left in
      // it.
      if (!FrFindKeyMapping(GM_TIPSKILL_HINT_ACTION, &index, &key)) key = GM_TIPSKILL_HINT_ACTION;
      text = TextAppendId(text, GM_TIPSKILL_HINT_BREAK);
      text = TextAppendIdFormat(text, (rec_.hints & 1) ? GM_TIPSKILL_HINT1_TEXT : GM_TIPSKILL_HINT2_TEXT, 10,
                                ConstGetKeyName(key), 0);
    }
    CtlTextMlSetText(Child(GM_TIPSKILL_CHILD_DESCRIPTION), text);
  }

  GmTipSkillRec rec_{};
};

}  // namespace

// Fills the array from the front and returns the count; entries past it stay unset, so callers
// must stop there. The array needs room for seven. A skill with only a group word, a recharge of 8
// and a time of 1 yields cost, recharge and time, and returns 3. This order is only that of
// creation; the placing order decides the row.
uint32_t GmTipSkillStatKinds(const GmSkStatFacts& f, uint32_t kinds[7]) {
  uint32_t n = 0;
  if (f.adrenaline) kinds[n++] = GM_SKSTAT_ADRENALINE;
  if (f.groupWord) kinds[n++] = GM_SKSTAT_COST;
  if (f.value1) kinds[n++] = GM_SKSTAT_VALUE1;
  if (f.value2 && (f.flags & 1)) kinds[n++] = GM_SKSTAT_VALUE2;
  // The "never" value is not zero, so it needs its own test to keep it from showing as a recharge
  // time.
  if (f.recharge && f.recharge != GM_SKSTAT_NEVER) kinds[n++] = GM_SKSTAT_RECHARGE;
  if (f.seconds != 0) kinds[n++] = GM_SKSTAT_TIME;
  if (f.specialKind == GM_SKSTAT_SPECIAL_WORD) kinds[n++] = GM_SKSTAT_SPECIAL;
  return n;
}

uint32_t GmTipSkillProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmTipSkill>(msg, p1, p2);
}
