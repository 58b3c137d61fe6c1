/*
 * Packs a script's group records once, at construction, and replays them unchanged for each
 * request that names the same tournament and group.
 */
#include "support/loopback/LoopbackTourn.h"

#include "support/loopback/LoopbackGameServer.h"

#include <utility>

namespace {

constexpr uint32_t kTournParty = 381, kTournGroup = 382, kTournRequest = 157;

}  // namespace

LoopbackTourn::LoopbackTourn(const LoopbackScript& script) {
  std::vector<std::vector<uint8_t>> run;
  for (const LoopbackStep& step : script.Steps()) {
    if (step.kind != LoopbackStep::kSend) continue;
    if (step.id == kTournParty) {
      std::vector<uint8_t> record = LoopbackGamePack(step.id, step.fields);
      if (!record.empty()) run.push_back(std::move(record));
    } else if (step.id == kTournGroup) {
      std::vector<uint8_t> close = LoopbackGamePack(step.id, step.fields);
      if (!close.empty()) run.push_back(std::move(close));
      // Sends 381, 381, 382 {5, 2, ...} file three records under {5, 2}. A later 382 with the same
      // pair replaces them, and 381s that no 382 follows are dropped.
      groups_[{LoopbackStepWord(step, 1), LoopbackStepWord(step, 2)}] = std::move(run);
      // A moved-from vector has no specified content, so the next group's run is emptied
      // explicitly.
      run.clear();
    }
  }
}

bool LoopbackTourn::Answers(uint32_t id) { return id == kTournRequest; }

std::vector<std::vector<uint8_t>> LoopbackTourn::Answer(const LoopbackMessage& m) const {
  uint32_t tournament = 0, group = 0;
  // The client's version is not read: the whole run goes out whichever one it holds.
  if (!LoopbackGameWord(m, 1, &tournament) || !LoopbackGameWord(m, 2, &group)) return {};
  const auto found = groups_.find({tournament, group});
  return found == groups_.end() ? std::vector<std::vector<uint8_t>>{} : found->second;
}
