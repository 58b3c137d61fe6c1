#pragma once
// The HUD's chat window (GmChatProc, the game view's child 12 "Chat") and
// its input line: the tab tables, the channel colours the log uses, and the
// composition, live check, commands and keys of the typed line.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Children by id.
enum : int32_t {
  GM_CHAT_CHILD_STATE = 0,
  GM_CHAT_CHILD_MESSAGE = 1,
  GM_CHAT_CHILD_NAME = 2,
  GM_CHAT_CHILD_FILTERS = 3,
  GM_CHAT_CHILD_LOG = 4,
  GM_CHAT_CHILD_TABS = 5,
};
// The warning label beside an edit.
constexpr int32_t GM_CHAT_CHILD_WARNING = 0x1000000;

// Modes and the "none yet" values.
constexpr uint32_t GM_CHAT_MODE_COLLAPSED = 0, GM_CHAT_MODE_OPEN = 1, GM_CHAT_MODE_TYPING = 2, GM_CHAT_MODE_NONE = 3;
constexpr uint32_t GM_CHAT_TAB_WHISPER = 5, GM_CHAT_TAB_NONE = 6;

// Tab tables: tab to channel (15 for none), channel to prefix character (0
// for none), tab to hotkey code (117 for none), hotkey code to tab (6).
uint32_t GmChatTabChannel(uint32_t tab);
wchar GmChatChannelPrefix(uint32_t channel);
uint32_t GmChatTabKey(uint32_t tab);
uint32_t GmChatKeyTab(uint32_t key);

// A channel's text colour and second colour as red, green, blue, alpha,
// written into `out` and returned; the log's line gap by text language.
uint8_t* GmChatChannelColor(uint32_t channel, uint8_t out[4]);
uint8_t* GmChatChannelAltColor(uint32_t channel, uint8_t out[4]);
float GmChatLanguageLineGap(uint32_t language);

// The window's state, for tests and the input line.
struct GmChatWindow {
  FrId frame = 0;
  uint32_t lineSent = 0;
  uint32_t mode = GM_CHAT_MODE_NONE;
  uint32_t tab = GM_CHAT_TAB_NONE;
  uint32_t modeHandler = 0;  // the handler slot's index
  uint32_t checkFlags = 0;
  uint32_t inGuild = 1;
  uint32_t formPlaced = 0;  // the mode's form placed the children
};
// The chat window object of a "Chat" frame, or null.
GmChatWindow* GmChatWindowOf(FrId frame);

uint32_t GmChatProcOwn(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Mode handlers: the transparent one draws nothing and lets clicks through.
uint32_t GmChatTransparentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmChatPassThroughProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmChatFilterProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmChatEditHookProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmChatWarningProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// The log (child 4): a scroll view over a frame list of at most 512 line
// controls, recycled oldest first; each line shown 18.5 s and faded out over
// 2.5 s while the log is collapsed (message 70 with 0), all shown opaque
// while expanded (70 with 1). Its content frame answers margins with a left
// inset of 12.
uint32_t GmChatLogProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmChatLogContentProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t GM_CHAT_LOG_LINES = 512;
constexpr uint32_t GM_CHAT_LOG_VIEW_STYLE = 0x92080;
constexpr float GM_CHAT_LOG_SHOWN_SECONDS = 18.5f, GM_CHAT_LOG_FADE_SECONDS = 2.5f;
// The two label prefixes of template links: label 0 (skills) from string
// 75648, label 1 (equipment) from string 75647.
constexpr uint32_t GM_CHAT_LOG_TEXT_SKILLS = 75648, GM_CHAT_LOG_TEXT_EQUIPMENT = 75647;
// Composed chat lines: a sender and a message; an observer's line (channel
// 11 in a mission with flag 4); a channel 1 line; a sender with a suffix.
constexpr uint32_t GM_CHAT_LOG_TEXT_LINE = 1643, GM_CHAT_LOG_TEXT_OBSERVER = 1644, GM_CHAT_LOG_TEXT_TEAM = 36304,
                   GM_CHAT_LOG_TEXT_SUFFIXED = 2067;
// The log's frames: the scroll view (child 0 of the log), its frame list.
FrId GmChatLogView(FrId log);
FrId GmChatLogList(FrId log);
// The line a chat event adds (an encoded string, valid to the next text
// flush) and its channel; null for another event or a dropped line.
const wchar* GmChatLogEventText(uint32_t event, uintptr_t record, uint32_t* channel);

// The tab control (child 5): the UI's page control whose pages draw the chat
// page background (a nine-grid of file 134756, no margins); message 79 the
// window's mode.
uint32_t GmChatPageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t GmChatPageBackgroundProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t GM_CHAT_PAGE_ART = 134756;
// The mode button (child 0): the UI's button without background, showing
// the mode's icon of file 143014 (40 x 32 cells): cell 0 collapsed, 1 open
// or typing, none without a mode. Message 81 the window's mode.
uint32_t GmChatBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
constexpr uint32_t GM_CHAT_BTN_ART = 143014;
constexpr uint32_t GM_CHAT_BTN_NO_ICON = ~0u;
// The icon cell of a mode (GM_CHAT_BTN_NO_ICON for none).
uint32_t GmChatBtnCell(uint32_t mode);

// Window operations.
void GmChatSetMode(GmChatWindow* w, uint32_t mode, uint32_t tab);
void GmChatBuildTabs(GmChatWindow* w);
uint32_t GmChatFirstEnabledTab(GmChatWindow* w, uint32_t tab);
void GmChatSetMessageLimit(GmChatWindow* w, uint32_t tab);
uint32_t GmChatSavedMode();
void GmChatSelectTab(GmChatWindow* w, uint32_t tab);
void GmChatWhisper(GmChatWindow* w, const wchar* text);
void GmChatStartCommand(GmChatWindow* w);
void GmChatEndInput(GmChatWindow* w);
void GmChatInsertLink(GmChatWindow* w, const wchar* link);
void GmChatInputColor(GmChatWindow* w, uint8_t out[4]);

// The input line.
constexpr uint32_t GM_CHAT_LINE_ROOM = 122;
void GmChatComposeLine(GmChatWindow* w, uint32_t tab, StrCharArrayW* line, StrCharArrayW* message,
                       StrCharArrayW* name);
void GmChatCheckText(GmChatWindow* w, uint32_t tab);
void GmChatSendLine(GmChatWindow* w);
uint32_t GmChatTestCommand(const wchar* text);
uint32_t GmChatLocalCommand(GmChatWindow* w, const wchar* text);
void GmChatMessageKey(GmChatWindow* w, FrId edit, const FrKeyMsgRec* key);
void GmChatNameKey(GmChatWindow* w, FrId edit, const FrKeyMsgRec* key);
void GmChatTabKeyInEdit(GmChatWindow* w, FrId edit, const FrKeyMsgRec* key);
uint32_t GmChatHintPending();
// The warning text id for check flags (100298: none).
uint32_t GmChatWarningText(uint32_t flags);
// Frees the command tables (at exit; tests).
void GmChatFreeCommands();
