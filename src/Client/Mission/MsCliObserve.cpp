// Observer matches: the server lists them one by one and then commits the
// list; the windows read the committed list and ask to watch a match.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Net/Proto/MissionMsgApi.h"

#include <cstring>

namespace {

// One team block as the message handler passes it.
struct TeamBlock {
  uint32_t words[9];
  wchar name[MS_CLI_OBSERVE_NAME_CHARS];
};

}  // namespace

// Message 418: the id, two 16-bit values, a byte, two more bytes, then the team blocks.
void MsCliContext::MsCliObserveAdd(const uint32_t* values, uint32_t teamCount, const uint32_t* blocks) {
  if (matchesPending.size() >= MS_CLI_OBSERVE_PENDING_MAX) {
    if (!matchesPendingLogged) LogMsg(2, "MsCliObserveAdd: more than %u matches before a commit; dropped",
                                      MS_CLI_OBSERVE_PENDING_MAX);
    matchesPendingLogged = true;
    return;
  }
  auto held = std::make_unique<MsCliMatchHeld>();
  MsCliObserverMatch& m = held->match;
  m = MsCliObserverMatch{};
  m.id = values[0];
  m.values[0] = values[1], m.values[1] = values[2], m.values[2] = values[3];
  m.bytes[0] = values[4], m.bytes[1] = values[5];
  m.teamCount = teamCount < MS_CLI_OBSERVE_TEAMS ? teamCount : MS_CLI_OBSERVE_TEAMS;
  const auto* teams = reinterpret_cast<const TeamBlock*>(blocks);
  for (uint32_t i = 0; i < m.teamCount; ++i) {
    MsCliObserverTeam& t = m.teams[i];
    memcpy(t.values, teams[i].words, sizeof t.values);
    t.bit0 = t.values[1] & 1;
    t.bit1 = (t.values[1] >> 1) & 1;
    held->names[i].assign(teams[i].name);
  }
  for (uint32_t i = 0; i < m.teamCount; ++i) m.teams[i].name = held->names[i].c_str();
  matchesPending.push_back(std::move(held));
}

// Message 419: the pending matches replace the committed ones. An id listed
// twice keeps its later record at the place of its first.
void MsCliContext::MsCliObserveClear() {
  matches.clear();
  matchById.clear();
  for (auto& held : matchesPending) {
    auto found = matchById.find(held->match.id);
    if (found != matchById.end()) {
      for (auto& m : matches)
        if (m.get() == found->second) m = std::move(held), found->second = m.get();
      continue;
    }
    matchById[held->match.id] = held.get();
    matches.push_back(std::move(held));
  }
  matchesPending.clear();
  matchesPendingLogged = false;
  GameEvtSend<GameEvtMissionObserverList>();
}

const MsCliObserverMatch* MsCliGetObserverMatch(uint32_t id) {
  MsCliContext* c = MsCliGetContext();
  if (!c) return nullptr;
  auto found = c->matchById.find(id);
  return found == c->matchById.end() ? nullptr : &found->second->match;
}

const MsCliObserverMatch* MsCliGetObserverMatchAt(uint32_t n) {
  MsCliContext* c = MsCliGetContext();
  return c && n < c->matches.size() ? &c->matches[n]->match : nullptr;
}

uint32_t MsCliGetObserverMatchCount() {
  MsCliContext* c = MsCliGetContext();
  return c ? uint32_t(c->matches.size()) : 0;
}

void MsCliObserveMatch(uint32_t id) {
  EDASSERTMSG(MsCliGetObserverMatch(id), "MsCliApi.cpp: watching a match that is not listed");
  MsCliMsgSend148(id);
  if (MsCliContext* c = MsCliGetContext()) c->observeAsked = true;
}

void MsCliRequestObserverList() {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  const uint32_t now = TimeGetMs();
  if (c->observerRequested && now - c->observerRequestTime < MS_CLI_OBSERVE_LIST_MS) {
    GameEvtSend<GameEvtMissionObserverList>();
    return;
  }
  MsCliMsgSend150();
  c->observerRequested = true;
  c->observerRequestTime = now;
}
