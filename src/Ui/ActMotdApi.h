#pragma once
// The news view beside the login dialog: the sections of the news file the
// servers keep in the archive (file 10), filtered by the viewer's language
// and region, then the seasonal calendar and the two weekly rotations, each
// a collapsible row. The news file is outside input: a bad section is
// skipped and logged, never fatal.
#include "Base/rtl/ProfileApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The string id under which a row shows its literal header and body.
constexpr uint32_t ACT_MOTD_LITERAL = 100298;
constexpr uint32_t ACT_MOTD_FILE_ID = 10;

// Flag tokens ("LangEnglish LocKorea", blanks or tabs between, any case) to
// a mask: language bits 1 << language, region bits 0x10000 << region. False
// after a log line for an unknown token (one over 256 characters is unknown).
bool ActMotdParseFlags(const wchar* text, uint32_t* mask);
// Every bit of `exact`, and one of `partial` when it names any.
inline bool ActMotdMatch(uint32_t viewer, uint32_t exact, uint32_t partial) {
  return (viewer & exact) == exact && (partial == 0 || (viewer & partial) != 0);
}
// The viewer's mask: text language and region (-1, unknown, counts as 0).
uint32_t ActMotdViewerMask(uint32_t language, int32_t region);

// One row: literal strings when the ids are ACT_MOTD_LITERAL.
struct ActMotdEntry {
  std::u16string header, body;
  uint32_t headerId, bodyId;
  bool first;
};
// The rows for a viewer: the news file's sections (null: none), the calendar
// rows whose window holds `unixTime`, then the rotations of `minuteStamp`.
std::vector<ActMotdEntry> ActMotdCollect(HProfile news, uint32_t viewer, uint32_t unixTime, uint32_t minuteStamp);
// The calendar's string pairs shown at `unixTime` (seconds since 1970, UTC).
std::vector<std::pair<uint32_t, uint32_t>> ActMotdCalendar(uint32_t unixTime);
// A rotation value's string pair; false when the value has none.
bool ActMotdRotationA(uint32_t value, uint32_t out[2]);
bool ActMotdRotationB(uint32_t value, uint32_t out[2]);

// The news view (frame name "Motd") and its row class (creation datum: an
// ActMotdEntry*, read during the creation).
uint32_t ActMotdProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t ActMotdEntryProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
// Fills the view's list again.
void ActMotdLoad(FrId view);

// Where the view reads the authentication connection's region: non-zero
// while it has none yet. Tests replace it; null restores the connection's.
using ActMotdRegionFn = int32_t (*)(int32_t* region);
void ActMotdSetRegionSource(ActMotdRegionFn fn);
