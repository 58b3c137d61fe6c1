// A marked-up text from outside: the first eight bytes choose the control's
// defaults and the layout rectangle, the rest is the UTF-16 text (up to its
// first 0). The text is parsed with a fixed-advance measuring callback and an
// image callback that record what they get. Nothing may crash or assert,
// every run must lie inside the text, images must have sizes above 0, and the
// log must hold only markup messages, each within the log's line, no more
// than a few per tag and per parameter.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Controls/CtlTextMlInternal.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrInternal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "CtlMarkup: %s\n", what);
  abort();
}

struct Run {
  const wchar* begin;
  const wchar* end;
  uint64_t calls = 0;
};

uint32_t Measure(void* control, const CtlTextMlState* state, const wchar* run, uint32_t length, const FrRect* rect,
                 CtlTextMlCursor* cursor, FrRect* box) {
  auto* r = static_cast<Run*>(control);
  ++r->calls;
  Check(run >= r->begin && run + length <= r->end, "a run outside the text");
  Check(cursor->y <= 0, "the cursor above its line");
  Check(rect->y0 <= rect->y1, "an upside-down rectangle");
  const float h = state->textStyle == -1 ? 14 : FrGetStyleLineHeight(state->textStyle);
  const float room = std::max(0.0f, rect->x1 - rect->x0 - cursor->x);
  uint32_t n = std::min(length, uint32_t(std::min(room / 8, 1.0e6f)));
  if (rect->y1 + cursor->y - h < rect->y0) n = 0;
  if (n) {
    const float x = rect->x0 + cursor->x, top = rect->y1 + cursor->y;
    *box = {x, top - h, x + 8 * float(n), top};
    cursor->x += 8 * float(n);
  }
  return n;
}

void Image(void* control, const CtlTextMlState*, const CtlTextMlImage* image) {
  ++static_cast<Run*>(control)->calls;
  Check(image->size.x > 0 && image->size.y > 0, "an image without a size");
  Check(image->artSize.x > 0 && image->artSize.y > 0 && image->viewSize.x > 0 && image->viewSize.y > 0,
        "an image without art or view");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > (1u << 16)) return 0;
  std::u16string text;
  for (size_t i = 8; i + 1 < size; i += 2) {
    const char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (!c) break;
    text += c;
  }

  PropSet* previous = ExeGetContext();
  PropSet* block = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(block);
  // A back end that accepts every record: nothing is drawn.
  GrBackEndProc saved =
      GrBackEndSetEntry(GR_BACKEND_STUB, [](uint32_t, uint32_t, const void*) -> uint32_t { return GR_DDI_OK; });
  HGrDevice device = GrDeviceCreate(GR_BACKEND_STUB, 0, nullptr);
  Check(device != nullptr, "no device");
  GrDeviceSetMode(device, 2);
  GrDeviceCommitOptions(device);
  FrStartup(device);
  FrRectSetScreenMetrics(1024, 768, 1);
  const uint8_t white[4] = {255, 255, 255, 255};
  FrDefineTextStyle(0, 0, 0, white, u"Body");
  FrDefineTextStyle(1, 1, 0, white, u"Header1");

  CtlTextMlState defaults = {0, 0xFF64BEEB, 256, 0xFF78D2FF, 0, 0, -1, 0, 0};
  defaults.textStyle = data[0] % 3 == 2 ? -1 : data[0] % 3;
  defaults.styleFlags = data[1];
  const FrRect rect = {0, float(data[2]), float(data[3]) * 8, float(data[2]) + float(data[4] | data[5] << 8)};
  const float lineHeight = float(1 + data[6] % 40);
  HGrMaterial images[2] = {reinterpret_cast<HGrMaterial>(uintptr_t(0x10)), reinterpret_cast<HGrMaterial>(uintptr_t(0x20))};
  const uint32_t imageCount = data[7] % 3;

  Run run = {text.c_str(), text.c_str() + text.size()};
  LogCapture* log = LogCaptureBegin(0);
  CtlTextMlMarkup(&defaults, &rect, lineHeight, text.c_str(), images, imageCount, data[7] & 0x80 ? nullptr : Image,
                  Measure, &run);
  uint64_t lines = 0;
  int level;
  while (const wchar* line = LogCaptureNext(log, &level)) {
    const std::u16string s(line);
    Check(s.rfind(u"CtlTextMl::", 0) == 0, "a log line not of the markup");
    Check(s.size() < LOG_TEXT_CHARS, "a log line past the log's length");
    ++lines;
  }
  LogCaptureEnd(log);
  const uint64_t tags = uint64_t(std::count(text.begin(), text.end(), u'<'));
  Check(lines <= 3 * tags + 2 * text.size(), "more log lines than tags and parameters allow");
  Check(run.calls <= 2 * text.size() + 1, "more callbacks than the text has characters");

  FrShutdown();
  FrTestReset();
  FrTextTestReset();
  EvtGrTestRunExitHook();  // the device the framework attached
  HandleClose(device);
  GrBackEndSetEntry(GR_BACKEND_STUB, saved);
  ExeSetContext(previous);
  PropDestroy(block);
  return 0;
}
