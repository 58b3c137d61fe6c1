#pragma once
// The program's installation: recording it in the registry, its menu and
// desktop links and its uninstall entry, written as one list of steps that is
// applied whole or undone whole; the uninstall; the install folder; and the
// questions other modules ask of the installation (where it is, its
// territory, the user's folder, administrator rights).
#include "Base/rtl/BaseTypesApi.h"

// -- Installation texts ------------------------------------------------------

// Texts 0 to 14 in the user's language: 0 product name, 1 and 2 folder
// dialog labels, 3 folder dialog title, 4 "Invalid folder name", 5 "Error:
// unable to create folder.", 6 and 7 OK and Cancel, 8 default base folder,
// 9 and 10 the web-site and support link names, 11 and 12 their addresses,
// 13 the disk-space message (two %u: needed and available MB), 14 "Uninstall
// Successful".
constexpr uint32_t IN_STRING_COUNT = 15;
struct InStrings {
  const char* text[IN_STRING_COUNT];
};
constexpr size_t IN_GUID_BYTES = 16;

// Keeps the texts (the pointers must stay valid), the game identifier and
// builds the product key "Software\Quellbrook\<product>". Called once.
void InInit(const InStrings& strings, const uint8_t gameId[IN_GUID_BYTES]);
// A text 0 to 14; a larger number is a programming error.
const char* InString(uint32_t index);
wchar* InStringW(uint32_t index, size_t size, wchar* buffer);
// Text 0 as 16-bit text: the folder name the installation appends to a base folder.
const wchar* InGetAppFolderName();
// The product key below either root.
const wchar* InGetProductKey();

// -- What the registry records -----------------------------------------------

// The recorded program path ("Path", the user's root first), as a full path;
// empty when absent or when it cannot be made a full path.
void InGetInstallPath(wchar* buffer, size_t size);
// The recorded install source ("CD", the user's root first); empty when absent.
void InGetSourcePath(wchar* buffer, size_t size);
// With an installation recorded, marks the chapter installed ("Chapter <n>" =
// "1") / writes "Territory" beside "Path"; otherwise nothing.
void InSetChapterInstalled(int chapter);
void InSetTerritory(uint32_t territory);
// The recorded territory; -1 when neither root has the product key, 0 when
// the key holds no territory.
int32_t InGetTerritory();

// The folder for the user's files: the documents folder joined with the
// product folder name (empty when there is no documents folder, or the
// joined path would be cut).
void InGetUserDir(wchar* buffer, size_t size);

// 1 when the process may write where the installation writes. Otherwise
// records a restart with administrator rights (when the program runs from its
// program file) or tells the user, and answers 0.
int InRequireAdmin();
// Whether InRequireAdmin recorded a restart with administrator rights.
int InElevatedRestartRequested();
// At the very end of the process, once: when a restart was recorded, hands the
// shell the program's own path (quoted, as a POSIX path) followed by this
// process's arguments: the command line after its first token (the program,
// quoted or not) and the spaces after it. Nothing without a program path or
// when the path does not convert (logged); a failure ends the program all the same.
void InRelaunchElevated();

// -- Installing and uninstalling ---------------------------------------------

// Installs the image as the program at `target` (beside it with the
// extension ".tmp" when the target is this program's own file), records it,
// makes its links and uninstall entry, then hands the image to the self-patch
// to start it. 0 when a required step failed; every step done is then undone.
int InInstallRun(const void* image, uint32_t size, const wchar* target, int imageFlag);
// Removes the recorded installation: the program file, its archive, ".tmp"
// and log files, links, registry keys and uninstall entry, and tells the user
// what happened. Nothing (and no message) without a recorded installation.
// 1 when everything was removed.
int InUninstall();
// There is no Media Center shell here: nothing to return to.
inline void InReturnToMediaCenter() {}

// Shell folder numbers as the system's callers pass them.
constexpr uint32_t IN_FOLDER_PROGRAMS = 0x02;
constexpr uint32_t IN_FOLDER_PERSONAL = 0x05;
constexpr uint32_t IN_FOLDER_DESKTOPDIRECTORY = 0x10;
constexpr uint32_t IN_FOLDER_COMMON_PROGRAMS = 0x17;
constexpr uint32_t IN_FOLDER_COMMON_DESKTOPDIRECTORY = 0x19;
constexpr uint32_t IN_FOLDER_APPDATA = 0x1A;
constexpr uint32_t IN_FOLDER_LOCAL_APPDATA = 0x1C;
constexpr uint32_t IN_FOLDER_COMMON_APPDATA = 0x23;
constexpr uint32_t IN_FOLDER_PROGRAM_FILES = 0x26;
constexpr uint32_t IN_FOLDER_CREATE = 0x8000;
// The path of a shell folder (made when IN_FOLDER_CREATE is given): 1, or 0
// with an empty buffer when this system has no such folder (there is no
// desktop shared by all users) or it cannot be made.
int InGetSpecialFolder(uint32_t folder, size_t size, wchar* buffer);

// -- Install folder ----------------------------------------------------------

constexpr uint32_t IN_FOLDER_MB_NEEDED = 3600;  // MB of 1,000,000 bytes

// The proposed install folder: the recorded installation's folder; else,
// unless this is a setup program ("XqSetup", "XqSetupFull"), the program's
// folder; else the first usable of the programs folder and the documents
// folder, each joined with the product folder name; else the registry's
// "ProgramFilesDir" joined likewise; else "C:\<product>". A size of 0, a null
// buffer or an empty product folder name is a programming error.
void InFolderFind(size_t size, wchar* out);
// 0 when the folder can be used: `path` becomes a full path (copied to
// `work`), every missing folder is made and a test file can be written. 3 for
// an empty path, the name-too-long error when the test file's path would be
// cut, else the system's error number. Folders made stay.
uint32_t InFolderTest(size_t size, wchar* path, wchar* work);
// InFolderTest, then the free disk space against IN_FOLDER_MB_NEEDED; tells
// the user what is wrong. Folders the test made are removed again as far as
// they are empty. 1 when the folder is acceptable.
int InFolderValidate(void* owner, size_t size, wchar* path);
// Lets the user choose a folder, starting at `path`: 1 and the choice (which
// passed InFolderValidate), or 0 when the user cancels. The folder chooser
// comes from the window layer (InFolderSetChooser); without one the answer is
// 0, as if the user cancelled, and `path` is left alone.
int InFolderBrowse(size_t size, wchar* path);
// The window layer's folder chooser: 1 and the path typed or picked, 0 on Cancel.
using InFolderChooserProc = int (*)(const wchar* start, size_t size, wchar* out);
void InFolderSetChooser(InFolderChooserProc chooser);

// -- Test seams --------------------------------------------------------------

// Forgets InInit and any recorded restart.
void InTestReset();
// Replaces the self-patch hand-over of InInstallRun (null restores OsPatchRun).
using InPatchProc = void (*)(const void* image, uint32_t size, const wchar* path, int imageFlag);
void InTestSetPatchProc(InPatchProc proc);
// Replaces the free-space query of InFolderValidate (null restores OsGetDiskFree).
using InDiskFreeProc = int (*)(const wchar* path, uint64_t* freeBytes);
void InTestSetDiskFree(InDiskFreeProc proc);
// The self-delete script's tries and pause between them (seconds).
void InTestSetSelfDeleteBounds(uint32_t tries, uint32_t pauseSeconds);
