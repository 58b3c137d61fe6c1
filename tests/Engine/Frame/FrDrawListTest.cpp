// The draw list (depths, transparency, invalidation), the render list built
// from it (entries, batching, viewports, custom render) read back through the
// test seam and decoded from the capture back end's records, and the screen
// metrics.
#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

class FrDrawListTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(1024, 768);  // one unit per pixel
    white = GrBuildSolidMaterial(0xFFFFFFFF, 0, 0);
    // Procedure 0 paints a small white square in each layer of layers[frame].
    Script(0, FR_MSG_PAINT_LAYERS, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      uint32_t mask = reinterpret_cast<const FrPaintRec*>(p1)->mask & layers[msg->frameId];
      const FrRect r = {0, 0, 10, 10};
      uint32_t n = copies.count(msg->frameId) ? copies[msg->frameId] : 1;
      for (uint32_t layer = 0; layer < FR_CONTENT_LAYERS; ++layer)
        if (mask & (1u << layer))
          for (uint32_t i = 0; i < n; ++i) FrAddSolidRect(msg->frameId, &r, white, {1, 1}, {0, 0}, layer, nullptr);
      return 0u;
    });
    Frame();
    ClearLog();
  }
  void TearDown() override {
    HandleClose(white);
    FrKit::TearDown();
  }

  // A frame of procedure 0 at `r` in its parent's client rectangle, named.
  FrId Add(const std::string& name, FrId parent, FrRect r, uint32_t style = 0, uint32_t paint = 0) {
    FrId f = Create(parent, 0, 0, style);
    FrSetRect(f, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0});
    layers[f] = paint;
    names[f] = name;
    return f;
  }
  FrId Id(const std::string& name) const {
    for (const auto& [id, n] : names)
      if (n == name) return id;
    return 0;
  }
  std::string Name(FrId f) const {
    auto it = names.find(f);
    return f == FrGetRoot() ? "root" : it == names.end() ? "?" : it->second;
  }

  // "name:depth" of each frame of the draw list, first drawn first.
  std::vector<std::string> DrawList() const {
    uint32_t n = 0;
    FrameRec* const* list = FrGetDrawList(&n);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n; ++i) {
      FrId id = list[i]->handlers.id;
      out.push_back(Name(id) + ":" + std::to_string(FrGetDrawDepth(id)));
    }
    return out;
  }

  // The model's label: frame name and layer ("A1"), found by its renderer id
  // among the frames' layers.
  std::string Label(uint64_t modelId) const {
    for (const auto& [id, name] : names)
      if (FrExists(id))
        for (uint32_t layer = 0; layer < FR_CONTENT_LAYERS; ++layer)
          for (HGrModel h : LayerModels(id, layer))
            if (GrModelFromHandle(h)->id == modelId) return name + std::to_string(layer);
    return "?";
  }

  // The render list as text: "3 A" (a viewport or custom render entry and its
  // frame), "0 A1 B1" (a model run and its models).
  std::vector<std::string> Entries() const {
    uint32_t n = 0;
    FrameRec* const* frames = nullptr;
    const HGrModel* models = nullptr;
    const FrRenderEntry* e = FrTestRenderList(&n, &frames, &models);
    std::vector<std::string> out;
    for (uint32_t i = 0; i < n; ++i) {
      std::string s = std::to_string(e[i].kind);
      if (e[i].kind == 0)
        for (uint32_t k = 0; k < e[i].count; ++k) s += " " + Label(GrModelFromHandle(models[e[i].index + k])->id);
      else
        s += " " + Name(frames[e[i].index]->handlers.id);
      out.push_back(s);
    }
    return out;
  }

  // The device's records since the last clear: "vp x0 y0 x1 y1" for each
  // viewport, and between them the labels of the parts drawn, sorted (the
  // renderer orders the parts of one call itself).
  std::vector<std::string> Drawn() const {
    std::vector<std::string> out, run;
    auto close = [&] {
      std::sort(run.begin(), run.end());
      for (const std::string& s : run) out.push_back(s);
      run.clear();
    };
    for (const GrTypedRecord& r : capture->Records()) {
      if (r.type == GR_CMD_SET_VIEWPORT) {
        close();
        char text[96];
        std::snprintf(text, sizeof text, "vp %.4g %.4g %.4g %.4g", std::bit_cast<float>(uint32_t(r.fields[0])),
                      std::bit_cast<float>(uint32_t(r.fields[1])), std::bit_cast<float>(uint32_t(r.fields[2])),
                      std::bit_cast<float>(uint32_t(r.fields[3])));
        out.push_back(text);
      } else if (r.type == GR_CMD_DRAW_GEOSET_PART) {
        run.push_back(Label(r.fields[0]));
      }
    }
    close();
    return out;
  }

  static uint32_t Holds(HGrModel m) { return GrModelFromHandle(m)->cacheHolds; }

  std::map<FrId, uint32_t> layers;
  std::map<FrId, uint32_t> copies;  // models painted in each layer, 1 when not given
  std::map<FrId, std::string> names;
  HGrMaterial white = nullptr;
};

using Strings = std::vector<std::string>;

// ---- Draw list -------------------------------------------------------------------------

TEST_F(FrDrawListTest, DepthsOfSmallTrees) {
  const FrRect box = {100, 100, 300, 300}, small = {10, 10, 50, 50};
  struct Case {
    const char* name;
    std::function<void()> build;
    Strings drawList;  // the root first, at depth 0
  };
  const Case cases[] = {
      {"siblings of one layer share a depth",
       [&] {
         FrId a = Add("A", 0, box);
         Add("B", 0, box);
         Add("A1", a, small);
       },
       {"root:0", "A:1", "B:1", "A1:2"}},
      {"a later layer starts above the earlier layers' subtrees",
       [&] {
         FrId b = Add("B", 0, box);
         FrSetLayer(b, 1);
         FrId a = Add("A", 0, box);
         FrId a1 = Add("A1", a, small);
         Add("A2", a1, {1, 1, 5, 5});
         Add("C", 0, box);
       },
       {"root:0", "A:1", "C:1", "A1:2", "A2:3", "B:4"}},
      {"hidden, clipped and fully transparent ancestors remove their subtrees",
       [&] {
         FrId h = Add("H", 0, box);
         Add("H1", h, small);
         FrShow(h, 0);
         FrId c = Add("C", 0, {2000, 100, 2100, 200});  // beyond the screen: clipped
         Add("C1", c, small);
         FrId o = Add("O", 0, box);
         Add("O1", o, small);
         FrSetOpacity(o, 0);
         Add("V", 0, box);
       },
       {"root:0", "V:1"}},
      {"popups go above the whole tree, later popups higher",
       [&] {
         FrId a = Add("A", 0, box);
         FrId a1 = Add("A1", a, small);
         FrId p = Add("P", a1, small, FR_STYLE_POPUP);
         Add("P1", p, {1, 1, 5, 5});
         Add("Q", 0, small, FR_STYLE_POPUP);
         Add("B", 0, box);
       },
       {"root:0", "A:1", "B:1", "A1:2", "P:3", "P1:4", "Q:5"}},
      {"a popup is not drawn when it or an ancestor is hidden, clipped or fully transparent",
       [&] {
         FrId h = Add("H", 0, box);
         Add("P", h, small, FR_STYLE_POPUP);
         FrShow(h, 0);
         FrId o = Add("O", 0, box);
         Add("Q", o, small, FR_STYLE_POPUP);
         FrSetOpacity(o, 0);
         FrId r = Add("R", 0, small, FR_STYLE_POPUP);
         FrShow(r, 0);
         Add("S", 0, small, FR_STYLE_POPUP);
       },
       {"root:0", "S:1"}},
      {"overlays by layer, one layer in age order, after the popups",
       [&] {
         FrId o1 = Add("O1", 0, small, FR_STYLE_OVERLAY);
         FrId o2 = Add("O2", 0, small, FR_STYLE_OVERLAY);
         FrId o3 = Add("O3", 0, small, FR_STYLE_OVERLAY);
         FrSetLayer(o1, 2);
         FrSetLayer(o2, 1);
         FrSetLayer(o3, 1);
         Add("O21", o2, {1, 1, 5, 5});
         Add("P", 0, small, FR_STYLE_POPUP);
       },
       {"root:0", "P:1", "O2:2", "O21:3", "O3:4", "O1:5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FrDestroyChildren(FrGetRoot());
    names.clear();
    c.build();
    Frame();
    EXPECT_EQ(DrawList(), c.drawList);
    for (const std::string& entry : c.drawList) {
      std::string name = entry.substr(0, entry.find(':'));
      FrId f = name == "root" ? FrGetRoot() : Id(name);
      EXPECT_EQ(FrGetDrawDepth(f), uint32_t(std::stoul(entry.substr(entry.find(':') + 1)))) << name;
    }
  }
}

TEST_F(FrDrawListTest, TheOrderFollowsEveryChangeOfTheTree) {
  // The walk reads the children's order from a table kept beside the tree's
  // lists: after each change the list must be what the tree is now. Frames
  // of one depth are listed in tree order, which shows the siblings' order.
  const FrRect box = {100, 100, 300, 300}, small = {10, 10, 50, 50};
  struct Case {
    const char* name;
    std::function<void()> change;
    Strings drawList;
  };
  const Case cases[] = {
      {"a frame moved to a higher layer goes above its siblings' subtrees",
       [&] { FrSetLayer(Id("A"), 1); },
       {"root:0", "B:1", "C:1", "D:1", "B1:2", "A:3", "A1:4"}},
      {"moved back, it goes to the top of its old layer",
       [&] { FrSetLayer(Id("A"), 0); },
       {"root:0", "B:1", "C:1", "D:1", "A:1", "B1:2", "A1:2"}},
      {"into the middle of the layers",
       [&] {
         FrSetLayer(Id("D"), 2);
         FrSetLayer(Id("C"), 1);
       },
       {"root:0", "B:1", "A:1", "B1:2", "A1:2", "C:3", "D:4"}},
      {"the first, a middle and the last sibling destroyed",
       [&] {
         FrDestroy(Id("B"));
         FrDestroy(Id("C"));
         FrDestroy(Id("D"));
       },
       {"root:0", "A:1", "A1:2"}},
      {"their ids made again elsewhere",
       [&] {
         Frame();  // the ids of the destroyed frames are free from the next tick
         FrId a1 = Id("A1");
         Add("E", a1, small);
         Add("F", 0, box);
         Add("G", a1, small);
       },
       {"root:0", "A:1", "F:1", "A1:2", "E:3", "G:3"}},
      {"a parent destroyed with its children",
       [&] {
         FrDestroy(Id("A"));
         Add("H", 0, box);
       },
       {"root:0", "F:1", "H:1"}},
  };
  FrDestroyChildren(FrGetRoot());
  names.clear();
  FrId a = Add("A", 0, box);
  Add("A1", a, small);
  FrId b = Add("B", 0, box);
  Add("B1", b, small);
  Add("C", 0, box);
  Add("D", 0, box);
  Frame();
  EXPECT_EQ(DrawList(), (Strings{"root:0", "A:1", "B:1", "C:1", "D:1", "A1:2", "B1:2"}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.change();
    Frame();
    EXPECT_EQ(DrawList(), c.drawList);
  }
}

TEST_F(FrDrawListTest, AWalkFromAFrameBeingMadeSeesItsStateAndStyle) {
  // The attach handler runs before the frame is created: a walk from there
  // sees it as it is then: new (drawn while the count allows), hidden by its
  // style, or a popup, drawn once, above the tree and not among its siblings.
  struct Case {
    uint32_t style;
    Strings drawList;
  };
  const Case cases[] = {
      {0, {"root:0", "?:1"}},
      {FR_STYLE_HIDDEN, {"root:0"}},
      {FR_STYLE_POPUP, {"root:0", "?:1"}},
  };
  Strings seen;
  Script(1, FR_MSG_ATTACH, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
    seen = DrawList();
    return 0u;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    FrDestroyChildren(FrGetRoot());
    Frame();
    seen.clear();
    Create(0, 1, 0, c.style);
    EXPECT_EQ(seen, c.drawList);
  }
}

TEST_F(FrDrawListTest, DrawabilityChangesEmptyTheDrawListAndOtherStateDoesNot) {
  FrId a = Add("A", 0, {100, 100, 300, 300});
  Frame();
  struct Case {
    const char* name;
    std::function<void()> change;
    bool emptied;
  };
  const Case cases[] = {
      {"hidden", [&] { FrShow(a, 0); }, true},
      {"shown", [&] { FrShow(a, 1); }, true},
      {"disabled", [&] { FrEnable(a, 0); }, false},
      {"no render message", [&] { FrEnableRenderMsg(a, 0); }, false},
      {"not transparent", [&] { FrSetTransparent(a, 0); }, false},
      {"fully transparent", [&] { FrSetOpacity(a, 0); }, true},
      {"half transparent", [&] { FrSetOpacity(a, 0.5f); }, true},
      {"clipped", [&] { FrSetFlags(FrGetRecord(a), FR_STATE_CLIPPED, 0, 0); }, true},
      {"clipped and hidden", [&] { FrShow(a, 0); }, false},  // some bit was set already
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t before = FrTestDrawListInvalidations();
    c.change();
    EXPECT_EQ(FrTestDrawListInvalidations() - before, c.emptied ? 1u : 0u);
  }
  EXPECT_EQ(FrGetRecord(a)->state & FR_STATE_NO_RENDER_MSG, FR_STATE_NO_RENDER_MSG);
  FrEnableRenderMsg(a, 1);
  EXPECT_EQ(FrGetRecord(a)->state & FR_STATE_NO_RENDER_MSG, 0u);
}

TEST_F(FrDrawListTest, TransparentFramesAreLeftOutWhileTheCountIsNegativeAndTheirChildrenStay) {
  FrId a = Add("A", 0, {100, 100, 300, 300});
  FrId b = Add("B", a, {10, 10, 100, 100});
  FrId c = Add("C", b, {1, 1, 50, 50});
  FrSetTransparent(a, 0);
  FrSetTransparent(c, 0);
  EXPECT_EQ(FrAreTransparentFramesShown(), 1);
  EXPECT_EQ(DrawList(), (Strings{"root:0", "A:1", "B:2", "C:3"}));

  // Calls nest; only a change of sign empties the draw list.
  const struct {
    int show;
    int shown;
    uint32_t emptied;
  } steps[] = {{0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}};
  for (const auto& s : steps) {
    uint32_t before = FrTestDrawListInvalidations();
    FrShowTransparentFrames(s.show);
    EXPECT_EQ(FrAreTransparentFramesShown(), s.shown);
    EXPECT_EQ(FrTestDrawListInvalidations() - before, s.emptied);
  }
  // The root and B (both still state 0x4000) are left out; their children keep their depths.
  EXPECT_EQ(DrawList(), (Strings{"A:1", "C:3"}));

  // A transparency change alone waits for the next rebuild.
  FrSetTransparent(b, 0);
  EXPECT_EQ(DrawList(), (Strings{"A:1", "C:3"}));
  Add("D", 0, {0, 0, 10, 10});  // any new frame empties the list
  EXPECT_EQ(DrawList(), (Strings{"A:1", "B:2", "C:3"}));
  FrShowTransparentFrames(1);
}

// ---- Render list -----------------------------------------------------------------------

// Three frames at one depth share the root's viewport and have layers 1 and
// 2; D, a child of A overhanging it, clips (style 0x40: its client viewport
// is its own rectangle) and has layers 5 and 9; popup P has layer 1.
class FrRenderListTest : public FrDrawListTest {
 protected:
  void SetUp() override {
    FrDrawListTest::SetUp();
    FrShowCursor(0);  // the software cursor, drawn after the list, is not looked at here
    Script(0, FR_MSG_CUSTOM_RENDER, [this](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      renders.push_back({msg->frameId, *reinterpret_cast<const FrCustomRenderRec*>(p1)});
      return 0u;
    });
  }
  void Scene() {
    FrId a = Add("A", 0, {128, 192, 384, 576}, 0, 0x6);
    Add("B", 0, {0, 0, 512, 384}, 0, 0x6);
    Add("C", 0, {512, 0, 1024, 384}, 0, 0x6);
    Add("D", a, {-64, 0, 128, 192}, FR_STYLE_CLIP, 0x220);  // overhangs A on the left
    Add("P", 0, {256, 384, 768, 768}, FR_STYLE_POPUP, 0x2);
    Frame();
  }
  struct Render {
    FrId frame;
    FrCustomRenderRec rec;
  };
  std::vector<Render> renders;
};

TEST_F(FrRenderListTest, EntriesForAFixedScene) {
  Scene();
  EXPECT_EQ(Entries(), (Strings{"3 root", "0 A1 B1 C1", "0 A2 B2 C2", "2 D", "1 D", "0 D5", "3 D", "0 D9", "0 P1"}));
  capture->Clear();
  renders.clear();
  FrDrawFrames(0.25f);
  GrDevicePresent(device);
  // The device saw the same program; D9 and P1 are two runs under one viewport.
  EXPECT_EQ(Drawn(), (Strings{"vp 0 0 1 1", "A1", "A2", "B1", "B2", "C1", "C2", "vp 0.0625 0.25 0.25 0.5", "D5",
                              "vp 0 0 1 1", "D9", "P1", "vp 0 0 1 1"}));
  ASSERT_EQ(renders.size(), 1u);
  EXPECT_EQ(renders[0].frame, Id("D"));
  EXPECT_FLOAT_EQ(renders[0].rec.dt, 0.25f);
  EXPECT_FLOAT_EQ(renders[0].rec.x0, 0.0625f);
  EXPECT_FLOAT_EQ(renders[0].rec.y0, 0.25f);
  EXPECT_FLOAT_EQ(renders[0].rec.x1, 0.25f);
  EXPECT_FLOAT_EQ(renders[0].rec.y1, 0.5f);
}

TEST_F(FrRenderListTest, TheStoredListRunsAgainUntilContentChanges) {
  Scene();
  Strings first = Entries();
  capture->Clear();
  renders.clear();
  Frame(20);
  EXPECT_EQ(Entries(), first);
  EXPECT_EQ(renders.size(), 1u);
  EXPECT_EQ(Drawn().back(), "vp 0 0 1 1");

  // The render message suppressed: D keeps its entry, the call is not made.
  renders.clear();
  FrEnableRenderMsg(Id("D"), 0);
  Frame();
  EXPECT_TRUE(renders.empty());
  EXPECT_EQ(Entries(), first);
  FrEnableRenderMsg(Id("D"), 1);
  Frame();
  EXPECT_EQ(renders.size(), 1u);
}

TEST_F(FrRenderListTest, ContentChangesDropTheListAndTheFrameCacheFollows) {
  Scene();
  std::vector<HGrModel> a1 = LayerModels(Id("A"), 1), d9 = LayerModels(Id("D"), 9);
  ASSERT_EQ(a1.size(), 1u);
  ASSERT_EQ(d9.size(), 1u);
  EXPECT_EQ(Holds(a1[0]), 1u);
  EXPECT_EQ(Holds(d9[0]), 1u);
  HGrModel keptA1 = HandleDuplicate(a1[0]);

  // A repaint closes A's layer 1 model: the list lets go of every model first.
  FrInvalidateLayers(Id("A"), 0x2);
  FrLayoutPass();
  FrContentUpdate(0.016f);
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Holds(keptA1), 0u);
  EXPECT_EQ(Holds(d9[0]), 0u);
  Frame();
  EXPECT_EQ(Entries().size(), 9u);
  EXPECT_EQ(Holds(LayerModels(Id("A"), 1)[0]), 1u);
  EXPECT_EQ(Holds(d9[0]), 1u);
  HandleClose(keptA1);

  // A model added to a layer that had none (D's layer 6) drops the list; the
  // next draw has it in a run of its own after D5's.
  layers[Id("D")] |= 0x40;
  FrInvalidateLayers(Id("D"), 0x40);
  FrLayoutPass();
  FrContentUpdate(0.016f);
  EXPECT_TRUE(Entries().empty());
  Frame();
  EXPECT_EQ(Entries(), (Strings{"3 root", "0 A1 B1 C1", "0 A2 B2 C2", "2 D", "1 D", "0 D5", "0 D6", "3 D", "0 D9",
                                "0 P1"}));
  // Destroying a frame whose models are held, and the whole tree, asserts nothing.
  FrDestroy(Id("P"));
  EXPECT_TRUE(Entries().empty());
  Frame();
  FrDestroyChildren(FrGetRoot());
  Frame();
  EXPECT_EQ(Entries(), (Strings{"3 root"}));
}

TEST_F(FrRenderListTest, SiblingsSharingTheFrameViewportSetTheirOwnClientViewports) {
  // Both are seen through the screen. B, scrolled, clips to its own smaller
  // rectangle without wanting a custom render: its layer 5 needs a viewport
  // of its own, while A's clip is the root's.
  Add("A", 0, {0, 0, 1024, 768}, 0, 0x20);
  FrId b = Add("B", 0, {0, 0, 512, 384}, 0, 0x22);
  FrSetScrollOffset(b, {0, 8});
  Frame();
  EXPECT_EQ(Entries(), (Strings{"3 root", "0 A5 B1", "2 B", "0 B5"}));
}

TEST_F(FrRenderListTest, AClientViewportSetAfterTheFirstPassSplitsTheSiblingsRuns) {
  // B's last layer is the first pass's last: the second pass still sets B's
  // own client viewport, which flushes B's models before C's. Drawing C's
  // layer 0 below B's layer 3 would be a different picture.
  FrId b = Add("B", 0, {0, 0, 512, 384}, 0, 0x9);
  FrSetScrollOffset(b, {0, 8});
  Add("C", 0, {0, 0, 1024, 768}, 0, 0x1);
  Frame();
  EXPECT_EQ(Entries(), (Strings{"3 root", "0 B0", "0 B3", "2 B", "3 C", "0 C0"}));
}

TEST_F(FrRenderListTest, EveryRepaintReachesTheNextBuild) {
  // The build reads a frame's models from a copy kept beside the record while
  // they are few, else from the layers: each repaint must show in the next
  // list, whether it crosses that limit or not, and nothing closed may stay
  // in it (the labels name only models the layers hold now).
  struct Step {
    uint32_t layers, copies;
    Strings entries;
  };
  const Step steps[] = {
      {0x6, 1, {"3 root", "0 X1", "0 X2"}},
      {0x6, 3, {"3 root", "0 X1 X1 X1", "0 X2 X2 X2"}},  // as many as the copy holds
      {0x6, 4, {"3 root", "0 X1 X1 X1 X1", "0 X2 X2 X2 X2"}},
      {0x2, 2, {"3 root", "0 X1 X1"}},  // layer 2 emptied
      {0x6, 1, {"3 root", "0 X1", "0 X2"}},
      {0x1, 1, {"3 root", "0 X0"}},
      {0x0, 1, {"3 root"}},
  };
  FrId x = Add("X", 0, {0, 0, 100, 100});
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "layers " << step.layers << " copies " << step.copies);
    layers[x] = step.layers;
    copies[x] = step.copies;
    FrInvalidateLayers(x, 0x3FF);
    Frame();
    EXPECT_EQ(Entries(), step.entries);
    for (uint32_t layer = 0; layer < FR_CONTENT_LAYERS; ++layer)
      for (HGrModel m : LayerModels(x, layer)) EXPECT_EQ(Holds(m), 1u);
  }
}

TEST_F(FrRenderListTest, ACustomRenderHandlerThatEndsAFrameStopsTheRun) {
  // D's handler ends a frame that comes later in the list: P with models, or
  // Q, a popup with entries of its own (style 0x40) and no models. Models
  // drawn earlier in the same scene may not be closed (the renderer's rule).
  for (const char* victim : {"P", "Q"}) {
    SCOPED_TRACE(victim);
    FrDestroyChildren(FrGetRoot());
    names.clear();
    Scene();
    Add("Q", 0, {0, 0, 128, 128}, FR_STYLE_POPUP | FR_STYLE_CLIP);
    Frame();
    FrId d = Id("D"), gone = Id(victim);
    Script(0, FR_MSG_CUSTOM_RENDER, [d, gone](const FrMsgRec* msg, uintptr_t, uintptr_t) {
      if (msg->frameId == d) FrDestroy(gone);
      return 0u;
    });
    capture->Clear();
    Frame();
    EXPECT_FALSE(FrExists(gone));
    // The rest of the old list is not run (under the sanitizer, nothing freed
    // is read); the viewport is reset.
    EXPECT_EQ(Drawn(), (Strings{"vp 0 0 1 1", "A1", "A2", "B1", "B2", "C1", "C2", "vp 0.0625 0.25 0.25 0.5",
                                "vp 0 0 1 1"}));
    capture->Clear();
    Frame();
    Strings drawn = Drawn();
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), "D9"), 1);
    Unscript(0, FR_MSG_CUSTOM_RENDER);
  }
}

TEST_F(FrRenderListTest, ViewportsOffTheScreenAndInvalidOnes) {
  // E's margins leave it no client area: its client viewport is off the
  // screen, so layer 5 is not drawn while layer 1 is.
  FrId e = Add("E", 0, {100, 100, 200, 200}, FR_STYLE_CLIP, 0x22);
  Script(0, FR_MSG_MARGINS, Margins(100, 0, 0, 0), e);
  Frame();
  EXPECT_EQ(Entries(), (Strings{"3 root", "0 E1", "3 E"}));
  FrDestroy(e);

  // A list built for a large screen, run on a smaller one without a rebuild:
  // F's client viewport falls beyond the right edge and is logged and skipped.
  Add("F", 0, {900, 100, 1000, 200}, FR_STYLE_CLIP, 0x20);
  Frame();
  EXPECT_EQ(Entries(), (Strings{"3 root", "2 F", "1 F", "0 F5"}));
  TakeLog();
  capture->Clear();
  renders.clear();
  FrRectSetScreenMetrics(800, 600, 1);
  FrDrawFrames(0.5f);
  GrDevicePresent(device);
  Strings log = TakeLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("FrCache: ignored invalid client viewport rect (1.125000,0.166667,1.000000,0.333333)"),
            std::string::npos)
      << log[0];
  EXPECT_EQ(Drawn(), (Strings{"vp 0 0 1 1", "F5", "vp 0 0 1 1"}));
  ASSERT_EQ(renders.size(), 1u);  // with the last viewport that was set
  EXPECT_FLOAT_EQ(renders[0].rec.dt, 0.5f);
  EXPECT_FLOAT_EQ(renders[0].rec.x1, 1.0f);
  EXPECT_FLOAT_EQ(renders[0].rec.y1, 1.0f);
}

TEST_F(FrRenderListTest, AClippingFrameWithoutLayersStillGetsItsCustomRender) {
  FrId k = Add("K", 0, {256, 192, 512, 384}, FR_STYLE_CLIP);
  Frame();
  EXPECT_EQ(FrGetRecord(k)->content.layerCount, 0u);
  EXPECT_EQ(Entries(), (Strings{"3 root", "2 K", "1 K"}));
  ASSERT_EQ(renders.size(), 1u);
  EXPECT_EQ(renders[0].frame, k);
  EXPECT_FLOAT_EQ(renders[0].rec.x0, 0.25f);
  EXPECT_FLOAT_EQ(renders[0].rec.y1, 0.5f);
}

TEST_F(FrRenderListTest, TheModalDimmerIsHeldAndReplacedSafely) {
  // The dimmer's model rides in layer 0 of a modal frame with no layers of its own.
  FrId m = Add("M", 0, {256, 192, 512, 384}, FR_STYLE_MODAL);
  Frame();
  EXPECT_EQ(Entries(), (Strings{"3 root", "0 M0"}));
  HGrModel dimmer = LayerModels(m, 0).at(0);
  EXPECT_EQ(Holds(dimmer), 1u);
  // A repaint of layer 0 closes the held dimmer model and builds a new one.
  FrInvalidateLayers(m, 0x1);
  Frame();
  EXPECT_EQ(Entries(), (Strings{"3 root", "0 M0"}));
  EXPECT_EQ(Holds(LayerModels(m, 0).at(0)), 1u);
}

// ---- Screen metrics --------------------------------------------------------------------

TEST_F(FrDrawListTest, ScreenMetricsAndThePixelSizeBroadcast) {
  FrId f = Create(0, 1);
  FrListen(f, FR_BCAST_SCREEN_PIXELS);
  struct Case {
    uint32_t w, h;
    float width, height, unit;
  };
  const Case cases[] = {
      {640, 480, 792, 594, 1},           {800, 600, 888.889f, 666.667f, 1.11111f},
      {1024, 768, 1024, 768, 1},         {1000, 500, 1072, 536, 1},
      {1023, 767, 1136.67f, 852.222f, 1.11111f}, {1920, 1080, 1920, 1080, 1},
      {396, 600, 792, 1200, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    ClearLog();
    FrUpdateScreenMetrics(c.w, c.h);
    Vec2 size = FrGetScreenSize();
    EXPECT_NEAR(size.x, c.width, 0.01f);
    EXPECT_NEAR(size.y, c.height, 0.01f);
    EXPECT_NEAR(FrGetPixelUnit(), c.unit, 1e-5f);
    EXPECT_EQ(Messages(f), (std::vector<uint32_t>{FR_BCAST_SCREEN_PIXELS}));
    ClearLog();
    FrUpdateScreenMetrics(c.w, c.h);
    EXPECT_TRUE(Messages(f).empty()) << "the same size again";
  }
  // Through the platform's size event.
  ClearLog();
  ScreenSize(800, 600);
  EXPECT_EQ(Messages(f), (std::vector<uint32_t>{FR_BCAST_SCREEN_PIXELS}));
}

// A framework started again in one process finds the last window's size at
// its start, before any frame exists: the window's size event that repeats
// it still tells the new frames (the root applies the interface scale then).
TEST_F(FrDrawListTest, TheFirstSizeEventAfterAStartIsToldEvenIfItRepeatsTheStartsSize) {
  ScreenSize(800, 600);
  Restart();
  FrId f = Create(0, 1);
  FrListen(f, FR_BCAST_SCREEN_PIXELS);
  ClearLog();
  ScreenSize(800, 600);
  EXPECT_EQ(Messages(f), (std::vector<uint32_t>{FR_BCAST_SCREEN_PIXELS}));
  ClearLog();
  ScreenSize(800, 600);
  EXPECT_TRUE(Messages(f).empty()) << "the same size again";
}

}  // namespace
