// A cinematic script as the server sends it: it is validated, every scene is
// started in turn and 600 frames are advanced, over the recording agent view
// and the world stub, with two characters bound (one with a view, one
// without) and the sound calls answered by a stand-in. No input may fail an
// assertion, crash, read outside the script, break one of the agent view's
// preconditions, or schedule more than the cinematic's bound of events.
#include "Base/rtl/PropApi.h"
#include "Client/Cinematic/CiScriptApi.h"
#include "support/worldstate/WsWorldStub.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <vector>

namespace {

HSound FakeSound() { return reinterpret_cast<HSound>(uintptr_t(0x1000)); }

const CiSoundSvc kSounds = {
    [](const wchar*, uint32_t) { return FakeSound(); },
    [](const wchar*, uint32_t, const SndVec3*, float) { return FakeSound(); },
    [](HSound, float) {},
    [](uint32_t, uint32_t, float) {},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The script is copied to a block of its own size, so a read past its end is seen.
  std::vector<uint8_t> script(data, data + size);
  PropSet* const saved = ExeGetContext();
  PropSet* const context = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(context);
  {
    AvRecorderScope av;
    WsWorldStub world;
    const CiSoundSvc* savedSounds = CiSoundInstall(&kSounds);
    av->DeclareView(101);
    av->SetPosition(101, Vec3{10, 20, 30});
    av->SetHeight(101, 100);
    CiCinematic cin;
    CiCinematicBindCharacter(&cin, 7, 101, u"Ada", 3);
    CiCinematicBindCharacter(&cin, 8, 102, u"Bo", 2);
    CiCliScriptValidate(&cin, script.empty() ? nullptr : script.data(), script.size());
    for (uint32_t scene = 0; scene < cin.scenes.size(); ++scene) CiCinematicStartScene(&cin, scene);
    for (int frame = 0; frame < 600; ++frame) {
      CiCinematicAdvance(&cin, 1.0f / 60);
      CiCinematicCameraPose(&cin);
    }
    if (cin.eventsScheduled > CI_EVENT_LIMIT) __builtin_trap();
    if (!av->Broken().empty()) __builtin_trap();
    CiSoundInstall(savedSounds);
  }
  ExeSetContext(saved);
  PropDestroy(context);
  return 0;
}
