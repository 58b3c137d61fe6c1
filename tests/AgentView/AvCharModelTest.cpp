#include "Client/Character/ChCliApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Base/rtl/RgbApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/CpsApi.h"
#include "AgentView/CpsBaseInternal.h"
#include "AgentView/CpsPlayerInternal.h"
#include "support/agentview/CpsKit.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentItemPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

uint32_t AvCharModelLive() {
  uint32_t n = 0;
  for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c)) ++n;
  return n;
}

class AvCharModelTest : public CpsKit {
 protected:
  void SetUp() override {
    CpsKit::SetUp();
    GrTextureSetUnpackBudget(0);
    PutCatalogue(ContentCompositeCatalogueForProfession(1));
    ASSERT_EQ(CpsLoadData(), 1);
  }
  void TearDown() override {
    AvManagerShutdown();
    CpsShutdown();
    CpsKit::TearDown();
  }
};

// The view's model is its composite's; the composite goes with the view.
TEST_F(AvCharModelTest, APlayerCharactersModelIsItsCompositesAndGoesWithTheView) {
  Agent(50, Flat().x, Flat().y);
  auto* v = new AvCharView(50, 0, 1, 7);
  ASSERT_TRUE(AvManagerAdd(v));
  v->charEntry = CH_CLI_ID_PLAYER | 1;
  AvCharBuildModel(v, ChCliPackField(3, 1));  // profession 1
  ASSERT_NE(v->composite, nullptr);
  ASSERT_NE(v->model, nullptr);
  HModel fromComposite = CpsGetModel(v->composite);
  EXPECT_EQ(HandleGetObject(fromComposite, MODEL_HANDLE_KEY), HandleGetObject(v->model, MODEL_HANDLE_KEY));
  HandleClose(fromComposite);
  EXPECT_EQ(AvCharModelLive(), 1u);
  AvManagerRemove(v);
  AvManagerUpdate(0);  // the deferred model release
  EXPECT_EQ(AvCharModelLive(), 0u);
}

// A player's entry the client does not hold reads as appearance 0, whose
// profession the composite's tables do not know.
TEST_F(AvCharModelTest, APlayerWithoutAKnownProfessionHasNoModel) {
  Agent(51, Flat().x, Flat().y);
  AvCharView v(51, CH_CLI_ID_PLAYER | 2, 1, 8);
  EXPECT_EQ(v.composite, nullptr);
  EXPECT_EQ(v.model, nullptr);
  EXPECT_EQ(log.Count("no model"), 1u);
  AvCharView none(52, 0, 1, 0);
  EXPECT_EQ(none.composite, nullptr);
}

// The world's catalogue (the one `make run` serves) gives a player of every
// profession a model of its own parts: none is missing and none substituted.
class AvCharWorldModelTest : public CpsKit {
 protected:
  void SetUp() override {
    CpsKit::SetUp();
    GrTextureSetUnpackBudget(0);
    PutCatalogue(ContentCompositeCatalogueForWorld());
    ASSERT_EQ(CpsLoadData(), 1);
  }
  void TearDown() override {
    AvManagerShutdown();
    CpsShutdown();
    CpsKit::TearDown();
  }
  // A player's view of `profession` on a new agent, its model built from
  // the appearance word with that profession.
  static AvCharView* PlayerView(uint32_t agent, uint32_t profession, uint32_t appearance = 0) {
    Agent(agent, Flat().x, Flat().y);
    auto* v = new AvCharView(agent, 0, 1, 7);
    EXPECT_TRUE(AvManagerAdd(v));
    v->charEntry = CH_CLI_ID_PLAYER | profession;
    AvCharBuildModel(v, appearance | ChCliPackField(3, profession));
    return v;
  }
  // The composite's parts arrive and are painted over a few polls and frames.
  void Settle(CompositeBase* composite) {
    for (int i = 0; i < 8 && CpsIsPending(composite); ++i) {
      CpsPollComposites();
      GrDevicePresent(FrKit::device);
    }
    ASSERT_FALSE(CpsIsPending(composite));
  }
};

TEST_F(AvCharWorldModelTest, EveryProfessionIsBuiltFromItsOwnParts) {
  for (uint32_t profession : {1u, 5u, 10u}) {
    SCOPED_TRACE(profession);
    AvCharView* v = PlayerView(60 + profession, profession);
    EXPECT_NE(v->composite, nullptr);
    EXPECT_NE(v->model, nullptr);
    AvManagerRemove(v);
  }
  EXPECT_EQ(log.Count("Composite:"), 0u);
  EXPECT_EQ(log.Count("could not be opened"), 0u);
  EXPECT_EQ(log.Count("missing"), 0u);
}

// The person offers several faces and hair styles in every race block (the
// third campaign's too), for either sex, to a profession's lists and the
// shared ones alike; a player wearing a later look is built without a
// missing or substituted part.
TEST_F(AvCharWorldModelTest, EachRaceBlockOffersSeveralFacesAndHairStyles) {
  struct Case {
    uint32_t kind, race, profession;
  };
  const Case kCases[] = {{10, 0, 1}, {11, 0, 1}, {12, 1, 4}, {13, 1, 10}, {10, 1, 0}, {13, 0, 0}, {10, 2, 9}, {12, 2, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " race " << c.race << " profession " << c.profession);
    EXPECT_EQ(CpsGetFeatureCount(c.kind, c.race, c.profession), CONTENT_FIGURE_PERSON_LOOKS);
  }
  struct Look {
    uint32_t race, sex, face, hair;  // sex 0: a sex-1 player logs a missing part of its own
  };
  const Look kLooks[] = {{0, 0, 5, 3}, {1, 0, CONTENT_FIGURE_PERSON_LOOKS - 1, 1}, {2, 0, 2, 4}};
  uint32_t agent = 80;
  for (const Look& l : kLooks) {
    SCOPED_TRACE(testing::Message() << "race " << l.race << " face " << l.face << " hair " << l.hair);
    AvCharView* v = PlayerView(agent, 2, ChCliPackField(0, l.face) | ChCliPackField(2, l.hair) |
                                              ChCliPackField(4, l.race) | ChCliPackField(6, l.sex));
    EXPECT_NE(v->model, nullptr);
    AvManagerRemove(v);
    ++agent;
  }
  // A number past its block's looks may take another block's list: that is
  // logged, but no part is missing and nothing stands in for the player.
  EXPECT_EQ(log.Count("Missing"), 0u);
  EXPECT_EQ(log.Count("Substituting"), 0u);
  EXPECT_EQ(log.Count("missing"), 0u);
}

// The world's part pictures cover the boxes their rectangles are cut from:
// painting a player of any profession and either sex, low resolution or
// full, refuses no blit (a refused one leaves that rectangle unpainted).
TEST_F(AvCharWorldModelTest, EveryPartPictureCoversItsBoxes) {
  const float at[3] = {Flat().x, Flat().y, 0};
  for (uint32_t lowRes : {0u, 1u})
    for (uint32_t sex : {0u, 1u})
      for (uint32_t profession = 1; profession <= 10; ++profession) {
        SCOPED_TRACE(testing::Message() << "profession " << profession << " sex " << sex << " low res " << lowRes);
        const size_t refused = log.Count("ProcessBlt");
        HCompositePlayer player =
            CpsCreatePlayer(0, lowRes, ChCliPackField(3, profession) | ChCliPackField(6, sex), at, nullptr, nullptr);
        ASSERT_NE(player, nullptr);
        for (int i = 0; i < 8 && CpsPendingFirst(); ++i) {
          CpsPollComposites();
          GrDevicePresent(FrKit::device);
        }
        EXPECT_EQ(CpsPendingFirst(), nullptr);
        EXPECT_EQ(log.Count("ProcessBlt"), refused);
        HandleClose(player);
      }
}

// Every part of the world's player draws in the colour of a texture file the
// content has (the face in the looks' palette): a part naming a file it
// lacks draws black.
TEST_F(AvCharWorldModelTest, EveryPartDrawsInItsOwnColour) {
  AvCharView* v = PlayerView(61, 1);
  ASSERT_NE(v->model, nullptr);
  CompositeBase* composite = CpsLiveFirst();  // the one live composite
  ASSERT_NE(composite, nullptr);
  Settle(composite);
  ModelDrawList list(16);
  ModelUpdateForDraw(v->model, &list, 0.0f, 0);
  ASSERT_GT(list.Count(), 0u);
  for (HGrModel g : list) GrModelSetCamera(g);
  DrawFramesTwice(FrKit::device, list.Count(), list.Data(), 0xFF000000u);
  std::set<uint32_t> colours(std::begin(kContentCataloguePartColours), std::end(kContentCataloguePartColours));
  colours.insert(std::begin(kContentLookColours.swatch), std::end(kContentLookColours.swatch));
  uint32_t parts = 0;
  for (HGrModel g : list) {
    for (uint32_t p = 0; p < GrModelFromHandle(g)->partCount; ++p, ++parts) {
      SCOPED_TRACE(p);
      uint32_t w = 0, h = 0;
      const std::vector<uint32_t> texels = ModelTexels(g, &w, &h, p);
      ASSERT_FALSE(texels.empty());
      EXPECT_TRUE(colours.count(texels[0])) << std::hex << texels[0];
    }
  }
  EXPECT_GE(parts, 4u);  // head, body, legs and hands at least
  EXPECT_EQ(log.Count("not found"), 0u);
  AvManagerRemove(v);
}

// The world's starting armour on a player of an odd (steel) and an even
// (leather) profession, each piece a composite item at its item slot kind:
// the piece's model joins the player's parts in place of the part it
// covers (the helm the hair's, the coat the body, the legs and arms theirs)
// or beside the part it keeps (the boots keep the head beneath them), and
// draws in its set's colour.
TEST_F(AvCharWorldModelTest, StartingArmourIsWornInPlaceOfOrBesideItsPart) {
  constexpr uint32_t kHead = CONTENT_CATALOGUE_FILES + 1, kBody = kHead + 1, kLegs = kHead + 2, kArms = kHead + 3;
  struct Case {
    uint32_t piece, slot, gone;  // gone: the base part the piece replaces (0: none)
  } cases[] = {{0, 4, kHead}, {1, 2, kBody}, {2, 3, kLegs}, {3, 6, kArms}, {4, 5, 0}};
  uint32_t agent = 70;
  for (uint32_t profession : {1u, 2u}) {
    const uint32_t set = ContentCatalogueArmourSet(profession);
    for (const Case& c : cases) {
      SCOPED_TRACE("profession " + std::to_string(profession) + ", piece " + std::to_string(c.piece));
      AvCharView* v = PlayerView(++agent, profession);
      ASSERT_NE(v->model, nullptr);
      auto* player = dynamic_cast<CICompositePlayer*>(CpsLiveFirst());
      ASSERT_NE(player, nullptr);
      const auto settle = [&] { Settle(player); };
      const auto geometry = [&] {
        uint32_t files[CPS_GEOMETRY_FILES_MAX];
        std::multiset<uint32_t> list(files, files + CpsPlayerGeometryList(player, files));
        return list;
      };
      settle();
      std::multiset<uint32_t> expected = geometry();
      ASSERT_EQ(expected.count(kHead) > 0 && expected.count(kLegs) > 0, true);
      const uint32_t item = 600 + 10 * profession + c.piece;
      constexpr uint32_t kUndyed = 57400;  // the default dye word, as the starting armour comes
      Item(item, ContentCatalogueArmourId(profession, c.piece), 11, 0, kUndyed, CPS_ITEM_COMPOSITE);
      CpsSetSlotItem(v->composite, c.slot, item, 0);
      settle();
      if (c.gone) expected.erase(expected.find(c.gone));
      expected.insert(ContentCatalogueArmourModelOf(profession, 0, c.piece));
      EXPECT_EQ(geometry(), expected);
      EXPECT_GT(geometry().count(kHead), 0u) << "the head stays visible";

      // What the parts draw where the piece's swatch lies: its stripe of the
      // composite's armour texture for the piece, a solid colour elsewhere.
      const auto drawn = [&](uint32_t swatch) {
        ModelDrawList list(16);
        ModelUpdateForDraw(v->model, &list, 0.0f, 0);
        for (HGrModel g : list) GrModelSetCamera(g);
        DrawFramesTwice(FrKit::device, list.Count(), list.Data(), 0xFF000000u);
        const ContentVec2 uv = ContentCatalogueArmourSwatchAt(profession, 0, c.piece, swatch);
        std::vector<uint32_t> colours;
        for (HGrModel g : list) {
          for (uint32_t p = 0; p < GrModelFromHandle(g)->partCount; ++p) {
            uint32_t w = 0, h = 0;
            const std::vector<uint32_t> texels = ModelTexels(g, &w, &h, p);
            if (!texels.empty()) colours.push_back(texels[uint32_t(uv[1] * float(h)) * w + uint32_t(uv[0] * float(w))]);
          }
        }
        return colours;
      };
      // Near: the armour texture is block-compressed.
      const auto near = [](uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
          if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 8) return false;
        return true;
      };
      const auto count = [&](const std::vector<uint32_t>& colours, uint32_t argb) {
        return std::count_if(colours.begin(), colours.end(), [&](uint32_t t) { return near(t, argb); });
      };
      const ContentFigureColours& own = kContentArmourColours[set];
      EXPECT_EQ(count(drawn(0), own.swatch[0]), 1) << "the piece draws in its set's colour";
      // A dye tints the piece's own colour through its mask, not its trim.
      CpsSetSlotItem(v->composite, c.slot, item, 3);
      settle();
      EXPECT_EQ(count(drawn(0), own.swatch[0]), 0) << "dyed";
      EXPECT_EQ(count(drawn(1), own.swatch[1]), 1) << "the trim as it was";
      AvManagerRemove(v);
      AvManagerUpdate(0);
    }
  }
  EXPECT_EQ(log.Count("not found"), 0u);
  EXPECT_EQ(log.Count("Composite item"), 0u);
}

// What a swatch of the dye picker shows: the swatches' base colour turned by
// the dye's colour record, as the picker and the armour texture turn theirs.
uint32_t AvCharSwatchColour(uint32_t dye) {
  float v[5];
  ConstGetItemDyeColors(dye, CONST_ITEM_DYE_LIST, 0, v);
  ImgColorMatrix m;
  ImgColorMatrixIdentity(&m);
  if (v[0] != 0.0f || v[1] != 1.0f) ImgColorMatrixBrightnessContrast(&m, v[0], v[1]);
  if (v[2] != 0.0f || v[3] != 1.0f || v[4] != 1.0f) ImgColorMatrixHueSaturation(&m, v[2], v[3], v[4]);
  const float in[3] = {float(kContentDyeSwatchBase & 0xFF), float(kContentDyeSwatchBase >> 8 & 0xFF),
                       float(kContentDyeSwatchBase >> 16 & 0xFF)};  // blue, green, red: the matrix's rows
  uint32_t out = 0xFF000000u;
  for (int r = 0; r < 3; ++r) {
    const float c = m.m[4 * r] * in[0] + m.m[4 * r + 1] * in[1] + m.m[4 * r + 2] * in[2] + m.m[4 * r + 3];
    out |= uint32_t(std::clamp(c, 0.0f, 255.0f)) << (8 * r);
  }
  return out;
}

// Hue in turns (0-1), and how far apart two hues lie around the circle.
float AvCharHue(uint32_t argb) {
  float h = 0, s = 0, l = 0;
  RgbToHsl(&h, &s, float(argb >> 16 & 0xFF) / 255.0f, float(argb >> 8 & 0xFF) / 255.0f, float(argb & 0xFF) / 255.0f,
           &l);
  return h;
}
int AvCharChroma(uint32_t argb) {
  const int r = int(argb >> 16 & 0xFF), g = int(argb >> 8 & 0xFF), b = int(argb & 0xFF);
  return std::max({r, g, b}) - std::min({r, g, b});
}
float AvCharHueApart(float a, float b) {
  const float d = std::fabs(a - b);
  return std::min(d, 1.0f - d);
}

// A person who picks a swatch sees its colour on the piece: a dye turns the
// piece's colour by the same record as the swatch, so the piece comes out in
// the swatch's hue, on either set. (The steel set's blue-grey once turned the
// red swatch's record into navy and the blue one's into olive.)
TEST_F(AvCharWorldModelTest, ADyedPieceComesOutInItsSwatchsHue) {
  // The creation picker's eight dyes; the dye window's red (8) and blue (6) among them.
  const uint32_t dyes[] = {9, 2, 3, 4, 5, 6, 7, 8};
  constexpr uint32_t kChest = 1, kChestSlot = 2, kUndyed = 57400;
  uint32_t agent = 120;
  for (uint32_t profession : {1u, 2u}) {
    const uint32_t item = 700 + profession;
    Item(item, ContentCatalogueArmourId(profession, kChest), 11, 0, kUndyed, CPS_ITEM_COMPOSITE);
    for (uint32_t dye : dyes) {
      SCOPED_TRACE("profession " + std::to_string(profession) + ", dye " + std::to_string(dye));
      AvCharView* v = PlayerView(++agent, profession);
      ASSERT_NE(v->model, nullptr);
      auto* player = dynamic_cast<CICompositePlayer*>(CpsLiveFirst());
      ASSERT_NE(player, nullptr);
      // The piece's own colour: its first stripe in the composite's armour
      // texture, found undyed as the part drawing the set's colour there.
      const ContentVec2 uv = ContentCatalogueArmourSwatchAt(profession, 0, kChest, 0);
      const auto drawn = [&](uint32_t with) {
        CpsSetSlotItem(v->composite, kChestSlot, item, with);
        Settle(player);
        ModelDrawList list(16);
        ModelUpdateForDraw(v->model, &list, 0.0f, 0);
        for (HGrModel g : list) GrModelSetCamera(g);
        DrawFramesTwice(FrKit::device, list.Count(), list.Data(), 0xFF000000u);
        std::vector<uint32_t> colours;
        for (HGrModel g : list) {
          for (uint32_t p = 0; p < GrModelFromHandle(g)->partCount; ++p) {
            uint32_t w = 0, h = 0;
            const std::vector<uint32_t> texels = ModelTexels(g, &w, &h, p);
            colours.push_back(texels.empty() ? 0 : texels[uint32_t(uv[1] * float(h)) * w + uint32_t(uv[0] * float(w))]);
          }
        }
        return colours;
      };
      const uint32_t own = kContentArmourColours[ContentCatalogueArmourSet(profession)].swatch[0];
      const auto near = [](uint32_t a, uint32_t b) {  // the armour texture is block-compressed
        for (int shift = 0; shift < 24; shift += 8)
          if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 8) return false;
        return true;
      };
      const std::vector<uint32_t> undyed = drawn(0), dyed = drawn(dye);
      ASSERT_EQ(undyed.size(), dyed.size());
      const uint32_t swatch = AvCharSwatchColour(dye);
      bool seen = false;
      for (size_t k = 0; k < undyed.size(); ++k) {
        if (!near(undyed[k], own)) continue;
        seen = true;
        // A greyish swatch has no hue to speak of: the piece is greyish too.
        if (AvCharChroma(swatch) < 32)
          EXPECT_LT(AvCharChroma(dyed[k]), 32) << std::hex << "piece 0x" << dyed[k] << ", swatch 0x" << swatch;
        else
          EXPECT_LT(AvCharHueApart(AvCharHue(dyed[k]), AvCharHue(swatch)), 1.0f / 12)
              << std::hex << "piece 0x" << dyed[k] << ", swatch 0x" << swatch;
      }
      EXPECT_TRUE(seen) << "the piece draws in its set's colour undyed";
      AvManagerRemove(v);
      AvManagerUpdate(0);
    }
  }
}

}  // namespace

namespace {

class AvCharWorldGoldenTest : public AvCharWorldModelTest {
 protected:
  bool OnScreen() const override { return true; }
};

// The steel set worn whole, its coat and legs dyed: those two take the
// dye's colour over the set's steel and keep their brass trim, the helm,
// gloves and boots stay steel. XQ_UPDATE_GOLDEN=1 rewrites the picture.
TEST_F(AvCharWorldGoldenTest, TheStartingArmourWithItsCoatAndLegsDyed) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  constexpr uint32_t kSize = 128, kProfession = 1, kAgent = 90, kUndyed = 57400, kDye = 3;
  ScreenSize(kSize, kSize);
  AvCharView* v = PlayerView(kAgent, kProfession);
  ASSERT_NE(v->composite, nullptr);
  // The pieces' equipment slots (head, chest, legs, hands, feet).
  constexpr uint32_t kSlots[CONTENT_ITEM_ARMOUR_PIECES] = {4, 2, 3, 6, 5};
  for (uint32_t piece = 0; piece < CONTENT_ITEM_ARMOUR_PIECES; ++piece) {
    const uint32_t item = 700 + piece;
    Item(item, ContentCatalogueArmourId(kProfession, piece), 11, 0, kUndyed, CPS_ITEM_COMPOSITE);
    CpsSetSlotItem(v->composite, kSlots[piece], item, piece == 1 || piece == 2 ? kDye : 0);
  }
  ASSERT_NE(CpsLiveFirst(), nullptr);
  Settle(CpsLiveFirst());
  ModelPlaySequenceById(ModelFromHandle(v->model), 0, 0);
  // From before the figure (it faces +y), its middle in the middle; up is -z.
  const float* at = ModelFromHandle(v->model)->position;
  const Vec3 target{at[0], at[1], at[2] - 36};
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransIdentity(GR_STACK_VIEW);
  GrTransPerspective(GR_STACK_PROJECTION, GR_FOV_VERTICAL, 1, 1000, 1.0f);
  GrTransLookAt(GR_STACK_VIEW, Vec3{target.x + 90, target.y, target.z}, target, {0, 0, -1});
  ModelDrawList list(16);
  ModelUpdateForDraw(v->model, &list, 0.0f, 0);
  ASSERT_GT(list.Count(), 0u);
  for (HGrModel g : list) GrModelSetCamera(g);
  DrawFramesTwice(FrKit::device, list.Count(), list.Data(), 0xFF203040u);
  GrChain::ExpectGolden(FrKit::device, "tests/AgentView/data/AvCharArmourDyed.png");
  AvManagerRemove(v);
}

}  // namespace
