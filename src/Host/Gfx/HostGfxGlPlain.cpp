// The plain GL reference of the draw benchmark, beside the executor so it
// shares its context (see HostGfxGlApi.h).
#include "Host/Gfx/HostGfxGlInternal.h"

namespace {

// Each output component is the dot product of the position and one row, so uRows holds the matrix
// row by row and needs no transpose. The attribute supplies three floats and GL fills w with 1,
// which makes a row's fourth element a translation.
const char* const kVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColor;
uniform vec4 uRows[4];
out vec4 vColor;
void main() {
  gl_Position = vec4(dot(aPosition, uRows[0]), dot(aPosition, uRows[1]), dot(aPosition, uRows[2]),
                     dot(aPosition, uRows[3]));
  vColor = aColor;
}
)";

const char* const kFragment = R"(#version 330 core
in vec4 vColor;
out vec4 oColor;
void main() { oColor = vColor; }
)";

// An RGBA8 colour target of the given size on a framebuffer of its own (left bound).
void PlainTarget(GLuint* color, GLuint* fbo, GLsizei width, GLsizei height) {
  // The framebuffer must stay bound on return: the scene and triangle creators attach their depth
  // buffer to it straight afterwards. Only level 0 is allocated, enough for a texture that is
  // rendered to and not sampled here.
  glGenTextures(1, color);
  glBindTexture(GL_TEXTURE_2D, *color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, *fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *color, 0);
}

}  // namespace

// Owns its GL objects but only borrows gl, which must outlive it because Run and Destroy both go
// through it.
struct HostGfxGlPlainDraws {
  CHostGfxGl* gl = nullptr;
  GLuint program = 0, vao = 0, buffer = 0, fbo = 0, color = 0;
  GLint rows = -1;
  GLsizei width = 0, height = 0;
};

// Returns null, before any GL object exists, for an executor that is not a CHostGfxGl, for missing
// vertices or for a zero count or size. The caller owns the result and frees it with
// HostGfxGlPlainDrawsDestroy. The vertices are copied into the buffer, so the caller's array need
// not outlive the call.
HostGfxGlPlainDraws* HostGfxGlPlainDrawsCreate(HostGfxExecutor* executor, const void* vertices, uint32_t count,
                                               uint32_t width, uint32_t height) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl || !vertices || !count || !width || !height) return nullptr;
  gl->MakeCurrent();
  auto* d = new HostGfxGlPlainDraws;
  d->gl = gl;
  d->width = GLsizei(width);
  d->height = GLsizei(height);
  d->program = HostGfxGlCompile(kVertex, kFragment);
  d->rows = glGetUniformLocation(d->program, "uRows");
  glGenVertexArrays(1, &d->vao);
  glBindVertexArray(d->vao);
  glGenBuffers(1, &d->buffer);
  glBindBuffer(GL_ARRAY_BUFFER, d->buffer);
  // A vertex takes 16 bytes: three position floats, then a packed colour at byte 12.
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(count) * 16), vertices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
  glEnableVertexAttribArray(1);
  // GL_BGRA as the size reads the bytes as blue, green, red, alpha, the memory order of a
  // little-endian 0xAARRGGBB word: 0xFFFF0000 arrives as (1, 0, 0, 1). GL requires the normalized
  // flag with this size.
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<const void*>(12));
  PlainTarget(&d->color, &d->fbo, d->width, d->height);
  gl->Disturbed();
  return d;
}

// Draws `triangles` separate triangles, each with a matrix of its own. `rows` must hold 16 floats
// per triangle, and the buffer given to Create at least 3 vertices per triangle.
void HostGfxGlPlainDrawsRun(HostGfxGlPlainDraws* d, const float* rows, uint32_t triangles) {
  d->gl->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
  glViewport(0, 0, d->width, d->height);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  glUseProgram(d->program);
  glBindVertexArray(d->vao);
  for (uint32_t i = 0; i < triangles; ++i) {
    // One uniform upload and one draw call per triangle: triangle 2 reads its rows from float 32
    // and its vertices from index 6.
    glUniform4fv(d->rows, 4, rows + size_t(i) * 16);
    glDrawArrays(GL_TRIANGLES, GLint(i * 3), 3);
  }
  // Waits until the GPU is done, so a time taken around this function includes the rendering and
  // not just the submission.
  glFinish();
  d->gl->Disturbed();
}

void HostGfxGlPlainDrawsDestroy(HostGfxGlPlainDraws* d) {
  if (!d) return;
  d->gl->MakeCurrent();
  glDeleteProgram(d->program);
  glDeleteVertexArrays(1, &d->vao);
  glDeleteBuffers(1, &d->buffer);
  glDeleteFramebuffers(1, &d->fbo);
  glDeleteTextures(1, &d->color);
  d->gl->Disturbed();
  delete d;
}

// Changes no bindings or other GL state, so unlike the functions around it this one does not call
// Disturbed(). For an executor of another kind it does nothing.
void HostGfxGlFinish(HostGfxExecutor* executor) {
  if (auto* gl = dynamic_cast<CHostGfxGl*>(executor)) {
    gl->MakeCurrent();
    glFinish();
  }
}

// ---- The frame benchmark's plain scene ------------------------------------------

namespace {

// A light with w equal to 0 is directional: its xyz is the direction the light travels, negated to
// point towards it and expected to be of unit length. Otherwise xyz is a position. Normals go
// through the upper 3 x 3 of uWorld, which keeps them perpendicular under rotation and uniform
// scale. vFog is 1 for no fog and 0 for full fog.
const char* const kSceneVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uViewProjection;
uniform mat4 uWorld;
uniform vec3 uEye;
uniform vec4 uLights[4];
uniform vec3 uLightColors[4];
uniform vec3 uAmbient;
uniform vec2 uFog;   // start, 1 / (end - start)
out vec4 vColor;
out vec2 vUv;
out float vFog;
void main() {
  vec4 world = uWorld * vec4(aPosition, 1.0);
  vec3 normal = normalize(mat3(uWorld) * aNormal);
  vec3 light = uAmbient;
  for (int i = 0; i < 4; ++i) {
    vec3 toLight = uLights[i].w == 0.0 ? -uLights[i].xyz : normalize(uLights[i].xyz - world.xyz);
    light += uLightColors[i] * max(dot(normal, toLight), 0.0);
  }
  vColor = vec4(clamp(light, 0.0, 1.0), 1.0);
  vUv = aUv;
  vFog = clamp(1.0 - (distance(world.xyz, uEye) - uFog.x) * uFog.y, 0.0, 1.0);
  gl_Position = uViewProjection * world;
}
)";

const char* const kSceneFragment = R"(#version 330 core
in vec4 vColor;
in vec2 vUv;
in float vFog;
uniform sampler2D uTexture0;
uniform sampler2D uTexture1;
uniform vec3 uFogColor;
out vec4 oColor;
void main() {
  vec4 c = texture(uTexture0, vUv) * vColor * texture(uTexture1, vUv);
  oColor = vec4(mix(uFogColor, c.rgb, vFog), c.a);
}
)";

}  // namespace

// Owns its GL objects. vaos and indexCounts are indexed by mesh number, while buffers holds two
// names per mesh, vertices then indices, and serves only for deletion.
struct HostGfxGlPlainScene {
  CHostGfxGl* gl = nullptr;
  GLuint program = 0, fbo = 0, color = 0, depth = 0;
  std::vector<GLuint> vaos, buffers, textures;
  std::vector<GLsizei> indexCounts;
  GLint world = -1;
  GLsizei width = 0, height = 0;
};

// Everything constant over a run is set up here: lights, camera, fog, meshes and textures. That
// leaves only the world matrix and the bindings to change per part. The mesh, index and texture
// data are copied into GL objects.
HostGfxGlPlainScene* HostGfxGlPlainSceneCreate(HostGfxExecutor* executor, const HostGfxGlPlainSceneDesc& desc) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl || !desc.meshCount || !desc.textureCount || !desc.width || !desc.height) return nullptr;
  gl->MakeCurrent();
  auto* s = new HostGfxGlPlainScene;
  s->gl = gl;
  s->width = GLsizei(desc.width);
  s->height = GLsizei(desc.height);
  s->program = HostGfxGlCompile(kSceneVertex, kSceneFragment);
  // The struct's names are still zero here, and GL ignores zero names in its delete calls, so the
  // ordinary destroy function can clean up.
  if (!s->program) {
    gl->Disturbed();
    HostGfxGlPlainSceneDestroy(s);
    return nullptr;
  }
  // glUniform calls act on the program in use, so this has to come before the uploads below. The
  // values stay with the program, and Run need not repeat them.
  glUseProgram(s->program);
  s->world = glGetUniformLocation(s->program, "uWorld");
  glUniformMatrix4fv(glGetUniformLocation(s->program, "uViewProjection"), 1, GL_FALSE, desc.viewProjection);
  glUniform3fv(glGetUniformLocation(s->program, "uEye"), 1, desc.eye);
  glUniform4fv(glGetUniformLocation(s->program, "uLights"), 4, &desc.lights[0][0]);
  glUniform3fv(glGetUniformLocation(s->program, "uLightColors"), 4, &desc.lightColors[0][0]);
  glUniform3fv(glGetUniformLocation(s->program, "uAmbient"), 1, desc.ambient);
  glUniform3fv(glGetUniformLocation(s->program, "uFogColor"), 1, desc.fogColor);
  // An end that does not lie beyond the start gives a span of 1, which avoids dividing by zero.
  // With start 10 and end 50 the factor is 1 / 40, so a point at distance 30 gets 1 - 20 / 40 =
  // 0.5.
  const float span = desc.fogEnd > desc.fogStart ? desc.fogEnd - desc.fogStart : 1.0f;
  glUniform2f(glGetUniformLocation(s->program, "uFog"), desc.fogStart, 1.0f / span);
  glUniform1i(glGetUniformLocation(s->program, "uTexture0"), 0);
  glUniform1i(glGetUniformLocation(s->program, "uTexture1"), 1);
  for (uint32_t m = 0; m < desc.meshCount; ++m) {
    const HostGfxGlPlainMesh& mesh = desc.meshes[m];
    GLuint vao = 0, b[2] = {};
    glGenVertexArrays(1, &vao);
    // The vertex array has to be bound before the index buffer, since it records that binding as
    // well as the attribute layout; Run then binds just the vertex array.
    glBindVertexArray(vao);
    glGenBuffers(2, b);
    glBindBuffer(GL_ARRAY_BUFFER, b[0]);
    // A vertex is 32 bytes: position at 0, normal at 12, texture coordinates at 24. Indices are
    // 16-bit, matching GL_UNSIGNED_SHORT in Run.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(mesh.vertexCount) * 32), mesh.vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(size_t(mesh.indexCount) * 2), mesh.indices, GL_STATIC_DRAW);
    for (GLuint a = 0; a < 3; ++a) glEnableVertexAttribArray(a);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(12));
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(24));
    s->vaos.push_back(vao);
    s->buffers.insert(s->buffers.end(), b, b + 2);
    s->indexCounts.push_back(GLsizei(mesh.indexCount));
  }
  // Unbound so that later index buffer bindings do not alter the last mesh's vertex array.
  glBindVertexArray(0);
  for (uint32_t t = 0; t < desc.textureCount; ++t) {
    // Two 32-bit words make one 8-byte DXT1 block of 4 x 4 texels. The levels are 4, 2 and 1
    // texels wide, and each still takes one whole block, so the same block serves for all three.
    const uint32_t* block = desc.textureBlocks + 2 * t;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    // Without this limit GL would expect levels up to its default maximum; it names level 2, the 1
    // x 1 one, as the last.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 2);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    for (GLint level = 0; level < 3; ++level)
      glCompressedTexImage2D(GL_TEXTURE_2D, level, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 4 >> level, 4 >> level, 0, 8, block);
    s->textures.push_back(tex);
  }
  glGenRenderbuffers(1, &s->depth);
  glBindRenderbuffer(GL_RENDERBUFFER, s->depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, s->width, s->height);
  PlainTarget(&s->color, &s->fbo, s->width, s->height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s->depth);
  gl->Disturbed();
  return s;
}

// Draws the parts in the order given. Their mesh and texture numbers index the vectors directly
// and must be below the counts given to Create.
void HostGfxGlPlainSceneRun(HostGfxGlPlainScene* s, const HostGfxGlPlainPart* parts, uint32_t count) {
  s->gl->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, s->fbo);
  glViewport(0, 0, s->width, s->height);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // glClear obeys the depth mask, so writing has to be on before the clear below.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glClearColor(0.25f, 0.3f, 0.35f, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(s->program);
  // No part may use ~0, so the first part binds everything. After that a binding is made only
  // where it differs from the previous part's, so parts sorted by mesh and texture cost fewer
  // calls.
  uint32_t mesh = ~0u, t0 = ~0u, t1 = ~0u;
  for (uint32_t i = 0; i < count; ++i) {
    const HostGfxGlPlainPart& p = parts[i];
    if (p.mesh != mesh) glBindVertexArray(s->vaos[mesh = p.mesh]);
    if (p.texture0 != t0) {
      glActiveTexture(GL_TEXTURE0);
      glBindTexture(GL_TEXTURE_2D, s->textures[t0 = p.texture0]);
    }
    if (p.texture1 != t1) {
      glActiveTexture(GL_TEXTURE1);
      glBindTexture(GL_TEXTURE_2D, s->textures[t1 = p.texture1]);
    }
    glUniformMatrix4fv(s->world, 1, GL_FALSE, p.world);
    glDrawElements(GL_TRIANGLES, s->indexCounts[mesh], GL_UNSIGNED_SHORT, nullptr);
  }
  // Leaves unit 0 active, so that later texture binds do not land on unit 1.
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(0);
  glFinish();
  s->gl->Disturbed();
}

// Accepts null and a scene whose creation stopped early, where the vectors are empty and the names
// zero.
void HostGfxGlPlainSceneDestroy(HostGfxGlPlainScene* s) {
  if (!s) return;
  s->gl->MakeCurrent();
  glDeleteProgram(s->program);
  if (!s->vaos.empty()) glDeleteVertexArrays(GLsizei(s->vaos.size()), s->vaos.data());
  if (!s->buffers.empty()) glDeleteBuffers(GLsizei(s->buffers.size()), s->buffers.data());
  if (!s->textures.empty()) glDeleteTextures(GLsizei(s->textures.size()), s->textures.data());
  glDeleteFramebuffers(1, &s->fbo);
  glDeleteTextures(1, &s->color);
  glDeleteRenderbuffers(1, &s->depth);
  s->gl->Disturbed();
  delete s;
}

// ---- The game frame benchmark's floor -----------------------------------------------

namespace {

const char* const kHostGfxGlClipVertex = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
void main() { gl_Position = aPosition; }
)";

const char* const kHostGfxGlClipFragment = R"(#version 330 core
out vec4 oColor;
void main() { oColor = vec4(0.5, 0.6, 0.4, 1.0); }
)";

}  // namespace

// One vertex buffer drawn by a single call, with a colour and depth target of its own; gl is
// borrowed.
struct HostGfxGlPlainTriangles {
  CHostGfxGl* gl = nullptr;
  GLuint program = 0, vao = 0, buffer = 0, fbo = 0, color = 0, depth = 0;
  GLsizei width = 0, height = 0, vertices = 0;
};

// `clip` holds clip-space positions, four floats per vertex and so 12 per triangle. Fewer than 12
// floats gives null.
HostGfxGlPlainTriangles* HostGfxGlPlainTrianglesCreate(HostGfxExecutor* executor, const std::vector<float>& clip,
                                                       uint32_t width, uint32_t height) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl || clip.size() < 12 || !width || !height) return nullptr;
  gl->MakeCurrent();
  auto* t = new HostGfxGlPlainTriangles;
  t->gl = gl;
  t->width = GLsizei(width);
  t->height = GLsizei(height);
  // Dividing first drops an incomplete last triangle: 30 floats give 30 / 12 * 3 = 6 vertices, and
  // the 6 floats left over are not uploaded.
  t->vertices = GLsizei(clip.size() / 12 * 3);
  t->program = HostGfxGlCompile(kHostGfxGlClipVertex, kHostGfxGlClipFragment);
  glGenVertexArrays(1, &t->vao);
  glBindVertexArray(t->vao);
  glGenBuffers(1, &t->buffer);
  glBindBuffer(GL_ARRAY_BUFFER, t->buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(t->vertices) * 16), clip.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 16, nullptr);
  glBindVertexArray(0);
  glGenRenderbuffers(1, &t->depth);
  glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, t->width, t->height);
  PlainTarget(&t->color, &t->fbo, t->width, t->height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depth);
  gl->Disturbed();
  return t;
}

// Sets the state it depends on afresh, because the context is shared and the executor's draws may
// have left other values. The masks come before the clear, which obeys them.
void HostGfxGlPlainTrianglesRun(HostGfxGlPlainTriangles* t) {
  t->gl->MakeCurrent();
  glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
  glViewport(0, 0, t->width, t->height);
  glDepthRange(0.0, 1.0);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(0.25f, 0.3f, 0.35f, 1);
  glClearDepth(1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glUseProgram(t->program);
  glBindVertexArray(t->vao);
  glDrawArrays(GL_TRIANGLES, 0, t->vertices);
  glBindVertexArray(0);
  glFinish();
  t->gl->Disturbed();
}

void HostGfxGlPlainTrianglesDestroy(HostGfxGlPlainTriangles* t) {
  if (!t) return;
  t->gl->MakeCurrent();
  glDeleteProgram(t->program);
  glDeleteVertexArrays(1, &t->vao);
  glDeleteBuffers(1, &t->buffer);
  glDeleteFramebuffers(1, &t->fbo);
  glDeleteTextures(1, &t->color);
  glDeleteRenderbuffers(1, &t->depth);
  t->gl->Disturbed();
  delete t;
}
