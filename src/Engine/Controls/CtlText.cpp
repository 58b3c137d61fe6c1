// The text control: one text in a frame, decoded for display when it is an
// encoded string, drawn into the text layer and measured for layout. With
// style 0x100000 it keeps the models of its last paint so that their colour
// can change without a new layout.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/MemApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlDisplayTextInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Graphics/GrModelApi.h"

#include <new>

namespace {

// Shows one string in a frame and measures it for layout, keeping it in a CtlDisplayText. Encoded
// text goes through Decode and is taken over when FR_MSG_TEXT_READY arrives; text for direct
// display goes through SetShown and counts at once. CtlTextProc creates a CText or a CTextModels
// by style, handles the frame's messages and passes those from FR_MSG_FIRST_CONTROL upward to
// CtlTextControl. The free functions at the end only wrap such messages.
constexpr uint32_t kCtlTextTextLayer = 6;
constexpr uint32_t kCtlTextTextMask = 1u << kCtlTextTextLayer;

// Style bits 14 and 15 become layout flags 0 and 1, 17 flag 2, 16 flag 3, 19 flag 4.
uint32_t CtlTextLayoutFlags(uint32_t style) {
  // Bits 16 and 17 change places on the way. Style 0x24000 has bits 14 and 17 set and gives 1 | 4
  // = 5.
  return (style >> 14 & 0x3u) | (style >> 17 & 0x1u) << 2 | (style >> 16 & 0x1u) << 3 | (style >> 19 & 0x1u) << 4;
}

class CText {
 public:
  virtual ~CText() = default;
  virtual void Paint(const FrMsgRec* msg, const FrPaintRec* rec);

  CtlDisplayText text;
  uint32_t color = 0;
  uint32_t styleFlags = 0;

 protected:
  // With null models the drawn models are not handed back; otherwise they are added to the list,
  // and the caller must close them.
  void AddText(const FrMsgRec* msg, const FrPaintRec* rec, Array<HGrModel>* models) const;
};

// Keeps the models it drew, so 73 recolours them in place.
class CTextModels : public CText {
 public:
  ~CTextModels() override { Release(); }
  void Paint(const FrMsgRec* msg, const FrPaintRec* rec) override;
  void SetModelColor(uint32_t argb);

 private:
  void Release();

  // Owns the handles of the last paint; each must be closed before the list is emptied.
  Array<HGrModel> m_models{64};
  // Kept apart from the models because each paint makes new ones, which need the colour again.
  uint32_t m_modelColor = 0xFFFFFFFFu;
};

void CText::AddText(const FrMsgRec* msg, const FrPaintRec* rec, Array<HGrModel>* models) const {
  // Without display text nothing is drawn, and a list passed in stays as it was.
  if (!text.HasDisplay()) return;
  const float rect[4] = {0, 0, rec->width, rec->height};
  FrAddText(msg->frameId, text.Display(), text.DisplayLength(), rect, CtlTextLayoutFlags(msg->style), -1, styleFlags, color,
            nullptr, models, kCtlTextTextLayer);
}

void CText::Paint(const FrMsgRec* msg, const FrPaintRec* rec) { AddText(msg, rec, nullptr); }

void CTextModels::Paint(const FrMsgRec* msg, const FrPaintRec* rec) {
  // The list is added to, so the last paint's models must go first or they would pile up beside
  // the new ones.
  Release();
  AddText(msg, rec, &m_models);
  for (HGrModel m : m_models) GrModelSetColor(m, m_modelColor);
}

void CTextModels::SetModelColor(uint32_t argb) {
  // Paint has already given this colour to the models in the list, so an equal one needs no work.
  if (argb == m_modelColor) return;
  m_modelColor = argb;
  for (HGrModel m : m_models) GrModelSetColor(m, m_modelColor);
}

// Leaves the list empty, so a second call, such as the destructor's after a paint without text,
// closes nothing twice.
void CTextModels::Release() {
  for (HGrModel m : m_models) HandleClose(m);
  m_models.SetCount(0);
}

void CtlTextCreate(const FrMsgRec* msg, const wchar* initial) {
  // The style picks the class once, and message 73 trusts the same bit for its cast, so the bit
  // must not change during the object's life.
  CText* t = msg->style & CTL_TEXT_STYLE_MODELS ? CTL_OBJECT_NEW(CTextModels, msg, false)
                                                : CTL_OBJECT_NEW(CText, msg, false);
  const FrId frame = msg->frameId;
  FrSetMouseMask(frame, 0, ~0u);
  // The font broadcast makes CtlTextProc decode the text again.
  FrListen(frame, FR_BCAST_FONT_SET);
  if (initial) t->text.Decode(frame, initial, 0);
}

// For changes that affect the measured size as well as the look; a new colour alone only
// invalidates the layer.
void TextChanged(FrId frame) {
  FrInvalidateLayers(frame, kCtlTextTextMask);
  FrRefreshPlacement(frame);
}

void CtlTextDecoded(const FrMsgRec* msg, CText* t, const FrDecodedTextRec* rec) {
  // When Arrived answers false, neither the layout nor the parent is troubled.
  if (!t->text.Arrived(rec->text)) return;
  TextChanged(msg->frameId);
  // The frame may be gone after the placement, so it is tested before the parent is told.
  if (FrExists(msg->frameId)) FrNotifyParent(msg->frameId, CTL_NOTIFY_TEXT_ARRIVED, rec->key, 0);
}

void CtlTextPreferredSize(const FrMsgRec* msg, const CText* t, const FrPreferredSizeRec* rec) {
  const FrId frame = msg->frameId;
  // An empty text takes no width, but the one-line style still keeps the height of a line, so its
  // row does not collapse.
  if (!t->text.HasDisplay()) {
    *rec->answer = {0, msg->style & CTL_TEXT_STYLE_ONE_LINE ? FrGetLineHeight(frame) : 0.0f};
    return;
  }
  // Uses the same layout flags and style flags as AddText, so the size measured fits the text
  // drawn.
  const float rect[4] = {0, 0, rec->availWidth, rec->availHeight};
  *rec->answer = FrMeasureText(frame, t->text.Display(), t->text.DisplayLength(), rect,
                               CtlTextLayoutFlags(msg->style), -1, t->styleFlags, nullptr);
}

void CtlTextControl(const FrMsgRec* msg, CText* t, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case 70:
      if (p2) t->text.CopySource(reinterpret_cast<Array<wchar>*>(p2));
      break;
    case 71:
      if (p2) *reinterpret_cast<uint32_t*>(p2) = t->color;
      break;
    case 72:
      if (p2) t->text.CopyDisplay(reinterpret_cast<Array<wchar>*>(p2));
      break;
    case 73: {
      EDASSERTMSG(msg->style & CTL_TEXT_STYLE_MODELS, "CtlText: model colour on a text without kept models");
      // The cast is not checked at run time; the style asserted above is what tells that the
      // object is a CTextModels.
      static_cast<CTextModels*>(t)->SetModelColor(uint32_t(p1));
      break;
    }
    case 74:
      if (uint32_t(p1) == t->color) break;
      t->color = uint32_t(p1);
      // Colour goes in when the text is drawn, so the layer must be drawn again, but the size
      // stays.
      FrInvalidateLayers(frame, kCtlTextTextMask);
      break;
    case 75:
      if (uint32_t(p1) == t->styleFlags) break;
      t->styleFlags = uint32_t(p1);
      // The style flags are also given to FrMeasureText, so placement must follow.
      TextChanged(frame);
      break;
    case 76: {
      const auto* text = reinterpret_cast<const wchar*>(p1);
      EDASSERTMSG(text, "CtlText: null text");
      // Nothing is invalidated here: the display changes when the decoded text arrives, in
      // CtlTextDecoded.
      t->text.Decode(frame, text, 0);
      break;
    }
    case 77: {
      const auto* text = reinterpret_cast<const wchar*>(p1);
      EDASSERTMSG(text, "CtlText: null text");
      // No decoding and no later message, so the change has to be announced here.
      t->text.SetShown(text);
      TextChanged(frame);
      break;
    }
    default:
      break;
  }
}

}  // namespace

uint32_t CtlTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  // These three are settled before the object is looked up: attach creates it and detach deletes
  // it.
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    case FR_MSG_ATTACH:
      CtlTextCreate(msg, reinterpret_cast<const wchar*>(CtlCreationDatum(p1)));
      return 0;
    case FR_MSG_DETACH:
      CtlObjectDelete<CText>(msg);  // virtual: the model variant releases its models
      return 0;
    default:
      break;
  }
  CText* t = CtlObject<CText>(msg);
  // A message without an object behind it goes straight to the next procedure.
  if (t) {
    switch (msg->message) {
      case FR_MSG_PAINT_LAYERS: {
        const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
        if (rec->mask & kCtlTextTextMask) t->Paint(msg, rec);
        break;
      }
      case FR_MSG_PREFERRED_SIZE:
        CtlTextPreferredSize(msg, t, reinterpret_cast<const FrPreferredSizeRec*>(p1));
        break;
      case FR_MSG_TEXT_STYLE_CHANGED:
        TextChanged(msg->frameId);
        break;
      case FR_MSG_TEXT_READY:
        CtlTextDecoded(msg, t, reinterpret_cast<const FrDecodedTextRec*>(p1));
        // Once the frame has ended, its object must not be touched and the message must not go on.
        if (!FrExists(msg->frameId)) return 0;  // the parent ended it
        break;
      case FR_BCAST_FONT_SET:
        t->text.DecodeAgain(msg->frameId, uint32_t(p2));  // parameter 2: the request value
        break;
      default:
        if (msg->message >= FR_MSG_FIRST_CONTROL) CtlTextControl(msg, t, p1, p2);
        break;
    }
  }
  return FrCallNextProc(msg, p1, p2);
}

// Takes text to be decoded; the display follows once it has arrived.
void CtlTextSetText(FrId frame, const wchar* text) {
  EDASSERTMSG(frame && text, "CtlText: null frame or text");
  FrSendMsg(frame, 76, reinterpret_cast<uintptr_t>(text), 0);
}

// Takes text that is shown as it stands, without decoding.
void CtlTextSetTextLayout(FrId frame, const wchar* text) {
  EDASSERTMSG(frame && text, "CtlText: null frame or text");
  FrSendMsg(frame, 77, reinterpret_cast<uintptr_t>(text), 0);
}

void CtlTextGetDisplayText(FrId frame, Array<wchar>* out) {
  EDASSERTMSG(out, "CtlText: null string");
  // Emptied first, so the caller does not read old contents if nothing answers.
  out->SetCount(0);
  FrSendMsg(frame, 72, 0, reinterpret_cast<uintptr_t>(out));
}
