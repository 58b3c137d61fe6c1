#include "support/agentview/AvFightScene.h"

#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Map/MapApi.h"
#include "AgentView/AvApi.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvInternal.h"
#include "AgentView/AvSeqInternal.h"
#include "AgentView/AvStreakInternal.h"
#include "Game/Camera/GmCamApi.h"
#include "Game/View/GmWalkApi.h"
#include "support/agentview/AvFootprintKit.h"
#include "support/content/ContentModel.h"
#include "support/content/ContentPartTexture.h"
#include "support/graphics/GrCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <random>

namespace {

// A point of the lake's edge where the water is shallow (16 units).
constexpr const char* AV_FIGHT_SHALLOWS = "-2463.0,-1701.0";
// In front of the player, where the monster fights.
constexpr const char* AV_FIGHT_FRONT = "-1024.0,1640.0";

std::string AvFightNum(uint32_t v) { return std::to_string(v); }
std::string AvFightFloat(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }

AvFightMessage AvFightValue(uint32_t kind, uint32_t agent, uint32_t second, uint32_t value) {
  return {161, {{1, AvFightNum(kind)}, {2, AvFightNum(agent)}, {3, AvFightNum(second)}, {4, AvFightNum(value)}}};
}
AvFightMessage AvFightPool(uint32_t kind, uint32_t agent, uint32_t second, float value) {
  return {164, {{1, AvFightNum(kind)}, {2, AvFightNum(agent)}, {3, AvFightNum(second)}, {4, AvFightFloat(value)}}};
}
AvFightMessage AvFightState(uint32_t agent, uint32_t flags) {
  return {241, {{1, AvFightNum(agent)}, {2, AvFightNum(flags)}}};
}

// A blow as the server words it: the attack (agent value 4), then the
// actor's group (agent value 1), which opens on the attack's pending blow,
// and what the blow does to the target: its health change (pool value 16)
// and whatever `extra` adds.
AvFightPacket AvFightBlow(uint32_t actor, uint32_t target, std::vector<AvFightMessage> extra = {}) {
  AvFightPacket p;
  p.messages.push_back(AvFightValue(4, actor, target, 0));
  p.messages.push_back(AvFightValue(1, actor, 0, 0));
  p.messages.push_back(AvFightPool(16, target, actor, AV_FIGHT_BLOW));
  for (AvFightMessage& m : extra) p.messages.push_back(std::move(m));
  return p;
}

// The agent view's own broadcasts, which the fight's stream lists.
constexpr uint32_t kAvFightEvents[] = {GameEvtAvDamage::kNumber,        GameEvtAvStateFlags::kNumber,
                                       GameEvtAvItemPickedUp::kNumber,  GameEvtAgentViewDestroyed::kNumber,
                                       GameEvtAvDisplayState::kNumber,  GameEvtAvLevel::kNumber,
                                       GameEvtAvDamageFlash::kNumber,   GameEvtAvDetailDied::kNumber,
                                       GameEvtAvDetailRevived::kNumber};

// The footstep dust of each ground surface the player's detail character
// may walk on.
constexpr uint32_t kAvFightStepDust[] = {9167, 51367, 74041, 153614};

// Gives a model the fight's moves after its own sequences: walking and
// running (slots 17-18, 24-25) with the left and the right foot's events (2
// and 6) a quarter and three quarters in, and a knock-down's fall, lying and
// getting up (slots 56-58), the fall and the getting up short enough that
// both play within its 0.4 s.
void AvFightAnimate(ContentModel* m) {
  constexpr uint32_t kSecond = 100000;  // key units
  struct Move {
    uint32_t slot, length;
    bool feet;
  };
  const Move moves[] = {{17, kSecond * 8 / 10, true}, {18, kSecond * 8 / 10, true}, {24, kSecond * 6 / 10, true},
                        {25, kSecond * 6 / 10, true}, {56, kSecond / 10, false},    {57, kSecond, false},
                        {58, kSecond * 15 / 100, false}};
  uint32_t start = 0;
  for (const ContentModelSequence& s : m->sequences) start = std::max(start, s.end);
  for (const Move& move : moves) {
    ContentModelSequence s;
    s.id = AvSeqKey(AvSlotGet(move.slot).name, 'u');
    s.start = start;
    s.end = start + move.length;
    start = s.end;
    if (move.feet) {
      s.firstEvent = uint8_t(m->events.size());
      m->events.push_back({move.length / 4, 2});
      m->events.push_back({move.length * 3 / 4, 6});
      s.endEvent = uint8_t(m->events.size());
    }
    // A figure's own walk gives way to the fight's, which carries the feet's events.
    std::erase_if(m->sequences, [&](const ContentModelSequence& own) { return own.id == s.id; });
    m->sequences.push_back(s);
  }
  // The model module looks sequences up by id.
  std::stable_sort(m->sequences.begin(), m->sequences.end(),
                   [](const ContentModelSequence& a, const ContentModelSequence& b) { return a.id < b.id; });
}

// Gives the player's skeleton its strike (slot 41, 0.8 s) with the hit
// (event 1) halfway, so that the strike plays as the blow is dealt rather
// than after a wait, and a blade for its streak: the figure twists on its
// root from 60 degrees one way to 60 the other by the hit, carrying the
// streak link's two points held out from its side.
void AvFightArm(ContentModel* m) {
  constexpr uint32_t kLength = 80000;  // key units
  constexpr float kBladeBase = 40, kBladeTip = 110, kBladeHeight = -70;
  uint32_t start = 0;
  for (const ContentModelSequence& s : m->sequences) start = std::max(start, s.end);
  ContentModelSequence s;
  s.id = AvSeqKey(AvSlotGet(41).name, 'u');
  s.start = start;
  s.end = start + kLength;
  s.firstEvent = uint8_t(m->events.size());
  m->events.push_back({kLength / 2, 1});
  s.endEvent = uint8_t(m->events.size());
  m->sequences.push_back(s);
  // Still outside the strike: its first and last keys are the rest pose.
  const std::pair<uint32_t, float> keys[] = {{0, 0}, {kLength / 16, -60}, {kLength / 2, 60}, {kLength, 0}};
  for (const auto& [at, degrees] : keys) {
    const float half = degrees * 3.14159265f / 360;
    m->bones[0].rotations.push_back({start + at, {0, 0, std::sin(half), std::cos(half)}});
  }
  for (float along : {kBladeBase, kBladeTip}) {
    std::array<uint8_t, 24> link{};
    const uint32_t key = AV_STREAK_LINK, bone = 0;
    const float at[3] = {along, 0, kBladeHeight};
    std::memcpy(link.data(), &key, 4);
    std::memcpy(link.data() + 4, at, 12);
    std::memcpy(link.data() + 16, &bone, 4);
    m->linkPoints.push_back(link);
  }
}

}  // namespace

ContentCompositeCatalogue AvFightScene::Catalogue() const {
  ContentCompositeCatalogue c = AvSceneKit::Catalogue();
  for (auto& [id, model] : c.models) {
    if (id == CONTENT_CATALOGUE_FILES) AvFightArm(&model);
    // The player's skeleton, the item cube and the figures the NPC and the
    // monsters wear take the fight's moves.
    const bool figure = id >= CONTENT_FIGURE_PERSON && id <= CONTENT_FIGURE_IMP;
    if (id == CONTENT_CATALOGUE_FILES || id == CONTENT_CATALOGUE_ITEM_MODEL || figure) AvFightAnimate(&model);
    // The item cube reaches wider than it is drawn (10 each way), so that
    // its ring (point 1's radius, 18) and its blob shadow (point 0's, 30)
    // show round it.
    if (id == CONTENT_CATALOGUE_ITEM_MODEL)
      for (ContentModelPoint& p : model.points) p.value[0] = p.number == 0 ? 30.0f : 18.0f;
  }
  return c;
}

void AvFightScene::SetUp() {
  ASSERT_NO_FATAL_FAILURE(AvSceneKit::SetUp());
  // Pictures are the frame kit's device's, made small before the composites
  // paint their textures on it.
  if (PictureSize()) SquareDevice(PictureSize());
  AsExplorable();
  // The projectile's model: effect 1's file, the test character's cube made
  // 16 units across so that the pictures show it in flight.
  ContentModel shot = AvKitCharacter();
  for (ContentModelGeoset& g : shot.geosets)
    for (ContentVec3& p : g.positions)
      for (float& c : p) c *= 8;
  AvKitPutModel(&archive, shot, AvCharEffectFile(1));
  // The splash and wake of the map's water (type 1).
  AvKitPutModel(&archive, AvKitCharacter(), AV_FIGHT_SPLASH_FILE);
  AvKitPutModel(&archive, AvKitCharacter(), AV_FIGHT_WAKE_FILE);
  AvGhostSetWaterType(AV_GHOST_WATER_FROM_MAP);
  for (uint32_t file : kAvFightStepDust) AvKitPutModel(&archive, AvKitCharacter(), file);
  // The footprints, as the agent view's start makes them on the map.
  AvFootprintKitPutTexture(&archive);
  AvFootprintInit();
  // The bars' and the target marker's textures, as the character views name them.
  archive.Add(AV_FIGHT_BAR_FILE, 0, ContentPartTexture(PIXEL_ARGB8888, 256, 128, 1, AvKitBarTexel));
  archive.Add(AV_FIGHT_MARKER_FILE, 0, ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, AvKitMarkerTexel));
  ready_[GrDeviceFromHandle(device)->id] = true;
  capture->keepPulledPixels = false;
  // The scene settles: the composites load, the agents stand.
  for (int i = 0; i < 30; ++i) FightFrame(AV_FIGHT_FRAME_MS);
  slots.clear();
  events.Start();
  events.Take();  // a second SetUp in one test starts a new stream
}

void AvFightScene::TearDown() {
  events.Stop();
  AvProjShutdown();
  AvFootprintShutdown();
  AvSceneKit::TearDown();
}

std::vector<AvFightStep> AvFightScene::Script() {
  const uint32_t p = AV_FIGHT_PLAYER, m = AV_FIGHT_MONSTER;
  const Vec2 at{-1024, 1536};  // where the player stands
  std::vector<AvFightStep> s;
  // The monster comes to the player (a step in front of it).
  s.push_back({"approach", {{{{42, {{1, AvFightNum(m)}, {2, AV_FIGHT_FRONT}, {3, "0"}, {4, "0"}}}}}}, 80});
  s.push_back({"maxima",
               {{{AvFightValue(42, p, 0, AV_FIGHT_PLAYER_MAX)}, true}, {{AvFightValue(42, m, 0, AV_FIGHT_MONSTER_MAX)}, true}},
               2});
  // The player's rates (A 0.8, B 1): the monster has none yet when it strikes.
  s.push_back({"rates", {{{{54, {{1, AvFightNum(p)}, {2, AvFightFloat(0.8f)}, {3, AvFightFloat(1.0f)}}}}, true}}, 2});
  s.push_back({"monster strikes", {AvFightBlow(m, p)}, 24});
  // The monster's own rates come with the player's blow, independent of it.
  s.push_back({"player strikes",
               {AvFightBlow(p, m), {{{54, {{1, AvFightNum(m)}, {2, AvFightFloat(1.0f)}, {3, AvFightFloat(1.0f)}}}}, true}},
               24});
  // Knocked down for 0.4 s by the blow (agent value 35).
  s.push_back({"knock-down", {AvFightBlow(p, m, {AvFightValue(35, m, 0, 0)})}, 30});
  // The last blow kills: the death flag goes with it.
  s.push_back({"death", {AvFightBlow(p, m, {AvFightState(m, 0x10)})}, 60});
  // The item (354: id, model, type 7) and its agent (33, kind 4) beside the
  // body, kept for the player (349).
  {
    AvFightPacket drop;
    drop.messages.push_back({354, {{1, AvFightNum(AV_FIGHT_ITEM)}, {2, AvFightNum(0x3E0FF)}, {3, "7"}, {4, "0"},
                                   {5, "0"}, {6, "0"}, {7, "0"}, {8, "0"}, {9, "0"}}});
    drop.messages.push_back({33, {{1, AvFightNum(AV_FIGHT_ITEM_AGENT)}, {2, AvFightNum(AV_FIGHT_ITEM)}, {3, "4"}, {4, "1"},
                                  {5, "-1300.0,2300.0"}, {7, "0.0,1.0"}, {9, "0.0"}, {10, "1.0"}}});
    drop.messages.push_back({349, {{1, AvFightNum(AV_FIGHT_ITEM)}, {2, AvFightNum(p)}}});
    s.push_back({"drop", {drop}, 6});
  }
  // The player's pick-up gesture (agent value 39): its items arrive at the
  // gesture's event, and the kept item goes.
  s.push_back({"pick up", {{{AvFightValue(39, p, 0, AV_FIGHT_ITEM)}}}, 30});
  // Raised: the flag cleared, then its health.
  s.push_back({"resurrection", {{{AvFightState(m, 0), AvFightPool(33, m, 1, 0.5f)}, true}}, 30});
  // A projectile at the player's feet, one second in flight; the health it
  // takes goes with it.
  {
    constexpr uint32_t kShot = 5;
    AvFightPacket shot;
    shot.messages.push_back({165, {{1, AvFightNum(m)}, {2, std::to_string(at.x) + "," + std::to_string(at.y)}, {3, "0"},
                                   {4, AvFightFloat(1.0f)}, {5, "1"}, {6, AvFightNum(kShot)}, {7, "0"}}});
    // The wait for that projectile (168, its key) holds the health it takes.
    shot.messages.push_back({168, {{1, AvFightNum(m)}, {2, AvFightNum(kShot)}, {3, "0"}}});
    shot.messages.push_back(AvFightPool(16, p, m, AV_FIGHT_BLOW));
    s.push_back({"projectile", {shot}, 30});
  }
  // The monster takes another's look (175: NPC record 1, Mira's) and gives it back.
  s.push_back({"override look", {{{{175, {{1, AvFightNum(m)}, {2, "1"}}}}, true}}, 10});
  s.push_back({"override ends", {{{{175, {{1, AvFightNum(m)}, {2, "0"}}}}, true}}, 10});
  // Both walk off: the monster up the valley's northern side (270 units up
  // at its end), the player south over the ridge (300 units over the valley)
  // and down into the lake's shallow edge (water 16 units deep there).
  s.push_back({"walk",
               {{{{42, {{1, AvFightNum(m)}, {2, "-700.0,2900.0"}, {3, "0"}, {4, "0"}}}}},
                {{{42, {{1, AvFightNum(p)}, {2, AV_FIGHT_SHALLOWS}, {3, "0"}, {4, "0"}}}}}},
               280});
  AvFightStep begin{"cinematic begins", {}, 4};
  begin.cinematicBegins = true;
  s.push_back(begin);
  AvFightStep end{"cinematic ends", {}, 4};
  end.cinematicEnds = true;
  s.push_back(end);
  return s;
}

void AvFightScene::Deliver(const AvFightMessage& m) { Send(m.id, m.fields); }

void AvFightScene::RunStep(const AvFightStep& step, uint32_t replaySeed, const std::function<void()>& each) {
  std::vector<const AvFightPacket*> order;
  for (const AvFightPacket& p : step.packets) order.push_back(&p);
  if (replaySeed) std::shuffle(order.begin(), order.end(), std::mt19937(replaySeed));
  for (const AvFightPacket* p : order)
    for (int pass = 0; pass < (replaySeed && p->states ? 2 : 1); ++pass)
      for (const AvFightMessage& m : p->messages) Deliver(m);
  // As the cinematic client marks a cinematic's start and end.
  if (step.cinematicBegins) AvBeginCinematicView();
  if (step.cinematicEnds) AvEndCinematicView();
  for (uint32_t i = 0; i < step.frames; ++i) {
    FightFrame(AV_FIGHT_FRAME_MS);
    if (each) each();
  }
}

std::vector<AvFightViewState> AvFightScene::RunAll(uint32_t replaySeed, const std::function<void()>& each) {
  ClickAgent(AV_FIGHT_MONSTER);
  for (const AvFightStep& step : Script()) RunStep(step, replaySeed, each);
  return {ViewState(AV_FIGHT_PLAYER), ViewState(AV_FIGHT_MONSTER), ViewState(AV_FIGHT_ITEM_AGENT)};
}

void AvFightScene::FightFrame(uint32_t ms) {
  const float seconds = float(ms) / 1000.0f;
  ServerStep(ms);
  GmCamFrame(&eye, &target, seconds, &fov);
  if (fixedCamera) eye = fixedEye, target = fixedTarget;
  GmWalkTick(seconds);
  // The world advances by the frame exactly (AvUpdate moves its clock).
  AgWorld* w = AgWorldGet();
  w->lag = 0;
  w->lead = 0;
  if (counting) MemTestCountStart(false);
  AvSetCamera(eye, target);
  AvUpdate(seconds);
  if (counting) AddCounts(MemTestCountStop());
  // The map's frame with the agent view's models among the map's, as the
  // game view renders.
  const Vec3 up{0, 0, -1};
  GrTransIdentity(GR_STACK_VIEW);
  GrTransLookAt(GR_STACK_VIEW, eye, target, up);
  Vec3 direction{};
  MapUpdate(eye, target, seconds, up, &direction);
  collected.SetCount(0);
  if (counting) MemTestCountStart(false);
  AvRenderCollect(&collected, &collectedFirst, seconds, &collectedCount);
  // The pointer over the monster, as the game view picks under it.
  const Vec2 pointer = ScreenOf(AV_FIGHT_MONSTER);
  picked = AvPickAgentAt(AV_KIND_CHAR | 0xFF, pointer.x, pointer.y);
  if (counting) AddCounts(MemTestCountStop());
  MapDrawReflection(0, nullptr, seconds);
  mapList_.SetCount(0);
  for (HGrModel model : collected) mapList_.Add(model);
  uint32_t fog = 0, colour = 0;
  MapDraw(&mapList_, nullptr, seconds, &fog, &colour);
  if (drawing || DrawsEveryFrame()) {
    GrDeviceBeginScene(device);
    const uint32_t clear = 0xFF405060;
    GrDeviceClear(device, 7, &clear);
    GrDeviceRenderModels(device, mapList_.Count(), mapList_.Data(), 0);
    GrDeviceEndScene(device);
    GrDevicePresent(device);
  }
  for (const GrCapturedBuffer& b : capture->Buffers())
    for (const std::string& problem : GrCapture::Check(b.device, b.bytes, &ready_, nullptr))
      ADD_FAILURE() << "frame " << frames << ": " << problem;
  capture->Clear();
  ++frames;
  for (uint32_t agent : {AV_FIGHT_PLAYER, AV_FIGHT_MONSTER}) {
    std::vector<uint32_t>& played = slots[agent];
    const uint32_t slot = Slot(agent);
    if (played.empty() || played.back() != slot) played.push_back(slot);
  }
}

void AvFightScene::AddCounts(const MemTestCounts& c) {
  counts.allocs += c.allocs;
  counts.reallocs += c.reallocs;
  counts.frees += c.frees;
}

void AvFightScene::CheckNumbers() {
  for (uint32_t agent : {AV_FIGHT_PLAYER, AV_FIGHT_MONSTER}) {
    if (!AvGetAgentView(agent)) continue;
    Vec3 p{}, vel{};
    Vec2 f{};
    AvGetAgentPos(agent, &p);
    AvGetAgentFacing(agent, &f);
    AvGetAgentVelocity(agent, &vel);
    const float h = Health(agent), height = AvGetAgentHeight(agent);
    for (float x : {p.x, p.y, p.z, f.x, f.y, vel.x, vel.y, vel.z, h, height})
      ASSERT_FALSE(std::isnan(x)) << "agent " << agent << " frame " << frames;
  }
}

float AvFightScene::Health(uint32_t agent) {
  AvBarRecord r;
  AvGetCharHealth(agent, &r);
  return r.fraction;
}

uint32_t AvFightScene::Slot(uint32_t agent) {
  const auto* v = dynamic_cast<const AvCharView*>(AvGetAgentView(agent));
  return v ? v->animSlot : AV_CHAR_NO_SLOT;
}

AvFightViewState AvFightScene::ViewState(uint32_t agent) {
  AvFightViewState s;
  const AvAgent* a = AvGetAgentView(agent);
  if (!a) return s;
  s.present = true;
  s.x = int32_t(std::lround(a->position.x));
  s.y = int32_t(std::lround(a->position.y));
  s.flags = a->flags;
  if (const auto* v = dynamic_cast<const AvCharView*>(a)) {
    s.slot = v->animSlot;
    s.stateWord = AvGetCharState(agent);
    for (const IAgentView::LinkObject* o = v->attachments.First(); o; o = v->attachments.Next(o)) ++s.attachments;
    s.health = Health(agent);
  }
  return s;
}

void PrintTo(const AvFightViewState& s, std::ostream* os) {
  if (!s.present) {
    *os << "no view";
    return;
  }
  *os << "at " << s.x << "," << s.y << " slot " << s.slot << " state 0x" << std::hex << s.stateWord << " flags 0x"
      << s.flags << std::dec << " attachments " << s.attachments << " health " << s.health;
}

std::vector<std::string> AvFightScene::Stream() const {
  std::vector<std::string> lines;
  for (const GameEvtKept& e : events.Events()) {
    const uint32_t n = e.Number();
    if (std::find(std::begin(kAvFightEvents), std::end(kAvFightEvents), n) == std::end(kAvFightEvents)) continue;
    char line[96];
    if (const auto* d = e.RecordAs<GameEvtAvDamage>())
      std::snprintf(line, sizeof line, "0x%08X %d %u", n, d->points, d->skill);
    else if (const auto* f = e.RecordAs<GameEvtAvStateFlags>())
      std::snprintf(line, sizeof line, "0x%08X %u 0x%X 0x%X", n, f->agent, f->flags, f->changed);
    else if (const auto* v = e.RecordAs<GameEvtAvDisplayState>())
      std::snprintf(line, sizeof line, "0x%08X %u %u", n, v->agent, v->value);
    else if (const auto* l = e.RecordAs<GameEvtAvLevel>())
      std::snprintf(line, sizeof line, "0x%08X %u %u", n, l->agent, l->value);
    else if (const auto* x = e.RecordAs<GameEvtAvDamageFlash>())
      std::snprintf(line, sizeof line, "0x%08X 0x%X %u", n, x->colour, x->count);
    else
      std::snprintf(line, sizeof line, "0x%08X %u", n, e.Value());
    lines.push_back(line);
  }
  return lines;
}
