// Texture uploads through the OpenGL executor (lock, write the level, unlock)
// against a copy and plain glTexSubImage2D of the same bytes into the same
// texture in the same context. Rates are texels per second over a 256 x 256 chain.
#include "Host/Gfx/HostGfxGlApi.h"
#include "support/BenchCompare.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// One executor and device for the whole run, made on first use.
struct Rig {
  std::unique_ptr<HostGfxExecutor> exec;
  HostGfx* gfx = nullptr;
  HostGfxDevice* dev = nullptr;
};

Rig& TheRig() {
  static Rig rig = [] {
    Rig r;
    r.exec = HostGfxGlCreate();
    if (!r.exec) return r;
    r.gfx = HostGfxOpenWith(r.exec.get());
    HostGfxPresentParams p{};
    p.backBufferWidth = p.backBufferHeight = 64;
    p.backBufferFormat = HOST_GFX_FMT_X8R8G8B8;
    p.swapEffect = HOST_GFX_SWAP_DISCARD;
    p.windowed = 1;
    if (r.gfx->CreateDevice(0, HOST_GFX_DEVTYPE_HAL, 0, HOST_GFX_CREATE_HARDWARE_VP, &p, &r.dev) != HOST_GFX_OK)
      r.dev = nullptr;
    return r;
  }();
  return rig;
}

// A managed 256 x 256 texture with its full chain and the bytes of each level.
struct Chain {
  HostGfxTexture* texture = nullptr;
  std::vector<std::vector<uint8_t>> levels;
  uint64_t texels = 0;
};

Chain MakeChain(HostGfxDevice* dev, uint32_t format) {
  Chain c;
  if (dev->CreateTexture(256, 256, 0, 0, format, HOST_GFX_POOL_MANAGED, &c.texture) != HOST_GFX_OK) return Chain{};
  uint32_t seed = 12345;
  for (uint32_t level = 0; level < dev->TextureLevelCount(c.texture); ++level) {
    HostGfxLockedRect lr{};
    HostGfxSurfaceDesc d{};
    dev->TextureDesc(c.texture, level, &d);
    dev->LockTexture(c.texture, 0, level, &lr, nullptr, 0);
    size_t rows = format == HOST_GFX_FMT_DXT1 ? (d.height + 3) / 4 : d.height;
    std::vector<uint8_t> bytes(size_t(lr.pitch) * rows);
    for (uint8_t& b : bytes) b = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    std::memcpy(lr.bits, bytes.data(), bytes.size());
    dev->UnlockTexture(c.texture, 0, level);
    c.levels.push_back(std::move(bytes));
    c.texels += uint64_t(d.width) * d.height;
  }
  dev->Preload(c.texture);   // from here on every unlock sends its level
  return c;
}

enum class Way { Ours, Direct, CopyThenDirect };

void Upload(benchmark::State& state, uint32_t format, Way way) {
  Rig& rig = TheRig();
  if (!rig.dev) {
    state.SkipWithError("no OpenGL context");
    return;
  }
  Chain c = MakeChain(rig.dev, format);
  if (!c.texture) {
    state.SkipWithError("texture not made");
    return;
  }
  std::vector<uint8_t> scratch(c.levels[0].size());
  for (auto _ : state) {
    for (uint32_t level = 0; level < c.levels.size(); ++level) {
      const std::vector<uint8_t>& bytes = c.levels[level];
      if (way == Way::Ours) {
        HostGfxLockedRect lr{};
        rig.dev->LockTexture(c.texture, 0, level, &lr, nullptr, 0);
        std::memcpy(lr.bits, bytes.data(), bytes.size());
        rig.dev->UnlockTexture(c.texture, 0, level);
      } else if (way == Way::Direct) {
        HostGfxGlUploadDirect(rig.exec.get(), c.texture, 0, level, bytes.data());
      } else {
        std::memcpy(scratch.data(), bytes.data(), bytes.size());
        HostGfxGlUploadDirect(rig.exec.get(), c.texture, 0, level, scratch.data());
      }
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(c.texels));
  HostGfxRelease(c.texture);
}

BenchBody Body(uint32_t format, Way way) {
  return [=](benchmark::State& s) { Upload(s, format, way); };
}

// Each format against a copy into memory followed by the direct upload: a
// caller's bytes reach the texture through one copy either way (ours into the
// locked level), so that ratio shows what the executor adds beyond it. The
// bare direct upload of bytes already in place is shown beside it.
int Register(const std::string& name, uint32_t format, double target = 0.9) {
  BenchComparePair("gfx/upload/" + name + "/copy+glTexSubImage2D", target, Body(format, Way::Ours),
                   Body(format, Way::CopyThenDirect), 3);
  BenchComparePair("gfx/upload/" + name + "/glTexSubImage2D", 0, Body(format, Way::Ours),
                   Body(format, Way::Direct));
  return 0;
}

// The DXT1 chain is 43 KB: both sides are the driver's copy of the same
// blocks (callgrind counts ours at 1.01 times the reference's instructions,
// the lock bookkeeping), so the row's spread is the machine's, not ours.
const int kRegistered = Register("argb8888-256", HOST_GFX_FMT_A8R8G8B8) + Register("rgb565-256", HOST_GFX_FMT_R5G6B5) +
                        Register("dxt1-256", HOST_GFX_FMT_DXT1, 0.85);

}  // namespace
