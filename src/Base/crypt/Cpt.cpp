// RC4 key objects and their HCryptKey handles.
#include "Base/crypt/CptApi.h"
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/MemApi.h"

#include <new>

namespace {

// The same value goes into HandleCreate and HandleGetObject; if the two differed, lookups would
// not match the handles made here.
constexpr uint32_t kKeyAccess = HandleKey("cryp");

// An RC4 key; destroyed with its last handle.
class CCryptKey : public CHandleObject {
 public:
  static void* operator new(size_t size) { return MEMALLOC(size, 0); }
  static void operator delete(void* block) { MemFree(block); }

  // The key schedule runs here and reads the key bytes once; no pointer to them is kept, so the
  // caller may release them afterwards.
  CCryptKey(size_t keySize, const void* key) { Rc4Init(&m_rc4, keySize, key); }
  // The permutation gives the keystream away.
  ~CCryptKey() override { MemWipe(&m_rc4, sizeof m_rc4); }
  // Moves the stored state on: processing 3 bytes and then 5 gives the same output as 8 at once.
  virtual void Process(uint8_t* out, size_t length, const void* in) { Rc4Process(&m_rc4, out, length, in); }
  virtual int Ready() const { return 1; }

 private:
  Rc4State m_rc4;
};

CCryptKey* KeyFromHandle(HCryptKey key) {
  EDASSERTMSG(key, "HCryptKey: null or closed handle");
  // The cast is unchecked, so whatever is registered under kKeyAccess must be a CCryptKey.
  return static_cast<CCryptKey*>(HandleGetObject(key, kKeyAccess));
}

}  // namespace

HCryptKey CptCreateKey(uint32_t keyType, size_t keySize, const void* key) {
  EDASSERTMSG(keyType == CPT_KEY_RC4, "CptCreateKey: unknown key type");
  EDASSERTMSG(keySize && key, "CptCreateKey: empty key");
  return HandleCreate(new CCryptKey(keySize, key), "HCryptKey", kKeyAccess);
}

void CptCrypt(HCryptKey key, uint8_t* out, size_t length, const void* in) {
  KeyFromHandle(key)->Process(out, length, in);
}

void CptFoldKey(uint32_t keyType, size_t keySize, const void* key, uint8_t out[20]) {
  EDASSERTMSG(keyType == CPT_KEY_RC4, "CptFoldKey: unknown key type");
  KeyFold20(keySize, key, out);
}
