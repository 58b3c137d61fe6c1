// A form file from outside: the input is written as a profile file and
// loaded. The first form it names is applied to a frame with a few children
// (some matched by name, some by child id, some placed by layout items) and a
// layout pass runs. Nothing may crash, every line logged must be one of the
// loader's texts or the profile reader's, and the item array may grow by no
// more than the keys in the file.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/ProfileApi.h"
#include "Base/rtl/PropApi.h"
#include "Engine/Frame/FrApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrInternal.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

bool StartsWith(const std::u16string& s, const char16_t* prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::u16string& s, const char16_t* suffix) {
  std::u16string t(suffix);
  return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

bool Expected(const std::u16string& line) {
  return StartsWith(line, u"Frame: Failed to load form file ") ||
         (StartsWith(line, u"Frame: Form '") && EndsWith(line, u"' hashes to same value as an existing form.")) ||
         (StartsWith(line, u"Frame: Control key '") &&
          EndsWith(line, u"' hashes to the same value as another key in the same section.")) ||
         (StartsWith(line, u"Control '") && (EndsWith(line, u"' requires a non-zero 'DefSize' width value") ||
                                             EndsWith(line, u"' requires a non-zero 'DefSize' height value"))) ||
         StartsWith(line, u"Profile: ") || StartsWith(line, u"The profile string [");
}

// The keys of every section, and the first section's name.
uint32_t CountKeys(const wchar* path, std::u16string* first) {
  HProfile profile = ProfileCreate();
  uint32_t keys = 0;
  if (ProfileLoad(profile, path)) {
    HProfSectionEnum sections = ProfileEnumSections(profile);
    while (const wchar* section = ProfileNextSection(sections)) {
      if (first->empty()) *first = section;
      HProfKeyEnum e = ProfileEnumKeys(profile, section);
      while (ProfileNextKey(e)) ++keys;
      HandleClose(e);
    }
    HandleClose(sections);
  }
  HandleClose(profile);
  return keys;
}

uint32_t Quiet(const FrMsgRec*, uintptr_t, uintptr_t) { return 0; }

uint32_t Wish(const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
  if (msg->message == FR_MSG_PREFERRED_SIZE) *reinterpret_cast<FrPreferredSizeRec*>(p1)->answer = {40, 20};
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  std::string path = "/tmp/xq-fuzz-form-" + std::to_string(getpid()) + ".ini";
  FILE* f = fopen(path.c_str(), "wb");
  Check(f != nullptr);
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  std::u16string name(path.begin(), path.end());
  std::u16string first;
  const uint32_t keys = CountKeys(name.c_str(), &first);

  PropSet* previous = ExeGetContext();
  PropSet* block = PropCreate(PROP_FLAG_INTERACTIVE);
  ExeSetContext(block);
  // A back end that accepts every record: the frames draw nowhere.
  GrBackEndProc saved = GrBackEndSetEntry(GR_BACKEND_STUB, [](uint32_t, uint32_t, const void*) -> uint32_t { return GR_DDI_OK; });
  HGrDevice device = GrDeviceCreate(GR_BACKEND_STUB, 0, nullptr);
  Check(device != nullptr);
  GrDeviceSetMode(device, 2);
  GrDeviceCommitOptions(device);
  FrStartup(device);
  FrRectSetScreenMetrics(1024, 768, 1);

  LogCapture* log = LogCaptureBegin(0);
  FrLoadFormFile(name.c_str());
  int level;
  while (const wchar* line = LogCaptureNext(log, &level)) {
    if (Expected(line)) continue;
    std::string text(line, line + std::char_traits<char16_t>::length(line));
    fprintf(stderr, "unexpected log line: %s\n", text.c_str());
    abort();
  }
  LogCaptureEnd(log);
  Check(FrFormItems().Count() <= keys);

  FrId parent = FrCreate(0, 0, 0, &Quiet, 0, nullptr);
  FrSetRect(parent, {10, 10}, {600, 400});
  const char16_t* names[] = {u"Ok", u"Cancel", u"A", u"B"};
  for (int32_t i = 0; i < 4; ++i) FrCreate(parent, 0, i + 1, &Wish, 0, names[i]);
  FrCreate(parent, FR_STYLE_POPUP, 5, &Wish, 0, u"Pop");
  if (!first.empty()) FrApplyForm(parent, first.c_str());
  // Layout items over the same children, whatever the form said.
  const uint32_t flags[] = {FR_ITEM_LEFT, FR_ITEM_RIGHT_OF | FR_ITEM_GAP | FR_ITEM_BAND, FR_ITEM_ABOVE | FR_ITEM_CENTRE,
                            FR_ITEM_IN_CONTAINER | FR_ITEM_RIGHT | FR_ITEM_BELOW, FR_ITEM_LEFT_OF | FR_ITEM_AT_LEAST_REF};
  for (int32_t i = 0; i < 5; ++i)
    FrAddLayoutItem(parent, i + 1, flags[i] | (size ? data[i % size] << 16 : 0), i == 3 ? 1 : -1);
  FrLayoutPass();
  FrGetPreferredSize(parent, {0, 0});
  FrApplyForm(0, first.empty() ? u"none" : first.c_str());
  FrLayoutPass();

  FrShutdown();
  FrTestReset();
  EvtGrTestRunExitHook();  // the device the framework attached
  HandleClose(device);
  GrBackEndSetEntry(GR_BACKEND_STUB, saved);
  ExeSetContext(previous);
  PropDestroy(block);
  unlink(path.c_str());
  return 0;
}
