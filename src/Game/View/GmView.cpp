// The game view frame: its state, its creation and teardown, and the per-frame
// update and draw of the world under the game camera.
#include "Archive/DnApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/RandomApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Camera/GmCamStateApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/UiIconApi.h"
#include "Ui/UiNeighbourApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Steps and draws the game world from one frame procedure, with a file-wide state record and two
// model lists carried between messages. Creation resets the record, builds the HUD and listens for
// the engine's broadcasts; after that the tick advances the world, draw-begin moves the camera and
// laid-out renders. Post-processing is a separate message and works on the lists and fog the last
// render left. Most world calls go through a table of functions that a test can replace.
constexpr Vec3 kGmViewUp{0.0f, 0.0f, -1.0f};
constexpr float kGmViewFarPlane = 48000.0f;
// A frustum corner farther out than this on any axis marks the camera as unusable in
// GmViewSetCamera.
constexpr float kGmViewFrustumLimit = 1000000.0f;
constexpr uint32_t kGmViewModelListStep = 64;
constexpr uint32_t kGmViewTradePromptBackMs = 60000;
constexpr uint32_t kGmViewFlushDefaultMs = 16;
constexpr uint32_t kGmViewSoundLeave = 265626;
constexpr uint32_t kGmViewSoundLeaveFlags = 65;
constexpr uint32_t kGmViewCursorCharacter = 9077;
constexpr uint32_t kGmViewCursorOther = 9075;
constexpr uint32_t kGmViewKindCharacter = 219;
constexpr uint32_t kGmViewStanceCursor = 3;
constexpr uint32_t kGmViewMapFlagReflect = 0x20000;
// Map numbers above this are not looked up; GmViewMission gives null for them.
constexpr uint32_t kGmViewMissionLastMap = 876;
constexpr uint32_t kGmViewMissionWordKind = 3, kGmViewMissionWordGuild = 10;
constexpr uint32_t kGmViewMissionKindGuildTitle = 4, kGmViewMissionKindNoGuide = 14;
constexpr uint32_t kGmViewChannelNotice = 10;
constexpr uint32_t kGmViewMouseMask = 47;
constexpr float kGmViewScoreWidthShare = 0.4f;
constexpr float kGmViewScoreBand = 95.0f, kGmViewScoreBandHigh = 195.0f;
// Preferences the view reads.
constexpr uint32_t kGmViewPrefTargetMode = 57, kGmViewPrefTargetNear = 58, kGmViewPrefClickTargets = 21, kGmViewPrefInvertY = 22;
constexpr uint32_t kGmViewPrefGroundMove = 23, kGmViewPrefObserverCamera = 24, kGmViewPrefDoubleTap = 66;
constexpr uint32_t kGmViewPrefNamesOne = 89, kGmViewPrefNamesTwo = 90;
// Camera requests the view raises at creation.
constexpr uint32_t kGmViewCamObserve = 7, kGmViewCamObserveAuto = 8, kGmViewCamOutpost = 9;

// frame is 0 while no view exists; GmViewResetState sets it and GmViewDestroy clears it.
GmViewState s_gmView{};
// Null selects the real world functions.
const GmViewWorld* s_gmViewWorld = nullptr;
// Drawn every frame: emptied, never freed.
Array<HandleRec*> s_gmViewListA(kGmViewModelListStep);
Array<HandleRec*> s_gmViewListB(kGmViewModelListStep);

const ConstMissionRec* GmViewMission(uint32_t map) {
  return map <= kGmViewMissionLastMap ? ConstGetMission(map) : nullptr;
}
// A missing mission reads as 0, so callers need no null test of their own.
uint32_t GmViewMissionWord(const ConstMissionRec* mission, uint32_t word) { return mission ? mission->words[word] : 0; }

// Equal eye and target mean that there is no view yet, as in a freshly reset record. A look-at
// matrix needs a direction, and two equal points give none.
bool GmViewEyeDiffers() {
  const GmViewState& s = s_gmView;
  return s.eye.x != s.target.x || s.eye.y != s.target.y || s.eye.z != s.target.z;
}

}  // namespace

GmViewState& GmViewMutableState() { return s_gmView; }
const ConstMissionRec* GmViewMissionOf(uint32_t map) { return GmViewMission(map); }
const GmViewState& GmViewGetState() { return s_gmView; }
FrId GmViewGetFrame() { return s_gmView.frame; }
const GmViewWorld& GmViewCalls() { return s_gmViewWorld ? *s_gmViewWorld : GmViewWorldReal(); }
// Only the pointer is kept, so the table must live for as long as it is set. Null brings the real
// functions back.
void GmViewTestSetWorld(const GmViewWorld* world) { s_gmViewWorld = world; }
int GmViewObserving() { return MsCliTestMissionFlag4() ? 1 : 0; }

// Replaces the whole state record without creating a frame or any of the HUD.
void GmViewTestAdopt(FrId frame, const Vec3& eye, const Vec3& target, float fov) {
  s_gmView = GmViewState{};
  s_gmView.frame = frame;
  s_gmView.eye = eye, s_gmView.target = target, s_gmView.fov = fov;
}

void GmViewTestSetCursor(Vec2 point, uint32_t flags) {
  constexpr uint32_t kCursorFlags =
      GM_VIEW_CURSOR_MOVED | GM_VIEW_LABEL_HOVER | GM_VIEW_CURSOR_OVER_VIEW | GM_VIEW_DROP_PICKING;
  s_gmView.cursorPoint = point;
  // Only the four cursor flags are replaced; the other view flags keep their values.
  s_gmView.flags = (s_gmView.flags & ~kCursorFlags) | (flags & kCursorFlags);
}

// ---- The frame procedure ----------------------------------------------------------------------

uint32_t GmViewProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId view = msg->frameId;
  // Every handler works with the current view.
  if (s_gmView.frame && view == s_gmView.frame && GmViewEyeDiffers())
    GmViewSetCamera(view, s_gmView.eye, s_gmView.target, s_gmView.fov);
  // No branch passes the message on to a next procedure: the answer is 0, or for mouse messages
  // whatever GmViewOnMouse returns.
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      // The view draws the world itself at message 49.
      *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= FR_STYLE_CLIP;
      return 0;
    case FR_MSG_ATTACH:
      // The mission-connect flags the Game frame created the view with.
      GmViewCreate(view, uint32_t(*reinterpret_cast<const uintptr_t*>(p1)));
      return 0;
    case FR_MSG_DETACH:
      GmViewDestroy(view);
      return 0;
    case 16: {
      // Mouse movement while captured: the rotation, then the steering vector.
      if (!p1) return 0;
      // The record is read as floats: indices 3 and 4 turn the camera and 1 and 2 steer; index 0
      // is not used here.
      const float* words = reinterpret_cast<const float*>(p1);
      GmCamSetRotationVelocity(words[3], words[4]);
      GmWalkSetSteer(Vec2{words[1], words[2]});
      return 0;
    }
    case FR_MSG_KEY_DOWN:
      GmViewActionCommand(view, p1);
      return 0;
    case FR_MSG_KEY_UP:
      GmViewActionRelease(view, p1);
      return 0;
    case FR_MSG_MOUSE_DOWN:
    case FR_MSG_DROP:
    case FR_MSG_DRAG_OVER:
    case FR_MSG_MOUSE_MOVE:
    case FR_MSG_MOUSE_CAPTURED_MOVE:
    case FR_MSG_MOUSE_UP:
    case FR_MSG_MOUSE_WHEEL:
      return GmViewOnMouse(view, msg->message, p1, p2);
    case FR_MSG_CHILD_NOTIFY:
      GmViewOnChildNotify(view, reinterpret_cast<const FrNotifyRec*>(p1));
      return 0;
    case FR_MSG_CUSTOM_RENDER:
      GmViewPostProcess(view);
      return 0;
    case FR_MSG_SIZE_CHANGED: {
      const float* sized = reinterpret_cast<const float*>(p1);
      GmViewOnSize(view, Vec2{sized[0], sized[1]});
      return 0;
    }
    case FR_MSG_TIMER:
      GmViewOnTimer(view, reinterpret_cast<const FrTimerRec*>(p1)->id);
      return 0;
    case FR_BCAST_DRAW_BEGIN: {
      const auto* rec = reinterpret_cast<const FrDrawBeginRec*>(p1);
      // The cast drops const because GmViewFrameUpdate writes two words into the timing record.
      GmViewFrameUpdate(view, rec->smoothed, static_cast<uint32_t*>(const_cast<void*>(rec->timing)));
      return 0;
    }
    case FR_BCAST_TICK: {
      const auto* rec = reinterpret_cast<const FrTickRec*>(p1);
      GmViewSimulate(view, rec->smoothed, rec->raw);
      return 0;
    }
    case FR_BCAST_KEY_MAP:
      GmViewRefreshWindowTitles(view);
      return 0;
    case FR_BCAST_LAID_OUT:
      GmViewRender(view, *reinterpret_cast<const float*>(p1));
      return 0;
    default:
      // Game events are the numbers from 0x10000000 up to but not including 0x20000000. Any other
      // unhandled message is answered with 0 and otherwise ignored.
      if (msg->message >= 0x10000000 && msg->message < 0x20000000) GmViewOnGameEvent(view, msg->message, p1, p2);
      return 0;
  }
}

// The shell reaches the view through its slot.
static const bool s_gmViewFilled = (UiNeighbourFill({.gmViewProc = GmViewProcOwn}), true);

// ---- Creation --------------------------------------------------------------------------------------

void GmViewResetState(FrId view) {
  // GmViewCreate stores these flags just before the reset, and the next line wipes the whole
  // record, so they are carried across by hand.
  const uint32_t connectFlags = s_gmView.connectFlags;
  s_gmView = GmViewState{};
  s_gmView.frame = view;
  s_gmView.connectFlags = connectFlags;
  // GmViewSetCamera asserts on a field of view of 0, so the fresh record is given one here.
  s_gmView.fov = GmCamGetFovSetting();
  // Places the last prompt a minute in the past: with the clock at 100000 ms the stamp is 40000.
  s_gmView.lastTradePromptMs = TimeGetMs() - kGmViewTradePromptBackMs;
  AvSetAutoTargetMode(PrGetBool(kGmViewPrefTargetMode) != 0);
  AvSetAutoTargetNear(PrGetBool(kGmViewPrefTargetNear) != 0);
  GmViewRefreshNameFlags2();
  if (!FrAreTransparentFramesShown()) AvHideAll();
  UiIconCreateImageList();
  AtInitialize();
  const int observing = GmViewObserving();
  // The camera is reset first, then told whom to follow: following before
  // the reset would leave it without a controller.
  GmCamReset();
  GmCamSetFollowed(AvGetFocusAgent());
  // Reset first: the reset forgets the player too.
  GmWalkReset();
  if (!observing) GmWalkSetPlayer(MsCliGetPlayerNumber());
  const uint32_t observerCamera = PrGetBool(kGmViewPrefObserverCamera);
  GmCamSetRequest(kGmViewCamObserve, uint32_t(observing));
  // Needs both observing and the preference. Observing with the preference off clears this request
  // and sends ChCliSendMsg37 further down instead.
  GmCamSetRequest(kGmViewCamObserveAuto, uint32_t(observing && observerCamera));
  GmCamSetRequest(kGmViewCamOutpost, MsCliGetInstanceType() == 0 ? 1 : 0);
  if (observing && !observerCamera) ChCliSendMsg37(0);
  GmCamSetInvertY(PrGetBool(kGmViewPrefInvertY));
  GmCtlSkListCollectOwners();
  GmWalkEnableDoubleTap(PrGetBool(kGmViewPrefDoubleTap));
  // The flag is the reverse of the preference, as is the next one. The wipe above left all flags
  // clear, so bits only ever need setting here.
  if (!PrGetBool(kGmViewPrefGroundMove)) s_gmView.flags |= GM_VIEW_NO_GROUND_MOVE;
  if (!PrGetBool(kGmViewPrefClickTargets)) s_gmView.flags |= GM_VIEW_CLICK_TARGETS_ONCE;
  if (MsCliGetInstanceType() == 1 && (MsCliGetMapFlags() & kGmViewMapFlagReflect))
    s_gmView.flags |= GM_VIEW_REFLECT_MODELS;
}

void GmViewCreate(FrId view, uint32_t connectFlags) {
  const uint32_t map = MsCliGetMapId();
  const uint32_t instanceType = MsCliGetInstanceType();
  const ConstMissionRec* mission = GmViewMission(map);
  FrSetTransparent(view, 0);
  s_gmView.connectFlags = connectFlags;
  // Has to run before any flag is set below, because it clears them all.
  GmViewResetState(view);
  GmViewCreatePartyMarkers(view);
  GmViewCreateHud(view);
  GmViewReopenWindows(view);
  FrApplyForm(view, u"GmView");
  GmViewApplyHudPlacements(view);
  GmViewRegisterHotkeys(view);
  GmViewListenEvents(view);
  for (uint32_t broadcast : {FR_BCAST_TICK, FR_BCAST_DRAW_BEGIN, FR_BCAST_LAID_OUT, FR_BCAST_KEY_MAP})
    FrListen(view, broadcast);
  FrSetMouseMask(view, kGmViewMouseMask, 0);
  // Either condition is enough to hold the title back. A map without a mission reads 0 for both
  // words and leaves the flag clear.
  if (GmViewMissionWord(mission, kGmViewMissionWordKind) == kGmViewMissionKindGuildTitle ||
      GmViewMissionWord(mission, kGmViewMissionWordGuild) != 0)
    s_gmView.flags |= GM_VIEW_TITLE_AFTER_GUILD;
  uint32_t cinematicStyle = 0x80;
  // With bit 0 set the view starts with the HUD hidden and the map title held back, and the
  // cinematic child gets the extra style bit 0x1000. The match overview is then not made here.
  if (connectFlags & 1) {
    s_gmView.flags |= GM_VIEW_NO_LOADING_FRAME | GM_VIEW_TITLE_AFTER_CINEMATIC;
    GmViewSetHudHidden(view, 1, 0);
    cinematicStyle = 0x1080;
  } else {
    s_gmView.flags &= ~GM_VIEW_TITLE_AFTER_CINEMATIC;
    if (!(s_gmView.flags & GM_VIEW_OVERVIEW_MADE)) {
      s_gmView.flags |= GM_VIEW_OVERVIEW_MADE;
      FrCreate(view, 0, int32_t(GM_CHILD_MATCH_OVERVIEW), GmMatchOverviewProc, 0, nullptr);
    }
  }
  // The two name flags are set before GmViewRefreshNameFlags is called, so that call comes after a
  // complete set.
  if (PrGetBool(kGmViewPrefNamesOne)) s_gmView.flags |= GM_VIEW_NAMES_ONE;
  if (PrGetBool(kGmViewPrefNamesTwo)) s_gmView.flags |= GM_VIEW_NAMES_TWO;
  GmViewRefreshNameFlags();
  if (const FrId cinematic =
          FrCreate(view, cinematicStyle, int32_t(GM_CHILD_CINEMATIC), GmCinematicEffectsProc, 0, nullptr))
    FrSetLayer(cinematic, 5);
  // The map name appears now only if neither reason to hold it back was set above.
  if (!(s_gmView.flags & (GM_VIEW_TITLE_AFTER_CINEMATIC | GM_VIEW_TITLE_AFTER_GUILD))) GmLabelShowMapName(view);
  GmViewShowGuildMessages();
  // The iterator keeps its place in this variable; it starts at 0 and the loop ends at the first
  // null entry.
  uint32_t cursor = 0;
  while (const ChCliHeroEntry* hero = ChCliNextHeroEntry(&cursor)) GmViewHeroNotices(view, hero->heroId);
  // A map without a mission record reads kind 0, which is not the excluded kind, so it is noted as
  // well.
  if (GmViewMissionWord(mission, kGmViewMissionWordKind) != kGmViewMissionKindNoGuide)
    GmHelpGuideNoteMission(map, instanceType != 0 ? 1 : 0);
}

void GmViewShowGuildMessages() {
  if (MsCliGetInstanceType() != 0) return;
  // Each row pairs a counter with its text, and row order is message order. With counts 3, 0 and 1
  // for counters 0, 1 and 2, two lines are posted: counter 2's first, then counter 0's.
  static constexpr uint32_t kCounters[3][2] = {{2, 32923}, {0, 32921}, {1, 32922}};
  for (const auto& [counter, text] : kCounters)
    if (const uint32_t n = GuCliGetInviteCount(counter))
      CommCliPostText(kGmViewChannelNotice, TextFormatId(text, 1, n, 0));
}

// ---- Per frame ------------------------------------------------------------------------------------

void GmViewFrameUpdate(FrId view, float seconds, uint32_t frameRecord[2]) {
  const GmViewWorld& w = GmViewCalls();
  w.archiveStep();
  // Negative time is raised to 0 before the conversion, since a negative value would turn into a
  // huge unsigned one. 0.0166 seconds becomes 17 ms.
  w.textCacheUpdate(uint32_t(std::lround(std::max(0.0f, seconds) * 1000.0f)));
  w.textFlushBuffers();
  // The time allowed comes from a looked-up score, with 16 ms given as its default.
  w.flushOutput(MsCliLookupScore("MsgQueueFlushMs", kGmViewFlushDefaultMs));
  // Writes the new eye, target and field of view into the state. The procedure has already set the
  // camera from the old values, so it is set again below.
  w.camFrame(&s_gmView.eye, &s_gmView.target, seconds, &s_gmView.fov);
  // Until the camera has produced a view the identity projection stands.
  if (GmViewEyeDiffers()) GmViewSetCamera(view, s_gmView.eye, s_gmView.target, s_gmView.fov);
  w.avSetCamera(s_gmView.eye, s_gmView.target);
  AtAvoidUpdate();
  GmPersonTick(seconds);
  // The caller may pass no record. Otherwise the first word receives a random number and the
  // second is cleared.
  if (frameRecord) {
    frameRecord[0] = RandUint();
    frameRecord[1] = 0;
  }
}

// Walking and agents advance by the smoothed time, the map client by the raw time. Walking is
// skipped while observing, when creation has set no walking player either.
void GmViewSimulate(FrId, float smoothed, float raw) {
  const GmViewWorld& w = GmViewCalls();
  if (!GmViewObserving()) GmWalkTick(smoothed);
  w.avUpdate(smoothed);
  w.mapClientTick(raw);
  // Runs down with the elapsed time and stops at 0: 0.02 less a step of 0.03 gives 0.
  s_gmView.clickCounter = std::max(0.0f, s_gmView.clickCounter - smoothed);
}

void GmViewRender(FrId view, float fraction) {
  const GmViewWorld& w = GmViewCalls();
  w.modelAdvanceTime(fraction);
  // Emptied before anything else: post-processing reads them even on a frame
  // that draws no world, and the last frame's models may be gone with its map.
  s_gmViewListA.SetCount(0);
  s_gmViewListB.SetCount(0);
  // Nothing to draw of the world until the camera has a view.
  if (!GmViewEyeDiffers()) return GmViewUpdateCursor(view);
  Vec3 direction{};
  // Fills direction, which the model view on the next line needs.
  w.mapUpdate(s_gmView.eye, s_gmView.target, fraction, kGmViewUp, &direction);
  w.modelViewChanged(s_gmView.eye.x, s_gmView.eye.y, s_gmView.eye.z, direction.x, direction.y, direction.z);
  // Light 1 is selected while the agents' models are collected, and 0 is selected again before the
  // map is drawn.
  w.mapEnvSelectLight(1);
  uint32_t first = 0, count = 0;
  w.avRenderCollect(&s_gmViewListA, &first, fraction, &count);
  // first is where the newly collected models begin in list A. The address is taken after the
  // collecting call, because growing the array may move its storage.
  if (count) w.useDefaultLightZone(count, s_gmViewListA.Data() + first);
  w.mapEnvSelectLight(0);
  GmViewUpdateCursor(view);
  w.modelViewPush();
  // The reflection is drawn in both cases; without the flag it is simply given no models. The push
  // and pop around it keep its view changes from reaching the map drawing below.
  if (s_gmView.flags & GM_VIEW_REFLECT_MODELS)
    w.mapDrawReflection(s_gmViewListA.Count(), s_gmViewListA.Data(), fraction);
  else
    w.mapDrawReflection(0, nullptr, fraction);
  w.modelViewPop();
  uint32_t fog = 0, fogColour = 0;
  // Takes both lists by address and reports the fog. The lists and the fog are kept because
  // GmViewPostProcess reads them in a later message.
  w.mapDraw(&s_gmViewListA, &s_gmViewListB, fraction, &fog, &fogColour);
  s_gmView.fogFlag = fog;
  s_gmView.fogColour = fogColour;
  // Set or cleared on each drawn frame, so fog from an earlier frame does not linger.
  s_gmView.flags = fog ? (s_gmView.flags | GM_VIEW_FOG) : (s_gmView.flags & ~GM_VIEW_FOG);
  w.endScene();
}

// Sets the view transform and the perspective, then checks the result by turning the eight frustum
// corners back into world points and testing the box around them.
void GmViewSetCamera(FrId view, const Vec3& eye, const Vec3& target, float fov) {
  GrTransIdentity(1);
  GrTransLookAt(1, eye, target, kGmViewUp);
  EDASSERTMSG(fov != 0.0f, "GmViewSetCamera: field of view 0");
  // An active cinematic or the old-view parameter makes fov a diagonal angle; otherwise it is
  // vertical.
  const uint32_t mode = (GmViewCalls().cinematicActive() || ParamGetFlag(PARAM_OLDFOV)) ? GR_FOV_DIAGONAL : GR_FOV_VERTICAL;
  FrSetPerspective(view, mode, fov, kGmViewFarPlane);
  Vec3 corners[8];
  Vec3 lo{}, hi{};
  for (uint32_t i = 0; i < 8; ++i) {
    // The bits of i choose the corner: bit 0 the side, bit 1 the height and bit 2 the depth end.
    // Corner 5 is x = 1, y = -1 at depth end 1.
    const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f;
    corners[i] = GrTransScreenToWorld(int(i >> 2), x, y);
    const Vec3& c = corners[i];
    // Corner 0 starts both bounds, so the zeros they were declared with never enter the box.
    lo = i ? Vec3{std::min(lo.x, c.x), std::min(lo.y, c.y), std::min(lo.z, c.z)} : c;
    hi = i ? Vec3{std::max(hi.x, c.x), std::max(hi.y, c.y), std::max(hi.z, c.z)} : c;
  }
  // NaN compares false both ways: a frustum with one counts as invalid too.
  const bool inside = lo.x >= -kGmViewFrustumLimit && lo.y >= -kGmViewFrustumLimit && lo.z >= -kGmViewFrustumLimit &&
                      hi.x <= kGmViewFrustumLimit && hi.y <= kGmViewFrustumLimit && hi.z <= kGmViewFrustumLimit;
  if (inside) return;
  LogMsg(2, "Invalid frustum:");
  LogMsg(2, "Fov = %f", double(fov));
  LogMsg(2, "Position = %f, %f, %f", double(eye.x), double(eye.y), double(eye.z));
  LogMsg(2, "Target = %f, %f, %f", double(target.x), double(target.y), double(target.z));
  LogMsg(2, "Fov = %f", double(fov));
  for (uint32_t i = 0; i < 8; ++i)
    LogMsg(2, "Point %u: %f, %f, %f", i, double(corners[i].x), double(corners[i].y), double(corners[i].z));
  // The rejected view is dropped by putting transform 1 back to identity; the perspective set
  // above stays.
  GrTransIdentity(1);
}

void GmViewUpdateCursor(FrId view) {
  const GmViewWorld& w = GmViewCalls();
  if (w.cinematicActive()) {
    // The cursor is put back only if something was hovered, so a running cinematic does not set it
    // on every frame.
    if (s_gmView.hoveredKind) w.setCursor(view, 0);
    s_gmView.hoveredKind = 0;
    return;
  }
  // Picking runs on every fourth call that gets this far: counts 0, 4, 8 and so on. Calls during a
  // cinematic do not advance the counter.
  if (s_gmView.drawCounter++ % 4 != 0) return;
  const int observing = GmViewObserving();
  uint32_t agent = 0;
  const Vec2 at = s_gmView.cursorPoint;
  // Being over the view takes precedence over a drop in progress. With neither flag set, agent
  // stays 0 and the cursor returns to its default.
  if (s_gmView.flags & GM_VIEW_CURSOR_OVER_VIEW)
    agent = w.avPickAgentAt(observing ? GM_VIEW_FILTER_PICK_OBSERVING : GM_VIEW_FILTER_PICK, at.x, at.y);
  else if (s_gmView.flags & GM_VIEW_DROP_PICKING)
    agent = w.avPickAgentAt(observing ? GM_VIEW_FILTER_DROP_OBSERVING : GM_VIEW_FILTER_DROP, at.x, at.y);
  // The hover agent changes only after the cursor has moved, off any label and with no button
  // held. The cursor shape below is updated regardless of this.
  if ((s_gmView.flags & GM_VIEW_CURSOR_MOVED) && !(s_gmView.flags & GM_VIEW_LABEL_HOVER) && !FrIsButtonDown(0) &&
      !FrIsButtonDown(1) && !FrIsButtonDown(2))
    w.avSetHoverAgent(agent);
  const uint32_t kind = agent ? w.agentKind(agent) : 0;
  // Compares kinds and not agents, so the cursor is set only when the kind under it changes.
  if (kind == s_gmView.hoveredKind) return;
  s_gmView.hoveredKind = kind;
  if (kind == 0) return w.setCursor(view, 0);
  const bool stanced = kind == kGmViewKindCharacter && w.charStance(agent) == kGmViewStanceCursor;
  w.setCursor(view, stanced ? kGmViewCursorCharacter : kGmViewCursorOther);
}

void GmViewOnSize(FrId view, Vec2 size) {
  if (const FrId score = FrGetChild(view, int32_t(GM_CHILD_SCORE_SUMMARY))) {
    // The score is offered 40% of the width and then centred at the size it asks for: in a view
    // 1000 wide it is offered 400, and if it wants 300 it starts at 350.
    const Vec2 wanted = FrGetPreferredSize(score, Vec2{kGmViewScoreWidthShare * size.x, size.y});
    const float band = (s_gmView.flags & GM_VIEW_NO_LOADING_FRAME) ? kGmViewScoreBandHigh : kGmViewScoreBand;
    // Frame y grows upwards: the bottom edge sits `band` below the top.
    FrSetRect(score, Vec2{(size.x - wanted.x) * 0.5f, size.y - band}, wanted);
  }
  FrApplyForm(view, GrDeviceGetMode(FrGetDevice()) != 0 ? u"GmView-Windowed" : u"GmView-FullScreen");
  s_gmView.screenSize = size;
  AtSetViewWidth(size.x);
}

void GmViewPostProcess(FrId view) {
  if (s_gmView.flags & GM_VIEW_NO_LOADING_FRAME) return;
  // The flag alone is not enough: the map child must also exist and be visible before
  // post-processing is skipped.
  if ((s_gmView.flags & GM_VIEW_WORLD_MAP_SHOWN) && FrGetChild(view, int32_t(GM_CHILD_WORLD_MAP)) &&
      FrIsVisible(FrGetChild(view, int32_t(GM_CHILD_WORLD_MAP))))
    return;
  // Uses what the last GmViewRender left. After a frame without a camera view both lists are
  // empty.
  GmViewCalls().postProcApply(s_gmViewListA.Count(), s_gmViewListA.Data(), s_gmViewListB.Count(),
                              s_gmViewListB.Data(), (s_gmView.flags & GM_VIEW_FOG) ? 1 : 0, s_gmView.fogColour);
}

void GmViewShutdown() {
  GmWalkReset();
  GmCamReset();
  AtShutdown();
  // The icon caches and the decoration list go with the view: the next view makes the list again.
  UiIconReleaseAll();
}

void GmViewDestroy(FrId) {
  // The leaving sound is for a player who was taking part; an observer leaves silently.
  if (!GmViewObserving()) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kGmViewSoundLeave, name);
    SndCreate(name, kGmViewSoundLeaveFlags);
  }
  // The walk, camera, label and icon parts are shut down before the leave event goes out, so its
  // listeners run after they are gone, while the state still names the frame.
  GmViewShutdown();
  GameEvtUiLeaveGameRec leave{0, 0};
  GameEvtSend<GameEvtUiLeaveGame>(&leave);
  s_gmView.screenSize = Vec2{0, 0};
  // With the frame at 0, the procedure no longer sets the camera for messages that arrive late.
  // The remaining fields keep their values until the next creation wipes them.
  s_gmView.frame = 0;
}
