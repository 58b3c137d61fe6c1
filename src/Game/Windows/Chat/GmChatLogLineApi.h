#pragma once
// One row of the chat log (GmChatLogLineProc): a marked-up text control that
// shows the composed line with its time stamp and channel colours. Before
// each conversion the line rewrites the message part so that nothing the
// sender typed becomes mark-up, except template links "[label;code]", which
// become clickable links numbered from 2 (link 1 is the sender's name).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <string>
#include <vector>

// Message 73's record: the composed encoded text, its channel, its time
// (100 ns units since 1601, UTC).
struct GmChatLineInfo {
  const wchar* text;
  uint32_t channel;
  uint64_t time;
};

// One template link of the prepared text: its number, the code between ";"
// and "]", the label between "[" and ";" (filtered), its kind (0 skills, 1
// equipment).
struct GmChatLink {
  uint32_t number = 0;
  std::u16string code;
  std::u16string label;
  uint32_t kind = 0;
};

enum : uint32_t {
  GM_CHAT_LINE_MSG_CONVERT = 70,      // converts the text again (and prepares it again)
  GM_CHAT_LINE_MSG_EXPIRED = 71,      // answers the expired flag
  GM_CHAT_LINE_MSG_SET_EXPIRED = 72,  // p1: the expired flag
  GM_CHAT_LINE_MSG_CONTENT = 73,      // p1: a GmChatLineInfo*
  GM_CHAT_LINE_MSG_HAS_TEXT = 74,     // answers 0 when the last preparation left an empty text
};
// Notifications to the parent: the label prefix of a link kind (p1 the kind,
// p2 an Array<wchar>* to fill, terminated); a clicked sender name (p1 the
// name); an empty line (p1 a pointer to the line's child id); a timer the
// parent set on the line ran out.
constexpr uint32_t GM_CHAT_LINE_NOTIFY_PREFIX = 46, GM_CHAT_LINE_NOTIFY_NAME = 47, GM_CHAT_LINE_NOTIFY_EMPTY = 48,
                   GM_CHAT_LINE_NOTIFY_SHOWN = 49;
// The channels whose lines recognise no links; the channel whose "<p>" tags
// split the message.
constexpr uint32_t GM_CHAT_LINE_NO_LINKS_A = 3, GM_CHAT_LINE_NO_LINKS_B = 12, GM_CHAT_LINE_PARAGRAPHS = 11;

uint32_t GmChatLogLineProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The label prefix of a link kind, asked of the line's parent: written to
// `prefix` (without terminator).
using GmChatPrefixFn = void (*)(uintptr_t context, uint32_t kind, std::u16string* prefix);

// The preparation's two steps on a text without its terminator. The split
// turns channel 11's paragraph tags in the message into counted literal runs;
// the quoting makes every typed character literal text and the recognised
// template links links (their records in `links`), filtering only text at
// `filterLevel`. False when the chat filter suppressed any of it: the text
// is then empty.
void GmChatLogLineSplitParagraphs(std::u16string* text, uint32_t channel);
bool GmChatLogLineQuoteText(std::u16string* text, uint32_t channel, uint32_t filterLevel,
                            std::vector<GmChatLink>* links, GmChatPrefixFn prefix, uintptr_t context);
