// The loopback listener on a clock the test moves: sessions tick only as
// that clock passes their period, a restart counts the period afresh, and a
// sync returns once what the client sent before it is answered.
#include "support/loopback/LoopbackListener.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the session did, read by the test once a sync returned.
struct Seen {
  std::vector<uint32_t> ticks;  // the milliseconds of each tick
  int restarts = 0;
};

// Echoes what it receives; each tick sends "t".
class TickSession : public LoopbackSession {
 public:
  explicit TickSession(Seen* seen) : seen_(seen) {}
  uint32_t TickMs() const override { return 50; }
  bool OnTick(uint32_t ms) override {
    seen_->ticks.push_back(ms);
    return Send("t", 1);
  }
  void OnTicksRestarted() override { ++seen_->restarts; }
  bool OnData(const uint8_t* bytes, size_t length) override { return Send(bytes, length); }

 private:
  Seen* seen_;
};

// What the client can read without waiting.
std::string Waiting(int fd) {
  char buffer[64];
  const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
  return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

TEST(LoopbackListenerClock, TicksFollowTheGivenClockAndASyncAnswersWhatCameBefore) {
  std::atomic<int64_t> now{1000};
  Seen seen;
  LoopbackListener listener;
  listener.SetClock([&] { return now.load(); });
  std::string error;
  ASSERT_TRUE(listener.Start("127.0.0.1", 0, [&] { return std::make_unique<TickSession>(&seen); }, &error)) << error;
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(listener.Port());
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0) << strerror(errno);
  for (int i = 0; i < 200 && listener.Accepted() == 0; ++i) usleep(5000);
  ASSERT_EQ(listener.Accepted(), 1u);
  listener.Sync();  // the session's ticks count from 1000

  // Each row moves the clock, syncs (restarting the ticks or not) and reads
  // what the session sent meanwhile; real time passing adds no tick.
  struct Row {
    const char* what;
    int64_t advance;
    bool restart;
    const char* sent;  // before the sync, echoed by it
    std::string got;
  };
  const Row rows[] = {
      {"data before a sync is answered by it", 0, false, "a", "a"},
      {"30 ms: short of a period", 30, false, "", ""},
      {"60 ms in all: one tick", 30, false, "", "t"},
      {"a restart drops the 40 ms counted", 40, true, "", ""},
      {"40 ms since the restart", 40, false, "", ""},
      {"50 ms since the restart: a tick", 10, false, "b", "bt"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (*r.sent) ASSERT_EQ(send(fd, r.sent, strlen(r.sent), 0), ssize_t(strlen(r.sent)));
    now += r.advance;
    usleep(20000);  // real time the listener's poll sees pass
    listener.Sync(r.restart);
    EXPECT_EQ(Waiting(fd), r.got);
  }
  EXPECT_EQ(seen.ticks, (std::vector<uint32_t>{60, 50}));
  EXPECT_EQ(seen.restarts, 1);
  close(fd);
  listener.Stop();
}

}  // namespace
