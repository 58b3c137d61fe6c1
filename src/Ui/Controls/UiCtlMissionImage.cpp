// The mission image control: the picture of a map's mission and a caption.
#include "Ui/Controls/UiCtlMissionImageApi.h"

#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Os/OsMouseApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <algorithm>

namespace {

constexpr int32_t kMissionImagePicture = 0, kMissionImageCaption = 1;
constexpr uint32_t kMissionImagePictureStyle = 0x80, kMissionImageCaptionStyle = 0xA4080;
constexpr int32_t kMissionImagePictureLayer = 1;
constexpr uint32_t kMissionImageCaptionTextStyle = 8;
constexpr float kMissionImageSide = 256;
constexpr uint32_t kMissionImageLastMap = 876;
// A screen picture's material: no depth test or write, no culling, lighting or
// fog, as the other UI art is drawn. A default material is tested against the
// depth the 3D view left, which hides the picture over the map.
constexpr uint32_t kMissionImageMaterialFlags = 992;

// The picture's clicks go to the control's parent as its own.
uint32_t MissionImageClickProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_MOUSE_DOWN) {
    const auto* mouse = reinterpret_cast<const FrMouseMsgRec*>(p1);
    if (mouse->value == FrButtonLeft && mouse->inside)
      FrNotifyParent(FrGetParent(msg->frameId), UI_MISSION_IMAGE_CLICKED, 0, 0);
  }
  return FrCallNextProc(msg, p1, p2);
}

HGrMaterial MissionImageMaterial(uint32_t map) {
  const uint32_t file = map == 0 ? UI_MISSION_IMAGE_MAP0_FILE : ConstGetMission(map)->words[MISSION_W_LOADING_FILE];
  if (!file) return GrBuildSolidMaterial(UI_MISSION_IMAGE_NO_FILE_COLOUR, kMissionImageMaterialFlags, 0);
  WorldSvcGet().DnRequestFiles(1, &file, UI_MISSION_IMAGE_FILE_FLAGS);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  HGrTexture texture = GrTextureLoad(name, 0);
  if (!texture) return nullptr;
  const uint32_t code = 0;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, nullptr, nullptr, nullptr, kMissionImageMaterialFlags, 0);
  HandleClose(texture);  // the material keeps its own
  return material;
}

class MissionImage : public UiCtlInstance {
 public:
  void OnAttach(uintptr_t p) override {
    const FrId picture = FrCreate(frameId, kMissionImagePictureStyle, kMissionImagePicture, CtlImgProc, 0, nullptr);
    FrSetLayer(picture, kMissionImagePictureLayer);
    // The image control takes no mouse of its own: the picture gets the left
    // button back unless the control's style asks for no mouse.
    if (!FrTestStyle(frameId, UI_MISSION_IMAGE_STYLE_NO_MOUSE)) {
      FrSetMouseMask(picture, FrMaskLeft, 0);
      FrAddHandler(picture, MissionImageClickProc, 0);
    }
    if (!FrTestStyle(frameId, UI_MISSION_IMAGE_STYLE_NO_CAPTION)) {
      const FrId caption = FrCreate(frameId, kMissionImageCaptionStyle, kMissionImageCaption, CtlTextProc,
                                    reinterpret_cast<uintptr_t>(TextFromId(UI_MISSION_IMAGE_CAPTION_TEXT)), nullptr);
      FrSetTextStyle(caption, kMissionImageCaptionTextStyle);
      CtlSendMsg74(caption, UI_MISSION_IMAGE_CAPTION_COLOUR);
    }
    Show(uint32_t(CtlCreationDatum(p)));
  }
  void OnPreferredSize(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p);
    const float side = std::min(rec->availWidth, rec->availHeight);
    *rec->answer = {side, side};
  }
  uint32_t OnControl(uint32_t message, uintptr_t p, uintptr_t) {
    if (message == UI_MISSION_IMAGE_MSG_SET) Show(uint32_t(p));
    return 0;
  }

 private:
  void Show(uint32_t map) {
    HGrMaterial material = nullptr;
    if (map <= kMissionImageLastMap) {
      material = MissionImageMaterial(map);
    } else if (map != UI_MISSION_IMAGE_NONE && !badIdLogged_) {
      // Map ids reach the control from server data: one past the table is
      // shown as none, and logged once for the control.
      badIdLogged_ = true;
      LogMsg(2, "UiCtlMissionImage: map id %u is past the mission table; nothing is shown", unsigned(map));
    }
    CtlImgSetImage(FrGetChild(frameId, kMissionImagePicture), material, {kMissionImageSide, kMissionImageSide},
                   {1, 1}, {0, 0});
    HandleCloseSafe(material);
  }
  bool badIdLogged_ = false;
};

}  // namespace

uint32_t UiCtlMissionImageProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return UiCtlInstanceProc<MissionImage>(msg, p1, p2);
}
