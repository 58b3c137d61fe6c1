// The cinematic client: the context of slot 12, the server's cinematic
// messages, and the begin and end of a cinematic with everything it puts
// into cinematic mode.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Cinematic/CiCliInternal.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Sound/SndApi.h"
#include "AgentView/AvApi.h"

#include <algorithm>

namespace {

// Gathers script chunks, turns them into the context's one cinematic and carries that from begin
// to end. A new script or an empty cinematic first goes through Replace, then Create, and Begin
// follows at once or on a separate message. From then on CiCliGetCamera drives playback: it
// advances the cinematic and ends it once it is marked as ending and no events wait. End undoes
// the modes that Begin set, and Destroy releases what the cinematic started.
constexpr uint32_t kGainFadeMs = 250;
constexpr uint32_t kSoundCloseMs = 500;
constexpr uint32_t kCueMs = 10000;

CiClient* CiCliCreateClient() { return new CiCliContext; }
void CiCliDestroyClient(CiClient* client) { delete client; }
const CiClientFactory kCiCliFactory = {CiCliCreateClient, CiCliDestroyClient};

struct CiCliInit {
  CiCliInit() { CiCliInstallFactory(); }
} s_ciCliInit;

// The sound system calls back on the game thread, whichever context is
// current then: the cue line is the thread's.
void OnCue(uintptr_t) {
  const char16_t* line = CiCueLine();
  if (!line || !line[0]) return;
  GameEvtCinematicTextLineRec rec{line, kCueMs};
  GameEvtSend<GameEvtCinematicTextLine>(&rec);
}

// Removal clears the value just for the agent it holds: if agent 9 was created after agent 7, the
// removal of 7 leaves 9 in place.
void OnAgentNotice(const AgNotice* notice) {
  CiCliContext* c = CiCliGetContext();
  if (!c) return;
  if (notice->kind == AG_NOTICE_CREATED) c->agentValue = notice->agentId;
  if (notice->kind == AG_NOTICE_REMOVED && c->agentValue == notice->agentId) c->agentValue = 0;
}

AgKindAgent ConstructAgent(uint32_t agentId, uint32_t, uint32_t) {
  if (CiCliContext* c = CiCliGetContext()) c->agentValue = agentId;
  return AgKindAgent{OnAgentNotice, nullptr};
}

// Frees a cinematic with what it started; no mode or broadcast changes.
void Destroy(std::unique_ptr<CiCinematic>* owned) {
  // Moving the pointer out leaves the context without a cinematic from here on, so a second call
  // finds nothing to do.
  std::unique_ptr<CiCinematic> cin = std::move(*owned);
  if (!cin) return;
  // Speech was attached to sounds in the list below, so it stops before they are closed.
  for (uint32_t agent : cin->talking) AvCharStopSpeech(agent);
  for (HSound sound : cin->sounds) {
    SndClose(sound, kSoundCloseMs);
    HandleClose(sound);
  }
  SndSetVar(CI_SOUND_VAR, 0);
  SndUnregisterCallback(CI_CUE_CALLBACK);
  // Reads the bindings, so it must come before the cinematic is freed. A token bound twice is
  // listed twice, which merely repeats the same fade.
  for (uint32_t token : cin->tokenOrder) {
    auto it = cin->characters.find(token);
    if (it != cin->characters.end() && it->second.agent && AvViewedAgentFlag(it->second.agent))
      AvCharFade(it->second.agent, 1.0f, 0);
  }
  cin.reset();
  // The cue line belongs to the thread, not the cinematic, and would otherwise outlive it.
  CiCueLineClear();
  if (auto stop = WorldSvcGet().PostProcStopFade) stop(0);
  // Undoes gains set by command 13, whose effect would otherwise last beyond the cinematic.
  for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i) SndSetCategoryGain(i, kGainFadeMs, 1.0f);
}

}  // namespace

void CiCliInstallFactory() { CiClientSetFactory(&kCiCliFactory); }

// Null without a client, and also when the current client is of another class, so callers test the
// result.
CiCliContext* CiCliGetContext() { return dynamic_cast<CiCliContext*>(CiClientGet()); }

CiCliContext::CiCliContext() { AgRegisterKind(CI_AGENT_KIND, ConstructAgent); }

CiCliContext::~CiCliContext() { Destroy(&cinematic); }

CiCinematic* CiCliContext::Need(uint32_t message) {
  // The server sends these only after creating a cinematic.
  if (!cinematic) LogMsg(2, "CiCliRecvMsg%u: no cinematic", message);
  return cinematic.get();
}

// A running cinematic must have been ended before, because the assignment would free it without
// Destroy's clean-up. The validator's result is not used: a script that breaks off part way still
// leaves a cinematic with the commands read up to there.
void CiCliContext::Create(const uint8_t* script, size_t size) {
  cinematic = std::make_unique<CiCinematic>();
  if (script) CiCliScriptValidate(cinematic.get(), script, size);
  SndRegisterCallback(OnCue, CI_CUE_CALLBACK, 0);
  SndSetVar(CI_SOUND_VAR, 1);
}

// Needs an existing cinematic. The flag is passed on in the broadcast: 1 for a scripted cinematic,
// 0 for an empty one.
void CiCliContext::Begin(uint32_t flag) {
  CiCinematic* cin = cinematic.get();
  cin->state |= CI_STATE_BEGUN;
  for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i) {
    // Saved on each begin, but End writes the volumes back just when command 13 has set
    // CI_STATE_RESTORE_VOLUMES.
    savedVolumes[i] = SndGetCategoryVolume(i);
    SndSetCategoryGain(i, 0, 1.0f);
  }
  if (!CiCinematicCaptureCamera(cin)) {
    // Without a game view to answer, orbit the origin rather than stop.
    cin->startOrbit = cin->orbit = CiOrbit{1.0f, 0.0f, 0.0f, 0};
    cin->startLookAt = cin->lookAt = Vec3{0, 0, 0};
    cin->fov = cin->defaultFov = CI_FOV_DEFAULT;
  }
  if (auto begin = WorldSvcGet().MapCinematicBegin) begin();
  AvCinematicModeBegin();
  GameEvtCinematicBegunRec rec{flag};
  GameEvtSend<GameEvtCinematicBegun>(&rec);
  WorldSvcGet().DnSetPaused(1);
}

void CiCliContext::End(bool announce) {
  if (!cinematic) return;
  // The state lives in the cinematic, so it is read before Destroy frees it.
  if (cinematic->state & CI_STATE_RESTORE_VOLUMES) {
    for (uint32_t i = 0; i < CI_CATEGORY_COUNT; ++i) {
      SndSetCategoryVolume(i, savedVolumes[i]);
      SndSetCategoryGain(i, 0, 1.0f);
    }
  }
  if (auto end = WorldSvcGet().MapCinematicEnd) end();
  AvCinematicModeEnd();
  Destroy(&cinematic);
  // Sent after Destroy, so a listener that asks CiCliIsActive already gets false.
  if (announce) GameEvtSend<GameEvtCinematicEnded>();
  WorldSvcGet().DnSetPaused(0);
}

void CiCliContext::Replace() {
  if (!cinematic) return;
  LogMsg(0, "Cinematic already running (map #%d)", WorldSvcGet().MapGetCurrentId());
  End(true);
}

// Cuts the cinematic short: the camera returns to its start values, and with the events gone the
// next CiCliGetCamera ends it. Message 263 sets the same state but lets the waiting events run out
// first.
void CiCliContext::CiCliRecvMsg256() {
  CiCinematic* cin = cinematic.get();
  if (!cin) return;
  cin->state |= CI_STATE_ENDING;
  cin->orbits.clear();
  cin->fovs.clear();
  cin->targets.clear();
  cin->events.clear();
  // An empty list is in order, so later scheduling may again search from the back.
  cin->eventsSorted = true;
  cin->orbit = cin->startOrbit;
  cin->fov = cin->defaultFov;
  cin->lookAt = cin->startLookAt;
}

void CiCliContext::CiCliRecvMsg257(uint32_t a, uint32_t b) {
  if (!cinematic || !(cinematic->state & CI_STATE_BEGUN)) return;
  GameEvtCinematicServerValuesRec rec{a, b};
  GameEvtSend<GameEvtCinematicServerValues>(&rec);
}

void CiCliContext::CiCliRecvMsg258(uint32_t scene) {
  if (CiCinematic* cin = Need(258)) CiCinematicStartScene(cin, scene);
}

void CiCliContext::CiCliRecvMsg259(uint32_t flag) {
  Replace();
  Create(nullptr, 0);
  // Drops a half-gathered script, whose chunks would otherwise run into the next one.
  pending.clear();
  pending.shrink_to_fit();
  pendingBroken = false;
  Begin(0);
  if (flag) GameEvtSend<GameEvtCinematicEmptyBegun>();
}

void CiCliContext::CiCliRecvMsg260(uint32_t token, uint32_t agent, const wchar* name) {
  CiCinematic* cin = Need(260);
  if (!cin) return;
  size_t length = 0;
  while (name && name[length]) ++length;
  CiCinematicBindCharacter(cin, token, agent, reinterpret_cast<const char16_t*>(name), length);
}

// A cinematic begins once: begun again it would enter the map and the agent
// views into cinematic mode twice for one end, capture the camera again and
// undo the script's gains.
void CiCliContext::CiCliRecvMsg261() {
  CiCinematic* cin = Need(261);
  if (!cin) return;
  if (cin->state & CI_STATE_BEGUN) {
    LogMsg(2, "CiCliRecvMsg261: the cinematic has begun already; message dropped");
    return;
  }
  Begin(1);
}

// A message with bytes adds a chunk, and one with count 0 completes the script. Either kind ends a
// running cinematic, so the first chunk already stops it.
void CiCliContext::CiCliRecvMsg262(uint32_t count, const uint8_t* bytes) {
  Replace();
  if (count > 0) {
    if (pendingBroken) return;
    // Reaching the limit exactly is allowed: 262000 bytes gathered plus 144 fit, plus 145 break
    // the script. Later chunks are then ignored until the completing message resets the mark.
    if (pending.size() + count > CI_PENDING_LIMIT) {
      // Kept whole it would grow with every chunk the server sends.
      pendingBroken = true;
      pending.clear();
      pending.shrink_to_fit();
      return;
    }
    // Grown in steps of 256 bytes, doubling, and never past the cap.
    const size_t need = pending.size() + count;
    if (pending.capacity() < need) {
      const size_t doubled = std::min<size_t>(pending.capacity() * 2, CI_PENDING_LIMIT);
      // Needing 300 bytes from nothing reserves 512; needing 600 with a capacity of 512 takes the
      // doubled 1024 over the rounded 768.
      pending.reserve(std::max((need + 255) / 256 * 256, doubled));
    }
    pending.insert(pending.end(), bytes, bytes + count);
    return;
  }
  if (pendingBroken)
    LogMsg(2, "Invalid cinematic script received");
  else
    Create(pending.data(), pending.size());
  pending.clear();
  pending.shrink_to_fit();
  pendingBroken = false;
}

void CiCliContext::CiCliRecvMsg263() {
  if (CiCinematic* cin = Need(263)) cin->state |= CI_STATE_ENDING;
}

void CiCliGetCamera(Vec3* position, Vec3* lookAt, float seconds, float* fov, uint32_t* flags) {
  CiCliContext* c = CiCliGetContext();
  EDASSERTMSG(c && c->cinematic, "CiCliGetCamera: no cinematic");
  *flags = 0;
  CiCinematic* cin = c->cinematic.get();
  CiCinematicAdvance(cin, seconds);
  // Held by value, so the final pose can still be delivered in the call that ends the cinematic.
  const CiCameraPose pose = CiCinematicCameraPose(cin);
  *position = pose.position;
  *lookAt = pose.lookAt;
  *fov = pose.fov;
  if (pose.interpolating) *flags |= CI_CAMERA_INTERPOLATING;
  if ((cin->state & CI_STATE_ENDING) && cin->events.empty()) {
    *flags |= CI_CAMERA_ENDED;
    // Frees the cinematic, so cin must not be used after this.
    c->End(true);
  }
}

bool CiCliIsActive() {
  const CiCliContext* c = CiCliGetContext();
  return c && c->cinematic;
}

// Sends the request and changes nothing here; the cinematic plays on until a message ends it.
int CiCliRequestSkip() {
  const CiCliContext* c = CiCliGetContext();
  if (!c || !c->cinematic) return 0;
  return CiSendMsg105();
}

void CiCliClear() {
  CiCliContext* c = CiCliGetContext();
  if (!c) return;
  c->End(false);
  c->pending.clear();
  c->pending.shrink_to_fit();
  c->pendingBroken = false;
  c->agentValue = 0;
}
