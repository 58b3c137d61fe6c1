// The graphics options page: display entries from the adapter's modes, the
// current selections and applying with and without confirmation.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/Controls/UiCtlApi.h"
#include "Ui/DlgOptApi.h"
#include "support/ui/DlgOptGrKit.h"

#include <string>
#include <vector>

namespace {

// Checks how the page turns the adapter's modes and the device's current options into list
// entries, and how a picked entry travels back to the device and the preferences. A table row sets
// up the device, opens a new page, reads or picks items and destroys the page before the next row.
// The resolution list has one numbering throughout: 0 to 2 are the windowed kinds, and full-screen
// sizes follow from 3 in sorted order. Device options are committed before the page opens, as its
// first selections are read from them.
class DlgOptGrTest : public DlgOptGrKit {};

// ---- Display entries -------------------------------------------------------------

TEST_F(DlgOptGrTest, DisplayEntriesFromTheAdapterModes) {
  struct Size {
    uint32_t width, height;
    std::vector<uint32_t> rates;
  };
  struct Case {
    const char* name;
    std::vector<DlgOptGrMode> modes;
    std::vector<Size> sizes;  // the full-screen entries after the three windowed kinds
  };
  // A mode counts from 800 x 600 up and above 16 bits, so 799 x 600 and 800 x 599 fall out while
  // 24-bit 800 x 600 stays. In the last row 1024 x 768 keeps only 70, since its 85 belongs to a
  // 16-bit mode, and 1280 x 720 comes before 1280 x 1024.
  const Case cases[] = {
      {"16-bit, too narrow and too low modes offer the windowed kinds alone",
       {{1024, 768, 16, 60}, {799, 600, 32, 60}, {800, 599, 32, 60}, {640, 480, 32, 60}},
       {}},
      {"one size at two rates is one entry with both rates ascending",
       {{1024, 768, 32, 75}, {1024, 768, 32, 60}},
       {{1024, 768, {60, 75}}}},
      {"sizes by width, then height; one rate of two formats once",
       {{1280, 1024, 32, 60}, {800, 600, 24, 60}, {1280, 720, 32, 60}, {1280, 720, 32, 60}, {1024, 768, 16, 85},
        {1024, 768, 32, 70}},
       {{800, 600, {60}}, {1024, 768, {70}}, {1280, 720, {60}}, {1280, 1024, {60}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Modes(c.modes);
    SetDisplay({kDlgOptGrWindowed, 1024, 768, 0, 0});
    Open();
    std::vector<uint32_t> indexes;
    // Item values are plain entry numbers: three windowed kinds and four sizes give 0 to 6.
    for (uint32_t i = 0; i < 3 + c.sizes.size(); ++i) indexes.push_back(i);
    EXPECT_EQ(Values(DLG_OPT_GR_RESOLUTION), indexes);
    const std::u16string kinds[] = {u"Text 1351", u"Text 78864", u"Text 100267"};
    // Each windowed kind has the one default rate, its list locked.
    for (int32_t kind = 0; kind < 3; ++kind) {
      Pick(DLG_OPT_GR_RESOLUTION, kind);
      Frame();
      EXPECT_EQ(ItemText(DLG_OPT_GR_RESOLUTION, kind), kinds[kind]);
      // A windowed kind still has one item here, with value 0, so the refresh list is never empty.
      EXPECT_EQ(Values(DLG_OPT_GR_REFRESH), (std::vector<uint32_t>{0}));
      EXPECT_EQ(ItemText(DLG_OPT_GR_REFRESH, 0), u"Text 1355");
      EXPECT_FALSE(FrIsEnabled(Child(DLG_OPT_GR_REFRESH)));
    }
    // Each full-screen entry sets its size and offers its rates.
    for (uint32_t i = 0; i < c.sizes.size(); ++i) {
      Pick(DLG_OPT_GR_RESOLUTION, int32_t(3 + i));
      // The device has the size straight after the pick, although a full-screen change still waits
      // for its confirmation.
      EXPECT_EQ(Option(kDlgOptGrFull, 10), c.sizes[i].width) << i;
      EXPECT_EQ(Option(kDlgOptGrFull, 11), c.sizes[i].height) << i;
      // Items carry the rate itself as their value, so 1024 x 768 at 75 and 60 lists 60, 75.
      EXPECT_EQ(Values(DLG_OPT_GR_REFRESH), c.sizes[i].rates) << i;
      Frame();
      EXPECT_EQ(ItemText(DLG_OPT_GR_REFRESH, 0), u"Text 1354");
      EXPECT_EQ(ItemText(DLG_OPT_GR_RESOLUTION, int32_t(3 + i)), u"Text 1352");
      EXPECT_TRUE(FrIsEnabled(Child(DLG_OPT_GR_REFRESH)));
    }
    // The page must go before the modes change for the next row; clearing the id keeps a destroyed
    // frame from being used.
    FrDestroy(page);
    page = 0;
  }
}

TEST_F(DlgOptGrTest, TheCurrentDisplayIsSelected) {
  const std::vector<DlgOptGrMode> modes = {{800, 600, 32, 60}, {1024, 768, 32, 60}, {1024, 768, 32, 75}};
  // A null log means that no mismatch line may appear when the page opens.
  struct Case {
    const char* name;
    DlgOptGrDisplay display;
    int32_t entry, refreshItem;
    const char* log;
  };
  // The modes make 800 x 600 entry 3 and 1024 x 768 entry 4 with rates 60 and 75. A current rate
  // of 75 is therefore refresh item 1, while 85 is not listed and falls back to item 0.
  const Case cases[] = {
      {"a windowed kind", {kDlgOptGrWindowed, 1024, 768, 0, 2}, 2, 0, nullptr},
      {"a full-screen size and its rate", {kDlgOptGrFull, 1024, 768, 75, 0}, 4, 1, nullptr},
      {"a rate the entry lacks takes its first", {kDlgOptGrFull, 1024, 768, 85, 0}, 4, 0, nullptr},
      {"a size no mode has takes entry 0",
       {kDlgOptGrFull, 1280, 1024, 60, 0},
       0,
       0,
       "Current gr device mode (mode:screen, width:1280, height:1024) does not match any enumerated modes"},
  };
  Modes(modes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDisplay(c.display);
    // Empties the log, so that only lines written while opening are searched below.
    TakeLog();
    Open();
    EXPECT_EQ(Selected(DLG_OPT_GR_RESOLUTION), c.entry);
    EXPECT_EQ(Selected(DLG_OPT_GR_REFRESH), c.refreshItem);
    // The refresh list is open exactly for the full-screen entries, which start at 3.
    EXPECT_EQ(FrIsEnabled(Child(DLG_OPT_GR_REFRESH)) != 0, c.entry >= 3);
    bool logged = false;
    // The null check comes first because searching a string for a null pointer is undefined.
    for (const std::string& line : TakeLog()) logged |= c.log && line.find(c.log) != std::string::npos;
    EXPECT_EQ(logged, c.log != nullptr);
    FrDestroy(page);
    page = 0;
  }
}

TEST_F(DlgOptGrTest, MultisampleLevelsFollowTheCapabilitiesAndFullScreenLock) {
  Modes({{1024, 768, 32, 60}});
  struct Case {
    // The item is a position in the offered list, not a level: with levels 0, 1 and 3 offered,
    // level 3 is item 2.
    const char* name;
    uint32_t mode, caps, noFullMultisample, level;
    std::vector<uint32_t> offered;
    int32_t item;
    bool enabled;
  };
  // Each capability bit opens one level: 1024 is level 1, 2048 level 2, 4096 level 3 and 8192
  // level 4. Level 0 needs no bit.
  const Case cases[] = {
      {"no capability: level 0 alone", kDlgOptGrWindowed, 0, 0, 0, {0}, 0, true},
      {"levels 1 and 3 offered, 3 current", kDlgOptGrWindowed, 1024 | 4096, 0, 3, {0, 1, 3}, 2, true},
      {"every level", kDlgOptGrFull, 1024 | 2048 | 4096 | 8192, 0, 4, {0, 1, 2, 3, 4}, 4, true},
      {"full screen without multisampling: locked", kDlgOptGrFull, 1024, 1, 0, {0, 1}, 0, false},
      {"windowed while full screen cannot: open", kDlgOptGrWindowed, 1024, 1, 1, {0, 1}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetDisplay({c.mode, 1024, 768, 60, 0});
    GrDeviceSetOption(Device(), c.mode, 19, c.caps);
    GrDeviceSetOption(Device(), c.mode, 5, c.level);
    // Option 2 is set on the full-screen mode even in the windowed rows, which shows that the lock
    // depends on the mode in use as well as on the option.
    GrDeviceSetOption(Device(), kDlgOptGrFull, 2, c.noFullMultisample);
    ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
    Open();
    EXPECT_EQ(Values(DLG_OPT_GR_MULTISAMPLE), c.offered);
    EXPECT_EQ(Selected(DLG_OPT_GR_MULTISAMPLE), c.item);
    EXPECT_EQ(FrIsEnabled(Child(DLG_OPT_GR_MULTISAMPLE)) != 0, c.enabled);
    FrDestroy(page);
    page = 0;
  }
}

// ---- Applying ------------------------------------------------------------------------

TEST_F(DlgOptGrTest, ApplyWritesTheOptionsAndAsksForConfirmationOnlyForFullScreenChanges) {
  const std::vector<DlgOptGrMode> modes = {{1024, 768, 32, 60}, {1280, 1024, 32, 60}};
  // One device option expected after the pick. In these rows mode 0 is full screen and mode 2
  // windowed.
  struct Written {
    uint32_t mode, option, value;
  };
  struct Case {
    const char* name;
    DlgOptGrDisplay from;
    int32_t entry;  // 3: 1024 x 768, 4: 1280 x 1024
    uint32_t modeAfter;
    bool confirm;
    std::vector<Written> options;
    uint32_t refreshPref, borderlessPref, windowedPref;
  };
  // Confirmation follows the result: ending in full screen asks, even at an unchanged size, and
  // ending in a window does not. Only what changed is stored. Switching windowed kinds leaves the
  // windowed preference at 0, and going to full screen leaves the refresh preference at 0 because
  // both modes already had 60.
  const Case cases[] = {
      {"a new full-screen size", {kDlgOptGrFull, 1024, 768, 60, 0}, 4, kDlgOptGrFull, true,
       {{0, 10, 1280}, {0, 11, 1024}, {0, 8, 60}}, 60, 0, 0},
      {"another windowed kind", {kDlgOptGrWindowed, 1024, 768, 0, 0}, 1, kDlgOptGrWindowed, false,
       {{2, 16, 1}}, 0, 1, 0},
      {"windowed to full screen at the same size", {kDlgOptGrWindowed, 1024, 768, 60, 0}, 3, kDlgOptGrFull, true,
       {{0, 10, 1024}, {0, 11, 768}}, 0, 0, 0},
      {"full screen to windowed", {kDlgOptGrFull, 1024, 768, 60, 0}, 0, kDlgOptGrWindowed, false,
       {{2, 16, 0}}, 0, 0, 1},
  };
  Modes(modes);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both modes start from the case's display, so only the change shows.
    SetDisplay({c.from.mode == kDlgOptGrFull ? kDlgOptGrWindowed : kDlgOptGrFull, c.from.width, c.from.height,
                c.from.refresh, c.from.kind});
    // Comes second because the last display set is the one the device is left in.
    SetDisplay(c.from);
    // Zeroed preferences make a stored value stand out from one the page left alone.
    PrSetValue(PR_VALUE_REFRESH, 0);
    PrSetValue(PR_VALUE_SCREEN_BORDERLESS, 0);
    PrSetBool(PR_BOOL_WINDOWED, 0);
    Open();
    Pick(DLG_OPT_GR_RESOLUTION, c.entry);
    EXPECT_EQ(GrDeviceGetMode(Device()), c.modeAfter);
    for (const Written& w : c.options) EXPECT_EQ(Option(w.mode, w.option), w.value) << w.mode << "/" << w.option;
    EXPECT_EQ(FrGetChild(page, DLG_OPT_GR_CONFIRM) != 0, c.confirm);
    EXPECT_EQ(PrGetValue(PR_VALUE_REFRESH), c.refreshPref);
    EXPECT_EQ(PrGetValue(PR_VALUE_SCREEN_BORDERLESS), c.borderlessPref);
    EXPECT_EQ(PrGetBool(PR_BOOL_WINDOWED), c.windowedPref);
    FrDestroy(page);
    page = 0;
  }
}

TEST_F(DlgOptGrTest, MultisampleGoesToBothModesUnlessFullScreenCannot) {
  Modes({{1024, 768, 32, 60}});
  for (uint32_t noFull : {0u, 1u}) {
    SCOPED_TRACE(noFull);
    SetDisplay({kDlgOptGrWindowed, 1024, 768, 0, 0});
    // Levels 1 and 2 are offered in the window, so item 2 below is level 2.
    GrDeviceSetOption(Device(), kDlgOptGrWindowed, 19, 1024 | 2048);
    GrDeviceSetOption(Device(), kDlgOptGrWindowed, 5, 0);
    GrDeviceSetOption(Device(), kDlgOptGrFull, 5, 0);
    GrDeviceSetOption(Device(), kDlgOptGrFull, 2, noFull);
    ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
    Open();
    Pick(DLG_OPT_GR_MULTISAMPLE, 2);
    EXPECT_EQ(Option(kDlgOptGrWindowed, 5), 2u);
    // With option 2 set, full screen keeps level 0 while the window takes 2; the preference
    // records 2 either way.
    EXPECT_EQ(Option(kDlgOptGrFull, 5), noFull ? 0u : 2u);
    EXPECT_EQ(PrGetOption(PR_OPTION_MULTI_SAMPLE), 2);
    // A multisample change made in a window is applied without asking.
    EXPECT_EQ(FrGetChild(page, DLG_OPT_GR_CONFIRM), 0u);
    FrDestroy(page);
    page = 0;
  }
}

}  // namespace
