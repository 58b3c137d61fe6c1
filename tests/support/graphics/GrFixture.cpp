#include "support/graphics/GrFixture.h"

#include "Base/rtl/TimeApi.h"
#include "Engine/Graphics/GrInternal.h"

void GrFixture::SetUp() {
  m_oldBlock = ExeGetContext();
  m_block = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(m_block);
  m_oldMode = TimeGetClockMode();
  TimeSetClockMode(TIME_MODE_CONTEXT);
  TimeSetFake(1000, TIME_FILETIME_2001);
  m_log = LogCaptureBegin(0);
  capture = std::make_unique<GrCapture>();
  GrDeviceTestReset();
  GrPerfTestReset();
}

void GrFixture::TearDown() {
  GrDeviceTestReset();
  capture.reset();
  GrIdTestResetRows();
  LogCaptureEnd(m_log);
  m_log = nullptr;
  TimeSetClockMode(m_oldMode);
  ExeSetContext(m_oldBlock);
  PropDestroy(m_block);
  m_block = nullptr;
}

void GrFixture::AdvanceMs(uint32_t ms) { TimeAdvanceFake(ms); }

std::vector<std::string> GrFixture::TakeLog() {
  std::vector<std::string> lines;
  int level;
  while (const wchar* text = LogCaptureNext(m_log, &level)) {
    std::string line;
    for (; *text; ++text) line += char(*text);
    lines.push_back(line);
  }
  return lines;
}
