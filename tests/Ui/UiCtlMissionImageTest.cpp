// The mission image control: the map's picture file asked of the download
// layer and shown 256 x 256 over the whole texture, nothing for no map or an
// id past the table (logged once), the caption, the click and the preferred
// size. (Every record of the tables names a picture, so the magenta square
// of a record without one is not reached here.)
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/Controls/UiCtlMissionImageApi.h"
#include "support/LogLines.h"
#include "support/ui/UiKit.h"
#include "support/worldstate/WsWorldStub.h"

#include <memory>
#include <vector>

namespace {

constexpr int32_t kMissionImageTestChild = 21;

class UiCtlMissionImageTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    world = std::make_unique<WsWorldStub>();
  }
  void TearDown() override {
    world.reset();
    UiKit::TearDown();
  }
  FrId Open(uint32_t map, uint32_t style = 0) {
    const FrId control =
        FrCreate(host, style, kMissionImageTestChild, UiCtlMissionImageProc, uintptr_t(map), u"MissionImage");
    FrSetRect(control, {40, 40}, {300, 300});
    Frame();
    return control;
  }
  static FrId Picture(FrId control) { return FrGetChild(control, 0); }
  // The picture's painted model, or null when it shows nothing.
  static HGrModel Shown(FrId control) {
    const std::vector<HGrModel> models = LayerModels(Picture(control), 5);
    return models.empty() ? nullptr : models[0];
  }
  std::vector<std::vector<uint32_t>> Requested() const {
    std::vector<std::vector<uint32_t>> out;
    for (const WsDownloadRecorder::Request& r : world->downloads.requests) {
      EXPECT_EQ(r.flags, UI_MISSION_IMAGE_FILE_FLAGS);
      out.push_back(r.ids);
    }
    return out;
  }
  std::unique_ptr<WsWorldStub> world;
};

TEST_F(UiCtlMissionImageTest, TheMapsPictureIsAskedForAndShownWhole) {
  const uint32_t map1File = ConstGetMission(1)->words[5];
  ASSERT_NE(map1File, 0u);
  const FrId control = Open(0);
  EXPECT_EQ(Requested(), (std::vector<std::vector<uint32_t>>{{164483}}));
  EXPECT_EQ(FrGetPreferredSize(Picture(control), {0, 0}).x, 256.0f);
  EXPECT_EQ(FrGetPreferredSize(Picture(control), {0, 0}).y, 256.0f);
  const HGrModel model = Shown(control);
  ASSERT_TRUE(model);
  float u0 = 1e9f, u1 = -1e9f, v0 = 1e9f, v1 = -1e9f;
  for (const FrKitVertex& v : ModelVertices(model)) {
    u0 = std::min(u0, v.u), u1 = std::max(u1, v.u), v0 = std::min(v0, v.v), v1 = std::max(v1, v.v);
  }
  EXPECT_EQ(std::vector<float>({u0, u1, v0, v1}), std::vector<float>({0, 1, 0, 1}));
  // Message 70: another map, its record's picture.
  FrSendMsg(control, UI_MISSION_IMAGE_MSG_SET, 1, 0);
  EXPECT_EQ(Requested(), (std::vector<std::vector<uint32_t>>{{164483}, {map1File}}));
}

TEST_F(UiCtlMissionImageTest, NoMapAndIdsPastTheTableShowNothing) {
  LogLines log;
  for (uint32_t map : {877u, 900u, 0xFFFFFFFFu}) {
    const FrId control = Open(map);
    EXPECT_FALSE(Shown(control)) << map;
    FrSendMsg(control, UI_MISSION_IMAGE_MSG_SET, map, 0);
    Frame();
    EXPECT_FALSE(Shown(control)) << map;
    FrDestroy(control);
  }
  EXPECT_TRUE(Requested().empty());
  EXPECT_EQ(log.Count("past the mission table"), 2u) << "once for each control given such an id, 877 never";
  // A picture shown before goes when the id is none.
  const FrId control = Open(0);
  ASSERT_TRUE(Shown(control));
  FrSendMsg(control, UI_MISSION_IMAGE_MSG_SET, UI_MISSION_IMAGE_NONE, 0);
  Frame();
  EXPECT_FALSE(Shown(control));
}

TEST_F(UiCtlMissionImageTest, CaptionClickAndPreferredSize) {
  struct Case {
    uint32_t style;
    bool caption, clicks;
  };
  for (const Case& c : std::vector<Case>{{0, true, true}, {0x2000, false, true}, {0x1000, true, false}}) {
    SCOPED_TRACE(c.style);
    UiKitNotes().clear();
    const FrId control = Open(UI_MISSION_IMAGE_NONE, c.style);
    const FrId caption = FrGetChild(control, 1);
    EXPECT_EQ(caption != 0, c.caption);
    if (caption) {
      Array<wchar> source;
      FrSendMsg(caption, 70, 0, reinterpret_cast<uintptr_t>(&source));
      ASSERT_FALSE(source.IsEmpty());
      EXPECT_EQ(std::u16string(source.Data()), std::u16string(TextFromId(691)));
      uint32_t colour = 0;
      FrSendMsg(caption, 71, 0, reinterpret_cast<uintptr_t>(&colour));
      EXPECT_EQ(colour, 0xFFE6E6E6u);
    }
    MouseClick(Picture(control));
    std::vector<uint32_t> codes;
    for (const UiKitNote& n : UiKitNotes())
      if (n.frame == host && n.msg == FR_MSG_CHILD_NOTIFY && n.childId == kMissionImageTestChild && n.code >= 6)
        codes.push_back(n.code);
    EXPECT_EQ(codes, c.clicks ? std::vector<uint32_t>{6} : std::vector<uint32_t>{});
    const Vec2 size = FrGetPreferredSize(control, {80, 120});
    EXPECT_EQ(size.x, 80.0f);
    EXPECT_EQ(size.y, 80.0f);
    FrDestroy(control);
  }
  EXPECT_EQ(UiMissionImageProc, UiCtlMissionImageProc);
}

}  // namespace
