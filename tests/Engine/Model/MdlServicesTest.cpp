// Services of the model module: cluster geosets of plant kinds with their
// shared texture table, model files read ahead with the upkeep's trim, and
// the interface pictures of archive and disk model files.
#include "Base/rtl/FileApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlInternal.h"
#include "Engine/Model/MdlServicesApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/LogLines.h"
#include "support/content/Content.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Tests count their archive ids up from here. The table test looks for '0x0008 in the log line, so
// the ids must keep those leading digits: 0x8A1 to 0x8A9 do.
constexpr uint32_t kSvcFirstId = 0x8A0;

// A folder of the test's own for loose model files.
class SvcFolder {
 public:
  SvcFolder() {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/xq-mdlsvc-XXXXXX";
    posix_ = mkdtemp(pattern) ? pattern : "";
    wchar dir[OS_MAX_PATH];
    // dir_ is the same folder in the form the engine's file calls take. It stays empty when
    // mkdtemp or the conversion fails.
    if (!posix_.empty() && OsPathFromPosix(posix_.c_str(), dir, OS_MAX_PATH)) dir_ = dir;
  }
  ~SvcFolder() {
    if (!posix_.empty()) std::filesystem::remove_all(posix_);
  }
  // Writes the bytes below the folder and returns the engine's path to them: "a/one.mdl" comes
  // back as dir_ followed by \a\one.mdl. A name used before is overwritten, which the loop over
  // bad.mdl relies on.
  std::u16string Put(const std::string& name, const ContentBytes& bytes) {
    // ofstream does not create folders, so the parent of a name such as "b/one.mdl" has to exist
    // first.
    std::filesystem::create_directories(std::filesystem::path(posix_ + "/" + name).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the path is handed back.
    std::ofstream(posix_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::u16string out = dir_ + u"\\";
    // Each char is widened on its own, so names have to be plain ASCII.
    for (char c : name) out += c == '/' ? u'\\' : char16_t(c);
    return out;
  }

 private:
  std::string posix_;
  std::u16string dir_;
};

// One geoset, one stage material with culling off and a first stage of
// operation 7 over texture name 0: a valid cluster model.
ContentModel SvcPlant() {
  ContentModel m = ContentModelTriangle();
  m.stageMaterials[0].flags = 0x01;           // culling off
  m.stageMaterials[0].stages[0].operation = 4;  // operation 7
  m.stageMaterials[0].stages[0].flags = 0;
  m.textureNames = {u"grass.dds"};
  return m;
}

class MdlServicesTest : public ModelFixture {
 protected:
  void TearDown() override {
    // Preload entries are held by the module and not by the fixture. Releasing them here also
    // covers a test that stopped early, and it comes before the base class takes down what it set
    // up.
    ModelPreloadReleaseAll();
    ModelFixture::TearDown();
  }
  // Holds the output arrays of one cluster call and owns the handles in them, so they are released
  // even when an ASSERT leaves the test early.
  struct Cluster {
    std::vector<HGrGeoset> geosets;
    std::vector<uint32_t> index, flags;
    std::vector<HGrTexture> textures;
    uint32_t count = 0;
    ~Cluster() {
      for (HGrGeoset& g : geosets) HandleReleaseIfSet(&g);
      for (HGrTexture& t : textures) HandleReleaseIfSet(&t);
    }
  };
  // Geosets start as a marker the call must leave alone for invalid files.
  void RunCluster(const std::vector<std::u16string>& names, Cluster* c) {
    const size_t n = names.size();
    // These pointers borrow from names, which outlives the call below.
    std::vector<const wchar*> list;
    for (const auto& s : names) list.push_back(s.c_str());
    c->geosets.assign(n, nullptr);
    // 99 is an index none of these calls should give, so a 0 afterwards shows that the call wrote
    // the slot.
    c->index.assign(n, 99);
    c->flags.assign(n, 0);
    // One slot per model is enough, since a model adds at most one entry to the shared table.
    c->textures.assign(n, nullptr);
    ModelCreateCluster(uint32_t(n), list.data(), c->geosets.data(), &c->count, c->index.data(), c->textures.data(),
                       c->flags.data());
  }
};

// ---- Cluster models -----------------------------------------------------------------------

TEST_F(MdlServicesTest, ClusterCheckAsATable) {
  // Each case changes a fresh SvcPlant, so exactly one deviation is tested at a time. The lambdas
  // capture nothing, which lets them convert to plain function pointers.
  struct Case {
    const char* what;
    void (*change)(ContentModel*);
    bool valid;
    bool cullingWarning;
  } cases[] = {
      {"valid", [](ContentModel*) {}, true, false},
      {"culling on", [](ContentModel* m) { m->stageMaterials[0].flags = 0; }, true, true},
      {"two geosets", [](ContentModel* m) { m->geosets.push_back(m->geosets[0]); }, false, false},
      {"two materials", [](ContentModel* m) { m->stageMaterials.push_back(m->stageMaterials[0]); }, false, false},
      {"slot texture",
       [](ContentModel* m) {
         m->extendedStages = 1;
         m->stageMaterials[0].stages[0].blit = 1;
       },
       false, false},
      {"other operation", [](ContentModel* m) { m->stageMaterials[0].stages[0].operation = 0; }, false, false},
      {"other material flag", [](ContentModel* m) { m->stageMaterials[0].flags = 0x09; }, false, false},
      {"other stage flag", [](ContentModel* m) { m->stageMaterials[0].stages[0].flags = 0x0100; }, false, false},
      {"binary material, no material checks",
       [](ContentModel* m) {
         // The flags lack 0x01 and hold 0x08, which as stage material flags would bring the
         // culling warning or a rejection. Neither is expected here, because a binary material
         // skips those checks.
         ContentModelBinaryMaterial b;
         b.flags = 0x08;
         b.textureRefs = {{0, 0, 0}};
         m->stageMaterials.clear();
         m->binaryMaterials = {b};
         m->materialNames = {u"plant.amat"};
       },
       true, false},
  };
  // Raised before each use, so every case has an archive id of its own and cannot meet a model
  // that an earlier case stored.
  uint32_t id = kSvcFirstId;
  for (const Case& c : cases) {
    ContentModel model = SvcPlant();
    c.change(&model);
    const std::u16string name = PutModel(model, ++id);
    LogLines log;
    Cluster out;
    RunCluster({name}, &out);
    if (!c.valid) {
      EXPECT_EQ(out.geosets[0], nullptr) << c.what;  // as RunCluster set it
      // A rejected file still gets index 0, the same as the first valid texture. The index alone
      // therefore does not tell success from failure; the geoset and the count do.
      EXPECT_EQ(out.index[0], 0u) << c.what;
      EXPECT_EQ(out.count, 0u) << c.what;
      EXPECT_TRUE(log.Has("Model: GetClusterInfo failed on '0x0008") && log.Has("(undefined)")) << c.what;
    } else {
      EXPECT_NE(out.geosets[0], nullptr) << c.what;
      EXPECT_EQ(out.index[0], 0u) << c.what;
      EXPECT_EQ(out.count, 1u) << c.what;
      EXPECT_NE(out.textures[0], nullptr) << c.what;
      EXPECT_FALSE(log.Has("GetClusterInfo")) << c.what;
    }
    // Compared in both directions: the warning must appear for the culling case and must be absent
    // for the others, rejected files included.
    EXPECT_EQ(log.Has("doesn't use GR_MATERIAL_DISABLE_CULLING"), c.cullingWarning) << c.what;
    // The definitions went with the call.
    EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str())) << c.what;
  }
}

TEST_F(MdlServicesTest, InvalidClusterFileKeepsTheCallersGeoset) {
  ContentModel two = SvcPlant();
  two.geosets.push_back(two.geosets[0]);
  const std::u16string name = PutModel(two, kSvcFirstId);
  const wchar* list[] = {name.c_str(), u"\u0105\u0100"};  // the second an archive id that is not there
  HGrGeoset kept = GrBuildBox(Vec3{0, 0, 0}, Vec3{1, 1, 1});
  // Both slots start with the same real handle, which separates the two failures: a file that
  // loads but is rejected leaves its slot alone, while a file that cannot be loaded has its slot
  // set to null.
  HGrGeoset geosets[2] = {kept, kept};
  // Nonzero start values, so the zeros checked below must come from the call.
  uint32_t count = 7, index[2] = {5, 5}, flags[2] = {9, 9};
  HGrTexture textures[2] = {};
  ModelCreateCluster(2, list, geosets, &count, index, textures, flags);
  EXPECT_EQ(geosets[0], kept);
  EXPECT_EQ(geosets[1], nullptr);  // not loaded
  EXPECT_EQ(index[0], 0u);
  EXPECT_EQ(index[1], 0u);
  EXPECT_EQ(count, 0u);
  // The rejected slot was only left as it was and gained no reference, so the one handle made
  // above is closed once.
  HandleClose(kept);
}

TEST_F(MdlServicesTest, ClusterFlagsFromTextureSetsAndTheGeometryFlag) {
  ContentModel plain = SvcPlant();
  // Without texture coordinate sets the textured flag must stay off, although the model still
  // names a texture.
  plain.geosets[0].texSets.clear();
  ContentModel flagged = SvcPlant();
  flagged.fileFlags = 0x1000;  // geometry flag 0x20
  Cluster out;
  RunCluster({PutModel(plain, kSvcFirstId), PutModel(flagged, kSvcFirstId + 1)}, &out);
  ASSERT_TRUE(out.geosets[0] && out.geosets[1]);
  EXPECT_EQ(out.flags[0], 0u);
  // The second model keeps the texture sets of SvcPlant, so both bits are expected together.
  EXPECT_EQ(out.flags[1], MODEL_CLUSTER_TEXTURED | MODEL_CLUSTER_GEOMETRY_FLAG);
}

TEST_F(MdlServicesTest, TexturesAreSharedPerFolderAndName) {
  SvcFolder folder;
  ContentModel other = SvcPlant();
  other.textureNames = {u"flower.dds"};
  const ContentBytes plant = ContentModelDisk(SvcPlant()).Bytes();
  const std::u16string a1 = folder.Put("a/one.mdl", plant);
  const std::u16string a2 = folder.Put("a/two.mdl", plant);
  const std::u16string b1 = folder.Put("b/one.mdl", plant);
  const std::u16string a3 = folder.Put("a/three.mdl", ContentModelDisk(other).Bytes());
  // Declared after folder and so destroyed before it: the handles are released first, then the
  // files are removed.
  Cluster out;
  RunCluster({a1, a2, b1, a3}, &out);
  EXPECT_EQ(out.count, 3u);
  // The key is folder plus texture name. a/one and a/two share grass.dds in folder a and get 0;
  // b/one names the same texture in another folder and gets 1; a/three names flower.dds and gets
  // 2.
  EXPECT_EQ(out.index, (std::vector<uint32_t>{0, 0, 1, 2}));
  EXPECT_TRUE(out.textures[0] && out.textures[1] && out.textures[2]);
  // Four models need three textures, so the last slot keeps the null it had before the call.
  EXPECT_EQ(out.textures[3], nullptr);
  for (const auto* name : {&a1, &a2, &b1, &a3}) EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, name->c_str()));
}

// ---- Preloading ---------------------------------------------------------------------------

TEST_F(MdlServicesTest, NothingToWaitForMakesNoEntry) {
  // A result of 1 tells the caller that there is nothing to wait for; 0, as in the next test,
  // means that the stream is still pending.
  EXPECT_EQ(ModelPreloadFile(u"C:\\models\\plant.mdl"), 1);
  EXPECT_EQ(ModelPreloadFile(ModelFileName(kSvcFirstId).c_str()), 1);  // no expanded stream
  const std::u16string cached = PutModel(ContentModelTriangle(), kSvcFirstId + 1);
  const float at[3] = {0, 0, 0};
  // Creating an instance loads the definition. The handle stays open across the preload call so
  // that the definition is still there to be found.
  HModel h = ModelCreateSimple(cached.c_str(), at);
  EXPECT_EQ(ModelPreloadFile(cached.c_str()), 1);
  EXPECT_EQ(ModelPreloadCount(), 0u);
  HandleClose(h);
}

TEST_F(MdlServicesTest, PendingEntryWaitsForItsStream) {
  const uint32_t id = kSvcFirstId;
  // The last argument adds the stream as not ready yet, until SetReady changes that below.
  mem.Add(id, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(ContentModelTriangle()).Bytes(), false);
  const std::u16string name = ModelFileName(id);
  EXPECT_EQ(ModelPreloadFile(name.c_str()), 0);
  // Asking again must find the entry already made, hence a count of 1 after two calls.
  EXPECT_EQ(ModelPreloadFile(name.c_str()), 0);
  EXPECT_EQ(ModelPreloadCount(), 1u);
  // The upkeep has to pass over an entry whose stream is not ready, without building anything from
  // it.
  ModelPreloadUpkeep();
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
  mem.SetReady(id, MDL_STREAM_BLOATED_MODEL, true);
  // Readiness alone changes nothing; it is the upkeep that turns the finished stream into a model
  // definition.
  ModelPreloadUpkeep();
  EXPECT_TRUE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
  EXPECT_EQ(mem.OpenFiles(), 0);  // the stream is closed once the model exists
  EXPECT_EQ(ModelPreloadFile(name.c_str()), 1);
  ModelPreloadReleaseAll();
  EXPECT_EQ(ModelPreloadCount(), 0u);
}

TEST_F(MdlServicesTest, TrimDropsTheOldestFinishedEntries) {
  const ContentBytes bytes = ContentModelExpanded(ContentModelTriangle()).Bytes();
  // Three more than the upkeep keeps, so one upkeep has to drop exactly three entries.
  const uint32_t n = MODEL_PRELOAD_KEEP + 3;
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t id = kSvcFirstId + i;
    mem.Add(id, MDL_STREAM_BLOATED_MODEL, bytes, i != 0);  // the oldest stays pending
    names.push_back(ModelFileName(id));
  }
  // The newest name is held back so that it can be asked for after the repeat of 1. From oldest to
  // newest the order becomes 0, 2, 3, 4 and so on up to n - 2, then 1, then n - 1.
  for (uint32_t i = 0; i < n - 1; ++i) ModelPreloadFile(names[i].c_str());
  EXPECT_EQ(ModelPreloadFile(names[1].c_str()), 1);  // asked again: now the newest
  ModelPreloadFile(names[n - 1].c_str());
  // Asking never trims, so the count may pass the limit until the next upkeep.
  EXPECT_EQ(ModelPreloadCount(), n);
  ModelPreloadUpkeep();
  EXPECT_EQ(ModelPreloadCount(), MODEL_PRELOAD_KEEP);
  // Gone: the oldest finished ones, 2, 3 and 4; kept: the pending 0 and the re-asked 1.
  ModelDefFlushExpired();
  // The pending entry, the re-asked one, the oldest finished survivor and the newest. An unchanged
  // open count means that the request was met by the entry and did not open the stream again.
  for (uint32_t i : {0u, 1u, 5u, n - 1}) {
    const int before = mem.Opens(kSvcFirstId + i, MDL_STREAM_BLOATED_MODEL);
    ModelPreloadFile(names[i].c_str());
    EXPECT_EQ(mem.Opens(kSvcFirstId + i, MDL_STREAM_BLOATED_MODEL), before) << i << " still an entry";
  }
  EXPECT_EQ(ModelPreloadCount(), MODEL_PRELOAD_KEEP);
  ModelPreloadReleaseAll();
  EXPECT_EQ(ModelPreloadCount(), 0u);
  // Entry 0 never became ready, so this also checks that releasing a pending entry closes its
  // stream.
  EXPECT_EQ(mem.OpenFiles(), 0);
}

// ---- Image import -------------------------------------------------------------------------

CIGrTexture2dData* SvcData(HGrTexture t) { return static_cast<CIGrTexture2dData*>(GrTexFromHandle(t)->data); }

TEST_F(MdlServicesTest, ArchivePicturesFromTheirStreams) {
  const uint32_t id = kSvcFirstId;
  ContentModel image = ContentModelTriangle();
  image.type = 5;
  image.impostorPicture.width = image.impostorPicture.height = 8;
  const ContentModelFile delivered = ContentModelDelivered(image);
  mem.Add(id, MDL_STREAM_DELIVERED, delivered.Bytes());
  const std::u16string name = ModelFileName(id);
  HGrTexture first = nullptr, second = nullptr;
  MdlImpLoadImage(name.c_str(), &first, 0, &second, 0);
  // Only the delivered stream was added above, so the load itself must have unpacked the picture
  // into this one.
  EXPECT_TRUE(mem.Has(id, MDL_STREAM_IMPOSTOR_IMAGE));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(SvcData(first)->size.width, 8u) << "stream 1 is read as the image file it holds";
  HandleCloseSafe(first);
  HandleCloseSafe(second);

  // Stream 1 exists now: no second unpacking, and only what is asked for.
  const int opens = mem.Opens(id, MDL_STREAM_DELIVERED);
  MdlImpLoadImage(name.c_str(), &first, 0, nullptr, 0);
  // An unchanged count shows that the picture came from the stream unpacked earlier, not from
  // unpacking the delivered one again.
  EXPECT_EQ(mem.Opens(id, MDL_STREAM_DELIVERED), opens);
  EXPECT_TRUE(first);
  HandleCloseSafe(first);

  // A file without a picture: unpacking fails, both outputs null.
  mem.Add(id + 1, MDL_STREAM_DELIVERED, ContentModelDelivered(ContentModelTriangle()).Bytes());
  // A made-up non-null value that is only compared, never used as a texture. Null afterwards
  // proves that the call cleared the output on failure.
  first = second = reinterpret_cast<HGrTexture>(uintptr_t(0x10));
  MdlImpLoadImage(ModelFileName(id + 1).c_str(), &first, 0, &second, 0);
  EXPECT_EQ(first, nullptr);
  EXPECT_EQ(second, nullptr);
}

TEST_F(MdlServicesTest, DiskPictureDecodedFromItsChunk) {
  SvcFolder folder;
  ContentModel model = ContentModelTriangle();
  model.type = 5;
  model.impostorPicture.width = 8;
  model.impostorPicture.height = 8;
  const ContentModelFile good = ContentModelDisk(model);

  HGrTexture first = nullptr, second = reinterpret_cast<HGrTexture>(uintptr_t(0x10));
  MdlImpLoadImage(folder.Put("good.mdl", good.Bytes()).c_str(), &first, GR_TEX_MODIFIABLE, &second, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(second, nullptr);  // a disk file gives the first picture only
  EXPECT_EQ(SvcData(first)->size.width, 8u);
  // The flags passed in have to arrive at the texture that is made.
  EXPECT_TRUE(SvcData(first)->flags & GR_TEX_MODIFIABLE);
  HandleClose(first);

  // Type 2 has no picture.
  MdlImpLoadImage(folder.Put("plain.mdl", ContentModelDisk(ContentModelTriangle()).Bytes()).c_str(), &first, 0,
                  nullptr, 0);
  EXPECT_EQ(first, nullptr);

  // An image that does not decode gives the white 4 x 4 placeholder.
  ContentModelFile broken = good;
  const uint32_t size = uint32_t(broken.Chunk(4003)->size());
  // Overwrites the chunk from byte 16 to its end and leaves the 16-byte head intact, so the head
  // checks pass and only the decoding fails.
  for (uint32_t at = 16; at < size; ++at) broken.SetField(4003, at, 0xEE, 1);
  MdlImpLoadImage(folder.Put("broken.mdl", broken.Bytes()).c_str(), &first, 0, nullptr, 0);
  ASSERT_TRUE(first);
  EXPECT_EQ(SvcData(first)->size.width, 4u);
  EXPECT_EQ(SvcData(first)->format, PIXEL_DXT1);
  // The caller passed 0 here, so this flag belongs to the placeholder itself.
  EXPECT_TRUE(SvcData(first)->flags & GR_TEX_MODIFIABLE);
  HandleClose(first);

  // Image offsets outside 16 .. chunk length, or a broken head, decode nothing.
  const struct {
    // offset is a byte position in chunk 4003 and value the four-byte number put there. {12, 8}
    // points the image into the 16-byte head, and {12, size + 1} points one byte past the chunk
    // length; the other two damage the head's own fields.
    uint32_t offset, value;
  } heads[] = {{12, 8}, {12, size + 1}, {0, 2}, {8, 0}};
  for (const auto& h : heads) {
    // A new copy of the good file each round, so that only one field is wrong at a time.
    ContentModelFile bad = good;
    bad.SetField(4003, h.offset, h.value, 4);
    // Set again each round, because the round before left null and a call that wrote nothing would
    // otherwise pass.
    first = reinterpret_cast<HGrTexture>(uintptr_t(0x10));
    MdlImpLoadImage(folder.Put("bad.mdl", bad.Bytes()).c_str(), &first, 0, nullptr, 0);
    EXPECT_EQ(first, nullptr) << h.offset << " " << h.value;
  }

  // A file that does not open leaves the output null.
  first = reinterpret_cast<HGrTexture>(uintptr_t(0x10));
  MdlImpLoadImage(u"C:\\nowhere\\missing.mdl", &first, 0, nullptr, 0);
  EXPECT_EQ(first, nullptr);
}

}  // namespace
