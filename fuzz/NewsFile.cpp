// The news file from arbitrary bytes, as the servers store it: loaded as a
// profile and turned into the view's rows for three viewers and a few dates.
// No input may crash or fail an assertion; every row comes from a section or
// from the sixteen built-in rows, only the first row is marked first, and a
// row of the file carries literal strings.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/ProfileApi.h"
#include "Ui/ActMotdApi.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void NewsFuzzCheck(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "NewsFile: %s\n", what);
  abort();
}

const std::string& NewsFuzzPath() {
  static const std::string path = "/tmp/xq-fuzz-newsfile-" + std::to_string(getpid()) + ".ini";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& narrow = NewsFuzzPath();
  FILE* f = fopen(narrow.c_str(), "wb");
  if (!f) abort();
  if (size) fwrite(data, 1, size, f);
  fclose(f);
  const std::u16string path(narrow.begin(), narrow.end());
  HProfile news = ProfileCreate();
  const bool read = ProfileLoad(news, path.c_str()) != 0;
  size_t sections = 0;
  if (read) {
    HProfSectionEnum all = ProfileEnumSections(news);
    while (ProfileNextSection(all)) ++sections;
    HandleClose(all);
  }
  const uint32_t viewers[] = {0x10001, 0x40004, 0x400400};
  // A quiet day, New Year's Day and an autumn day with two calendar rows.
  const uint32_t dates[] = {1754827200u, 1767225600u + 3600, 1760961600u};
  for (const uint32_t viewer : viewers)
    for (const uint32_t date : dates) {
      const std::vector<ActMotdEntry> rows = ActMotdCollect(read ? news : nullptr, viewer, date, 222660);
      NewsFuzzCheck(rows.size() <= sections + 16, "more rows than sections and built-in rows");
      for (size_t i = 0; i < rows.size(); ++i) {
        NewsFuzzCheck(rows[i].first == (i == 0), "a first-row flag out of place");
        NewsFuzzCheck((rows[i].headerId == ACT_MOTD_LITERAL) == (rows[i].bodyId == ACT_MOTD_LITERAL),
                      "a row half literal");
      }
    }
  HandleClose(news);
  unlink(narrow.c_str());
  return 0;
}
