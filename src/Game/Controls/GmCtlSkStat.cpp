// The skill statistic control: the kind's picture from the shared sheet, the
// value text beside it and the tool tip that names the statistic.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkStatApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

// ---- Rules ---------------------------------------------------------------------------------

GmSkStatFacts GmSkStatFactsOf(uint32_t skill) {
  // The record is read without a null test, so the id must be one the table holds;
  // GmSkStat::OnAttach asserts the range before it gets here.
  const ConstSkillRec* rec = ConstGetSkill(skill);
  // Bytes 54 and 55 hold values 1 and 2, word 64 the special kind.
  return {ConstGetSkillGroupWord(rec->costClass), rec->adrenaline, rec->activation, rec->recharge, rec->word64,
          rec->extraCost, rec->byte55, rec->flags};
}

// Skill records are content: what does not fit is logged once and shown as the rule says.
static void GmSkStatLogOnce(bool* logged, const char* what) {
  // The caller owns the flag, one for each kind of message, so the first odd skill is logged and
  // later ones with the same oddity are not.
  if (!*logged) LogMsg(2, "GmCtlSkStat: %s", what);
  *logged = true;
}

// Decides the four slots independently of each other. GM_SKSTAT_NONE equals GM_SKSTAT_KINDS, so a
// caller must test a slot before using it as a kind: the functions below assert on it. A group
// word of 10, no adrenaline, 0.75 seconds, a recharge of 8 and no extra fields give cost, time,
// recharge and none.
GmSkStatSlots GmSkStatSlotsOf(const GmSkStatFacts& f) {
  GmSkStatSlots s{GM_SKSTAT_NONE, GM_SKSTAT_NONE, GM_SKSTAT_NONE, GM_SKSTAT_NONE};
  // The word is signed and any value but 0 counts, so a negative one also takes the cost slot.
  if (f.groupWord) {
    s.cost = GM_SKSTAT_COST;
    static bool s_gmSkStatLoggedBoth = false;
    if (f.adrenaline)
      GmSkStatLogOnce(&s_gmSkStatLoggedBoth, "a skill with a cost group and adrenaline shows the cost group");
  } else if (f.adrenaline) {
    s.cost = GM_SKSTAT_ADRENALINE;
  }
  if (f.seconds != 0) s.time = GM_SKSTAT_TIME;
  if (f.recharge && f.recharge != GM_SKSTAT_NEVER) s.recharge = GM_SKSTAT_RECHARGE;
  // The order of this chain is the priority: the special kind, then value 1, then value 2. Value 2
  // also needs bit 0 of the flags; without it the slot stays empty.
  if (f.specialKind == GM_SKSTAT_SPECIAL_WORD) {
    s.extra = GM_SKSTAT_SPECIAL;
    static bool s_gmSkStatLoggedSpecial = false;
    if (f.value1) GmSkStatLogOnce(&s_gmSkStatLoggedSpecial, "a skill of the special kind with value 1 shows kind 7");
  } else if (f.value1) {
    s.extra = GM_SKSTAT_VALUE1;
  } else if (f.value2 && (f.flags & 0x1)) {
    s.extra = GM_SKSTAT_VALUE2;
  }
  return s;
}

// Integer division after adding 24 rounds up: 25 gives 49 / 25 = 1, 26 gives 50 / 25 = 2, and 0
// stays 0.
uint32_t GmSkStatStrikes(uint32_t adrenaline) { return (adrenaline + 24) / 25; }

uint32_t GmSkStatCell(uint32_t kind) {
  // Indexed by kind, so a new kind needs an entry here and in kGmSkStatTips at the same position.
  // No two kinds share a cell.
  static constexpr uint32_t kGmSkStatCells[GM_SKSTAT_KINDS] = {8, 4, 5, 1, 7, 2, 3, 0, 6, 10};
  EDASSERTMSG(kind < GM_SKSTAT_KINDS, "GmCtlSkStat: a kind above 9");
  return kGmSkStatCells[kind];
}

uint32_t GmSkStatTipTextId(uint32_t kind) {
  // Kinds 0, 8 and 9 share text 3. The ids do not follow the order of the kinds: time has 910,
  // recharge 908.
  static constexpr uint32_t kGmSkStatTips[GM_SKSTAT_KINDS] = {3, 905, 906, 907, 73188, 910, 908, 909, 3, 3};
  EDASSERTMSG(kind < GM_SKSTAT_KINDS, "GmCtlSkStat: a kind above 9");
  return kGmSkStatTips[kind];
}

namespace {

constexpr uint32_t kGmSkStatOfText = 858;      // "N" of a nested number
constexpr uint32_t kGmSkStatNegative = 5;      // a number shown negative

const wchar* GmSkStatNumber(uint32_t n) { return TextFormatId(TextIdNumber, 1, n, 0); }

// A signed word: text 4, or text 5 with the magnitude below zero.
const wchar* GmSkStatSigned(int32_t n) {
  if (n >= 0) return GmSkStatNumber(uint32_t(n));
  // The magnitude is taken in unsigned arithmetic, because negating the lowest int32_t would
  // overflow: -5 gives 5, and -2147483648 gives 2147483648.
  return TextFormatId(kGmSkStatNegative, 1, 0u - uint32_t(n), 0);
}

}  // namespace

const wchar* GmSkStatValueText(uint32_t skill, uint32_t kind) {
  EDASSERTMSG(kind < GM_SKSTAT_KINDS, "GmCtlSkStat: a kind above 9");
  // Read before the kind is looked at, so even the kinds that show only the placeholder need a
  // valid skill.
  const GmSkStatFacts f = GmSkStatFactsOf(skill);
  switch (kind) {
    case GM_SKSTAT_ADRENALINE: return GmSkStatNumber(GmSkStatStrikes(f.adrenaline));
    // The number is formatted first and then nested as parameter 10 of the outer text; a plain
    // number goes in as parameter 1.
    case GM_SKSTAT_FIVE: return TextFormatId(kGmSkStatOfText, 10, GmSkStatNumber(5), 0);
    case GM_SKSTAT_COST: return GmSkStatSigned(f.groupWord);
    case GM_SKSTAT_VALUE1: return TextFormatId(kGmSkStatOfText, 10, GmSkStatNumber(f.value1), 0);
    // The value shown comes from GmSkGetSeconds, whereas GmSkStatSlotsOf decides on the slot by
    // the record's own activation field.
    case GM_SKSTAT_TIME: return GmSkFormatQuarters(GmSkGetSeconds(skill));
    case GM_SKSTAT_RECHARGE: return GmSkStatNumber(f.recharge);
    // Shows 1 in the negative form for every skill of this kind; nothing of the record goes into
    // it.
    case GM_SKSTAT_SPECIAL: return TextFormatId(kGmSkStatNegative, 1, 1u, 0);
    case GM_SKSTAT_VALUE2: return GmSkStatNumber(f.value2);
    default: return TextFromId(TextIdPlaceholder);
  }
}

const wchar* GmSkStatTipText(uint32_t skill, uint32_t kind) {
  // Two levels of nesting: the value text, itself perhaps holding a nested number, becomes
  // parameter 10 of the kind's text.
  return TextFormatId(GmSkStatTipTextId(kind), 10, GmSkStatValueText(skill, kind), 0);
}

// ---- The control ----------------------------------------------------------------------------

namespace {

constexpr uint32_t kGmSkStatPictureStyle = 768;
constexpr uint32_t kGmSkStatValueStyle = 0x88300;
constexpr uint32_t kGmSkStatValueTextStyle = 1;
constexpr uint32_t kGmSkStatPlace = FR_PLACE_USE_X | FR_PLACE_MAX_X | FR_PLACE_CENTRE;
constexpr float kGmSkStatValueRaise = 4;

// One sheet for all statistic controls. OnClass fills it and OnAttach passes it to the picture, so
// the class message has to come before the first control attaches.
HFrameImageList g_gmSkStatSheet = nullptr;

// The tool tip's text, made when the tip opens.
class GmSkStatTipSource : public UiTipSource {
 public:
  GmSkStatTipSource(uint32_t skill, uint32_t kind) : skill_(skill), kind_(kind) {}
  const wchar* GetText() override { return GmSkStatTipText(skill_, kind_); }
  // Skill and kind are fixed for the source's life, so no message is reported as changing the text
  // and no broadcasts are asked for.
  bool Affects(const FrMsgRec*, uintptr_t, uintptr_t) override { return false; }
  void GetBroadcasts(Array<uint32_t>*) override {}

 private:
  uint32_t skill_, kind_;
};

// The provider's argument: the kind above the skill.
UiTipSource* GmSkStatMakeTip(const UiTipProvider* provider) {
  // Undoes the packing in OnAttach. The source is allocated here and belongs to the caller from
  // then on.
  return new GmSkStatTipSource(uint32_t(provider->argument & 0xFFFFFFFFu), uint32_t(provider->argument >> 32));
}

// A control without state of its own: OnAttach builds the picture, the value and the tip from the
// record, and the other methods find the two children again by id. That is why another skill or
// kind takes a new control.
class GmSkStat : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    FrImgListForClass(msg, &g_gmSkStatSheet, {PixelFormat(19), 7, 18, 16, 16, 128, 32, GM_SKSTAT_SHEET_FILE, 11});
    // The class message is passed on after the image list has had its turn, so the rest of the
    // chain still sees it.
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmSkStatRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec, "GmCtlSkStat: a statistic without its record");
    // Both checks come before the first use, as the skill selects a table record and the kind
    // indexes the cell and tip tables.
    EDASSERTMSG(rec->skill <= GM_SKIMG_SKILL_MAX, "GmCtlSkStat: a skill id beyond the table");
    EDASSERTMSG(rec->kind < GM_SKSTAT_KINDS, "GmCtlSkStat: a kind above 9");
    const CtlPairRec cell{reinterpret_cast<uintptr_t>(g_gmSkStatSheet), GmSkStatCell(rec->kind)};
    const FrId picture = FrCreate(frameId, kGmSkStatPictureStyle, GM_SKSTAT_CHILD_PICTURE, CtlImageListProc,
                                  reinterpret_cast<uintptr_t>(&cell), nullptr);
    // The value text is the text control's creation datum: it is decoded as the
    // control attaches, without a message of its own.
    const wchar* text = GmSkStatValueText(rec->skill, rec->kind);
    const FrId value = FrCreate(frameId, kGmSkStatValueStyle, GM_SKSTAT_CHILD_VALUE, CtlTextProc,
                                reinterpret_cast<uintptr_t>(text), nullptr);
    // The tip is the control's: the pointer over either child hovers the control.
    FrSetMouseMask(picture, 0, ~0u);
    FrSetMouseMask(value, 0, ~0u);
    FrSetTextStyle(value, kGmSkStatValueTextStyle);
    // Both ids travel in one word: skill 5 with kind 3 becomes 0x300000005. This needs a 64-bit
    // uintptr_t, as the shift by 32 shows.
    const UiTipProvider tip{GmSkStatMakeTip, uintptr_t(rec->skill) | (uintptr_t(rec->kind) << 32)};
    FrSetTooltip(frameId, 0, UiTipDynamicProc, &tip, sizeof tip);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // One rectangle serves both placements and is passed by address, so the order matters: the
    // value goes into what the picture's placement leaves.
    FrRect rect{0, 0, size[0], size[1]};
    FrPlaceInRect(FrGetChild(frameId, GM_SKSTAT_CHILD_PICTURE), kGmSkStatPlace, &rect, nullptr);
    // Done after the picture is placed, so that only the value text is raised.
    FrInsetRect(FR_PLACE_MIN_Y, &rect, kGmSkStatValueRaise);
    FrPlaceInRect(FrGetChild(frameId, GM_SKSTAT_CHILD_VALUE), kGmSkStatPlace, &rect, nullptr);
  }

  // The widths add up and the larger height wins: a 16 x 16 picture with a 20 x 12 value asks for
  // 36 x 16. The value's raise is not added.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const Vec2 picture = FrGetPreferredSize(FrGetChild(frameId, GM_SKSTAT_CHILD_PICTURE), Vec2{0, 0});
    const Vec2 value = FrGetPreferredSize(FrGetChild(frameId, GM_SKSTAT_CHILD_VALUE), Vec2{0, 0});
    *rec->answer = Vec2{picture.x + value.x, picture.y > value.y ? picture.y : value.y};
  }
};

}  // namespace

uint32_t GmCtlSkStatProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmSkStat>(msg, p1, p2);
}
