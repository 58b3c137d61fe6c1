#pragma once
// The map-loading frame (LdFrame) and two small HUD controls: the clock
// "StClock" (LdClock) and the connection status indicator "DnStat"
// (LdStatus). The shell reaches the frame and the indicator through its
// neighbour slots (Ui/UiNeighbourApi.h), which LdFrame.cpp and LdStatus.cpp
// fill; the game view creates the clock and the indicator by child id.
#include "Client/Event/GameEventApi.h"
#include "Engine/Frame/FrApi.h"
#include "Platform/Exe/ExeAddrApi.h"

#include <cstdint>
#include <string>

// ---- Loading frame ----------------------------------------------------------------------
// Creation datum: a GameEvtMissionConnectingRec* (the connect event's record):
// mapId the destination, sameMap 1 to show a picture of the map already
// loaded (else the destination's art), announce 1 to track its downloads
// exclusively. Message 70 fades the frame out over 1.5 s; it then removes
// itself. One loading frame at a time.
uint32_t LdFrameOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Child 8: the band backdrop; it takes all mouse input.
uint32_t LdFrameArtProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// Child ids of the loading frame.
enum LdFrameChild : int32_t {
  LD_CHILD_BAND = 0,
  LD_CHILD_SERVER = 1,
  LD_CHILD_PROGRESS = 2,
  LD_CHILD_MISSION = 3,
  LD_CHILD_PHASE = 4,
  LD_CHILD_FILES = 5,
  LD_CHILD_ART = 6,
  LD_CHILD_BACKDROP = 8,
};
// Module flags.
constexpr uint32_t LD_FLAG_BUILT = 0x1;
constexpr uint32_t LD_FLAG_CLOSING = 0x2;

// The destination's art file (an archive file id) by the mission's art kind;
// unknown kinds show kind 0's.
uint32_t LdArtFileName(uint32_t artKind);
// The art files' texture size and the size they are shown at.
constexpr float kLdArtTextureWidth = 1024, kLdArtTextureHeight = 512;
constexpr float kLdArtShownWidth = 1024, kLdArtShownHeight = 768;
// The map-picture path is skipped for this mission.
constexpr uint32_t kLdNoPictureMission = 855;

// ---- Clock and status indicator ---------------------------------------------------------
// The HUD clock: numeric preference 40 chooses 1 local time, 2 the game
// server's time, anything else nothing shown.
uint32_t LdClockProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The status indicator and its switch (the shell's slots).
uint32_t LdStatusIndicatorOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void LdStatusIndicatorOwnEnable(int on);

// ---- What the three read outside the frames -----------------------------------------------
// The download layer, the connection and the clocks; the real ones by
// default, a test's in their place.
struct LdOutsideOps {
  void (*trackStart)(int hold, int exclusive);
  void (*trackStop)();
  void (*trackGetStatus)(uint32_t* counter, uint32_t* progress, uint32_t* phase, uint32_t* bytes, uint32_t* rate,
                         int32_t* filesLeft);
  void (*pollDownloads)(uint32_t* bytes);
  bool (*isDownloading)();
  void (*flushRequests)();
  void (*cancelPending)();
  void (*serverAddress)(SockAddr* out);
  uint32_t (*latency)(uint32_t* latest, uint32_t* mean);
  uint64_t (*serverTime)();
  uint64_t (*localTime)();
  uint32_t (*timeFormatFlags)();
  uint32_t (*frameRate)();
};
// Null puts the real ones back.
void LdTestSetOutsideOps(const LdOutsideOps* ops);
const LdOutsideOps& LdOutside();

// ---- Test seams -----------------------------------------------------------------------------
struct LdFrameTestState {
  FrId frame;
  uint32_t flags, missionId, lastCounter, lastUpdateMs, savedFrameLimit, count;
  uint32_t artFile;  // the art file shown; 0 for a picture of the map
  uint32_t pictureWidth, pictureHeight;  // the map picture's texture
};
LdFrameTestState LdFrameTestGetState();
// The indicator's state: enabled and tracking flags, and one indicator's
// quality cell, marker flag and last tool tip (as set, empty when removed).
struct LdStatusTestState {
  int enabled, tracking;
  uint32_t cell, markerShown, figure;
  float seconds;
  std::u16string tip;
};
LdStatusTestState LdStatusTestGetState(FrId indicator);
// Enabled again, not tracking.
void LdStatusTestReset();
