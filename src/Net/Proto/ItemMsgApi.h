#pragma once
// The item protocol block: the item module's rows of channel 0 (the table
// ItemProto.inc; ItemProto.h has the client interface `ItClient` that its
// handlers call, the client's factory and ItProtoHook), and the senders of
// the item client's messages.
//
// Every sender queues its message on the game connection and returns 1, or
// logs and returns 0 when there is none. Sender parameters fill the
// message's fields in order unless said otherwise; INT fields take a 32-bit
// value and travel with their width's low bytes. Outgoing 110, 116, 117,
// 119, 137 and 141 have formats and no sender.
#include "Base/rtl/BaseTypesApi.h"
#include "ItemProto.h"

constexpr uint32_t IT_MSG_VALUES_MAX = 4;          // message 112's list
constexpr uint32_t IT_MSG_SHORTS_MAX = 3;          // message 140's list (its format holds 4)
constexpr uint32_t IT_MSG_DELAY_MAX_MS = 4194303;  // message 312's longest delay

// ItProtoRegister (ItemProto.h) adds the block's rows to channel 0; the game
// connection runs it with its own rows each time the layer starts.

// The handler of messages that need nothing done (item 320, mission 402):
// takes the message and returns 1.
int ReturnOne(void* record, void* user);

int ItCliMsgSend107(uint32_t f1);
int ItCliMsgSend108(uint32_t f1, uint32_t f2, uint32_t f3);
int ItCliMsgSend109(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4);
int ItCliMsgSend111(uint32_t f1);
// f2 = n and f3 the first n values; n above 4 is clamped to 4.
int ItCliMsgSend112(uint32_t a, uint32_t n, const uint32_t* values);
// f2 = b + 1.
int ItCliMsgSend113(uint32_t a, uint32_t b);
int ItCliMsgSend114(uint32_t f1, uint32_t f2);
int ItCliMsgSend115(uint32_t f1, uint32_t f2);
int ItCliMsgSend118(uint32_t f1);
int ItCliMsgSend120(uint32_t f1, uint32_t f2, uint32_t f3);
int ItCliMsgSend121(uint32_t f1);
int ItCliMsgSend122(uint32_t f1, uint32_t f2);
int ItCliMsgSend123(uint32_t f1, uint32_t f2, uint32_t f3, uint32_t f4);
int ItCliMsgSend125(uint32_t f1, uint32_t f2, uint32_t f3);
int ItCliMsgSend126();
int ItCliMsgSend127();
int ItCliMsgSend128();
int ItCliMsgSend129(uint32_t f1);
int ItCliMsgSend130(uint32_t f1, uint32_t f2);
// Item a into bag id b at slot c: f3 = c + 1, and 0 for any free slot
// (IT_MSG_SLOT_ANY); a slot above 254 fits no byte and is refused.
constexpr uint32_t IT_MSG_SLOT_ANY = 255;
int ItCliMsgSend131(uint32_t a, uint32_t b, uint32_t c);
int ItCliMsgSend132(uint32_t f1);
int ItCliMsgSend133(uint32_t f1, uint32_t f2);
int ItCliMsgSend134(uint32_t f1, uint32_t f2);
int ItCliMsgSend135();
int ItCliMsgSend136();
int ItCliMsgSend138(uint32_t f1, uint32_t f2);
int ItCliMsgSend139(uint32_t f1);
// f3 = n, at most 3 (more is a programming error and fatal); f4 the low 16
// bits of each value; f5 to f7 = c, d, e.
int ItCliMsgSend140(uint32_t a, uint32_t b, uint32_t n, const uint32_t* values, uint32_t c, uint32_t d, uint32_t e);
