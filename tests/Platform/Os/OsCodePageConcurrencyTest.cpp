// Code pages converted on many threads at once, each with its own converters.
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsLocaleApi.h"

#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(OsCodePageConcurrency, ThreadsConvertWithTheirOwnConverters) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      const uint32_t pages[] = {932, 936, 949, 950, 1250, 1251, 1252, OS_CP_UTF8};
      for (int i = 0; i < 400; ++i) {
        // The thread number shifts the start, so at i = 0 the four threads use 932, 936, 949 and
        // 950 at the same moment.
        const uint32_t cp = pages[(i + t) % 8];
        char bytes[32];
        wchar back[32];
        const int n = OsWideToCodePage(bytes, u"abc\u00e9\u4E00", sizeof(bytes), cp);
        // A failed ASSERT returns from the lambda only, ending this thread's work but not the
        // others'.
        ASSERT_GT(n, 3);
        ASSERT_GT(OsCodePageToWide(back, bytes, 32, cp), 3);
        ASSERT_EQ(back[0], u'a');
      }
    });
  }
  // Destroying a thread that is still joinable would terminate the process.
  for (auto& th : threads) th.join();
}

}  // namespace
