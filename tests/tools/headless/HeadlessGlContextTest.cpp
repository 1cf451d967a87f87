// A host that presents its frames keeps the software driver from queueing
// them without end: the driver holds the binned commands of every frame it
// has queued, so the heap after many frames shows how many were in flight.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <thread>
#include <vector>

#include "headless/HeadlessGlContext.h"
#include "headless/HeadlessRenderTarget.h"

namespace {

using Kx::Headless::HeadlessGlContext;
using Kx::Headless::HeadlessRenderTarget;

double HeapMegabytes() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

GLuint Compile(GLenum kind, const char* source) {
  const GLuint shader = glCreateShader(kind);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  return shader;
}

// The driver loaded on another thread while this one works: a context made
// here afterwards draws.
TEST(HeadlessGlContext, ADriverLoadedOnAnotherThreadMakesContextsHere) {
  bool loaded = false;
  std::thread loader([&loaded] { loaded = HeadlessGlContext::LoadDriver(); });
  loader.join();
  ASSERT_TRUE(loaded);
  HeadlessGlContext context;
  ASSERT_TRUE(context.IsValid()) << context.GetErrorText();
  HeadlessRenderTarget target(4, 4);
  ASSERT_TRUE(target.IsComplete());
  target.Bind();
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(target.ReadPixel(1, 1), (std::vector<uint8_t>{0, 255, 0, 255}));
}

// Frames of screen-filling triangles: cheap to hand over, costly to draw,
// so a host that only flushes runs far ahead of the rasterizer.
TEST(HeadlessGlContext, PresentKeepsOneEarlierFrameInFlight) {
  HeadlessGlContext context;
  ASSERT_TRUE(context.IsValid()) << context.GetErrorText();
  HeadlessRenderTarget target(512, 512);
  ASSERT_TRUE(target.IsComplete());
  target.Bind();
  glViewport(0, 0, 512, 512);

  const GLuint program = glCreateProgram();
  const GLuint vs = Compile(GL_VERTEX_SHADER, "attribute vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }");
  const GLuint fs = Compile(GL_FRAGMENT_SHADER,
                            "precision mediump float; uniform float k;"
                            "void main() { gl_FragColor = vec4(k, 0.25, 0.5, 0.5); }");
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_TRUE(linked);
  glUseProgram(program);
  const GLint k = glGetUniformLocation(program, "k");
  const std::vector<float> cover{-1, -1, 3, -1, -1, 3};
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, cover.data());
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

  auto frames = [&](int count) {
    for (int frame = 0; frame < count; ++frame) {
      for (int draw = 0; draw < 200; ++draw) {
        glUniform1f(k, 0.001f * float(draw + 1));
        glDrawArrays(GL_TRIANGLES, 0, 3);
      }
      context.Present();
    }
    glFinish();
  };
  frames(3);
  const double settled = HeapMegabytes();
  frames(20);
  EXPECT_LT(HeapMegabytes() - settled, 2.0) << "the driver kept more frames than one in flight";
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

  glDeleteProgram(program);
  glDeleteShader(vs);
  glDeleteShader(fs);
}

}  // namespace
