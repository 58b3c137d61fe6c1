#pragma once
// A scripted fight on the scene of `make run` (AvSceneKit) on the demo map:
// the monster Grub comes to the player's character in the valley and they
// exchange blows; Grub is knocked down, dies, drops an item the player
// takes, and is raised again; it throws a projectile at the player, takes
// another's look and gives it back; both walk off (Grub up the valley's
// northern side, the player over the ridge to the south into the lake's
// shallows), and a cinematic view begins and ends. The server's
// side is encoded messages delivered on the protocol rig into the character,
// item and agent clients; the agent view is driven once a frame as the game
// view drives it (AvSetCamera, AvUpdate, then the map's frame with
// AvRenderCollect's models) on the fake context clock, and what reaches the
// capture back end passes its stream checker every frame.
//
// The script is a list of steps; a step's packets are the messages of one
// agent, in order. The replay mode sends every packet that states a value
// (rather than a change) twice, and the packets of one step in a shuffled
// order: the views must end the same.
#include "support/agentview/AvSceneKit.h"
#include "support/loopback/LoopbackScript.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// The fight's agents and the item Grub drops.
constexpr uint32_t AV_FIGHT_PLAYER = GM_SCENE_OWN_AGENT;
constexpr uint32_t AV_FIGHT_MONSTER = GM_SCENE_MONSTER_AGENTS[0];
constexpr uint32_t AV_FIGHT_ITEM_AGENT = 40;
constexpr uint32_t AV_FIGHT_ITEM = 700;
// Health maxima the server gives both, and each blow's share of it.
constexpr uint32_t AV_FIGHT_PLAYER_MAX = 480, AV_FIGHT_MONSTER_MAX = 300;
constexpr float AV_FIGHT_BLOW = -0.25f;
// The bar's and the target marker's textures, as the character views name them.
constexpr uint32_t AV_FIGHT_BAR_FILE = 95099, AV_FIGHT_MARKER_FILE = 104587;
// The valley floor where they fight.
constexpr float AV_FIGHT_FLOOR = -160;
// The splash and wake files of water type 1.
constexpr uint32_t AV_FIGHT_SPLASH_FILE = 43043, AV_FIGHT_WAKE_FILE = 42631;

struct AvFightMessage {
  uint32_t id;
  std::vector<LoopbackFieldValue> fields;
};

// Messages of one agent that go in this order.
struct AvFightPacket {
  std::vector<AvFightMessage> messages;
  bool states = false;  // every message sets a value: sending it again changes nothing
};

struct AvFightStep {
  const char* name;
  std::vector<AvFightPacket> packets;
  uint32_t frames = 0;  // frames of AV_FIGHT_FRAME_MS after the packets
  bool cinematicBegins = false, cinematicEnds = false;
};

constexpr uint32_t AV_FIGHT_FRAME_MS = 50;

// The views' state the replay compares.
struct AvFightViewState {
  bool present = false;
  int32_t x = 0, y = 0;  // whole units
  uint32_t slot = 0, stateWord = 0, flags = 0, attachments = 0;
  float health = 0;
  bool operator==(const AvFightViewState&) const = default;
};
void PrintTo(const AvFightViewState& s, std::ostream* os);

class AvFightScene : public AvSceneKit {
 protected:
  void SetUp() override;
  void TearDown() override;
  bool OnDemoMap() const override { return true; }
  // The world's catalogue with moves for the player's skeleton and the
  // monster's cube: walking and running with an event for each foot, and a
  // knock-down's fall (0.1 s), lying and getting up (0.15 s); the player's
  // strike with its hit halfway and a blade's streak link swung by it; the
  // monster's ring and blob shadow wider than its cube.
  ContentCompositeCatalogue Catalogue() const override;

  // The fight's steps.
  static std::vector<AvFightStep> Script();
  // Sends a step's packets (twice for stated ones and shuffled with
  // `replaySeed` non-zero), marks a cinematic's start or end as the cinematic
  // client does, then runs its frames, calling `each` after every frame.
  void RunStep(const AvFightStep& step, uint32_t replaySeed, const std::function<void()>& each = {});
  // The whole script from the player's click on the monster, `each` after
  // every frame; the views' end states of the player, the monster and the item.
  std::vector<AvFightViewState> RunAll(uint32_t replaySeed, const std::function<void()>& each = {});
  // One frame of `ms` driven as the game view drives the agent view: the
  // server's side, the camera, AvSetCamera, AvUpdate, then the map's frame
  // with the agent view's models (AvRenderCollect) on the capture back end,
  // whose stream passes the checker.
  void FightFrame(uint32_t ms);
  // No query on the fight's characters answers NaN (a failure names the frame).
  void CheckNumbers();
  // The shown health of an agent's character (AvGetCharHealth's fraction).
  static float Health(uint32_t agent);
  // The agent's character view's current animation slot; AV_CHAR_NO_SLOT without one.
  static uint32_t Slot(uint32_t agent);
  static AvFightViewState ViewState(uint32_t agent);
  // The agent view's own game events since the fight began, one line each:
  // the number in hex, then the record's fields or the value.
  std::vector<std::string> Stream() const;
  // Every slot each character played in the frames so far, in order, runs
  // of one slot folded.
  std::map<uint32_t, std::vector<uint32_t>> slots;
  ModelDrawList collected{64};
  uint32_t collectedFirst = 0, collectedCount = 0;
  uint32_t frames = 0;
  // With `fixedCamera`, frames look from fixedEye at fixedTarget rather than
  // through the game camera.
  bool fixedCamera = false;
  // Whether the frame's scene goes to the device; always on the capture back
  // end (its stream is checked), only from `drawing` on the drawing chain,
  // where the pictures are taken and a whole fight's frames would only cost.
  virtual bool DrawsEveryFrame() const { return true; }
  // Non-zero: the frames go to the frame kit's device, made this size square.
  virtual uint32_t PictureSize() const { return 0; }
  bool drawing = false;
  Vec3 fixedEye{}, fixedTarget{};
  uint32_t picked = 0;  // the agent under the pointer, held over the monster each frame
  // With `counting`, the heap calls of the agent view's own calls each frame
  // (AvSetCamera, AvUpdate, AvRenderCollect, the pick) are added to `counts`.
  bool counting = false;
  MemTestCounts counts{};

 private:
  void Deliver(const AvFightMessage& m);
  void AddCounts(const MemTestCounts& c);
  Array<HandleRec*> mapList_{256};
  std::map<uint32_t, bool> ready_;
};
