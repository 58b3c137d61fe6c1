// One sound cache entry processed to the end over outside file bytes: the
// container type, the "AMP" header, the stream decision, the whole-file
// decode with its trim, or a stream's start and refills, against the
// recording device. The first byte picks the play flags; the rest is the
// archive file. Nothing may read outside the file or the decoded PCM, the
// voice made must fit the data it was made of, and the counted bytes must
// add up.
#include "Base/rtl/FileApi.h"
#include "Engine/Sound/SndCacheApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "support/OneFileArchive.h"
#include "support/sound/FakeSndCacheUser.h"
#include "support/sound/RecordingSndDevice.cpp"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  SndHooks* h = SndGetHooks();
  h->fmodDevice = [] { return RecordingSndDevice(RecordingSndKind::First); };
  h->decodeThreadStart = nullptr;  // passes run here, on this thread
  SndGetCacheHooks()->createInstance = FakeSndCacheUser::Create;
  SndGetCacheHooks()->scriptLoad = [](const wchar*, HandleRec*) -> HSndScriptCode {
    return nullptr;  // scripts have their own target
  };
  SndSetDeviceType(SND_DEVICE_FMOD);
  SndInit(1);
  Check(fuzzsnd::OpenOneFileArchive());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  SetUpOnce();
  uint8_t pick = data[0];
  uint32_t flags = (pick & 1 ? SND_PLAY_LOOP : 0) | (pick & 2 ? SND_PLAY_FILTERED : 0) |
                   (pick & 4 ? SND_PLAY_TIMED : 0) | ((pick >> 4) % SND_CATEGORIES);
  fuzzsnd::s_file.assign(data + 1, data + size);
  RecordingSndReset();

  wchar name[FILE_NAME_CHARS];
  FileIdToName(1, name);
  SndCacheCreateInstance(name, nullptr, flags, nullptr);
  RecordingSndScript& script = RecordingSndScriptOf(RecordingSndKind::First);
  for (uint32_t pass = 0; pass < 4096; ++pass) {
    script.playPosition = pass * 40009u % 720000u;
    uint32_t wait = SndDecodeRunTasks();
    SndCacheStep();
    bool taken = !FakeSndCacheUser::All().empty() && FakeSndCacheUser::All()[0]->voice;
    if (wait == SND_DECODE_WAIT_INFINITE || (taken && pass > 64)) break;
  }

  SndCacheEntry* entry = SndCacheFind(name, flags);
  Check(entry != nullptr);
  SndCacheEntryState state = SndCacheEntryGetState(entry);
  Check(SndCacheGetStats().totalBytes == state.accountedBytes);
  FakeSndCacheUser* user = FakeSndCacheUser::All().empty() ? nullptr : FakeSndCacheUser::All()[0];
  if (user && user->voice && !state.streamed) {
    // 16-bit samples, all of them counted in the cache.
    size_t bytes = RecordingSndVoiceBytes(user->voice).size();
    Check(bytes == state.accountedBytes);
    Check(bytes % 2 == 0);
  }
  if (state.streamed) Check(fuzzsnd::s_file.size() > SND_STREAM_MIN_BYTES);

  SndCacheDestroyAll();
  SndDecodeTestReset();
  Check(FakeSndCacheUser::All().empty());
  Check(SndCacheGetStats().totalBytes == 0);
  return 0;
}
