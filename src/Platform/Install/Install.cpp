// The installation as one list of steps, applied whole or undone whole; the
// uninstall; the registry layout of an installation; rights and restarts.
#include "Platform/Install/InstallApi.h"

#include "Base/rtl/AppApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/ListApi.h"
#include "Base/rtl/MemApi.h"
#include "Base/rtl/PathApi.h"
#include "Base/rtl/StrApi.h"
#include "Host/Shell/HostShellApi.h"
#include "Platform/Install/InstallInternal.h"
#include "Platform/Os/OsApi.h"
#include "Platform/Os/OsCodePageApi.h"
#include "Platform/Os/OsDirApi.h"
#include "Platform/Os/OsErrorApi.h"
#include "Platform/Os/OsPatchApi.h"
#include "Platform/Os/OsRegApi.h"
#include "Platform/Os/OsShellApi.h"
#include "Platform/Pr/ParamApi.h"
#include "Platform/PlatformLogInternal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Item flags.
constexpr uint32_t ITEM_MACHINE = 1;   // the all-users variant of a pair
constexpr uint32_t ITEM_USER = 2;      // the this-user variant
constexpr uint32_t ITEM_OPTIONAL = 4;  // a failure does not stop the installation
constexpr uint32_t ITEM_NOTIFY = 8;    // (links) the desktop watches its folders itself

constexpr wchar kCompanyKey[] = u"Software\\Quellbrook\\";
constexpr wchar kUninstallKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
constexpr uint32_t kProgramWriteWaitMs = 2000;
// The logs the program writes in its own folder: the crash report's (when no
// user folder was found), the network diagnostic's and the agent view's.
constexpr const wchar* kMadeLogNames[] = {u"Quellbrook.log", u"NetworkDiag.log", u"AvError.log"};

struct InState {
  bool initialised = false;
  const char* text[IN_STRING_COUNT] = {};
  uint8_t gameId[IN_GUID_BYTES] = {};
  wchar folderName[OS_MAX_PATH] = {};
  wchar productKey[OS_MAX_PATH] = {};
};
InState s_installIn;
std::atomic<bool> s_relaunchRequested{false};
std::atomic<InPatchProc> s_patchProc{nullptr};
std::atomic<uint32_t> s_selfDeleteTries{30};
std::atomic<uint32_t> s_selfDeletePause{1};

const wchar* ProductKey() {
  EDASSERT(s_installIn.productKey[0]);
  return s_installIn.productKey;
}

OsRegKey RootKey(uint32_t variant) {
  return variant == ITEM_MACHINE ? OsRegLocalMachine() : OsRegCurrentUser();
}

bool ToPosix(const wchar* path, std::string& out) {
  char posix[HOST_SHELL_PATH_MAX];
  if (!OsPathToPosix(path, posix, sizeof(posix))) return false;
  out = posix;
  return true;
}

// -- Folders made by a step and removed again --------------------------------

// The length of the longest leading part of `folder` that is an existing
// folder (0 when none is), so that an undo removes only what the step made.
size_t ExistingPrefix(const wchar* folder) {
  wchar work[OS_MAX_PATH];
  StrCopyW(work, folder, CountOf(work));
  size_t len = StrLenW(work);
  while (len > 0) {
    const uint32_t attributes = OsGetFileAttributes(work);
    if (attributes != OS_INVALID_FILE_ATTRIBUTES && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY)) return len;
    while (len > 0 && OsPathIsSeparator(work[len - 1])) --len;
    while (len > 0 && !OsPathIsSeparator(work[len - 1])) --len;
    while (len > 1 && OsPathIsSeparator(work[len - 1])) --len;
    work[len] = 0;
  }
  return 0;
}

}  // namespace

void InRemoveMadeFolders(const wchar* folder, size_t existing) {
  wchar work[OS_MAX_PATH];
  StrCopyW(work, folder, CountOf(work));
  size_t len = StrLenW(work);
  while (len > 0 && OsPathIsSeparator(work[len - 1])) work[--len] = 0;
  while (len > existing) {
    if (!OsRemoveDirectory(work)) return;  // not empty: the rest stays too
    while (len > 0 && !OsPathIsSeparator(work[len - 1])) --len;
    while (len > 0 && OsPathIsSeparator(work[len - 1])) --len;
    work[len] = 0;
  }
}

size_t InExistingFolderPrefix(const wchar* folder) { return ExistingPrefix(folder); }

namespace {

// -- The steps ----------------------------------------------------------------

class CInstallItem;
// The list link lives in a plain record: the items themselves are polymorphic.
struct InstallNode {
  ListLink link;
  CInstallItem* item;
};

class CInstallItem {
 public:
  explicit CInstallItem(uint32_t flags) : m_flags(flags) {}
  virtual ~CInstallItem() = default;
  static void* operator new(size_t size) { return MEMALLOC(size, MEM_FLAG_ZERO); }
  static void operator delete(void* block) { MemFree(block); }

  // 1 success, 0 failure. A failing step leaves nothing of its own behind.
  virtual int Apply() = 0;
  // False when something that exists could not be removed; `what` names it.
  virtual bool Undo(std::string* what) = 0;
  // The whole installation went through: what was kept for an undo goes.
  virtual void Commit() {}

  InstallNode m_node;
  uint32_t m_flags;
};

// The steps in the order they were added; destroys what it still holds.
class InstallList {
 public:
  InstallList() { m_list.SetOffset(LIST_LINK_OFFSET(InstallNode, link)); }
  ~InstallList() { DestroyAll(); }
  InstallList(const InstallList&) = delete;
  InstallList& operator=(const InstallList&) = delete;

  void Add(CInstallItem* item) {
    item->m_node.item = item;
    m_list.AddTail(&item->m_node);
  }
  CInstallItem* First() const { return Item(m_list.First()); }
  CInstallItem* Last() const { return Item(m_list.Last()); }
  CInstallItem* Next(const CInstallItem* item) const { return Item(m_list.Next(&item->m_node)); }
  CInstallItem* Prev(const CInstallItem* item) const { return Item(m_list.Prev(&item->m_node)); }
  void DestroyAll() {
    while (InstallNode* node = m_list.First()) {
      m_list.Unlink(node);
      delete node->item;
    }
  }

 private:
  static CInstallItem* Item(InstallNode* node) { return node ? node->item : nullptr; }
  List<InstallNode> m_list;
};

class CDirItem : public CInstallItem {
 public:
  CDirItem(uint32_t flags, const wchar* folder, bool keep) : CInstallItem(flags), m_keep(keep) {
    StrCopyW(m_folder, folder, CountOf(m_folder));
  }
  int Apply() override {
    m_existing = ExistingPrefix(m_folder);
    m_applied = OsPathCreateDirs(m_folder, OS_DIRS_ALL_LEVELS) == 0;
    if (!m_applied) {
      PLATFORM_LOG(2, "Install: unable to create folder '%S' [%u]", m_folder, OsGetLastError());
      InRemoveMadeFolders(m_folder, m_existing);
    }
    return m_applied;
  }
  bool Undo(std::string*) override {
    // A step of this run removes the folders it made; an uninstall removes
    // the program's folder once empty, and leaves menu folders.
    if (m_applied) InRemoveMadeFolders(m_folder, m_existing);
    else if (!m_keep) OsRemoveDirectory(m_folder);
    return true;
  }

 private:
  wchar m_folder[OS_MAX_PATH];
  bool m_keep;
  bool m_applied = false;
  size_t m_existing = 0;
};

bool ScheduleSelfDelete(const wchar* programPath);

// Deletes a file the installation made; a missing file is not a failure.
bool DeleteMadeFile(const wchar* path, std::string* what) {
  if (!path[0] || OsFileDelete(path)) return true;
  const uint32_t error = OsGetLastError();
  if (error == OS_ERROR_FILE_NOT_FOUND || error == OS_ERROR_PATH_NOT_FOUND) return true;
  *what = StrUtf16ToUtf8(path);
  return false;
}

class CProgramFileItem : public CInstallItem {
 public:
  CProgramFileItem(uint32_t flags, const wchar* path, const void* image, uint32_t size)
      : CInstallItem(flags), m_image(image), m_size(size) {
    StrCopyW(m_path, path, CountOf(m_path));
  }
  int Apply() override {
    // An earlier program at the path is kept under a second name until the
    // whole installation is through, so that an undo can put it back.
    if (!KeepEarlier()) {
      PLATFORM_LOG(2, "Install: unable to keep the earlier program file '%S'", m_path);
      m_path[0] = 0;
      return 0;
    }
    // Written beside the file and renamed over it: a failed write leaves any
    // earlier program as it was, and a running program can be replaced.
    if (!OsPatchWriteFile(m_path, m_image, m_size, kProgramWriteWaitMs)) {
      PLATFORM_LOG(2, "Install: unable to write program file '%S'", m_path);
      RestoreEarlier();
      m_path[0] = 0;
      return 0;
    }
    return 1;
  }
  bool Undo(std::string* what) override {
    if (m_kept[0]) {
      if (RestoreEarlier()) return true;
      *what = StrUtf16ToUtf8(m_path);
      return false;
    }
    if (DeleteMadeFile(m_path, what)) return true;
    wchar exe[OS_MAX_PATH];
    OsGetExePath(exe, CountOf(exe));
    // The running program hands its file to a script; when even that cannot
    // be started, the file stays and the uninstall must say so.
    return StrCmpIW(exe, m_path) == 0 && ScheduleSelfDelete(m_path);
  }
  void Commit() override {
    if (!m_kept[0]) return;
    std::string kept;
    if (ToPosix(m_kept, kept) && unlink(kept.c_str()) != 0 && errno != ENOENT)
      PLATFORM_LOG(2, "Install: unable to remove the earlier program file '%S'", m_kept);
    m_kept[0] = 0;
  }

 private:
  // A second name for the file at the path (a hard link, so the write still
  // finds the file there and takes its permissions; moved aside where the
  // file system has no links). True when there is none or it was kept.
  bool KeepEarlier() {
    std::string path;
    struct stat st;
    if (!ToPosix(m_path, path)) return false;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) return true;  // nothing to keep: the write is refused there
    for (int i = 0; i < 8; ++i) {
      wchar kept[OS_MAX_PATH];
      StrPrintfW(kept, CountOf(kept), i ? u"%s.~old%d" : u"%s.~old", m_path, i);
      std::string keptPosix;
      if (StrLenW(kept) + 1 >= CountOf(kept) || !ToPosix(kept, keptPosix)) return false;
      if (link(path.c_str(), keptPosix.c_str()) == 0) {
        StrCopyW(m_kept, kept, CountOf(m_kept));
        return true;
      }
      if (errno == EEXIST) continue;
      if (!OsMoveFile(m_path, kept)) {
        if (OsGetLastError() == OS_ERROR_ALREADY_EXISTS || OsGetLastError() == OS_ERROR_FILE_EXISTS) continue;
        return false;
      }
      StrCopyW(m_kept, kept, CountOf(m_kept));
      return true;
    }
    return false;
  }
  // Puts the kept file back at the path, over anything written there.
  bool RestoreEarlier() {
    if (!m_kept[0]) return true;
    std::string kept, path;
    struct stat a, b;
    bool ok = ToPosix(m_kept, kept) && ToPosix(m_path, path);
    // Nothing was written over a file kept by a link: only the second name
    // goes (a rename between two names of one file would leave both).
    if (ok && lstat(kept.c_str(), &a) == 0 && lstat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
        a.st_ino == b.st_ino) {
      ok = unlink(kept.c_str()) == 0;
    } else {
      ok = ok && rename(kept.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
      PLATFORM_LOG(2, "Install: unable to restore the earlier program file '%S'", m_kept);
      return false;
    }
    m_kept[0] = 0;
    return true;
  }

  wchar m_path[OS_MAX_PATH];
  wchar m_kept[OS_MAX_PATH] = {};
  const void* m_image;
  uint32_t m_size;
};

class CLinkItem : public CInstallItem {
 public:
  // A program link (`address` null) or an Internet link.
  CLinkItem(uint32_t flags, const wchar* folder, const wchar* name, const wchar* target,
            const wchar* arguments, const char* address)
      : CInstallItem(flags) {
    wchar joined[OS_MAX_PATH];
    // A cut path names another file: such a link is not saved.
    if (PathJoin(joined, folder, name, CountOf(joined))) {
      PathSetExt(m_path, joined, address ? u".url" : u".desktop", CountOf(m_path));
    } else {
      m_path[0] = 0;
    }
    m_name = StrUtf16ToUtf8(name);
    StrCopyW(m_target, target ? target : u"", CountOf(m_target));
    if (arguments) m_arguments = StrUtf16ToUtf8(arguments);
    m_isUrl = address != nullptr;
    if (address) m_address = address;
  }
  int Apply() override {
    std::string path, target;
    bool saved = m_path[0] && ToPosix(m_path, path);
    if (saved && m_isUrl) {
      saved = HostShellSaveUrl(path.c_str(), m_address.c_str());
    } else if (saved) {
      saved = ToPosix(m_target, target) &&
              HostShellSaveLink(path.c_str(), m_name.c_str(), target.c_str(), m_arguments.c_str());
    }
    if (!saved) {
      PLATFORM_LOG(2, "Install: unable to save link '%S'", m_path);
      m_path[0] = 0;
      return 0;
    }
    return 1;
  }
  bool Undo(std::string* what) override { return DeleteMadeFile(m_path, what); }

 private:
  wchar m_path[OS_MAX_PATH];
  wchar m_target[OS_MAX_PATH];
  std::string m_name, m_arguments, m_address;
  bool m_isUrl = false;
};

// A file that the program makes beside itself, removed by the uninstall: one
// exact name, never a pattern, so that nothing of the user's goes with it.
class CMadeFileItem : public CInstallItem {
 public:
  CMadeFileItem(uint32_t flags, const wchar* path) : CInstallItem(flags) {
    StrCopyW(m_path, path, CountOf(m_path));
  }
  int Apply() override { return 1; }
  bool Undo(std::string* what) override { return DeleteMadeFile(m_path, what); }

 private:
  wchar m_path[OS_MAX_PATH];
};

class CRegItem : public CInstallItem {
 public:
  CRegItem(uint32_t flags, OsRegKey root, const wchar* keyPath, const wchar* name, const wchar* text,
           uint32_t number, bool isNumber)
      : CInstallItem(flags), m_root(root), m_number(number), m_isNumber(isNumber) {
    StrCopyW(m_keyPath, keyPath, CountOf(m_keyPath));
    StrCopyW(m_name, name ? name : u"", CountOf(m_name));
    m_text = text ? text : u"";
  }
  ~CRegItem() override { OsRegCloseKey(m_key); }

  int Apply() override {
    OsRegKey existing = OsRegOpenKey(m_root, m_keyPath, OS_KEY_READ);
    const bool existed = existing != nullptr;
    OsRegCloseKey(existing);
    m_key = OsRegCreateKey(m_root, m_keyPath, OS_KEY_ALL_ACCESS);
    if (!m_key) {
      m_keyPath[0] = 0;
      return 0;
    }
    if (!m_name[0]) return 1;
    const uint32_t result = m_isNumber ? OsRegSetDword(m_key, m_name, m_number)
                                       : OsRegSetString(m_key, m_name, m_text.c_str());
    if (result == 0) return 1;
    // The value was not written: report it and take back a key made for it.
    PLATFORM_LOG(2, "Install: unable to write registry value '%S' of '%S' [%u]", m_name, m_keyPath, result);
    OsRegCloseKey(m_key);
    m_key = nullptr;
    if (!existed) OsRegDeleteKey(m_root, m_keyPath);
    m_keyPath[0] = 0;
    return 0;
  }
  bool Undo(std::string* what) override {
    if (m_key && m_name[0]) OsRegDeleteValue(m_key, m_name);
    if (!m_keyPath[0]) return true;
    const uint32_t result = OsRegDeleteKey(m_root, m_keyPath);
    // A key without a value of ours may hold other products' keys.
    if (result == 0 || result == OS_ERROR_FILE_NOT_FOUND || !m_name[0]) return true;
    *what = StrUtf16ToUtf8(m_keyPath);
    return false;
  }

 private:
  OsRegKey m_root;
  OsRegKey m_key = nullptr;
  wchar m_keyPath[OS_MAX_PATH];
  wchar m_name[OS_MAX_PATH];
  std::u16string m_text;
  uint32_t m_number;
  bool m_isNumber;
};

void AddItem(InstallList& list, CInstallItem* item) { list.Add(item); }

void AddRegString(InstallList& list, uint32_t flags, const wchar* keyPath, const wchar* name, const wchar* text) {
  AddItem(list, new CRegItem(flags, RootKey(flags & ITEM_MACHINE), keyPath, name, text, 0, false));
}

// Both variants of a registry string.
void AddRegStringPair(InstallList& list, const wchar* keyPath, const wchar* name, const wchar* text) {
  AddRegString(list, ITEM_MACHINE, keyPath, name, text);
  AddRegString(list, ITEM_USER, keyPath, name, text);
}

// Where the installation puts its program links: the folder, the item flags,
// whether the product gets a sub-folder there with the two web links.
struct ShortcutRow {
  uint32_t folder;
  uint32_t itemFlags;
  bool menuFolder;
};
constexpr ShortcutRow kShortcuts[] = {
    {IN_FOLDER_COMMON_PROGRAMS, ITEM_MACHINE | ITEM_OPTIONAL, true},
    {IN_FOLDER_PROGRAMS, ITEM_USER | ITEM_OPTIONAL, true},
    {IN_FOLDER_COMMON_DESKTOPDIRECTORY, ITEM_MACHINE | ITEM_OPTIONAL | ITEM_NOTIFY, false},
    {IN_FOLDER_DESKTOPDIRECTORY, ITEM_USER | ITEM_OPTIONAL | ITEM_NOTIFY, false},
};

void BuildInstallList(InstallList& list, const wchar* programPath, const wchar* filePath, const void* image,
                      uint32_t size) {
  wchar folder[OS_MAX_PATH];
  PathGetDir(folder, programPath, CountOf(folder));
  AddItem(list, new CDirItem(0, folder, false));
  AddItem(list, new CProgramFileItem(0, filePath, image, size));
  AddRegStringPair(list, kCompanyKey, nullptr, nullptr);
  AddRegStringPair(list, ProductKey(), u"Path", programPath);
  wchar exe[OS_MAX_PATH];
  OsGetExePath(exe, CountOf(exe));
  AddRegStringPair(list, ProductKey(), u"Src", exe);
  // No game registry, media shell or upgrade keys exist on this system, so an
  // install without an image adds no shell entries.

  // Folders are looked up without being made: the list's own steps make
  // them, and undo them when the installation fails.
  wchar site[OS_MAX_PATH], support[OS_MAX_PATH];
  InStringW(9, CountOf(site), site);
  InStringW(10, CountOf(support), support);
  for (const ShortcutRow& row : kShortcuts) {
    wchar linkFolder[OS_MAX_PATH];
    if (!InGetSpecialFolder(row.folder, CountOf(linkFolder), linkFolder)) continue;
    if (row.menuFolder && !PathJoin(linkFolder, linkFolder, s_installIn.folderName, CountOf(linkFolder))) {
      PLATFORM_LOG(2, "Install: the shortcut folder '%S' is too long", linkFolder);
      continue;
    }
    AddItem(list, new CDirItem(row.itemFlags, linkFolder, true));
    AddItem(list, new CLinkItem(row.itemFlags, linkFolder, s_installIn.folderName, programPath, nullptr, nullptr));
    if (row.menuFolder) {
      AddItem(list, new CLinkItem(row.itemFlags, linkFolder, site, nullptr, nullptr, InString(11)));
      AddItem(list, new CLinkItem(row.itemFlags, linkFolder, support, nullptr, nullptr, InString(12)));
    }
  }

  wchar uninstallKey[OS_MAX_PATH];
  StrPrintfW(uninstallKey, CountOf(uninstallKey), u"%s%s", kUninstallKey, AppGetName());
  AddRegStringPair(list, uninstallKey, nullptr, nullptr);
  AddRegStringPair(list, uninstallKey, u"DisplayName", s_installIn.folderName);
  wchar command[324];
  StrPrintfW(command, CountOf(command), u"\"%s\" -uninstall", programPath);
  AddRegStringPair(list, uninstallKey, u"UninstallString", command);

  if (!image) {
    // The folder comes from the registry and may hold the user's own files:
    // only the names the program itself writes there go.
    wchar path[OS_MAX_PATH], name[OS_MAX_PATH];
    StrPrintfW(name, CountOf(name), u"%s.dat", AppGetShortName());
    // A cut path names another file: it is not removed.
    if (PathJoin(path, folder, name, CountOf(path))) AddItem(list, new CMadeFileItem(0, path));
    PathSetExt(path, programPath, u".tmp", CountOf(path));
    AddItem(list, new CMadeFileItem(0, path));
    for (const wchar* log : kMadeLogNames) {
      if (PathJoin(path, folder, log, CountOf(path))) AddItem(list, new CMadeFileItem(0, path));
    }
  }
}

bool Skipped(const CInstallItem* item, uint32_t selection) {
  return ((selection & ITEM_MACHINE) && (item->m_flags & ITEM_USER)) ||
         ((selection & ITEM_USER) && (item->m_flags & ITEM_MACHINE));
}

// Undoes from `start` back to the first item, then destroys every item.
// Returns what could not be removed, one per line (empty when nothing).
std::string UndoList(InstallList& list, CInstallItem* start, uint32_t selection) {
  std::string failed;
  for (CInstallItem* item = start; item; item = list.Prev(item)) {
    if (Skipped(item, selection)) continue;
    std::string what;
    if (!item->Undo(&what)) {
      if (!failed.empty()) failed += '\n';
      failed += what;
    }
  }
  list.DestroyAll();
  return failed;
}

// 1 when every required step was applied; otherwise everything is undone.
int ApplyList(InstallList& list) {
  uint32_t selection = 0;
  CInstallItem* stop = nullptr;
  for (CInstallItem* item = list.First(); item; item = list.Next(item)) {
    if (Skipped(item, selection)) continue;
    if (item->Apply()) {
      selection |= item->m_flags & (ITEM_MACHINE | ITEM_USER);
      continue;
    }
    const uint32_t variant = item->m_flags & (ITEM_MACHINE | ITEM_USER);
    if (variant && !selection) {
      selection = variant == ITEM_MACHINE ? ITEM_USER : ITEM_MACHINE;
      continue;
    }
    if (item->m_flags & ITEM_OPTIONAL) continue;
    stop = item;
    break;
  }
  if (stop) {
    UndoList(list, stop, selection);
    return 0;
  }
  for (CInstallItem* item = list.First(); item; item = list.Next(item)) item->Commit();
  UndoList(list, nullptr, selection);  // destroys only
  return 1;
}

// A value of the product key, the user's root first, else the machine's: the
// root where it was found (null, and an empty buffer, when in neither).
OsRegKey ReadProductString(const wchar* name, wchar* buffer, size_t size) {
  EDASSERT(buffer && size);
  buffer[0] = 0;
  for (OsRegKey root : {OsRegCurrentUser(), OsRegLocalMachine()}) {
    OsRegKey key = OsRegOpenKey(root, ProductKey(), OS_KEY_READ);
    if (!key) continue;
    OsRegGetString(key, name, uint32_t(size), buffer);
    OsRegCloseKey(key);
    if (buffer[0]) return root;
  }
  return nullptr;
}

// "Path": where the installation is recorded.
OsRegKey FindInstallRoot(wchar* path, size_t size) { return ReadProductString(u"Path", path, size); }

// Writes one value beside the recorded "Path".
void WriteBesideInstall(const wchar* name, const wchar* text, uint32_t number, bool isNumber) {
  wchar path[OS_MAX_PATH];
  OsRegKey root = FindInstallRoot(path, CountOf(path));
  if (!root) return;
  CRegItem item(0, root, ProductKey(), name, text, number, isNumber);
  item.Apply();
}

// The running program cannot always remove its own file: a small script
// retries after the program has ended, a bounded number of times, then
// removes the program's folder when empty and itself. False when the script
// could not be written or started.
bool ScheduleSelfDelete(const wchar* programPath) {
  wchar temp[OS_MAX_PATH], script[OS_MAX_PATH], folder[OS_MAX_PATH];
  OsGetTempDir(temp, CountOf(temp));
  if (!PathJoin(script, temp, u"_uninxq$.sh", CountOf(script))) return false;
  PathGetDir(folder, programPath, CountOf(folder));
  std::string scriptPosix, programPosix, folderPosix;
  if (!ToPosix(script, scriptPosix) || !ToPosix(programPath, programPosix) || !ToPosix(folder, folderPosix))
    return false;
  static const char kScript[] =
      "n=0\n"
      "while [ -e \"$1\" ] && [ \"$n\" -lt \"$3\" ]; do\n"
      "  rm -f \"$1\" 2>/dev/null\n"
      "  [ -e \"$1\" ] || break\n"
      "  n=$((n + 1))\n"
      "  sleep \"$4\"\n"
      "done\n"
      "rmdir \"$2\" 2>/dev/null\n"
      "rm -f \"$0\"\n";
  // The temporary folder may be shared: a name planted there (a link, or
  // another user's file) is never opened, only a file made fresh here.
  unlink(scriptPosix.c_str());
  const int fd = open(scriptPosix.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const ssize_t written = write(fd, kScript, sizeof(kScript) - 1);
  if (close(fd) != 0 || written != ssize_t(sizeof(kScript) - 1)) {
    unlink(scriptPosix.c_str());
    return false;
  }
  const std::string tries = std::to_string(s_selfDeleteTries.load());
  const std::string pause = std::to_string(s_selfDeletePause.load());
  // The script runs in the background of a shell that ends at once, so it
  // outlives this process and is never left for it to reap.
  const char* argv[] = {"/bin/sh", "-c",
                        "{ if command -v nice >/dev/null; then nice -n 19 /bin/sh \"$@\"; "
                        "else /bin/sh \"$@\"; fi; } >/dev/null 2>&1 </dev/null &",
                        "sh",
                        scriptPosix.c_str(), programPosix.c_str(), folderPosix.c_str(), tries.c_str(),
                        pause.c_str(), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
    unlink(scriptPosix.c_str());
    return false;
  }
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return true;
}

}  // namespace

// -- Texts and identity ---------------------------------------------------------

void InInit(const InStrings& strings, const uint8_t gameId[IN_GUID_BYTES]) {
  EDASSERT(!s_installIn.initialised);
  for (uint32_t i = 0; i < IN_STRING_COUNT; ++i) {
    EDASSERT(strings.text[i]);
    s_installIn.text[i] = strings.text[i];
  }
  for (size_t i = 0; i < IN_GUID_BYTES; ++i) s_installIn.gameId[i] = gameId ? gameId[i] : 0;
  OsAnsiToWide(s_installIn.folderName, s_installIn.text[0], int(CountOf(s_installIn.folderName)));
  StrPrintfW(s_installIn.productKey, CountOf(s_installIn.productKey), u"%s%s", kCompanyKey, AppGetName());
  s_installIn.initialised = true;
}

const char* InString(uint32_t index) {
  EDASSERT(index < IN_STRING_COUNT);
  EDASSERT(s_installIn.initialised);
  return s_installIn.text[index];
}

wchar* InStringW(uint32_t index, size_t size, wchar* buffer) {
  EDASSERT(buffer && size);
  OsAnsiToWide(buffer, InString(index), int(size));
  return buffer;
}

const wchar* InGetAppFolderName() { return s_installIn.folderName; }
const wchar* InGetProductKey() { return ProductKey(); }

// -- Registry questions ------------------------------------------------------------

void InGetInstallPath(wchar* buffer, size_t size) {
  EDASSERT(buffer && size);
  wchar path[OS_MAX_PATH];
  FindInstallRoot(path, CountOf(path));
  buffer[0] = 0;
  if (path[0] && !OsGetFullPath(buffer, path, int(size))) buffer[0] = 0;
}

void InGetSourcePath(wchar* buffer, size_t size) { ReadProductString(u"CD", buffer, size); }

void InSetChapterInstalled(int chapter) {
  wchar name[64];
  StrPrintfW(name, CountOf(name), u"%s %d", u"Chapter", chapter);
  WriteBesideInstall(name, u"1", 0, false);
}

void InSetTerritory(uint32_t territory) { WriteBesideInstall(u"Territory", nullptr, territory, true); }

int32_t InGetTerritory() {
  int32_t result = -1;
  for (OsRegKey root : {OsRegCurrentUser(), OsRegLocalMachine()}) {
    OsRegKey key = OsRegOpenKey(root, ProductKey(), OS_KEY_READ);
    if (!key) continue;
    uint32_t value = 0;
    const int read = OsRegReadDword(key, u"Territory", &value);
    OsRegCloseKey(key);
    if (read) return int32_t(value);
    result = 0;
  }
  return result;
}

void InGetUserDir(wchar* buffer, size_t size) {
  EDASSERT(buffer && size);
  wchar personal[OS_MAX_PATH];
  GetPersonalDir(personal, CountOf(personal));
  buffer[0] = 0;
  if (personal[0] && !PathJoin(buffer, personal, s_installIn.folderName, int(size))) buffer[0] = 0;
}

// -- Rights --------------------------------------------------------------------------

int InRequireAdmin() {
  if (HostShellIsAdmin()) return 1;
  wchar exe[OS_MAX_PATH];
  OsGetExePath(exe, CountOf(exe));
  if (exe[0] && OsPathHasProgramExt(exe)) {
    s_relaunchRequested.store(true);
    return 0;
  }
  OsShellMessageBox(InString(5), InString(0), OS_MB_ICONERROR);
  return 0;
}

int InElevatedRestartRequested() { return s_relaunchRequested.load() ? 1 : 0; }

// This system has no prompt that raises a program's rights: the shell records
// the command (the program and this process's arguments) and tells the user to
// run it as administrator.
void InRelaunchElevated() {
  if (!s_relaunchRequested.exchange(false)) return;
  wchar program[OS_MAX_PATH];
  OsGetExePath(program, CountOf(program));
  if (!program[0]) return;
  std::string line;
  if (!ToPosix(program, line)) {
    PLATFORM_LOG(1, "InRelaunchElevated: the path does not convert: %S", program);
    return;
  }
  line = '"' + line + '"';
  // The arguments are the command line after the program as typed (quoted or
  // not) and the spaces after it, taken whole: a cut argument would restart
  // the program with other arguments than it was given.
  const wchar* arguments = OsGetCommandLine();
  wchar typed[OS_MAX_PATH];
  StrTokenW(&arguments, typed, CountOf(typed), u" \" \t\r\n\x1A");
  while (*arguments == u' ') ++arguments;
  // The shell prints the command: a password among the arguments is masked.
  StrCharArrayW shown;
  ParamMaskSecrets(arguments, &shown);
  if (shown[0]) line += ' ' + StrUtf16ToUtf8(shown.Data());
  HostShellRelaunchElevated(line.c_str());
}

// -- Installing ---------------------------------------------------------------------

int InInstallRun(const void* image, uint32_t size, const wchar* target, int imageFlag) {
  EDASSERT(target && target[0]);
  wchar exe[OS_MAX_PATH], filePath[OS_MAX_PATH];
  OsGetExePath(exe, CountOf(exe));
  if (StrCmpIW(exe, target) == 0) PathSetExt(filePath, target, u".tmp", CountOf(filePath));
  else StrCopyW(filePath, target, CountOf(filePath));

  InstallList list;
  BuildInstallList(list, target, filePath, image, size);
  if (!ApplyList(list)) return 0;
  InPatchProc patch = s_patchProc.load();
  if (patch) patch(image, size, filePath, imageFlag);
  else OsPatchRun(image, size, filePath, imageFlag);
  return 1;
}

int InUninstall() {
  wchar path[OS_MAX_PATH];
  OsRegKey root = FindInstallRoot(path, CountOf(path));
  if (!root) return 0;
  InstallList list;
  BuildInstallList(list, path, path, nullptr, 0);
  const uint32_t selection = root == OsRegCurrentUser() ? ITEM_USER : ITEM_MACHINE;
  std::string failed = UndoList(list, list.Last(), selection);
  for (OsRegKey key : {OsRegLocalMachine(), OsRegCurrentUser()}) {
    const uint32_t result = OsRegDeleteKey(key, ProductKey());
    if (result != 0 && result != OS_ERROR_FILE_NOT_FOUND) {
      if (!failed.empty()) failed += '\n';
      failed += StrUtf16ToUtf8(ProductKey());
    }
  }
  if (failed.empty()) {
    OsShellMessageBox(InString(14), InString(0), OS_MB_OK);
    return 1;
  }
  // Saying "successful" when something stayed would hide it from the user.
  PLATFORM_LOG(2, "Uninstall incomplete:\n%s", failed.c_str());
  char text[1024];
  StrPrintfA(text, sizeof(text), "Uninstall incomplete. These could not be removed:\n%s", failed.c_str());
  OsShellMessageBox(text, InString(0), OS_MB_ICONERROR);
  return 0;
}

// -- Shell folders -------------------------------------------------------------------

int InGetSpecialFolder(uint32_t folder, size_t size, wchar* buffer) {
  EDASSERT(buffer && size);
  buffer[0] = 0;
  HostShellFolder which;
  switch (folder & ~IN_FOLDER_CREATE) {
    case IN_FOLDER_PROGRAMS: which = HOST_FOLDER_APPLICATIONS; break;
    case IN_FOLDER_PERSONAL: which = HOST_FOLDER_DOCUMENTS; break;
    case IN_FOLDER_DESKTOPDIRECTORY: which = HOST_FOLDER_DESKTOP; break;
    case IN_FOLDER_COMMON_PROGRAMS: which = HOST_FOLDER_MACHINE_APPLICATIONS; break;
    case IN_FOLDER_APPDATA: which = HOST_FOLDER_CONFIG; break;
    case IN_FOLDER_LOCAL_APPDATA: which = HOST_FOLDER_DATA; break;
    case IN_FOLDER_COMMON_APPDATA: which = HOST_FOLDER_MACHINE_DATA; break;
    case IN_FOLDER_PROGRAM_FILES: which = HOST_FOLDER_PROGRAMS; break;
    default: return 0;  // the shared desktop among them: Linux has none
  }
  char posix[HOST_SHELL_PATH_MAX];
  if (!HostShellGetFolder(which, (folder & IN_FOLDER_CREATE) != 0, posix, sizeof(posix))) return 0;
  return OsPathFromPosix(posix, buffer, int(size)) ? 1 : 0;
}

// -- Test seams ----------------------------------------------------------------------

void InTestReset() {
  s_installIn = InState();
  s_relaunchRequested.store(false);
}

void InTestSetPatchProc(InPatchProc proc) { s_patchProc.store(proc); }

void InTestSetSelfDeleteBounds(uint32_t tries, uint32_t pauseSeconds) {
  s_selfDeleteTries.store(tries);
  s_selfDeletePause.store(pauseSeconds);
}
