// The system's registry calls on the host registry.
#include "Platform/Os/OsRegApi.h"

#include "Base/rtl/AssertApi.h"
#include "Host/Reg/HostRegApi.h"
#include "Platform/Os/OsErrorApi.h"

#include <string>

// Forwards the system's registry calls to the host registry, translating access rights and
// answering for null keys itself. Creating and opening share OsRegOpen, which records a failure
// and returns null; the value calls accept that null, so a caller can open and read without a test
// in between.
OsRegKey OsRegLocalMachine() { return HostRegRootKey(HOST_REG_MACHINE); }
OsRegKey OsRegCurrentUser() { return HostRegRootKey(HOST_REG_USER); }

// Write access needs one of the bits 0x2 or 0x4: OS_KEY_READ (0x20019) has neither and opens for
// reading, while OS_KEY_WRITE (0x20006) has both and gets reading as well.
static uint32_t AccessOf(uint32_t rights) {
  return (rights & (OS_KEY_SET_VALUE | OS_KEY_CREATE_SUB_KEY)) ? HOST_REG_READ | HOST_REG_WRITE
                                                               : HOST_REG_READ;
}

static OsRegKey OsRegOpen(OsRegKey parent, const wchar* subKey, uint32_t access, bool create) {
  EDASSERT(subKey);
  HostRegKey* key = nullptr;
  uint32_t error = HostRegOpenKey(parent, subKey, AccessOf(access), create, &key);
  // Set on failure only; a successful open leaves the previous error in place.
  if (error) OsSetLastError(error);
  return key;
}

OsRegKey OsRegCreateKey(OsRegKey parent, const wchar* subKey, uint32_t access) {
  return OsRegOpen(parent, subKey, access, true);
}

OsRegKey OsRegOpenKey(OsRegKey parent, const wchar* subKey, uint32_t access) {
  return OsRegOpen(parent, subKey, access, false);
}

uint32_t OsRegDeleteKey(OsRegKey parent, const wchar* subKey) {
  EDASSERT(subKey);
  return parent ? HostRegDeleteKey(parent, subKey) : OS_ERROR_INVALID_HANDLE;
}

void OsRegCloseKey(OsRegKey key) { HostRegCloseKey(key); }

void OsRegGetString(OsRegKey key, const wchar* name, uint32_t size, wchar* buffer) {
  EDASSERT(name);
  EDASSERT(size != 0 && buffer);
  // Emptied first, so that a null key also leaves a terminated string.
  buffer[0] = 0;
  if (key) HostRegGetString(key, name, buffer, size);
}

int OsRegReadDword(OsRegKey key, const wchar* name, uint32_t* out) {
  EDASSERT(name && out);
  if (!key) return 0;
  return HostRegGetNumber(key, name, out) == HOST_REG_OK ? 1 : 0;
}

uint32_t OsRegSetString(OsRegKey key, const wchar* name, const wchar* text) {
  EDASSERT(name && text);
  return key ? HostRegSetString(key, name, text) : OS_ERROR_INVALID_HANDLE;
}

uint32_t OsRegSetDword(OsRegKey key, const wchar* name, uint32_t value) {
  EDASSERT(name);
  return key ? HostRegSetNumber(key, name, value) : OS_ERROR_INVALID_HANDLE;
}

uint32_t OsRegDeleteValue(OsRegKey key, const wchar* name) {
  EDASSERT(name);
  return key ? HostRegDeleteValue(key, name) : OS_ERROR_INVALID_HANDLE;
}

void OsRegReadSoftwareString(const wchar* subPath, const wchar* name, wchar* out, uint32_t size) {
  EDASSERT(subPath);
  std::u16string path = u"Software\\";
  path += subPath;
  OsRegKey key = OsRegOpenKey(OsRegLocalMachine(), path.c_str(), OS_KEY_READ);
  // Any failure to open the machine's key leads here, but a machine key that lacks the value does
  // not: the result is then empty even if the user's key holds it.
  if (!key) key = OsRegOpenKey(OsRegCurrentUser(), path.c_str(), OS_KEY_READ);
  OsRegGetString(key, name, size, out);
  OsRegCloseKey(key);
}
