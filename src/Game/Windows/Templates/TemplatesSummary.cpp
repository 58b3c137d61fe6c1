// The template summary: a heading, an optional error line and code button,
// and one part that shows what the template holds (the professions, the
// eight skills and the attribute ranks, or the items' profession and each
// entry's item and upgrades). What does not suit the character it is shown
// for is written in the warning colour. The template tooltip wraps a passive
// summary of a stored template.
#include "Base/rtl/AssertApi.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlItemImageApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Content reaches the summary by message, as a record handed over or as the id of a stored
// template, and SetPart then keeps a child frame of the matching kind. Refresh chooses the heading
// and the error line and passes the part the agent first and the template second, so that the
// profession check knows whom to judge. Each part keeps its own copy of the template, ignores a
// repeat of the same bytes and asks for a new layout when its text or icons change. The tooltip
// only creates a passive summary, feeds it the agent and the stored id, and copies its size.
constexpr uint32_t kTplSumButtonStyle = 0x20300, kTplSumPartStyle = 0x300, kTplSumPassivePart = 0x1000,
                   kTplSumTextStyle = 0x300, kTplSumIconStyle = 0x300;
constexpr uint32_t kTplSumTextCode = 59953, kTplSumHeadingStyle = 7, kTplSumHeadingColour = 0xFFFFEAB8;
constexpr uint32_t kTplSumPlace = 0x114, kTplSumIconPlace = 0x94;
constexpr uint32_t kTplSumTextLiteral = 8, kTplSumTextJoin = 9, kTplSumTextAttrib = 47348, kTplSumTextPair = 767,
                   kTplSumTextNone = 3;
constexpr uint32_t kTplMapFlagAlternate = 0x40000, kTplMapKindAlternate = 4;
// kTplSumNoAlternate is the counterpart value of a skill that has no counterpart. On a sealed deck
// map the id kTplSumSealedAs is replaced by kTplSumSealed.
constexpr uint32_t kTplSumVariant = 0x400000, kTplSumNoAlternate = 3422, kTplSumSealed = 3068, kTplSumSealedAs = 411;
constexpr uint32_t kTplAttribTable = 51;
constexpr float kTplSumPassiveSide = 32, kTplSumEquipMinWidth = 400;
// An icon is 29.25 wide and the layout steps by that width, while the preferred size counts 36 for
// each column, which leaves 6.75 to spare per column.
constexpr float kTplEquipIconWidth = 29.25f, kTplEquipIconHeight = 36, kTplEquipColumn = 36;
constexpr int32_t kTplEquipItems = 7;
constexpr uint32_t kTplBtnNotifyClick = 6;

// The mask belongs to one frame, so a passive summary has to call this for itself and again for
// each child it creates.
void TplClearMouse(FrId frame) { FrSetMouseMask(frame, 0, ~0u); }

// The mark goes in as a literal text argument. Callers pass the same `on` for the opening and the
// closing mark, which keeps the mark-up balanced.
void TplWarn(TextArray* out, bool on, const wchar* mark) {
  if (on) TextArrayAppendIdFormat(out, kTplSumTextLiteral, 7, mark, 0);
}
// A profession's name, framed in the warning mark-up when `warn`.
void TplAppendProfession(TextArray* out, uint32_t profession, bool warn) {
  TplWarn(out, warn, u"<c=@Warning>");
  TextArrayAppendId(out, ConstGetProfessionNameId(profession));
  TplWarn(out, warn, u"</c>");
}

bool TplPartPassive(FrId frame) { return FrTestStyle(frame, kTplSumPassivePart) != 0; }

// ---- Skill part -------------------------------------------------------------------------------
class TemplatesSkills : public UiCtlInstance {
 public:
  // The icons take the child ids 0 to TEMPLATE_SKILL_SLOTS - 1, so a slot number is also its child
  // id. The attribute line starts hidden and is shown by Attributes once a template has ranks to
  // list.
  void OnAttach(uintptr_t) override {
    const bool passive = TplPartPassive(frameId);
    for (int32_t i = 0; i < int32_t(TEMPLATE_SKILL_SLOTS); ++i) {
      const FrId icon = FrCreate(frameId, kTplSumIconStyle, i, GmCtlSkImageProc, 0, nullptr);
      if (passive) TplClearMouse(icon);
    }
    const FrId attribs = FrCreate(frameId, kTplSumTextStyle, TEMPLATES_SKILLS_CHILD_ATTRIBS, CtlTextMlProc, 0, nullptr);
    FrShow(attribs, 0);
    const FrId professions =
        FrCreate(frameId, kTplSumTextStyle, TEMPLATES_SKILLS_CHILD_PROFESSIONS, CtlTextMlProc, 0, nullptr);
    if (passive) {
      TplClearMouse(frameId);
      TplClearMouse(attribs);
      TplClearMouse(professions);
    }
    // The check behind the profession line depends on what the character has unlocked, so
    // Professions runs again when this event names the agent shown.
    FrListen(frameId, GameEvtCharSecondaryBits::kNumber);
  }

  // The children are placed from the top down in one shrinking rectangle: professions, attributes
  // if visible, then the row of icons. The order and the gaps of 2 must match OnPreferredSize, or
  // the measured height no longer fits.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(TEMPLATES_SKILLS_CHILD_PROFESSIONS), kTplSumPlace, &r, nullptr);
    const FrId attribs = Child(TEMPLATES_SKILLS_CHILD_ATTRIBS);
    if (FrIsVisible(attribs)) {
      FrInsetRect(FR_PLACE_MAX_Y, &r, 2);
      FrPlaceInRect(attribs, kTplSumPlace, &r, nullptr);
    }
    FrInsetRect(FR_PLACE_MAX_Y, &r, 2);
    // The icons are square and share the full width: at a width of 256 each of the eight has a
    // side of 32.
    const float side = size[0] / TEMPLATE_SKILL_SLOTS;
    for (int32_t i = 0; i < int32_t(TEMPLATE_SKILL_SLOTS); ++i) {
      FrSizeSpec spec{9, side, side, 0, 0, 0, 0};
      FrPlaceInRect(Child(i), kTplSumIconPlace, &r, &spec);
    }
  }

  // An active part lets its icons fill the width on offer, so their side is an eighth of it. A
  // passive part asks for a fixed side of 32 and therefore for at least 8 * 32 = 256, even when
  // less is available.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const float side = TplPartPassive(frameId) ? kTplSumPassiveSide : rec->availWidth / TEMPLATE_SKILL_SLOTS;
    const float width = std::max(rec->availWidth, side * TEMPLATE_SKILL_SLOTS);
    FrRect r{0, 0, width, rec->availHeight};
    Vec2 extent{0, 0};
    FrMeasureInRect(Child(TEMPLATES_SKILLS_CHILD_PROFESSIONS), kTplSumPlace, &r, &extent, nullptr);
    const FrId attribs = Child(TEMPLATES_SKILLS_CHILD_ATTRIBS);
    if (FrIsVisible(attribs)) {
      FrInsetRectAccum(FR_PLACE_MAX_Y, &r, 2, &extent);
      FrMeasureInRect(attribs, kTplSumPlace, &r, &extent, nullptr);
    }
    // The icon row is not measured through the children. Its height is simply added as one side
    // below the texts and the gap.
    FrInsetRectAccum(FR_PLACE_MAX_Y, &r, 2, &extent);
    *rec->answer = Vec2{std::max(extent.x, side * TEMPLATE_SKILL_SLOTS), extent.y + side};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case TEMPLATES_PART_MSG_AGENT:
        // An unchanged agent is ignored. On a new part this runs before any template has arrived
        // and works on the empty record, and Show then writes the line again.
        if (uint32_t(p) != agent_) agent_ = uint32_t(p), Professions();
        return 0;
      case TEMPLATES_PART_MSG_TEMPLATE: Show(*reinterpret_cast<const SkillTemplate*>(p)); return 0;
      case GameEvtCharSecondaryBits::kNumber:
        // Without an agent no check was made, so there is no warning that could change.
        if (agent_ && GameEvtRecordOf<GameEvtCharSecondaryBits>(p)->agent == agent_) Professions();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  void Show(const SkillTemplate& tpl) {
    const bool alternate = (MsCliGetMapFlags() & kTplMapFlagAlternate) || MsCliGetMapKind() == kTplMapKindAlternate;
    // The whole record is compared byte for byte. `shown_` is needed because a first template that
    // is all zero would otherwise equal the initial record and leave the icons unset.
    if (shown_ && std::memcmp(&tpl, &tpl_, sizeof tpl) == 0) return;
    tpl_ = tpl, shown_ = true;
    // Professions and Attributes read `tpl_`, not the argument, so the copy has to be made first.
    Professions();
    // Ranks are indexed by attribute id, and an attribute the template does not list stays at 0.
    // If the template gives attribute 3 the rank 9, each skill whose attribute is 3 gets a tooltip
    // for rank 9.
    uint32_t ranks[kTplAttribTable] = {};
    // The count comes with the template, so it is capped before it indexes the attribute arrays
    // here and in Attributes.
    const uint32_t count = std::min(tpl_.attribCount, TEMPLATE_ATTRIB_SLOTS);
    for (uint32_t i = 0; i < count; ++i)
      if (tpl_.attribIds[i] < kTplAttribTable) ranks[tpl_.attribIds[i]] = tpl_.attribValues[i];
    const bool sealed = ConstIsSealedDeckMap(MsCliGetMapId());
    const bool passive = TplPartPassive(frameId);
    for (uint32_t slot = TEMPLATE_SKILL_SLOTS; slot-- > 0;) {
      uint32_t skill = tpl_.skills[slot];
      // Only ids from 1 to TEMPLATE_SKILL_ID_MAX are looked up. Slot value 0 means an empty slot
      // and leaves `rec` null, which also skips the counterpart step.
      const ConstSkillRec* rec = skill && skill <= TEMPLATE_SKILL_ID_MAX ? ConstGetSkill(skill) : nullptr;
      // On an alternate map a skill is swapped for its counterpart, unless it has none or its own
      // record already carries the variant flag.
      if (alternate && rec && rec->counterpart != kTplSumNoAlternate && !(rec->flags & kTplSumVariant))
        skill = rec->counterpart;
      // This follows the counterpart step, so it tests the id that step produced. The range check
      // comes last because either replacement may have changed the id.
      if (sealed && skill == kTplSumSealedAs) skill = kTplSumSealed;
      if (skill > TEMPLATE_SKILL_ID_MAX) skill = 0;
      const FrId icon = Child(int32_t(slot));
      FrSendMsg(icon, GM_SKIMG_SKILL, skill, 0);
      // A passive part takes no mouse, so its icons need no tooltip.
      if (passive) continue;
      if (!skill) {
        // The icon may still carry the tooltip of the template shown before, which has to go when
        // the slot becomes empty.
        FrClearTooltip(icon);
        continue;
      }
      const ConstSkillRec* shown = ConstGetSkill(skill);
      const uint32_t attribute = shown ? shown->attribute : kTplAttribTable;
      // A skill without a record, or with an attribute outside the table, is given rank 0.
      const GmTipSkillRec tip{skill, 0, 2, 0, attribute < kTplAttribTable ? ranks[attribute] : 0};
      FrSetTooltip(icon, 0, GmTipSkillProc, &tip, sizeof tip);
    }
    Attributes(count);
  }

  // Highest rank first by a stable sort, then written from the last, so the
  // line lists the lowest rank first.
  void Attributes(uint32_t count) {
    // Sorting indices instead of values keeps each rank tied to its attribute id and leaves the
    // template untouched, which matters because Show compares it with the next one.
    uint32_t order[TEMPLATE_ATTRIB_SLOTS];
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    // Equal ranks keep their stored order in the sort, so the backward walk lists them in reverse.
    // Stored ranks 9, 12, 9 sort to the indices 1, 0, 2 and are written as index 2, index 0, index
    // 1: 9, 9, 12.
    std::stable_sort(order, order + count,
                     [&](uint32_t a, uint32_t b) { return tpl_.attribValues[a] > tpl_.attribValues[b]; });
    TextArray line(128);
    for (uint32_t n = count; n-- > 0;) {
      const uint32_t i = order[n];
      // The first entry written is the one with n + 1 == count, and each later one is preceded by
      // the joining text.
      if (n + 1 != count) TextArrayAppendId(&line, kTplSumTextJoin);
      TextArrayAppendIdFormat(&line, kTplSumTextAttrib, 1, tpl_.attribValues[i], 10,
                              TextFromId(ConstGetAttributeNameId(tpl_.attribIds[i])), 0);
    }
    const FrId attribs = Child(TEMPLATES_SKILLS_CHILD_ATTRIBS);
    // With no attributes the old text stays in the control, but the line is hidden and layout and
    // measuring skip it.
    if (count) CtlTextMlSetText(attribs, line.Data());
    FrShow(attribs, count ? 1 : 0);
    FrRequestLayout(frameId);
  }

  // Writes the profession line from `tpl_` and the reasons SkillTemplateCheck reports for
  // `agent_`. With no agent the check is skipped, so nothing is marked.
  void Professions() {
    uint32_t reasons = 0;
    // A check that passes must leave `reasons` at 0, since the marks below are drawn from the bits
    // alone.
    if (agent_ && SkillTemplateCheck(agent_, &tpl_, &reasons))
      EDASSERTMSG(reasons == 0, "TemplatesSummary: a pass that reports reasons");
    TextArray primary(128), line(128);
    if (tpl_.primary && tpl_.primary <= TEMPLATE_PROFESSION_MAX)
      TplAppendProfession(&primary, tpl_.primary, reasons & TEMPLATE_REASON_PROFESSION);
    // The secondary is named only when AcctSkillTemplateUsesSecondary says that the template uses
    // it. If the primary is then missing or out of range, the "none" text takes its place in the
    // pair.
    if (AcctSkillTemplateUsesSecondary(&tpl_) && tpl_.secondary <= TEMPLATE_PROFESSION_MAX) {
      TextArray secondary(128);
      // The primary is marked for a profession mismatch, the secondary for the unlock or either
      // chapter reason.
      TplAppendProfession(&secondary, tpl_.secondary,
                          reasons & (TEMPLATE_REASON_UNLOCK | TEMPLATE_REASON_CHAPTER_A | TEMPLATE_REASON_CHAPTER_B));
      TextArraySetIdFormat(&line, kTplSumTextPair, 10, primary.Count() ? primary.Data() : TextFromId(kTplSumTextNone),
                           11, secondary.Data(), 0);
    } else if (primary.Count()) {
      TextArrayAppend(&line, primary.Data());
    } else {
      TextArraySetId(&line, kTplSumTextNone);
    }
    CtlTextMlSetText(Child(TEMPLATES_SKILLS_CHILD_PROFESSIONS), line.Data());
    FrRequestLayout(frameId);
  }

  uint32_t agent_ = 0;
  SkillTemplate tpl_{};
  bool shown_ = false;
};

// ---- Equipment part ---------------------------------------------------------------------------
class TemplatesEquip : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    const bool passive = TplPartPassive(frameId);
    const FrId line = FrCreate(frameId, kTplSumTextStyle, TEMPLATES_EQUIP_CHILD_PROFESSION, CtlTextMlProc, 0, nullptr);
    if (passive) TplClearMouse(frameId), TplClearMouse(line);
    // Column e holds the item under id e and its upgrades under e + TEMPLATES_EQUIP_CHILD_UPGRADES
    // * k for k from 1 to 3. That step must be larger than 7 or ids would collide. Icons start
    // hidden until Show has something for them.
    for (int32_t e = 1; e <= kTplEquipItems; ++e)
      for (int32_t k = 0; k <= 3; ++k) {
        const FrId icon = FrCreate(frameId, 0, e + TEMPLATES_EQUIP_CHILD_UPGRADES * k, GmCtlItemImageProc, 0, nullptr);
        FrShow(icon, 0);
        if (passive) TplClearMouse(icon);
      }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect r{0, 0, size[0], size[1]};
    FrPlaceInRect(Child(TEMPLATES_EQUIP_CHILD_PROFESSION), kTplSumPlace, &r, nullptr);
    FrInsetRect(FR_PLACE_MAX_Y, &r, 2);
    for (int32_t e = 1; e <= kTplEquipItems; ++e) {
      // A hidden item takes no column, so the items after it close up to the left.
      if (!FrIsVisible(Child(e))) continue;
      // The icons are stacked in a copy, so that placing them does not use up the rectangle the
      // following columns need.
      FrRect column = r;
      column.x1 = std::min(r.x1, r.x0 + kTplEquipIconWidth);
      for (int32_t k = 0; k <= 3; ++k) {
        const FrId icon = Child(e + TEMPLATES_EQUIP_CHILD_UPGRADES * k);
        if (!FrIsVisible(icon)) continue;
        FrSizeSpec spec{9, kTplEquipIconWidth, kTplEquipIconHeight, 0, 0, 0, 0};
        FrPlaceInRect(icon, kTplSumPlace, &column, &spec);
      }
      FrInsetRect(FR_PLACE_MIN_X, &r, kTplEquipIconWidth);
    }
  }

  // Width follows the number of visible items and height the column with the most icons. Two
  // items, one with two upgrades and one with none, give 2 * 36 = 72 wide and 3 * 36 = 108 high,
  // plus the text height and the gap of 2; a wider text line wins over the 72.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    uint32_t columns = 0, tallest = 0;
    for (int32_t e = 1; e <= kTplEquipItems; ++e) {
      if (!FrIsVisible(Child(e))) continue;
      ++columns;
      uint32_t icons = 0;
      for (int32_t k = 0; k <= 3; ++k) icons += FrIsVisible(Child(e + TEMPLATES_EQUIP_CHILD_UPGRADES * k)) ? 1 : 0;
      tallest = std::max(tallest, icons);
    }
    const FrId line = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
    const Vec2 text = FrIsVisible(line) ? FrGetPreferredSize(line, Vec2{rec->availWidth, 0}) : Vec2{0, 0};
    *rec->answer = Vec2{std::max(kTplEquipColumn * float(columns), text.x), kTplEquipColumn * float(tallest) + text.y + 2};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case TEMPLATES_PART_MSG_AGENT:
        if (uint32_t(p) != agent_) agent_ = uint32_t(p), Profession();
        return 0;
      case TEMPLATES_PART_MSG_TEMPLATE: Show(*reinterpret_cast<const EquipTemplate*>(p)); return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }

  // Each column stands for an entry's position in the template, not for its slot number. All seven
  // columns are visited, so those beyond the entry count are hidden again after a longer template.
  void Show(const EquipTemplate& tpl) {
    if (shown_ && std::memcmp(&tpl, &tpl_, sizeof tpl) == 0) return;
    tpl_ = tpl, shown_ = true;
    Profession();
    const uint32_t count = std::min(tpl_.count, TEMPLATE_EQUIP_ENTRIES);
    for (uint32_t j = 0; j < uint32_t(kTplEquipItems); ++j) {
      const int32_t e = int32_t(j) + 1;
      const EquipTemplateEntry* entry = j < count ? &tpl_.entries[j] : nullptr;
      // An entry counts only with a slot below 7 and an item id from 1 to TEMPLATE_ITEM_MAX. If it
      // fails, its upgrades are hidden too, because `extras` becomes 0.
      const bool item = entry && entry->slot < 7 && entry->item && entry->item <= TEMPLATE_ITEM_MAX;
      FrShow(Child(e), item ? 1 : 0);
      const uint32_t extras = item ? std::min(entry->extraCount, TEMPLATE_EQUIP_EXTRAS) : 0;
      if (item) {
        // The record lives on the stack, so the icon has to take what it needs during FrSendMsg.
        // Items are sent with a last field of 1 and upgrades with 2.
        const GmItemImageItemRec rec{entry->style, entry->item, 1};
        FrSendMsg(Child(e), GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&rec), 0);
      }
      for (uint32_t k = 0; k < TEMPLATE_EQUIP_EXTRAS; ++k) {
        const FrId icon = Child(e + TEMPLATES_EQUIP_CHILD_UPGRADES * int32_t(k + 1));
        // The index is tested before the value, so entries past the capped extra count are not
        // read.
        const bool shown = k < extras && entry->extras[k] < TEMPLATE_EXTRA_LIMIT;
        if (shown) {
          const GmItemImageItemRec rec{0, entry->extras[k], 2};
          FrSendMsg(icon, GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&rec), 0);
        }
        FrShow(icon, shown ? 1 : 0);
      }
    }
    FrRequestLayout(frameId);
  }

  void Profession() {
    // Without an agent of its own the part judges the template for the player's character.
    const uint32_t agent = agent_ ? agent_ : ChCliGetPlayerAgentId();
    uint32_t reasons = 0, profession = TEMPLATE_PROFESSION_NONE;
    if (agent && EquipTemplateCheck(agent, &tpl_, &reasons, &profession))
      EDASSERTMSG(reasons == 0, "TemplatesSummary: a pass that reports reasons");
    const FrId line = Child(TEMPLATES_EQUIP_CHILD_PROFESSION);
    // `profession` starts as TEMPLATE_PROFESSION_NONE and is filled in by the check. A value above
    // the maximum has no name to show, so the line is hidden.
    if (profession > TEMPLATE_PROFESSION_MAX) {
      FrShow(line, 0);
    } else {
      TextArray text(128);
      TplAppendProfession(&text, profession, reasons & TEMPLATE_REASON_PROFESSION);
      CtlTextMlSetText(line, text.Data());
      FrShow(line, 1);
    }
    FrRequestLayout(frameId);
  }

  uint32_t agent_ = 0;
  EquipTemplate tpl_{};
  bool shown_ = false;
};

// ---- Summary ----------------------------------------------------------------------------------
class TemplatesSummary : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // The two styles exclude each other: a passive summary gives up the mouse, so a code button in
    // it could not be clicked.
    EDASSERTMSG(FrTestStyle(frameId, TEMPLATES_SUMMARY_STYLE_CODE | TEMPLATES_SUMMARY_STYLE_PASSIVE) !=
                    (TEMPLATES_SUMMARY_STYLE_CODE | TEMPLATES_SUMMARY_STYLE_PASSIVE),
                "TemplatesSummary: a passive summary with a code button");
    if (Passive()) TplClearMouse(frameId);
    // A stored template may be saved again while it is on show, and the event handler then reloads
    // it.
    FrListen(frameId, GameEvtAcctTemplateSaved::kNumber);
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrNotifyRec*>(p);
    if (rec && rec->childId == TEMPLATES_SUMMARY_CHILD_CODE && rec->code == kTplBtnNotifyClick) OpenCode();
  }

  // Layout and measuring both go through Walk, so the order and gaps of the children cannot drift
  // apart.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (!size) return;
    FrRect r{0, 0, size[0], size[1]};
    Walk(&r, nullptr);
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    float width = rec->availWidth;
    // A passive summary shrinks to its part's preferred width, but equipment gets at least 400
    // even if less is available. With 600 on offer and a part that wants 300, the width is 300 for
    // skills and 400 for equipment.
    if (Passive() && part_ != TEMPLATE_NO_KIND) {
      const float partWidth = FrGetPreferredSize(Part(), Vec2{rec->availWidth, rec->availHeight}).x;
      width = std::min(width, partWidth);
      if (part_ == TEMPLATE_EQUIPMENT) width = std::max(width, kTplSumEquipMinWidth);
    }
    FrRect r{0, 0, width, rec->availHeight};
    Vec2 extent{0, 0};
    Walk(&r, &extent);
    // A passive summary takes the width it settled on (a tooltip sizes itself by it).
    *rec->answer = Vec2{Passive() && part_ != TEMPLATE_NO_KIND ? std::max(extent.x, width) : extent.x, extent.y};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case TEMPLATES_SUMMARY_MSG_NOTE: {
        const auto* text = reinterpret_cast<const wchar*>(p);
        // Only a changed note leads to a refresh. An empty or null note gives the heading back to
        // the title or the stored name.
        if (SetText(&note_, text)) Refresh();
        return 0;
      }
      // The title is stored without a refresh, so it shows only with the next message that causes
      // one. It should be sent before the template.
      case TEMPLATES_SUMMARY_MSG_TITLE: SetText(&title_, reinterpret_cast<const wchar*>(p)); return 0;
      case TEMPLATES_SUMMARY_MSG_AGENT:
        if (uint32_t(p) != agent_) agent_ = uint32_t(p), Refresh();
        return 0;
      case TEMPLATES_SUMMARY_MSG_EQUIP:
        // The record is copied, so the sender need not keep it. Clearing `stored_` separates the
        // summary from the stored template, otherwise a later refresh would load that one over
        // this record.
        equip_ = *reinterpret_cast<const EquipTemplate*>(p), stored_ = 0;
        SetPart(TEMPLATE_EQUIPMENT);
        Refresh();
        return 0;
      case TEMPLATES_SUMMARY_MSG_STORED:
        if (uint32_t(p) == stored_) return 0;
        stored_ = uint32_t(p);
        // With id 0 Refresh leaves the part alone, so it has to be removed here. For any other id
        // Refresh chooses the part after reading the template.
        if (!stored_) SetPart(TEMPLATE_NO_KIND);
        Refresh();
        return 0;
      case TEMPLATES_SUMMARY_MSG_SKILL:
        skill_ = *reinterpret_cast<const SkillTemplate*>(p), stored_ = 0;
        SetPart(TEMPLATE_SKILLS);
        Refresh();
        return 0;
      case GameEvtAcctTemplateSaved::kNumber:
        if (stored_ && uint32_t(p) == stored_) Refresh();
        return 0;
      default: return 0;
    }
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  // A part's child id is its kind plus 1. The lookup follows `part_`, so SetPart has to fetch the
  // old part before it changes that field.
  FrId Part() const { return part_ == TEMPLATE_NO_KIND ? 0 : Child(int32_t(part_) + 1); }
  bool Passive() const { return FrTestStyle(frameId, TEMPLATES_SUMMARY_STYLE_PASSIVE) != 0; }

  // Copies the text; answers whether it changed.
  static bool SetText(TextArray* to, const wchar* text) {
    const wchar* old = to->Count() ? to->Data() : u"";
    const wchar* now = text ? text : u"";
    // The terminator is compared as well, so a shortened text counts as a change: against the old
    // "Axe", the new "Ax" differs at its third character.
    if (std::char_traits<wchar>::compare(old, now, std::char_traits<wchar>::length(now) + 1) == 0) return false;
    to->SetCount(0);
    if (text && *text) TextArrayAppend(to, text);
    return true;
  }

  // The placement (rect only) or measurement (with extent) of the children in order.
  void Walk(FrRect* r, Vec2* extent) const {
    const float half = FrGetLineHeight(frameId) * 0.5f;
    auto place = [&](FrId child) {
      if (extent) FrMeasureInRect(child, kTplSumPlace, r, extent, nullptr);
      else FrPlaceInRect(child, kTplSumPlace, r, nullptr);
    };
    auto inset = [&](float amount) {
      if (extent) FrInsetRectAccum(FR_PLACE_MAX_Y, r, amount, extent);
      else FrInsetRect(FR_PLACE_MAX_Y, r, amount);
    };
    const FrId heading = Child(TEMPLATES_SUMMARY_CHILD_HEADING);
    if (heading) place(heading);
    if (const FrId part = Part()) {
      if (heading) inset(2);
      place(part);
    }
    if (const FrId error = Child(TEMPLATES_SUMMARY_CHILD_ERROR)) inset(half), place(error);
    if (const FrId code = Child(TEMPLATES_SUMMARY_CHILD_CODE)) inset(half), place(code);
  }

  // The heading has three sources, each replacing the one before: the stored template's name, the
  // title, then the note. A stored template is read again on each call, so a refresh also picks up
  // newly saved content.
  void Refresh() {
    TextArray heading(128);
    uint32_t error = 0;
    if (stored_) {
      TextArrayAppendIdFormat(&heading, kTplSumTextLiteral, 7, AcctTemplateName(stored_), 0);
      error = LoadStored();
      // A template that cannot be read loses its part, and the error line explains why. The part
      // must be settled before Part() is asked for below.
      SetPart(error ? TEMPLATE_NO_KIND : AcctTemplateKind(stored_));
    }
    if (title_.Count()) heading.SetCount(0), TextArrayAppend(&heading, title_.Data());
    if (const FrId part = Part()) {
      // The agent goes first. In the other order a new part would check the template without its
      // agent and then have to do it again.
      FrSendMsg(part, TEMPLATES_PART_MSG_AGENT, agent_, 0);
      FrSendMsg(part, TEMPLATES_PART_MSG_TEMPLATE,
                part_ == TEMPLATE_SKILLS ? reinterpret_cast<uintptr_t>(&skill_) : reinterpret_cast<uintptr_t>(&equip_),
                0);
    }
    if (note_.Count()) heading.SetCount(0), TextArrayAppend(&heading, note_.Data());
    Line(TEMPLATES_SUMMARY_CHILD_ERROR, CtlTextMlProc, error ? TextFromId(error) : nullptr);
    Line(TEMPLATES_SUMMARY_CHILD_HEADING, CtlTextProc, heading.Count() ? heading.Data() : nullptr);
    FrRequestLayout(frameId);
  }

  // Reads the stored template into the record of its kind; the error text's id, 0 on success.
  uint32_t LoadStored() {
    uint32_t result = ACCT_TEMPLATE_OK;
    const uint32_t kind = AcctTemplateKind(stored_);
    const int ok = kind == TEMPLATE_EQUIPMENT ? AcctTemplateReadEquip(stored_, &equip_, &result)
                                              : AcctTemplateReadSkill(stored_, &skill_, &result);
    if (ok) return 0;
    return result == ACCT_TEMPLATE_UNDECODABLE ? TEMPLATES_TEXT_UNDECODABLE
           : result == ACCT_TEMPLATE_FILE_ERROR ? TEMPLATES_TEXT_UNREADABLE
                                                : TEMPLATES_TEXT_BROKEN;
  }

  // A null text removes the line, and any other text creates it if needed. Walk can therefore tell
  // from the child's existence whether a line takes space.
  void Line(int32_t id, FrProc proc, const wchar* text) {
    FrId line = Child(id);
    if (!text) {
      if (line) FrDestroy(line);
      return;
    }
    if (!line) {
      line = FrCreate(frameId, kTplSumTextStyle, id, proc, 0, nullptr);
      if (Passive()) TplClearMouse(line);
      if (id == TEMPLATES_SUMMARY_CHILD_HEADING) {
        FrSetTextStyle(line, kTplSumHeadingStyle);
        CtlSendMsg74(line, kTplSumHeadingColour);
      }
    }
    // The heading is a plain text control and the error line a mark-up one, so each needs its own
    // setter.
    if (id == TEMPLATES_SUMMARY_CHILD_HEADING) CtlTextSetText(line, text);
    else CtlTextMlSetText(line, text);
  }

  // Replaces the part only when the kind changes. A new part is empty until Refresh sends it the
  // agent and the template, so a caller that sets a kind must refresh afterwards.
  void SetPart(uint32_t kind) {
    EDASSERTMSG(kind <= TEMPLATE_NO_KIND, "TemplatesSummary: a part kind above 2");
    if (kind == part_) return;
    if (part_ != TEMPLATE_NO_KIND) {
      const FrId old = Part();
      EDASSERTMSG(old, "TemplatesSummary: the part is missing");
      FrDestroy(old);
    }
    part_ = kind;
    if (kind != TEMPLATE_NO_KIND) {
      const uint32_t style = kTplSumPartStyle | (Passive() ? kTplSumPassivePart : 0);
      const FrId part = FrCreate(frameId, style, int32_t(kind) + 1,
                                 kind == TEMPLATE_SKILLS ? TemplatesSummarySkillProc : TemplatesSummaryEquipProc, 0,
                                 nullptr);
      if (Passive()) TplClearMouse(part);
    }
    // The code button lives exactly as long as there is a part to encode. Going straight from one
    // kind to the other keeps the existing button.
    if (FrTestStyle(frameId, TEMPLATES_SUMMARY_STYLE_CODE)) {
      const FrId code = Child(TEMPLATES_SUMMARY_CHILD_CODE);
      if (kind != TEMPLATE_NO_KIND && !code) {
        const FrId button = FrCreate(frameId, kTplSumButtonStyle, TEMPLATES_SUMMARY_CHILD_CODE, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(button, TextFromId(kTplSumTextCode));
      } else if (kind == TEMPLATE_NO_KIND && code) {
        FrDestroy(code);
      }
    }
    FrRequestLayout(frameId);
  }

  // Sends the encoded template and the heading as displayed. A template that cannot be encoded
  // sends no event.
  void OpenCode() {
    EDASSERTMSG(part_ != TEMPLATE_NO_KIND, "TemplatesSummary: the code button without a part");
    Array<wchar> heading(128);
    if (const FrId line = Child(TEMPLATES_SUMMARY_CHILD_HEADING)) CtlTextGetDisplayText(line, &heading);
    StrCharArrayW code(128);
    if (part_ == TEMPLATE_SKILLS ? !SkillTemplateEncodable(&skill_) : !EquipTemplateEncodable(&equip_)) return;
    if (part_ == TEMPLATE_SKILLS) AcctSkillTemplateEncode(&skill_, &code);
    else AcctEquipTemplateEncode(&equip_, &code);
    // The request points into the two local arrays, so its texts are valid only until this method
    // returns.
    TemplateCodeRequest rec{0, part_, code.Count() ? code.Data() : u"", heading.Count() ? heading.Data() : u""};
    GameEvtSend<GameEvtGmTemplateCode>(&rec);
  }

  uint32_t agent_ = 0;
  uint32_t part_ = TEMPLATE_NO_KIND;
  EquipTemplate equip_{};
  SkillTemplate skill_{};
  // The id of the stored template on show, or 0 when the content was handed over as a record or
  // there is none.
  uint32_t stored_ = 0;
  TextArray title_{128};
  TextArray note_{128};
};

// ---- Tooltip ----------------------------------------------------------------------------------
class TemplatesTip : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // Naming UiCtlTipProc as the base procedure builds this class on the standard tooltip. The
    // query is still passed on afterwards.
    if (msg->message == FR_MSG_CLASS_QUERY) *reinterpret_cast<const FrClassQueryRec*>(p1)->baseProc = UiCtlTipProc;
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const TemplatesTipRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->stored, "TemplatesTip: no stored template");
    TplClearMouse(frameId);
    const FrId summary = FrCreate(frameId, 0x280 | TEMPLATES_SUMMARY_STYLE_PASSIVE, 0, TemplatesSummaryProc, 0, nullptr);
    // With the agent set first, the part that the stored id brings up is checked against the right
    // character from the start.
    FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_AGENT, rec->agent, 0);
    FrSendMsg(summary, TEMPLATES_SUMMARY_MSG_STORED, rec->stored, 0);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    if (size) FrSetRect(FrGetChild(frameId, 0), Vec2{0, 0}, Vec2{size[0], size[1]});
  }

  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (rec && rec->answer)
      *rec->answer = FrGetPreferredSize(FrGetChild(frameId, 0), Vec2{rec->availWidth, rec->availHeight});
  }
};

}  // namespace

uint32_t TemplatesSummaryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesSummary>(msg, p1, p2);
}
uint32_t TemplatesSummarySkillProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesSkills>(msg, p1, p2);
}
// The part procedures are what SetPart hands to FrCreate, and each binds a new frame to an
// instance of its class.
uint32_t TemplatesSummaryEquipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesEquip>(msg, p1, p2);
}
uint32_t TemplatesTipProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<TemplatesTip>(msg, p1, p2);
}
