/*
 * Checks where and when the GL objects behind device objects are deleted. An object dropped while
 * its context is not current waits in that context's record, and the device's next Begin with the
 * context current deletes it. If the context no longer exists, the record becomes lost and its
 * waiting objects are forgotten. A device belongs to one context at a time: CheckContext compares
 * it with the current one, and AdoptCurrentContext moves the device over. Because GL names repeat
 * between contexts, the tests fill other contexts with the same names to expose a delete sent to
 * the wrong one.
 */
#include "RenderInterface/GLES/GLESContext.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "RenderInterface/GLES/GLESFrameBufferOjbect.h"
#include "RenderInterface/GLES/GLESGpuBuffer.h"
#include "RenderInterface/GLES/GLESGpuProgram.h"
#include "RenderInterface/GLES/GLESTexture.h"
#include "headless/HeadlessGlContext.h"
#include "support/GlObjectCount.h"
#include "support/GlesDeviceFixture.h"
#include "support/LogCapture.h"

namespace {

using Kx::Graphics::FrameBufferOjbect;
using Kx::Graphics::GLESContext;
using Kx::Graphics::GLESFrameBufferOjbect;
using Kx::Graphics::GLESGpuBuffer;
using Kx::Graphics::GLESGpuProgram;
using Kx::Graphics::GLESRenderInterface;
using Kx::Graphics::GLESTexture;
using Kx::Graphics::GpuBuffer;
using Kx::Graphics::GpuProgram;
using Kx::Graphics::RenderInterface;
using Kx::Graphics::Texture;
using Kx::Headless::HeadlessGlContext;
using Kx::Test::CountGlObjects;
using Kx::Test::GlObjectCount;

// One object of each kind the device makes, and their names.
struct Objects {
  std::shared_ptr<Texture> texture;
  std::shared_ptr<GpuBuffer> buffer;
  std::shared_ptr<GpuProgram> program;
  std::shared_ptr<FrameBufferOjbect> frameBuffer;

  // The name getters dereference the pointers, so names have to be read before the objects are
  // dropped.
  GLuint TextureName() const { return static_cast<const GLESTexture&>(*texture).m_texture; }
  GLuint BufferName() const { return static_cast<const GLESGpuBuffer&>(*buffer).m_buffer; }
  GLuint ProgramName() const { return static_cast<const GLESGpuProgram&>(*program).m_program; }
  GLuint FrameBufferName() const { return static_cast<const GLESFrameBufferOjbect&>(*frameBuffer).m_target; }

  // Drops them on a thread of its own, which has no GL context.
  void DropOnAWorker() {
    // Moving out of *this leaves the caller's struct empty, and the assignment inside the lambda
    // runs the destructors on the worker. The join lets the caller read the waiting count straight
    // afterwards.
    std::thread worker([dropped = std::move(*this)]() mutable { dropped = Objects(); });
    worker.join();
  }
};

// Makes nothing current on the calling thread.
void ReleaseCurrent() { eglMakeCurrent(eglGetCurrentDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }

// In the current context: objects of every kind until each kind has used
// at least `names` names, so that an object of another context's name
// exists here too.
void FillNames(GLuint names) {
  std::vector<GLuint> made(names);
  // glGen only reserves names; the first bind creates the object, and before that glIsTexture and
  // its like answer false.
  glGenTextures(names, made.data());
  for (GLuint name : made) glBindTexture(GL_TEXTURE_2D, name);
  glGenBuffers(names, made.data());
  for (GLuint name : made) glBindBuffer(GL_ARRAY_BUFFER, name);
  glGenFramebuffers(names, made.data());
  for (GLuint name : made) glBindFramebuffer(GL_FRAMEBUFFER, name);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // Programs need no bind, as glCreateProgram creates the object at once. The names are not kept,
  // so these objects last as long as their context.
  for (GLuint i = 0; i < names; ++i) glCreateProgram();
}

// Supplies one object of each kind from the fixture's device. The frame buffer brings a render
// buffer of its own, so the four device objects stand for five GL objects.
class GLESContextTest : public Kx::Test::GlesDeviceFixture {
 protected:
  Objects Make() {
    Objects made;
    // 4 x 4 texels of 4 bytes each, 64 bytes, all opaque white.
    const std::vector<unsigned char> pixels(4 * 4 * 4, 255);
    Kx::Graphics::Texture2DParam param;
    param.width = param.height = 4;
    param.format = Kx::Graphics::eColorFormat_RGBA;
    made.texture = m_device->CreateTexture2D(param, std::vector<std::vector<unsigned char>>{pixels}, nullptr);
    made.buffer = MakeVertexBuffer({{0, 0, 1, 2, 3, 4}});
    made.program = MakeColourProgram();
    made.frameBuffer = m_device->CreateFrameBufferObject(4, 4);
    return made;
  }
};

TEST_F(GLESContextTest, ObjectsDroppedWhereTheirContextIsNotCurrentWaitForItsNextFrameThere) {
  // Taken before anything is made, so that equality at the end shows that each counted kind went
  // back to its old number.
  const GlObjectCount before = CountGlObjects();
  Objects objects = Make();
  const GLuint texture = objects.TextureName();
  const GLuint buffer = objects.BufferName();
  const GLuint program = objects.ProgramName();
  ASSERT_GT(CountGlObjects().Total(), before.Total());

  objects.DropOnAWorker();
  EXPECT_EQ(m_device->Context()->WaitingCount(), 5u) << "texture, buffer, program, frame buffer, render buffer";
  EXPECT_TRUE(glIsTexture(texture));

  {
    // Another context on this thread holds objects of the same names: a
    // frame drawn in it deletes none of them, and none of the waiting ones.
    HeadlessGlContext other;
    ASSERT_TRUE(other.IsValid()) << other.GetErrorText();
    // Fills past the program's name, so that a stray delete would hit a live object here and
    // change the count.
    FillNames(program + 8);
    const GlObjectCount others = CountGlObjects();
    // Begin is the call that deletes waiting objects, so it is the one to try in the wrong context
    // first.
    m_device->Begin();
    EXPECT_EQ(CountGlObjects(), others);
    EXPECT_TRUE(glIsTexture(texture) && glIsBuffer(buffer) && glIsProgram(program));
    EXPECT_EQ(m_device->Context()->WaitingCount(), 5u);
    // Nothing is current when the inner context is destroyed at the end of this block.
    ReleaseCurrent();
  }

  // The order matters: the context has to be current again before its target can be bound and
  // before Begin can delete in it.
  ASSERT_TRUE(m_context->MakeCurrent());
  m_target->Bind();
  m_device->Begin();
  EXPECT_EQ(m_device->Context()->WaitingCount(), 0u);
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_EQ(CountGlObjects(), before);
}

TEST_F(GLESContextTest, ObjectsOfAContextThatIsGoneAreForgottenWithoutAGlCall) {
  const std::shared_ptr<GLESContext> fixture = m_device->Context();
  auto gone = std::make_unique<HeadlessGlContext>();
  ASSERT_TRUE(gone->IsValid()) << gone->GetErrorText();
  // Created while the second context is current, so the device takes that context's record and not
  // the fixture's.
  auto device = std::make_shared<GLESRenderInterface>();
  const std::shared_ptr<GLESContext> record = device->Context();
  ASSERT_NE(record, fixture);
  EXPECT_EQ(device->CheckContext(), RenderInterface::eContext_Own);

  Kx::Graphics::GpuBufferParam param;
  param.size = 64;
  std::shared_ptr<GpuBuffer> dropped = device->CreateGpuBuffer(param);
  std::shared_ptr<GpuBuffer> kept = device->CreateGpuBuffer(param);
  const GLuint keptName = static_cast<const GLESGpuBuffer&>(*kept).m_buffer;
  // The worker has no context, so this buffer is queued, while the kept one stays alive beyond the
  // loss of the context.
  std::thread([&dropped] { dropped.reset(); }).join();
  EXPECT_EQ(record->WaitingCount(), 1u);

  // The context is destroyed and another made current in its place, maybe
  // under its very handle.
  ReleaseCurrent();
  gone.reset();
  HeadlessGlContext replacement;
  ASSERT_TRUE(replacement.IsValid()) << replacement.GetErrorText();
  // Makes sure that a buffer with the kept buffer's name exists in the replacement context too.
  FillNames(keptName + 8);
  Kx::Test::LogCapture log;
  {
    // The line about forgotten objects is expected in the log, so the topic is set to verbose
    // around the calls that find the context gone.
    Kx::Test::TopicLevelScope verbose("KxGLESRenderInterface", Kx::Foundation::LogLevel_Verbose);
    EXPECT_EQ(device->CheckContext(), RenderInterface::eContext_Other);
    const std::shared_ptr<GLESContext> now = GLESContext::Current();
    EXPECT_NE(now, record);
    EXPECT_TRUE(record->IsLost());
  }
  EXPECT_TRUE(log.Contains("GL context gone; 1 GL objects that waited for it are forgotten")) << log.Texts().size();
  EXPECT_EQ(record->WaitingCount(), 0u);
  const GlObjectCount live = CountGlObjects();
  // Dropped after its context was lost: the name now belongs to a buffer of the replacement, which
  // must stay.
  kept.reset();
  EXPECT_EQ(CountGlObjects(), live) << "an object of the lost context deleted one of this context";

  // The device takes the new context up.
  const uint64_t generation = device->ContextGeneration();
  EXPECT_TRUE(device->AdoptCurrentContext());
  EXPECT_EQ(device->ContextGeneration(), generation + 1);
  EXPECT_EQ(device->CheckContext(), RenderInterface::eContext_Own);
  EXPECT_EQ(device->Context(), GLESContext::Current());
  // The device goes while the context it adopted is still current; the fixture's own context is
  // brought back afterwards.
  device.reset();
  ReleaseCurrent();
  ASSERT_TRUE(m_context->MakeCurrent());
  m_target->Bind();
  EXPECT_FALSE(fixture->IsLost());
}

TEST_F(GLESContextTest, ADeviceInAnotherContextUsesNoObjectOfTheOldOne) {
  // Made in the fixture's context, as are the layout and the parameters below, so that the device
  // finds them foreign once it has adopted the second context.
  Objects old = Make();
  auto layout = MakeColourLayout(*old.program);
  auto params = old.program->CreateParams();
  const std::shared_ptr<GLESContext> first = m_device->Context();

  HeadlessGlContext second;
  ASSERT_TRUE(second.IsValid()) << second.GetErrorText();
  EXPECT_EQ(m_device->CheckContext(), RenderInterface::eContext_Other);
  ASSERT_TRUE(m_device->AdoptCurrentContext());
  EXPECT_FALSE(first->IsLost()) << "the first context still exists";

  Kx::Test::LogCapture log;
  m_device->Begin();
  m_device->BindGpuProgram(old.program);
  m_device->BindInputLayout(layout);
  m_device->BindGpuBuffer(old.buffer);
  m_device->BindTexture(old.texture, 0);
  params->Apply();
  m_device->DrawArray(Kx::Graphics::ePrimitiveTopology_TriangleList, 0, 3);
  m_device->UpdateGpuBuffer(old.buffer, nullptr, 0, 0);
  m_device->AttachTextureFBO(old.frameBuffer, old.texture);
  // Six refusals are counted over the eight calls after Begin, while the log carries the
  // explanation once.
  EXPECT_EQ(m_device->ForeignObjectsRefused(), 6u);
  EXPECT_EQ(log.Count("made in another OpenGL ES context was handed to the device"), 1u);
  EXPECT_EQ(log.Count("OpenGLError"), 0u);
  EXPECT_EQ(log.Count("Error("), 0u) << "a refused draw is not reported again";

  // Dropped here, they wait for the first context.
  params.reset();
  old = Objects();
  EXPECT_EQ(first->WaitingCount(), 5u);
  ReleaseCurrent();
}

}  // namespace
