#pragma once
// Temporary bridge for the command parser and profiles while the handle, log
// and file modules are still on their way to main: each is taken from its
// own header as soon as that header exists. Goes away once all three landed.
#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/BaseTypes.h"
#include "Base/rtl/MemApi.h"

#if __has_include("Base/rtl/HandleApi.h")
#include "Base/rtl/HandleApi.h"
#else
#include <atomic>
class CHandleObject {
 public:
  CHandleObject() = default;
  CHandleObject(const CHandleObject&) = delete;
  CHandleObject& operator=(const CHandleObject&) = delete;
  virtual ~CHandleObject() = default;
  void AddRef() { m_refCount.fetch_add(1); }
  void Release() {
    if (m_refCount.fetch_sub(1) == 1) delete this;
  }

 private:
  std::atomic<int32_t> m_refCount{0};
};
struct HandleRec {
  CHandleObject* object;
  const char* typeName;
  uint32_t accessKey;
};
template <size_t N>
constexpr uint32_t HandleKey(const char (&text)[N]) {
  uint32_t key = 0;
  for (size_t i = 0; i + 1 < N; ++i) key = (key << 8) | uint8_t(text[i]);
  return key;
}
inline HandleRec* HandleCreate(CHandleObject* object, const char* typeName, uint32_t accessKey) {
  object->AddRef();
  return new HandleRec{object, typeName, accessKey};
}
inline CHandleObject* HandleGetObject(const HandleRec* handle, uint32_t accessKey) {
  if (!handle) return nullptr;
  EDASSERTMSG(!handle->accessKey || handle->accessKey == accessKey, "HandleGetObject: wrong access key");
  return handle->object;
}
inline void HandleClose(HandleRec* handle) {
  EDASSERT(handle);
  handle->object->Release();
  delete handle;
}
#endif

#if __has_include("Base/rtl/LogApi.h")
#include "Base/rtl/LogApi.h"
#else
inline void LogMsgW(int, const wchar*, ...) {}
#endif

// The whole contents of a file named by a path; false when it cannot be read.
bool CmdSeamReadFile(const wchar* path, Array<uint8_t>* bytes);
// Replaces the file's contents; false when it cannot be written.
bool CmdSeamWriteFile(const wchar* path, const void* data, size_t size);
