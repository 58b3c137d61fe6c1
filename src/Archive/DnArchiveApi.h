#pragma once
// The program's one open data archive: opened beside the program at start-up
// (with a repair window while it is repaired), made the default archive for
// file ids, handed to the file client, closed at shut-down. And the install
// of the content archives of installation discs into it.
#include "Base/rtl/BaseTypesApi.h"

struct ExeArchiveFile;

// Counts one open. With `open` 0 or an archive already open, answers 1 and
// opens nothing; else opens the archive (ten tries 500 ms apart, the error
// window when every try fails) and answers 1 on success, 0 on failure.
int DnArchiveOpen(int open);
// Counts one open away (none left is a fatal assertion); the last one
// commits what is pending and closes the archive.
void DnArchiveClose();
// Pending changes are committed at once; later writes commit on their own
// only while on. No archive open is a fatal assertion.
void DnArchiveSetAutoCommit(bool on);
ExeArchiveFile* DnArchiveGetObject();
// The data archive's full path (opened or not); false when it did not fit.
bool DnArchiveGetPath(wchar* path, uint32_t chars);
// The repair procedure of the archive open: shows the repair window from the
// first call with done below total, destroys it when done reaches total.
void DnArchiveRepairProgress(uint32_t done, uint32_t total);
// Copies the contents of the installation discs into the data archive, disc
// by disc, prompting for each. 1 on success or when there is no install
// source; 0 when the user cancelled or the archive refused a write.
int DnInstallFromDiscs();

// The disc window's percent after `copied` of the `toCopy` bytes of this
// disc: ((copied / toCopy) x (discBytes / total) + before / total) x 100,
// truncated, within 0-100 whatever the counts.
uint32_t DnDiscPercent(uint64_t before, uint64_t discBytes, uint64_t total, uint64_t copied,
                       uint64_t toCopy);

// Test seam: the folder the data archive is opened in (the program's own
// folder when null); the open count back to 0 with nothing open.
void DnArchiveTestSetFolder(const wchar* folder);
void DnArchiveTestReset();
