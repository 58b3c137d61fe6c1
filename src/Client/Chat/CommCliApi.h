#pragma once
// The communication client: the chat module's link to the servers and the one
// door through which any module puts a line of text into the chat windows.
//
// Sent chat lines go to the game server (message 106) and are kept in a ring
// of 16 slots, one per process: the n-th line since the last reset sits in
// slot n mod 16, so that the game server can name a line by its slot (message
// 265) and have the client relay it whole through the authentication server.
// Game-thread only.
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t COMM_CLI_RING_SLOTS = 16;

// Chat channels that the friends list and the notices post on (the chat
// windows give them their meaning; other modules pass their own).
constexpr uint32_t COMM_CHANNEL_FRIEND_RESULT = 7;
constexpr uint32_t COMM_CHANNEL_SYSTEM = 10;
constexpr uint32_t COMM_CHANNEL_AUTH_NOTICE = 13;
constexpr uint32_t COMM_CHANNEL_WHISPER = 14;

// Sends `text` (not null) to the game server with `target` (an agent id, or
// 0) and keeps the whole text in the ring; the message carries the first
// 137 characters. Without a game connection nothing is sent (logged), and the
// ring still keeps the line.
void CommCliSendChat(const wchar* text, uint32_t target);
// Hands the line in `slot` to the authentication server (message 17) when an
// authentication connection exists. A slot of 16 or more, or an empty one,
// is ignored.
void CommCliRelayLine(uint32_t slot);
// Posts an encoded string on a chat channel: player numbers of parameter
// kinds 13 to 15 become the players' names (kinds 10 to 12), then game event
// GameEvtCommText carries the channel and the text (valid until the context's
// next text flush). A text that is not an encoded string is a fatal assertion.
void CommCliPostText(uint32_t channel, const wchar* text);
// The string id of a server's result code for chat and friend operations;
// 0 when the code has none.
uint32_t CommCliGetTextId(uint32_t code);
// Frees every stored line; the next slot stays where it is.
void CommCliFreeLines();
// The next line goes to slot 0; every stored line is freed.
void CommCliReset();
// The relay procedure behind message 265: relays the slot's line, answers 1.
int CommCliOnRelayRequest(uint32_t slot);

// The ring as it stands, for the windows and tests: the line in `slot`
// (null when empty or past the ring) and the slot the next line takes.
const wchar* CommCliGetLine(uint32_t slot);
uint32_t CommCliGetNextSlot();

// The shell's name for releasing the relay ring's lines.
inline void CtChatReleaseQueued() { CommCliFreeLines(); }
