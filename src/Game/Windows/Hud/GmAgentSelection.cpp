// The HUD's target frame: the chosen target's health bar on a background
// tinted with its colour, and a button that clears the choice.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

// Keeps the HUD's target frame in step with the agent view. Attaching creates the status,
// background and clear button children, and GmTgRefresh fills them in then and again on each
// target event; no target is remembered here, so a refresh asks the agent view anew. A click on
// the button only sets the target to 0, and the display changes when the target event arrives.
// GmTargetTint works out the background's colour, and the button's procedure paints from one image
// list shared by its class.
constexpr uint32_t kGmTgStatusStyle = GM_STATUS_STYLE_HEALTH | 0x100;
constexpr uint32_t kGmTgBackgroundStyle = 0x80;
constexpr uint32_t kGmTgButtonStyle = 0x100;
constexpr uint32_t kGmTgCharacterView = 219;
constexpr uint32_t kGmTgMapNoTint = 0x20000;
constexpr uint32_t kGmTgStanceTinted = 3;
constexpr uint32_t kGmTgTintAlpha = 128;
constexpr float kGmTgFadeFrom = 0.6f, kGmTgFadeSeconds = 0.25f;
constexpr float kGmTgShare = 0.2f;
constexpr uint32_t kGmTgPlaceButton = FR_PLACE_USE_X | FR_PLACE_MAX_X | FR_PLACE_CENTRE;  // 138
constexpr uint32_t kGmTgPlaceStatus = FR_PLACE_FILL_X | FR_PLACE_FILL_Y;                   // 96

// The clear button's art: cells 0 idle, 1 hovered, 2 pressed.
constexpr uint32_t kGmTgButtonArtFile = 293019;
constexpr uint32_t kGmTgCellIdle = 0, kGmTgCellHover = 1, kGmTgCellPressed = 2;
constexpr uint32_t kGmTgBtnHeld = 73;
constexpr float kGmTgButtonSide = 16;
HFrameImageList g_gmTgButtonArt = nullptr;

FrId GmTgChild(FrId frame, int32_t id) { return FrGetChild(frame, id); }

// The children show only while both the target and the chosen target are non-zero. The status
// child is told the target even when it is 0, so that it lets go of the old agent.
void GmTgRefresh(FrId frame) {
  const uint32_t target = AvGetTarget(), chosen = AvGetChosenTarget();
  const FrId status = GmTgChild(frame, GM_TARGET_CHILD_STATUS);
  const FrId background = GmTgChild(frame, GM_TARGET_CHILD_BACKGROUND);
  const FrId button = GmTgChild(frame, GM_TARGET_CHILD_CLEAR);
  if (status) FrSendMsg(status, GM_STATUS_MSG_CHARACTER, target, 0);
  const bool shown = target && chosen;
  if (shown && status) {
    // Asked before the FrShow below, while visibility still tells the old state: a change from one
    // target to another fades from 0.6 to 1 over 0.25 seconds, and a frame that was hidden gets
    // full opacity at once.
    if (FrIsVisible(status))
      FrFadeTo(status, 0, kGmTgFadeFrom, 1, kGmTgFadeSeconds);
    else
      FrFadeTo(status, 0, 1, 1, 0);
  }
  if (shown && background) FrSendMsg(background, UI_CTL_MSG_SET_TINT, GmTargetTint(target), 0);
  for (FrId child : {status, background, button})
    if (child) FrShow(child, shown);
}

// Leaves a border of 7 at both x ends and 9 at both y ends, so 200 by 40 becomes 186 by 22. The
// button is placed first because the status bar fills whatever is left of the same rectangle.
void GmTgLayout(FrId frame, float w, float h) {
  FrRect rect{0, 0, w, h};
  FrInsetRect(FR_PLACE_MIN_X | FR_PLACE_MAX_X, &rect, 7);
  FrInsetRect(FR_PLACE_MIN_Y | FR_PLACE_MAX_Y, &rect, 9);
  if (const FrId button = GmTgChild(frame, GM_TARGET_CHILD_CLEAR)) FrPlaceInRect(button, kGmTgPlaceButton, &rect, nullptr);
  if (const FrId status = GmTgChild(frame, GM_TARGET_CHILD_STATUS)) FrPlaceInRect(status, kGmTgPlaceStatus, &rect, nullptr);
}

const bool s_gmTargetFilled = [] {
  GmWindowsTable filled{};
  filled.GmTargetProc = GmTargetProcOwn;
  GmWindowsFill(filled);
  return true;
}();

}  // namespace

// Answers 0, meaning no tint, unless the agent is a viewed character outside instance type 0. On a
// map with the no-tint flag only stance 3 still gets a colour.
uint32_t GmTargetTint(uint32_t agent) {
  GmAgentStatusPeers& peers = GmAgentStatusPeersGet();
  if (!agent || peers.InstanceType() == 0 || !AvViewedAgentFlag(agent)) return 0;
  if (AvGetAgentKind(agent) != kGmTgCharacterView) return 0;
  if ((peers.MapFlags() & kGmTgMapNoTint) && AvGetCharStance(agent) != kGmTgStanceTinted) return 0;
  if (ConstIsNonStanceCode(peers.TypeTag(agent))) return 0;
  uint32_t colour = 0;
  AvGetAgentColor(&colour, agent, 0);
  // The colour's own alpha is replaced by 128: 0xFF3366CC becomes 0x803366CC.
  return (colour & 0x00FFFFFFu) | (kGmTgTintAlpha << 24);
}

uint32_t GmTargetProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_ATTACH: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      FrSetMouseMask(frame, 0, ~0u);
      FrCreate(frame, kGmTgStatusStyle, GM_TARGET_CHILD_STATUS, GmAgentStatusProc, 0, nullptr);
      if (const FrId background = FrCreate(frame, kGmTgBackgroundStyle, GM_TARGET_CHILD_BACKGROUND, UiCtlTipProc, 0, nullptr))
        FrSetLayer(background, -1);
      if (const FrId button = FrCreate(frame, kGmTgButtonStyle, GM_TARGET_CHILD_CLEAR, GmClearTargetButtonProc, 0, nullptr))
        FrSetLayer(button, 1);
      // The event reports only later changes, so a target that already exists has to be picked up
      // here.
      GmTgRefresh(frame);
      FrListen(frame, GameEvtAvTargets::kNumber);
      return answer;
    }
    case FR_MSG_MARGINS: {
      auto* margins = reinterpret_cast<float*>(p2);
      EDASSERTMSG(margins, "GmTargetProc: margins without their record");
      margins[0] = 0, margins[1] = 1, margins[2] = 0, margins[3] = 2;
      return 0;
    }
    case FR_MSG_CHILD_NOTIFY: {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->childId == GM_TARGET_CHILD_CLEAR && rec->code == CTL_NOTIFY_BTN_CLICKED) AvTargetSet(0);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      GmTgLayout(frame, size[0], size[1]);
      return FrCallNextProc(msg, p1, p2);
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // The height is a fifth of the width, up to what is available: 200 by 100 gives 40, 200 by
      // 30 gives 30.
      const float w = rec->availWidth, h = rec->availHeight;
      *rec->answer = Vec2{w, std::min(kGmTgShare * w, h)};
      return 0;
    }
    case GameEvtAvTargets::kNumber: GmTgRefresh(frame); return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}

// The button draws its own cells, so the kit's look, margins and size
// below it are not asked.
uint32_t GmClearTargetButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY: CtlClassSetBase(p1, CtlBtnProc); return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      // Both class messages go through the one call, which works on the global list, so no single
      // button owns the art.
      FrImgListForClass(msg, &g_gmTgButtonArt, {PixelFormat(0), 7, 18, 16, 16, 64, 16, kGmTgButtonArtFile, 3});
      return FrCallNextProc(msg, p1, p2);
    case FR_MSG_PAINT_LAYERS: {
      const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
      if (!g_gmTgButtonArt || !(rec->mask & 1)) return 0;
      // The button kit below answers through the pointer; starting at 0 means no answer counts as
      // not held. Held wins over hovered.
      uint32_t held = 0;
      FrSendMsg(frame, kGmTgBtnHeld, 0, reinterpret_cast<uintptr_t>(&held));
      const uint32_t cell = held ? kGmTgCellPressed : FrIsMouseOver(frame) ? kGmTgCellHover : kGmTgCellIdle;
      FrAddImageListCell(frame, &rec->client, g_gmTgButtonArt, cell, 0, nullptr);
      return 0;
    }
    case FR_MSG_MARGINS: {
      auto* margins = reinterpret_cast<float*>(p2);
      EDASSERTMSG(margins, "GmClearTargetButton: margins without their record");
      margins[0] = margins[1] = margins[2] = margins[3] = 0;
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE:
      *reinterpret_cast<const FrPreferredSizeRec*>(p1)->answer = Vec2{kGmTgButtonSide, kGmTgButtonSide};
      return 0;
    default: return FrCallNextProc(msg, p1, p2);
  }
}
