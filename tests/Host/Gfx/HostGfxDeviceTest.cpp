// Device loss and reset, draw snapshots, fault predicates, shader checks and
// resource lifetimes.
#include "HostGfxFixture.h"

#include <cstring>

namespace {

// ---- Loss and reset ----------------------------------------------------------------

TEST_F(HostGfxTest, LossLastsUntilAResetTakesAndManagedTexturesKeepTheirPixels) {
  // The fault fires on the third Present only. The fourth fails because the device itself is now
  // lost, which is what tells a lasting loss from a single bad result.
  rec.AddFault(HOST_GFX_ERR_DEVICE_LOST, HostGfxWhenNth(HostGfxOp::Present, 3));
  HostGfxTexture* managed = Texture(HOST_GFX_POOL_MANAGED);
  HostGfxLockedRect locked{};
  ASSERT_EQ(dev->LockTexture(managed, 0, 0, &locked, nullptr, 0), HOST_GFX_OK);
  // The texture is 8 x 8, so eight rows of pitch bytes are the whole level. The first and last of
  // these bytes are looked at again after the reset.
  std::memset(locked.bits, 0x5A, size_t(locked.pitch) * 8);
  ASSERT_EQ(dev->UnlockTexture(managed, 0, 0), HOST_GFX_OK);
  ReadyToDraw();

  EXPECT_EQ(dev->Present(), HOST_GFX_OK);
  EXPECT_EQ(dev->Present(), HOST_GFX_OK);
  EXPECT_EQ(dev->Present(), HOST_GFX_ERR_DEVICE_LOST);
  EXPECT_EQ(dev->Present(), HOST_GFX_ERR_DEVICE_LOST) << "loss lasts";
  EXPECT_EQ(dev->TestCooperativeLevel(), HOST_GFX_ERR_DEVICE_NOT_RESET);
  // A scene can still be opened and closed on a lost device; it is the draw that is refused, and a
  // refused draw leaves no snapshot in the recorder.
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  EXPECT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_ERR_DEVICE_LOST);
  EXPECT_TRUE(rec.Draws().empty());
  ASSERT_EQ(dev->EndScene(), HOST_GFX_OK);

  HostGfxTexture* target = nullptr;
  // A default-pool resource blocks a reset for as long as it lives. It is not handed to Own,
  // because it has to be released before the second Reset and not at the end. The vertex buffer
  // from ReadyToDraw may stay, since it is in the managed pool.
  ASSERT_EQ(dev->CreateTexture(64, 64, 1, HOST_GFX_USAGE_RENDER_TARGET, HOST_GFX_FMT_A8R8G8B8,
                               HOST_GFX_POOL_DEFAULT, &target), HOST_GFX_OK);
  HostGfxPresentParams p = HostGfxTestParams();
  EXPECT_EQ(dev->Reset(&p), HOST_GFX_ERR_INVALID_CALL);
  EXPECT_EQ(dev->TestCooperativeLevel(), HOST_GFX_ERR_DEVICE_NOT_RESET) << "a refused reset leaves the device lost";
  HostGfxRelease(target);
  EXPECT_EQ(dev->Reset(&p), HOST_GFX_OK);
  EXPECT_EQ(dev->TestCooperativeLevel(), HOST_GFX_OK);
  EXPECT_EQ(dev->Present(), HOST_GFX_OK);

  ASSERT_EQ(dev->LockTexture(managed, 0, 0, &locked, nullptr, HOST_GFX_LOCK_READ_ONLY), HOST_GFX_OK);
  const uint8_t* bits = static_cast<const uint8_t*>(locked.bits);
  EXPECT_EQ(bits[0], 0x5A);
  EXPECT_EQ(bits[size_t(locked.pitch) * 8 - 1], 0x5A);
  EXPECT_EQ(dev->UnlockTexture(managed, 0, 0), HOST_GFX_OK);
}

TEST_F(HostGfxTest, ResetReturnsEveryStateToItsDefault) {
  ReadyToDraw();
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_CULLMODE, HOST_GFX_CULL_NONE), HOST_GFX_OK);
  ASSERT_EQ(dev->SetTexture(3, Texture(HOST_GFX_POOL_MANAGED)), HOST_GFX_OK);
  HostGfxPresentParams p = HostGfxTestParams();
  // Without an automatic depth surface the default of the depth test changes too, so ZENABLE is
  // expected to be 0 further down.
  p.enableAutoDepthStencil = 0;
  ASSERT_EQ(dev->Reset(&p), HOST_GFX_OK);
  // Stream and FVF are set afresh, so the draw does not depend on what the reset left of them. The
  // draw is needed because the states are read from its snapshot.
  ReadyToDraw();
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_OK);
  const HostGfxDrawState& s = rec.Draws().back().state;
  EXPECT_EQ(s.renderStates[HOST_GFX_RS_CULLMODE], HOST_GFX_CULL_CCW);
  EXPECT_EQ(s.renderStates[HOST_GFX_RS_ZENABLE], 0u) << "no depth surface: depth test off";
  EXPECT_EQ(s.textures[3], 0u);
  EXPECT_EQ(s.depthSurface, 0u);
  // The defaults differ by stage: only stage 0 modulates, the later ones are disabled, and each
  // stage takes the texture coordinates of its own number, so stage 5 reads 5.
  EXPECT_EQ(s.stageStates[0][HOST_GFX_TSS_COLOROP], HOST_GFX_TOP_MODULATE);
  EXPECT_EQ(s.stageStates[1][HOST_GFX_TSS_COLOROP], HOST_GFX_TOP_DISABLE);
  EXPECT_EQ(s.stageStates[5][HOST_GFX_TSS_TEXCOORDINDEX], 5u);
}

// ---- Snapshots ---------------------------------------------------------------------

// vs_1_1 tokens: mov oPos, c<n> (relative to a0.x when asked).
std::vector<uint32_t> MoveConstant(uint32_t n, bool relative = false) {
  // The register number goes into the low bits of the source token and bit 13 marks relative
  // addressing. n = 10 gives 0xA0E4000A, and n = 0 with relative set gives 0xA0E42000.
  return {HostGfxVsVersion(1, 1), 0x1, 0xC00F0000, 0xA0E40000 | n | (relative ? 1u << 13 : 0), HOST_GFX_SHADER_END};
}

TEST_F(HostGfxTest, EachDrawKeepsItsOwnState) {
  ReadyToDraw();
  std::vector<uint32_t> tokens = MoveConstant(10);
  HostGfxShader* vs = nullptr;
  // The shader is what makes c10 show up in the snapshots: constants that the bound shader does
  // not read are left at zero there.
  ASSERT_EQ(dev->CreateVertexShader(tokens.data(), uint32_t(tokens.size()), &vs), HOST_GFX_OK);
  Own(vs);
  ASSERT_EQ(dev->SetVertexShader(vs), HOST_GFX_OK);
  HostGfxTexture* a = Texture(HOST_GFX_POOL_MANAGED);
  const float c[4] = {1, 2, 3, 4};
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ALPHABLENDENABLE, 1), HOST_GFX_OK);
  ASSERT_EQ(dev->SetTexture(0, a), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_OK);
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ALPHABLENDENABLE, 0), HOST_GFX_OK);
  ASSERT_EQ(dev->SetTexture(0, nullptr), HOST_GFX_OK);
  // Set between the first and second draw, so the first snapshot must still show zero. Constants
  // lie four floats apart: c10 takes elements 40 to 43, which hold 1, 2, 3 and 4.
  ASSERT_EQ(dev->SetVertexConstants(10, c, 1), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_OK);
  // Back to the first value: the third draw shows it, the second keeps its own.
  ASSERT_EQ(dev->SetRenderState(HOST_GFX_RS_ALPHABLENDENABLE, 1), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_OK);

  const auto& d = rec.Draws();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].state.renderStates[HOST_GFX_RS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(d[1].state.renderStates[HOST_GFX_RS_ALPHABLENDENABLE], 0u);
  EXPECT_EQ(d[2].state.renderStates[HOST_GFX_RS_ALPHABLENDENABLE], 1u);
  EXPECT_EQ(d[0].state.textures[0], HostGfxResourceId(a));
  EXPECT_EQ(d[1].state.textures[0], 0u);
  EXPECT_EQ(d[0].state.vertexConstants[40], 0.0f);
  EXPECT_EQ(d[1].state.vertexConstants[40], 1.0f);
  EXPECT_EQ(d[1].state.vertexConstants[43], 4.0f);
  EXPECT_EQ(d[2].draw.op, HostGfxOp::DrawPrimitive);
}

TEST_F(HostGfxTest, SnapshotsKeepTheConstantsTheShaderReads) {
  ReadyToDraw();
  // With 2.0 in every constant, a snapshot value tells at once whether the constant was kept (2.0)
  // or left out as unread (0.0).
  std::vector<float> all(HOST_GFX_VS_CONSTANTS * 4, 2.0f);
  ASSERT_EQ(dev->SetVertexConstants(0, all.data(), HOST_GFX_VS_CONSTANTS), HOST_GFX_OK);
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  // c3 read; a definition whose literal looks like a read of c7; then relative addressing.
  const uint32_t withDef[] = {HostGfxVsVersion(1, 1), 0x51, 0xA00F0001, 0xA0E40007, 0, 0, 0,
                              0x1, 0xC00F0000, 0xA0E40003, HOST_GFX_SHADER_END};
  std::vector<uint32_t> relative = MoveConstant(0, true);
  struct Case { const uint32_t* tokens; uint32_t count; size_t reads; bool c3, c7; };
  // In withDef the token 0xA0E40007 is a literal of the definition, so only c3 counts as read; a
  // scan that did not step over the definition would report c7 as well. With relative addressing
  // the register is known only when the shader runs, so all constants have to be kept.
  const Case cases[] = {{withDef, 11, 1, true, false},
                        {relative.data(), uint32_t(relative.size()), HOST_GFX_VS_CONSTANTS, true, true},
                        {nullptr, 0, 0, false, false}};   // fixed function reads none
  for (const Case& c : cases) {
    HostGfxShader* vs = nullptr;
    if (c.tokens) {
      ASSERT_EQ(dev->CreateVertexShader(c.tokens, c.count, &vs), HOST_GFX_OK);
    }
    // For the fixed-function case vs is null: Own then queues nothing, and SetVertexShader unbinds
    // the shader of the case before.
    Own(vs);
    ASSERT_EQ(dev->SetVertexShader(vs), HOST_GFX_OK);
    ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_OK);
    const HostGfxDrawState& s = rec.Draws().back().state;
    EXPECT_EQ(s.vertexConstantsRead.count(), c.reads);
    EXPECT_EQ(s.vertexConstants[3 * 4], c.c3 ? 2.0f : 0.0f);
    EXPECT_EQ(s.vertexConstants[7 * 4], c.c7 ? 2.0f : 0.0f);
  }
}

TEST_F(HostGfxTest, ADrawAfterAFailedStateCallShowsTheLastStateThatTook) {
  ReadyToDraw();
  HostGfxTexture* a = Texture(HOST_GFX_POOL_MANAGED);
  ASSERT_EQ(dev->SetTexture(1, a), HOST_GFX_OK);
  ASSERT_EQ(dev->SetSamplerState(1, HOST_GFX_SAMP_MAGFILTER, HOST_GFX_FILTER_LINEAR), HOST_GFX_OK);
  // Added only after the LINEAR call has gone through, since the fault takes the next
  // SetSamplerState whatever its arguments. The texture call below needs no fault: the device
  // refuses to bind a system-memory texture by itself.
  rec.AddFault(HOST_GFX_ERR_DRIVER_INTERNAL, HostGfxWhenOp(HostGfxOp::SetSamplerState));
  EXPECT_EQ(dev->SetSamplerState(1, HOST_GFX_SAMP_MAGFILTER, HOST_GFX_FILTER_POINT), HOST_GFX_ERR_DRIVER_INTERNAL);
  EXPECT_EQ(dev->SetTexture(1, Texture(HOST_GFX_POOL_SYSTEM_MEM)), HOST_GFX_ERR_INVALID_CALL);
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_OK);
  const HostGfxDrawState& s = rec.Draws().back().state;
  EXPECT_EQ(s.samplerStates[1][HOST_GFX_SAMP_MAGFILTER], HOST_GFX_FILTER_LINEAR);
  EXPECT_EQ(s.textures[1], HostGfxResourceId(a));
}

TEST_F(HostGfxTest, UserPrimitivesLeaveNoStreamBehind) {
  ReadyToDraw();
  // One line is two vertices of three floats, so six floats with a stride of 12 bytes.
  const float line[6] = {};
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawUserPrimitive(HOST_GFX_PT_LINE_LIST, 1, line, 12), HOST_GFX_OK);
  EXPECT_EQ(rec.Draws().back().state.stream0.stride, 12u);
  // ReadyToDraw had bound a buffer that would serve this very draw. It is refused because the
  // user-memory draw unset stream 0.
  EXPECT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_ERR_INVALID_CALL);
}

TEST_F(HostGfxTest, IndexedDrawsStayInsideBothBuffers) {
  ReadyToDraw(4);
  HostGfxBuffer* indices = nullptr;
  // 12 bytes hold six 16-bit indices, enough for two triangles and no more.
  ASSERT_EQ(dev->CreateIndexBuffer(12, 0, HOST_GFX_FMT_INDEX16, HOST_GFX_POOL_MANAGED, &indices), HOST_GFX_OK);
  Own(indices);
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  EXPECT_EQ(dev->DrawIndexedPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 0, 4, 0, 2), HOST_GFX_ERR_INVALID_CALL)
      << "no indices set";
  ASSERT_EQ(dev->SetIndices(indices), HOST_GFX_OK);
  struct Case { int32_t base; uint32_t minIndex, vertices, start, primitives; HostGfxResult expected; };
  // Two ranges decide each case. start + 3 * primitives must not pass 6, and the vertices from
  // base + minIndex up to base + minIndex + vertices - 1 must lie in 0 to 3. {-1, 1, 4} covers 0
  // to 3 and passes; {-2, 1, 3} begins at -1 and fails.
  const Case cases[] = {
      {0, 0, 4, 0, 2, HOST_GFX_OK},
      {0, 0, 4, 1, 2, HOST_GFX_ERR_INVALID_CALL},    // six indices from the second one
      {1, 0, 4, 0, 1, HOST_GFX_ERR_INVALID_CALL},    // vertices 1 to 4 of four
      {-1, 1, 4, 0, 1, HOST_GFX_OK},
      {-2, 1, 3, 0, 1, HOST_GFX_ERR_INVALID_CALL},   // below vertex 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(dev->DrawIndexedPrimitive(HOST_GFX_PT_TRIANGLE_LIST, c.base, c.minIndex, c.vertices, c.start,
                                        c.primitives), c.expected)
        << c.base << " " << c.start;
}

// ---- Fault predicates --------------------------------------------------------------

TEST_F(HostGfxTest, FaultsByOperationCallNumberAndArgument) {
  // By operation: the texture is not made and the result is the fault's.
  rec.AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateTexture));
  HostGfxTexture* t = reinterpret_cast<HostGfxTexture*>(&t);
  EXPECT_EQ(dev->CreateTexture(8, 8, 1, 0, HOST_GFX_FMT_A8R8G8B8, HOST_GFX_POOL_MANAGED, &t),
            HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY);
  EXPECT_EQ(rec.Calls().back().result, HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY);
  EXPECT_NE(Texture(HOST_GFX_POOL_MANAGED), nullptr) << "one time only";

  // By call number.
  uint32_t next = rec.Calls().back().number + 2;
  // The predicate names the second call from here, so of the three equal SetRenderState calls the
  // first passes, the second fails and the third passes again.
  rec.AddFault(HOST_GFX_ERR_OUT_OF_MEMORY, HostGfxWhenCall(next));
  EXPECT_EQ(dev->SetRenderState(HOST_GFX_RS_LIGHTING, 0), HOST_GFX_OK);
  EXPECT_EQ(dev->SetRenderState(HOST_GFX_RS_LIGHTING, 0), HOST_GFX_ERR_OUT_OF_MEMORY);
  EXPECT_EQ(dev->SetRenderState(HOST_GFX_RS_LIGHTING, 0), HOST_GFX_OK);

  // By argument, for ever: vertex shaders longer than 8 tokens are refused.
  rec.AddFault(HOST_GFX_ERR_FAIL,
               [](const HostGfxCall& c) { return c.op == HostGfxOp::CreateVertexShader && c.args[0] > 8; }, 0);
  const uint32_t small[] = {HostGfxVsVersion(1, 1), 0x0, HOST_GFX_SHADER_END};
  // Twelve tokens in all: the version, ten no-ops and the end token. That is over the limit of 8,
  // while the three tokens of small are under it.
  uint32_t big[12] = {HostGfxVsVersion(1, 1)};
  for (size_t i = 1; i < 11; ++i) big[i] = 0x0;   // a run of no-ops
  big[11] = HOST_GFX_SHADER_END;
  HostGfxShader* s = nullptr;
  // The second round shows that the fault does not wear off. At its start s still holds the first
  // round's shader, so the null check also proves that a refused create clears the pointer.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(dev->CreateVertexShader(big, 12, &s), HOST_GFX_ERR_FAIL);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(dev->CreateVertexShader(small, 3, &s), HOST_GFX_OK);
    Own(s);
  }
  // Two rounds of one refused and one successful create: calls that a fault stops are recorded and
  // counted too.
  EXPECT_EQ(rec.CountCalls(HostGfxOp::CreateVertexShader), 4u);
}

TEST_F(HostGfxTest, InjectedFaultsOnStateCallsLeaveTheStateAlone) {
  for (HostGfxResult r : {HOST_GFX_ERR_DEVICE_LOST, HOST_GFX_ERR_OUT_OF_MEMORY, HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY,
                          HOST_GFX_ERR_DRIVER_INTERNAL, HOST_GFX_ERR_NOT_AVAILABLE, HOST_GFX_ERR_INVALID_CALL}) {
    // Each fault is used up by the one SetRenderState that follows, so the results do not run into
    // each other. GetRenderState is another operation and is not hit.
    rec.AddFault(r, HostGfxWhenOp(HostGfxOp::SetRenderState));
    EXPECT_EQ(dev->SetRenderState(HOST_GFX_RS_FOGENABLE, 1), r);
    // Starts at neither the old nor the refused value, so reading 0 proves that the getter wrote
    // it and that the state did not change.
    uint32_t v = 7;
    ASSERT_EQ(dev->GetRenderState(HOST_GFX_RS_FOGENABLE, &v), HOST_GFX_OK);
    EXPECT_EQ(v, 0u);
  }
}

// ---- Shaders ------------------------------------------------------------------------

TEST_F(HostGfxTest, ShaderTokenStreamsAreCheckedForKindVersionAndEnd) {
  const uint32_t vs = HostGfxVsVersion(1, 1), ps = HostGfxPsVersion(1, 1), end = HOST_GFX_SHADER_END;
  const uint32_t commentWithEnd = 0x0001FFFE;   // a comment of one token
  struct Case {
    const char* name;
    bool pixel;
    std::vector<uint32_t> tokens;
    HostGfxResult expected;
  };
  // The upper half of a comment token is its length in tokens. 0x0001FFFE covers one, so the first
  // end token after it is comment text and the second one ends the stream; 0x0010FFFE claims 16
  // where a single token follows.
  const Case cases[] = {
      {"vertex 1.1", false, {vs, 0x0, end}, HOST_GFX_OK},
      {"pixel 1.1", true, {ps, end}, HOST_GFX_OK},
      {"pixel tokens as vertex shader", false, {ps, end}, HOST_GFX_ERR_INVALID_CALL},
      {"vertex 2.0 above the adapter", false, {HostGfxVsVersion(2, 0), end}, HOST_GFX_ERR_INVALID_CALL},
      {"no end token", false, {vs, 0x1, 0x1}, HOST_GFX_ERR_INVALID_CALL},
      {"tokens after the end", false, {vs, end, 0x1}, HOST_GFX_ERR_INVALID_CALL},
      {"end token inside a comment", false, {vs, commentWithEnd, end, end}, HOST_GFX_OK},
      {"comment running past the stream", false, {vs, 0x0010FFFE, end}, HOST_GFX_ERR_INVALID_CALL},
      {"version only", false, {vs}, HOST_GFX_ERR_INVALID_CALL},
  };
  for (const Case& c : cases) {
    HostGfxShader* s = nullptr;
    uint32_t n = uint32_t(c.tokens.size());
    HostGfxResult r = c.pixel ? dev->CreatePixelShader(c.tokens.data(), n, &s)
                              : dev->CreateVertexShader(c.tokens.data(), n, &s);
    EXPECT_EQ(r, c.expected) << c.name;
    // Released here and not through Own; a refused create leaves s null.
    if (s) HostGfxRelease(s);
  }
}

// ---- Lifetimes ------------------------------------------------------------------------

TEST_F(HostGfxTest, BoundResourcesOutliveTheCallersReferenceAndTheDevice) {
  HostGfxTexture* t = nullptr;
  ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, HOST_GFX_FMT_A8R8G8B8, HOST_GFX_POOL_MANAGED, &t), HOST_GFX_OK);
  ASSERT_EQ(dev->SetTexture(0, t), HOST_GFX_OK);
  // The count returned is the caller's own: it drops to 0 while the binding on stage 0 still keeps
  // the texture alive. After this the test must not touch t, and it must not have been given to
  // Own, which would release it again.
  EXPECT_EQ(HostGfxRelease(t), 0u);
  ReadyToDraw();
  ASSERT_EQ(dev->BeginScene(), HOST_GFX_OK);
  ASSERT_EQ(dev->DrawPrimitive(HOST_GFX_PT_TRIANGLE_LIST, 0, 1), HOST_GFX_OK);
  EXPECT_NE(rec.Draws().back().state.textures[0], 0u);

  // The device goes first; the caller's resources keep it until they go.
  for (auto& release : owned) release();
  // Emptied so that TearDown does not run the same releases a second time.
  owned.clear();
  HostGfxTexture* kept = nullptr;
  // Kept out of Own because the order is the point here: the device is released first, then the
  // texture, then its surface.
  ASSERT_EQ(dev->CreateTexture(8, 8, 1, 0, HOST_GFX_FMT_A8R8G8B8, HOST_GFX_POOL_MANAGED, &kept), HOST_GFX_OK);
  HostGfxSurface* level = nullptr;
  ASSERT_EQ(dev->TextureSurface(kept, 0, 0, &level), HOST_GFX_OK);
  EXPECT_EQ(dev->Release(), 0u);
  // TearDown releases dev only when it is not null, so this stops a second release.
  dev = nullptr;
  EXPECT_EQ(HostGfxRelease(kept), 0u);
  EXPECT_EQ(HostGfxRelease(level), 0u);   // the last one: device and texture go (ASan sees any leak)
}

TEST_F(HostGfxTest, TextureLevelsShareTheTexturesPixels) {
  // Zero levels asks for the full chain: 16, 8, 4, 2, 1 makes five. Level 2 is therefore 4 pixels
  // wide.
  HostGfxTexture* t = Texture(HOST_GFX_POOL_MANAGED, 0, 16, 0);
  EXPECT_EQ(dev->TextureLevelCount(t), 5u);
  HostGfxSurface* level = nullptr;
  ASSERT_EQ(dev->TextureSurface(t, 0, 2, &level), HOST_GFX_OK);
  Own(level);
  HostGfxSurfaceDesc desc{};
  ASSERT_EQ(dev->SurfaceDesc(level, &desc), HOST_GFX_OK);
  EXPECT_EQ(desc.width, 4u);
  HostGfxLockedRect locked{};
  ASSERT_EQ(dev->LockSurface(level, &locked, nullptr, 0), HOST_GFX_OK);
  // The surface lock already holds this image, so a lock through the texture is refused. The write
  // below still uses locked and relies on the refused call leaving it as the first lock filled it.
  EXPECT_EQ(dev->LockTexture(t, 0, 2, &locked, nullptr, 0), HOST_GFX_ERR_INVALID_CALL) << "the same image";
  static_cast<uint8_t*>(locked.bits)[0] = 9;
  ASSERT_EQ(dev->UnlockSurface(level), HOST_GFX_OK);
  ASSERT_EQ(dev->LockTexture(t, 0, 2, &locked, nullptr, HOST_GFX_LOCK_READ_ONLY), HOST_GFX_OK);
  EXPECT_EQ(static_cast<uint8_t*>(locked.bits)[0], 9);
  EXPECT_EQ(dev->UnlockTexture(t, 0, 2), HOST_GFX_OK);
}

TEST_F(HostGfxTest, StretchCopyAndReadBackMoveThePixels) {
  HostGfxSurface *small = nullptr, *big = nullptr, *dest = nullptr;
  // small is created lockable so that its pixels can be written directly. big is not, so it is
  // filled by the stretch and read through the system-memory surface dest.
  ASSERT_EQ(dev->CreateRenderTarget(2, 2, HOST_GFX_FMT_X8R8G8B8, 0, 0, 1, &small), HOST_GFX_OK);
  ASSERT_EQ(dev->CreateRenderTarget(4, 4, HOST_GFX_FMT_X8R8G8B8, 0, 0, 0, &big), HOST_GFX_OK);
  ASSERT_EQ(dev->CreateOffscreenSurface(4, 4, HOST_GFX_FMT_X8R8G8B8, HOST_GFX_POOL_SYSTEM_MEM, &dest), HOST_GFX_OK);
  Own(small), Own(big), Own(dest);
  HostGfxLockedRect locked{};
  ASSERT_EQ(dev->LockSurface(small, &locked, nullptr, 0), HOST_GFX_OK);
  auto* px = static_cast<uint32_t*>(locked.bits);
  px[0] = 1, px[1] = 2;
  // The pitch is in bytes and px counts 32-bit pixels, hence the division by 4 to reach the second
  // row.
  px[locked.pitch / 4] = 3, px[locked.pitch / 4 + 1] = 4;
  ASSERT_EQ(dev->UnlockSurface(small), HOST_GFX_OK);
  // Doubling with a point filter turns each source pixel into a 2 x 2 block without blending:
  // target pixel (3, 1) comes from source pixel (1, 0) and is 2.
  ASSERT_EQ(dev->StretchCopy(small, nullptr, big, nullptr, HOST_GFX_FILTER_POINT), HOST_GFX_OK);
  ASSERT_EQ(dev->ReadRenderTarget(big, dest), HOST_GFX_OK);
  ASSERT_EQ(dev->LockSurface(dest, &locked, nullptr, HOST_GFX_LOCK_READ_ONLY), HOST_GFX_OK);
  px = static_cast<uint32_t*>(locked.bits);
  const uint32_t want[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px[y * locked.pitch / 4 + x], want[y][x]) << x << "," << y;
  ASSERT_EQ(dev->UnlockSurface(dest), HOST_GFX_OK);
  // Reaches to x = 3 in a source only 2 wide; a rectangle past the edge is refused, not cut to
  // fit.
  const HostGfxRect outside{0, 0, 3, 2};
  EXPECT_EQ(dev->StretchCopy(small, &outside, big, nullptr, HOST_GFX_FILTER_NONE), HOST_GFX_ERR_INVALID_CALL);
}

// ---- Adapter -------------------------------------------------------------------------

TEST(HostGfxAdapter, AnswersFromItsDescription) {
  HostGfxAdapterDesc a = HostGfxDefaultAdapter();
  // Replaces the whole list with a single entry of 3 quality levels. Only adapter 0 gets it;
  // adapter 1 keeps the default description.
  a.multiSample = {{HOST_GFX_MULTISAMPLE_NONMASKABLE, 3}};
  HostGfxRecorder rec({a, HostGfxDefaultAdapter()});
  HostGfx* gfx = rec.Open();
  EXPECT_EQ(gfx->AdapterCount(), 2u);
  struct Case { uint32_t usage, type, format; HostGfxResult expected; };
  const Case cases[] = {
      {0, HOST_GFX_RTYPE_TEXTURE, HOST_GFX_FMT_DXT5, HOST_GFX_OK},
      {HOST_GFX_USAGE_RENDER_TARGET, HOST_GFX_RTYPE_TEXTURE, HOST_GFX_FMT_DXT5, HOST_GFX_ERR_NOT_AVAILABLE},
      {HOST_GFX_USAGE_RENDER_TARGET, HOST_GFX_RTYPE_TEXTURE, HOST_GFX_FMT_A8R8G8B8, HOST_GFX_OK},
      {0, HOST_GFX_RTYPE_CUBE_TEXTURE, HOST_GFX_FMT_L8, HOST_GFX_OK},
      {HOST_GFX_USAGE_DEPTH_STENCIL, HOST_GFX_RTYPE_SURFACE, HOST_GFX_FMT_D24S8, HOST_GFX_OK},
      {0, HOST_GFX_RTYPE_TEXTURE, HOST_GFX_FMT_P8, HOST_GFX_ERR_NOT_AVAILABLE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gfx->CheckFormat(0, HOST_GFX_DEVTYPE_HAL, HOST_GFX_FMT_X8R8G8B8, c.usage, c.type, c.format), c.expected)
        << c.format;
  // A value neither answer gives, so the checks show that q is written both on refusal (0) and on
  // success (3).
  uint32_t q = 99;
  EXPECT_EQ(gfx->CheckMultiSample(0, HOST_GFX_DEVTYPE_HAL, HOST_GFX_FMT_X8R8G8B8, 0, 2, &q),
            HOST_GFX_ERR_NOT_AVAILABLE);
  EXPECT_EQ(q, 0u);
  EXPECT_EQ(gfx->CheckMultiSample(0, HOST_GFX_DEVTYPE_HAL, HOST_GFX_FMT_X8R8G8B8, 0, 1, &q), HOST_GFX_OK);
  EXPECT_EQ(q, 3u);
  EXPECT_EQ(gfx->ModeCount(1, HOST_GFX_FMT_X8R8G8B8), 2u);
  HostGfxMode m{};
  EXPECT_EQ(gfx->EnumMode(1, HOST_GFX_FMT_X8R8G8B8, 1, &m), HOST_GFX_OK);
  EXPECT_EQ(m.width, 1024u);
  // Modes are numbered from 0, so with two of them index 1 is the last and 2 is just past the end.
  // The same holds for adapter number 2 below.
  EXPECT_EQ(gfx->EnumMode(1, HOST_GFX_FMT_X8R8G8B8, 2, &m), HOST_GFX_ERR_INVALID_CALL);
  HostGfxAdapterId id{};
  EXPECT_EQ(gfx->AdapterIdentifier(2, 0, &id), HOST_GFX_ERR_INVALID_CALL);
  // A full-screen device needs a mode the adapter lists.
  HostGfxPresentParams p = HostGfxTestParams();
  // The size in the test parameters is fine for a window but is not a listed mode, so the same
  // parameters fail full screen until the back buffer is set to 800 x 600.
  p.windowed = 0;
  HostGfxDevice* dev = nullptr;
  EXPECT_EQ(gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 1, HOST_GFX_CREATE_HARDWARE_VP, &p, &dev),
            HOST_GFX_ERR_INVALID_CALL);
  EXPECT_EQ(dev, nullptr);
  p.backBufferWidth = 800, p.backBufferHeight = 600;
  ASSERT_EQ(gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 1, HOST_GFX_CREATE_HARDWARE_VP, &p, &dev), HOST_GFX_OK);
  // The 1 left is the device's own reference, so the adapter object stays until the device is
  // released on the next line.
  EXPECT_EQ(gfx->Release(), 1u) << "the device keeps the adapter object";
  EXPECT_EQ(dev->Release(), 0u);
  // The first entry is the first call made on gfx: opening it through the recorder is not itself
  // recorded.
  EXPECT_EQ(rec.Calls().front().op, HostGfxOp::AdapterCount);
}

}  // namespace
