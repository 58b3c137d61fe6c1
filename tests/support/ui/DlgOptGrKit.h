#pragma once
// The graphics options page's fixture on the UI kit: the capture back end
// with one adapter whose modes a test sets, the device's display set and
// read by mode and option, the page opened under the kit's host, the player
// picking list items, and commits made to fail.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "Ui/DlgOptApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiOptionsKit.h"

#include <memory>
#include <string>
#include <vector>

using DlgOptGrMode = GrCapture::Adapter::Mode;
constexpr uint32_t kDlgOptGrFull = 0, kDlgOptGrWindowed = 2;

// The device's display as the page reads it.
struct DlgOptGrDisplay {
  uint32_t mode, width, height, refresh, kind;
};

class DlgOptGrKit : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    scope = std::make_unique<UiOptionsScope>();
    capture->adapters = {{u"Card", 0, 256u << 20, {}}};
  }
  void TearDown() override {
    if (page) FrDestroy(page);
    capture->onRecord = nullptr;
    capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 0);
    scope.reset();
    UiKit::TearDown();
  }
  static HGrDevice Device() { return FrGetDevice(); }
  static uint32_t Option(uint32_t mode, uint32_t option) { return GrDeviceGetModeOption(Device(), mode, option); }
  static void SetDisplay(const DlgOptGrDisplay& d) {
    GrDeviceSetMode(Device(), d.mode);
    GrDeviceSetOption(Device(), d.mode, 10, d.width);
    GrDeviceSetOption(Device(), d.mode, 11, d.height);
    GrDeviceSetOption(Device(), d.mode, 8, d.refresh);
    GrDeviceSetOption(Device(), d.mode, 16, d.kind);
    ASSERT_EQ(GrDeviceCommitOptions(Device()), 1);
  }
  void Modes(std::vector<DlgOptGrMode> modes) { capture->adapters[0].modes = std::move(modes); }
  FrId Open() {
    page = FrCreate(host, 0, 1, DlgOptGrProc, 0, u"DlgOptGr");
    FrSetRect(page, {10, 10}, {700, 600});
    Frame();
    return page;
  }
  FrId Child(int32_t id) const { return FrGetChild(page, id); }
  std::vector<uint32_t> Values(int32_t list) const {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < CtlDropListGetCount(Child(list)); ++i)
      out.push_back(CtlDropListGetItemData(Child(list), int32_t(i)));
    return out;
  }
  std::u16string ItemText(int32_t list, int32_t index) const {
    wchar text[64] = {};
    CtlDropListGetItemText(Child(list), index, 64, text);
    return text;
  }
  int32_t Selected(int32_t list) const { return CtlDropListGetSelection(Child(list)); }
  // The player picks an item of a list.
  void Pick(int32_t list, int32_t index) {
    CtlSendMsg81(Child(list), uintptr_t(index));
    FrNotifyParent(Child(list), 6, uintptr_t(index), 0);
  }
  int32_t Slider() const {
    int32_t value = -1;
    CtlSendMsg(Child(DLG_OPT_GR_QUALITY), 72, reinterpret_cast<uintptr_t>(&value));
    return value;
  }
  // The next `count` commits that send changes fail.
  void FailCommits(uint32_t count) {
    failing = count;
    capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 1);
    capture->onRecord = [this](uint32_t, uint32_t type) {
      if (type == GR_CMD_APPLY_CHANGES && failing && --failing == 0) capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 0);
    };
  }

  std::unique_ptr<UiOptionsScope> scope;
  FrId page = 0;
  uint32_t failing = 0;
};
