// make run's "windows" account: its game server's script
// (tests/support/loopback/scripts/game-windows.txt) is the plain account's
// arrival followed by timed blocks, run against the real connection layer
// and clients by a walking loopback game server. Every step is sent, and the
// player's walk is answered while the script waits in its delays.
#include "Net/Proto/CharMsgApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <algorithm>
#include <bit>
#include <string>
#include <vector>

namespace {

using namespace gcgame;

constexpr uint32_t kSendStepKinds[] = {LoopbackStep::kSend, LoopbackStep::kSendRecord};

class WsWindowsAccountTest : public WsRunAccountTest {};

// The arrival is run.txt's own, so the account reaches the demo map as the
// plain one does; what follows are timed blocks of delays and sends only.
TEST_F(WsWindowsAccountTest, TheScriptIsThePlainArrivalThenTimedBlocks) {
  const LoopbackScript windows = Script("game-windows.txt");
  const size_t arrival = ExpectPlainArrival(windows, "game-windows.txt");
  bool delayed = false;
  for (size_t i = arrival; i < windows.Steps().size(); ++i) {
    const LoopbackStep& s = windows.Steps()[i];
    EXPECT_TRUE(s.kind == LoopbackStep::kDelay || s.kind == LoopbackStep::kSend)
        << "line " << s.line << ": a timed block only waits and sends";
    // A block's send comes after its wait: a send straight after the arrival belongs to run.txt.
    if (s.kind == LoopbackStep::kSend) EXPECT_TRUE(delayed) << "line " << s.line << " is sent before any delay";
    delayed |= s.kind == LoopbackStep::kDelay;
  }
}

TEST_F(WsWindowsAccountTest, EveryStepIsSentAndThePlayerWalksDuringTheDelays) {
  const LoopbackScript script = Script("game-windows.txt");
  ASSERT_NO_FATAL_FAILURE(Arrive(script));

  // The agent has entered and reported itself: the script now waits in its
  // first block's delay, and a walk to a point is answered at once.
  ASSERT_TRUE(StepUntil([this] { return SentCount(35) == 1; }));
  ASSERT_EQ(game1.Log().Finished(), 0u);
  InContext([] {
    const uint32_t point[3] = {std::bit_cast<uint32_t>(-1024.0f), std::bit_cast<uint32_t>(1800.0f), 0};
    EXPECT_EQ(CharSendMsg68(point), 1);
  });
  ASSERT_TRUE(StepUntil([this] { return SentCount(42) == 1; }));
  EXPECT_EQ(game1.Log().Finished(), 0u) << "the walk was answered only after the delay";

  // The script's delays pass in real time: wait for all of them, and some.
  uint32_t delays = 0;
  for (const LoopbackStep& s : script.Steps())
    if (s.kind == LoopbackStep::kDelay) delays += s.value;
  ExpectScriptRunsToItsEnd(game1.Log(), int(delays / 1000) + 30);
  // Every send step went out in the script's order, with the walk's answer
  // and the server's time steps (31) among them while the script waited.
  const std::vector<uint32_t> sent = game1.Log().Sent();
  size_t at = 0, lastArrival = 0;
  for (const LoopbackStep& s : script.Steps()) {
    if (std::find(std::begin(kSendStepKinds), std::end(kSendStepKinds), s.kind) == std::end(kSendStepKinds)) continue;
    const auto found = std::find(sent.begin() + long(at), sent.end(), s.id);
    ASSERT_NE(found, sent.end()) << "line " << s.line << ": message " << s.id << " was not sent in order";
    at = size_t(found - sent.begin()) + 1;
    if (s.id == 35) lastArrival = at;
  }
  const auto firstBlockSend = std::find(sent.begin() + long(lastArrival), sent.end(), 93);
  EXPECT_NE(std::find(sent.begin() + long(lastArrival), firstBlockSend, 42), firstBlockSend);
  EXPECT_NE(std::find(sent.begin() + long(lastArrival), firstBlockSend, 31), firstBlockSend);
  ExpectNoFailures(game1.Log());
}

}  // namespace
