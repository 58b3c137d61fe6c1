#pragma once
// What the loading frame, the clock and the status indicator read outside
// the frames (LdOutsideOps), answered from scripted figures and recorded:
// the download layer's tracking and status, the game server's address, the
// latency pair, the two clocks, the time format and the frame rate. Installed
// for its life; the real ones come back when it ends.
#include "Game/View/LdApi.h"

#include <string>
#include <vector>

class LdOutsideRecorder {
 public:
  LdOutsideRecorder();
  ~LdOutsideRecorder();
  LdOutsideRecorder(const LdOutsideRecorder&) = delete;
  LdOutsideRecorder& operator=(const LdOutsideRecorder&) = delete;

  // The tracker's status, as DnTrackGetStatus reports it.
  struct Status {
    uint32_t counter = 0, progress = 0, phase = 0, bytes = 0, rate = 0;
    int32_t filesLeft = -1;
  };
  Status status;
  uint32_t downloadFigure = 0;  // DnPollDownloads
  bool downloading = false;     // DnIsDownloading
  uint32_t serverIp = 0;        // host order; 0 while unknown
  uint32_t latest = 0, mean = 0;
  uint64_t serverTime = 0, localTime = 0;
  uint32_t timeFormat = 0;
  uint32_t frameRate = 0;

  // Calls of the download layer in order: "start(hold, exclusive)", "stop",
  // "flush", "cancel" (the reads are not kept).
  std::vector<std::string> calls;
  void Forget() { calls.clear(); }
};
