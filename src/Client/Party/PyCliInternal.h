#pragma once
// The party client's context (slot 19): the protocol block's PyClient, whose
// operations take the server's party messages (PyCliParty.cpp) and search
// messages (PyCliSearch.cpp).
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Client/Party/PyCliApi.h"
#include "Net/Proto/PartyMsgApi.h"

// Grows `a` to hold index n, zero-filling the new elements.
template <class T>
void PyGrowZero(Array<T>& a, uint32_t n) {
  if (n < a.Count()) return;
  const uint32_t old = a.Count();
  a.GrowToCount(n + 1);
  a.ZeroRange(old, n + 1 - old);
}

// Which linked list a party is in.
enum PyLink : uint32_t { PY_LINK_NONE = 0, PY_LINK_A = 1, PY_LINK_B = 2 };

struct PyCliParty {
  explicit PyCliParty(uint32_t partyId) : id(partyId) {}

  // Rebuilds the agent index when a list changed since it was built.
  void Index();

  uint32_t id;
  Array<PyCliMember> members{21};
  Array<PyCliNamedAgent> namedAgents{4};
  Array<PyCliFollower> followers{10};
  Array<uint32_t> extraAgents{64};
  Array<PyCliAgentEntry> allAgents{21};
  struct Pair {
    uint32_t id;
    uint32_t serial;
  };
  Array<Pair> byAgent{32};
  Array<Pair> byMember{32};
  uint32_t value479 = 0;
  uint32_t dirty = 1;
  uint32_t link = PY_LINK_NONE;

  uint32_t Entries() const { return members.Count() + namedAgents.Count() + followers.Count(); }
};

// A bit set of 32-bit words; bits past the end read 0, and clearing drops
// trailing zero words.
struct PyBitSet {
  Array<uint32_t> words{64};
  int Test(uint32_t n) const { return n / 32 < words.Count() && (words[n / 32] >> (n % 32) & 1) ? 1 : 0; }
  void Set(uint32_t n);
  void Clear(uint32_t n);
};

struct PyCliSearch {
  uint32_t ownIndex = 0;
  PyBitSet markedByOwn;
  PyBitSet markedOwn;
  Array<PyCliSearchEntry*> entries{64};

  PyCliSearchEntry* Find(uint32_t n) const { return n < entries.Count() ? entries[n] : nullptr; }
  void FreeEntries();
};

class PyCliContext final : public PyClient {
 public:
  PyCliContext() = default;
  ~PyCliContext() override;
  PyCliContext(const PyCliContext&) = delete;
  PyCliContext& operator=(const PyCliContext&) = delete;

  // ---- Party messages (PyCliParty.cpp)
  void PyCliSelectParty(uint32_t, uint32_t) override;
  void PyCliListAdd(uint32_t, uint32_t, const wchar*, uint32_t, uint32_t, uint32_t) override;
  void PyCliListClear() override;
  void PyCliListAddQuiet(uint32_t, uint32_t, const wchar*, uint32_t, uint32_t, uint32_t) override;
  void PyCliListNotify() override;
  void PyCliListRemove(uint32_t) override;
  void PyCliDoMsg445(uint32_t) override;
  void PyCliOpenMode() override;
  void PyCliCloseMode() override;
  void PyCliPostText(uint32_t, uint32_t, const wchar*) override;
  void PyCliDoMsg449(uint32_t) override;
  void PyCliDoMsg450(uint32_t) override;
  void PyCliDoMsg451(uint32_t) override;
  void PyCliListBAdd(uint32_t, uint32_t, const wchar*, uint32_t, uint32_t) override;
  void PyCliListBRemove(uint32_t, uint32_t) override;
  void PyCliDoMsg454(uint32_t) override;
  void PyCliListCSet(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) override;
  void PyCliListCRemove(uint32_t, uint32_t, uint32_t) override;
  void PyCliDoMsg457(uint32_t) override;
  void PyCliDoMsg458(uint32_t) override;
  void PyCliDoMsg459(uint32_t) override;
  void PyCliDoMsg460(uint32_t) override;
  void PyCliDoMsg461(uint32_t) override;
  void PyCliDoMsg462(uint32_t) override;
  void PyCliSetFlag80(uint32_t) override;
  void PyCliMemberAdd(uint32_t, uint32_t, uint32_t) override;
  void PyCliMemberClearBit2(uint32_t, uint32_t) override;
  void PyCliDoMsg466(uint32_t, uint32_t) override;
  void PyCliDoMsg467(uint32_t, uint32_t) override;
  void PyCliMemberClearBit0(uint32_t, uint32_t) override;
  void PyCliMemberRemove(uint32_t, uint32_t) override;
  void PyCliMemberSetFlag(uint32_t, uint32_t, uint32_t) override;
  void PyCliPartyBegin(uint32_t) override;
  void PyCliPartyCommit(uint32_t) override;
  void PyCliRecvMsg473(const wchar*) override;
  void PyCliDoMsg474() override;
  void PyCliDoMsg475(uint32_t) override;
  void PyCliRecvMsg476(uint32_t, const uint32_t*, uint32_t, const uint32_t*) override;
  void PyCliDoMsg477() override;
  void PyCliSetMode(uint32_t, uint32_t, const wchar*) override;
  void PyCliRecvMsg479(uint32_t, uint32_t) override;
  void PyCliNoticeCode(uint32_t) override;
  void PyCliNoticeText(const wchar*) override;
  void PyCliDoMsg490(uint32_t) override;
  void PyCliDoMsg491(uint32_t) override;

  // ---- Search messages (PyCliSearch.cpp)
  void PyCliSearchLink(uint32_t, uint32_t) override;
  void PyCliSearchUnlink(uint32_t, uint32_t) override;
  void PyCliSearchAdd(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, const wchar*,
                      const wchar*, const uint32_t*, uint32_t, uint32_t) override;
  void PyCliSearchReset(uint32_t) override;
  void PyCliSearchRemove(uint32_t) override;
  void PyCliSearchSetValues(uint32_t, uint32_t, uint32_t) override;
  void PyCliSearchSetValuesB(uint32_t, uint32_t, uint32_t) override;

  // The stored party at an index (0: the own party), or null.
  PyCliParty* Stored(uint32_t index) const;
  PyCliParty* NewParty(uint32_t id) { return pool.New(id); }
  void FreeParty(PyCliParty* party);
  void Link(PyCliParty* party, uint32_t link);
  void Unlink(PyCliParty* party);
  void FreeBattleEntries();
  void StoreBattleEntry(uint32_t index, uint32_t type, const wchar* name, uint32_t value, uint32_t value2,
                        uint32_t tournament);
  void OpenBusy();
  // False when no busy state is open (nothing changes).
  bool CloseBusy();
  void Reset();
  // Whether the server's lists may take one more entry (logged when not).
  bool Room(const char* op, uint32_t party);

  // Members, named agents and followers of every party: at most PY_ENTRY_LIMIT.
  uint32_t entryCount = 0;
  uint32_t listFlags = 0;
  Array<PyCliBattleEntry*> battleEntries{8};
  uint32_t partyFlags = 0;
  uint32_t value450 = 0;
  Array<PyCliParty*> linkedA{8};
  Array<PyCliParty*> linkedB{8};
  uint32_t busyCount = 0;
  Array<PyCliParty*> parties{16};
  PyCliParty* pendingParty = nullptr;
  PyCliParty* ownParty = nullptr;
  uint32_t missionState = 0;
  TBlockPool<PyCliParty> pool{"PartyClient::Party"};
  Array<uint32_t> memberOrder{8};
  Array<uint32_t> list476{64};
  Array<uint32_t> entries476{21 * 3};  // three words per entry
  PyCliSearch search;
};

// The context of the calling thread, or null when slot 19 holds no party client.
PyCliContext* PyCliGetContext();

// The refusal notices: the text of a result code, posted to the chat and
// broadcast with its event; PyCliNoticeBattle broadcasts {code, 8, text}
// and posts nothing.
enum PyNoticeEvent : uint32_t { PY_NOTICE_445, PY_NOTICE_449, PY_NOTICE_475 };
void PyCliNotice(uint32_t code, PyNoticeEvent event);
void PyCliNoticeBattle(uint32_t code);
const wchar* PyCliResultText(uint32_t code);
// Null for a code past the table.
const wchar* PyCliStatusText(uint32_t code);

