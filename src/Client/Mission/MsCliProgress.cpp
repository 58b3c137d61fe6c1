// The instance clock, progress entries, scores, the collected notice text and
// the mission event notices.
// Times are ms of the context's tick; differences are taken modulo 2^32 so a
// tick that wraps keeps its meaning.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Text/TextApi.h"

#include <cmath>
#include <cstring>

namespace {

// Elapsed or, with a limit, what is left of it.
uint32_t TimeShown(uint32_t limit, uint32_t elapsed) {
  // A limit of 0 means there is none: the clock then counts up and shows the elapsed time as it
  // is.
  if (!limit) return elapsed;
  // Tested before subtracting, since the unsigned difference would wrap. A limit of 60000 with
  // 45000 elapsed leaves 15000; with 60001 elapsed it shows 0, not 4294967295.
  return elapsed >= limit ? 0 : limit - elapsed;
}

// Null is stored as an empty text. The bound is the same constant whatever `dest` is, so a field
// passed here must hold MS_CLI_CAPTION_CHARS characters.
void CopyText(wchar* dest, const wchar* src) { StrCopyW(dest, src ? src : u"", MS_CLI_CAPTION_CHARS); }

// The way back from CopyText: an empty field reads as null. Otherwise the result points into the
// field itself and is not a copy.
const wchar* TextOrNull(const wchar* text) { return text[0] ? text : nullptr; }

void AnnounceClock(const MsCliClock& clock) {
  // Bits 0 and 1 of the flags go out as two separate values, so flags 2 gives 0 and 1. The record
  // holds no time; a receiver gets that from MsCliGetClockTime.
  GameEvtMissionClockRec rec{clock.flags & 1, (clock.flags >> 1) & 1, clock.caption};
  GameEvtSend<GameEvtMissionClock>(&rec);
}

// The progress entry at an index the server names; null (logged) when there is none.
MsCliProgressEntry* ExistingEntry(MsCliContext* c, uint32_t index, const char* what) {
  // The range is tested first, so an index from a message cannot reach past the array.
  if (index < MS_CLI_PROGRESS_ENTRIES && c->progress[index].used) return &c->progress[index];
  LogMsg(2, "%s: no progress entry %u; message dropped", what, index);
  return nullptr;
}

// Messages carry floats as raw 32-bit words. The bytes are copied, not converted: 0x3F800000
// becomes 1.0, where a cast would give about 1.07e9.
float Bits(uint32_t bits) {
  float f;
  memcpy(&f, &bits, sizeof f);
  return f;
}

// The collected text, terminated for the windows.
const wchar* NoticeText(MsCliContext* c) {
  // The terminator becomes an element of the buffer, so a caller must send the text and then call
  // NoticeDone; text appended in between would land behind the 0.
  c->noticeText.Add(0);
  return c->noticeText.Data();
}

// Must come after the send, because the event record points into this buffer. Clearing the flag
// lets the next notice log its own overflow.
void NoticeDone(MsCliContext* c) {
  c->noticeText.SetCapacity(0, 0);
  c->noticeCapLogged = false;
}

}  // namespace

void MsCliProgressInit(MsCliContext* c) { MsnClockTableInit(&c->scores); }

// Sends no event of its own, unlike MsCliClockClear and MsCliProgressRemove. Notice text not yet
// flushed is dropped too.
void MsCliProgressReset(MsCliContext* c) {
  // The clock's other fields keep their old contents; they are out of use while hasClock is false,
  // and MsCliClockStart sets them again.
  c->hasClock = false;
  for (MsCliProgressEntry& e : c->progress) e = MsCliProgressEntry{};
  MsnClockTableClear(&c->scores);
  NoticeDone(c);
}

void MsCliProgressDestroy(MsCliContext* c) { MsnClockTableDestroy(&c->scores); }

// ---- The instance clock ----

void MsCliContext::MsCliClockStart(const wchar* caption, uint32_t flags, uint32_t elapsed, uint32_t limit) {
  // A second start replaces the running clock, so the old one is reported gone before the new one
  // is announced.
  if (hasClock) GameEvtSend<GameEvtMissionClockGone>();
  hasClock = true;
  clock.limit = limit;
  // The low byte alone is taken from the message, and the running bit is set whatever that byte
  // holds.
  clock.flags = (flags & 0xFF) | MS_CLI_CLOCK_RUNNING;
  // While the clock runs, `mark` is the tick at which it stood at zero. At tick 100000 with 30000
  // elapsed it becomes 70000, and 5000 ms later the clock reads 35000. If more has elapsed than
  // the tick counts, the mark wraps and the later subtraction wraps back.
  clock.mark = TimeGetMs() - elapsed;
  CopyText(clock.caption, caption);
  AnnounceClock(clock);
}

void MsCliContext::MsCliClockClear() {
  if (!hasClock) return;
  // Cleared before the event goes out, so a handler that asks for the time finds no clock.
  hasClock = false;
  GameEvtSend<GameEvtMissionClockGone>();
}

// A running clock's start only moves forward: a late message must not add
// time that has already been shown as gone.
void MsCliContext::MsCliClockSetTime(uint32_t elapsed) {
  if (!hasClock) return;
  if (clock.flags & MS_CLI_CLOCK_RUNNING) {
    const uint32_t start = TimeGetMs() - elapsed;
    // The signed difference orders two ticks even across a wrap. With mark 70000, a start of 69000
    // gives -1000 and is ignored; 71000 gives 1000 and is taken. An equal start returns too, which
    // saves an event.
    if (int32_t(start - clock.mark) <= 0) return;
    clock.mark = start;
  } else {
    // For a stopped clock `mark` is the elapsed time itself, not a tick. It may move either way,
    // and an unchanged value sends nothing.
    if (clock.mark == elapsed) return;
    clock.mark = elapsed;
  }
  AnnounceClock(clock);
}

void MsCliContext::MsCliClockSetValue(uint32_t elapsed) {
  if (!hasClock) return;
  // Stops the clock at a given time. The mark changes its meaning from start tick to elapsed time,
  // so it and the running bit must change together; otherwise MsCliGetClockTime would take the
  // elapsed time for a tick.
  clock.mark = elapsed;
  clock.flags &= ~MS_CLI_CLOCK_RUNNING;
}

void MsCliContext::MsCliClockSetText(const wchar* caption, uint32_t flag) {
  if (!hasClock) return;
  // Replaces bit 0 and keeps the rest, so a new caption neither starts nor stops the clock.
  clock.flags = (clock.flags & ~1u) | (flag & 1);
  CopyText(clock.caption, caption);
  AnnounceClock(clock);
}

int MsCliGetClockTime(uint32_t* ms) {
  *ms = 0;
  MsCliContext* c = MsCliGetContext();
  // Without a context or a clock the result is 0 and *ms stays 0. The return value is what tells
  // this from a countdown that has run out, which gives 1 with *ms 0.
  if (!c || !c->hasClock) return 0;
  const MsCliClock& k = c->clock;
  // The running bit decides how the mark is read: as a start tick to subtract from now, or as the
  // elapsed time itself.
  const uint32_t elapsed = (k.flags & MS_CLI_CLOCK_RUNNING) ? TimeGetMs() - k.mark : k.mark;
  *ms = TimeShown(k.limit, elapsed);
  return 1;
}

// ---- Progress entries ----

void MsCliContext::MsCliProgressAdd(uint32_t index, const wchar* text1, const wchar* text2, const uint32_t* values,
                                    uint32_t style, uint32_t rate, uint32_t fill) {
  // A taken index is refused, not overwritten; the entry has to be removed before its index can be
  // added again.
  if (index >= MS_CLI_PROGRESS_ENTRIES || progress[index].used) {
    LogMsg(2, "MsCliProgressAdd: index %u out of range or taken; message dropped", index);
    return;
  }
  MsCliProgressEntry& e = progress[index];
  e.used = true;
  CopyText(e.text1, text1);
  CopyText(e.text2, text2);
  // `values` must point to at least two words.
  e.values[0] = values[0], e.values[1] = values[1];
  e.style = int32_t(style);
  e.rate = Bits(rate);
  // The fill is stored as it came, unclamped; the next MsCliAdvanceProgress brings it into the
  // range 0 to 1.
  e.fill = Bits(fill);
  GameEvtSend<GameEvtMissionProgressAdded>(index);
}

void MsCliContext::MsCliProgressRemove(uint32_t index) {
  MsCliProgressEntry* e = ExistingEntry(this, index, "MsCliProgressRemove");
  if (!e) return;
  // Sent before the entry is emptied, so a handler can still read it through MsCliGetProgress.
  GameEvtSend<GameEvtMissionProgressRemoved>(index);
  *e = MsCliProgressEntry{};
}

void MsCliContext::MsCliProgressSetValues(uint32_t index, const uint32_t* values, uint32_t style, uint32_t rate,
                                          uint32_t fill) {
  MsCliProgressEntry* e = ExistingEntry(this, index, "MsCliProgressSetValues");
  if (!e) return;
  // The two texts stay as they are; MsCliProgressSetTexts is their counterpart and leaves the
  // numbers alone. Both report the same change event.
  e->style = int32_t(style);
  e->rate = Bits(rate);
  e->fill = Bits(fill);
  e->values[0] = values[0], e->values[1] = values[1];
  GameEvtSend<GameEvtMissionProgressChanged>(index);
}

void MsCliContext::MsCliProgressSetTexts(uint32_t index, const wchar* text1, const wchar* text2) {
  MsCliProgressEntry* e = ExistingEntry(this, index, "MsCliProgressSetTexts");
  if (!e) return;
  CopyText(e->text1, text1);
  CopyText(e->text2, text2);
  GameEvtSend<GameEvtMissionProgressChanged>(index);
}

int MsCliGetProgress(uint32_t index, MsCliProgressRecord* out) {
  *out = MsCliProgressRecord{};
  MsCliContext* c = MsCliGetContext();
  // A free or out of range index gives 0 with an empty record and no log line, so a caller may
  // simply try the indices in turn. On success the record's texts point into the entry and change
  // with it.
  if (!c || index >= MS_CLI_PROGRESS_ENTRIES || !c->progress[index].used) return 0;
  const MsCliProgressEntry& e = c->progress[index];
  *out = {index, TextOrNull(e.text1), TextOrNull(e.text2), e.style, e.rate, e.fill, {e.values[0], e.values[1]}};
  return 1;
}

void MsCliAdvanceProgress(float seconds) {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  for (MsCliProgressEntry& e : c->progress) {
    if (!e.used) continue;
    // The rate is a change per second and may be negative: a fill of 0.5 at rate -0.25 is 0.25
    // after one second and stops at 0 after two.
    const float f = e.fill + seconds * e.rate;
    // NaN is tested first because it fails both comparisons and would otherwise be kept for good.
    // It can arise from the rate or fill, which are raw bits of a message.
    e.fill = std::isnan(f) ? 0.0f : f < 0.0f ? 0.0f : f > 1.0f ? 1.0f : f;
  }
}

// ---- Score entries ----

void MsCliContext::MsCliClockAdd(uint32_t index, uint32_t flags, uint32_t limit, const wchar* text1, uint32_t value1,
                                 const wchar* text2, uint32_t value2, uint32_t value3, uint32_t value4) {
  const MsnClockRecord rec{flags, limit, text1, value1, text2, {value2, value3, value4}};
  MsnScoreAdd(&scores, index, rec);
  GameEvtMissionScoreRec evt{index, flags, limit, text1, value1, text2, value2, value3, value4};
  GameEvtSend<GameEvtMissionScore>(&evt);
}

void MsCliContext::MsCliClockRemove(uint32_t index) {
  MsnScoreRemove(&scores, index);
  GameEvtSend<GameEvtMissionScoreRemoved>(index);
}

void MsCliContext::MsCliClockResume(uint32_t index) {
  uint32_t elapsed;
  // The call reports the elapsed time through its last argument; nothing here needs it.
  MsnScoreResume(&scores, index, &elapsed);
}

void MsCliContext::MsCliClockPause(uint32_t index, uint32_t elapsed) { MsnScorePause(&scores, index, elapsed); }

uint32_t MsCliGetScoreTime(uint32_t index) {
  MsCliContext* c = MsCliGetContext();
  return c ? MsnScoreTime(&c->scores, index) : 0;
}

// ---- The collected notice text ----

void MsCliContext::MsCliTextAppend(const wchar* text) {
  const uint32_t n = text ? uint32_t(StrLenW(text)) : 0;
  // Cannot wrap: appends stop at the cap, and the terminator that could exceed it is added just
  // before a flush empties the buffer.
  const uint32_t room = MS_CLI_NOTICE_CHARS - noticeText.Count();
  // Keeps the part that fits: with room for 10 characters, a text of 15 adds its first 10. A null
  // text counts as length 0.
  noticeText.Append(text, n < room ? n : room);
  // One log line per notice, however many pieces overflow; NoticeDone arms it again.
  if (n > room && !noticeCapLogged) {
    LogMsg(2, "MsCliTextAppend: notice text beyond %u characters dropped", MS_CLI_NOTICE_CHARS);
    noticeCapLogged = true;
  }
}

void MsCliContext::MsCliTextFlushChat(uint32_t good) {
  // The record holds a pointer to the collected text, not a copy, hence the order: terminate,
  // send, then empty. With nothing collected, an empty text is sent.
  GameEvtMissionNoticeRec rec{NoticeText(this), nullptr, 0, -1.0f, good ? MS_CLI_COLOUR_GOOD : MS_CLI_COLOUR_BAD};
  GameEvtSend<GameEvtMissionNotice>(&rec);
  NoticeDone(this);
}

void MsCliContext::MsCliTextFlush() {
  GameEvtMissionTextRec rec{NoticeText(this)};
  GameEvtSend<GameEvtMissionText>(&rec);
  NoticeDone(this);
}

// ---- Mission event notices ----

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;

// What NoticeFor picks for an event. With id 0 the other fields are not looked at.
struct EventNotice {
  uint32_t id = 0;  // 0: no notice
  bool teamParam = false;  // the team's name is the string's parameter
  uint32_t colour = 0;
  uint32_t second = 0;  // a second line's string, or kCountLine
};
// A marker and not a string id, so it has to be tested before `second` is used as one.
constexpr uint32_t kCountLine = 0xFFFFFFFFu;  // the event count's line

// What event `event` shows, from the side of the agent it names. `base` is
// the colour the event takes when its row names none.
EventNotice NoticeFor(uint32_t event, bool own, bool observing, uint32_t base) {
  const uint32_t red = MS_CLI_COLOUR_BAD, green = MS_CLI_COLOUR_GOOD;
  // `t` makes a notice with a fixed text, `f` one whose text takes the team's name.
  auto t = [&](uint32_t id, uint32_t colour) { return EventNotice{id, false, colour, 0}; };
  auto f = [&](uint32_t id, uint32_t colour) { return EventNotice{id, true, colour, 0}; };
  // An observer has no side, so the text names the team; a player gets one text for the own agent
  // and another for someone else's.
  auto side = [&](uint32_t obs, uint32_t ownId, uint32_t otherId) {
    return observing ? f(obs, base) : t(own ? ownId : otherId, base);
  };
  switch (event) {
    // Shown just to the player whose agent it is; observers and other players get no notice.
    case 0: return own && !observing ? t(2628, red) : EventNotice{};
    case 1: return own && !observing ? t(2629, red) : EventNotice{};
    case 2: return side(2632, 2630, 2631);
    case 3: return side(54520, 37712, 54519);
    case 4: return own ? t(2636, base) : f(2638, base);
    case 5: return side(2635, 2633, 2634);
    case 6: return observing ? f(2640, base) : own ? t(2639, red) : EventNotice{};
    case 7: return t(2641, kWhite);
    case 8: return t(2642, kWhite);
    case 9: return side(2645, 2643, 2644);
    case 10: return t(28139, base);
    case 11: return observing ? f(54747, own ? red : kWhite) : own ? t(54746, red) : t(54745, green);
    case 12: return t(58608, own ? red : observing ? kWhite : green);
    case 14: return {2646, false, kWhite, 2653};
    case 15: return t(2647, kWhite);
    case 16:
    case 17: {
      const uint32_t base16 = event == 16 ? 2649 : 2651;
      if (observing) return f(base16, base);
      // The own agent's string sits one below the observer's: 2648 for event 16 and 2650 for event
      // 17, with the count line below it.
      if (own) return {base16 - 1, false, base, kCountLine};
      return EventNotice{};
    }
    // Unknown events, and 13 which has no row, show nothing.
    default: return EventNotice{};
  }
}

}  // namespace

// Message 405: a notice of what happened to an agent of the instance. An
// agent outside the roster is not one of this instance's and shows nothing.
void MsCliContext::MsCliGameSetAgentValue(uint32_t event, uint32_t agent) {
  // Agent 0 means that the event names nobody; it still goes on, with `own` false.
  const MsnTeamEntry* member = agent ? MsnTeamFind(&roster, agent, 0) : nullptr;
  if (agent && !member) return;
  const MsnTeamEntry* self = MsnTeamAt(&roster, PyCliGetPlayerPartyId());
  // Compares roster keys. If the player has no roster entry, nothing counts as own.
  const bool own = member && self && member->key == self->key;
  const bool observing = (instanceFlags & MS_CLI_FLAG_OBSERVING) != 0;
  // Team 0 is no team: it shows as a missing member does.
  const uint32_t team = member ? member->b : 0;
  uint32_t base;
  // An observer sees the team's colour when the member has a team. A player sees the good colour
  // for the own agent and the bad one for others: event 5 gives 2633 in good or 2634 in bad.
  if (observing && member)
    base = team ? ConstGetTeamColor2(team) : MS_CLI_COLOUR_GOOD;
  else
    base = own || observing ? MS_CLI_COLOUR_GOOD : MS_CLI_COLOUR_BAD;
  const EventNotice n = NoticeFor(event, own, observing, base);
  if (!n.id) return;
  const wchar* text;
  if (n.teamParam)
    text = TextFormatId(n.id, 10, TextFromId(team ? ConstGetTeamNameId(team) : TextIdPlaceholder), 0);
  else
    text = TextFromId(n.id);
  const wchar* second = nullptr;
  // Must come before the plain test for nonzero, which the marker would pass as well.
  if (n.second == kCountLine) {
    const uint32_t kind = MsCliGetMapKind();
    // On map kinds 0, 3 and 16 the count line is left out and the notice has one line.
    if (kind != 0 && kind != 3 && kind != 16) second = TextFormatId(2652, 1, uint32_t(eventCount), 0);
  } else if (n.second) {
    second = TextFromId(n.second);
  }
  GameEvtMissionNoticeRec rec{text, second, 0, -1.0f, n.colour};
  GameEvtSend<GameEvtMissionNotice>(&rec);
}
