#pragma once
// The mission client's fixture: the world-state kit with the mission client
// started, an archive in memory as the default archive (the manifest cache
// and the reconnect record live there), the context of slot 17 at hand, and
// the connection layer's events posted to the mission client.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Platform/Evt/EvtApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "support/fakes/MemArchive.h"
#include "support/worldstate/WsKit.h"

#include <cstring>
#include <vector>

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
  // A connection event (travel, connect, loss) as the event system hands it
  // to the mission client's handler.
  void Post(uint32_t code, const void* record, uint32_t size) {
    std::vector<uint8_t> event(sizeof(EvtPostBody) + size);
    const EvtPostBody body{code, 0, size};
    memcpy(event.data(), &body, sizeof body);
    if (size) memcpy(event.data() + sizeof body, record, size);
    uint32_t stop = 0;
    const EvtDispatchInfo info{0, EVT_POSTED, uint32_t(event.size()), &stop, nullptr};
    MsCliOnConnEvent(&info, event.data());
  }

  MemArchive archive;
  HArchive handle = nullptr;
  MsCliContext* ctx = nullptr;
};
