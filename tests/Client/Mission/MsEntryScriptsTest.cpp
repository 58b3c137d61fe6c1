// The loopback game servers' map entries (tests/support/loopback/scripts):
// the instance type each entry message gives agrees with the kind of the
// map entered, as a real server's does. An explorable area reported as a
// town leaves the client with a mission link it has no caption for and a
// reconnect armed for a place it thinks is a town.
#include "Client/Const/ConstApi.h"
#include "support/gamedata/GameDataFixtures.h"
#include "support/loopback/LoopbackGameServer.h"
#include "support/loopback/LoopbackScript.h"

#include <filesystem>
#include <set>
#include <string>

namespace {

constexpr const char* kMsEntryScripts = "tests/support/loopback/scripts";
constexpr uint32_t kMsEntryInstance = 414, kMsEntryMapEntered = 425;

// Kinds a server enters only as an instance (type 1), and kinds only as a
// town or outpost (type 0); any other kind is entered either way.
const std::set<uint32_t> kInstanceOnly = {2, 3, 18};
const std::set<uint32_t> kTownOnly = {4, 10, 13, 15, 19};

// Why an entry of `map` with instance type `type` is not one a server sends; empty when it is.
std::string MsEntryFault(uint32_t map, uint32_t type) {
  if (map >= CONST_MAP_COUNT) return "no such map";
  const uint32_t kind = ConstGetMission(map)->words[MISSION_W_KIND];
  if (type > 1) return "type " + std::to_string(type) + " is no instance";
  if (type == 0 && kInstanceOnly.count(kind)) return "kind " + std::to_string(kind) + " entered as a town";
  if (type == 1 && kTownOnly.count(kind)) return "kind " + std::to_string(kind) + " entered as an instance";
  return "";
}

TEST(MsEntryScripts, TheRuleRefusesWhatNoServerSends) {
  struct Case {
    uint32_t kind, type;
    bool sound;
  } cases[] = {{2, 1, true}, {2, 0, false}, {18, 0, false}, {4, 0, true}, {4, 1, false},
               {19, 1, false}, {16, 0, true}, {16, 1, true}, {5, 2, false}};
  for (const Case& c : cases) {
    const uint32_t map = kGdMapOfKind[c.kind];
    EXPECT_EQ(MsEntryFault(map, c.type).empty(), c.sound) << "kind " << c.kind << " type " << c.type;
  }
  EXPECT_FALSE(MsEntryFault(CONST_MAP_COUNT, 0).empty());
}

TEST(MsEntryScripts, EveryEntryGivesATypeThatFitsTheMapsKind) {
  LoopbackGameRegisterServerSides();
  std::string faults;
  size_t entries = 0;
  for (const auto& file : std::filesystem::directory_iterator(kMsEntryScripts)) {
    const std::string name = file.path().filename().string();
    if (name.rfind("game", 0) != 0 && name != "run.txt") continue;
    LoopbackScript script;
    std::string error;
    ASSERT_TRUE(script.ParseFile(file.path().string(), LoopbackGameProtocol(), &error)) << name << ": " << error;
    auto check = [&](const LoopbackStep& step) {
      if (step.kind != LoopbackStep::kSend || (step.id != kMsEntryInstance && step.id != kMsEntryMapEntered)) return;
      ++entries;
      const std::string fault = MsEntryFault(LoopbackStepWord(step, 2), LoopbackStepWord(step, 3));
      if (!fault.empty())
        faults += " " + name + ":" + std::to_string(step.line) + " (map " + std::to_string(LoopbackStepWord(step, 2)) +
                  ": " + fault + ")";
    };
    for (const LoopbackStep& step : script.Steps()) check(step);
    for (const LoopbackReaction& reaction : script.Reactions())
      for (const LoopbackStep& step : reaction.steps) check(step);
  }
  EXPECT_GT(entries, 0u) << "no entry message in " << kMsEntryScripts;
  EXPECT_EQ(faults, "");
}

}  // namespace
