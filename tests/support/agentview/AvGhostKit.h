#pragma once
// The ghosts' fixture: the agent view's kit with ghost models in the archive
// and an owner character carrying the hand links. Every ghost model is the
// cube with one emitter and the sequences (ascending ids) 1 (1 s),
// AV_GHOST_KIT_SEQ (1.5 s), the death ghost's (2 s) and the two wake
// sequences (1 s); they differ in link key and file flags:
//   plain     no link key;
//   linked    link key 0x2222 (a link point of the owner);
//   hands     link key 0x1D0CF4FE (both hands);
//   beam      link key 0x2222 and file flag 0x200;
//   follow    second flag word 0x10; face: second flag word 0x20.
// The files the views name (marker, flags, death ghosts, water) are plain,
// the splashes linked. Ghosts, triggers, flags and the selection end with
// each test.
#include "AgentView/AvGhostInternal.h"
#include "support/agentview/AvKit.h"

constexpr uint32_t AV_GHOST_KIT_SEQ = 0x20;
constexpr float AV_GHOST_KIT_SEQ_SECONDS = 1.5f;
constexpr uint32_t AV_GHOST_KIT_PLAIN = 0x3F020;
constexpr uint32_t AV_GHOST_KIT_LINKED = 0x3F021;
constexpr uint32_t AV_GHOST_KIT_HANDS = 0x3F022;
constexpr uint32_t AV_GHOST_KIT_BEAM = 0x3F023;
constexpr uint32_t AV_GHOST_KIT_FOLLOW = 0x3F024;
constexpr uint32_t AV_GHOST_KIT_FACE = 0x3F025;
constexpr uint32_t AV_GHOST_KIT_OWNER = 0x3F026;  // the test character with both hand links
constexpr uint32_t AV_GHOST_KIT_LATE = 0x3F027;   // plain, its stream not readable until SetReady
constexpr uint32_t AV_GHOST_KIT_MISSING = 0x3F02F;  // in no archive: the placeholder model
constexpr uint32_t AV_GHOST_KIT_LINK_KEY = 0x2222;  // a link point of the test character, off its origin

class AvGhostKit : public AvKit {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A character view of a new agent at (x, y) wearing the owner model.
  AvCharView* Owner(uint32_t id, float x, float y);
  // A short name of an archive file.
  static const wchar* Name(uint32_t fileId);
  // Gives the model's emitter a particle with `life` seconds left.
  static void Particle(HModel model, float life);
  // Collects the ghosts after advancing the trigger clock by `dt`.
  bool Frame(float dt);
  // The models linked to `parent` at `key`.
  static uint32_t Linked(HModel parent, uint32_t key);
};
