// The start and stop of the user interface: the game window and its device,
// the adapter check, the frame framework, languages, fonts, text styles, key
// map and forms, and the start settings applied.
#include "Ui/UiStartApi.h"

#include "Archive/DnApi.h"
#include "Archive/DnArchiveApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ConstTxtEmbApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Environment/PostProcApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/CpsApi.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsInputApi.h"
#include "Platform/Os/OsLocaleApi.h"
#include "Platform/Os/OsWindowApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/AlertApi.h"
#include "Ui/UiArtApi.h"
#include "Ui/UiIconApi.h"
#include "Ui/UiNeighbourApi.h"

#include <algorithm>
#include <array>
#include <vector>

namespace {

// Embedded texts and URL pages of the start's alerts.
constexpr uint32_t kUiStartTextArchive = 10;
constexpr uint32_t kUiStartTextContinue = 56;
constexpr uint32_t kUiStartTextAdapter = 57;
constexpr uint32_t kUiStartTextDriver = 58;
constexpr uint32_t kUiStartTextNo3d = 59;
constexpr uint32_t kUiStartUrlNo3d = 1;
constexpr uint32_t kUiStartUrlAdapter = 2;
constexpr uint32_t kUiStartUrlDriver = 6;

// Device modes and options.
constexpr uint32_t kUiModeFull = 0;
constexpr uint32_t kUiModeWindowed = 2;
enum : uint32_t {
  kUiOptDepth = 0,
  kUiOptGamma = 4,
  kUiOptMultiSample = 5,
  kUiOptPosX = 6,
  kUiOptPosY = 7,
  kUiOptRefresh = 8,
  kUiOptShaders = 9,
  kUiOptWidth = 10,
  kUiOptHeight = 11,
  kUiOptTexFilter = 12,
  kUiOptTextureLod = 13,
  kUiOptVsync = 15,
  kUiOptWindowKind = 16,
  kUiOptDeviceId = 17,
  kUiOptVendorId = 18,
  kUiOptFeatures = 19,
  kUiOptDisplayRefresh = 22,
};
constexpr uint32_t kUiNoShaderFeatures = 0xC08000;
constexpr uint32_t kUiFeaturePresentNoWait = 0x1000000;
constexpr uint32_t kUiStartDepth = 24;
constexpr uint32_t kUiKeyMapEntries = 117;
constexpr uint32_t kUiFontNames = 13;
constexpr uint32_t kUiStringsPerFile = 1024;
constexpr uint32_t kUiStringFileFlags = 16;
constexpr uint32_t kUiLangFallbackLast = 10;
constexpr uint32_t kUiStartPathChars = 260;

// Frame rates.
constexpr uint32_t kUiFpsMax = 400;
constexpr uint32_t kUiFpsMin = 15;
constexpr uint32_t kUiFpsDefaultRefresh = 60;

// What the start did, so that the stop undoes that and no more.
struct UiStartState {
  // A copy of what UiStart was given. UiGetClientSettings hands out its address, and
  // UiApplyClientSettings reads from it.
  ExeClientSettings settings;
  // Each flag is set right after its step in UiStart has run, so a stop after a partial start
  // skips the steps never reached.
  bool driverErrorHandler;
  bool framework;
  bool soundWindow;
  bool postProcess;
  bool impostors;
  bool imageSheet;
};
UiStartState s_uiStart = {};

const char* UiStartText(uint32_t row) {
  return ConstGetEmbeddedText(row, OsGetUserLanguage(), OsGetAnsiCodePage());
}

// One (width, height, depth) of the adapter with its refresh rates in order.
struct UiDisplayMode {
  uint32_t width, height, depth;
  // Kept in ascending order by UiEnumerateModes, because UiCreateWindow searches it with a binary
  // search.
  std::vector<uint32_t> rates;
};

// Gathers the flat list of the adapter's modes into one entry for each size and depth.
// 1920x1080x24 reported at 60, 144 and 75 becomes a single entry with the rates 60, 75, 144.
// Counting up stops at the first index the device layer refuses, so an adapter that reports
// nothing gives an empty list.
std::vector<UiDisplayMode> UiEnumerateModes() {
  std::vector<UiDisplayMode> modes;
  const uint32_t kind = GrDeviceGetBackEndKind();
  uint32_t w = 0, h = 0, depth = 0, rate = 0;
  for (uint32_t i = 0; GrDeviceEnumerate(kind, 0, i, &w, &h, &depth, &rate); ++i) {
    auto it = std::find_if(modes.begin(), modes.end(), [&](const UiDisplayMode& m) {
      return m.width == w && m.height == h && m.depth == depth;
    });
    if (it == modes.end()) it = modes.insert(modes.end(), UiDisplayMode{w, h, depth, {}});
    // Inserting at the upper bound keeps the rates sorted at every step; a rate reported twice is
    // simply stored twice.
    it->rates.insert(std::upper_bound(it->rates.begin(), it->rates.end(), rate), rate);
  }
  return modes;
}

// A stored value outside what the map takes is brought into range (the map
// would keep its old value), with a line.
int32_t UiMapSettingInRange(uint32_t setting, int32_t value, int32_t last) {
  // For example, a terrain quality of 7 with a last value of 4 gives 4, and a negative value gives
  // 0.
  const int32_t in = std::clamp(value, 0, last);
  if (in != value) LogMsg(2, "UiApplyClientSettings: map setting %u of %d taken as %d", setting, value, in);
  return in;
}

bool UiAdapterMatches(uint32_t device, const std::array<uint32_t, 2>* ranges, size_t count) {
  // Both ends of a range belong to it, so a single device is written as a range with equal ends:
  // 0x002A falls within 0x0028 to 0x002D, and 0x0020 to 0x0020 matches that one device.
  for (size_t i = 0; i < count; ++i)
    if (device >= ranges[i][0] && device <= ranges[i][1]) return true;
  return false;
}

// Whether the adapter is one the game always warns about, or a listed one
// below its requirements.
bool UiAdapterAlwaysWarned(uint32_t vendor, uint32_t device) {
  static constexpr std::array<uint32_t, 2> kNvidia[] = {{0x0020, 0x0020}, {0x0028, 0x002D}, {0x002E, 0x002F}, {0x00A0, 0x00A0}};
  static constexpr std::array<uint32_t, 2> kS3[] = {{0x8A26, 0x8A26}, {0x8D04, 0x8D04}};
  // The vendor is checked first because device numbers mean something only within one vendor.
  if (vendor == 0x10DE) return UiAdapterMatches(device, kNvidia, std::size(kNvidia));
  if (vendor == 0x5333) return UiAdapterMatches(device, kS3, std::size(kS3));
  return false;
}
// For the three vendors in the switch only a listed device counts as below: vendor 0x1002 with
// device 0x5159 gives true, with 0x5158 false. For other vendors the answer is true whatever the
// device.
bool UiAdapterBelowRequirements(uint32_t vendor, uint32_t device) {
  static constexpr std::array<uint32_t, 2> kAti[] = {{0x4337, 0x4337}, {0x4C59, 0x4C5A}, {0x4C57, 0x4C57},
                                                     {0x5159, 0x515A}, {0x5144, 0x5144}, {0x5157, 0x5157}};
  static constexpr std::array<uint32_t, 2> kIntel[] = {{0x7800, 0x7800}, {0x7120, 0x712A}, {0x1132, 0x1132},
                                                       {0x2562, 0x2562}, {0x3582, 0x3582}, {0x2572, 0x2572}};
  static constexpr std::array<uint32_t, 2> kNvidia[] = {{0x0100, 0x010F}, {0x0110, 0x011F}, {0x0150, 0x015F}};
  switch (vendor) {
    case 0x1002: return UiAdapterMatches(device, kAti, std::size(kAti));
    case 0x8086: return UiAdapterMatches(device, kIntel, std::size(kIntel));
    case 0x10DE: return UiAdapterMatches(device, kNvidia, std::size(kNvidia));
    default: return true;  // an adapter of another maker is not known to work
  }
}

// The first of `first`, then 0 to 10, that the rules allow; false when none.
bool UiStartChooseLanguage(uint32_t first, uint32_t index) {
  // The wanted language is a stored preference, so it is checked against the count before it is
  // tried. If 4 is wanted and refused, the order is 4, then 0, 1, 2 and so on up to 10, ending at
  // the first one accepted.
  if (first < UI_LANG_COUNT && UiLangTrySet(first, index)) return true;
  for (uint32_t language = 0; language <= kUiLangFallbackLast; ++language)
    if (UiLangTrySet(language, index)) return true;
  return false;
}

// Shared end of the failing paths in UiStart. It only closes the event context; the caller still
// shows its own alert, closes the device and returns false.
void UiStartFail() {
  EvtContextClose();
}

}  // namespace

// ---- The window and the adapter -------------------------------------------------------------

bool UiCreateWindow(HGrDevice* device, uint32_t safeStart) {
  // The handle is written to the caller before any mode is tried, so it may be set even when the
  // result is false. UiStart therefore closes it on failure too, and allows for null there.
  EDASSERTMSG(device, "UiCreateWindow: no device out");
  *device = GrDeviceCreate(0, 0, nullptr);
  HGrDevice d = *device;
  if (!d) return false;
  const std::vector<UiDisplayMode> modes = UiEnumerateModes();

  uint32_t width = PrGetValue(PR_VALUE_SCREEN_SIZE_X), height = PrGetValue(PR_VALUE_SCREEN_SIZE_Y);
  uint32_t refresh = PrGetValue(PR_VALUE_REFRESH);
  // The stored full-screen size counts only if the adapter lists it at 24 bits. Otherwise, or with
  // a safe start, 800x600 is used and the refresh is left to the device.
  const auto mode = std::find_if(modes.begin(), modes.end(), [&](const UiDisplayMode& m) {
    return m.width == width && m.height == height && m.depth == kUiStartDepth;
  });
  if (mode == modes.end() || safeStart) {
    width = 800, height = 600, refresh = 0;
  } else if (!std::binary_search(mode->rates.begin(), mode->rates.end(), refresh)) {
    refresh = 0;
  }

  // The options of both modes are written before the first commit, so if full screen is refused
  // the windowed attempt below needs only its window kind.
  GrDeviceSetOption(d, kUiModeWindowed, kUiOptPosX, PrGetValue(PR_VALUE_WINDOW_POS_X));
  GrDeviceSetOption(d, kUiModeWindowed, kUiOptPosY, PrGetValue(PR_VALUE_WINDOW_POS_Y));
  GrDeviceSetOption(d, kUiModeWindowed, kUiOptWidth, PrGetValue(PR_VALUE_WINDOW_SIZE_X));
  GrDeviceSetOption(d, kUiModeWindowed, kUiOptHeight, PrGetValue(PR_VALUE_WINDOW_SIZE_Y));
  GrDeviceSetOption(d, kUiModeFull, kUiOptWidth, width);
  GrDeviceSetOption(d, kUiModeFull, kUiOptHeight, height);
  GrDeviceSetOption(d, kUiModeFull, kUiOptRefresh, refresh);
  GrDeviceSetOption(d, kUiModeFull, kUiOptDepth, kUiStartDepth);
  for (uint32_t m : {kUiModeFull, kUiModeWindowed}) {
    GrDeviceSetOption(d, m, kUiOptGamma, PrGetValue(PR_VALUE_FULLSCREEN_GAMMA));
    GrDeviceSetOption(d, m, kUiOptVsync, PrGetBool(PR_BOOL_VERTICAL_SYNC));
    GrDeviceSetOption(d, m, kUiOptMultiSample, uint32_t(PrGetOption(PR_OPTION_MULTI_SAMPLE)));
    GrDeviceSetOption(d, m, kUiOptShaders, uint32_t(PrGetOption(PR_OPTION_SHADER_QUALITY)));
    GrDeviceSetOption(d, m, kUiOptTexFilter, PrGetValue(PR_VALUE_TEX_FILTER_MODE));
  }
  GrDeviceSetTitle(d, kUiWindowTitle);

  // PARAM_MCE asks for full screen even when the windowed preference or switch is set. Without it,
  // either of those two goes straight to the window.
  const bool fullFirst =
      ParamGetFlag(PARAM_MCE) || (!PrGetBool(PR_BOOL_WINDOWED) && !ParamGetFlag(PARAM_WINDOWED));
  if (fullFirst) {
    GrDeviceSetMode(d, kUiModeFull);
    if (GrDeviceCommitOptions(d)) return true;
  }
  // The on/off preference is turned into the borderless value 2 and cleared, so the value alone
  // decides from then on. This has to come before the window kind is read from that value below.
  if (PrGetBool(PR_BOOL_WINDOWED_FULLSCREEN)) {
    PrSetValue(PR_VALUE_SCREEN_BORDERLESS, 2);
    PrSetBool(PR_BOOL_WINDOWED_FULLSCREEN, 0);
  }
  GrDeviceSetOption(d, kUiModeWindowed, kUiOptWindowKind, PrGetValue(PR_VALUE_SCREEN_BORDERLESS));
  GrDeviceSetMode(d, kUiModeWindowed);
  if (GrDeviceCommitOptions(d)) return true;

  // The safe modes, full screen without multisampling at the device's refresh.
  static constexpr uint32_t kFallbacks[][3] = {{1024, 768, 32}, {1024, 768, 16}, {800, 600, 32}, {800, 600, 16}, {640, 480, 16}};
  // Multisampling is dropped in both modes, not just the one tried next, so it does not come back
  // with a switch to the window.
  GrDeviceSetOption(d, kUiModeFull, kUiOptMultiSample, 0);
  GrDeviceSetOption(d, kUiModeWindowed, kUiOptMultiSample, 0);
  GrDeviceSetMode(d, kUiModeFull);
  GrDeviceSetOption(d, kUiModeFull, kUiOptRefresh, 0);
  // Sizes go down from 1024x768 to 640x480, with 32 bits tried before 16 where both are listed,
  // and the first one the device commits is kept. The preferences are not written here, so the
  // next start tries the user's own mode again.
  for (const auto& f : kFallbacks) {
    GrDeviceSetOption(d, kUiModeFull, kUiOptWidth, f[0]);
    GrDeviceSetOption(d, kUiModeFull, kUiOptHeight, f[1]);
    GrDeviceSetOption(d, kUiModeFull, kUiOptDepth, f[2]);
    if (GrDeviceCommitOptions(d)) return true;
  }
  return false;
}

// Decides whether the start may go on with this adapter. One on the always-warned list leads to
// the question at every start; another one is looked at only when its device number differs from
// the one remembered. False means the user declined or the device could not be committed again
// afterwards.
bool UiCheckDisplayAdapter(HGrDevice device) {
  const uint32_t vendor = GrDeviceGetOption(device, kUiOptVendorId);
  const uint32_t id = GrDeviceGetOption(device, kUiOptDeviceId);
  if (!UiAdapterAlwaysWarned(vendor, id)) {
    if (id == PrGetValue(PR_VALUE_LAST_DEVICE)) return true;
    // Remembered before the requirements are checked, so the question for such an adapter comes
    // once and not again until the device number changes.
    PrSetValue(PR_VALUE_LAST_DEVICE, id);
    if (!UiAdapterBelowRequirements(vendor, id)) return true;
  }
  const HWin window = HWin(GrDeviceGetWindow(device));
  // Minimised first, so that a full-screen game window does not cover the question. It is restored
  // only if the user chooses to continue.
  OsMinimizeWindow(window);
  if (!AlertAsk(UiStartText(kUiStartTextAdapter), UiStartText(kUiStartTextContinue), kUiStartUrlAdapter)) return false;
  OsRestoreWindow(window);
  // The options are committed once more after the window has been minimised and restored; if that
  // fails, UiStart ends as it does after a refusal.
  return GrDeviceCommitOptions(device) != 0;
}

// Called for the device error event between UiStart and UiStop. It tells the user and closes the
// event context rather than trying to recover the device.
void UiOnDriverError(const EvtDispatchInfo*, const void*) {
  AlertShow(UiStartText(kUiStartTextDriver), kUiStartUrlDriver);
  LogMsg(2, "Driver internal error encountered.");
  EvtContextClose();
}

// ---- Texts, fonts, keys -------------------------------------------------------------------

void UiTextFileRequest(uint32_t fileId) { DnRequestFiles(1, &fileId, kUiStringFileFlags); }

void UiLoadLanguageFiles() {
  // Set ahead of the loads below, so the callback is in place if a text file has to be requested.
  TextSetCacheCallback(UiTextFileRequest, kUiStringsPerFile);
  for (uint32_t language : kUiLangFileOrder)
    TextLoadLanguageFiles(language, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(language));
}

void UiInitKeyMap() { FrSetKeyMap(kUiKeyMapEntries, ConstGetDefaultKeyMap()); }

void UiRegisterFonts() {
  uint32_t rangeCount = 0;
  const ConstUnicodeRange* unicode = ConstGetUnicodeRanges(&rangeCount);
  // The loop below reads exactly kUiFontNames ranges, so a shorter table would be read past its
  // end. Further ranges in a longer table are ignored.
  EDASSERTMSG(rangeCount >= kUiFontNames, "UiRegisterFonts: too few character ranges");
  FrFontRange ranges[kUiFontNames];
  for (uint32_t i = 0; i < kUiFontNames; ++i) ranges[i] = {unicode[i].first, unicode[i].last};
  for (uint32_t font = 0; font < CONST_FONT_COUNT; ++font) {
    const ConstFontRec* f = ConstGetFont(font);
    const int32_t desc[2] = {int32_t(f->sizes[0]), int32_t(f->sizes[1])};
    // Files and ranges are passed as parallel arrays of kUiFontNames entries, and the same ranges
    // are used for every font.
    FrFontRegister(f->head[0], f->head[1], f->head[2], f->head[3], desc, kUiFontNames, f->files, ranges);
  }
}

void UiDefineTextStyles() {
  for (uint32_t i = 0; i < CONST_TEXT_STYLE_COUNT; ++i) {
    const ConstTextStyleRec* s = ConstGetTextStyle(i);
    // Bytes in memory order: blue, green, red, then an opaque alpha.
    const uint8_t colour[4] = {uint8_t(s->blue), uint8_t(s->green), uint8_t(s->red), 255};
    wchar name[64] = {};
    if (s->name) StrUtf8ToUtf16(name, s->name, std::size(name));
    // A style without a name, or with an empty one, is defined with null in place of the name.
    FrDefineTextStyle(s->index, s->fontClass, s->flags, colour, name[0] ? name : nullptr);
  }
}

void UiInitTextImageSheet() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(UI_ART_INLINE_IMAGE_SHEET, name);
  CtlTextMlSetImageSheet(name, {16, 16}, {0, 0}, {16, 16}, {0, 3.0f});
}

void UiApplyClientSettings() {
  // Reads the shared copy, so UiStart must have stored the settings first. Changes made through
  // UiGetClientSettings take effect here when this is called again.
  const ExeClientSettings& s = s_uiStart.settings;
  MapSetSetting(1, UiMapSettingInRange(1, int32_t(s.reflections), 3));
  MapSetSetting(2, UiMapSettingInRange(2, int32_t(s.terrainQuality), 4));
  MapSetSetting(3, s.noLod != 0);
  // Comes after the map settings above, so that the terrain is set up from the new values.
  MapApplyTerrainPrefs();
  GmApiSetCameraFov(float(PrGetValue(PR_VALUE_CAMERA_FOV)));
  // The preference is stored in hundredths: 150 becomes a rate of 1.5.
  GmApiSetCameraRate(float(PrGetValue(PR_VALUE_CAMERA_ROTATION_SPEED)) * 0.01f);
  UiAgentsSetShadowMode(0, s.shadowQuality);
  // Volumes are stored as percentages and handed over as fractions, so 80 becomes 0.8. The master
  // volume is set apart from the five categories, numbered 0 to 4.
  SndSetMasterVolume(float(s.volMaster) * 0.01f);
  SndSetCategoryVolume(0, float(s.volBackground) * 0.01f);
  SndSetCategoryVolume(1, float(s.volEffect) * 0.01f);
  SndSetCategoryVolume(2, float(s.volUi) * 0.01f);
  SndSetCategoryVolume(3, float(s.volMusic) * 0.01f);
  SndSetCategoryVolume(4, float(s.volDialog) * 0.01f);
  SndSetQuality(s.soundQuality);
  // Each switch by the meaning the sound options page stores it under.
  SndSetUseHardware(s.soundHardware3d);
  SndSetUseEax(s.soundEax);
  SndSetPrefFlag(s.soundGlobalFocus);
  SndSetDeviceOption(s.soundOptimizeStereo);
  if (GrDeviceExists()) {
    // No handle is passed, so this relies on the device UiStart made current. Both modes get the
    // same texture detail, which keeps it unchanged when switching between window and full screen.
    GrDeviceSetOption(nullptr, kUiModeWindowed, kUiOptTextureLod, uint32_t(s.textureLod));
    GrDeviceSetOption(nullptr, kUiModeFull, kUiOptTextureLod, uint32_t(s.textureLod));
  }
}

// ---- Start and stop -----------------------------------------------------------------------

bool UiStart(const ExeClientSettings* settings) {
  EDASSERTMSG(settings, "UiStart: no settings");
  if (!CpsDataIsLoaded()) {
    // The catalogue was missing or corrupt (and deleted): the next start
    // fetches it again.
    wchar path[kUiStartPathChars] = {};
    DnArchiveGetPath(path, kUiStartPathChars);
    char message[1024];
    StrPrintfA(message, sizeof message, UiStartText(kUiStartTextArchive), path);
    AlertShow(message, kUiStartUrlNo3d);
    UiStartFail();
    return false;
  }
  UiContextsCreate();
  // Copied before the window is made, since the safe start choice is read from the copy. The
  // caller's object is not needed after this.
  s_uiStart.settings = *settings;

  HGrDevice device = nullptr;
  if (!UiCreateWindow(&device, s_uiStart.settings.safeStart)) {
    AlertShow(UiStartText(kUiStartTextNo3d), kUiStartUrlNo3d);
    // The handle is null if no device could be created at all, and set if the device was created
    // but no mode could be committed.
    HandleCloseSafe(device);
    UiStartFail();
    return false;
  }
  if (!UiCheckDisplayAdapter(device)) {
    HandleClose(device);
    UiStartFail();
    return false;
  }
  // Registered only once the adapter has been accepted, so the failing returns above have no
  // handler to take back.
  EvtRegister(UI_EVT_DEVICE_ERROR, UiOnDriverError, 0);
  s_uiStart.driverErrorHandler = true;
  // Must come before the calls further down that pass no device, such as those in
  // UiApplyClientSettings.
  GrDeviceSetCurrent(device);
  // Features are switched off before the framework is started on the device.
  if (ParamGetFlag(PARAM_NOSHADERS)) GrDeviceDisableFeatures(device, kUiNoShaderFeatures);
  FrStartup(device);
  s_uiStart.framework = true;

  if (!UiStartChooseLanguage(PrGetValue(PR_VALUE_LANGUAGE), UI_LANG_TEXT)) {
    // Nothing passes (territory 5 or 6 at login asks for a language never
    // usable for text): the text system still needs one.
    LogMsg(1, "UiStart: no text language is allowed; language 0 is used");
    UiLangSetChosen(0, UI_LANG_TEXT);
  }
  // With the match switch on, the separate audio preference is not read: text 2 and audio 0 give 2
  // as the first language to try.
  const uint32_t audio =
      PrGetBool(PR_BOOL_LANGUAGE_AUDIO_MATCH_TEXT) ? PrGetValue(PR_VALUE_LANGUAGE) : PrGetValue(PR_VALUE_LANGUAGE_AUDIO);
  // Unlike the text language, none is forced when all are refused; the start goes on with a log
  // line.
  if (!UiStartChooseLanguage(audio, UI_LANG_AUDIO)) LogMsg(1, "UiStart: no audio language is allowed");
  UiLoadLanguageFiles();

  FrSetUiScale(PrGetOption(PR_OPTION_UI_SCALE));
  SndSetWindow(GrDeviceGetWindow(device));
  s_uiStart.soundWindow = true;
  HandleClose(device);  // the framework and the current device keep it

  if (ParamGetFlag(PARAM_NOUI)) {
    FrShowTransparentFrames(0);
    UiAgentsHideAll();
  }
  // From here on the steps use the current device and the framework, not the local handle closed
  // above.
  UiInitKeyMap();
  if (s_uiStart.settings.postProcess) {
    PostProcInit();
    s_uiStart.postProcess = true;
  }
  UiApplyClientSettings();
  // Runs whatever the settings say, unlike the post-processing above, but still has its own flag
  // because an earlier return may have skipped it.
  ImpostorInit();
  s_uiStart.impostors = true;
  ModelEffectsLoad(UI_MODEL_EFFECTS_FILE, nullptr);
  UiRegisterFonts();
  UiDefineTextStyles();
  UiInitTextImageSheet();
  s_uiStart.imageSheet = true;
  wchar form[FILE_NAME_CHARS];
  FileIdToName(UI_ART_FORM_FILE, form);
  FrLoadFormFile(form);
  return true;
}

void UiCreateRoot() {
  // Separate from UiStart and called after it: creating the frame needs the framework running, and
  // the form applied next is looked up by name after UiStart has loaded the form file.
  FrCreate(FrGetRoot(), 0, 0, UiRootProc, 0, u"Root");
  FrApplyForm(FrGetRoot(), u"SCREEN");
}

// Undoes what UiStart recorded. The releasing of icons and the destroying of the contexts have no
// flag and run at every call.
void UiStop() {
  UiStartState& s = s_uiStart;
  // Takes the sheet away by passing null in place of its name, with the same measures as
  // UiInitTextImageSheet. This happens while the framework is still running.
  if (s.imageSheet) CtlTextMlSetImageSheet(nullptr, {16, 16}, {0, 0}, {16, 16}, {0, 3.0f});
  if (s.driverErrorHandler) EvtUnregister(UI_EVT_DEVICE_ERROR, UiOnDriverError);
  if (s.soundWindow) SndSetWindow(nullptr);
  if (s.postProcess) PostProcShutdown();
  if (s.impostors) ImpostorShutdown();
  UiIconReleaseAll();
  if (s.framework) FrShutdown();
  // The contexts were created before the window and the framework, so they go after both the event
  // handler and the framework.
  UiContextsDestroy();
  // The password is wiped explicitly before the state as a whole is reset below.
  MemWipe(s.settings.password, sizeof s.settings.password);
  // Clearing the flags means a further stop does not shut the same parts down twice.
  s = {};
}

// Points at static storage, so it is never null. Before UiStart and after UiStop the settings
// behind it are all zero.
ExeClientSettings* UiGetClientSettings() { return &s_uiStart.settings; }

void UiSetFrameRateLimit(uint32_t request) {
  // A request of 0 means no wish of the caller's and starts from the maximum of 400.
  uint32_t limit = request ? request : kUiFpsMax;
  const bool device = GrDeviceExists() != 0;
  uint32_t refresh = device ? GrDeviceGetOption(nullptr, kUiOptDisplayRefresh) : 0;
  // Without a device, or when it reports 0, a refresh of 60 is assumed, so the comparisons below
  // have a usable number.
  if (!refresh) refresh = kUiFpsDefaultRefresh;
  bool capped = false;
  // A rate given as a parameter replaces the preference altogether but can only lower the request:
  // 200 requested with 120 given makes 120, while 60 requested stays 60.
  if (const uint32_t fps = ParamGetNumber(PARAM_FPS)) {
    limit = std::min(limit, fps);
  } else {
    const int32_t preference = PrGetOption(PR_OPTION_FPS_LIMIT);
    // Preference 1 caps at 30, 2 at 60 and 3 at the display's refresh; other values set no cap. A
    // request already below the cap is kept.
    const uint32_t cap = preference == 1 ? 30 : preference == 2 ? 60 : preference == 3 ? refresh : 0;
    if (cap && limit > cap) {
      limit = cap;
      capped = preference != 3;  // the fixed caps stand as they are
    }
  }
  // Brings the rate into 15 to 400, so a parameter of 5 becomes 15 and a request of 1000 becomes
  // 400. A limit taken from the display's refresh passes through here too.
  if (!capped) {
    if (limit == 0 || limit > kUiFpsMax) limit = kUiFpsMax;
    if (limit < kUiFpsMin) limit = kUiFpsMin;
  }
  if (device && GrDeviceGetOption(nullptr, kUiOptVsync)) {
    // A present that waits for the refresh paces the frames at or above it;
    // one that returns at once leaves that to the loop, at no more than the
    // refresh, as synchronisation would.
    if (GrDeviceGetOption(nullptr, kUiOptFeatures) & kUiFeaturePresentNoWait) limit = std::min(limit, refresh);
    else if (limit >= refresh) limit = 0;
  }
  EvtSetFrameRate(limit);
}

void UiStartTestReset() {
  // Forgets the recorded steps without undoing them, so nothing is shut down or unregistered here.
  s_uiStart = {};
  UiLangTestReset();
}

// The start-up driver's entries into the user interface.
const bool s_uiStartDriverEntries = [] {
  // Runs while the program's static objects are initialised, so the entries are filled in without
  // a call from elsewhere. The constant exists only to give this code an initialiser to run in.
  ExeDriverServices* svc = ExeDriverGetServices();
  // The driver's entry returns a number, so the result is turned into 1 or 0.
  svc->uiStart = [](const ExeClientSettings* settings) { return UiStart(settings) ? 1 : 0; };
  svc->uiCreateRoot = UiCreateRoot;
  svc->uiStop = UiStop;
  svc->uiSetFrameRateLimit = UiSetFrameRateLimit;
  return true;
}();
