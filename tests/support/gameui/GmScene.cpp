/*
 * Parses the loopback script once, then serves its send steps as packed records and passes client
 * records to a walk responder built from the same script. Load must succeed first, because it
 * makes the responder that Answer dereferences; Load and Sends both report their failures through
 * error_.
 */
#include "support/gameui/GmScene.h"

#include "support/loopback/LoopbackGameServer.h"

#include <cstring>

bool GmScene::Load() {
  error_.clear();
  LoopbackGameRegisterServerSides();
  script_ = LoopbackScript();
  if (!script_.ParseFile(GM_SCENE_SCRIPT, LoopbackGameProtocol(), &error_)) return false;
  walk_ = std::make_unique<LoopbackWalk>(script_);
  if (!walk_->Active()) return error_ = std::string(GM_SCENE_SCRIPT) + ": no player's agent", false;
  return true;
}

std::vector<std::vector<uint8_t>> GmScene::Sends(const std::function<bool(uint32_t id)>& keep) {
  std::vector<std::vector<uint8_t>> out;
  for (const LoopbackStep& s : script_.Steps()) {
    if (s.kind != LoopbackStep::kSend || !keep(s.id)) continue;
    const MsgRowDesc* row = LoopbackGameProtocol().Row(s.id, true);
    std::vector<uint8_t> record;
    if (!row || !LoopbackPackRecord(*row, s.fields, &record, &error_)) {
      error_ = "line " + std::to_string(s.line) + ": " + (row ? error_ : "no row for the message");
      return {};
    }
    out.push_back(std::move(record));
  }
  return out;
}

std::vector<std::vector<uint8_t>> GmScene::Answer(const std::vector<uint8_t>& record) {
  // The id takes the first four bytes, so a shorter record gets no answers and the copy below
  // stays inside it.
  if (record.size() < 4) return {};
  LoopbackMessage m{0, record};
  std::memcpy(&m.id, record.data(), 4);
  return walk_->Answer(m);
}
