// The socket error numbers that callers test.
#include "Platform/W9x/W9xSocketApi.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Checks SockErrorFromErrno row by row against a table in which different errors may share a
// number: EPIPE and ECONNRESET both give 10054, and 0 stays 0.
TEST(ExeSockErrors, ErrnoMapsToTheNumbersCallersTest) {
  struct {
    int error;
    uint32_t expected;
  } cases[] = {{EINPROGRESS, 10035}, {EAGAIN, 10035},      {ENOTCONN, 10057},   {ECONNREFUSED, 10061},
               {ETIMEDOUT, 10060},   {ECONNRESET, 10054},  {ENETUNREACH, 10051}, {EHOSTUNREACH, 10065},
               {0, 0},               {EPIPE, 10054},       {EBADF, 10022}};
  // Streaming the errno value makes a failure name its row.
  for (const auto& c : cases) EXPECT_EQ(SockErrorFromErrno(c.error), c.expected) << c.error;
}

}  // namespace
