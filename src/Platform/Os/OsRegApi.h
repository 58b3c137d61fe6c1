#pragma once
// Registry values for the system's modules: keys under the machine's and the
// user's root, string and 32-bit number values. Failures are results, never
// fatal; a null key makes the reading and writing calls do nothing.
#include "Base/rtl/BaseTypesApi.h"

// An open key (a host registry key; opaque above the platform).
struct HostRegKey;
using OsRegKey = HostRegKey*;

// The machine's and the user's root keys.
OsRegKey OsRegLocalMachine();
OsRegKey OsRegCurrentUser();

// Access rights as the system's callers pass them. Any right to set values or
// create sub-keys opens the key for writing.
constexpr uint32_t OS_KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t OS_KEY_SET_VALUE = 0x0002;
constexpr uint32_t OS_KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t OS_KEY_READ = 0x20019;
constexpr uint32_t OS_KEY_WRITE = 0x20006;
constexpr uint32_t OS_KEY_ALL_ACCESS = 0xF003F;

// Value types.
constexpr uint32_t OS_REG_SZ = 1;
constexpr uint32_t OS_REG_DWORD = 4;

// Creates or opens / only opens the key; null when it fails. A null sub-key
// path is a fatal assertion.
OsRegKey OsRegCreateKey(OsRegKey parent, const wchar* subKey, uint32_t access);
OsRegKey OsRegOpenKey(OsRegKey parent, const wchar* subKey, uint32_t access);
// The system's result (0 success, 2 not found, 5 access denied or sub-keys left).
uint32_t OsRegDeleteKey(OsRegKey parent, const wchar* subKey);
void OsRegCloseKey(OsRegKey key);

// A string value into the buffer, cut and terminated at `size` characters.
// Any failure, a number value or no key leave an empty string, by which
// callers tell that nothing was read. A size of 0 or a null buffer is a
// fatal assertion.
void OsRegGetString(OsRegKey key, const wchar* name, uint32_t size, wchar* buffer);
// 1 and the value of a number value; else 0 and *out 0 (with no key: 0 and
// *out untouched).
int OsRegReadDword(OsRegKey key, const wchar* name, uint32_t* out);
// The system's result; with no key nothing happens and the result is 6
// (invalid handle).
uint32_t OsRegSetString(OsRegKey key, const wchar* name, const wchar* text);
uint32_t OsRegSetDword(OsRegKey key, const wchar* name, uint32_t value);
uint32_t OsRegDeleteValue(OsRegKey key, const wchar* name);

// The string value of "Software\<subPath>" under the machine's root when that
// key exists, else under the user's; empty when the key is in neither.
void OsRegReadSoftwareString(const wchar* subPath, const wchar* name, wchar* out, uint32_t size);
