#pragma once
// The weapon streaks' fixture: the renderer fixture with the model archive
// (ModelFixture) holding the agent view kit's models, the streak records
// taken from `records` (every kind: the given record), and frames of a
// model and the streaks. Every streak is shut down at the end.
#include "AgentView/AvStreakInternal.h"
#include "support/agentview/AvTestView.h"
#include "support/fixtures/ModelFixture.h"

#include <vector>

class AvStreakKit : public ModelFixture {
 protected:
  explicit AvStreakKit(const ConstStreakRec& record) : record_(record) {}
  void SetUp() override;
  void TearDown() override;

  // A model of archive file `file` at `at`, playing sequence 1 to its end,
  // posed once; closed at the end.
  HModel Model(uint32_t file, const Vec3& at = {0, 0, 0});
  // Advances and places the model as its view's collection does.
  void Pose(HModel model, float dt);
  // One frame: the model posed, then every streak updated (their models in
  // `drawn`). Whether streak models were collected.
  bool Frame(HModel model, float dt);
  static uint32_t Live();
  // The streak's vertices as its geometry set holds them.
  static std::vector<AvStreakVertex> Held(const CAvStreak* streak);
  // The streak's model drawn through the capture back end (looking down at
  // `at`): its vertices as the back end received them.
  std::vector<AvStreakVertex> Received(const CAvStreak* streak, const Vec3& at);

  ConstStreakRec records[AV_STREAK_KINDS];
  ModelDrawList drawn{16};
  std::vector<HModel> kept;  // closed at the end

 private:
  ConstStreakRec record_;
};

inline uint8_t AvStreakKitAlpha(const AvStreakVertex& v) { return v.colour[AV_STREAK_ALPHA_BYTE]; }
inline Vec3 AvStreakKitAt(const AvStreakVertex& v) { return {v.x, v.y, v.z}; }
