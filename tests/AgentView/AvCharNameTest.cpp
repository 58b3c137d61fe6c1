/*
 * Checks what a character view shows around its model: the text chosen for the name, the label
 * with a player's title on its second line, the log line, and the bar with its target marker. The
 * name choice is tested as a plain function of a facts struct, with no view behind it. The other
 * tests use a fixture whose Player helper sets the instance type and fills the character client's
 * player and title tables before it makes a view. The view then finds its title through its player
 * number, so clearing that number turns it into a monster.
 */
#include "Client/Character/ChCliApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Character/ChCliTitleInternal.h"
#include "Client/Mission/MsCliInternal.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"
#include "support/agentview/AvKitMission.h"

#include <string>

namespace {

TEST(AvCharName, TheNameTextTable) {
  struct Case {
    const char* what;
    bool player, own, substitute, dead;
    uint32_t instanceType;
    bool held, ownGuild, marked;
    uint32_t value;
    uint32_t text;  // 0: the plain name
  };
  // Neighbouring rows change few facts, so they show which one decides. A marked guild gets its
  // own text at value 2 but not at 1, and the own guild wins over a mark. At instance types 1 and
  // 2 both fall back to the ordinary guild text. A substitute name drops the tag, and only a dead
  // monster gets the dead text.
  const Case cases[] = {
      {"stranger without a guild", true, false, false, false, 0, false, false, false, 0, 0},
      {"own guild", true, false, false, false, 0, true, true, true, 5, AV_CHAR_TEXT_OWN_GUILD},
      {"marked guild of value 2", true, false, false, false, 0, true, false, true, 2, AV_CHAR_TEXT_MARKED_GUILD},
      {"marked guild of value 1", true, false, false, false, 0, true, false, true, 1, AV_CHAR_TEXT_GUILD},
      {"unmarked guild of value 5", true, false, false, false, 0, true, false, false, 5, AV_CHAR_TEXT_GUILD},
      {"own guild outside a town", true, false, false, false, 1, true, true, true, 5, AV_CHAR_TEXT_GUILD},
      {"marked guild outside a town", true, false, false, false, 2, true, false, true, 5, AV_CHAR_TEXT_GUILD},
      {"own character", true, true, false, false, 0, true, true, false, 0, AV_CHAR_TEXT_OWN_GUILD},
      {"own character, substitute name", true, true, true, false, 0, true, true, false, 0, 0},
      {"dead player keeps the tag", true, false, false, true, 0, true, false, false, 0, AV_CHAR_TEXT_GUILD},
      {"dead player without a guild", true, false, false, true, 0, false, false, false, 0, 0},
      {"living monster", false, false, false, false, 0, false, false, false, 0, 0},
      {"dead monster", false, false, false, true, 1, false, false, false, 0, AV_CHAR_TEXT_DEAD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvCharNameFacts f;
    f.player = c.player;
    f.own = c.own;
    f.ownSubstitute = c.substitute;
    f.dead = c.dead;
    f.instanceType = c.instanceType;
    f.guildHeld = c.held;
    f.ownGuild = c.ownGuild;
    f.guildMarked = c.marked;
    f.guildValue = c.value;
    EXPECT_EQ(AvCharNameTextId(f), c.text);
  }
}

class AvCharInstanceTest : public AvKit {
 protected:
  // The context is made with a mission client (which holds the instance
  // type); the bars' shared resources come with the template view.
  void SetUp() override {
    MsCliStartup();
    AvKit::SetUp();
    AvCharCreateTemplate();
  }

  // Used as an index into the character client's players, so that array needs at least 3 entries.
  // It must not be 0, which stands for no player.
  static constexpr uint32_t kLabelPlayer = 2;
  // Lies inside the table of five ranks, whose last index is 4.
  static constexpr uint32_t kLabelTitle = 3;

  // A player's view at instance type `instanceType`, the player's title
  // `title` in a table of five ranks.
  AvCharView* Player(uint32_t id, uint32_t title, uint32_t instanceType) {
    // Null comes back both here and when the manager refuses the view, so callers assert on the
    // result first.
    if (!AvKitSetInstanceType(instanceType)) return nullptr;
    ChCliContext* c = ChCliGetContext();
    c->players.GrowToCount(kLabelPlayer + 1);
    c->players[kLabelPlayer].value = title;
    c->titleRanks.GrowToCount(5);
    // Every rank holds the same literal, so the label tests tell a title from no title, not one
    // rank from another.
    for (uint32_t i = 0; i < 5; ++i) c->titleRanks[i].text.Set(TextFormatId(TextIdLiteral, 7, u"rank", 0));
    Agent(id, Flat().x, Flat().y);
    auto* v = new AvCharView(id, 0, 1, kLabelPlayer);
    return AvManagerAdd(v) ? v : nullptr;
  }
  // Building a string from a null pointer is undefined, so a missing text becomes a word that can
  // be compared and printed.
  static std::u16string Text(const wchar* t) { return t ? std::u16string(t) : u"(null)"; }
};

TEST_F(AvCharInstanceTest, TheLabelTakesTheNameColourAndAPlayersTitleInTown) {
  AvCharView* v = Player(20, kLabelTitle, 0);
  ASSERT_NE(v, nullptr);
  AvLabelInfo label, second;
  v->GetLabelInfo(&label, &second);
  const uint32_t colour = AvCharGetColor(v, true);
  EXPECT_EQ(label.colour, colour);
  // The RGB part is kept and the alpha replaced by 0xC0: a colour of 0xFF204060 gives 0xC0204060.
  EXPECT_EQ(label.proximityColour, (colour & 0xFFFFFF) | 0xC0000000u);
  EXPECT_EQ(label.prominent, 0u);
  EXPECT_EQ(label.lastWord, 0u);
  // The title in the sex's form, each channel at three quarters.
  const uint32_t r = (colour >> 16 & 0xFF) * 3 / 4, g = (colour >> 8 & 0xFF) * 3 / 4, b = (colour & 0xFF) * 3 / 4;
  // The integer division rounds down, so a channel of 255 becomes 765 / 4 = 191. The alpha is full
  // whatever the name's own alpha is.
  EXPECT_EQ(second.colour, 0xFF000000u | r << 16 | g << 8 | b);
  const std::u16string male = Text(ChCliGetEntryText(kLabelTitle, 0, 1));
  EXPECT_EQ(Text(second.text), male);
  v->charFlags |= AV_CHAR_SEX1;
  // Either output may be null; here only the second line is asked for again, after the sex flag
  // has changed.
  v->GetLabelInfo(nullptr, &second);
  const std::u16string female = Text(ChCliGetEntryText(kLabelTitle, 1, 1));
  // Also guards the text comparisons: if both lookups gave null, both would read "(null)" and
  // match, and this check would fail.
  EXPECT_NE(female, male);
  EXPECT_EQ(Text(second.text), female);
}

TEST_F(AvCharInstanceTest, NoTitleOutsideTownForMonstersOrPastTheTable) {
  struct Case {
    const char* what;
    uint32_t title, instanceType;
    bool monster;
  };
  // With five ranks, 5 is the first number past the end. 0xFFFFFFFF would slip through a bound
  // check that adds 1 before comparing, since the sum wraps to 0.
  const Case cases[] = {{"no title", 0, 0, false},
                        {"outside a town", kLabelTitle, 1, false},
                        {"a title number past the table", 5, 0, false},
                        {"a stray title number", 0xFFFFFFFFu, 0, false},
                        {"a monster", kLabelTitle, 0, true}};
  uint32_t id = 30;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AvCharView* v = Player(++id, c.title, c.instanceType);
    ASSERT_NE(v, nullptr);
    // Cleared only after Player has stored a valid title, so nothing but the missing player number
    // can hold the title back.
    if (c.monster) v->playerNumber = 0;
    AvLabelInfo second;
    // A leftover value shows that GetLabelInfo itself sets the text to null and does not just
    // leave it alone.
    second.text = u"stale";
    v->GetLabelInfo(nullptr, &second);
    EXPECT_EQ(second.text, nullptr);
  }
}

// A name-less agent (not a character of the agent world) still logs.
TEST_F(AvCharInstanceTest, TheLogOfACharacterWithoutANameStillLogs) {
  Agent(40, Flat().x, Flat().y);
  auto* v = new AvCharView(40, 0, 1, 0);
  ASSERT_TRUE(AvManagerAdd(v));
  AvLabelInfo label;
  v->GetLabelInfo(&label, nullptr);
  EXPECT_EQ(label.text, nullptr);
  // Drops what the set-up and the label call may have logged, so the count below belongs to this
  // one log call.
  log.Clear();
  AvCharLog(v, 2, "step=%d", 7);
  EXPECT_EQ(log.Count("step=7"), 1u);
}

// The bar through the view's draw: shown outside towns for the hovered, with
// the marker for the target; never in a town.
TEST_F(AvCharInstanceTest, TheDrawAddsTheBarOutsideTownsAndTheMarkerForTheTarget) {
  struct Case {
    uint32_t instanceType, flags;
    bool bar, marker;
  };
  // The first and last rows are hovered alike and differ only in the instance type. The target row
  // shows that a target needs no hover for its bar.
  const Case cases[] = {{1, AV_FLAG_HOVERED, true, false},
                        {1, AV_FLAG_TARGET, true, true},
                        {1, 0, false, false},
                        {0, AV_FLAG_HOVERED, false, false}};
  uint32_t id = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(id);
    AvCharView* v = Player(++id, 0, c.instanceType);
    ASSERT_NE(v, nullptr);
    v->playerNumber = 0;  // a stranger's character: the own one shows no bar
    v->charFlags &= ~AV_CHAR_OWN;
    v->flags |= c.flags;
    // The camera looks straight at the character, so a missing bar comes from the flags and not
    // from the view being out of sight.
    Look({v->position.x - 500, v->position.y, v->position.z - 300}, v->position);
    drawn.SetCount(0);
    ASSERT_TRUE(v->CollectDraw(false, 0.016f, &drawn));
    bool bar = false, marker = false;
    // Looks for the handles in the draw list, because a view that merely holds a bar has not yet
    // shown it.
    for (HGrModel m : drawn) {
      bar |= m == v->bar.model;
      marker |= m == v->bar.marker;
    }
    EXPECT_EQ(bar, c.bar);
    EXPECT_EQ(marker, c.marker);
    AvManagerRemove(v);
  }
}

}  // namespace
