// A location tag on the world map: a frame holding the location's icon (a
// stack of image controls, one a picture layer) and, near the player, its
// name as a label. The icon rebuilds its layers on hover, on the map's
// overview switch and on the game events about missions and the current map.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Map/GmMapTagApi.h"
#include "Ui/Controls/UiTipApi.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Runs two nested controls through GmMapLocationTagFrameProc and GmMapLocationTagProc, which share
// the attach, lookup and detach helpers. The outer frame derives from the location's status which
// children it has, and caches its own size. The icon gathers its inputs, chooses a list of layers
// and patches its image children to match; hover, overview and most game events lead back to
// GmTagIconBuild. Clicks climb from icon to frame to the frame's parent, while the overview switch
// travels down. The icon sets must be built before the first icon is created.
constexpr uint32_t kGmTagMissionMax = 876, kGmTagNoMission = 877;
constexpr uint32_t kGmTagTextMsgColour = 74, kGmTagTextMsgStyle = 75;
constexpr uint32_t kGmTagTextStyleTag = 8, kGmTagTextStyleNear = 7;
// The upper edge, centred, stacking: the label on top, the icon under it in
// the middle (this framework's flag 1 is the lower edge, 0x10 the upper).
constexpr uint32_t kGmTagPlaceFlags = FR_PLACE_MAX_Y | FR_PLACE_CENTRE | FR_PLACE_USE_Y;
constexpr uint32_t kGmTagTypeNearOnly = 2, kGmTagFlagGated = 0x10000000;
// The same bits as GM_MAP_FLAG_PORT and GM_MAP_FLAG_REDIRECT, so they must stay equal to those.
constexpr uint32_t kGmTagFlagPort = 0x10000, kGmTagFlagRedirect = 0x8000000;
constexpr uint32_t kGmTagCurrentAlias = 17, kGmTagCurrentAliasMap = 837;
constexpr uint32_t kGmTagImgMsgSet = 72, kGmTagImgMsgTransforms = 73;
constexpr float kGmTagPulseLow = 0.2f, kGmTagPulseHigh = 0.5f;
// One pulse takes 0.2 down and 1.1 up. Their sum, 1.3, scales the random first delay, so that tags
// made together do not pulse in step.
constexpr float kGmTagPulseDownTime = 0.2f, kGmTagPulseUpTime = 1.1f, kGmTagPulseFirstMax = 1.3f;
constexpr float kGmTagPulseDownFraction = 0.5f, kGmTagPulseUpFraction = 0.2f;
constexpr float kGmTagSizeEpsilon = 0.01f;

// Each number here needs its case in GmTagFrameMsg. 0x10000118 is also in the icon's list, as
// frame and icon listen separately.
constexpr uint32_t kGmTagFrameEvents[] = {0x10000118, 0x1000014E, 0x1000014B};
constexpr uint32_t kGmTagEvtPartyReady = 0x10000118;
constexpr uint32_t kGmTagIconEvents[] = {GameEvtGuildListDone::kNumber, 0x10000118, 0x1000014D, 0x10000152, 0x10000153};
constexpr uint32_t kGmTagEvtGuildList = GameEvtGuildListDone::kNumber, kGmTagEvtQuestRemoved = 0x1000014D;
constexpr uint32_t kGmTagEvtTagsA = 0x10000152, kGmTagEvtTagsB = 0x10000153;

// ---- The tag frame --------------------------------------------------------------------------

struct GmTagFrame {
  FrId frame = 0;
  uint32_t mission = kGmTagNoMission;
  // The size last worked out: the map places every tag on each pan tick,
  // and measuring the label's text each time cost more than the pan. Any
  // change of the label or icon refreshes this frame's placement, which
  // forgets it.
  Vec2 preferred{0, 0};
  // False when preferred may be stale: at the start, after a placement notification from this
  // frame or a child, and after an overview switch.
  bool preferredKnown = false;
};

FrId GmTagKid(FrId frame, int32_t id) { return FrGetChild(frame, id); }

bool GmTagIsCurrent(uint32_t mission) {
  const uint32_t current = GmMapPlayerMissionId();
  // Location 17 also counts as current while the player's map is 837; the reverse does not hold.
  return current == mission || (mission == kGmTagCurrentAlias && current == kGmTagCurrentAliasMap);
}

// Step 3: the icon exists for a tagged location, or for a gated near-only
// one in the harder mode; a tagged one without label shows its title as a tip.
void GmTagFrameIcon(GmTagFrame* t) {
  const uint32_t status = GmMapLocationStatus(t->mission);
  const GmMapMission rec = GmMapMissionOf(t->mission);
  const bool wanted = (status & GM_MAP_STATUS_TAG) ||
                      (rec.type() == kGmTagTypeNearOnly && (rec.flags() & kGmTagFlagGated) && PyCliTestFlag4());
  FrId icon = GmTagKid(t->frame, GM_MAP_TAG_CHILD_ICON);
  // This runs again on a later event, so an icon that is no longer wanted has to go, and one still
  // wanted is kept below.
  if (!wanted) {
    if (icon) FrDestroy(icon);
    return;
  }
  if (!icon) {
    icon = FrCreate(t->frame, GM_MAP_TAG_CHILD_STYLE, GM_MAP_TAG_CHILD_ICON, GmMapLocationTagProc, t->mission, nullptr);
    FrSetLayer(icon, 0);
  }
  // The text's length goes along in bytes, hence the pointer difference times the size of a
  // character.
  if ((status & GM_MAP_STATUS_TAG) && !(status & GM_MAP_STATUS_NEAR)) {
    const wchar* title = TextFromId(rec.titleText());
    FrSetTooltip(icon, 0, UiTipTextProc, title, uint32_t((TextTermOf(title) - title) * sizeof(wchar)));
  }
}

// Step 4: the current map's label is green.
void GmTagFrameColour(GmTagFrame* t) {
  // Colour 0 is sent for other maps, which takes the green back when the player moves on.
  if (const FrId label = GmTagKid(t->frame, GM_MAP_TAG_CHILD_LABEL))
    FrSendMsg(label, kGmTagTextMsgColour, GmTagIsCurrent(t->mission) ? GM_MAP_TAG_CURRENT_COLOUR : 0, 0);
}

void GmTagFrameCreate(GmTagFrame* t) {
  // Also catches a creation datum left at 877, the value for no mission.
  EDASSERTMSG(t->mission <= kGmTagMissionMax, "GmMapCtlLocationTag: a mission above 876");
  FrSetMouseMask(t->frame, 0, 0xFFFFFFFFu);
  const uint32_t status = GmMapLocationStatus(t->mission);
  // Decided once, at creation: later events recolour, show or hide the label but do not add or
  // remove it.
  if (status & GM_MAP_STATUS_NEAR) {
    const FrId label = FrCreate(t->frame, GM_MAP_TAG_CHILD_STYLE, GM_MAP_TAG_CHILD_LABEL, CtlTextProc, 0, nullptr);
    FrSetLayer(label, 1);
    FrSendMsg(label, kGmTagTextMsgStyle, (status & GM_MAP_STATUS_TAG) ? kGmTagTextStyleTag : kGmTagTextStyleNear, 0);
    CtlTextSetText(label, TextFromId(GmMapMissionOf(t->mission).titleText()));
  }
  GmTagFrameIcon(t);
  GmTagFrameColour(t);
  for (uint32_t e : kGmTagFrameEvents) FrListen(t->frame, e);
}

// A missing child measures 0 by 0, so callers need no test of their own.
Vec2 GmTagPreferred(FrId frame) { return frame ? FrGetPreferredSize(frame, Vec2{0, 0}) : Vec2{0, 0}; }

// Returns 1 for the mission query and the overview switch, and 0 otherwise, which leaves the
// result to the next procedure.
uint32_t GmTagFrameMsg(GmTagFrame* t, const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_OWN_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n && n->code == FR_NOTIFY_PLACEMENT) t->preferredKnown = false;
      break;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      if (n && n->code == FR_NOTIFY_PLACEMENT) t->preferredKnown = false;
      // Passes the icon's clicks upward with code and parameters unchanged; its other
      // notifications stop here.
      if (n && n->childId == GM_MAP_TAG_CHILD_ICON &&
          (n->code == GM_MAP_TAG_NOTIFY_CLICK || n->code == GM_MAP_TAG_NOTIFY_DOUBLE))
        FrNotifyParent(t->frame, n->code, n->p1, n->p2);
      break;
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (!size || size[0] == 0 || size[1] == 0) break;
      FrRect r{0, 0, size[0], size[1]};
      // The label must be placed first: it takes its strip from the top of r, and the icon goes
      // into what is left.
      if (const FrId label = GmTagKid(t->frame, GM_MAP_TAG_CHILD_LABEL)) FrPlaceInRect(label, kGmTagPlaceFlags, &r, nullptr);
      if (const FrId icon = GmTagKid(t->frame, GM_MAP_TAG_CHILD_ICON)) FrPlaceInRect(icon, kGmTagPlaceFlags, &r, nullptr);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      if (!rec || !rec->answer) break;
      if (!t->preferredKnown) {
        const FrId icon = GmTagKid(t->frame, GM_MAP_TAG_CHILD_ICON);
        const FrId label = GmTagKid(t->frame, GM_MAP_TAG_CHILD_LABEL);
        // A hidden label takes no room.
        const Vec2 l = label && FrIsVisible(label) ? GmTagPreferred(label) : Vec2{0, 0};
        const Vec2 i = GmTagPreferred(icon);
        // The label's height counts twice, to keep the icon in the middle of the tag. An icon of
        // 32 by 32 with a label of 60 by 10 gives 60 by 52: the label fills the top 10, the icon
        // spans 10 to 42, and its centre is at 26, half of 52.
        t->preferred = icon ? Vec2{std::max(i.x, l.x), i.y + 2 * l.y} : l;
        t->preferredKnown = true;
      }
      *rec->answer = t->preferred;
      break;
    }
    case GM_MAP_TAG_MSG_MISSION:
      EDASSERTMSG(p1, "GmMapCtlLocationTag: no out word for the mission");
      *reinterpret_cast<uint32_t*>(p1) = t->mission;
      return 1;
    case GM_MAP_TAG_MSG_OVERVIEW: {
      EDASSERTMSG(p1 <= 1, "GmMapCtlLocationTag: an overview flag other than 0 or 1");
      // Showing the label refreshes nothing by itself: the size is forgotten here.
      t->preferredKnown = false;
      // The overview hides the label and a return from it shows it again; the icon gets the same
      // flag and picks its own layers.
      if (const FrId label = GmTagKid(t->frame, GM_MAP_TAG_CHILD_LABEL)) FrShow(label, p1 == 0);
      if (const FrId icon = GmTagKid(t->frame, GM_MAP_TAG_CHILD_ICON)) FrSendMsg(icon, GM_MAP_TAG_MSG_OVERVIEW, p1, 0);
      FrRefreshPlacement(t->frame);
      return 1;
    }
    case 0x10000118:
      // Whether a gated location has an icon depends on PyCliTestFlag4, so the choice is made anew
      // here.
      GmTagFrameIcon(t);
      break;
    case 0x1000014E:
    case 0x1000014B:
      GmTagFrameColour(t);
      break;
    default:
      break;
  }
  (void)p2;
  return 0;
}

// ---- The icon control ----------------------------------------------------------------------

struct GmTagIcon {
  FrId frame = 0;
  uint32_t mission = kGmTagNoMission;
  // Entry i describes what the child GM_MAP_TAG_CHILD_LAYER + i shows. List and children must
  // change together, as GmTagIconBuild asserts.
  std::vector<GmMapTagLayer> layers;
  uint32_t overview = 0;
  Vec2 preferred{0, 0};
};

// The live icons, not owned: attach adds an entry, and detach removes it before the object is
// freed.
std::vector<GmTagIcon*> s_gmTagIcons;

FrId GmTagLayerChild(const GmTagIcon* c, size_t i) {
  return FrGetChild(c->frame, GM_MAP_TAG_CHILD_LAYER + int32_t(i));
}

// The picture into the child: the image and its transforms, then its opacity.
void GmTagRenderInto(const GmTagIcon* c, FrId child, const GmMapTagLayer& layer) {
  GmMapTagPicture p = GmMapTagRender(c->mission, GmMapLevelStatus(c->mission), layer, 0);
  CtlImgRec rec{p.material, p.texExtent, p.texOffset, p.cell};
  FrSendMsg(child, kGmTagImgMsgSet, reinterpret_cast<uintptr_t>(&rec), 0);
  // The material from GmMapTagRender is this function's to close, and the image message that uses
  // it has been sent by now.
  HandleCloseSafe(p.material);
  CtlImgTransform transform{};
  CtlImgTransformsRec transforms{0, &transform};
  // Thirteen numbers are a slot followed by three rows of four: row 2, column 3 reads 1 + 8 + 3 =
  // 12, the last one.
  if (p.extraCount == 13) {
    transform.slot = uint32_t(p.extra[0]);
    for (uint32_t r = 0; r < 3; ++r)
      for (uint32_t k = 0; k < 4; ++k) transform.rows[r][k] = p.extra[1 + r * 4 + k];
    transforms.count = 1;
  }
  // Sent even with a count of 0, because a reused child may still have the transform of the layer
  // it showed before.
  FrSendMsg(child, kGmTagImgMsgTransforms, reinterpret_cast<uintptr_t>(&transforms), 0);
  // A pulsing layer starts at the low opacity and waits for the timers; a steady one goes to full
  // opacity in no time, also when its child was pulsing until now.
  if (layer.pulse) FrSetOpacity(child, kGmTagPulseLow);
  else FrFadeTo(child, FR_FADE_FROM_START, 1, 1, 0);
}

// Each axis takes its own maximum, so the result may match no single layer: visible parts of 24 by
// 32 and 20 by 40 give 24 by 40. Without layers it is 0 by 0.
Vec2 GmTagIconMeasure(const GmTagIcon* c) {
  Vec2 size{0, 0};
  for (const GmMapTagLayer& layer : c->layers) {
    const GmMapTagPicture p = GmMapTagRender(c->mission, 4, layer, 1);
    size.x = std::max(size.x, p.cell.x - p.insetL - p.insetR);
    size.y = std::max(size.y, p.cell.y - p.insetT - p.insetB);
  }
  return size;
}

bool GmTagAnyPulse(const std::vector<GmMapTagLayer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const GmMapTagLayer& l) { return l.pulse != 0; });
}

// Patches the children instead of starting over, so unchanged layers are left alone. With A, B, C
// shown and A, D wanted, child 0 is untouched, child 1 is rendered again as D and child 2 is
// destroyed.
void GmTagIconBuild(GmTagIcon* c) {
  const std::vector<GmMapTagLayer> fresh =
      GmMapTagChooseLayers(GmMapTagGatherInputs(c->mission, c->overview, FrIsMouseOver(c->frame) ? 1 : 0));
  // Both are worked out before the loops overwrite the old list, since the timers depend on the
  // change between the two.
  const bool pulsed = GmTagAnyPulse(c->layers), pulses = GmTagAnyPulse(fresh);
  const size_t shared = std::min(fresh.size(), c->layers.size());
  for (size_t i = 0; i < shared; ++i) {
    if (fresh[i] == c->layers[i]) continue;
    const FrId child = GmTagLayerChild(c, i);
    EDASSERTMSG(child, "GmMapCtlLocationTag: a layer child missing");
    GmTagRenderInto(c, child, fresh[i]);
    c->layers[i] = fresh[i];
  }
  for (size_t i = shared; i < fresh.size(); ++i) {
    EDASSERTMSG(!GmTagLayerChild(c, i), "GmMapCtlLocationTag: a layer child present already");
    const FrId child =
        FrCreate(c->frame, GM_MAP_TAG_CHILD_STYLE, GM_MAP_TAG_CHILD_LAYER + int32_t(i), CtlImgProc, 0, nullptr);
    FrSetLayer(child, int32_t(i));
    GmTagRenderInto(c, child, fresh[i]);
    // Here i equals the list's size before the append, so the entry gets the same index as its
    // child.
    c->layers.push_back(fresh[i]);
  }
  // Runs from the end down to the new size: with 5 shown and 3 wanted it destroys 4, then 3.
  for (size_t i = c->layers.size(); i-- > fresh.size();) {
    const FrId child = GmTagLayerChild(c, i);
    EDASSERTMSG(child, "GmMapCtlLocationTag: a layer child missing");
    FrDestroy(child);
  }
  c->layers.resize(fresh.size());
  // Timers are touched when pulsing starts or stops, not on each rebuild, so hovering does not
  // upset a pulse already running.
  if (pulses && !pulsed) {
    FrSetTimer(c->frame, GM_MAP_TAG_TIMER_FADE_DOWN, RandFloat() * kGmTagPulseFirstMax);
  } else if (!pulses && pulsed) {
    FrKillTimer(c->frame, GM_MAP_TAG_TIMER_FADE_DOWN);
    FrKillTimer(c->frame, GM_MAP_TAG_TIMER_FADE_UP);
  }
  const Vec2 size = GmTagIconMeasure(c);
  // The tolerance keeps rounding differences from making the parent measure and place the tag
  // again.
  if (std::fabs(size.x - c->preferred.x) > kGmTagSizeEpsilon || std::fabs(size.y - c->preferred.y) > kGmTagSizeEpsilon) {
    c->preferred = size;
    FrRefreshPlacement(c->frame);
  }
}

// Emptying the list makes the next GmTagIconBuild create and render every layer, even those whose
// records would have compared equal.
void GmTagIconClear(GmTagIcon* c) {
  for (size_t i = c->layers.size(); i-- > 0;)
    if (const FrId child = GmTagLayerChild(c, i)) FrDestroy(child);
  c->layers.clear();
}

// Starts one fade on the pulsing layers, then sets the other timer for that fade's duration; the
// two timers thus keep each other going until GmTagIconBuild kills them.
void GmTagIconPulse(GmTagIcon* c, uint32_t timer) {
  const bool down = timer == GM_MAP_TAG_TIMER_FADE_DOWN;
  for (size_t i = c->layers.size(); i-- > 0;) {
    if (!c->layers[i].pulse) continue;
    if (const FrId child = GmTagLayerChild(c, i))
      FrFadeTo(child, 0, down ? kGmTagPulseLow : kGmTagPulseHigh, down ? kGmTagPulseDownFraction : kGmTagPulseUpFraction,
               down ? kGmTagPulseDownTime : kGmTagPulseUpTime);
  }
  if (down) FrSetTimer(c->frame, GM_MAP_TAG_TIMER_FADE_UP, kGmTagPulseDownTime);
  else FrSetTimer(c->frame, GM_MAP_TAG_TIMER_FADE_DOWN, kGmTagPulseUpTime);
}

void GmTagIconCreate(GmTagIcon* c) {
  EDASSERTMSG(c->mission <= kGmTagMissionMax, "GmMapCtlLocationTag: a mission above 876");
  EDASSERTMSG(GmMapTagIconSets().size() == GM_MAP_TAG_SET_COUNT, "GmMapCtlLocationTag: no icon sets");
  // The travel cursor is chosen once, here; rebuilding the icon does not revisit it.
  if (GmMapLocationStatus(c->mission) & GM_MAP_STATUS_TRAVEL) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(GM_MAP_TAG_TRAVEL_CURSOR, name);
    FrSetCursorImage(c->frame, name, 0, 0);
  }
  GmTagIconBuild(c);
  for (uint32_t e : kGmTagIconEvents) FrListen(c->frame, e);
}

// A missing table or a bit past its end reads as not set. Bit 70 is bit 6 of word 2, so it needs a
// count of at least 3.
bool GmTagQuestBitSet(uint32_t bit) {
  const ChCliBits bits = ChCliGetTable81();
  return bits.words && bit / 32 < bits.count && (bits.words[bit / 32] >> (bit % 32) & 1);
}

uint32_t GmTagIconMsg(GmTagIcon* c, const FrMsgRec* msg, uintptr_t p1) {
  switch (msg->message) {
    case FR_MSG_HIT_CLIENT: {
      const auto* hit = reinterpret_cast<const FrHitRec*>(p1);
      if (!hit || !hit->code) break;
      const GmMapMission rec = GmMapMissionOf(c->mission);
      // A near-only location takes no hits, and in the overview just ports and redirecting
      // locations do.
      const bool refused = GmMissionDisplayType(c->mission) == kGmTagTypeNearOnly ||
                           (c->overview && !(rec.flags() & (kGmTagFlagRedirect | kGmTagFlagPort)));
      if (refused) {
        *hit->code = 0;
        return 1;
      }
      break;
    }
    case FR_MSG_MOUSE_DOWN: {
      const auto* m = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (m && m->value == 0)
        FrNotifyParent(c->frame, m->doubleClick ? GM_MAP_TAG_NOTIFY_DOUBLE : GM_MAP_TAG_NOTIFY_CLICK, c->mission, 0);
      break;
    }
    case FR_MSG_HOVER:
      // GmTagIconBuild asks the frame itself whether the mouse is over it, so the message's
      // parameters are not needed.
      GmTagIconBuild(c);
      break;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      if (!size) break;
      const Vec2 centre{size[0] / 2, size[1] / 2};
      for (size_t i = 0; i < c->layers.size(); ++i) {
        const FrId child = GmTagLayerChild(c, i);
        if (!child) continue;
        const GmMapTagPicture p = GmMapTagRender(c->mission, 4, c->layers[i], 1);
        // The anchor counts from the cell's top-left corner; frames grow upward.
        FrSetRect(child, Vec2{centre.x - p.anchor.x, centre.y + p.anchor.y - p.cell.y}, p.cell);
      }
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // GmTagIconBuild has measured already, so this costs nothing however often it is asked.
      if (rec && rec->answer) *rec->answer = c->preferred;
      return 1;
    }
    case FR_MSG_TIMER: {
      const auto* timer = reinterpret_cast<const FrTimerRec*>(p1);
      if (timer && (timer->id == GM_MAP_TAG_TIMER_FADE_DOWN || timer->id == GM_MAP_TAG_TIMER_FADE_UP))
        GmTagIconPulse(c, timer->id);
      break;
    }
    case GM_MAP_TAG_MSG_MISSION:
      EDASSERTMSG(p1, "GmMapCtlLocationTag: no out word for the mission");
      *reinterpret_cast<uint32_t*>(p1) = c->mission;
      return 1;
    case GM_MAP_TAG_MSG_OVERVIEW:
      if (c->overview != p1) {
        c->overview = uint32_t(p1);
        GmTagIconBuild(c);
        // GmTagIconBuild refreshes the placement just when the size changes, but new layers get
        // their rects in FR_MSG_SIZE_CHANGED, so a layout is requested whatever the size.
        FrRequestLayout(c->frame);
      }
      return 1;
    case kGmTagEvtGuildList:
      if (GmMapMissionOf(c->mission).word10() != 0) {
        // A plain rebuild would skip layers with equal records; clearing first has the pictures
        // rendered again.
        GmTagIconClear(c);
        GmTagIconBuild(c);
      }
      break;
    case kGmTagEvtPartyReady:
      GmTagIconBuild(c);
      break;
    case kGmTagEvtQuestRemoved: {
      const auto* quest = reinterpret_cast<const uint32_t*>(p1);
      // Rebuilds when the event's quest is this location's word 14 and its bit is still set in the
      // table.
      if (quest && *quest == GmMapMissionOf(c->mission).word14() && GmTagQuestBitSet(*quest)) GmTagIconBuild(c);
      break;
    }
    case kGmTagEvtTagsA:
    case kGmTagEvtTagsB:
      // These events concern the current map, so icons of other locations ignore them.
      if (MsCliGetMapId() == c->mission) GmTagIconBuild(c);
      break;
    default:
      break;
  }
  return 0;
}

template <typename T>
T* GmTagObjectOf(const FrMsgRec* msg) {
  // Null both when the frame has no slot and when the slot is empty, before attach or after
  // detach.
  return msg->userData ? reinterpret_cast<T*>(*msg->userData) : nullptr;
}

// The slot must exist and be empty. The object is built by placement new in memory from MemAlloc,
// so GmTagDetach has to run the destructor and MemFree in place of delete.
template <typename T>
T* GmTagAttach(const FrMsgRec* msg, uintptr_t p1, const char* what) {
  EDASSERTMSG(msg->userData, what);
  EDASSERTMSG(!*msg->userData, what);
  T* object = new (MemAlloc(sizeof(T), 0, "GmMapCtlLocationTag", __LINE__)) T();
  *msg->userData = reinterpret_cast<uintptr_t>(object);
  object->frame = msg->frameId;
  object->mission = uint32_t(CtlCreationDatum(p1));
  return object;
}

// Zeroing the slot makes later messages find no object and a second call do nothing. The
// destructor also releases the icon's layer list.
template <typename T>
void GmTagDetach(const FrMsgRec* msg) {
  T* object = GmTagObjectOf<T>(msg);
  if (!object) return;
  object->~T();
  MemFree(object);
  *msg->userData = 0;
}

}  // namespace

uint32_t GmMapLocationTagFrameProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      GmTagFrameCreate(GmTagAttach<GmTagFrame>(msg, p1, "GmMapCtlLocationTag: a second tag object"));
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_DETACH:
      GmTagDetach<GmTagFrame>(msg);
      return FrCallNextProc(msg, p1, p2);
    default:
      break;
  }
  GmTagFrame* t = GmTagObjectOf<GmTagFrame>(msg);
  if (!t || msg->message == FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  // The next procedure runs first here, so the size written afterwards is the one that stands.
  // Other messages are handled here first, and a nonzero answer wins over the next procedure's.
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    FrCallNextProc(msg, p1, p2);
    return GmTagFrameMsg(t, msg, p1, p2);
  }
  const uint32_t answer = GmTagFrameMsg(t, msg, p1, p2);
  const uint32_t next = FrCallNextProc(msg, p1, p2);
  return answer ? answer : next;
}

uint32_t GmMapLocationTagProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    // The sets are shared by all icons of the class: built at its first use, dropped when the last
    // icon is gone. GmTagIconCreate asserts that they are there.
    case FR_MSG_CLASS_FIRST_USE:
      GmMapTagIconSetsBuild();
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_CLASS_LAST_GONE:
      GmMapTagIconSetsDestroy();
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_ATTACH: {
      GmTagIcon* c = GmTagAttach<GmTagIcon>(msg, p1, "GmMapCtlLocationTag: a second icon object");
      s_gmTagIcons.push_back(c);
      GmTagIconCreate(c);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_DETACH:
      // Unlisted before the object is freed, or GmMapTagIconLayers would read a dangling pointer.
      if (GmTagIcon* c = GmTagObjectOf<GmTagIcon>(msg))
        s_gmTagIcons.erase(std::remove(s_gmTagIcons.begin(), s_gmTagIcons.end(), c), s_gmTagIcons.end());
      GmTagDetach<GmTagIcon>(msg);
      return FrCallNextProc(msg, p1, p2);
    default:
      break;
  }
  GmTagIcon* c = GmTagObjectOf<GmTagIcon>(msg);
  if (!c || msg->message == FR_MSG_CLASS_QUERY) return FrCallNextProc(msg, p1, p2);
  if (msg->message == FR_MSG_PREFERRED_SIZE) {
    FrCallNextProc(msg, p1, p2);
    return GmTagIconMsg(c, msg, p1);
  }
  const uint32_t answer = GmTagIconMsg(c, msg, p1);
  // A refused hit stops here, so the next procedure cannot change the hit code that was just set
  // to 0.
  if (msg->message == FR_MSG_HIT_CLIENT && answer) return 0;
  const uint32_t next = FrCallNextProc(msg, p1, p2);
  return answer ? answer : next;
}

// Returns a pointer into the live icon, not a copy: a rebuild changes the list behind it and a
// detach ends it. Null if the frame is not a live icon.
const std::vector<GmMapTagLayer>* GmMapTagIconLayers(FrId icon) {
  for (const GmTagIcon* c : s_gmTagIcons)
    if (c->frame == icon) return &c->layers;
  return nullptr;
}
