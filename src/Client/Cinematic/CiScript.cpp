// Parsing a cinematic script, the scene table, character tokens and
// starting a scene.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Cinematic/CiScriptInternal.h"
#include "AgentView/AvApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Net/Proto/CiCommandApi.h"

#include <bit>
#include <cmath>
#include <iterator>

namespace {

// Turns script bytes into flat records, then turns a scene's records into timed work when that
// scene starts. Parsing follows the command table field by field, puts texts into one pool and
// stores their start offsets, which stay valid as the pool grows. The records are then indexed
// twice, as runs per scene and as lists per repeat group. Starting a scene adds the clock to the
// record times and spreads the records over three camera tracks and the event list. Validation
// must therefore come before any scene is started.
constexpr float kCiScriptPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegToRad = 0.017453292f;

void LogInvalid() { LogMsg(2, "Invalid cinematic script received"); }

// Reads one value of `encoding`; strings go into the pool and answer their start.
bool ReadValue(ByteReader* r, uint32_t encoding, std::vector<char16_t>* pool, uint32_t* value) {
  switch (encoding) {
    case CI_ENC_U8:
      return r->U8(value);
    case CI_ENC_U16:
      return r->U16(value);
    case CI_ENC_U32:
    case CI_ENC_U32B:
      return r->U32(value);
    case CI_ENC_TEXT: {
      // Find the terminator first, so a string that runs off the end adds nothing.
      ByteReader probe = *r;
      size_t chars = 0;
      for (;;) {
        uint32_t ch;
        if (!probe.U16(&ch)) return false;
        if (ch == 0) break;
        ++chars;
      }
      *value = uint32_t(pool->size());
      for (size_t i = 0; i < chars; ++i) {
        uint32_t ch = 0;
        r->U16(&ch);
        pool->push_back(char16_t(ch));
      }
      uint32_t end = 0;
      r->U16(&end);
      // The pool keeps a terminator after each string, so a start offset alone is enough to read
      // it.
      pool->push_back(0);
      return true;
    }
    default:
      return false;
  }
}

// Stores value `v` of field `field` into the record.
void Store(CiRecord* rec, uint32_t field, uint32_t v) {
  // Different fields share the slots a to d, and which one is meant depends on the command. Slots
  // are 32-bit integers, so floats are stored as their bits and read back with CiAsFloat. A field
  // without a case is read, to keep the reader in step, and then dropped.
  switch (field) {
    case CI_FIELD_COMMAND: rec->id = v; break;
    case CI_FIELD_EXTRA: rec->group = v; break;
    case CI_FIELD_TRACK: rec->scene = v; break;
    case CI_FIELD_TIME: rec->time = float(v) / 1000.0f; break;
    case 14: case 16: case 19: rec->a = v; break;
    case 12: case 13: case 17: rec->b = v; break;
    case 15: case 18: rec->c = v; break;
    case 10: rec->d = v; break;
    case 7: rec->a = CiFloatBits(float(v)); break;
    case 20: rec->b = CiFloatBits(float(int32_t(v))); break;
    case 21: rec->c = CiFloatBits(float(int32_t(v))); break;
    case 22: rec->d = CiFloatBits(float(int32_t(v))); break;
    // The narrowing casts bring back the sign: 65446 read as 16 bits is -90 degrees. The
    // byte-sized angles work alike, 216 becoming -40.
    case 8: rec->b = CiFloatBits(CiAngleFromDegrees(int16_t(uint16_t(v)))); break;
    case 9: rec->c = CiFloatBits(CiAngleFromDegrees(int8_t(uint8_t(v)))); break;
    case 11: rec->a = CiFloatBits(CiAngleFromDegrees(int8_t(uint8_t(v)))); break;
    default: break;
  }
}

// Parses one command at the reader; false on a malformed command.
bool ParseCommand(CiCinematic* cin, ByteReader* r, bool groupBytes) {
  // Peeked rather than consumed, because the loop below reads the id again as one of the command's
  // fields.
  const uint8_t* idByte = r->Peek(1);
  const CiCommandEntry* desc = idByte ? CiCommandGet(*idByte) : nullptr;
  if (!desc) return false;
  CiRecord rec;
  for (const CiCommandEntry* e = desc; e->field != CI_FIELD_END; ++e) {
    if (e->field == CI_FIELD_EXTRA && !groupBytes) continue;  // absent, reads as 0
    uint32_t v = 0;
    if (!ReadValue(r, e->encoding, &cin->pool, &v)) return false;
    Store(&rec, e->field, v);
  }
  // Positions take effect on parsing and are not kept as records, so an event can use one wherever
  // it stands in the script. Command 9 carries no height and takes the terrain's at that point.
  if (rec.id == 8 || rec.id == 9) {
    const float x = CiAsFloat(rec.b), y = CiAsFloat(rec.c);
    const float z = rec.id == 8 ? CiAsFloat(rec.d) : WorldSvcGet().MapGetTerrainAltitude(x, y);
    cin->positions[rec.a] = Vec3{x, y, z};
    return true;
  }
  if (rec.scene >= cin->scenes.size()) cin->scenes.resize(rec.scene + 1);
  cin->records.push_back(rec);
  return true;
}

void BuildScenes(CiCinematic* cin) {
  const auto& recs = cin->records;
  uint32_t start = 0;
  // Runs one step past the last record to close the final run. Scenes 1, 1, 2 give scene 1 records
  // 0 and 1, and scene 2 record 2.
  for (uint32_t i = 1; i <= recs.size(); ++i) {
    if (i < recs.size() && recs[i].scene == recs[start].scene) continue;
    cin->scenes[recs[start].scene] = CiScene{start, i - start};  // the last run of a scene wins
    start = i;
  }
}

CiOrbitKey OrbitKey(const CiRecord& r, float time) {
  CiOrbitKey k;
  k.time = time;
  k.id = r.id;
  // Commands 23 and 24 keep their interpolation bits in d, the others in b.
  k.flags = CiKeyFlags(r.id, r.id == 23 || r.id == 24 ? r.d : r.b);
  k.orbit.d = r.d;
  if (r.id == 23) k.orbit = CiOrbit{CiAsFloat(r.a), CiAsFloat(r.b), CiAsFloat(r.c), r.d};
  return k;
}

}  // namespace

float CiAsFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
uint32_t CiFloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// The remainder lies within one full turn of zero, so a single correction brings it to half a turn
// either way: 270 degrees, 4.712, becomes -1.571.
float CiWrapAngle(float radians) {
  float a = std::fmod(radians, kTwoPi);
  if (a > kCiScriptPi) a -= kTwoPi;
  if (a < -kCiScriptPi) a += kTwoPi;
  return a;
}

float CiAngleFromDegrees(int32_t degrees) { return CiWrapAngle(float(degrees) * kDegToRad); }

// Zero means a jump without interpolation, and id 33 ignores the value altogether. For id 23, 0x0B
// gives turn 1 and ease 0x08, so the key interpolates, turns downwards in yaw and eases in.
uint32_t CiKeyFlags(uint32_t id, uint32_t v) {
  if (id == 33) return CI_KEY_HOLD | CI_KEY_FOLLOW;
  const uint32_t follow = id == 29 ? uint32_t(CI_KEY_FOLLOW) : 0u;
  if (v == 0) return follow;
  uint32_t flags = CI_KEY_INTERPOLATE | follow;
  if (id == 23 || id == 24) {
    const uint32_t turn = (v >> 1) & 3;
    if (turn == 1) flags |= CI_KEY_YAW_DOWN;
    if (turn >= 2) flags |= CI_KEY_YAW_UP;
  }
  const uint32_t ease = v & 0x18;
  if (ease == 0x08) flags |= CI_KEY_EASE_IN;
  // Covers 0x10 and 0x18, so a key does not get both easings.
  if (ease >= 0x10) flags |= CI_KEY_EASE_OUT;
  return flags;
}

// Expects progress from 0 to 1 and leaves both ends in place. Halfway, easing in gives 0.125 and
// easing out about 0.79.
float CiEase(uint32_t flags, float e) {
  if (flags & CI_KEY_EASE_IN) return e * e * e;
  if (flags & CI_KEY_EASE_OUT) return std::pow(e, 0.333f);
  return e;
}

bool CiCliScriptValidate(CiCinematic* cin, const uint8_t* script, size_t size) {
  if (!script || size < 1) {
    LogInvalid();
    return false;
  }
  ByteReader r(script, size);
  uint32_t flag = 0;
  // The first byte says whether commands carry a group field; without it they share the default
  // group.
  r.U8(&flag);
  bool ok = true;
  while (!r.AtEnd()) {
    if (!ParseCommand(cin, &r, flag != 0)) {
      LogInvalid();
      ok = false;
      // A command's length is known only by reading its fields, so after a bad one the next cannot
      // be found. The records read so far are still indexed below.
      break;
    }
  }
  if (!cin->records.empty()) BuildScenes(cin);
  cin->repeatGroups.assign(256, {});
  for (uint32_t i = 0; i < cin->records.size(); ++i)
    if (CiRepeatable(cin->records[i].id)) cin->repeatGroups[cin->records[i].group & 0xFF].push_back(i);
  return ok;
}

// Binding a token again replaces its agent and name, while the old name stays in the pool. The
// insertion may move the pool, so text pointers taken earlier no longer hold.
void CiCinematicBindCharacter(CiCinematic* cin, uint32_t token, uint32_t agent, const char16_t* name, size_t length) {
  const uint32_t start = uint32_t(cin->pool.size());
  cin->pool.insert(cin->pool.end(), name, name + length);
  cin->pool.push_back(0);
  cin->characters[token] = CiCharBinding{agent, start};
  cin->tokenOrder.push_back(token);
}

// Asked anew for each command, since an agent may enter or leave the view while the cinematic
// plays.
uint32_t CiCinematicViewedAgent(const CiCinematic* cin, uint32_t token) {
  auto it = cin->characters.find(token);
  if (it == cin->characters.end() || !it->second.agent) return 0;
  return AvViewedAgentFlag(it->second.agent) ? it->second.agent : 0;
}

const char16_t* CiCinematicPoolText(const CiCinematic* cin, uint32_t index) {
  return index < cin->pool.size() ? cin->pool.data() + index : u"";
}

bool CiAppendEvent(CiCinematic* cin, const CiEvent& event) {
  std::list<CiEvent>::iterator placed;
  // Passing the end as the starting point skips the search, so the event goes last whatever its
  // time.
  return CiScheduleEvent(cin, event, cin->events.end(), &placed);
}

// Decides which records enter the repeat groups; sounds and camera keys are not among them.
bool CiRepeatable(uint32_t id) {
  switch (id) {
    case 1: case 10: case 11: case 12: case 34: case 40: case 41: case 50: case 51:
    case 54: case 55: case 56: case 57: case 58: case 76: case 89: case 90:
      return true;
    default:
      return false;
  }
}

bool CiScheduleEvent(CiCinematic* cin, const CiEvent& event, std::list<CiEvent>::iterator from,
                     std::list<CiEvent>::iterator* placed) {
  // Counts events ever scheduled, not those waiting, so repeats cannot keep a cinematic supplied
  // without end.
  if (cin->eventsScheduled >= CI_EVENT_LIMIT) {
    if (!cin->eventLimitLogged)
      LogMsg(2, "Cinematic script: more than %u events scheduled, the rest dropped", CI_EVENT_LIMIT);
    cin->eventLimitLogged = true;
    return false;
  }
  ++cin->eventsScheduled;
  auto& list = cin->events;
  auto at = from;
  // Walks are paid from one budget per cinematic: a script whose repeats
  // land behind long runs of waiting events would otherwise cost time
  // quadratic in its events. Past the budget an event goes to the end.
  bool spent = false;
  // Takes one unit for each step of a walk and stops the walk when none are left.
  auto pay = [&] {
    if (cin->walkBudget == 0) {
      spent = true;
      return false;
    }
    --cin->walkBudget;
    return true;
  };
  // An event goes behind those due at the same time, which keeps scheduling order. With 1, 2 and 5
  // waiting, an event at 3 lands before 5 from either direction.
  if (from == list.end()) {
    // Appended.
  } else if (cin->eventsSorted && (from == list.begin() || !(from->time > event.time))) {
    // In a list in time order, the first event due later is found from the
    // back: the walk from `from` would end at the same place.
    at = list.end();
    while (at != list.begin() && std::prev(at)->time > event.time && pay()) --at;
  } else {
    while (at != list.end() && !(at->time > event.time) && pay()) ++at;
  }
  if (spent) {
    if (!cin->walkBudgetLogged) LogMsg(2, "Cinematic script: events out of order, later ones appended");
    cin->walkBudgetLogged = true;
    at = list.end();
  }
  // An event placed behind a later one breaks the order, and searches from the back would no
  // longer be right.
  if (at != list.begin() && std::prev(at)->time > event.time) cin->eventsSorted = false;
  *placed = list.insert(at, event);
  return true;
}

void CiCinematicStartScene(CiCinematic* cin, uint32_t n) {
  if (n >= cin->scenes.size()) return;
  // Scene 1 restarts the clock and takes the camera afresh, so its keys count from zero.
  if (n == 1) {
    cin->clock = 0;
    CiCinematicCaptureCamera(cin);
    cin->fov = cin->defaultFov = CI_FOV_DEFAULT;
    cin->state |= CI_STATE_CAPTURED;
  }
  const float now = cin->clock;
  // Pins the present camera as keys at the current clock, so interpolation towards the scene's
  // first keys starts from what is on screen. Scene 0 leaves the camera tracks without such keys.
  if (n != 0) {
    CiOrbitKey ok;
    ok.time = now;
    ok.id = 23;
    ok.orbit = cin->orbit;
    cin->orbits.push_back(ok);
    CiFovKey fk;
    fk.time = now;
    fk.id = 25;
    fk.angle = cin->fov;
    cin->fovs.push_back(fk);
    CiTargetKey tk;
    tk.time = now;
    tk.id = 32;
    tk.flags = CI_KEY_RESOLVED;
    tk.point = cin->lookAt;
    cin->targets.push_back(tk);
  }
  const CiScene scene = cin->scenes[n];
  for (uint32_t i = scene.first; i < scene.first + scene.count; ++i) {
    const CiRecord& r = cin->records[i];
    // A record at 2.5 in a scene started at 10 is due at 12.5.
    const float time = now + r.time;
    switch (r.id) {
      case 23:
      case 24:
        cin->orbits.push_back(OrbitKey(r, time));
        break;
      case 25:
      case 26: {
        CiFovKey k;
        k.time = time;
        k.id = r.id;
        k.flags = CiKeyFlags(r.id, r.b);
        k.angle = r.id == 25 ? CiAsFloat(r.a) : 0;
        k.b = r.b;
        cin->fovs.push_back(k);
        break;
      }
      case 29: case 30: case 31: case 32: case 33: {
        CiTargetKey k;
        k.time = time;
        k.id = r.id;
        k.flags = CiKeyFlags(r.id, r.b);
        k.a = r.a;
        k.b = r.b;
        k.c = r.c;
        cin->targets.push_back(k);
        break;
      }
      default:
        // Appended in record order without sorting; a record earlier than the one before it marks
        // the list as unsorted.
        CiAppendEvent(cin, CiEvent{time, r.id, r.group, r.a, r.b, r.c});
        break;
    }
  }
}
