#pragma once
// The fixture of the icon and tabard tests: the UI kit with the mission
// client (skill icons read the home territory), fatal assertions thrown, the
// icon caches empty at both ends, and the count of live handles, which shows
// whether a texture or material was released.
#include "Base/rtl/HandleApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Ui/UiIconApi.h"
#include "support/TestAssert.h"
#include "support/ui/UiKit.h"

class UiIconKit : public UiKit {
 protected:
  void SetUp() override {
    MsCliStartup();
    UiKit::SetUp();
    XqInstallThrowingAssertHook();
    UiIconReleaseAll();
  }
  void TearDown() override {
    UiIconReleaseAll();
    UiKit::TearDown();
  }
  static uint32_t LiveHandles() {
    uint32_t chunks = 0, live = 0;
    HandleTestGetPool(&chunks, &live);
    return live;
  }
};
