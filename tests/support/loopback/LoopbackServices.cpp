#include "support/loopback/LoopbackServices.h"

#include "support/loopback/LoopbackGameServer.h"

#include <string>

namespace {

constexpr uint32_t kServicesTransact = 80, kServicesTransactItems = 83, kServicesDone = 205;

}  // namespace

bool LoopbackServices::Answers(uint32_t id) { return id == kServicesTransact || id == kServicesTransactItems; }

std::vector<std::vector<uint8_t>> LoopbackServices::Answer(const LoopbackMessage& m) {
  if (!Answers(m.id)) return {};
  const MsgRowDesc* in = LoopbackGameProtocol().Row(m.id, false);
  if (!in) return {};
  // Field 1 of both requests is the page kind, one byte.
  const uint32_t at = LoopbackFieldOffset(*in, 1);
  if (size_t(at) >= m.record.size()) return {};
  const uint32_t kind = m.record[at];
  const MsgRowDesc* out = LoopbackGameProtocol().Row(kServicesDone, true);
  std::vector<uint8_t> record;
  std::string why;
  if (!out || !LoopbackPackRecord(*out, {{1, std::to_string(kind)}}, &record, &why)) return {};
  return {record};
}
