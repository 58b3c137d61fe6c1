// Threads and a second process writing one key at once.
#include "Host/Reg/HostRegApi.h"

#include "HostRegTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using HostRegConcurrency = HostReg;
TEST_F(HostRegConcurrency, WritersOfOneKeyLoseNothing) {
  // Threads of this process and a second process all change values of one key.
  HostRegKey* key = Create(HOST_REG_USER, u"Shared");
  ASSERT_NE(key, nullptr);
  constexpr int kPerWriter = 40;
  auto nameOf = [](int writer, int i) {
    std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
    return std::u16string(name.begin(), name.end());
  };
  // Results are not checked here; a lost write shows up in the read-back at the end.
  auto write = [&](HostRegKey* k, int writer) {
    for (int i = 0; i < kPerWriter; ++i) HostRegSetNumber(k, nameOf(writer, i).c_str(), static_cast<uint32_t>(i));
  };
  // The fork comes before this test starts its threads, so the child does not inherit a lock that
  // one of them holds. It works through its own copy of the open key.
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    write(key, 3);
    // Leaving by _exit skips the fixture's TearDown, which would delete the folder the parent
    // still uses.
    _exit(0);
  }
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) threads.emplace_back(write, key, t);
  for (auto& t : threads) t.join();
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  for (int writer = 0; writer < 4; ++writer) {
    for (int i = 0; i < kPerWriter; ++i) {
      // 99 lies outside the written range of 0 to 39, so an untouched result cannot pass for a
      // stored one.
      uint32_t n = 99;
      EXPECT_EQ(HostRegGetNumber(key, nameOf(writer, i).c_str(), &n), HOST_REG_OK) << writer << " " << i;
      EXPECT_EQ(n, static_cast<uint32_t>(i));
    }
  }
  HostRegCloseKey(key);
}

}  // namespace
