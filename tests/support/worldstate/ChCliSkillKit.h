#pragma once
// The skill bars' fixture: the character client's kit with the player as
// number 1 on agent ChCliSkillBarTest::kOwn, helpers that send the bar
// messages, read the skill events as lines and pick fixture skills from the
// constant table.
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "support/worldstate/ChCliKit.h"

#include <bit>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using SkTFields = std::vector<LoopbackFieldValue>;

inline std::string SkTNum(uint32_t v) { return std::to_string(v); }
inline std::string SkTBits(float f) { return std::to_string(std::bit_cast<uint32_t>(f)); }

// A skill event as a line: the event's last two hex digits and its fields.
inline std::string SkTLine(const GameEvtKept& e) {
  std::ostringstream o;
  o << std::hex << std::uppercase << (e.Number() & 0xFF) << std::dec << std::nouppercase;
  if (auto* r = e.RecordAs<GameEvtCharSkillCopyGained>())
    o << " " << r->skill << " " << r->copy << " " << r->none;
  else if (auto* r = e.RecordAs<GameEvtCharAdrenalineGrew>())
    o << " " << r->agent << " " << r->amount;
  else if (auto* r = e.RecordAs<GameEvtCharAdrenalineShown>())
    o << " " << r->agent;
  else if (auto* r = e.RecordAs<GameEvtCharSkillDisabled>())
    o << " " << r->agent << " " << r->slot << " " << r->disabled;
  else if (auto* r = e.RecordAs<GameEvtCharSkillPending>())
    o << " " << r->agent << " " << r->skill << " " << r->copy << " " << r->on;
  else if (auto* r = e.RecordAs<GameEvtCharSkillActive>())
    o << " " << r->agent << " " << r->skill << " " << r->copy << " " << r->on;
  else if (auto* r = e.RecordAs<GameEvtCharSkillRecharge>())
    o << " " << r->agent << " " << r->skill << " " << r->copy << " " << r->remaining << " " << r->total;
  else if (auto* r = e.RecordAs<GameEvtCharSkillBarChanged>())
    o << " " << r->agent;
  else if (auto* r = e.RecordAs<GameEvtCharSkillCopyLost>())
    o << " " << r->skill << " " << r->copy;
  else if (e.Number() == GameEvtCharSkillReplaced::kNumber)
    o << " " << e.Value();
  return o.str();
}

// The n-th skill of the constant table (from id 1) that `ok` accepts.
inline uint32_t SkTPick(const std::function<bool(const ConstSkillRec&)>& ok, uint32_t nth = 0) {
  for (uint32_t id = 1; id < CONST_SKILL_COUNT; ++id)
    if (ok(*ConstGetSkill(id)) && nth-- == 0) return id;
  ADD_FAILURE() << "no such fixture skill";
  return 1;
}

// A skill that has adrenaline, and plain skills that do not (distinct ids).
inline uint32_t SkTAdrenalineSkill(uint32_t nth = 0) {
  return SkTPick([](const ConstSkillRec& r) { return r.adrenaline != 0; }, nth);
}
inline uint32_t SkTPlain(uint32_t nth) {
  return SkTPick([](const ConstSkillRec& r) { return r.adrenaline == 0; }, nth);
}

class ChCliSkillBarTest : public ChCliKit {
 public:
  static constexpr uint32_t kOwn = 30;
  static constexpr uint32_t kHero = 40;

  void SetUp() override {
    ChCliKit::SetUp();
    if (HasFatalFailure()) return;
    SetOwnFlags(0);
  }
  // The player is number 1 with agent kOwn; its flag word as given.
  void SetOwnFlags(uint32_t flags) {
    MsCliGetContext()->playerNumber = 1;
    ctx->ownPlayerNumber = 1;
    uint32_t data[CH_CLI_DATA_WORDS] = {};
    data[CH_CLI_DATA_FLAGS] = flags;
    ChCliSetPlayer(1, kOwn, data, u"Own");
  }
  static void SetInstanceType(uint32_t type) { MsCliGetContext()->instanceType = type; }

  void Load(uint32_t agent, const std::vector<uint32_t>& skills, const std::vector<uint32_t>& copies,
            uint32_t create = 1) {
    Send(219, {{1, SkTNum(agent)}, {3, WsHexWords(skills)}, {5, WsHexWords(copies)}, {6, SkTNum(create)}});
  }
  void SendSkill(uint32_t id, uint32_t agent, uint32_t skill, uint32_t copy, SkTFields more = {}) {
    SkTFields f = {{1, SkTNum(agent)}, {2, SkTNum(skill)}, {3, SkTNum(copy)}};
    f.insert(f.end(), more.begin(), more.end());
    Send(id, f);
  }
  // The skill events since the last call, as lines.
  std::vector<std::string> Took() {
    std::vector<std::string> lines;
    for (const GameEvtKept& e : events.Take()) lines.push_back(SkTLine(e));
    return lines;
  }
  const SkillBarRec* Bar(uint32_t agent) const { return SkillBarFind(&ctx->skills, agent); }
  const SkillSlot& Slot(uint32_t agent, uint32_t slot) const { return Bar(agent)->slots[slot]; }
  // The own character's object (agent kOwn), able to act.
  void MakeOwnObject() {
    CreateAgent(kOwn, 1, CH_CLI_ID_PLAYER + 1);
    uint32_t kind = 0;
    void* record = nullptr;
    ASSERT_EQ(AgGetAgentKindData(kOwn, &kind, &record), 1);
    ctx->ownObject = static_cast<ChCliBase*>(record);
    ctx->ownObject->stateFlags = 0;
  }
};
