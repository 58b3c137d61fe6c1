// The drop menu and its default entry: opening on the button, filling by the
// parent, choosing, closing by the button in the same frame, disabling, and
// the entry's colours, picture, border and layout.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/UiArtApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

#include <array>

namespace {

// Scripted procedures: the menu's button, an entry's picture, and the host's
// filler of the list.
constexpr uint32_t kMenuButtonProc = 5, kMenuPictureProc = 6, kMenuFillProc = 4;

// The fixture wires three scripted procedures round one menu: the button's release sends code 7 to
// the menu, the menu opens its list and sends code 6 to the host, and the host's filler answers by
// adding the entries. The same numbers mean different things by direction: code 7 from the menu to
// the host reports a chosen value.
class UiCtlDropMenuTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    // The button opens on a left release over it, as a consumer's does.
    ScriptPassOn(kMenuButtonProc);
    // A right release, or a left one that ends outside the button, sends nothing, so the menu
    // stays as it is.
    Script(kMenuButtonProc, FR_MSG_MOUSE_UP, [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (rec->inside && rec->value == FrButtonLeft) FrNotifyParent(msg->frameId, 7, 0, 0);
      return 0u;
    });
    Script(kMenuButtonProc, FR_MSG_PREFERRED_SIZE, Prefer(120, 24));
    ScriptPassOn(kMenuPictureProc);
    Script(kMenuPictureProc, FR_MSG_PREFERRED_SIZE, Prefer(16, 16));
    button = {Proc(kMenuButtonProc), 0};
  }
  // The button description is a fixture member and its address is the creation parameter, so SetUp
  // must have filled it before this runs.
  FrId MakeMenu() {
    const FrId menu = FrCreate(host, 0, 0, UiCtlDropMenuProc, uintptr_t(&button), u"Menu");
    FrSetRect(menu, {100, 600}, {120, 24});
    Frame();
    return menu;
  }
  static FrId MenuButton(FrId menu) { return FrGetChild(menu, 0); }
  static FrId MenuList(FrId menu) { return FrGetChild(menu, 1); }
  // The parent fills the list when told: "Text 27" (value 11), a separator,
  // "Text 28" disabled (value 12) and "Text 29" with a picture (value 13).
  void FillOnOpen(FrId menu) {
    ScriptPassOn(kMenuFillProc, host);
    // Only code 6 from this very menu fills the list. Every notification is passed on afterwards,
    // so the handlers below the filler on the host still get it.
    Script(kMenuFillProc, FR_MSG_CHILD_NOTIFY, [this, menu](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
      const auto* rec = reinterpret_cast<const FrNotifyRec*>(p1);
      if (rec->frameId == menu && rec->code == 6) Fill(menu);
      return FrCallNextProc(msg, p1, p2);
    }, host);
    FrAddHandler(host, Proc(kMenuFillProc), 0);
  }
  // Message 70 adds an enabled entry, 71 a disabled one and 72 a separator. The separator goes in
  // after value 11 and takes a place of its own, so the list's children carry 11, 0, 12, 13. The
  // descriptions are locals that last only for the one send.
  void Fill(FrId menu) {
      for (const auto& [value, text, picture, enabled] : entries) {
        const UiCtlDropMenuEntryDesc desc = {picture ? Proc(kMenuPictureProc) : nullptr, 0, TextFromId(text)};
        const UiCtlDropMenuItem item = {value, nullptr, uintptr_t(&desc)};
        FrSendMsg(menu, enabled ? 70 : 71, uintptr_t(&item), 0);
        if (value == 11) FrSendMsg(menu, 72, 0, 0);
      }
  }
  // Move, press and release are sent without a Frame() between them, so all three fall in the same
  // frame. The test of the closing click depends on this.
  void ClickAt(FrId frame, Vec2 local) {
    const Vec2 at = FrMapPoint(frame, local, 0);
    MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
    MouseAt(EVT_MOUSE_DOWN, at.x, at.y, 1);
    MouseAt(EVT_MOUSE_UP, at.x, at.y, 0);
  }
  void ClickCentre(FrId frame) {
    Vec2 size = {};
    FrGetGeometry(frame, nullptr, &size, nullptr, nullptr);
    ClickAt(frame, {size.x / 2, size.y / 2});
  }
  // The menu's own notifications (codes 6 and up) to the host, as (code, value).
  std::vector<std::pair<uint32_t, uintptr_t>> MenuHeardOf(FrId menu) {
    std::vector<std::pair<uint32_t, uintptr_t>> out;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.from == menu && n.code >= FR_NOTIFY_FIRST_PROGRAM) out.push_back({n.code, n.p1});
    return out;
  }
  // The list's entry frames in order (the separator included).
  static std::vector<FrId> Items(FrId menu) { return UiKitChildren(MenuList(menu)); }

  struct Entry {
    uint32_t value, text;
    bool picture, enabled;
  };
  // An index here is not an index into Items(): the separator shifts the later ones, so entries[1]
  // is the list's child 2 and entries[2] its child 3.
  std::vector<Entry> entries = {{11, 27, false, true}, {12, 28, false, false}, {13, 29, true, true}};
  UiCtlDropMenuButton button = {};
};

using MenuHeard = std::vector<std::pair<uint32_t, uintptr_t>>;

TEST_F(UiCtlDropMenuTest, ButtonOpensTheListWhichTheParentFills) {
  EXPECT_EQ(UiDropMenuProc, &UiCtlDropMenuProc);
  EXPECT_EQ(UiDropMenuItemProc, &UiCtlDropMenuEntryProc);
  const FrId menu = MakeMenu();
  FillOnOpen(menu);
  UiKitNotes().clear();
  // Child 1 exists only while the list is open, so a zero id here is how these tests tell a closed
  // menu.
  EXPECT_EQ(MenuList(menu), 0u);
  uint32_t buttonId = 0;
  FrSendMsg(menu, 73, 0, uintptr_t(&buttonId));
  EXPECT_EQ(buttonId, MenuButton(menu));
  EXPECT_TRUE(FrTestStyle(MenuButton(menu), FR_STYLE_FILL));
  const Vec2 preferred = FrGetPreferredSize(menu, {500, 500});
  EXPECT_EQ((std::array<float, 2>{preferred.x, preferred.y}), (std::array<float, 2>{120, 24})) << "the button's";

  ClickCentre(MenuButton(menu));
  Frame();
  const FrId list = MenuList(menu);
  ASSERT_NE(list, 0u);
  EXPECT_EQ(MenuHeardOf(menu), (MenuHeard{{6, 0}}));
  EXPECT_TRUE(FrHasHandler(list, CtlFrameListProc));
  EXPECT_TRUE(FrHasHandler(list, UiCtlTipProc));
  EXPECT_EQ(FrTestStyle(list, 0xFFFFFFFF), 0x4028u);
  const std::vector<FrId> items = Items(menu);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_TRUE(FrHasHandler(items[1], UiCtlDividerProc)) << "the separator";
  const uint32_t values[4] = {11, 0, 12, 13};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(FrGetAppValue(items[i]), values[i]) << i;
  EXPECT_FALSE(FrIsEnabled(items[2]));
  // The list sizes itself round its widest entry.
  Vec2 size = {};
  FrGetGeometry(list, nullptr, &size, nullptr, nullptr);
  EXPECT_GT(size.x, 0);
  EXPECT_GT(size.y, 0);

  // Emptying asks for the entries again.
  UiKitNotes().clear();
  // The refill runs inside this send, as the checks follow with no Frame() between. Four children,
  // not eight, show that the old entries went before the new ones came.
  FrSendMsg(menu, 74, 0, 0);
  EXPECT_EQ(MenuHeardOf(menu), (MenuHeard{{6, 0}}));
  EXPECT_EQ(Items(menu).size(), 4u) << "filled again";
  FrDestroy(menu);
}

TEST_F(UiCtlDropMenuTest, ChoosingAnEntryClosesTheListAndReportsItsValue) {
  const FrId menu = MakeMenu();
  FillOnOpen(menu);
  struct Row {
    const char* name;
    size_t item;
    uint32_t button;  // 0 left, 1 right, 2 middle
    bool chosen;
  } rows[] = {
      {"enabled, left", 0, 0, true},
      {"disabled", 2, 0, false},
      {"with a picture", 3, 0, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ClickCentre(MenuButton(menu));
    Frame();
    ASSERT_NE(MenuList(menu), 0u);
    for (int i = 0; i < 2; ++i) Frame();
    const FrId entry = Items(menu)[r.item];
    UiKitNotes().clear();
    Vec2 size = {};
    FrGetGeometry(entry, nullptr, &size, nullptr, nullptr);
    const Vec2 at = FrMapPoint(entry, {size.x / 2, size.y / 2}, 0);
    MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
    // The position is given as a fraction of a 1200 by 900 area, so x = 600 becomes 0.5. The
    // held-buttons mask is 1 shifted by the button number, so left gives 1, and it is 0 again on
    // release.
    MouseEvent(EVT_MOUSE_DOWN, EvtMouseData{r.button, 0, at.x / 1200, at.y / 900, 1u << r.button, 0});
    MouseEvent(EVT_MOUSE_UP, EvtMouseData{r.button, 0, at.x / 1200, at.y / 900, 0, 0});
    Frame();
    if (r.chosen) {
      EXPECT_EQ(MenuList(menu), 0u);
      // Item 0 maps to entries[0], value 11, and item 3 to entries[2], value 13, because the
      // separator has no record in entries.
      EXPECT_EQ(MenuHeardOf(menu), (MenuHeard{{7, FrId(entries[r.item == 0 ? 0 : 2].value)}}));
    } else {
      EXPECT_NE(MenuList(menu), 0u);
      EXPECT_EQ(MenuHeardOf(menu), MenuHeard{});
      // A refused click leaves the list open. It is destroyed by hand, since the next row's click
      // on the button would otherwise close it instead of opening a new one.
      FrDestroy(MenuList(menu));
    }
    MouseAt(EVT_MOUSE_MOVE, 1100, 100, 0);
    for (int i = 0; i < 2; ++i) Frame();
  }
  FrDestroy(menu);
}

TEST_F(UiCtlDropMenuTest, TheClickThatClosesTheListDoesNotReopenIt) {
  const FrId menu = MakeMenu();
  FillOnOpen(menu);
  const FrId button = MenuButton(menu);
  ClickCentre(button);
  Frame();
  ASSERT_NE(MenuList(menu), 0u);
  EXPECT_EQ(Count(button, 72), 0u);
  // The press closes the menu list; the release's code 7 arrives in the same frame.
  ClickCentre(button);
  EXPECT_EQ(MenuList(menu), 0u);
  // The app value of 1 marks the button for the rest of the frame in which the list closed. While
  // it stands, the release's code 7 is refused; the next Frame() puts it back to 0.
  EXPECT_EQ(FrGetAppValue(button), 1u);
  EXPECT_EQ(Count(button, 72), 2u) << "once as the list closed, once for the refused opening";
  Frame();
  EXPECT_EQ(FrGetAppValue(button), 0u);
  EXPECT_EQ(MenuList(menu), 0u);
  ClickCentre(button);
  Frame();
  EXPECT_NE(MenuList(menu), 0u) << "the next frame's click opens it";

  // The button's code 6 closes it too, and 75 reaches the button as 71.
  UiKitNotes().clear();
  // This is code 6 from the button to the menu, a request to close. The host hears nothing of it,
  // unlike the menu's own code 6, which asks for entries.
  FrNotifyParent(button, 6, 0, 0);
  EXPECT_EQ(MenuList(menu), 0u);
  EXPECT_EQ(MenuHeardOf(menu), MenuHeard{});
  Frame();
  FrSendMsg(menu, 75, 5, 0);
  EXPECT_EQ(Count(button, 71), 1u);
  FrDestroy(menu);
}

TEST_F(UiCtlDropMenuTest, DisablingClosesWithoutANotification) {
  const FrId menu = MakeMenu();
  FillOnOpen(menu);
  ClickCentre(MenuButton(menu));
  Frame();
  ASSERT_NE(MenuList(menu), 0u);
  UiKitNotes().clear();
  FrEnable(menu, 0);
  // The list is gone as soon as the call returns, with no Frame() needed, and the button is
  // disabled along with its menu.
  EXPECT_EQ(MenuList(menu), 0u);
  EXPECT_FALSE(FrIsEnabled(MenuButton(menu)));
  EXPECT_EQ(MenuHeardOf(menu), MenuHeard{});
  FrEnable(menu, 1);
  EXPECT_TRUE(FrIsEnabled(MenuButton(menu)));
  FrDestroy(menu);
}

TEST_F(UiCtlDropMenuTest, BrokenCallsAreFatal) {
  const FrId menu = MakeMenu();
  const UiCtlDropMenuEntryDesc desc = {nullptr, 0, TextFromId(27)};
  const UiCtlDropMenuItem item = {1, nullptr, uintptr_t(&desc)};
  // Entries have nowhere to go before the list exists, which is why a parent adds them in answer
  // to code 6 and not right after creating the menu.
  EXPECT_XQ_ASSERT(FrSendMsg(menu, 70, uintptr_t(&item), 0), "without an open list");
  // On a record made by hand, so no frame is left half made.
  uintptr_t slot = 0, noButton = 0;
  // The record has frame id 0 and a local slot for the handler's data, and the creation parameter
  // points at a zero, standing for a null description.
  const FrMsgRec attach = {0, FR_MSG_ATTACH, &slot, 0, 0, 0};
  EXPECT_XQ_ASSERT(UiCtlDropMenuProc(&attach, uintptr_t(&noButton), 0), "no button");
  FrNotifyParent(MenuButton(menu), 7, 0, 0);
  ASSERT_NE(MenuList(menu), 0u);
  Frame();
  // A real click does not get here: its press closes the list before the release sends code 7.
  // Sending the code directly skips the press, so the second opening meets a list still open.
  EXPECT_XQ_ASSERT(FrNotifyParent(MenuButton(menu), 7, 0, 0), "while a list is open");
  EXPECT_XQ_ASSERT(UiCtlDropMenuEntryProc(&attach, uintptr_t(&noButton), 0), "null entry description");
  FrDestroy(menu);
}

TEST_F(UiCtlDropMenuTest, EntryColoursPictureBorderAndLayoutFollowThePointer) {
  const FrId menu = MakeMenu();
  FillOnOpen(menu);
  ClickCentre(MenuButton(menu));
  for (int i = 0; i < 3; ++i) Frame();
  const std::vector<FrId> items = Items(menu);
  ASSERT_EQ(items.size(), 4u);
  const FrId plain = items[0], disabled = items[2], pictured = items[3];
  const FrId picture = FrGetChild(pictured, 0);
  ASSERT_NE(picture, 0u);
  EXPECT_EQ(MarginsOf(plain), (std::array<float, 4>{0, 2, 0, 2}));
  // The picture at the left inset, the text 4 after it; without a picture at the inset.
  Vec2 pos = {}, size = {}, textPos = {};
  FrGetGeometry(picture, &pos, &size, nullptr, nullptr);
  FrGetGeometry(FrGetChild(pictured, 1), &textPos, nullptr, nullptr, nullptr);
  EXPECT_EQ(pos.x, 2);
  EXPECT_EQ(size.x, 16);
  // The text starts at 2 + 16 + 4 = 22: the inset, the picture's preferred width and the gap. The
  // text is child 1 in both kinds of entry, and without a picture it starts at the inset, 2.
  EXPECT_EQ(textPos.x, 2 + 16 + 4);
  FrGetGeometry(FrGetChild(plain, 1), &textPos, nullptr, nullptr, nullptr);
  EXPECT_EQ(textPos.x, 2);

  struct Row {
    const char* name;
    FrId entry;
    uint32_t colour;
    bool border;  // a disabled entry is not hovered
  } rows[] = {
      {"plain, away", plain, UI_CTL_TEXT_NORMAL, false},
      {"plain, hovered", plain, UI_CTL_TEXT_HIGHLIGHTED, true},
      {"disabled, pointed at", disabled, UI_CTL_TEXT_DISABLED, false},
      {"pictured, hovered", pictured, UI_CTL_TEXT_HIGHLIGHTED, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Only the first row sends the pointer away. The disabled row has no border either, but it
    // must be pointed at to show that it ignores the pointer.
    if (r.entry != plain || r.border) {
      Vec2 s = {};
      FrGetGeometry(r.entry, nullptr, &s, nullptr, nullptr);
      const Vec2 at = FrMapPoint(r.entry, {s.x / 2, s.y / 2}, 0);
      MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
    } else {
      MouseAt(EVT_MOUSE_MOVE, 1100, 100, 0);
    }
    Frame();
    EXPECT_TRUE(HasTexel(FrGetChild(r.entry, 1), 6, r.colour)) << std::hex << r.colour;
    const std::vector<HGrModel> border = LayerModels(r.entry, 0);  // the entry's paint layer
    ASSERT_EQ(border.size(), r.border ? 1u : 0u);
    if (r.border) EXPECT_TRUE(ShowsArt(border[0], UI_ART_SELECT_BORDER_0));
  }
  // The picture is lit exactly while its enabled entry is hovered.
  std::vector<uintptr_t> lit;
  // Message 70 here goes from an entry to its picture, with p1 as 1 for lit and 0 for unlit. The
  // script is set only now, so the hovers of the rows above are not recorded; the last row leaves
  // the pictured entry hovered, and the first move away gives the first 0.
  Script(kMenuPictureProc, 70, [&lit](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    lit.push_back(p1);
    return 0u;
  });
  MouseAt(EVT_MOUSE_MOVE, 1100, 100, 0);
  FrEnable(pictured, 0);
  Vec2 s = {};
  FrGetGeometry(pictured, nullptr, &s, nullptr, nullptr);
  const Vec2 at = FrMapPoint(pictured, {s.x / 2, s.y / 2}, 0);
  MouseAt(EVT_MOUSE_MOVE, at.x, at.y, 0);
  FrEnable(pictured, 1);
  // The pointer already rests on the entry when it is enabled; one pixel further is still inside
  // and gives it a fresh mouse move to hover on.
  MouseAt(EVT_MOUSE_MOVE, at.x + 1, at.y, 0);
  MouseAt(EVT_MOUSE_MOVE, 1100, 100, 0);
  // Left, disabled, pointed at while disabled (no hover), enabled, hovered, left.
  EXPECT_EQ(lit, (std::vector<uintptr_t>{0, 0, 0, 1, 0}));
  FrDestroy(menu);
}

}  // namespace
