#pragma once
// Placement refreshes held for a batch: while a hold lasts, refreshes are
// gathered and run when the last hold ends, each frame's once, so a batch of
// children made or removed refreshes their parent (and the ancestors it
// climbs to) once. Holds nest.
void FrHoldPlacement();
void FrReleasePlacement();

struct FrPlacementHold {
  FrPlacementHold() { FrHoldPlacement(); }
  ~FrPlacementHold() { FrReleasePlacement(); }
  FrPlacementHold(const FrPlacementHold&) = delete;
  FrPlacementHold& operator=(const FrPlacementHold&) = delete;
};
