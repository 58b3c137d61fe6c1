// The small buttons of the party windows: the commander button of hero and
// pet rows, the party-flag selector and its two buttons, the party action
// button, the formation's image button, the member-state menu's faces and
// the assist button of a player row. Each class loads its pictures at its
// first use and frees them when its last frame goes.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Party/PtPartyApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

// The pictures (texture files of the content) and the hover glow the
// commanders share.
constexpr uint32_t kPtBtnGlowFile = 152636;
constexpr uint32_t kPtBtnCommanderFile = 301101, kPtBtnFlagFile = 301102, kPtBtnIconFile = 301103,
                   kPtBtnFaceFile = 301104, kPtBtnAssistFile = 301105;
constexpr FrImgListFile kPtBtnGlow{PixelFormat(21), 14, 0x100000, 32, 32, 32, 32, kPtBtnGlowFile, 1};
constexpr FrImgListFile kPtBtnCommanderFaces{PixelFormat(17), 7, 18, 20, 20, 64, 32, kPtBtnCommanderFile, 2};
constexpr FrImgListFile kPtBtnFlagFaces{PixelFormat(2), 7, 18, 22, 22, 128, 64, kPtBtnFlagFile, 6};
// Two classes load this file into handles of their own: the image button draws cells 6 to 8 of it,
// the member-state faces cells 19 and 20.
constexpr FrImgListFile kPtBtnIcons{PixelFormat(2), 7, 18, 22, 22, 256, 64, kPtBtnIconFile, 21};
constexpr FrImgListFile kPtBtnMenuFaces{PixelFormat(19), 7, 18, 24, 24, 64, 64, kPtBtnFaceFile, 3};
constexpr FrImgListFile kPtBtnAssistFaces{PixelFormat(2), 7, 18, 32, 16, 64, 32, kPtBtnAssistFile, 4};

// Handles are kept per window class, even where two classes use the same file. Each class fills
// and releases its own at its first use and last gone message, so sharing one would let one class
// free pictures another still draws.
HFrameImageList s_ptCmdFaces, s_ptCmdGlow, s_ptFlagFaces, s_ptFlagGlow, s_ptImgIcons, s_ptImgGlow, s_ptFaceFaces,
    s_ptFaceIcons, s_ptFaceGlow, s_ptAssistFaces;

// Bits tested against FrPaintRec::mask: the base bit asks for the button's picture, the overlay
// bit for the hover glow.
constexpr uint32_t kPtBtnMaskBase = 0x1, kPtBtnMaskOverlay = 0x20;
constexpr uint32_t kPtBtnLayerBase = 0, kPtBtnLayerGlow = 5, kPtBtnLayerText = 6, kPtCmdLayerGlow = 2;
constexpr uint32_t kPtColourWhite = 0xFFFFFFFF, kPtColourGrey = 0xFFA0A0A0, kPtColourHover = 0xFFFFFF00;
constexpr uint32_t kPtBtnStyleCheckbox = 0x8000;
// Asks a button object for what a test reads of it (parameter 2: the word).
constexpr uint32_t kPtBtnMsgState = 0x7FFFFF00;

// Party and character events the buttons follow.
constexpr uint32_t kPtEvtActionRedrawA = 0x100001A5, kPtEvtActionRedrawB = 0x100001A7;

// Draws nothing while the list is not loaded or the cell is PT_CELL_NONE, so callers can pass on
// whatever their cell function returned without testing it first.
void PtBtnAddCell(FrId frame, const FrRect& rect, HFrameImageList list, uint32_t cell, uint32_t layer,
                  HGrModel* out = nullptr) {
  if (list && cell != PT_CELL_NONE) FrAddImageListCell(frame, &rect, list, cell, layer, out);
}

FrRect PtBtnClient(uintptr_t paint) {
  const auto* rec = reinterpret_cast<const FrPaintRec*>(paint);
  return rec->client;
}

// Class messages 5 and 6 of a button with a list of faces and the hover glow.
uint32_t PtBtnClassArt(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, HFrameImageList* faces,
                       const FrImgListFile& file, HFrameImageList* glow) {
  FrImgListForClass(msg, faces, file);
  FrImgListForClass(msg, glow, kPtBtnGlow);
  return FrCallNextProc(msg, p1, p2);
}

// Accepts a null record and answers false, which lets the callers read the mouse record only after
// this test has passed.
bool PtBtnLeft(uintptr_t mouse) { return mouse && reinterpret_cast<const FrMouseMsgRec*>(mouse)->value == FrButtonLeft; }

void PtBtnSetTip(FrId frame, uint32_t textId) {
  const wchar* text = TextFromId(textId);
  // The tooltip takes its text as a block of bytes, so the character span is multiplied by
  // sizeof(wchar).
  FrSetTooltip(frame, 0, UiTipTextProc, text, uint32_t((TextTermOf(text) - text) * sizeof(wchar)));
}

void PtBtnAnswerSize(uintptr_t p1, float w, float h) {
  const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
  if (rec && rec->answer) *rec->answer = Vec2{w, h};
}

// The own-party member count the leave button needs: players, heroes and henchmen.
uint32_t PtBtnPartyHeads() {
  return PyCliGetPartyMemberCount(0) + PyCliGetPartyHeroCount(0) + PyCliGetPartyListBCount(0);
}

// ---- Party action button -----------------------------------------------------------------------
struct PtActionObj {
  uint32_t pressed = 0;
  // The row selection the parent last sent with PT_ACTION_MSG_PENDING. Only a button of kind 0
  // acts on it; a zeroed record means nothing is selected.
  PtPendingAction pending{};
  // The text id of the tip now set. PtActionTip compares against it to skip needless updates, and
  // PtActionButtonTipId reads it through kPtBtnMsgState.
  uint32_t tipId = PT_TEXT_NONE;
  // 0 acts on the selected row, 1 leaves the party, 2 and 3 send a window event. The default 4
  // lies past the four-entry tables below, so the attach step must store a real kind before
  // PtActionTip uses it as an index.
  uint32_t kind = 4;
};

constexpr uint32_t kPtActionCaptions[] = {1209, 1212, 79358, 57810};
// Indexed by kind. Entry 0 is only a filler, because PtActionTip works out the tip of kind 0 from
// the selection.
constexpr uint32_t kPtActionTipOther[] = {0, 39942, 79355, 52266};
constexpr uint32_t kPtActionTipAct = 1209, kPtActionTipCancel = 1211, kPtActionTipNotOwnHero = 51805,
                   kPtActionTipNotLeader = 51806;
// Each number listed here has its own case in PtActionButtonProc. One added without a case would
// just fall through to the next procedure.
constexpr uint32_t kPtActionEvents[] = {kPtEvtActionRedrawA,
                                        kPtEvtActionRedrawB,
                                        GameEvtPartyNamedAdded::kNumber,
                                        GameEvtPartyNamedRemoved::kNumber,
                                        GameEvtPartyFollowerAdded::kNumber,
                                        GameEvtPartyFollowerRemoved::kNumber,
                                        GameEvtPartyLeader::kNumber,
                                        GameEvtPartyMemberAdded::kNumber,
                                        GameEvtPartyMemberRemoved::kNumber,
                                        GameEvtPartyBusy::kNumber};

// For kind 0 the tip says what a click would do, or why the button is disabled. It reads the
// enabled state from the frame itself, so it has to run after FrEnable and not before.
void PtActionTip(FrId frame, PtActionObj* o) {
  uint32_t id = kPtActionTipOther[o->kind];
  if (o->kind == 0) {
    const bool enabled = FrIsEnabled(frame) != 0;
    const bool present = o->pending.present != 0;
    // An enabled button with a PT_PICK_PARTY_B selection cancels that party instead of removing a
    // member, hence its separate tip.
    if (enabled) id = present && o->pending.kind == PT_PICK_PARTY_B ? kPtActionTipCancel : kPtActionTipAct;
    else if (!present) id = kPtActionTipAct;
    else if (o->pending.kind == PT_PICK_HERO) id = kPtActionTipNotOwnHero;
    else if (o->pending.kind == PT_PICK_PLAYER && PyCliTestFlag7()) id = kPtActionTipAct;
    else id = kPtActionTipNotLeader;
  }
  if (id == o->tipId) return;
  o->tipId = id;
  PtBtnSetTip(frame, id);
}

// Recomputes visibility, enabled state and tip of a kind 0 button. Other kinds return at once, so
// event cases can call this and PtActionUpdate1 one after the other without asking which kind they
// have.
void PtActionUpdate0(FrId frame, PtActionObj* o) {
  if (o->kind != 0) return;
  const bool shown = !PyCliTestPartyWord();
  FrShow(frame, shown ? 1 : 0);
  // Sent on each update, even when the visibility stayed the same, and after FrShow so that a
  // parent asking the frame sees the new state.
  FrNotifyParent(frame, PT_ACTION_NOTIFY_SHOWN, 0, 0);
  bool enabled = shown && o->pending.present;
  if (enabled) {
    const uint32_t own = MsCliGetPlayerAgentId();
    switch (o->pending.kind) {
      case PT_PICK_HERO: {
        uint32_t owner = 0;
        // A hero's key packs the owner's agent and the hero's agent together. Only the owner
        // matters here: a player may dismiss their own heroes and nobody else's.
        PtUnpackPair(o->pending.key, &owner, nullptr);
        enabled = owner == own;
        break;
      }
      // The player's own row can be selected but not kicked, so a key equal to the own agent
      // disables the button even when PyCliTestFlag7 holds.
      case PT_PICK_PLAYER: enabled = o->pending.key != own && PyCliTestFlag7(); break;
      // Henchman and PT_PICK_PARTY_B selections depend on PyCliTestFlag7 alone.
      default: enabled = PyCliTestFlag7() != 0; break;
    }
  }
  FrEnable(frame, enabled ? 1 : 0);
  PtActionTip(frame, o);
}

void PtActionUpdate1(FrId frame, PtActionObj* o) {
  if (o->kind != 1) return;
  // Leaving makes sense only with company: a player with one henchman counts 2 and sees the
  // button, a player alone counts 1 and does not.
  FrShow(frame, PtBtnPartyHeads() >= 2 && !PyCliTestPartyWord() ? 1 : 0);
  FrNotifyParent(frame, PT_ACTION_NOTIFY_SHOWN, 0, 0);
  PtActionTip(frame, o);
}

// Carries out the click of a kind 0 button. What the key means depends on the selection's kind: a
// packed pair for a hero, a single value passed straight to the party call for the others.
void PtActionActOnPending(FrId frame, PtActionObj* o) {
  if (!o->pending.present) return;
  const uint32_t key = o->pending.key;
  switch (o->pending.kind) {
    case PT_PICK_HENCHMAN:
      EDASSERTMSG(key, "PtActionButton: a henchman selection without its agent");
      PyCliKickHenchman(key);
      break;
    case PT_PICK_HERO: {
      uint32_t owner = 0, agent = 0;
      PtUnpackPair(key, &owner, &agent);
      EDASSERTMSG(owner && agent && owner == MsCliGetPlayerAgentId(),
                  "PtActionButton: a hero selection that is not the player's");
      // The selection holds an agent but ChCliKickHero wants a hero id, so the hero is looked up
      // at click time. It may have left since the row was selected; that is logged and otherwise
      // ignored.
      if (const ChCliActiveHero* hero = ChCliFindHeroByAgent(agent))
        ChCliKickHero(hero->heroId);
      else
        LogMsg(2, "PtActionButton (agent %u): the hero has left already", agent);
      break;
    }
    case PT_PICK_PARTY_B: PyCliCancelParty(key); break;
    case PT_PICK_PLAYER: PyCliKickPlayer(key); break;
    default: break;
  }
  // The selection is used up whichever case ran. Clearing it before the update disables the
  // button, so a second click cannot repeat the action on a stale key.
  o->pending = {};
  PtActionUpdate0(frame, o);
}

void PtActionClick(FrId frame, PtActionObj* o) {
  // The parent hears of the click before the action runs, while the selection is still in place.
  FrNotifyParent(frame, PT_ACTION_NOTIFY_CLICK, 0, 0);
  switch (o->kind) {
    case 0: PtActionActOnPending(frame, o); break;
    case 1:
      PyCliLeaveParty();
      // Leaving the party also dismisses all of the player's heroes.
      ChCliKickHero(PT_HERO_ALL);
      break;
    case 2: GameEvtSend<GameEvtGmItemIdle>(); break;
    default: GameEvtSend<GameEvtGmPartySearchToggle>(); break;
  }
}

// ---- Image button, selector button, assist button ----------------------------------------------
struct PtImageObj {
  // 1 from a left press until the left release; it selects the pressed cell when painting.
  uint32_t pressed = 0;
};
struct PtFlagButtonObj {
  // The flag state this button stands for, 1 for on and 0 for off. It is fixed at attach, while
  // the party's current state is asked for at each paint.
  uint32_t value = 0;
};
struct PtAssistObj {
  // A set of PT_ASSIST_RIGHT and PT_ASSIST_NEWEST. The first picks the side of picture and
  // caption, the second decides whether the caption is drawn at all.
  uint32_t flags = 0;
};

void PtAssistCaption(FrId frame) {
  uint32_t index = 0, key = 0;
  // Shows the name of the key bound to the assist action, or text 1 when no key is bound. It runs
  // at attach and again whenever the key map changes.
  CtlBtnSetText(frame, FrFindKeyMapping(PT_ACTION_ASSIST, &index, &key) ? ConstGetKeyName(key) : TextFromId(1));
}

// Any nonzero value sets the bit and zero clears it. Setting a bit to the state it already has
// costs no redraw, so a parent may repeat the message freely.
void PtAssistSetBit(FrId frame, PtAssistObj* o, uint32_t bit, uintptr_t on) {
  const uint32_t flags = on ? (o->flags | bit) : (o->flags & ~bit);
  if (flags == o->flags) return;
  o->flags = flags;
  FrInvalidate(frame);
}

// The top window a frame sits in (the child of the root).
FrId PtBtnTopWindow(FrId frame) {
  FrId top = frame;
  // Climbs until the next parent is null or the root. A frame directly under the root is its own
  // top window.
  for (FrId up = FrGetParent(top); up && up != FrGetRoot(); up = FrGetParent(up)) top = up;
  return top;
}

// ---- The selector ------------------------------------------------------------------------------
constexpr uint32_t kPtSelectorPlace = 134;
constexpr uint32_t kPtSelectorLabelStyle = 0x300, kPtSelectorButtonStyle = 0x300;

// Holds the on button, the off button and a label naming the current state. It keeps no copy of
// the flag: Refresh asks the party client each time, so the owner must send
// PT_SELECTOR_MSG_REFRESH after a change to update the label.
class PtPartyFlagSelector : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t) override {
    // The creation datum, 1 here and 0 for the off button, becomes the button's value and so the
    // flag state it sets when pressed.
    FrCreate(frameId, kPtSelectorButtonStyle, PT_SELECTOR_CHILD_ON, PtButtonProc, 1, nullptr);
    FrCreate(frameId, kPtSelectorButtonStyle, PT_SELECTOR_CHILD_OFF, PtButtonProc, 0, nullptr);
    FrCreate(frameId, kPtSelectorLabelStyle, PT_SELECTOR_CHILD_LABEL, CtlTextProc, 0, nullptr);
    Refresh();
  }
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    FrRect r{0, 0, size[0], size[1]};
    // One rectangle is passed by pointer through all placements, in kOrder. OnPreferredSize
    // measures in the same order with the same placement flags; change both together, or the
    // measured size will not fit the layout.
    for (int32_t id : kOrder)
      if (const FrId c = FrGetChild(frameId, id)) FrPlaceInRect(c, kPtSelectorPlace, &r, nullptr);
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    // An available size of 0 means no limit, so it is replaced before measuring; otherwise the
    // children would be measured inside an empty rectangle.
    FrRect r{0, 0, rec->availWidth ? rec->availWidth : CTL_LAYOUT_UNLIMITED,
             rec->availHeight ? rec->availHeight : CTL_LAYOUT_UNLIMITED};
    Vec2 used{0, 0};
    for (int32_t id : kOrder)
      if (const FrId c = FrGetChild(frameId, id)) FrMeasureInRect(c, kPtSelectorPlace, &r, &used, nullptr);
    if (rec->answer) *rec->answer = used;
  }
  uint32_t OnControl(uint32_t message, uintptr_t, uintptr_t) {
    if (message == PT_SELECTOR_MSG_REFRESH) Refresh();
    return 0;
  }

 private:
  static constexpr int32_t kOrder[] = {PT_SELECTOR_CHILD_OFF, PT_SELECTOR_CHILD_ON, PT_SELECTOR_CHILD_LABEL};
  void Refresh() {
    if (const FrId label = FrGetChild(frameId, PT_SELECTOR_CHILD_LABEL))
      CtlTextSetText(label, TextFromId(PyCliTestFlag4() ? PT_TEXT_FLAG_ON : PT_TEXT_FLAG_OFF));
    for (int32_t id : {PT_SELECTOR_CHILD_ON, PT_SELECTOR_CHILD_OFF})
      if (const FrId b = FrGetChild(frameId, id)) FrInvalidate(b);
    // The two label texts can differ in width, so the children are placed anew after the text
    // changes.
    FrRefreshPlacement(frameId);
  }
};

}  // namespace

// Within a group of three, 1 means this value is the current one, 2 that the player may not change
// it, 0 that it can be chosen. The on button's group starts at 3. With the flag on, the on button
// gets 1 + 3 = 4, and the off button gets 0, or 2 if changing is barred. Being current wins over
// being barred.
uint32_t PtButtonCell(uint32_t value) {
  uint32_t s = 0;
  if (uint32_t(PyCliTestFlag4() ? 1 : 0) == value) s = 1;
  else if (!PyCliTestFlag7() || PyCliTestPartyWord()) s = 2;
  return value == 1 ? s + 3 : s;
}

// Disabled wins over pressed, so a button disabled in mid-press shows cell 8.
uint32_t PtImageButtonCell(int enabled, int pressed) { return !enabled ? 8 : pressed ? 7 : 6; }

// Returns the cell for one menu face and, through list, which picture list it belongs to: 0 faces,
// 1 icons, 2 glow. These numbers index the lists array in PtButtonFaceProc and must keep its
// order. Both out pointers may be null and are zeroed first.
uint32_t PtFaceCell(uint32_t state, uint32_t value, int enabled, uint32_t* list, uint32_t* tip) {
  if (tip) *tip = 0;
  if (list) *list = 0;
  switch (state) {
    case 1:
    case 2:
      // States 1 and 2 have a picture for value 0 only. Disabled gives cell 0 for both; enabled
      // gives 2 for state 1 and 1 for state 2.
      if (value != 0) return PT_CELL_NONE;
      return !enabled ? 0 : state == 1 ? 2 : 1;
    case 3:
      if (list) *list = 2;
      return 0;
    case 4:
    case 5: {
      if (list) *list = 1;
      if (value == 1) return 19;
      if (value == 2) return 20;
      EDASSERTMSG(value == 0, "PtButtonFace: a face value outside 0 to 2");
      const uint32_t party = PyCliGetPlayerPartyId(), player = MsCliGetPlayerNumber();
      // Value 0 shows the player's own present state, while 1 and 2 are the fixed set and clear
      // pictures. A player not found in the party counts as clear, and the lookup comes first so
      // that the query is made for a known member only.
      const bool set = PyCliFindPartyMember(party, player, nullptr) && PyCliPartyQuery(party, player);
      if (tip) *tip = set ? PT_TEXT_STATE_SET : PT_TEXT_STATE_CLEAR;
      return set ? 19 : 20;
    }
    default:
      return PT_CELL_NONE;
  }
}

// The newest bit is multiplied by its own value, so the cells run from 0 to 3 only while
// PT_ASSIST_NEWEST is 1. Newest on the right side then gives 2 * 1 + 1 = 3.
uint32_t PtAssistCell(uint32_t flags) { return 2 * (flags & PT_ASSIST_NEWEST) + ((flags & PT_ASSIST_RIGHT) ? 1 : 0); }

uint32_t PtActionButtonTipId(FrId frame) {
  uint32_t id = 0;
  // The answer is written through the pointer in parameter 2 during the send. If the button has no
  // object it writes nothing, and the caller gets 0.
  FrSendMsg(frame, kPtBtnMsgState, 0, reinterpret_cast<uintptr_t>(&id));
  return id;
}

uint32_t PtAssistButtonFlags(FrId frame) {
  uint32_t flags = 0;
  FrSendMsg(frame, kPtBtnMsgState, 0, reinterpret_cast<uintptr_t>(&flags));
  return flags;
}

// ---- Procedures ----------------------------------------------------------------------------------
uint32_t PtAgentCommanderBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlBtnProc);
      *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= kPtBtnStyleCheckbox;
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return PtBtnClassArt(msg, p1, p2, &s_ptCmdFaces, kPtBtnCommanderFaces, &s_ptCmdGlow);
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      // Only parts with word0 equal to 0 are drawn here; the base button handles the others.
      if (rec->word0 != 0) return FrCallNextProc(msg, p1, p2);
      PtBtnAddCell(frame, rec->rect, s_ptCmdFaces, CtlGetMsg72(frame) ? 1 : 0, kPtBtnLayerBase, rec->out);
      // The glow sits on layer 2, above the face on layer 0 and below the caption on layer 6.
      if (FrIsMouseOver(frame)) PtBtnAddCell(frame, rec->rect, s_ptCmdGlow, 0, kPtCmdLayerGlow);
      return 0;
    }
    case 79: {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      // Both y values drop by one, which shifts the caption without changing its height: 0 to 20
      // becomes -1 to 19.
      float rect[4] = {rec->rect[0], rec->rect[1] - 1, rec->rect[2], rec->rect[3] - 1};
      // Disabled is tested first, so a disabled button stays grey under the mouse.
      const uint32_t colour = !FrIsEnabled(frame) ? kPtColourGrey : FrIsMouseOver(frame) ? kPtColourHover : kPtColourWhite;
      FrAddText(frame, rec->text, rec->length, rect, 5, -1, 64, colour, rec->out, rec->models, kPtBtnLayerText);
      return 0;
    }
    case FR_MSG_MARGINS:
      if (p1) std::memset(reinterpret_cast<float*>(p1), 0, 4 * sizeof(float));
      return 0;
    case FR_MSG_PREFERRED_SIZE:
      PtBtnAnswerSize(p1, 20, 20);
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t PtPartyFlagSelectorProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<PtPartyFlagSelector>(msg, p1, p2);
}

uint32_t PtButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return PtBtnClassArt(msg, p1, p2, &s_ptFlagFaces, kPtBtnFlagFaces, &s_ptFlagGlow);
    case FR_MSG_ATTACH: {
      auto* o = CTL_OBJECT_NEW(PtFlagButtonObj, msg, true);
      // Reduced to exactly 0 or 1 because PtButtonCell compares it with the flag and adds the
      // offset of 3 only for the value 1.
      o->value = CtlCreationDatum(p1) ? 1 : 0;
      PtBtnSetTip(frame, o->value ? PT_TEXT_FLAG_ON : PT_TEXT_FLAG_OFF);
      FrListen(frame, GameEvtPartyBusy::kNumber);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<PtFlagButtonObj>(msg);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PAINT_LAYERS: {
      const auto* o = CtlObject<PtFlagButtonObj>(msg);
      const FrRect r = PtBtnClient(p1);
      if (o && (reinterpret_cast<const FrPaintRec*>(p1)->mask & kPtBtnMaskBase))
        PtBtnAddCell(frame, r, s_ptFlagFaces, PtButtonCell(o->value), kPtBtnLayerBase);
      if ((reinterpret_cast<const FrPaintRec*>(p1)->mask & kPtBtnMaskOverlay) && FrIsMouseOver(frame))
        PtBtnAddCell(frame, r, s_ptFlagGlow, 0, kPtBtnLayerGlow);
      if (o) PtBtnSetTip(frame, o->value ? PT_TEXT_FLAG_ON : PT_TEXT_FLAG_OFF);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_MOUSE_DOWN:
      // Acts on the press, not the release. Nothing is redrawn here; the new look comes with
      // GameEvtPartyBusy or with the selector's refresh.
      if (const auto* o = CtlObject<PtFlagButtonObj>(msg); o && PtBtnLeft(p1)) PyCliSetFlag4(o->value);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_HOVER:
      CtlRefreshFrame(frame);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE:
      CtlSizeRequest24(reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    case GameEvtPartyBusy::kNumber:
      // The cell depends on PyCliTestPartyWord and PyCliTestFlag7 as well as the flag, so this
      // event calls for a new paint.
      FrInvalidate(frame);
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t PtActionButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  const uint32_t message = msg->message;
  switch (message) {
    case FR_MSG_CLASS_QUERY: {
      const auto* q = reinterpret_cast<const FrClassQueryRec*>(p1);
      const uintptr_t kind = q->userData;
      // The class query carries the kind as user data and can come before the attach assertion, so
      // the range is checked here as well before the table is read.
      UiBtnClassQueryText(p1, kind < std::size(kPtActionCaptions) ? kPtActionCaptions[kind] : PT_TEXT_NONE, 0);
      *q->baseFlags = UI_CTL_BTN_TOGGLE | UI_CTL_BTN_WIDTH_100;
      return 0;
    }
    case FR_MSG_ATTACH: {
      const uintptr_t kind = CtlCreationDatum(p1);
      EDASSERTMSG(kind <= 3, "PtActionButton: a kind above 3");
      auto* o = CTL_OBJECT_NEW(PtActionObj, msg, true);
      o->kind = uint32_t(kind);
      // The base procedure attaches first; showing, enabling and tips then work on a finished
      // button.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      PtActionUpdate0(frame, o);
      PtActionUpdate1(frame, o);
      // Kinds 2 and 3 get their tip only here, since both updates skip them. For kinds 0 and 1 the
      // id is unchanged by now and the call does nothing.
      PtActionTip(frame, o);
      for (uint32_t e : kPtActionEvents) FrListen(frame, e);
      return answer;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<PtActionObj>(msg);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_MOUSE_UP: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
      // A click needs a left release inside the button, so dragging off before letting go cancels
      // it. The null test in PtBtnLeft comes before the read of mouse->inside.
      if (auto* o = CtlObject<PtActionObj>(msg); o && PtBtnLeft(p1) && mouse->inside) PtActionClick(frame, o);
      return answer;
    }
    case kPtBtnMsgState:
      if (auto* o = CtlObject<PtActionObj>(msg); o && p2) *reinterpret_cast<uint32_t*>(p2) = o->tipId;
      return 0;
    default:
      break;
  }
  auto* o = CtlObject<PtActionObj>(msg);
  if (!o) return FrCallNextProc(msg, p1, p2);
  switch (message) {
    case PT_ACTION_MSG_PENDING:
      // The record is copied, so the sender may drop it afterwards. A null pointer keeps the old
      // selection and only recomputes the button.
      if (p1) o->pending = *reinterpret_cast<const PtPendingAction*>(p1);
      PtActionUpdate0(frame, o);
      return 0;
    case PT_ACTION_MSG_CLICK:
      PtActionClick(frame, o);
      return 0;
    case kPtEvtActionRedrawA:
    case kPtEvtActionRedrawB:
      FrInvalidate(frame);
      return 0;
    case GameEvtPartyBusy::kNumber:
      // This event can change the party word that both kinds test, so both updates run; the one
      // that does not match the button's kind returns at once.
      PtActionUpdate1(frame, o);
      PtActionUpdate0(frame, o);
      return 0;
    case GameEvtPartyLeader::kNumber:
      PtActionUpdate0(frame, o);
      return 0;
    case GameEvtPartyNamedAdded::kNumber:
    case GameEvtPartyNamedRemoved::kNumber:
    case GameEvtPartyFollowerAdded::kNumber:
    case GameEvtPartyFollowerRemoved::kNumber:
    case GameEvtPartyMemberAdded::kNumber:
    case GameEvtPartyMemberRemoved::kNumber:
      // Joins and departures change the head count, which matters only to the leave button.
      PtActionUpdate1(frame, o);
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t PtImageButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      return PtBtnClassArt(msg, p1, p2, &s_ptImgIcons, kPtBtnIcons, &s_ptImgGlow);
    case FR_MSG_ATTACH:
      CTL_OBJECT_NEW(PtImageObj, msg, true);
      PtBtnSetTip(frame, 68602);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DETACH:
      CtlObjectDelete<PtImageObj>(msg);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PAINT_LAYERS: {
      const auto* o = CtlObject<PtImageObj>(msg);
      const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
      const int enabled = FrIsEnabled(frame);
      if (paint->mask & kPtBtnMaskBase)
        PtBtnAddCell(frame, paint->client, s_ptImgIcons, PtImageButtonCell(enabled, o && o->pressed), kPtBtnLayerBase);
      else if ((paint->mask & kPtBtnMaskOverlay) && enabled && FrIsMouseOver(frame))
        PtBtnAddCell(frame, paint->client, s_ptImgGlow, 0, kPtBtnLayerGlow);
      PtBtnSetTip(frame, 68602);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_MOUSE_DOWN:
      if (auto* o = CtlObject<PtImageObj>(msg); o && PtBtnLeft(p1)) o->pressed = 1, FrInvalidate(frame);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_MOUSE_UP:
      if (auto* o = CtlObject<PtImageObj>(msg); o && PtBtnLeft(p1)) {
        o->pressed = 0;
        FrInvalidate(frame);
        FrNotifyParent(frame, PT_IMAGE_NOTIFY_CLICK, 0, 0);
      }
      return FrCallNextProc(msg, p1, p2);
    case PT_IMAGE_MSG_CLICK:
      // Lets other code trigger the same click notice as the mouse, without the pressed picture.
      FrNotifyParent(frame, PT_IMAGE_NOTIFY_CLICK, 0, 0);
      return 0;
    case FR_MSG_HOVER:
      CtlRefreshFrame(frame);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE:
      CtlSizeRequest22(reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t PtButtonFaceProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlSetItemDrawProc(p1);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &s_ptFaceFaces, kPtBtnMenuFaces);
      FrImgListForClass(msg, &s_ptFaceIcons, kPtBtnIcons);
      FrImgListForClass(msg, &s_ptFaceGlow, kPtBtnGlow);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH:
      FrListen(frame, GameEvtPartyMemberFlag2::kNumber);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      uint32_t list = 0, tip = 0;
      // Here word1 is the menu state and word0 the face value, the reverse of the order in which
      // the record numbers them.
      const uint32_t cell = PtFaceCell(rec->word1, rec->word0, FrIsEnabled(frame), &list, &tip);
      const HFrameImageList lists[] = {s_ptFaceFaces, s_ptFaceIcons, s_ptFaceGlow};
      PtBtnAddCell(frame, rec->rect, lists[list], cell, rec->layer, rec->out);
      // Only value 0 in states 4 and 5 yields a tip; for other faces the existing tooltip is left
      // alone.
      if (tip) PtBtnSetTip(frame, tip);
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      CtlSizeRequest23(reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0;
    case GameEvtPartyMemberFlag2::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtPartyMemberFlag2>(p1);
      // The event arrives for other members too, but the faces show only the player's own state.
      if (rec && rec->entry && rec->entry->player == MsCliGetPlayerNumber()) FrInvalidate(frame);
      return 0;
    }
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}

uint32_t PtAssistButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlBtnProc);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      FrImgListForClass(msg, &s_ptAssistFaces, kPtBtnAssistFaces);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      CTL_OBJECT_NEW(PtAssistObj, msg, true);
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      float blink = 0.5f;
      FrSendMsg(frame, 77, reinterpret_cast<uintptr_t>(&blink), 0);
      PtAssistCaption(frame);
      FrListen(frame, FR_BCAST_KEY_MAP);
      return answer;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<PtAssistObj>(msg);
      return FrCallNextProc(msg, p1, p2);
    case FR_BCAST_KEY_MAP:
      PtAssistCaption(frame);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DRAW_BACKGROUND: {
      const auto* rec = reinterpret_cast<const FrBackgroundRec*>(p1);
      const auto* o = CtlObject<PtAssistObj>(msg);
      if (rec->word0 != 0 || !o) return FrCallNextProc(msg, p1, p2);
      FrRect r = rec->rect;
      if (FrIsMouseOver(frame)) {
        // Under the mouse the picture grows by a tenth on each side: 32 by 16 becomes 38.4 by
        // 19.2, still centred on the same point.
        const float dx = (r.x1 - r.x0) / 10, dy = (r.y1 - r.y0) / 10;
        r = FrRect{r.x0 - dx, r.y0 - dy, r.x1 + dx, r.y1 + dy};
        EDASSERTMSG(r.x0 <= r.x1 && r.y0 <= r.y1, "PtAssistButton: an inverted rectangle");
      }
      PtBtnAddCell(frame, r, s_ptAssistFaces, PtAssistCell(o->flags), rec->layer, rec->out);
      return 0;
    }
    case 79: {
      const auto* rec = reinterpret_cast<const FrTextRec*>(p1);
      const auto* o = CtlObject<PtAssistObj>(msg);
      // Only the newest assist button shows its key. The others answer 0 without drawing, which
      // also keeps the base button from drawing the caption.
      if (!o || !(o->flags & PT_ASSIST_NEWEST) || !rec->text) return 0;
      const uint32_t length = rec->length ? rec->length : uint32_t(TextTermOf(rec->text) - 1 - rec->text);
      // The space holds one or two characters: F1 is drawn, while a longer key name such as Space
      // is left out entirely.
      if (length < 1 || length > 2) return 0;
      static constexpr float kRight[4] = {12, 0, 32, 13}, kLeft[4] = {0, 0, 18, 13};
      FrAddText(frame, rec->text, length, (o->flags & PT_ASSIST_RIGHT) ? kRight : kLeft, rec->value, 6, 8,
                kPtColourWhite, rec->out, rec->models, kPtBtnLayerText);
      return 0;
    }
    case FR_MSG_HOVER:
      // On entering, the whole top window is raised, because the enlarged picture reaches beyond
      // the button's own rectangle. Leaving only redraws it at normal size.
      if (p1) FrBringToFront(PtBtnTopWindow(frame));
      FrInvalidate(frame);
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PREFERRED_SIZE:
      PtBtnAnswerSize(p1, 32, 16);
      return 0;
    case PT_ASSIST_MSG_GET_SIDE: {
      EDASSERTMSG(p2, "PtAssistButton: message 81 without its answer word");
      const auto* o = CtlObject<PtAssistObj>(msg);
      *reinterpret_cast<uint32_t*>(p2) = o && (o->flags & PT_ASSIST_RIGHT) ? 1 : 0;
      return 0;
    }
    case PT_ASSIST_MSG_SET_SIDE:
      if (auto* o = CtlObject<PtAssistObj>(msg)) PtAssistSetBit(frame, o, PT_ASSIST_RIGHT, p1);
      return 0;
    case PT_ASSIST_MSG_SET_NEWEST:
      if (auto* o = CtlObject<PtAssistObj>(msg)) PtAssistSetBit(frame, o, PT_ASSIST_NEWEST, p1);
      return 0;
    case kPtBtnMsgState:
      if (const auto* o = CtlObject<PtAssistObj>(msg); o && p2) *reinterpret_cast<uint32_t*>(p2) = o->flags;
      return 0;
    default:
      return FrCallNextProc(msg, p1, p2);
  }
}
