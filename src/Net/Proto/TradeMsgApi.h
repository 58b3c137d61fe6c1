#pragma once
// The trade protocol block: the trade module's rows of channel 0 (the table
// TradeProto.inc; TradeProto.h has the client interface `TrdClient` that its
// handlers call, the client's factory and TrdProtoHook), and the senders of
// the trade client's messages.
//
// Every sender queues its message on the game connection and returns 1, or
// logs and returns 0 when there is none. INT fields take a 32-bit value and
// travel with their width's low bytes.
#include "Base/rtl/BaseTypesApi.h"
#include "TradeProto.h"

// TrdProtoRegister (TradeProto.h) adds the block's rows to channel 0; the
// game connection runs it with its own rows each time the layer starts.

// The answer to the server's message 0, with its value.
int TrdCliMsgSend0(uint32_t value);
// Cancel the trade.
int TrdCliMsgSend1();
// Add an item to the player's offer.
int TrdCliMsgSend2(uint32_t item, uint32_t quantity);
// Submit the player's offer with its gold.
int TrdCliMsgSend3(uint32_t gold);
// Take back the acceptance.
int TrdCliMsgSend4();
// Remove an item from the player's offer.
int TrdCliMsgSend5(uint32_t item, uint32_t quantity);
// Take back the submission.
int TrdCliMsgSend6();
// Accept.
int TrdCliMsgSend7();
