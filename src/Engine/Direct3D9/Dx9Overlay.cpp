// The on-screen performance overlay: one performance graph at a time drawn
// over the finished frame, with its scale, legend and toggles. Text is drawn
// into textures once, so a frame of the overlay is only a few draw calls.
#include "Engine/Direct3D9/Dx9OverlayInternal.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Host/Font/HostFontApi.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Keeps one view per graph id and draws the current one as lines and textured quads in screen
// coordinates. The first sample command for a graph builds its view and text textures; later ones
// overwrite a ring of vertices. A draw lays the view out when the back buffer size changes or a
// toggle flips, and that first layout gives the series their length, so samples before it are
// dropped. The key and forget hooks change the selection in the Dx9Overlay that hangs on the
// device. A static initializer at the end registers the hooks and handlers.
constexpr uint32_t kWhite = 0xFFFFFFFFu, kGrid = 0xFF7F7F7Fu, kGrey = 0xFFC0C0C0u;
constexpr uint32_t kFvfColored = HOST_GFX_FVF_XYZRHW | HOST_GFX_FVF_DIFFUSE;
// The shift binds before the or, so this adds a count of one texture coordinate set, matching the
// u and v that end Dx9OverlayTexVertex.
constexpr uint32_t kFvfTextured = kFvfColored | 1u << HOST_GFX_FVF_TEXCOUNT_SHIFT;
// Graph ids are the renderer's, which are dense; one far beyond them is refused.
constexpr uint32_t kMaxGraphId = 1u << 16;

Dx9Overlay* OverlayOf(Dx9Device* device) { return static_cast<Dx9Overlay*>(device->overlay); }

// Rounds 16 rows a string up to a power of two: three strings need 48 rows and get 64, ten need
// 160 and get 256. An empty list gives 1, so Quad can divide by the result.
uint32_t TextHeight(uint32_t strings) {
  uint32_t height = 1;
  while (height < 16 * strings) height *= 2;
  return height;
}

// A text quad, 128 x 16 pixels at (x, y), showing `row` of its texture.
void Quad(std::vector<Dx9OverlayTexVertex>* out, const Dx9OverlayText& text, uint32_t row, float x, float y,
          uint32_t color) {
  // Coordinates are fractions of the rounded-up height, not of the string count: row 1 of a
  // texture 64 high spans 0.25 to 0.5.
  const float v0 = float(row * 16) / float(text.height), v1 = float((row + 1) * 16) / float(text.height);
  const Dx9OverlayTexVertex tl{x, y, 0, 1, color, 0, v0}, tr{x + 128, y, 0, 1, color, 1, v0};
  const Dx9OverlayTexVertex bl{x, y + 16, 0, 1, color, 0, v1}, br{x + 128, y + 16, 0, 1, color, 1, v1};
  // Two triangles that share the diagonal from top right to bottom left; DrawQuads counts on three
  // vertices a triangle.
  for (const auto& v : {tl, tr, bl, bl, tr, br}) out->push_back(v);
}

void Line(std::vector<Dx9OverlayVertex>* out, float x0, float y0, float x1, float y1, uint32_t color) {
  out->push_back({x0, y0, 0, 1, color});
  out->push_back({x1, y1, 0, 1, color});
}

void Outline(std::vector<Dx9OverlayVertex>* out, float l, float t, float r, float b, uint32_t color) {
  Line(out, l, t, r, t, color);
  Line(out, r, t, r, b, color);
  Line(out, r, b, l, b, color);
  Line(out, l, b, l, t, color);
}

// Moves to the nearest filled slot in the direction of step, wrapping at the ends. The search
// reaches the current slot last, so a lone view stays selected; with no view at all, current is
// left as it was, which Dx9OverlayForget relies on.
void SelectNext(Dx9Overlay* o, int step) {
  const auto n = uint32_t(o->views.size());
  if (!n) return;
  uint32_t at = o->current < n ? o->current : 0;
  for (uint32_t k = 1; k <= n; ++k) {
    // Going back adds n - 1 instead of subtracting 1, because at is unsigned and would wrap below
    // zero at slot 0.
    at = step > 0 ? (at + 1) % n : (at + n - 1) % n;
    if (o->views[at]) {
      o->current = at;
      return;
    }
  }
}

// The view holds its textures as raw pointers, so they must be released before it is deleted. A
// slot that outlives the view has to be nulled by the caller.
void FreeView(Dx9OverlayView* view) {
  for (Dx9OverlayText* t : {&view->header, &view->scale, &view->legend, &view->toggles})
    if (t->texture) HostGfxRelease(t->texture);
  delete view;
}

// Rebuilds the view's geometry for a back buffer size: the graph frame at the left, then the
// scale, legend and toggles to its right. The text textures must exist already, since Quad divides
// by their heights; only the scale's is made here.
void Layout(Dx9OverlayView* v, uint32_t width, uint32_t height, HostGfxDevice* dev) {
  const bool resized = width != v->lastWidth || height != v->lastHeight;
  const bool first = v->lastWidth == 0 && v->lastHeight == 0;
  v->lastWidth = width;
  v->lastHeight = height;
  const auto W = float(width);
  // The frame takes 60 percent of the height, centred: at 1280 x 720, e is 432, top 144, bottom
  // 576 and right 1092.
  const uint32_t e = height * 60 / 100;
  v->left = 4;
  v->right = W - 188;
  v->top = float((height - e) / 2);
  v->bottom = v->top + float(e);
  // Only a new size restarts the curves, flat on the bottom line. A relayout after a toggle key
  // keeps the samples, as their positions still hold.
  if (resized) {
    // One sample every two pixels: a width of 1280 gives 544 points, the last at x 1090, just
    // inside the right edge at 1092. The test keeps the unsigned subtraction from wrapping on a
    // narrow back buffer.
    const uint32_t count = width > 192 ? (width - 192) / 2 : 0;
    for (uint32_t s = 0; s < v->series.size(); ++s) {
      v->series[s].assign(count, {});
      for (uint32_t j = 0; j < count; ++j) v->series[s][j] = {4.0f + 2.0f * float(j), v->bottom, 0, 1, v->colors[s]};
    }
  }
  v->lines.clear();
  Outline(&v->lines, v->left, v->top, v->right, v->bottom, kWhite);
  for (uint32_t i = 1; i <= 9; ++i) {
    const float y = v->top + (v->bottom - v->top) * float(i) * 0.1f;
    Line(&v->lines, v->left + 1, y, v->right, y, kGrid);
  }

  if (first) Dx9OverlayMakeText(dev, Dx9OverlayScaleLabels(v->minimum, v->maximum), &v->scale);
  v->scaleQuads.clear();
  // Here a counts down from the top edge while the label rows count up from the minimum, hence 9 -
  // a: the top line shows row 9, the maximum. Subtracting 8 centres the 16 pixel text on its line.
  for (uint32_t a = 0; a < 10; ++a)
    Quad(&v->scaleQuads, v->scale, 9 - a, std::floor(v->right) + 1,
         std::floor(v->top + float(a) * 0.1f * (v->bottom - v->top)) - 8, kWhite);

  const float ll = W - 124, lr = W - 4, lt = v->top, lb = lt + 16.0f * float(v->series.size());
  Outline(&v->lines, ll, lt, lr, lb, kWhite);
  v->legendQuads.clear();
  for (uint32_t i = 0; i < v->series.size(); ++i)
    Quad(&v->legendQuads, v->legend, i, std::floor(ll) + 2, lt + 16.0f * float(i), v->colors[i]);

  v->toggleQuads.clear();
  v->toggleRect[0] = v->toggleRect[1] = v->toggleRect[2] = v->toggleRect[3] = 0;
  // The height is set even when the texture could not be created, so the boxes still appear then;
  // it is 0 only for a graph without toggles.
  if (v->toggles.height) {
    const float tl = W - 124, tr = W - 4, tt = lb + 20, tb = tt + 20.0f * float(v->toggleCount);
    v->toggleRect[0] = tl, v->toggleRect[1] = tt, v->toggleRect[2] = tr, v->toggleRect[3] = tb;
    Outline(&v->lines, tl, tt, tr, tb, kWhite);
    for (uint32_t i = 0; i < v->toggleCount; ++i) {
      const float bl = std::floor(tl) + 2, bt = std::floor(tt) + 2 + 20.0f * float(i), br = bl + 16, bb = bt + 16;
      Outline(&v->lines, bl, bt, br, bb, kWhite);
      // The mask has 32 bits, and shifting by 32 or more would be undefined, so a later toggle
      // shows as off.
      const bool on = i < 32 && (v->toggleMask >> i & 1);
      if (on) {
        const float mx = bl + 16.0f / 3.0f, my = bb - 2;
        Line(&v->lines, bl + 1, (bt + bb) / 2, mx, my, kWhite);
        Line(&v->lines, mx, my, br - 1, bt + 1, kWhite);
      }
      Quad(&v->toggleQuads, v->toggles, i, bl + 18, bt, on ? kWhite : kGrey);
    }
  }

  v->headerQuads.clear();
  Quad(&v->headerQuads, v->header, 0, std::floor(v->left) + 1, std::floor(v->top) - 16, kWhite);
  Quad(&v->headerQuads, v->header, 1, std::floor(ll) + 1, std::floor(lt) - 16, kWhite);
  if (v->toggleRect[3] > v->toggleRect[1])
    Quad(&v->headerQuads, v->header, 2, std::floor(v->toggleRect[0]) + 1, std::floor(v->toggleRect[1]) - 16, kWhite);
}

// Expects the textured vertex format to be set already. The early return also covers a graph
// without toggles, whose quad list is empty.
void DrawQuads(HostGfxDevice* dev, const Dx9OverlayText& text, const std::vector<Dx9OverlayTexVertex>& quads) {
  if (quads.empty()) return;
  dev->SetTexture(0, text.texture);
  dev->DrawUserPrimitive(HOST_GFX_PT_TRIANGLE_LIST, uint32_t(quads.size() / 3), quads.data(),
                         sizeof(Dx9OverlayTexVertex));
}

std::u16string Text(const wchar* s) { return s ? std::u16string(s) : std::u16string(); }

// ---- Hooks ----------------------------------------------------------------------------------
void DrawHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) {
  if (!OverlayOf(device) || !OverlayOf(device)->visible) return;
  Dx9SetSimpleState(device);
  Dx9DrawPerfOverlay(device);
  // The overlay sets its vertex formats straight on the Direct3D device, so the format remembered
  // for the device no longer matches and has to be dropped before the next draw.
  Dx9ForgetVertexFormat(device);
}

void KeyHook(Dx9Device* device, uint32_t key, const uint8_t*, uint32_t) {
  if (Dx9Overlay* o = OverlayOf(device)) Dx9OverlayKey(o, key);
}

void ForgetHook(Dx9Device* device, uint32_t id, const uint8_t*, uint32_t) {
  if (Dx9Overlay* o = OverlayOf(device)) Dx9OverlayForget(o, id);
}

void Dx9OverlayFreeHook(Dx9Device* device, uint32_t, const uint8_t*, uint32_t) {
  delete OverlayOf(device);
  // The other hooks test this pointer, so it must not keep the deleted overlay's address.
  device->overlay = nullptr;
}

}  // namespace

Dx9Overlay::~Dx9Overlay() {
  for (Dx9OverlayView* v : views)
    if (v) FreeView(v);
}

// Draws the strings into a 24-bit bitmap in memory, one every 16 rows, then copies that into the
// texture as white texels with the glyphs in alpha. The colour of a text is thus left to the
// vertices, and one legend texture can serve series of different colours.
void Dx9OverlayMakeText(HostGfxDevice* dev, const std::vector<std::u16string>& strings, Dx9OverlayText* out) {
  const uint32_t height = TextHeight(uint32_t(strings.size()));
  HostGfxTexture* texture = nullptr;
  out->height = height;
  if (HostGfxFailed(dev->CreateTexture(128, height, 1, 0, HOST_GFX_FMT_A8R8G8B8, HOST_GFX_POOL_MANAGED, &texture)))
    return;   // the quads draw without a texture
  std::vector<uint8_t> pixels(size_t(128) * 3 * height, 0);
  HostBitmap bitmap{pixels.data(), 128, height, 128 * 3};
  const HostRect clip{0, 0, 128, int32_t(height)};
  if (HostFont* font = HostFontCreate(16, false, false)) {
    for (uint32_t i = 0; i < strings.size(); ++i)
      HostFontDraw(font, &bitmap, &clip, 0, int32_t(16 * i), 0xFFFFFF, strings[i].data(), strings[i].size());
    HostFontDestroy(font);
  }
  HostGfxLockedRect locked{};
  if (!HostGfxFailed(dev->LockTexture(texture, 0, 0, &locked, nullptr, 0))) {
    for (uint32_t y = 0; y < height; ++y) {
      // Rows are stepped by the pitch the lock returns, which may be wider than 128 texels.
      auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + size_t(y) * uint32_t(locked.pitch));
      // The text is drawn in white, so one of a pixel's three bytes is enough to give its
      // coverage; 384 is the bitmap's row of 128 pixels at three bytes.
      for (uint32_t x = 0; x < 128; ++x) row[x] = uint32_t(pixels[size_t(y) * 384 + 3 * x + 2]) << 24 | 0xFFFFFF;
    }
    dev->UnlockTexture(texture, 0, 0);
  }
  out->texture = texture;
}

// A range of 0 to 100 gives "10" up to "100"; 0 to 25 leaves a remainder of 5 and gives "2.50" up
// to "25.00". The minimum itself gets no label.
std::vector<std::u16string> Dx9OverlayScaleLabels(float minimum, float maximum) {
  const float span = maximum - minimum;
  // Whole steps need no decimals.
  const char* format = std::fmod(span, 10.0f) >= 0.01f ? "%0.2f" : "%0.0f";
  std::vector<std::u16string> labels;
  for (uint32_t i = 1; i <= 10; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, format, double(minimum + span * float(i) * 0.1f));
    labels.emplace_back(text, text + std::strlen(text));
  }
  return labels;
}

void Dx9OverlaySample(Dx9Device* device, Dx9Overlay* o, uint32_t id, const float* samples) {
  if (id >= kMaxGraphId) {
    LogMsg(1, "Dx9Overlay: graph id %u out of range", id);
    return;
  }
  // Slots are indexed by graph id, so the new ones in between start out null and each user of
  // views has to test for that.
  if (o->views.size() <= id) o->views.resize(size_t(id) + 1, nullptr);
  Dx9OverlayView* v = o->views[id];
  if (!v) {
    const wchar* title = nullptr;
    uint32_t seriesCount = 0, toggleCount = 0, mask = 0;
    const wchar* const* names = nullptr;
    const wchar* const* labels = nullptr;
    const uint32_t* colors = nullptr;
    float range[2] = {};
    Dx9Callbacks().perfGraphGet(id, &title, &seriesCount, &names, &colors, range, &toggleCount, &labels, &mask);
    // No view is stored for a graph without series, so the renderer is asked again at its next
    // sample.
    if (seriesCount == 0) return;
    v = new Dx9OverlayView;
    v->id = id;
    v->minimum = range[0];
    v->maximum = range[1];
    v->colors.assign(colors, colors + seriesCount);
    v->series.resize(seriesCount);
    v->toggleMask = mask;
    v->toggleCount = std::min<uint32_t>(toggleCount, GR_PERF_MAX_TOGGLES);
    std::vector<std::u16string> text;
    for (uint32_t i = 0; i < seriesCount; ++i) text.push_back(Text(names[i]));
    Dx9OverlayMakeText(device->direct3d, text, &v->legend);
    if (v->toggleCount) {
      text.clear();
      for (uint32_t i = 0; i < v->toggleCount; ++i) text.push_back(Text(labels[i]));
      Dx9OverlayMakeText(device->direct3d, text, &v->toggles);
    }
    // The row order is fixed: Layout takes row 0 as the title, row 1 as the legend's heading and
    // row 2 as the toggles' heading.
    Dx9OverlayMakeText(device->direct3d, {Text(title), u"Legend", u"Toggles"}, &v->header);
    o->views[id] = v;
    if (auto mark = Dx9Callbacks().idMarkUsed) mark(device->index, GR_ID_PERF_GRAPH, id);
  }
  if (!samples || v->series.empty() || v->series[0].empty()) return;   // not laid out yet
  const auto length = uint32_t(v->series[0].size());
  // A resize to a narrower back buffer can leave the write position past the end of the shorter
  // series.
  if (v->write >= length) v->write = 0;
  const float span = v->maximum - v->minimum;
  for (uint32_t s = 0; s < v->series.size(); ++s) {
    // Scales the sample to 0 at the minimum and 1 at the maximum: 25 in a range of 0 to 50 gives
    // 0.5, halfway up the frame. An empty range would divide by zero, so it counts as the bottom.
    float e = span != 0.0f ? (samples[s] - v->minimum) / span : 0.0f;
    e = e >= 0.0f ? (e <= 1.0f ? e : 1.0f) : 0.0f;   // NaN counts as the bottom
    v->series[s][v->write].y = v->top + (v->bottom - v->top) * (1.0f - e);
  }
  if (++v->write >= length) v->write = 0;
}

// Tab steps through the graphs, backwards with Shift. With Alt, a digit or lower-case letter flips
// a toggle of the current graph: 0 to 9 are bits 0 to 9, a is bit 10 and v bit 31; the modulo
// keeps the shift below 32.
void Dx9OverlayKey(Dx9Overlay* o, uint32_t key) {
  const uint32_t ch = key & 0xFFFF;
  if (!(key & 1u << 17)) {
    if (ch == '\t') SelectNext(o, key & 1u << 16 ? -1 : 1);
    return;
  }
  uint32_t bit;
  if (ch >= '0' && ch <= '9') bit = ch - '0';
  else if (ch >= 'a' && ch <= 'z') bit = (ch - 'a' + 10) % 32;
  else return;
  if (o->current >= o->views.size() || !o->views[o->current]) return;
  Dx9OverlayView* v = o->views[o->current];
  v->toggleMask ^= 1u << bit;
  // The boxes and check marks are built in Layout, so the next draw has to run it although the
  // size is unchanged.
  v->relayout = 1;
  if (auto set = Dx9Callbacks().perfGraphSet) set(v->id, v->toggleMask);
}

void Dx9OverlayForget(Dx9Overlay* o, uint32_t id) {
  if (id >= o->views.size() || !o->views[id]) return;
  FreeView(o->views[id]);
  o->views[id] = nullptr;
  if (o->current == id) SelectNext(o, 1);
  // Still the same id means SelectNext found no other view, so the selection goes back to none.
  if (o->current == id) o->current = 0;
}

void Dx9DrawPerfOverlay(Dx9Device* device) {
  Dx9Overlay* o = OverlayOf(device);
  if (!o || !o->visible || !device->direct3d) return;
  // With nothing selected yet, the first graph that has a view is picked, so the overlay shows
  // something without a key press.
  if (o->current == 0) SelectNext(o, 1);
  if (o->current >= o->views.size() || !o->views[o->current]) return;
  Dx9OverlayView* v = o->views[o->current];
  HostGfxDevice* dev = device->direct3d;
  HostGfxSurface* back = nullptr;
  HostGfxSurfaceDesc desc{};
  if (HostGfxFailed(dev->BackBuffer(0, &back))) return;
  const HostGfxResult r = dev->SurfaceDesc(back, &desc);
  // The reference is given back before the result is looked at, so the failing path does not keep
  // the back buffer alive.
  HostGfxRelease(back);
  if (HostGfxFailed(r)) return;
  if (desc.width != v->lastWidth || desc.height != v->lastHeight || v->relayout) {
    Layout(v, desc.width, desc.height, dev);
    v->relayout = 0;
  }
  if (HostGfxFailed(dev->BeginScene())) return;
  // The frame's last pass may have drawn depth or alpha only.
  if (device->draw.colorWrite != 15) {
    dev->SetRenderState(HOST_GFX_RS_COLORWRITEENABLE, 15);
    device->draw.colorWrite = 15;
  }
  dev->SetFvf(kFvfColored);
  dev->DrawUserPrimitive(HOST_GFX_PT_LINE_LIST, uint32_t(v->lines.size() / 2), v->lines.data(),
                         sizeof(Dx9OverlayVertex));
  for (const auto& s : v->series)
    if (s.size() > 1)
      dev->DrawUserPrimitive(HOST_GFX_PT_LINE_STRIP, uint32_t(s.size() - 1), s.data(), sizeof(Dx9OverlayVertex));
  dev->SetFvf(kFvfTextured);
  DrawQuads(dev, v->scale, v->scaleQuads);
  DrawQuads(dev, v->header, v->headerQuads);
  DrawQuads(dev, v->legend, v->legendQuads);
  DrawQuads(dev, v->toggles, v->toggleQuads);
  // Unbinds the last text texture, so that the device does not hold on to it after its view is
  // freed.
  dev->SetTexture(0, nullptr);
  dev->EndScene();
}

uint32_t Dx9CmdShowPerfOverlay(Dx9Device* device, const uint8_t* record, uint32_t) {
  if (!device->direct3d) {
    LogMsg(1, "Dx9Overlay: overlay switched without a Direct3D device");
    return GR_DDI_NO_DEVICE;
  }
  if (device->lost) return GR_DDI_LOST;
  const bool on = GrRd32(record, GrRec::PERF_OVERLAY_ON) != 0;
  // Made at the first switch-on only. Switching off just hides it, so views, selection and toggles
  // are there when it returns.
  if (on && !device->overlay) device->overlay = new Dx9Overlay;
  if (Dx9Overlay* o = OverlayOf(device)) o->visible = on;
  return GR_DDI_OK;
}

// Samples are taken while the overlay is hidden too, but dropped as long as it was never switched
// on.
uint32_t Dx9CmdPerfHud(Dx9Device* device, const uint8_t* record, uint32_t) {
  if (Dx9Overlay* o = OverlayOf(device)) {
    const auto* samples = reinterpret_cast<const float*>(uintptr_t(GrRdAddr(record, GrRec::GRAPH_SAMPLES)));
    Dx9OverlaySample(device, o, GrRd32(record, GrRec::GRAPH_ID), samples);
  }
  return GR_DDI_OK;
}

// The comma expressions run during static initialization, which enters the handlers and hooks
// without a call from elsewhere; the value itself is just a carrier.
static const bool s_dx9OverlayFilled = (Dx9SetHandler(GR_CMD_SHOW_PERF_OVERLAY, Dx9CmdShowPerfOverlay),
                              Dx9SetHandler(GR_CMD_PERF_GRAPH, Dx9CmdPerfHud), Dx9SetHook(DX9_HOOK_DRAW_OVERLAY, DrawHook),
                              Dx9SetHook(DX9_HOOK_OVERLAY_KEY, KeyHook), Dx9SetHook(DX9_HOOK_FORGET_GRAPH, ForgetHook),
                              Dx9SetHook(DX9_HOOK_OVERLAY_FREE, Dx9OverlayFreeHook), true);
