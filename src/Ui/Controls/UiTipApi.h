#pragma once
// Tooltips of the game UI: the procedures a frame names in FrSetTooltip. Both
// draw as a tip window (UiCtlTipProc) around one marked-up text, deaf to the
// mouse, which wraps at a width chosen by the tooltip's style.
//   static   the creation datum is the encoded text to show (not null);
//   dynamic  the creation datum is a UiTipProvider: its source gives the
//            text and says which messages reaching the tooltip change it.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypesApi.h"
#include "Engine/Frame/FrApi.h"

#include <cstdint>

// Width limits by the tooltip's style: 200 units narrow, 600 wide, else 400;
// never more than the width offered.
constexpr uint32_t UI_TIP_NARROW = 0x1000;
constexpr uint32_t UI_TIP_WIDE = 0x2000;

// The text of a dynamic tooltip, made by its provider when the tooltip opens
// and destroyed (Destroy(1)) when it closes.
class UiTipSource {
 public:
  UiTipSource() = default;
  UiTipSource(const UiTipSource&) = delete;
  UiTipSource& operator=(const UiTipSource&) = delete;

  // Ends the source; bit 0 of `flags` frees it too (a source made with new).
  virtual void Destroy(uint32_t flags);
  // The encoded text to show, valid until the next call.
  virtual const wchar* GetText() = 0;
  // Whether this message, reaching the tooltip's frame, changes the text.
  virtual bool Affects(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) = 0;
  // Appends the broadcast numbers the tooltip must listen to.
  virtual void GetBroadcasts(Array<uint32_t>* out) = 0;

 protected:
  virtual ~UiTipSource() = default;
};

// The creation datum of a dynamic tooltip, a record {factory, argument}
// (FrSetTooltip may copy it with its size). The factory makes the source;
// a null record or factory is a caller error.
struct UiTipProvider;
using UiTipFactory = UiTipSource* (*)(const UiTipProvider* provider);
struct UiTipProvider {
  UiTipFactory makeSource;
  uintptr_t argument;
};

// A provider of a fixed encoded text: it copies `byteSize` bytes of the text
// (up to its terminator) when made, and its sources copy that again, so the
// caller's buffer may change or go. Handed over by pointer (FrSetTooltip
// with length 0), it must outlive the tooltip.
class UiTipText : public UiTipProvider {
 public:
  UiTipText(const wchar* text, uint32_t byteSize);
  const wchar* Text() const { return m_text.Data(); }

 private:
  Array<wchar> m_text;
};

uint32_t UiTipStaticProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
uint32_t UiTipDynamicProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

// The tooltip procedures by the names other windows know them by.
inline constexpr FrProc UiTipProc = UiTipStaticProc;
inline constexpr FrProc UiTipTextProc = UiTipStaticProc;
inline constexpr FrProc UiTipObjectProc = UiTipDynamicProc;
