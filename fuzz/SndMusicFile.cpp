// A music piece over outside bytes, on the mute device: the archive file is
// opened, its contents checked (empty, a sound script), streamed through the
// MP3 decoder, played, refilled and faded. The first byte picks the flags;
// the next 18 are a wave format a plug-in might report: when it passes the
// plug-in format check, a plug-in stream of that format is run over the same
// bytes. Nothing may read outside the data, and every piece and task must be
// gone at the end.
#include "Base/rtl/FileApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndMusicApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "support/OneFileArchive.h"

#include <cstdlib>
#include <cstring>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

SndWaveFormat s_format;
const uint8_t* s_pcm = nullptr;
size_t s_pcmBytes = 0, s_pcmAt = 0;

int FakeFormat(uint32_t, SndWaveFormat* format) {
  *format = s_format;
  return 1;
}
uint32_t FakeRead(uint32_t, void* buffer, uint32_t bytes) {
  size_t n = s_pcmBytes - s_pcmAt < bytes ? s_pcmBytes - s_pcmAt : bytes;
  if (n) std::memcpy(buffer, s_pcm + s_pcmAt, n);
  s_pcmAt += n;
  return uint32_t(n);
}

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  SndGetHooks()->decodeThreadStart = nullptr;  // passes run here, on this thread
  SndSetDeviceType(SND_DEVICE_MUTE);
  SndInit(1);
  Check(fuzzsnd::OpenOneFileArchive());
}

void RunPasses(uint32_t passes) {
  for (uint32_t i = 0; i < passes; ++i) {
    SndDecodeRunTasks();
    SndUpdate();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 + sizeof(SndWaveFormat) || size > (1u << 20)) return 0;
  SetUpOnce();
  uint8_t pick = data[0];
  std::memcpy(&s_format, data + 1, sizeof s_format);
  const uint8_t* rest = data + 1 + sizeof s_format;
  size_t restBytes = size - 1 - sizeof s_format;

  if (MusicPluginFormatValid(s_format)) {
    SndMusicPluginHooks saved = *SndGetMusicPluginHooks();
    SndGetMusicPluginHooks()->getFormat = FakeFormat;
    SndGetMusicPluginHooks()->read = FakeRead;
    SndGetMusicPluginHooks()->stop = nullptr;
    s_pcm = rest;
    s_pcmBytes = restBytes;
    s_pcmAt = 0;
    HDecodeTask task = SndPluginStreamCreate(1);
    for (int i = 0; i < 4; ++i) SndDecodeRunTasks();
    SndVoice* voice = nullptr;
    uint32_t bytes = 0;
    SndWaveFormat format{};
    Check(SndDecodeTaskPoll(&task, &voice, &bytes, &format) == 1);
    Check(voice != nullptr && bytes % s_format.blockAlign == 0);
    SndGetDevice()->Release(voice);
    HandleCloseSafe(task);
    SndDecodeTestReset();
    *SndGetMusicPluginHooks() = saved;
  }

  fuzzsnd::s_file.assign(rest, rest + restBytes);
  SndPlayDesc desc{};
  desc.voice.flags = SND_CATEGORY_MUSIC | (pick & 1 ? SND_PLAY_LOOP : 0) |
                     (pick & 2 ? SND_PLAY_NO_INTERRUPT : 0);
  wchar name[FILE_NAME_CHARS];
  FileIdToName(1, name);
  HMusic music = SndMusicPlay(name, &desc);
  RunPasses(8 + (pick >> 4));
  SndMusicFadeAll(pick & 4 ? 0 : 20);
  RunPasses(4);
  HandleClose(music);
  SndMusicDestroyAll();
  Check(SndMusicCount() == 0);
  SndDecodeTestReset();
  Check(SndDecodeTaskCount(false) == 0 && SndDecodeTaskCount(true) == 0);
  SndCategoriesDestroyAll();  // the music category, made by the piece
  return 0;
}
