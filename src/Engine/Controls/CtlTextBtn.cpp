// The text button: clickable text in one colour normally and another while
// the mouse is over it, like a link. The marked-up text control makes one
// per link with a literal text; windows use it with encoded strings.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlTextBtnInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>

// Draws a text in a normal or a hover colour and turns presses by mouse, key or message into a
// clicked notification. CtlTextBtnProc fetches the frame's CTextButton and dispatches; the
// kPressed flag carries a press from the down event to the release, while CTL_TEXTBTN_STYLE_PRESS
// clicks on the down event already. Under CTL_TEXTBTN_STYLE_KEEP the drawn models are held here,
// so that a tint can recolour them without a repaint. The parent may end the frame during a click,
// so the code then returns at once or tests FrExists before going on.
void CTextButton::ReleaseModels() {
  for (HGrModel m : models) HandleClose(m);
  models.SetCount(0);
}

// Does nothing until message 78 has given a tint. It runs for the models at hand when the tint
// comes and again after each kept paint.
void CTextButton::ApplyTint() {
  if (!tinted) return;
  for (HGrModel m : models) GrModelSetColor(m, tint);
}

namespace {

constexpr uint32_t kCtlTextBtnTextLayer = 6;
constexpr uint32_t kCursorHand = 1;

bool IsActivationKey(uint32_t code) {
  return code == OS_KEY_ENTER || code == OS_KEY_SPACE || code == OS_KEY_PAD_ENTER;
}

// The data word is bit 0 of the mouse record's double-click field for a click on the down event,
// and 0 for every other click.
void Clicked(FrId frame, uintptr_t data) { FrNotifyParent(frame, CTL_NOTIFY_TEXTBTN_CLICKED, 0, data); }

// For changes of text or format, which alter the size too; colour changes call FrInvalidate alone.
void CtlTextBtnTextChanged(FrId frame) {
  FrInvalidate(frame);
  FrRefreshPlacement(frame);
}

void CtlTextBtnPaint(const FrMsgRec* msg, CTextButton* t, const FrPaintRec* rec) {
  // Tested before the release, so a paint of other layers leaves the kept models alone.
  if (!(rec->mask & (1u << kCtlTextBtnTextLayer))) return;
  const bool keep = msg->style & CTL_TEXTBTN_STYLE_KEEP;
  // Only the models on screen are kept: each paint replaces the last one's.
  if (keep) t->ReleaseModels();
  // Comes after the release, so a button that has lost its text does not hold on to the models of
  // the old one.
  if (!t->text.HasDisplay()) return;
  const FrId frame = msg->frameId;
  const float rect[4] = {rec->client.x0, rec->client.y0, rec->client.x1, rec->client.y1};
  // The colour is picked while painting, which is why the hover message has to invalidate the
  // frame.
  const uint32_t color = FrIsMouseOver(frame) ? t->hoverColor : t->normalColor;
  FrAddText(frame, t->text.Display(), t->text.DisplayLength(), rect, FR_TEXT_VCENTRE, -1, t->formatFlags, color,
            nullptr, keep ? &t->models : nullptr, kCtlTextBtnTextLayer);
  // The models are new and carry the text colour, so the tint must be put on again.
  if (keep) t->ApplyTint();
}

void CtlTextBtnPreferredSize(FrId frame, const CTextButton* t, const FrPreferredSizeRec* rec) {
  // Without display text the button asks for no room at all.
  if (!t->text.HasDisplay()) {
    *rec->answer = {0, 0};
    return;
  }
  const float rect[4] = {0, 0, rec->availWidth, rec->availHeight};
  *rec->answer = FrMeasureText(frame, t->text.Display(), t->text.DisplayLength(), rect, 0, -1, t->formatFlags, nullptr);
}

// Control messages; false when the button is gone afterwards.
bool CtlTextBtnControl(const FrMsgRec* msg, CTextButton* t, uintptr_t p1) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case 70: {
      const auto* flags = reinterpret_cast<const uint32_t*>(p1);
      // Clicks from code: a null pointer or a word with bit 0 clear clicks, and bit 0 set
      // suppresses it.
      if (flags && (*flags & 1)) break;
      Clicked(frame, 0);
      // False tells CtlTextBtnProc that the object is gone and the message must not go on.
      return FrExists(frame);
    }
    case 71:
      if (p1) *reinterpret_cast<uint32_t*>(p1) = t->normalColor;
      break;
    case 72:
      if (p1) *reinterpret_cast<uint32_t*>(p1) = t->hoverColor;
      break;
    case 73: {
      const auto* rec = reinterpret_cast<const CtlTextBufRec*>(p1);
      EDASSERTMSG(rec && rec->buffer, "CtlTextBtn: null text buffer");
      // A capacity of 0 must stop here, since capacity - 1 would wrap to a huge count.
      if (!rec || !rec->buffer || !rec->capacity) break;
      // Keeps one place for the terminator: with a capacity of 5, a text of 8 gives 4 characters
      // and a zero at index 4.
      const uint32_t n = std::min(t->text.DisplayLength(), rec->capacity - 1);
      std::copy_n(t->text.Display(), n, rec->buffer);
      rec->buffer[n] = 0;
      break;
    }
    case 74: {
      auto* length = reinterpret_cast<uint32_t*>(p1);
      EDASSERTMSG(length, "CtlTextBtn: null length");
      if (length) *length = t->text.DisplayLength();
      break;
    }
    case 75:
      // The setters take the address of a 32-bit word, not the word itself, and copy it while
      // handling the message.
      if (p1) t->normalColor = *reinterpret_cast<const uint32_t*>(p1);
      FrInvalidate(frame);
      break;
    case 76:
      if (p1) t->formatFlags = *reinterpret_cast<const uint32_t*>(p1);
      // The format flags also go into the measurement, so the placement is refreshed as well.
      CtlTextBtnTextChanged(frame);
      break;
    case 77:
      if (p1) t->hoverColor = *reinterpret_cast<const uint32_t*>(p1);
      FrInvalidate(frame);
      break;
    case 78:
      if (!p1) break;
      t->tint = *reinterpret_cast<const uint32_t*>(p1);
      // Remembered, so that later paints tint their new models too.
      t->tinted = true;
      t->ApplyTint();
      break;
    case 79: {
      const auto* text = reinterpret_cast<const wchar*>(p1);
      EDASSERTMSG(text, "CtlTextBtn: null text");
      if (!text) break;
      t->text.Decode(frame, text, 0);
      // The display is renewed when FR_MSG_TEXT_READY arrives; here only the frame's survival
      // matters.
      return FrExists(frame);
    }
    case 80: {
      const auto* rec = reinterpret_cast<const CtlTextBtnLiteralRec*>(p1);
      EDASSERTMSG(rec && rec->text, "CtlTextBtn: null text");
      if (!rec || !rec->text) break;
      // The length bound lets a caller pass a slice of a longer string, as the marked-up text does
      // for each line of a link.
      t->text.SetShown(rec->text, rec->maxLength);
      CtlTextBtnTextChanged(frame);
      break;
    }
    default:
      break;
  }
  return true;
}

}  // namespace

uint32_t CtlTextBtnProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  const FrId frame = msg->frameId;
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      CtlClassSetBase(p1, CtlDefTabStopProc);
      return 0;
    case FR_MSG_ATTACH: {
      CTextButton* t = CTL_OBJECT_NEW(CTextButton, msg, false);
      const auto* text = reinterpret_cast<const wchar*>(CtlCreationDatum(p1));
      FrListen(frame, FR_BCAST_FONT_SET);
      FrSetCursor(frame, kCursorHand);
      if (text) t->text.Decode(frame, text, 0);
      return 0;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<CTextButton>(msg);
      return 0;
    default:
      break;
  }
  CTextButton* t = CtlObject<CTextButton>(msg);
  // Without an object there is no state to work on, so the next procedure gets the message.
  if (!t) return FrCallNextProc(msg, p1, p2);
  switch (msg->message) {
    case FR_MSG_PAINT_LAYERS:
      CtlTextBtnPaint(msg, t, reinterpret_cast<const FrPaintRec*>(p1));
      break;
    case FR_MSG_PREFERRED_SIZE:
      CtlTextBtnPreferredSize(frame, t, reinterpret_cast<const FrPreferredSizeRec*>(p1));
      break;
    case FR_MSG_KEY_DOWN: {
      const auto* rec = reinterpret_cast<const FrKeyMsgRec*>(p1);
      if (!IsActivationKey(rec->code)) break;
      t->flags |= CTextButton::kPressed;
      // Nothing of the object is used after this call, because the parent may have ended the
      // frame.
      if (msg->style & CTL_TEXTBTN_STYLE_PRESS) Clicked(frame, 0);
      return 0;  // consumed
    }
    case FR_MSG_KEY_UP: {
      const auto* rec = reinterpret_cast<const FrKeyMsgRec*>(p1);
      if (!IsActivationKey(rec->code) || !(t->flags & CTextButton::kPressed)) break;
      // Cleared before the click, since the object may not exist after it.
      t->flags &= ~CTextButton::kPressed;
      if (!(msg->style & CTL_TEXTBTN_STYLE_PRESS)) {
        Clicked(frame, 0);
        if (!FrExists(frame)) return 0;
      }
      break;
    }
    case FR_MSG_MOUSE_DOWN: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (rec->value != FrButtonLeft) break;
      t->flags |= CTextButton::kPressed;
      if (msg->style & CTL_TEXTBTN_STYLE_PRESS) {
        Clicked(frame, rec->doubleClick & 1);
        if (!FrExists(frame)) return 0;
      }
      break;
    }
    case FR_MSG_MOUSE_MOVE: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (!(rec->held & FrMaskLeft)) break;
      // Dragging a held button off the text disarms the press and dragging it back arms it again,
      // so a release outside does not click.
      if (rec->inside)
        t->flags |= CTextButton::kPressed;
      else
        t->flags &= ~CTextButton::kPressed;
      break;
    }
    case FR_MSG_MOUSE_UP: {
      const auto* rec = reinterpret_cast<const FrMouseMsgRec*>(p1);
      if (rec->value != FrButtonLeft || !(t->flags & CTextButton::kPressed)) break;
      t->flags &= ~CTextButton::kPressed;
      // Under the press style the click was already sent on the down event, so the release only
      // clears the flag.
      if (rec->inside && !(msg->style & CTL_TEXTBTN_STYLE_PRESS)) {
        Clicked(frame, 0);
        if (!FrExists(frame)) return 0;
      }
      break;
    }
    case FR_MSG_HOVER:
      // The next paint must pick the other colour, as the hover state is read only there.
      FrInvalidate(frame);
      FrNotifyParent(frame, CTL_NOTIFY_TEXTBTN_HOVER, p1, 0);
      if (!FrExists(frame)) return 0;
      break;
    case FR_MSG_FOCUS:
      FrInvalidate(frame);
      break;
    case FR_MSG_TEXT_STYLE_CHANGED:
      CtlTextBtnTextChanged(frame);
      break;
    case FR_MSG_TEXT_READY: {
      const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p1);
      if (!t->text.Arrived(rec->text, true)) break;  // a twice-decoded text is kept twice
      CtlTextBtnTextChanged(frame);
      // Sent after the new text is in place, so a parent that asks for the text or its length gets
      // the new one.
      FrNotifyParent(frame, CTL_NOTIFY_TEXTBTN_ARRIVED, rec->key, 0);
      if (!FrExists(frame)) return 0;
      break;
    }
    case FR_BCAST_FONT_SET:
      t->text.DecodeAgain(frame, uint32_t(p2));  // parameter 2: the request value
      if (!FrExists(frame)) return 0;
      break;
    default:
      // False means the frame ended while the control message was handled, so the next procedure
      // is not called.
      if (msg->message >= FR_MSG_FIRST_CONTROL && !CtlTextBtnControl(msg, t, p1)) return 0;
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

void CtlTextBtnSetText(FrId frame, const wchar* encoded) {
  EDASSERTMSG(encoded, "CtlTextBtn: null text");
  FrSendMsg(frame, 79, reinterpret_cast<uintptr_t>(encoded), 0);
}

void CtlTextBtnSetTextStyle(FrId frame, uint32_t formatFlags) {
  // The address of the parameter is enough, as the button copies the word and keeps no pointer to
  // it.
  FrSendMsg(frame, 76, reinterpret_cast<uintptr_t>(&formatFlags), 0);
}

// The capacity counts the terminator, and a longer text is cut to fit.
void CtlTextBtnGetText(FrId frame, wchar* buffer, uint32_t capacity) {
  EDASSERTMSG(buffer, "CtlTextBtn: null text buffer");
  CtlTextBufRec rec = {buffer, capacity};
  FrSendMsg(frame, 73, reinterpret_cast<uintptr_t>(&rec), 0);
}

// The length leaves out the terminator, so a buffer for CtlTextBtnGetText needs one more place.
uint32_t CtlTextBtnGetTextLength(FrId frame) {
  uint32_t length = 0;
  FrSendMsg(frame, 74, reinterpret_cast<uintptr_t>(&length), 0);
  return length;
}

// Shows at most maxLength characters of the text, without decoding.
void CtlTextBtnSetLiteralText(FrId frame, const wchar* text, uint32_t maxLength) {
  EDASSERTMSG(text, "CtlTextBtn: null text");
  CtlTextBtnLiteralRec rec = {text, maxLength};
  FrSendMsg(frame, 80, reinterpret_cast<uintptr_t>(&rec), 0);
}
