// The battle music: once a second the levels of the hostile characters near
// the camera are weighed against the party's strength; with whether party
// members fight and how long ago the last combat moment was, that switches
// the music into and out of its battle state through the sound variables.
// Also the short-lived cues of the emotes player characters start near the
// camera, kept per class for the music scripts.
#include "Base/rtl/HashApi.h"
#include "Engine/Sound/SndApi.h"
#include "AgentView/AvInternal.h"
#include "AgentView/AvSeqInternal.h"

namespace {

constexpr float kAvMusicRecomputeSeconds = 1;
constexpr float kAvMusicStartRatio = 0.5f;
constexpr float kAvMusicQuietRatio = 0.1f;     // a battle this one-sided ends ...
constexpr float kAvMusicQuietSeconds = 5;      // ... this long after its last combat moment
constexpr float kAvMusicCallbackRatio = 0.2f;  // the script may end a battle this one-sided
constexpr float kAvMusicIntenseRatio = 1.5f;
constexpr uint32_t kAvMusicBossWeight = 4;
constexpr uint32_t kAvMusicFarDivisor = 3;
constexpr uint32_t kAvMusicLevelUnknown = 255;
constexpr uint32_t kAvMusicScratchStep = 64;
constexpr uint32_t kAvMusicStateNormal = 0;
constexpr uint32_t kAvMusicStateBattle = 2;
constexpr uint32_t kAvMusicCueClassesFrom = 2;  // classes 2-6 are let go outside states 1 and 3

struct AvMusicCueKey {
  uint32_t key;
  uint32_t cueClass;
};
constexpr AvMusicCueKey kAvMusicCueKeys[] = {{0x363540B9, 0}, {0x303BDCAA, 1}, {0x31939CBB, 2}, {0x43394F1D, 2},
                                             {0x36B83630, 3}, {0x31D95054, 4}, {0xBD7C136B, 5}, {0x9D210D0E, 6}};

struct AvMusicCue {
  uint32_t agentId = 0;
  uint32_t animKey = 0;
  uint32_t cueClass = 0;
  double expiry = 0;  // on the cue clock
  ListLink link;      // the free list or its class list
  HashLink hashLink;  // by agent id while in a class list
};

struct AvMusicState {
  bool battle = false;
  float combatTimer = AV_MUSIC_COMBAT_SECONDS;
  float recomputeTimer = 0;
  float ratio = 0;
  double cueClock = 0;
  AvMusicCue cues[AV_MUSIC_CUES];
  List<AvMusicCue> free{LIST_LINK_OFFSET(AvMusicCue, link)};
  List<AvMusicCue> classes[AV_MUSIC_CUE_CLASSES] = {
      List<AvMusicCue>{LIST_LINK_OFFSET(AvMusicCue, link)}, List<AvMusicCue>{LIST_LINK_OFFSET(AvMusicCue, link)},
      List<AvMusicCue>{LIST_LINK_OFFSET(AvMusicCue, link)}, List<AvMusicCue>{LIST_LINK_OFFSET(AvMusicCue, link)},
      List<AvMusicCue>{LIST_LINK_OFFSET(AvMusicCue, link)}, List<AvMusicCue>{LIST_LINK_OFFSET(AvMusicCue, link)},
      List<AvMusicCue>{LIST_LINK_OFFSET(AvMusicCue, link)}};
  uint32_t counts[AV_MUSIC_CUE_CLASSES] = {};
  Hash<AvMusicCue>* byAgent = nullptr;
  Array<uint32_t> scratch{kAvMusicScratchStep};
};
AvMusicState s_avMusic;

bool AvMusicCueState(uint32_t state) { return state == 1 || state == 3; }

AvMusicCue* AvMusicFindCue(uint32_t agentId) {
  if (!s_avMusic.byAgent) return nullptr;
  return s_avMusic.byAgent->Find(agentId, [agentId](const AvMusicCue& c) { return c.agentId == agentId; });
}

void AvMusicFreeCue(AvMusicCue* c) {
  AvMusicState& m = s_avMusic;
  ListLinkUnlink(&c->link);
  --m.counts[c->cueClass];
  m.byAgent->Remove(c);
  m.free.AddTail(c);
}

void AvMusicEmptyClasses() {
  for (List<AvMusicCue>& list : s_avMusic.classes) {
    while (AvMusicCue* c = list.First()) AvMusicFreeCue(c);
  }
}

void AvMusicNormal() { SndMusicPlayVars(kAvMusicStateNormal, 0); }

// The sound scripts may end a battle that has become one-sided.
void AvMusicCallback(uintptr_t) {
  AvMusicState& m = s_avMusic;
  if (m.battle && SndGetFixedVar() == kAvMusicStateBattle && m.ratio <= kAvMusicCallbackRatio) {
    m.battle = false;
    AvMusicNormal();
  }
}

// A character's level as the music weighs it: one not yet known weighs nothing.
uint32_t AvMusicLevel(uint32_t agentId) {
  const uint32_t level = AvCharGetLevelByte(agentId);
  return level == kAvMusicLevelUnknown ? 0 : level;
}

// Calls `visit` with each character view passing the filter.
template <typename Visit>
void AvMusicForEachChar(uint32_t filter, Visit&& visit) {
  Array<uint32_t>& ids = s_avMusic.scratch;
  ids.SetCount(0);
  AvManagerList(filter, &ids);
  for (uint32_t id : ids) {
    if (const auto* v = dynamic_cast<const AvCharView*>(AvGetCharView(id))) visit(*v);
  }
  ids.SetCount(0);
}

}  // namespace

void AvMusicStart() {
  AvMusicStop();
  AvMusicState& m = s_avMusic;
  m.battle = false;
  m.combatTimer = AV_MUSIC_COMBAT_SECONDS;
  m.recomputeTimer = 0;
  m.ratio = 0;
  m.cueClock = 0;
  m.byAgent = new Hash<AvMusicCue>(HASH_LINK_OFFSET(AvMusicCue, hashLink));
  for (AvMusicCue& c : m.cues) m.free.AddTail(&c);
  SndRegisterCallback(AvMusicCallback, AV_MUSIC_CALLBACK, 0);
}

void AvMusicStop() {
  AvMusicState& m = s_avMusic;
  SndUnregisterCallback(AV_MUSIC_CALLBACK);
  if (m.byAgent) AvMusicEmptyClasses();
  delete m.byAgent;
  m.byAgent = nullptr;
  m.free.UnlinkAll();
  m.scratch.FreeStorage();
}

void AvMusicResetCombatTimer() { s_avMusic.combatTimer = 0; }

uint32_t AvMusicPartyStrength() {
  uint32_t sum = 0;
  AvMusicForEachChar(AV_MUSIC_PARTY_FILTER, [&sum](const AvCharView& v) {
    if (v.charFlags & AV_CHAR_PARTY) sum += AvMusicLevel(v.agentId);
  });
  return sum ? sum : 1;
}

uint32_t AvMusicEnemyThreat(bool* boss) {
  *boss = false;
  uint32_t sum = 0;
  AvMusicForEachChar(AV_MUSIC_HOSTILE_FILTER, [&sum, boss](const AvCharView& v) {
    const float distance = AvSeqCameraDistance(v.position);
    if (!(distance < AV_MUSIC_FAR)) return;
    uint32_t weight = AvMusicLevel(v.agentId);
    if (v.charFlags & AV_CHAR_GLOW_SET) {
      weight *= kAvMusicBossWeight;
      *boss = true;
    }
    if (distance > AV_MUSIC_NEAR) weight /= kAvMusicFarDivisor;
    sum += weight;
  });
  return sum;
}

void AvMusicStep(float elapsed) {
  AvMusicState& m = s_avMusic;
  bool boss = false;
  m.recomputeTimer += elapsed;
  if (AvMapGetInstanceType() != 0) {
    if (m.recomputeTimer >= kAvMusicRecomputeSeconds) {
      m.recomputeTimer = 0;
      const uint32_t threat = AvMusicEnemyThreat(&boss);
      m.ratio = float(threat) / float(AvMusicPartyStrength());
    }
  } else {
    m.ratio = 0;
  }
  m.combatTimer += elapsed;
  const bool engaged = AvManagerEngaged();
  if (m.battle) {
    if ((!engaged && m.combatTimer >= AV_MUSIC_COMBAT_SECONDS) ||
        (m.ratio <= kAvMusicQuietRatio && m.combatTimer >= kAvMusicQuietSeconds))
      m.battle = false;
  } else if (engaged && m.combatTimer < AV_MUSIC_COMBAT_SECONDS && m.ratio >= kAvMusicStartRatio) {
    m.battle = true;
  }
  const uint32_t state = SndGetFixedVar();
  if (m.battle) {
    if (state == kAvMusicStateNormal) {
      SndSetVar(AV_MUSIC_VAR_BOSS, 0);
      SndSetVar(AV_MUSIC_VAR_INTENSE, 0);
      SndMusicPlayVars(kAvMusicStateBattle, 0);
    }
  } else if (state == kAvMusicStateBattle) {
    SndSetVar(AV_MUSIC_VAR_BOSS, boss ? 1 : 0);
    SndSetVar(AV_MUSIC_VAR_INTENSE, m.ratio >= kAvMusicIntenseRatio ? 1 : 0);
    AvMusicNormal();
  }
  SndSetVar(AV_MUSIC_VAR_BATTLE, m.battle ? 1 : 0);
  if (AvMusicCueState(SndGetFixedVar())) {
    m.cueClock += elapsed;
    for (List<AvMusicCue>& list : m.classes) {
      // Each class list is in order of expiry: cues are appended with the same lifetime.
      while (AvMusicCue* c = list.First()) {
        if (c->expiry > m.cueClock) break;
        AvMusicFreeCue(c);
      }
    }
  } else {
    for (uint32_t k = kAvMusicCueClassesFrom; k < AV_MUSIC_CUE_CLASSES; ++k) {
      if (m.counts[k]) {
        AvMusicEmptyClasses();
        break;
      }
    }
  }
}

int32_t AvMusicCueClass(uint32_t key) {
  for (const AvMusicCueKey& k : kAvMusicCueKeys) {
    if (k.key == key) return int32_t(k.cueClass);
  }
  return -1;
}

void AvMusicAddCue(uint32_t agentId, const Vec3& position, uint32_t key) {
  AvMusicState& m = s_avMusic;
  if (!m.byAgent || !AvMusicCueState(SndGetFixedVar())) return;
  const int32_t found = AvMusicCueClass(key);
  if (found < 0) return;
  if (!(AvSeqCameraDistance(position) <= AV_MUSIC_CUE_DISTANCE)) return;
  const uint32_t k = uint32_t(found);
  if (m.counts[k] >= AV_MUSIC_CUES_PER_CLASS) AvMusicFreeCue(m.classes[k].First());
  if (AvMusicCue* old = AvMusicFindCue(agentId)) AvMusicFreeCue(old);
  AvMusicCue* c = m.free.First();
  if (!c) return;
  ListLinkUnlink(&c->link);
  c->agentId = agentId;
  c->animKey = key;
  c->cueClass = k;
  c->expiry = m.cueClock + AV_MUSIC_CUE_SECONDS;
  m.classes[k].AddTail(c);
  ++m.counts[k];
  m.byAgent->Add(c, agentId);
}

void AvMusicRemoveCue(uint32_t agentId) {
  if (AvMusicCue* c = AvMusicFindCue(agentId)) AvMusicFreeCue(c);
}

AvMusicFacts AvMusicGetFacts() {
  const AvMusicState& m = s_avMusic;
  AvMusicFacts f;
  f.battle = m.battle;
  f.ratio = m.ratio;
  f.combatTimer = m.combatTimer;
  f.cueClock = m.cueClock;
  for (uint32_t k = 0; k < AV_MUSIC_CUE_CLASSES; ++k) f.classCounts[k] = m.counts[k];
  for (const AvMusicCue* c = m.free.First(); c; c = m.free.Next(c)) ++f.freeCues;
  return f;
}

int32_t AvMusicCueOf(uint32_t agentId) {
  const AvMusicCue* c = AvMusicFindCue(agentId);
  return c ? int32_t(c->cueClass) : -1;
}

void AvMusicClassAgents(uint32_t cueClass, Array<uint32_t>* agents) {
  if (cueClass >= AV_MUSIC_CUE_CLASSES) return;
  for (const AvMusicCue* c : s_avMusic.classes[cueClass]) agents->Add(c->agentId);
}
