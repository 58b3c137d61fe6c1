/*
 * Ties test callbacks to the renderer's flush and checks when an idle font range is dropped. The
 * static flush hook reaches its spy through one global pointer, so only one GrFlushSpy may live at
 * a time. The font spy loads its range by measuring, then ages it with the fake clock.
 */
#include "support/graphics/GrDrawSpies.h"

#include "Base/rtl/TimeApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "support/graphics/GlyphRecord.h"

#include <unistd.h>

namespace {
GrFlushSpy* g_grFlushSpy = nullptr;
}  // namespace

GrFlushSpy::GrFlushSpy(std::function<void()> onFlush) : m_onFlush(std::move(onFlush)) {
  g_grFlushSpy = this;
  m_previous = GrFlushSetHook(GR_FLUSH_HOOK_TEX2D_PRE, Hook);
}

GrFlushSpy::~GrFlushSpy() {
  GrFlushSetHook(GR_FLUSH_HOOK_TEX2D_PRE, m_previous);
  g_grFlushSpy = nullptr;
}

void GrFlushSpy::Hook(uint32_t deviceId) {
  if (!g_grFlushSpy) return;
  // The hook that was installed before runs first, so the callback sees the state it leaves.
  if (g_grFlushSpy->m_previous) g_grFlushSpy->m_previous(deviceId);
  if (g_grFlushSpy->m_onFlush) g_grFlushSpy->m_onFlush();
}

GrFontAgeSpy::GrFontAgeSpy() : m_path(GlyphWriteSolidRangeFile(2)) {
  if (m_path.empty()) return;
  const int metrics[2] = {3, 8};
  m_font = GrFontCreate(0, metrics);
  const std::u16string name(m_path.begin(), m_path.end());
  GrFontAddRange(m_font, u'a', u'c', name.c_str());
  GrFontEndFrame();
  float width = 0;
  // Measuring "ab" needs glyphs of the a to c range, which makes the font load it; the width
  // itself is not used.
  GrFontMeasureText(m_font, u"ab", 2, 1000, 8, 0, nullptr, &width);
}

GrFontAgeSpy::~GrFontAgeSpy() {
  if (m_font) HandleClose(m_font);
  if (!m_path.empty()) unlink(m_path.c_str());
}

void GrFontAgeSpy::Age() {
  TimeAdvanceFake(GR_FONT_PURGE_MS + 1);
  GrFontEndFrame();
}

bool GrFontAgeSpy::Loaded() const {
  return m_font && GrFontFromHandle(m_font)->ranges[0].state == GR_RANGE_LOADED;
}
