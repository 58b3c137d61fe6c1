// Binding the Direct3D stand-in, and the check of unexpected results.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"

#include <cstdlib>

namespace {

HostGfx* g_direct3d = nullptr;
uint32_t g_users = 0;
bool g_exitRegistered = false;

void ExitHandler() { Dx9BindExit(); }

void ReleaseDirect3D() {
  HostGfx* direct3d = g_direct3d;
  g_direct3d = nullptr;
  Dx9FreeAdapters();
  if (direct3d) direct3d->Release();
}

}  // namespace

int Dx9Bind() {
  if (g_direct3d) return 1;
  try {
    g_direct3d = HostGfxOpen();
  } catch (...) {
    // The stand-in reports its own failures as results; what arrives here is
    // an allocation failure or a fault of the executor's start.
    LogMsg(2, "Direct3D9 initialization exception caught");
    g_direct3d = nullptr;
    return 0;
  }
  if (!g_direct3d) return 0;
  // A new object lists its adapters; they live as long as it does.
  Dx9EnumAdapters(g_direct3d);
  if (!g_exitRegistered) {
    g_exitRegistered = true;
    std::atexit(ExitHandler);
  }
  return 1;
}

void Dx9Unbind() {
  EDASSERTMSG(g_users > 0, "Dx9Unbind without a user");
  if (--g_users != 0) return;
  ReleaseDirect3D();
}

HostGfx* Dx9GetDirect3D() { return Dx9Bind() ? g_direct3d : nullptr; }

int Dx9BindAddUser() {
  if (!Dx9Bind()) return 0;
  ++g_users;
  return 1;
}

uint32_t Dx9BindUsers() { return g_users; }

void Dx9BindExit() {
  EDASSERTMSG(g_users == 0, "Direct3D binding still has users at exit");
  ReleaseDirect3D();
}

void Dx9CheckResult(HostGfxResult result, const char* file, unsigned line) {
  char text[64];
  StrPrintfA(text, sizeof(text), "!FAILED(result), result = 0x%x", uint32_t(result));
  EdAssertFail(text, file, line);
}
