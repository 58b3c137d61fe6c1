// The map-loading frame: a full-screen picture of the destination (the map
// itself when it is loaded already, else the destination's art), its name, a
// progress bar with the download status and, once known, the game server's
// address. The shell creates it when a map connection starts and sends it
// message 70 when the game view takes over.
#include "Archive/DnApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/View/LdApi.h"
#include "Net/Connection/GcAccountApi.h"
#include "Platform/Os/OsTimeApi.h"
#include "Ui/Controls/UiCtlProgressApi.h"
#include "Ui/UiArtDrawApi.h"
#include "Ui/UiNeighbourApi.h"

#include <algorithm>

namespace {

// Runs the loading frame from one record, s_ld, filled at attach and reset at detach.
// LdFrameOwnProc routes the messages: attach builds the picture and children and starts download
// tracking, ticks copy the tracker's status to the bar and texts, a size change places them, and
// message 70 starts the fade. The picture is captured from the loaded map or taken from an art
// file, which is also the fallback when a capture fails. Downloads and the server address are read
// through s_ldOps, which a test can replace.
constexpr uint32_t kLdFrameMsgClose = 70;
constexpr uint32_t kLdFrameLimitOption = 3, kLdFrameLimit = 60;
constexpr uint32_t kLdFrameFeatureOption = 19, kLdFrameCanCapture = 0x80000;
constexpr uint32_t kLdFrameUpdateMs = 100;
constexpr uint32_t kLdFrameBandFile = 205453;
constexpr float kLdFrameBandHeight = 0.13020833f;  // 100 of 768
constexpr uint32_t kLdFrameCaptureMax = 1024;
// Text ids of the status: 680 connecting, 681 and 682 downloading (below and
// from 1000 KB), 683 to 685 the later phases, 686 the files left.
constexpr uint32_t kLdTextConnecting = 680, kLdTextKb = 681, kLdTextMb = 682, kLdTextPhase3 = 683,
                   kLdTextFilesLeft = 686;

// The defaults are the state without a frame; LdFrameDestroy assigns them again. count is 1 while
// a frame lives, and phaseLogged limits the unknown-phase log line to one per frame.
struct LdFrameState {
  FrId frame = 0;
  uint32_t flags = 0;
  uint32_t missionId = 0;
  uint32_t lastCounter = 0;
  uint32_t lastUpdateMs = 0;
  uint32_t savedFrameLimit = 0;
  uint32_t count = 0;
  uint32_t artFile = 0;
  ImgSize picture{0, 0};
  bool phaseLogged = false;
};
LdFrameState s_ld;

// ---- Outside reads ----------------------------------------------------------------------------

void LdRealServerAddress(SockAddr* out) { MsCliGetServerAddress(out); }
uint32_t LdRealLatency(uint32_t* latest, uint32_t* mean) { return GcLatencyQuery(latest, mean); }
uint32_t LdRealFrameRate() { return GrPerfGetCounter(4, 3); }

// Filled by position, so the entries must keep the member order of LdOutsideOps. The lambdas
// capture nothing and therefore convert to plain function pointers.
const LdOutsideOps kLdRealOps = {
    [](int hold, int exclusive) { DnTrackStart(hold, exclusive); },
    [] { DnTrackStop(); },
    [](uint32_t* counter, uint32_t* progress, uint32_t* phase, uint32_t* bytes, uint32_t* rate, int32_t* left) {
      DnTrackGetStatus(counter, progress, phase, bytes, rate, left);
    },
    DnPollDownloads,
    [] { return DnIsDownloading(); },
    DnFlushRequests,
    [] { DnCancelPending(); },
    LdRealServerAddress,
    LdRealLatency,
    MsCliGetServerTime,
    TimeGetFileTime,
    OsTimeFormatFlags,
    LdRealFrameRate,
};
const LdOutsideOps* s_ldOps = &kLdRealOps;

// ---- Pieces -----------------------------------------------------------------------------------

HGrDevice LdDevice() { return FrGetDevice(); }

// 876 is the last id accepted. Callers must cope with null: LdFrameShowArt then uses art kind 0,
// and LdFrameBuildChildren makes a title without text.
const ConstMissionRec* LdMission(uint32_t missionId) {
  // The id is the server's; ids beyond the table have no record.
  if (missionId > 876) {
    LogMsg(2, "LdFrame: mission %u has no record; its art and name are left out", missionId);
    return nullptr;
  }
  return ConstGetMission(missionId);
}

FrId LdText(FrId frame, uint32_t style, int32_t childId, int32_t layer, const wchar* text, const wchar* name) {
  const FrId child = FrCreate(frame, style, childId, CtlTextProc, reinterpret_cast<uintptr_t>(text), name);
  FrSetLayer(child, layer);
  return child;
}

// A one-stage material of the picture, checked with the device, handed to
// child 6 with the part of the texture to show and the size to show it at.
void LdFrameShowPicture(FrId art, HGrTexture texture, Vec2 offset, Vec2 extent, Vec2 size) {
  const uint32_t blend = 7, stages = 1, argument = 9, colourOp = 0, alphaOp = 0, stageFlags = 0x20612;
  HGrMaterial material = GrMaterialCreateEx(1, &blend, &stages, 1, &argument, &texture, &colourOp, &alphaOp,
                                            &stageFlags, nullptr, nullptr, 992, 0);
  EDASSERTMSG(GrDeviceValidateMaterial(LdDevice(), material), "LdFrame: the device refuses the picture's material");
  // The record takes extent before offset, the reverse of this function's parameters. Both are
  // Vec2, so a mix-up would still compile.
  CtlImgRec rec{material, extent, offset, size};
  FrSendMsg(art, 72, reinterpret_cast<uintptr_t>(&rec), 0);
  // The caller's texture handle ends here as well, so callers must neither close nor use it
  // afterwards. Both handles stay open until message 72 has been handled.
  HandleClose(texture);
  HandleClose(material);
}

// Rounds up to a power of two but stops at 1024: 600 gives 1024, 512 stays 512, 1920 gives 1024,
// and 0 gives 1.
uint32_t LdNextPowerOfTwo(uint32_t value) {
  uint32_t p = 1;
  while (p < value && p < kLdFrameCaptureMax) p <<= 1;
  return p;
}

// The map as seen from one corner of its rectangle towards the other, read
// back from the device and scaled to a texture; null when it cannot be.
HGrTexture LdFrameCaptureMap(uint32_t w, uint32_t h) {
  const HGrDevice device = LdDevice();
  // The projection is replaced, not added to. The angle 1.3089969 is 75 degrees in radians, and
  // the aspect ratio is that of the back buffer.
  GrTransIdentity(GR_STACK_PROJECTION);
  GrTransPerspective(GR_STACK_PROJECTION, 0, 1.3089969f, 48000.0f, float(w) / float(h));
  Vec2 low{}, high{};
  MapGetBounds(&low, &high);
  // Both ways out below must call AvShowAll, or the agents would stay hidden after the capture.
  AvHideAll();
  MapRender(Vec3{low.x, low.y, 0}, Vec3{high.x, high.y, 0}, Vec3{0, 0, -1}, nullptr);
  // The scene is ended before the back buffer is read, so the capture holds the finished drawing.
  GrDeviceEndScene(device);
  ImgLevelTable shot = GrImageAlloc(PIXEL_ARGB8888, {w, h}, 1, nullptr);
  const uint32_t size[2] = {w, h};
  if (!GrDeviceCapture(device, PIXEL_ARGB8888, size, shot[0])) {
    // A failed read leaves the image as it was allocated: the art shows.
    LogMsg(2, "LdFrame: the back buffer could not be read; the art shows");
    GrImageFree(shot);
    AvShowAll();
    return nullptr;
  }
  // The two sides are rounded separately, so 1280 x 720 becomes 1024 x 1024. The distortion is
  // undone on screen because LdFrameShowArt shows the texture at the original w x h.
  const ImgSize scaled{LdNextPowerOfTwo(w), LdNextPowerOfTwo(h)};
  s_ld.picture = scaled;
  ImgLevelTable image = GrImageAlloc(PIXEL_ARGB8888, scaled, 1, nullptr);
  GrImageScale(image[0], nullptr, PIXEL_ARGB8888, scaled, shot[0], nullptr, PIXEL_ARGB8888, {w, h}, 1.0f);
  HGrTexture texture = GrTextureCreate(image, PIXEL_ARGB8888, scaled, 1, GR_TEX_NO_LOD | GR_TEX_ONE_LEVEL);
  GrImageFree(shot);
  GrImageFree(image);
  AvShowAll();
  return texture;
}

void LdFrameShowArt(uint32_t renderFlag) {
  const FrId frame = s_ld.frame;
  // Child ids must stay unique, so an earlier picture goes before the new one takes id 6.
  if (const FrId old = FrGetChild(frame, LD_CHILD_ART)) FrDestroy(old);
  const FrId art = FrCreate(frame, 0x2080, LD_CHILD_ART, CtlImgProc, 0, nullptr);
  FrSetLayer(art, -1);
  FrSetTransparent(art, 0);

  const HGrDevice device = LdDevice();
  // A capture needs all three: a mission other than the excepted one, the caller's flag, and the
  // device's capture bit. If one is missing, or the capture fails further down, control goes on to
  // the art file.
  if (s_ld.missionId != kLdNoPictureMission && renderFlag &&
      (GrDeviceGetOption(device, kLdFrameFeatureOption) & kLdFrameCanCapture)) {
    const uint32_t w = GrDeviceGetOption(device, 10), h = GrDeviceGetOption(device, 11);
    // The flag comes from the server's word that the map is the one loaded.
    if (!MapExists())
      LogMsg(2, "LdFrame: a picture of the map was asked for without a map; the art shows");
    else if (!w || !h)
      LogMsg(2, "LdFrame: the back buffer is %u x %u; the art shows", w, h);
    else if (HGrTexture texture = LdFrameCaptureMap(w, h)) {
      s_ld.artFile = 0;
      return LdFrameShowPicture(art, texture, {0, 0}, {1, 1}, {float(w), float(h)});
    }
  }

  const ConstMissionRec* mission = LdMission(s_ld.missionId);
  // A mission without a record counts as kind 0, so some art is still chosen.
  s_ld.artFile = LdArtFileName(mission ? mission->words[MISSION_W_ZONE_SUBKIND] : 0);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(s_ld.artFile, name);
  HGrTexture texture = GrTextureLoad(name, GR_TEX_NO_LOD);
  // The picture child stays, without an image, and the rest of the frame is built as usual.
  if (!texture) return (void)LogMsg(2, "LdFrame: the art of mission %u did not load", s_ld.missionId);
  // The shown part is inset so that filtering does not reach past the texture's edge. Across, it
  // starts at texel 0.5 and ends at 1023, which makes the extent 1022.5 / 1024.
  const Vec2 offset{0.5f / kLdArtTextureWidth, 0.5f / kLdArtTextureHeight};
  const Vec2 end{1 - 1 / kLdArtTextureWidth, 1 - 1 / kLdArtTextureHeight};
  // The texture is 512 high but shown 768 high, a vertical stretch of 1.5.
  LdFrameShowPicture(art, texture, offset, {end.x - offset.x, end.y - offset.y},
                     {kLdArtShownWidth, kLdArtShownHeight});
}

// The band along the top: an archive texture in a one-stage material.
HGrMaterial LdFrameMakeBandMaterial() {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(kLdFrameBandFile, name);
  HGrTexture texture = GrTextureLoad(name, GR_TEX_NO_LOD);
  // Null is a normal result here; LdFrameBuildChildren then creates the band without a material.
  if (!texture) return nullptr;
  const uint32_t code = 7, flags = 274;
  HGrMaterial material = GrMaterialCreate(1, &texture, &code, &flags, nullptr, nullptr, 992, 0);
  HandleClose(texture);
  return material;
}

void LdFrameBuildChildren(FrId frame) {
  const ConstMissionRec* mission = LdMission(s_ld.missionId);
  const FrId title = LdText(frame, 0x24000, LD_CHILD_MISSION, 1,
                            mission ? TextFromId(mission->words[MISSION_W_NAME]) : nullptr, u"Mission");
  FrSetTextStyle(title, 8);
  CtlSendMsg(title, 74, 0xFFFFFFFF);

  const FrId bar = FrCreate(frame, 0x2100, LD_CHILD_PROGRESS, UiCtlProgress, 0, nullptr);
  FrSetLayer(bar, 1);
  CtlSendMsg(bar, 82, 1);
  // Both status texts start as "connecting". The first accepted tick replaces them, and the files
  // text turns empty if the number of files is not known.
  CtlSendMsg(LdText(frame, 0x80100, LD_CHILD_PHASE, 1, TextFromId(kLdTextConnecting), nullptr), 75, 8);
  CtlSendMsg(LdText(frame, 0x8100, LD_CHILD_FILES, 1, TextFromId(kLdTextConnecting), nullptr), 75, 8);
  // Over the picture, under the band: one layer each, so that no sort of the
  // draws can swap them.
  FrSetLayer(FrCreate(frame, 128, LD_CHILD_BACKDROP, LdFrameArtProc, 0, nullptr), -1);

  // The record is a local and its material handle is closed right after, so the child has to take
  // what it needs while FrCreate runs.
  CtlImgRec band{LdFrameMakeBandMaterial(), {1, 1}, {0, 0}, {8, 32}};
  FrCreate(frame, 256, LD_CHILD_BAND, CtlImgProc, reinterpret_cast<uintptr_t>(&band), nullptr);
  if (band.material) HandleClose(band.material);
}

void LdFrameCreate(FrId frame, const GameEvtMissionConnectingRec* rec) {
  EDASSERTMSG(s_ld.count == 0, "LdFrame: a second loading frame");
  s_ld.count = 1;
  // Without a record everything is zero: mission 0, no picture of the map, and announce 0.
  const GameEvtMissionConnectingRec record = rec ? *rec : GameEvtMissionConnectingRec{};
  FrSetMouseMask(frame, 0xFFFFFFFF, 0);
  const HGrDevice device = LdDevice();
  // The limit is read from mode 2 alone but written to 0 and 2, and LdFrameDestroy gives both this
  // one saved value.
  s_ld.savedFrameLimit = GrDeviceGetModeOption(device, 2, kLdFrameLimitOption);
  GrDeviceSetOption(device, 0, kLdFrameLimitOption, kLdFrameLimit);
  GrDeviceSetOption(device, 2, kLdFrameLimitOption, kLdFrameLimit);

  // Set before LdFrameShowArt, which takes the frame and the mission from s_ld and not from
  // parameters.
  s_ld.frame = frame;
  s_ld.flags = LD_FLAG_BUILT;
  s_ld.missionId = record.mapId;
  s_ld.phaseLogged = false;
  LdFrameShowArt(record.sameMap);

  const FrId server = LdText(frame, 0, LD_CHILD_SERVER, 2, nullptr, u"ServerIp");
  CtlSendMsg(server, 74, 0xFF7F7F7F);
  FrSetTextStyle(server, 2);
  // Hidden until the address is known. LdFrameTick uses the visibility itself as the sign that the
  // address is still to be filled in.
  FrShow(server, 0);

  FrListen(frame, FR_BCAST_TICK);
  // Older requests are flushed and cancelled before tracking starts, so the order of these calls
  // matters.
  s_ldOps->flushRequests();
  s_ldOps->cancelPending();
  s_ld.lastCounter = 0;
  // announce is passed as the hold argument; exclusive is 1 either way.
  s_ldOps->trackStart(int(record.announce), 1);

  LdFrameBuildChildren(frame);
  FrApplyForm(frame, u"Loading");
}

const wchar* LdFramePhaseText(uint32_t phase, uint32_t bytes, uint32_t rate) {
  switch (phase) {
    case DN_STATUS_DOWNLOADING: {
      // Adding 512 rounds the rate to the nearest KB: 1535 gives 1 and 1536 gives 2. The sum is
      // made in 64 bits so that a rate near the 32-bit limit cannot wrap. The byte count is simply
      // cut down.
      const uint32_t kb = bytes / 1024, rateKb = uint32_t((uint64_t(rate) + 512) / 1024);
      if (kb < 1000) return TextFormatId(kLdTextKb, 1, kb, 2, rateKb, 0);
      // A megabyte counts as 1000 KB here, with one decimal cut off, not rounded: 2621440 bytes
      // are 2560 KB, passed as 2 and 5. The arguments are pairs of slot number and value, ended by
      // 0.
      return TextFormatId(kLdTextMb, 1, kb / 1000, 2, (kb / 100) % 10, 3, rateKb, 0);
    }
    case 3:
    case 4:
    case 5:
      // Phases 3, 4 and 5 map to texts 683, 684 and 685, so those ids must stay consecutive.
      return TextFromId(kLdTextPhase3 + (phase - 3));
    case DN_STATUS_CONNECTING:
      return TextFromId(kLdTextConnecting);
    default:
      // The download layer's word; shown as connecting rather than stopping.
      if (!s_ld.phaseLogged) LogMsg(2, "LdFrame: download phase %u is not known; shown as connecting", phase);
      s_ld.phaseLogged = true;
      return TextFromId(kLdTextConnecting);
  }
}

void LdFrameTick(FrId frame) {
  // During the fade the texts and the bar keep their last values.
  if (s_ld.flags & LD_FLAG_CLOSING) return;
  const FrId server = FrGetChild(frame, LD_CHILD_SERVER);
  if (server && !FrIsVisible(server)) {
    SockAddr address{};
    s_ldOps->serverAddress(&address);
    if (address.addr) {
      wchar text[32];
      ExeAddrFormat(&address, text, 32, EXE_ADDR_FORM_IP);
      CtlTextSetText(server, TextFormatId(TextIdLiteral, 7, static_cast<const wchar*>(text), 0));
      FrShow(server, 1);
    }
  }
  uint32_t counter = 0, progress = 0, phase = 0, bytes = 0, rate = 0;
  // Stays -1 if the tracker writes no number, and a negative number shows as an empty text.
  int32_t filesLeft = -1;
  s_ldOps->trackGetStatus(&counter, &progress, &phase, &bytes, &rate, &filesLeft);
  const uint32_t now = TimeGetMs();
  // An update needs both 100 ms since the last one and a changed counter. A change that comes too
  // early is not lost: lastCounter is stored only when the values are shown, so a later tick still
  // sees the difference. The unsigned subtraction also holds when the millisecond clock wraps.
  if (now - s_ld.lastUpdateMs < kLdFrameUpdateMs || counter == s_ld.lastCounter) return;
  s_ld.lastCounter = counter;
  s_ld.lastUpdateMs = now;
  if (const FrId bar = FrGetChild(frame, LD_CHILD_PROGRESS)) FrSendMsg(bar, 75, progress, 0);
  if (const FrId text = FrGetChild(frame, LD_CHILD_PHASE)) CtlTextSetText(text, LdFramePhaseText(phase, bytes, rate));
  if (const FrId text = FrGetChild(frame, LD_CHILD_FILES))
    CtlTextSetText(text, filesLeft < 0 ? TextFromId(TextIdEmpty)
                                       : TextFormatId(kLdTextFilesLeft, 1, uint32_t(filesLeft), 0));
}

// Placement in frame units, y upward: the progress bar's top h / 48 below
// the frame's top, the texts under it, the band across the top.
void LdFrameLayout(FrId frame, float w, float h) {
  const FrId bar = FrGetChild(frame, LD_CHILD_PROGRESS);
  // A size message can be handled while there is no bar; the other children are then left unplaced
  // too.
  if (!bar) return;
  const Vec2 barSize = FrGetPreferredSize(bar, {0.8f * w, 0});
  // y grows upward and rectangles start at their lower left corner, so heights are subtracted. In
  // a frame 768 high the gap above the bar is 16; a bar 20 high then has its bottom at 732, and
  // the texts hang from 728.
  const float left = (w - barSize.x) / 2, barBottom = h - h / 48 - barSize.y;
  FrSetRect(bar, {left, barBottom}, barSize);
  const FrId phase = FrGetChild(frame, LD_CHILD_PHASE), files = FrGetChild(frame, LD_CHILD_FILES);
  const Vec2 phaseSize = FrGetPreferredSize(phase, {0, 0});
  const float lineTop = barBottom - 4;
  FrSetRect(phase, {left, lineTop - phaseSize.y}, phaseSize);
  const Vec2 filesSize = FrGetPreferredSize(files, {0, 0});
  const float filesLeft = left + barSize.x - filesSize.x;
  FrSetRect(files, {filesLeft, lineTop - filesSize.y}, filesSize);
  // The files text is right-aligned with the bar and hidden when it would run into the phase text.
  // With the bar from 100 to 900 and a phase text 500 wide, a files text of 300 starts at 600 and
  // shows, while one of 301 is hidden.
  FrShow(files, filesLeft >= left + phaseSize.x ? 1 : 0);
  const float bandHeight = h * kLdFrameBandHeight;
  // For a height of 768 the band is 100 high and starts at 668.
  if (const FrId band = FrGetChild(frame, LD_CHILD_BAND)) FrSetRect(band, {0, h - bandHeight}, {w, bandHeight});
}

void LdFrameClose(FrId frame) {
  // Set before the fade starts, so that ticks stop updating the frame.
  s_ld.flags |= LD_FLAG_CLOSING;
  if (s_ld.flags & LD_FLAG_BUILT) FrFadeTo(frame, FR_FADE_RELEASE, 1, 0, 1.5f);
}

void LdFrameDestroy(FrId frame) {
  EDASSERTMSG(s_ld.count == 1, "LdFrame: destroyed without one loading frame");
  const HGrDevice device = LdDevice();
  GrDeviceSetOption(device, 0, kLdFrameLimitOption, s_ld.savedFrameLimit);
  GrDeviceSetOption(device, 2, kLdFrameLimitOption, s_ld.savedFrameLimit);
  // Pairs with trackStart in LdFrameCreate, through the same table, so the table should not be
  // swapped while a frame is open.
  s_ldOps->trackStop();
  FrUnlisten(frame, FR_BCAST_TICK);
  // Comes last because the saved frame limit is read above. It also puts count back to 0, without
  // which the next loading frame would fail its assertion.
  s_ld = LdFrameState{};
}

// The variable exists for its initialiser, which puts LdFrameOwnProc into the shell's slot during
// static initialisation; the comma expression supplies the bool.
[[maybe_unused]] const bool s_ldFrameFilled = (UiNeighbourFill({.ldFrameProc = LdFrameOwnProc}), true);

}  // namespace

// The art kind is the index, so the order of the table matters. It covers kinds 0 to 26: kind 12
// gives 205497, and 27 or above gives 134761.
uint32_t LdArtFileName(uint32_t artKind) {
  static constexpr uint32_t kFiles[] = {
      134761, 134767, 134771, 134773, 134769, 134763, 134775, 134765,  // 0-7
      164522, 164516, 164520, 164518,                                  // 8-11
      205497, 205495, 205491, 205493, 205499,                          // 12-16
      283969, 283975, 283971, 283973,                                  // 17-20
      293929,                                                          // 21
      337363, 337357, 337361, 337359,                                  // 22-25
      369352,                                                          // 26
  };
  return artKind < std::size(kFiles) ? kFiles[artKind] : kFiles[0];
}

uint32_t LdFrameOwnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      LdFrameCreate(msg->frameId, reinterpret_cast<const GameEvtMissionConnectingRec*>(CtlCreationDatum(p1)));
      break;
    case FR_MSG_DETACH:
      LdFrameDestroy(msg->frameId);
      break;
    case FR_MSG_SIZE_CHANGED: {
      const auto* size = reinterpret_cast<const float*>(p1);
      LdFrameLayout(msg->frameId, size[0], size[1]);
      break;
    }
    case FR_BCAST_TICK:
      LdFrameTick(msg->frameId);
      break;
    case kLdFrameMsgClose:
      LdFrameClose(msg->frameId);
      // Message 70 ends here; the other messages are also passed to the next procedure.
      return 1;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t LdFrameArtProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == FR_MSG_ATTACH) {
    FrSetMouseMask(msg->frameId, 0xFFFFFFFF, 0);
  } else if (msg->message == FR_MSG_PAINT_LAYERS) {
    const auto* paint = reinterpret_cast<const FrPaintRec*>(p1);
    // The gradient is drawn only when bit 0 of the paint mask is set, so paints of other layers
    // alone do not repeat it.
    if (paint->mask & 1) UiLoadingGradient(msg->frameId, {paint->width, paint->height}, 0);
  }
  return FrCallNextProc(msg, p1, p2);
}

// Only the pointer is kept, so a test's table must outlive its use. The clock reads through the
// same table by way of LdOutside.
void LdTestSetOutsideOps(const LdOutsideOps* ops) { s_ldOps = ops ? ops : &kLdRealOps; }
const LdOutsideOps& LdOutside() { return *s_ldOps; }

LdFrameTestState LdFrameTestGetState() {
  // Filled by position; nearly all members are plain numbers, so a changed order would not be
  // caught by the compiler.
  return {s_ld.frame, s_ld.flags, s_ld.missionId, s_ld.lastCounter, s_ld.lastUpdateMs, s_ld.savedFrameLimit,
          s_ld.count, s_ld.artFile, s_ld.picture.width, s_ld.picture.height};
}
