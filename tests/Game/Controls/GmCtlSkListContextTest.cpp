// The skill lists' owner contexts: defaults, toggling, the attribute groups
// that follow the owner's attributes, the owners that have a context, and
// the event every stored change broadcasts.
#include "Client/Event/GameEventApi.h"
#include "Game/Controls/GmCtlSkListApi.h"
#include "support/gameui/GmSkListKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks the open or closed state that skill list groups keep for each owner, where 1 is open and
// 0 is closed. The tests change that state by toggling a group or by altering an owner's
// attributes and requesting an update, then read it back through the query. They also compare the
// broadcast changes with an exact list, so a missing, repeated or misordered event fails as surely
// as a wrong state. Events pile up in the kit's recorder until taken, so a test empties it after
// its setup and before the step it measures.
class GmCtlSkListContextTest : public GmSkListKit {
 protected:
  static constexpr uint32_t kHeroAgent = 41, kStranger = 99;
  // The context events since the last call: "kind slot value state owner".
  std::vector<std::string> Changes() {
    // Taking the events also empties the recorder, so each call reports only what came after the
    // last one. Events of other types are dropped. "1 0 5 1 30" reads as kind 1, slot 0, value 5,
    // now open, owner 30.
    std::vector<std::string> lines;
    for (const GameEvtKept& e : events.Take())
      if (auto* r = e.RecordAs<GameEvtGmSkListContext>())
        lines.push_back(std::to_string(r->kind) + " " + std::to_string(r->slot) + " " + std::to_string(r->value) +
                        " " + std::to_string(r->state) + " " + std::to_string(r->owner));
    return lines;
  }
  static uint32_t Q(uint32_t owner, uint32_t kind, uint32_t slot, uint32_t value) {
    return GmCtlSkListContextQuery(owner, kind, slot, value);
  }
};

TEST_F(GmCtlSkListContextTest, DefaultsCloseOnlyTheAttributeGroupsOfAttributeGrouping) {
  // Under kind 1, slot 0, the values 0 to 50 are attributes and start closed; 50 and 51 test that
  // edge from both sides. A different slot or kind makes the same value 3 start open.
  struct Case {
    uint32_t owner, kind, slot, value, state;
  } const cases[] = {
      {kOwn, 1, 0, 0, 0},     {kOwn, 1, 0, 50, 0},   {kOwn, 1, 0, 51, 1},  // no attribute
      {kOwn, 1, 0, 60, 1},                                                 // a title group
      {kOwn, 1, 4, 3, 1},     {kOwn, 0, 0, 3, 1},    {kOwn, 2, 0, 3, 1},
      {kOwn, 5, 0, 3, 1},                                                  // kind 5: every group open
      {0, 1, 0, 3, 1},                                                     // no owner
      {kStranger, 1, 0, 3, 0},                                             // no context: the defaults
  };
  for (const Case& c : cases)
    EXPECT_EQ(Q(c.owner, c.kind, c.slot, c.value), c.state) << c.owner << " " << c.kind << " " << c.slot << " " << c.value;
}

TEST_F(GmCtlSkListContextTest, ToggleCreatesThenFlipsAndBroadcastsEachChange) {
  Hero(7, kHeroAgent);
  events.Take();
  // Nothing is stored for this group yet, so the first toggle has to start from the default: open
  // becomes closed here, while the attribute group toggled below goes from closed to open.
  GmCtlSkListContextToggle(kOwn, 2, 4, 9);
  EXPECT_EQ(Q(kOwn, 2, 4, 9), 0u);
  GmCtlSkListContextToggle(kOwn, 2, 4, 9);
  EXPECT_EQ(Q(kOwn, 2, 4, 9), 1u);
  GmCtlSkListContextToggle(kOwn, 1, 0, 5);  // a closed attribute group opens
  EXPECT_EQ(Q(kOwn, 1, 0, 5), 1u);
  GmCtlSkListContextToggle(kHeroAgent, 2, 4, 9);
  EXPECT_EQ(Q(kHeroAgent, 2, 4, 9), 0u);
  EXPECT_EQ(Q(kOwn, 2, 4, 9), 1u) << "each owner has its own context";
  GmCtlSkListContextToggle(kStranger, 2, 4, 9);
  EXPECT_EQ(Q(kStranger, 2, 4, 9), 1u) << "an agent without a context keeps nothing";
  // Four lines for five toggles: the one for the stranger stored nothing and so sent nothing.
  EXPECT_EQ(Changes(), (std::vector<std::string>{"2 4 9 0 30", "2 4 9 1 30", "1 0 5 1 30", "2 4 9 0 41"}));
}

TEST_F(GmCtlSkListContextTest, AGainedAttributeOpensItsGroupOnceAndALostOneClosesIt) {
  Attribute(kOwn, 5, 3);
  Attribute(kOwn, 40, 0);  // listed but not had
  events.Take();
  // Attribute 5 has a value of 3 and opens its group. Attribute 40 has a record with value 0,
  // which counts as not having it, so its group stays closed and no event is sent.
  GmCtlSkListContextUpdateAttribute(kOwn, 5);
  GmCtlSkListContextUpdateAttribute(kOwn, 40);
  EXPECT_EQ(Q(kOwn, 1, 0, 5), 1u);
  EXPECT_EQ(Q(kOwn, 1, 0, 40), 0u);
  EXPECT_EQ(Changes(), std::vector<std::string>{"1 0 5 1 30"});
  GmCtlSkListContextUpdateAttribute(kOwn, 5);
  EXPECT_EQ(Changes(), std::vector<std::string>{}) << "the same value again";
  Attribute(kOwn, 5, 0);
  events.Take();
  GmCtlSkListContextUpdateAttribute(kOwn, 5);
  EXPECT_EQ(Q(kOwn, 1, 0, 5), 0u);
  EXPECT_EQ(Changes(), std::vector<std::string>{"1 0 5 0 30"});
  // Past attribute 31 the bits live in a second word, dropped again when empty.
  Attribute(kOwn, 45, 2);
  GmCtlSkListContextUpdateAttribute(kOwn, 45);
  Attribute(kOwn, 45, 0);
  GmCtlSkListContextUpdateAttribute(kOwn, 45);
  Attribute(kOwn, 45, 1);
  // Drops the opening and closing events of the two updates above. The one event left to compare
  // shows that attribute 45 can be gained again after its bit was cleared.
  events.Take();
  GmCtlSkListContextUpdateAttribute(kOwn, 45);
  EXPECT_EQ(Changes(), std::vector<std::string>{"1 0 45 1 30"});
}

TEST_F(GmCtlSkListContextTest, AgentsWithoutAContextOrAttributeRecordChangeNothing) {
  // The stranger does have an attribute here, so only its lack of a context can keep the group
  // closed.
  Attribute(kStranger, 5, 3);
  events.Take();
  GmCtlSkListContextUpdateAttribute(kStranger, 5);
  GmCtlSkListContextUpdateAttribute(kOwn, 5);  // the player has no attribute record yet
  GmCtlSkListContextUpdateAttribute(kOwn, 51);  // not an attribute
  EXPECT_EQ(Q(kStranger, 1, 0, 5), 0u);
  EXPECT_EQ(Changes(), std::vector<std::string>{});
}

TEST_F(GmCtlSkListContextTest, CollectingOwnersReadsThePlayerAndEveryHero) {
  Hero(7, kHeroAgent);
  Attribute(kOwn, 2, 4);
  Attribute(kHeroAgent, 12, 1);
  Attribute(kHeroAgent, 0, 1);
  events.Take();
  // One pass over all owners. The hero's attributes 12 and 0 were set in that order and are also
  // reported in it, because the walk runs downwards; 0 being reported shows that the walk includes
  // its last value.
  GmCtlSkListCollectOwners();
  EXPECT_EQ(Changes(), (std::vector<std::string>{"1 0 2 1 30", "1 0 12 1 41", "1 0 0 1 41"}))
      << "attributes 50 down to 0, the player first";
  // A follower of the player's brings its attributes; another player's does not.
  Attribute(kHeroAgent, 20, 1);
  events.Take();
  GmCtlSkListContextUpdateOwner(kHeroAgent, 2);
  EXPECT_EQ(Changes(), std::vector<std::string>{});
  // Only attribute 20 is reported. Attributes 12 and 0 were already noted by the collecting pass,
  // and an unchanged value sends no event.
  GmCtlSkListContextUpdateOwner(kHeroAgent, 1);
  EXPECT_EQ(Changes(), std::vector<std::string>{"1 0 20 1 41"});
}

TEST_F(GmCtlSkListContextTest, ClearAllRestoresEveryDefault) {
  Attribute(kOwn, 2, 4);
  GmCtlSkListContextUpdateAttribute(kOwn, 2);
  GmCtlSkListContextToggle(kOwn, 3, 6, 700);
  GmCtlSkListContextClearAll();
  EXPECT_EQ(Q(kOwn, 1, 0, 2), 0u);
  EXPECT_EQ(Q(kOwn, 3, 6, 700), 1u);
  events.Take();
  // The attribute still has its value of 4, so this update would be silent if the earlier gain
  // were still remembered. The event proves that the memory was cleared along with the open
  // states.
  GmCtlSkListContextUpdateAttribute(kOwn, 2);
  EXPECT_EQ(Changes(), std::vector<std::string>{"1 0 2 1 30"}) << "the attribute bits went too";
}

// The first argument is the attribute, with 51 for none, and the second the title, with 48 for
// none. A title's group is 52 plus its number, so title 0 gives 52 and title 47 gives 99, clear of
// the attribute values. With neither, the result stays 51.
TEST(GmCtlSkListAttributeGroup, AttributeTitleOrNeither) {
  EXPECT_EQ(GmCtlSkListAttributeGroup(51, 48), 51u);
  EXPECT_EQ(GmCtlSkListAttributeGroup(51, 0), 52u);
  EXPECT_EQ(GmCtlSkListAttributeGroup(51, 47), 99u);
  EXPECT_EQ(GmCtlSkListAttributeGroup(7, 48), 7u);
  EXPECT_EQ(GmCtlSkListAttributeGroup(7, 3), 7u) << "a record with both groups by its attribute";
}

}  // namespace
