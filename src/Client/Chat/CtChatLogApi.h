#pragma once
// The chat log: the last lines the chat windows showed (kept across map
// changes for a chat window made later and for dumps into text files), the
// recent whisperers and the whispers held while a map loads. It also takes
// what the authentication server sends to the chat outside the game
// connection: whispers and a few notices (posted events, type 35). Its object
// lives from entering the game to leaving it. Game-thread only.
#include "Base/rtl/BaseTypesApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Evt/EvtApi.h"

constexpr uint32_t CT_LOG_ENTRIES = 512;
// Chat channels 0 to 14; what the entry walk answers at its end.
constexpr uint32_t CT_CHANNEL_MAX = 14;
constexpr uint32_t CT_CHANNEL_END = 15;
// Lines of this channel are never recorded.
constexpr uint32_t CT_CHANNEL_UNLOGGED = 7;
// The preference id of a channel that no preference hides.
constexpr uint32_t CT_PREF_NONE = 93;
// Set: whispers only from the own party, friends and the trade partner.
constexpr uint32_t CT_PREF_FRIEND_WHISPERS_ONLY = 85;
// Whispers waiting for a map beyond this many are dropped (log line).
constexpr uint32_t CT_HELD_WHISPERS_MAX = 512;
// A whisperer not heard from for this long is new again (the sound plays).
constexpr uint32_t CT_WHISPERER_EXPIRY_MS = 180000;
// The whisper sound: an archive file, played without a handle.
constexpr uint32_t CT_WHISPER_SOUND_FILE = 152357;
constexpr uint32_t CT_WHISPER_SOUND_FLAGS = 64;
// Dump files "xq001.txt" to "xq999.txt" in the user folder's "ChatDumps".
constexpr uint32_t CT_DUMP_NUMBER_MAX = 999;

// Texts the chat log posts.
constexpr uint32_t CT_TEXT_LINE_BREAK = 2;
constexpr uint32_t CT_TEXT_WHISPER = 1645;
constexpr uint32_t CT_TEXT_NAMED_CODE_ZERO = 1890;
constexpr uint32_t CT_TEXT_MAIL_NEW = 1891;
constexpr uint32_t CT_TEXT_MAIL_COUNT = 1892;
constexpr uint32_t CT_TEXT_RESULT_NAME = 1917;
constexpr uint32_t CT_TEXT_MAIL_FLAG = 1925;
constexpr uint32_t CT_TEXT_MAIL_MANY = 1926;
constexpr uint32_t CT_MAIL_MANY = 30;
constexpr uint32_t CT_TEXT_DUMP_WRITTEN = 37650;
constexpr uint32_t CT_TEXT_DUMP_FULL = 37651;

// Result codes of a communication operation (GC_EVENT_SERVER_TEXT) that do
// more than post their text.
constexpr uint32_t CT_RESULT_PARTNER = 2;         // the name is a whisper partner
constexpr uint32_t CT_RESULT_PARTNER_NAMED = 118;  // a line naming the partner first
constexpr uint32_t CT_RESULT_RELOGIN = 123;        // a new portal login, nothing posted
constexpr uint32_t CT_RESULT_TIMER = 231;          // the timer warning event as well

// The two notices of type 35 that the connection layer has no record for.
constexpr uint32_t CT_NOTICE_FLAG = 47;
constexpr uint32_t CT_NOTICE_NAMED_CODE = 49;
struct CtFlagNotice {
  uint32_t flag;
};
static_assert(sizeof(CtFlagNotice) == 4);
struct CtNamedCodeNotice {
  uint32_t code;
  wchar name[GC_CHARACTER_NAME_CHARS];
};
static_assert(sizeof(CtNamedCodeNotice) == 44);

// Creates the log object when there is none (empty, whispers held) and takes
// the connection notices.
void CtChatLogCreate();
// Leaves the notices and frees the log: its lines, its whisperers and the
// held whispers (never delivered).
void CtChatLogDestroy();
// Records a line (an encoded string, not null) of `channel` with the current
// file time, in place of the oldest when the ring is full. Lines of channel 7
// and lines while there is no log are not recorded.
void CtChatLogAdd(const wchar* text, uint32_t channel);
// The text of the first entry at or after `*cursor` (0 is the oldest), its
// channel and time; the cursor moves past it. At the end: null, channel 15
// and time 0. Null at once when there is no log. Null cursor or channel
// pointers are fatal assertions; `time` may be null.
const wchar* CtChatLogGetEntry(uint32_t* cursor, uint32_t* channel, uint64_t* time);
// 0 holds received whispers; non-zero first delivers the held ones in arrival
// order.
void CtChatLogSetReady(uint32_t ready);
// The boolean preference that hides a channel, CT_PREF_NONE when none does
// (channels above 14 among them: they come from the server as sent).
uint32_t CtChatLogChannelPref(uint32_t channel);
// True when the channel has a preference and it is set.
bool CtChatLogChannelHidden(uint32_t channel);
// Writes the lines of the channels not hidden, oldest first, to a new dump
// file once their display text is known. Nothing happens without a log or
// without such lines.
void CtChatLogDump();
// The path of the next dump file: the folder is made when missing (false,
// logged, when it cannot be); the number after the largest in use, else the
// lowest free one; false with text 37651 posted when 1 to 999 are all used.
bool CtChatLogDumpPath(wchar* path, uint32_t size);
// Writes display text to a new dump file: UTF-16 little-endian units, each
// line feed as carriage return and line feed, one final 0 unit; posts text
// 37650 with the file's path. A file that cannot be made or written is
// logged and nothing is posted.
void CtChatLogWriteDump(const wchar* text);
// A whisper of `name`: forgets whisperers silent for 3 minutes, plays the
// whisper sound for a name not known then, and makes the name the newest.
void CtChatLogNoteWhisperer(const wchar* name);
// The connection notices of type 35: whispers (45), results of communication
// operations (46), the flag (47), a new mail entry (48), a named code (49)
// and the mail count (50). Registered only while the log exists.
void CtChatLogOnNotice(const EvtDispatchInfo* info, const void* data);

// ---- Names the chat window and the shell call these operations by -------------------------
inline bool CtChatChannelHidden(uint32_t channel) { return CtChatLogChannelHidden(channel); }
inline uint32_t CtChatChannelHiddenPref(uint32_t channel) { return CtChatLogChannelPref(channel); }
inline void CtChatDump() { CtChatLogDump(); }
inline void CtChatLogSetPlaying(uint32_t ready) { CtChatLogSetReady(ready); }
inline void CtChatLogStop() { CtChatLogSetReady(0); }
