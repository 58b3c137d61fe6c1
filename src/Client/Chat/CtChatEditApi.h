#pragma once
// The chat edit state: what the chat window's two edit boxes need beyond the
// window's own life (it is made again with the game view): the history of
// sent lines with its browse cursor, the pending texts of the message and
// whisper-name boxes, the recent whisper partners and the list of names that
// complete a whisper name (broadcast as GameEvtChatNames when it changes).
// One state per process; game-thread only.
#include "Base/rtl/StrApi.h"
#include "Platform/Evt/EvtApi.h"

constexpr uint32_t CT_EDIT_HISTORY_MAX = 50;
constexpr uint32_t CT_EDIT_NAMES_MAX = 8;
// Whisper partners are the same when their first units agree.
constexpr uint32_t CT_EDIT_NAME_COMPARE_UNITS = 20;

// Clears everything as CtChatEditStop does, takes the connection notices and
// gives both pending texts the empty text with focus flag 0.
void CtChatEditStart();
// Frees the history and the recent names, ends browsing, empties both pending
// texts (no content until the next start), rebuilds the completion list
// (while names are tracked) and leaves the connection notices.
void CtChatEditStop();

// A sent line (not empty). While browsing, a line equal to the shown entry
// makes that entry current and stores nothing; any other line equal to the
// newest entry makes the newest current and stores nothing. The 51st line
// drops the oldest.
void CtChatEditAddLine(const wchar* line);
// One step to an older / newer entry: its text, or null when there is none
// that way. Browsing starts just after the current entry.
const wchar* CtChatEditOlder();
const wchar* CtChatEditNewer();
void CtChatEditEndBrowse();

// The boxes' texts (not null) and whether the box had the focus, kept while
// the chat window does not exist.
void CtChatEditSetPending(const wchar* text, int focus);
void CtChatEditSetNamePending(const wchar* text, int focus);
// Copies the pending text with its terminator into `out`; reading one that
// has no content (outside a start and stop) is a fatal assertion.
void CtChatEditGetPending(StrCharArrayW* out, int* focus);
void CtChatEditGetNamePending(StrCharArrayW* out, int* focus);

// The most recent whisper partner, or null.
const wchar* CtLastWhisperName();
// Records a whisper partner while names are tracked: a known one moves to the
// front; a new one takes the least recent's place when there are 8, the
// completion list is rebuilt, and it moves to the front.
void CtChatEditAddName(const wchar* name);
// Name tracking (off at program start).
void CtChatEditTrackNames(bool on);

// While names are tracked: the recent names, the own party's other players
// (their names cut to the leading words), friends whose status is not 0 and
// guild members whose value C is not 0, each as an encoded literal with its
// terminator, the own name left out. Broadcast when it changed.
void CtChatEditRebuildNames();
// Copies the completion list into `out`.
void CtChatEditGetNames(StrCharArrayW* out);
void CtChatEditRefresh();
// The connection notices: a friend's entry or status changed rebuilds the list.
void CtChatEditOnNotice(const EvtDispatchInfo* info, const void* data);

// ---- Names the chat window calls these operations by --------------------------------------
inline void CtChatEditHistoryAdd(const wchar* line) { CtChatEditAddLine(line); }
inline const wchar* CtChatEditHistoryPrev() { return CtChatEditOlder(); }
inline const wchar* CtChatEditHistoryNext() { return CtChatEditNewer(); }
inline void CtChatEditHistoryReset() { CtChatEditEndBrowse(); }
inline const wchar* CtChatEditLastWhisperName() { return CtLastWhisperName(); }
inline void CtChatEditNameList(StrCharArrayW* out) { CtChatEditGetNames(out); }
inline void CtChatEditSaveMessage(const wchar* text, int focus) { CtChatEditSetPending(text, focus); }
inline void CtChatEditSaveName(const wchar* text, int focus) { CtChatEditSetNamePending(text, focus); }
inline void CtChatEditRestoreMessage(StrCharArrayW* out, int* focus) { CtChatEditGetPending(out, focus); }
inline void CtChatEditRestoreName(StrCharArrayW* out, int* focus) { CtChatEditGetNamePending(out, focus); }
