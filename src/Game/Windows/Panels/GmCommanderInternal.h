#pragma once
// What the agent and pet commanders share: the name parameters of their
// texts, the foe test, and the button base that draws one icon cell with the
// hover glow and keeps its tool tip.
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Panels/GmCommanderApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"

#include <cstdint>
#include <string>

// Name shown for an agent without a character view.
constexpr uint32_t GM_CMD_TEXT_NO_NAME = 704;

// The agent's name for a tip: its name with a character view, else text 704.
const wchar* GmCmdAgentName(uint32_t agent);
// A present character whose stance is 2 or 3. A present agent without any
// view counts as no foe (logged once per caller: *logged).
bool GmCmdIsFoe(uint32_t agent, const char* who, bool* logged);

// The image lists of a button class: icons and the hover glow.
struct GmCmdArt {
  HFrameImageList icons = nullptr, glow = nullptr;
};
// Class messages 5 and 6: loads or releases the icon sheet `file` (cells of
// 32 x 32 on a page of `pageWidth` x `pageHeight`, `cells` of them) and the glow.
void GmCmdArtForClass(const FrMsgRec* msg, GmCmdArt* art, uint32_t file, uint32_t pageWidth, uint32_t pageHeight,
                      uint32_t cells);

class GmCmdButton : public UiCtlInstance {
 public:
  // A button class's messages 5 and 6: its art (GmCmdArtForClass), then on.
  static uint32_t ClassWithArt(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2, GmCmdArt* art, uint32_t file,
                               uint32_t pageWidth, uint32_t pageHeight, uint32_t cells);
  // Message 8: the icon cell on content layer 0 (mask bit 0x1), the glow on
  // layer 5 while the mouse is over the button (mask bit 0x20).
  void PaintCell(uintptr_t p, const GmCmdArt& art, uint32_t cell);
  void OnHover(uintptr_t) override { FrInvalidate(frameId); }
  // The encoded tip text (copied), or none.
  void SetTip(const wchar* text);
  void ClearTip();
  void Shown(uintptr_t p, uint32_t cell) const;

 private:
  std::u16string tip_;
};

// A commander window: its title kept (encoded) for GM_CMD_BTN_MSG_SHOWN.
class GmCmdWindow : public UiCtlInstance {
 protected:
  FrId Child(int32_t id) const { return FrGetChild(frameId, id); }
  void SetTitle(const wchar* text);
  void Shown(uintptr_t p) const;

 private:
  std::u16string title_;
};
