// RC4 key objects and their HCryptKey handles.
#include "Base/crypt/CptApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <atomic>
#include <new>

namespace {

constexpr uint32_t kKeyAccess = 0x63727970;  // 'cryp'

// A reference-counted RC4 key; destroyed with its last reference.
class CCryptKey {
 public:
  static void* operator new(size_t size) { return MEMALLOC(size, 0); }
  static void operator delete(void* block) { MemFree(block); }

  CCryptKey(size_t keySize, const void* key) { Rc4Init(&m_rc4, keySize, key); }
  virtual ~CCryptKey() { EDASSERTMSG(m_refs.load() == 0, "CCryptKey destroyed while referenced"); }
  virtual void Process(uint8_t* out, size_t length, const void* in) { Rc4Process(&m_rc4, out, length, in); }
  virtual int Ready() const { return 1; }

  void AddRef() { m_refs.fetch_add(1); }
  void Release() {
    int32_t was = m_refs.fetch_sub(1);
    EDASSERTMSG(was > 0, "CCryptKey released without a reference");
    if (was == 1) delete this;
  }

 private:
  std::atomic<int32_t> m_refs{0};
  Rc4State m_rc4;
};

}  // namespace

// Stand-in handle record until the typed handle pool is available: the object
// and the access key, checked on every use.
struct HCryptKeyRec {
  CCryptKey* object;
  uint32_t accessKey;
};

static CCryptKey* KeyFromHandle(HCryptKey key) {
  EDASSERTMSG(key && key->object, "HCryptKey: null or closed handle");
  EDASSERTMSG(key->accessKey == kKeyAccess, "HCryptKey: wrong access key");
  return key->object;
}

HCryptKey CptCreateKey(uint32_t keyType, size_t keySize, const void* key) {
  EDASSERTMSG(keyType == CPT_KEY_RC4, "CptCreateKey: unknown key type");
  EDASSERTMSG(keySize && key, "CptCreateKey: empty key");
  CCryptKey* object = new CCryptKey(keySize, key);
  HCryptKeyRec* rec = MEMNEW(HCryptKeyRec);
  object->AddRef();
  rec->object = object;
  rec->accessKey = kKeyAccess;
  return rec;
}

void CptCrypt(HCryptKey key, uint8_t* out, size_t length, const void* in) {
  KeyFromHandle(key)->Process(out, length, in);
}

void CptFoldKey(uint32_t keyType, size_t keySize, const void* key, uint8_t out[20]) {
  EDASSERTMSG(keyType == CPT_KEY_RC4, "CptFoldKey: unknown key type");
  KeyFold20(keySize, key, out);
}

void CptCloseKey(HCryptKey key) {
  CCryptKey* object = KeyFromHandle(key);
  key->object = nullptr;
  key->accessKey = UINT32_MAX;
  MemFree(key);
  object->Release();
}
