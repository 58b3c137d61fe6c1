// The model handle interface: links and unlinks, opacity that follows the
// parent, queries on the model file, the impostor distance and layers, slots,
// collision queries over two meshes and the collision stream readers.
#include "Base/rtl/FileApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrGeoInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Main/ExeStartupApi.h"
#include "support/FuzzSeeds.h"
#include "support/LogLines.h"
#include "support/TestAssert.h"
#include "support/content/Content.h"
#include "support/fakes/MemArchive.h"
#include "support/fixtures/ModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace {

// Default archive id for the test models. Instances of this file show up in the expected log lines
// as "Model 0x0005a0", so changing the id means changing those strings too.
constexpr uint32_t kHandleModelId = 0x5A0;
constexpr uint32_t kHandKey = 0x1111;
// The key that ModelGetLinkPoint depends on below: it answers 1 for a model with one link point of
// this key and 0 for a model with two.
constexpr uint32_t kSightKey = 0x64B0B3FA;

// Turns an archive id into the name the model calls take. The characters are copied into the
// returned string, so nothing refers to the local buffer afterwards.
std::u16string HandleIdName(uint32_t id) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(id, name);
  return name;
}

// Builds a raw 24-byte link point record with the key in its first four bytes, in host byte order,
// and zeros in the rest.
std::array<uint8_t, 24> LinkPointWithKey(uint32_t key) {
  std::array<uint8_t, 24> raw{};
  std::memcpy(raw.data(), &key, 4);
  return raw;
}

// A triangle with link points at kHandKey and a second key.
ContentModel HandleLinkModel() {
  ContentModel m = ContentModelTriangle();
  // The order fixes the link point indices the tests use: kHandKey is found at index 0 and 0x2222
  // is index 1. Index 2 repeats kHandKey, so a query that collects by key has two points to
  // return, while a link by key goes to index 0.
  m.linkPoints = {LinkPointWithKey(kHandKey), LinkPointWithKey(0x2222), LinkPointWithKey(kHandKey)};
  return m;
}

// Two horizontal squares over x, y in [-10, 10]: mesh 0 at z = 5, mesh 1 at z = -5.
ContentModel HandleCollisionModel() {
  ContentModel m = ContentModelTriangle();
  for (float z : {5.0f, -5.0f}) {
    ContentModelCollisionMesh mesh;
    mesh.positions = {{-10, -10, z}, {10, -10, z}, {10, 10, z}, {-10, 10, z}};
    // Both triangles share the diagonal from corner 0 to corner 2. The first covers the half where
    // local x is greater than y, the second the other half, so a point off the diagonal lies in
    // exactly one of them.
    mesh.indices = {0, 2, 1, 0, 3, 2};  // facing the downward cast
    m.collisionMeshes.push_back(mesh);
  }
  return m;
}

// Shared helpers for the handle tests. Put stores a model in the test archive and returns its
// name, Create makes an instance of it at a fixed place, and Inst reaches the instance behind the
// handle so that a test can read or set its fields directly.
class MdlHandleTest : public ModelFixture {
 protected:
  std::u16string Put(const ContentModel& model, uint32_t id = kHandleModelId) { return PutModel(model, id); }
  HModel Create(const std::u16string& name, const HGrTexture* slots = nullptr) {
    // The collision and link position tests calculate with this placement. The squares of
    // HandleCollisionModel, for example, end up over world x 0 to 20 and y 10 to 30, at z 35 and
    // 25.
    const float at[3] = {10, 20, 30};
    return ModelCreateFromFile(name.c_str(), at, 0, slots);
  }
  static ModelInstance* Inst(HModel h) { return ModelFromHandle(h); }
  // Counts the children at a link point given by index, not by key. The list pointer may be null,
  // which counts as no children.
  static uint32_t Children(HModel parent, uint32_t point) {
    Array<ModelInstance*>* list = Inst(parent)->linkPoints[point].children;
    return list ? list->Count() : 0;
  }
};

// ---- Links ----------------------------------------------------------------------------------

TEST_F(MdlHandleTest, LinkFlagsSetTheChildBitsAndRefusalsChangeNothing) {
  const std::u16string parentName = Put(HandleLinkModel(), 0x5A1);
  const std::u16string childName = Put(HandleLinkModel(), 0x5A2);
  // No model is stored under this id, so an instance created from the name is a placeholder.
  const std::u16string missing = HandleIdName(0x5AF);
  struct Case {
    const char* what;
    uint32_t flags;
    bool placeholder;
    bool linked;
    uint32_t set, clear;
    std::string line;
  } cases[] = {
      {"no flags follow the parent", 0, false, true, MODEL_STATE_FOLLOW_OPACITY | MODEL_STATE_FOLLOW_SEQUENCE,
       MODEL_STATE_LINK_ALWAYS_DRAWN | MODEL_STATE_ORIENTED_LINK | MODEL_STATE_LINKED_WHEN_REAL, ""},
      {"own opacity and sequence", MODEL_LINK_OWN_OPACITY | MODEL_LINK_OWN_SEQUENCE, false, true, 0,
       MODEL_STATE_FOLLOW_OPACITY | MODEL_STATE_FOLLOW_SEQUENCE, ""},
      {"always drawn and oriented", MODEL_LINK_ALWAYS_DRAWN | MODEL_LINK_ORIENTED, false, true,
       MODEL_STATE_LINK_ALWAYS_DRAWN | MODEL_STATE_ORIENTED_LINK, 0, ""},
      {"geometry asked of a real child", MODEL_LINK_NEEDS_GEOMETRY, false, true, MODEL_STATE_LINKED_WHEN_REAL, 0,
       ""},
      {"geometry asked of a placeholder", MODEL_LINK_NEEDS_GEOMETRY, true, false, 0, MODEL_STATE_LINKED,
       "Model 0x0005af: invalid model file cannot be linked"},
      {"a placeholder without the flag", 0, true, true, MODEL_STATE_FOLLOW_OPACITY, 0, ""},
  };
  // Each case makes a new parent and child, because link bits, reference counts and opacity left
  // by one case would change the next.
  for (const Case& c : cases) {
    HModel parent = Create(parentName);
    // Written straight into the field before the link is made. A child that takes over its
    // parent's opacity then shows 77, and one that doesn't keeps its initial 255.
    Inst(parent)->requestedOpacity = 77;
    HModel child = Create(c.placeholder ? missing : childName);
    // Starts after both instances exist, so the comparison below is about the lines written while
    // linking and not about those from loading the absent file.
    LogLines log;
    ModelApiLink(parent, kHandKey, child, c.flags);
    ModelInstance* k = Inst(child);
    EXPECT_EQ((k->state & MODEL_STATE_LINKED) != 0, c.linked) << c.what;
    EXPECT_EQ(k->state & c.set, c.set) << c.what;
    EXPECT_EQ(k->state & c.clear, 0u) << c.what;
    EXPECT_EQ(Children(parent, 0), c.linked ? 1u : 0u) << c.what;
    EXPECT_EQ(Inst(parent)->linkCount, c.linked ? 1u : 0u) << c.what;
    // A link holds its own reference to the child: one for the handle and one for the link. A
    // refused link leaves just the handle's.
    EXPECT_EQ(k->RefCount(), c.linked ? 2 : 1) << c.what;
    // A placeholder linked without flags gets the follow bit like any other child, yet its opacity
    // stays at 255 instead of taking the parent's 77.
    const bool follows = c.linked && !(c.flags & MODEL_LINK_OWN_OPACITY) && !c.placeholder;
    EXPECT_EQ(k->requestedOpacity, follows ? 77u : 255u) << c.what;
    EXPECT_EQ(log.Lines(), c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line})
        << c.what;
    HandleClose(child);
    HandleClose(parent);
  }
  EXPECT_EQ(ModelInstanceCount(), 0u);
}

// Builds the chain a, b, c and keeps d apart. a stays unlinked throughout, which lets it serve as
// the child in the cycle and missing key checks without running into the refusal for models that
// are already linked.
TEST_F(MdlHandleTest, ASecondLinkAMissingKeyAndACycleAreRefused) {
  const std::u16string name = Put(HandleLinkModel());
  HModel a = Create(name), b = Create(name), c = Create(name), d = Create(name);
  // Set before a gets its child, because the check below is that linking hands this bit on from
  // parent to child.
  Inst(a)->state |= MODEL_STATE_FULL_DETAIL;
  ModelApiLink(a, kHandKey, b, 0);
  ModelApiLink(b, kHandKey, c, 0);
  EXPECT_EQ(Inst(b)->state & MODEL_STATE_FULL_DETAIL, MODEL_STATE_FULL_DETAIL);
  {
    LogLines log;
    ModelApiLink(d, kHandKey, b, 0);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ModelLink(): Trying to link model that is already linked"});
    EXPECT_EQ(Children(d, 0), 0u);
  }
  // The root linked to itself, to its child or to its grandchild.
  for (HModel parent : {a, b, c}) {
    LogLines log;
    // The refusal has to look up the whole chain of parents: a is the parent itself in the first
    // pass, the parent of b in the second and the grandparent of c in the third. Key 0x2222 exists
    // at index 1, so the refusal can't come from a missing key.
    ModelApiLink(parent, 0x2222, a, 0);
    EXPECT_EQ(Children(parent, 1), 0u);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"ModelLink(): Trying to link model to itself or its parent"});
  }
  EXPECT_EQ(Inst(a)->state & MODEL_STATE_LINKED, 0u);
  {
    LogLines log;
    ModelApiLink(d, 0x9999, a, 0);
    ModelApiLink(d, 0x9999, a, 0);  // within the 10 s of the first line
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"Model 0x0005a0 missing link location 0x9999 for model 0x0005a0"});
    EXPECT_EQ(Inst(a)->state & MODEL_STATE_LINKED, 0u);
  }
  HandleClose(c);
  HandleClose(b);
  HandleClose(d);
  EXPECT_EQ(ModelInstanceCount(), 3u);  // a's handle, b and c through the links
  HandleClose(a);
  EXPECT_EQ(ModelInstanceCount(), 0u);
}

// Checks removal from a child list, which doesn't keep the order: the last entry takes the place
// of the removed one. With kids 0, 1, 2 in the list, removing kid 0 leaves 2, 1.
TEST_F(MdlHandleTest, UnlinkMovesTheLastChildUpClearsTheBitsAndDropsTheReference) {
  const std::u16string name = Put(HandleLinkModel());
  HModel parent = Create(name);
  HModel kids[3] = {Create(name), Create(name), Create(name)};
  for (HModel k : kids) ModelApiLink(parent, kHandKey, k, MODEL_LINK_ORIENTED);
  ASSERT_EQ(Children(parent, 0), 3u);
  // The key must match as well as the child. The model has a link point for 0x2222, but kids[0]
  // hangs at kHandKey, so the list keeps its three entries.
  ModelApiUnlink(parent, 0x2222, kids[0]);  // not linked at that key
  EXPECT_EQ(Children(parent, 0), 3u);
  // Cleared first so that finding the bit set afterwards proves the unlink set it.
  Inst(kids[0])->state &= ~MODEL_STATE_DIRTY;
  ModelApiUnlink(parent, kHandKey, kids[0]);
  Array<ModelInstance*>& list = *Inst(parent)->linkPoints[0].children;
  ASSERT_EQ(list.Count(), 2u);
  EXPECT_EQ(list[0], Inst(kids[2]));
  EXPECT_EQ(list[1], Inst(kids[1]));
  EXPECT_EQ(Inst(parent)->linkCount, 2u);
  const uint32_t state = Inst(kids[0])->state;
  EXPECT_EQ(state & (MODEL_STATE_LINKED | MODEL_STATE_FOLLOW_OPACITY | MODEL_STATE_FOLLOW_SEQUENCE |
                     MODEL_STATE_ORIENTED_LINK),
            0u);
  EXPECT_EQ(state & MODEL_STATE_DIRTY, MODEL_STATE_DIRTY);
  EXPECT_EQ(Inst(kids[0])->linkParent, nullptr);
  // The link holds the last reference of kids[1] once its handle is gone.
  HandleClose(kids[1]);
  // The parent and three children. kids[1] has lost its handle but is still counted, and from here
  // on it can be reached only through the parent's list.
  EXPECT_EQ(ModelInstanceCount(), 4u);
  // Drops the last reference of kids[1], so the instance goes away and the count falls from 4 to
  // 3. Neither list[1] nor the pointer it held may be used after this.
  ModelUnlink(Inst(parent), kHandKey, list[1]);
  EXPECT_EQ(ModelInstanceCount(), 3u);
  HandleClose(kids[0]);
  HandleClose(parent);  // releases kids[2]'s link reference
  EXPECT_EQ(Inst(kids[2])->state & MODEL_STATE_LINKED, 0u);
  EXPECT_EQ(Inst(kids[2])->linkParent, nullptr);
  HandleClose(kids[2]);
  EXPECT_EQ(ModelInstanceCount(), 0u);
}

// ---- Opacity ----------------------------------------------------------------------------------

TEST_F(MdlHandleTest, OpacityReachesFollowersRecursivelyAndTheSameValueDoesNothing) {
  // Uses a chain a, b, c of followers plus a second child of a that keeps its own opacity, so the
  // recursion and the exception are seen in one call.
  const std::u16string name = Put(HandleLinkModel());
  HModel a = Create(name), b = Create(name), c = Create(name), own = Create(name);
  ModelApiLink(a, kHandKey, b, 0);
  ModelApiLink(b, kHandKey, c, 0);
  ModelApiLink(a, 0x2222, own, MODEL_LINK_OWN_OPACITY);
  // 0x180 & 0xFF is 0x80, and that is the value the two followers receive as well.
  ModelSetAlpha(a, 0x180);  // the low byte
  for (HModel h : {a, b, c}) EXPECT_EQ(Inst(h)->requestedOpacity, 0x80u);
  EXPECT_EQ(Inst(own)->requestedOpacity, 255u);
  const uint32_t bits = MODEL_STATE_DIRTY | MODEL_STATE_RESELECT_MATERIALS;
  EXPECT_EQ(Inst(c)->state & bits, bits);
  // Clears what the first call set. If the repeated 0x80 were treated as a change, the bits would
  // come back on a, b or c.
  for (HModel h : {a, b, c}) Inst(h)->state &= ~bits;
  ModelSetAlpha(a, 0x80);
  for (HModel h : {a, b, c}) EXPECT_EQ(Inst(h)->state & bits, 0u);
  // Sets the current opacity, a separate field from the requested one that ModelSetAlpha changes.
  // It travels down the chain in the same way, as c shows two links below a.
  ModelApplyAlpha(Inst(a), 200, false);
  EXPECT_EQ(Inst(a)->currentOpacity, 200u);
  EXPECT_EQ(Inst(c)->currentOpacity, 200u);
  for (HModel h : {c, b, own, a}) HandleClose(h);
}

TEST_F(MdlHandleTest, TheCurrentOpacityThrough255SwitchesTheMaterialSet) {
  HModel h = Create(Put(ContentModelTriangle()));
  ModelInstance* m = Inst(h);
  // A translucent material of its own, to tell the sets apart.
  HandleClose(m->translucentSet->materials[0]);
  // The set owns this handle in place of the one just closed, so it isn't closed by the test.
  m->translucentSet->materials[0] = GrBuildSolidMaterialDefault(0x80FF0000);
  // These pointers hold no reference of their own. They stay valid while the instance and its
  // material sets do, so they must not be used after h is closed.
  CIGrMaterial* opaque = GrMaterialFromHandle(m->opaqueSet->materials[0]);
  CIGrMaterial* translucent = GrMaterialFromHandle(m->translucentSet->materials[0]);
  CIGrModel* model = GrModelFromHandle(m->mainModel);
  struct Step {
    uint32_t opacity;
    bool effectColour;
    CIGrMaterial* expected;
  } steps[] = {{200, false, translucent}, {100, false, translucent}, {255, false, opaque},
               {200, true, opaque},       {255, true, opaque}};
  // The steps run on one instance and depend on their order. 200 switches to the translucent set,
  // 100 stays there, and 255 switches back. The second 200 comes with the effect colour bit set,
  // and then the opaque material stays in use.
  for (const Step& s : steps) {
    m->state = s.effectColour ? (m->state | MODEL_STATE_EFFECT_COLOUR) : (m->state & ~MODEL_STATE_EFFECT_COLOUR);
    ModelApplyAlpha(m, s.opacity, false);
    EXPECT_EQ(model->parts[0].material, s.expected) << s.opacity << " " << s.effectColour;
  }
  HandleClose(h);
}

// The refused values sit just past the accepted range where the calls below show both sides:
// effect id 256 against 255, display mode 3 against 2, debug display 11 against 10.
TEST_F(MdlHandleTest, ArgumentsOutOfRangeAreAssertions) {
  HModel h = Create(Put(ContentModelTriangle()));
  HGrTexture texture = nullptr;
  float x, y, z;
  EXPECT_XQ_ASSERT(ModelGetSlot(h, 6, &texture, nullptr), "slot");
  EXPECT_XQ_ASSERT(ModelCopySlotTexture(h, 6), "slot");
  EXPECT_XQ_ASSERT(ModelAddEffect(h, 256), "id");
  EXPECT_XQ_ASSERT(ModelRemoveEffect(h, 300), "id");
  EXPECT_XQ_ASSERT(ModelSetDisplayMode(h, 3), "mode");
  EXPECT_XQ_ASSERT(ModelSetDebugDisplay(h, 11), "kind");
  EXPECT_XQ_ASSERT(ModelGetPoint(h, 3, &x, &y, &z), "index");
  EXPECT_XQ_ASSERT(ModelGetFileName(h, 4, nullptr), "buffer");
  EXPECT_XQ_ASSERT(ModelGetKeyedNamesApi(h, 1, nullptr), "names");
  // In range they pass; the triangle has no sound sources to show.
  ModelAddEffect(h, 255);
  ModelSetDisplayMode(h, 2);
  ModelSetDebugDisplay(h, 10);
  // The first effect entry holds 255, so the refused 256 was not recorded before it.
  EXPECT_EQ(Inst(h)->effectIds[0], 255u);
  EXPECT_FALSE(Inst(h)->secondaryModel);
  HandleClose(h);
}

// ---- Queries ----------------------------------------------------------------------------------

TEST_F(MdlHandleTest, FileQueriesAnswerFromTheDefinitions) {
  ContentModel model = HandleLinkModel();
  model.points = {{0, {1, 2, 3}}, {1, {4, 5, 6}}, {2, {7.5f, 8, 9}}};
  model.fileFlags = 0x40;
  model.animationWord = 0x18;
  model.linkKey = 0xABCD;
  model.animationNames = {u"a.wav", u"b.wav", u"c.wav", u"d.wav"};
  // Sorted by unsigned key: a key above 0x7FFFFFFF comes last.
  model.keyedNames = {{0, 0, 5}, {1, 0, 7}, {3, 0, 7}, {2, 0, 0x80000000u}};
  const std::u16string name = Put(model);
  HModel h = Create(name);

  ASSERT_GT(name.size(), 1u);
  wchar buffer[64];
  // Filled with a visible character so that a missing terminator would show up as trailing # signs
  // in the comparison.
  std::fill(std::begin(buffer), std::end(buffer), wchar(u'#'));
  // The size counts the terminator: with room for 2, one character of the name is copied.
  ModelGetFileName(h, 2, buffer);
  EXPECT_EQ(std::u16string(buffer), name.substr(0, 1));  // cut and terminated
  ModelGetFileName(h, 64, buffer);
  EXPECT_EQ(std::u16string(buffer), name);
  float p[3];
  for (uint32_t i = 0; i < 3; ++i) {
    ModelGetPoint(h, i, &p[0], &p[1], &p[2]);
    EXPECT_EQ(p[1], model.points[i].value[1]) << i;
  }
  EXPECT_EQ(ModelGetFileFlags(h), 0x40u);
  EXPECT_EQ(ModelGetFileFlags2(h), 0x18u);
  EXPECT_EQ(ModelGetDrawDistance(h), 1.0f);
  EXPECT_EQ(ModelGetLinkKey(h), 0xABCDu);
  Array<uint32_t> keys;
  ModelGetLinkKeys(h, &keys);
  // One key per link point in file order, with the repeated kHandKey kept.
  EXPECT_EQ(std::vector<uint32_t>(keys.begin(), keys.end()), (std::vector<uint32_t>{kHandKey, 0x2222, kHandKey}));

  struct Case {
    uint32_t key;
    std::vector<std::u16string> names;
  } cases[] = {{7, {u"b.wav", u"d.wav"}}, {5, {u"a.wav"}}, {0x80000000u, {u"c.wav"}}, {6, {}}, {0xFFFFFFFF, {}}};
  // Besides the hits, key 6 falls in the gap between 5 and 7, and 0xFFFFFFFF lies past the last
  // entry. Both must give an empty list.
  for (const Case& c : cases) {
    Array<const wchar*> names;
    ModelGetSoundSlot(h, c.key, &names);
    std::vector<std::u16string> got;
    for (const wchar* n : names) got.push_back(n);
    EXPECT_EQ(got, c.names) << c.key;
  }
  HandleClose(h);
}

TEST_F(MdlHandleTest, LinkPositionsBeforeTheFirstDrawingAreThePlacement) {
  ContentModel model = HandleLinkModel();
  model.points = {{2, {42, 0, 0}}};
  model.linkPoints.push_back(LinkPointWithKey(kSightKey));
  const std::u16string one = Put(model, 0x5B1);
  // Added after the first file is stored, so the file at 0x5B1 has one sight point and the file at
  // 0x5B2 has two.
  model.linkPoints.push_back(LinkPointWithKey(kSightKey));
  const std::u16string two = Put(model, 0x5B2);
  HModel h = Create(one);
  Array<Vec3> positions, directions;
  ModelSetSlotData(h, kHandKey, &positions, &directions);
  ASSERT_EQ(positions.Count(), 2u);
  ASSERT_EQ(directions.Count(), 2u);
  EXPECT_EQ(positions[1].y, 20.0f);
  // Before any drawing the direction is a default with y = 1, while the position is the y = 20
  // that Create passed in.
  EXPECT_EQ(directions[0].y, 1.0f);
  Vec3 at{};
  float value = 0;
  EXPECT_EQ(ModelGetLinkPoint(h, 2, &at, &value), 1);
  EXPECT_EQ(at.z, 30.0f);
  // The value is the x of the model point with index 2, the one point this model defines. Asking
  // for index 1 therefore answers 0.
  EXPECT_EQ(value, 42.0f);
  EXPECT_EQ(ModelGetLinkPoint(h, 1, &at, &value), 0);
  // Once drawn, the link point state's own values.
  Inst(h)->state |= MODEL_STATE_DRAWN;
  // The sight point is index 3, after the three link points of HandleLinkModel. With the drawn bit
  // set by hand, its stored position replaces the placement.
  Inst(h)->linkPoints[3].position[0] = 99;
  EXPECT_EQ(ModelGetLinkPoint(h, 2, &at, &value), 1);
  EXPECT_EQ(at.x, 99.0f);
  HModel twice = Create(two);
  // With two sight points there is no single answer, so the call reports 0.
  EXPECT_EQ(ModelGetLinkPoint(twice, 2, &at, &value), 0);
  HModel placeholder = Create(HandleIdName(0x5BF));
  // The array still holds the two positions from the first query. Emptied here, it shows that a
  // placeholder adds none.
  positions.SetCount(0);
  ModelApiGetLinkPositions(placeholder, kHandKey, &positions, nullptr);
  EXPECT_EQ(positions.Count(), 0u);
  for (HModel m : {h, twice, placeholder}) HandleClose(m);
}

TEST_F(MdlHandleTest, ImpostorDistanceAndLayer) {
  HModel h = Create(Put(ContentModelTriangle(), 0x5C1));
  ModelInstance* m = Inst(h);
  // Loading keeps the impostor flag only for large models: set it here.
  m->animation->flags |= MODEL_ANIM_IMPOSTOR;
  m->animation->impostorDistance = 300;
  // 0 selects the distance in the animation definition. The field holds squares, so 300 becomes
  // 90000.
  ModelSetImpostorDistance(h, 0);
  EXPECT_EQ(m->impostorDistance, 90000.0f);
  ModelSetImpostorDistance(h, -20);
  // The square keeps the sign of the argument: -20 becomes -400, not 400.
  EXPECT_EQ(m->impostorDistance, -400.0f);
  m->state |= MODEL_STATE_IMPOSTOR_IN_USE;
  // One bit is set and the other cleared so that the next call has to reverse both: the impostor
  // goes out of use and the instance becomes dirty.
  m->state &= ~MODEL_STATE_DIRTY;
  ModelSetDrawDistance(h, std::numeric_limits<float>::infinity());
  EXPECT_EQ(m->impostorDistance, std::numeric_limits<float>::infinity());
  EXPECT_EQ(m->state & (MODEL_STATE_IMPOSTOR_IN_USE | MODEL_STATE_DIRTY), MODEL_STATE_DIRTY);
  // No impostor flag: nothing.
  HModel plain = Create(Put(ContentModelTriangle(), 0x5C2));
  const float before = Inst(plain)->impostorDistance;
  ModelSetImpostorDistance(plain, 5);
  EXPECT_EQ(Inst(plain)->impostorDistance, before);
  // A duplicated handle, so each instance closes its own and the model outlives the closing of
  // plain. It gives h a second model for the layer call to reach.
  m->secondaryModel = HandleDuplicate(Inst(plain)->mainModel);
  ModelSetLayer(h, 7);
  EXPECT_EQ(GrModelFromHandle(m->mainModel)->layer, 7u);
  EXPECT_EQ(GrModelFromHandle(m->secondaryModel)->layer, 7u);
  HandleClose(plain);
  HandleClose(h);
}

// ---- Slots ------------------------------------------------------------------------------------

TEST_F(MdlHandleTest, SlotsAnswerNewHandlesOfBothTextures) {
  HGrTexture slots[MODEL_SLOT_TEXTURES] = {};
  slots[2] = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
  HModel h = Create(Put(ContentModelTriangle()), slots);
  HGrTexture paired = GrTextureCreateBlank(PIXEL_ARGB8888, {4, 4}, 0, 0);
  // The geometry gets its own duplicate, which leaves the test to close paired itself at the end.
  Inst(h)->geometry->pairedSlotTextures[2] = HandleDuplicate(paired);
  HGrTexture texture = nullptr, pair = nullptr;
  ModelGetSlot(h, 2, &texture, &pair);
  ASSERT_NE(texture, nullptr);
  // The answer is a different handle to the same object, and the caller has to close it.
  EXPECT_NE(texture, Inst(h)->slotTextures[2]);
  EXPECT_EQ(texture->object, Inst(h)->slotTextures[2]->object);
  EXPECT_EQ(pair->object, paired->object);
  HandleClose(texture);
  HandleClose(pair);
  ModelGetSlot(h, 1, &texture, nullptr);
  // texture still held the closed handle's value, so null here means the call writes the result
  // for an empty slot too.
  EXPECT_EQ(texture, nullptr);
  EXPECT_EQ(ModelLoadSlotTexture(h, 2), 0);  // the definition has no slot texture yet
  HandleClose(h);
  HandleClose(paired);
  HandleClose(slots[2]);
}

// ---- Collision --------------------------------------------------------------------------------

TEST_F(MdlHandleTest, TheVerticalCastMeetsTheMeshUnderThePoint) {
  HModel h = Create(Put(HandleCollisionModel()));
  float z = -1;
  // Placed at (10, 20, 30) facing the default way: mesh 0 lies at world z 35.
  EXPECT_EQ(ModelGetCollisionHeight(h, Vec3{12, 22, 100}, 1, 0, &z), 1);
  EXPECT_FLOAT_EQ(z, 35.0f);
  EXPECT_EQ(ModelGetCollisionHeight(h, Vec3{12, 22, 100}, 2, 0, &z), 1);
  EXPECT_FLOAT_EQ(z, 25.0f);
  z = -1;
  EXPECT_EQ(ModelGetCollisionHeight(h, Vec3{12, 22, 100}, 3, 0, &z), 0);
  EXPECT_EQ(ModelGetCollisionHeight(h, Vec3{50, 22, 100}, 1, 0, &z), 0);
  // Both misses, the part past the end and the point at x = 50 outside 0 to 20, leave the output
  // as it was.
  EXPECT_EQ(z, -1.0f);
  EXPECT_XQ_ASSERT(ModelGetCollisionHeight(h, Vec3{12, 22, 100}, 0, 0, &z), "part");
  // Scaled and placed without orientation: translation, then the scale.
  ModelInstance* m = Inst(h);
  m->scale = 2;
  m->state &= ~MODEL_STATE_ORIENTED;
  EXPECT_EQ(ModelGetCollisionHeight(h, Vec3{12, 22, 100}, 1, 0, &z), 1);
  // The mesh height is scaled before the placement is added: 30 + 2 * 5 = 40.
  EXPECT_FLOAT_EQ(z, 40.0f);
  // The cast leaves the model's matrix on top of the object stack, with the scale on the diagonal
  // and the translation in the last column.
  const GrMatrix* top = GrTransGetTop(GR_STACK_OBJECT);
  EXPECT_EQ(top->m[0][0], 2.0f);
  EXPECT_EQ(top->m[1][3], 20.0f);
  HandleClose(h);
}

TEST_F(MdlHandleTest, TheRayGeosetIsKeptWhileItsHashHoldsAndClosedOnAMiss) {
  HModel h = Create(Put(HandleCollisionModel()));
  HGrGeoset geoset = nullptr;
  // changed starts at 9, which is neither of its two answers, so the checks can tell that the call
  // wrote it.
  uint32_t hash = 0, changed = 9;
  // Inside the first triangle (0, 2, 1) of mesh 0 only: local (5, -5).
  ModelIntersectRay(h, Vec3{15, 15, 0}, 1, 0, &geoset, &hash, &changed);
  ASSERT_NE(geoset, nullptr);
  EXPECT_EQ(changed, 1u);
  // Repeats the hash by hand from the triangle's corners in world space, in index order 0, 2, 1.
  // It works on the bit patterns of the floats and shifts the running value by 4 for each corner,
  // so the order of the corners matters.
  uint32_t expected = 3;
  for (Vec3 v : {Vec3{0, 10, 35}, Vec3{20, 30, 35}, Vec3{20, 10, 35}}) {
    uint32_t w[3];
    std::memcpy(w, &v, 12);
    expected = w[1] ^ w[2] ^ (expected << 4) ^ w[0];
  }
  EXPECT_EQ(hash, expected);
  EXPECT_EQ(GrGeosetGetVertexCount(geoset), 3u);
  HGrGeoset first = geoset;
  // geoset and hash go in as well as out. The same triangle gives the same hash, so the call keeps
  // the handle it was given and reports no change.
  ModelIntersectRay(h, Vec3{15, 15, 0}, 1, 0, &geoset, &hash, &changed);
  EXPECT_EQ(changed, 0u);
  EXPECT_EQ(geoset, first);
  // The first pass gives up the geoset held so far. The second starts with a null geoset and a
  // zero hash and still reports a change, so a miss counts as one even with nothing to close.
  for (uint32_t part : {1u, 5u}) {  // outside the square, then a part beyond the meshes
    ModelIntersectRay(h, part == 1 ? Vec3{90, 90, 0} : Vec3{15, 15, 0}, part, 0, &geoset, &hash, &changed);
    EXPECT_EQ(geoset, nullptr) << part;
    EXPECT_EQ(hash, 0u) << part;
    EXPECT_EQ(changed, 1u) << part;
  }
  HandleClose(h);
}

// The meshes are tried in file order, not by distance. From z = -100, mesh 1 is 125 away and mesh
// 0 is 135, yet mesh 0 wins when it is within both the segment and the given distance.
TEST_F(MdlHandleTest, TheSegmentAnswersTheFirstMeshInOrderThatIsHit) {
  HModel h = Create(Put(HandleCollisionModel()));
  struct Case {
    Vec3 start, end;
    float given;
    uint32_t part;
    float distance;
  } cases[] = {
      {{12, 22, -100}, {12, 22, 100}, 1000, 1, 135},  // mesh 1 is nearer, mesh 0 comes first
      {{12, 22, -100}, {12, 22, 100}, 130, 2, 125},   // mesh 0 lies beyond the given distance
      {{12, 22, -100}, {12, 22, 130}, 1000, 1, 135},
      {{12, 22, -100}, {12, 22, 30}, 1000, 2, 125},   // the end stops short of mesh 0
      {{12, 22, -100}, {12, 22, 100}, 100, 0, 100},
      {{90, 22, -100}, {90, 22, 100}, 1000, 0, 1000},
  };
  for (const Case& c : cases) {
    // Holds the limit on entry and the hit distance on return. With a limit of 130, mesh 0 at 135
    // is passed over and mesh 1 gives 125; with a limit of 100 nothing is hit and the value stays
    // 100.
    float distance = c.given;
    uint32_t part = 9;
    EXPECT_EQ(ModelIntersectSegment(h, c.start, c.end, 0, &distance, &part), c.part ? 1 : 0) << c.given;
    EXPECT_EQ(part, c.part) << c.given;
    EXPECT_NEAR(distance, c.distance, 1e-5) << c.given;
  }
  HandleClose(h);
}

// ---- Collision stream -----------------------------------------------------------------------

ContentModel HandleStreamModel() {
  ContentModel m = ContentModelTriangle();
  m.fileFlags = 0x40;
  m.animationWord = 0x77;
  m.collisionShapes = {{1}, {2}};
  m.points = {{0, {1, 2, 3}}, {1, {4, 5, 6}}};
  // One outline for each kind from 0 to 4, with 1, 0, 2, 1 and 1 records. The empty one checks
  // that an outline without records still gets a mask and a count.
  m.outlines = {{0, {{1}}}, {1, {}}, {2, {{3}, {4}}}, {3, {{5}}}, {4, {{6}}}};
  return m;
}

struct HandleStreamRead {
  // Starts at a value the stream doesn't contain, so a reader that writes 0 for a missing header
  // can be told from one that writes nothing.
  uint32_t a = 0xFFFF, b = 0xFFFF;
  Array<ModelStreamRecord> values, points;
  Array<uint32_t> masks, counts;
  Array<ModelStreamRecord> planes;
};

// Stores the file as a collision stream, opens it through the loader and runs both readers on the
// same open file. ModelStreamReadChunks gives the two header words, the shapes and the points;
// MdlGetSightVolumes gives the outlines.
HandleStreamRead HandleReadStream(const ContentModelFile& file, MemArchive* mem) {
  mem->Add(0x5D0, MDL_STREAM_COLLISION, file.Bytes());
  HFile f = ModelLoadCollision(HandleIdName(0x5D0).c_str(), nullptr);
  HandleStreamRead r;
  r.values.Add({{0xEE}});  // appended to, not replaced
  ModelStreamReadChunks(f, &r.a, &r.b, &r.values, &r.points);
  MdlGetSightVolumes(f, &r.masks, &r.counts, &r.planes);
  HandleCloseSafe(f);
  return r;
}

TEST_F(MdlHandleTest, StreamReadersAppendWhatFitsAndSkipTheRest) {
  const HandleStreamRead whole = HandleReadStream(ContentModelCollision(HandleStreamModel()), &mem);
  EXPECT_EQ(whole.a, 0x77u);
  EXPECT_EQ(whole.b, 0x40u);
  ASSERT_EQ(whole.values.Count(), 3u);
  EXPECT_EQ(whole.values[0].words[0], 0xEEu);
  EXPECT_EQ(whole.values[2].words[0], 2u);
  ASSERT_EQ(whole.points.Count(), 2u);
  EXPECT_EQ(whole.points[1].words[0], 1u);
  EXPECT_EQ(std::vector<uint32_t>(whole.masks.begin(), whole.masks.end()),
            (std::vector<uint32_t>{12, 13, 14, 4, 8}));
  EXPECT_EQ(std::vector<uint32_t>(whole.counts.begin(), whole.counts.end()), (std::vector<uint32_t>{1, 0, 2, 1, 1}));
  ASSERT_EQ(whole.planes.Count(), 5u);
  // The records of all outlines lie in one flat array: 1, 3, 4, 5, 6. The counts 1, 0, 2, 1, 1
  // divide it up, so entry 2 is the second record of the kind 2 outline.
  EXPECT_EQ(whole.planes[2].words[0], 4u);

  struct Case {
    const char* what;
    uint32_t chunk;
    int damage;  // 0 cut, 1 version, 2 remove
  } cases[] = {{"4012 short", 4012, 0}, {"4012 version", 4012, 1}, {"4012 missing", 4012, 2},
               {"4004 short", 4004, 0}, {"4004 version", 4004, 1}, {"4004 missing", 4004, 2},
               {"4007 short", 4007, 0}, {"4007 version", 4007, 1}, {"4007 missing", 4007, 2},
               {"4011 version", 4011, 1}, {"4011 missing", 4011, 2}};
  // Damages one chunk at a time and expects the others to be read in full. 4012 carries the header
  // words, 4004 the shapes, 4007 the points and 4011 the outlines. A shortened 4011 isn't in the
  // table because it still yields the outlines before the cut, as the next test shows.
  for (const Case& c : cases) {
    ContentModelFile file = ContentModelCollision(HandleStreamModel());
    if (c.damage == 0) ASSERT_TRUE(file.CutSection(c.chunk, ContentModelSection::Body, 1)) << c.what;
    if (c.damage == 1) ASSERT_TRUE(file.SetField(c.chunk, 0, 9, 4)) << c.what;
    if (c.damage == 2) {
      for (size_t i = 0; i < file.chunks.size(); ++i) {
        if (file.chunks[i].id == c.chunk) file.chunks.erase(file.chunks.begin() + i);
      }
    }
    LogLines log;
    const HandleStreamRead r = HandleReadStream(file, &mem);
    EXPECT_EQ(log.Lines().size(), 0u) << c.what;
    const bool header = c.chunk == 4012;
    // A damaged header gives zeros, not the 0xFFFF the fields started with.
    EXPECT_EQ(r.a, header ? 0u : 0x77u) << c.what;
    EXPECT_EQ(r.b, header ? 0u : 0x40u) << c.what;
    // The 1 is the entry put in before reading, which stays when the shapes can't be read.
    EXPECT_EQ(r.values.Count(), c.chunk == 4004 ? 1u : 3u) << c.what;
    EXPECT_EQ(r.points.Count(), c.chunk == 4007 ? 0u : 2u) << c.what;
    EXPECT_EQ(r.masks.Count(), c.chunk == 4011 ? 0u : 5u) << c.what;
  }
}

TEST_F(MdlHandleTest, OutlinesSkipAnUnknownKindAndStopAtOnePastTheEnd) {
  ContentModel model = HandleStreamModel();
  model.outlines = {{0, {{1}}}, {7, {{2}, {3}}}, {4, {{4}}}, {1, {{5}, {6}}}};
  ContentModelFile file = ContentModelCollision(model);
  ASSERT_TRUE(file.CutSection(4011, ContentModelSection::Body, 1));  // the last outline's points run out
  const HandleStreamRead r = HandleReadStream(file, &mem);
  // Kind 0 gives mask 12 and kind 4 gives mask 8. Kind 7 adds nothing, but its two records are
  // stepped over so that the next outline is found. The cut outline of kind 1 adds neither a mask
  // nor its first record.
  EXPECT_EQ(std::vector<uint32_t>(r.masks.begin(), r.masks.end()), (std::vector<uint32_t>{12, 8}));
  ASSERT_EQ(r.planes.Count(), 2u);
  EXPECT_EQ(r.planes[1].words[0], 4u);
  // The known kinds end at 4. The mask function asserts on 5, whereas the stream reader skips such
  // an outline quietly.
  EXPECT_XQ_ASSERT(ModelOutlineKindMask(5), "kind");
  Array<uint32_t> masks;
  // Masks may not be asked for without the arrays for the counts and the records.
  EXPECT_XQ_ASSERT(ModelStreamReadOutlines(nullptr, &masks, nullptr, nullptr), "masks");
}

// The collision fuzz target's seeds: the builder's collision forms (rewritten
// with XQ_UPDATE_GOLDEN=1).
TEST(MdlHandleSeeds, CollisionFuzzSeedsAreTheBuilderForms) {
  ContentModel unknownKind = HandleStreamModel();
  // Goes after the five known outlines, so the reader has good data behind it when it meets kind
  // 9.
  unknownKind.outlines.push_back({9, {{1}}});
  ContentModelFile cut = ContentModelCollision(HandleStreamModel());
  cut.CutSection(4011, ContentModelSection::Body, 1);
  ExpectFuzzSeedsCurrent("MdlCollision", {
      {"triangle", ContentModelCollision(ContentModelTriangle()).Bytes()},
      {"all-chunks", ContentModelCollision(HandleStreamModel()).Bytes()},
      {"unknown-outline-kind", ContentModelCollision(unknownKind).Bytes()},
      {"outline-past-the-end", cut.Bytes()},
  });
}

// ---- Module -----------------------------------------------------------------------------------

TEST_F(MdlHandleTest, TheDriverEntryReleasesTheCachedDefinitions) {
  const std::u16string name = Put(ContentModelTriangle());
  // Needed before the instance is closed: the definitions have to stay cached after their last
  // user is gone, or the release below would have nothing to do.
  ModelSetKeepCaches(1);
  HandleClose(Create(name));
  ASSERT_TRUE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
  ASSERT_NE(ExeDriverGetServices()->modelReleaseCaches, nullptr);
  // Called through the driver's service table, not directly, so the test also covers that the
  // entry leads to the function that empties both definition caches.
  ExeDriverGetServices()->modelReleaseCaches();
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_GEOMETRY, name.c_str()));
  EXPECT_FALSE(ModelDefExists(MODEL_DEF_ANIMATION, name.c_str()));
}

}  // namespace
