// make run's "book" account: its game server's script
// (tests/support/loopback/scripts/game-book.txt) is the plain account's
// arrival, then four books (one of each layout) with their kinds and present
// masks as item modifiers, two loose pages, the books' page texts, and the
// server opening the first book. Run against the real connection layer and
// clients; the script's word groups are checked here too.
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/worldstate/WsRunAccount.h"

#include <string>
#include <vector>

namespace {

class WsBookAccountTest : public WsRunAccountTest {};

TEST_F(WsBookAccountTest, TheScriptIsThePlainArrivalThenTheBooks) {
  const LoopbackScript book = Script("game-book.txt");
  const size_t arrival = ExpectPlainArrival(book, "game-book.txt");
  // After the arrival only the maps' synchronisation is awaited; the books
  // open one after another (314) without waiting for the player.
  std::vector<uint32_t> expected, opened;
  for (size_t i = arrival; i < book.Steps().size(); ++i) {
    const LoopbackStep& step = book.Steps()[i];
    if (step.kind == LoopbackStep::kExpect) expected.push_back(step.id);
    if (step.kind == LoopbackStep::kSend && step.id == 314) opened.push_back(step.id);
  }
  EXPECT_EQ(expected, (std::vector<uint32_t>{153}));
  EXPECT_EQ(opened.size(), 4u);
}

TEST_F(WsBookAccountTest, TheBooksArriveWithTheirKindsMasksAndPageTexts) {
  ASSERT_NO_FATAL_FAILURE(Arrive(Script("game-book.txt")));
  // The page texts come after the items.
  ASSERT_TRUE(StepUntilInContext([] {
    const wchar* texts[4] = {};
    return ItCliItemExists(55) && ItCliGetBookPageTexts(50, 2, texts) == 1;
  }));
  InContext([] {
    // {item, kind (modifier 647), layout of its row, present mask (648)}
    struct Book {
      uint32_t item, kind, layout, mask;
    };
    for (const Book& b : {Book{50, 0, 0, 0b1011}, Book{51, 3, 1, 0}, Book{52, 2, 2, 0b001}, Book{53, 1, 3, 0b111}}) {
      EXPECT_EQ(ItCliGetItemMod647(b.item), b.kind) << b.item;
      EXPECT_EQ(ConstGetItemRecord33(b.kind)->layout, b.layout) << b.item;
      EXPECT_EQ(ItCliGetItemMod648(b.item), b.mask) << b.item;
    }
    // The torn page is the model of the journal's third page, which the mask leaves out.
    uint32_t model = 0;
    ASSERT_EQ(ItCliGetItemCollect(54, &model), 1u);
    EXPECT_EQ(ConstGetItemRecord33(0)->pages[2].model, model);
    EXPECT_EQ(ItCliFindItemOfModel(model, 0), 54u);
    // The journal's page texts: the third has a missing-title, the first none.
    const wchar* texts[4] = {};
    ASSERT_EQ(ItCliGetBookPageTexts(50, 2, texts), 1u);
    EXPECT_NE(texts[0], nullptr);
    EXPECT_NE(texts[1], nullptr);
    EXPECT_NE(texts[2], nullptr);
    ASSERT_EQ(ItCliGetBookPageTexts(50, 0, texts), 1u);
    EXPECT_TRUE(!texts[1] || !*texts[1]);
  });
}

TEST(WsBookScriptTest, AWordGroupTakesWholeRepeatsWithinItsMaximum) {
  struct Case {
    const char* line;
    bool parses;
  };
  const Case cases[] = {
      {"send 356 f1=50 f2=0 f3=1 f5=words:0x28700000,0x2880000b", true},
      {"send 356 f1=50 f2=0 f3=1 f5=words:", true},
      {"send 356 f1=50 f2=0 f3=1 f5=words:1,x", false},
      {"send 356 f1=50 f2=0 f3=1 f5=3", false},
  };
  for (const Case& c : cases) {
    LoopbackScript script;
    std::string error;
    EXPECT_EQ(script.Parse(std::string(c.line) + "\n", LoopbackGameProtocol(), &error), c.parses) << c.line << error;
  }
  // Past the group's 64 repeats.
  std::string many = "send 356 f1=50 f2=0 f3=1 f5=words:1";
  for (int i = 0; i < 64; ++i) many += ",1";
  LoopbackScript script;
  std::string error;
  EXPECT_FALSE(script.Parse(many + "\n", LoopbackGameProtocol(), &error));
  EXPECT_NE(error.find("maximum"), std::string::npos) << error;
}

}  // namespace
