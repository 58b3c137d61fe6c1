// The mission messages that this file's state takes: pathing flags, the
// derived masks, the character name, the event count, the roster, the
// instance value and district, and the values relayed to the windows.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Client/Item/ItCliApi.h"

#include <cstring>

// Each handler takes the decoded fields of one server message and stores them in the context,
// passes them to the windows as an event, or does both. Where it does both, the context is written
// before the event goes out, so a listener that reads the context finds the new values. The roster
// handlers send no event: they hand their fields to the team table and log a refusal.
void MsCliContext::MsCliRecvMsg371(uint32_t flags) {
  // The three path bits are replaced as a set, so a bit missing from the message is turned off:
  // flags 5 sets PATH_0 and PATH_2 and leaves PATH_1 clear. The other instance flags keep their
  // values.
  instanceFlags &= ~(MS_CLI_FLAG_PATH_0 | MS_CLI_FLAG_PATH_1 | MS_CLI_FLAG_PATH_2);
  if (flags & 1) instanceFlags |= MS_CLI_FLAG_PATH_0;
  if (flags & 2) instanceFlags |= MS_CLI_FLAG_PATH_1;
  if (flags & 4) instanceFlags |= MS_CLI_FLAG_PATH_2;
  // A mismatch is logged and passed to the agent code, but the new flags stay and the event is
  // still sent.
  if (!WorldSvcGet().MapPathIsUpToDate()) {
    LogMsg(2,
           "Client pathing data out of sync with server.  You may observe your character 'warping' during "
           "movement.");
    AgSetPathingOutOfSync();
  }
  GameEvtSend<GameEvtMissionPathFlags>();
}

// The arguments come in the order w3, w4, w1, w2. All four have the same type, so the compiler
// would not notice a swap.
void MsCliContext::MsCliRecvMsg385(uint32_t w3, uint32_t w4, uint32_t w1, uint32_t w2) {
  maskW3 = w3;
  maskW4 = w4;
  maskW1 = w1;
  maskW2 = w2;
  GameEvtSend<GameEvtMissionMasksSet>();
}

void MsCliContext::MsCliRecvMsg386(const wchar* name) { StrCopyW(characterName, name, MS_CLI_NAME_CHARS); }

void MsCliContext::MsCliRecvMsg396(uint32_t count) { eventCount = int32_t(count); }

void MsCliContext::MsCliRecvMsg397(const uint8_t* block, const wchar* text, uint32_t value, uint32_t count,
                                   const uint8_t* bytes) {
  uint32_t words[4];
  // Copying avoids any alignment demand on the block, which must hold at least 16 bytes.
  memcpy(words, block, sizeof words);
  GameEvtMissionMsg397Rec rec{words[0], words[1], words[2], words[3], text, value, count, bytes};
  GameEvtSend<GameEvtMissionMsg397>(&rec);
}

void MsCliContext::MsCliRecvMsg399() { GameEvtSend<GameEvtMissionMsg399>(); }
void MsCliContext::MsCliRecvMsg400(uint32_t value) { GameEvtSend<GameEvtMissionMsg400>(value); }
void MsCliContext::MsCliRecvMsg401(uint32_t value) { GameEvtSend<GameEvtMissionMsg401>(value); }

void MsCliContext::MsCliRecvMsg409(uint32_t first, uint32_t second) {
  GameEvtMissionMsg409Rec rec{first, second};
  GameEvtSend<GameEvtMissionMsg409>(&rec);
}

void MsCliContext::MsCliRecvMsg432(uint32_t value) {
  ItCliEnableFileNotices();
  instanceValue = value;
}

// The district goes to the windows in a record of its own.
void MsCliContext::MsCliRecvMsg437(uint32_t value) {
  // The value is kept as signed, so 0xFFFFFFFF becomes -1. The record below reads the field, so
  // this store must come first.
  district = int32_t(value);
  GameEvtMissionDistrictRec rec{district};
  GameEvtSend<GameEvtMissionDistrict>(&rec);
}

void MsCliContext::MsCliRecvMsg438(uint32_t a, uint32_t b, uint32_t c) {
  GameEvtMissionMsg438Rec rec{a, b, c};
  GameEvtSend<GameEvtMissionMsg438>(&rec);
}

// ---- The roster: the team table refuses what contradicts it, and the message is dropped ----

void MsCliContext::MsCliTeamAdd(uint32_t slot, uint32_t agentId, uint32_t flags, uint32_t team, uint32_t extra,
                                const wchar* name) {
  if (!MsnTeamAdd(&roster, slot, agentId, flags, team, extra, name))
    LogMsg(2, "MsCliTeamAdd (slot %u, agent %u): slot taken or out of range", slot, agentId);
}

void MsCliContext::MsCliTeamSetDataA(uint32_t slot, uint32_t v1, uint32_t v2, const wchar* name) {
  // The slot must already have a member, so MsCliTeamAdd has to come first for it.
  if (!MsnTeamSetPlayer(&roster, slot, v1, v2, name))
    LogMsg(2, "MsCliTeamSetDataA (slot %u): no member there, or it has no player record", slot);
}

void MsCliContext::MsCliTeamSetDataB(uint32_t slot, uint32_t v1, uint32_t v2, const uint32_t* values,
                                     const wchar* name, const wchar* tag) {
  if (!MsnTeamSetGuild(&roster, slot, v1, v2, values, name, tag))
    LogMsg(2, "MsCliTeamSetDataB (slot %u): no member there, or it has no guild record", slot);
}
