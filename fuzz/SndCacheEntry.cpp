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
#include "support/sound/RecordingSndDevice.cpp"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// The archive: one file, id 1, holding the input.
std::vector<uint8_t> s_file;

struct OneFileLayer {
  static void* Open(const wchar*, uint32_t, uint32_t*, FileProgressProc) { return &s_file; }
  static void Release(void*) {}
  static bool OpenFile(void*, uint32_t id, uint32_t stream, uint32_t, uint32_t* opened) {
    *opened = id == 1 && stream == 0;
    return *opened != 0;
  }
  static void CloseFile(void*, uint32_t, uint32_t, uint32_t* opened) { *opened = 0; }
  static bool IsReady(void*, uint32_t, uint32_t) { return true; }
  static const void* Read(void*, uint32_t, uint32_t, uint32_t* size) {
    auto* copy = static_cast<uint8_t*>(malloc(s_file.size() + 2));
    if (!s_file.empty()) memcpy(copy, s_file.data(), s_file.size());
    copy[s_file.size()] = copy[s_file.size() + 1] = 0;
    *size = uint32_t(s_file.size());
    return copy;
  }
  static void Free(const void* data) { free(const_cast<void*>(data)); }
  static bool Write(void*, uint32_t, uint32_t, const void*, uint32_t, uint32_t*) { return false; }
  static bool Delete(void*, uint32_t) { return false; }
  static bool Has(void*, uint32_t id, uint32_t stream) { return id == 1 && stream == 0; }
  static void Range(void*, uint32_t, uint32_t* first, uint32_t* last) { *first = *last = 1; }
  static void AutoCommit(void*, bool) {}
  static uint64_t Time(void*) { return 0; }
  static uint64_t Size(void*, uint32_t, uint32_t) { return s_file.size(); }
  static bool PathOpen(const wchar*) { return false; }
};

const FileArchiveLayer kLayer = {
    OneFileLayer::Open,   OneFileLayer::Release, OneFileLayer::OpenFile, OneFileLayer::CloseFile,
    OneFileLayer::IsReady, OneFileLayer::Read,   OneFileLayer::Free,     OneFileLayer::Write,
    OneFileLayer::Delete, OneFileLayer::Has,     OneFileLayer::Range,    OneFileLayer::AutoCommit,
    OneFileLayer::Time,   OneFileLayer::Size,    OneFileLayer::PathOpen,
};

// An instance that takes the entry's voice, or its own stream voice.
struct User final : SndCacheUser {
  SndCacheEntry* entry = nullptr;
  uint32_t flags = 0;
  SndVoice* voice = nullptr;
  HDecodeTask stream = nullptr;
  bool asked = false, script = false;
  static User* live;

  void Destroy() override {
    entry->RemoveUser(this);
    if (voice) SndGetDevice()->Release(voice);
    HandleCloseSafe(stream);
    live = nullptr;
    delete this;
  }
  void DetachFromHandle() override {}
  void SetPosition(const SndVec3*) override {}
  void SetVolume(float) override {}
  HSndScriptContext ScriptContext() override { return nullptr; }
  SndVoice* Voice() override { return voice; }
  int32_t FinalVolume() override { return 0; }
  bool IsVirtual() override { return false; }
  bool PrepareStreamVoice() override {
    if (!asked) {
      asked = true;
      stream = entry->CreateStreamTask(flags);
    }
    if (!stream) return true;
    uint32_t bytes = 0;
    if (!entry->PollStreamTask(&stream, &voice, &bytes)) return false;
    if (voice) {
      entry->AccountStream(bytes);
    } else {
      entry->ClearValid();
    }
    return true;
  }
  bool Start() override {
    if (entry->Flags() & SND_PLAY_STREAM) return voice != nullptr;
    voice = entry->TakeVoice();
    return voice != nullptr;
  }
  bool IsPlaying() override { return voice != nullptr; }
  void StartScript() override { script = true; }
  void CategoryChanged(uint32_t) override {}
  float Volume() override { return 1.0f; }
  float Value() override { return entry->FilterValue(); }
  void RestartScript() override {}

  static SndCacheUser* Create(SndCacheEntry* entry, CSoundHandle*, const SndPlayDesc*,
                              uint32_t flags) {
    User* u = new User();
    u->entry = entry;
    u->flags = flags;
    entry->AddUser(u);
    live = u;
    return u;
  }
};
User* User::live = nullptr;

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  SndHooks* h = SndGetHooks();
  h->fmodDevice = [] { return RecordingSndDevice(RecordingSndKind::First); };
  h->decodeThreadStart = nullptr;  // passes run here, on this thread
  SndGetCacheHooks()->createInstance = User::Create;
  SndGetCacheHooks()->scriptLoad = [](const wchar*, HandleRec*) -> HSndScriptCode {
    return nullptr;  // scripts have their own target
  };
  SndSetDeviceType(SND_DEVICE_FMOD);
  SndInit(1);
  FileSetArchiveLayer(&kLayer);
  HArchive archive = FileOpenArchive(u"Fuzz.dat", FILE_OPEN_READ, nullptr, nullptr);
  Check(archive != nullptr);
  FileSetDefaultArchive(archive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  SetUpOnce();
  uint8_t pick = data[0];
  uint32_t flags = (pick & 1 ? SND_PLAY_LOOP : 0) | (pick & 2 ? SND_PLAY_FILTERED : 0) |
                   (pick & 4 ? SND_PLAY_TIMED : 0) | ((pick >> 4) % SND_CATEGORIES);
  s_file.assign(data + 1, data + size);
  RecordingSndReset();

  wchar name[FILE_NAME_CHARS];
  FileIdToName(1, name);
  SndCacheCreateInstance(name, nullptr, flags, nullptr);
  RecordingSndScript& script = RecordingSndScriptOf(RecordingSndKind::First);
  for (uint32_t pass = 0; pass < 4096; ++pass) {
    script.playPosition = pass * 40009u % 720000u;
    uint32_t wait = SndDecodeRunTasks();
    SndCacheStep();
    bool taken = User::live && User::live->voice;
    if (wait == SND_DECODE_WAIT_INFINITE || (taken && pass > 64)) break;
  }

  SndCacheEntry* entry = SndCacheFind(name, flags);
  Check(entry != nullptr);
  SndCacheEntryState state = SndCacheEntryGetState(entry);
  Check(SndCacheGetStats().totalBytes == state.accountedBytes);
  if (User::live && User::live->voice && !state.streamed) {
    // PCM of 16-bit samples, no more than the decoder can make of the data.
    size_t bytes = RecordingSndVoiceBytes(User::live->voice).size();
    Check(bytes == state.accountedBytes);
    Check(bytes % 2 == 0);
  }
  if (state.streamed) Check(s_file.size() > SND_STREAM_MIN_BYTES);

  SndCacheDestroyAll();
  SndDecodeTestReset();
  Check(User::live == nullptr);
  Check(SndCacheGetStats().totalBytes == 0);
  return 0;
}
