/*
 * Checks the connection table that a context block gets on creation: entries are added straight to
 * the table, then cleared by index through the current block, and a wrong connection, a bad index
 * or a missing table must assert.
 */
#include "Base/rtl/PropApi.h"
#include "Net/Msg/MsgInternal.h"
#include "Platform/Exe/ExeTimeApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

namespace {

TEST(MsgProp, EveryContextGetsATableAndEntriesClearByIndex) {
  PropSet* block = PropCreate(0);
  auto* table = static_cast<MsgPropTable*>(block->slots[PROP_SLOT_MSG_CONNECTIONS]);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Count(), 0u);
  EXPECT_EQ(table->Step(), MSG_PROP_GROWTH_STEP);

  MsgConn* a = reinterpret_cast<MsgConn*>(uintptr_t{0x100});
  MsgConn* b = reinterpret_cast<MsgConn*>(uintptr_t{0x200});
  table->Add(a);
  table->Add(b);
  ExeSetContext(block);
  MsgPropClearSlot(b, 1);
  EXPECT_EQ((*table)[1], nullptr);
  EXPECT_XQ_ASSERT(MsgPropClearSlot(b, 0), "another connection");
  // Two entries were added, at 0 and 1, so 2 is the first index past the end.
  EXPECT_XQ_ASSERT(MsgPropClearSlot(a, 2), "out of range");
  EXPECT_EQ((*table)[0], a);
  ExeSetContext(nullptr);
  PropDestroy(block);

  // A context created without slot constructors has no table.
  PropSet* bare = PropCreate(PROP_FLAG_NO_CTORS);
  ExeSetContext(bare);
  EXPECT_XQ_ASSERT(MsgPropClearSlot(a, 0), "no connection table");
  ExeSetContext(nullptr);
  PropDestroy(bare);
}

}  // namespace
