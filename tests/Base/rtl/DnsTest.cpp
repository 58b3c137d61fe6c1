// Server host names.
#include "Base/rtl/DnsApi.h"

#include "Base/rtl/UrlApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Cuts each unit to one byte, so it suits ASCII names only. It stops at the zero, so the formatter
// must have ended the name.
std::string Narrow(const wchar* s) {
  std::string out;
  for (; *s; ++s) out += char(*s);
  return out;
}

TEST(DnsNameFormat, BuildsNamesFromBaseNumberInstanceAndDomain) {
  // Taken from the live settings, so the expected names follow whatever domains are configured.
  const std::string d0 = UrlGetSettings().serverDomain[0], d1 = UrlGetSettings().serverDomain[1];
  struct Case {
    uint32_t domain;
    uint32_t number;
    int instance;
    uint32_t flags;
    std::string want;
  } cases[] = {
      {0, 2, 1, 0, "b2." + d0},
      {0, 2, 3, 0, "b2.3." + d0},
      {0, 2, 123, 0, "b2.12." + d0},  // two characters after the dot
      {0, 2, 1, DNS_NAME_QUALIFIED, "b2." + d0 + "."},
      {1, 7, 1, DNS_NAME_WITH_INSTANCE, "b7.1." + d1},
      {1, 0, -5, DNS_NAME_QUALIFIED | DNS_NAME_WITH_INSTANCE, "b0.-5." + d1 + "."},
      {0, 4294967295u, 0, 0, "b4294967295.0." + d0},
  };
  // Without DNS_NAME_WITH_INSTANCE only instance 1 is left out: 0 and 3 still get their own label.
  for (const Case& c : cases) {
    wchar out[128];
    DnsNameFormat(c.domain, u"b", c.number, c.instance, CountOf(out), out, c.flags);
    EXPECT_EQ(Narrow(out), c.want);
  }
}

TEST(DnsNameFormat, CutsToTheBufferAndRefusesAThirdDomain) {
  // Room for four characters and the closing zero, so "auth12." and the rest are cut to "auth".
  wchar out[5];
  DnsNameFormat(0, u"auth", 12, 1, CountOf(out), out, 0);
  EXPECT_EQ(Narrow(out), "auth");
  EXPECT_XQ_ASSERT(DnsNameFormat(2, u"b", 1, 1, CountOf(out), out, 0), "domain");
}

}  // namespace
