// The game events that put labels over agents and move the camera or the
// screen: floating labels, speech bubbles and name plates; the camera's
// agents and shakes; the screen-effect presets; the cinematic's start and
// end; the player's death and revival.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Sound/SndApi.h"
#include "AgentView/AvApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewInternal.h"

#include <bit>
#include <cmath>

namespace {
// Used for floating labels and speech bubbles; name plates are created without a layer change.
constexpr int32_t kGmFxLabelLayer = -7;
constexpr uint32_t kGmFxNameStyle = 256;
// A shake loses this much amplitude per unit of distance from its source.
constexpr float kGmFxShakeFalloff = 0.0032f;
constexpr uint32_t kGmFxSoundDied = 265625, kGmFxSoundRevived = 265626, kGmFxSoundFlags = 65;
constexpr uint32_t kGmFxChatBubbleMs = 3000, kGmFxMapNoBubbles = 0x40000;
// Agent chat makes bubbles on the local and NPC channels; player chat does so on the party channel
// as well.
constexpr uint32_t kGmFxChannelLocal = 1, kGmFxChannelParty = 3, kGmFxChannelNpc = 11;
constexpr float kGmFxDeathFade = 4.0f, kGmFxDeathSaturation = 0.4f, kGmFxFade = 1.0f;
constexpr uint32_t kGmFxQuestStyle = 128;
constexpr int32_t kGmFxQuestLayer = 6;

// The real post-processing calls; tests record them instead.
const GmViewPostProcCalls kGmFxPostProcReal = {
    [] { return PostProcIsReady(); },        PostProcSetPairTarget, PostProcSetColorTarget,
    PostProcSetTripleTarget,                 PostProcStartFade,     PostProcStopFade,
};
// Not null at any time, because GmViewTestSetPostProc turns null into the real table. It holds a
// pointer, so a table set by a test must outlive its use.
const GmViewPostProcCalls* s_gmFxPostProc = &kGmFxPostProcReal;

void GmFxPlay(uint32_t file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  SndCreate(name, kGmFxSoundFlags);
}

// Every child of the view with an id in [base + agent] (ids repeat: one agent
// may have several floating labels at once).
// Label ids hold the agent below the span; a larger id from a module is ignored (logged once).
bool GmFxLabelAgent(uint32_t agent) {
  if (agent < GM_CHILD_LABEL_SPAN) return true;
  LOG_AT(2, "GmView: label for agent %u past the id span ignored", agent);
  return false;
}

// Destroys the labels with this id in batches. They are first collected and then destroyed, so the
// walk over the siblings does not step on from a frame that has just been destroyed.
void GmFxDestroyLabels(FrId view, uint32_t base, uint32_t agent) {
  if (!GmFxLabelAgent(agent)) return;
  const int32_t id = int32_t(GmViewChildId(base, agent));
  FrId found[64];
  for (;;) {
    uint32_t n = 0;
    // Frames already being destroyed are skipped. If they were still listed as children they would
    // be found again after each batch, and a full batch of 64 could repeat without end.
    for (FrId c = FrGetRelative(view, 1, 0); c && n < 64; c = FrGetRelative(view, 5, c))
      if (FrGetChildId(c) == id && !FrIsDestroying(c)) found[n++] = c;
    for (uint32_t i = 0; i < n; ++i) FrDestroy(found[i]);
    // A batch that is not full was the last. With 150 labels the rounds take 64, 64 and 22; with
    // exactly 64 a second round finds none and returns.
    if (n < 64) return;
  }
}

// Adds a label and leaves older ones with the same id in place, which lets floating labels pile
// up. Where one agent may have just one bubble, the caller destroys the old one first. The record
// can be a local of the caller, so proc must not keep the pointer after creation.
void GmFxCreateLabel(FrId view, uint32_t base, uint32_t agent, uint32_t style, FrProc proc, uintptr_t record,
                     bool layer) {
  if (!GmFxLabelAgent(agent)) return;
  FrId label = FrCreate(view, style, int32_t(GmViewChildId(base, agent)), proc, record, nullptr);
  if (label && layer) FrSetLayer(label, kGmFxLabelLayer);
}

// Shake values come from the server and scripts: a NaN or infinite one is dropped.
bool GmFxShakeValues(float a, float b, float c = 0) {
  if (std::isfinite(a) && std::isfinite(b) && std::isfinite(c)) return true;
  LOG_AT(2, "GmView: a camera shake with a value that is not finite ignored");
  return false;
}

// A shake from a source at `source`, weaker with its distance from the focus agent.
void GmFxShakeFrom(const Vec3& source, float amplitude, float seconds, bool horizontal) {
  // The sum tests two coordinates in one argument: a NaN or infinity in x or y makes it
  // non-finite, even for opposite infinities. A bad z is not caught here, but it makes the
  // remaining amplitude NaN or minus infinity, which fails the last test.
  if (!GmFxShakeValues(amplitude, seconds, source.x + source.y)) return;
  const uint32_t focus = AvGetFocusAgent();
  // The fall-off is measured from the focus agent, so without one in view there is no distance and
  // no shake.
  if (!focus || !AvHasView(focus)) return;
  Vec3 at{};
  AvGetAgentPos(focus, &at);
  // A horizontal source has no useful height, so only the ground distance counts.
  const float dx = source.x - at.x, dy = source.y - at.y, dz = horizontal ? 0.0f : source.z - at.z;
  // Linear fall-off: amplitude 1 with dx 60, dy 80 and dz 0 is at distance 100 and keeps 1 - 0.32
  // = 0.68. At 312.5 units nothing is left, and from there on the camera is not shaken.
  const float left = amplitude - kGmFxShakeFalloff * std::sqrt(dx * dx + dy * dy + dz * dz);
  if (left > 0) GmCamShake(left, seconds);
}

// A chat line as a speech bubble over its speaker for 3 s; none on maps that
// keep the chat out of the world (instance type 1 with map flag 0x40000).
void GmFxChatBubble(FrId view, uint32_t agent, const wchar* text, uint32_t shorten) {
  if (MsCliGetInstanceType() == 1 && (MsCliGetMapFlags() & kGmFxMapNoBubbles)) return;
  if (!agent || !text || !GmFxLabelAgent(agent)) return;
  // This record lives on the stack until the function returns, just long enough for the label to
  // read it while it is created.
  GameEvtCharAgentSaysRec bubble{agent, text, kGmFxChatBubbleMs, shorten};
  // A new line replaces the speaker's old bubble; without this the two would overlap.
  GmFxDestroyLabels(view, GM_CHILD_BUBBLE_BASE, agent);
  GmFxCreateLabel(view, GM_CHILD_BUBBLE_BASE, agent, 0, AtMonologProc, reinterpret_cast<uintptr_t>(&bubble), true);
}

// Its steps are undone by GmFxCinematicEnd: the camera request, the listening for agent speech,
// the HUD and the agent labels. A new step that hides or stops something needs its counterpart
// there.
void GmFxCinematicStart(FrId view) {
  GmViewMutableState().flags &= ~GM_VIEW_NO_LOADING_FRAME;
  // Asked for after the flag is cleared, so that the new layout is made with the changed flag.
  FrRequestLayout(view);
  GmCamSetRequest(GM_CAM_REQ_CINEMATIC, 1);
  // No speech bubbles from agents during the cinematic; listening starts again at its end.
  FrUnlisten(view, GameEvtCharAgentSays::kNumber);
  GmWalkStopAutoRun();
  GmViewSetHudHidden(view, 1, 0);
  AvHideAll();
  GmLabelFadeAll();
}

void GmFxCinematicEnd(FrId view) {
  GmViewState& state = GmViewMutableState();
  GmCamSetRequest(GM_CAM_REQ_CINEMATIC, 0);
  FrListen(view, GameEvtCharAgentSays::kNumber);
  GmViewSetHudHidden(view, 1, 1);
  // The match overview is made at the end of the first cinematic and not again while the flag
  // stays set. The flag is set before the creation, so a failed creation is not tried again.
  if (!(state.flags & GM_VIEW_OVERVIEW_MADE)) {
    state.flags |= GM_VIEW_OVERVIEW_MADE;
    FrCreate(view, 0, int32_t(GM_CHILD_MATCH_OVERVIEW), GmMatchOverviewProc, 0, nullptr);
  }
  AvShowAll();
  // A map title held back by the cinematic is shown now. The request is cleared in either case,
  // but with GM_VIEW_TITLE_AFTER_GUILD also set the name is not shown here.
  if (state.flags & GM_VIEW_TITLE_AFTER_CINEMATIC) {
    state.flags &= ~GM_VIEW_TITLE_AFTER_CINEMATIC;
    if (!(state.flags & GM_VIEW_TITLE_AFTER_GUILD)) GmLabelShowMapName(view);
  }
}

// The camera request is made for observers too; the screen fade and the sound are left out for
// them.
void GmFxDied() {
  GmCamSetRequest(GM_CAM_REQ_CIRCLE, 1);
  if (GmViewObserving()) return;
  s_gmFxPostProc->startFade(kGmFxDeathFade);
  s_gmFxPostProc->setColor(0xFF000000, 0, kGmFxDeathSaturation);
  GmFxPlay(kGmFxSoundDied);
}

// Reverses GmFxDied. The camera request and the auto-run are reset before the observer test, so an
// observer's camera is released as well.
void GmFxRevived() {
  GmCamSetRequest(GM_CAM_REQ_CIRCLE, 0);
  GmWalkStopAutoRun();
  if (GmViewObserving()) return;
  s_gmFxPostProc->stopFade(kGmFxFade);
  GmFxPlay(kGmFxSoundRevived);
}
}  // namespace

// The row number is the preset number, in the event's value and in developer key 38 alike, so
// moving a row changes which effect both show. In the first row the colour bytes 00, 5C, FF are
// packed to 0xFFFF5C00.
const GmViewEffectPreset kGmViewEffectPresets[GM_VIEW_EFFECT_PRESETS] = {
    {0.6f, 1.01f, 0.015f, 3.4f, 2.0f, 0.75f, {0x00, 0x5C, 0xFF}},
    {0.8f, 1.02f, 0.04f, 0.75757f, 1.0f, 0.0f, {0xFF, 0xFF, 0xFF}},
    {0.6f, 1.01f, 0.01f, 2.5757f, 0.5f, 1.0f, {0x43, 0x95, 0x00}},
    {0.6f, 1.01f, 0.01f, 1.7575f, 0.5f, 1.0f, {0x78, 0x78, 0xFC}},
    {0.8f, 1.02f, 0.04f, 1.2f, 2.0f, 1.0f, {0x1C, 0xF0, 0xF8}},
    {0.9f, 1.04f, 0.04f, 0.75757f, 1.0f, 0.0f, {0xFF, 0xFF, 0xFF}},
    {0.7f, 1.04f, 0.02f, 1.6f, 1.0f, 0.75f, {0x12, 0x5F, 0xED}},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1.0f, {0x43, 0x95, 0x00}},
    {0.6f, 1.01f, 0.01f, 0.75757f, 0.5f, 1.0f, {0x78, 0x78, 0xFC}},
};

void GmViewTestSetPostProc(const GmViewPostProcCalls* calls) { s_gmFxPostProc = calls ? calls : &kGmFxPostProcReal; }
const GmViewPostProcCalls& GmViewPostProc() { return *s_gmFxPostProc; }

// Scales one row by the intensity, sets the three targets and then starts the fade to them. An
// intensity of 0 fades the current effect out instead.
void GmViewShowEffectPreset(uint32_t preset, float intensity) {
  // The preset number can come straight from an event, so it is checked before it indexes the
  // table.
  if (preset >= GM_VIEW_EFFECT_PRESETS || !std::isfinite(intensity)) {
    LogMsg(2, "GmView: screen effect %u at %f ignored", preset, double(intensity));
    return;
  }
  const GmViewPostProcCalls& pp = *s_gmFxPostProc;
  if (intensity == 0) return pp.stopFade(kGmFxFade);
  const GmViewEffectPreset& row = kGmViewEffectPresets[preset];
  // Preset 0 scales linearly, the others with the square: an intensity of 0.5 gives 0.5 for preset
  // 0 and 0.25 for preset 3.
  const float i = preset > 0 ? intensity * intensity : intensity;
  // The colour bytes are stored in memory order (blue, green, red).
  const uint32_t colour = 0xFF000000u | uint32_t(row.colour[2]) << 16 | uint32_t(row.colour[1]) << 8 | row.colour[0];
  // The factor is blended from the neutral value 1, not from 0: a factor of 1.04 at i = 0.25 gives
  // 0.25 * 0.04 + 1 = 1.01.
  pp.setPair(i * row.amount, i * (row.factor - 1) + 1);
  pp.setColor(colour, i * row.colourAmount, 1.0f);
  pp.setTriple(i * row.third, row.fourth, row.fifth);
  // Started last, when all the targets are in place.
  pp.startFade(kGmFxFade);
}

// Returns 1 for an event of this group and 0 for any other. What p1 holds depends on the event: a
// record pointer for some, a plain number such as the agent for others.
int GmViewOnFxEvent(FrId view, uint32_t message, uintptr_t p1) {
  switch (message) {
    case GameEvtAvFloatText::kNumber:
      GmFxCreateLabel(view, GM_CHILD_FLOAT_BASE, GameEvtRecordOf<GameEvtAvFloatText>(p1)->agent, 0, AtFloatProc, p1,
                      true);
      return 1;
    case GameEvtAvFloatNumber::kNumber:
      GmFxCreateLabel(view, GM_CHILD_FLOAT_BASE, GameEvtRecordOf<GameEvtAvFloatNumber>(p1)->agent, 0,
                      AtModelNumberProc, p1, true);
      return 1;
    case GameEvtAvAttachedText::kNumber:
      GmFxCreateLabel(view, GM_CHILD_FLOAT_BASE, GameEvtRecordOf<GameEvtAvAttachedText>(p1)->agent, 0,
                      AtModelTextProc, p1, true);
      return 1;
    case GameEvtAvFloatTextGone::kNumber:
    case GameEvtAvFloatNumberGone::kNumber:
    case GameEvtAvAttachedTextGone::kNumber:
      // The three kinds share one id base, so the end of one kind removes all the agent's floating
      // labels, whichever kind they are.
      GmFxDestroyLabels(view, GM_CHILD_FLOAT_BASE, uint32_t(p1));
      return 1;
    case GameEvtCharAgentSays::kNumber: {
      const uint32_t agent = GameEvtRecordOf<GameEvtCharAgentSays>(p1)->agent;
      GmFxDestroyLabels(view, GM_CHILD_BUBBLE_BASE, agent);
      GmFxCreateLabel(view, GM_CHILD_BUBBLE_BASE, agent, 0, AtMonologProc, p1, true);
      return 1;
    }
    case GameEvtCharChatAgent::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharChatAgent>(p1);
      if (!rec->flag && (rec->channel == kGmFxChannelLocal || rec->channel == kGmFxChannelNpc))
        GmFxChatBubble(view, rec->agent, rec->text, 0);
      return 1;
    }
    case GameEvtCharChatPlayer::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharChatPlayer>(p1);
      // Player 0 becomes agent 0, which GmFxChatBubble drops. The last argument, 1 here and 0 for
      // agent chat, is passed on as the bubble's shorten value.
      if (rec->channel == kGmFxChannelLocal || rec->channel == kGmFxChannelParty || rec->channel == kGmFxChannelNpc)
        GmFxChatBubble(view, rec->player ? ChCliGetPlayerAgent(rec->player) : 0, rec->text, 1);
      return 1;
    }
    case GameEvtCharAgentSaysGone::kNumber:
      GmFxDestroyLabels(view, GM_CHILD_BUBBLE_BASE, uint32_t(p1));
      return 1;
    case GameEvtAvLabelShown::kNumber:
      GmFxCreateLabel(view, GM_CHILD_NAME_BASE, GameEvtRecordOf<GameEvtAvLabelShown>(p1)->agent, kGmFxNameStyle,
                      AtNameProc, p1, false);
      return 1;
    case GameEvtAvLabelHidden::kNumber:
      GmFxDestroyLabels(view, GM_CHILD_NAME_BASE, uint32_t(p1));
      return 1;
    case GameEvtAvLabelChanged::kNumber: {
      const uint32_t agent = GameEvtRecordOf<GameEvtAvLabelChanged>(p1)->agent;
      // The plate gets this change under the number one above the event's own. The state flags
      // below are passed on under their own number.
      if (GmFxLabelAgent(agent)) GmViewSendToChild(view, GmViewChildId(GM_CHILD_NAME_BASE, agent), GameEvtAvLabelChanged::kNumber + 1, p1);
      return 1;
    }
    case GameEvtAvStateFlags::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtAvStateFlags>(p1);
      // The sign test reads the top bit: 0x80000000 is negative as int32_t and is sent on, while
      // 0x7FFFFFFF is not.
      if (int32_t(rec->changed) < 0 && GmFxLabelAgent(rec->agent))
        GmViewSendToChild(view, GmViewChildId(GM_CHILD_NAME_BASE, rec->agent), GameEvtAvStateFlags::kNumber, p1);
      return 1;
    }
    case GameEvtGmLabelHover::kNumber: {
      GmViewState& state = GmViewMutableState();
      const uint32_t agent = GameEvtRecordOf<GameEvtGmLabelHover>(p1)->agent;
      state.flags = agent ? state.flags | GM_VIEW_LABEL_HOVER : state.flags & ~GM_VIEW_LABEL_HOVER;
      // Agent 0 ends the hover by clearing the flag; the hover agent is not set to 0 from here.
      if (agent) GmViewCalls().avSetHoverAgent(agent);
      return 1;
    }
    case GameEvtAgentViewDestroyed::kNumber:
      GmCamForgetAgent(GameEvtValueOf<GameEvtAgentViewDestroyed>(p1));
      return 1;
    case GameEvtCharOwnKnown::kNumber:
      GmWalkSetPlayer(GameEvtValueOf<GameEvtCharOwnKnown>(p1));
      return 1;
    case GameEvtCameraQuery::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCameraQuery>(p1);
      GmCamGetView(rec->position, rec->lookAt, rec->fieldOfView);
      return 1;
    }
    case GameEvtAvEntryFocus::kNumber:
      GmCamFollowEntryAgent(GameEvtRecordOf<GameEvtAvEntryFocus>(p1)->agent);
      return 1;
    case GameEvtCinematicAmount::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCinematicAmount>(p1);
      if (GmFxShakeValues(rec->amount, rec->seconds)) GmCamShake(rec->amount, rec->seconds);
      return 1;
    }
    case GameEvtCinematicLevels::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCinematicLevels>(p1);
      if (GmFxShakeValues(rec->level, rec->fraction, rec->seconds))
        GmCamShakeSmooth(rec->level, rec->fraction, rec->seconds);
      return 1;
    }
    case GameEvtCharAgentNotice::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharAgentNotice>(p1);
      // Without a view there is no position to measure from; the event is used up without a shake.
      if (!AvHasView(rec->agent)) return 1;
      Vec3 source{};
      AvGetAgentPos(rec->agent, &source);
      GmFxShakeFrom(source, rec->amplitude, rec->seconds, false);
      return 1;
    }
    case GameEvtCharPointNotice::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharPointNotice>(p1);
      // The record carries the two floats as raw 32-bit words. The bit cast keeps the pattern, so
      // 0x3F800000 is read as 1.0; a numeric conversion would give 1065353216. The event has no
      // height, hence z = 0 and the horizontal distance.
      GmFxShakeFrom(Vec3{rec->x, rec->y, 0}, std::bit_cast<float>(rec->first), std::bit_cast<float>(rec->second),
                    true);
      return 1;
    }
    case GameEvtCharScaledNotice::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtCharScaledNotice>(p1);
      // Until post-processing is ready the event is dropped, not kept for later.
      if (s_gmFxPostProc->isReady()) GmViewShowEffectPreset(rec->value, rec->scaled);
      return 1;
    }
    case GameEvtCinematicBegun::kNumber:
      GmFxCinematicStart(view);
      return 1;
    case GameEvtCinematicEnded::kNumber:
      GmFxCinematicEnd(view);
      return 1;
    case GameEvtAvDetailDied::kNumber:
      GmFxDied();
      return 1;
    case GameEvtAvDetailRevived::kNumber:
      GmFxRevived();
      return 1;
    case GameEvtMissionNotice::kNumber: {
      const auto* rec = GameEvtRecordOf<GameEvtMissionNotice>(p1);
      const GmLabelCaption caption{rec->text, rec->second, rec->value, rec->duration, rec->colour};
      GmLabelCreate(view, int32_t(GM_CHILD_TITLE_LABEL), &caption);
      return 1;
    }
    case GameEvtCharQuestReward::kNumber:
    case GameEvtCharValueList108::kNumber:
    case GameEvtCharLocationTags::kNumber:
    case GameEvtCharValueList151::kNumber:
    case GameEvtCharProgressP6::kNumber:
      // The display hears the later ones itself while it lives.
      if (!FrGetChild(view, int32_t(GM_CHILD_QUEST_COMPLETE))) {
        const FrId quest = FrCreate(view, kGmFxQuestStyle, int32_t(GM_CHILD_QUEST_COMPLETE), GmQuestCompleteProc, 0,
                                    nullptr);
        FrSetLayer(quest, kGmFxQuestLayer);
        // The display did not exist when this event was sent, so it is handed over by hand;
        // otherwise the first of the five would be lost.
        FrSendMsg(quest, message, p1, 0);
      }
      return 1;
    default:
      return 0;
  }
}
