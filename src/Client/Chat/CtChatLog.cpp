// The chat log: the ring of recorded lines, dumps into text files, the
// whisperers and held whispers, and the connection notices for the chat.
#include "Client/Chat/CtChatLogApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Chat/CtChatEditApi.h"
#include "Client/Chat/CtFilterApi.h"
#include "Client/Chat/FriendApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Party/PyCliApi.h"
#include "Client/Trade/TrdCliApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "Net/Connection/GcPortalApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Pr/PrApi.h"

#include <array>
#include <cstddef>
#include <cstring>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Each entry owns a copy of its text, so the pointer that CtChatLogGetEntry hands out stays good
// only until the ring reuses the slot or the log is destroyed.
struct CtLogEntry {
  uint32_t channel;
  uint64_t time;
  std::u16string text;
};

struct CtWhisperer {
  std::u16string name;
  uint32_t lastMs;
};

// A whisper as it arrived; the name is the record's 20 units, terminated.
struct CtWhisper {
  uint32_t source;
  wchar name[GC_CHARACTER_NAME_CHARS + 1];
  std::u16string text;
};

// The list and the map describe the same whisperers: byName holds iterators into the list, so an
// element must leave both together. List iterators survive additions and splicing, which is why
// moving a whisperer to the end needs no change in the map.
struct CtLog {
  std::array<std::unique_ptr<CtLogEntry>, CT_LOG_ENTRIES> ring;
  uint32_t next = 0;  // the entry written next, also the oldest
  // Zero from creation on, so whispers are held until CtChatLogSetReady gets a nonzero value.
  uint32_t ready = 0;
  std::list<CtWhisperer> whisperers;  // oldest last whisper first
  std::unordered_map<std::u16string, std::list<CtWhisperer>::iterator> byName;
};

std::unique_ptr<CtLog>& Log() {
  static std::unique_ptr<CtLog> log;
  return log;
}

// Lives outside CtLog, so destroying the log does not empty it; CtChatLogDestroy does that itself.
std::vector<CtWhisper>& Held() {
  static std::vector<CtWhisper> held;
  return held;
}

constexpr const char16_t kCtDumpFolder[] = u"ChatDumps";
constexpr const char16_t kCtDumpPattern[] = u"xq???.txt";
constexpr const char16_t kCtDumpNameFormat[] = u"xq%03u.txt";

// The handler is registered only between CtChatLogCreate and CtChatLogDestroy, so a notice it
// handles must find a log.
CtLog& Existing() {
  EDASSERTMSG(Log() != nullptr, "CtChatLog.cpp: a notice without the log");
  return *Log();
}

// Reads up to `max` 16-bit units into `out` (max + 1 units), stopping after a
// terminator or where the bytes end; the result is always terminated.
void ReadUnits(ByteReader* r, wchar* out, uint32_t max) {
  // The count is tested before a unit is read, so a full field takes exactly `max` units; a
  // terminator is consumed but not stored. A 20-unit name without a terminator fills out[0] to
  // out[19], and out[20] gets the zero.
  uint32_t n = 0, unit = 0;
  while (n < max && r->U16(&unit) && unit) out[n++] = wchar(unit);
  out[n] = 0;
}

// ---- Whispers ------------------------------------------------------------------------------

bool WhisperAccepted(const wchar* name) {
  // With the preference off every whisper passes; the party and friend checks below matter only
  // when it is on.
  if (!PrGetBool(CT_PREF_FRIEND_WHISPERS_ONLY)) return true;
  const uint32_t player = ChCliFindPlayerByName(name);
  uint32_t slot = 0;
  if (player && PyCliFindPartyMember(0, player, &slot)) return true;
  const FriendEntry* f = FriendFindByName(name);
  if (!f) return false;
  switch (f->kind) {
    case FRIEND_KIND_FRIEND:
    case FRIEND_KIND_LOCAL_A: return true;
    // This kind passes only while the sender is the trade partner; a party member has already been
    // accepted above.
    case FRIEND_KIND_LOCAL_B: return TrdCliIsPartnerName(name);
    default: return false;
  }
}

// Acceptance is judged here and not on arrival, so a held whisper is measured against the
// preference, party and friends list as they stand when the log becomes ready. A refused one
// leaves no trace: no sound, no recent name, no line.
void Deliver(const CtWhisper& w) {
  if (!WhisperAccepted(w.name)) return;
  CtChatLogNoteWhisperer(w.name);
  CtChatEditAddName(w.name);
  CommCliPostText(COMM_CHANNEL_WHISPER, TextFormatId(CT_TEXT_WHISPER, 7, w.name, 8, w.text.c_str(), 0));
}

// The reader is passed by value, so reading here does not move the caller's. The whisper is parsed
// and filtered first, then either delivered at once or held.
void OnWhisper(ByteReader r) {
  CtWhisper w{};
  const uint8_t* nameField = nullptr;
  if (!r.U32(&w.source) || !(nameField = r.Take(sizeof(GcChatRecord::name))))
    return (void)LogMsg(2, "CtChatLogOnNotice (%u): short of the whisper's name", GC_EVENT_CHAT);
  // The name gets a reader of its own because `r` has already stepped over the whole fixed field;
  // a short name therefore cannot shift where the text begins.
  ByteReader names(nameField, sizeof(GcChatRecord::name));
  ReadUnits(&names, w.name, GC_CHARACTER_NAME_CHARS);
  // The record is cut after the text's terminator.
  constexpr uint32_t kTextUnits = sizeof(GcChatRecord::text) / sizeof(wchar);
  wchar text[kTextUnits + 1];
  ReadUnits(&r, text, kTextUnits);
  // The name is only tested: it is shown as it arrived.
  const uint32_t level = PrChatFilterLevel();
  wchar name[GC_CHARACTER_NAME_CHARS + 1];
  memcpy(name, w.name, sizeof name);
  CtFilterText(name, level);
  CtFilterText(text, level);
  // A name or text that is empty after filtering drops the whisper. Otherwise the filtered text is
  // kept, while w.name still holds the unfiltered name.
  if (!name[0] || !text[0]) return;
  w.text = text;
  if (Log()->ready) return Deliver(w);
  // When the limit is reached the arriving whisper is the one lost; those already held stay in
  // order.
  if (Held().size() >= CT_HELD_WHISPERS_MAX)
    return (void)LogMsg(2, "CtChatLogOnNotice (%u): %u whispers held already, one dropped", GC_EVENT_CHAT,
                        CT_HELD_WHISPERS_MAX);
  Held().push_back(std::move(w));
}

// ---- Notices -------------------------------------------------------------------------------

void Post(uint32_t channel, const wchar* text) { CommCliPostText(channel, text); }

void OnResult(ByteReader r) {
  GcServerTextRecord rec;
  const uint8_t* p = r.Take(sizeof rec);
  if (!p) return (void)LogMsg(2, "CtChatLogOnNotice (%u): short of its record", GC_EVENT_SERVER_TEXT);
  // Copied out because the notice's bytes need not be aligned for the record.
  memcpy(&rec, p, sizeof rec);
  constexpr uint32_t kUnits = sizeof rec.texts[0] / sizeof(wchar);
  wchar name[kUnits + 1], text[kUnits + 1];
  ByteReader names(rec.texts[0], sizeof rec.texts[0]), texts(rec.texts[1], sizeof rec.texts[1]);
  ReadUnits(&names, name, kUnits);
  ReadUnits(&texts, text, kUnits);
  const uint32_t code = rec.first, id = CommCliGetTextId(code);
  // This comes before the special codes, so those act only if CommCliGetTextId knows them too.
  if (!id) return;
  if (code == CT_RESULT_PARTNER_NAMED) Post(COMM_CHANNEL_SYSTEM, TextFormatId(CT_TEXT_RESULT_NAME, 7, name, 0));
  if (code == CT_RESULT_PARTNER_NAMED || code == CT_RESULT_PARTNER) CtChatEditAddName(name);
  // Leaves without posting the code's own text, unlike the timer case below, which sends its event
  // and then goes on to the post.
  if (code == CT_RESULT_RELOGIN) return GcLoginPortal(nullptr, nullptr, nullptr, nullptr);
  if (code == CT_RESULT_TIMER) {
    GameEvtAcctTimerWarningRec warning{0, 0, 1};
    GameEvtSend<GameEvtAcctTimerWarning>(&warning);
  }
  Post(COMM_CHANNEL_SYSTEM, TextFormatId(id, 1, rec.second, 7, name, 8, text, 0));
}

void OnMailNew(ByteReader r) {
  const uint8_t* key = r.Take(16);
  if (!key) return (void)LogMsg(2, "CtChatLogOnNotice (%u): short of its key", GC_EVENT_MAIL_NEW);
  GcMailEntry entry;
  // A key without a record is passed over silently, since there would be no name to show.
  if (!GcFindRecordByKey(key, &entry)) return;
  wchar name[GC_CHARACTER_NAME_CHARS + 1];
  ByteReader names(entry.nameA, sizeof entry.nameA);
  ReadUnits(&names, name, GC_CHARACTER_NAME_CHARS);
  Post(COMM_CHANNEL_SYSTEM, TextFormatId(CT_TEXT_MAIL_NEW, 7, name, 0));
}

void OnNamedCode(ByteReader r) {
  uint32_t code = 0;
  if (!r.U32(&code)) return (void)LogMsg(2, "CtChatLogOnNotice (%u): no code", CT_NOTICE_NAMED_CODE);
  wchar name[GC_CHARACTER_NAME_CHARS + 1];
  ReadUnits(&r, name, GC_CHARACTER_NAME_CHARS);
  // Code 0 needs its own text here because CommCliGetTextId has no entry for 0 and would return 0,
  // which posts nothing.
  const uint32_t id = code == 0 ? CT_TEXT_NAMED_CODE_ZERO : CommCliGetTextId(code);
  if (id) Post(COMM_CHANNEL_SYSTEM, TextFormatId(id, 7, name, 0));
}

// ---- Dumps ---------------------------------------------------------------------------------

// The number of a dump file's name: three digits before its extension.
bool DumpNumber(const wchar* path, uint32_t* number) {
  // For «xq042.txt» the dot is at index 5, the digits are 0, 4 and 2, and n goes 0, 4, 42. A
  // separator clears the dot, so one in a folder's name is not taken for the extension's.
  const wchar* dot = nullptr;
  const wchar* start = path;
  for (const wchar* p = path; *p; ++p) {
    if (*p == u'\\' || *p == u'/') start = p + 1, dot = nullptr;
    if (*p == u'.') dot = p;
  }
  if (!dot || dot - start < 3) return false;
  uint32_t n = 0;
  for (const wchar* p = dot - 3; p < dot; ++p) {
    // Needed because the search pattern's question marks match letters as well, as in «xqabc.txt».
    if (*p < u'0' || *p > u'9') return false;
    n = n * 10 + uint32_t(*p - u'0');
  }
  *number = n;
  return true;
}

void DumpDecoded(uintptr_t, const wchar* text) { CtChatLogWriteDump(text); }

}  // namespace

void CtChatLogCreate() {
  // A second call keeps the existing lines and does not register the handler twice.
  if (Log()) return;
  Log() = std::make_unique<CtLog>();
  EvtRegister(EVT_POSTED, CtChatLogOnNotice, 0);
}

void CtChatLogDestroy() {
  if (!Log()) return;
  // Unregistered before the log goes, so that no notice can reach Existing() without one.
  EvtUnregister(EVT_POSTED, CtChatLogOnNotice);
  Held().clear();
  Held().shrink_to_fit();
  Log().reset();
}

void CtChatLogAdd(const wchar* text, uint32_t channel) {
  EDASSERTMSG(text, "CtChatLog.cpp: a null text for the log");
  CtLog* log = Log().get();
  if (!log || channel == CT_CHANNEL_UNLOGGED) return;
  // Once the ring is full this assignment frees the oldest entry, whose slot `next` names.
  log->ring[log->next] = std::make_unique<CtLogEntry>(CtLogEntry{channel, TimeGetFileTime(), text});
  log->next = (log->next + 1) % CT_LOG_ENTRIES;
}

// The cursor counts slots from the oldest, starts at 0 and is moved on by each call. Empty slots
// are skipped: with three lines stored, `next` is 3 and the walk passes slots 3 to the end before
// it wraps to slot 0. A line added during a walk moves `next`, so the same cursor then stands for
// one slot later and an entry is skipped.
const wchar* CtChatLogGetEntry(uint32_t* cursor, uint32_t* channel, uint64_t* time) {
  EDASSERTMSG(cursor && channel, "CtChatLog.cpp: CtChatLogGetEntry without a cursor or a channel");
  const CtLog* log = Log().get();
  if (!log) return nullptr;
  for (; *cursor < CT_LOG_ENTRIES; ++*cursor) {
    const CtLogEntry* e = log->ring[(log->next + *cursor) % CT_LOG_ENTRIES].get();
    if (!e) continue;
    // Moved past the entry before returning, so the next call does not find it again.
    ++*cursor;
    *channel = e->channel;
    if (time) *time = e->time;
    return e->text.c_str();
  }
  *channel = CT_CHANNEL_END;
  if (time) *time = 0;
  return nullptr;
}

void CtChatLogSetReady(uint32_t ready) {
  CtLog* log = Log().get();
  if (!log) return;
  // Set before the held whispers go out, so one that arrives during their delivery is delivered
  // directly and not held.
  log->ready = ready;
  if (!ready) return;
  // Taken out first: a listener of a delivered line may hold whispers again.
  std::vector<CtWhisper> held;
  held.swap(Held());
  for (const CtWhisper& w : held) Deliver(w);
}

uint32_t CtChatLogChannelPref(uint32_t channel) {
  switch (channel) {
    case 0: return 4;
    case 1:
    case 11: return 9;
    case 3: return 8;
    case 6: return 6;
    case 9: return 7;
    case 12: return 10;
    default: return CT_PREF_NONE;
  }
}

bool CtChatLogChannelHidden(uint32_t channel) {
  const uint32_t pref = CtChatLogChannelPref(channel);
  // CT_PREF_NONE is tested first, so it is never looked up as a preference; channels without one
  // are always shown.
  return pref != CT_PREF_NONE && PrGetBool(pref) != 0;
}

// Gathers the visible lines oldest first as one encoded text; the decoder hands the result to
// DumpDecoded, which writes the file.
void CtChatLogDump() {
  if (!Log()) return;
  TextArray lines(128);
  uint32_t cursor = 0, channel = 0;
  while (const wchar* text = CtChatLogGetEntry(&cursor, &channel, nullptr)) {
    if (CtChatLogChannelHidden(channel)) continue;
    TextArrayAppend(&lines, text);
    TextArrayAppendId(&lines, CT_TEXT_LINE_BREAK);
    TextArrayAppendId(&lines, CT_TEXT_LINE_BREAK);
  }
  // An empty log, or one whose lines are all on hidden channels, makes no file.
  if (lines.Count() == 0) return;
  TextDecodeForDisplay(lines.Data(), DumpDecoded, 0);
}

bool CtChatLogDumpPath(wchar* path, uint32_t size) {
  EDASSERTMSG(path && size, "CtChatLog.cpp: CtChatLogDumpPath without a buffer");
  wchar user[OS_MAX_PATH], folder[OS_MAX_PATH];
  InGetUserDir(user, OS_MAX_PATH);
  if (!user[0] || !PathJoin(folder, user, kCtDumpFolder, OS_MAX_PATH) ||
      OsPathCreateDirs(folder, OS_DIRS_ALL_LEVELS) != 0) {
    LogMsgW(2, u"CtChatLogDumpPath (%s): the folder cannot be made", user);
    return false;
  }
  wchar pattern[OS_MAX_PATH];
  if (!PathJoin(pattern, folder, kCtDumpPattern, OS_MAX_PATH)) {
    LogMsgW(2, u"CtChatLogDumpPath (%s): the path is too long", folder);
    return false;
  }
  Array<OsFoundFile> found;
  PathFindFiles(found, pattern, PATH_FIND_FILES);
  // One element more than the highest number, so the number itself is the index.
  std::array<bool, CT_DUMP_NUMBER_MAX + 1> used{};
  uint32_t largest = 0;
  for (uint32_t i = 0; i < found.Count(); ++i) {
    uint32_t n = 0;
    if (!DumpNumber(found[i].path, &n) || n > CT_DUMP_NUMBER_MAX) continue;
    used[n] = true;
    if (n > largest) largest = n;
  }
  // Numbers continue after the largest, so gaps are left alone at first: files 1, 2 and 5 give 6,
  // and an empty folder gives 1. Only when the largest is CT_DUMP_NUMBER_MAX is the lowest free
  // number from 1 up taken.
  uint32_t number = largest + 1;
  if (number > CT_DUMP_NUMBER_MAX) {
    number = 1;
    while (number <= CT_DUMP_NUMBER_MAX && used[number]) ++number;
  }
  // Still past the limit means that every number is in use; the player is told, and no existing
  // dump is replaced.
  if (number > CT_DUMP_NUMBER_MAX) {
    CommCliPostText(COMM_CHANNEL_SYSTEM, TextFormatId(CT_TEXT_DUMP_FULL, 7, folder, 0));
    return false;
  }
  wchar name[16];
  StrPrintfW(name, 16, kCtDumpNameFormat, number);
  if (!PathJoin(path, folder, name, int(size))) {
    LogMsgW(2, u"CtChatLogDumpPath (%s): the path is too long", folder);
    return false;
  }
  return true;
}

void CtChatLogWriteDump(const wchar* text) {
  EDASSERTMSG(text, "CtChatLog.cpp: a null dump text");
  wchar path[OS_MAX_PATH];
  if (!CtChatLogDumpPath(path, OS_MAX_PATH)) return;
  std::vector<uint8_t> bytes;
  // Writes each unit low byte first whatever the machine's own order: u'A' becomes the bytes 41 00
  // in hexadecimal.
  auto unit = [&bytes](wchar u) {
    bytes.push_back(uint8_t(u));
    bytes.push_back(uint8_t(u >> 8));
  };
  for (const wchar* p = text; *p; ++p) {
    if (*p == u'\n') unit(u'\r');
    unit(*p);
  }
  // The file ends with a zero unit, two bytes that belong to its content.
  unit(0);
  uint32_t error = 0;
  HFile file = FileOpen(path, FILE_OPEN_WRITE | FILE_OPEN_REPLACE, &error);
  if (!file) return (void)LogMsgW(2, u"CtChatLogWriteDump (%s): cannot be made, error %u", path, error);
  const bool written = FileWrite(file, bytes.data(), uint32_t(bytes.size()));
  // Closed before the result is looked at, so a failed write does not leave the handle open.
  HandleClose(file);
  if (!written) return (void)LogMsgW(2, u"CtChatLogWriteDump (%s): the write failed", path);
  CommCliPostText(COMM_CHANNEL_SYSTEM, TextFormatId(CT_TEXT_DUMP_WRITTEN, 7, path, 0));
}

// Plays the whisper sound for a name that is not on the list, either new or expired; a known name
// only has its time renewed. Expiry runs first, so a whisperer silent for CT_WHISPERER_EXPIRY_MS
// counts as new again.
void CtChatLogNoteWhisperer(const wchar* name) {
  CtLog* log = Log().get();
  if (!log || !name) return;
  const uint32_t now = TimeGetMs();
  // The list is ordered by last whisper, so the loop can stop at the first one still fresh. The
  // unsigned difference survives the clock's wrap: from 0xFFFFFF00 to 0x100 is 0x200, or 512 ms.
  while (!log->whisperers.empty() &&
         int32_t(now - log->whisperers.front().lastMs) >= int32_t(CT_WHISPERER_EXPIRY_MS)) {
    // The map entry goes first, while the list element that supplies its key still exists.
    log->byName.erase(log->whisperers.front().name);
    log->whisperers.pop_front();
  }
  auto found = log->byName.find(name);
  if (found == log->byName.end()) {
    log->whisperers.push_back({name, now});
    found = log->byName.emplace(name, std::prev(log->whisperers.end())).first;
    wchar file[FILE_NAME_CHARS];
    FileIdToName(CT_WHISPER_SOUND_FILE, file);
    SndCreate(file, CT_WHISPER_SOUND_FLAGS);
  }
  found->second->lastMs = now;
  // Moving the element to the end keeps the oldest-first order that expiry relies on, and the
  // iterator in byName stays valid.
  log->whisperers.splice(log->whisperers.end(), log->whisperers, found->second);
}

void CtChatLogOnNotice(const EvtDispatchInfo* info, const void* data) {
  EvtPostBody body;
  if (info->size < sizeof body) return;
  memcpy(&body, data, sizeof body);
  // Cannot wrap below zero, because shorter notices have returned above.
  const uint32_t held = info->size - uint32_t(sizeof body);
  if (body.bytes > held)
    return (void)LogMsg(2, "CtChatLogOnNotice (%u): %u bytes claimed, %u held", body.code, body.bytes, held);
  // The reader covers only the claimed bytes, now known to lie within the notice; anything after
  // them is ignored.
  ByteReader r(static_cast<const uint8_t*>(data) + sizeof body, body.bytes);
  // Existing() is called inside the handled cases only, so codes meant for other listeners pass
  // without needing a log.
  switch (body.code) {
    case GC_EVENT_CHAT: Existing(); return OnWhisper(r);
    case GC_EVENT_SERVER_TEXT: Existing(); return OnResult(r);
    case CT_NOTICE_FLAG: {
      Existing();
      uint32_t flag = 0;
      if (!r.U32(&flag)) return (void)LogMsg(2, "CtChatLogOnNotice (%u): no flag", body.code);
      if (flag) Post(COMM_CHANNEL_AUTH_NOTICE, TextFromId(CT_TEXT_MAIL_FLAG));
      return;
    }
    case GC_EVENT_MAIL_NEW: Existing(); return OnMailNew(r);
    case CT_NOTICE_NAMED_CODE: Existing(); return OnNamedCode(r);
    case GC_EVENT_MAIL_DONE: {
      Existing();
      uint32_t count = 0;
      if (!r.U32(&count)) return (void)LogMsg(2, "CtChatLogOnNotice (%u): no count", body.code);
      Post(COMM_CHANNEL_SYSTEM, TextFormatId(CT_TEXT_MAIL_COUNT, 1, count, 0));
      // A large count adds this second line after the count itself.
      if (count >= CT_MAIL_MANY) Post(COMM_CHANNEL_SYSTEM, TextFromId(CT_TEXT_MAIL_MANY));
      return;
    }
    default: return;
  }
}
