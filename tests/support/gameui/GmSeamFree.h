#pragma once
// Empties windows-seam slots for a test that fills them itself: a window
// family of the binary may have filled them at start-up, and filling a slot
// twice is refused. Whatever held them gets them back when this ends.
//   const GmSeamFree free(&GmWindowsTable::FeatBoardProc);
#include "Game/Controls/GmWindowsApi.h"

class GmSeamFree {
 public:
  template <class... Slots>
  explicit GmSeamFree(Slots GmWindowsTable::*... slots) {
    const GmWindowsTable& now = GmWindows();
    const GmWindowsTable& interim = GmWindowsInterims();
    ((now.*slots != interim.*slots ? void(held_.*slots = now.*slots) : void()), ...);
    GmWindowsUnfill(held_);
  }
  ~GmSeamFree() { GmWindowsFill(held_); }
  GmSeamFree(const GmSeamFree&) = delete;
  GmSeamFree& operator=(const GmSeamFree&) = delete;

 private:
  GmWindowsTable held_{};
};
