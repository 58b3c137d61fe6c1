#pragma once
// The communication protocol block: the chat module's rows of channel 0 (the
// table CommProto.inc; CommProto.h has the registration CommProtoRegister),
// the sender of a chat line and the relay procedure behind message 265.
#include "Base/rtl/BaseTypesApi.h"
#include "CommProto.h"

// CommProtoRegister (CommProto.h) adds the block's rows to channel 0; the
// game connection runs it with its own rows each time the layer starts.

// Characters of a chat line's text slot on the wire, the terminator included.
constexpr uint32_t COMM_MSG_TEXT_CHARS = 138;

// The procedure message 265 hands its slot number to; it answers 1 when it
// handled the message. With none installed the message is logged and dropped.
using CommRelayFn = int (*)(uint32_t slot);
void CommRelaySet(CommRelayFn relay);
CommRelayFn CommRelayGet();

// A chat line to the game server: the target agent (0 for none) and the text,
// cut to COMM_MSG_TEXT_CHARS - 1 characters. 1 when queued; 0, logged, when
// there is no game connection.
int CommCliMsgSend106(uint32_t target, const wchar* text);
