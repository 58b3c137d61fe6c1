// A sound script over outside bytes, on the mute device. The first byte
// picks the form and the creator flags: either the rest is a whole chunked
// file (loaded, and run when every name is an archive name, so that nothing
// opens disk files), or the rest is bytecode run against a fixed name table
// of archive names. Each input gets up to 48 runs with signals, moves,
// volumes, a restart and a stop between them. Nothing may read outside the
// code or the names, and the context's stack, sounds, signals and envelopes
// must stay inside their bounds.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RiffApi.h"
#include "Engine/Sound/SndMusicApi.h"
#include "Engine/Sound/SndScriptApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "support/OneFileArchive.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

void Start() {
  static bool archive = false;
  SndGetHooks()->decodeThreadStart = nullptr;  // passes run here, on this thread
  SndSetDeviceType(SND_DEVICE_MUTE);
  SndInit(1);
  if (!archive) Check(fuzzsnd::OpenOneFileArchive());
  archive = true;
}

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// A chunked file of type 8: names (encoded archive ids 1 and 2) and code.
std::vector<uint8_t> Wrap(const uint8_t* code, size_t size) {
  std::vector<uint8_t> names;
  for (uint32_t id : {1u, 2u}) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(id, name);
    for (const wchar* p = name;; ++p) {
      names.push_back(uint8_t(*p));
      names.push_back(uint8_t(*p >> 8));
      if (!*p) break;
    }
  }
  std::vector<uint8_t> out = {'f', 'f', 'b', 'q', uint8_t(SND_SCRIPT_FILE_TYPE)};
  PutU32(&out, SND_SCRIPT_CHUNK_NAMES);
  PutU32(&out, uint32_t(names.size()));
  out.insert(out.end(), names.begin(), names.end());
  if (size) {
    PutU32(&out, SND_SCRIPT_CHUNK_CODE);
    PutU32(&out, uint32_t(size));
    out.insert(out.end(), code, code + size);
  }
  return out;
}

void CheckBounds(HSndScriptContext x, uint32_t codeBytes) {
  SndScriptState s{};
  SndScriptGetState(x, &s);
  Check(s.depth <= SND_SCRIPT_STACK_SLOTS);
  Check(s.soundCount <= SND_SCRIPT_MAX_SOUNDS);
  Check(s.signalCount <= SND_SCRIPT_MAX_SIGNALS);
  for (const SndEnvelope& e : s.desc->envelopes) {
    Check(e.points.Count() <= SND_SCRIPT_MAX_POINTS);
    for (uint32_t i = 1; i < e.points.Count(); ++i) {
      Check(e.points[i - 1].timeMs <= e.points[i].timeMs);
    }
    Check(e.points.Count() == 0 || e.points[0].timeMs == 0);
  }
  Check(s.pc == SND_SCRIPT_PC_ENDED || s.pc <= 0xFFFF || s.pc < codeBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  Start();
  uint8_t pick = data[0];
  std::vector<uint8_t> file =
      (pick & 1) ? std::vector<uint8_t>(data + 1, data + size) : Wrap(data + 1, size - 1);
  fuzzsnd::s_file = file;  // archive file 1: the script itself, played as a sound

  HRiff riff = RiffOpen(0, uint32_t(file.size()), file.data());
  if (riff) {
    wchar path[FILE_NAME_CHARS];
    FileIdToName(1, path);
    HSndScriptCode code = SndScriptLoad(path, riff);
    HandleClose(riff);
    SndScriptCodeInfo info = SndScriptGetCodeInfo(code);
    bool archiveNames = true;
    for (uint32_t i = 0; i < info.nameCount; ++i) {
      const wchar* name = SndScriptGetName(code, i);
      Check(name != nullptr);
      archiveNames = archiveNames && FileNameToId(name) != 0;
    }
    Check(SndScriptGetName(code, info.nameCount) == nullptr);
    Check(info.codeBytes == 0 || info.code[info.codeBytes - 1] == OpEnd);

    if (archiveNames) {
      SndVec3 at = {1, 2, 3};
      uint32_t flags = (pick & 2 ? 0x80000000u : 0) | (pick & 4 ? 0x2000u : 0) |
                       (pick & 8 ? SND_PLAY_FILTERED : 0);
      HSndScriptContext x = SndScriptCreateContext(code, &at, 1.0f, flags);
      for (uint32_t run = 0; run < 48; ++run) {
        uint32_t delay = SndScriptRun(x);
        CheckBounds(x, info.codeBytes);
        SndDecodeRunTasks();
        SndUpdate();
        if (delay == 0) break;
        SndScriptSetSignal(x, run, run * 3);
        SndVec3 to = {float(run), 0, 0};
        SndScriptSetPosition(x, &to);
        SndScriptSetVolume(x, 0.5f);
        SndScriptTakeNotify(x);
        SndScriptGetNotifyValue(x);
        SndScriptGetInstanceValue(x);
        if (run == 20) SndScriptRestart(x);
      }
      SndScriptStop(x, 100);
      HandleClose(x);
    }
    HandleClose(code);
  }
  SndStopAll(0);
  SndMusicDestroyAll();
  SndTestReset();  // also forgets the sound variables the script set
  SndCacheDestroyAll();
  SndDecodeTestReset();
  return 0;
}
