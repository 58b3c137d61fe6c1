// Screenshots: the screen set up for a picture, the picture of the next frame
// drawn written to the user's "Screens" folder as JPEG (or BMP), the result
// told in the chat, and the settings put back.
#include "Ui/UiRootApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Chat/CommCliApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Ui/UiNeighbourApi.h"

#include <algorithm>
#include <bitset>

namespace {

constexpr uint32_t kUiShotTextSaved = 1862, kUiShotTextFailed = 1863, kUiShotChannel = 10;
constexpr uint32_t kUiShotPathChars = 260;
constexpr uint32_t kUiShotLast = 999;
constexpr uint32_t kUiShotOptTextureLod = 13, kUiShotOptWidth = 10, kUiShotOptHeight = 11;
constexpr uint32_t kUiShotModeFull = 0, kUiShotModeWindowed = 2;
constexpr int32_t kUiShotDetail = 3;
constexpr uint32_t kUiShotShadowMin = 3;

// Everything UiScreenshotTake needs to undo UiScreenshotPrepare. The values are meaningful only
// while busy is set, and taking the picture resets the whole struct.
struct UiShotState {
  bool busy;
  bool interfaceHidden;
  int32_t mapSetting1, mapSetting2;
  uint32_t shadowMode;
  uint32_t textureLod;
};
UiShotState s_uiShot = {};

bool UiShotIsDigit(wchar c) { return c >= u'0' && c <= u'9'; }

// The number of a file name "xqNNN.ext", or -1 when the three characters
// before its extension are not digits (names come from the file system).
int32_t UiShotNumberOf(const wchar* path) {
  // Only the part after the last slash or backslash is looked at, so dots or digits in folder
  // names do not count.
  const wchar* name = path;
  for (const wchar* p = path; *p; ++p)
    if (*p == u'/' || *p == u'\\') name = p + 1;
  const wchar* dot = nullptr;
  for (const wchar* p = name; *p; ++p)
    if (*p == u'.') dot = p;
  // At least three characters must stand before the last dot, or digits would point ahead of the
  // name. For "xq042.jpg" the dot is at index 5, digits starts at index 2 and the result is 0 *
  // 100 + 4 * 10 + 2 = 42.
  if (!dot || dot - name <= 2) return -1;
  const wchar* digits = dot - 3;
  if (!UiShotIsDigit(digits[0]) || !UiShotIsDigit(digits[1]) || !UiShotIsDigit(digits[2])) return -1;
  return (digits[0] - u'0') * 100 + (digits[1] - u'0') * 10 + (digits[2] - u'0');
}

}  // namespace

bool UiScreenshotPrepared() { return s_uiShot.busy; }

void UiScreenshotPrepare(bool keepInterface) {
  UiShotState& s = s_uiShot;
  // A second call before the picture is taken would save the raised settings as if they were the
  // user's, and UiScreenshotTake would then restore those.
  if (s.busy) return;
  if (!keepInterface) {
    s.interfaceHidden = true;
    FrShowTransparentFrames(0);
    UiAgentsHideAll();
  }
  FrShowCursor(0);
  ModelPushFadeOff(1);
  const HGrDevice d = FrGetDevice();
  // The current values are read before any of them is changed below. Map settings 1 and 2, the
  // shadow mode and the texture detail are the four that UiScreenshotTake writes back.
  s.mapSetting1 = MapGetSetting(1);
  s.shadowMode = UiAgentsGetShadowMode();
  s.textureLod = d ? GrDeviceGetOption(d, kUiShotOptTextureLod) : 0;
  s.mapSetting2 = MapGetSetting(2);
  MapSetSetting(2, kUiShotDetail);
  MapSetSetting(1, kUiShotDetail);
  // Raises the shadow mode without ever lowering it: a stored 1 becomes 3, while a 4 stays 4.
  UiAgentsSetShadowMode(0, std::max(s.shadowMode, kUiShotShadowMin));
  if (d) {
    // Written for both full-screen and windowed mode, so the picture's texture detail does not
    // depend on which one is in use.
    GrDeviceSetOption(d, kUiShotModeFull, kUiShotOptTextureLod, 0);
    GrDeviceSetOption(d, kUiShotModeWindowed, kUiShotOptTextureLod, 0);
  }
  MapApplyTerrainPrefs();
  s.busy = true;
}

void UiScreenshotTake() {
  UiShotState& s = s_uiShot;
  EDASSERTMSG(s.busy, "UiScreenshotTake: no screenshot is prepared");
  wchar path[kUiShotPathChars];
  // The number is looked for only now, at the moment of saving. Whatever the outcome of the search
  // or the save, control goes on to the restoring steps below.
  if (!UiScreenshotPath(kUiShotPathChars, path)) CommCliPostText(kUiShotChannel, TextFromId(kUiShotTextFailed));
  else if (UiScreenshotSave(kUiShotPathChars, path))
    CommCliPostText(kUiShotChannel, TextFormatId(kUiShotTextSaved, 7, path, 0));
  // Shown again only if UiScreenshotPrepare hid it; a picture taken with the interface kept leaves
  // the frames alone.
  if (s.interfaceHidden) {
    FrShowTransparentFrames(1);
    UiAgentsShowAll();
  }
  FrShowCursor(1);
  ModelPushFadeOff(0);
  MapSetSetting(2, s.mapSetting2);
  MapSetSetting(1, s.mapSetting1);
  UiAgentsSetShadowMode(0, s.shadowMode);
  if (const HGrDevice d = FrGetDevice()) {
    GrDeviceSetOption(d, kUiShotModeFull, kUiShotOptTextureLod, s.textureLod);
    GrDeviceSetOption(d, kUiShotModeWindowed, kUiShotOptTextureLod, s.textureLod);
  }
  // Comes after both map settings are back, as in UiScreenshotPrepare, so the terrain is set up
  // from the restored values.
  MapApplyTerrainPrefs();
  // Clears busy too, which lets the next UiScreenshotPrepare through.
  s = {};
}

bool UiScreenshotPath(uint32_t size, wchar* path) {
  wchar user[OS_MAX_PATH] = {};
  InGetUserDir(user, OS_MAX_PATH);
  wchar folder[OS_MAX_PATH];
  if (!user[0] || !PathJoin(folder, user, u"Screens", OS_MAX_PATH)) return false;
  if (OsPathCreateDirs(folder, OS_DIRS_ALL_LEVELS) != 0) return false;
  wchar pattern[OS_MAX_PATH];
  // The extension is left open, so a BMP holds its number just as a JPEG does. Names that match
  // but carry no digits are dropped by UiShotNumberOf.
  if (!PathJoin(pattern, folder, u"xq???.???", OS_MAX_PATH)) return false;
  Array<OsFoundFile> found;
  PathFindFiles(found, pattern, PATH_FIND_FILES);
  std::bitset<kUiShotLast + 1> taken;
  int32_t largest = 0;
  for (const OsFoundFile& f : found) {
    const int32_t n = UiShotNumberOf(f.path);
    if (n < 0) continue;
    largest = std::max(largest, n);
    // Three digits give at most 999, which is the last bit of the set. "xq000" is recorded as 0
    // but never handed out, because numbering starts at 1.
    taken.set(size_t(n));
  }
  // Counting goes on from the largest number, not from the first gap: with 1, 2 and 7 present the
  // next is 8. Only when 999 is taken does the loop look for the lowest gap, with 0 meaning none
  // found yet.
  uint32_t next = uint32_t(largest) + 1;
  if (next > kUiShotLast) {
    next = 0;
    for (uint32_t n = 1; n <= kUiShotLast && !next; ++n)
      if (!taken.test(n)) next = n;
    if (!next) return false;
  }
  wchar name[16];
  StrPrintfW(name, 16, u"xq%03u.jpg", next);
  return PathJoin(path, folder, name, int(size));
}

bool UiScreenshotSave(uint32_t size, wchar* path) {
  const HGrDevice d = FrGetDevice();
  if (!d) return false;
  const ImgSize extent = {GrDeviceGetOption(d, kUiShotOptWidth), GrDeviceGetOption(d, kUiShotOptHeight)};
  // A picture with no width or height is refused before memory is asked for.
  if (!extent.width || !extent.height) return false;
  ImgLevelTable argb = ImgMemAlloc(PIXEL_ARGB8888, extent, 1, nullptr);
  EDASSERTMSG(argb, "UiScreenshotSave: no memory for the picture");
  const uint32_t captureSize[2] = {extent.width, extent.height};
  bool saved = false;
  if (GrDeviceCapture(d, PIXEL_ARGB8888, captureSize, argb[0])) {
    if (!ParamGetFlag(PARAM_BMP)) {
      // The captured pixels are passed under the format without alpha, so their top byte is not
      // treated as transparency.
      saved = GrImageSaveFile(path, const_cast<const void* const*>(argb), nullptr, PIXEL_XRGB8888, extent, 1);
      // A write that stopped midway leaves no broken picture behind: the
      // name was free before.
      uint32_t error = 0;
      if (!saved) FileDelete(path, &error);
    }
    if (!saved) {
      // BMP with the same number: the extension's three letters replaced.
      const size_t length = StrLenW(path);
      // The replacement is made in the caller's buffer, so the chat line in UiScreenshotTake names
      // the file really written. It needs a dot followed by exactly three characters: "xq042.jpg"
      // becomes "xq042.bmp".
      if (length >= 4 && path[length - 4] == u'.' && length + 1 <= size) {
        path[length - 3] = u'b', path[length - 2] = u'm', path[length - 1] = u'p';
        ImgLevelTable rgb = ImgMemAlloc(PIXEL_RGB888, extent, 1, nullptr);
        EDASSERTMSG(rgb, "UiScreenshotSave: no memory for the picture");
        const auto* from = static_cast<const uint32_t*>(argb[0]);
        auto* to = static_cast<uint8_t*>(rgb[0]);
        const size_t pixels = size_t(extent.width) * extent.height;
        for (size_t i = 0; i < pixels; ++i) {
          // Packs four bytes per pixel into three, lowest byte first and alpha dropped: 0xFF112233
          // is stored as 33, 22, 11, which is blue, green, red.
          to[i * 3 + 0] = uint8_t(from[i]);
          to[i * 3 + 1] = uint8_t(from[i] >> 8);
          to[i * 3 + 2] = uint8_t(from[i] >> 16);
        }
        saved = GrImageSaveFile(path, const_cast<const void* const*>(rgb), nullptr, PIXEL_RGB888, extent, 1);
        MemFree(rgb);
      }
    }
  }
  MemFree(argb);
  return saved;
}
