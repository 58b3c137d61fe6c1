// The template store. Every name saved is cleaned first: the cleaning removes
// every '.', '/' and leading or repeated backslash, so a name cannot climb out
// of its kind's folder nor join as a rooted path. A file a scan finds keeps
// its own path and is listed by its name as found: cleaning it would name
// another file ("v1.2" is not "v12").
// Template files are outside input: they are read whole through a bounded
// conversion and decoded by the template module, which never asserts on a code.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ByteReaderApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/IdMgrApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Account/AcctCliInternal.h"
#include "Client/Account/AcctTemplateApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Platform/Install/InstallApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsPathApi.h"

#include <cstring>
#include <type_traits>
#include <string>
#include <unordered_map>

namespace {

// Keeps the skill and equipment templates as numbered records, each tied to its own file under the
// folder of its kind. A scan lists subfolders and files, a load decodes a file on first use and
// caches the result in the record, and saving, renaming or deleting changes the disk first, then
// the record, then sends the event. Records and folders each live in an id manager with a map from
// a lower-cased key to the id, and the two must change together. The store belongs to the account
// context, so operations that reach it through Store() assert when there is none.
constexpr uint32_t kScanNone = 0, kScanRunning = 1, kScanDone = 2;
// A code is well under this; a longer file is read no further.
constexpr uint32_t kCodeMax = 1024;
// Spelled with backslashes like the user folder, so that relative paths
// are taken over one separator.
const wchar* const kKindFolder[2] = {u"Templates\\Skills", u"Templates\\Equipment"};

// The path is relative to the kind's folder and keeps the spelling found on disk; only the key in
// folderIds is lower-cased.
struct Folder {
  std::u16string path;
  uint32_t kind;
};

// Once `cached` is set, the kind tells which of `skill` and `equip` holds the template. Only a
// record with flag 0 has its file read, listed or deleted.
struct Record {
  std::u16string name;
  uint32_t flag;
  uint32_t kind;
  std::u16string file;  // the file read, written and deleted
  bool cached = false;
  TemplateSkill skill{};
  TemplateEquip equip{};
};

// Only the letters A to Z are folded, so names that differ in the case of an accented letter count
// as different.
std::u16string Lower(const std::u16string& s) {
  std::u16string out = s;
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

std::u16string FolderKey(const std::u16string& path, uint32_t kind) { return Lower(path) + char16_t(u'0' + kind); }
// The flag and the kind take one character each at the end, so different names cannot give the
// same key. Flag 0 becomes a NUL character, which the string keeps like any other; the key must
// not be handled as null-terminated text.
std::u16string RecordKey(const std::u16string& name, uint32_t flag, uint32_t kind) {
  return Lower(name) + u'|' + std::u16string(1, char16_t(flag & 0xFFFF)) + char16_t(u'0' + kind);
}

// The backslash is not in this list because it separates subfolders; AcctTemplateCleanName treats
// it on its own.
bool Dropped(wchar c) {
  return c < 32 || c == u'.' || c == u'*' || c == u':' || c == u'/' || c == u'<' || c == u'>' || c == u'|' ||
         c == u'"' || c == u'?';
}

// The padding sign '=' is not accepted, so it ends a code just as a line break does.
bool Base64(wchar c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'+' || c == u'/';
}

}  // namespace

// The store of one account context.
struct AcctTemplateStore {
  uint32_t scan[2] = {kScanNone, kScanNone};
  // Id 0 must never be given out: FindRecord returns it for "none" and the listing cursors start
  // from it.
  IdMgr<Folder> folders{IDMGR_FLAG_RESERVE_ZERO};
  std::unordered_map<std::u16string, uint32_t> folderIds;
  IdMgr<Record> records{IDMGR_FLAG_RESERVE_ZERO};
  std::unordered_map<std::u16string, uint32_t> recordIds;

  // The managers hold plain pointers, and Free only hands the object back, so each one is deleted
  // here.
  ~AcctTemplateStore() {
    for (uint32_t id = 1; id < folders.SlotCount(); ++id)
      if (folders.Find(id)) delete folders.Free(id);
    for (uint32_t id = 1; id < records.SlotCount(); ++id)
      if (records.Find(id)) delete records.Free(id);
  }

  Record* Rec(uint32_t id) {
    Record* r = records.Find(id);
    EDASSERT(r);
    return r;
  }
  // Callers look the name up with FindRecord first. Adding a second record under the same key
  // would point the map at the new one and leave the old one unreachable by name.
  uint32_t AddRecord(const std::u16string& name, uint32_t flag, uint32_t kind, const std::u16string& file) {
    const uint32_t id = records.New(new Record{name, flag, kind, file});
    recordIds[RecordKey(name, flag, kind)] = id;
    return id;
  }
  void RemoveRecord(uint32_t id) {
    Record* r = records.Free(id);
    // The key is rebuilt from the record's own fields, so it must be erased before the delete, and
    // those fields must not change while the record is listed.
    recordIds.erase(RecordKey(r->name, r->flag, r->kind));
    delete r;
  }
  uint32_t FindRecord(const std::u16string& name, uint32_t flag, uint32_t kind) const {
    const auto it = recordIds.find(RecordKey(name, flag, kind));
    return it == recordIds.end() ? 0 : it->second;
  }
};

AcctTemplateStore* AcctTemplateStoreCreate() { return new AcctTemplateStore; }
void AcctTemplateStoreDestroy(AcctTemplateStore* store) { delete store; }

namespace {

AcctTemplateStore* Store() {
  AcctCliContext* c = AcctCliGetContext();
  EDASSERTMSG(c, "no account client in this context");
  return c->templates;
}

// The kind's folder, then the name's subfolders and file (backslashes become
// the path separator), then the extension.
std::u16string FilePath(uint32_t kind, const std::u16string& name) {
  wchar root[ACCT_TEMPLATE_PATH_MAX];
  AcctTemplateRootPath(kind, root);
  return std::u16string(root) + u'\\' + name + u".txt";
}

bool Clean(const wchar* name, std::u16string* out) {
  wchar buf[ACCT_TEMPLATE_PATH_MAX];
  if (!AcctTemplateCleanName(name, buf, ACCT_TEMPLATE_PATH_MAX)) return false;
  *out = buf;
  return true;
}

// A saved name: a leading folder that a scan found keeps its spelling (a
// "Season 1.0" is not made a new "Season 10"); the rest is cleaned.
bool CleanSaved(AcctTemplateStore& s, uint32_t kind, const wchar* name, std::u16string* out) {
  // The windows' folder paths start with the top folder's backslash.
  while (*name && (*name <= 32 || *name == u'\\')) ++name;
  // Tries the longest leading folder first, then shorter ones. For "Season 1.0\PvP\Fi.re" it looks
  // up "Season 1.0\PvP"; if only "Season 1.0" is known, that part is kept and the rest is cleaned
  // to "PvP\Fire".
  const std::u16string whole = name;
  for (size_t slash = whole.rfind(u'\\'); slash != std::u16string::npos && slash > 0;
       slash = whole.rfind(u'\\', slash - 1)) {
    const auto found = s.folderIds.find(FolderKey(whole.substr(0, slash), kind));
    if (found == s.folderIds.end()) continue;
    const std::u16string& folder = s.folders.Find(found->second)->path;  // as it is spelled on disk
    std::u16string rest;
    // The added 1 is the joining backslash, and >= leaves room for the terminator. A joined name
    // that is too long is refused, whereas AcctTemplateCleanName cuts one.
    if (!Clean(whole.c_str() + slash + 1, &rest) || folder.size() + 1 + rest.size() >= ACCT_TEMPLATE_PATH_MAX)
      return false;
    *out = folder + u'\\' + rest;
    return true;
  }
  return Clean(name, out);
}

// Writes the code; false when the folders or the file cannot be made, or
// (without overwriting) when a file of that name exists.
bool WriteFile(const std::u16string& path, const StrCharArrayW& code, bool overwrite) {
  if (OsPathCreateDirs(path.c_str(), OS_DIRS_ALL_LEVELS | OS_DIRS_HAS_FILE_NAME) != 0) return false;
  uint32_t error = 0;
  if (!overwrite) {
    if (HFile existing = FileOpen(path.c_str(), FILE_OPEN_READ, &error)) {
      HandleClose(existing);
      return false;
    }
  }
  std::string bytes;
  // One byte is written per character and the terminator is left out, which is the form
  // AcctTemplateFileText reads back.
  for (uint32_t i = 0; i < code.Count() && code[i]; ++i) bytes += char(code[i]);
  HFile file = FileOpen(path.c_str(), FILE_OPEN_WRITE | FILE_OPEN_REPLACE, &error);
  if (!file) return false;
  // The outcome is kept until the handle is closed, so a failed write does not leave the file
  // open.
  const bool ok = FileWrite(file, bytes.data(), uint32_t(bytes.size()));
  HandleClose(file);
  return ok;
}

// The save of both kinds: `encode` fills the code, `keep` caches the template in a record.
template <class T, class Keep>
int Save(uint32_t kind, uint32_t flag, const wchar* name, const T* tpl, uint32_t* result, bool overwrite,
         void (*encode)(const T*, StrCharArrayW*), Keep keep) {
  EDASSERT(flag == 0 && name && tpl && result);
  *result = ACCT_TEMPLATE_OK;
  AcctTemplateStore* s = Store();
  std::u16string clean;
  // Nothing has been written or listed at this point, so a name with no usable characters leaves
  // both disk and store as they were.
  if (!CleanSaved(*s, kind, name, &clean)) {
    *result = ACCT_TEMPLATE_BAD_NAME;
    return 0;
  }
  StrCharArrayW code;
  encode(tpl, &code);
  // A template of that name is saved over in its own file.
  uint32_t id = s->FindRecord(clean, 0, kind);
  // Remembered now because AddRecord changes `id` below, and the choice of event depends on it.
  const bool existed = id != 0;
  // A scanned "v1.2" is saved back to the file it was found in; a path built from the name could
  // differ in spelling.
  const std::u16string file = existed ? s->Rec(id)->file : FilePath(kind, clean);
  // The write comes before any change to the store, so a failure leaves the old record and its
  // cached template as they were. Without overwriting, a name already in use also ends here, as
  // its file exists.
  if (!WriteFile(file, code, overwrite)) {
    *result = ACCT_TEMPLATE_FILE_ERROR;
    return 0;
  }
  if (!existed) id = s->AddRecord(clean, 0, kind, file);
  Record* r = s->Rec(id);
  keep(r, *tpl);
  r->cached = true;
  if (existed)
    GameEvtSend<GameEvtAcctTemplateSaved>(id);
  else
    GameEvtSend<GameEvtAcctTemplateAdded>(id);
  return 1;
}

bool SkillFits(const TemplateSkill& t) {
  // The primary profession is required, while a secondary of 0 passes.
  if (t.primary < 1 || t.primary > TEMPLATE_PROFESSION_MAX || t.secondary > TEMPLATE_PROFESSION_MAX) return false;
  if (t.attribCount > TEMPLATE_ATTRIB_COUNT_MAX) return false;
  for (uint32_t i = 0; i < t.attribCount; ++i)
    if (t.attribIds[i] > TEMPLATE_ATTRIB_ID_MAX || t.attribValues[i] > TEMPLATE_ATTRIB_VALUE_MAX) return false;
  for (uint32_t skill : t.skills)
    if (skill > TEMPLATE_SKILL_ID_MAX) return false;
  return true;
}

bool EquipFits(const TemplateEquip& t) {
  // The counts are checked before the loops that use them as bounds, so an oversized count never
  // indexes past the arrays.
  if (t.count > TEMPLATE_EQUIP_ENTRIES) return false;
  for (uint32_t i = 0; i < t.count; ++i) {
    const TemplateEquipEntry& e = t.entries[i];
    if (e.slot > TEMPLATE_EQUIP_ENTRIES || e.item > TEMPLATE_ITEM_MAX || e.extraCount > TEMPLATE_EQUIP_EXTRAS)
      return false;
    for (uint32_t x = 0; x < e.extraCount; ++x)
      if (e.extras[x] >= TEMPLATE_EXTRA_LIMIT) return false;
    // Style 1 is refused although it lies within the range; 0 and the values from 2 up to the
    // maximum pass.
    if (e.style > TEMPLATE_STYLE_MAX || e.style == 1) return false;
  }
  return true;
}

// Reads and decodes the record's file; 0 with the result set on failure.
template <class T>
int Load(uint32_t id, uint32_t kind, T* out, uint32_t* result, T Record::*cache,
         int (*decode)(const wchar*, T*, uint32_t*)) {
  EDASSERT(out && result);
  *result = ACCT_TEMPLATE_OK;
  Record* r = Store()->Rec(id);
  // The kind must match T, because the cache member read below is filled only for records of that
  // kind.
  EDASSERT(r->kind == kind);
  *out = T{};
  // A cached template is returned without touching the disk, so a later edit to the file shows
  // only after AcctTemplateForget and a new scan.
  if (r->cached) {
    *out = r->*cache;
    return 1;
  }
  EDASSERT(r->flag == 0);
  uint32_t error = 0;
  HFile file = FileOpen(r->file.c_str(), FILE_OPEN_READ | FILE_OPEN_SHARED_READ, &error);
  if (!file) {
    *result = ACCT_TEMPLATE_FILE_ERROR;
    return 0;
  }
  uint32_t size = 0;
  const void* data = FileLockData(file, &size);
  wchar code[kCodeMax];
  // The text is copied into `code` before the data is unlocked and the file closed, so decoding
  // needs neither. At most 1,023 characters are taken.
  AcctTemplateFileText(data, data ? size : 0, code, kCodeMax);
  if (data) FileUnlockData(file, data);
  HandleClose(file);
  T decoded{};
  // Decoding goes into a local, so on failure the caller keeps the empty template set above and
  // the record stays uncached.
  if (!decode(code, &decoded, result)) {
    r->cached = false;
    *result = ACCT_TEMPLATE_UNDECODABLE;
    return 0;
  }
  // The test is made at compile time because only skill templates have `skills`. Unusable skills
  // become 0 before caching, so later loads return the filtered set; entries already 0 are not
  // looked up.
  if constexpr (std::is_same_v<T, TemplateSkill>) {
    for (uint32_t& skill : decoded.skills)
      if (skill && ConstGetSkill(skill)->usable != 1) skill = 0;
  }
  r->*cache = decoded;
  r->cached = true;
  *out = decoded;
  return 1;
}

// Whether `name` lies directly in `folder`: it starts with the folder text
// and has no backslash after it. A match further in would list "X\PvP\Fire"
// in the folder "PvP".
bool DirectlyIn(const std::u16string& name, const wchar* folder) {
  // The folder text must end in a backslash: "PvP\" matches "PvP\Fire", while "PvP" fails on the
  // backslash that follows it. The comparison is case-sensitive, unlike the maps' keys.
  const size_t n = StrLenW(folder);
  if (name.compare(0, n, folder) != 0) return false;
  return name.find(u'\\', n) == std::u16string::npos;
}

struct ScanList {
  AcctTemplateStore* store;
  uint32_t kind;
  const wchar* root;
  bool files;
};

// Called for each entry of both passes of a scan; it turns the full path into a name relative to
// the kind's folder and lists it unless it is already known.
void ScanFound(const OsFoundFile& entry, void* user) {
  const ScanList* list = static_cast<const ScanList*>(user);
  wchar rel[ACCT_TEMPLATE_PATH_MAX];
  if (!OsPathMakeRelative(rel, OS_PATH_IS_DIR, list->root, list->files ? 0 : OS_PATH_IS_DIR, entry.path,
                          ACCT_TEMPLATE_PATH_MAX))
    return;
  std::u16string path = rel;
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  // ".\\Fire.txt": the kind's folder itself is not part of the name; a path
  // that climbs out of it is none of the store's.
  while (path.compare(0, 2, u".\\") == 0) path.erase(0, 2);
  // Catches the climb at the start and in the middle of the path alike, such as "..\Fire" and
  // "PvP\..\..\Fire".
  if (path == u".." || path.compare(0, 3, u"..\\") == 0 || path.find(u"\\..\\") != std::u16string::npos) return;
  if (list->files) {
    // The ending is tested in any letter case, then cut off: "Fire.TXT" is listed as "Fire". A
    // file called just ".txt" leaves nothing and is skipped below.
    if (path.size() < 4 || Lower(path.substr(path.size() - 4)) != u".txt") return;
    path.resize(path.size() - 4);
  }
  if (path.empty()) return;
  AcctTemplateStore* s = list->store;
  if (list->files) {
    // A template saved before the scan keeps its record, id and cache. Of two files whose names
    // differ only in the case of A to Z, the first one found is listed.
    if (!s->FindRecord(path, 0, list->kind)) s->AddRecord(path, 0, list->kind, entry.path);
    return;
  }
  const std::u16string key = FolderKey(path, list->kind);
  if (s->folderIds.count(key)) return;
  s->folderIds[key] = s->folders.New(new Folder{path, list->kind});
}

}  // namespace

// Returns 0 when nothing is left of the name. For example, "..\a.b\\c " becomes "ab\c": the
// leading dots and backslash are skipped, the inner dot and the doubled backslash dropped, and the
// trailing space trimmed.
int AcctTemplateCleanName(const wchar* name, wchar* out, uint32_t size) {
  EDASSERT(name && out && size > 0);
  const wchar* p = name;
  while (*p && *p <= 32) ++p;
  while (*p == u'.' || *p == u'\\') ++p;
  uint32_t n = 0;
  for (; *p && n + 1 < size; ++p) {
    if (Dropped(*p)) continue;
    // Looks at what was written rather than at the input, so "a\.\b" gives "a\b": the dot is
    // dropped and the second backslash then follows the first.
    if (*p == u'\\' && (n == 0 || out[n - 1] == u'\\')) continue;
    out[n++] = *p;
  }
  while (n > 0 && (out[n - 1] <= 32 || out[n - 1] == u'\\')) --n;
  out[n] = 0;
  return n != 0;
}

// Copies bytes up to the first one that cannot belong to a code, the end of the data or a full
// buffer. The room test comes first in the loop, so no byte is read that could not be stored.
void AcctTemplateFileText(const void* data, size_t bytes, wchar* out, uint32_t size) {
  EDASSERT(out && size > 0);
  ByteReader reader(data, data ? bytes : 0);
  uint32_t n = 0, c = 0;
  while (n + 1 < size && reader.U8(&c) && Base64(wchar(c))) out[n++] = wchar(c);
  out[n] = 0;
}

void AcctTemplateRootPath(uint32_t kind, wchar out[ACCT_TEMPLATE_PATH_MAX]) {
  EDASSERT(kind < 2 && out);
  InGetUserDir(out, ACCT_TEMPLATE_PATH_MAX);
  const size_t n = StrLenW(out);
  // Testing `n` first keeps an empty user folder from reading before the start of the buffer.
  if (n && out[n - 1] != u'\\' && out[n - 1] != u'/') StrCatW(out, u"\\", ACCT_TEMPLATE_PATH_MAX);
  StrCatW(out, kKindFolder[kind], ACCT_TEMPLATE_PATH_MAX);
}

void AcctTemplateScan(uint32_t kind) {
  EDASSERT(kind < 2);
  AcctTemplateStore* s = Store();
  // A scan under way or done makes this return at once with no event; only AcctTemplateForget
  // allows another.
  if (s->scan[kind] != kScanNone) return;
  s->scan[kind] = kScanRunning;
  wchar root[ACCT_TEMPLATE_PATH_MAX];
  AcctTemplateRootPath(kind, root);
  const std::u16string pattern = std::u16string(root) + u"\\*";
  ScanList dirs{s, kind, root, false};
  PathFindFilesEach(pattern.c_str(), PATH_FIND_DIRS | PATH_FIND_RECURSE, ScanFound, &dirs);
  ScanList files{s, kind, root, true};
  PathFindFilesEach((std::u16string(root) + u"\\*.txt").c_str(), PATH_FIND_FILES | PATH_FIND_RECURSE, ScanFound,
                    &files);
  s->scan[kind] = kScanDone;
  GameEvtSend<GameEvtAcctTemplatesScanned>(kind);
}

int AcctTemplateScanned(uint32_t kind) {
  EDASSERT(kind < 2);
  return Store()->scan[kind] == kScanDone;
}

// Drops the listing from memory only; the files stay on disk. Each record removed is announced,
// folders go without an event.
void AcctTemplateForget(uint32_t kind) {
  EDASSERT(kind < 2);
  AcctTemplateStore* s = Store();
  for (uint32_t id = 1; id < s->folders.SlotCount(); ++id) {
    Folder* f = s->folders.Find(id);
    if (!f || f->kind != kind) continue;
    // The key needs the folder's path, so the map entry goes before the folder is deleted.
    s->folderIds.erase(FolderKey(f->path, kind));
    delete s->folders.Free(id);
  }
  for (uint32_t id = 1; id < s->records.SlotCount(); ++id) {
    Record* r = s->records.Find(id);
    if (!r || r->kind != kind || r->flag != 0) continue;
    s->RemoveRecord(id);
    GameEvtSend<GameEvtAcctTemplateRemoved>(id);
  }
  // Lets the next AcctTemplateScan read the disk again.
  s->scan[kind] = kScanNone;
}

// Start with a cursor of 0; each return of 1 leaves the next matching id in it, in order of id
// rather than name, and the end sets it back to 0.
int AcctTemplateNextInFolder(uint32_t kind, const wchar* folder, uint32_t* cursor) {
  EDASSERT(kind < 2 && folder && cursor);
  AcctTemplateStore* s = Store();
  // The record at the cursor must still exist, so deleting it between two calls makes the next
  // call assert.
  if (*cursor) EDASSERT(s->Rec(*cursor)->kind == kind && s->Rec(*cursor)->flag == 0);
  for (uint32_t id = *cursor + 1; id < s->records.SlotCount(); ++id) {
    const Record* r = s->records.Find(id);
    if (r && r->kind == kind && r->flag == 0 && DirectlyIn(r->name, folder)) return *cursor = id, 1;
  }
  *cursor = 0;
  return 0;
}

// The same walk as AcctTemplateNextInFolder, over folder ids; the id left in the cursor is what
// AcctTemplateFolderPath takes.
int AcctTemplateNextSubfolder(uint32_t kind, const wchar* folder, uint32_t* cursor) {
  EDASSERT(kind < 2 && folder && cursor);
  AcctTemplateStore* s = Store();
  if (*cursor) EDASSERT(s->folders.Find(*cursor) && s->folders.Find(*cursor)->kind == kind);
  for (uint32_t id = *cursor + 1; id < s->folders.SlotCount(); ++id) {
    const Folder* f = s->folders.Find(id);
    if (f && f->kind == kind && DirectlyIn(f->path, folder)) return *cursor = id, 1;
  }
  *cursor = 0;
  return 0;
}

const wchar* AcctTemplateFolderPath(uint32_t folderId) {
  const Folder* f = Store()->folders.Find(folderId);
  EDASSERT(f);
  // The pointer goes into the folder's own string and is valid until AcctTemplateForget drops that
  // folder.
  return f->path.c_str();
}

const wchar* AcctTemplateName(uint32_t id) { return Store()->Rec(id)->name.c_str(); }

const wchar* AcctTemplateDisplayName(uint32_t id) {
  const std::u16string& name = Store()->Rec(id)->name;
  const size_t slash = name.rfind(u'\\');
  // For "PvP\Fire" the backslash is at 3 and the text from 4, "Fire", is returned. It points into
  // the record's name, so it ends with the record.
  return name.c_str() + (slash == std::u16string::npos ? 0 : slash + 1);
}

uint32_t AcctTemplateFlag(uint32_t id) { return Store()->Rec(id)->flag; }
uint32_t AcctTemplateKind(uint32_t id) { return Store()->Rec(id)->kind; }

int AcctTemplateLoadSkill(uint32_t id, TemplateSkill* out, uint32_t* result) {
  return Load(id, ACCT_TEMPLATE_SKILL, out, result, &Record::skill, TemplateSkillDecode);
}

int AcctTemplateLoadEquip(uint32_t id, TemplateEquip* out, uint32_t* result) {
  return Load(id, ACCT_TEMPLATE_EQUIP, out, result, &Record::equip, TemplateEquipDecode);
}

namespace {

int SaveSkill(uint32_t flag, const wchar* name, const TemplateSkill* tpl, uint32_t* result, bool overwrite) {
  EDASSERT(tpl && result);
  // The encoder asserts its ranges; the windows can hand over more.
  if (!SkillFits(*tpl)) return *result = ACCT_TEMPLATE_UNDECODABLE, 0;
  return Save(ACCT_TEMPLATE_SKILL, flag, name, tpl, result, overwrite, TemplateSkillEncode,
              [](Record* r, const TemplateSkill& t) { r->skill = t; });
}

int SaveEquip(uint32_t flag, const wchar* name, const TemplateEquip* tpl, uint32_t* result, bool overwrite) {
  EDASSERT(tpl && result);
  if (!EquipFits(*tpl)) return *result = ACCT_TEMPLATE_UNDECODABLE, 0;
  return Save(ACCT_TEMPLATE_EQUIP, flag, name, tpl, result, overwrite, TemplateEquipEncode,
              [](Record* r, const TemplateEquip& t) { r->equip = t; });
}

}  // namespace

int AcctTemplateSaveSkill(uint32_t flag, const wchar* name, const TemplateSkill* tpl, uint32_t* result) {
  // Overwrites: an existing file at that path is replaced, even one that no scan has listed.
  return SaveSkill(flag, name, tpl, result, true);
}

int AcctTemplateSaveEquip(uint32_t flag, const wchar* name, const TemplateEquip* tpl, uint32_t* result) {
  return SaveEquip(flag, name, tpl, result, true);
}

// Works by saving a copy under the new name and then deleting the old template, so the id changes
// and listeners see an addition followed by a removal. `name` is a whole name: giving "Fire" for
// "PvP\Old" moves it to the top folder.
int AcctTemplateRename(uint32_t id, const wchar* name, uint32_t* result) {
  EDASSERT(name && result);
  Record* r = Store()->Rec(id);
  // A template never opened is read first: renaming must not write an empty one.
  TemplateSkill skill{};
  TemplateEquip equip{};
  const int loaded = r->kind == ACCT_TEMPLATE_SKILL ? AcctTemplateLoadSkill(id, &skill, result)
                                                    : AcctTemplateLoadEquip(id, &equip, result);
  if (!loaded) return 0;
  // Saved without overwriting, so a name whose file exists is refused, including the template's
  // present name in other letter case.
  const int saved = r->kind == ACCT_TEMPLATE_SKILL ? SaveSkill(0, name, &skill, result, false)
                                                   : SaveEquip(0, name, &equip, result, false);
  if (!saved || *result != ACCT_TEMPLATE_OK) return 0;
  // The old file goes only after the new one is written. If this delete fails, the call returns 0
  // and both templates remain.
  return AcctTemplateDelete(id, result);
}

int AcctTemplateDelete(uint32_t id, uint32_t* result) {
  EDASSERT(result);
  *result = ACCT_TEMPLATE_OK;
  AcctTemplateStore* s = Store();
  Record* r = s->Rec(id);
  if (r->flag == 0) {
    uint32_t error = 0;
    // The file is deleted first; if that fails, the record stays listed and no event is sent.
    if (!FileDelete(r->file.c_str(), &error)) {
      *result = ACCT_TEMPLATE_FILE_ERROR;
      return 0;
    }
  }
  s->RemoveRecord(id);
  // The record is gone by now, so a listener can use the id only as a number, not to ask for the
  // name.
  GameEvtSend<GameEvtAcctTemplateRemoved>(id);
  return 1;
}

uint32_t AcctTemplateCodeKind(const wchar* code) {
  EDASSERT(code);
  switch (TemplateCodeKind(code)) {
    case TEMPLATE_DECODED_SKILL: return ACCT_TEMPLATE_SKILL;
    case TEMPLATE_DECODED_EQUIP: return ACCT_TEMPLATE_EQUIP;
    // 2 means neither kind and must not be passed on as one, since the calls that take a kind
    // assert that it is below 2.
    default: return 2;
  }
}

void AcctSkillTemplateEncode(const TemplateSkill* tpl, StrCharArrayW* out) { TemplateSkillEncode(tpl, out); }
void AcctEquipTemplateEncode(const TemplateEquip* tpl, StrCharArrayW* out) { TemplateEquipEncode(tpl, out); }

int AcctSkillTemplateDecode(const wchar* text, TemplateSkill* tpl, uint32_t* result) {
  uint32_t local = 0;
  // The caller may pass a null `result`; the decoder then writes its result to the local.
  return TemplateSkillDecode(text, tpl, result ? result : &local);
}

int AcctEquipTemplateDecode(const wchar* text, TemplateEquip* tpl, uint32_t* result) {
  uint32_t local = 0;
  return TemplateEquipDecode(text, tpl, result ? result : &local);
}

bool AcctSkillTemplateFixSecondary(TemplateSkill* tpl) { return TemplateSkillDropUnusedSecondary(tpl); }
bool AcctSkillTemplateCheckSecondary(const TemplateSkill* tpl) { return TemplateSkillUsesSecondary(tpl); }
