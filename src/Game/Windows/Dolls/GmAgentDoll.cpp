// The agent doll: a character doll bound to one agent of the world, dressed
// from its equipment and kept current by the world-state events.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/CpsApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Dolls/GmAgentDollApi.h"
#include "Game/Windows/Dolls/GmDollApi.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <cstring>
#include <new>

namespace {

constexpr int32_t kGmAgentDollChildPanel = 0, kGmAgentDollChildDoll = 1, kGmAgentDollChildOverlay = 2;
constexpr int32_t kGmAgentDollPanelLayer = -1;
// Nine equipment slots are dressed from the agent's bag, while the five slot words describe
// another character's look and are read in GmAgentDollRefreshAppearance.
constexpr uint32_t kGmAgentDollSlots = 9, kGmAgentDollSlotWords = 5;
constexpr uint32_t kGmAgentDollHeroCreature = 16;  // the one hero whose figure is a creature's
constexpr uint32_t kGmAgentDollHeroModel = 2, kGmAgentDollHeroGeometry = 3;  // of a hero entry's values
constexpr uint32_t kGmAgentDollMouseDrop = 8;
constexpr uint32_t kGmAgentDollDragGold = 4, kGmAgentDollDragItem = 5;
// Covers bits 2 to 8, and is tested against the item class as a bit mask.
constexpr uint32_t kGmAgentDollHeroRefused = 0x1FC;  // item classes a hero never takes from a drop
// All bits except 0 to 3 and bit 7.
constexpr uint32_t kGmAgentDollSnapMask = 0xFFFFFF70u;
constexpr uint32_t kGmAgentDollNotifyButton = 6, kGmAgentDollNotifyHover = 7;
constexpr uint32_t kGmAgentDollMapHideFlag = 0x40000, kGmAgentDollMapShowFlag = 0x40000000;
constexpr uint32_t kGmAgentDollOverlayGrow = 4;
constexpr uint32_t kGmAgentDollGridSize[2] = {32, 32};

// One instance hangs on each agent doll frame, from attach to detach. It draws nothing itself: it
// watches the agent and turns what it learns into messages for its doll child. GmAgentDollSetAgent
// does the full dressing, and after that GmAgentDollEvent renews just the part a world event
// touches. Agent 0 means the doll is bound to nobody, and most events are then ignored.
struct GmAgentDoll {
  FrId frame = 0;
  uint32_t agent = 0;
  // Owned by this struct. The emblem message replaces it and detach frees it, so the struct must
  // not be copied.
  uint32_t* design = nullptr;  // seven words of message 89, or null
  uint32_t style = 0;
};

// State of the overlay frame, which lies over the doll and paints up to two borders, each switched
// by its own flag bit.
struct GmAgentDollOverlay {
  FrId frame = 0;
  uint32_t flags = 0;
};

FrId GmAgentDollChild(const GmAgentDoll* a) { return FrGetChild(a->frame, kGmAgentDollChildDoll); }

void GmAgentDollSend(const GmAgentDoll* a, uint32_t message, uintptr_t p1) {
  // With no doll child the message is dropped, so callers need no check of their own.
  if (const FrId doll = GmAgentDollChild(a)) FrSendMsg(doll, message, p1, 0);
}
// Lets a caller write the record as a braced list. That temporary array lives until the call is
// over, so the receiver has to read it during the send and must not keep its address.
template <size_t N>
void GmAgentDollSendRec(const GmAgentDoll* a, uint32_t message, const uint32_t (&rec)[N]) {
  GmAgentDollSend(a, message, reinterpret_cast<uintptr_t>(rec));
}

// The first test matters while the player has no agent: without it, an unbound doll with agent 0
// would match a player id of 0.
bool GmAgentDollIsPlayer(const GmAgentDoll* a) { return a->agent && a->agent == ChCliGetPlayerAgentId(); }

// The doll takes its own handle of a borrowed composite; ours goes.
void GmAgentDollLend(const GmAgentDoll* a, HandleRec* composite, uint32_t message) {
  if (!composite) return;
  // The message carries the address of the handle variable and not the handle itself. The close
  // follows the send, so the composite still exists while the doll takes its own handle.
  GmAgentDollSend(a, message, reinterpret_cast<uintptr_t>(&composite));
  HandleClose(composite);
}

// A plain composite of a model file (rebuilt from a geometry file unless 0);
// the doll takes the model from the composite, not ours. Without a model
// file there is no figure, and the doll keeps the picture it has.
HandleRec* GmAgentDollComposite(uint32_t modelFile, uint32_t geometryFile) {
  if (!modelFile) return nullptr;
  const float origin[3] = {0, 0, 0};
  HModel model = nullptr;
  HandleRec* composite = CpsCreateComposite(modelFile, geometryFile, origin, &model, nullptr);
  // Just the composite is returned, so the model handle that came with it is released here.
  HandleCloseSafe(model);
  return composite;
}

// Finds the first source that knows the agent, and the order counts. The player comes before the
// slot word test, so the own character takes its look from the composite info. Then come
// characters with a slot word, heroes, pets, and last whatever the agent view can build.
void GmAgentDollRefreshAppearance(const GmAgentDoll* a) {
  if (!a->agent) return;
  if (GmAgentDollIsPlayer(a)) {
    CpsCompositeInfo info{};
    // The zero goes ahead of the entry so that a composite lent for a former agent does not stay
    // in place when the figure now comes from an entry word.
    GmAgentDollSend(a, GM_DOLL_MSG_MODEL, 0);
    GmAgentDollSend(a, GM_DOLL_MSG_ENTRY, CpsGetCompositeInfo(nullptr, &info) ? info.appearance : 0);
    return;
  }
  if (const uint32_t word = ChCliGetAgentSlot(a->agent)) {
    GmAgentDollSend(a, GM_DOLL_MSG_MODEL, 0);
    GmAgentDollSend(a, GM_DOLL_MSG_ENTRY, word);
    for (uint32_t i = 0; i < kGmAgentDollSlotWords; ++i) {
      // The low half is the item and the high half a second value: 0x00070123 is sent as 0x123 and
      // 7. A word with an empty low half is skipped, whatever its high half holds.
      const uint32_t item = ChCliGetAgentSlotWord(a->agent, i);
      if (!(item & 0xFFFF)) continue;
      GmAgentDollSendRec(a, GM_DOLL_MSG_SLOT, {item & 0xFFFF, item >> 16, ChCliGetAgentSlotObject(a->agent, i)});
    }
    return;
  }
  // Heroes and pets wear the figure of their record's two composite ids (a
  // hero's third and fourth values, which the server may change later; a
  // pet's two values); any other agent the figure its agent view builds.
  if (const ChCliActiveHero* hero = ChCliFindHeroByAgent(a->agent)) {
    const ChCliHeroEntry* entry = ChCliFindHeroById(hero->heroId);
    // Without an entry there are no values to build from, and the figure stays as it is.
    if (!entry) return;
    const uint32_t message = hero->heroId == kGmAgentDollHeroCreature ? GM_DOLL_MSG_CREATURE : GM_DOLL_MSG_MODEL;
    const uint32_t model = entry->values[kGmAgentDollHeroModel], geometry = entry->values[kGmAgentDollHeroGeometry];
    GmAgentDollLend(a, GmAgentDollComposite(model, geometry), message);
    return;
  }
  ChCliPetInfo pet{};
  if (ChCliFindPet(a->agent, &pet)) {
    GmAgentDollLend(a, GmAgentDollComposite(pet.petValue1, pet.petValue2), GM_DOLL_MSG_MODEL);
    return;
  }
  GmAgentDollLend(a, AvCharBuildDoll(a->agent), GM_DOLL_MSG_MODEL);
}

void GmAgentDollRefreshEmblem(const GmAgentDoll* a) {
  const uint32_t* design = a->design;
  // A design set by message wins over the guild's, and the guild is asked for the player alone.
  // For others without a design null is sent, so the emblem of a former agent does not linger.
  if (!design && GmAgentDollIsPlayer(a)) design = GuCliGetGuildDetail(GuCliGetPlayerGuildIndex());
  GmAgentDollSend(a, GM_DOLL_MSG_EMBLEM_DESIGN, reinterpret_cast<uintptr_t>(design));
}

// Builds a word of parts to hide, where 0 hides nothing. The player's own settings and the map
// flags apply to the player's doll alone, while a design set by message applies to any agent.
uint32_t GmAgentDollVisibility(const GmAgentDoll* a) {
  uint32_t v = 0;
  if (GmAgentDollIsPlayer(a)) {
    const uint32_t w = ChCliGetVisibilityWord(), type = MsCliGetInstanceType();
    // Each part has a bit for inside and one for outside an instance.
    const uint32_t shift = type == 1 ? 0 : 1;
    if (type == 0 || type == 1) {
      // A set bit means shown, so the loop collects the clear ones. With w = 6 (binary 110) and
      // type 1, bits 0, 2, 4 and 6 are read: only bit 2 is set, so v is binary 1101. With type 0,
      // bits 1, 3, 5 and 7 are read and v is 1110. Other types hide none of these four parts.
      for (uint32_t i = 0; i < 4; ++i)
        if (!(w & (1u << (2 * i + shift)))) v |= 1u << i;
    }
    const uint32_t map = MsCliGetMapFlags();
    // The show flag beats the hide flag when a map has both.
    if (type == 1 && (map & kGmAgentDollMapHideFlag) && !(map & kGmAgentDollMapShowFlag))
      v |= GM_DOLL_HIDE_PART_7 | GM_DOLL_HIDE_PART_8;
  }
  // Done last so that it overrides the above: an emblem on display must be visible, and parts 7
  // and 8 are hidden for it.
  if (a->design) v = (v & ~GM_DOLL_HIDE_EMBLEM) | GM_DOLL_HIDE_PART_7 | GM_DOLL_HIDE_PART_8;
  return v;
}

void GmAgentDollRefreshVisibility(const GmAgentDoll* a) {
  GmAgentDollSendRec(a, GM_DOLL_MSG_VISIBILITY, {0xFFFFFFFFu, GmAgentDollVisibility(a)});
}

// The record has the item first and the slot second, the reverse of the parameters. Item 0 empties
// the slot.
void GmAgentDollSetSlot(const GmAgentDoll* a, uint32_t slot, uint32_t item) {
  GmAgentDollSendRec(a, GM_DOLL_MSG_SLOT_ITEM, {item, slot, 0});
}

void GmAgentDollSetAgent(GmAgentDoll* a, uint32_t agent) {
  if (agent == a->agent) return;
  // Stored before the refreshes, which read the agent from the struct.
  a->agent = agent;
  const FrId doll = GmAgentDollChild(a);
  if (!doll) return;
  FrShow(doll, agent ? 1 : 0);
  if (!agent) {
    FrClearTooltip(doll);
    return;
  }
  // The loop below sets only slots with a visible item, so without this pass the former agent
  // would leave its equipment on the new one.
  for (uint32_t slot = 0; slot < kGmAgentDollSlots; ++slot) GmAgentDollSetSlot(a, slot, 0);
  GmAgentDollRefreshAppearance(a);
  GmAgentDollRefreshEmblem(a);
  GmAgentDollRefreshVisibility(a);
  const uint32_t bag = GmItemAgentBag(agent);
  // Another player's character shows only what it holds in its hands.
  const uint32_t filled = ChCliGetAgentSlot(agent) && !GmAgentDollIsPlayer(a) ? 2 : kGmAgentDollSlots;
  // An agent without a bag stays undressed, as the loop's condition fails at once.
  for (uint32_t slot = 0; bag && slot < filled; ++slot) {
    uint32_t visible = 0;
    const uint32_t item = ItCliGetBagSlotItem(bag, slot, &visible);
    if (item && visible) GmAgentDollSetSlot(a, slot, item);
  }
  if (a->style & GM_AGENT_DOLL_STYLE_NAME_TIP) {
    const wchar* name = TextEncodedOrLiteral(ChCliGetAgentName(agent));
    if (name) {
      // The pointer difference counts characters, and the tooltip takes bytes.
      const uint32_t length = uint32_t((TextTermOf(name) - name) * sizeof(wchar));
      FrSetTooltip(doll, 0, UiTipStaticProc, name, length);
      FrSetTooltipPlacement(doll, 4, 2, Vec2{0, 0});
    }
  }
}

// The overlay is created on the first highlight or frame message, so dolls that use neither have
// none. It is sized here from the frame, because the size message may already have come and gone;
// later ones resize it with the other children. Layer 2 puts it above the doll.
FrId GmAgentDollOverlayOf(const GmAgentDoll* a) {
  if (const FrId overlay = FrGetChild(a->frame, kGmAgentDollChildOverlay)) return overlay;
  const FrId overlay = FrCreate(a->frame, 0x80, kGmAgentDollChildOverlay, GmAgentDollOverlayProc, 0, nullptr);
  FrSetLayer(overlay, 2);
  Vec2 pos{}, size{};
  FrGetGeometry(a->frame, &pos, &size, nullptr, nullptr);
  FrSetRect(overlay, Vec2{0, 0}, size);
  return overlay;
}

// Serves both halves of a drag. While dragging, the answer is written to say what a drop here
// would do, and is left untouched on a refusal. On the drop that answer is read back, and the item
// is used only if it was accepted before.
void GmAgentDollDrop(const GmAgentDoll* a, const FrDragMsgRec* rec, bool query) {
  if (!rec || !a->agent) return;
  if (query) {
    auto* answer = reinterpret_cast<int32_t*>(rec->answer);
    if (!answer) return;
    if (rec->kind == kGmAgentDollDragGold) {
      // Gold is accepted by the player's own doll alone, and only while something can be
      // withdrawn.
      if (GmAgentDollIsPlayer(a) && GmGoldWithdrawLimit() > 0) *answer = int32_t(GM_AGENT_DOLL_ANSWER_GOLD);
    } else if (rec->kind == kGmAgentDollDragItem) {
      const uint32_t item = rec->payload ? *static_cast<const uint32_t*>(rec->payload) : 0;
      if (!GmItemAgentBag(a->agent) || !ItCliItemClassTest(item)) return;
      // A hero takes an item only if its class has no bit in the refused mask: class 0x10 is
      // refused, class 0x1 passes.
      if (ChCliFindHeroByAgent(a->agent) && (ItCliGetItemClass(item) & kGmAgentDollHeroRefused)) return;
      *answer = int32_t(GM_AGENT_DOLL_ANSWER_ITEM);
    }
    return;
  }
  const auto* answer = reinterpret_cast<const int32_t*>(rec->answer);
  // A gold drop ends here without an event; only items are acted on.
  if (rec->kind != kGmAgentDollDragItem || !answer || *answer != int32_t(GM_AGENT_DOLL_ANSWER_ITEM)) return;
  if (!rec->payload) return;
  GameEvtGmItemUseRec use{*static_cast<const uint32_t*>(rec->payload), a->agent};
  GameEvtSend<GameEvtGmItemUse>(&use);
}

void GmAgentDollAttach(GmAgentDoll* a, const FrMsgRec* msg) {
  a->frame = msg->frameId;
  a->style = msg->style;
  if (a->style & GM_AGENT_DOLL_STYLE_PANEL) {
    const FrId panel = FrCreate(a->frame, 0x80, kGmAgentDollChildPanel, UiCtlPanelBackgroundProc, 0x80, nullptr);
    // Under the doll: the panel's art is opaque, and on layer 1 above the
    // doll's layer 0 it hid the figure whole.
    FrSetLayer(panel, kGmAgentDollPanelLayer);
    FrSetMouseMask(panel, 0, 0xFFFFFFFFu);
  }
  // The two styles differ in 0x1000, which the doll gets only if this frame was created with the
  // backdrop style.
  const uint32_t dollStyle = a->style & GM_DOLL_STYLE_BACKDROP ? 0x5080u : 0x4080u;
  const FrId doll = FrCreate(a->frame, dollStyle, kGmAgentDollChildDoll, GmDollProc, 0, nullptr);
  FrSetLayer(doll, 0);
  // Hidden until GmAgentDollSetAgent binds an agent.
  FrShow(doll, 0);
  FrSetMouseMask(a->frame, kGmAgentDollMouseDrop, 0);
  // GmAgentDollEvent has a case for each of these. An event added there has to be listened for
  // here as well.
  for (uint32_t e : {GameEvtCharViewCreated::kNumber, GameEvtCharHeroValue4::kNumber, GameEvtCharVisibility::kNumber,
                     GameEvtGuildJoined::kNumber, GameEvtGuildLeft::kNumber, GameEvtGuildNotice::kNumber,
                     GameEvtInvEquipped::kNumber, GameEvtInvUnequipped::kNumber})
    FrListen(a->frame, e);
}

void GmAgentDollControl(GmAgentDoll* a, const FrMsgRec* msg, uintptr_t p1) {
  // Usable only by the messages whose parameter is an address, here the emblem and the look. For
  // the agent message p1 is the id itself.
  const auto* rec = reinterpret_cast<const uint32_t*>(p1);
  switch (msg->message) {
    case GM_AGENT_DOLL_MSG_AGENT:
      GmAgentDollSetAgent(a, uint32_t(p1));
      break;
    case GM_AGENT_DOLL_MSG_BACKDROP:
      EDASSERTMSG(a->style & GM_DOLL_STYLE_BACKDROP, "GmAgentDoll.cpp: a backdrop colour without style 0x1000");
      GmAgentDollSend(a, GM_DOLL_MSG_RANGE, p1);
      if (!a->agent) {
        GmAgentDollSend(a, GM_DOLL_MSG_ENTRY, ChCliPackField(3, 1));
        GmAgentDollSend(a, GM_DOLL_MSG_PART_MASK, 0xFFFFFFFFu);
      }
      break;
    case GM_AGENT_DOLL_MSG_HIGHLIGHT:
      FrSendMsg(GmAgentDollOverlayOf(a), GM_AGENT_DOLL_OVERLAY_MSG_HIGHLIGHT, p1, 0);
      break;
    case GM_AGENT_DOLL_MSG_FRAME:
      FrSendMsg(GmAgentDollOverlayOf(a), GM_AGENT_DOLL_OVERLAY_MSG_FRAME, p1, 0);
      break;
    case GM_AGENT_DOLL_MSG_VIEW:
      GmAgentDollSend(a, GM_DOLL_MSG_VIEW, p1);
      break;
    case GM_AGENT_DOLL_MSG_EMBLEM:
      // The old design is freed in any case, so a null parameter takes the override away and the
      // player's doll returns to the guild's emblem.
      delete[] a->design;
      a->design = nullptr;
      if (rec) {
        a->design = new uint32_t[7];
        // Seven words, 28 bytes, are copied, so the sender's record need not outlast the message.
        std::memcpy(a->design, rec, 7 * sizeof(uint32_t));
      }
      GmAgentDollRefreshEmblem(a);
      // Needed besides the emblem, since having a design also changes which parts are hidden.
      GmAgentDollRefreshVisibility(a);
      break;
    case GM_AGENT_DOLL_MSG_LOOK:
      GmAgentDollSend(a, GM_DOLL_MSG_LOOK, p1);
      // Only a record that starts with 3 and has a second word other than 0 gets the mask. Any
      // other look, null included, sends 0 and so undoes an earlier one.
      GmAgentDollSend(a, GM_DOLL_MSG_PART_MASK, rec && rec[0] == 3 && rec[1] ? kGmAgentDollSnapMask : 0);
      break;
    default:
      break;
  }
}

void GmAgentDollEvent(GmAgentDoll* a, uint32_t message, uintptr_t p1) {
  switch (message) {
    case GameEvtCharViewCreated::kNumber:
      // An agent can be bound before its view exists, so the figure is built again once the view
      // is there.
      if (a->agent && GameEvtValueOf<GameEvtCharViewCreated>(p1) == a->agent) GmAgentDollRefreshAppearance(a);
      break;
    case GameEvtCharHeroValue4::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharHeroValue4>(p1);
      if (a->agent && rec && rec->agentId == a->agent) GmAgentDollRefreshAppearance(a);
      break;
    }
    case GameEvtCharVisibility::kNumber:
      if (GmAgentDollIsPlayer(a)) GmAgentDollRefreshVisibility(a);
      break;
    case GameEvtGuildJoined::kNumber:
    case GameEvtGuildLeft::kNumber:
    case GameEvtGuildNotice::kNumber:
      // No check whose guild changed: the refresh works out the right design from the current
      // state.
      if (a->agent) GmAgentDollRefreshEmblem(a);
      break;
    case GameEvtInvEquipped::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtInvEquipped>(p1);
      // Slots past the ninth have no place on the doll and are ignored.
      if (!a->agent || !rec || rec->slot >= kGmAgentDollSlots) break;
      if (rec->ownerKey != GmItemAgentBag(a->agent)) break;
      // An item equipped but not visible empties the slot, in line with the dressing in
      // GmAgentDollSetAgent.
      GmAgentDollSetSlot(a, rec->slot, rec->visible ? rec->itemId : 0);
      break;
    }
    case GameEvtInvUnequipped::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtInvUnequipped>(p1);
      if (!a->agent || !rec || rec->slot >= kGmAgentDollSlots) break;
      if (rec->ownerKey == GmItemAgentBag(a->agent)) GmAgentDollSetSlot(a, rec->slot, 0);
      break;
    }
    default:
      break;
  }
}

}  // namespace

uint32_t GmAgentDollProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      EDASSERTMSG(msg->userData, "GmAgentDoll.cpp: no instance slot");
      auto* a = new GmAgentDoll;
      *msg->userData = reinterpret_cast<uintptr_t>(a);
      // The instance is already in the frame's slot at this point, so a message that reaches the
      // frame while its children are being created finds it.
      GmAgentDollAttach(a, msg);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH:
      if (msg->userData && *msg->userData) {
        auto* a = reinterpret_cast<GmAgentDoll*>(*msg->userData);
        // The design goes before the struct that holds its address. The slot is then zeroed, and
        // any later message takes the path for a frame without an instance.
        delete[] a->design;
        delete a;
        *msg->userData = 0;
      }
      return FrCallNextProc(msg, p1, p2);
    default:
      break;
  }
  auto* a = msg->userData ? reinterpret_cast<GmAgentDoll*>(*msg->userData) : nullptr;
  if (!a) return FrCallNextProc(msg, p1, p2);
  const uint32_t m = msg->message;
  // The doll's own messages belong to the child. This catches a caller that sends one to the agent
  // doll by mistake.
  EDASSERTMSG(m < GM_DOLL_MSG_FREEZE || m > GM_DOLL_MSG_SLOT, "GmAgentDoll.cpp: a character doll's message");
  switch (m) {
    case FR_MSG_DROP:
      GmAgentDollDrop(a, reinterpret_cast<const FrDragMsgRec*>(p1), false);
      break;
    case FR_MSG_DRAG_OVER:
      GmAgentDollDrop(a, reinterpret_cast<const FrDragMsgRec*>(p1), true);
      break;
    case FR_MSG_SIZE_CHANGED: {
      // The panel, the doll and the overlay each cover the whole frame.
      const auto* size = reinterpret_cast<const float*>(p1);
      if (!size) break;
      for (int32_t id : {kGmAgentDollChildPanel, kGmAgentDollChildDoll, kGmAgentDollChildOverlay})
        if (const FrId child = FrGetChild(a->frame, id)) FrSetRect(child, Vec2{0, 0}, Vec2{size[0], size[1]});
      break;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (!rec || rec->childId != kGmAgentDollChildDoll) break;
      // The doll's notices are sent on under this control's own codes, so the parent need not know
      // about the child. Notices from the panel and the overlay stop here.
      if (rec->code == kGmAgentDollNotifyButton) FrNotifyParent(a->frame, GM_AGENT_DOLL_NOTIFY_BUTTON, rec->p1, 0);
      if (rec->code == kGmAgentDollNotifyHover) FrNotifyParent(a->frame, GM_AGENT_DOLL_NOTIFY_HOVER, rec->p1, 0);
      break;
    }
    default:
      // Control messages form one closed range, and world events have numbers from 0x10000000 up.
      // Both kinds are still passed to the next handler afterwards.
      if (m >= GM_AGENT_DOLL_MSG_AGENT && m <= GM_AGENT_DOLL_MSG_LOOK) GmAgentDollControl(a, msg, p1);
      else if (m >= 0x10000000u) GmAgentDollEvent(a, m, p1);
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t GmAgentDollOverlayProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      auto* o = new GmAgentDollOverlay;
      o->frame = msg->frameId;
      *msg->userData = reinterpret_cast<uintptr_t>(o);
      // Lying above the doll, the overlay would otherwise be in the way of the mouse.
      FrSetMouseMask(o->frame, 0, 0xFFFFFFFFu);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH:
      if (msg->userData && *msg->userData) delete reinterpret_cast<GmAgentDollOverlay*>(*msg->userData);
      if (msg->userData) *msg->userData = 0;
      return FrCallNextProc(msg, p1, p2);
    default:
      break;
  }
  auto* o = msg->userData ? reinterpret_cast<GmAgentDollOverlay*>(*msg->userData) : nullptr;
  if (!o) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (!rec) break;
      const float g = float(kGmAgentDollOverlayGrow);
      // Reaches 4 past the frame on each side: a frame of 100 by 200 gives a box from -4, -4 to
      // 104, 204.
      const FrRect box = {-g, -g, rec->width + g, rec->height + g};
      wchar name[FILE_NAME_CHARS];
      // The two borders belong to different paint passes, told apart by the mask, and each needs
      // its flag as well. With both flags set, both are painted.
      if ((rec->mask & 0x2) && (o->flags & GM_AGENT_DOLL_OVERLAY_FRAME)) {
        FileIdToName(GM_AGENT_DOLL_FRAME_FILE, name);
        FrAddNineGrid(o->frame, &box, name, kGmAgentDollGridSize, 7, 26, 0, nullptr);
      }
      if ((rec->mask & 0x20) && (o->flags & GM_AGENT_DOLL_OVERLAY_HIGHLIGHT)) {
        FileIdToName(GM_AGENT_DOLL_HIGHLIGHT_FILE, name);
        FrAddNineGrid(o->frame, &box, name, kGmAgentDollGridSize, 14, 26, 5, nullptr);
      }
      break;
    }
    case GM_AGENT_DOLL_OVERLAY_MSG_HIGHLIGHT:
    case GM_AGENT_DOLL_OVERLAY_MSG_FRAME: {
      const uint32_t bit = msg->message == GM_AGENT_DOLL_OVERLAY_MSG_HIGHLIGHT ? GM_AGENT_DOLL_OVERLAY_HIGHLIGHT
                                                                               : GM_AGENT_DOLL_OVERLAY_FRAME;
      const uint32_t flags = p1 ? (o->flags | bit) : (o->flags & ~bit);
      // Repainting is asked for only when the bit really changes, so repeating the same state
      // costs nothing.
      if (flags != o->flags) {
        o->flags = flags;
        FrInvalidate(o->frame);
      }
      break;
    }
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}
