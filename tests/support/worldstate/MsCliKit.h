#pragma once
// The mission client's fixture: the world-state kit with the mission client
// started, an archive in memory as the default archive (the manifest cache
// and the reconnect record live there), and the context of slot 17 at hand.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "support/fakes/MemArchive.h"
#include "support/worldstate/WsKit.h"

class MsCliKit : public WsKit {
 protected:
  void SetUp() override {
    handle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
    ASSERT_TRUE(handle);
    FileSetDefaultArchive(handle);
    MsCliStartup();
    WsKit::SetUp();
    ctx = MsCliGetContext();
    ASSERT_NE(ctx, nullptr);
  }
  void TearDown() override {
    WsKit::TearDown();
    HandleClose(handle);
  }

  MemArchive archive;
  HArchive handle = nullptr;
  MsCliContext* ctx = nullptr;
};
