// The deck builder: the window where the player picks the skills of the
// bar of the player's character or of a hero, sets the secondary profession
// and sees the attribute points. Four classes: the window, the attribute
// section, the skill panel (bar, list and notes, or the bar's details) and
// the bar-details list.
#include "AgentView/AvApi.h"
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Account/AcctCliApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Dolls/GmPosseRosterApi.h"
#include "Game/Windows/Panels/GmDeckBuilderApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kDeckTitle = 35886, kDeckTitleType5 = 78942, kDeckTitleNamed = 51772, kDeckTextNone = 3,
                   kDeckLabel = 44161, kDeckProfessionPair = 44162, kDeckHeroActive = 10, kDeckHeroIdle = 11,
                   kDeckAttribHeader = 57737, kDeckCaption = 44160, kDeckEmptyNote = 43670,
                   kDeckInstanceNote = 43669, kDeckInstanceNoteType5 = 78941, kDeckRowSkill = 58889,
                   kDeckRowEmpty = 58888, kDeckRowEmptyType5 = 78940, kDeckSealedChat = 82871,
                   kDeckModeText = 44160;
constexpr uint32_t kDeckStyleChild = 0x100, kDeckStyleSeparator = 0x300, kDeckStyleAttribList = 0x1300,
                   kDeckStyleHeader = 0x300, kDeckStyleView = 0x20000, kDeckStyleBar = 0x11100,
                   kDeckStyleList = 0x1100, kDeckStyleNote = 0x24100, kDeckStyleMode = 0x20000;
// Profession numbers run from 0 (none) to 10. 2047 is 2^11 - 1, one bit set for each of the
// eleven.
constexpr uint32_t kDeckProfessions = 11, kDeckAllProfessions = 2047;
// 3422 has two uses here: as a record's counterpart it means there is none, and as the skill limit
// it is the first id out of range.
constexpr uint32_t kDeckMapFlagPvp = 0x40000, kDeckMapKindPvp = 4, kDeckNoAlternative = 3422,
                   kDeckFlagKeepsOwn = 0x400000, kDeckFlagNoSecondary = 0x4, kDeckFlagHidden = 0x2000000,
                   kDeckFlagCapped = 0x80000, kDeckNoTitle = 48, kDeckSkillLimit = 3422;
constexpr uint32_t kDeckShowAllMost = 1000, kDeckPoolMost = 1000, kDeckEveryProfession = 11;
constexpr uint32_t kDeckPrefSeed = 34, kDeckPrefPool = 35, kDeckPrefSwitch0 = 73, kDeckPrefHideAttribs = 49,
                   kDeckPrefDescForm = 50;
constexpr uint32_t kDeckChatChannel = 10, kDeckSealedPool = 20, kDeckSwitches = 5;
// Bar slots are 0-7, so a payload slot of 8 can't be a bar slot; DropQuery uses it to tell a drag
// out of the list from one out of the bar.
constexpr uint32_t kDeckDragKind = 8, kDeckDragFromList = 8, kDeckDropRemoves = 5, kDeckMaskDropTarget = 8;
constexpr uint32_t kDeckBarGeometry = 70, kDeckBarAgent = 71, kDeckHeaderSetOpen = 72, kDeckHeaderText = 73,
                   kDeckShyWatch = 78;
constexpr uint32_t kDeckBarSlots = 8;
constexpr uint32_t kDeckBtnSetChecked = 71, kDeckDropSelect = 81;
constexpr float kDeckUnit = 1;

// The skill bar's drag payload, as the bar writes it.
struct DeckDragPayload {
  // The field order and widths must stay equal to what the bar writes, since DropQuery casts the
  // raw payload to this type.
  uint32_t skill, agent, slot;
};

bool DeckType5() { return MsCliIsMapType5() != 0; }
// The test for non-zero keeps agent 0 from matching when the player's agent id is itself 0.
bool DeckIsPlayer(uint32_t agent) { return agent && agent == ChCliGetPlayerAgentId(); }
bool DeckIsHero(uint32_t agent) { return agent && ChCliFindHeroByAgent(agent) != nullptr; }

// Logs a departure once per kind of departure.
void DeckLogOnce(bool* logged, const char* what, uint32_t agent) {
  // The flag belongs to the kind of departure, not to the agent: after the first agent is logged,
  // others with the same departure stay silent.
  if (*logged) return;
  *logged = true;
  LogMsg(2, "GmDeckBuilder (agent %u): %s", agent, what);
}
// DeckShowable and DeckPanel::Refill share s_deckLoggedAgent, so whichever logs first silences the
// other.
bool s_deckLoggedAgent = false, s_deckLoggedSame = false, s_deckLoggedUnlocked = false;

// The primary and secondary professions as shown: a secondary equal to the
// primary (server data) counts as none.
void DeckProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) {
  *primary = ChCliAgentSortedFindA(agent);
  *secondary = ChCliAgentSortedFindB(agent);
  // Before the server's profession record (unknown, past the table) the
  // agent's own word names its professions, as its name line reads them:
  // the list names the profession rather than showing the placeholder.
  if (*primary == 0 || *primary >= kDeckProfessions) {
    // Both numbers are passed, so the secondary found above can be replaced too, and the range
    // tests below must come after this call.
    AvGetAgentProfessions(agent, primary, secondary);
  }
  // Past this point both values are 0-10 and can index names and mask bits. A pair such as 3 and 3
  // leaves as 3 and 0.
  if (*primary >= kDeckProfessions) *primary = 0;
  if (*secondary >= kDeckProfessions) *secondary = 0;
  if (*secondary && *secondary == *primary) {
    DeckLogOnce(&s_deckLoggedSame, "a secondary profession equal to the primary; shown as none", agent);
    *secondary = 0;
  }
}
// The agent the window may show: the player's character or a hero with its entry.
uint32_t DeckShowable(uint32_t agent) {
  // Agent 0 stands for no agent and passes through without a log line.
  if (!agent || DeckIsPlayer(agent)) return agent;
  // A hero needs two things: the active record found by agent, and the entry found by that
  // record's hero id. FillProfessions reads both.
  const ChCliActiveHero* hero = ChCliFindHeroByAgent(agent);
  if (hero && ChCliFindHeroById(hero->heroId)) return agent;
  DeckLogOnce(&s_deckLoggedAgent, "neither the player's character nor a hero with its entry; shown as none", agent);
  return 0;
}
// The scroll slot of an agent: 0 the player's character, 1-7 the heroes by
// pool order. The positions live in the game-UI context: they outlive the
// window, and go with the context's reset.
uint32_t DeckScrollSlot(uint32_t agent) {
  if (!DeckIsHero(agent)) return 0;
  uint32_t position = 0;
  ChCliHeroLookup(ChCliFindHeroByAgent(agent)->heroId, &position);
  // Slot 0 is the player's, hence the + 1: pool position 0 gives slot 1 and position 6 gives slot
  // 7. Later positions share slot 7, which keeps the index in range.
  return std::min<uint32_t>(position + 1, 7);
}

// ---- Mode button --------------------------------------------------------------------------------
class DeckMode : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // The class query is answered here with the button's text and style and goes no further; the
    // other class messages are passed on.
    if (msg->message != FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
    UiBtnClassQueryText(p1, kDeckModeText, kDeckStyleMode);
    return 0;
  }
};
uint32_t DeckModeProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<DeckMode>(msg, p1, p2);
}

// ---- Bar-details list ---------------------------------------------------------------------------
class DeckDetails : public UiCtlInstance {
 public:
  // Children 0-7 are the skill icons and 8-15 their texts, so the text of slot n is child n + 8.
  // Layout, measuring and Refresh all rely on this numbering.
  void OnAttach(uintptr_t) override {
    for (uint32_t n = 0; n < kDeckBarSlots; ++n) {
      FrCreate(frameId, 0, int32_t(n), GmCtlSkImageProc, 0, nullptr);
      FrCreate(frameId, 0, int32_t(n + kDeckBarSlots), CtlTextMlProc, 0, nullptr);
    }
    for (uint32_t e : {GameEvtCharAttribChanged::kNumber, GameEvtCharSkillBarChanged::kNumber,
                       GameEvtCharTitleChanged::kNumber, PR_MSG_BOOL_CHANGED})
      FrListen(frameId, e);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // Notices from the texts (child 8 and up) with code 7 and p1 1 switch the panel to list mode.
    // Just the preference is written; DeckPanel changes its view when the preference event
    // arrives.
    if (n && n->childId >= int32_t(kDeckBarSlots) && n->code == 7 && n->p1 == 1)
      PrSetBool(GM_DECK_PREF_LIST_MODE, 1);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float line = Line(), icon = 3 * line + 4;
    // y counts up from the bottom edge, so starting at the full height and subtracting puts slot 0
    // at the top.
    float y = size[1];
    for (uint32_t n = 0; n < kDeckBarSlots; ++n) {
      const FrId text = FrGetChild(frameId, int32_t(n + kDeckBarSlots));
      // The text gets the width left beside the icon and a gap of a quarter line, and its height
      // is measured at that width because it wraps.
      const float tw = std::max(0.0f, size[0] - icon - line / 4);
      const float h = std::max(icon, FrGetPreferredSize(text, {tw, 0}).y);
      y -= h;
      // The icon lines up with the row's top edge. With an icon of 64 and a text 100 high in a
      // list 900 high, the first text starts at 800 and its icon at 836.
      FrSetRect(FrGetChild(frameId, int32_t(n)), {0, y + h - icon}, {icon, icon});
      FrSetRect(text, {icon + line / 4, y}, {tw, h});
      y -= line;
    }
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    // The width never goes below 200, so the texts are measured at a usable width even when little
    // is available.
    const float line = Line(), icon = 3 * line + 4, w = std::max(rec->availWidth, 200.0f);
    float h = 0;
    for (uint32_t n = 0; n < kDeckBarSlots; ++n) {
      const FrId text = FrGetChild(frameId, int32_t(n + kDeckBarSlots));
      // This must add up the same row heights and gaps as OnLayout, or the rows would not fit the
      // content. With a line of 20 a row takes at least 64 + 20 = 84, so eight take at least 672.
      h += std::max(icon, FrGetPreferredSize(text, {w - icon - line / 4, 0}).y) + line;
    }
    *rec->answer = {w, h};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_DECK_MSG_AGENT: agent_ = uint32_t(p); Refresh(); break;
      case GameEvtCharAttribChanged::kNumber:
        // Attribute events arrive for other agents too. A change of rank alters the description
        // texts, so the shown agent's rows are rebuilt.
        if (GameEvtRecordOf<GameEvtCharAttribChanged>(p)->agent == agent_) Refresh();
        break;
      case GameEvtCharSkillBarChanged::kNumber:
        if (GameEvtRecordOf<GameEvtCharSkillBarChanged>(p)->agent == agent_) Refresh();
        break;
      case GameEvtCharTitleChanged::kNumber: Refresh(); break;
      case PR_MSG_BOOL_CHANGED:
        // p is the number of the changed preference; the form of the descriptions is the one that
        // affects these texts.
        if (uint32_t(p) == kDeckPrefDescForm) Refresh();
        break;
      default: break;
    }
    return 0;
  }

 private:
  // The line measure is half the preferred height of slot 0's text plus 6: a height of 28 gives 14
  // + 6 = 20, and from that an icon of 3 * 20 + 4 = 64. Child 8 must therefore exist before layout
  // or measuring.
  float Line() const { return FrGetPreferredSize(FrGetChild(frameId, int32_t(kDeckBarSlots)), {0, 0}).y / 2 + 6; }
  void Refresh() {
    // The test comes before the decrement, so the body sees 7 down to 0 and the unsigned counter
    // does not wrap inside it.
    for (uint32_t n = kDeckBarSlots; n-- > 0;) {
      uint32_t copy = 0;
      uint32_t skill = agent_ ? ChCliSkillQuery(agent_, n, &copy) : 0;
      // An id out of range is treated as an empty slot before it can reach the skill table.
      if (skill >= kDeckSkillLimit) skill = 0;
      const FrId icon = FrGetChild(frameId, int32_t(n));
      FrSendMsg(icon, GM_SKIMG_OWNER, agent_, 0);
      FrSendMsg(icon, GM_SKIMG_SKILL, skill, 0);
      const wchar* inner;
      if (skill) {
        const ConstSkillRec* rec = ConstGetSkill(skill);
        // The name has its own label colour inside the grey of the whole row. A skill without a
        // record falls back to text id 0.
        const wchar* name = TextConcat(TextConcat(TextEncodedOrLiteral(u"<c=@Label>"), TextFromId(rec ? rec->nameId : 0)),
                                       TextEncodedOrLiteral(u"</c>"));
        const wchar* desc = agent_ ? GmSkGetDescriptionAtRank(skill, GmSkGetAttributeRank(skill, agent_))
                                   : GmSkGetDescription(skill);
        // The arguments are pairs of parameter number and value, closed by a 0: name in 10,
        // description in 11. Leaving out the 0 would make the call read past its arguments.
        inner = TextFormatId(kDeckRowSkill, 10, name, 11, TextEncodedOrLiteral(desc), 0);
      } else {
        inner = TextFromId(DeckType5() ? kDeckRowEmptyType5 : kDeckRowEmpty);
      }
      const wchar* row = TextConcat(TextConcat(TextEncodedOrLiteral(u"<c=#B0B0B0>"), inner), TextEncodedOrLiteral(u"</c>"));
      CtlTextMlSetText(FrGetChild(frameId, int32_t(n + kDeckBarSlots)), row);
    }
    FrInvalidate(frameId);
  }
  uint32_t agent_ = 0;
};
uint32_t DeckDetailsProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<DeckDetails>(msg, p1, p2);
}

// ---- Skill panel --------------------------------------------------------------------------------
class DeckPanel : public UiCtlInstance {
 public:
  // All the children are made before the closing Refill, which sends to the list and shows or
  // hides the others. The agent is still 0 then; the window sends it afterwards.
  void OnAttach(uintptr_t) override {
    const FrId mode = FrCreate(frameId, kDeckStyleChild, GM_DECK_PANEL_MODE, DeckModeProc, 0, u"Mode");
    FrSetLayer(mode, 1);
    // The button is checked while the details show, so its state is the inverse of the list mode
    // preference.
    FrSendMsg(mode, kDeckBtnSetChecked, PrGetBool(GM_DECK_PREF_LIST_MODE) ? 0 : 1, 0);
    const FrId view = FrCreate(frameId, kDeckStyleView, GM_DECK_PANEL_VIEW, UiCtlViewProc, 0, nullptr);
    CtlViewCreateContent(view, 0, DeckDetailsProc, 0);
    FrCreate(frameId, kDeckStyleBar, GM_DECK_PANEL_BAR, GmSkBarProc, 0, nullptr);
    const FrId list = FrCreate(frameId, kDeckStyleList, GM_DECK_PANEL_LIST, GmCtlSkListProc, 0, nullptr);
    FrSendMsg(list, GM_SKLIST_CONTEXT_KIND, 1, 0);
    // Outside instance type 0 a note is laid over the bar. The same test in OnChildNotify keeps
    // the list from allowing a drag there.
    if (MsCliGetInstanceType() != 0) {
      // The text's creation datum is read as text: the watched bar is named by message 78 instead.
      const FrId note = FrCreate(frameId, kDeckStyleNote, GM_DECK_PANEL_INSTANCE, UiCtlTextShyProc, 0, nullptr);
      FrAddHandler(note, UiCtlTipProc, 0);
      FrSetLayer(note, 1);
      CtlTextSetText(note, TextFromId(DeckType5() ? kDeckInstanceNoteType5 : kDeckInstanceNote));
      FrSendMsg(note, kDeckShyWatch, GM_DECK_PANEL_BAR, 0);
    }
    // The sealed settings are read on sealed deck maps alone. Elsewhere seed_ stays 0 here, which
    // makes FillPlayer list the character's own skills. The pool size is capped at 1000 whatever
    // the preference holds.
    if (ConstIsSealedDeckMap(MsCliGetMapId())) {
      seed_ = PrGetValue(kDeckPrefSeed);
      pool_ = std::min(PrGetValue(kDeckPrefPool), kDeckPoolMost);
      for (uint32_t i = 0; i < kDeckSwitches; ++i) switches_[i] = PrGetBool(kDeckPrefSwitch0 + i);
    }
    if (seed_) CommCliPostText(kDeckChatChannel, TextFromId(kDeckSealedChat));
    for (uint32_t e : {GameEvtCharSkillCopyGained::kNumber, GameEvtCharSkillCopyLost::kNumber,
                       GameEvtAcctSkillUnlocked::kNumber, GameEvtAcctSkillsReplaced::kNumber,
                       GameEvtCharProfessions::kNumber, GameEvtCharSkillBarChanged::kNumber,
                       GameEvtCharSkillsKnownReplaced::kNumber, GameEvtCharPrefDefaults::kNumber,
                       GameEvtGmSealedDeck::kNumber, PR_MSG_BOOL_CHANGED})
      FrListen(frameId, e);
    // With no agent set this clears the list and puts up the empty note, so the panel is in a
    // consistent state before its first agent.
    Refill();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    // The panel's children go before its own detach: the list's position is
    // kept while the list still has it.
    if (n->childId == GM_DECK_PANEL_LIST && n->code == FR_NOTIFY_DESTROYING) {
      SaveScroll();
      return;
    }
    if (n->childId == GM_DECK_PANEL_MODE && n->code == CTL_NOTIFY_BTN_CLICKED) {
      // A click writes the preference and nothing else. The checked state, visibility and layout
      // follow in OnControl, so a switch made from the details list takes the same path.
      PrSetBool(GM_DECK_PREF_LIST_MODE, PrGetBool(GM_DECK_PREF_LIST_MODE) ? 0 : 1);
      return;
    }
    if (n->childId != GM_DECK_PANEL_LIST) return;
    if (n->code == GM_SKLIST_NOTIFY_DRAG_SIZE) {
      EDASSERTMSG(n->p1, "GmDeckBuilder: a drag size query without its answer");
      // The list's question goes on to the bar together with the list's own answer pointer, so the
      // bar can give the size of a dragged icon.
      FrSendMsg(Child(GM_DECK_PANEL_BAR), kDeckBarGeometry, n->p1, 0);
    } else if (n->code == GM_SKLIST_NOTIFY_MAY_DRAG) {
      EDASSERTMSG(n->p1, "GmDeckBuilder: a change query without its answer");
      // The answer is written just for yes; otherwise it keeps the value the list put there.
      if (MsCliGetInstanceType() == 0) *reinterpret_cast<uint32_t*>(n->p1) = 1;
    }
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    const FrId bar = Child(GM_DECK_PANEL_BAR), mode = Child(GM_DECK_PANEL_MODE);
    const Vec2 ms{64, 12};
    if (PrGetBool(GM_DECK_PREF_LIST_MODE)) {
      // The bar is at most 352 wide and an eighth as high, so its eight cells are square. With w =
      // 500 it is 352 x 44 at x = 40, and the mode button spans 396 to 460, leaving 40 free on
      // both sides.
      const float bw = std::min(w - ms.x - 4, 8 * 44.0f), bh = bw / 8;
      const Vec2 bp{std::max(0.0f, (w - bw - ms.x - 4) / 2), h - bh};
      FrSetRect(bar, bp, {bw, bh});
      if (const FrId note = Child(GM_DECK_PANEL_INSTANCE)) FrSetRect(note, bp, {bw, bh});
      FrSetRect(mode, {bp.x + bw + 4, h - bh / 2 - ms.y / 2}, ms);
      // y grows upwards, so the bar lies along the top and the list takes what is beneath it. With
      // h = 300 and a bar 44 high, the bar starts at 256 and the list is 254 high.
      const Vec2 rest{w, std::max(0.0f, bp.y - 2 * kDeckUnit)};
      FrSetRect(Child(GM_DECK_PANEL_LIST), {0, 0}, rest);
      // The empty note takes the top 40 units of the list's area; ApplyMode hides the list while
      // the note exists.
      if (const FrId empty = Child(GM_DECK_PANEL_EMPTY)) FrSetRect(empty, {0, rest.y - 40}, {w, 40});
    } else {
      // In details mode the bar and list keep their old rectangles, since they are hidden. That is
      // why a change of mode must ask for a new layout.
      FrSetRect(mode, {w - ms.x, h - ms.y}, ms);
      FrSetRect(Child(GM_DECK_PANEL_VIEW), {0, 0}, {w, std::max(0.0f, h - ms.y - 2)});
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_DECK_MSG_AGENT: SetAgent(uint32_t(p)); break;
      case GameEvtCharSkillCopyGained::kNumber:
        // Skill copies belong to the player's character, so a hero's list ignores them. Account
        // unlocks below are the reverse: they feed the heroes' lists.
        if (DeckIsPlayer(agent_)) Change(GameEvtRecordOf<GameEvtCharSkillCopyGained>(p)->skill, true);
        break;
      case GameEvtCharSkillCopyLost::kNumber:
        if (DeckIsPlayer(agent_)) Change(GameEvtRecordOf<GameEvtCharSkillCopyLost>(p)->skill, false);
        break;
      case GameEvtAcctSkillUnlocked::kNumber:
        if (DeckIsHero(agent_)) Change(GameEvtValueOf<GameEvtAcctSkillUnlocked>(p), true);
        break;
      case GameEvtAcctSkillsReplaced::kNumber:
        // This also fills a hero's list that FillHero left empty because the unlocked skills had
        // not come in yet.
        if (DeckIsHero(agent_)) Refill();
        break;
      case GameEvtCharProfessions::kNumber:
        // A hero's list is filtered by profession, so a new profession changes many rows at once
        // and the list is rebuilt.
        if (GameEvtRecordOf<GameEvtCharProfessions>(p)->agent == agent_ && DeckIsHero(agent_)) Refill();
        break;
      case GameEvtCharSkillBarChanged::kNumber:
        // On type 5 maps the list is made from the bar itself (FillBar), so a bar change means a
        // new list.
        if (GameEvtRecordOf<GameEvtCharSkillBarChanged>(p)->agent == agent_ && DeckType5()) Refill();
        break;
      case GameEvtCharSkillsKnownReplaced::kNumber:
        if (DeckIsPlayer(agent_)) Refill();
        break;
      case GameEvtCharPrefDefaults::kNumber:
        // The event's value is the new seed. The rest goes to defaults: a pool of 20 and all five
        // switches on; showAll_ keeps its value.
        seed_ = GameEvtValueOf<GameEvtCharPrefDefaults>(p);
        pool_ = kDeckSealedPool;
        std::fill(switches_, switches_ + kDeckSwitches, 1u);
        Refill();
        break;
      case GameEvtGmSealedDeck::kNumber: {
        const auto* r = GameEvtRecordOf<GameEvtGmSealedDeck>(p);
        seed_ = r->pref34;
        pool_ = std::min(r->pref35, kDeckPoolMost);
        // The order must match the preferences read in OnAttach, where switch i is preference 73 +
        // i.
        const uint32_t sw[kDeckSwitches] = {r->pref73, r->pref74, r->pref75, r->pref76, r->pref77};
        std::copy(sw, sw + kDeckSwitches, switches_);
        showAll_ = r->choice;
        Refill();
        break;
      }
      case PR_MSG_BOOL_CHANGED:
        // Other boolean preferences arrive here too and must not disturb the view.
        if (uint32_t(p) != GM_DECK_PREF_LIST_MODE) break;
        FrSendMsg(Child(GM_DECK_PANEL_MODE), kDeckBtnSetChecked, PrGetBool(GM_DECK_PREF_LIST_MODE) ? 0 : 1, 0);
        ApplyMode();
        FrRequestLayout(frameId);
        break;
      default: break;
    }
    return 0;
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId List() const { return Child(GM_DECK_PANEL_LIST); }
  FrId ListView() const { return FrGetChild(List(), GM_SKLIST_CHILD_VIEW); }

  // Without an agent there is no slot: the empty list's position would
  // overwrite the player's (slot 0).
  void SaveScroll() {
    if (!agent_) return;
    const FrId list = List();
    // The list or its view may not exist; then the stored position is left as it was.
    if (const FrId view = list ? FrGetChild(list, GM_SKLIST_CHILD_VIEW) : 0)
      GmContextDeckScroll(DeckScrollSlot(agent_)) = CtlViewGetScrollV(view).position;
  }
  void SetAgent(uint32_t agent) {
    // Being given the same agent again leaves the list and its scroll position untouched.
    if (agent == agent_) return;
    // The slot is worked out from agent_, so the old position must be saved before agent_ changes.
    // The other way round, it would land in the new agent's slot.
    SaveScroll();
    agent_ = agent;
    // The details list is the content inside the view, so the agent is sent to that content rather
    // than to the view.
    FrSendMsg(CtlViewGetContent(Child(GM_DECK_PANEL_VIEW)), GM_DECK_MSG_AGENT, agent_, 0);
    FrSendMsg(Child(GM_DECK_PANEL_BAR), kDeckBarAgent, agent_, 0);
    FrSendMsg(List(), GM_SKLIST_OWNER, agent_, 0);
    const wchar* caption = agent_ ? TextFormatId(kDeckCaption, 10, TextEncodedOrLiteral(ChCliGetAgentName(agent_)), 0)
                                  : TextFromId(kDeckTextNone);
    FrSendMsg(List(), GM_SKLIST_CAPTION, reinterpret_cast<uintptr_t>(caption), 0);
    Refill();
  }

  // The skill the list shows for `skill`: its PvP version on PvP maps.
  uint32_t Shown(uint32_t skill) const {
    if (!pvp_) return skill;
    const ConstSkillRec* rec = ConstGetSkill(skill);
    // Three cases keep the skill's own id: no record, no counterpart (3422), and the flag that
    // keeps it. Otherwise the counterpart's id goes into the list in its place.
    if (!rec || rec->counterpart == kDeckNoAlternative || (rec->flags & kDeckFlagKeepsOwn)) return skill;
    return rec->counterpart;
  }
  void Add(uint32_t skill) {
    // Empty bar slots come through as 0 and are dropped here, so callers need not filter them.
    if (!skill || skill >= kDeckSkillLimit) return;
    const GmSkListRecord rec{skill, 0};
    FrSendMsg(List(), GM_SKLIST_ADD, reinterpret_cast<uintptr_t>(&rec), 0);
  }
  void Change(uint32_t skill, bool add) {
    // Adding and removing both go through Shown, so on a PvP map a lost skill removes the same id
    // that was added for it.
    if (add) Add(Shown(skill));
    else FrSendMsg(List(), GM_SKLIST_REMOVE, Shown(skill), 0);
    UpdateEmpty();
  }

  void Refill() {
    // pvp_ must be set before any fill, because Shown reads it for the skills that are added.
    pvp_ = (MsCliGetMapFlags() & kDeckMapFlagPvp) || MsCliGetMapKind() == kDeckMapKindPvp;
    FrSendMsg(List(), GM_SKLIST_CLEAR, 0, 0);
    if (agent_) {
      // The type 5 test comes first, so there the bar is listed for any agent, player or hero.
      if (DeckType5()) FillBar();
      else if (DeckIsPlayer(agent_)) FillPlayer();
      else if (DeckIsHero(agent_)) FillHero();
      else DeckLogOnce(&s_deckLoggedAgent, "neither the player's character nor a hero; the list stays empty", agent_);
    }
    UpdateEmpty();
    // Without an agent there is no stored position to restore.
    if (!agent_) return;
    // Set now, and again once laid out: a list just made (the window opened
    // again) has no scroll range before its first layout.
    CtlViewSetScrollPosV(ListView(), GmContextDeckScroll(DeckScrollSlot(agent_)));
    // Several refills can happen before the next layout; the flag keeps the frame from listening
    // more than once.
    if (!restorePending_) FrListen(frameId, FR_BCAST_LAID_OUT);
    restorePending_ = true;
  }
  void OnDraw(uintptr_t) override {
    // This runs once per request: it clears the flag and stops listening before it scrolls. The
    // slot is read again here, so a change of agent in between restores the new agent's position.
    if (!restorePending_) return;
    restorePending_ = false;
    FrUnlisten(frameId, FR_BCAST_LAID_OUT);
    if (agent_) CtlViewSetScrollPosV(ListView(), GmContextDeckScroll(DeckScrollSlot(agent_)));
  }
  void FillBar() {
    for (uint32_t n = kDeckBarSlots; n-- > 0;) {
      uint32_t copy = 0;
      // Bar skills are listed under the ids the bar reports, without the PvP exchange made for the
      // other lists.
      Add(ChCliSkillQuery(agent_, n, &copy));
    }
  }
  void FillPlayer() {
    // A seed of 0 means no sealed deck, and the list shows what the character knows. A skill held
    // in three copies gets three entries.
    if (!seed_) {
      uint32_t cursor = 0, skill = 0, copies = 0;
      while (ChCliNextPlayerSkill(&cursor, &skill, &copies))
        for (uint32_t c = 0; c < copies; ++c) Add(Shown(skill));
      return;
    }
    uint32_t primary = 0, secondary = 0;
    DeckProfessions(agent_, &primary, &secondary);
    Array<uint32_t> pool;
    // The pool is built for all professions and narrowed below, so that showAll_ can leave the
    // narrowing out.
    SealedDeckBuild(&pool, seed_, pool_, switches_, kDeckEveryProfession);
    // The wish to show all holds for pools of up to 1000 skills; a larger pool is filtered by
    // profession after all.
    const bool all = showAll_ && pool.Count() <= kDeckShowAllMost;
    for (uint32_t i = 0; i < pool.Count(); ++i) {
      const uint32_t skill = pool[i];
      const ConstSkillRec* rec = skill ? ConstGetSkill(skill) : nullptr;
      if (!rec) continue;
      // Profession 0 fits any character. With primary 1 and secondary 5, a skill of profession 7
      // is left out, and one of profession 5 passes unless its record has flag 0x4.
      if (all || rec->profession == 0 || rec->profession == primary ||
          (secondary && rec->profession == secondary && !(rec->flags & kDeckFlagNoSecondary)))
        Add(Shown(skill));
    }
  }
  void FillHero() {
    const BitArray* unlocked = nullptr;
    AcctUnlockedSkills(&unlocked);
    // The pointer stays null until the account's data is there. Returning leaves the list cleared,
    // and the event for replaced skills starts another refill.
    if (!unlocked) {
      DeckLogOnce(&s_deckLoggedUnlocked, "the account's unlocked skills are not in yet; the list waits", agent_);
      return;
    }
    uint32_t primary = 0, secondary = 0;
    DeckProfessions(agent_, &primary, &secondary);
    for (uint32_t w = 0; w < unlocked->Count(); ++w) {
      // The loop visits set bits alone: bits & (bits - 1) clears the lowest one. Its condition
      // also keeps 0 from __builtin_ctz, whose result is undefined for it.
      for (uint32_t bits = (*unlocked)[w]; bits; bits &= bits - 1) {
        // The bit's place is the skill id: bit 5 of word 2 is skill 2 * 32 + 5 = 69.
        const uint32_t skill = w * 32 + uint32_t(__builtin_ctz(bits));
        // Ids rise through the loop, so after the first one out of range no later one can be
        // valid.
        if (skill >= kDeckSkillLimit) return;
        const ConstSkillRec* rec = ConstGetSkill(skill);
        // Heroes are not offered skills tied to a title or marked by either of the two flags, even
        // when the account has them unlocked.
        if (!rec || rec->title != kDeckNoTitle || (rec->flags & (kDeckFlagHidden | kDeckFlagCapped))) continue;
        if (rec->profession == 0 || rec->profession == primary || (secondary && rec->profession == secondary))
          Add(Shown(skill));
      }
    }
  }

  void UpdateEmpty() {
    // The list writes its answer through p2; starting at 0 means no answer counts as not empty.
    uint32_t empty = 0;
    FrSendMsg(List(), GM_SKLIST_IS_EMPTY, 0, reinterpret_cast<uintptr_t>(&empty));
    const FrId note = Child(GM_DECK_PANEL_EMPTY);
    // The note's existence is itself the record of an empty list: ApplyMode and OnLayout look for
    // the child instead of keeping a flag.
    if (empty && !note) {
      const FrId made = FrCreate(frameId, kDeckStyleNote, GM_DECK_PANEL_EMPTY, CtlTextProc, 0, nullptr);
      FrAddHandler(made, UiCtlTipProc, 0);
      FrSetLayer(made, 1);
      CtlTextSetText(made, TextFromId(kDeckEmptyNote));
    } else if (!empty && note) {
      FrDestroy(note);
    }
    ApplyMode();
    FrRequestLayout(frameId);
  }
  void ApplyMode() {
    const int list = PrGetBool(GM_DECK_PREF_LIST_MODE) ? 1 : 0;
    const FrId empty = Child(GM_DECK_PANEL_EMPTY);
    FrShow(Child(GM_DECK_PANEL_VIEW), !list);
    FrShow(Child(GM_DECK_PANEL_BAR), list);
    if (const FrId note = Child(GM_DECK_PANEL_INSTANCE)) FrShow(note, list);
    if (empty) FrShow(empty, list);
    // In list mode either the list or the empty note shows, never both. In details mode both are
    // hidden along with the bar, while the mode button stays in both modes.
    FrShow(List(), list && !empty);
    FrShow(Child(GM_DECK_PANEL_MODE), 1);
  }

  // seed_ of 0 means no sealed deck; pool_, switches_ and showAll_ matter just while it is
  // non-zero.
  uint32_t agent_ = 0, seed_ = 0, pool_ = 0, showAll_ = 0;
  uint32_t switches_[kDeckSwitches] = {};
  bool pvp_ = false;
  bool restorePending_ = false;
};
uint32_t DeckPanelProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<DeckPanel>(msg, p1, p2);
}

// ---- Attribute section --------------------------------------------------------------------------
class DeckAttrib : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    FrAddHandler(frameId, UiWindowBackgroundProc, 0);
    const FrId list = FrCreate(frameId, kDeckStyleAttribList, GM_DECK_ATTRIB_LIST, AttribListProc, 0, nullptr);
    // List and header both start from the saved preference, so the header's open state matches
    // what is visible.
    FrShow(list, PrGetBool(GM_DECK_PREF_ATTRIBS) ? 1 : 0);
    const FrId header = FrCreate(frameId, kDeckStyleHeader, GM_DECK_ATTRIB_HEADER, UiCtlGroupHeaderProc, 0, nullptr);
    FrSendMsg(header, kDeckHeaderSetOpen, PrGetBool(GM_DECK_PREF_ATTRIBS), 0);
    Header();
    for (uint32_t e : {GameEvtCharAttribPoints::kNumber, GameEvtCharAttribExtraPoints::kNumber, PR_MSG_BOOL_CHANGED})
      FrListen(frameId, e);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    // The header's notice is stored as a preference. The list opens or closes when the change
    // comes back as an event, so a change made elsewhere works as well.
    if (n && n->childId == GM_DECK_ATTRIB_HEADER && n->code == 6) PrSetBool(GM_DECK_PREF_ATTRIBS, n->p1 ? 1 : 0);
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const FrId header = FrGetChild(frameId, GM_DECK_ATTRIB_HEADER), list = FrGetChild(frameId, GM_DECK_ATTRIB_LIST);
    // The header sits at the top edge with the height it asks for, and the list fills the space
    // beneath it.
    const float hh = FrGetPreferredSize(header, {size[0], 0}).y;
    FrSetRect(header, {0, size[1] - hh}, {size[0], hh});
    if (FrIsVisible(list)) FrSetRect(list, {0, 0}, {size[0], std::max(0.0f, size[1] - hh)});
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    if (!rec || !rec->answer) return;
    const FrId header = FrGetChild(frameId, GM_DECK_ATTRIB_HEADER), list = FrGetChild(frameId, GM_DECK_ATTRIB_LIST);
    Vec2 s = FrGetPreferredSize(header, {rec->availWidth, 0});
    // A closed list adds no height, so the section shrinks to its header and the window gives the
    // difference to the skill panel.
    if (FrIsVisible(list)) s.y += FrGetPreferredSize(list, {rec->availWidth, 0}).y;
    *rec->answer = s;
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_DECK_MSG_AGENT:
        agent_ = uint32_t(p);
        FrSendMsg(FrGetChild(frameId, GM_DECK_ATTRIB_LIST), GM_DECK_MSG_AGENT, agent_, 0);
        Header();
        break;
      case GameEvtCharAttribPoints::kNumber:
        if (GameEvtRecordOf<GameEvtCharAttribPoints>(p)->agent == agent_) Header();
        break;
      case GameEvtCharAttribExtraPoints::kNumber:
        if (GameEvtRecordOf<GameEvtCharAttribExtraPoints>(p)->agent == agent_) Header();
        break;
      case PR_MSG_BOOL_CHANGED:
        if (uint32_t(p) != GM_DECK_PREF_ATTRIBS) break;
        FrShow(FrGetChild(frameId, GM_DECK_ATTRIB_LIST), PrGetBool(GM_DECK_PREF_ATTRIBS) ? 1 : 0);
        FrRequestLayout(frameId);
        // Opening or closing changes the section's preferred height, so the window above must
        // place its children again too.
        FrRequestLayout(FrGetParent(frameId));
        break;
      default: break;
    }
    return 0;
  }

 private:
  void Header() {
    // With an agent its counters show, as 0 until its record comes (the
    // placeholder before it read "..." where the header's words belong).
    const bool known = agent_ && ChCliHasAttributeRecord(agent_);
    // The point count is signed and is shown as at least 0: -3 reads 0. The clamp must come before
    // the cast, which would turn -3 into a huge number.
    const uint32_t points = known ? uint32_t(std::max(0, ChCliGetAttributePoints(agent_))) : 0;
    const uint32_t extra = known ? ChCliGetAttributePoints2(agent_) : 0;
    const wchar* text = agent_ ? TextFormatId(kDeckAttribHeader, 1, points, 2, extra, 0) : TextFromId(kDeckTextNone);
    FrSendMsg(FrGetChild(frameId, GM_DECK_ATTRIB_HEADER), kDeckHeaderText, reinterpret_cast<uintptr_t>(text), 0);
  }
  uint32_t agent_ = 0;
};
uint32_t DeckAttribProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<DeckAttrib>(msg, p1, p2);
}

// ---- Window -------------------------------------------------------------------------------------
uint32_t s_deckLive = 0;

// The window holds the chosen agent and is the source for its children. A choice in the roster
// comes in as a notice, Select checks it and sends it to the attribute section, skill panel and
// template menu, then announces it with an event. Profession choices go out to the server and are
// shown once its events come back.
class DeckBuilder : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    // There may be one deck builder at a time; OnDetach checks the same count from the other side.
    EDASSERTMSG(s_deckLive == 0, "GmDeckBuilder: a second window");
    ++s_deckLive;
    FrSetMouseMask(frameId, kDeckMaskDropTarget, 0);
    const FrId attrib = FrCreate(frameId, kDeckStyleChild, GM_DECK_CHILD_ATTRIB, DeckAttribProc, 0, u"Attributes");
    FrCreate(frameId, kDeckStyleChild, GM_DECK_CHILD_PROFESSION, UiCtlDropListProc, 0, u"Profession");
    FrCreate(frameId, kDeckStyleSeparator, GM_DECK_CHILD_SEPARATOR, UiSeparatorProc, 0, nullptr);
    const FrId label = FrCreate(frameId, kDeckStyleChild, GM_DECK_CHILD_LABEL, CtlTextProc, 0, nullptr);
    CtlTextSetText(label, TextFromId(kDeckLabel));
    const FrId roster = FrCreate(frameId, kDeckStyleChild, GM_DECK_CHILD_ROSTER, GmPosseRosterProc, 0, u"Roster");
    FrCreate(frameId, kDeckStyleChild, GM_DECK_CHILD_PANEL, DeckPanelProc, 0, u"Skills");
    const FrId menu = FrCreate(frameId, kDeckStyleChild, GM_DECK_CHILD_TEMPLATES, TemplatesStorageMenuProc, 0, nullptr);
    FrSendMsg(menu, 71, 0, 0);
    // On type 5 maps the skill panel stays alone. The hidden roster then serves as the sign for
    // this in OnLayout and Select.
    if (DeckType5())
      for (int32_t id : {GM_DECK_CHILD_ATTRIB, GM_DECK_CHILD_PROFESSION, GM_DECK_CHILD_SEPARATOR, GM_DECK_CHILD_LABEL,
                         GM_DECK_CHILD_ROSTER, GM_DECK_CHILD_TEMPLATES})
        FrShow(Child(id), 0);
    // This must follow the hiding above: the preference is cleared just when the section really
    // shows.
    if (FrIsVisible(attrib)) PrSetBool(kDeckPrefHideAttribs, 0);
    // The creation datum may name the agent to open with; 0 means no wish.
    const uint32_t wanted = uint32_t(CtlCreationDatum(p));
    if (wanted) FrSendMsg(roster, GM_POSSE_MSG_SELECT, wanted, 0);
    uint32_t chosen = 0;
    FrSendMsg(roster, GM_POSSE_MSG_SELECTED, reinterpret_cast<uintptr_t>(&chosen), 0);
    // The roster may already have reported a selection while it was being set. Clearing the flag
    // makes the next Select run in full, so the children, title and event are brought up to date.
    shownSet_ = false;
    // The roster's own selection comes first, then the agent asked for, then the player. If the
    // roster did not take the wanted agent but has another selected, that other one is shown.
    Select(chosen ? chosen : wanted ? wanted : ChCliGetPlayerAgentId());
    for (uint32_t e : {GameEvtCharSecondaryBits::kNumber, GameEvtCharProfessions::kNumber,
                       GameEvtGmDeckBuilderQuery::kNumber})
      FrListen(frameId, e);
  }
  void OnDetach() override {
    EDASSERTMSG(s_deckLive == 1, "GmDeckBuilder: a window gone that was not made");
    --s_deckLive;
    // An announcement with agent 0 tells listeners that the deck builder no longer shows anyone.
    GameEvtGmDeckBuilderAgentRec rec{0};
    GameEvtSend<GameEvtGmDeckBuilderAgent>(&rec);
  }
  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n) return;
    if (n->childId == GM_DECK_CHILD_ROSTER && n->code == GM_POSSE_NOTIFY_SELECTED) {
      Select(uint32_t(n->p1));
    } else if (n->childId == GM_DECK_CHILD_PROFESSION && n->code == 6 && agent_) {
      const FrId list = Child(GM_DECK_CHILD_PROFESSION);
      const int32_t sel = CtlDropListGetSelection(list);
      // The row's item data is the profession number set by FillProfessions, not the row index.
      // Without a selection (negative) nothing is sent, and agent_ and the list stay as they are
      // until the profession event arrives.
      if (sel >= 0) ChCliSendMsg71(agent_, CtlDropListGetItemData(list, sel));
    }
  }

  // From the bottom edge up: roster, gap, separator, the row of the template
  // menu, label and profession list, the attribute section, gap, the panel.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0];
    float y = 0;
    const FrId roster = Child(GM_DECK_CHILD_ROSTER);
    // When the roster is hidden the whole lower block is skipped, y stays 0 and the panel gets the
    // full window.
    if (FrIsVisible(roster)) {
      const float rh = FrGetPreferredSize(roster, {w, 0}).y;
      FrSetRect(roster, {0, y}, {w, rh});
      y += rh + 3 * kDeckUnit;
      FrSetRect(Child(GM_DECK_CHILD_SEPARATOR), {0, y}, {w, kDeckUnit});
      y += kDeckUnit;
      const FrId menu = Child(GM_DECK_CHILD_TEMPLATES), label = Child(GM_DECK_CHILD_LABEL),
                 prof = Child(GM_DECK_CHILD_PROFESSION);
      const Vec2 ms = FrGetPreferredSize(menu, {0, 0}), ls = FrGetPreferredSize(label, {0, 0}),
                 ps = FrGetPreferredSize(prof, {0, 0});
      // The tallest of the three sets the row's height and the others are centred in it: with
      // heights 20, 14 and 24 the row is 24, and the offsets are 2, 5 and 0.
      const float rowH = std::max({ms.y, ls.y, ps.y});
      float x = kDeckUnit;
      FrSetRect(menu, {x, y + (rowH - ms.y) / 2}, ms);
      x += ms.x + 10 * kDeckUnit;
      FrSetRect(label, {x, y + (rowH - ls.y) / 2}, ls);
      x += ls.x + 5 * kDeckUnit;
      // The profession list takes the rest of the row; in a window too narrow for it the width
      // stays just above zero.
      FrSetRect(prof, {x, y + (rowH - ps.y) / 2}, {std::max(0.000001f, w - x), ps.y});
      y += rowH;
      const FrId attrib = Child(GM_DECK_CHILD_ATTRIB);
      // The attribute section's height depends on whether its list is open, which is why it asks
      // this frame for a new layout when that changes.
      const float ah = FrGetPreferredSize(attrib, {w, 0}).y;
      FrSetRect(attrib, {0, y}, {w, ah});
      y += ah + 6 * kDeckUnit;
    }
    FrSetRect(Child(GM_DECK_CHILD_PANEL), {0, y}, {w, std::max(0.0f, size[1] - y)});
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GameEvtCharSecondaryBits::kNumber:
        // The bits say which secondary professions may be chosen, so the choices are built again
        // for the shown agent.
        if (GameEvtRecordOf<GameEvtCharSecondaryBits>(p)->agent == agent_) FillProfessions();
        break;
      case GameEvtCharProfessions::kNumber:
        if (GameEvtRecordOf<GameEvtCharProfessions>(p)->agent == agent_) FillProfessions();
        break;
      case GameEvtGmDeckBuilderQuery::kNumber: {
        auto* q = GameEvtRecordOf<GameEvtGmDeckBuilderQuery>(p);
        // The asker gets its answer through out before the event returns; 0 means no agent is
        // shown.
        EDASSERTMSG(q && q->out, "GmDeckBuilder: an agent query without its answer");
        *q->out = agent_;
        break;
      }
      default: break;
    }
    return 0;
  }

  static uint32_t DropQuery(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    auto* drag = reinterpret_cast<FrDragMsgRec*>(p1);
    // The kind is tested before the payload is read as DeckDragPayload, since another kind may
    // carry other data. A skill dragged from bar slots 0-7 over the window in instance type 0 is
    // answered with 5; a drag out of the list (slot 8) goes the normal way.
    if (msg->message == FR_MSG_DRAG_OVER && drag && drag->kind == kDeckDragKind && drag->payload &&
        static_cast<const DeckDragPayload*>(drag->payload)->slot != kDeckDragFromList &&
        MsCliGetInstanceType() == 0) {
      drag->answer = kDeckDropRemoves;
      return 0;
    }
    return UiCtlInstanceProc<DeckBuilder>(msg, p1, p2);
  }

 private:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void Select(uint32_t agent) {
    // The agent is checked before the comparison, so an unsuitable one becomes 0 and the children
    // never see it.
    agent = DeckShowable(agent);
    // agent_ starts at 0, so without the flag a first choice of no agent would look unchanged, and
    // the title and children would never be set.
    if (shownSet_ && agent == agent_) return;
    shownSet_ = true;
    agent_ = agent;
    FrSendMsg(Child(GM_DECK_CHILD_ATTRIB), GM_DECK_MSG_AGENT, agent_, 0);
    FrSendMsg(Child(GM_DECK_CHILD_PANEL), GM_DECK_MSG_AGENT, agent_, 0);
    FrSendMsg(Child(GM_DECK_CHILD_TEMPLATES), GM_DECK_MSG_AGENT, agent_, 0);
    FillProfessions();
    const wchar* title = TextFromId(DeckType5() ? kDeckTitleType5 : kDeckTitle);
    // The name joins the title when there is an agent and a visible roster, so type 5 maps keep
    // the plain title.
    if (agent_ && FrIsVisible(Child(GM_DECK_CHILD_ROSTER)))
      title = TextFormatId(kDeckTitleNamed, 10, title, 11, TextEncodedOrLiteral(ChCliGetAgentName(agent_)), 0);
    FrSetTitle(frameId, title);
    // The announcement comes last, when agent_, children and title already agree, so a listener
    // that queries back gets the new agent.
    GameEvtGmDeckBuilderAgentRec rec{agent_};
    GameEvtSend<GameEvtGmDeckBuilderAgent>(&rec);
  }
  void FillProfessions() {
    const FrId list = Child(GM_DECK_CHILD_PROFESSION);
    CtlDropListClear(list);
    uint32_t primary = 0, secondary = 0, mask = 0;
    const ChCliHeroEntry* entry = nullptr;
    // Without an agent the mask stays 0 and the loop below adds nothing, so the list ends up empty
    // and disabled.
    if (agent_) {
      DeckProfessions(agent_, &primary, &secondary);
      if (const ChCliActiveHero* hero = ChCliFindHeroByAgent(agent_)) {
        entry = ChCliFindHeroById(hero->heroId);
        // A hero may take any profession as secondary; for the player's character the mask holds
        // those available. entry stays null for the player, which leaves out the hero suffix
        // below.
        mask = kDeckAllProfessions;
      } else {
        mask = ChCliScoreQueryA(agent_);
      }
    }
    const wchar* primaryName = TextFromId(primary ? ConstGetProfessionNameId(primary) : kDeckTextNone);
    for (uint32_t i = 0; i < kDeckProfessions && agent_; ++i) {
      // The current secondary is listed whatever the mask says, so that it can be selected; 0 is
      // listed just when there is none. With primary 1, secondary 3 and mask bits 1 and 4, the
      // list holds 3 and 4.
      if (i != secondary && (i == 0 || i == primary || !(mask & (1u << i)))) continue;
      const wchar* text =
          i ? TextFormatId(kDeckProfessionPair, 10, primaryName, 11, TextFromId(ConstGetProfessionNameId(i)), 0)
            : primaryName;
      if (entry) text = TextConcat(text, TextFromId(entry->flags ? kDeckHeroActive : kDeckHeroIdle));
      CtlDropListAddItem(list, text, i);
    }
    const uint32_t count = CtlDropListGetCount(list);
    // Skipped professions make row and profession number differ: in the list of 3 and 4,
    // profession 3 is row 0. The row is therefore found by its item data.
    for (uint32_t k = count; k-- > 0;)
      if (CtlDropListGetItemData(list, int32_t(k)) == secondary) {
        FrSendMsg(list, kDeckDropSelect, uintptr_t(k), 0);
        break;
      }
    // A list with a single row offers no choice, and outside instance type 0 the profession can't
    // be changed here; both disable it.
    FrEnable(list, MsCliGetInstanceType() == 0 && count > 1 ? 1 : 0);
  }

  uint32_t agent_ = 0;
  bool shownSet_ = false;
};

// The comma expression exists for its call: initialising this constant at start-up registers the
// window's procedure.
const bool s_deckFilled = (GmWindowsFill({.DeckBuilderProc = GmDeckBuilderProcOwn}), true);

}  // namespace

// Messages pass through DropQuery first, because the drag answer must be given before the instance
// handles the message.
uint32_t GmDeckBuilderProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return DeckBuilder::DropQuery(msg, p1, p2);
}

