// The character model view of the pre-game screens over the real composites
// and the content catalogue: appearance changes in place and by a new
// composite, the idle choice, the fade, the random start, default items,
// attached models, the vertical framing, references and the default player.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RandomApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrModelApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsPlayerInternal.h"
#include "Ui/UiChModelApi.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/agentview/CpsApiKit.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentModelComposite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// Drives character views through the UiChModel calls and checks them against the model instances,
// the composites and the handle pool behind them. The fixture puts a skeleton with a known
// sequence table and an attachable cube in place of files, and seeds the generator; View() then
// makes a view, sets its appearance and polls the composites so that the model exists. Nothing is
// drawn until UiChModelUpdate runs, so tests that look at the draw list call Drawn() first.
// Expected random results come from reseeding: the test draws the numbers itself, seeds again the
// same way and lets the view draw them.
constexpr uint32_t kUiChmRow1 = 0x8985FC38, kUiChmRow3 = 0x7F6FAA22, kUiChmRow6 = 0x372E7A83;
constexpr uint32_t kUiChmAttachFile = 0x3F1C0;
constexpr uint32_t kUiChmUnit = 100000;  // model key times: 0.00001 s
// The skeleton's sequences, sorted by id: row 6's idle once, row 3's twice,
// row 1's three times (0.4, 0.6 and 0.8 s long).
struct UiChmSequence {
  uint32_t id;
  float seconds;
};
// A position in this table is the sequence index the view reports, so the tests use it to look up
// lengths. Equal ids must stay next to each other, as a variant is picked by its offset from the
// first of its id.
constexpr UiChmSequence kUiChmSequences[] = {{1, 1.0f},         {kUiChmRow6, 0.5f}, {kUiChmRow3, 0.3f},
                                             {kUiChmRow3, 0.7f}, {kUiChmRow1, 0.4f}, {kUiChmRow1, 0.6f},
                                             {kUiChmRow1, 0.8f}};
// Row 1's variants are indices 4 to 6 and row 3's are 2 and 3; both constants must follow any
// change to the table above.
constexpr uint32_t kUiChmRow1First = 4, kUiChmRow3First = 2;

// The field is ORed in, so this can set bits of the kit's appearance but not clear them.
uint32_t UiChmSex(uint32_t sex) { return CpsApiKitAppearance() | ChCliPackField(6, sex); }

// What the view's draw list owns: its handles' count, read from the pool.
uint32_t UiChmLiveHandles() {
  uint32_t chunks = 0, live = 0;
  HandleTestGetPool(&chunks, &live);
  return live;
}

class UiChModelTest : public CpsApiKit {
 protected:
  // The model files must be in place before a view builds its composite, so they are put here,
  // after the kit's own set-up.
  void SetUp() override {
    CpsApiKit::SetUp();
    ContentCompositeSet set = ContentModelCompositeSet();
    set.base.sequences.clear();
    // Each sequence starts at key time 0 and ends at its length in units: 0.4 s becomes 40000.
    // Rounding keeps a float product just under a whole number from losing a unit.
    for (const UiChmSequence& s : kUiChmSequences)
      set.base.sequences.push_back({0, s.id, 0, uint32_t(std::lround(s.seconds * kUiChmUnit)), 0, 0, 0, 0});
    PutModel(set.base, CONTENT_CATALOGUE_FILES);
    ContentModel attached = ContentModelCube();
    // The link key is the point on the character that the cube is attached at.
    attached.linkKey = CONTENT_COMPOSITE_HAND_KEY;
    PutModel(attached, kUiChmAttachFile);
    // A fixed seed makes the idle variant picked for a first model the same in each run.
    RandSeed(268, 17);
  }
  // Views give up their models and composites before the kit that holds those is torn down. The
  // count is read from each listed view, so one already destroyed must have been taken out with
  // Forget().
  void TearDown() override {
    for (UiChModel* view : views_)
      if (view->RefCount()) view->Release();
    views_.clear();
    // Some tests swap this call for a recorder; the next test must find the real one.
    g_uiChModelCalls.setItem = CpsSetItem;
    CpsApiKit::TearDown();
  }

  // A view of the appearance with its composite built.
  UiChModel* View(uint32_t appearance = CpsApiKitAppearance()) {
    UiChModel* view = UiChModelInit();
    views_.push_back(view);
    UiChModelSetAppearance(view, appearance);
    CpsPollComposites();
    return view;
  }
  // Updates until something is drawn.
  static void Drawn(UiChModel* view) {
    // At most eight updates of 0.01 s, so up to 0.08 s of animation may have passed on return. The
    // assertion leaves just this helper; a caller runs on after it fails.
    for (int i = 0; i < 8 && !view->drawList.Count(); ++i) UiChModelUpdate(view, 0.01f, nullptr);
    ASSERT_GT(view->drawList.Count(), 0u);
  }
  void Forget(UiChModel* view) { std::erase(views_, view); }

 private:
  std::vector<UiChModel*> views_;
};

// ---- Appearance -----------------------------------------------------------------------------------

TEST_F(UiChModelTest, AChangeTakenInPlaceKeepsTheModelAndItsAnimation) {
  UiChModel* view = View();
  EXPECT_EQ(ModelFromHandle(view->model)->primaryFlags, 0u);  // the first model: flags 0
  // 0.25 s is shorter than every sequence in the table, the shortest being 0.3 s, so the time
  // checked below cannot have reached an end.
  UiChModelUpdate(view, 0.25f, nullptr);
  const HModel model = view->model;
  const HCompositePlayer composite = view->composite;
  const uint32_t index = view->sequenceIndex;
  const uint32_t hairColour = CpsApiKitAppearance() | ChCliPackField(1, 1);
  UiChModelSetAppearance(view, hairColour);
  EXPECT_EQ(view->appearance, hairColour);
  EXPECT_EQ(view->model, model);
  EXPECT_EQ(view->composite, composite);
  EXPECT_EQ(view->sequenceIndex, index);
  EXPECT_FLOAT_EQ(view->animationTime, 0.25f);
}

TEST_F(UiChModelTest, AChangeNeedingANewCompositeReplacesTheModelAndRestartsTheIdle) {
  UiChModel* view = View();
  const float position[3] = {10, 20, 0}, forward[3] = {1, 0, 0};
  UiChModelSetPosition(view, position, forward);
  Drawn(view);
  UiChModelUpdate(view, 0.3f, nullptr);
  const HModel model = view->model;
  ModelFromHandle(model)->AddRef();  // to look at the old one afterwards
  ModelInstance* old = ModelFromHandle(model);

  UiChModelSetAppearance(view, UiChmSex(1));
  ASSERT_NE(view->model, nullptr);
  // The extra reference keeps the old instance alive, so its address cannot be reused and a
  // different pointer means a different model.
  EXPECT_NE(ModelFromHandle(view->model), old);
  EXPECT_EQ(view->drawList.Count(), 0u);
  EXPECT_EQ(view->animationTime, 0.0f);
  EXPECT_GE(view->sequenceIndex, kUiChmRow1First);
  EXPECT_LT(view->sequenceIndex, kUiChmRow1First + 3);
  ModelInstance* m = ModelFromHandle(view->model);
  // The first model starts with flags 0, but a replacement starts its idle without a fade.
  EXPECT_EQ(m->primaryFlags, uint32_t(MODEL_PLAY_NO_FADE));
  EXPECT_EQ(m->primarySequence->id, kUiChmRow1);
  // The position and direction given to the view before the change must be passed on to the new
  // model.
  EXPECT_FLOAT_EQ(m->position[0], 10);
  EXPECT_FLOAT_EQ(m->forward[0], 1);
  CpsCompositeInfo info;
  ASSERT_EQ(CpsGetCompositeInfo(view->composite, &info), 1u);
  EXPECT_EQ(info.appearance, UiChmSex(1));
  old->Release();
}

TEST_F(UiChModelTest, TheDefaultOwnersNewCompositeBecomesTheDefaultPlayer) {
  UiChModel* view = View();
  UiChModelMakeDefault(view);
  EXPECT_EQ(UiChModelDefaultOwner(), view);
  CpsCompositeInfo info;
  // A null composite asks for the default player.
  ASSERT_EQ(CpsGetCompositeInfo(nullptr, &info), 1u);
  EXPECT_EQ(info.appearance, CpsApiKitAppearance());
  UiChModelSetAppearance(view, UiChmSex(1));
  ASSERT_EQ(CpsGetCompositeInfo(nullptr, &info), 1u);
  EXPECT_EQ(info.appearance, UiChmSex(1));

  // Another view's new composite is not the default.
  UiChModel* other = View();
  UiChModelSetAppearance(other, UiChmSex(1) | ChCliPackField(0, 1));
  ASSERT_EQ(CpsGetCompositeInfo(nullptr, &info), 1u);
  EXPECT_EQ(info.appearance, UiChmSex(1));
}

// ---- Idle choice and the random start -----------------------------------------------------------

TEST_F(UiChModelTest, IdleChoiceFollowsTheGenerator) {
  UiChModel* view = View();
  const uint32_t rows[] = {kUiChmRow3, kUiChmRow1};
  // The arguments are the row, the count of ids and the ids: row 2 now holds two.
  UiChModelSetSequences(view, 2, 2, rows);
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    RandSeed(seed, seed * 7);
    // The order of the draws matters: the first picks the id in the row, the second the variant
    // among the sequences with that id. Element 1 and variant 5 give 4 + 5 % 3 = 6, the 0.8 s
    // sequence.
    const uint32_t element = RandUint() % 2;
    const uint32_t variant = RandUint();
    const uint32_t expected = element ? kUiChmRow1First + variant % 3 : kUiChmRow3First + variant % 2;
    // Seeding again the same way makes the view draw the two numbers just predicted.
    RandSeed(seed, seed * 7);
    UiChModelStartIdle(view, 2, 0);
    EXPECT_EQ(view->sequenceIndex, expected);
    EXPECT_FLOAT_EQ(view->sequenceLength, kUiChmSequences[expected].seconds);
    EXPECT_EQ(view->animationTime, 0.0f);
    EXPECT_EQ(ModelFromHandle(view->model)->primarySequence->id, rows[element]);
  }

  // An empty row plays row 1's first id; an id the model lacks plays index 0.
  UiChModelSetSequences(view, 0, 0, nullptr);
  UiChModelStartIdle(view, 0, 0);
  EXPECT_EQ(ModelFromHandle(view->model)->primarySequence->id, kUiChmRow1);
  const uint32_t missing = 0x12345678;
  UiChModelSetSequences(view, 5, 1, &missing);
  UiChModelStartIdle(view, 5, 0);
  EXPECT_EQ(view->sequenceIndex, 0u);
  EXPECT_FLOAT_EQ(view->sequenceLength, 1.0f);

  // Row 1 empty as well: an index out of its list.
  UiChModelSetSequences(view, 1, 0, nullptr);
  EXPECT_XQ_ASSERT(UiChModelStartIdle(view, 0, 0), "");
  EXPECT_XQ_ASSERT(UiChModelSetSequences(view, 7, 1, rows), "row above 6");
}

TEST_F(UiChModelTest, RandomStartLandsInTheFirstHalfOnce) {
  UiChModel* view = View();
  for (uint32_t seed = 1; seed <= 5; ++seed) {
    SCOPED_TRACE(seed);
    UiChModelStartIdle(view, 1, 0);
    const float length = view->sequenceLength;
    RandSeed(seed, 3);
    const uint32_t r = RandUint();
    RandSeed(seed, 3);
    UiChModelRandomizeStart(view);
    UiChModelUpdate(view, 0.05f, nullptr);
    // The start is a whole percentage from 0 to 49 of the length: 49 with 0.8 s gives 0.392 s,
    // under the half of 0.4 s. The update that applies it does not add its own 0.05 s.
    EXPECT_FLOAT_EQ(view->animationTime, float(r % 50) * length * 0.01f);
    EXPECT_LT(view->animationTime, length / 2);
    // The flag is cleared once used, or each update would jump to a new start.
    EXPECT_EQ(view->flags & UI_CH_MODEL_RANDOM_START, 0u);
    UiChModelUpdate(view, 0.05f, nullptr);  // later updates advance by the frame
    EXPECT_FLOAT_EQ(view->animationTime, float(r % 50) * length * 0.01f + 0.05f);
  }
}

// ---- Fade and drawing ------------------------------------------------------------------------------

TEST_F(UiChModelTest, FadeToNothingInAQuarterSecondThenDrawsNothing) {
  UiChModel* view = View();
  Drawn(view);
  view->targetOpacity = 0;
  const float time0 = view->animationTime;
  const struct {
    float dt, opacity;
    // Opacity moves by 4 a second, so 0.1 s takes off 0.4: 1, 0.6, 0.2, then 0 after another 0.05
    // s. The model gets it times 255, as 0.6 * 255 = 153.
    uint32_t alpha;
  } steps[] = {{0.1f, 0.6f, 153}, {0.1f, 0.2f, 51}, {0.05f, 0.0f, 0}};
  float elapsed = 0;
  for (const auto& s : steps) {
    UiChModelUpdate(view, s.dt, nullptr);
    elapsed += s.dt;
    EXPECT_NEAR(view->opacity, s.opacity, 1e-6f);
    EXPECT_EQ(ModelFromHandle(view->model)->requestedOpacity, s.alpha);
  }
  EXPECT_EQ(view->opacity, 0.0f);
  EXPECT_EQ(view->drawList.Count(), 0u);
  ModelDrawList out(64);
  UiChModelUpdate(view, 0.5f, &out);
  EXPECT_EQ(out.Count(), 0u);
  // The animation clock runs on while nothing is drawn: 0.25 s of fading and this 0.5 s put it
  // 0.75 s past time0.
  EXPECT_NEAR(view->animationTime, time0 + elapsed + 0.5f, 1e-5f);

  // Back up: it never passes the target.
  view->targetOpacity = 1;
  // A whole second would raise the opacity by 4, so it has to stop at the target of 1.
  UiChModelUpdate(view, 1.0f, nullptr);
  EXPECT_EQ(view->opacity, 1.0f);
  EXPECT_EQ(ModelFromHandle(view->model)->requestedOpacity, 255u);
}

TEST_F(UiChModelTest, TheDrawListOwnsItsHandles) {
  UiChModel* view = View();
  Drawn(view);
  UiChModelUpdate(view, 0.01f, nullptr);
  const uint32_t drawn = view->drawList.Count();
  const uint32_t live = UiChmLiveHandles();
  ModelDrawList out(64);
  // The caller's list is filled with the same handles without adding to the pool's count, so its
  // entries are good only as long as the view keeps its own.
  UiChModelUpdate(view, 0.01f, &out);
  EXPECT_EQ(UiChmLiveHandles(), live);  // the last frame's given back, this one's taken
  ASSERT_EQ(out.Count(), drawn);
  // Appending adds the view's list once more after the entries already there and returns the new
  // total.
  EXPECT_EQ(UiChModelAppendDrawList(view, &out), 2 * drawn);
  for (uint32_t i = 0; i < drawn; ++i) EXPECT_EQ(out[i], view->drawList[i]);
  // Setting the current opacity as well skips the fade, so the next update draws nothing at once.
  view->targetOpacity = view->opacity = 0;
  UiChModelUpdate(view, 0.01f, nullptr);
  EXPECT_EQ(UiChmLiveHandles(), live - drawn);
  EXPECT_XQ_ASSERT(UiChModelAppendDrawList(view, nullptr), "no list");
}

TEST_F(UiChModelTest, HighlightIsModelEffectFour) {
  UiChModel* view = View();
  view->highlight = 1;
  UiChModelApplyHighlight(view);
  EXPECT_EQ(ModelFromHandle(view->model)->effectIds[0], UI_CH_MODEL_HIGHLIGHT_EFFECT);
  view->highlight = 0;
  UiChModelApplyHighlight(view);
  EXPECT_EQ(ModelFromHandle(view->model)->effectIds[0], 0u);
}

// ---- Items ------------------------------------------------------------------------------------------

struct UiChmSetItemCall {
  uint32_t id, dye, customDye;
  bool operator==(const UiChmSetItemCall&) const = default;
};
std::vector<UiChmSetItemCall> g_uiChmSetItems;
// It records the call and still passes it on, so the composite really changes while a test
// watches.
void UiChmRecordSetItem(HCompositePlayer player, uint32_t id, uint32_t dye, uint32_t customDye) {
  g_uiChmSetItems.push_back({id, dye, customDye});
  CpsSetItem(player, id, dye, customDye);
}

// Whether a component of a live player composite shows the item.
bool UiChmWears(uint32_t itemId) {
  // The list holds composites of other kinds too; the cast gives null for those and they are
  // passed over.
  for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c))
    if (const auto* p = dynamic_cast<const CICompositePlayer*>(c))
      for (const CompositeComponent& component : p->items)
        if (component.compositeId == itemId) return true;
  return false;
}

TEST_F(UiChModelTest, DefaultItemsTakeThePresetDyeAndTheTablesItems) {
  UiChModel* view = View();
  // Put on before the recorder is in place, so that the first default set has something to take
  // off.
  UiChModelSetItem(view, CPS_API_KIT_ITEM, 0, 0);
  ASSERT_TRUE(UiChmWears(CPS_API_KIT_ITEM));
  g_uiChModelCalls.setItem = UiChmRecordSetItem;
  const uint32_t preset = ConstGetDefaultDyeId(2);
  // The preset list ends at the first id of 0, which gives the count the random index is taken
  // from.
  uint32_t presets = 0;
  while (ConstGetDefaultDyeId(presets)) ++presets;
  for (uint32_t campaign = 1; campaign <= 5; ++campaign) {
    SCOPED_TRACE(campaign);
    std::vector<UiChmSetItemCall> expected;
    for (uint32_t slot = 0; slot < 4; ++slot) {
      const ConstDefaultItem item = ConstGetDefaultItem(campaign, 1, slot);
      // A slot without an item makes no call, so the expected list may be shorter than four.
      if (item.itemId) expected.push_back({item.itemId, preset, item.customDye});
    }
    g_uiChmSetItems.clear();
    UiChModelSetDefaultItems(view, campaign, preset);
    EXPECT_EQ(g_uiChmSetItems, expected);
    // The reset took off the item put on before (the table's items are
    // none of the catalogue's for this profession).
    EXPECT_FALSE(UiChmWears(CPS_API_KIT_ITEM));

    // A dye that is no preset: a preset of a random index instead.
    RandSeed(campaign, 5);
    // One number is drawn for the whole set, not one for each item: every call below must carry
    // the same dye.
    const uint32_t drawn = ConstGetDefaultDyeId(RandUint() % presets);
    RandSeed(campaign, 5);
    g_uiChmSetItems.clear();
    UiChModelSetDefaultItems(view, campaign, 0xBEEF);
    ASSERT_EQ(g_uiChmSetItems.size(), expected.size());
    for (const UiChmSetItemCall& call : g_uiChmSetItems) EXPECT_EQ(call.dye, drawn);
  }

  // A campaign outside the table has no items: nothing is put on.
  g_uiChmSetItems.clear();
  UiChModelSetDefaultItems(view, 6, preset);
  EXPECT_TRUE(g_uiChmSetItems.empty());
}

// A part is stored in the view; the composite takes it from the stored parts.
TEST_F(UiChModelTest, SetPartStoresTheValueOfItsPart) {
  UiChModel* view = View();
  for (const uint32_t part : {4u, 0u, 8u}) {
    SCOPED_TRACE(part);
    UiChModelSetPart(view, 0xFFFFFF, part);  // no such item: the part stays empty
    EXPECT_EQ(view->parts[part], 0xFFFFFFu);
  }
  // A part that was not set keeps its 0, so the values went to their own parts alone.
  EXPECT_EQ(view->parts[1], 0u);
}

// ---- Appearances the composites cannot build -----------------------------------------------------------

TEST_F(UiChModelTest, AnAppearanceTheCompositesRefuseLeavesAnEmptyView) {
  g_uiChModelCalls.setItem = UiChmRecordSetItem;
  for (uint32_t profession : {0u, 11u, 15u}) {
    SCOPED_TRACE(profession);
    UiChModel* view = View();
    UiChModelMakeDefault(view);
    // There must be drawn parts beforehand, or the empty list checked below would prove nothing.
    Drawn(view);
    // Built from nothing, not ORed onto the kit's appearance, whose own profession bits would mix
    // with these.
    const uint32_t refused = ChCliPackField(3, profession) | ChCliPackField(6, 1);
    LogLines log;
    UiChModelSetAppearance(view, refused);
    EXPECT_TRUE(log.Has("UiChModelSetAppearance"));
    EXPECT_EQ(view->appearance, refused);
    EXPECT_EQ(view->composite, nullptr);
    EXPECT_EQ(view->model, nullptr);
    EXPECT_EQ(view->drawList.Count(), 0u);
    CpsCompositeInfo info;
    EXPECT_EQ(CpsGetCompositeInfo(nullptr, &info), 0u);  // no default player left behind
    EXPECT_EQ(CpsApiKitLiveCount(), 0u);

    g_uiChmSetItems.clear();
    // Without a composite these calls log a line and do nothing; none may reach the recorder.
    UiChModelSetItem(view, CPS_API_KIT_ITEM, 0, 0);
    UiChModelResetItems(view);
    UiChModelSetDefaultItems(view, 1, ConstGetDefaultDyeId(0));
    UiChModelAttach(view, kUiChmAttachFile);
    EXPECT_TRUE(g_uiChmSetItems.empty());
    EXPECT_EQ(view->attached, nullptr);
    for (const char* call : {"UiChModelSetItem", "UiChModelResetItems", "UiChModelSetDefaultItems"})
      EXPECT_TRUE(log.Has(std::string(call) + ": the view has no composite")) << call;
    ModelDrawList out(64);
    UiChModelUpdate(view, 0.1f, &out);
    EXPECT_EQ(out.Count(), 0u);
    // Starts at 1 so that the 0 below must have been written by the call.
    float pair[2] = {1, 1};
    UiChModelMeasure(view, pair, nullptr);
    EXPECT_EQ(pair[0], 0.0f);

    // A buildable appearance later gives the view its model again.
    UiChModelSetAppearance(view, CpsApiKitAppearance());
    EXPECT_NE(view->model, nullptr);
    // The view stayed the default owner while it was empty, so its new composite becomes the
    // default player again.
    ASSERT_EQ(CpsGetCompositeInfo(nullptr, &info), 1u);
    EXPECT_EQ(info.appearance, CpsApiKitAppearance());
    // Gives up the model and composite but not the view itself, which TearDown still releases. The
    // next round's count of 0 live composites depends on this.
    UiChModelRelease(view);
  }
}

// ---- Attached models ---------------------------------------------------------------------------------

TEST_F(UiChModelTest, AttachedModelIsLinkedAtItsKeyUntilRelease) {
  UiChModel* view = View();
  UiChModelAttach(view, CPS_KIT_MISSING_FILE);  // not loaded: dropped
  EXPECT_EQ(view->attached, nullptr);
  UiChModelAttach(view, kUiChmAttachFile);
  ASSERT_NE(view->attached, nullptr);
  ModelInstance* attached = ModelFromHandle(view->attached);
  EXPECT_EQ(attached->linkParent, ModelFromHandle(view->model));
  EXPECT_XQ_ASSERT(UiChModelAttach(view, kUiChmAttachFile), "attached already");
  // The extra reference lets the cube be looked at after the view has let it go.
  attached->AddRef();
  UiChModelRelease(view);
  EXPECT_EQ(attached->linkParent, nullptr);
  EXPECT_EQ(view->attached, nullptr);
  EXPECT_EQ(view->model, nullptr);
  EXPECT_EQ(view->composite, nullptr);
  attached->Release();
}

// A change needing a new composite moves the attachment to the new model; an
// appearance that empties the view keeps it, unlinked, for the next model.
TEST_F(UiChModelTest, TheAttachedModelMovesToEachNewModel) {
  UiChModel* view = View();
  UiChModelAttach(view, kUiChmAttachFile);
  ASSERT_NE(view->attached, nullptr);
  const HModel attachedHandle = view->attached;
  ModelInstance* attached = ModelFromHandle(attachedHandle);
  ModelInstance* old = ModelFromHandle(view->model);
  old->AddRef();  // alive still: the attachment must not stay on it

  UiChModelSetAppearance(view, UiChmSex(1));
  ASSERT_NE(view->model, nullptr);
  ASSERT_NE(ModelFromHandle(view->model), old);
  EXPECT_EQ(attached->linkParent, ModelFromHandle(view->model));
  old->Release();

  UiChModelSetAppearance(view, ChCliPackField(3, 0) | ChCliPackField(6, 1));  // refused: no model
  EXPECT_EQ(view->model, nullptr);
  // The view keeps the same handle while it has no model; just the link to the old parent is gone.
  EXPECT_EQ(view->attached, attachedHandle);
  EXPECT_EQ(attached->linkParent, nullptr);
  UiChModelSetAppearance(view, CpsApiKitAppearance());
  ASSERT_NE(view->model, nullptr);
  EXPECT_EQ(attached->linkParent, ModelFromHandle(view->model));
  Drawn(view);
}

TEST_F(UiChModelTest, SlotPointsAndScale) {
  // Made without View(), so it has no composite and is not in the fixture's list; the test
  // releases it itself.
  UiChModel* view = UiChModelInit();
  Array<Vec3> points(4);
  UiChModelGetSlotPoints(view, CONTENT_COMPOSITE_HAND_KEY, &points, nullptr);
  EXPECT_EQ(points.Count(), 0u);
  EXPECT_EQ(UiChModelGetScale(view), 1.0f);
  view->Release();

  // Field 5 is the height step that goes into the scale, here 7, the top of the range that the
  // framing test uses.
  view = View(CpsApiKitAppearance() | ChCliPackField(5, 7));
  Drawn(view);
  UiChModelGetSlotPoints(view, CONTENT_COMPOSITE_HAND_KEY, &points, nullptr);
  EXPECT_EQ(points.Count(), 1u);
  EXPECT_NEAR(UiChModelGetScale(view), CpsPlayerScale(1, 0, 7), 1e-6f);
}

// ---- Vertical framing ---------------------------------------------------------------------------------

TEST_F(UiChModelTest, MeasureScalesTheExtentToTheTallestAndShortest) {
  // Filled with 5 so that each 0 checked below must have been written by the call.
  float pair[2] = {5, 5}, extent = 5;
  UiChModel* empty = UiChModelInit();
  UiChModelMeasure(empty, pair, &extent);
  EXPECT_EQ(pair[0], 0.0f);
  EXPECT_EQ(pair[1], 0.0f);
  EXPECT_EQ(extent, 0.0f);
  empty->Release();

  // Step 3 is neither end of the range, so both results differ from the current size.
  const uint32_t appearance = CpsApiKitAppearance() | ChCliPackField(5, 3);
  UiChModel* view = View(appearance);
  pair[0] = pair[1] = 5;
  UiChModelMeasure(view, pair, nullptr);  // nothing drawn yet
  EXPECT_EQ(pair[0], 0.0f);
  EXPECT_EQ(pair[1], 0.0f);

  Drawn(view);
  const float point[2] = {0, 0};
  float reach = 0, range[2] = {0, 0};
  GrBoundModelsRange(view->drawList.Count(), view->drawList.Data(), point, &reach, range);
  const float e = range[1] - range[0];
  ASSERT_GT(e, 0.0f);
  const float s = ModelGetScale(view->model);
  UiChModelMeasure(view, pair, &extent);
  EXPECT_FLOAT_EQ(extent, e);
  // Dividing by the current scale gives the unscaled height, which is then scaled for step -8, the
  // shortest, and for 7, the tallest. With an extent of 90 at scale 0.9, a scale of 1.1 would give
  // 110.
  EXPECT_NEAR(pair[0], e / s * CpsPlayerScale(1, 0, -8), 1e-4f);
  EXPECT_NEAR(pair[1], e / s * CpsPlayerScale(1, 0, 7), 1e-4f);
  EXPECT_GT(pair[1], pair[0]);
  // The stored appearance is the composite's again.
  CpsCompositeInfo info;
  ASSERT_EQ(CpsGetCompositeInfo(view->composite, &info), 1u);
  EXPECT_EQ(info.appearance, appearance);
  EXPECT_FLOAT_EQ(ModelGetScale(view->model), s);
}

// ---- References and the default player -------------------------------------------------------------------

TEST_F(UiChModelTest, TheLastReleaseDestroysTheViewAndGivesUpTheDefaultPlayer) {
  UiChModel* view = View();
  // The last release below destroys the view, so TearDown must not read it.
  Forget(view);
  UiChModelMakeDefault(view);
  view->AddRef();
  // The view has two references here, and destroying it directly is refused while it has any.
  EXPECT_XQ_ASSERT(UiChModelDestroy(view), "still referenced");
  view->Release();
  // The first release just lowers the count: the composite and the default ownership stay until
  // the second.
  EXPECT_EQ(CpsApiKitLiveCount(), 1u);
  EXPECT_EQ(UiChModelDefaultOwner(), view);
  view->Release();
  EXPECT_EQ(UiChModelDefaultOwner(), nullptr);
  CpsCompositeInfo info;
  EXPECT_EQ(CpsGetCompositeInfo(nullptr, &info), 0u);
  EXPECT_EQ(CpsApiKitLiveCount(), 0u);
}

}  // namespace
