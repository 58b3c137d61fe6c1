// The name map: the hosts-style file that runs against local servers use
// instead of the system's resolver.
#include "Platform/Exe/ExeAddrApi.h"

#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Feeds hosts-style text to the name map and checks which names it answers, which lines it refuses
// and how an environment variable makes it the resolver. Load hands over a text and returns how
// many names were taken; Lookup asks the map directly, with no lookup thread, and turns the
// network-order addresses into dotted text for comparison. The map, the resolver and the variable
// belong to the whole process, so the fixture resets all three after each case.
std::vector<std::string> Lookup(const char* name) {
  uint32_t addrs[EXE_ADDR_MAX_RESULTS];
  const uint32_t n = ExeAddrNameMapResolve(name, addrs, EXE_ADDR_MAX_RESULTS);
  std::vector<std::string> out;
  for (uint32_t i = 0; i < n; ++i) {
    char text[INET_ADDRSTRLEN];
    in_addr a{addrs[i]};
    out.push_back(inet_ntop(AF_INET, &a, text, sizeof text));
  }
  return out;
}

uint32_t Load(const std::string& text) { return ExeAddrNameMapLoad(text.data(), text.size()); }

class ExeAddrNameMap : public ::testing::Test {
 protected:
  void TearDown() override {
    Load("");
    ExeAddrSetResolver(nullptr);
    unsetenv(EXE_ADDR_NAME_MAP_VARIABLE);
  }
};

TEST_F(ExeAddrNameMap, AnswersTheNamesOfItsLinesAndNothingElse) {
  // The result counts pairs of name and address, not lines or distinct names: two from the first
  // address line, one from the second and one from the last make 4, with file1.example.net counted
  // twice.
  EXPECT_EQ(Load("# the loopback servers\n"
                 "127.0.0.2\tFile1.example.net  File2.example.net # two names\r\n"
                 "\n"
                 "   127.0.0.9 Auth1.Example.NET\n"
                 "127.0.0.3 file1.example.net"),  // no line feed at the end
            4u);
  struct Case {
    const char* name;
    std::vector<std::string> addrs;
  } cases[] = {
      {"File1.example.net", {"127.0.0.2", "127.0.0.3"}},  // every line's address, in order
      {"FILE2.EXAMPLE.NET", {"127.0.0.2"}},
      {"auth1.example.net.", {"127.0.0.9"}},  // qualified
      {"File3.example.net", {}},
      {"example.net", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lookup(c.name), c.addrs) << c.name;
  // The caller's room bounds the answer.
  uint32_t one[1];
  // The name has two addresses, but only one fits.
  EXPECT_EQ(ExeAddrNameMapResolve("file1.example.net", one, 1), 1u);
}

TEST_F(ExeAddrNameMap, SkipsEachBadLineWithItsNumberAndKeepsTheRest) {
  LogLines log;
  // Each character is valid in a host name, so only the length can get this line refused.
  const std::string longName(300, 'a');
  EXPECT_EQ(Load("127.0.0.5\n"                       // 1
                 "127.0.0.300 a\n"                   // 2
                 "127.1 b\n"                         // 3: no short forms
                 "0.0.0.0 c\n"                       // 4
                 "127.0.0.6 good bad/name\n"         // 5: the whole line goes
                 "127.0.0.7 " + longName + "\n"      // 6
                 "127.0.0.8 " + std::string(1100, ' ') + "d\n"  // 7
                 "127.0.0.4 kept\n"),
            1u);
  const char* reasons[] = {
      "line 1 ignored: an address without a name",     "line 2 ignored: not a dotted IPv4 address",
      "line 3 ignored: not a dotted IPv4 address",     "line 4 ignored: not a dotted IPv4 address",
      "line 5 ignored: a name that is not a host name", "line 6 ignored: a name that is not a host name",
      "line 7 ignored: longer than 1024 bytes",
  };
  for (const char* reason : reasons) EXPECT_TRUE(log.Has(reason)) << reason;
  EXPECT_EQ(Lookup("kept"), std::vector<std::string>{"127.0.0.4"});
  EXPECT_TRUE(Lookup("good").empty());
}

TEST_F(ExeAddrNameMap, HoldsABoundedNumberOfNames) {
  std::string text;
  // The loop includes the limit itself, so the text holds one name too many: n0 up to n followed
  // by the limit.
  for (uint32_t i = 0; i <= EXE_ADDR_NAME_MAP_MAX; ++i) text += "127.0.0.2 n" + std::to_string(i) + "\n";
  EXPECT_EQ(Load(text), EXE_ADDR_NAME_MAP_MAX);
  // The names that came first are kept and the one past the limit is dropped.
  EXPECT_TRUE(Lookup(("n" + std::to_string(EXE_ADDR_NAME_MAP_MAX)).c_str()).empty());
}

TEST_F(ExeAddrNameMap, TheEnvironmentChoosesTheResolver) {
  unsetenv(EXE_ADDR_NAME_MAP_VARIABLE);
  EXPECT_FALSE(ExeAddrUseNameMapFromEnvironment());
  // Setting a resolver returns the one it replaces, so this call both reads the current one and
  // clears it; null stands for the system's.
  EXPECT_EQ(ExeAddrSetResolver(nullptr), nullptr) << "the system's resolver stays";

  // This must be a writable array, because mkstemp puts the real name in place of the X
  // characters.
  char path[] = "/tmp/xq-names-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text = "127.0.0.2 File1.example.net\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
  close(fd);
  setenv(EXE_ADDR_NAME_MAP_VARIABLE, path, 1);
  LogLines log;
  EXPECT_TRUE(ExeAddrUseNameMapFromEnvironment());
  EXPECT_TRUE(log.Has("(1 names)"));
  EXPECT_EQ(Lookup("file1.example.net"), std::vector<std::string>{"127.0.0.2"});
  // This also removes the map as resolver, so the same check at the end proves that the second
  // call installed it again.
  EXPECT_EQ(ExeAddrSetResolver(nullptr), &ExeAddrNameMapResolve);

  // A map that cannot be read is empty: the run never falls back to the network.
  unlink(path);
  EXPECT_TRUE(ExeAddrUseNameMapFromEnvironment());
  EXPECT_TRUE(log.Has("cannot be read (No such file or directory); no name will be found"));
  // The name was found a moment ago, so the failed read must also have emptied the earlier map.
  EXPECT_TRUE(Lookup("file1.example.net").empty());
  EXPECT_EQ(ExeAddrSetResolver(nullptr), &ExeAddrNameMapResolve);
}

}  // namespace
