#pragma once
// The fixture of control tests that reach the input method, over a control
// fixture (CtlKit, CtlEditKit): a game window, the scripted input-method back end and the
// input-method layer started on that window (the input method manager's
// path). What the controls hand to the layer shows in its text mirror
// (`state`), the back end's operations show as the capture's type-11
// records (ImeOps), and synthesised page keys in the window's queue (PageKeys).
#include "Engine/Frame/ImeApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Host/Ime/HostImeApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/graphics/GrCapture.h"

#include <gtest/gtest.h>

#include <vector>

template <class Base>
class CtlImeKitOf : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    HostWinDesc desc = {"ime", 0, 0, 64, 48, 0, WindowProc, 0};
    win = HostWinCreate(&desc);
    ASSERT_NE(win, 0u);
    HostImeUseScript(&script);
    state = ImeInitialize();
    ImeAttachWindow(win);
    ImeEnable();
    PageKeys();
    this->capture->Clear();
  }
  void TearDown() override {
    if (state) ImeDetachWindow(win);
    HostImeUseScript(nullptr);
    HostWinDestroy(win);
    PageKeys();
    OsInputTestReset();
    Base::TearDown();
  }

  // The operations sent to the back end since the last call: {operation, first, second}.
  std::vector<std::vector<uint64_t>> ImeOps() {
    std::vector<std::vector<uint64_t>> ops;
    for (const GrTypedRecord& r : this->capture->Records())
      if (r.type == GR_CMD_IME) ops.push_back(r.fields);
    this->capture->Clear();
    return ops;
  }
  // The virtual keys pressed in the window's queue since the last call.
  std::vector<uintptr_t> PageKeys() {
    std::vector<uintptr_t> keys;
    HostMsg msg;
    for (int i = 0; i < 1000 && HostPeekMessage(&msg, true); ++i)
      if (msg.message == HOST_MSG_KEYDOWN) keys.push_back(msg.wParam);
    return keys;
  }

  HostImeScript script;
  ImeState* state = nullptr;
  HWin win = 0;

 private:
  static intptr_t WindowProc(HWin w, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    return HostDefWindowProc(w, message, wParam, lParam);
  }
};
