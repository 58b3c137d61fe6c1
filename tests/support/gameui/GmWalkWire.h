#pragma once
// Movement input on the wire: the player's own character in the real
// character client (player 1 on agent 30, standing at the origin facing +y
// on the map stub's rectangle of -1000 to 1000), with the recorder's ground,
// camera and character view but the character client's own answers, moves,
// turns, facings, stops and walks. Made after the kit's SetUp (the mission
// client started before it); what the client sends is read with the kit's
// SentOf.
#include "support/gameui/GmWalkRecorder.h"

#include <memory>

class WsWorldStub;

class GmWalkWire : public GmWalkRecorder {
 public:
  static constexpr uint32_t kOwnAgent = 30;

  GmWalkWire();
  ~GmWalkWire() override;

  uint32_t AgentOf(uint32_t player) override { return GmWalkPeers::AgentOf(player); }
  Vec2 Facing() override { return GmWalkPeers::Facing(); }
  void SetFacing(Vec2 direction) override { GmWalkPeers::SetFacing(direction); }
  void SetTurn(float rate) override { GmWalkPeers::SetTurn(rate); }
  void Move(Vec2 direction, int32_t forward, float distance, int32_t side, uint32_t announce) override {
    GmWalkPeers::Move(direction, forward, distance, side, announce);
  }
  void GoTo(const AgPos& point) override { GmWalkPeers::GoTo(point); }
  void Stop() override { GmWalkPeers::Stop(); }
  void ServerGoTo(const AgPos& point) override { GmWalkPeers::ServerGoTo(point); }
  uint32_t MoveLocked() override { return GmWalkPeers::MoveLocked(); }
  AgPos Position(uint32_t agent) override { return GmWalkPeers::Position(agent); }
  uint32_t HasView(uint32_t) override { return 1; }

  // Whether the character client took the character as the player's own.
  bool ready = false;

 private:
  std::unique_ptr<WsWorldStub> world_;
};
