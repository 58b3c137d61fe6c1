// The agent status dots: a row of small pictures for four state flags of a
// character and its three-valued marker, right to left from the frame's
// right edge, following the agent view's two change events.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Hud/GmAgentStatusApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kGmDotKindCharacter = 219;
// The union of the four flags in kGmDotFlags: 0x8000 + 0x800 + 0x80 + 0x2 = 0x8882. A flag added
// there must be added here too, or its changes are ignored.
constexpr uint32_t kGmDotChangedMask = 0x8882;
constexpr uint32_t kGmDotCellMsg = 72;
constexpr float kGmDotEdge = 16;
constexpr uint32_t kGmDotMarkers = 3;

// Children 1-4: the state flag each shows (its cell is the child id - 1);
// child 0 the marker.
constexpr int32_t kGmDotMarkerChild = 0;
// Indexed by child id, so entry 0 only fills the marker's place.
constexpr uint32_t kGmDotFlags[5] = {0, 0x80, 0x2, 0x800, 0x8000};

// Shared by all instances of the control and filled through OnClass, not by an instance.
HFrameImageList g_gmDotStates = nullptr, g_gmDotMarkers = nullptr;
constexpr FrImgListFile kGmDotStateFile = {PixelFormat(2), 7, 18, 16, 16, 32, 32, GM_STATUS_DOT_STATE_FILE, 4};
constexpr FrImgListFile kGmDotMarkerFile = {PixelFormat(15), 7, 18, 16, 16, 32, 32, GM_STATUS_DOT_MARKER_FILE, 3};

class GmAgentStatusDotObj : public UiCtlInstance {
 public:
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_FIRST_USE) {
      EDASSERTMSG(!g_gmDotStates && !g_gmDotMarkers, "GmAgentStatusDot.cpp: a shared list loaded twice");
    }
    FrImgListForClass(msg, &g_gmDotStates, kGmDotStateFile);
    FrImgListForClass(msg, &g_gmDotMarkers, kGmDotMarkerFile);
    return FrCallNextProc(msg, p1, p2);
  }

  void OnAttach(uintptr_t p) override {
    FrSetMouseMask(frameId, 0, ~0u);
    // The dots must exist before SetAgent below, which finds them by id to show or hide them.
    for (int32_t id = 1; id <= 4; ++id) Make(id, g_gmDotStates, uint32_t(id - 1));
    // Without the marker list there is no child 0; Marker then returns early, and the loops over
    // the children skip it.
    if (g_gmDotMarkers) Make(kGmDotMarkerChild, g_gmDotMarkers, 0);
    if (const auto* rec = reinterpret_cast<const uint32_t*>(CtlCreationDatum(p)); rec && *rec) SetAgent(*rec);
    FrListen(frameId, GameEvtAvStateFlags::kNumber);
    FrListen(frameId, GameEvtAvDisplayState::kNumber);
  }

  // Hidden dots take no room, so the visible ones close up against the right edge in id order. In
  // a 100 by 20 frame the edge is 16 and y is 2: the first visible dot lands at x 84, the next at
  // 68.
  void OnLayout(uintptr_t p) override {
    const auto* size = reinterpret_cast<const float*>(p);
    const float edge = std::min(size[1], kGmDotEdge);
    float x = size[0];
    const float y = (size[1] - edge) / 2;
    for (int32_t id = 0; id <= 4; ++id) {
      const FrId dot = FrGetChild(frameId, id);
      if (!dot || !FrIsVisible(dot)) continue;
      x -= edge;
      FrSetRect(dot, Vec2{x, y}, Vec2{edge, edge});
    }
  }

  // Uses the same edge and visibility test as OnLayout, so the row fits exactly: three visible
  // dots with 20 units of height ask for 48 by 16.
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const float edge = std::min(rec->availHeight, kGmDotEdge);
    uint32_t shown = 0;
    for (int32_t id = 0; id <= 4; ++id)
      if (const FrId dot = FrGetChild(frameId, id); dot && FrIsVisible(dot)) ++shown;
    *rec->answer = Vec2{float(shown) * edge, edge};
  }

  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == GM_STATUS_DOT_MSG_AGENT) {
      SetAgent(uint32_t(p));
    } else if (message == GameEvtAvStateFlags::kNumber) {
      const auto* rec = GameEvtRecordOf<GameEvtAvStateFlags>(p);
      // Flags sets all four dots from the value it gets, so it is passed the record's flags and
      // not the changed bits.
      if (rec && agent_ && rec->agent == agent_ && (rec->changed & kGmDotChangedMask)) Flags(rec->flags);
    } else if (message == GameEvtAvDisplayState::kNumber) {
      // Another agent's marker leaves this one as it is.
      const auto* rec = GameEvtRecordOf<GameEvtAvDisplayState>(p);
      if (rec && agent_ && rec->agent == agent_) Marker(rec->value);
    }
    return 0;
  }

 private:
  // The dot starts hidden; Flags or Marker shows it later.
  void Make(int32_t id, HFrameImageList list, uint32_t cell) {
    CtlPairRec rec{reinterpret_cast<uintptr_t>(list), cell};
    const FrId dot = FrCreate(frameId, 0, id, CtlImageListProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
    FrShow(dot, 0);
  }

  // Reads the current state at once, as the events only report later changes. Zero, an agent
  // without the viewed flag or one of another kind clears the whole row.
  void SetAgent(uint32_t agent) {
    agent_ = agent;
    const bool character = agent && AvViewedAgentFlag(agent) && AvGetAgentKind(agent) == kGmDotKindCharacter;
    Flags(character ? AvGetCharState(agent) : 0);
    Marker(character ? AvGetCharDisplayState(agent) : 0);
  }

  void Flags(uint32_t flags) {
    for (int32_t id : {2, 1, 3, 4})
      if (const FrId dot = FrGetChild(frameId, id)) FrShow(dot, (flags & kGmDotFlags[id]) != 0);
    Changed();
  }

  // A marker the list has no picture for (server data above 3) hides the dot.
  void Marker(uint32_t value) {
    const FrId dot = FrGetChild(frameId, kGmDotMarkerChild);
    if (!dot) return;
    // Values count from 1 and cells from 0: value 3 shows cell 2, while 0 and 4 hide the dot.
    const bool shown = value >= 1 && value <= kGmDotMarkers;
    FrShow(dot, shown);
    if (shown) FrSendMsg(dot, kGmDotCellMsg, value - 1, 0);
    Changed();
  }

  // Both the preferred width and the positions depend on which dots are visible, so Flags and
  // Marker end here.
  void Changed() {
    FrRefreshPlacement(frameId);
    FrRequestLayout(frameId);
  }

  // 0 means no agent, and the event branches in OnControl then ignore every record.
  uint32_t agent_ = 0;
};

}  // namespace

uint32_t GmAgentStatusDotProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<GmAgentStatusDotObj>(msg, p1, p2);
}
