// The plain GL reference of the draw benchmark, beside the executor so it
// shares its context (see HostGfxGlApi.h).
#include "Host/Gfx/HostGfxGlInternal.h"

namespace {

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

}  // namespace

struct HostGfxGlPlainDraws {
  CHostGfxGl* gl = nullptr;
  GLuint program = 0, vao = 0, buffer = 0, fbo = 0, color = 0;
  GLint rows = -1;
  GLsizei width = 0, height = 0;
};

HostGfxGlPlainDraws* HostGfxGlPlainDrawsCreate(HostGfxExecutor* executor, const void* vertices, uint32_t count,
                                               uint32_t width, uint32_t height) {
  auto* gl = dynamic_cast<CHostGfxGl*>(executor);
  if (!gl || !vertices || !count || !width || !height) return nullptr;
  gl->MakeCurrent();
  auto* d = new HostGfxGlPlainDraws;
  d->gl = gl;
  d->width = GLsizei(width);
  d->height = GLsizei(height);
  d->program = glCreateProgram();
  for (auto [type, source] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    glAttachShader(d->program, s);
    glDeleteShader(s);
  }
  glLinkProgram(d->program);
  d->rows = glGetUniformLocation(d->program, "uRows");
  glGenVertexArrays(1, &d->vao);
  glBindVertexArray(d->vao);
  glGenBuffers(1, &d->buffer);
  glBindBuffer(GL_ARRAY_BUFFER, d->buffer);
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(size_t(count) * 16), vertices, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 16, nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 16, reinterpret_cast<const void*>(12));
  glGenTextures(1, &d->color);
  glBindTexture(GL_TEXTURE_2D, d->color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, d->width, d->height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenFramebuffers(1, &d->fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, d->fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->color, 0);
  gl->Disturbed();
  return d;
}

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
    glUniform4fv(d->rows, 4, rows + size_t(i) * 16);
    glDrawArrays(GL_TRIANGLES, GLint(i * 3), 3);
  }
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

void HostGfxGlFinish(HostGfxExecutor* executor) {
  if (auto* gl = dynamic_cast<CHostGfxGl*>(executor)) {
    gl->MakeCurrent();
    glFinish();
  }
}
