// Model files as definitions: the cache, the bloated stream and its
// rebuild, the load codes, the conversions and the values loading computes,
// and the storing of the expanded streams.
#include "Archive/DnBloatApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Model/MdlDecompApi.h"
#include "Platform/Os/OsPathApi.h"
#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/content/Content.h"
#include "support/fakes/MemArchive.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <stdlib.h>

namespace {

// The expected log lines spell this id out: FailedLine and the stream tests hold the literal
// '0x000101', and the impostor test expects the bare hex 101. Changing the value means changing
// those texts too. The tests use 0x102 and 0x103 for further files, so those ids must stay
// distinct from it.
constexpr uint32_t kId = 0x101;

// Gives the name under which ModelLoad finds an archive file. The local buffer is copied into the
// returned string, so the result stays valid after the call.
std::u16string LoadIdName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

// The in-memory default archive of a test.
// Definitions released by one test wait on the release list under names the
// next test reuses for other files: each archive starts and ends with it empty.
class LoadArchive {
 public:
  // The member mem is constructed before this body runs, so the in-memory archive already exists
  // when FileOpenArchive is called. The opened handle then becomes the default archive, which is
  // where names made by LoadIdName are looked up.
  LoadArchive() {
    ModelDefReleaseAll();
    uint32_t error = 0;
    handle_ = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, &error, nullptr);
    FileSetDefaultArchive(handle_);
  }
  // Teardown runs backwards: waiting definitions are released while the archive is still open,
  // then the handle is closed, and mem is destroyed only after this body. A Loaded declared after
  // the archive in a test is destroyed before all of this.
  ~LoadArchive() {
    ModelDefReleaseAll();
    HandleClose(handle_);
  }
  MemArchive mem;

 private:
  HArchive handle_ = nullptr;
};

// Both definitions of a name, loaded, and destroyed at the end of the test
// (they hold no reference).
struct Loaded {
  // A half that is not wanted is passed as a null pointer, so its member keeps the null it was
  // initialised with and the destructor skips it. No file handle is asked for here; tests that
  // need one call ModelLoad themselves.
  explicit Loaded(const std::u16string& name, bool geometry = true, bool animation = true) {
    ModelLoad(name.c_str(), geometry ? &geo : nullptr, animation ? &anim : nullptr, nullptr);
  }
  ~Loaded() {
    // Only a definition nobody references may be deleted here. One with a count above 0 still
    // belongs to whoever holds the reference, and deleting it would leave that holder with a
    // dangling pointer.
    if (geo && !geo->refCount) delete geo;
    if (anim && !anim->refCount) delete anim;
  }
  // Two copies would hold the same pointers and delete the same definitions twice.
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  ModelGeometryDef* geo = nullptr;
  ModelAnimationDef* anim = nullptr;
};

// A folder of the test's own for loose model files.
class LoadFolder {
 public:
  LoadFolder() {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/xq-mdlload-XXXXXX";
    posix_ = mkdtemp(pattern) ? pattern : "";
    wchar dir[OS_MAX_PATH];
    // dir_ is filled only when the folder was created and its path could be converted. Ok() looks
    // at dir_ alone, so one check in the test covers both failures.
    if (!posix_.empty() && OsPathFromPosix(posix_.c_str(), dir, OS_MAX_PATH)) dir_ = dir;
  }
  ~LoadFolder() {
    // Without the check, a folder that was never created would hand an empty path to remove_all.
    if (!posix_.empty()) std::filesystem::remove_all(posix_);
  }
  bool Ok() const { return !dir_.empty(); }
  // Writes the file; its name as the program gives it.
  std::u16string Put(const std::string& name, const ContentBytes& bytes) {
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // written out and closed before its name is returned and a test opens it.
    std::ofstream(posix_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The name is widened character by character, which is right only for ASCII names such as
    // those the tests use.
    return dir_ + u"\\" + std::u16string(name.begin(), name.end());
  }

 private:
  std::string posix_;
  std::u16string dir_;
};

// Gives the bytes of the first chunk with this id for editing in place, so a resize changes what
// Bytes() later writes. The reference points into file->chunks and is lost once that vector grows
// or shrinks.
ContentBytes& ChunkBytes(ContentModelFile* file, uint32_t id) {
  for (ContentChunk& c : file->chunks) {
    if (c.id == id) return c.bytes;
  }
  ADD_FAILURE() << "no chunk " << id;
  // A missing chunk is recorded as a failure that does not stop the test, so a reference must
  // still be returned. This vector is shared by all calls, and what one caller writes to it stays
  // there for the next.
  static ContentBytes none;
  return none;
}

// Checks that each point has the value (36, 72, 0), which is what an animation definition holds
// when its load failed. The comparison is exact, because the values are set and not computed.
bool PointsAreDefault(const ModelAnimationDef* anim) {
  for (const auto& p : anim->points) {
    if (p[0] != 36 || p[1] != 72 || p[2] != 0) return false;
  }
  return true;
}

// Builds the exact log line for a load code on kId, for example "Model: load failed on '0x000101'
// (6)". It fits no other file, since the name is part of the literal.
std::string FailedLine(uint32_t code) { return "Model: load failed on '0x000101' (" + std::to_string(code) + ")"; }

// ---- Cache ---------------------------------------------------------------------------------

TEST(MdlLoadCache, LetterCaseFindsTheSameDefinitionsWithoutOpeningAFile) {
  LoadFolder folder;
  ASSERT_TRUE(folder.Ok());
  const std::u16string path = folder.Put("Knight.mdl", ContentModelDisk(ContentModelTriangle()).Bytes());
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, path.c_str()));
  HFile file = nullptr;
  Loaded first(path);
  ModelGeometryDef* geo = nullptr;
  ModelAnimationDef* anim = nullptr;
  std::u16string upper = path;
  for (char16_t& c : upper) {
    // Subtracting 32 turns an ASCII small letter into its capital. The whole path is changed,
    // folder included, so the cache has to ignore case in every part of the name.
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  }
  // The pointers returned here are the ones first already owns, so they are compared and never
  // deleted in this test. The null file handle shows that the definitions came from the cache with
  // no file opened.
  ModelLoad(upper.c_str(), &geo, &anim, &file);
  EXPECT_EQ(geo, first.geo);
  EXPECT_EQ(anim, first.anim);
  EXPECT_EQ(file, nullptr);
  EXPECT_TRUE(ModelDefExists(MODEL_DEF_GEOMETRY, upper.c_str()));
  EXPECT_TRUE(ModelDefExists(MODEL_DEF_ANIMATION, path.c_str()));
  EXPECT_EQ(first.geo->geosetCount, 1u);
  EXPECT_EQ(first.geo->flags & MODEL_GEO_DISK_FILE, MODEL_GEO_DISK_FILE);
  // A loose file named in another case, with either separator, still opens.
  const std::u16string other = folder.Put("Other.mdl", ContentModelDisk(ContentModelCube()).Bytes());
  // The nine characters cut off are "Other.mdl", and the backslash before them stays. The new name
  // therefore has a backslash and a slash in a row before oTHER.MDL, so opening it tests doubled
  // separators along with the letter case.
  std::u16string renamed = other.substr(0, other.size() - 9) + u"/oTHER.MDL";
  HFile opened = ModelOpenBloated(renamed.c_str(), FILE_OPEN_READ);
  EXPECT_NE(opened, nullptr);
  if (opened) HandleClose(opened);
}

TEST(MdlLoadCache, NothingAskedDoesNothingAndExistsDoesNotLoad) {
  LoadArchive archive;
  archive.mem.Add(kId, 2, ContentModelExpanded(ContentModelTriangle()).Bytes());
  const std::u16string name = LoadIdName(kId);
  // The value 1 is a marker that is not a real handle. ModelLoad must replace it with null even
  // when neither definition is asked for, so a caller can test the handle without setting it
  // first.
  HFile file = reinterpret_cast<HFile>(1);
  ModelLoad(name.c_str(), nullptr, nullptr, &file);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(archive.mem.OpenFiles(), 0);
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
  {
    // The inner scope ends the life of the definition before the last check. Asking for the
    // geometry alone must not put the animation of the same name into the cache.
    Loaded geometryOnly(name, true, false);
    EXPECT_TRUE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
    EXPECT_FALSE(ModelDefExists(MODEL_DEF_ANIMATION, name.c_str()));
  }
  // A destroyed definition leaves the cache.
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
}

// ---- Streams -------------------------------------------------------------------------------

TEST(MdlLoadStreams, TheFirstLoadExpandsTheDeliveredForm) {
  LoadArchive archive;
  // In these tests stream 0 holds the delivered form and stream 2 the expanded one. With only
  // stream 0 present, the load has to expand it first, and that also leaves stream 11 behind.
  archive.mem.Add(kId, 0, ContentModelDelivered(ContentModelTriangle()).Bytes());
  HFile file = nullptr;
  ModelGeometryDef* geo = nullptr;
  ModelLoad(LoadIdName(kId).c_str(), &geo, nullptr, &file);
  EXPECT_NE(file, nullptr);
  // A handle given out through the last argument belongs to the caller, who must close it. It is
  // given out here although the stream behind it was only made during this load.
  HandleClose(file);
  EXPECT_TRUE(archive.mem.Has(kId, 2));
  EXPECT_TRUE(archive.mem.Has(kId, 11));
  EXPECT_EQ(geo->geosetCount, 1u);
  delete geo;
}

TEST(MdlLoadStreams, AStaleAnimationHalfIsRebuiltFromTheDeliveredForm) {
  LoadArchive archive;
  const ContentModel model = ContentModelTriangle();
  ContentModelFile stale = ContentModelExpanded(model);
  // The first four bytes of chunk 4001 are the animation version, and 37 is refused with code 6.
  // The geometry half of the same stream is left valid.
  stale.SetField(4001, 0, 37, 4);
  archive.mem.Add(kId, 0, ContentModelDelivered(model).Bytes());
  archive.mem.Add(kId, 2, stale.Bytes());
  LogLines log;
  Loaded loaded(LoadIdName(kId));
  // The exact list shows the order: the stale half fails once, the rebuild is announced, and the
  // second try adds no further line because stream 2 was made anew from stream 0.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{FailedLine(6), "Model: rebloating '0x000101'"}));
  EXPECT_EQ(loaded.anim->sequenceCount, 1u);
  EXPECT_EQ(loaded.geo->geosetCount, 1u);
}

TEST(MdlLoadStreams, AStaleDiskFileFailsTwice) {
  LoadFolder folder;
  ASSERT_TRUE(folder.Ok());
  ContentModelFile file = ContentModelDisk(ContentModelTriangle());
  file.SetField(4001, 0, 37, 4);
  const std::u16string path = folder.Put("stale.mdl", file.Bytes());
  LogLines log;
  Loaded loaded(path);
  const std::string shown(path.begin(), path.end());
  const std::string failed = "Model: load failed on '" + shown + "' (6)";
  // The rebuild is announced for a loose file too, but the file still holds version 37 when it is
  // read again. The same failure is logged a second time, and the retry ends there with an empty
  // definition.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{failed, "Model: rebloating '" + shown + "'", failed}));
  EXPECT_EQ(loaded.anim->sequenceCount, 0u);
}

TEST(MdlLoadStreams, MissingAndInvalidFilesLeaveTheDefinitionsEmpty) {
  LoadArchive archive;
  // Eight bytes that are no model file stand under 0x102, while kId is not stored at all. The two
  // cases differ in the log and in the handle: a file that opens but cannot be read as a model is
  // still handed to the caller.
  archive.mem.Add(0x102, 2, {1, 2, 3, 4, 5, 6, 7, 8});
  LogLines log;
  {
    Loaded missing(LoadIdName(kId));
    EXPECT_EQ(missing.geo->geosetCount, 0u);
  }
  {
    HFile file = nullptr;
    ModelGeometryDef* geo = nullptr;
    ModelLoad(LoadIdName(0x102).c_str(), &geo, nullptr, &file);
    EXPECT_NE(file, nullptr);  // still handed out
    HandleClose(file);
    delete geo;
  }
  // The 2 in the first line is part of the message about opening a file. It is not the load code 2
  // of FailedLine, which reports a failed animation file and has another wording.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"Model: file '0x000101' could not be opened (2)",
                                                   "Model: invalid model file '0x000102'"}));
}

// ---- Load codes ----------------------------------------------------------------------------

struct CodeCase {
  const char* what;
  uint32_t code;
  bool animation;  // which half fails
  // The two edits run at different times. This one changes the model before it is written, so
  // counts and sizes in the file follow from it; the other patches the finished bytes, which is
  // how a count can disagree with its data. A null function means no edit.
  std::function<void(ContentModel&)> model;
  std::function<void(ContentModelFile&)> file;
};

// One default shape is the least an emitter may have; without it the load fails with code 15. The
// emitter has no bone (-1) and material 0, so a case can spoil one further field and be refused
// for that alone.
ContentModelEmitter OneEmitter() {
  ContentModelEmitter e;
  e.shapes.push_back({});
  return e;
}

// Builds a cloth of one triangle with three vertices. The locked count must equal the vertices
// less the free ones: one free weight needs 3 - 1 = 2 locked, so ClothOf(2, {0.5f}) loads and
// ClothOf(1, {0.5f}) fails with code 16.
ContentModelCloth ClothOf(uint32_t locked, std::vector<float> freeWeights) {
  ContentModelCloth c;
  c.flags = 0x02;
  c.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  c.indices = {0, 1, 2};
  c.lockedCount = locked;
  c.words.assign(locked, 0);
  c.freeWeights = std::move(freeWeights);
  return c;
}

// Finds where a section starts inside its chunk, so a case can patch a record whose position
// depends on what precedes it. A section that is not there fails the test and gives 0, which keeps
// the caller from following a null pointer.
size_t SectionAt(const ContentModelFile& f, uint32_t chunk, ContentModelSection s) {
  const ContentModelPlace* place = f.Place(chunk, s);
  EXPECT_NE(place, nullptr);
  return place ? place->offset : 0;
}

const std::vector<CodeCase>& CodeCases() {
  using S = ContentModelSection;
  // The inner function must copy the four arguments, because it is kept in the table and called
  // long after this call has returned.
  auto field = [](uint32_t chunk, size_t offset, uint32_t value, uint32_t width) {
    return [=](ContentModelFile& f) { f.SetField(chunk, offset, value, width); };
  };
  // The table is built once and used by both the code test and the seed test. An edit receives the
  // caller's own model or file, so running one case leaves the table and the other cases as they
  // were.
  static const std::vector<CodeCase> cases = {
      // Geometry.
      {"short geometry header", 3, false, nullptr, [](ContentModelFile& f) { ChunkBytes(&f, 4000).resize(40); }},
      {"byte after the last section", 4, false, nullptr,
       [](ContentModelFile& f) { f.AppendToChunk(4000, {0}); }},
      {"geometry version 37", 6, false, nullptr, field(4000, 0, 37, 4)},
      {"geometry under 4 bytes", 6, false, nullptr, [](ContentModelFile& f) { ChunkBytes(&f, 4000).resize(3); }},
      {"M = 255", 11, false, nullptr, field(4000, 24, 255, 1)},
      {"S = 128", 11, false, nullptr, field(4000, 28, 128, 1)},
      {"X = 8", 11, false, nullptr, field(4000, 32, 8, 4)},
      {"texture index past the names", 11, false, [](ContentModel& m) { m.stageMaterials[0].stages[0].texture = 1; },
       nullptr},
      {"16 stages", 11, false, [](ContentModel& m) { m.stageMaterials[0].stages.resize(16); }, nullptr},
      {"stage counts short of S", 11, false, nullptr,
       [](ContentModelFile& f) { f.SetField(4000, SectionAt(f, 4000, S::StageMaterials) + 7, 0, 1); }},
      {"shader kind 3", 11, false, [](ContentModel& m) { m.stageMaterials[0].shaderKind = 3; }, nullptr},
      {"coordinate index -4", 11, false, [](ContentModel& m) { m.stageMaterials[0].stages[0].coord = -4; }, nullptr},
      {"stage drawn without its texture and without an extra operation", 11, false,
       [](ContentModel& m) { m.stageMaterials[0].stages[0].flags = 0x0010; }, nullptr},
      {"generated coordinates with a transform key", 11, false,
       [](ContentModel& m) {
         // Coordinate -1 is a generated one, and such a stage may not name a transform key unless
         // its flag 0x0040 is set. The geometry flag test loads the permitted form, with
         // coordinate -2, flag 0x0040 and key 3.
         m.stageMaterials[0].stages[0].coord = -1;
         m.stageMaterials[0].stages[0].transformKey = 5;
       },
       nullptr},
      {"constants short of C", 11, false,
       [](ContentModel& m) {
         // The constant is written to the file, and the patch then sets the material's own count
         // at byte 7 of its record to 0. The materials now account for 0 constants while the file
         // has 1.
         ContentModelBinaryMaterial b;
         b.constants.push_back({0, 0, "tint"});
         m.binaryMaterials.push_back(b);
       },
       [](ContentModelFile& f) { f.SetField(4000, SectionAt(f, 4000, S::BinaryMaterials) + 7, 0, 1); }},
      {"texture references past R", 11, false,
       [](ContentModel& m) {
         // One reference is stored and the count at byte 6 is raised to 2, so the material claims
         // one more than the file has. The values case does the same with the count at byte 8.
         ContentModelBinaryMaterial b;
         b.textureRefs.push_back({});
         m.binaryMaterials.push_back(b);
       },
       [](ContentModelFile& f) { f.SetField(4000, SectionAt(f, 4000, S::BinaryMaterials) + 6, 2, 1); }},
      {"values past V", 11, false,
       [](ContentModel& m) {
         ContentModelBinaryMaterial b;
         b.values.push_back({0, 1});
         m.binaryMaterials.push_back(b);
       },
       [](ContentModelFile& f) { f.SetField(4000, SectionAt(f, 4000, S::BinaryMaterials) + 8, 2, 1); }},
      {"environment value without the environment transform", 11, false,
       [](ContentModel& m) {
         // The value's leading 1 makes it an environment value. The plain triangle loads with
         // geometry flags 0, so nothing in it provides the environment transform that such a value
         // needs.
         ContentModelBinaryMaterial b;
         b.values.push_back({1, 0});
         m.binaryMaterials.push_back(b);
       },
       nullptr},
      {"255 geosets", 14, false, nullptr, field(4000, 68, 255, 4)},
      {"geoset material past M + B", 14, false, [](ContentModel& m) { m.geosets[0].material = 1; }, nullptr},
      {"seam vertex past the vertices", 14, false, [](ContentModel& m) { m.geosets[0].items = {{3}}; }, nullptr},
      {"seam vertices out of order", 14, false, [](ContentModel& m) { m.geosets[0].items = {{2}, {1}}; }, nullptr},
      {"group sizes short of E", 14, false, [](ContentModel& m) { m.geosets[0].boneIndices = {0, 0}; }, nullptr},
      {"a group of no bones", 14, false,
       [](ContentModel& m) {
         // The sizes of the groups add up to 0 and there are 0 bone indices, so the totals agree.
         // What remains to be refused is the group of size 0 itself.
         m.geosets[0].groupValues = {0};
         m.geosets[0].boneIndices = {};
       },
       nullptr},
      {"empty collision mesh", 14, false, [](ContentModel& m) { m.collisionMeshes = {{{}, {{0, 0, 0}}}}; }, nullptr},
      {"emitter without shapes", 15, false, [](ContentModel& m) { m.emitters = {ContentModelEmitter{}}; }, nullptr},
      {"emitter material past M + B", 15, false,
       [](ContentModel& m) {
         m.emitters = {OneEmitter()};
         // The triangle has one material in all, so M + B is 1 and index 1 is the first one
         // refused. The cloth, lightning and streak cases use the same number.
         m.emitters[0].material = 1;
       },
       nullptr},
      {"negative emitter float", 15, false,
       [](ContentModel& m) {
         m.emitters = {OneEmitter()};
         m.emitters[0].value16 = -1;
       },
       nullptr},
      {"range words without a range count", 15, false,
       [](ContentModel& m) {
         m.emitters = {OneEmitter()};
         m.emitters[0].raw[68] = 1;
       },
       nullptr},
      {"cloth material past M + B", 16, false,
       [](ContentModel& m) {
         // This cloth is the valid one, with 3 vertices, 1 free and 2 locked, so the material
         // index is the only thing wrong with it.
         m.cloth = {ClothOf(2, {0.5f})};
         m.cloth[0].material = 1;
       },
       nullptr},
      {"cloth fixed count not V - F", 16, false, [](ContentModel& m) { m.cloth = {ClothOf(1, {0.5f})}; }, nullptr},
      {"five lights", 20, false, nullptr, field(4000, 48, 5, 1)},
      {"light track of light 2", 20, false,
       [](ContentModel& m) {
         // Light tracks count lights from 1. With one light only the number 1 is valid, so this
         // case takes 2, just past the end, and the next takes 0, just before the start.
         m.lights.resize(1);
         m.lightTracks.resize(1);
         m.lightTracks[0].light = 2;
       },
       nullptr},
      {"light track of light 0", 20, false,
       [](ContentModel& m) {
         m.lights.resize(1);
         m.lightTracks.resize(1);
         m.lightTracks[0].light = 0;
       },
       nullptr},
      {"lightning without endpoints", 27, false,
       [](ContentModel& m) {
         m.lightning.resize(1);
         m.lightning[0].points.resize(1);
       },
       nullptr},
      {"lightning material past M + B", 27, false,
       [](ContentModel& m) {
         // Endpoints and points are both filled, because lightning without endpoints already fails
         // with the same code 27 and would hide whether the material is checked.
         m.lightning.resize(1);
         m.lightning[0].endpoints.resize(1);
         m.lightning[0].points.resize(1);
         m.lightning[0].material = 1;
       },
       nullptr},
      {"visibility kind 6", 28, false, [](ContentModel& m) { m.visibilityObjects = {{{6, 0}}}; }, nullptr},
      {"visibility geoset past the geosets", 28, false, [](ContentModel& m) { m.visibilityObjects = {{{0, 1}}}; },
       nullptr},
      {"visibility light past the lights", 28, false, [](ContentModel& m) { m.visibilityObjects = {{{1, 0}}}; },
       nullptr},
      {"streak without segments", 29, false, [](ContentModel& m) { m.streaks.resize(1); }, nullptr},
      {"streak material past M + B", 29, false,
       [](ContentModel& m) {
         m.streaks.resize(1);
         m.streaks[0].segments.resize(1);
         m.streaks[0].material = 1;
       },
       nullptr},
      {"segment of streak 1 of 1", 29, false,
       [](ContentModel& m) {
         // The section starts with the streak's record of 16 bytes, and the segment follows. The
         // patch writes the segment's field at offset 4, which names its streak: with one streak
         // only 0 is valid, and 1 is refused.
         m.streaks.resize(1);
         m.streaks[0].segments.resize(1);
       },
       [](ContentModelFile& f) { f.SetField(4000, SectionAt(f, 4000, S::Streaks) + 16 + 4, 1, 4); }},
      // Animation.
      {"short animation header", 3, true, nullptr, [](ContentModelFile& f) { ChunkBytes(&f, 4001).resize(50); }},
      {"animation version 37", 6, true, nullptr, field(4001, 0, 37, 4)},
      {"no sequences", 8, true, [](ContentModel& m) { m.sequences.clear(); }, nullptr},
      {"sequences past the end", 8, true, nullptr, field(4001, 24, 100000, 4)},
      {"sequence of animation file 1 of 0", 8, true, [](ContentModel& m) { m.sequences[0].animationFile = 1; },
       nullptr},
      {"sequence events past the events", 8, true, [](ContentModel& m) { m.sequences[0].endEvent = 1; }, nullptr},
      {"link points past the end", 9, true, nullptr, field(4001, 52, 100000, 4)},
      {"no bones", 12, true, nullptr, field(4001, 44, 0, 4)},
      {"bone heads past the end", 12, true, nullptr, field(4001, 44, 100000, 4)},
      {"first bone pops", 12, true, [](ContentModel& m) { m.bones[0].flags = 1; }, nullptr},
      {"29 levels", 12, true, [](ContentModel& m) { m.bones.resize(29); }, nullptr},
      {"link points beyond the table", 12, true, [](ContentModel& m) { m.bones[0].flags = 1u << 8; }, nullptr},
      {"texture transforms", 13, true, nullptr, field(4001, 72, 100000, 4)},
      {"visibility tracks", 17, true, nullptr, field(4001, 56, 100000, 4)},
      {"65,536 visibility keys", 17, true,
       [](ContentModel& m) { m.visibilityTracks = {{0, 0, std::vector<uint32_t>(65536, 0)}}; }, nullptr},
      {"colour tracks", 18, true, nullptr, field(4001, 80, 0xFFFF, 2)},
      {"points past the end", 19, true, nullptr, field(4001, 20, 100000, 4)},
      {"events", 23, true, nullptr, field(4001, 60, 0xFFFF, 2)},
      {"sound triggers", 25, true, nullptr, field(4001, 64, 100000, 4)},
      {"sound name past the strings", 25, true,
       [](ContentModel& m) {
         // There is one name, so index 1 is the first past the end. The keyed name and attachment
         // cases are built on the same limit.
         m.animationNames = {u"step.wav"};
         m.soundTriggers = {{0, 0, 1}};
       },
       nullptr},
      {"keyed name past the strings", 25, true, [](ContentModel& m) { m.keyedNames = {{0, 0, 1}}; }, nullptr},
      {"cloud scale tracks", 15, true, nullptr, field(4001, 84, 255, 1)},
      {"float tracks", 30, true, nullptr, field(4001, 85, 255, 1)},
      {"byte tracks", 31, true, nullptr, field(4001, 86, 255, 1)},
      {"four-float tracks", 32, true, nullptr, field(4001, 87, 255, 1)},
      {"deformers", 33, true, nullptr, field(4001, 82, 0xFFFF, 2)},
      {"deformer bone 0", 33, true, [](ContentModel& m) { m.deformers = {{0, 1, 0, {0}}}; }, nullptr},
      {"deformer bone 2 of 1", 33, true, [](ContentModel& m) { m.deformers = {{0, 1, 0, {2}}}; }, nullptr},
      {"attachment events", 34, true, nullptr, field(4001, 62, 0xFFFF, 2)},
      {"attachment name past 4014", 34, true,
       [](ContentModel& m) {
         m.attachmentNames = {u"sword.mdl"};
         m.attachments = {{0, 0, 1}};
       },
       nullptr},
  };
  return cases;
}

TEST(MdlLoadCodes, EveryCodeIsLoggedAndLeavesItsDefinitionEmpty) {
  for (const CodeCase& k : CodeCases()) {
    SCOPED_TRACE(k.what);
    ContentModel model = ContentModelTriangle();
    if (k.model) k.model(model);
    ContentModelFile file = ContentModelExpanded(model);
    if (k.file) k.file(file);
    LoadArchive archive;
    // Only stream 2 is stored. When an animation half fails and a rebuild is tried, there is no
    // delivered form to repair it from, so the failure lasts and the empty definition can be
    // examined.
    archive.mem.Add(kId, 2, file.Bytes());
    LogLines log;
    Loaded loaded(LoadIdName(kId));
    // The line is searched for and not compared with the whole log, since an animation failure
    // brings further lines about the rebuild.
    EXPECT_TRUE(log.Has(FailedLine(k.code))) << ::testing::PrintToString(log.Lines());
    if (k.animation) {
      EXPECT_EQ(loaded.anim->sequenceCount, 0u);
      EXPECT_EQ(loaded.anim->bones, nullptr);
      EXPECT_EQ(loaded.anim->names.count, 0u);
      EXPECT_TRUE(PointsAreDefault(loaded.anim));
      // The two halves fail independently: a broken animation chunk leaves the geometry loaded,
      // and the branch below checks the reverse.
      EXPECT_EQ(loaded.geo->geosetCount, 1u);
    } else {
      EXPECT_EQ(loaded.geo->geosetCount, 0u);
      EXPECT_EQ(loaded.geo->stageMaterials, nullptr);
      EXPECT_EQ(loaded.geo->textureNames.count, 0u);
      EXPECT_EQ(loaded.geo->ownedData, nullptr);
      EXPECT_EQ(loaded.anim->sequenceCount, 1u);
      // A failed geometry half does not start a rebuild, unlike a failed animation half. The same
      // edit to the version field thus gives different logs in chunks 4000 and 4001.
      EXPECT_FALSE(log.Has("rebloating"));
    }
  }
}

// The fuzz target's seeds: the builder's samples and one expanded fixture per
// case above (rewritten with XQ_UPDATE_GOLDEN=1).
TEST(MdlLoadCodes, FuzzSeedsAreTheSamplesAndTheCodeFixtures) {
  std::vector<FuzzSeed> seeds;
  ContentModel image = ContentModelCube();
  image.type = 5;
  seeds.push_back({"triangle-delivered", ContentModelDelivered(ContentModelTriangle()).Bytes()});
  seeds.push_back({"triangle-expanded", ContentModelExpanded(ContentModelTriangle()).Bytes()});
  seeds.push_back({"arm-delivered", ContentModelDelivered(ContentModelArm()).Bytes()});
  seeds.push_back({"cube-image-delivered", ContentModelDelivered(image).Bytes()});
  for (const CodeCase& k : CodeCases()) {
    ContentModel model = ContentModelTriangle();
    if (k.model) k.model(model);
    ContentModelFile file = ContentModelExpanded(model);
    if (k.file) k.file(file);
    std::string name = "code-" + std::to_string(k.code) + "-";
    // The seed's name comes from the case text, with each character that is no letter or digit
    // made a dash: "M = 255" with code 11 becomes "code-11-m---255". Rewording a case therefore
    // renames its seed. The cast to uint8_t is needed because isalnum is undefined for negative
    // values.
    for (const char* c = k.what; *c; ++c) name += std::isalnum(uint8_t(*c)) ? char(std::tolower(*c)) : '-';
    seeds.push_back({name, file.Bytes()});
  }
  ExpectFuzzSeedsCurrent("MdlLoad", seeds);
}

TEST(MdlLoadCodes, NoGeometryChunkIsAnEmptyDefinitionWithoutMessage) {
  ContentModelFile file = ContentModelExpanded(ContentModelTriangle());
  // With chunk 4000 removed there is nothing to read, which counts as an empty geometry and not as
  // an error. The texture name is still loaded, so the names do not depend on that chunk.
  std::erase_if(file.chunks, [](const ContentChunk& c) { return c.id == 4000; });
  LoadArchive archive;
  archive.mem.Add(kId, 2, file.Bytes());
  LogLines log;
  Loaded loaded(LoadIdName(kId));
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(loaded.geo->geosetCount, 0u);
  EXPECT_EQ(loaded.geo->textureNames.count, 1u);
}

TEST(MdlLoadCodes, AnAnimationFileWithoutSequencesFailsTheModel) {
  LoadArchive archive;
  ContentModel empty = ContentModelTriangle();
  empty.sequences.clear();
  archive.mem.Add(0x102, 2, ContentModelExpanded(empty).Bytes());
  ContentModel good = ContentModelTriangle();
  good.sequences[0].id = 9;
  archive.mem.Add(0x103, 2, ContentModelExpanded(good).Bytes());
  ContentModel model = ContentModelTriangle();
  // The good file is listed first, so the model already holds a reference to it when the second
  // one fails. The checks at the end depend on this order: the reference must be given back even
  // though the load was abandoned.
  model.animationFiles = {LoadIdName(0x103), LoadIdName(0x102)};
  archive.mem.Add(kId, 2, ContentModelExpanded(model).Bytes());
  LogLines log;
  // Only the animation is asked for, since animation files are loaded as part of that half. Code 2
  // is logged for the model that names the file, beside what the file itself logs.
  Loaded loaded(LoadIdName(kId), false, true);
  EXPECT_TRUE(log.Has(FailedLine(2)));
  EXPECT_TRUE(log.Has("Model: rebloating '0x000101'"));
  EXPECT_EQ(loaded.anim->sequenceCount, 0u);
  // The file without sequences is gone, and the good one went with the
  // model's reference (once the release list is emptied).
  ModelDefReleaseAll();
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_ANIMATION, LoadIdName(0x102).c_str()));
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_ANIMATION, LoadIdName(0x103).c_str()));
}

// A file that names its way back to a definition being loaded would hold
// a reference on it: the model fails instead, and nothing stays referenced.
TEST(MdlLoadCodes, AnimationFilesThatNameTheirWayBackFail) {
  // The first round lets the model name itself, the second goes from kId to 0x102 and back to kId.
  // File 0x102 is stored in both rounds but is named by the model only in the second.
  for (bool viaAnother : {false, true}) {
    SCOPED_TRACE(viaAnother);
    LoadArchive archive;
    ContentModel back = ContentModelTriangle();
    back.animationFiles = {LoadIdName(kId)};
    archive.mem.Add(0x102, 2, ContentModelExpanded(back).Bytes());
    ContentModel model = ContentModelTriangle();
    model.animationFiles = {LoadIdName(viaAnother ? 0x102 : kId)};
    archive.mem.Add(kId, 2, ContentModelExpanded(model).Bytes());
    LogLines log;
    {
      Loaded loaded(LoadIdName(kId), false, true);
      EXPECT_TRUE(log.Has(FailedLine(2)));
      EXPECT_EQ(loaded.anim->sequenceCount, 0u);
      // A count left above 0 would keep Loaded from deleting the definition, and it would still be
      // in the cache at the checks after this scope.
      EXPECT_EQ(loaded.anim->refCount, 0u);
    }
    EXPECT_FALSE(ModelDefExists(MODEL_DEF_ANIMATION, LoadIdName(kId).c_str()));
    EXPECT_FALSE(ModelDefExists(MODEL_DEF_ANIMATION, LoadIdName(0x102).c_str()));
  }
}

TEST(MdlLoadCodes, AnimationFilesAreReferenced) {
  LoadArchive archive;
  ContentModel walk = ContentModelTriangle();
  walk.sequences[0].id = 9;
  archive.mem.Add(0x102, 2, ContentModelExpanded(walk).Bytes());
  ContentModel model = ContentModelTriangle();
  model.animationFiles = {LoadIdName(0x102)};
  archive.mem.Add(kId, 2, ContentModelExpanded(model).Bytes());
  Loaded loaded(LoadIdName(kId), false, true);
  ASSERT_EQ(loaded.anim->animationFileNames.count, 1u);
  ASSERT_NE(loaded.anim->animationFiles[0], nullptr);
  // The one reference is the model's own; loading the file for the model adds no other. The
  // model's definition goes when loaded is destroyed, which is before the archive's destructor
  // empties the release list.
  EXPECT_EQ(loaded.anim->animationFiles[0]->refCount, 1u);
  EXPECT_EQ(loaded.anim->animationFiles[0]->sequences[0].id, 9u);
}

// ---- Conversions ---------------------------------------------------------------------------

TEST(MdlLoadConvert, CodeTables) {
  // The index is the file's code and the entry is the expected result: codes 5 to 7 all give 5, 8
  // and 9 give 11, and 10 gives 15. The last two entries of each table lie past the known codes
  // and must give 0.
  const uint32_t sort[] = {0, 1, 2, 3, 4, 5, 5, 5, 11, 11, 15, 0, 0};
  for (uint32_t c = 0; c < CountOf(sort); ++c) EXPECT_EQ(MdlConvSortOrder(c), sort[c]) << c;
  const uint32_t op[] = {0, 3, 4, 5, 7, 8, 13, 14, 1, 2, 9, 10, 6, 0, 0};
  for (uint32_t c = 0; c < CountOf(op); ++c) EXPECT_EQ(MdlConvTextureOperation(c), op[c]) << c;
  const uint32_t obstacle[] = {0, 1, 2, 3, 0, 0};
  for (uint32_t c = 0; c < CountOf(obstacle); ++c) EXPECT_EQ(MdlConvObstacleKind(c), obstacle[c]) << c;
  // Negative indices down to -3 are accepted, so the check has a lower limit of its own. The load
  // code table uses -4, the first value below it.
  for (int32_t c : {-3, -2, -1, 0, 7, 127}) EXPECT_TRUE(MdlConvCoordIndex(c)) << c;
  for (int32_t c : {-4, -128}) EXPECT_FALSE(MdlConvCoordIndex(c)) << c;
}

TEST(MdlLoadConvert, Blits) {
  struct Case {
    uint32_t code, texture;
    bool extended;
    uint32_t value;
  };
  // In the extended form the low bits choose the value and 0x20 is carried over: 0x21 is code 1,
  // giving 0, with 0x20 added, and 0x25 gives 6 with 0x20, which is 0x26. Code 5 depends on the
  // texture: 4 with bit 0x80, otherwise 6. In the plain form the listed codes all give 6.
  const Case cases[] = {
      {0, 0, true, 6},    {1, 0, true, 0},     {2, 0, true, 1},    {3, 0, true, 2},    {4, 0, true, 3},
      {5, 0x80, true, 4}, {5, 0, true, 6},     {6, 0, true, 5},    {7, 0, true, 6},    {31, 0, true, 6},
      {0x21, 0, true, 0x20}, {0x25, 0, true, 0x26}, {3, 0, false, 6}, {0x21, 0x80, false, 6},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(MdlConvBlit(k.code, k.texture, k.extended), k.value) << k.code << " " << k.texture << " " << k.extended;
  }
}

TEST(MdlLoadConvert, MaterialFlagsByte) {
  struct Case {
    uint32_t byte, material, texture;
  };
  // One byte feeds two flag words. Bits 0x02 and 0x04 give 0x20000 and 0x80000 alone, but together
  // they give 0xE0000, which has 0x40000 on top of the two. A table of single bits would therefore
  // not be enough.
  const Case cases[] = {
      {0x01, 0x80, 0},       {0x08, 0x40, 0x02 & 0},     {0x02, 0x20000, 0x02}, {0x04, 0x80000, 0x00},
      {0x06, 0xE0000, 0x02}, {0x30, 0, 0x0C},           {0xFF, 0xE00C0, 0x0E},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(MdlConvMaterialFlags(k.byte), k.material) << k.byte;
    EXPECT_EQ(MdlConvTextureFlags(k.byte), k.texture) << k.byte;
  }
}

TEST(MdlLoadConvert, StageFlagsAndTheirClearingRules) {
  struct Case {
    uint32_t file, value;
  };
  // Some bits cancel the result instead of adding to it. 0x0001 with 0x0004 gives 0x09, yet adding
  // 0x0008 to them gives 0; 0x0002 with 0x1000 gives 0x42, yet adding 0x0800 gives 0. 0x0001 with
  // 0x0002 also gives 0, as does 0x0004 alone.
  const Case cases[] = {
      {0x0001 | 0x0002, 0},          {0x0004, 0},
      {0x0001 | 0x0004, 0x09},       {0x0001 | 0x0004 | 0x0008, 0},
      {0x0002 | 0x0800 | 0x1000, 0}, {0x0002 | 0x1000, 0x42},
      {0x0001 | 0x0008, 0x21},       {0x0080 | 0x0040 | 0x0100 | 0x0200 | 0x0400, 0xF80},
      {0x2000 | 0x4000 | 0x8000, 0x2C000}, {0x0010 | 0x0020, 0x240000},
  };
  for (const Case& k : cases) EXPECT_EQ(MdlConvStageFlags(k.file), k.value) << std::hex << k.file;
}

TEST(MdlLoadConvert, StagesAndBinaryMaterialsAsLoaded) {
  ContentModel m = ContentModelTriangle();
  // Turns on the extended reading of the blit codes. Without it the codes 5 and 0x25 below would
  // not give 4 and 0x26.
  m.extendedStages = 1;
  // Stage 0 uses texture 0x81, the cube bit 0x80 with index 1. The triangle has one texture name,
  // so a second is needed or the load would fail with code 11.
  m.textureNames.push_back(u"second.dds");
  m.stageMaterials[0] = {0x05, 8, 77, 1, {{0x0001 | 0x0008, 2, 0, 6, 0x81, 5}, {0x0004, -1, 0, 1, 0, 0x25}}};
  ContentModelBinaryMaterial b;
  b.flags = 0x02;
  b.nameIndex = 3;
  b.textureRefs = {{0x0001 | 0x0004, 1, 5}};
  b.constants = {{2, 44, "tint"}};
  b.values = {{0, 9}};
  m.binaryMaterials = {b};
  LoadArchive archive;
  archive.mem.Add(kId, 2, ContentModelExpanded(m).Bytes());
  Loaded loaded(LoadIdName(kId), true, false);
  const ModelGeometryDef& g = *loaded.geo;
  ASSERT_EQ(g.stageMaterialCount, 1u);
  const ModelStageMaterial& s = g.stageMaterials[0];
  // The file's byte 0x05 is 0x01 and 0x04, which convert to 0x80 and 0x80000. The sort code 8
  // becomes 11 in the same way, as in the code table test.
  EXPECT_EQ(s.materialFlags, 0x80u | 0x80000);
  EXPECT_EQ(s.textureFlags, 0x01u | 0x00);  // a stage converted with 0x20
  EXPECT_EQ(s.stageCount, 2u);
  EXPECT_EQ(s.sortOrder, 11u);
  EXPECT_EQ(s.trackKey, 77u);
  EXPECT_EQ(s.shaderKind, 1u);
  // Stage values are kept in one array for each kind of value, so a stage is read by choosing the
  // array first and then using the stage number as index.
  auto stage = [&](uint32_t which, uint32_t k) { return ModelStageArray(g, which)[k]; };
  EXPECT_EQ(stage(MODEL_STAGE_BLIT, 0), 4u);   // 5 over a cube texture
  EXPECT_EQ(stage(MODEL_STAGE_BLIT, 1), 0x26u);  // 5 without one, and 0x20
  EXPECT_EQ(stage(MODEL_STAGE_FLAGS, 0), 0x21u);
  EXPECT_EQ(stage(MODEL_STAGE_FLAGS, 1), 0u);
  // The arrays hold unsigned values, so a generated coordinate must be cast back to be seen as -1.
  // This stage is also what sets the environment transform flag checked below.
  EXPECT_EQ(int32_t(stage(MODEL_STAGE_COORD, 1)), -1);
  EXPECT_EQ(stage(MODEL_STAGE_OPERATION, 0), 13u);
  EXPECT_EQ(stage(MODEL_STAGE_OPERATION, 1), 3u);
  EXPECT_EQ(stage(MODEL_STAGE_TEXTURE, 0), 0x81u);
  EXPECT_EQ(g.flags & MODEL_GEO_ENVIRONMENT_TRANSFORM, MODEL_GEO_ENVIRONMENT_TRANSFORM);

  ASSERT_EQ(g.binaryMaterialCount, 1u);
  const ModelBinaryMaterial& bin = g.binaryMaterials[0];
  EXPECT_EQ(bin.materialFlags, 0x20000u);
  EXPECT_EQ(bin.textureFlags, 0x03u);
  EXPECT_EQ(bin.nameIndex, 3u);
  EXPECT_EQ(bin.textureRefCount, 1u);
  EXPECT_EQ(bin.firstConstant, 0u);
  // The end is exclusive: the material owns the constants from 0 up to but not including 1, which
  // is one constant.
  EXPECT_EQ(bin.endConstant, 1u);
  EXPECT_EQ(bin.valueCount, 1u);
  const ModelTextureRef& ref = ModelTextureRefs(g)[0];
  EXPECT_EQ(ref.stageFlags, 0x09u);
  EXPECT_EQ(ref.blit, 6u);
  const ModelMaterialConstant& c = ModelMaterialConstants(g)[0];
  EXPECT_STREQ(c.name, "tint");
  EXPECT_EQ(c.trackKey, 44u);
  EXPECT_EQ(c.constantId, GrMatConstGetId("tint"));
  EXPECT_EQ(ModelMaterialValues(g)[0].transformKey, 9u);
}

// ---- Flags ---------------------------------------------------------------------------------

TEST(MdlLoadFlags, GeometryFlags) {
  struct Case {
    const char* what;
    std::function<void(ContentModel&)> change;
    uint32_t flags;
  };
  const Case cases[] = {
      {"plain", [](ContentModel&) {}, 0},
      {"streak without a bone",
       [](ContentModel& m) {
         // The streak keeps its default of no bone, which sets the flag. The next case gives it
         // bone 0, a real bone, and the flag goes. The segment is there only because a streak
         // without one does not load.
         m.streaks.resize(1);
         m.streaks[0].segments.resize(1);
       },
       0x01},
      {"streak with a bone",
       [](ContentModel& m) {
         m.streaks.resize(1);
         m.streaks[0].bone = 0;
         m.streaks[0].segments.resize(1);
       },
       0},
      {"emitter without a bone", [](ContentModel& m) { m.emitters = {OneEmitter()}; }, 0x03},
      {"lightning",
       [](ContentModel& m) {
         m.lightning.resize(1);
         m.lightning[0].endpoints.resize(1);
         m.lightning[0].points.resize(1);
       },
       0x03},
      {"cloth", [](ContentModel& m) { m.cloth = {ClothOf(2, {0.5f})}; }, 0x02},
      {"file flag 0x8000", [](ContentModel& m) { m.fileFlags = 0x8000; }, 0x04},
      {"value without a key",
       [](ContentModel& m) {
         // The second number is the key, and 0 means the value has none. The flag 0x04 that
         // follows is the same one that the file flag 0x8000 sets directly.
         ContentModelBinaryMaterial b;
         b.values.push_back({0, 0});
         m.binaryMaterials.push_back(b);
       },
       0x04},
      {"file flag 0x10000", [](ContentModel& m) { m.fileFlags = 0x10000; }, 0x08},
      {"generated coordinates", [](ContentModel& m) { m.stageMaterials[0].stages[0].coord = -2; }, 0x08},
      {"generated coordinates with 0x0040",
       [](ContentModel& m) {
         // Flag 0x0040 takes the stage out of the generated coordinates rule: the geometry flag
         // 0x08 is not set, and key 3 is accepted where it would otherwise fail the load.
         m.stageMaterials[0].stages[0].coord = -2;
         m.stageMaterials[0].stages[0].flags = 0x0040;
         m.stageMaterials[0].stages[0].transformKey = 3;
       },
       0},
      {"file flag 0x1000", [](ContentModel& m) { m.fileFlags = 0x1000; }, 0x20},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContentModel m = ContentModelTriangle();
    k.change(m);
    LoadArchive archive;
    archive.mem.Add(kId, 2, ContentModelExpanded(m).Bytes());
    LogLines log;
    Loaded loaded(LoadIdName(kId), true, false);
    // A model that fails to load could show flags 0 and pass the cases that expect 0, so the log
    // must be empty as well.
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
    // The whole word is compared, so a case also fails when a flag appears that it does not
    // expect. These models come from an archive; one from a loose file would have
    // MODEL_GEO_DISK_FILE set besides.
    EXPECT_EQ(loaded.geo->flags, k.flags);
  }
}

TEST(MdlLoadFlags, AnimationFlags) {
  struct Case {
    const char* what;
    std::function<void(ContentModel&)> change;
    uint32_t flags;
  };
  // Flag 0x02 is set by each single thing that makes a model more than a still one: a second
  // sequence or bone, a bone key, a track, a texture transform, or bit 31 of the final pop count.
  // Both impostor bits of the file end in the one flag 0x01.
  const Case cases[] = {
      {"still", [](ContentModel&) {}, 0},
      {"impostor 0x02", [](ContentModel& m) { m.animFlags = 0x02; }, 0x01},
      {"impostor 0x04", [](ContentModel& m) { m.animFlags = 0x04; }, 0x01},
      {"composite base", [](ContentModel& m) { m.animFlags = 0x01; }, 0x04},
      {"two sequences", [](ContentModel& m) { m.sequences.push_back(m.sequences[0]); }, 0x02},
      {"a visibility track", [](ContentModel& m) { m.visibilityTracks.resize(1); }, 0x02},
      {"two bones", [](ContentModel& m) { m.bones.resize(2); }, 0x02},
      {"a bone key", [](ContentModel& m) { m.bones[0].scales = {{0, {1, 1, 1}}}; }, 0x02},
      {"final pop bit 31", [](ContentModel& m) { m.finalPopCount = 0x80000000; }, 0x02},
      {"a colour track", [](ContentModel& m) { m.colourTracks.resize(1); }, 0x02},
      {"a texture transform", [](ContentModel& m) { m.texTransforms.resize(1); }, 0x02},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContentModel m = ContentModelTriangle();
    k.change(m);
    LoadArchive archive;
    archive.mem.Add(kId, 2, ContentModelExpanded(m).Bytes());
    LogLines log;
    Loaded loaded(LoadIdName(kId), false, true);
    EXPECT_TRUE(log.Lines().empty()) << ::testing::PrintToString(log.Lines());
    EXPECT_EQ(loaded.anim->flags, k.flags);
  }
}

// ---- Values --------------------------------------------------------------------------------

TEST(MdlLoadValues, LightTrackTimesBecomeKeyUnits) {
  ContentModel m = ContentModelTriangle();
  m.lights.resize(1);
  m.lightTracks.resize(1);
  m.lightTracks[0].colour = {{0.5f, {1, 2, 3}}};
  m.lightTracks[0].a = {{0.25f, 7.0f}, {1.5f, 8.0f}};
  LoadArchive archive;
  archive.mem.Add(kId, 2, ContentModelExpanded(m).Bytes());
  Loaded loaded(LoadIdName(kId), true, false);
  ASSERT_EQ(loaded.geo->lightTrackCount, 1u);
  // Times are turned from seconds into units of 1/100000, so 0.5 becomes 50000 and 1.5 becomes
  // 150000. The colour key has its time at 24 and three colour bytes at 28, so the next times
  // start at 24 + 4 + 3 = 31, which is not aligned and has to be read with ByteGetU32.
  const uint8_t* track = loaded.geo->lightTracks[0];
  EXPECT_EQ(ByteGetU32(track + 24), 50000u);
  EXPECT_EQ(track[28], 1);  // the colour stays
  EXPECT_EQ(ByteGetU32(track + 31), 25000u);
  EXPECT_EQ(ByteGetU32(track + 35), 150000u);
}

TEST(MdlLoadValues, ShapesSortByKeyWithOwnerAndLocalIndex) {
  ContentModel m = ContentModelTriangle();
  m.emitters.resize(2);
  m.emitters[0].bone = 3;
  // Emitter 0 has the keys 5 and 1, and emitter 1 has the key 3. Sorted, they are 1, 3 and 5, with
  // owners 0, 1, 0. The local index keeps the place inside the emitter, so key 1 has 1, as it was
  // the second shape there.
  m.emitters[0].shapes = {{5}, {1}};
  m.emitters[1].bone = 0;
  m.emitters[1].shapes = {{3}};
  m.emitters[1].obstacles = {{{0, 0, 1, 0}, 0, 7}};
  LoadArchive archive;
  archive.mem.Add(kId, 2, ContentModelExpanded(m).Bytes());
  Loaded loaded(LoadIdName(kId), true, false);
  const ModelGeometryDef& g = *loaded.geo;
  ASSERT_EQ(g.shapeCount, 3u);
  std::vector<uint32_t> keys, owners, locals;
  for (uint32_t i = 0; i < 3; ++i) {
    // The key is the byte at offset 16 of each shape record. The owner and local index arrays run
    // parallel to the sorted records, so all three must be moved together by the sort.
    keys.push_back(g.shapeBlock[i * MdlCloudShape::SIZE + 16]);
    owners.push_back(g.shapeOwners[i]);
    locals.push_back(g.shapeLocalIndices[i]);
  }
  EXPECT_EQ(keys, (std::vector<uint32_t>{1, 3, 5}));
  EXPECT_EQ(owners, (std::vector<uint32_t>{0, 1, 0}));
  EXPECT_EQ(locals, (std::vector<uint32_t>{1, 0, 0}));
  // The obstacle kind 7 is out of the table.
  EXPECT_EQ(ByteGetU32(g.shapeBlock + 3 * MdlCloudShape::SIZE + 20), 0u);
  // The highest bone in use is 3, from emitter 0, and counting from 0 makes that four bones.
  EXPECT_EQ(g.boneCount, 4u);
  // The particles' material is marked, its sort order 0 made 15.
  EXPECT_EQ(g.stageMaterials[0].textureFlags & 0x08, 0x08u);
  EXPECT_EQ(g.stageMaterials[0].sortOrder, 15u);
}

TEST(MdlLoadValues, CollisionMeshesBecomeRendererGeosets) {
  ContentModel m = ContentModelTriangle();
  m.collisionMeshes = {{{0, 1, 2}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {{0, 2, 1}, {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}}};
  LoadArchive archive;
  archive.mem.Add(kId, 2, ContentModelExpanded(m).Bytes());
  Loaded loaded(LoadIdName(kId), true, false);
  const ModelGeometryDef& g = *loaded.geo;
  ASSERT_EQ(g.collisionCount, 2u);
  EXPECT_NE(g.collisionGeosets[0], nullptr);
  EXPECT_NE(g.collisionGeosets[1], nullptr);
  // The copy of the meshes: index count, vertex count, indices, positions.
  EXPECT_EQ(ByteGetU32(g.collisionMeshes), 3u);
  // The copy starts with the first mesh, whose index count is at 0 and vertex count at 4. Both are
  // 3 here, so this check would not notice the two being swapped.
  EXPECT_EQ(ByteGetU32(g.collisionMeshes + 4), 3u);
}

TEST(MdlLoadValues, BonesNeeded) {
  struct Case {
    const char* what;
    std::function<void(ContentModel&)> change;
    uint32_t bones;
  };
  // The count is the highest bone index in use plus 1, taken over geosets, emitters and streaks.
  // Bones 0 and 4 thus need five, though only two are used, and a model that uses none still gets
  // 1.
  const Case cases[] = {
      {"geoset bone 0", [](ContentModel&) {}, 1},
      {"geoset bones 0 and 4",
       [](ContentModel& m) {
         m.geosets[0].groupValues = {2};
         m.geosets[0].boneIndices = {0, 4};
       },
       5},
      {"no geosets, emitter bone -1",
       [](ContentModel& m) {
         m.geosets.clear();
         m.emitters = {OneEmitter()};
       },
       1},
      {"streak bone 6",
       [](ContentModel& m) {
         m.streaks.resize(1);
         m.streaks[0].bone = 6;
         m.streaks[0].segments.resize(1);
       },
       7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContentModel m = ContentModelTriangle();
    k.change(m);
    LoadArchive archive;
    archive.mem.Add(kId, 2, ContentModelExpanded(m).Bytes());
    Loaded loaded(LoadIdName(kId), true, false);
    EXPECT_EQ(loaded.geo->boneCount, k.bones);
  }
}

TEST(MdlLoadValues, ImpostorDistances) {
  struct Case {
    ContentVec3 point;
    float distance;
  };
  // The axes do not weigh the same: 2300 along y gives 15611, less than the 16000 of 2000 along x,
  // so the plain length of the point would not do. The first point is the default one of an empty
  // animation.
  const Case cases[] = {{{36, 72, 0}, 3000}, {{1000, 0, 0}, 13575.3f}, {{2000, 0, 0}, 16000}, {{0, 2300, 0}, 15611}};
  for (const Case& k : cases) {
    EXPECT_NEAR(ModelDefaultImpostorDistance(k.point.data()), k.distance, 1.0f) << k.point[0] << " " << k.point[1];
  }
  // Loaded: the file's value when above 0, else the default from point 0.
  for (float stored : {0.0f, 5000.0f}) {
    // A stored 0 means that the file gives no distance. The expected 13575.3 is then the value of
    // the table above for (1000, 0, 0), which is why point 0 is set to it.
    ContentModel m = ContentModelTriangle();
    m.points = {{0, {1000, 0, 0}}};
    m.impostorDistance = stored;
    LoadArchive archive;
    archive.mem.Add(kId, 2, ContentModelExpanded(m).Bytes());
    Loaded loaded(LoadIdName(kId), false, true);
    EXPECT_NEAR(loaded.anim->impostorDistance, stored > 0 ? stored : 13575.3f, 1.0f);
  }
}

TEST(MdlLoadValues, SmallOrFlatModelsLoseTheImpostor) {
  struct Case {
    const char* what;
    size_t level2;  // indices of the second reduced level
    float y, z;
    bool second;  // a second part
    bool impostor;
  };
  const Case cases[] = {
      {"120 reduced indices", 120, 10, 0, false, false},
      {"300 reduced indices", 300, 10, 0, false, true},
      {"120 reduced indices and an emitter", 120, 10, 0, true, true},
      {"flat", 300, 5, 4, false, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ContentModel m = ContentModelGrid(10);
    // The file asks for the impostor in all cases, so a flag missing afterwards was taken away by
    // the load.
    m.animFlags = 0x02;
    m.points = {{0, {1, k.y, k.z}}};
    std::array<std::vector<uint16_t>, 3>& levels = m.geosets[0].levels;
    // The reduced levels are leading pieces of the full one, so the grid must have at least 480
    // indices or these ranges would run past its end. Only the last level's size changes between
    // the cases.
    levels[1].assign(levels[0].begin(), levels[0].begin() + 480);
    levels[2].assign(levels[0].begin(), levels[0].begin() + std::ptrdiff_t(k.level2));
    if (k.second) m.emitters = {OneEmitter()};
    LoadArchive archive;
    archive.mem.Add(kId, 2, ContentModelExpanded(m).Bytes());
    // Both halves are loaded together, because the decision needs the index counts of the geometry
    // and the flag and points of the animation.
    Loaded loaded(LoadIdName(kId));
    EXPECT_EQ((loaded.anim->flags & MODEL_ANIM_IMPOSTOR) != 0, k.impostor);
  }
}

// ---- Storing the expanded streams ----------------------------------------------------------

struct Stored {
  bool s0, s1, s2, s11, s12;
  // Lets a whole set of streams be compared in one check. The order of the fields is the order of
  // the values in StreamsOf and in the braces of the tests.
  bool operator==(const Stored&) const = default;
};
Stored StreamsOf(const MemArchive& mem) {
  return {mem.Has(kId, 0), mem.Has(kId, 1), mem.Has(kId, 2), mem.Has(kId, 11), mem.Has(kId, 12)};
}
// Makes a failed comparison print five digits for the streams 0, 1, 2, 11 and 12, so 00110 means
// that 2 and 11 are present.
std::ostream& operator<<(std::ostream& os, const Stored& s) {
  return os << s.s0 << s.s1 << s.s2 << s.s11 << s.s12;
}

TEST(MdlDecompModel, StoresTheStreamsOfEachType) {
  ContentModel image = ContentModelTriangle();
  image.type = 5;
  const ContentBytes two = ContentModelDelivered(ContentModelTriangle()).Bytes();
  const ContentBytes five = ContentModelDelivered(image).Bytes();
  ContentModelFile noPicture = ContentModelDelivered(image);
  // Without chunk 4003 a type 5 model has no picture to store. The last block shows that streams 1
  // and 12 are then left out and the call still counts as done.
  std::erase_if(noPicture.chunks, [](const ContentChunk& c) { return c.id == 4003; });
  const ContentBytes fiveWithout = noPicture.Bytes();
  const ContentBytes notModel = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    LoadArchive archive;
    // Data that is no model returns 1 and stores nothing, so a result of 1 does not tell that any
    // stream exists.
    EXPECT_EQ(MdlDecompModel(kId, uint32_t(notModel.size()), notModel.data(), nullptr), 1);
    EXPECT_EQ(StreamsOf(archive.mem), (Stored{false, false, false, false, false}));
  }
  {
    LoadArchive archive;
    EXPECT_EQ(MdlDecompModel(kId, uint32_t(two.size()), two.data(), nullptr), 1);
    EXPECT_EQ(StreamsOf(archive.mem), (Stored{false, false, true, true, false}));
    HRiff bloated = RiffOpen(0, uint32_t(archive.mem.Get(kId, 2).size()), archive.mem.Get(kId, 2).data());
    uint32_t length = 0;
    EXPECT_NE(RiffFindChunk(bloated, MDL_CHUNK_GEOMETRY, &length), nullptr);
    RiffReleaseChunk(bloated, MDL_CHUNK_GEOMETRY);
    HandleClose(bloated);
  }
  {
    LoadArchive archive;
    // With a continuation the work for type 5 is split over two calls. The first stores streams 2
    // and 11 and leaves a value in the slot; the second, given the same slot, adds 1 and 12 and
    // sets it back to null. A null continuation makes one call do it all.
    void* slot = nullptr;
    EXPECT_EQ(MdlDecompModel(kId, uint32_t(five.size()), five.data(), &slot), 1);
    EXPECT_NE(slot, nullptr);
    EXPECT_EQ(StreamsOf(archive.mem), (Stored{false, false, true, true, false}));
    EXPECT_EQ(MdlDecompModel(kId, uint32_t(five.size()), five.data(), &slot), 1);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(StreamsOf(archive.mem), (Stored{false, true, true, true, true}));
    EXPECT_EQ(archive.mem.Get(kId, 1), *ContentModelDelivered(image).Chunk(4003));
  }
  {
    LoadArchive archive;
    EXPECT_EQ(MdlDecompModel(kId, uint32_t(five.size()), five.data(), nullptr), 1);
    EXPECT_EQ(StreamsOf(archive.mem), (Stored{false, true, true, true, true}));
  }
  {
    LoadArchive archive;
    EXPECT_EQ(MdlDecompModel(kId, uint32_t(fiveWithout.size()), fiveWithout.data(), nullptr), 1);
    EXPECT_EQ(StreamsOf(archive.mem), (Stored{false, false, true, true, false}));
  }
}

TEST(MdlDecompModel, AFailedChunkIsLeftOutAndReported) {
  ContentModelFile file = ContentModelDelivered(ContentModelTriangle());
  // Cutting chunk 3000 to 60 bytes makes the geometry fail to expand. The result is 0, but stream
  // 2 is still written with the animation in it, so the caller must not take 0 to mean that
  // nothing was stored.
  ChunkBytes(&file, 3000).resize(60);
  const ContentBytes bytes = file.Bytes();
  LoadArchive archive;
  EXPECT_EQ(MdlDecompModel(kId, uint32_t(bytes.size()), bytes.data(), nullptr), 0);
  ASSERT_TRUE(archive.mem.Has(kId, 2));
  EXPECT_TRUE(archive.mem.Has(kId, 11));
  // The local copy gives RiffOpen bytes that last until the handle is closed at the end of the
  // test.
  const MemArchive::Bytes stored = archive.mem.Get(kId, 2);
  HRiff bloated = RiffOpen(0, uint32_t(stored.size()), stored.data());
  uint32_t length = 0;
  EXPECT_EQ(RiffFindChunk(bloated, MDL_CHUNK_GEOMETRY, &length), nullptr);
  EXPECT_NE(RiffFindChunk(bloated, MDL_CHUNK_ANIMATION, &length), nullptr);
  // Only the chunk that was found is released. The search for the geometry gave null, so there is
  // nothing to give back for it.
  RiffReleaseChunk(bloated, MDL_CHUNK_ANIMATION);
  HandleClose(bloated);
}

TEST(MdlDecompModel, UnwritableStreamsAreDroppedAndCountAsStored) {
  const ContentBytes bytes = ContentModelDelivered(ContentModelTriangle()).Bytes();
  // Either stream may be the one that cannot be written. In both rounds 2 and 11 end up empty
  // together, so a stored stream is never left without its partner.
  for (uint32_t stream : {2u, 11u}) {
    SCOPED_TRACE(stream);
    LoadArchive archive;
    // The expansion itself reads the bytes passed to it. Stream 0 is stored for the later load,
    // which has nothing else to rebuild the dropped streams from.
    archive.mem.Add(kId, 0, bytes);
    archive.mem.FailWrites(kId, stream, true);
    LogLines log;
    EXPECT_EQ(MdlDecompModel(kId, uint32_t(bytes.size()), bytes.data(), nullptr), 1);
    EXPECT_TRUE(log.Has("Model: cannot store expanded streams of 0x000101"));
    EXPECT_TRUE(archive.mem.Get(kId, 2).empty());
    EXPECT_TRUE(archive.mem.Get(kId, 11).empty());
    // The next load rebuilds what was dropped.
    archive.mem.FailWrites(kId, stream, false);
    // Writing is possible again at this point, so the load both returns the geometry and leaves
    // stream 2 filled for the next one.
    Loaded loaded(LoadIdName(kId), true, false);
    EXPECT_EQ(loaded.geo->geosetCount, 1u);
    EXPECT_FALSE(archive.mem.Get(kId, 2).empty());
  }
}

TEST(MdlDecompModel, UnpackImpostorNeedsTheDeliveredFile) {
  LoadArchive archive;
  // Stream 0 exists but is empty, and that is treated like a file that cannot be locked. The
  // message has the id in hex without a prefix, hence 101 and not 0x000101.
  archive.mem.Add(kId, 0, {});
  LogLines log;
  EXPECT_EQ(IMdlDecompUnpackUiImpostor(kId), 0);
  EXPECT_TRUE(log.Has("IMdlDecompUnpackUiImpostor: unable to lock file 101"));
  ContentModel image = ContentModelTriangle();
  image.type = 5;
  archive.mem.Add(kId, 0, ContentModelDelivered(image).Bytes());
  // Unlike MdlDecompModel this takes only the id and reads the delivered file from the archive
  // itself, so the good file has to be stored before the second call.
  EXPECT_EQ(IMdlDecompUnpackUiImpostor(kId), 1);
  EXPECT_TRUE(archive.mem.Has(kId, 1));
  EXPECT_TRUE(archive.mem.Has(kId, 12));
}

TEST(MdlDecompModel, TheDownloadLayersSlotIsFilled) {
  EXPECT_NE(DnBloatGetExpanders()->MdlDecompModel, nullptr);
}

}  // namespace
