// The communication block: its two formats word for word, and message 265
// handed to the installed relay procedure, or dropped without one.
#include "CommProto.h"
#include "Net/Proto/CommMsgApi.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(CommMsgTable, TheChatLineAndTheRelayRequestHaveTheirFieldCodes) {
  const struct {
    uint32_t id, incoming;
    std::vector<uint32_t> format;
  } kRows[] = {
      {106, 0, {106, 0x10, 0x8A17}},  // target, text of 138 units
      {265, 1, {265, 0x404}},         // slot
  };
  // Exactly two rows, together with both wanted rows being found below, means the table holds
  // nothing else.
  ASSERT_EQ(g_CommRowCount, 2u);
  for (const auto& want : kRows) {
    const MsgRowDesc* row = nullptr;
    // The search matches direction as well as id, so a row with the right number but the wrong
    // direction leaves row null and stops at the assertion before it is dereferenced.
    for (uint32_t i = 0; i < g_CommRowCount; ++i)
      if (g_CommRows[i].id == want.id && g_CommRows[i].incoming == want.incoming) row = &g_CommRows[i];
    ASSERT_NE(row, nullptr) << want.id;
    EXPECT_EQ(std::vector<uint32_t>(row->format, row->format + row->words), want.format) << want.id;
  }
}

std::vector<uint32_t> g_commRelayed;
int CommTestRelay(uint32_t slot) {
  g_commRelayed.push_back(slot);
  return 1;
}

TEST(CommMsgTable, RelayRequestsGoToTheInstalledProcedureOrAreDropped) {
  // The installed procedure is state shared by the process, so it is put back at the end. The
  // checks between are EXPECTs, which let a failing test run on to that restore.
  const CommRelayFn saved = CommRelayGet();
  LogLines log;
  g_commRelayed.clear();
  uint32_t record[2] = {265, 12};
  CommRelaySet(CommTestRelay);
  EXPECT_EQ(CommOnMsg265(record, nullptr), 1);
  // The all-ones slot must reach the procedure unchanged.
  record[1] = 0xFFFFFFFF;
  EXPECT_EQ(CommOnMsg265(record, nullptr), 1);
  EXPECT_EQ(g_commRelayed, (std::vector<uint32_t>{12, 0xFFFFFFFF}));
  CommRelaySet(nullptr);
  EXPECT_EQ(CommOnMsg265(record, nullptr), 1) << "dropped, the connection stays up";
  EXPECT_EQ(g_commRelayed.size(), 2u);
  EXPECT_TRUE(log.Has("no relay procedure"));
  CommRelaySet(saved);
}

}  // namespace
