#pragma once
// The back end's own declarations.
#include "Host/Gfx/HostGfxApi.h"

// ---- Binding ----------------------------------------------------------------------
// The process-wide Direct3D object, shared by every device and counted by its
// users. Drawing thread only.

// 1 when Direct3D is available (bound now or before), else 0.
int Dx9Bind();
// One user less; at none the Direct3D object is released. Unbinding with no
// user is a broken invariant.
void Dx9Unbind();
// The Direct3D object, bound on demand; null when it cannot be bound.
HostGfx* Dx9GetDirect3D();
// Binds when needed and counts one more user: 1, or 0 (and no user counted)
// when Direct3D cannot be bound.
int Dx9BindAddUser();
// The users counted now.
uint32_t Dx9BindUsers();
// At program exit (registered by the first binding): the binding must have no
// user left; the Direct3D object is released.
void Dx9BindExit();

// The fatal check after a Direct3D call whose failure the back end does not
// expect: reports the result with the caller's source place.
[[noreturn]] void Dx9CheckResult(HostGfxResult result, const char* file, unsigned line);
