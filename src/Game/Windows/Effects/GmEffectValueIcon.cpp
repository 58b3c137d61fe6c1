// The effects monitor's value icons: the counter (a number over one
// picture) and the morale (its distance from 100 in per cent over a picture
// for above or below). Each refreshes on its character event, asks the
// monitor to re-sort it while it has something to show and to destroy it
// when it has not, and names its value in a tooltip that follows the event.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Effects/GmEffectInternal.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"
#include "Ui/Controls/UiTipApi.h"
#include "Ui/UiIconApi.h"

#include <cmath>
#include <set>

namespace {

// Draws three icons of the effects monitor and keeps them current: two value icons on a common
// base class, and a special zone icon with a progress bar of its own. Each class loads its
// pictures into one list shared by its frames, and OnAttach hands that list to the image child.
// Afterwards events reach OnControl, which re-reads the character client and rewrites the
// children, so an icon stores its agent but not the values. Appear swaps the image for a floater
// and OnChildNotify swaps it back. Tooltips have their own sources, which name the events that
// make their text stale.
constexpr int32_t kGmValFloater = 0, kGmValImage = 1, kGmValText = 2;
constexpr uint32_t kGmValImageStyle = 0x80, kGmValTextStyle = 0x94080;
constexpr uint32_t kGmValTextStyleSmall = 8, kGmValTextStyleFill = 0;
constexpr uint32_t kGmValPrefNoTips = 51, kGmValTipStyle = UI_TIP_NARROW;
constexpr uint32_t kGmValTextNumber = 4;
constexpr uint32_t kGmValCounterFile = 193167, kGmValMoraleUpFile = 32745, kGmValMoraleDownFile = 32746;
constexpr uint32_t kGmValPingCounter = 6, kGmValPingMorale = 7;
constexpr uint32_t kGmValMoraleEven = 100;
constexpr uint32_t kGmValTipCounterOwn = 50499, kGmValTipCounterOther = 50498;
constexpr uint32_t kGmValTipMoraleUpOwn = 50501, kGmValTipMoraleDownOwn = 50503, kGmValTipMoraleUpOther = 50500,
                   kGmValTipMoraleDownOther = 50502;
constexpr int32_t kGmValFloaterLayer = 2;

// Shared by all frames of a class and owned here: GmValClassList fills them at the first use and
// resets them to null at the end, so the next first use starts clean.
HFrameImageList g_gmValCounterList = nullptr, g_gmValMoraleList = nullptr;

// A class's icon list: made at the class's first use with its pictures, gone with its last frame.
void GmValClassList(const FrMsgRec* msg, HFrameImageList* list, uint32_t cells, const uint32_t* files) {
  // Other class messages fall through untouched; the OnClass callers pass each message on to the
  // next procedure in either case.
  if (msg->message == FR_MSG_CLASS_FIRST_USE) {
    EDASSERTMSG(!*list, "GmEffect.cpp: a class list made twice");
    *list = UiIconCreate(cells, 1);
    wchar name[FILE_NAME_CHARS];
    for (uint32_t i = 0; *list && i < cells; ++i) {
      // The cell numbers follow the order of `files`, and the morale icon relies on this: its
      // above picture must land in cell 0 and its below picture in cell 1.
      const uint32_t cell = FrImgListAlloc(*list);  // 0, then 1
      FileIdToName(files[i], name);
      UiIconDrawFile(*list, cell, name);
    }
  } else if (msg->message == FR_MSG_CLASS_LAST_GONE) {
    EDASSERTMSG(*list, "GmEffect.cpp: a class list released without one");
    HandleCloseSafe(*list);
    *list = nullptr;
  }
}

// The arguments after the string id come in pairs of a kind and a value, 1 for a number and 10 for
// a text, and a 0 ends them.
const wchar* GmValNumberText(uint32_t value) { return TextFormatId(kGmValTextNumber, 1, value, 0); }

}  // namespace

// The tips' texts, re-read when the agent's event comes.
const wchar* GmEffectCounterTipText(uint32_t agent) {
  const uint32_t value = ChCliGetCounter(agent);
  // The player's own character gets a string without a name, so only the other branch passes the
  // agent's name as a second argument.
  if (agent == ChCliGetPlayerChar()) return TextFormatId(kGmValTipCounterOwn, 1, value, 0);
  return TextFormatId(kGmValTipCounterOther, 1, value, 10, TextEncodedOrLiteral(ChCliGetAgentName(agent)), 0);
}

const wchar* GmEffectMoraleTipText(uint32_t agent) {
  // Reads through GmEffectMoraleOf so that an agent without a held morale counts as 100 here as it
  // does in the icon. The text tells the direction only; the amount stands on the icon.
  const bool up = GmEffectMoraleOf(agent) > kGmValMoraleEven;
  if (agent == ChCliGetPlayerChar()) return TextFromId(up ? kGmValTipMoraleUpOwn : kGmValTipMoraleDownOwn);
  return TextFormatId(up ? kGmValTipMoraleUpOther : kGmValTipMoraleDownOther, 10,
                      TextEncodedOrLiteral(ChCliGetAgentName(agent)), 0);
}

uint32_t GmEffectMoraleOf(uint32_t agent) {
  // A stored 0 means no value, not a morale of nought. Without the substitution the icon would
  // show -100% for an agent the client knows nothing about.
  const uint32_t morale = ChCliGetMorale(agent);
  return morale ? morale : kGmValMoraleEven;
}

namespace {

// The event and the text function are template arguments, so one class serves both value icons and
// only the agent has to be kept per tooltip.
template <uint32_t Event, const wchar* (*TextOf)(uint32_t)>
class GmValTipSource : public UiTipSource {
 public:
  explicit GmValTipSource(uint32_t agent) : agent_(agent) {}
  const wchar* GetText() override { return TextOf(agent_); }
  bool Affects(const FrMsgRec* msg, uintptr_t p1, uintptr_t) override {
    if (msg->message != Event) return false;
    // The payload is read as an agent value record only after the event number matched, since p1
    // means something else for other messages. Events about other agents leave the text alone.
    const auto* rec = reinterpret_cast<const GameEvtCharAgentValueRec*>(p1);
    return rec && rec->agent == agent_;
  }
  // Must name the same event that Affects tests, or the tooltip would never be told of a change.
  void GetBroadcasts(Array<uint32_t>* out) override { out->Add(Event); }

 private:
  uint32_t agent_;
};

// The factory is a plain function pointer and cannot capture anything, so the agent travels in the
// provider's argument, where Tip() put it.
template <uint32_t Event, const wchar* (*TextOf)(uint32_t)>
UiTipSource* GmValMakeTip(const UiTipProvider* provider) {
  return new GmValTipSource<Event, TextOf>(uint32_t(provider->argument));
}

// The counter and morale icons differ in their list, event, refresh and ping.
// The image-list picture of the image child's cell shown, drawn over `rect`
// as a model for the floater (null when the list or its cell is missing).
HGrModel GmValCellPicture(FrId image, const FrRect& rect) {
  HFrameImageList list = nullptr;
  uint32_t cell = 0;
  // Gives out a list handle that has to be closed here; the material below and the returned model
  // are further handles, the model passing to the caller to close.
  CtlImageListGetImage(image, &list, &cell);
  if (!list) return nullptr;
  Vec2 texSize{0, 0}, texOrigin{0, 0};
  HGrMaterial material = FrImgListGetCell(list, cell, &texSize, &texOrigin);
  // Closed before the material is tested, so the early return below leaves no handle open.
  HandleClose(list);
  if (!material) return nullptr;
  HGrModel picture = GmCtlSkImageDrawIcon(rect, material, texOrigin, texSize);
  HandleClose(material);
  return picture;
}

class GmValIcon : public UiCtlInstance {
 public:
  // The children are created first because Refresh writes into them, and the value and tooltip are
  // set once by hand because the events listened to at the end report only later changes.
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmEffectAgentIconRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->agent, "GmEffect.cpp: a value icon without its agent");
    agent_ = rec ? rec->agent : 0;
    // Starts on cell 0; for the morale icon the Refresh below switches to cell 1 when the value is
    // under 100.
    const CtlPairRec cell{reinterpret_cast<uintptr_t>(List()), 0};
    const FrId image =
        FrCreate(frameId, kGmValImageStyle, kGmValImage, CtlImageListProc, reinterpret_cast<uintptr_t>(&cell), nullptr);
    FrSetLayer(image, 0);
    const FrId text = FrCreate(frameId, kGmValTextStyle, kGmValText, CtlTextProc, 0, nullptr);
    FrSetLayer(text, 1);
    // The text style depends on whether this icon's own frame carries the fill style, and it is
    // read once at creation.
    FrSetTextStyle(text, FrTestStyle(frameId, GM_EFFECT_STYLE_FILL) ? kGmValTextStyleFill : kGmValTextStyleSmall);
    Refresh();
    Tip();
    FrListen(frameId, Event());
    FrListen(frameId, PR_MSG_BOOL_CHANGED);
  }

  // An if chain instead of a switch, because Event() is a virtual call and cannot be a case label.
  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    if (message == GM_EFFECT_ICON_APPEAR) {
      Appear();
    } else if (message == GM_EFFECT_ICON_PLACEMENT) {
      GmEffectIconTipPlacement(frameId, p1);
    } else if (message == PR_MSG_BOOL_CHANGED) {
      // The message reports a change of any boolean preference, with its number in p1; only the
      // one that turns tooltips off matters here.
      if (uint32_t(p1) == kGmValPrefNoTips) Tip();
    } else if (message == Event()) {
      const auto* rec = reinterpret_cast<const GameEvtCharAgentValueRec*>(p1);
      // The event is broadcast for every agent, so an icon must compare the agent or it would
      // notify its parent for strangers.
      if (rec && rec->agent == agent_) Refresh();
    }
    return 0;
  }

  void OnChildNotify(uintptr_t p) override {
    // Undoes the hiding done by Appear. A notification that was not the floater's end returns
    // false and leaves the image as it is.
    if (GmEffectIconFloaterDone(frameId, kGmValFloater, p))
      if (const FrId image = FrGetChild(frameId, kGmValImage)) FrShow(image, 1);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    // A plain click does nothing; the left button sends a ping only while the announce key is
    // held. The ping carries its kind and the agent, not the value.
    if (mouse->value == FrButtonLeft && GmAnnounceKeyHeld()) ChCliSendHudPing(PingKind(), agent_);
  }

 protected:
  // The hooks by which the two value icons differ. List() is read in OnAttach, so the class's list
  // has to exist by then.
  virtual HFrameImageList List() const = 0;
  virtual uint32_t Event() const = 0;
  virtual uint32_t PingKind() const = 0;
  virtual UiTipFactory TipFactory() const = 0;
  // Shows the value; false when there is none to show.
  virtual bool Show(FrId image, FrId text) = 0;

  // Set once in OnAttach; the value, the tooltip and the ping all refer to this agent.
  uint32_t agent_ = 0;

 private:
  void Refresh() {
    const bool shown = Show(FrGetChild(frameId, kGmValImage), FrGetChild(frameId, kGmValText));
    // Code 6 reports a value worth showing, code 7 none. The icon does not hide or destroy itself;
    // that is left to the parent.
    FrNotifyParent(frameId, shown ? 6 : 7, 0, 0);
  }

  // Runs at creation and again when the preference changes, so it has to handle both directions:
  // removing an existing tooltip and installing one anew.
  void Tip() {
    if (PrGetBool(kGmValPrefNoTips)) {
      FrClearTooltip(frameId);
      return;
    }
    const UiTipProvider tip{TipFactory(), agent_};
    FrSetTooltip(frameId, kGmValTipStyle, UiTipDynamicProc, &tip, sizeof tip);
  }

  // The image-list picture of the cell shown, drawn as a model for the floater.
  void Appear() {
    const FrId image = FrGetChild(frameId, kGmValImage);
    // A floater child that still exists means an animation is running, so a second request is
    // dropped and no two floaters share the child id.
    if (FrGetChild(frameId, kGmValFloater) || !image) return;
    const FrRect rect{0, 0, 1, 1};
    const HGrModel picture = GmValCellPicture(image, rect);
    if (!picture) return;
    // Hidden only once the picture exists. If making it failed, the early return above keeps the
    // still image visible, as no floater would later bring it back.
    FrShow(image, 0);
    GmEffectIconFloat(frameId, picture, rect, kGmValFloater, kGmValFloaterLayer);
    // The floater holds its own reference by now, so this gives up only the one from
    // GmValCellPicture.
    HandleClose(picture);
  }
};

class GmEffectCounterIcon : public GmValIcon {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // One picture is enough, so the address of the single constant serves as an array of length 1.
    GmValClassList(msg, &g_gmValCounterList, 1, &kGmValCounterFile);
    return FrCallNextProc(msg, p1, p2);
  }

 protected:
  HFrameImageList List() const override { return g_gmValCounterList; }
  uint32_t Event() const override { return GameEvtCharEffectSource::kNumber; }
  uint32_t PingKind() const override { return kGmValPingCounter; }
  UiTipFactory TipFactory() const override {
    return GmValMakeTip<GameEvtCharEffectSource::kNumber, GmEffectCounterTipText>;
  }
  bool Show(FrId, FrId text) override {
    const uint32_t value = ChCliGetCounter(agent_);
    // A counter of 0 returns before the text is touched; Refresh then sends code 7.
    if (!value) return false;
    if (text) CtlTextSetText(text, GmValNumberText(value));
    return true;
  }
};

class GmEffectMoraleIcon : public GmValIcon {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    // The order is fixed by Show, which picks cell 0 above 100 and cell 1 below.
    static constexpr uint32_t kFiles[2] = {kGmValMoraleUpFile, kGmValMoraleDownFile};
    GmValClassList(msg, &g_gmValMoraleList, 2, kFiles);
    return FrCallNextProc(msg, p1, p2);
  }

 protected:
  HFrameImageList List() const override { return g_gmValMoraleList; }
  uint32_t Event() const override { return GameEvtCharMorale::kNumber; }
  uint32_t PingKind() const override { return kGmValPingMorale; }
  UiTipFactory TipFactory() const override { return GmValMakeTip<GameEvtCharMorale::kNumber, GmEffectMoraleTipText>; }
  bool Show(FrId image, FrId text) override {
    const uint32_t morale = GmEffectMoraleOf(agent_);
    // Covers both a true 100 and an agent without a held morale, as GmEffectMoraleOf maps the
    // latter to 100.
    if (morale == kGmValMoraleEven) return false;
    // For the image child message 72 chooses the cell. Message numbers belong to the control that
    // receives them: the progress bar of the special icon uses 72 for its value.
    if (image) FrSendMsg(image, 72, morale > kGmValMoraleEven ? 0 : 1, 0);
    // The distance from 100 in per cent, whole for any 32-bit value.
    wchar shown[16];
    // The unsigned difference wraps and the cast turns it into a signed number: 85 gives -15%, 110
    // gives +10%. The longest result, -2147483648%, takes 12 characters and a terminator, so 16
    // suffice.
    StrPrintfW(shown, 16, u"%+i%%", int32_t(morale - kGmValMoraleEven));
    if (text) CtlTextSetTextLayout(text, shown);
    return true;
  }
};

// ---- The special zone effect icon ------------------------------------------------------------

constexpr int32_t kGmSpcFloater = 0, kGmSpcImage = 1, kGmSpcBar = 2, kGmSpcText = 3;
constexpr uint32_t kGmSpcChildStyle = 0x100, kGmSpcTextColour = 0xFFFFFFFF, kGmSpcTextFlags = 8;
constexpr uint32_t kGmSpcActiveColour = 0xFFCCAA00, kGmSpcInactiveColour = 0xFFCC0000;
constexpr uint32_t kGmSpcPing = 4;
constexpr int32_t kGmSpcFloaterLayer = 3;
constexpr uint32_t kGmSpcLastMap = 876;
constexpr uint32_t kGmSpcFlag = 0x10000000, kGmSpcZonedA = 5, kGmSpcZonedB = 6;
constexpr uint32_t kGmSpcTipDoneLeft = 64880, kGmSpcTipDone = 64879, kGmSpcTipCleared = 64875,
                   kGmSpcTipOpenSub = 64876, kGmSpcTipOpen = 64877, kGmSpcTipNotZoned = 64878;
constexpr float kGmSpcBarWidth = 0.85f, kGmSpcBarTop = 0.04f, kGmSpcTextRight = 0.89f, kGmSpcTextTop = 0.125f;
constexpr FrImgListFile kGmSpcFile = {PixelFormat(0), 7, 26, 56, 56, 128, 64, GM_EFFECT_SPECIAL_FILE, 2};

HFrameImageList g_gmSpcList = nullptr;
// Entries are never removed, so a map is logged once for as long as the program runs, however
// often the icons and tooltips ask for the state.
std::set<uint32_t> g_gmSpcLoggedMaps;  // maps whose unknown sub-kind was logged

}  // namespace

// Gathers the state afresh at each call. A map id above 876 passes a null record, which leaves the
// state neither flagged nor zoned and therefore active.
GmEffectSpecialState GmEffectSpecialOf() {
  const uint32_t map = MsCliGetMapId();
  // The map id comes from the server: one past the table has no record.
  return GmEffectSpecialFor(map, map <= kGmSpcLastMap ? ConstGetMission(map) : nullptr);
}

// Takes the map and record as arguments, yet done, left and the cleared bits still come from the
// character client, so the result depends on more than its parameters.
GmEffectSpecialState GmEffectSpecialFor(uint32_t map, const ConstMissionRec* mission) {
  GmEffectSpecialState st{};
  st.done = ChCliGetSpecialDone();
  st.left = ChCliGetSpecialLeft();
  if (mission) {
    // The flag and the zone class are independent: a map can be flagged, zoned, both or neither.
    st.flagged = (mission->words[MISSION_W_FLAGS] & kGmSpcFlag) != 0;
    const uint32_t zone = mission->words[MISSION_W_ZONE_CLASS], sub = mission->words[MISSION_W_ZONE_SUBKIND];
    if (zone == kGmSpcZonedA || zone == kGmSpcZonedB) {
      if (sub == 0) {
        // One bit per map, 32 to a word: map 70 is bit 6 of word 2. The count is tested first, so
        // a set too short for the map reads as not cleared instead of past its end.
        const auto has = [map](ChCliBits bits) { return map / 32 < bits.count && (bits.words[map / 32] >> (map % 32) & 1); };
        st.zoned = true;
        // Both sets must hold the map; one alone does not count as cleared.
        st.cleared = has(ChCliGetBitSetA()) && has(ChCliGetBitSetC());
      } else if (sub == 2 || sub == 4 || sub == 5 || sub == 6) {
        st.zoned = true;
        st.sub = 1;
        // Only the full value 3 counts as cleared; any lesser answer leaves the zone open.
        st.cleared = ChCliTestBitPairB(map) == 3;
      } else if (g_gmSpcLoggedMaps.insert(map).second) {
        // The content's record: logged once for the map, shown as not zoned.
        LogMsg(2, "GmEffectSpecialIcon (map %u): zone sub-kind %u is none of 0, 2, 4, 5, 6", map, sub);
      }
    }
  }
  // A flagged map with something left is inactive whatever its zone says. Otherwise only an open
  // zone makes it inactive: flagged with 0 left and not zoned is active, zoned and not cleared is
  // inactive.
  st.active = st.flagged && st.left ? false : (!st.zoned || st.cleared);
  return st;
}

const wchar* GmEffectSpecialTipText() { return GmEffectSpecialTipOf(GmEffectSpecialOf()); }

const wchar* GmEffectSpecialTipOf(const GmEffectSpecialState& st) {
  // The flag is tested first, so a flagged map tells its progress even when it is also zoned. With
  // done 3 and left 2 it uses string 64880 with the number 3.
  if (st.flagged) return TextFormatId(st.left ? kGmSpcTipDoneLeft : kGmSpcTipDone, 1, st.done, 0);
  if (!st.zoned) return TextFromId(kGmSpcTipNotZoned);
  if (st.cleared) return TextFromId(kGmSpcTipCleared);
  return TextFromId(st.sub ? kGmSpcTipOpenSub : kGmSpcTipOpen);
}

namespace {

// Keeps no agent, as its text depends on the current map and the client's own values; either of
// the two events therefore makes it stale without a look at the payload.
class GmSpcTipSource : public UiTipSource {
 public:
  const wchar* GetText() override { return GmEffectSpecialTipText(); }
  bool Affects(const FrMsgRec* msg, uintptr_t, uintptr_t) override {
    return msg->message == GameEvtCharEffectPair::kNumber || msg->message == GameEvtCharProgressP6::kNumber;
  }
  void GetBroadcasts(Array<uint32_t>* out) override {
    out->Add(GameEvtCharEffectPair::kNumber);
    out->Add(GameEvtCharProgressP6::kNumber);
  }
};

UiTipSource* GmSpcMakeTip(const UiTipProvider*) { return new GmSpcTipSource; }

class GmEffectSpecialIcon : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    FrImgListForClass(msg, &g_gmSpcList, kGmSpcFile);
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const GmEffectAgentIconRec*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->agent, "GmEffect.cpp: a special icon without its agent");
    agent_ = rec ? rec->agent : 0;
    // The children take layers 0 for the image, 1 for the text and 2 for the bar, which leaves 3
    // for the floater.
    const CtlPairRec cell{reinterpret_cast<uintptr_t>(g_gmSpcList), 0};
    FrSetLayer(FrCreate(frameId, kGmSpcChildStyle, kGmSpcImage, CtlImageListProc, reinterpret_cast<uintptr_t>(&cell),
                        nullptr),
               0);
    FrSetLayer(FrCreate(frameId, kGmSpcChildStyle, kGmSpcBar, UiCtlProgressProc, 0, nullptr), 2);
    const FrId text = FrCreate(frameId, kGmSpcChildStyle, kGmSpcText, CtlTextProc, 0, nullptr);
    FrSetTextStyle(text, 0);
    FrSendMsg(text, 74, kGmSpcTextColour, 0);
    FrSendMsg(text, 75, kGmSpcTextFlags, 0);
    FrSetLayer(text, 1);
    Refresh();
    Tip();
    for (uint32_t e : {GameEvtCharEffectPair::kNumber, PR_MSG_BOOL_CHANGED, GameEvtCharProgressP6::kNumber})
      FrListen(frameId, e);
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t) {
    switch (message) {
      case GM_EFFECT_ICON_APPEAR: Appear(); break;
      case GM_EFFECT_ICON_PLACEMENT: GmEffectIconTipPlacement(frameId, p1); break;
      case GameEvtCharEffectPair::kNumber: {
        // Refresh has to come first: Appear copies the cell the image shows at that moment, so the
        // other order would animate the old picture.
        Refresh();
        const GmEffectSpecialState st = GmEffectSpecialOf();
        // Plays the animation when the count is complete, something done and nothing left. The
        // progress event below refreshes without this step.
        if (st.done && !st.left) Appear();
        break;
      }
      case GameEvtCharProgressP6::kNumber: Refresh(); break;
      case PR_MSG_BOOL_CHANGED:
        if (uint32_t(p1) == kGmValPrefNoTips) Tip();
        break;
      default: break;
    }
    return 0;
  }

  void OnChildNotify(uintptr_t p) override {
    if (!GmEffectIconFloaterDone(frameId, kGmSpcFloater, p)) return;
    if (const FrId image = FrGetChild(frameId, kGmSpcImage)) FrShow(image, 1);
    // Read again because values may have changed during the animation. Text and Bar are called
    // after the floater is gone, so Animating() is false and they may show their frames.
    const GmEffectSpecialState st = GmEffectSpecialOf();
    Text(st);
    Bar(st);
  }

  void OnButtonDown(uintptr_t p) override {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p);
    if (mouse->value == FrButtonLeft && GmAnnounceKeyHeld()) ChCliSendHudPing(kGmSpcPing, agent_);
  }

  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float w = size[0], h = size[1];
    if (const FrId image = FrGetChild(frameId, kGmSpcImage)) FrSetRect(image, Vec2{0, 0}, Vec2{w, h});
    if (const FrId bar = FrGetChild(frameId, kGmSpcBar)) {
      const float barW = kGmSpcBarWidth * w, barH = FrGetPreferredSize(bar, Vec2{barW, h}).y;
      // The gap above the bar is rounded up to whole pixels: with a height of 52 and a unit of 1,
      // 2.08 becomes 3. A unit of 0 would divide by zero, so the raw fraction is used then.
      const float unit = FrGetPixelUnit();
      const float top = unit > 0 ? std::ceil(kGmSpcBarTop * h / unit) * unit : kGmSpcBarTop * h;
      // Positions count from the lower-left corner, so the bar is put near the top by subtracting
      // from h. At a width of 52 it is 44.2 wide and starts at 3.9.
      FrSetRect(bar, Vec2{(w - barW) / 2, h - top - barH}, Vec2{barW, barH});
    }
    if (const FrId text = FrGetChild(frameId, kGmSpcText)) {
      const Vec2 t = FrGetPreferredSize(text, Vec2{w, h});
      // Anchors the text by its upper right corner, so longer numbers grow to the left: in a 52 by
      // 52 icon that corner lies at x 46.28, 6.5 below the top.
      FrSetRect(text, Vec2{kGmSpcTextRight * w - t.x, h - kGmSpcTextTop * h - t.y}, t);
    }
  }

 private:
  void Refresh() {
    const GmEffectSpecialState st = GmEffectSpecialOf();
    if (const FrId image = FrGetChild(frameId, kGmSpcImage); image && g_gmSpcList)
      FrSendMsg(image, 72, st.active ? 1 : 0, 0);
    Text(st);
    Bar(st);
  }

  // Text and bar stay hidden while the appear animation plays.
  bool Animating() const { return FrGetChild(frameId, kGmSpcFloater) != 0; }

  void Text(const GmEffectSpecialState& st) {
    const FrId text = FrGetChild(frameId, kGmSpcText);
    if (!text) return;
    // Visibility follows what is left, while the number shown is what is done: done 3 and left 2
    // shows 3, and with nothing left the text disappears.
    FrShow(text, st.left != 0 && !Animating());
    if (st.left) CtlTextSetText(text, GmValNumberText(st.done));
  }

  void Bar(const GmEffectSpecialState& st) {
    const FrId bar = FrGetChild(frameId, kGmSpcBar);
    if (!bar) return;
    // The bar runs from 0 to done plus left, so 2 done and 3 left fill two of five parts. With
    // both at 0 there is no range to show and the bar stays hidden.
    const uint32_t total = st.done + st.left;
    FrShow(bar, total != 0 && !Animating());
    if (!total) return;
    uint32_t previous = 0;
    // Fetches the bar's present value and must come before message 72 overwrites it, since message
    // 80 is sent only when the done value has grown.
    FrSendMsg(bar, 70, 0, reinterpret_cast<uintptr_t>(&previous));
    FrSendMsg(bar, 74, total, 0);
    FrSendMsg(bar, 72, st.done, 0);
    if (st.done > previous) FrSendMsg(bar, 80, 0, 0);
    FrSendMsg(bar, 81, st.active ? kGmSpcActiveColour : kGmSpcInactiveColour, 0);
  }

  void Tip() {
    if (PrGetBool(kGmValPrefNoTips)) {
      FrClearTooltip(frameId);
      return;
    }
    // The argument is 0 because the tooltip source needs no agent.
    const UiTipProvider tip{GmSpcMakeTip, 0};
    FrSetTooltip(frameId, kGmValTipStyle, UiTipDynamicProc, &tip, sizeof tip);
  }

  void Appear() {
    const FrId image = FrGetChild(frameId, kGmSpcImage);
    if (Animating() || !image) return;
    const FrRect rect{0, 0, 1, 1};
    const HGrModel picture = GmValCellPicture(image, rect);
    if (!picture) return;
    FrShow(image, 0);
    // Bar and text are hidden by hand here, as the floater does not exist yet; later refreshes
    // keep them hidden through Animating().
    for (int32_t id : {kGmSpcBar, kGmSpcText})
      if (const FrId child = FrGetChild(frameId, id)) FrShow(child, 0);
    GmEffectIconFloat(frameId, picture, rect, kGmSpcFloater, kGmSpcFloaterLayer);
    HandleClose(picture);
  }

  uint32_t agent_ = 0;
};

}  // namespace

uint32_t GmEffectSpecialIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmEffectSpecialIcon>(msg, p1, p2);
}

uint32_t GmEffectCounterIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmEffectCounterIcon>(msg, p1, p2);
}

uint32_t GmEffectMoraleIconProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmEffectMoraleIcon>(msg, p1, p2);
}
