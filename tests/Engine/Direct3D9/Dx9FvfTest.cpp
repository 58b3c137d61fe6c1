// Device vertex codes and declarations, on the recording executor.
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "support/graphics/Dx9RecordedDevice.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

struct ElementWant {
  uint8_t usage, index, type;
  uint16_t offset;
};

using Dx9FvfTest = Dx9RecordedDeviceTest;

// The device codes, their elements and strides for the formats the renderer draws.
TEST_F(Dx9FvfTest, TranslatesAndLaysOutTheRendererFormats) {
  constexpr uint8_t F2 = HOST_GFX_DECLTYPE_FLOAT2, F3 = HOST_GFX_DECLTYPE_FLOAT3, C = HOST_GFX_DECLTYPE_COLOR;
  constexpr uint8_t POS = HOST_GFX_DECLUSAGE_POSITION, BI = HOST_GFX_DECLUSAGE_BLENDINDICES,
                    NRM = HOST_GFX_DECLUSAGE_NORMAL, TAN = HOST_GFX_DECLUSAGE_TANGENT,
                    BIN = HOST_GFX_DECLUSAGE_BINORMAL, COL = HOST_GFX_DECLUSAGE_COLOR, TEX = HOST_GFX_DECLUSAGE_TEXCOORD;
  struct Case {
    uint32_t gr, device, stride;
    std::vector<ElementWant> elements;   // end marker left out
  };
  const Case cases[] = {
      {0x105, 0x112, 32, {{POS, 0, F3, 0}, {NRM, 0, F3, 12}, {TEX, 0, F2, 24}}},
      {0x343, 0x48206, 44,
       {{POS, 0, F3, 0}, {BI, 0, C, 12}, {NRM, 0, C, 16}, {TAN, 0, C, 20}, {BIN, 0, C, 24}, {TEX, 0, F2, 28},
        {TEX, 1, F2, 36}}},
      {0x135, 0x30112, 56, {{POS, 0, F3, 0}, {NRM, 0, F3, 12}, {TAN, 0, F3, 24}, {BIN, 0, F3, 36}, {TEX, 0, F2, 48}}},
      {0x109, 0x142, 24, {{POS, 0, F3, 0}, {COL, 0, C, 12}, {TEX, 0, F2, 16}}},
      // A gap in the texture sets still takes the sets below the highest.
      {0x401, 0x302, 36, {{POS, 0, F3, 0}, {TEX, 0, F2, 12}, {TEX, 1, F2, 20}, {TEX, 2, F2, 28}}},
      {0x1, 0x2, 12, {{POS, 0, F3, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "renderer format 0x" << c.gr);
    const uint32_t code = Dx9FvfFromGr(c.gr);
    EXPECT_EQ(code, c.device);
    EXPECT_EQ(Dx9FvfStride(c.gr), c.stride);
    HostGfxVertexElement got[DX9_DECL_ELEMENTS_MAX];
    const uint32_t n = Dx9FvfElements(code, got);
    ASSERT_EQ(n, c.elements.size() + 1);
    for (uint32_t i = 0; i < c.elements.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].stream, 0u);
      EXPECT_EQ(got[i].method, HOST_GFX_DECLMETHOD_DEFAULT);
      EXPECT_EQ(got[i].usage, c.elements[i].usage);
      EXPECT_EQ(got[i].usageIndex, c.elements[i].index);
      EXPECT_EQ(got[i].type, c.elements[i].type);
      EXPECT_EQ(got[i].offset, c.elements[i].offset);
    }
    EXPECT_EQ(got[n - 1].stream, HOST_GFX_DECL_END_STREAM);
    EXPECT_EQ(got[n - 1].type, HOST_GFX_DECLTYPE_UNUSED);
  }
}

// Every format the renderer can make (each conflicting group at most once):
// the declaration ends at the buffer stride and the device accepts it.
TEST_F(Dx9FvfTest, EveryFormatsDeclarationEndsAtItsStride) {
  std::set<uint32_t> declared;
  for (uint32_t low = 0; low < 0x80; ++low) {
    if (!(low & GR_FVF_POSITION)) continue;
    if ((low & GR_FVF_PACKED_FRAME) && (low & (GR_FVF_NORMAL | GR_FVF_TANGENT | GR_FVF_BINORMAL))) continue;
    for (uint32_t tex = 0; tex < 0x100; ++tex) {
      const uint32_t gr = low | tex << 8;
      SCOPED_TRACE(testing::Message() << std::hex << "renderer format 0x" << gr);
      const uint32_t code = Dx9FvfFromGr(gr);
      HostGfxVertexElement elements[DX9_DECL_ELEMENTS_MAX];
      const uint32_t n = Dx9FvfElements(code, elements);
      const HostGfxVertexElement& last = elements[n - 2];
      const uint32_t size = last.type == HOST_GFX_DECLTYPE_FLOAT3 ? 12 : last.type == HOST_GFX_DECLTYPE_FLOAT2 ? 8 : 4;
      ASSERT_EQ(last.offset + size, Dx9FvfStride(gr));
      if (code & DX9_FVF_EXTENSION) {
        Dx9FvfApply(&device, code);
        declared.insert(code);
      }
    }
  }
  // Formats that differ only in a gap of their texture sets share a code.
  EXPECT_EQ(Dx9FvfCachedCount(&device), declared.size());
  EXPECT_EQ(rec.CountCalls(HostGfxOp::CreateDecl), declared.size());
  for (const HostGfxCall& c : rec.Calls()) ASSERT_EQ(c.result, HOST_GFX_OK) << HostGfxOpName(c.op);
}

TEST_F(Dx9FvfTest, RefusesFormatsWithoutADeviceForm) {
  const uint32_t bad[] = {0x41 | GR_FVF_NORMAL, 0x41 | GR_FVF_TANGENT, 0x41 | GR_FVF_BINORMAL, 0x2, 0x81, 0x83 | 0x100};
  for (uint32_t gr : bad) {
    SCOPED_TRACE(testing::Message() << std::hex << "renderer format 0x" << gr);
    EXPECT_XQ_ASSERT(Dx9FvfFromGr(gr), "Dx9Fvf");
  }
  // A device code with the packed frame and a vector is refused as well.
  EXPECT_XQ_ASSERT(Dx9FvfApply(&device, 0x2 | HOST_GFX_FVF_NORMAL | DX9_FVF_PACKED_FRAME), "packed frame");
  EXPECT_EQ(rec.Calls().size(), 0u);
}

TEST_F(Dx9FvfTest, PlainCodesGoThroughFvfAndOthersThroughOneCachedDeclaration) {
  Dx9FvfApply(&device, 0x112);
  Dx9FvfApply(&device, 0x48206);
  Dx9FvfApply(&device, 0x30112);
  Dx9FvfApply(&device, 0x48206);
  const std::vector<HostGfxOp> want = {HostGfxOp::SetFvf,  HostGfxOp::CreateDecl, HostGfxOp::SetDecl,
                                       HostGfxOp::CreateDecl, HostGfxOp::SetDecl, HostGfxOp::SetDecl};
  EXPECT_EQ(Ops(), want);
  EXPECT_EQ(rec.Calls()[0].args[0], 0x112u);
  // The second draw with 0x48206 sets the same declaration the first one made.
  EXPECT_EQ(rec.Calls()[5].args[0], rec.Calls()[2].args[0]);
  EXPECT_NE(rec.Calls()[4].args[0], rec.Calls()[2].args[0]);
  EXPECT_EQ(Dx9FvfCachedCount(&device), 2u);
}

TEST_F(Dx9FvfTest, AFailedDeclarationChangesNothingAndIsRetried) {
  Dx9FvfApply(&device, 0x30112);
  rec.AddFault(HOST_GFX_ERR_OUT_OF_VIDEO_MEMORY, HostGfxWhenOp(HostGfxOp::CreateDecl));
  Dx9FvfApply(&device, 0x48206);
  EXPECT_EQ(Dx9FvfCachedCount(&device), 1u);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::SetDecl), 1u) << "the device keeps the declaration it had";
  Dx9FvfApply(&device, 0x48206);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::CreateDecl), 3u);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::SetDecl), 2u);
  EXPECT_EQ(Dx9FvfCachedCount(&device), 2u);
}

TEST_F(Dx9FvfTest, AFailedSetIsFatalWithItsResult) {
  rec.AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::SetFvf));
  EXPECT_XQ_ASSERT(Dx9FvfApply(&device, 0x112), "!FAILED(result)");
  rec.AddFault(HOST_GFX_ERR_INVALID_CALL, HostGfxWhenOp(HostGfxOp::SetDecl));
  EXPECT_XQ_ASSERT(Dx9FvfApply(&device, 0x30112), "!FAILED(result)");
}

// The release at a reset or the device's end lets every declaration go; the
// next draw builds a new one.
TEST_F(Dx9FvfTest, ReleasingTheCacheReleasesEveryDeclaration) {
  Dx9FvfApply(&device, 0x30112);
  Dx9FvfApply(&device, 0x48206);
  const uint64_t first = rec.Calls()[1].args[0];   // the SetDecl of 0x30112
  Dx9RunHook(DX9_HOOK_BUFFERS_RELEASE, &device, 0);
  EXPECT_EQ(Dx9FvfCachedCount(&device), 0u);
  EXPECT_EQ(device.declCache, nullptr);
  rec.ClearLog();
  Dx9FvfApply(&device, 0x30112);
  EXPECT_EQ(rec.CountCalls(HostGfxOp::CreateDecl), 1u);
  EXPECT_NE(rec.Calls().back().args[0], first);
}

}  // namespace
