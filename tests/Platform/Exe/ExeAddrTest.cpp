// Socket addresses: the dotted-address reader, printing and ordering.
#include "Platform/Exe/ExeAddrApi.h"

#include "Base/rtl/MemApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>

namespace {

SockAddr Make(uint32_t ip, uint16_t port) {
  SockAddr a{};
  a.family = SOCK_ADDR_FAMILY_INET;
  a.addr = htonl(ip);
  a.port = htons(port);
  return a;
}

TEST(ExeAddr, ParseAcceptsAndRejects) {
  struct Case {
    const char16_t* text;
    uint32_t defaultPort;
    int ok;
    uint32_t ip;
    uint16_t port;
  } cases[] = {
      {u"1.2.3.4:6112", 80, 1, 0x01020304, 6112},
      {u" \t\r\n1.2.3.4:6112", 80, 1, 0x01020304, 6112},
      {u"10.1", 80, 1, 0x0A010000, 80},
      {u"127", 7, 1, 0x7F000000, 7},
      {u"127.0.0.1 trailing", 7, 1, 0x7F000001, 7},
      {u"127.0.0.1:65535", 7, 1, 0x7F000001, 65535},
      {u"127.0.0.1:80/path", 7, 1, 0x7F000001, 80},  // text after the port is not read
      {u"255.255.255.255", 1, 1, 0xFFFFFFFF, 1},
      {u"010.001.0.9", 1, 1, 0x0A010009, 1},  // decimal, not octal
      {u"1.2.3.4.5", 80, 0, 0, 0},
      {u"256.1.1.1", 80, 0, 0, 0},
      {u"1.2.3.99999999999999999999", 80, 0, 0, 0},
      {u"0.0.0.0", 80, 0, 0, 0},
      {u"a.b.c.d", 80, 0, 0, 0},
      {u"1.2.3.4:70000", 80, 0, 0, 0},
      {u"1.2.3.4:4294967297", 80, 0, 0, 0},  // would wrap to 1
      {u"1.2.3.4:0", 80, 0, 0, 0},
      {u"1.2.3.4:", 80, 0, 0, 0},
      {u"1.2.3.4", 0, 0, 0, 0},
      {u"1.2.3.4", 65536, 0, 0, 0},
      {u"1..2", 80, 0, 0, 0},
      {u"1.2.", 80, 0, 0, 0},
      {u".1.2.3", 80, 0, 0, 0},
      {u"1.2x", 80, 0, 0, 0},
      {u"", 80, 0, 0, 0},
      {u"   ", 80, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    SockAddr a;
    // The pattern exposes any byte the parser leaves unwritten, for accepted and refused texts
    // alike.
    MemFill(&a, 0xCC, sizeof(a));
    ASSERT_EQ(ExeAddrParse(&a, c.text, c.defaultPort), c.ok);
    SockAddr expected{};
    // For a refused text the expected value stays all zero.
    if (c.ok) expected = Make(c.ip, c.port);
    EXPECT_EQ(MemCmp(&a, &expected, sizeof(a)), 0) << "a refused text leaves the address clear";
  }
}

TEST(ExeAddr, FormatPrintsAndCuts) {
  SockAddr a = Make(0xC0A80A01, 6112);
  wchar buffer[32];
  EXPECT_EQ(std::u16string(ExeAddrFormat(&a, buffer, 32, EXE_ADDR_FORM_IP)), u"192.168.10.1");
  EXPECT_EQ(std::u16string(ExeAddrFormat(&a, buffer, 32, EXE_ADDR_FORM_IP_PORT)), u"192.168.10.1:6112");
  SockAddr zero = Make(0, 0);
  EXPECT_EQ(std::u16string(ExeAddrFormat(&zero, buffer, 32, EXE_ADDR_FORM_IP_PORT)), u"0.0.0.0:0");
  // Cut to the buffer, always terminated.
  EXPECT_EQ(std::u16string(ExeAddrFormat(&a, buffer, 8, EXE_ADDR_FORM_IP_PORT)), u"192.168");
  // The size includes the terminator: 8 leaves room for the seven characters of "192.168", and 1
  // for none.
  EXPECT_EQ(std::u16string(ExeAddrFormat(&a, buffer, 1, EXE_ADDR_FORM_IP)), u"");
  EXPECT_XQ_ASSERT(ExeAddrFormat(&a, buffer, 32, 2), "ExeAddrFormat");
  EXPECT_XQ_ASSERT(ExeAddrFormat(&a, nullptr, 32, 0), "buffer");

  // What is printed reads back as the same address.
  SockAddr back;
  // The default port of 1 differs from 6112, so a match shows that the port came from the printed
  // text.
  ASSERT_EQ(ExeAddrParse(&back, ExeAddrFormat(&a, buffer, 32, EXE_ADDR_FORM_IP_PORT), 1), 1);
  EXPECT_EQ(MemCmp(&back, &a, sizeof(a)), 0);
}

TEST(ExeAddr, PortsEqualityAndOrder) {
  SockAddr a = Make(0x7F000001, 1);
  SockAddrSetPort(6112, &a);
  EXPECT_EQ(SockAddrGetPort(&a), 6112);
  // The port is kept in network order, while the accessors take and return host order.
  EXPECT_EQ(a.port, htons(6112));

  SockAddr b = Make(0x7F000001, 80);
  EXPECT_EQ(SockAddrEqualIp(&a, &b), 1) << "ports are not compared";
  SockAddr c = Make(0x7F000002, 6112);
  EXPECT_EQ(SockAddrEqualIp(&a, &c), 0);

  // The address word as stored decides first: 1.0.0.2 is stored 01 00 00 02
  // and compares above 2.0.0.1 (02 00 00 01) on a little-endian machine.
  SockAddr x = Make(0x01000002, 1), y = Make(0x02000001, 1);
  // Read as little-endian words, x is 0x02000001 and y is 0x01000002, so x is the greater, the
  // opposite of their order as dotted addresses.
  EXPECT_EQ(SockAddrCompare(&x, &y), 1);
  EXPECT_EQ(SockAddrCompare(&y, &x), -1);
  EXPECT_EQ(SockAddrCompare(&a, &a), 0);
  // Same address: the stored ports decide (6112 stored is 0xE017, 80 is 0x5000).
  EXPECT_EQ(SockAddrCompare(&a, &b), 1);
  EXPECT_EQ(SockAddrCompare(&b, &a), -1);
}

}  // namespace
