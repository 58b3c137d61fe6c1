// The platform rules the state model enforces, one table: what a case does,
// the result of its last call, and what holds afterwards.
#include "HostGfxFixture.h"

#include <functional>

namespace {

// Puts the graphics device through a table of rule cases, each a short run of calls whose last
// result is known in advance. One parameterised test takes a row, runs its calls on the fixture's
// device, and compares the answer both with the expected result and with the last entry of the
// fixture's call log. The row's optional check then looks at what the device kept or recorded.
// Because the log's last entry is compared, the call being judged has to be the last one logged by
// the row's run function. Helper functions build the resources that several rows share and return
// only the deciding call's result.
struct RuleCase {
  const char* name;
  std::function<HostGfxResult(HostGfxTest&)> run;   // answers the result of its last call
  HostGfxResult expected;
  std::function<void(HostGfxTest&)> after;          // may be empty
};

// The first lock has to succeed and is left held, so the second call meets a buffer that is still
// locked. No unlock may come between them.
HostGfxResult LockTwice(HostGfxTest& t, uint32_t usage, uint32_t pool) {
  HostGfxBuffer* b = t.Vertices(64, usage, pool);
  void* p;
  EXPECT_EQ(t.dev->LockBuffer(b, 0, 0, &p, 0), HOST_GFX_OK);
  return t.dev->LockBuffer(b, 0, 0, &p, 0);
}

// The buffer is 64 bytes long, which is what the offsets and sizes in the table are measured
// against.
HostGfxResult LockBuffer(HostGfxTest& t, uint32_t usage, uint32_t pool, uint32_t offset, uint32_t bytes,
                         uint32_t flags) {
  HostGfxBuffer* b = t.Vertices(64, usage, pool);
  // The pointer starts as its own address, a value that cannot be null, so a null found afterwards
  // was written by the call.
  void* p = &p;
  HostGfxResult r = t.dev->LockBuffer(b, offset, bytes, &p, flags);
  // Two rules in one comparison: a refused lock must set the pointer to null, and a successful one
  // must leave it non-null.
  EXPECT_EQ(p == nullptr, r != HOST_GFX_OK);
  return r;
}

// The texture has two levels, so 0 and 1 exist and 2 is the first one out of range. A cube adds
// faces 0 to 5, which makes face 6 the first bad one. Creation must succeed, so the result
// returned is the lock's alone.
HostGfxResult LockTextureAt(HostGfxTest& t, bool cube, uint32_t face, uint32_t level, uint32_t pool,
                            uint32_t usage, uint32_t flags) {
  HostGfxTexture* tex = nullptr;
  HostGfxResult r = cube ? t.dev->CreateCubeTexture(8, 2, usage, HOST_GFX_FMT_A8R8G8B8, pool, &tex)
                         : t.dev->CreateTexture(8, 8, 2, usage, HOST_GFX_FMT_A8R8G8B8, pool, &tex);
  EXPECT_EQ(r, HOST_GFX_OK);
  t.Own(tex);
  HostGfxLockedRect locked{};
  return t.dev->LockTexture(tex, face, level, &locked, nullptr, flags);
}

// Target and destination share size and format, so the multisample type is the only thing that
// differs between the two rows using this.
HostGfxResult ReadBack(HostGfxTest& t, uint32_t msType) {
  HostGfxSurface *target = nullptr, *dest = nullptr;
  EXPECT_EQ(t.dev->CreateRenderTarget(16, 16, HOST_GFX_FMT_X8R8G8B8, msType, 0, 0, &target), HOST_GFX_OK);
  EXPECT_EQ(t.dev->CreateOffscreenSurface(16, 16, HOST_GFX_FMT_X8R8G8B8, HOST_GFX_POOL_SYSTEM_MEM, &dest),
            HOST_GFX_OK);
  t.Own(target);
  t.Own(dest);
  return t.dev->ReadRenderTarget(target, dest);
}

// A triangle list reads three vertices for each primitive, so two primitives need 6: with 5
// vertices the draw is refused, with 6 it goes through.
HostGfxResult DrawInScene(HostGfxTest& t, uint32_t vertices, uint32_t primitives) {
  t.ReadyToDraw(vertices);
  EXPECT_EQ(t.dev->BeginScene(), HOST_GFX_OK);
  return t.dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, primitives);
}

// The texture is not released before the reset, so its pool decides the outcome: one in the
// default pool blocks the reset, a managed one does not.
HostGfxResult ResetWith(HostGfxTest& t, uint32_t pool, uint32_t usage) {
  t.Texture(pool, usage);
  HostGfxPresentParams p = HostGfxTestParams();
  return t.dev->Reset(&p);
}

// Room for eight registers of four floats. The rows that pass a count of 9 or 0xFFFFFFFF claim
// more than this array holds, so they rely on the count being refused before the data is read.
const float kFour[8 * 4] = {};

// Shows that a texture refused for stage 8 did not land on stage 0 instead. The bound state is
// only visible in a recorded draw, so one is made here. The function returns void because the
// ASSERT macros leave it with a plain return.
void StageZeroTextureUnset(HostGfxTest& t) {
  ASSERT_EQ(t.dev->BeginScene(), HOST_GFX_OK);
  t.ReadyToDraw();
  ASSERT_EQ(t.dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_OK);
  EXPECT_EQ(t.rec.Draws().back().state.textures[0], 0u);
}

// Many rows come in groups around a limit. In the 64-byte buffer, offset 32 with 33 bytes ends at
// 65 and is refused, while 32 with 32 ends exactly at 64 and is accepted; offset 64 is refused
// even with a size of 0. Each row runs as its own test on a new fixture object, so a row must not
// count on an earlier one.
const RuleCase kRules[] = {
    {"lock of a locked buffer", [](HostGfxTest& t) { return LockTwice(t, 0, HOST_GFX_POOL_MANAGED); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"lock range beyond the end",
     [](HostGfxTest& t) { return LockBuffer(t, 0, HOST_GFX_POOL_MANAGED, 32, 33, 0); }, HOST_GFX_ERR_INVALID_CALL, {}},
    {"lock offset at the end", [](HostGfxTest& t) { return LockBuffer(t, 0, HOST_GFX_POOL_MANAGED, 64, 0, 0); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"lock range up to the end", [](HostGfxTest& t) { return LockBuffer(t, 0, HOST_GFX_POOL_MANAGED, 32, 32, 0); },
     HOST_GFX_OK, {}},
    {"discard on a static buffer",
     [](HostGfxTest& t) { return LockBuffer(t, 0, HOST_GFX_POOL_MANAGED, 0, 0, HOST_GFX_LOCK_DISCARD); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"no-overwrite on a static buffer",
     [](HostGfxTest& t) { return LockBuffer(t, 0, HOST_GFX_POOL_MANAGED, 0, 0, HOST_GFX_LOCK_NO_OVERWRITE); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"no-overwrite on a dynamic buffer",
     [](HostGfxTest& t) {
       // The same flag is refused on the static buffer of the row before, so the dynamic usage is
       // what makes it legal here.
       return LockBuffer(t, HOST_GFX_USAGE_DYNAMIC, HOST_GFX_POOL_DEFAULT, 0, 16, HOST_GFX_LOCK_NO_OVERWRITE);
     },
     HOST_GFX_OK, {}},
    {"dynamic buffer in the managed pool",
     [](HostGfxTest& t) {
       // Creation itself is the case. It is expected to fail, so there is no buffer to hand to the
       // fixture.
       HostGfxBuffer* b = nullptr;
       return t.dev->CreateVertexBuffer(64, HOST_GFX_USAGE_DYNAMIC, 0, HOST_GFX_POOL_MANAGED, &b);
     },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"unlock of an unlocked buffer", [](HostGfxTest& t) { return t.dev->UnlockBuffer(t.Vertices(16)); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"texture level out of range",
     [](HostGfxTest& t) { return LockTextureAt(t, false, 0, 2, HOST_GFX_POOL_MANAGED, 0, 0); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"cube face out of range",
     [](HostGfxTest& t) { return LockTextureAt(t, true, 6, 0, HOST_GFX_POOL_MANAGED, 0, 0); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"cube face 5, level 1", [](HostGfxTest& t) { return LockTextureAt(t, true, 5, 1, HOST_GFX_POOL_MANAGED, 0, 0); },
     HOST_GFX_OK, {}},
    {"lock of a static default-pool texture",
     [](HostGfxTest& t) { return LockTextureAt(t, false, 0, 0, HOST_GFX_POOL_DEFAULT, 0, 0); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"discard on a managed texture",
     [](HostGfxTest& t) { return LockTextureAt(t, false, 0, 0, HOST_GFX_POOL_MANAGED, 0, HOST_GFX_LOCK_DISCARD); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"read-back of a multisampled target", [](HostGfxTest& t) { return ReadBack(t, 2); }, HOST_GFX_ERR_INVALID_CALL,
     {}},
    {"read-back of a plain target", [](HostGfxTest& t) { return ReadBack(t, HOST_GFX_MULTISAMPLE_NONE); },
     HOST_GFX_OK, {}},
    {"draw outside a scene",
     [](HostGfxTest& t) {
       // Everything a draw needs is set up except the scene, which leaves the missing BeginScene
       // as the reason for the refusal. The check afterwards makes sure that no draw was recorded.
       t.ReadyToDraw();
       return t.dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1);
     },
     HOST_GFX_ERR_INVALID_CALL, [](HostGfxTest& t) { EXPECT_TRUE(t.rec.Draws().empty()); }},
    {"draw after the scene ended",
     [](HostGfxTest& t) {
       // An ended scene has to count the same as none, even though the draw setup is still in
       // place.
       t.ReadyToDraw();
       EXPECT_EQ(t.dev->BeginScene(), HOST_GFX_OK);
       EXPECT_EQ(t.dev->EndScene(), HOST_GFX_OK);
       return t.dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1);
     },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"scene begun twice",
     [](HostGfxTest& t) {
       EXPECT_EQ(t.dev->BeginScene(), HOST_GFX_OK);
       return t.dev->BeginScene();
     },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"draw reading past the vertices", [](HostGfxTest& t) { return DrawInScene(t, 5, 2); }, HOST_GFX_ERR_INVALID_CALL,
     [](HostGfxTest& t) { EXPECT_TRUE(t.rec.Draws().empty()); }},
    {"draw reading every vertex", [](HostGfxTest& t) { return DrawInScene(t, 6, 2); }, HOST_GFX_OK,
     [](HostGfxTest& t) { EXPECT_EQ(t.rec.Draws().size(), 1u); }},
    {"draw without vertex input",
     [](HostGfxTest& t) {
       // ReadyToDraw is left out on purpose. The stream holds 36 bytes at a stride of 12, exactly
       // the three vertices of one triangle, so the buffer's length cannot be what refuses the
       // draw.
       EXPECT_EQ(t.dev->BeginScene(), HOST_GFX_OK);
       EXPECT_EQ(t.dev->SetStreamSource(0, t.Vertices(36), 0, 12), HOST_GFX_OK);
       return t.dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1);
     },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"texture on stage 8", [](HostGfxTest& t) { return t.dev->SetTexture(8, t.Texture(HOST_GFX_POOL_MANAGED)); },
     HOST_GFX_ERR_INVALID_CALL, StageZeroTextureUnset},
    {"sampler state on stage 8",
     [](HostGfxTest& t) { return t.dev->SetSamplerState(8, HOST_GFX_SAMP_MINFILTER, HOST_GFX_FILTER_LINEAR); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"stage state on stage 8",
     [](HostGfxTest& t) { return t.dev->SetStageState(8, HOST_GFX_TSS_COLOROP, HOST_GFX_TOP_MODULATE); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"render state without a number", [](HostGfxTest& t) { return t.dev->SetRenderState(1, 0); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"vertex constants 255 and 256", [](HostGfxTest& t) { return t.dev->SetVertexConstants(255, kFour, 2); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"vertex constant 255", [](HostGfxTest& t) { return t.dev->SetVertexConstants(255, kFour, 1); }, HOST_GFX_OK, {}},
    {"vertex constants with a wrapping count",
     [](HostGfxTest& t) { return t.dev->SetVertexConstants(1, kFour, 0xFFFFFFFFu); }, HOST_GFX_ERR_INVALID_CALL, {}},
    {"pixel constants 0 to 8", [](HostGfxTest& t) { return t.dev->SetPixelConstants(0, kFour, 9); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"pixel constants 0 to 7", [](HostGfxTest& t) { return t.dev->SetPixelConstants(0, kFour, 8); }, HOST_GFX_OK, {}},
    {"reset with a default-pool texture alive",
     [](HostGfxTest& t) { return ResetWith(t, HOST_GFX_POOL_DEFAULT, HOST_GFX_USAGE_RENDER_TARGET); },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"reset with a managed texture alive", [](HostGfxTest& t) { return ResetWith(t, HOST_GFX_POOL_MANAGED, 0); },
     HOST_GFX_OK, {}},
    {"reset while the back buffer is held",
     [](HostGfxTest& t) {
       // The surface is still held when Reset is called, and that reference is what must block it.
       HostGfxSurface* back = nullptr;
       EXPECT_EQ(t.dev->BackBuffer(0, &back), HOST_GFX_OK);
       t.Own(back);
       HostGfxPresentParams p = HostGfxTestParams();
       return t.dev->Reset(&p);
     },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"reset while an extra depth surface is alive",
     [](HostGfxTest& t) {
       HostGfxSurface* depth = nullptr;
       EXPECT_EQ(t.dev->CreateDepthSurface(64, 64, HOST_GFX_FMT_D16, 0, 0, 0, &depth), HOST_GFX_OK);
       t.Own(depth);
       HostGfxPresentParams p = HostGfxTestParams();
       return t.dev->Reset(&p);
     },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"reset with a bound render target the caller released",
     [](HostGfxTest& t) {
       // The target is released only after it is bound, so the binding alone keeps it alive. The
       // reset must let go of that binding itself and not count it as a surface the caller still
       // holds.
       HostGfxSurface* target = nullptr;
       EXPECT_EQ(t.dev->CreateRenderTarget(64, 64, HOST_GFX_FMT_X8R8G8B8, 0, 0, 0, &target), HOST_GFX_OK);
       EXPECT_EQ(t.dev->SetRenderTarget(0, target), HOST_GFX_OK);
       HostGfxRelease(target);
       HostGfxPresentParams p = HostGfxTestParams();
       return t.dev->Reset(&p);
     },
     HOST_GFX_OK,
     [](HostGfxTest& t) {
       // After the reset, slot 0 must hold the back buffer again. Both getters return a surface
       // that has to be released, so there are two releases even when the pointers are equal.
       HostGfxSurface *target = nullptr, *back = nullptr;
       ASSERT_EQ(t.dev->RenderTarget(0, &target), HOST_GFX_OK);
       ASSERT_EQ(t.dev->BackBuffer(0, &back), HOST_GFX_OK);
       EXPECT_EQ(target, back);
       HostGfxRelease(target);
       HostGfxRelease(back);
     }},
    {"clear of stencil without a stencil part",
     [](HostGfxTest& t) {
       // D16 has depth bits only, so a stencil clear has nothing to work on once this surface is
       // bound.
       HostGfxSurface* depth = nullptr;
       EXPECT_EQ(t.dev->CreateDepthSurface(640, 480, HOST_GFX_FMT_D16, 0, 0, 0, &depth), HOST_GFX_OK);
       t.Own(depth);
       EXPECT_EQ(t.dev->SetDepthSurface(depth), HOST_GFX_OK);
       return t.dev->Clear(0, nullptr, HOST_GFX_CLEAR_STENCIL, 0, 1.0f, 0);
     },
     HOST_GFX_ERR_INVALID_CALL, {}},
    {"viewport beyond the target",
     [](HostGfxTest& t) { return t.dev->SetViewport({0, 0, 641, 480, 0.0f, 1.0f}); }, HOST_GFX_ERR_INVALID_CALL,
     [](HostGfxTest& t) {
       // The refused width of 641 is one above the 640 in force, and the earlier viewport must
       // survive the failed call.
       HostGfxViewport v{};
       ASSERT_EQ(t.dev->GetViewport(&v), HOST_GFX_OK);
       EXPECT_EQ(v.width, 640u);
     }},
};

class HostGfxRuleTest : public HostGfxTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(HostGfxRuleTest, ResultAndStateAfter) {
  const RuleCase& c = GetParam();
  EXPECT_EQ(c.run(*this), c.expected) << c.name;
  // Stops here on an empty log, since back() on an empty container is undefined.
  ASSERT_FALSE(rec.Calls().empty());
  EXPECT_EQ(rec.Calls().back().result, c.expected) << "the log shows the result";
  // Calling an empty std::function throws, so rows without a check are skipped.
  if (c.after) c.after(*this);
}

INSTANTIATE_TEST_SUITE_P(Rules, HostGfxRuleTest, ::testing::ValuesIn(kRules),
                         [](const ::testing::TestParamInfo<RuleCase>& info) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names and wants them unique. "cube face 5, level 1" becomes
                           // "cube_face_5__level_1", so two row names must not differ in
                           // punctuation alone.
                           std::string name;
                           // The cast in the loop keeps a negative char away from isalnum, whose
                           // behaviour is undefined for it.
                           for (const char* p = info.param.name; *p; ++p)
                             name += std::isalnum(uint8_t(*p)) ? *p : '_';
                           return name;
                         });

}  // namespace
