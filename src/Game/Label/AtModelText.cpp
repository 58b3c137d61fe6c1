// Model texts: a text that floats up as a text model rather than a control.
// The frame decodes the text; when it arrives the model is laid out from it
// in the frame's text style and the label's colour. A later arrival replaces
// the model; the label is placed and listed once, at its first model.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Event/GameEventApi.h"
#include "Game/Label/AtModelFloatInternal.h"

namespace {

constexpr float kAtTextCell = 32;
constexpr uint32_t kAtTextStyle = 2;

class AtModelText : public AtModelFloat {
 public:
  void Init(FrId labelFrame, const void* rec) override;
  void TextArrived(const wchar* text);

 private:
  Array<wchar> text_{128};  // the stored text, then the segment drawn from the mark
  uint32_t mark_ = 0;
  uint32_t colour_ = 0;
  bool placed_ = false;
};

void AtModelText::Init(FrId labelFrame, const void* datum) {
  const auto* rec = static_cast<const GameEvtAvFloatNumberRec*>(datum);
  frame = labelFrame;
  agent = rec->agent;
  kind = uint32_t(rec->textClass);
  colour_ = rec->colour;
  style = kAtTextStyle;
  elapsed = 0;
  value = 0;
  FrSetTextStyle(frame, rec->style);
  if (rec->text) {
    uint32_t n = 0;
    while (rec->text[n]) ++n;
    text_.Append(rec->text, n);
  }
  mark_ = text_.Count();
  if (rec->text) FrSetText(frame, rec->text, 0);
}

void AtModelText::TextArrived(const wchar* text) {
  text_.SetCount(mark_);
  uint32_t n = 0;
  while (text && text[n]) ++n;
  if (n) text_.Append(text, n);
  const wchar* segment = text_.Data() + mark_;
  const float rect[4] = {0, 0, kAtTextCell * float(n), kAtTextCell};
  Array<HGrModel> models;
  if (n) {
    const Vec2 size = FrMeasureText(frame, segment, n, rect, 0, -1, 0, nullptr);
    modelWidth = size.x, modelHeight = size.y;
    FrLayoutText(frame, segment, n, rect, 0, -1, 0, colour_, nullptr, &models);
  }
  // The text came from a server: an empty one keeps what is shown.
  if (models.IsEmpty()) {
    LogMsg(2, "AtModelText: a text of %u units laid out no model", n);
    return;
  }
  if (model) HandleClose(model);
  model = models[0];
  for (uint32_t i = 1; i < models.Count(); ++i) HandleClose(models[i]);
  if (!placed_) {
    placed_ = true;
    Place();
    return;
  }
  ScaleModel(AT_MODEL_PLACED_SCALE);
  FrInvalidateLayers(frame, 1u << AT_MODEL_FLOAT_LAYER);
}

}  // namespace

uint32_t AtModelTextProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  switch (msg->message) {
    case FR_MSG_ATTACH:
      AtModelFloatAttach(msg, p1, new AtModelText, "AtModelText: a text without its record");
      return 0;
    case FR_MSG_TEXT_READY: {
      auto* label = static_cast<AtModelText*>(AtModelFloatOf(msg));
      const auto* rec = reinterpret_cast<const FrDecodedTextRec*>(p1);
      if (label && rec) label->TextArrived(rec->text);
      return 0;
    }
    default:
      return AtModelFloatHandleMessage(msg, p1, p2, AtModelFloatOf(msg));
  }
}
