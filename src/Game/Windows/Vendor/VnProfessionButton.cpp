// The profession button of the unlock pages: a toggle button drawn as the
// profession's icon, with overlays while toggled on and under the pointer.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Common/GmWinSharedApi.h"
#include "Game/Windows/Vendor/VnApi.h"
#include "Ui/Controls/UiTipApi.h"

namespace {

// Each button is drawn from three image lists shared by all buttons of the class, and its only own
// state is one user-data word. The lists are loaded on the class's first use and closed when the
// last button goes or at a window reset. Setting a profession stores it, updates the tooltip and
// asks for a redraw, which turns the stored word into an icon cell. Messages not handled here go
// to the next handler, among them the checked and held queries that the drawing relies on.
constexpr float kVnProfCell = 32;
constexpr uint32_t kVnProfMsgChecked = 72, kVnProfMsgHeld = 73;
constexpr uint32_t kVnProfTipFrameAlign = 8, kVnProfTipAlign = 1;
// Icon slots by profession; 0 and 11 share the last.
constexpr uint32_t kVnProfSlots[VN_PROFESSION_NONE + 1] = {10, 0, 1, 5, 4, 2, 3, 6, 7, 9, 8, 10};

struct VnProfLists {
  HFrameImageList icons = nullptr, toggled = nullptr, hover = nullptr;
};
VnProfLists g_vnProfLists;

void VnProfClose() {
  HandleCloseSafe(g_vnProfLists.icons);
  HandleCloseSafe(g_vnProfLists.toggled);
  HandleCloseSafe(g_vnProfLists.hover);
  // Null handles make the drawing skip its images and let VnProfOpen load the lists again without
  // tripping its assertion.
  g_vnProfLists = {};
}
const bool s_vnProfReset = GmWinResetRegister("VnProfessionButton", VnProfClose);

HFrameImageList VnProfLoad(const FrImgListFile& file) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file.fileId, name);
  return FrImgListLoad(file.format, file.stageOp, file.stageFlags, file.cellWidth, file.cellHeight, file.pageWidth,
                       file.pageHeight, name, file.used);
}

void VnProfOpen() {
  EDASSERTMSG(!g_vnProfLists.icons, "VnProfessionButton: the image lists loaded twice");
  // A 256 by 128 page has room for 8 by 4 cells of 32; 22 are used, two for each of the 11 icon
  // slots.
  g_vnProfLists.icons = VnProfLoad({PixelFormat(0), 7, 18, 32, 32, 256, 128, 152638, 22});
  g_vnProfLists.toggled = VnProfLoad({PixelFormat(17), 7, 18, 32, 32, 32, 32, 152641, 1});
  g_vnProfLists.hover = VnProfLoad({PixelFormat(21), 14, 0x100000, 32, 32, 32, 32, 152639, 1});
}

// Returns a reference into the handler's user data, so callers read and change the stored word in
// place.
uint32_t& VnProfOf(const FrMsgRec* msg) {
  EDASSERTMSG(msg->userData, "VnProfessionButton: no object slot");
  return *reinterpret_cast<uint32_t*>(msg->userData);
}

void VnProfDraw(const FrMsgRec* msg, const FrBackgroundRec* rec) {
  if (!rec || rec->word0 != 0) return;
  const FrId frame = msg->frameId;
  // The slot holds the profession plus one: 0 before creation.
  const uint32_t profession = VnProfOf(msg) - 1;
  const bool held = CtlGetMsg(frame, kVnProfMsgHeld, 0, 0) != 0;
  // The icon comes first and the overlays after it, with the fifth argument rising from 0 to 2 in
  // the same order. A list that is not loaded leaves out just its own part.
  if (g_vnProfLists.icons)
    FrAddImageListCell(frame, &rec->rect, g_vnProfLists.icons, VnProfessionCell(profession, held), 0, nullptr);
  if (g_vnProfLists.toggled && CtlGetMsg(frame, kVnProfMsgChecked, 0, 0))
    FrAddImageListCell(frame, &rec->rect, g_vnProfLists.toggled, 0, 1, nullptr);
  if (g_vnProfLists.hover && FrIsMouseOver(frame))
    FrAddImageListCell(frame, &rec->rect, g_vnProfLists.hover, 0, 2, nullptr);
}

}  // namespace

uint32_t VnProfessionCell(uint32_t profession, bool held) {
  EDASSERTMSG(profession <= VN_PROFESSION_NONE, "VnProfessionButton: a profession above 11");
  // Each slot has a pair of cells, plain then held. Profession 3 has slot 5, so it uses cell 10,
  // or 11 while held; slot 10 reaches the last cell, 21. A value above 11 is drawn as 11.
  return 2 * kVnProfSlots[profession <= VN_PROFESSION_NONE ? profession : VN_PROFESSION_NONE] + (held ? 1 : 0);
}

void VnSetTooltipPlacement(FrId frame) {
  FrSetTooltipPlacement(frame, kVnProfTipFrameAlign, kVnProfTipAlign, Vec2{0, 0});
}

// The object is the profession alone, kept in the handler's user-data word
// (plus one, so that 0 means none yet).
uint32_t VnProfessionButtonProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_DRAW_BACKGROUND: VnProfDraw(msg, reinterpret_cast<const FrBackgroundRec*>(p1)); return 0;
    case FR_MSG_CLASS_QUERY: CtlSetTextDrawProc(p1); return 0;
    case FR_MSG_CLASS_FIRST_USE: VnProfOpen(); return 0;
    case FR_MSG_CLASS_LAST_GONE: VnProfClose(); return 0;
    case FR_MSG_ATTACH:
      EDASSERTMSG(!VnProfOf(msg), "VnProfessionButton: a second object for one button");
      // A new button starts with no profession, stored as 12, and so counts as attached before one
      // is set.
      VnProfOf(msg) = VN_PROFESSION_NONE + 1;
      VnSetTooltipPlacement(msg->frameId);
      return 0;
    case FR_MSG_DETACH: VnProfOf(msg) = 0; return 0;
    case FR_MSG_MARGINS: {
      if (auto* m = reinterpret_cast<float*>(p2)) m[0] = m[1] = m[2] = m[3] = 0;
      return 0;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
      // The preferred size is exactly one image cell, 32 by 32.
      if (rec && rec->answer) *rec->answer = Vec2{kVnProfCell, kVnProfCell};
      return 0;
    }
    case VN_PROFESSION_MSG_GET: {
      EDASSERTMSG(p1, "VnProfessionButton: no result");
      // Undoes the stored plus one; a word of 0 would come out as 0xFFFFFFFF. The answer goes both
      // to the caller's result and to the return value.
      const uint32_t profession = VnProfOf(msg) - 1;
      if (p1) *reinterpret_cast<uint32_t*>(p1) = profession;
      return profession;
    }
    case VN_PROFESSION_MSG_SET: {
      EDASSERTMSG(p1 <= VN_PROFESSION_NONE, "VnProfessionButton: a profession above 11");
      // The range is tested before the value is narrowed to 32 bits, so a wide value cannot be cut
      // down to a valid profession.
      const uint32_t profession = p1 <= VN_PROFESSION_NONE ? uint32_t(p1) : VN_PROFESSION_NONE;
      VnProfOf(msg) = profession + 1;
      if (profession < VN_PROFESSION_NONE) {
        const wchar* name = TextFromId(ConstGetProfessionNameId(profession));
        // The length is passed in bytes, not characters: a name of 7 characters gives 14.
        FrSetTooltip(msg->frameId, 0, UiTipTextProc, name, uint32_t((TextTermOf(name) - name) * sizeof(wchar)));
      } else {
        // Value 11 stands for no profession and has no name to show, so a tooltip left from an
        // earlier one is removed.
        FrClearTooltip(msg->frameId);
      }
      FrInvalidate(msg->frameId);
      return 0;
    }
    default: return FrCallNextProc(msg, p1, p2);
  }
}
