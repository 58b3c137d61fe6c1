// The agent view's door driven by a script of calls, as the server, cinematic
// scripts and windows would drive it: views made and removed, every notice
// with agent ids from a small set (0 and ids past the agent world's limit
// among them) and values from the input (NaN, infinities, huge counts),
// targets, focus, and frames of update and draw collection with elapsed
// times from the input. The agent view runs whole over a stub renderer and
// the agent world of an interactive context; no map or archive is loaded,
// so views have no models. No input may fail an assertion, crash or grow
// memory without bound.
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Graphics/GrInternal.h"
#include "AgentView/AvApi.h"
#include "support/fakes/PrDefaultsScope.h"

#include <bit>
#include <cstdlib>
#include <cstring>

namespace {

// Agents a script names: 0, characters, gadget and item agents, an agent
// without anything, and ids at and past the agent world's limit.
constexpr uint32_t kAvFuzzAgents[] = {0, 1, 2, 3, 4, 5, 6, 7, 65535, 65536, 0xFFFFFFFF};
constexpr uint32_t kAvFuzzAgentCount = uint32_t(sizeof(kAvFuzzAgents) / sizeof(kAvFuzzAgents[0]));
constexpr uint32_t kAvFuzzSteps = 4096;  // calls of one input at most

struct AvFuzzScript {
  ByteReader in;
  uint32_t Agent() {
    uint32_t b = 0;
    in.U8(&b);
    return kAvFuzzAgents[b % kAvFuzzAgentCount];
  }
  uint32_t Word() {
    uint32_t w = 0;
    in.U32(&w);
    return w;
  }
  float Float() { return std::bit_cast<float>(Word()); }
};

void AvFuzzAgentWorld() {
  // Characters 1-3 (kind 1) and plain agents 4-7 standing near the origin.
  for (uint32_t id = 1; id <= 7; ++id) {
    AgAgentDesc d{};
    d.id = id;
    d.kind = id <= 3 ? 1 : 3;
    d.kindValue = id <= 3 ? 0x20000000u + id : 0;
    d.speedFactor = 1;
    d.speed = 288;
    d.radius = 20;
    d.facing[1] = 1;
    d.position = {float(id) * 50, 0, 0, 0};
    d.moveTarget = d.destination = AgPosUnset();
    AgCreateAgent(d);
  }
}

void AvFuzzStep(AvFuzzScript& s, uint32_t op) {
  const uint32_t a = s.Agent();
  switch (op % 64) {
    case 0: AvCreateCharView(a, s.Word()); break;
    case 1: AvCreateCharViewFrom(a, s.Word() & 0xFF, s.Word()); break;
    case 2: AvRemoveCharView(a); break;
    case 3: AvCreateGadgetView(a, s.Word()); break;
    case 4: AvRemoveGadgetView(a); break;
    case 5: AvCreateItemView(a, s.Word()); break;
    case 6: AvRemoveItemView(a); break;
    case 7: AvAgentTakeItem(a, s.Agent()); break;
    case 8: AvItemKeep(a, s.Agent()); break;
    case 9: AvGadgetLaunch(a); break;
    case 10: AvGadgetPlayActivate(a, s.Word()); break;
    case 11: {
      const MsgPoint p{s.Float(), s.Float(), s.Word() & 0xF, 0};
      AvGadgetAction11(a, &p, s.Float(), s.Word(), s.Word());
      break;
    }
    case 12: AvGadgetAction12(a, s.Word(), s.Word()); break;
    case 13: AvCharBeginActionGroup(a); break;
    case 14: AvCharAction3(a, s.Agent(), s.Word() & 1); break;
    case 15: AvCharAction5(a, s.Word(), s.Word(), s.Word()); break;
    case 16: AvCharAction7(a, s.Word(), s.Word()); break;
    case 17: AvCharAction8(a, s.Word(), s.Word()); break;
    case 18: {
      const MsgPoint p{s.Float(), s.Float(), s.Word() & 0xF, 0};
      AvCharAction11(a, &p, s.Float(), s.Word(), s.Word());
      break;
    }
    case 19: AvCharAction12(a, s.Word(), s.Word()); break;
    case 20: AvCharAction21(a, s.Agent(), s.Word()); break;
    case 21: AvCharAction25(a, s.Agent(), s.Word()); break;
    case 22: AvCharAction24(a, s.Float()); break;
    case 23: AvCharAction27(a, s.Word()); break;
    case 24: AvCharAction9(a, s.Word(), s.Word()); break;
    case 25: AvCharEffect0(a, s.Word(), s.Word()); break;
    case 26: AvCharEffect2Bar(a, s.Agent(), s.Float(), s.Word(), s.Word()); break;
    case 27: AvCharEffect3OrEnd(a, s.Word()); break;
    case 28: AvCharEffect11Bar(a, s.Agent(), s.Word(), s.Float(), s.Word(), s.Word()); break;
    case 29: AvCharEffect16Bar(a, s.Word(), s.Float()); break;
    case 30: AvCharEffect19(a, s.Float()); break;
    case 31: AvCharSetBarCeiling(a, s.Word(), s.Float(), s.Float()); break;
    case 32: AvCharSetBarValue(a, s.Word(), s.Float()); break;
    case 33: AvCharSetBarValueRate(a, s.Word(), s.Float()); break;
    case 34: AvCharSetBarMax(a, s.Word(), s.Word()); break;
    case 35: AvCharSetStateWord(a, s.Word()); break;
    case 36: AvCharMergeStateWord(a, s.Word()); break;
    case 37: AvCharSetLevel(a, s.Word()); break;
    case 38: AvCharSetLevelEffect(a, s.Word()); break;
    case 39: AvCharSetProfessions(a, s.Word(), s.Word()); break;
    case 40: AvCharShowBang(a, s.Word()); break;
    case 41: AvCharHideBang(a); break;
    case 42: AvCharSetGlow(a, s.Word()); break;
    case 43: AvCharSetRates(a, s.Float(), s.Float()); break;
    case 44: AvCharFade(a, s.Float(), s.Word()); break;
    case 45: AvCharRefreshSlots(a, s.Word() & 1); break;
    case 46: AvCharPlayCinematicSequence(a, s.Word(), s.Word(), s.Word()); break;
    case 47: AvCharEndCinematicSequence(a); break;
    case 48: AvCharMarkNextAction(a); break;
    case 49: {
      const MsgPoint p{s.Float(), s.Float(), s.Word(), 0};
      AvCharEffect10(&p, s.Word(), s.Word(), s.Word(), s.Word());
      break;
    }
    case 50: AvCharSetTeamColorIndex(a, s.Word()); break;
    case 51: AvCharUpdateGuildIndex(a, s.Word()); break;
    case 52: AvCharEffect9(a, s.Agent(), s.Word()); break;
    case 53: AvCharRefreshAppearance(a); break;
    case 54: AvSetFocusAgent(a); break;
    case 55: AvSetFocusAgentEntry(a); break;
    case 56: AvCycleTargetNearest(s.Word()); break;
    case 57: AvCycleTargetNext(s.Word()); break;
    case 58: AvTargetSet(a); break;
    case 59: AvUpdate(s.Float()); break;
    case 60: {
      ModelDrawList models{16};
      uint32_t first = 0, count = 0;
      AvRenderCollect(&models, &first, s.Float(), &count);
      break;
    }
    case 61: {
      const float p[3] = {s.Float(), s.Float(), s.Float()};
      AvMannequinPlace(s.Word() & 63, p, s.Float(), s.Float());
      break;
    }
    case 62: {
      AvBarRecord r;
      AvGetCharHealth(a, &r);
      Vec3 v{};
      AvGetAgentVelocity(a, &v);
      (void)AvGetCharLevel(a);
      (void)AvViewedAgentFlag(a);
      break;
    }
    default: {
      AvBeginCinematicView();
      AvEndCinematicView();
      AvUpdateAllPartyFlags();
      break;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PropSet* const saved = ExeGetContext();
  PropSet* const context = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(context);
  const GrBackEndProc backEnd =
      GrBackEndSetEntry(GR_BACKEND_STUB, [](uint32_t, uint32_t, const void*) -> uint32_t { return GR_DDI_OK; });
  HGrDevice device = GrDeviceCreate(GR_BACKEND_STUB, 0, nullptr);
  if (!device) abort();
  GrDeviceSetCurrent(device);
  {
    // Characters drawn in a frame cast shadows, which read the preferences.
    PrDefaultsScope prefs;
    AvStartup();
    AvFuzzAgentWorld();
    AvFuzzScript s{ByteReader(data, size)};
    uint32_t op = 0;
    for (uint32_t step = 0; step < kAvFuzzSteps && s.in.U8(&op); ++step) AvFuzzStep(s, op);
    AvShutdown();
  }
  GrDeviceSetCurrent(nullptr);
  HandleClose(device);
  GrBackEndSetEntry(GR_BACKEND_STUB, backEnd);
  ExeSetContext(saved);
  PropDestroy(context);
  return 0;
}
