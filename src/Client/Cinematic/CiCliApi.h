#pragma once
// The cinematic client: gathers the server's script chunks into one
// cinematic per context (property slot 12), begins and ends it on the
// server's word and hands the game view the camera pose each frame. While a
// cinematic plays the agent views and the background downloads are in
// cinematic mode and the sound categories play at full gain; its end puts
// them back. Every function works on the calling thread's context.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/RtlMathApi.h"

#include <cstdint>

// The script being gathered never grows past this many bytes; a chunk that
// would pass it breaks the script (the completing chunk then creates nothing).
constexpr uint32_t CI_PENDING_LIMIT = 262144;
constexpr uint32_t CI_SOUND_VAR = 0x302FD00D;   // 1 while a cinematic exists
constexpr uint32_t CI_CUE_CALLBACK = 0x9F04894D;
constexpr uint32_t CI_CATEGORY_COUNT = 5;       // categories lifted to full gain
constexpr uint32_t CI_AGENT_KIND = 5;

// Flags of CiCliGetCamera.
enum : uint32_t {
  CI_CAMERA_ENDED = 0x01,         // the cinematic ended in this query
  CI_CAMERA_INTERPOLATING = 0x02,
};

// Installs the client's factory so that every new context gets one (done at
// static initialisation; tests that stand in a recorder put it back with this).
void CiCliInstallFactory();

// Advances the current cinematic by `seconds` and writes its pose. Only while
// CiCliIsActive (the game view asks every frame then).
void CiCliGetCamera(Vec3* position, Vec3* lookAt, float seconds, float* fov, uint32_t* flags);
inline void CiCliGetCameraView(Vec3* position, Vec3* lookAt, float seconds, float* fov, uint32_t* flags) {
  CiCliGetCamera(position, lookAt, seconds, fov, flags);
}
bool CiCliIsActive();
// Asks the server to skip the current cinematic: 1 when sent, 0 without one.
int CiCliRequestSkip();
// Ends a current cinematic without announcing it and forgets the pending
// script and the cinematic agent (the client leaves the map instance).
void CiCliClear();
