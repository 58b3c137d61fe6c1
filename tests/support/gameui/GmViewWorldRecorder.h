#pragma once
// The game view's world calls recorded (GmViewWorld, Game/View/GmViewApi.h):
// every call is kept as one line in order, and the answers the view reads
// (the camera's view, the pick, the agent's kind and stance, the map pass's
// fog) are set by the test. Installed for its lifetime.
#include "Game/View/GmViewApi.h"

#include <string>
#include <vector>

class GmViewWorldRecorder {
 public:
  GmViewWorldRecorder();
  ~GmViewWorldRecorder();
  GmViewWorldRecorder(const GmViewWorldRecorder&) = delete;
  GmViewWorldRecorder& operator=(const GmViewWorldRecorder&) = delete;

  // The calls whose line starts with `prefix`, in order ("" for all).
  std::vector<std::string> Calls(const std::string& prefix = "") const;
  // Their names only (the line up to its first space).
  std::vector<std::string> Names() const;

  std::vector<std::string> lines;
  // The game camera: once `hasView`, each frame writes these.
  bool hasView = false;
  Vec3 eye{}, target{};
  float fov = 1.0f;
  // Answers.
  uint32_t pick = 0, kind = 0, stance = 0;
  uint32_t fog = 0, fogColour = 0;
  bool cinematic = false;
  uint32_t agentModels = 0;  // models the agent view appends at each collection
};
