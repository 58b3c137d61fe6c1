#pragma once
// The executor that draws: the device's calls on OpenGL 3.3 core. Without a
// display it draws offscreen (EGL, no window system) and presents into the
// Host/Win window's back buffer, so every frame can be read there (the frame
// is read out of the context when the back buffer is asked for).
#include "Host/Gfx/HostGfxRecordApi.h"

#include <memory>
#include <string>
#include <vector>

// A new executor with its own context, current on the calling thread (the
// one drawing thread); null when no context can be made.
std::unique_ptr<HostGfxExecutor> HostGfxGlCreate();

// What the last present sent to the window shown on the display (read from
// its surface after the swap, which Mesa's software swap keeps): rows of
// blue, green, red, top first. false when the executor draws offscreen.
bool HostGfxGlReadShown(HostGfxExecutor* executor, uint32_t width, uint32_t height, std::vector<uint8_t>* bgr);

// Frames an off-screen present read back into its window since the
// executor started. A present keeps its frame on the GL side and reads it
// into the window only when the window's back buffer is asked for
// (HostWinBackBuffer). false for an executor that is not this one.
bool HostGfxGlReadBacks(HostGfxExecutor* executor, uint64_t* readBacks);

// The plain upload a benchmark compares the device's uploads with: the bytes
// of one level (laid out as the texture's memory) sent straight to the
// texture's GL object. false for an executor or texture it cannot serve.
bool HostGfxGlUploadDirect(HostGfxExecutor* executor, HostGfxTexture* texture, uint32_t face, uint32_t level,
                           const void* bytes);

// Readies an executor no device uses any more for a new user, as if just
// made: the gamma ramp back to identity, the drawing state sent again. The
// context and the programs it linked stay (a program depends only on its
// key). false when a device, resource or shown window is still with it: the
// executor should then be dropped.
bool HostGfxGlStartAfresh(HostGfxExecutor* executor);

// Whether the executor's adapter says a present waits for the display's
// refresh (HostGfxCaps::presentWaitsForRefresh; it does not, by default). A
// test that steps the program's frames itself, each step a refresh, says it
// does before the adapter is read, so that the program does not pace them on
// the real clock. false for an executor that is not this one.
bool HostGfxGlSetPresentWaits(HostGfxExecutor* executor, bool waits);

// GL programs the executor has linked since it started: a program cache
// that works links once per combination of shaders and states.
uint64_t HostGfxGlProgramLinks(HostGfxExecutor* executor);

// Test seam: runs a vs_1_1 stream (as CreateVertexShader accepts it) through
// its GLSL translation on `count` vertices, capturing the outputs with
// transform feedback. Inputs are 16 registers of 4 floats per vertex, read by
// the usage each dcl names (position v, colour, ...); `constants` are 256
// registers of 4. Each vertex answers 4 x 12 floats: oPos, oD0, oD1 (both
// saturated), oT0-oT7, then the fog factor (clamped) in x. false when the
// stream cannot be translated or run.
bool HostGfxGlRunVertexShader(HostGfxExecutor* executor, const uint32_t* tokens, uint32_t tokenCount,
                              const float* inputs, uint32_t count, const float* constants, std::vector<float>* out);

// What a benchmark compares the executor's draws with: the least plain GL
// for the same triangles. Vertices are three floats and a B, G, R, A colour
// (16 bytes); one program transforms them by four rows and passes the
// colour; each triangle is drawn on its own with its rows as a uniform, into
// a target of the given size, and the run ends with glFinish. Null when the
// executor cannot serve it.
struct HostGfxGlPlainDraws;
HostGfxGlPlainDraws* HostGfxGlPlainDrawsCreate(HostGfxExecutor* executor, const void* vertices, uint32_t count,
                                               uint32_t width, uint32_t height);
void HostGfxGlPlainDrawsRun(HostGfxGlPlainDraws* draws, const float* rows, uint32_t triangles);
void HostGfxGlPlainDrawsDestroy(HostGfxGlPlainDraws* draws);
// What the frame benchmark compares the whole chain with: the least plain GL
// for a lit, fogged scene of textured parts. Mesh vertices are position,
// normal and one coordinate pair (8 floats); indices are 16-bit triangle
// lists. Each texture is 4 x 4 texels of one ARGB colour. Lights are
// (x, y, z, w): w 0 a direction the light travels, 1 a point; colours r, g,
// b. Matrices are column-major for column vectors. A run clears colour and
// depth, draws the parts in the caller's order (texture and mesh binds only
// when they change, the world matrix as a uniform per part), and ends with
// glFinish, as the off-screen present now keeps its frame on the GL side.
struct HostGfxGlPlainMesh {
  const float* vertices;
  uint32_t vertexCount;
  const uint16_t* indices;
  uint32_t indexCount;
};
struct HostGfxGlPlainPart {
  uint32_t mesh, texture0, texture1;
  float world[16];
};
struct HostGfxGlPlainSceneDesc {
  const HostGfxGlPlainMesh* meshes = nullptr;
  uint32_t meshCount = 0;
  // Each texture is one DXT1 block (two words) on every level of a 4 x 4
  // texture with three levels, the textures the renderer makes of one colour.
  const uint32_t* textureBlocks = nullptr;
  uint32_t textureCount = 0;
  float viewProjection[16] = {};
  float eye[3] = {};
  float lights[4][4] = {}, lightColors[4][3] = {};
  float ambient[3] = {};
  float fogColor[3] = {}, fogStart = 0, fogEnd = 1;
  uint32_t width = 0, height = 0;
};
struct HostGfxGlPlainScene;
HostGfxGlPlainScene* HostGfxGlPlainSceneCreate(HostGfxExecutor* executor, const HostGfxGlPlainSceneDesc& desc);
void HostGfxGlPlainSceneRun(HostGfxGlPlainScene* scene, const HostGfxGlPlainPart* parts, uint32_t count);
void HostGfxGlPlainSceneDestroy(HostGfxGlPlainScene* scene);
// What the frame benchmark compares a whole frame with: the triangles a set
// of draws made, as their vertex stage placed them, drawn again in one draw
// with one plain program (depth tested, one colour) into a target of the
// given size, ending with glFinish (the off-screen present reads nothing
// back either). While `out` is set, every triangle draw the executor makes also
// appends its triangles' clip positions (x, y, z, w per corner, three
// corners a triangle) to it; null stops it. false for an executor that is
// not this one.
bool HostGfxGlCaptureTriangles(HostGfxExecutor* executor, std::vector<float>* out);
struct HostGfxGlPlainTriangles;
HostGfxGlPlainTriangles* HostGfxGlPlainTrianglesCreate(HostGfxExecutor* executor, const std::vector<float>& clip,
                                                       uint32_t width, uint32_t height);
void HostGfxGlPlainTrianglesRun(HostGfxGlPlainTriangles* triangles);
void HostGfxGlPlainTrianglesDestroy(HostGfxGlPlainTriangles* triangles);
// Waits until the executor's GL work is done (the end of a timed frame).
void HostGfxGlFinish(HostGfxExecutor* executor);

// The GLSL the executor makes of a shader stream the device's checks passed
// (the stage pipeline's defaults for a pixel shader's states); empty when it
// cannot express it. Needs no context.
std::string HostGfxGlShaderSource(const uint32_t* tokens, uint32_t count, bool pixel);

// Clears, draws, copies and writes the executor has run, and presents that
// kept the window's picture because their frame repeated the last one shown
// (its calls were then not run). false for an executor that is not this one.
bool HostGfxGlRepeatCounts(HostGfxExecutor* executor, uint64_t* commandsRun, uint64_t* presentsKept);
