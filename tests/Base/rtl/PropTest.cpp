#include "Base/rtl/PropApi.h"

#include "Platform/Exe/ExeTimeApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Prop, ModulesRegisteredTheirSlotsAtStart) {
  // The random generator and the clock register from static initialisers,
  // which survive linking only when the library is linked whole.
  PropSet* block = PropCreate(0);
  EXPECT_NE(block->slots[PROP_SLOT_RANDOM], nullptr);
  EXPECT_NE(block->slots[PROP_SLOT_CLOCK], nullptr);
  EXPECT_NE(PropGetDefault()->slots[PROP_SLOT_RANDOM], nullptr);  // the static generator
  PropDestroy(block);
}

// Runs each case with tables of its own, so only the test's slots take part.
class PropTables : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log = &log;
    PropTestSwapTables(ctors, dtors);
  }
  void TearDown() override {
    ExeSetContext(nullptr);
    PropTestSwapTables(ctors, dtors);
    g_log = nullptr;
  }

  static std::vector<std::string>* g_log;
  // Constructors of slots 2, 5 and 9; each reads the slot below it.
  static void* Ctor2() {
    g_log->push_back("ctor2");
    return reinterpret_cast<void*>(uintptr_t{200});
  }
  static void* Ctor5() {
    g_log->push_back("ctor5 sees " + std::to_string(reinterpret_cast<uintptr_t>(PropGet(2))));
    return reinterpret_cast<void*>(uintptr_t{500});
  }
  static void* Ctor9() {
    g_log->push_back("ctor9 sees " + std::to_string(reinterpret_cast<uintptr_t>(PropGet(5))) +
                     (PropIsInteractive() ? " interactive" : " other"));
    return reinterpret_cast<void*>(uintptr_t{900});
  }
  static void Dtor(void* value) {
    g_log->push_back("dtor " + std::to_string(reinterpret_cast<uintptr_t>(value)) +
                     (ExeGetContext() ? " in block" : " no block"));
  }
  void RegisterAll() {
    PropRegisterCtor(2, Ctor2);
    PropRegisterCtor(5, Ctor5);
    PropRegisterCtor(9, Ctor9);
    for (uint32_t slot : {2u, 5u, 9u, 20u}) PropRegisterDtor(slot, Dtor);
  }

  PropCtorFn ctors[PROP_SLOT_COUNT] = {};
  PropDtorFn dtors[PROP_SLOT_COUNT] = {};
  std::vector<std::string> log;
};
std::vector<std::string>* PropTables::g_log;

TEST_F(PropTables, ConstructorsRunInSlotOrderAndSeeTheNewBlock) {
  RegisterAll();
  // The caller's own block holds other values in the lower slots.
  PropSet* caller = PropCreate(PROP_FLAG_NO_CTORS | PROP_FLAG_INTERACTIVE);
  caller->slots[2] = reinterpret_cast<void*>(uintptr_t{2});
  caller->slots[5] = reinterpret_cast<void*>(uintptr_t{5});
  ExeSetContext(caller);
  log.clear();
  PropSet* block = PropCreate(0);
  EXPECT_EQ(log, (std::vector<std::string>{"ctor2", "ctor5 sees 200", "ctor9 sees 500 other"}));
  EXPECT_EQ(ExeGetContext(), caller);  // the caller's block is current again
  EXPECT_EQ(block->slots[9], reinterpret_cast<void*>(uintptr_t{900}));
  EXPECT_EQ(block->notInteractive, 1u);

  log.clear();
  PropDestroy(block);
  EXPECT_EQ(log, (std::vector<std::string>{"dtor 900 in block", "dtor 500 in block",
                                           "dtor 200 in block"}));
  EXPECT_EQ(ExeGetContext(), caller);
  ExeSetContext(nullptr);
  log.clear();
  PropDestroy(caller);  // its slots 2 and 5 are set
  EXPECT_EQ(log, (std::vector<std::string>{"dtor 5 in block", "dtor 2 in block"}));
}

// A destructor meets the slots above it ended (null, not the freed value)
// and its own still set.
TEST_F(PropTables, EndedSlotsReadNullToTheDestructorsBelow) {
  PropRegisterCtor(2, Ctor2);
  PropRegisterCtor(9, Ctor9);
  PropRegisterDtor(9, Dtor);
  PropRegisterDtor(2, [](void*) {
    g_log->push_back("dtor2 sees " + std::to_string(reinterpret_cast<uintptr_t>(PropGet(9))) + " and " +
                     std::to_string(reinterpret_cast<uintptr_t>(PropGet(2))));
  });
  PropSet* block = PropCreate(0);
  ExeSetContext(block);
  log.clear();
  PropDestroy(block);
  EXPECT_EQ(log, (std::vector<std::string>{"dtor 900 in block", "dtor2 sees 0 and 200"}));
}

TEST_F(PropTables, NoConstructorFlagLeavesSlotsEmpty) {
  RegisterAll();
  PropSet* block = PropCreate(PROP_FLAG_NO_CTORS);
  EXPECT_TRUE(log.empty());
  for (void* slot : block->slots) EXPECT_EQ(slot, nullptr);
  ExeSetContext(block);
  PropSetSlot(20, reinterpret_cast<void*>(uintptr_t{2020}));
  EXPECT_EQ(PropGet(20), reinterpret_cast<void*>(uintptr_t{2020}));
  // Destroying the current block leaves the thread with none.
  PropDestroy(block);
  EXPECT_EQ(log, (std::vector<std::string>{"dtor 2020 in block"}));
  EXPECT_EQ(ExeGetContext(), nullptr);
}

TEST_F(PropTables, DefaultBlockAndInteractivity) {
  EXPECT_EQ(ExeGetContext(), nullptr);
  EXPECT_EQ(PropIsInteractive(), 1);  // the default block counts as interactive
  PropSet* interactive = PropCreate(PROP_FLAG_INTERACTIVE);
  PropSet* other = PropCreate(0);
  ExeSetContext(interactive);
  EXPECT_EQ(PropIsInteractive(), 1);
  ExeSetContext(other);
  EXPECT_EQ(PropIsInteractive(), 0);

  // A thread that may not use properties.
  ExeSetContext(PROP_NO_CONTEXT);
  EXPECT_EQ(PropGet(0), nullptr);
  EXPECT_EQ(PropIsInteractive(), 0);
  EXPECT_XQ_ASSERT(PropSetSlot(4, nullptr), "may not use properties");
  ExeSetContext(nullptr);
  PropDestroy(interactive);
  PropDestroy(other);

  EXPECT_XQ_ASSERT(PropRegisterCtor(PROP_SLOT_COUNT, nullptr), "slot");
  EXPECT_XQ_ASSERT(PropGet(PROP_SLOT_COUNT), "slot");
}

TEST_F(PropTables, DefaultBlockIsNeverDestroyed) {
  RegisterAll();
  PropSet* def = PropGetDefault();
  void* saved = def->slots[20];
  def->slots[20] = reinterpret_cast<void*>(uintptr_t{1});
  EXPECT_XQ_ASSERT(PropDestroy(def), "default block");
  EXPECT_TRUE(log.empty());  // refused before any destructor ran
  def->slots[20] = saved;
}

TEST_F(PropTables, ExitDestructorsOfTheDefaultBlockRunOnce) {
  RegisterAll();
  PropSet* def = PropGetDefault();
  void* saved = def->slots[20];
  def->slots[20] = reinterpret_cast<void*>(uintptr_t{77});
  PropExitDefault();
  PropExitDefault();  // exit processing entered again
  EXPECT_EQ(log, (std::vector<std::string>{"dtor 77 no block"}));
  def->slots[20] = saved;

  // With a foreign block current the exit processing refuses.
  PropSet* block = PropCreate(PROP_FLAG_NO_CTORS);
  ExeSetContext(block);
  EXPECT_XQ_ASSERT(PropExitDefault(), "still current");
  ExeSetContext(nullptr);
  PropDestroy(block);
}

}  // namespace
