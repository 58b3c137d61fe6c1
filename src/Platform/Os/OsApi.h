#pragma once
// Small operating-system services shared by many modules: the lock of the
// whole system (declared in the base library, which locks with it too), the
// event object, GUIDs, user and computer names, open file rights, the command
// line as 16-bit text and the FPU precision bits.
#include "Base/rtl/BaseTypesApi.h"
#include "Base/rtl/CmdApi.h"
#include "Base/rtl/OsLockApi.h"

// Event object: manual reset (stays set until reset) or auto reset (one wait
// consumes the signal).
struct OsEvent;
constexpr uint32_t OS_WAIT_INFINITE = 0xFFFFFFFF;

OsEvent* OsEventCreate(bool manualReset, bool initiallySet);
void OsEventDestroy(OsEvent* event);
void OsEventSet(OsEvent* event);
void OsEventReset(OsEvent* event);
// Waits at most `timeoutMs` (OS_WAIT_INFINITE: without limit); true when the
// event was set, false on time-out.
bool OsEventWait(OsEvent* event, uint32_t timeoutMs);

// Sleeps the calling thread for real time.
void OsSleepMs(uint32_t ms);

// Asks for large pages behind [block, block + size), for memory that walks
// over many records read every frame: far fewer pages to translate. A hint:
// nothing changes when the system declines.
void OsAdviseLargePages(void* block, size_t size);

// Fills `size` bytes from the system's random source, unpredictable enough
// for keys: true, or false with the output zeroed when the source fails.
bool OsGetRandomBytes(void* out, size_t size);

// 16 random bytes shaped as a version-4 GUID; 0 with the output zeroed when
// the system's random source fails.
int OsCreateGuid(uint8_t out[16]);

// Names converted to 16-bit text, cut to `size` characters including the
// terminator; the result is the count of characters written. Empty on failure.
uint32_t OsGetUserName(uint32_t size, wchar* out);
uint32_t OsGetComputerName(uint32_t size, wchar* out);  // at most 15 characters

// Opens a file to the users of the machine: read and write for owner and
// group, read for others (never write for others). Used on files that several
// users of one group must rewrite.
void OsOpenFileSecurity(const wchar* path);

// The program's command line as one 16-bit text: the program path and the
// arguments, each quoted and escaped so that the usual splitting rules (spaces
// separate, quotes group, backslashes escape quotes) give the arguments back.
// The text is replaced when OsForgetSecretArguments takes secrets out of it.
const wchar* OsGetCommandLine();

// Overwrites secrets in the process's own argument area, which every local
// user can read (/proc/<pid>/cmdline). `find` is given the command line as
// OsGetCommandLine builds it from that area and lists the character ranges to
// hide. Their bytes become "***" and zero bytes; an argument that the line
// quotes or escapes, or that holds more than ASCII, is hidden whole. The
// command line this process keeps loses them too (OsForgetSecretArguments).
using OsSecretFinder = void (*)(const wchar* line, Array<CmdTextRange>* ranges);
void OsHideArguments(OsSecretFinder find);
// Takes the secrets out of the command line OsGetCommandLine keeps, which a
// relaunch after a patch passes on, and wipes the old text: a secret given as
// an argument of its own becomes an empty argument, one joined to its switch
// an empty value, so the new process starts without it.
void OsForgetSecretArguments(OsSecretFinder find);
// The same over an area given: the arguments, each followed by a zero byte.
void OsHideArgumentsIn(char* area, size_t size, OsSecretFinder find);

// The precision-control bits (mask 0x300) of the x87 control word: 0 single,
// 0x200 double, 0x300 extended. Set returns the previous bits and writes the
// control word only when they differ.
uint32_t OsGetFpuPrecision();
uint32_t OsSetFpuPrecision(uint32_t bits);

// Test seams: replace the command line (null restores the process's own), and
// replace the random source of OsGetRandomBytes and OsCreateGuid (null
// restores getrandom).
void OsTestSetCommandLine(const wchar* text);
using OsRandomSource = bool (*)(void* out, size_t size);
void OsTestSetRandomSource(OsRandomSource source);
