// The composites' entry points over the content catalogue: handles and the
// default player, the description, the poll, the catalogue's queries and
// manifests, interface pictures, and the mannequins.
#include "Client/Character/ChCliApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Game/AgentView/AvApi.h"
#include "Game/AgentView/AvInternal.h"
#include "Game/AgentView/CpsApi.h"
#include "Game/AgentView/CpsDataInternal.h"
#include "Game/AgentView/CpsTexInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/CpsKit.h"
#include "support/agentview/CpsTexKit.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentPartTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr float kCapPosition[3] = {0, 0, 0};
constexpr uint32_t kCapItem = CONTENT_CATALOGUE_ITEM;  // kind 14 of profession 1
constexpr uint32_t kCapPictureColour = 0xFF4080C0;
// Colour of the default picture, which the tests expect when a model file yields none. It differs
// from kCapPictureColour by at least 32 in red, green and blue, well past the tolerance of
// CapNear, so the two can't be confused.
constexpr uint32_t kCapDefaultColour = 0xFF20A020;
// Model files holding interface pictures: the picture alone, and with a mask.
constexpr uint32_t kCapPictureOnly = 0x3F1A0;
constexpr uint32_t kCapMasked = 0x3F1A1;
constexpr uint32_t kCapDyedFlags = 0x20000000;

uint32_t CapAppearance() { return ChCliPackField(3, 1); }  // profession 1, race 0, sex 0

// Counts composites on the live list, not handles, so a duplicated handle leaves the number
// unchanged and only a destroyed composite lowers it.
uint32_t CapLiveCount() {
  uint32_t n = 0;
  for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c)) ++n;
  return n;
}

// Compares two ARGB colours byte by byte, alpha included, with a tolerance of 12, because DXT3
// stores colours lossily. A byte of 0x40 against 0x4C differs by 12 and passes; against 0x4D it
// fails.
bool CapNear(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
    if (d > 12 || d < -12) return false;
  }
  return true;
}

// Fixture for tests that go through the public entry points. Players and composites are made as
// handles, and a test has to close every handle it takes, since the live counts it checks depend
// on that.
class CpsApiTest : public CpsKit {
 protected:
  // The catalogue must be in place before CpsLoadData reads it. A failed load is a fatal failure
  // in SetUp, so the test body is then skipped while TearDown still runs.
  void SetUp() override {
    CpsKit::SetUp();
    GrTextureSetUnpackBudget(0);  // pixel work at once
    // Players of profession 1 find their base parts in its own lists.
    PutCatalogue(CpsKitCatalogueForProfession(1));
    ASSERT_EQ(CpsLoadData(), 1);
  }
  // The composites shut down before the kit takes away what they were built on. The unpack budget
  // is set outside the fixture object and would carry over into later tests, so it is put back to
  // 1 here.
  void TearDown() override {
    CpsShutdown();
    CpsKit::TearDown();
    GrTextureSetUnpackBudget(1);
    GrTex2dBudgetResetHook(0);
  }
  // Makes a player of the default appearance at the origin. When a test passes `model`, it
  // receives a handle of its own and must close it as well as the player's.
  HCompositePlayer Player(HModel* model = nullptr) {
    return CpsCreatePlayer(0, 0, CapAppearance(), kCapPosition, model, nullptr);
  }
  // DXT3 pictures; masks of full alpha on the left half, or none at all.
  void PutPictures() {
    const auto solid = [](uint32_t argb) {
      return ContentPartTexture(PIXEL_DXT3, 64, 64, 1, [argb](uint32_t, uint32_t, uint32_t) { return argb; });
    };
    const ContentBytes halfMask =
        ContentPartTexture(PIXEL_DXT3, 64, 64, 1, [](uint32_t x, uint32_t, uint32_t) { return x < 32 ? 0xFFFFFFFFu : 0u; });
    // The default picture and mask go in under fixed file ids. Models without a usable picture are
    // expected to show the colour of file 54560.
    archive.Add(54560, 0, solid(kCapDefaultColour));
    archive.Add(54561, 0, halfMask);
    // Both model files get the same picture, but kCapMasked alone gets a mask. That difference
    // lets the tests show that a dye needs a mask to have an effect.
    for (uint32_t file : {kCapPictureOnly, kCapMasked})
      archive.Add(file, MDL_STREAM_IMPOSTOR_IMAGE, solid(kCapPictureColour));
    archive.Add(kCapMasked, MDL_STREAM_SECOND_PICTURE, halfMask);
  }
  static std::vector<uint32_t> Read(HGrTexture t, uint32_t* width = nullptr, uint32_t* height = nullptr) {
    // The queued texture work has to run before the texels are read. The handle stays with the
    // caller.
    CpsKitRunTextureQueue(t);
    return Texels(t, width, height);
  }
  // The texel at (0, 0) of a texture, which the call gives up.
  static uint32_t TakeTexel(HGrTexture t, uint32_t* width = nullptr) {
    // The texels are copied out before the handle is closed. An empty read gives 0, which matches
    // none of the colours the tests expect.
    const std::vector<uint32_t> texels = Read(t, width);
    HandleClose(t);
    return texels.empty() ? 0 : texels[0];
  }
};

// ---- Handles and the default player -----------------------------------------------------------

TEST_F(CpsApiTest, EachCreateGivesOneHandleOfItsTypeAndTheLastCloseDestroys) {
  HModel model = nullptr;
  float scale = 0;
  HCompositePlayer p = Player(&model);
  HComposite c = CpsCreateComposite(CPS_KIT_BODY_FILE, 0, kCapPosition, nullptr, &scale);
  // Both handles have the same C++ pointer type, as the braced list in the loop below requires, so
  // the compiler can't tell them apart. The type name carried by the handle is what separates a
  // player from a plain composite at run time.
  EXPECT_STREQ(p->typeName, "HCompositePlayer");
  EXPECT_STREQ(c->typeName, "HComposite");
  EXPECT_EQ(scale, 1.0f);
  ASSERT_NE(model, nullptr);
  // The model handle is a separate reference: closing it leaves both composites alive.
  HandleClose(model);
  EXPECT_EQ(CapLiveCount(), 2u);

  // The base's entries take either type; a player's refuse a plain composite.
  for (HandleRec* h : {p, c}) {
    HModel m = CpsGetModel(h);
    EXPECT_NE(m, nullptr);
    HandleClose(m);
    EXPECT_EQ(CpsGetSlotItem(h, 0), 0u);
  }
  EXPECT_XQ_ASSERT(CpsSetPartMasks(c, 0, 0, 0, 0), "not a player composite");
  EXPECT_XQ_ASSERT(CpsClearEmblem(nullptr), "handle missing");
  EXPECT_XQ_ASSERT(CpsGetModel(nullptr), "handle missing");
  // A texture handle is valid but names no composite, so it checks the refusal by type rather than
  // by null.
  HGrTexture other = GrBuildSolidTexture(0xFFFFFFFF);
  EXPECT_XQ_ASSERT(CpsGetModel(other), "");
  HandleClose(other);

  // Two handles now name one composite. Closing the first leaves the count at 2, and closing the
  // second destroys the player and brings it to 1.
  HCompositePlayer second = HandleDuplicate(p);
  HandleClose(p);
  EXPECT_EQ(CapLiveCount(), 2u);
  HandleClose(second);
  EXPECT_EQ(CapLiveCount(), 1u);
  HandleClose(c);
  EXPECT_EQ(CapLiveCount(), 0u);
}

TEST_F(CpsApiTest, TheDefaultPlayerHoldsItsOwnReference) {
  HCompositePlayer p = Player();
  CpsSetDefaultPlayer(p);
  CpsSetDefaultPlayer(p);  // with itself: the new reference comes first
  // From here the reference held as default player is the one that keeps the composite alive.
  // Passing null to CpsGetCompositeInfo then selects that player.
  HandleClose(p);
  EXPECT_EQ(CapLiveCount(), 1u);
  CpsCompositeInfo info;
  EXPECT_EQ(CpsGetCompositeInfo(nullptr, &info), 1u);
  EXPECT_EQ(info.appearance, CapAppearance());
  EXPECT_NE(CpsDefaultPlayerGeometry(kCapItem), 0u);

  // The poll paints the pending player and so fills the part texture cache, which gives
  // CpsReleaseAll something to empty. Without it the zero counts below would prove nothing.
  CpsPollComposites();
  EXPECT_GT(CpsPartTextureCache().Count(), 0u);
  CpsReleaseAll();
  EXPECT_EQ(CapLiveCount(), 0u);
  EXPECT_EQ(CpsPartTextureCache().Count(), 0u);
  EXPECT_EQ(CpsMonsterTextureCache().Count(), 0u);
  EXPECT_EQ(CpsGetCompositeInfo(nullptr, &info), 0u);
}

TEST_F(CpsApiTest, TheDescriptionWithoutAPlayerIsZeros) {
  CpsCompositeInfo info;
  // Filling the structure with 0xAB first makes any field the call fails to clear show up, for
  // instance as 0xABABABAB in a 32-bit field.
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(CpsGetCompositeInfo(nullptr, &info), 0u);
  const CpsCompositeInfo zero{};
  EXPECT_EQ(std::memcmp(&info, &zero, sizeof info), 0);
  EXPECT_XQ_ASSERT(CpsGetCompositeInfo(nullptr, nullptr), "no description");
  EXPECT_XQ_ASSERT(CpsUpdateAppearance(nullptr, CapAppearance(), nullptr), "no player");

  // A worn composite item with a dye of its own, through the handle.
  HCompositePlayer p = Player();
  Item(900, kCapItem, 0, 7, 0x1234, CPS_ITEM_COMPOSITE | CPS_ITEM_CUSTOM_DYE);
  CpsSetSlotItem(p, 4, 900, 0x1234);
  // Filled again, so that ids[1] reading 0 shows that entries past `count` are cleared too, not
  // just left as they were.
  std::memset(&info, 0xAB, sizeof info);
  EXPECT_EQ(CpsGetCompositeInfo(p, &info), 1u);
  EXPECT_EQ(info.count, 1u);
  EXPECT_EQ(info.ids[0], kCapItem);
  EXPECT_EQ(info.dyes[0], 0x1234u);
  EXPECT_EQ(info.colours[0], 7u);
  EXPECT_EQ(info.ids[1], 0u);
  HandleClose(p);
}

// ---- The poll ------------------------------------------------------------------------------------

// Stays pending for `rounds` polls; can take itself off the list from its update.
class CapPollComposite : public CpsTestComposite {
 public:
  // Answers 1 when the composite is finished. With `rounds` 1 the first visit gives 1 > 1, so it
  // stays pending, and the second gives 2 > 1 and ends it; with `rounds` 0 the first visit is
  // enough.
  uint32_t Update() override {
    ++visits;
    // Unlinking here changes the list while the poll is walking it. The poll must not rely on this
    // node's link after the update returns.
    if (unlinkSelf) ListLinkUnlink(&lists.pending);
    return visits > rounds;
  }
  uint32_t rounds = 0;
  uint32_t visits = 0;
  bool unlinkSelf = false;
};

TEST_F(CpsApiTest, OnePollRunsEveryPendingComposite) {
  std::vector<HCompositePlayer> players;
  // Creating a player marks it pending, so eight are waiting without any further call, and a
  // single poll has to finish them all.
  for (int i = 0; i < 8; ++i) players.push_back(Player());
  EXPECT_NE(CpsPendingFirst(), nullptr);
  CpsPollComposites();
  EXPECT_EQ(CpsPendingFirst(), nullptr);
  for (HCompositePlayer p : players) HandleClose(p);

  CapPollComposite a, b, c;
  a.unlinkSelf = true;
  b.rounds = 1;
  // The three composites live on the stack and are marked by hand. The poll visits `a`, which
  // leaves the list itself, `b`, which needs a second round, and `c`, which finishes at once.
  for (CapPollComposite* x : {&a, &b, &c}) CpsMarkPending(x);
  CpsPollComposites();
  EXPECT_EQ(a.visits, 1u);
  EXPECT_EQ(c.visits, 1u);  // reached after a took itself off the list
  EXPECT_TRUE(CpsIsPending(&b));
  EXPECT_FALSE(CpsIsPending(&c));
  CpsPollComposites();
  EXPECT_EQ(b.visits, 2u);
  // The sum is still 2 after the second poll, so neither finished composite was visited again.
  EXPECT_EQ(a.visits + c.visits, 2u);
  EXPECT_EQ(CpsPendingFirst(), nullptr);
}

// ---- Catalogue and manifests -------------------------------------------------------------------------

TEST_F(CpsApiTest, CatalogueQueries) {
  struct Case {
    uint32_t id, kind, item;
  } cases[] = {
      {0, 20, 0},                          {CONTENT_CATALOGUE_RECORDS, 20, 0}, {0xFFFF, 20, 0},
      {CONTENT_CATALOGUE_FIRST_ID, 1, 0},  {kCapItem, 14, 1},                  {kCapItem + 5, 19, 1},
  };
  // Kind 20 is the answer for an id without a record: 0, the first id past the end, and 0xFFFF.
  // The two item rows are the ends of the item kinds, 14 and 19.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    EXPECT_EQ(CpsGetKind(k.id), k.kind);
    EXPECT_EQ(CpsIsItem(k.id), k.item);
  }
  EXPECT_EQ(CpsMatchesKind(kCapItem, 1, 14), 1u);
  EXPECT_EQ(CpsMatchesKind(kCapItem, 0, 14), 0u);
  EXPECT_EQ(CpsMatchesKind(kCapItem, 1, 15), 0u);
  // CpsGetKind answers 20 for id 0, yet asking whether id 0 matches kind 20 must still fail,
  // because there is no record to match.
  EXPECT_EQ(CpsMatchesKind(0, 0, 20), 0u);
  uint32_t count = 0;
  const uint16_t* list = CpsGetPartList(14, 0, 1, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(list[0], kCapItem);
}

TEST_F(CpsApiTest, ManifestsCollectTheRecordsFiles) {
  const CompositeRecord* item = CpsDataGetRecord(kCapItem);
  const CompositeRecord* dev = CpsDataGetRecord(CONTENT_CATALOGUE_DEV_ITEM);
  // The table below reads fields through `item`, so a missing record has to stop the test here.
  ASSERT_TRUE(item && dev);
  const auto has = [](const Array<uint32_t>& a, uint32_t v) { return std::find(a.begin(), a.end(), v) != a.end(); };

  struct Case {
    const char* name;
    uint32_t count;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> expected;
  } cases[] = {
      {"none", 0, {}, {}},
      {"development only", 1, {CONTENT_CATALOGUE_DEV_ITEM}, {}},
      {"item, fields in order",
       1,
       {kCapItem},
       {item->fields[0], item->fields[1], item->fields[2], item->fields[5], item->fields[6], item->fields[7],
        item->fields[10]}},
      {"unknown", 1, {CONTENT_CATALOGUE_RECORDS}, {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Array<uint32_t> files;
    // A null id array is accepted when the count is 0; with a count of 1 it asserts, as checked
    // further down.
    CpsCollectManifest(k.count, k.count ? k.ids.data() : nullptr, &files);
    EXPECT_EQ(std::vector<uint32_t>(files.begin(), files.end()), k.expected);
  }
  // Development-only and unknown ids are dropped without this line, which is kept for parts that
  // exist but are not items.
  EXPECT_FALSE(log.Has("Non-item composite"));

  // A part that is no item is logged and still collected.
  Array<uint32_t> files;
  const uint32_t skeleton = CONTENT_CATALOGUE_FIRST_ID;
  CpsCollectManifest(1, &skeleton, &files);
  EXPECT_TRUE(log.Has("Non-item composite " + std::to_string(skeleton) + " requested for manifest"));
  EXPECT_EQ(std::vector<uint32_t>(files.begin(), files.end()), std::vector<uint32_t>{CONTENT_CATALOGUE_FILES});
  EXPECT_XQ_ASSERT(CpsCollectManifest(1, nullptr, &files), "manifest");

  // Every record: textures as their low-resolution files, geometry and models as they are.
  Array<uint32_t> all;
  CpsAddAllComposites(&all);
  // CpsCollectManifest listed these four texture fields as they stand. CpsAddAllComposites lists
  // file + 1 in their place and leaves out the development item.
  for (uint32_t f : {1u, 2u, 6u, 7u}) {
    EXPECT_TRUE(has(all, item->fields[f] + 1)) << f;
    EXPECT_FALSE(has(all, item->fields[f])) << f;
    EXPECT_FALSE(has(all, dev->fields[f] + 1)) << f;
  }
  for (uint32_t f : {0u, 5u, 10u}) EXPECT_TRUE(has(all, item->fields[f])) << f;
}

// ---- Interface pictures -------------------------------------------------------------------------

TEST_F(CpsApiTest, InterfacePicturesAndTheirStandIns) {
  PutPictures();
  uint32_t width = 0;
  // A composite without geometry: a white square, the composite named.
  EXPECT_EQ(TakeTexel(CpsLoadUiTextureFlags(CONTENT_CATALOGUE_RECORDS, 4), &width), 0xFFFFFFFFu);
  EXPECT_EQ(width, 4u);
  EXPECT_TRUE(log.Has("LoadUiTexture(): Composite " + std::to_string(CONTENT_CATALOGUE_RECORDS) +
                      " does not have geometry."));
  EXPECT_XQ_ASSERT(CpsLoadUiTextureFlags(0, 4), "composite 0");
  EXPECT_XQ_ASSERT(CpsLoadUiTexturePortrait(0), "composite 0");

  struct Case {
    const char* name;
    uint32_t file, dye;
    uint32_t colour;  // of the texel at (0, 0)
    bool missing;     // the stand-in's line
  } cases[] = {
      {"no picture", CPS_KIT_BODY_FILE, 0, kCapDefaultColour, true},
      {"picture without mask", kCapPictureOnly, 3, kCapPictureColour, false},
      {"default dye", kCapMasked, 0, kCapPictureColour, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // Cleared per row, so that the check for the missing-picture line sees this row's load alone.
    log.Clear();
    const uint32_t texel = TakeTexel(CpsLoadUiTextureDyed(k.file, 0, k.dye, 0));
    EXPECT_TRUE(CapNear(texel, k.colour)) << std::hex << texel;
    char line[96];
    std::snprintf(line, sizeof line, "LoadUiTexture(): Model (fileId = 0x%x) missing ui texture.", k.file);
    EXPECT_EQ(log.Has(line), k.missing);
  }

  // A dye: a 64 x 64 DXT3 texture, the dye's colour where the mask lets it
  // through, the picture's elsewhere.
  HGrTexture dyed = CpsLoadUiTextureDyed(kCapMasked, 0, 3, 0);
  const std::vector<uint32_t> texels = Read(dyed, &width);
  HandleClose(dyed);
  ASSERT_EQ(width, 64u);
  // Texel 0 lies in the left half, where the mask is opaque, and texel 63 ends the same row in the
  // right half, where it is clear.
  EXPECT_FALSE(CapNear(texels[0], kCapPictureColour)) << std::hex << texels[0];
  EXPECT_TRUE(CapNear(texels[63], kCapPictureColour)) << std::hex << texels[63];
  // Index 64 * 63 + 31 = 4063 is the last row's last masked column. Its equality with texel 0
  // shows the dye is even over the whole masked half.
  EXPECT_EQ(texels[0], texels[64 * 63 + 31]);

  // A file that yields a mask without its picture (the model library's reader
  // stood in for) takes the defaults; both reads ask for flags 0x70.
  struct Read {
    uint32_t pictureFlags, maskFlags;
  };
  // Static, so that the loader lambda can reach it without a capture. It outlives the test, so it
  // is cleared before use in case the test runs again in the same process.
  static std::vector<Read> reads;
  reads.clear();
  CpsTestSetUiImageLoader([](const wchar*, HGrTexture* picture, uint32_t pictureFlags, HGrTexture* mask,
                             uint32_t maskFlags) {
    reads.push_back({pictureFlags, maskFlags});
    *picture = nullptr;
    *mask = GrBuildSolidTexture(0xFFFFFFFF);
  });
  log.Clear();
  // This file does have a picture in the archive. The default colour appears because the replaced
  // loader returned a null picture.
  EXPECT_TRUE(CapNear(TakeTexel(CpsLoadUiTextureFlags(kCapPictureOnly, 0)), kCapDefaultColour));
  // The real reader must be back before the item picture below is loaded.
  CpsTestSetUiImageLoader(nullptr);
  EXPECT_TRUE(log.Has("LoadUiTexture(): Model (fileId = 0x3f1a0) missing ui texture."));
  ASSERT_EQ(reads.size(), 1u);
  EXPECT_EQ(reads[0].pictureFlags, 0x70u);
  EXPECT_EQ(reads[0].maskFlags, 0x70u);

  // An item's picture comes from its data.
  Item(901, kCapPictureOnly, 0);
  EXPECT_TRUE(CapNear(TakeTexel(CpsLoadItemUiTexture(901)), kCapPictureColour));
  EXPECT_XQ_ASSERT(CpsLoadItemUiTexture(0), "item 0");
}

// ---- Mannequins -----------------------------------------------------------------------------------

struct CapDownload {
  std::vector<uint32_t> ids;
  uint32_t flags;
};
// Holds the recorded requests outside the scope object, because the hook lambda captures nothing
// and has no object to write to.
std::vector<CapDownload>& CapDownloads() {
  static std::vector<CapDownload> requests;
  return requests;
}

// The world services with file requests recorded.
class CapDownloadScope {
 public:
  // Starts from a copy of the current service table, so everything but the file request keeps
  // working. The copy is a member and lives until the destructor has installed the earlier table
  // again.
  CapDownloadScope() : table_(WorldSvcGet()) {
    CapDownloads().clear();
    table_.DnRequestFiles = [](uint32_t count, const uint32_t* ids, uint32_t flags) {
      // The ids are copied because the array belongs to the caller and need not outlast the call.
      CapDownloads().push_back({std::vector<uint32_t>(ids, ids + count), flags});
    };
    saved_ = WorldSvcInstall(&table_);
  }
  ~CapDownloadScope() { WorldSvcInstall(saved_); }

 private:
  WorldSvc table_;
  const WorldSvc* saved_;
};

TEST_F(CpsApiTest, AMannequinIsDressedPlacedAndDrawnNearThePoint) {
  CapDownloadScope downloads;
  const float place[3] = {100, 200, -50};
  AvMannequinPlace(3, place, 0, 1);
  // The table grows to reach the index: placing number 3 makes entries 0 to 3.
  EXPECT_EQ(AvMannequinTestTableSize(), 4u);
  const uint32_t ids[2] = {kCapItem, kCapItem + 1};
  const uint32_t dyes[2] = {5, 6}, colours[2] = {0, 9};
  AvMannequinSet(3, CapAppearance(), 2, ids, dyes, colours);
  // This pointer is used through the rest of the test. The later calls stay at index 3 or release
  // indices past the end, so the table has no need to grow.
  const MannequinRec* m = AvMannequinTestEntry(3);
  ASSERT_TRUE(m && m->composite && m->model);
  const ModelInstance* model = ModelFromHandle(m->model);
  EXPECT_EQ(std::vector<float>(model->position, model->position + 3), std::vector<float>(place, place + 3));
  EXPECT_NEAR(model->forward[0], 0, 1e-6f);
  EXPECT_NEAR(model->forward[1], 1, 1e-6f);
  EXPECT_FLOAT_EQ(ModelGetScale(m->model), 2.5f);
  ASSERT_EQ(CapDownloads().size(), 1u);
  EXPECT_EQ(CapDownloads()[0].flags, 16u);
  Array<uint32_t> files;
  CpsCollectManifest(2, ids, &files);
  EXPECT_EQ(CapDownloads()[0].ids, std::vector<uint32_t>(files.begin(), files.end()));

  // Set again: a new composite, the first one gone.
  HandleRec* first = m->composite;
  AvMannequinSet(3, CapAppearance(), 0, nullptr, nullptr, nullptr);
  EXPECT_NE(m->composite, first);
  EXPECT_EQ(CapLiveCount(), 1u);

  // A new place moves nothing until the next set.
  const float moved[3] = {900, 200, -50};
  AvMannequinPlace(3, moved, 1, 0);
  EXPECT_EQ(ModelFromHandle(m->model)->position[0], place[0]);
  AvMannequinSet(3, CapAppearance(), 0, nullptr, nullptr, nullptr);
  EXPECT_EQ(ModelFromHandle(m->model)->position[0], moved[0]);

  // Drawn within 5,000 units of the point only.
  for (const auto& [distance, drawn] : {std::pair{4999.0f, true}, std::pair{5001.0f, false}}) {
    // The offset runs along x alone, so the distance to the mannequin is exactly 4,999 or 5,001
    // units.
    ModelDrawList list(16);
    AvMannequinCollect(Vec3{moved[0] + distance, moved[1], moved[2]}, &list);
    EXPECT_EQ(list.Count() > 0, drawn) << distance;
  }

  // Released: back to placed; the table keeps it.
  AvMannequinRelease(3);
  AvMannequinRelease(40);  // never used
  AvMannequinRelease(500);
  EXPECT_EQ(m->composite, nullptr);
  EXPECT_EQ(m->model, nullptr);
  EXPECT_EQ(m->position[0], moved[0]);
  EXPECT_EQ(CapLiveCount(), 0u);
}

TEST_F(CpsApiTest, TheServersMannequinIndicesAndItemsAreChecked) {
  CapDownloadScope downloads;
  const float place[3] = {0, 0, 0};
  AvMannequinPlace(63, place, 1, 0);
  EXPECT_EQ(AvMannequinTestTableSize(), 64u);
  // Index 64 is refused both when placing and when setting, which accounts for two log lines and a
  // table still at 64 entries.
  AvMannequinPlace(64, place, 1, 0);
  const uint32_t none[1] = {0};
  AvMannequinSet(64, CapAppearance(), 1, none, none, none);
  EXPECT_EQ(AvMannequinTestTableSize(), 64u);
  EXPECT_EQ(log.Count("mannequin index 64 is past 63"), 2u);

  // Six items, one of id 0: four worn, one line.
  const uint32_t ids[6] = {kCapItem, 0, kCapItem + 1, kCapItem + 2, kCapItem + 3, kCapItem + 4};
  const uint32_t zeros[6] = {};
  AvMannequinSet(63, CapAppearance(), 6, ids, zeros, zeros);
  EXPECT_EQ(log.Count("items of id 0 or past five skipped"), 1u);
  const uint32_t worn[4] = {kCapItem, kCapItem + 1, kCapItem + 2, kCapItem + 3};
  Array<uint32_t> files;
  CpsCollectManifest(4, worn, &files);
  ASSERT_EQ(CapDownloads().size(), 1u);
  EXPECT_EQ(CapDownloads()[0].ids, std::vector<uint32_t>(files.begin(), files.end()));

  // The view stopping frees every entry, its composite first.
  AvMannequinDestroyAll();
  EXPECT_EQ(AvMannequinTestTableSize(), 0u);
  EXPECT_EQ(CapLiveCount(), 0u);
}

}  // namespace
