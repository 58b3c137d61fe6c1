// A frame the same as the last one shown is not drawn again: its calls are
// held while they match, and its present keeps the window's picture.
#include "Host/Gfx/HostGfxGlInternal.h"

namespace {

// Presents in a row that may keep the picture: a window covered and shown
// again without a size change is drawn anew within this many frames.
constexpr uint32_t kHostGfxGlRepeatKeepMax = 30;

// Chains n bytes onto h and returns the new hash, so the order of calls matters. 45 bytes take one
// round of 32, one word of 8 and five single bytes. The length itself is not mixed in, so callers
// hash their counts beside the data. With n 0, data is not read and may be null, and h comes back
// unchanged.
uint64_t HostGfxGlRepeatHash(uint64_t h, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Four lanes at a time: a draw's state is kilobytes, hashed at every draw.
  if (n >= 32) {
    // Each lane starts from a different value, so four equal words still leave four different
    // lanes.
    uint64_t lane[4] = {h, h ^ 0x9e3779b97f4a7c15ull, h ^ 0xc2b2ae3d27d4eb4full, h ^ 0x165667b19e3779f9ull};
    for (; n >= 32; n -= 32, p += 32)
      for (int i = 0; i < 4; ++i) {
        uint64_t v;
        // Copied rather than read through a cast pointer, because the data need not be aligned to
        // 8 bytes.
        std::memcpy(&v, p + i * 8, 8);
        lane[i] = (lane[i] ^ v) * 0x100000001b3ull;
        // A multiplication carries changes only towards the high bits; the shift brings them back
        // down for the next round.
        lane[i] ^= lane[i] >> 29;
      }
    h = lane[0];
    for (int i = 1; i < 4; ++i) h = (h ^ lane[i]) * 0x9e3779b97f4a7c15ull;
  }
  for (; n >= 8; n -= 8, p += 8) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    h = (h ^ v) * 0x100000001b3ull;
    h ^= h >> 29;
  }
  for (; n; --n, ++p) h = (h ^ *p) * 0x100000001b3ull;
  return h;
}

// Hashes the bytes of the value as they lie in memory. A pointer counts by its address, not by
// what it points to, and 0.0f and -0.0f differ, which costs a redraw and not a wrong picture.
template <class T>
uint64_t HostGfxGlRepeatMix(uint64_t h, const T& value) {
  return HostGfxGlRepeatHash(h, &value, sizeof value);
}

// The id goes in beside the address because a new resource may get the address of a deleted one.
// The contents are not covered here: writes to them have signatures of their own, from
// ImageWritten and BufferWritten.
uint64_t HostGfxGlRepeatResource(uint64_t h, const HostGfxResource* r) {
  h = HostGfxGlRepeatMix(h, r);
  return HostGfxGlRepeatMix(h, r ? r->id : 0u);
}

// The state counts by its bytes and the bound objects by identity, in a fixed order, so moving a
// texture from one stage to another changes the hash. A null slot is hashed too.
uint64_t HostGfxGlRepeatBindings(uint64_t h, const HostGfxBindings& b) {
  h = HostGfxGlRepeatHash(h, b.state, sizeof *b.state);
  for (const HostGfxResource* r : {static_cast<const HostGfxResource*>(b.target), static_cast<const HostGfxResource*>(b.depth),
                                   static_cast<const HostGfxResource*>(b.stream), static_cast<const HostGfxResource*>(b.indices),
                                   static_cast<const HostGfxResource*>(b.decl), static_cast<const HostGfxResource*>(b.vertexShader),
                                   static_cast<const HostGfxResource*>(b.pixelShader)})
    h = HostGfxGlRepeatResource(h, r);
  for (uint32_t i = 0; i < HOST_GFX_STAGES; ++i) h = HostGfxGlRepeatResource(h, b.textures[i]);
  return h;
}

// The rows of an image's memory that a write of `r` changed, each as (offset, bytes).
template <class Fn>
void HostGfxGlRepeatRegion(const CHostGfxImage& image, const HostGfxRect& r, Fn&& fn) {
  if (!image.format || image.bits.empty() || image.pitch == 0 || r.left >= r.right || r.top >= r.bottom) return;
  const size_t rowsHeld = image.bits.size() / image.pitch;
  size_t top = size_t(r.top), bottom = size_t(r.bottom), left = size_t(r.left), right = size_t(r.right);
  // Compressed images are stored in rows of 4x4 blocks, so the rectangle grows to whole blocks:
  // left 5 and right 9 become blocks 1 up to 3, which at 8 bytes a block is offset 8 up to 24 in
  // the row.
  if (image.format->block) {
    top /= 4;
    bottom = (bottom + 3) / 4;
    left /= 4;
    right = (right + 3) / 4;
  }
  left *= image.format->bytes;
  right = std::min<size_t>(right * image.format->bytes, image.pitch);
  bottom = std::min(bottom, rowsHeld);
  // Rows come from top to bottom. ImageWritten saves bytes in this order and RunHeld puts them
  // back by it, so both must walk the same way.
  for (size_t y = top; y < bottom && left < right; ++y) fn(y * image.pitch + left, right - left);
}

// True when a clear without rectangles has a viewport that starts at 0, 0 and covers the target.
// Such a clear leaves nothing of the last frame behind.
bool HostGfxGlRepeatWholeClear(const HostGfxDrawState& s, const HostGfxSurface* target, uint32_t rectCount) {
  if (!target || rectCount != 0) return false;
  const CHostGfxImage& image = const_cast<HostGfxSurface*>(target)->Image();
  const HostGfxViewport& v = s.viewport;
  return v.x == 0 && v.y == 0 && v.width >= image.width && v.height >= image.height;
}

// A texture level's surface is tracked under its texture, so drawing into the surface and sampling
// the texture meet in the same TargetUse.
const HostGfxResource* HostGfxGlRepeatKey(const HostGfxSurface* s) {
  return s && s->parent ? static_cast<const HostGfxResource*>(s->parent) : s;
}

}  // namespace

// ---- What a frame did to its targets ---------------------------------------------------

CHostGfxGl::TargetUse& CHostGfxGl::UseOf(const HostGfxResource* key, bool stencil) {
  // Depth and stencil of one surface get separate entries, since a clear may replace one and leave
  // the other. The reference returned lasts until the next entry is added.
  for (TargetUse& u : m_uses)
    if (u.key == key && u.stencil == stencil) return u;
  m_uses.push_back({key, stencil, false, false, false});
  return m_uses.back();
}

// A read after a whole write sees this frame's pixels only and is harmless. A read before any
// write is just noted; TargetWritten decides if the target is drawn later in the frame.
void CHostGfxGl::TargetRead(const HostGfxResource* key) {
  if (!key || !m_repeatable) return;
  TargetUse& u = UseOf(key, false);
  if (u.whole) return;
  // Written earlier this frame but not wholly: what it read is partly the last frame's.
  if (u.written) DrawsAlways();
  u.readBefore = true;
}

// `reads` means the result depends on what the target held, as with blending or a depth test.
// Without a whole write earlier in the frame that is the last frame's picture: blending onto an
// uncleared target gives a new result each time, even when the calls are equal.
void CHostGfxGl::TargetWritten(const HostGfxResource* key, bool whole, bool reads, bool stencil) {
  if (!key || !m_repeatable) return;
  TargetUse& u = UseOf(key, stencil);
  // Read before this frame drew it: the read saw the last frame's result.
  if (u.readBefore && !u.whole) return DrawsAlways();
  if (reads && !u.whole) return DrawsAlways();
  u.written = true;
  u.whole |= whole;
}

bool CHostGfxGl::HasObjects(const HostGfxBindings& b) const {
  // A resource without its GL object is made from memory when first used,
  // which a held call must not see ahead of the writes held before it.
  for (const HostGfxResource* r : {static_cast<const HostGfxResource*>(b.target), static_cast<const HostGfxResource*>(b.depth),
                                   static_cast<const HostGfxResource*>(b.stream), static_cast<const HostGfxResource*>(b.indices)})
    if (r && !m_objects.count(r)) return false;
  for (uint32_t i = 0; i < HOST_GFX_STAGES; ++i)
    if (b.textures[i] && !m_objects.count(b.textures[i])) return false;
  return true;
}

// ---- Holding and running -----------------------------------------------------------------

bool CHostGfxGl::HoldCall(uint64_t signature) {
  // Taken before the push, so it is this call's own place in the frame. Calls are compared place
  // by place with the last drawn frame.
  const size_t at = m_signatures.size();
  // Signatures are collected even when nothing is held, as the next frame needs the full list to
  // compare with.
  if (m_repeatable) m_signatures.push_back(signature);
  if (!m_holding) return false;
  if (m_repeatable && m_capture == nullptr && at < m_lastSignatures.size() && m_lastSignatures[at] == signature)
    return true;
  // A change after a kept frame (a caret's blink) is hashed to its end, for
  // the next frame to be kept. A change after a change is a moving scene:
  // the rest of the frame goes unhashed, and the next frame is drawn and
  // hashed whole for the one after to be compared with.
  if (m_changing) {
    // m_changing is cleared only by a kept present. While every frame differs, a frame given up
    // here is followed by one that is not held but hashed whole, and so on in turn.
    DrawsAlways();
  } else {
    // The calls held so far go first, so the one that differs still runs in its place.
    RunHeld();
    m_changing = true;
  }
  return false;
}

CHostGfxGl::Held& CHostGfxGl::NextHeld(HeldKind kind) {
  // Records are reused from frame to frame, so a caller must set each field that its kind uses.
  // Growing the list may move the records.
  if (m_heldCount == m_held.size()) m_held.emplace_back();
  Held& h = m_held[m_heldCount++];
  h.kind = kind;
  return h;
}

void CHostGfxGl::RunHeld() {
  const size_t count = m_heldCount;
  // Once the held calls run, the rest of the frame must run directly, or later calls could be left
  // behind. Running an empty list is harmless, so callers need not check.
  m_holding = false;
  m_heldCount = 0;
  for (size_t i = 0; i < count; ++i) {
    Held& h = m_held[i];
    switch (h.kind) {
      // A held call's state and textures live in its own record, which the
      // list may have moved since it was held: point at them where they are.
      case HELD_CLEAR:
        h.b.state = &h.state;
        h.b.textures = h.textures;
        RunClear(h.b, uint32_t(h.rects.size()), h.rects.data(), h.flags, h.color, h.z, h.stencil);
        break;
      case HELD_DRAW:
        h.b.state = &h.state;
        h.b.textures = h.textures;
        // The caller's vertices may be gone by now, so the draw takes the copy in the record. A
        // null pointer stays null, as it marks a draw from buffers.
        if (h.args.user) h.args.user = h.bytes.data();
        RunDraw(h.b, h.args);
        break;
      case HELD_COPY: RunStretchCopy(h.source, h.sourceRect, h.dest, h.destRect, h.filter); break;
      case HELD_IMAGE: {
        // The bytes as written then, put back while they are sent.
        CHostGfxImage& image = h.owner->type == HOST_GFX_RTYPE_SURFACE
                                   ? static_cast<HostGfxSurface*>(h.owner)->Image()
                                   : static_cast<HostGfxTexture*>(h.owner)->Image(h.face, h.level);
        auto swap = [&] {
          size_t at = 0;
          HostGfxGlRepeatRegion(image, h.rect, [&](size_t offset, size_t n) {
            std::swap_ranges(h.bytes.begin() + ptrdiff_t(at), h.bytes.begin() + ptrdiff_t(at + n),
                             image.bits.begin() + ptrdiff_t(offset));
            at += n;
          });
        };
        // The memory may have been written again since this call was held, with draws between the
        // two writes. The first swap shows the renderer the older bytes, and the second restores
        // the newer ones.
        swap();
        RunImageWritten(h.owner, h.face, h.level, h.rect);
        swap();
        break;
      }
      case HELD_BUFFER: {
        auto* b = static_cast<HostGfxBuffer*>(h.owner);
        // RunBufferWritten gets only the buffer, so the range and flags of that lock are put back
        // for it as well. This must come before the bytes are swapped, because the swap finds its
        // place by lockOffset.
        std::swap(b->lockOffset, h.lockOffset);
        std::swap(b->lockBytes, h.lockBytes);
        std::swap(b->lockFlags, h.lockFlags);
        auto swap = [&] {
          std::swap_ranges(h.bytes.begin(), h.bytes.end(), b->bytes.begin() + ptrdiff_t(b->lockOffset));
        };
        swap();
        RunBufferWritten(b);
        swap();
        // Only after the second swap of bytes, which still needs the held lockOffset.
        std::swap(b->lockOffset, h.lockOffset);
        std::swap(b->lockBytes, h.lockBytes);
        std::swap(b->lockFlags, h.lockFlags);
        break;
      }
    }
  }
}

// Gives up on keeping this frame: what was held runs now, and later calls run at once. With
// m_repeatable false the target checks and the signature list stop until Present sets it again,
// and the following frame is not held either.
void CHostGfxGl::DrawsAlways() {
  RunHeld();
  m_repeatable = false;
  m_lastComparable = false;
  m_signatures.clear();
}

// ---- The renderer's entry points --------------------------------------------------------

HostGfxResult CHostGfxGl::Clear(const HostGfxBindings& b, uint32_t rectCount, const HostGfxRect* rects, uint32_t flags,
                                uint32_t color, float z, uint32_t stencil) {
  if (SkipsHidden(b.target)) return HOST_GFX_OK;
  const HostGfxDrawState& s = *b.state;
  const bool whole = HostGfxGlRepeatWholeClear(s, b.target, rectCount);
  // These checks come before HoldCall, as they may end the holding, and this call must then run
  // directly.
  if (flags & HOST_GFX_CLEAR_TARGET) TargetWritten(HostGfxGlRepeatKey(b.target), whole, false);
  if ((flags & HOST_GFX_CLEAR_ZBUFFER) && b.depth) TargetWritten(b.depth, whole, false);
  if ((flags & HOST_GFX_CLEAR_STENCIL) && b.depth) TargetWritten(b.depth, whole, false, true);
  // A clear reads only the viewport of the state.
  uint64_t h = HostGfxGlRepeatMix(0xcbf29ce484222325ull, uint32_t(HELD_CLEAR));
  h = HostGfxGlRepeatResource(HostGfxGlRepeatResource(h, b.target), b.depth);
  h = HostGfxGlRepeatMix(h, s.viewport);
  h = HostGfxGlRepeatHash(h, rects, sizeof *rects * rectCount);
  for (uint32_t v : {rectCount, flags, color, stencil}) h = HostGfxGlRepeatMix(h, v);
  h = HostGfxGlRepeatMix(h, z);
  // Running the held calls also ends the holding, so HoldCall below returns false and this clear
  // runs at once.
  if (!HasObjects(b)) RunHeld();
  if (!HoldCall(h)) {
    ++m_commandsRun;
    return RunClear(b, rectCount, rects, flags, color, z, stencil);
  }
  Held& held = NextHeld(HELD_CLEAR);
  held.state = s;
  held.b = b;
  // The bindings point at the caller's state and texture table, which may change before the call
  // runs, so both are copied into the record.
  std::copy_n(b.textures, HOST_GFX_STAGES, held.textures);
  held.rects.assign(rects, rects + rectCount);
  held.flags = flags;
  held.color = color;
  held.z = z;
  held.stencil = stencil;
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxGl::Draw(const HostGfxBindings& b, const HostGfxDrawArgs& args) {
  if (SkipsHidden(b.target)) return HOST_GFX_OK;
  const HostGfxDrawState& s = *b.state;
  // Textures are noted as read before the target as written, so a draw that samples its own target
  // counts as reading the older picture.
  for (uint32_t i = 0; i < HOST_GFX_STAGES; ++i)
    if (b.textures[i] && (b.textures[i]->usage & HOST_GFX_USAGE_RENDER_TARGET)) TargetRead(b.textures[i]);
  TargetWritten(HostGfxGlRepeatKey(b.target), false, s.renderStates[HOST_GFX_RS_ALPHABLENDENABLE] != 0);
  // A depth test depends on the stored depth, so a frame that draws with it can be kept only if a
  // whole clear of the depth surface came first. Stencil follows the same rule in its own entry.
  if (b.depth && s.renderStates[HOST_GFX_RS_ZENABLE]) TargetWritten(b.depth, false, true);
  if (b.depth && s.renderStates[HOST_GFX_RS_STENCILENABLE]) TargetWritten(b.depth, false, true, true);
  // For 6 vertices with a stride of 20 this is 120 bytes. It is 0 for a draw from buffers.
  const size_t userBytes = args.user ? size_t(HostGfxVerticesOf(args.type, args.primitives)) * args.userStride : 0;
  uint64_t h = HostGfxGlRepeatMix(0xcbf29ce484222325ull, uint32_t(HELD_DRAW));
  h = HostGfxGlRepeatBindings(h, b);
  for (uint32_t v : {args.type, args.primitives, args.startVertex, uint32_t(args.indexed), uint32_t(args.baseVertex),
                     args.minIndex, args.vertices, args.startIndex, args.userStride})
    h = HostGfxGlRepeatMix(h, v);
  // The vertices are hashed and not their address, so the same data passed from another place
  // still matches.
  h = HostGfxGlRepeatHash(h, args.user, userBytes);
  if (!HasObjects(b)) RunHeld();
  if (!HoldCall(h)) {
    ++m_commandsRun;
    return RunDraw(b, args);
  }
  Held& held = NextHeld(HELD_DRAW);
  held.state = s;
  held.b = b;
  std::copy_n(b.textures, HOST_GFX_STAGES, held.textures);
  held.args = args;
  const auto* user = static_cast<const uint8_t*>(args.user);
  held.bytes.assign(user, user + userBytes);
  return HOST_GFX_OK;
}

HostGfxResult CHostGfxGl::StretchCopy(HostGfxSurface* source, const HostGfxRect& sourceRect, HostGfxSurface* dest,
                                      const HostGfxRect& destRect, uint32_t filter) {
  TargetRead(HostGfxGlRepeatKey(source));
  const CHostGfxImage& d = dest->Image();
  const bool whole = destRect.left <= 0 && destRect.top <= 0 && uint32_t(destRect.right) >= d.width &&
                     uint32_t(destRect.bottom) >= d.height;
  TargetWritten(HostGfxGlRepeatKey(dest), whole, false);
  uint64_t h = HostGfxGlRepeatMix(0xcbf29ce484222325ull, uint32_t(HELD_COPY));
  h = HostGfxGlRepeatResource(HostGfxGlRepeatResource(h, source), dest);
  h = HostGfxGlRepeatMix(HostGfxGlRepeatMix(HostGfxGlRepeatMix(h, sourceRect), destRect), filter);
  if (!m_objects.count(source) || !m_objects.count(HostGfxGlRepeatKey(dest))) RunHeld();
  if (!HoldCall(h)) {
    ++m_commandsRun;
    return RunStretchCopy(source, sourceRect, dest, destRect, filter);
  }
  Held& held = NextHeld(HELD_COPY);
  held.source = source;
  held.dest = dest;
  held.sourceRect = sourceRect;
  held.destRect = destRect;
  held.filter = filter;
  return HOST_GFX_OK;
}

void CHostGfxGl::ImageWritten(HostGfxResource* owner, uint32_t face, uint32_t level, const HostGfxRect& rect) {
  CHostGfxImage& image = owner->type == HOST_GFX_RTYPE_SURFACE ? static_cast<HostGfxSurface*>(owner)->Image()
                                                               : static_cast<HostGfxTexture*>(owner)->Image(face, level);
  uint64_t h = HostGfxGlRepeatMix(0xcbf29ce484222325ull, uint32_t(HELD_IMAGE));
  h = HostGfxGlRepeatResource(h, owner);
  for (uint32_t v : {face, level}) h = HostGfxGlRepeatMix(h, v);
  h = HostGfxGlRepeatMix(h, rect);
  // The bytes are hashed as they are now, so writing the same pixels again matches the last frame.
  HostGfxGlRepeatRegion(image, rect, [&](size_t offset, size_t n) { h = HostGfxGlRepeatHash(h, &image.bits[offset], n); });
  if (!HoldCall(h)) {
    ++m_commandsRun;
    return RunImageWritten(owner, face, level, rect);
  }
  Held& held = NextHeld(HELD_IMAGE);
  held.owner = owner;
  held.face = face;
  held.level = level;
  held.rect = rect;
  // The record may hold bytes of an earlier use, and the rows below are appended.
  held.bytes.clear();
  HostGfxGlRepeatRegion(image, rect, [&](size_t offset, size_t n) {
    held.bytes.insert(held.bytes.end(), image.bits.begin() + ptrdiff_t(offset), image.bits.begin() + ptrdiff_t(offset + n));
  });
}

void CHostGfxGl::BufferWritten(HostGfxBuffer* buffer) {
  const uint8_t* at = buffer->bytes.data() + buffer->lockOffset;
  uint64_t h = HostGfxGlRepeatMix(0xcbf29ce484222325ull, uint32_t(HELD_BUFFER));
  h = HostGfxGlRepeatResource(h, buffer);
  for (uint32_t v : {buffer->lockOffset, buffer->lockBytes, buffer->lockFlags}) h = HostGfxGlRepeatMix(h, v);
  h = HostGfxGlRepeatHash(h, at, buffer->lockBytes);
  if (!HoldCall(h)) {
    ++m_commandsRun;
    return RunBufferWritten(buffer);
  }
  Held& held = NextHeld(HELD_BUFFER);
  held.owner = buffer;
  held.lockOffset = buffer->lockOffset;
  held.lockBytes = buffer->lockBytes;
  held.lockFlags = buffer->lockFlags;
  held.bytes.assign(at, at + buffer->lockBytes);
}

HostGfxResult CHostGfxGl::Present(CHostGfxDevice* device, HostGfxSurface* back) {
  auto known = m_windows.find(device);
  HWin win = known == m_windows.end() ? 0 : known->second;
  uint32_t width = 0, height = 0;
  int32_t x = 0, y = 0;
  const bool sized = back && HostWinGetRect(win, &x, &y, &width, &height) && width && height;
  const bool hidden = m_surface != EGL_NO_SURFACE && win == m_shown && HostWinAllHidden();
  // The counts must be equal as well: if the last frame had 10 calls and this one stopped after 8
  // that matched, everything is still held, yet the picture may differ.
  const bool repeat = m_holding && m_repeatable && m_lastComparable && sized && !hidden && !m_hidden &&
                      m_signatures.size() == m_lastSignatures.size() && device == m_lastDevice && back == m_lastBack &&
                      width == m_lastWidth && height == m_lastHeight && m_keptInARow < kHostGfxGlRepeatKeepMax;
  HostGfxResult r = HOST_GFX_OK;
  if (repeat) {
    // The held calls would draw what the window shows already.
    m_heldCount = 0;
    m_changing = false;
    // The count passes the test above at 0 to 29, so 30 presents are kept in a row and the next
    // one is drawn.
    ++m_keptInARow;
    ++m_repeatsKept;
  } else {
    RunHeld();
    r = RunPresent(device, back);
    m_keptInARow = 0;
    // Only a frame that reached the window is one a later frame may keep.
    m_lastComparable = m_repeatable && sized && !m_hidden && r == HOST_GFX_OK;
    // The swap hands the old list to m_signatures, which is cleared below and filled again by the
    // next frame. A kept frame leaves the last list as it is, since its own is equal.
    m_lastSignatures.swap(m_signatures);
    m_lastDevice = device;
    m_lastBack = back;
    m_lastWidth = width;
    m_lastHeight = height;
  }
  m_signatures.clear();
  m_uses.clear();
  m_repeatable = true;
  // Holding makes sense only when the last drawn frame can be compared with.
  m_holding = m_lastComparable;
  return r;
}

// Returns false and leaves both outputs untouched when the executor is null or of another kind.
bool HostGfxGlRepeatCounts(HostGfxExecutor* executor, uint64_t* commandsRun, uint64_t* presentsKept) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl) return false;
  *commandsRun = gl->CommandsRun();
  *presentsKept = gl->RepeatsKept();
  return true;
}
