#pragma once
// The desktop shell on Linux: the user's and the machine's special folders
// (XDG), program links as ".desktop" files, Internet links as ".url" files,
// opening an address or file with the desktop's opener, the administrator
// test and the restart with administrator rights. Paths are POSIX paths in
// UTF-8.
#include "Base/rtl/BaseTypesApi.h"

enum HostShellFolder : uint32_t {
  HOST_FOLDER_HOME = 0,
  HOST_FOLDER_DOCUMENTS,      // XDG_DOCUMENTS_DIR, ~/Documents
  HOST_FOLDER_DESKTOP,        // XDG_DESKTOP_DIR, ~/Desktop
  HOST_FOLDER_DATA,           // XDG_DATA_HOME, ~/.local/share
  HOST_FOLDER_CONFIG,         // XDG_CONFIG_HOME, ~/.config
  HOST_FOLDER_APPLICATIONS,   // the user's menu entries: <data>/applications
  HOST_FOLDER_MACHINE_DATA,   // /usr/local/share
  HOST_FOLDER_MACHINE_APPLICATIONS,  // /usr/local/share/applications
  HOST_FOLDER_PROGRAMS,       // /opt: where programs for every user go
  HOST_FOLDER_COUNT,
};

constexpr size_t HOST_SHELL_PATH_MAX = 4096;

// The folder's path into `out`. With `create` the folder and its parents are
// made when missing. False (with an empty output) when the home folder is
// unknown, the path does not fit, or the folder cannot be made.
bool HostShellGetFolder(HostShellFolder folder, bool create, char* out, size_t size);

// Puts every folder under one root: the home folder is <root>/home and the
// machine's folders keep their paths below <root>; the XDG variables are not
// read then. Null restores the real folders.
void HostShellSetRoot(const char* root);

// Writes a menu entry that starts `target` with `arguments` (may be null or
// empty; passed as written), named `name`. The file is made executable, as
// desktops require of launchers. False when it cannot be written whole; a
// file already at `path` is then kept as it was, and no new one is left.
bool HostShellSaveLink(const char* path, const char* name, const char* target, const char* arguments);
// Writes an Internet link in its usual text form ("[InternetShortcut]",
// "URL=..."). False when it cannot be written whole (a file already at `path`
// is then kept as it was, and no new one is left) or the address holds a
// control character (a line break would add lines).
bool HostShellSaveUrl(const char* path, const char* address);

// Writes `size` bytes to `path` whole: into a new file beside it, flushed,
// given `mode` (the process's mask does not apply), then moved over `path`
// (HostShellMoveOver). False (errno from the failed step) when any step
// fails; a file already at `path` is then kept as it was and no new one is left. The one whole-file writer of the
// host and the platform.
bool HostShellWriteFile(const char* path, const void* data, size_t size, uint32_t mode);
// The same with the contents in pieces, written one after the other.
struct HostShellPiece {
  const void* data;
  size_t size;
};
bool HostShellWriteFilePieces(const char* path, const HostShellPiece* pieces, size_t count, uint32_t mode);
// Renames `from` over `to` and flushes the folder that holds `to`, so that the
// new name outlasts a crash: `to` names the old file or the new one at every
// moment, never neither. False (errno set, `from` where it was) when the
// rename fails; a file system that cannot flush a folder is no failure.
bool HostShellMoveOver(const char* from, const char* to);
// Test seam: the flush of files and folders (null restores fsync).
using HostShellSyncProc = int (*)(int fd);
void HostShellTestSetSync(HostShellSyncProc sync);

// Opens an address or a file with the desktop's opener ("xdg-open") without
// waiting for it. A target that begins with '-' is a relative file name and
// is passed as "./<target>", never as an option. 1 when the opener was
// started, 0 when there is none or it could not be started.
int HostShellOpen(const char* target);
// Test seam: replaces the opener (null restores "xdg-open").
using HostShellOpenProc = int (*)(const char* target);
void HostShellSetOpener(HostShellOpenProc opener);

// Lets the user pick a folder with the desktop's folder chooser ("zenity
// --file-selection --directory" found on PATH), starting at `start` (a POSIX
// path; may be empty). 1 with the chosen path in `out`; 0 when the user
// cancels or the answer does not fit; -1, as a cancel, when there is no
// chooser program or it could not be started.
int HostShellChooseFolder(const char* start, char* out, size_t size);

// Whether the process has administrator rights (effective user 0).
bool HostShellIsAdmin();
// Test seam: 0 or 1 forces the answer, -1 asks the system again.
void HostShellTestSetAdmin(int admin);

// Linux has no prompt that raises a program's rights, so a restart with
// administrator rights is recorded, and the user is told on the standard
// error stream which command to run as administrator. Nothing is started.
void HostShellRelaunchElevated(const char* commandLine);
// Copies the command line last recorded (empty when none), cut to the buffer.
void HostShellLastRelaunch(char* out, size_t size);
void HostShellTestClearRelaunch();
