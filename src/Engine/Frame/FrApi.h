#pragma once
// The frame framework: frames named by small integer ids, each with a stack
// of message procedures, in one tree under a root frame that covers the
// screen. Runs on the thread that steps the interactive event context.
// Frame id 0 means no frame (or the root where a parent is taken); caller
// errors are fatal assertions, after which an operation returns 0.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrMsgId.h"
#include "Engine/Graphics/GrApi.h"

#include <cstdint>

using FrId = uint32_t;

// What every procedure receives. The user-data slot is the word of the handler
// entry being called (null for the class messages 4, 5 and 6).
struct FrMsgRec {
  uint32_t frameId;
  uint32_t message;
  uintptr_t* userData;
  uint32_t style;
  uint32_t handlerFlags;
  uint32_t handlerIndex;
};
using FrProc = uint32_t (*)(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

constexpr uint32_t FR_HANDLER_ATTACHED = 0x80000000u;
struct FrHandlerEntry {
  FrProc proc;         // null: an empty slot
  uintptr_t userData;  // the procedure's own word, 0 when made
  uint32_t flags;      // bit 31 attached; bits 0 to 30 the procedure's
};

// Message 4: the class names its base procedure, the base entry's flags and user data.
struct FrClassQueryRec {
  uint32_t parentId;
  uint32_t* style;
  uintptr_t userData;
  FrProc* baseProc;
  uint32_t* baseFlags;
  uintptr_t* baseUserData;
};

struct FrNotifyRec {
  uint32_t frameId;
  int32_t childId;
  uint32_t code;
  uintptr_t p1;
  uintptr_t p2;
  uint32_t result;
};

// Records of the framework's broadcasts.
struct FrTickRec {
  float smoothed, raw;
};
struct FrDrawBeginRec {
  float smoothed, raw;
  const void* timing;  // the event context's frame-timing record
};
struct FrPostedRec {
  uint32_t words[3];
  const void* rest;
};

// State flags the framework itself sets.
constexpr uint32_t FR_STATE_CREATED = 0x4;
constexpr uint32_t FR_STATE_DESTROYING = 0x8;

// ---- The framework ---------------------------------------------------------------
void FrStartup(HGrDevice device);
void FrShutdown();
int FrIsStarted();

// ---- Frames ----------------------------------------------------------------------
FrId FrCreate(FrId parent, uint32_t style, int32_t childId, FrProc proc, uintptr_t userData, const wchar* name);
int FrClose(FrId frame);             // 1 when the frame is gone afterwards
int FrDestroy(FrId frame);           // 1 when it was destroyed
void FrDestroyChildren(FrId frame);  // last-created first
int FrIsDestroying(FrId frame);
int FrExists(FrId frame);            // any id, 0 included
FrId FrGetRoot();

// ---- Messages --------------------------------------------------------------------
uint32_t FrSendMsg(FrId frame, uint32_t msg, uintptr_t p1, uintptr_t p2);  // msg >= 70
void FrBroadcastMsg(uint32_t msg, uintptr_t p1, uintptr_t p2);            // msg >= 70
uint32_t FrNotifyParent(FrId frame, uint32_t code, uintptr_t p1, uintptr_t p2);  // code > 5
uint32_t FrCallNextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
void FrListen(FrId frame, uint32_t msg);
void FrUnlisten(FrId frame, uint32_t msg);

// ---- Handler slots ---------------------------------------------------------------
// The Ex forms hand `userData` to the procedure's message 9, as FrCreate does.
uint32_t FrAddHandler(FrId frame, FrProc proc, uint32_t flags);
uint32_t FrAddHandlerEx(FrId frame, FrProc proc, uint32_t flags, uintptr_t userData);
void FrSetHandler(FrId frame, uint32_t index, FrProc proc, uint32_t flags);
void FrSetHandlerEx(FrId frame, uint32_t index, FrProc proc, uint32_t flags, uintptr_t userData);
void FrPopHandler(FrId frame, uint32_t index);
int FrHasHandler(FrId frame, FrProc proc);
void FrSetHandlerFlags(FrId frame, FrProc proc, uint32_t set, uint32_t clear);

// ---- Frame time ------------------------------------------------------------------
// Reported frame time: hitches of 0.25 s or more pass through with the carried
// residual; shorter times are averaged and the residual paid back an eighth a frame.
float FrSmoothFrameTime(float seconds);
