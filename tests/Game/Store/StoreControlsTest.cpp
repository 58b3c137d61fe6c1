// The store's controls hosted alone over the content set with the store's
// art: the button's press, glow and recolouring, the flying picture's end,
// the banner's children and click, the requirement line, the border hooks,
// the art shown without the focus and the picture material.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/Store/StoreApi.h"
#include "Game/Store/StoreFrameApi.h"
#include "support/content/ContentStore.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsSound.h"

#include <gtest/gtest.h>

namespace {

// The program's own notifications a frame heard from its children.
std::vector<UiKitNote> StoreControlsNotes(FrId frame) {
  // The notes are copied and stay in the shared list, so a test that counts them clears
  // UiKitNotes() before each round.
  std::vector<UiKitNote> out;
  for (const UiKitNote& n : UiKitNotes())
    if (n.frame == frame && n.msg == FR_MSG_CHILD_NOTIFY && n.code >= FR_NOTIFY_FIRST_PROGRAM) out.push_back(n);
  return out;
}

class StoreControlsTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    // The controls take their art from this archive, so it is in place before a test creates its
    // first frame.
    ContentStorePutArchive(&Archive());
  }
  // The rect is used as position and size, not as two corners: x1 and y1 are the width and height,
  // so the default button is 200 by 48 at (40, 40).
  FrId Button(uint32_t style, FrRect rect = {40, 40, 200, 48}) {
    const FrId b = FrCreate(host, style, 1, StoreButtonProc, reinterpret_cast<uintptr_t>(u"Buy"), nullptr);
    FrSetRect(b, {rect.x0, rect.y0}, {rect.x1, rect.y1});
    return b;
  }
  // The point lies 10 units inside the frame on both axes, mapped to the coordinates the mouse
  // events use. A frame runs afterwards, so the hover has taken effect on return.
  void Over(FrId frame) {
    const Vec2 at = FrMapPoint(frame, {10, 10}, 0);
    MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
    Frame();
  }
};

// A disabled button draws cell 0 even under the mouse. Hover gives cell 1 also when selected, and
// in these cases selection shows as cell 2 with LOOK4 but not with LOOK1.
TEST_F(StoreControlsTest, ButtonCellsBySquareAndState) {
  struct Case {
    uint32_t style;
    bool enabled, over, selected;
    uint32_t cell;
    bool left;
  } cases[] = {
      {STORE_BTN_STYLE_LOOK4, true, false, true, 2, true},  {STORE_BTN_STYLE_LOOK4, true, true, true, 1, true},
      {STORE_BTN_STYLE_LOOK0, true, false, false, 0, true}, {STORE_BTN_STYLE_LOOK1, true, false, true, 0, false},
      {STORE_BTN_STYLE_LOOK3, false, true, false, 0, false}, {STORE_BTN_STYLE_LOOK2, true, true, false, 1, false},
  };
  for (const Case& c : cases) {
    const FrId b = Button(c.style);
    FrEnable(b, c.enabled);
    CtlSendMsg(b, STORE_MSG_SELECT, c.selected);
    // Every button is made in the same place, so the mouse is moved away first; otherwise a hover
    // from the case before would carry over.
    MouseAt(EVT_MOUSE_MOVE, 1100, 800, 0);
    Frame();
    if (c.over) Over(b);
    const StoreButtonState s = StoreButtonStateOf(b);
    EXPECT_EQ(s.drawnCell, c.cell) << std::hex << c.style;
    // The square is as large as the smaller side, at the look's end.
    EXPECT_EQ(s.drawnRect.x1 - s.drawnRect.x0, 48);
    // A right-hand square starts at 200 - 48 = 152, a left-hand one at 0.
    EXPECT_EQ(s.drawnRect.x0, c.left ? 0 : 152) << std::hex << c.style;
    EXPECT_EQ(s.drawnColour, c.enabled ? 0xFFFFFFFFu : STORE_BTN_DISABLED_TINT);
    FrDestroy(b);
  }
}

TEST_F(StoreControlsTest, ButtonTextRecolours) {
  const FrId b = Button(STORE_BTN_STYLE_LOOK1);
  MouseAt(EVT_MOUSE_MOVE, 1100, 800, 0);
  Frame();
  ASSERT_TRUE(FrGetChild(b, 0));
  EXPECT_EQ(StoreButtonStateOf(b).textColour, STORE_TEXT_PLAIN);
  Over(b);
  EXPECT_EQ(StoreButtonStateOf(b).textColour, STORE_TEXT_HOVER);
  // The mouse is still over the button, so this shows that disabled wins over hover. No frame runs
  // before the check: the colour has to change with the state.
  FrEnable(b, 0);
  EXPECT_EQ(StoreButtonStateOf(b).textColour, STORE_TEXT_DISABLED);
}

TEST_F(StoreControlsTest, PressSelectsNotifiesAndClicks) {
  Sound().Start();
  // A press by message and a real click must end the same way: selected, exactly one notification,
  // and the sound.
  for (bool byMouse : {false, true}) {
    // Forgetting the sounds makes each round prove its own click; one played in the first would
    // otherwise satisfy the second.
    Sound().Forget();
    UiKitNotes().clear();
    const FrId b = Button(STORE_BTN_STYLE_LOOK0);
    Frame();
    if (byMouse) {
      const Vec2 at = FrMapPoint(b, {100, 24}, 0);
      MouseAt(EVT_MOUSE_DOWN, at.x, at.y, 1);
      MouseAt(EVT_MOUSE_UP, at.x, at.y, 0);
    } else {
      CtlSendMsg(b, STORE_MSG_PRESS, 0);
    }
    Frame();
    EXPECT_TRUE(StoreButtonStateOf(b).selected) << byMouse;
    const std::vector<UiKitNote> notes = StoreControlsNotes(host);
    ASSERT_EQ(notes.size(), 1u) << byMouse;
    EXPECT_EQ(notes[0].code, STORE_NOTIFY_CLICK);
    EXPECT_TRUE(WsSound::Played(STORE_FILE_CLICK_SOUND)) << byMouse;
    FrDestroy(b);
  }
}

TEST_F(StoreControlsTest, PulseGlowsAndStopsAtOnce) {
  const FrId b = Button(STORE_BTN_STYLE_LOOK2);
  Frame();
  CtlSendMsg(b, STORE_MSG_PULSE, 1);
  Frame(100);
  StoreButtonState s = StoreButtonStateOf(b);
  EXPECT_TRUE(s.pulsing);
  EXPECT_TRUE(s.glowModel);
  EXPECT_GT(s.glow.value, 0);
  // The glow swings: it turns down past 0.9 and back up below 0.1.
  bool turnedDown = false;
  // Gives the glow up to 100 steps of 50 ms, five seconds, to turn. The bound makes a glow that
  // never turns fail the test instead of hanging it.
  for (int i = 0; i < 100 && !turnedDown; ++i) {
    Frame(50);
    turnedDown = StoreButtonStateOf(b).glow.target == 0;
  }
  EXPECT_TRUE(turnedDown);
  CtlSendMsg(b, STORE_MSG_PULSE, 0);
  // Read with no frame in between, so the model must be removed by the message itself.
  s = StoreButtonStateOf(b);
  EXPECT_FALSE(s.pulsing);
  EXPECT_FALSE(s.glowModel) << "removed at once, before the next draw";
  const float level = s.glow.value;
  // Time passes here on purpose: if the button still listened to draws, the level would move away
  // from the saved value.
  Frame(100);
  EXPECT_EQ(StoreButtonStateOf(b).glow.value, level) << "no longer listening to draws";
}

TEST_F(StoreControlsTest, FlyingPictureFadesAndStopsListening) {
  // The picture starts 64 wide at x 100 and ends about 16 wide near x 700.
  const StoreFlyPictureRec rec{STORE_FILE_BADGE, 100, 100, 64, 64, 700, 40, 0, 16};
  const FrId f = FrCreate(host, 0, 2, StoreFlyPictureProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  // A frame of no length lets the picture start while its size is still the initial 64.
  Frame(0);
  EXPECT_TRUE(StoreFlyPictureFlying(f));
  Vec2 pos{0, 0}, size{0, 0};
  FrGetGeometry(f, &pos, &size, nullptr, nullptr);
  EXPECT_EQ(size.x, 64);
  // At most 200 frames of 16 ms, 3.2 seconds, so a flight that never ends fails the next check
  // rather than looping on.
  for (int i = 0; i < 200 && StoreFlyPictureFlying(f); ++i) Frame(16);
  EXPECT_FALSE(StoreFlyPictureFlying(f));
  FrGetGeometry(f, &pos, &size, nullptr, nullptr);
  EXPECT_NEAR(size.x, 16, 2);
  EXPECT_NEAR(pos.x, 700, 20);
}

TEST_F(StoreControlsTest, BannerChildrenAndClick) {
  Sound().Start();
  struct Case {
    uint32_t kind;
    // Kinds 0 and 13 have only the picture, kind 3 only title and label, and kind 2 has all three.
    // Children 2 and 3 are expected whatever the kind.
    bool picture, title, label;
  } cases[] = {{0, true, false, false}, {3, false, true, true}, {2, true, true, true}, {13, true, false, false}};
  for (const Case& c : cases) {
    // The notes are cleared for each banner, so the single click must give exactly one, carrying
    // that banner's kind in p1.
    UiKitNotes().clear();
    const FrId banner = FrCreate(host, 0, 3, StoreBannerProc, c.kind, nullptr);
    FrSetRect(banner, {0, 100}, {1200, 192});
    Frame();
    EXPECT_EQ(FrGetChild(banner, 0) != 0, c.picture) << c.kind;
    EXPECT_EQ(FrGetChild(banner, 4) != 0, c.title) << c.kind;
    EXPECT_EQ(FrGetChild(banner, 1) != 0, c.label) << c.kind;
    EXPECT_TRUE(FrGetChild(banner, 2) && FrGetChild(banner, 3)) << c.kind;
    const Vec2 at = FrMapPoint(banner, {600, 20}, 0);
    MouseAt(EVT_MOUSE_DOWN, at.x, at.y, 1);
    MouseAt(EVT_MOUSE_UP, at.x, at.y, 0);
    Frame();
    const std::vector<UiKitNote> notes = StoreControlsNotes(host);
    ASSERT_EQ(notes.size(), 1u) << c.kind;
    EXPECT_EQ(notes[0].code, STORE_NOTIFY_CLICK);
    EXPECT_EQ(notes[0].p1, c.kind);
    FrDestroy(banner);
  }
  // Sounds are not forgotten between banners, so this shows that at least one click was heard, not
  // one for each kind.
  EXPECT_TRUE(WsSound::Played(STORE_FILE_CLICK_SOUND));
}

TEST_F(StoreControlsTest, RequirementLineCells) {
  const FrId line = FrCreate(host, 0, 4, StoreCheckLineProc, 80522, nullptr);
  FrSetRect(line, {10, 10}, {300, 32});
  // Cell 1 is expected before any message, and again when message 70 takes the mark back with 0.
  EXPECT_EQ(StoreCheckLineCell(line), 1u);
  CtlSendMsg(line, 70, 1);
  EXPECT_EQ(StoreCheckLineCell(line), 3u);
  CtlSendMsg(line, 70, 0);
  EXPECT_EQ(StoreCheckLineCell(line), 1u);
}

TEST_F(StoreControlsTest, BorderHooks) {
  const FrId framed = FrCreate(host, 0, 5, EmptyFrameProc, 0, nullptr);
  FrAddHandler(framed, StoreFrameBorderHook, 0);
  FrSetRect(framed, {100, 100}, {200, 100});
  EXPECT_EQ(MarginsOf(framed), (std::array<float, 4>{5, 5, 5, 5}));
  Frame();
  const FrRect drawn = StoreBorderDrawnRect(framed);
  // The border reaches 13 and 11 beyond the sides and 16 and 26 beyond the other two edges, giving
  // 224 by 142. The rectangle is relative to the client, so its left edge is -13 - 5 = -18.
  EXPECT_EQ(drawn.x1 - drawn.x0, 200 + 13 + 11);
  EXPECT_EQ(drawn.y1 - drawn.y0, 100 + 16 + 26);
  EXPECT_EQ(drawn.x0, -13 - 5) << "around the outer rectangle, the margins outside the client";

  const FrId hovered = FrCreate(host, 0, 6, EmptyFrameProc, 0, nullptr);
  FrAddHandler(hovered, StoreHoverBorderHook, 0);
  FrSetTransparent(hovered, 0);
  FrSetRect(hovered, {500, 500}, {100, 50});
  // The mouse is parked elsewhere before the first draw, so the empty rectangle below is the
  // unhovered state.
  MouseAt(EVT_MOUSE_MOVE, 1100, 100, 0);
  Frame();
  EXPECT_EQ(StoreBorderDrawnRect(hovered).x1, 0) << "nothing away from the mouse";
  Over(hovered);
  Frame();
  const FrRect lit = StoreBorderDrawnRect(hovered);
  // The hover border adds 8 to each dimension: 100 by 50 becomes 108 by 58.
  EXPECT_EQ(lit.x1 - lit.x0, 108);
  EXPECT_EQ(lit.y1 - lit.y0, 58);
  MouseAt(EVT_MOUSE_MOVE, 1100, 100, 0);
  Frame();
  EXPECT_EQ(StoreBorderDrawnRect(hovered).x1, 0) << "redrawn when the mouse left";
}

// The store's art is drawn whether or not its frame holds the keyboard focus:
// the engine shows content layer 7 only on the focused frame, blinking, so
// art there showed on the focused page alone.
TEST_F(StoreControlsTest, ArtShowsWithoutTheFocus) {
  // Static storage keeps the record valid for as long as a frame made from it might read it.
  static const StoreFlyPictureRec kFly{STORE_FILE_BADGE, 100, 100, 64, 64, 700, 40, 0, 16};
  struct Case {
    const char* name;
    FrProc proc;
    uintptr_t data;
    FrProc hook;
    uint32_t hookFlags;
  } cases[] = {
      {"page border", EmptyFrameProc, 0, StoreFrameBorderHook, 0},
      {"cart list border", EmptyFrameProc, 0, StoreFrameBorderHook, 1},
      {"hover border", EmptyFrameProc, 0, StoreHoverBorderHook, 0},
      {"top bar", StoreCtlTopBarProc, 0, nullptr, 0},
      {"logo", StoreCtlLogoProc, 0, nullptr, 0},
      {"badge", StoreBadgeProc, 0, nullptr, 0},
      {"flying picture", StoreFlyPictureProc, reinterpret_cast<uintptr_t>(&kFly), nullptr, 0},
  };
  // Another frame holds the focus, as a page's field does.
  const FrId field = FrCreate(host, 0, 9, EmptyFrameProc, 0, nullptr);
  FrSetTransparent(field, 0);
  FrSetRect(field, {20, 20}, {40, 20});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrId art = FrCreate(host, 0, 7, c.proc, c.data, nullptr);
    if (c.hook) FrAddHandler(art, c.hook, c.hookFlags);
    FrSetTransparent(art, 0);
    FrSetRect(art, {300, 300}, {200, 120});
    Frame();
    Over(art);
    // Gathers the models of layers 0 to 9 and fails if there are none, so art that was not drawn
    // at all cannot pass as visible. One hidden model is enough to fail the case.
    const auto shown = [art] {
      std::vector<HGrModel> models;
      for (uint32_t layer = 0; layer < 10; ++layer)
        for (HGrModel m : LayerModels(art, layer)) models.push_back(m);
      if (models.empty()) return testing::AssertionFailure() << "nothing drawn";
      for (HGrModel m : models)
        if (!ModelVisible(m)) return testing::AssertionFailure() << "a model hidden";
      return testing::AssertionSuccess();
    };
    FrSetFocus(field);
    Frame(16);
    EXPECT_TRUE(shown()) << "painted while another frame has the focus";
    // Gaining and losing the focus could each change what is shown, so the art is checked again
    // after a full round trip.
    FrSetFocus(art);
    Frame(16);
    FrSetFocus(field);
    Frame(16);
    EXPECT_TRUE(shown()) << "after the focus came and went";
    FrDestroy(art);
    Frame();
  }
  FrDestroy(field);
}

TEST_F(StoreControlsTest, PictureMaterialReleasesItsTexture) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(STORE_FILE_BADGE, name);
  for (bool soften : {false, true}) {
    // The live handles are counted before and after. Equal maps mean that closing the material
    // also released whatever it had opened, with or without softening.
    const std::map<std::string, uint32_t> before = UiKitLiveHandles();
    HGrMaterial material = StoreMakePictureMaterial(name, soften);
    // Stops here if no material was made, since nothing would then be left open and the comparison
    // below would prove nothing.
    ASSERT_TRUE(material) << soften;
    HandleClose(material);
    EXPECT_EQ(UiKitLiveHandles(), before) << soften;
  }
}

}  // namespace
