// The chat filter: the player's and the built-in word lists, how they are
// loaded and how a list is matched against a line.
#include "Client/Chat/CtFilterApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/ProfileApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/TimeApi.h"
#include "Net/Check/ConstFilterChatApi.h"
#include "Net/Connection/GcApi.h"
#include "Platform/Install/InstallApi.h"

#include <string>

namespace {

constexpr uint32_t kBuiltInFileId = 10;
constexpr const wchar* kSection = u"ChatFilter";
constexpr const wchar* kPlayerFileName = u"ChatFilter.ini";

struct PlayerLists {
  CtFilterLists lists;
  bool loaded = false;
  bool looked = false;    // since the lists were last forgotten
  uint32_t lastLook = 0;  // TimeGetMs of the last look at the file
  uint64_t size = 0;      // of the file at the last load
  uint64_t refusedSize = 0;  // of the last file too large to read
};

struct BuiltInLists {
  CtFilterLists lists;
  bool loaded = false;
};

struct FilterState {
  PlayerLists player;
  BuiltInLists builtIn;
  // Test seams: empty paths and a null probe mean the program's own.
  std::u16string playerFile, builtInFile;
  int (*pending)() = nullptr;
};
FilterState& State() {
  static FilterState state;
  return state;
}

wchar Fold(wchar c) { return c >= u'a' && c <= u'z' ? wchar(c - (u'a' - u'A')) : c; }

// The first place where `word` (length n > 0) stands in `text`, A to Z
// without regard to case; -1 when none.
ptrdiff_t FindFirst(const wchar* text, size_t textLength, const wchar* word, size_t n) {
  for (size_t at = 0; at + n <= textLength; ++at) {
    size_t i = 0;
    while (i < n && Fold(text[at + i]) == Fold(word[i])) ++i;
    if (i == n) return ptrdiff_t(at);
  }
  return -1;
}

// The user folder's file, or none (empty) when no folder can be named.
std::u16string PlayerFilePath() {
  const FilterState& s = State();
  if (!s.playerFile.empty()) return s.playerFile;
  wchar dir[OS_MAX_PATH];
  InGetUserDir(dir, OS_MAX_PATH);
  wchar path[OS_MAX_PATH];
  if (!dir[0] || !PathJoin(path, dir, kPlayerFileName, OS_MAX_PATH)) return {};
  return path;
}

// The size of the file, when it can be opened.
bool LookAtFile(const wchar* path, uint64_t* size) {
  uint32_t error = 0;
  HFile file = FileOpen(path, FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
  if (!file) return false;
  *size = FileGetSize(file);
  HandleClose(file);
  return true;
}

void LookAtPlayerFile(PlayerLists* p, uint32_t now) {
  p->looked = true;
  p->lastLook = now;
  const std::u16string path = PlayerFilePath();
  uint64_t size = 0;
  if (path.empty() || !LookAtFile(path.c_str(), &size)) return;
  if (p->loaded && size <= p->size) return;
  if (size > CT_FILTER_FILE_BYTES_MAX) {
    // Said once per size: a file that stays too large is looked at every second.
    if (size != p->refusedSize)
      LogMsg(2, "CtFilterApplyLocal (%S): %llu bytes, over %llu; the word lists stay as they are", path.c_str(),
             (unsigned long long)size, (unsigned long long)CT_FILTER_FILE_BYTES_MAX);
    p->refusedSize = size;
    return;
  }
  CtFilterLists fresh;
  // A file gone between the look and the read leaves the lists; the next look tries again.
  if (!CtFilterLoadFile(path.c_str(), &fresh.censor, &fresh.suppress, false)) return;
  CtFilterEndList(&fresh.censor);
  CtFilterEndList(&fresh.suppress);
  p->lists = std::move(fresh);
  p->size = size;
  p->loaded = true;
}

// Appends one entry unless the list is full; false when it was full.
bool CtFilterAppend(CtWordList* list, wchar kind, const wchar* word, size_t n) {
  if (list->size() + n + 2 + 1 > CT_FILTER_LIST_UNITS_MAX) return false;  // room for the end mark kept
  list->push_back(kind);
  list->insert(list->end(), word, word + n);
  list->push_back(0);
  return true;
}

}  // namespace

bool CtFilterIsDelimiter(wchar unit) {
  switch (unit) {
    case 0:
    case u' ':
    case u'"':
    case u',':
    case u'-':
    case u'.':
    case u':':
    case u';':
    case u'<':
    case u'>':
      return true;
    default:
      return false;
  }
}

int CtFilterMatchList(wchar* text, const CtWordList& list, bool censor) {
  EDASSERTMSG(!list.empty() && list.back() == 0, "CtFilter.cpp: a word list without its end mark");
  const size_t textLength = StrLenW(text);
  size_t at = 0;
  while (at < list.size() && list[at] != 0) {
    const wchar kind = list[at];
    const wchar* word = list.data() + at + 1;
    size_t n = 0;
    while (at + 1 + n < list.size() && word[n]) ++n;
    at += n + 2;
    if (n == 0) continue;
    const ptrdiff_t found = FindFirst(text, textLength, word, n);
    if (found < 0) continue;
    if (kind == CT_FILTER_WHOLE_WORD) {
      // Only the first occurrence is examined.
      if (found > 0 && !CtFilterIsDelimiter(text[found - 1])) continue;
      if (!CtFilterIsDelimiter(text[size_t(found) + n])) continue;
    }
    if (!censor) {
      text[0] = 0;
      return 1;
    }
    for (size_t i = 0; i < n; ++i) text[size_t(found) + i] = u'-';
  }
  return 0;
}

int CtFilterApplyLists(wchar* text, const CtWordList& censor, const CtWordList& suppress) {
  if (CtFilterMatchList(text, suppress, false)) return 1;
  CtFilterMatchList(text, censor, true);
  return 0;
}

int CtFilterLoadFile(const wchar* path, CtWordList* censor, CtWordList* suppress, bool report) {
  EDASSERT(path && censor && suppress);
  HProfile profile = ProfileCreate();
  if (!ProfileLoad(profile, path)) {
    if (report) LogMsg(1, "CtFilterLoadFile: the word-list file cannot be read");
    HandleClose(profile);
    return 0;
  }
  bool full = false;
  HProfKeyEnum keys = ProfileEnumKeys(profile, kSection);
  while (const wchar* key = ProfileNextKey(keys)) {
    // An empty word would be found in every line: a Suppress entry would hide all chat.
    if (!key[0]) continue;
    const wchar* first = ProfileGetString(profile, kSection, key, u"", 0);
    CtWordList* list = !first[0] || StrCmpIW(first, u"Censor") == 0 ? censor
                       : StrCmpIW(first, u"Suppress") == 0         ? suppress
                                                                   : nullptr;
    if (!list) continue;
    const wchar kind =
        StrCmpIW(ProfileGetString(profile, kSection, key, u"", 1), u"Word") == 0 ? CT_FILTER_WHOLE_WORD
                                                                                 : CT_FILTER_ANYWHERE;
    if (!CtFilterAppend(list, kind, key, StrLenW(key))) full = true;
  }
  HandleClose(keys);
  HandleClose(profile);
  if (full) LogMsg(2, "CtFilterLoadFile: a word list is full at %u units; later words are left out",
                   CT_FILTER_LIST_UNITS_MAX);
  return 1;
}

void CtFilterEndList(CtWordList* list) { list->push_back(0); }

int CtFilterApplyLocal(wchar* text) {
  PlayerLists& p = State().player;
  const uint32_t now = TimeGetMs();
  // A missing file is looked for once a second too, not at every line: most
  // players have none, and a chat line must not cost a failed open.
  if (!p.looked || now - p.lastLook >= CT_FILTER_LOOK_MS) LookAtPlayerFile(&p, now);
  return p.loaded ? CtFilterApplyLists(text, p.lists.censor, p.lists.suppress) : 0;
}

int CtFilterApplyBuiltIn(wchar* text) {
  FilterState& s = State();
  BuiltInLists& b = s.builtIn;
  if (!b.loaded) {
    if (s.pending ? s.pending() : GcChatFilterPending()) return 0;
    wchar name[FILE_NAME_CHARS];
    FileIdToName(kBuiltInFileId, name);
    // A missing or bad file leaves the lists empty for the rest of the run.
    CtFilterLoadFile(s.builtInFile.empty() ? name : s.builtInFile.c_str(), &b.lists.censor, &b.lists.suppress,
                     true);
    CtFilterEndList(&b.lists.censor);
    CtFilterEndList(&b.lists.suppress);
    b.loaded = true;
  }
  return CtFilterApplyLists(text, b.lists.censor, b.lists.suppress);
}

void CtFilterText(wchar* text, uint32_t level) {
  EDASSERTMSG(text, "CtFilter.cpp: null text");
  ChatFilterApply(text, level);
  CtFilterApplyLocal(text);
  if (level != 0) CtFilterApplyBuiltIn(text);
}

void CtFilterTestReset() {
  FilterState& s = State();
  s.player = PlayerLists{};
  s.builtIn = BuiltInLists{};
}

void CtFilterTestSetSources(const wchar* playerFile, const wchar* builtInFile, int (*pending)()) {
  FilterState& s = State();
  s.playerFile = playerFile ? playerFile : u"";
  s.builtInFile = builtInFile ? builtInFile : u"";
  s.pending = pending;
}
