/*
 * Answers the frames' outside calls from one live recorder. The table's lambdas capture nothing,
 * so they reach the recorder through a file-level pointer. The constructor sets that pointer
 * before it installs the table, and the destructor takes the table out before it clears the
 * pointer, so no entry runs without a recorder behind it. Reads return the figures the test last
 * stored, while start, stop, flush and cancel append to the call list.
 */
#include "support/gameui/LdOutsideRecorder.h"

#include <cassert>

namespace {

LdOutsideRecorder* LdRecorderNow = nullptr;

const LdOutsideOps kLdRecorderOps = {
    [](int hold, int exclusive) {
      LdRecorderNow->calls.push_back("start(" + std::to_string(hold) + ", " + std::to_string(exclusive) + ")");
    },
    [] { LdRecorderNow->calls.push_back("stop"); },
    [](uint32_t* counter, uint32_t* progress, uint32_t* phase, uint32_t* bytes, uint32_t* rate, int32_t* left) {
      const LdOutsideRecorder::Status& s = LdRecorderNow->status;
      *counter = s.counter, *progress = s.progress, *phase = s.phase, *bytes = s.bytes, *rate = s.rate;
      *left = s.filesLeft;
    },
    [](uint32_t* bytes) { *bytes = LdRecorderNow->downloadFigure; },
    [] { return LdRecorderNow->downloading; },
    [] { LdRecorderNow->calls.push_back("flush"); },
    [] { LdRecorderNow->calls.push_back("cancel"); },
    [](SockAddr* out) {
      *out = SockAddr{};
      if (!LdRecorderNow->serverIp) return;
      out->family = SOCK_ADDR_FAMILY_INET;
      const uint32_t ip = LdRecorderNow->serverIp;
      const uint8_t bytes[4] = {uint8_t(ip >> 24), uint8_t(ip >> 16), uint8_t(ip >> 8), uint8_t(ip)};
      out->addr = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    },
    [](uint32_t* latest, uint32_t* mean) {
      *latest = LdRecorderNow->latest, *mean = LdRecorderNow->mean;
      return uint32_t(1);
    },
    [] { return LdRecorderNow->serverTime; },
    [] { return LdRecorderNow->localTime; },
    [] { return LdRecorderNow->timeFormat; },
    [] { return LdRecorderNow->frameRate; },
};

}  // namespace

LdOutsideRecorder::LdOutsideRecorder() {
  assert(!LdRecorderNow && "one LdOutsideRecorder at a time");
  LdRecorderNow = this;
  LdTestSetOutsideOps(&kLdRecorderOps);
}

LdOutsideRecorder::~LdOutsideRecorder() {
  LdTestSetOutsideOps(nullptr);
  LdRecorderNow = nullptr;
}
