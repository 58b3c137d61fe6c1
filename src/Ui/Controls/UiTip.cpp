// The tooltip procedures: a tip window around one marked-up text, either
// fixed or kept current by a text source.
#include "Ui/Controls/UiTipApi.h"

#include "Base/rtl/AssertApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Ui/Controls/UiCtlApi.h"

#include <algorithm>

namespace {

// Runs two tooltip procedures that share a class base, a text child and a size answer, and differ
// in where the text comes from. On attach each makes its per-frame object, then child 0. The
// static procedure hands its creation datum straight on as text, while the dynamic one asks a
// provider for a source and listens to the broadcasts that source names. Messages without a case
// of their own in the dynamic procedure are offered to the source, which decides whether child 0
// gets new text. Detach ends the source before the object that holds it.
constexpr uint32_t kUiTipTextStyle = 640;
constexpr int32_t kUiTipTextChild = 0;
constexpr float kUiTipNarrowWidth = 200, kUiTipWideWidth = 600, kUiTipPlainWidth = 400;

struct UiTipStaticObject {
  FrId frameId;
};

struct UiTipDynamicObject {
  FrId frameId;
  // Owned from attach to detach; null while the factory is still running.
  UiTipSource* source;
};

void UiTipClassQuery(uintptr_t query) { CtlClassSetBase(query, UiCtlTipProc); }

void UiTipMakeText(FrId frame, const wchar* text) {
  const FrId child = FrCreate(frame, kUiTipTextStyle, kUiTipTextChild, CtlTextMlProc, reinterpret_cast<uintptr_t>(text),
                              nullptr);
  FrSetMouseMask(child, 0, ~0u);
}

// Message 52: child 0's size for the tooltip's width limit.
void UiTipPreferredSize(const FrMsgRec* msg, uintptr_t p1) {
  const auto* rec = reinterpret_cast<const FrPreferredSizeRec*>(p1);
  // Narrow is tested first, so it wins when both style bits are set. With the wide style and 300
  // units offered the text wraps at 300, and with neither bit and 0 offered it wraps at 400.
  const float limit = (msg->style & UI_TIP_NARROW) ? kUiTipNarrowWidth
                      : (msg->style & UI_TIP_WIDE) ? kUiTipWideWidth
                                                   : kUiTipPlainWidth;
  // An offered width of 0 is unbounded.
  const float width = rec->availWidth > 0 ? std::min(limit, rec->availWidth) : limit;
  *rec->answer = FrGetPreferredSize(FrGetChild(msg->frameId, kUiTipTextChild), {width, rec->availHeight});
}

// A source showing its own copy of a fixed text.
class UiTipTextSource : public UiTipSource {
 public:
  explicit UiTipTextSource(const wchar* text) {
    for (const wchar* c = text; *c; ++c) m_text.Add(*c);
    // The loop stops before the terminator, so it is added here; an empty text still yields a
    // valid string.
    m_text.Add(0);
  }
  const wchar* GetText() override { return m_text.Data(); }
  bool Affects(const FrMsgRec*, uintptr_t, uintptr_t) override { return false; }
  void GetBroadcasts(Array<uint32_t>*) override {}

 private:
  Array<wchar> m_text;
};

// The downcast holds because the UiTipText constructor puts this factory into its own record. The
// text lies beyond the two base fields, so a copy of those fields alone would not do as the
// provider.
UiTipSource* UiTipTextMakeSource(const UiTipProvider* provider) {
  return new UiTipTextSource(static_cast<const UiTipText*>(provider)->Text());
}

}  // namespace

void UiTipSource::Destroy(uint32_t flags) {
  if (flags & 1) delete this;
  else this->~UiTipSource();
}

UiTipText::UiTipText(const wchar* text, uint32_t byteSize) : UiTipProvider{UiTipTextMakeSource, 0} {
  EDASSERTMSG(text, "UiTip.cpp: no text");
  // The index is tested before the character is read, so nothing past `byteSize` is touched even
  // without a terminator. An odd last byte is dropped: 7 bytes give at most 3 characters.
  for (uint32_t i = 0; i < byteSize / sizeof(wchar) && text[i]; ++i) m_text.Add(text[i]);
  m_text.Add(0);
}

uint32_t UiTipStaticProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      UiTipClassQuery(p1);
      return 0;
    case FR_MSG_ATTACH: {
      const auto* text = reinterpret_cast<const wchar*>(CtlCreationDatum(p1));
      EDASSERTMSG(text, "UiTip.cpp: a static tooltip without a text");
      CTL_OBJECT_NEW(UiTipStaticObject, msg, true, UiTipStaticObject{msg->frameId});
      UiTipMakeText(msg->frameId, text);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      // The rest of the chain goes first, so the size written next replaces any it left in the
      // answer; its return value is still passed back.
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      UiTipPreferredSize(msg, p1);
      return answer;
    }
    case FR_MSG_DETACH:
      CtlObjectDelete<UiTipStaticObject>(msg);
      break;
    default:
      break;
  }
  return FrCallNextProc(msg, p1, p2);
}

uint32_t UiTipDynamicProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_CLASS_QUERY:
      UiTipClassQuery(p1);
      return 0;
    case FR_MSG_CLASS_FIRST_USE:
    case FR_MSG_CLASS_LAST_GONE:
      // Leaving here keeps class-wide messages out of the default branch, which looks up a
      // per-frame object.
      break;
    case FR_MSG_ATTACH: {
      const auto* provider = reinterpret_cast<const UiTipProvider*>(CtlCreationDatum(p1));
      EDASSERTMSG(provider, "UiTip.cpp: a dynamic tooltip without a provider");
      EDASSERTMSG(provider->makeSource, "UiTip.cpp: a provider that makes no source");
      auto* object = CTL_OBJECT_NEW(UiTipDynamicObject, msg, true, UiTipDynamicObject{msg->frameId, nullptr});
      object->source = provider->makeSource(provider);
      EDASSERTMSG(object->source, "UiTip.cpp: the provider made no source");
      UiTipMakeText(msg->frameId, object->source->GetText());
      Array<uint32_t> broadcasts;
      object->source->GetBroadcasts(&broadcasts);
      for (uint32_t number : broadcasts) FrListen(msg->frameId, number);
      break;
    }
    case FR_MSG_PREFERRED_SIZE: {
      const uint32_t answer = FrCallNextProc(msg, p1, p2);
      UiTipPreferredSize(msg, p1);
      return answer;
    }
    case FR_MSG_DETACH: {
      if (auto* object = CtlObject<UiTipDynamicObject>(msg); object && object->source) {
        // Bit 0 makes the base Destroy use delete, so a factory has to return a source made with
        // new unless its class overrides Destroy.
        object->source->Destroy(1);
        object->source = nullptr;
      }
      CtlObjectDelete<UiTipDynamicObject>(msg);
      break;
    }
    default: {
      // The source is asked before the rest of the chain sees the message. Either pointer may be
      // null, as when a message arrives outside the span from attach to detach.
      auto* object = CtlObject<UiTipDynamicObject>(msg);
      if (object && object->source && object->source->Affects(msg, p1, p2))
        if (const FrId child = FrGetChild(msg->frameId, kUiTipTextChild))
          CtlTextMlSetText(child, object->source->GetText());
      break;
    }
  }
  return FrCallNextProc(msg, p1, p2);
}
