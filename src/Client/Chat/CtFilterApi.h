#pragma once
// The chat filter: cleans a line of chat text in place before it is shown.
// Three filters run in order: the connection layer's fixed word filter by
// filter level, the player's own word lists from "ChatFilter.ini" in the
// user's folder, and the built-in word lists that the authentication server
// supplies (data archive file 10). A Censor entry's match is overwritten with
// '-'; a Suppress entry's match empties the whole line. The line never grows
// and no write lands past its terminator. One state per process; game-thread
// only.
#include "Base/rtl/BaseTypesApi.h"

#include <vector>

// A word list: entries of a kind unit ('w' whole word, 'a' anywhere), the
// word and its terminator, in file order, then one further 0 (the end mark):
// an empty list is the single unit 0.
using CtWordList = std::vector<wchar>;
constexpr wchar CT_FILTER_WHOLE_WORD = u'w';
constexpr wchar CT_FILTER_ANYWHERE = u'a';

struct CtFilterLists {
  CtWordList censor;
  CtWordList suppress;
};

// The player's file is looked at no more often than this, whether its lists
// are loaded or the file is missing (one made later is taken up at the next
// look); it is read again only when it has grown.
constexpr uint32_t CT_FILTER_LOOK_MS = 1000;
// A list stops taking entries at this many units (log line); a player's file
// larger than this many bytes is not read (log line; the lists stay). A
// user-edited file must not make every chat line cost without bound.
constexpr uint32_t CT_FILTER_LIST_UNITS_MAX = 32768;
constexpr uint64_t CT_FILTER_FILE_BYTES_MAX = 1u << 20;

// Filters `text` (writable, terminated, not null) in place at `level` (the
// chat filter level 0 to 3): the fixed filter (levels 1 to 3), the player's
// lists, then the built-in lists when the level is not 0. An emptied text
// means the line is suppressed.
void CtFilterText(wchar* text, uint32_t level);
// Reloads the player's lists when due and applies them once loaded; 1 when
// the text was suppressed.
int CtFilterApplyLocal(wchar* text);
// Loads the built-in lists once (after the authentication server's filter
// message was handled) and applies them; 1 when the text was suppressed.
int CtFilterApplyBuiltIn(wchar* text);
// The Suppress list, then (when it did not match) the Censor list; 1 when
// suppressed.
int CtFilterApplyLists(wchar* text, const CtWordList& censor, const CtWordList& suppress);
// Each entry looks only at the first occurrence of its word (A to Z without
// regard to case); a whole-word entry whose first occurrence is not a whole
// word does nothing. Censor: the occurrence becomes '-'. Suppress: the text
// is emptied and the result is 1. A list without its end mark is a fatal
// assertion.
int CtFilterMatchList(wchar* text, const CtWordList& list, bool censor);
// The units that end a word for whole-word entries.
bool CtFilterIsDelimiter(wchar unit);
// Appends the entries of a word-list profile file (disk path or encoded
// archive name) to the lists, without their end marks: section "ChatFilter",
// each key a word; first value "Censor" (also when absent or empty) or
// "Suppress", any other skips the key; second value "Word" for a whole-word
// entry. 0 when the file cannot be read (a level-1 line when `report`).
int CtFilterLoadFile(const wchar* path, CtWordList* censor, CtWordList* suppress, bool report);
// Ends a list read by CtFilterLoadFile.
void CtFilterEndList(CtWordList* list);

// Tests and the fuzz target: both pairs of lists forgotten (unloaded); the
// player's file and the built-in file read from the given paths (null: the
// user folder's "ChatFilter.ini", archive file 10), the filter message's
// state from `pending` (null: the connection layer).
void CtFilterTestReset();
void CtFilterTestSetSources(const wchar* playerFile, const wchar* builtInFile, int (*pending)());
