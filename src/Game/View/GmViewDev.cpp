// Developer keys of the game view (developer mode only): debug drawing of the
// map, models and cloth, the screen-effect presets, the prop under the cursor,
// developer chat commands, the quick toggle of concise skill texts, a trace of
// skill events in the chat and examine mode. Raw key codes with the modifier
// value 6; any other key or modifier goes on to the action table.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Graphics/GrClothApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Map/MapVisApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Props/PrApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Ui/DlgDevApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Game/View/GmViewInternal.h"
#include "Platform/Pr/PrApi.h"

#include <cmath>
#include <cstdio>

namespace {
// Key 68 changes between these two flag sets: GmDevConciseOn and GmViewDevKeyRelease remove it
// with the flags it was added with, then add it with the other set. Change a set in one place and
// the removal no longer matches the registration.
constexpr uint32_t kGmDevHotkeyFlags = FR_HOTKEY_PRIORITY | FR_HOTKEY_CTRL | FR_HOTKEY_SHIFT;  // 41
constexpr uint32_t kGmDevHeldHotkeyFlags = FR_HOTKEY_PRIORITY | FR_HOTKEY_ANY_MODS;          // 5
constexpr uint32_t kGmDevModifier = 6;
// Raw codes GmViewRegisterDevKeys hands to the view. A new key needs an entry here and a case in
// GmViewDevKey; a case alone is not registered by this list.
constexpr uint32_t kGmDevKeys[] = {65, 68, 69, 70, 75, 76, 79, 80, 82, 83, 84, 86, 90,
                                   33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 26, 27};
constexpr uint32_t kGmDevPrefConcise = 50;
constexpr uint32_t kGmDevMissionList = 1;
constexpr uint32_t kGmDevChannelNotice = 10, kGmDevChannelTrace = 5;
// Reach of the cursor ray in GmDevPropReport when no terrain is hit nearer than this.
constexpr float kGmDevRayLength = 25000.0f;
constexpr uint32_t kGmDevPathColour = 0x600000FF;  // bytes 0, 0, 255, 96 in memory order

// Module state: kept across views, as the keys' own toggles are.
struct GmDevState {
  int32_t preset = -1;  // the last preset key 38 showed; 9 means stopped
  // Index into the mission list. It outlives a view, so it can be past the end of the next list;
  // GmDevJump reduces it before use.
  uint32_t missionEntry = 0;
  // Drives the full-detail and the fade-off switch together, so the two cannot drift apart through
  // key 34.
  bool fullDetail = false;
  uint32_t cloth = 1;
} s_gmDev;

// Asked afresh at key registration and at the two examine events; nothing here caches the answer.
bool GmDevMode() { return MsCliTestMissionFlag3() != 0; }

// Steps through presets 0 to 8 and then one stopped position. From the start value -1 the first
// press shows 0; after 8 comes 9, which stops the effect, and 9 + 1 is past the limit, so the next
// press shows 0 again.
void GmDevNextPreset() {
  s_gmDev.preset = s_gmDev.preset + 1 > int32_t(GM_VIEW_EFFECT_PRESETS) ? 0 : s_gmDev.preset + 1;
  // The stopped position must leave here: it is no row of the preset table, and
  // GmViewShowEffectPreset would log and ignore it without ending the effect on screen.
  if (s_gmDev.preset == int32_t(GM_VIEW_EFFECT_PRESETS)) return GmViewPostProc().stopFade(1.0f);
  // Full intensity: the squaring of the event's presets leaves 1 unchanged.
  GmViewShowEffectPreset(uint32_t(s_gmDev.preset), 1.0f);
}

// Moves the remembered entry by step, round the ends of the list, and jumps there. Steps of -1 and
// 1 are used.
void GmDevJump(int step) {
  const uint32_t count = MapMissionGetValue(kGmDevMissionList);
  // An empty list has to leave before the modulo below, which would divide by zero.
  if (!count) return;
  // Adding count keeps a step of -1 from wrapping below zero in unsigned arithmetic. With 5
  // entries, entry 0 and step -1 give (0 + 5 - 1) % 5 = 4; without the added count the sum would
  // be 4294967295, whose remainder is 0, and the key would stay at entry 0.
  s_gmDev.missionEntry = (s_gmDev.missionEntry % count + count + uint32_t(step)) % count;
  GmWalkDevJumpToEntry(s_gmDev.missionEntry);
}

// Logs the prop file under the cursor. The cursor is projected at depth 0 and depth 1, the two
// points give a ray, and the ray is cut at the terrain before the props are tested, so a prop
// hidden behind the ground is not reported.
void GmDevPropReport() {
  const Vec2 at = GmViewGetState().cursorPoint;
  const Vec3 nearPoint = GrTransScreenToWorld(0, at.x, at.y), farPoint = GrTransScreenToWorld(1, at.x, at.y);
  Vec3 dir{farPoint.x - nearPoint.x, farPoint.y - nearPoint.y, farPoint.z - nearPoint.z};
  const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  uint32_t prop = 0;
  float distance = kGmDevRayLength;
  bool hit = false;
  // Two equal or non-finite points give no direction to divide by; hit then stays false and the
  // log says that nothing was found.
  if (len > 0 && std::isfinite(len)) {
    dir = Vec3{dir.x / len, dir.y / len, dir.z / len};
    float terrain = 0;
    // The terrain distance counts only when it is shorter than the ray; otherwise the full 25000
    // units are searched.
    if (MapIntersectTerrain(nearPoint, dir, &terrain) && terrain < distance) distance = terrain;
    const Vec3 end{nearPoint.x + dir.x * distance, nearPoint.y + dir.y * distance, nearPoint.z + dir.z * distance};
    float propDistance = 0;
    hit = MapPickProp(nearPoint, end, &propDistance, &prop);
  }
  const wchar* name = hit ? MapGetPropFileName(prop) : nullptr;
  // A miss and a prop without a file name end in the same message.
  if (!name) return LogMsgW(0, u"No prop intersection found");
  // A name that stands for a file id is logged as the number; id 0 means there is none, and the
  // name itself is logged below.
  if (const uint32_t file = FileNameGetId(name)) return LogMsgW(0, u"Intersection with prop file 0x%x found", file);
  LogMsgW(0, u"Intersection with prop file \"%s\" found", name);
}

// Opens the child if it is missing and destroys it if it is there, so the child's existence is the
// toggle state and no flag is kept.
void GmDevToggleChild(FrId view, uint32_t id, FrProc proc, uint32_t dialogFlags, const wchar* name,
                      const wchar* form) {
  if (const FrId open = FrGetChild(view, int32_t(id))) {
    FrDestroy(open);
    return;
  }
  const FrId child = FrCreate(view, 0, int32_t(id), proc, 0, name);
  if (!child) return;
  FrAddHandler(child, UiCtlDlgProc, dialogFlags);
  // The form is applied to the parent view, not to the child, and after the child has been
  // created. A null form skips this.
  if (form) FrApplyForm(view, form);
}

// Press half of the quick toggle; GmViewDevKeyRelease is the other half. The flag marks a toggle
// in progress, so a repeated press before the release does not flip the preference back.
void GmDevConciseOn(FrId view) {
  GmViewState& state = GmViewMutableState();
  if (state.flags & GM_VIEW_CONCISE_SKILLS) return;
  LogMsgW(0, u"Engaging quick-toggle of concise skill descriptions.");
  // The preference is inverted, not set to a fixed value: a user with concise texts on sees the
  // long ones while the key is held. The second inversion on release brings back the original
  // choice.
  PrSetBool(kGmDevPrefConcise, !PrGetBool(kGmDevPrefConcise));
  state.flags |= GM_VIEW_CONCISE_SKILLS;
  FrRemoveHotkey(view, 68, kGmDevHotkeyFlags);
  FrAddHotkey(view, 68, kGmDevHeldHotkeyFlags);
}

void GmDevChat(const wchar* line) { CommCliSendChat(line, 0); }

// Posts one line such as "<agent> used <skill>" to the trace channel. The message number picks the
// verb: canceled is index 0 and timing index 4. This relies on the five event numbers being
// consecutive and in the order of the table, and on the caller passing none but those five.
void GmDevSkillTrace(uint32_t message, const GameEvtAvSkillRec* rec) {
  static constexpr const char16_t* kSegments[] = {u" canceled ", u" executed ", u" used ",
                                                  u" was interrupted while using ", u" is warming up "};
  const ConstSkillRec* skill = ConstGetSkill(rec->skill);
  if (!skill) return LogMsg(2, "GmView: skill trace of unknown skill %u", rec->skill);
  const wchar* text = TextConcat(TextEncodedOrLiteral(ChCliGetAgentName(rec->agent)),
                                 TextFormatId(TextIdLiteral, 7, kSegments[message - GameEvtAvSkillCanceled::kNumber], 0));
  GameEvtCommTextRec line{kGmDevChannelTrace, TextConcat(text, TextFromId(skill->nameId))};
  GameEvtSend<GameEvtCommText>(&line);
}

void GmDevExamine(uint32_t agent) {
  // "/.examine " and up to ten digits, whole.
  wchar line[24];
  char ascii[24];
  // The prefix is 10 characters and the largest agent number, 4294967295, has 10 digits; with the
  // terminator that makes 21 of the 24.
  std::snprintf(ascii, sizeof ascii, "/.examine %u", agent);
  // Widened one by one because the chat call takes wchar; the terminator is copied along with the
  // text.
  for (size_t i = 0; i < sizeof ascii; ++i) line[i] = wchar(ascii[i]);
  GmDevChat(line);
}
}  // namespace

void GmViewRegisterDevKeys(FrId view) {
  // Callers must test developer mode before they call; the keys are not filtered here.
  EDASSERTMSG(GmDevMode(), "GmViewRegisterDevKeys outside developer mode");
  for (uint32_t key : kGmDevKeys) FrAddHotkey(view, key, kGmDevHotkeyFlags);
}

// Returns 1 when the key was used up here and 0 when the caller should try it elsewhere.
uint32_t GmViewDevKey(FrId view, uint32_t key, uint32_t modifiers) {
  if (modifiers != kGmDevModifier) return 0;
  switch (key) {
    case 26: GmDevJump(-1); return 1;
    case 27: GmDevJump(1); return 1;
    case 33: MapToggleVisFlag(); return 1;
    case 34:
      s_gmDev.fullDetail = !s_gmDev.fullDetail;
      ModelPushFullDetail(s_gmDev.fullDetail);
      ModelPushFadeOff(s_gmDev.fullDetail);
      return 1;
    case 35: ModelToggleDebugFlag(); return 1;
    case 36: GmDevToggleChild(view, GM_CHILD_DEV_SOUND, DlgDevSoundProc, 65, nullptr, nullptr); return 1;
    case 37: GmDevToggleChild(view, GM_CHILD_DEV_TEXT, DlgDevTextProc, 0, u"DevText", u"GmView-Dialog"); return 1;
    case 38: GmDevNextPreset(); return 1;
    case 39: MapTogglePropDebug(); return 1;
    case 40:
      s_gmDev.cloth = !s_gmDev.cloth;
      GrClothSetGlobal(s_gmDev.cloth);
      return 1;
    case 41: GmDevChat(u"/.write"); return 1;
    case 42: GmDevPropReport(); return 1;
    case 65: AvLogSaved(); return 1;
    case 68: GmDevConciseOn(view); return 1;
    case 69: return 1;
    case 70:
      GmCamSetRequest(GM_CAM_REQ_FREE, !GmCamGetRequest(GM_CAM_REQ_FREE));
      // The hotkeys are cleared before they are registered again, so that none is registered twice
      // after the camera request has changed.
      FrClearHotkeys(view);
      GmViewRegisterHotkeys(view);
      return 1;
    case 75: MapToggleTerrainDebug(); return 1;
    case 76: {
      GmViewState& state = GmViewMutableState();
      const bool on = !(state.flags & GM_VIEW_SKILL_TRACE);
      // The loop covers the same consecutive range GmDevSkillTrace indexes. Listening and the flag
      // change together: the view hears these events for the trace while GM_VIEW_SKILL_TRACE is
      // set.
      for (uint32_t event = GameEvtAvSkillCanceled::kNumber; event <= GameEvtAvSkillTiming::kNumber; ++event)
        on ? FrListen(view, event) : FrUnlisten(view, event);
      state.flags = on ? state.flags | GM_VIEW_SKILL_TRACE : state.flags & ~GM_VIEW_SKILL_TRACE;
      return 1;
    }
    case 79: MapTogglePathOverlay(); return 1;
    case 80: MapTogglePathDebug(kGmDevPathColour); return 1;
    case 83: AgDevToggle(); return 1;
    case 84: GmWalkDevPointRequest(GmViewGetState().cursorPoint); return 1;
    case 86:
      // Any value other than 1 becomes 1: 0 gives 1, 1 gives 0, and 2 would give 1.
      MapSetSetting(0, MapGetSetting(0) == 1 ? 0 : 1);
      MapToggleOcclusionPlanes();
      return 1;
    case 90: GmDevChat(u"/.hotkey 1 4"); return 1;
    default: return 0;
  }
}

// Acts only if the press half set the flag, so a stray release of key 68 leaves the preference
// alone. It takes no modifiers, so Ctrl and Shift may already be up.
uint32_t GmViewDevKeyRelease(FrId view, uint32_t key) {
  GmViewState& state = GmViewMutableState();
  if (key != 68 || !(state.flags & GM_VIEW_CONCISE_SKILLS)) return 0;
  LogMsgW(0, u"Disengaging quick-toggle of concise skill descriptions.");
  PrSetBool(kGmDevPrefConcise, !PrGetBool(kGmDevPrefConcise));
  state.flags &= ~GM_VIEW_CONCISE_SKILLS;
  FrRemoveHotkey(view, 68, kGmDevHeldHotkeyFlags);
  FrAddHotkey(view, 68, kGmDevHotkeyFlags);
  return 1;
}

// Returns 1 when the event ends here and 0 when other handlers should still see it.
int GmViewOnDevEvent(FrId view, uint32_t message, uintptr_t p1) {
  switch (message) {
    case GameEvtGmExamineTarget::kNumber:
      if (GmDevMode())
        if (const uint32_t target = AvGetTarget()) GmDevExamine(target);
      return 1;
    case GameEvtGmExamineToggle::kNumber: {
      // Outside developer mode the event is still used up, without changing the mode or posting a
      // line.
      if (!GmDevMode()) return 1;
      GmViewState& state = GmViewMutableState();
      state.flags ^= GM_VIEW_EXAMINE;
      const wchar* literal = (state.flags & GM_VIEW_EXAMINE) ? u"Examine mode enabled." : u"Examine mode disabled.";
      CommCliPostText(kGmDevChannelNotice, TextFormatId(TextIdLiteral, 7, literal, 0));
      return 1;
    }
    case GameEvtAvTargets::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtAvTargets>(p1);
      // Examines a new target by itself while examine mode is on. A cleared target has current 0
      // and sends no command.
      if (rec->currentChanged && (GmViewGetState().flags & GM_VIEW_EXAMINE) && rec->current)
        GmDevExamine(rec->current);
      return 0;  // the target change has effects of its own
    }
    case GameEvtAvSkillCanceled::kNumber:
    case GameEvtAvSkillActivated::kNumber:
    case GameEvtCharAgentValue48::kNumber:
    case GameEvtAvSkillStopped::kNumber:
    case GameEvtAvSkillTiming::kNumber:
      // With the trace off, the skill events are left to the other handlers.
      if (!(GmViewGetState().flags & GM_VIEW_SKILL_TRACE)) return 0;
      // Every row of the five starts with the agent and the skill.
      GmDevSkillTrace(message, reinterpret_cast<const GameEvtAvSkillRec*>(p1));
      return 1;
    default:
      (void)view;
      return 0;
  }
}

// Test seam: the developer keys' own toggles back to their start.
void GmViewTestForgetDev() { s_gmDev = GmDevState{}; }
