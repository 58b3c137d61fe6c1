#pragma once
// Registry keys and values stored as files. Two roots, the machine's and the
// user's, each a folder under one base folder; every key is a folder of its
// own whose values sit in one small text file, rewritten whole through a
// temporary file and a rename so that a reader never sees half a file. Key
// and value names compare without regard to case, as the system expects.
// Values are strings or 32-bit numbers.
#include "Base/rtl/BaseTypesApi.h"

enum HostRegRoot : uint32_t {
  HOST_REG_MACHINE = 0,
  HOST_REG_USER = 1,
};

// Results, numbered as the system's callers compare them.
constexpr uint32_t HOST_REG_OK = 0;
constexpr uint32_t HOST_REG_NOT_FOUND = 2;
constexpr uint32_t HOST_REG_ACCESS_DENIED = 5;
constexpr uint32_t HOST_REG_BAD_DATA = 13;      // a values file that cannot be read as one
constexpr uint32_t HOST_REG_INVALID = 87;       // a null argument, a name or value too long
constexpr uint32_t HOST_REG_KEY_DELETED = 1018; // the key was deleted while open
constexpr uint32_t HOST_REG_IO_FAILED = 1016;   // the files could not be read or written
constexpr uint32_t HOST_REG_WRONG_TYPE = 1629;  // the value holds the other type

// Access asked for when a key is opened.
constexpr uint32_t HOST_REG_READ = 1;
constexpr uint32_t HOST_REG_WRITE = 2;

// Longest key component and value name in characters; longest values file.
constexpr size_t HOST_REG_NAME_MAX = 255;
constexpr size_t HOST_REG_FILE_MAX = 1u << 20;

struct HostRegKey;

// The two roots: always open, never closed, readable and writable unless the
// root is switched to read-only.
HostRegKey* HostRegRootKey(HostRegRoot root);

// Opens the key at `path` below `parent` (components separated by '\'; empty
// components are skipped, so "" is the parent itself). With `create`, missing
// keys are made, which needs write access to the parent. On success *out is a
// key that HostRegCloseKey releases.
uint32_t HostRegOpenKey(HostRegKey* parent, const wchar* path, uint32_t access, bool create,
                        HostRegKey** out);
void HostRegCloseKey(HostRegKey* key);  // null and root keys: nothing
// Deletes a key that has no sub-keys (one with sub-keys: access denied).
uint32_t HostRegDeleteKey(HostRegKey* parent, const wchar* path);

// Reads a string into `out`, cut to size - 1 characters and terminated; on
// any failure `out` is left empty. A size of 0 writes nothing.
uint32_t HostRegGetString(HostRegKey* key, const wchar* name, wchar* out, size_t size);
// Reads a number; on failure *out is 0.
uint32_t HostRegGetNumber(HostRegKey* key, const wchar* name, uint32_t* out);
uint32_t HostRegSetString(HostRegKey* key, const wchar* name, const wchar* text);
uint32_t HostRegSetNumber(HostRegKey* key, const wchar* name, uint32_t value);
uint32_t HostRegDeleteValue(HostRegKey* key, const wchar* name);

// The base folder (a POSIX path), created when first written. Null restores
// the default: "$XDG_DATA_HOME/Xq/Registry", or "~/.local/share/Xq/Registry".
void HostRegSetBase(const char* folder);
// Refuses every change under a root with "access denied", as a root that the
// user may not write would (tests: CI runs as root, where permissions refuse
// nothing).
void HostRegSetReadOnly(HostRegRoot root, bool readOnly);
