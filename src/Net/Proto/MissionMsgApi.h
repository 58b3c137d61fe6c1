#pragma once
// The mission protocol block: the mission module's rows of channel 0 (the
// table MissionProto.inc; MissionProto.h has the client interface
// `MsClient` that its handlers call, the client's factory and MsProtoHook),
// the map and agent-view services that some rows reach, and the senders of
// the mission client's messages.
//
// Every sender queues its message on the game connection and returns 1, or
// logs and returns 0 when there is none. Sender parameters fill the
// message's fields in order unless said otherwise; INT fields take a 32-bit
// value and travel with their width's low bytes.
#include "Base/rtl/BaseTypesApi.h"
#include "MissionProto.h"

constexpr uint32_t MS_MSG_BYTES_MAX = 112;  // message 153's list
constexpr uint32_t MS_MSG_BLOCK_SIZE = 8;   // message 145's block
// The facing byte of messages 410 and 425 in radians per unit (2π / 255).
constexpr float MS_MSG_FACING_STEP = 2 * 0.012319972f;

// The map's and the agent view's services that messages 404, 416 and 431
// reach (null drops them).
class MsWorld {
 public:
  virtual ~MsWorld() = default;
  // Fades the map's environment as a and b say, over `seconds`.
  virtual void MapEnvFade(uint32_t a, uint32_t b, float seconds) = 0;
  // Starts the fireworks with the fixed colours of set 0 or set 1.
  virtual void MapStartFireworks(uint32_t set) = 0;
  virtual void MapStopFireworks() = 0;
  // The agent view plays music entries below 23 and ignores others.
  virtual void AvPlayMusic(uint32_t entry) = 0;
};
void MsWorldSet(MsWorld* world);
MsWorld* MsWorldGet();

// MsProtoRegister (MissionProto.h) adds the block's rows to channel 0; the
// game connection runs it with its own rows each time the layer starts.

int MsCliMsgSend142();
int MsCliMsgSend143();
int MsCliMsgSend144();
// The text truncated to 19 characters, then the 8 bytes at `block`.
int MsCliMsgSend145(const wchar* text, const uint8_t* block);
int MsCliMsgSend146();
int MsCliMsgSend147(uint32_t f1, uint32_t f2);
int MsCliMsgSend148(uint32_t f1);
int MsCliMsgSend150();
// This computer's 16-byte id (GcGetMachineId).
int MsCliMsgSend151();
int MsCliMsgSend152(uint32_t f1, uint32_t f2);
// n and the n bytes; n above 112 is a programming error and fatal.
int MsCliMsgSend153(uint32_t n, const uint8_t* bytes);
int MsCliMsgSend154(uint32_t f1);
int MsCliMsgSend155(uint32_t f1);
int MsCliMsgSend156(uint32_t f1);
int MsCliMsgSend157(uint32_t f1, uint32_t f2, uint32_t f3);
