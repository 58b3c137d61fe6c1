// The guild tabard designer page: a player in a guild composes the guild's
// tabard from the three pickers, sees it on his own character's doll and
// buys it for the vendor's price; a player without a guild sees a help text
// and a cancel button. The page switches layouts when the guild comes or goes.
#include "Base/rtl/AssertApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Item/ItCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Dolls/GmAgentDollApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/UiErrorApi.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr uint32_t kVnGtHelpStyle = 0x40000, kVnGtHelpTextStyle = 8, kVnGtBtnStyle = 0x20000,
                   kVnGtEmptyCancelStyle = 0x220000;
constexpr uint32_t kVnGtTextHelp = 1027, kVnGtTextNoGuild = 1037, kVnGtTextAccept = 35, kVnGtTextRandom = 34,
                   kVnGtTextCancel = 967;
constexpr int32_t kVnGtDollLayer = -1;
// Compared with >=, so rank 5 may use the accept button and rank 4 may not.
constexpr uint32_t kVnGtMinRank = 5;
constexpr uint32_t kVnGtZoomChoice = 8;
// The events of the full layout. BuildFull listens to this list and the guild-left branch stops
// listening by the same list, so an event added here is covered on both sides. The empty layout
// listens only for joining a guild.
constexpr uint32_t kVnGtFullEvents[] = {GameEvtCharService199::kNumber, GameEvtCharService205::kNumber,
                                        GameEvtInvCarriedGold::kNumber, GameEvtGuildRank::kNumber,
                                        GameEvtGuildLeft::kNumber};

// The guild's stored design (null while the player has none, or its record
// is not complete).
const uint32_t* VnGtStored() {
  const uint32_t index = GuCliGetPlayerGuildIndex();
  return index ? GuCliGetGuildDetail(index) : nullptr;
}

// The page is in one of two layouts, recorded in layout_. In the full one design_ is the page's
// working copy: the pickers write their parts into it, the doll displays it, and Accept sends it
// with the price. The events decide when the layout is rebuilt and when a sent request is over.
class VnGuildTabard : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const VnPageRecord*>(CtlCreationDatum(p));
    EDASSERTMSG(rec && rec->kind == VN_PAGE_GUILD_TABARD, "VnGuildTabard: no record of page kind 9");
    if (rec) price_ = rec->value;
    if (GuCliGetPlayerGuildIndex()) BuildFull();
    else BuildEmpty();
  }

  void OnChildNotify(uintptr_t p) override {
    const auto* n = reinterpret_cast<const FrNotifyRec*>(p);
    if (!n || n->code != CTL_NOTIFY_BTN_CLICKED) return;
    switch (n->childId) {
      case VN_TABARD_CHILD_COLOR:
      case VN_TABARD_CHILD_EMBLEM:
      case VN_TABARD_CHILD_PATTERN:
        if (layout_ != kFull) return;
        // Only the picker that reported the change writes into design_; the parts of the other two
        // stay as they were.
        FrSendMsg(Child(n->childId), VN_TABARD_MSG_WRITE, 0, reinterpret_cast<uintptr_t>(&design_));
        ShowDesign();
        RefreshAccept();
        return;
      case VN_TABARD_CHILD_ZOOM: ToggleZoom(); return;
      case VN_TABARD_CHILD_ACCEPT: Buy(); return;
      case VN_TABARD_CHILD_RANDOM: Randomize(); return;
      case VN_TABARD_CHILD_CANCEL: CtlNotifyCode6(frameId); return;
      default: return;
    }
  }

  uint32_t OnControl(uint32_t message, uintptr_t p1, uintptr_t p2) {
    (void)p2;
    switch (message) {
      case GameEvtGuildJoined::kNumber:
        if (layout_ != kEmpty) return 0;
        // Both layouts use the same child ids for the help text and the cancel button, so the old
        // children have to go before the new ones are created.
        FrDestroyChildren(frameId);
        FrUnlisten(frameId, GameEvtGuildJoined::kNumber);
        layout_ = kNone;
        BuildFull();
        return 0;
      case GameEvtGuildLeft::kNumber:
        if (layout_ != kFull) return 0;
        FrDestroyChildren(frameId);
        // Undoes the listening done by BuildFull, since a later return to the full layout listens
        // to the same events again.
        for (uint32_t event : kVnGtFullEvents) FrUnlisten(frameId, event);
        layout_ = kNone;
        BuildEmpty();
        return 0;
      case GameEvtGuildRank::kNumber:
        if (layout_ == kFull) RefreshAccept();
        return 0;
      case GameEvtInvCarriedGold::kNumber: RefreshAccept(); return 0;
      case GameEvtCharService205::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService205>(p1);
        // An answer counts only while this page waits for one and only if it names the tabard
        // page, because the guild services page uses the same two events.
        if (!pending_ || !rec || rec->value != VN_PAGE_GUILD_TABARD) return 0;
        pending_ = false;
        // The purchase went through, so the page reports the same code to its owner as the cancel
        // button does.
        CtlNotifyCode6(frameId);
        return 0;
      }
      case GameEvtCharService199::kNumber: {
        const auto* rec = GameEvtRecordOf<GameEvtCharService199>(p1);
        if (!pending_ || !rec || rec->first != VN_PAGE_GUILD_TABARD) return 0;
        pending_ = false;
        // After an error the page stays open with the design untouched, and Accept can be enabled
        // again for another try.
        RefreshAccept();
        if (const FrId old = Child(VN_TABARD_CHILD_BOX)) FrDestroy(old);
        UiMessageBoxCreate(frameId, VN_TABARD_CHILD_BOX,
                           TextFromId(VnErrorTextId(VN_PAGE_GUILD_TABARD, rec->second)), 0, 0);
        return 0;
      }
      case VN_TABARD_PAGE_MSG_DESIGN:
        // Lets another frame ask for the current design and layout in one message. The result is
        // 0, 1 or 2 as in the enum below, and a null p2 asks for the layout alone.
        if (auto* out = reinterpret_cast<VnGuildTabardDesign*>(p2)) *out = design_;
        return layout_;
      default: return 0;
    }
  }

 private:
  enum : uint32_t { kNone = 0, kEmpty = 1, kFull = 2 };
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  FrId Button(int32_t id, uint32_t style, const wchar* name, uint32_t text) {
    const FrId button = FrCreate(frameId, style, id, UiCtlBtnProc, 0, name);
    // A text id of 0 leaves the button without a caption, as the zoom button needs, which gets a
    // skin handler instead.
    if (text) CtlBtnSetText(button, TextFromId(text));
    return button;
  }
  void Help(uint32_t text) {
    const FrId help = FrCreate(frameId, kVnGtHelpStyle, VN_TABARD_CHILD_HELP, CtlTextProc, 0, u"TxtHelp");
    FrSetTextStyle(help, kVnGtHelpTextStyle);
    CtlTextSetText(help, TextFromId(text));
  }

  void BuildEmpty() {
    layout_ = kEmpty;
    CtlTextSetText(FrCreate(frameId, kVnGtHelpStyle, VN_TABARD_CHILD_HELP, CtlTextProc, 0, u"TxtHelp"),
                   TextFromId(kVnGtTextNoGuild));
    Button(VN_TABARD_CHILD_CANCEL, kVnGtEmptyCancelStyle, u"BtnCancel", kVnGtTextCancel);
    FrListen(frameId, GameEvtGuildJoined::kNumber);
    FrApplyForm(frameId, u"VnGuildTabard-Empty");
  }

  // Creates all controls first and settles the design last, because Gather and Randomize reach the
  // pickers and the doll by their child ids.
  void BuildFull() {
    layout_ = kFull;
    for (uint32_t event : kVnGtFullEvents) FrListen(frameId, event);
    const uint32_t* stored = VnGtStored();
    // The three pickers share this local copy as creation data. It ends with this function, so
    // they must take their words from it while being created. Without a stored design they get 0
    // instead.
    VnGuildTabardDesign current{};
    if (stored) std::memcpy(current.words, stored, sizeof current.words);
    const uintptr_t datum = stored ? reinterpret_cast<uintptr_t>(&current) : 0;

    Help(kVnGtTextHelp);
    const FrId doll = FrCreate(frameId, 0, VN_TABARD_CHILD_DOLL, GmAgentDollProc, 0, u"Doll");
    FrSetLayer(doll, kVnGtDollLayer);
    FrSendMsg(doll, GM_AGENT_DOLL_MSG_AGENT, ChCliGetPlayerChar(), 0);
    zoom_ = 1;
    // Look finds the doll by its child id, so the doll must exist by now. Framing 1 matches zoom_
    // = 1.
    Look(1);
    FrAddHandlerEx(Button(VN_TABARD_CHILD_ZOOM, kVnGtBtnStyle, u"BtnZoom", 0), VnGuildTabardBtnSkinProc, 0,
                   kVnGtZoomChoice);
    FrCreate(frameId, 0, VN_TABARD_CHILD_COLOR, VnGuildTabardColorProc, datum, u"ColorPicker");
    FrCreate(frameId, 0, VN_TABARD_CHILD_PATTERN, VnGuildTabardPatternProc, datum, u"PatternPicker");
    FrCreate(frameId, 0, VN_TABARD_CHILD_EMBLEM, VnGuildTabardEmblemProc, datum, u"EmblemPicker");
    FrSendMsg(FrCreate(frameId, kVnGtBtnStyle, VN_TABARD_CHILD_GOLD, GmGoldProc, 0, u"Gold"), GM_GOLD_MSG_SET, price_,
              0);
    Button(VN_TABARD_CHILD_ACCEPT, kVnGtBtnStyle, u"BtnAccept", kVnGtTextAccept);
    Button(VN_TABARD_CHILD_RANDOM, kVnGtBtnStyle, u"BtnRandom", kVnGtTextRandom);
    Button(VN_TABARD_CHILD_CANCEL, kVnGtBtnStyle, u"BtnCancel", kVnGtTextCancel);
    if (stored) {
      // The pickers took the stored words, each out-of-range one as 0: the
      // page and the doll start from what the pickers show.
      Gather(current);
    } else {
      Randomize();
    }
    RefreshAccept();
    FrApplyForm(frameId, u"VnGuildTabard-Full");
  }

  // Starts from a whole design and lets each picker write its part over it, so words that no
  // picker writes keep their starting value. Randomize passes design_ itself, which makes the
  // first line a harmless self-assignment.
  void Gather(const VnGuildTabardDesign& start) {
    design_ = start;
    for (int32_t id : {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_EMBLEM, VN_TABARD_CHILD_PATTERN})
      FrSendMsg(Child(id), VN_TABARD_MSG_WRITE, 0, reinterpret_cast<uintptr_t>(&design_));
    ShowDesign();
  }

  // The pickers make the random choice themselves and the page then reads it back, so what they
  // show and what design_ holds agree.
  void Randomize() {
    for (int32_t id : {VN_TABARD_CHILD_COLOR, VN_TABARD_CHILD_EMBLEM, VN_TABARD_CHILD_PATTERN})
      FrSendMsg(Child(id), VN_TABARD_MSG_RANDOM, 0, 0);
    Gather(design_);
    RefreshAccept();
  }

  void ShowDesign() {
    FrSendMsg(Child(VN_TABARD_CHILD_DOLL), GM_AGENT_DOLL_MSG_EMBLEM, reinterpret_cast<uintptr_t>(design_.words), 0);
  }

  void Look(uint32_t framing) {
    const uint32_t look[2] = {framing, 0};
    FrSendMsg(Child(VN_TABARD_CHILD_DOLL), GM_AGENT_DOLL_MSG_LOOK, reinterpret_cast<uintptr_t>(look), 0);
  }
  void ToggleZoom() {
    // The XOR flips between 1 and 0: the first press gives 0 and framing 6, the next gives 1 and
    // framing 1 again.
    zoom_ ^= 1;
    Look(zoom_ ? 1 : 6);
  }

  // Enables Accept only if no request is pending, the player is in a guild with sufficient rank,
  // carries the price and has changed the design. Carrying exactly the price is enough. The empty
  // layout has no such button, so there the call ends at once.
  void RefreshAccept() {
    const FrId accept = Child(VN_TABARD_CHILD_ACCEPT);
    if (!accept) return;
    const uint32_t* stored = VnGtStored();
    // A guild without a stored design counts as changed, so its first tabard can be bought
    // whatever it looks like. Otherwise one differing byte in the words is enough.
    const bool changed = !stored || std::memcmp(stored, design_.words, sizeof design_.words) != 0;
    const bool can = !pending_ && GuCliGetPlayerGuildIndex() != 0 && GmGoldPlayerCarried() >= price_ &&
                     GuCliGetPlayerRank() >= kVnGtMinRank && changed;
    FrEnable(accept, can ? 1 : 0);
  }

  // Sends the price and the words of design_. The page changes nothing else until event 205 closes
  // it or event 199 reports an error.
  void Buy() {
    if (pending_ || layout_ != kFull) return;
    // A request the character client refused to send is not pending: the
    // button stays for another try.
    if (!ChCliRequestGuildTabard(price_, design_.words)) return;
    pending_ = true;
    FrEnable(Child(VN_TABARD_CHILD_ACCEPT), 0);
  }

  // True from a sent request until its answer; it holds back a second purchase and lets the answer
  // events through.
  bool pending_ = false;
  uint32_t price_ = 0, layout_ = kNone, zoom_ = 1;
  // Kept as a member because the pickers and the doll are handed its address in messages.
  VnGuildTabardDesign design_{};
};

}  // namespace

uint32_t VnGuildTabardProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<VnGuildTabard>(msg, p1, p2);
}
