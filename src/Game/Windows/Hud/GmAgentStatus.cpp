// The agent status control: one agent's bars, name, party mark and
// selection state.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Hud/GmAgentNameLineApi.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Shows one agent, or one player who may have no agent yet, as a row of children chosen by style
// bits when the control is attached. Messages and game events change the subject or the bits of
// `state`, and Marks passes the result on to the bars and the name. The bars work apart from that:
// each tick RefreshBars reads the agent view's records, Set drops an unchanged record, SetLook
// turns a new one into a look, and Tell sends only the parts that differ. Live controls are kept
// in a list, which the query functions at the end search by frame.
uint32_t GmPartyIndicatorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

namespace {

// Bar fill kinds and pip kinds of the status bar.
constexpr uint32_t kGmStFillAbsent = 2, kGmStFillEnergy = 3, kGmStFillNoView = 8, kGmStFillNew = 9;
constexpr uint32_t kGmStFillHealth = 5, kGmStFillHealth40 = 7, kGmStFillHealth1 = 0, kGmStFillHealth400 = 1;
constexpr uint32_t kGmStPipPlain = 8;
// Health record state bits that choose the look.
constexpr uint32_t kGmStHealthDead = 0x10, kGmStHealthShort = 0x20, kGmStHealth40 = 0x40, kGmStHealth1 = 0x1,
                   kGmStHealth400 = 0x400;
// The share of the range used for a health bar whose record has the short bit; see SetLook.
constexpr float kGmStShortScale = 0.8f;
// The view state bit of a dead agent.
constexpr uint32_t kGmStViewDead = 0x10;
// Status bar messages.
enum : uint32_t {
  kGmStBarValue = 72,
  kGmStBarRange = 74,
  kGmStBarText = 76,
  kGmStBarHover = 80,
  kGmStBarMaximum = 81,
  kGmStBarPips = 82,
  kGmStBarTarget = 83,
  kGmStBarFill = 84,
  kGmStBarPipKind = 85,
};
// Name control messages.
enum : uint32_t { kGmStNameAgent = 70, kGmStNameColour = 71, kGmStNamePresent = 72, kGmStNameFlags = 73,
                  kGmStNamePlayer = 74 };
constexpr uint32_t kGmStNameStyle = 0x100, kGmStNameCompact = 0x1000, kGmStNameFaint = 0x4000,
                   kGmStNameFull = 0x8000, kGmStNameCreateFlags = 0x10;
constexpr uint32_t kGmStChildStyle = 0x100;
constexpr uint32_t kGmStBarStyle = 0x8100, kGmStBarStyleHud = 0x18100, kGmStBarFaint = 0x20000;
constexpr uint32_t kGmStMouseMask = 17;
constexpr uint32_t kGmStNumberText = 4;
constexpr uint32_t kGmStCharacterView = 219;
// Click modes of the selection events (modifier 1, click 2, select only 4).
constexpr uint32_t kGmStModeModifier = 3, kGmStModePlain = 6, kGmStModeOnly = 4;
constexpr uint32_t kGmStPingDead = 0, kGmStPingHealth = 5, kGmStPingEnergy = 1;
constexpr uint32_t kGmStNotifyChosen = 6;

// Party indicator art.
constexpr uint32_t kGmStPartyArtFile = 301080;
constexpr uint32_t kGmStPartyCell = 1;
constexpr float kGmStPartySide = 24;
HFrameImageList g_gmStPartyArt = nullptr;

// Name colours.
constexpr uint32_t kGmStColourAbsent = 0xFF808080u, kGmStColourDead = 0xFFA0A0A0u, kGmStColourAway = 0xFFC0C0C0u,
                   kGmStColourTarget = 0xFFFFEB46u, kGmStColourPlain = 0xFFFFFFFFu;

// Layout.
constexpr uint32_t kGmStPlaceAction = FR_PLACE_USE_X | FR_PLACE_MIN_X | FR_PLACE_CENTRE;        // 134
constexpr uint32_t kGmStPlaceEnergyLow = FR_PLACE_USE_Y | FR_PLACE_FILL_X | FR_PLACE_MIN_Y;     // 289
constexpr uint32_t kGmStPlaceFill = FR_PLACE_FILL_X | FR_PLACE_FILL_Y;                          // 96
constexpr uint32_t kGmStPlaceDot = FR_PLACE_USE_X | FR_PLACE_MAX_X | FR_PLACE_CENTRE;           // 138
constexpr uint32_t kGmStPlaceNameLeft = FR_PLACE_MIN_X | FR_PLACE_CENTRE;                       // 6
constexpr float kGmStEnergyHeight = 12;
constexpr float kGmStRowHeight = 22, kGmStHudShare = 0.08f, kGmStHudMin = 4;

// What a bar is to show.
struct GmStBarLook {
  // Both are in units of GM_STATUS_BAR_RANGE, the range every bar is given when it is made.
  uint32_t value, maximum;
  bool text;
  // Has meaning only with `text`; it stays 0 otherwise, so that two looks without text compare
  // equal.
  uint32_t number;
  int32_t pips;
  uint32_t pipKind, fillKind;
  bool operator==(const GmStBarLook&) const = default;
};

// What a bar's look is worked out from: the agent view's record and the
// choices the control made of it. Compared by its bytes, so that a NaN from
// a server matches itself.
struct GmStBarInput {
  AvBarRecord record;
  uint32_t fill, pipKind;
  // A `scale` of 0 means unscaled: the bar's maximum then follows the record's ceiling.
  float divisor, minimum, scale;
};
// A field added to this struct must be counted here and also compared in Set, or a change in that
// field alone would never reach the bar.
static_assert(sizeof(GmStBarInput) == sizeof(AvBarRecord) + 5 * 4, "GmStBarInput: no padding to compare");

// A bar as it was last told, so that a tick sends only what changed.
struct GmStBarShown {
  FrId frame = 0;  // the bar; 0 without one
  bool known = false;  // `last` holds what the bar was told
  GmStBarLook last{};
  // `input` gave `last`: the same input again tells the bar nothing.
  bool inputKnown = false;
  GmStBarInput input{};
};

// A fraction from a server, kept within 0..1 (NaN: 0).
float GmStUnit(float f) { return std::isfinite(f) ? std::clamp(f, 0.0f, 1.0f) : (f > 0 ? 1.0f : 0.0f); }

// Limits the value before the conversion and rounds halves up, so 2.5 gives 3. NaN passes both
// tests, so callers must hand in finite numbers; SetLook does so by taking its fractions through
// GmStUnit.
uint32_t GmStRound(double v) { return v <= 0 ? 0 : v >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(std::lround(v)); }

// Turns a rate, given as a share of the maximum, into a whole number of pips: maximum 100, rate
// 0.06 and divisor 2 give 3. A negative rate gives negative pips. The clamp keeps the cast within
// int32_t, and the divisor must not be 0.
int32_t GmStPips(uint32_t maximum, float rate, float divisor) {
  if (!std::isfinite(rate)) return 0;
  const double pips = std::round(double(maximum) * double(rate) / double(divisor));
  return int32_t(std::clamp(pips, -2147483647.0, 2147483647.0));
}

class GmAgentStatus;
// The live controls, for the state queries.
Array<GmAgentStatus*>& GmStatusLive() {
  // Built on the first call, so the list exists before the first control adds itself, whatever the
  // order of static initialisation.
  static Array<GmAgentStatus*> s_live(8);
  return s_live;
}

class GmAgentStatus final : public UiCtlInstance {
 public:
  GmAgentStatus() { GmStatusLive().Add(this); }
  // Takes the control out of the list, so that GmStatusOf never reads a destroyed one. The
  // constructor adds each control once, so the search ends at the first match.
  ~GmAgentStatus() override {
    Array<GmAgentStatus*>& live = GmStatusLive();
    for (uint32_t i = 0; i < live.Count(); ++i)
      if (live[i] == this) {
        live.DeleteAtUnordered(i);
        break;
      }
  }
  // A copy would not pass through the constructor that adds a control to the list.
  GmAgentStatus(const GmAgentStatus&) = delete;
  GmAgentStatus& operator=(const GmAgentStatus&) = delete;

  // `character` is an agent id and `player` a player number, 0 for none; a player without an agent
  // has only the second. `state` holds GM_STATUS_ bits and is what GmAgentStatusState returns.
  uint32_t character = 0, player = 0, state = 0;

  void OnAttach(uintptr_t) override {
    // Must come before anything that calls Style(). Style bits changed after this have no effect
    // on the control.
    style_ = FrTestStyle(frameId, 0xFFFFFFFFu);
    const uint32_t style = style_;
    if (style & GM_STATUS_STYLE_ACTION)
      FrCreate(frameId, kGmStChildStyle, GM_STATUS_CHILD_ACTION, GmCoreActionProc, 0, nullptr);
    if (!(style & GM_STATUS_STYLE_NUMBERS)) {
      // These bits are the name line's own: 0x1000 leaves out the level, 0x4000 draws at half
      // opacity and 0x8000 makes the agent count as a character.
      uint32_t nameStyle = kGmStNameStyle;
      if (style & GM_STATUS_STYLE_COMPACT) nameStyle |= kGmStNameCompact;
      if (style & GM_STATUS_STYLE_FAINT) nameStyle |= kGmStNameFaint;
      if (style & GM_STATUS_STYLE_FULL) nameStyle |= kGmStNameFull;
      if (const FrId name = FrCreate(frameId, nameStyle, GM_STATUS_CHILD_NAME, GmAgentNameProc, 0, nullptr))
        FrSendMsg(name, kGmStNameFlags, kGmStNameCreateFlags, 0);
    }
    uint32_t barStyle = (style & GM_STATUS_STYLE_HUD) ? kGmStBarStyleHud : kGmStBarStyle;
    if (style & GM_STATUS_STYLE_FAINT) barStyle |= kGmStBarFaint;
    if (style & GM_STATUS_STYLE_HEALTH) MakeBar(GM_STATUS_CHILD_HEALTH, barStyle);
    if (style & GM_STATUS_STYLE_ENERGY) MakeBar(GM_STATUS_CHILD_ENERGY, barStyle);
    if (!(style & (GM_STATUS_STYLE_NUMBERS | GM_STATUS_STYLE_COMPACT)))
      FrCreate(frameId, kGmStChildStyle, GM_STATUS_CHILD_DOT, GmAgentStatusDotProc, 0, nullptr);
    FrListen(frameId, GameEvtCharViewCreated::kNumber);
    FrListen(frameId, GameEvtAgentViewDestroyed::kNumber);
    FrListen(frameId, GameEvtAvStateFlags::kNumber);
    FrListen(frameId, GameEvtAvTargets::kNumber);
    // A control without bars has nothing to do on a tick, and OnTick asserts that it gets none.
    if (style & (GM_STATUS_STYLE_HEALTH | GM_STATUS_STYLE_ENERGY)) FrListen(frameId, FR_BCAST_TICK);
  }

  void OnEnable(uintptr_t p) override { MouseMask(p != 0); }

  void OnHover(uintptr_t p) override {
    state = p ? state | GM_STATUS_HOVERED : state & ~GM_STATUS_HOVERED;
    Marks();
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (rec->value != FrButtonLeft || !rec->inside) return;
    const uint32_t style = Style();
    // Modes add up from modifier 1, click 2 and select only 4: a plain click is 6, a click with
    // the modifier 3, and the latter on a numbers control 7.
    uint32_t mode = (rec->modifiers & 1) ? kGmStModeModifier : kGmStModePlain;
    GmAgentStatusPeers& peers = GmAgentStatusPeersGet();
    if (style & GM_STATUS_STYLE_NUMBERS) {
      mode |= kGmStModeOnly;
      // The announcement is sent as well as the selection below, not in its place. Death is
      // announced before either bar, and a control with both bars announces health.
      if (character && peers.AnnounceHeld() && AvViewedAgentFlag(character)) {
        const uint32_t kind = (state & GM_STATUS_DEAD) ? kGmStPingDead
                              : (style & GM_STATUS_STYLE_HEALTH) ? kGmStPingHealth
                                                                 : kGmStPingEnergy;
        peers.HudPing(kind, character);
      }
    }
    // The game view selects an agent by its agent id, a character by its
    // player number: a row whose player has no agent yet sends the number.
    // A listener may destroy the control: nothing of it is read afterwards.
    const FrId self = frameId;
    if (character) {
      GameEvtGmSelectAgentRec select{mode, character};
      GameEvtSend<GameEvtGmSelectAgent>(&select);
    } else if (player) {
      GameEvtGmSelectCharRec select{mode, player};
      GameEvtSend<GameEvtGmSelectChar>(&select);
    }
    // Uses the copied frame id, since the object may be gone by now. The parent is told only in
    // instance type 0.
    if (FrExists(self) && !FrIsDestroying(self) && peers.InstanceType() == 0) FrNotifyParent(self, kGmStNotifyChosen, 1, 0);
  }

  void OnTick(uintptr_t) override {
    EDASSERTMSG(Style() & (GM_STATUS_STYLE_HEALTH | GM_STATUS_STYLE_ENERGY), "GmAgentStatus: a tick without a bar");
    RefreshBars();
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // sizes.
    if (!(size[0] > 0) || !(size[1] > 0)) return;
    FrRect rect{0, 0, size[0], size[1]};
    // The icon takes its width from the left, a gap after it.
    Place(GM_STATUS_CHILD_ACTION, kGmStPlaceAction, &rect, nullptr);
    FrInsetRect(FR_PLACE_MIN_X, &rect, 3.0f);
    // With a health bar present, energy gets a strip 12 high at the low-y edge, the same 12 that
    // OnPreferredSize adds for a second bar. Alone, energy fills the whole area.
    const bool health = Child(GM_STATUS_CHILD_HEALTH) != 0;
    if (health) {
      FrSizeSpec fixed{8, 0, kGmStEnergyHeight, 0, 0, 0, 0};
      Place(GM_STATUS_CHILD_ENERGY, kGmStPlaceEnergyLow, &rect, &fixed);
    } else {
      FrRect all = rect;
      Place(GM_STATUS_CHILD_ENERGY, kGmStPlaceFill, &all, nullptr);
    }
    {
      // The bar is placed in a copy, so that `rect` stays whole for the party mark, the dot and
      // the name, which lie over the bar.
      FrRect all = rect;
      Place(GM_STATUS_CHILD_HEALTH, kGmStPlaceFill, &all, nullptr);
    }
    FrInsetRect(FR_PLACE_MIN_X, &rect, 3.0f);
    FrInsetRect(FR_PLACE_MAX_X, &rect, 4.0f);
    Place(GM_STATUS_CHILD_PARTY, kGmStPlaceAction, &rect, nullptr);
    const FrId dot = Child(GM_STATUS_CHILD_DOT);
    // A hidden dot takes no room, so the name may use its space.
    if (dot && FrIsVisible(dot)) {
      FrPlaceInRect(dot, kGmStPlaceDot, &rect, nullptr);
      FrInsetRect(FR_PLACE_MAX_X, &rect, 4.0f);
    }
    // Characters have their name at the left, other agents in the centre. The answer depends on
    // the agent, which is one reason Show asks for a new layout.
    if ((Style() & GM_STATUS_STYLE_FULL) || (character && AvGetAgentKind(character) == kGmStCharacterView)) {
      FrInsetRect(FR_PLACE_MIN_X, &rect, 2.0f);
      Place(GM_STATUS_CHILD_NAME, kGmStPlaceNameLeft, &rect, nullptr);
    } else {
      Place(GM_STATUS_CHILD_NAME, FR_PLACE_CENTRE, &rect, nullptr);
    }
  }

  // A plain row is 22 high, or 34 with both bars. Under the HUD style the bar runs along the
  // longer side and is 0.08 of it thick, at least 4: 200 by 100 gives a height of 16, and 50 by
  // 200 a width of 16. The extra 12 for a second bar is added to the height in either case.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const float w = rec->availWidth, h = rec->availHeight;
    const uint32_t style = Style();
    Vec2 size{w, kGmStRowHeight};
    if (style & GM_STATUS_STYLE_HUD) {
      if (h <= w)
        size = Vec2{w, std::max(kGmStHudMin, std::min(kGmStHudShare * w, h))};
      else
        size = Vec2{std::max(kGmStHudMin, std::min(kGmStHudShare * h, w)), h};
    }
    if ((style & GM_STATUS_STYLE_HEALTH) && (style & GM_STATUS_STYLE_ENERGY)) size.y += kGmStEnergyHeight;
    *rec->answer = size;
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    switch (message) {
      case GM_STATUS_MSG_CHARACTER: Show(uint32_t(p), 0); break;
      // The lookup may find no agent; the number is passed along so that the row can still show
      // the player.
      case GM_STATUS_MSG_PLAYER: Show(GmAgentStatusPeersGet().AgentOfPlayer(uint32_t(p)), uint32_t(p)); break;
      case GM_STATUS_MSG_PRESENT: Present(p != 0); break;
      // Sets only the mark. Unlike Chosen, it does not notify the parent.
      case GM_STATUS_MSG_TARGET:
        state = p ? state | GM_STATUS_TARGET : state & ~GM_STATUS_TARGET;
        Marks();
        break;
      // 75 and 76 are the name line's messages for a ready-made name and for a professions record;
      // the payload goes through untouched.
      case GM_STATUS_MSG_NAME_A: SendChild(GM_STATUS_CHILD_NAME, 75, p); break;
      case GM_STATUS_MSG_NAME_B: SendChild(GM_STATUS_CHILD_NAME, 76, p); break;
      case GameEvtCharViewCreated::kNumber:
      case GameEvtAgentViewDestroyed::kNumber:
        // These two events carry the agent id itself in `p`, not the address of a record.
        if ((Style() & GM_STATUS_STYLE_DIM) && character && uint32_t(p) == character) {
          const bool gone = message == GameEvtAgentViewDestroyed::kNumber;
          state = gone ? state | GM_STATUS_OUT_OF_VIEW : state & ~GM_STATUS_OUT_OF_VIEW;
          Marks();
        }
        break;
      case GameEvtAvStateFlags::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtAvStateFlags>(p);
        // `changed` tells which bits moved, so a change of other flags does not repaint the marks.
        if (rec && character && rec->agent == character && (rec->changed & kGmStViewDead)) {
          state = (rec->flags & kGmStViewDead) ? state | GM_STATUS_DEAD : state & ~GM_STATUS_DEAD;
          Marks();
        }
        break;
      }
      case GameEvtAvTargets::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtAvTargets>(p);
        if (rec) Chosen(rec->chosen);
        break;
      }
      case GameEvtPartyMemberFlag2::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtPartyMemberFlag2>(p);
        if (rec && rec->party == 0 && rec->entry && rec->entry->player == player) PartyShown();
        break;
      }
      default: break;
    }
    return 0;
  }

 private:
  // Read once: the tick asks it of every control 60 times a second.
  uint32_t Style() const { return style_; }
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void SendChild(int32_t id, uint32_t message, uintptr_t p) const {
    if (const FrId child = Child(id)) FrSendMsg(child, message, p, 0);
  }
  void Place(int32_t id, uint32_t flags, FrRect* rect, FrSizeSpec* spec) const {
    if (const FrId child = Child(id)) FrPlaceInRect(child, flags, rect, spec);
  }
  // The second argument of FrSetMouseMask adds bits and the third removes them, so other bits of
  // the mask are left alone.
  void MouseMask(bool on) const {
    if (on)
      FrSetMouseMask(frameId, kGmStMouseMask, 0);
    else
      FrSetMouseMask(frameId, 0, kGmStMouseMask);
  }

  void MakeBar(int32_t id, uint32_t style) {
    const FrId bar = FrCreate(frameId, style, id, UiCtlProgressStatusProc, 0, nullptr);
    // Stored even when creation failed: Tell and Send take a frame of 0 as no bar and send
    // nothing.
    Shown(id).frame = bar;
    if (!bar) return;
    FrSetLayer(bar, -1);
    FrSendMsg(bar, kGmStBarRange, GM_STATUS_BAR_RANGE, 0);
  }

  // Gives the row a new subject. `state` is rebuilt by asking, because events report only later
  // changes; then the children, the party mark and the bars follow. A number, when given, goes to
  // the name and the dot in place of the agent.
  void Show(uint32_t agent, uint32_t number) {
    if (agent != character || number != player) {
      for (int32_t id : {GM_STATUS_CHILD_HEALTH, GM_STATUS_CHILD_ENERGY}) {
        GmStBarShown& shown = Shown(id);
        // A new subject could have the same record as the old one, and Set would then skip it. The
        // fill sent below is also stored in `last`, so the next Tell sees a difference and sends
        // the real fill.
        shown.inputKnown = false;
        Send(shown, kGmStBarPipKind, kGmStPipPlain, &shown.last.pipKind);
        Send(shown, kGmStBarFill, kGmStFillNew, &shown.last.fillKind);
      }
    }
    character = agent;
    player = number;
    // GM_STATUS_ABSENT is left out on purpose of this mask: it belongs to Present and outlives a
    // change of agent.
    state &= ~(GM_STATUS_DEAD | GM_STATUS_HOVERED | GM_STATUS_OUT_OF_VIEW | GM_STATUS_TARGET);
    if (character && (AvGetCharState(character) & kGmStViewDead)) state |= GM_STATUS_DEAD;
    if (FrIsMouseOver(frameId)) state |= GM_STATUS_HOVERED;
    // Under the dim style a row without any agent also counts as out of view.
    if ((Style() & GM_STATUS_STYLE_DIM) && !(character && AvViewedAgentFlag(character))) state |= GM_STATUS_OUT_OF_VIEW;
    if (character && AvGetChosenTarget() == character) state |= GM_STATUS_TARGET;
    Marks();
    SendChild(GM_STATUS_CHILD_ACTION, GM_CORE_MENU_SET_AGENT, character);
    for (int32_t id : {GM_STATUS_CHILD_NAME, GM_STATUS_CHILD_DOT}) {
      if (number)
        SendChild(id, kGmStNamePlayer, number);
      else
        SendChild(id, kGmStNameAgent, character);
    }
    if (const FrId dot = Child(GM_STATUS_CHILD_DOT)) FrShow(dot, !(state & GM_STATUS_ABSENT));
    MouseMask(true);
    if (number) {
      PartyMark();
    } else if (const FrId party = Child(GM_STATUS_CHILD_PARTY)) {
      FrDestroy(party);
    }
    // The bit may already be set above; this call adds the notice to the parent in instance type
    // 0.
    Chosen(AvGetChosenTarget());
    // Done at once, so that the old agent's values do not stay up until the next tick.
    RefreshBars();
    FrRequestLayout(frameId);
  }

  // The party indicator of a row given a player number: only for another
  // member of the player's own party, in an outpost, while not observing.
  void PartyMark() {
    // Removed first, so that repeated calls never leave two children with the same id.
    if (const FrId party = Child(GM_STATUS_CHILD_PARTY)) FrDestroy(party);
    GmAgentStatusPeers& peers = GmAgentStatusPeersGet();
    if (player && peers.InPlayerParty(player) && character != peers.PlayerAgent() && peers.InstanceType() == 0 &&
        !peers.MissionFlag4()) {
      if (const FrId party = FrCreate(frameId, 0, GM_STATUS_CHILD_PARTY, GmPartyIndicatorProc, 0, nullptr))
        FrSetLayer(party, 1);
      FrListen(frameId, GameEvtPartyMemberFlag2::kNumber);
      // The event tells only of changes, so the flag as it stands now is asked for here.
      PartyShown();
    } else {
      FrUnlisten(frameId, GameEvtPartyMemberFlag2::kNumber);
    }
  }

  void PartyShown() {
    if (const FrId party = Child(GM_STATUS_CHILD_PARTY)) FrShow(party, GmAgentStatusPeersGet().PartyFlag(player) != 0);
  }

  void Present(bool present) {
    state = present ? state & ~GM_STATUS_ABSENT : state | GM_STATUS_ABSENT;
    if (const FrId dot = Child(GM_STATUS_CHILD_DOT)) FrShow(dot, present);
    SendChild(GM_STATUS_CHILD_NAME, kGmStNamePresent, present ? 1 : 0);
    // In instance type 0 an absent row still takes the mouse; elsewhere it does not.
    MouseMask(present || GmAgentStatusPeersGet().InstanceType() == 0);
    RefreshBars();
    Marks();
  }

  void Chosen(uint32_t chosen) {
    // The test for a non-zero character keeps an empty row from matching when nothing is chosen,
    // as both would be 0.
    if (character && chosen == character) {
      state |= GM_STATUS_TARGET;
      Marks();
      if (GmAgentStatusPeersGet().InstanceType() == 0) FrNotifyParent(frameId, kGmStNotifyChosen, 1, 0);
    } else if (GmAgentStatusPeersGet().InstanceType() != 0 && (state & GM_STATUS_TARGET)) {
      // In an outpost a row keeps its highlight when another is chosen.
      state &= ~GM_STATUS_TARGET;
      Marks();
    }
  }

  // The bars' hover and target marks and the name's colour.
  void Marks() {
    if (Style() & GM_STATUS_STYLE_MARKS) {
      for (int32_t id : {GM_STATUS_CHILD_HEALTH, GM_STATUS_CHILD_ENERGY}) {
        SendChild(id, kGmStBarHover, (state & GM_STATUS_HOVERED) ? 1 : 0);
        SendChild(id, kGmStBarTarget, (state & GM_STATUS_TARGET) ? 1 : 0);
      }
    }
    // The name line reads the colour word through its address.
    const uint32_t colour = GmAgentStatusNameColour(state, Style());
    // The address is of a local, which works because the name line reads the word during the call
    // and keeps no pointer to it.
    SendChild(GM_STATUS_CHILD_NAME, kGmStNameColour, reinterpret_cast<uintptr_t>(&colour));
  }

  // Any id other than health gives the energy bar, so pass only these two.
  GmStBarShown& Shown(int32_t id) { return id == GM_STATUS_CHILD_HEALTH ? health_ : energy_; }

  // One message to a bar, only when it changes what the bar was last told.
  template <typename T>
  static void Send(const GmStBarShown& bar, uint32_t message, T value, T* shown) {
    // Until the bar is known, `last` holds only defaults, so each value is sent even when it
    // equals them.
    if (bar.known && *shown == value) return;
    *shown = value;
    // Going through uint32_t keeps a negative pip count to 32 bits: -3 travels as 0xFFFFFFFD
    // without sign bits above it.
    if (bar.frame) FrSendMsg(bar.frame, message, uintptr_t(uint32_t(value)), 0);
  }

  void Tell(int32_t id, const GmStBarLook& look) {
    GmStBarShown& s = Shown(id);
    // The usual tick: nothing changed.
    if (!s.frame || (s.known && look == s.last)) return;
    GmStBarLook& last = s.last;
    Send(s, kGmStBarValue, look.value, &last.value);
    // Compared by number, so the text is formatted only when it will differ. A null text tells the
    // bar to show none, and a number without text is ignored.
    if (!s.known || look.text != last.text || (look.text && look.number != last.number)) {
      last.text = look.text;
      last.number = look.number;
      const wchar* text = look.text ? TextFormatId(kGmStNumberText, 1, look.number, 0) : nullptr;
      FrSendMsg(s.frame, kGmStBarText, reinterpret_cast<uintptr_t>(text), 0);
    }
    Send(s, kGmStBarMaximum, look.maximum, &last.maximum);
    Send(s, kGmStBarPips, look.pips, &last.pips);
    Send(s, kGmStBarPipKind, look.pipKind, &last.pipKind);
    Send(s, kGmStBarFill, look.fillKind, &last.fillKind);
    // Set last: while it is false, the sends above pass everything, which gives a new bar its
    // complete first look.
    s.known = true;
  }

  void Reset(int32_t id, uint32_t fill) {
    // The bar is about to show something no record gave. Without this, the same record coming back
    // would be taken for already shown and the bar would stay empty.
    Shown(id).inputKnown = false;
    Tell(id, GmStBarLook{0, GM_STATUS_BAR_RANGE, false, 0, 0, kGmStPipPlain, fill});
  }

  // The usual tick finds the agent's record as before and works nothing out.
  void Set(int32_t id, const AvBarRecord& r, uint32_t fill, uint32_t pipKind, float divisor, float minimum,
           float scale) {
    const GmStBarShown& shown = Shown(id);
    const GmStBarInput& last = shown.input;
    // Floats are compared by their bits, because NaN is unequal to itself and would force the work
    // on each tick. 0 and -0 count as different, which costs one extra pass and nothing else.
    if (shown.inputKnown && std::memcmp(&r, &last.record, sizeof r) == 0 && fill == last.fill &&
        pipKind == last.pipKind && std::bit_cast<uint32_t>(scale) == std::bit_cast<uint32_t>(last.scale) &&
        std::bit_cast<uint32_t>(divisor) == std::bit_cast<uint32_t>(last.divisor) &&
        std::bit_cast<uint32_t>(minimum) == std::bit_cast<uint32_t>(last.minimum))
      return;
    SetLook(id, GmStBarInput{r, fill, pipKind, divisor, minimum, scale});
  }

  [[gnu::noinline]] void SetLook(int32_t id, const GmStBarInput& input) {
    const AvBarRecord& r = input.record;
    const uint32_t fill = input.fill, pipKind = input.pipKind;
    const float divisor = input.divisor, minimum = input.minimum, scale = input.scale;
    GmStBarShown& shown = Shown(id);
    // The fraction may not pass the ceiling: 0.9 under a ceiling of 0.8 counts as 0.8.
    const float cap = GmStUnit(r.ceiling);
    const float f = std::min(GmStUnit(r.fraction), cap);
    GmStBarLook look{};
    look.fillKind = fill;
    look.pipKind = pipKind;
    if (Style() & GM_STATUS_STYLE_NUMBERS) {
      look.text = true;
      // The 0.001 makes up for float error: 100 times 0.7f is just under 70 and would otherwise
      // read 69. The minimum of 1 used for health keeps a living agent with a sliver left from
      // reading 0; only the dead bit gives 0.
      look.number = (r.state & kGmStHealthDead)
                        ? 0
                        : uint32_t(std::floor(std::max(double(r.maximum) * f, double(minimum)) + 0.001));
    }
    look.pips = GmStPips(r.maximum, r.valueRate, divisor);
    // With a scale of 0.8, a fraction of 0.5 fills 0.4 of the range and the maximum lies at 0.8 of
    // it. Without one, value and ceiling are used as they are.
    if (scale > 0) {
      look.value = GmStRound(double(scale) * f * GM_STATUS_BAR_RANGE);
      look.maximum = GmStRound(double(scale) * GM_STATUS_BAR_RANGE);
    } else {
      look.value = GmStRound(double(f) * GM_STATUS_BAR_RANGE);
      look.maximum = GmStRound(double(cap) * GM_STATUS_BAR_RANGE);
    }
    Tell(id, look);
    shown.input = input;
    // Tell leaves `known` false when there is no bar, and the input must not count as shown then.
    shown.inputKnown = shown.known;
  }

  void RefreshBars() {
    const uint32_t style = Style();
    const bool absent = state & GM_STATUS_ABSENT;
    // The view flag and both records in one query: every control asks every frame.
    AvBarRecord energy, health;
    const bool view =
        character && AvGetViewedCharBars(character, (style & GM_STATUS_STYLE_ENERGY) && !absent ? &energy : nullptr,
                                         (style & GM_STATUS_STYLE_HEALTH) && !absent ? &health : nullptr);
    if (style & GM_STATUS_STYLE_ENERGY) {
      if (absent) {
        Reset(GM_STATUS_CHILD_ENERGY, kGmStFillAbsent);
      } else if (!view) {
        Reset(GM_STATUS_CHILD_ENERGY, kGmStFillNoView);
      } else {
        // The minimum of 0 lets energy read 0, unlike health.
        Set(GM_STATUS_CHILD_ENERGY, energy, kGmStFillEnergy, kGmStPipPlain, 0.33f, 0, 0);
      }
    }
    if (style & GM_STATUS_STYLE_HEALTH) {
      if (absent) {
        Reset(GM_STATUS_CHILD_HEALTH, kGmStFillAbsent);
      } else if (!view) {
        if (style & GM_STATUS_STYLE_FULL) {
          AvBarRecord full;
          full.fraction = 1, full.maximum = 1, full.valueRate = 0, full.ceiling = 1, full.state = 0;
          Set(GM_STATUS_CHILD_HEALTH, full, kGmStFillHealth, kGmStPipPlain, 2, 1, 0);
        } else {
          Reset(GM_STATUS_CHILD_HEALTH, kGmStFillNoView);
        }
      } else {
        const AvBarRecord& r = health;
        if (style & GM_STATUS_STYLE_VIEW_TINT) {
          // Here the pip kind carries the team colour index, and the record's state bits do not
          // alter the fill or the scale.
          Set(GM_STATUS_CHILD_HEALTH, r, kGmStFillHealth, AvGetCharTeamColorIndex(character), 2, 1, 0);
        } else {
          // Several bits may be set together; the order of the tests decides, with 0x40 before 0x1
          // before 0x400.
          const uint32_t fill = (r.state & kGmStHealth40)    ? kGmStFillHealth40
                                : (r.state & kGmStHealth1)   ? kGmStFillHealth1
                                : (r.state & kGmStHealth400) ? kGmStFillHealth400
                                                             : kGmStFillHealth;
          Set(GM_STATUS_CHILD_HEALTH, r, fill, kGmStPipPlain, 2, 1,
              (r.state & kGmStHealthShort) ? kGmStShortScale : 0);
        }
      }
    }
  }

  GmStBarShown health_, energy_;
  uint32_t style_ = 0;
};

// The party indicator: cell 1 of the shared party art.
class GmPartyIndicator : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // The list is global and shared by the class, so OnPaint checks that it exists before drawing.
    FrImgListForClass(msg, &g_gmStPartyArt, {PixelFormat(2), 7, 18, 32, 32, 128, 32, kGmStPartyArtFile, 3});
    return FrCallNextProc(msg, p1, p2);
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    if (g_gmStPartyArt && (rec->mask & 1)) FrAddImageListCell(frameId, &rec->client, g_gmStPartyArt, kGmStPartyCell, 0, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    *reinterpret_cast<const FrPreferredSizeRec*>(p)->answer = Vec2{kGmStPartySide, kGmStPartySide};
  }
};

// Returns null for a frame that is not a live status control, which the queries below turn into 0.
GmAgentStatus* GmStatusOf(FrId frame) {
  const Array<GmAgentStatus*>& live = GmStatusLive();
  for (uint32_t i = 0; i < live.Count(); ++i)
    if (live[i]->frameId == frame) return live[i];
  return nullptr;
}

// Runs during static initialisation and sets this one entry of an otherwise empty table.
const bool s_gmAgentStatusFilled = [] {
  GmWindowsTable filled{};
  filled.GmAgentStatusProc = GmAgentStatusProcOwn;
  GmWindowsFill(filled);
  return true;
}();

}  // namespace

uint32_t GmPartyIndicatorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmPartyIndicator>(msg, p1, p2);
}

uint32_t GmAgentStatusProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // The tick reaches every control 60 times a second: straight to its handler.
  if (msg->message == FR_BCAST_TICK && msg->userData && *msg->userData) {
    // The cast holds because frames of this procedure get their object from
    // UiCtlInstanceProc<GmAgentStatus>. A tick without an object does not come here and takes the
    // general way below.
    static_cast<GmAgentStatus*>(UiCtlInstanceGet(msg))->OnTick(p1);
    return FrCallNextProc(msg, p1, p2);
  }
  return UiCtlInstanceProc<GmAgentStatus>(msg, p1, p2);
}

// The first match wins, so a dead agent that is also the target keeps the dead colour. The target
// colour needs the marks style too, as the bars' marks do.
uint32_t GmAgentStatusNameColour(uint32_t state, uint32_t style) {
  if (state & GM_STATUS_ABSENT) return kGmStColourAbsent;
  if (state & GM_STATUS_DEAD) return kGmStColourDead;
  if (state & GM_STATUS_OUT_OF_VIEW) return kGmStColourAway;
  if ((state & GM_STATUS_TARGET) && (style & GM_STATUS_STYLE_MARKS)) return kGmStColourTarget;
  return kGmStColourPlain;
}

// 0 can mean either no control at this frame or a control with no bits set; callers cannot tell
// them apart.
uint32_t GmAgentStatusState(FrId frame) {
  const GmAgentStatus* s = GmStatusOf(frame);
  return s ? s->state : 0;
}
uint32_t GmAgentStatusCharacter(FrId frame) {
  const GmAgentStatus* s = GmStatusOf(frame);
  return s ? s->character : 0;
}
uint32_t GmAgentStatusPlayer(FrId frame) {
  const GmAgentStatus* s = GmStatusOf(frame);
  return s ? s->player : 0;
}
