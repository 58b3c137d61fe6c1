/*
 * Builds a table of points per agent and of ranks per agent and attribute from a script's send
 * steps, then answers raise and lower requests out of it. Each granted request changes the tables,
 * so the next one is judged against the new balance. Whatever the outcome, a readable request for
 * an active table gets the acknowledgement first.
 */
#include "support/loopback/LoopbackAttrib.h"

#include "Net/Proto/CharDataApi.h"
#include "support/loopback/LoopbackGameServer.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kAttribCreate = 56, kAttribPoints = 57, kAttribSet = 60, kAttribDone = 55;
constexpr uint32_t kAttribLower = 14, kAttribRaise = 15;
constexpr uint32_t kAttribLastRank = 12;

}  // namespace

LoopbackAttrib::LoopbackAttrib(const LoopbackScript& script) {
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend) continue;
    const uint32_t agent = LoopbackStepWord(step, 1);
    // Later steps overwrite earlier ones, so the script's last value for an agent is where the
    // answers start.
    if (step.id == kAttribCreate || step.id == kAttribPoints) points_[agent] = LoopbackStepWord(step, 2);
    if (step.id == kAttribSet)
      ranks_[{agent, LoopbackStepWord(step, 2)}] = {LoopbackStepWord(step, 3), LoopbackStepWord(step, 4)};
  }
}

bool LoopbackAttrib::Answers(uint32_t id) { return id == kAttribLower || id == kAttribRaise; }

std::vector<std::vector<uint8_t>> LoopbackAttrib::Answer(const LoopbackMessage& m) {
  uint32_t agent = 0, change = 0, attribute = 0;
  if (!Active() || !LoopbackGameWord(m, 1, &agent) || !LoopbackGameWord(m, 2, &change) ||
      !LoopbackGameWord(m, 3, &attribute))
    return {};
  const auto points = points_.find(agent);
  const auto rank = ranks_.find({agent, attribute});
  std::vector<std::vector<uint8_t>> out{
      LoopbackGamePack(kAttribDone, {{1, std::to_string(agent)}, {2, std::to_string(change)}})};
  // An agent or attribute the script never described is only acknowledged; find leaves the tables
  // without a new entry.
  if (points == points_.end() || rank == ranks_.end()) return out;
  Rank& r = rank->second;
  if (m.id == kAttribRaise) {
    // A cost of 0 means no further rank: at base 12 the request is refused without asking for a
    // price.
    const uint32_t cost = r.base < kAttribLastRank ? CharDataNextRankCost(r.base) : 0;
    if (!cost || cost > points->second) return out;
    points->second -= cost;
    ++r.base, ++r.effective;
  } else {
    if (!r.base) return out;
    // The refund is priced before the decrement, so it is the cost of the rank being given up.
    points->second += CharDataRankCost(r.base);
    --r.base;
    // The effective rank is scripted separately and may already be 0, where an unsigned decrement
    // would wrap.
    if (r.effective) --r.effective;
  }
  out.push_back(LoopbackGamePack(kAttribSet, {{1, std::to_string(agent)}, {2, std::to_string(attribute)},
                                                {3, std::to_string(r.base)}, {4, std::to_string(r.effective)}}));
  out.push_back(LoopbackGamePack(kAttribPoints, {{1, std::to_string(agent)}, {2, std::to_string(points->second)}}));
  return out;
}
