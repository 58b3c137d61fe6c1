/*
 * Logs from eight threads at once while another thread keeps opening and closing captures and the
 * main thread reads one long-lived capture. Each message carries its thread number and index, so
 * the reader can check that one thread's messages arrive in order. The final count must be 8 *
 * 1500 = 12000, none lost and none doubled.
 */
#include "Base/rtl/LogApi.h"

#include "Platform/Exe/ExeTimeApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(LogConcurrency, EightThreadsLogWhileCapturesOpenAndClose) {
  constexpr int kThreads = 8, kLines = 1500;
  size_t oldLimit = LogTestSetCaptureLimit(64u << 20);  // this test counts every line
  LogCapture* all = LogCaptureBegin(0);
  std::atomic<bool> done{false};

  // Captures come and go while the threads log; each reads what it can.
  std::thread churn([&] {
    int level;
    while (!done) {
      LogCapture* c = LogCaptureBegin(LOG_CAPTURE_FROM_OLDEST);
      // Stops after 50 texts at most, so a capture may close with messages still unread.
      for (int i = 0; i < 50 && LogCaptureNext(c, &level); ++i) {
      }
      LogCaptureEnd(c);
    }
  });
  std::vector<std::thread> loggers;
  for (int t = 0; t < kThreads; ++t)
    loggers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        switch (i % 3) {
          case 0: LogMsg(1, "t%d %d", t, i); break;
          case 1: LogMsgW(2, u"t%d %d", t, i); break;
          case 2: LogMsgAt(0, "Concurrency.cpp", unsigned(t), "t%d %d", t, i); break;
        }
      }
    });
  // Reads while the loggers run, so the list stays short.
  std::vector<int> next(kThreads, 0);
  int level, total = 0;
  auto drain = [&] {
    while (const wchar* text = LogCaptureNext(all, &level)) {
      std::u16string wide(text);
      std::string s(wide.begin(), wide.end());
      int t = -1, i = -1;
      // A failed ASSERT leaves only this lambda; the joins below still run.
      ASSERT_EQ(sscanf(s.c_str(), "t%d %d", &t, &i), 2) << s;
      ASSERT_TRUE(t >= 0 && t < kThreads);
      EXPECT_EQ(i, next[t]) << "thread " << t << " out of order";
      next[t] = i + 1;
      ++total;
    }
  };
  for (int round = 0; round < 200; ++round) drain();
  for (auto& th : loggers) th.join();
  done = true;
  churn.join();
  // Reads what arrived after the last round; the total is final only once the loggers are joined.
  drain();
  LogCaptureEnd(all);
  LogTestSetCaptureLimit(oldLimit);
  EXPECT_EQ(total, kThreads * kLines);
}

}  // namespace
