#pragma once
// The shell's services for the system's modules: opening an address or a
// file in the user's programs, and the message box of the installation.
#include "Base/rtl/BaseTypesApi.h"

// Opens the address or file with the desktop's opener and does not wait. An
// empty text opens nothing (a page the server leaves empty is such a text);
// it is logged, like an address that no opener could take.
void OsShellOpen(const char* target);
void OsShellOpenW(const wchar* target);

// Message-box styles and the answer the installation uses.
constexpr uint32_t OS_MB_OK = 0;
constexpr uint32_t OS_MB_ICONERROR = 0x10;
constexpr int OS_IDOK = 1;

// Shows a message with a caption and waits for the user. Until a window
// layer installs its own procedure, the message is logged and written to the
// standard error stream, and the answer is OS_IDOK.
int OsShellMessageBox(const char* text, const char* caption, uint32_t style);
using OsShellMessageBoxProc = int (*)(const char* text, const char* caption, uint32_t style);
// Installs the procedure that shows message boxes (null: the default above).
void OsShellSetMessageBoxProc(OsShellMessageBoxProc proc);

// The folder chooser the installation asks (InFolderSetChooser): the
// desktop's folder dialog, started at `start`. 1 with the chosen folder; 0
// on Cancel, and when the desktop has no folder dialog (logged).
int OsShellChooseFolder(const wchar* start, size_t size, wchar* out);
