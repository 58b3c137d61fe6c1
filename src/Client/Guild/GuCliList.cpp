// The guild list the server sends in pieces, the guild's event log and the
// announcement.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliInternal.h"
#include "Engine/Text/TextApi.h"

#include <algorithm>

namespace {

constexpr uint32_t kAnnouncementString = 532;

}  // namespace

void GuCliContext::GuCliRecvMsg285(uint32_t listKey, uint32_t valueA, uint32_t kind, uint32_t valueB,
                                   const wchar* name, const wchar* tag, const uint32_t* detail) {
  // The kind indexes `listCount`, so it is checked first. An entry refused here does not open a
  // transfer either: the previous list stays and can still be searched.
  if (kind >= GU_CLI_LIST_KINDS) {
    LogMsg(2, "GuCli: guild list entry %u of kind %u dropped", listKey, kind);
    return;
  }
  // The first entry of a transfer replaces the previous list.
  if (listComplete) {
    list.clear();
    std::fill(std::begin(listCount), std::end(listCount), 0u);
    // From here until message 286, GuCliFindListEntry answers null for every key.
    listComplete = false;
  }
  if (!GuCliHasRoom(list.size(), GU_CLI_LIST_MAX, 285)) return;
  GuCliListEntry e{};
  e.valueA = valueA;
  e.kind = kind;
  e.valueB = valueB;
  StrCopyW(e.name, name, GU_CLI_NAME_CHARS);
  StrCopyW(e.tag, tag, GU_CLI_TAG_CHARS);
  // Reads seven words, so `detail` must point to at least that many.
  std::copy(detail, detail + GU_CLI_DETAIL_WORDS, e.detail);
  e.listKey = listKey;
  list.push_back(e);
  ++listCount[kind];
}

void GuCliContext::GuCliRecvMsg286(uint32_t number, uint32_t value) {
  listNumber = number;
  listValue = value;
  listComplete = true;
  // The binary search in GuCliFindListEntry relies on this order. Sorting comes before the event
  // so that a listener can look entries up at once.
  std::sort(list.begin(), list.end(),
            [](const GuCliListEntry& a, const GuCliListEntry& b) { return a.listKey < b.listKey; });
  GameEvtSend<GameEvtGuildListDone>();
}

void GuCliContext::GuCliRecvMsg290(uint32_t kind, const wchar* text) {
  // A full log keeps its old events and drops the new one; numbers therefore run from 0 to 4095 at
  // most.
  if (!GuCliHasRoom(events.size(), GU_CLI_EVENTS_MAX, 290)) return;
  auto e = std::make_unique<GuCliEvent>();
  e->kind = kind;
  StrCopyW(e->text, text, GU_CLI_NOTE_CHARS);
  // Taken before the push, so the first event gets 0 and its number matches its place in the
  // vector.
  e->number = static_cast<uint32_t>(events.size());
  events.push_back(std::move(e));
  // The event record points at the stored text, which is already cut to its field, not at the
  // message's own text.
  const GuCliEvent& logged = *events.back();
  GameEvtGuildLoggedRec rec{logged.number, logged.kind, logged.text};
  GameEvtSend<GameEvtGuildLogged>(&rec);
}

void GuCliContext::ClearEvents() {
  events.clear();
  // Clearing alone would keep the vector's capacity; this asks for it to be given back. The next
  // event is number 0 again.
  events.shrink_to_fit();
}

void GuCliContext::GuCliRecvMsg306(const wchar* text, const wchar* author) {
  StrCopyW(announcement, text, GU_CLI_TEXT_CHARS);
  StrCopyW(announcementAuthor, author, GU_CLI_PLAYER_CHARS);
  // An empty text withdraws the announcement: nothing goes to the chat, but the event below still
  // tells the windows.
  if (announcement[0])
    CommCliPostText(COMM_CHANNEL_SYSTEM,
                    TextFormatId(kAnnouncementString, 7, announcementAuthor, 8, announcement, 0));
  GameEvtGuildAnnouncementRec rec{announcement, GuCliGetAnnouncementAuthor()};
  GameEvtSend<GameEvtGuildAnnouncement>(&rec);
}

void GuCliContext::ClearAnnouncement() {
  announcement[0] = 0;
  announcementAuthor[0] = 0;
}

const GuCliListEntry* GuCliFindListEntry(uint32_t listKey) {
  const GuCliContext* c = GuCliGetContext();
  // A transfer under way is not sorted yet: a search there would miss
  // entries by chance.
  if (!c || !c->listComplete) return nullptr;
  auto it = std::lower_bound(c->list.begin(), c->list.end(), listKey,
                             [](const GuCliListEntry& e, uint32_t key) { return e.listKey < key; });
  // The search stops at the first key not below the wanted one, so equality must be checked: with
  // keys 3, 7 and 9, looking for 5 stops at 7 and gives null. The pointer leads into the vector
  // and is good only until the next transfer begins.
  return it != c->list.end() && it->listKey == listKey ? &*it : nullptr;
}

uint32_t GuCliGetListValue() {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->listValue : 0;
}

// Unlike the search, this does not wait for the end of a transfer: meanwhile it gives the entries
// stored so far.
uint32_t GuCliGetListCount(uint32_t kind) {
  const GuCliContext* c = GuCliGetContext();
  return c && kind < GU_CLI_LIST_KINDS ? c->listCount[kind] : 0;
}

const GuCliEvent* GuCliGetEvent(uint32_t number) {
  const GuCliContext* c = GuCliGetContext();
  return c && number < c->events.size() ? c->events[number].get() : nullptr;
}

const wchar* GuCliGetAnnouncement() {
  const GuCliContext* c = GuCliGetContext();
  return c ? c->announcement : u"";
}

const wchar* GuCliGetAnnouncementAuthor() {
  const GuCliContext* c = GuCliGetContext();
  if (!c) return u"";
  // With no announcement this returns the empty announcement buffer, so the result is an empty
  // text and not null, whatever the author field holds.
  return c->announcement[0] ? c->announcementAuthor : c->announcement;
}
