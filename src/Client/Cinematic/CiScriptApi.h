#pragma once
// A cinematic: a server-sent script parsed once into command records and a
// scene table; starting a scene turns its records into three camera keyframe
// tracks (orbit, field of view, look-at target) and a time-ordered event list;
// every frame the clock advances, the tracks are stepped with eased
// interpolation, due events run, and the camera pose is read off.
//
// The script is outside input: parsing reads through the bounds-checked byte
// reader and stops at the first fault, keeping what parsed before it; events
// scheduled over the cinematic's life are bounded (CI_EVENT_LIMIT), so a
// repeat that feeds itself cannot grow without end.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"
#include "Engine/Sound/SndApi.h"

#include <cstdint>
#include <deque>
#include <list>
#include <unordered_map>
#include <vector>

constexpr uint32_t CI_EVENT_LIMIT = 65536;        // events one cinematic schedules in all
constexpr uint32_t CI_WALK_BUDGET = 1u << 22;     // list steps one cinematic spends placing events
constexpr float CI_FOV_DEFAULT = 1.3089969f;      // 75 degrees
constexpr float CI_FOV_MIN = 0.5235988f;          // 30 degrees
constexpr float CI_FOV_TRACK_MAX = 3.1415927f;
constexpr float CI_FOV_POSE_MAX = 2.3561945f;

// State flags.
enum : uint32_t {
  CI_STATE_CAPTURED = 0x01,       // the game camera was captured (scene 1)
  CI_STATE_INTERPOLATING = 0x02,  // the look-at moves toward the next target
  CI_STATE_RESTORE_VOLUMES = 0x04,
  CI_STATE_BEGUN = 0x08,
  CI_STATE_ENDING = 0x10,
};

// Keyframe flags.
enum : uint32_t {
  CI_KEY_EASE_IN = 0x01,
  CI_KEY_YAW_DOWN = 0x02,
  CI_KEY_YAW_UP = 0x04,
  CI_KEY_EASE_OUT = 0x08,
  CI_KEY_HOLD = 0x10,         // on the current target: no interpolation toward the next
  CI_KEY_INTERPOLATE = 0x20,  // the track moves from the previous keyframe to this one
  CI_KEY_FOLLOW = 0x40,       // a character target, looked up again every frame
  CI_KEY_RESOLVED = 0x80,
};

// One parsed command. Operands A to C hold integers or float bits by the
// operand's kind (CiAsFloat reads the latter).
struct CiRecord {
  uint32_t id = 0;
  uint32_t group = 0;
  uint32_t scene = 0;
  float time = 0;  // seconds from the start of the scene
  uint32_t a = 0, b = 0, c = 0, d = 0;
};
float CiAsFloat(uint32_t bits);
uint32_t CiFloatBits(float f);

struct CiScene {
  uint32_t first = 0;
  uint32_t count = 0;
};

struct CiOrbit {
  float distance = 0;
  float yaw = 0;    // radians
  float pitch = 0;  // radians
  uint32_t d = 0;   // the selector byte, carried along
};

struct CiOrbitKey {
  float time = 0;
  uint32_t id = 0;
  uint32_t flags = 0;
  CiOrbit orbit;
};

struct CiFovKey {
  float time = 0;
  uint32_t id = 0;
  uint32_t flags = 0;
  float angle = 0;
  uint32_t b = 0;
};

struct CiTargetKey {
  float time = 0;
  uint32_t id = 0;
  uint32_t flags = 0;
  uint32_t a = 0, b = 0, c = 0;
  Vec3 point{0, 0, 0};
  bool logged = false;  // its failure to resolve was logged once
};

struct CiEvent {
  float time = 0;
  uint32_t id = 0;
  uint32_t group = 0;
  uint32_t a = 0, b = 0, c = 0;
};

struct CiCharBinding {
  uint32_t agent = 0;
  uint32_t nameIndex = 0;  // start of the speaker's name in the string pool
};

struct CiCinematic {
  // ---- The parsed script
  std::vector<CiRecord> records;
  std::vector<CiScene> scenes;
  std::unordered_map<uint32_t, Vec3> positions;  // position tokens
  std::vector<char16_t> pool;                    // strings, each ended by 0
  // Per group byte, the records a repeat schedules again, in script order.
  std::vector<std::vector<uint32_t>> repeatGroups;

  // ---- Character tokens (bound by the server's messages)
  std::unordered_map<uint32_t, CiCharBinding> characters;
  std::vector<uint32_t> tokenOrder;

  // ---- Tracks and events; the front of a track is its current keyframe
  std::deque<CiOrbitKey> orbits;
  std::deque<CiFovKey> fovs;
  std::deque<CiTargetKey> targets;
  std::list<CiEvent> events;
  bool eventsSorted = true;  // the list is in time order (repeats then insert from its back)
  uint32_t eventsScheduled = 0;
  bool eventLimitLogged = false;
  uint32_t walkBudget = CI_WALK_BUDGET;  // list steps left for placing events
  bool walkBudgetLogged = false;

  // ---- Camera state
  float clock = 0;
  CiOrbit orbit;
  CiOrbit startOrbit;
  Vec3 lookAt{0, 0, 0};
  Vec3 startLookAt{0, 0, 0};
  float fov = CI_FOV_DEFAULT;
  float defaultFov = CI_FOV_DEFAULT;
  float heightOffset = 0;
  uint32_t state = 0;
  Vec3 lastPosition{0, 0, 0};  // the pose given when the distance is 0
  bool zeroDistanceLogged = false;

  // ---- What the cinematic started
  std::vector<HSound> sounds;
  std::vector<uint32_t> talking;
};

// The line the cue callback shows (command 41 sets it, a cinematic's end
// empties it). One per thread, shared by every context's cinematic: the
// sound system calls back whichever context is current then. Null when empty.
const char16_t* CiCueLine();
void CiCueLineSet(const char16_t* text, size_t length);
void CiCueLineClear();

// Parses `size` bytes of script into `cin` (records, position tokens, scene
// table, strings). A malformed stream logs "Invalid cinematic script
// received" once and keeps the commands before the fault; false then.
bool CiCliScriptValidate(CiCinematic* cin, const uint8_t* script, size_t size);

// Binds a character token to an agent and speaker name, replacing an earlier binding.
void CiCinematicBindCharacter(CiCinematic* cin, uint32_t token, uint32_t agent, const char16_t* name, size_t length);
// The agent of a character token that has a character view; 0 otherwise.
uint32_t CiCinematicViewedAgent(const CiCinematic* cin, uint32_t token);
// Text at pool index `index`; an empty text when out of range.
const char16_t* CiCinematicPoolText(const CiCinematic* cin, uint32_t index);

// Asks the game view for its camera and makes it the start and current orbit
// and look-at (a camera straight above or below it gets yaw 0). False,
// nothing changed, logged, when no listener answered.
bool CiCinematicCaptureCamera(CiCinematic* cin);

void CiCinematicStartScene(CiCinematic* cin, uint32_t scene);
void CiCinematicAdvance(CiCinematic* cin, float seconds);

struct CiCameraPose {
  Vec3 position{0, 0, 0};
  Vec3 lookAt{0, 0, 0};
  float fov = CI_FOV_DEFAULT;
  bool interpolating = false;
};
CiCameraPose CiCinematicCameraPose(CiCinematic* cin);

// Runs one event.
void CiCliScriptRun(CiCinematic* cin, const CiEvent& event);

// The sound calls of the cinematic's events; the defaults are the sound
// system's. A test (or a fuzz target) puts its own in place and gets back
// the table it replaced; null restores the defaults. The caller keeps the
// table alive while it is in use.
struct CiSoundSvc {
  HSound (*create)(const wchar* fileName, uint32_t flags);
  HSound (*create3d)(const wchar* fileName, uint32_t flags, const SndVec3* position, float distanceScale);
  void (*setVolume)(HSound sound, float gain);
  void (*setCategoryGain)(uint32_t index, uint32_t fadeMs, float gain);
};
const CiSoundSvc* CiSoundInstall(const CiSoundSvc* table);

// Angles of the script: degrees to radians, wrapped into -pi to pi.
float CiAngleFromDegrees(int32_t degrees);
float CiWrapAngle(float radians);
// Keyframe flags decoded from a selector byte, by command id.
uint32_t CiKeyFlags(uint32_t id, uint32_t selector);
// The eased fraction of keyframe flags `flags` at linear fraction e.
float CiEase(uint32_t flags, float e);
