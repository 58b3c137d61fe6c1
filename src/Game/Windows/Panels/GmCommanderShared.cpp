// What the agent and pet commanders share.
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvApi.h"
#include "Game/Windows/Panels/GmCommanderInternal.h"
#include "Ui/Controls/UiTipApi.h"

namespace {
// An agent's view kind decides both the name and the foe test: 219 marks the characters that have
// a name and a stance to ask for.
constexpr uint32_t kGmCmdCharKind = 219;
constexpr uint32_t kGmCmdStanceFoeLow = 2, kGmCmdStanceFoeHigh = 3;
constexpr uint32_t kGmCmdGlowFile = 152636;
constexpr float kGmCmdCellSide = 32;
constexpr uint32_t kGmCmdLayerIcon = 0, kGmCmdLayerGlow = 5;
constexpr uint32_t kGmCmdMaskIcon = 0x1, kGmCmdMaskGlow = 0x20;
}  // namespace

const wchar* GmCmdAgentName(uint32_t agent) {
  if (agent && AvGetAgentKind(agent) == kGmCmdCharKind) return TextEncodedOrLiteral(ChCliGetAgentName(agent));
  return TextFromId(GM_CMD_TEXT_NO_NAME);
}

// The tests run from cheap to specific: presence, then view, then kind, so the stance is asked of
// characters alone. Agent 0 and an absent agent are no foe and log nothing.
bool GmCmdIsFoe(uint32_t agent, const char* who, bool* logged) {
  if (!agent || !AgIsAgentPresent(agent)) return false;
  const uint32_t kind = AvGetAgentKind(agent);
  if (kind == 0) {
    // The view can go between the target's report and this test.
    if (!*logged) {
      *logged = true;
      LogMsg(2, "%s (agent %u): the target has no view; not a foe", who, agent);
    }
    return false;
  }
  if (kind != kGmCmdCharKind) return false;
  const uint32_t stance = AvGetCharStance(agent);
  return stance == kGmCmdStanceFoeLow || stance == kGmCmdStanceFoeHigh;
}

void GmCmdArtForClass(const FrMsgRec* msg, GmCmdArt* art, uint32_t file, uint32_t pageWidth, uint32_t pageHeight,
                      uint32_t cells) {
  FrImgListForClass(msg, &art->icons, {PixelFormat(2), 7, 18, 32, 32, pageWidth, pageHeight, file, cells});
  // The glow sheet is one 32 x 32 cell on a page of the same size, which is why PaintCell draws
  // its cell 0.
  FrImgListForClass(msg, &art->glow, {PixelFormat(21), 14, 0x100000, 32, 32, 32, 32, kGmCmdGlowFile, 1});
}

void GmCmdButton::PaintCell(uintptr_t p, const GmCmdArt& art, uint32_t cell) {
  const auto* paint = reinterpret_cast<const FrPaintRec*>(p);
  // The cell keeps its 32 x 32 size whatever the button's size: a client area from 0 to 40 gives
  // the centre 20 and a square from 4 to 36.
  const float cx = (paint->client.x0 + paint->client.x1) / 2, cy = (paint->client.y0 + paint->client.y1) / 2;
  const float half = kGmCmdCellSide / 2;
  const FrRect square{cx - half, cy - half, cx + half, cy + half};
  if ((paint->mask & kGmCmdMaskIcon) && art.icons)
    FrAddImageListCell(frameId, &square, art.icons, cell, kGmCmdLayerIcon, nullptr);
  if ((paint->mask & kGmCmdMaskGlow) && art.glow && FrIsMouseOver(frameId))
    FrAddImageListCell(frameId, &square, art.glow, 0, kGmCmdLayerGlow, nullptr);
}

void GmCmdButton::SetTip(const wchar* text) {
  // TextTermOf counts the terminator, so one less is the length to copy. The tool tip size below
  // adds it back and is in bytes: 5 units make (5 + 1) * 2 = 12.
  tip_.assign(text, TextTermOf(text) - 1);
  FrSetTooltip(frameId, 0, UiTipProc, tip_.c_str(), uint32_t((tip_.size() + 1) * sizeof(wchar)));
}

void GmCmdButton::ClearTip() {
  tip_.clear();
  FrClearTooltip(frameId);
}

void GmCmdButton::Shown(uintptr_t p, uint32_t cell) const {
  auto* shown = reinterpret_cast<GmCommanderShown*>(p);
  if (!shown) return;
  shown->cell = cell;
  // This points into tip_, so a later SetTip or ClearTip can make it stale. With no tip it is an
  // empty string, not null.
  shown->tip = tip_.c_str();
}

uint32_t GmCmdButton::ClassWithArt(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, GmCmdArt* art, uint32_t file,
                                   uint32_t pageWidth, uint32_t pageHeight, uint32_t cells) {
  if (msg->message == FR_MSG_CLASS_FIRST_USE || msg->message == FR_MSG_CLASS_LAST_GONE)
    GmCmdArtForClass(msg, art, file, pageWidth, pageHeight, cells);
  return FrCallNextProc(msg, p1, p2);
}

void GmCmdWindow::SetTitle(const wchar* text) {
  // The title is kept in its encoded form, without the terminator, for Shown to hand out.
  title_.assign(text, TextTermOf(text) - 1);
  FrSetTitle(frameId, text);
}

void GmCmdWindow::Shown(uintptr_t p) const {
  if (auto* shown = reinterpret_cast<GmCommanderShown*>(p)) shown->cell = 0, shown->tip = title_.c_str();
}
