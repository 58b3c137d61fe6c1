#pragma once
// Self-patching: the program replaces its own file without an installer.
//   1. The running program writes the new image beside itself under its name
//      with the extension ".tmp" and starts it with " -image" (OsPatchRun),
//      then ends.
//   2. That patch copy, at start-up, copies itself over the program's file
//      and starts it (OsPatchStartup answers 0: end at once).
//   3. The program, at start-up, removes the patch copy (OsPatchStartup
//      answers 1: go on).
// The named mutex "QB-Mutex-OsPatch" is held from the start of each step
// until its process ends, so the steps never overlap and no two processes of
// the user patch at once. A running program file can be replaced by a rename,
// so nothing has to be moved out of the way.
#include "Base/rtl/BaseTypesApi.h"

// Takes the patch mutex; the target is `target` when such a file exists, else
// the program's own file. With a size, the image is written as the target
// with the extension ".tmp" and that file is started; with size 0 the target
// itself is started. Either way with this program's arguments and, with the
// image flag, " -image" at the end. A file that cannot be written or started
// is fatal ("Unable to write patch file '...'", "Unable to execute patch file
// '...'"). The mutex stays held: the caller ends the process.
void OsPatchRun(const void* image, uint32_t size, const wchar* target, int imageFlag);

// At start-up: 1 to go on, 0 when this process has handed over to the program
// it patched and must end at once. A program file without the program
// extension is a patch copy (see above); when it cannot copy or start the
// program it releases the mutex and answers 1, and the copy goes on running.
int OsPatchStartup();

// Replaces the file with the data, whole or not at all (HostShellWriteFile:
// a temporary file beside it, flushed, renamed over it, the folder flushed),
// so that a running program can be replaced too. The file keeps its
// permissions less any write right for others, plus the owner's; a new one is
// made 0755. 1, or 0 with "OsPatch: write failed [%u]" logged.
// `waitMs` bounds the retries while the file is busy.
int OsPatchWriteFile(const wchar* path, const void* data, uint32_t size, uint32_t waitMs);

// The command line that starts `path` with the arguments of `current` (the
// text after its first word, a quoted first word ending at its closing quote)
// and optionally " -image": "\"<path>\"<arguments>[ -image]". False when it
// does not fit in size - 1 characters (the output is then empty).
bool OsPatchMakeCommandLine(const wchar* current, const wchar* path, int imageFlag, wchar* out,
                            size_t size);

// Test seam: gives up the patch mutex that a step keeps until the process ends.
void OsPatchTestRelease();
