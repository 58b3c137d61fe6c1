// Profile files from arbitrary bytes: load, read every value in every form,
// set, serialise, and load the written form again.
#include "Base/rtl/ProfileApi.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

// The process id keeps parallel fuzz processes apart, while inputs within one process reuse the
// same file. Widening char by char is lossless because the path is plain ASCII.
static std::u16string ScratchPath() {
  std::string path = "/tmp/xq-fuzz-profile-" + std::to_string(getpid()) + ".ini";
  return std::u16string(path.begin(), path.end());
}

// Opening with "wb" truncates, so nothing of an earlier input remains; an empty input still leaves
// an empty file to load.
static void WriteFile(const std::u16string& path, const uint8_t* data, size_t size) {
  std::string narrow(path.begin(), path.end());
  FILE* f = fopen(narrow.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
}

static size_t Walk(HProfile profile) {
  size_t total = 0;
  HProfSectionEnum sections = ProfileEnumSections(profile);
  while (const wchar* section = ProfileNextSection(sections)) {
    HProfKeyEnum keys = ProfileEnumKeys(profile, section);
    while (const wchar* key = ProfileNextKey(keys)) {
      // Indexes run past what a key may hold, so a null string is accepted here.
      for (uint32_t i = 0; i < 4; ++i) {
        const wchar* v = ProfileGetString(profile, section, key, nullptr, i);
        if (v) total += StrLenW(v);
        total += ProfileGetInt(profile, section, key, 0, i) & 1;
        total += ProfileGetSInt(profile, section, key, 0, i) & 1;
        total += ProfileGetFloat(profile, section, key, 0, i) > 0;
      }
    }
    HandleClose(keys);
  }
  HandleClose(sections);
  return total;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string path = ScratchPath();
  WriteFile(path, data, size);
  HProfile profile = ProfileCreate();
  // Loading must succeed whatever the bytes are; only a crash or another result counts as a
  // failure.
  if (ProfileLoad(profile, path.c_str()) != 1) abort();
  Walk(profile);
  ProfileSetString(profile, u"Fuzz", u"Key", u"v", 3);
  StrCharArrayW written;
  ProfileSerialize(profile, &written);
  // The text needs at least a byte order mark and a terminating zero.
  if (written.Count() < 2 || written[0] != 0xFEFF || written.Last() != 0) abort();
  // The written form is itself a profile file.
  std::vector<uint8_t> bytes;
  // Stops before the terminator and writes the low byte first, so 0xFEFF becomes FF FE, the UTF-16
  // little-endian mark.
  for (uint32_t i = 0; i + 1 < written.Count(); ++i) {
    bytes.push_back(uint8_t(written[i]));
    bytes.push_back(uint8_t(written[i] >> 8));
  }
  HandleClose(profile);
  WriteFile(path, bytes.data(), bytes.size());
  HProfile again = ProfileCreate();
  if (ProfileLoad(again, path.c_str()) != 1) abort();
  Walk(again);
  // The changed case requires names to match regardless of case; only the value's presence is
  // checked.
  if (ProfileGetString(again, u"fuzz", u"KEY", nullptr, 3) == nullptr) abort();
  HandleClose(again);
  std::string narrow(path.begin(), path.end());
  unlink(narrow.c_str());
  return 0;
}
