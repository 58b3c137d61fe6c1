// The account, cinematic, gadget and guild protocols on a real game
// connection: the loopback game server sends every incoming row of the four
// blocks with random values in its format's bounds, the clients of the
// interactive context (made by the factories through their slots) get each,
// and every outgoing row reaches the server as its sender laid it out.
#include "AcctProtoFake.h"
#include "Base/rtl/PropApi.h"
#include "CharProtoFake.h"
#include "CiProtoFake.h"
#include "GdProtoFake.h"
#include "GuProtoFake.h"
#include "support/fixtures/GcGameRig.h"
#include "Net/Proto/CiMsgApi.h"
#include "Net/Proto/GdMsgApi.h"
#include "Net/Proto/GuMsgApi.h"
#include "support/MsgStreamBuilder.h"

#include <random>
#include <utility>

namespace {

using namespace gcgame;

using MadeAcct = MadeClient<AcctClient, AcctClientRecorder, AcctClientFactory, AcctClientSetFactory>;
using MadeCi = MadeClient<CiClient, CiClientRecorder, CiClientFactory, CiClientSetFactory>;
using MadeGd = MadeClient<GdClient, GdClientRecorder, GdClientFactory, GdClientSetFactory>;
using MadeGu = MadeClient<GuClient, GuClientRecorder, GuClientFactory, GuClientSetFactory>;
using MadeChar = MadeClient<CharClient, CharClientRecorder, CharClientFactory, CharClientSetFactory>;
using BlockMsgLoopbackTest = GcGameBlocksTest<MadeAcct, MadeCi, MadeGd, MadeGu, MadeChar>;

TEST_F(BlockMsgLoopbackTest, EveryMessageReachesItsClientAndSendersReachTheServer) {
  std::mt19937 rng(49);
  LoopbackScript script;
  size_t sent = 0;
  using Rows = std::pair<const MsgRowDesc*, uint32_t>;
  for (const auto& [rows, count] : {Rows{g_AcctRows, g_AcctRowCount}, Rows{g_CiRows, g_CiRowCount},
                                    Rows{g_GdRows, g_GdRowCount}, Rows{g_GuRows, g_GuRowCount}}) {
    for (uint32_t i = 0; i < count; ++i) {
      if (!rows[i].incoming) continue;
      script.SendRecord(MsgBuildRecord(rows[i].format, rows[i].words, MsgPick::kRandom, rng).sent);
      sent += rows[i].id != 270;  // a piece waits for 271
    }
  }
  const std::string key = Hex(kIdentity, 16);
  script.Expect(105);
  script.Expect(186, {{1, "1"}, {2, "\"Name\""}});
  script.Expect(187, {{1, "2"}, {2, "\"Rank\""}});
  script.Expect(188, {{1, "4"}, {2, "\"Title\""}, {3, "3"}});
  script.Expect(189, {{1, "6"}, {2, key}, {3, "5"}});
  script.Expect(190, {{1, "8"}, {2, key}, {3, "7"}});
  script.Expect(191, {{1, "9"}, {2, "\"Ally\""}});
  script.Expect(192, {{1, "11"}, {2, "10"}});
  script.Expect(193, {{1, "12"}, {2, "\"Rival\""}});
  script.Expect(194, {{1, "13"}});
  script.Expect(195, {{1, "14"}});
  script.Expect(196, {{1, "15"}, {2, "\"Kick\""}});
  script.Expect(197, {{1, "16"}, {2, "\"A note for all\""}});
  script.Expect(198, {{1, "18"}, {2, "17"}, {3, "\"Hall\""}});
  game1.SetScript(script);
  StartServers(TravelAnswer(1, "127.0.0.3", kKey1, 300));
  ASSERT_EQ(Connect(Travel(), 0, 0).result, 0u);
  auto received = [] {
    return MadeAcct::Calls() + MadeCi::Calls() + MadeGd::Calls() + MadeGu::Calls() + MadeChar::Calls();
  };
  ASSERT_TRUE(StepUntil([&] { return received() >= sent; }));
  EXPECT_EQ(MadeAcct::Calls(), 15u);
  EXPECT_EQ(MadeCi::Calls(), 8u);
  EXPECT_EQ(MadeGd::Calls(), 13u);
  EXPECT_EQ(MadeChar::Calls(), 1u);  // 269
  EXPECT_EQ(MadeGu::Calls(), 31u);

  InContext([&] {
    EXPECT_EQ(CiSendMsg105(), 1);
    EXPECT_EQ(GuCliSendMsg186(u"Name", 1), 1);
    EXPECT_EQ(GuCliSendMsg187(u"Rank", 2), 1);
    EXPECT_EQ(GuCliSendMsg188(u"Title", 3, 4), 1);
    EXPECT_EQ(GuCliSendMsg189(kIdentity, 5, 6), 1);
    EXPECT_EQ(GuCliSendMsg190(kIdentity, 7, 8), 1);
    EXPECT_EQ(GuCliSendMsg191(u"Ally", 9), 1);
    EXPECT_EQ(GuCliSendMsg192(10, 11), 1);
    EXPECT_EQ(GuCliSendMsg193(u"Rival", 12), 1);
    EXPECT_EQ(GuCliSendMsg194(13), 1);
    EXPECT_EQ(GuCliSendMsg195(14), 1);
    EXPECT_EQ(GuCliSendMsg196(u"Kick", 15), 1);
    EXPECT_EQ(GuCliSendMsg197(u"A note for all", 16), 1);
    EXPECT_EQ(GuCliSendMsg198(u"Hall", 17, 18), 1);
  });
  ExpectScriptRunsToItsEnd(game1.Log());
}

// Each new context gets the four clients in their own slots from the
// factories, and hands them back when it ends.
TEST_F(BlockMsgLoopbackTest, SlotHooksUseTheFactories) {
  PropSet* block = PropCreate(0);
  ASSERT_NE(MadeAcct::fake, nullptr);
  EXPECT_EQ(block->slots[PROP_SLOT_ACCOUNT_CLIENT], static_cast<AcctClient*>(MadeAcct::fake));
  EXPECT_EQ(block->slots[PROP_SLOT_CINEMATIC_CLIENT], static_cast<CiClient*>(MadeCi::fake));
  EXPECT_EQ(block->slots[PROP_SLOT_GADGET_CLIENT], static_cast<GdClient*>(MadeGd::fake));
  EXPECT_EQ(block->slots[PROP_SLOT_GUILD_CLIENT], static_cast<GuClient*>(MadeGu::fake));
  PropDestroy(block);
  EXPECT_EQ(MadeAcct::fake, nullptr);
  EXPECT_EQ(MadeCi::fake, nullptr);
  EXPECT_EQ(MadeGd::fake, nullptr);
  EXPECT_EQ(MadeGu::fake, nullptr);
}

}  // namespace
