/*
 * Implements the render device on OpenGL ES 2 by recording state and sending it late. Setters and
 * bind calls compare with the recorded value, store the new one and raise a changed flag;
 * DrawArray and DrawIndexed first ask CanDraw whether the needed objects are bound, then
 * ApplyState sends the flagged groups and lowers their flags. Scissor, viewport, colour clears and
 * frame buffer bindings go to GL at once. Any code that touches GL's bindings behind the record
 * must raise the matching flag. Objects carry the context they were made in, and Uses refuses
 * those of another one.
 */
#include "RenderInterface/GLES/KxGLESRenderInterface.h"

#include <cstdint>
#include <limits>

#include "RenderInterface/GLES/GLESContext.h"
#include "RenderInterface/GLES/GLESFrameBufferOjbect.h"
#include "RenderInterface/GLES/GLESGpuBuffer.h"
#include "RenderInterface/GLES/GLESGpuProgram.h"
#include "RenderInterface/GLES/GLESInputLayout.h"
#include "RenderInterface/GLES/GLESTexture.h"
#include "RenderInterface/GLES/KxGL.h"
#include "RenderInterface/GpuBufferGraveyard.h"

KX_LOG_INIT();

namespace Kx {
namespace Graphics {

namespace {

Foundation::Topic s_topic("KxGLESRenderInterface");

// Names no program, so attribute look-ups of a device-level layout fail.
const GLuint kNoProgram = 0xFFFFFFFFu;

}  // namespace

// ReadLimits queries GL, so the context the device is to use should be current here. Without one
// the device starts with a null context, and ContextForNewObject picks one up later.
GLESRenderInterface::GLESRenderInterface() : m_context(GLESContext::Current()) {
  ReadLimits();
  m_graveyard = std::make_shared<GpuBufferGraveyard>();
}

// Gives up only the device's own references; objects the host still holds live on. m_context is
// released after this body, as a member, so objects that die in DropBindings do so while the
// device still holds it.
GLESRenderInterface::~GLESRenderInterface() {
  m_graveyard.reset();
  m_formatTable.clear();
  m_compressedFormats.clear();
  m_programTypes.clear();
  DropBindings();
}

// Run at construction and again after a change of context, since both limits belong to the driver
// behind the current context. It rebuilds its lists from empty, so a second run leaves no
// duplicates.
void GLESRenderInterface::ReadLimits() {
  m_programTypes.clear();
  // Stays 0 if the query writes nothing, which leaves source programs as the only type.
  GLint nShaderBinaryFormats = 0;
  KX_GL(glGetIntegerv(GL_NUM_SHADER_BINARY_FORMATS, &nShaderBinaryFormats));
  if (nShaderBinaryFormats > 0) m_programTypes.push_back(eGpuProgramType_Binary);
  m_programTypes.push_back(eGpuProgramType_Source);
  KX_GL(glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &m_maxVertexAttributes));
  // Every compressed format is claimed until the first texture creation
  // appends the ones the driver lists; texture creation reads the format
  // table, never this list.
  m_formatTable.clear();
  m_compressedFormats.clear();
  // Both ends are included and the enumerators between them are taken as consecutive, so one
  // inserted into this range is claimed too.
  for (int f = eColorFormat_DXT1_RGB; f <= eColorFormat_PVRTC_RGBA_2BPP; ++f)
    m_compressedFormats.push_back(static_cast<eColorFormat>(f));
}

// Empties the slots without a GL call and without marking texture units dirty; a caller whose
// context lives on has to mark them first, as ReleaseUnused does. The refusal flags go too, so a
// later draw with an empty slot is reported again.
void GLESRenderInterface::DropBindings() {
  m_currentProgram.reset();
  for (auto& texture : m_textures) texture.reset();
  m_indexBuffer.reset();
  m_inputLayout.reset();
  m_vertexBuffer.reset();
  m_programRefused = m_vertexRefused = m_indexRefused = false;
  // There is no program left to put in use; binding the next one raises the flag.
  m_programChanged = false;
  m_vertexChanged = m_indexChanged = true;
}

// For when the context itself is gone or replaced: what was recorded about GL's side no longer
// describes anything. Wanted values such as the depth function are kept and flagged, so the next
// draw sends them to the new context.
void GLESRenderInterface::DropRecordedState() {
  DropBindings();
  // Attribute arrays enabled in the old context. If kept, the next ApplyVertexInput would disable
  // arrays on the strength of another context's state.
  m_enabledAttributes = 0;
  m_dirtyTextures = 0;
  // Frame buffer names from the old context must not be restored in the new one.
  m_boundBefore.clear();
  m_previousFrameBufferID = 0;
  m_unpackAlignment = 0;
  m_depthChanged = m_blendChanged = m_stencilChanged = m_polyOffsetChanged = m_cullChanged = true;
}

// Fills in the context lazily for a device made while none was current. Once set it is not
// replaced here; only AdoptCurrentContext moves the device to another context.
const std::shared_ptr<GLESContext>& GLESRenderInterface::ContextForNewObject() {
  if (!m_context) std::atomic_store(&m_context, GLESContext::Current());
  return m_context;
}

// Tells a foreign current context from none at all: with the device's own context not current, a
// GL version string still means that some other one is.
RenderInterface::eContext GLESRenderInterface::CheckContext() {
  if (m_context && m_context->IsCurrent()) return eContext_Own;
  return KxGlHasCurrentContext() ? eContext_Other : eContext_None;
}

// False leaves the device untouched, and adopting the context it already has changes nothing.
// Otherwise the record is dropped first, then the context is switched, the generation raised and
// the limits read again from the new driver.
bool GLESRenderInterface::AdoptCurrentContext() {
  std::shared_ptr<GLESContext> current = GLESContext::Current();
  if (!current) return false;
  if (current == m_context) return true;
  DropRecordedState();
  std::atomic_store(&m_context, std::move(current));
  ++m_generation;
  ReadLimits();
  return true;
}

// The device keeps pointing at the lost context, and the generation stays as it is; both change
// when AdoptCurrentContext finds a different one.
void GLESRenderInterface::ContextLost() {
  if (m_context) m_context->MarkLost();
  DropRecordedState();
}

// The check after each call is process-wide, as the log topics are.
void GLESRenderInterface::TraceCalls(bool on) { Kx::gl::SetCallTracing(on); }

// Goes up by one for each switch to a different context, so a caller can compare it with a
// remembered value to notice the change.
uint64_t GLESRenderInterface::ContextGeneration() const { return m_generation; }

uint64_t GLESRenderInterface::ForeignObjectsRefused() const { return m_refused; }

void GLESRenderInterface::ReleaseUnused() {
  // GL keeps the unit bindings and the program in use: they are set anew
  // by the next draw, and must not name deleted objects meanwhile.
  for (unsigned i = 0; i < kTextureUnits; ++i)
    if (m_textures[i]) m_dirtyTextures |= 1u << i;
  // Must follow the loop above, which reads the slots to learn which units still have a texture
  // bound in GL. With units 0 and 2 filled, bits 0 and 2 are set and the next draw binds 0 there
  // unless new textures arrive.
  DropBindings();
  // A program in use is only marked for deletion.
  if (m_context && m_context->IsCurrent()) KX_GL(glUseProgram(0));
  // The base class runs after the device let go of its bindings, so objects held by nothing else
  // can count as unused; the context's waiting deletions come last to include what that released.
  RenderInterface::ReleaseUnused();
  if (m_context) m_context->DeleteWaiting();
}

// Gatekeeper for objects handed to the device: contexts are compared by identity. Every refusal is
// counted, but only the first in a context generation is logged, so a host that repeats the
// mistake each frame does not flood the log.
bool GLESRenderInterface::Uses(const std::shared_ptr<GLESContext>& context, const char* what) {
  if (context == m_context) return true;
  ++m_refused;
  if (m_refusalReported != m_generation) {
    m_refusalReported = m_generation;
    KX_LOG(s_topic, Foundation::LogLevel_Warning)
        << "GLESRenderInterface: " << what
        << " made in another OpenGL ES context was handed to the device; nothing is done with it";
  }
  return false;
}

void GLESRenderInterface::Initialise(const std::shared_ptr<RenderContext>&) {}

// Set-up is once per process, so a second device gets false here although the entry points are
// already in place.
bool GLESRenderInterface::InitGraphicsLibrary(GetProcAddressFunc getProc) {
  return KxGlInitOpenGL(getProc);
}

int GLESRenderInterface::VertexTextureUnitsSupported() const {
  // Stays -1 if GL writes nothing, for instance with no current context, which differs from a
  // driver that reports 0 units.
  GLint n = -1;
  glGetIntegerv(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, &n);
  return n;
}

// Assumes the host changed GL state since the last frame: every group is flagged, so the first
// draw sends the whole record again. The recorded values themselves stay as they were.
void GLESRenderInterface::Begin() {
  if (m_context) m_context->DeleteWaiting();
  m_depthChanged = m_blendChanged = m_stencilChanged = m_polyOffsetChanged = true;
  m_cullChanged = m_programChanged = m_vertexChanged = m_indexChanged = true;
  // Only filled units are marked; an empty one is not sent again, so a texture the host bound
  // there stays bound.
  for (unsigned i = 0; i < kTextureUnits; ++i)
    if (m_textures[i]) m_dirtyTextures |= 1u << i;
  // Zero is no valid GL alignment, so it stands for an unknown one.
  m_unpackAlignment = 0;
  // The scissor takes effect when set, not at a draw, and clears obey it: it
  // is sent again here, so a frame whose setters find it unchanged does not
  // run under whatever scissor the host left.
  ApplyScissor();
}

// ---- enumeration values ----------------------------------------------------

unsigned GLESRenderInterface::GetPrimitiveMode(ePrimitiveTopology topology) {
  // Any topology not listed is drawn as points.
  switch (topology) {
    case ePrimitiveTopology_LineList:
      return GL_LINES;
    case ePrimitiveTopology_LineStrip:
      return GL_LINE_STRIP;
    case ePrimitiveTopology_TriangleList:
      return GL_TRIANGLES;
    case ePrimitiveTopology_TriangleStrip:
      return GL_TRIANGLE_STRIP;
    default:
      return GL_POINTS;
  }
}

// The table follows the enumerators' order. Index 5 gives GL_NOTEQUAL and 6 GL_NEVER; 7 and every
// value outside the table give GL_ALWAYS, which lets all fragments pass.
unsigned GLESRenderInterface::GetCompareFunction(eCompareFunction func) {
  static const GLenum values[] = {GL_LESS,    GL_LEQUAL,   GL_GREATER, GL_GEQUAL,
                                  GL_EQUAL,   GL_NOTEQUAL, GL_NEVER};
  const int i = static_cast<int>(func);
  return i >= 0 && i < 7 ? values[i] : GL_ALWAYS;
}

// Indexed by enumerator value, so reordering the enumeration means reordering this table: 4 gives
// GL_INCR_WRAP. Values outside it leave the stencil buffer as it is.
unsigned GLESRenderInterface::GetStencilOperation(eStencilOperation op) {
  static const GLenum values[] = {GL_KEEP, GL_ZERO,      GL_REPLACE,   GL_INCR,
                                  GL_INCR_WRAP, GL_DECR, GL_DECR_WRAP, GL_INVERT};
  const int i = static_cast<int>(op);
  return i >= 0 && i < 8 ? values[i] : GL_KEEP;
}

// Same scheme with ten entries, where 6 gives GL_SRC_ALPHA. Values outside the table fall back to
// GL_ZERO.
unsigned GLESRenderInterface::GetBlendFactor(eBlendFactor factor) {
  static const GLenum values[] = {GL_ZERO,      GL_ONE,
                                  GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR,
                                  GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                  GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
                                  GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  const int i = static_cast<int>(factor);
  return i >= 0 && i < 10 ? values[i] : GL_ZERO;
}

// ---- recorded state --------------------------------------------------------

void GLESRenderInterface::SetDepthBufferParam(bool test, bool write, eCompareFunction func) {
  // An unchanged value returns without lowering the flag, because an earlier change may still wait
  // for a draw. Setting a new function and then the old one again therefore costs one resend of
  // the same state. The other setters work alike.
  if (test == m_depthTest && write == m_depthWrite && func == m_depthFunc) return;
  m_depthTest = test;
  m_depthWrite = write;
  m_depthFunc = func;
  m_depthChanged = true;
}

void GLESRenderInterface::EnableDepthBufferTest(bool enable) {
  if (enable == m_depthTest) return;
  m_depthTest = enable;
  m_depthChanged = true;
}

void GLESRenderInterface::EnableDepthBufferWrite(bool enable) {
  if (enable == m_depthWrite) return;
  m_depthWrite = enable;
  m_depthChanged = true;
}

void GLESRenderInterface::SetDepthBufferFunction(eCompareFunction func) {
  if (func == m_depthFunc) return;
  m_depthFunc = func;
  m_depthChanged = true;
}

void GLESRenderInterface::SetBlendParam(bool enable, eBlendFactor src, eBlendFactor dst) {
  // New factors count as a change even while blending is off, since ApplyState sends them either
  // way.
  if (enable == m_blend && src == m_blendSrc && dst == m_blendDst) return;
  m_blend = enable;
  m_blendSrc = src;
  m_blendDst = dst;
  m_blendChanged = true;
}

void GLESRenderInterface::EnableStencilTest(bool enable) {
  if (enable == m_stencilTest) return;
  m_stencilTest = enable;
  m_stencilChanged = true;
}

// Only records the request. The clear runs in ApplyState, so it hits the frame buffer and scissor
// in force at the next successful draw, and of several requests before that draw only the last
// value is used. There is no early return for an equal value: the same clear may be wanted again.
void GLESRenderInterface::ClearStencilBuffer(int value) {
  m_clearStencilValue = value;
  m_clearStencilPending = true;
  m_stencilChanged = true;
}

void GLESRenderInterface::SetStencilFunction(eCompareFunction func, unsigned char ref,
                                             unsigned char mask) {
  if (func == m_stencilFunction && ref == m_stencilRef && mask == m_stencilMask) return;
  m_stencilFunction = func;
  m_stencilRef = ref;
  m_stencilMask = mask;
  m_stencilChanged = true;
}

void GLESRenderInterface::SetStencilOperation(eStencilOperation fail, eStencilOperation depthFail,
                                              eStencilOperation pass) {
  if (fail == m_stencilOpFail && depthFail == m_stencilOpDepthFail && pass == m_stencilOpPassed)
    return;
  m_stencilOpFail = fail;
  m_stencilOpDepthFail = depthFail;
  m_stencilOpPassed = pass;
  m_stencilChanged = true;
}

void GLESRenderInterface::SetPolygonOffsetParam(bool enable, float factor, float units) {
  if (enable == m_polyOffset && factor == m_polyOffsetFactor && units == m_polyOffsetUnit) return;
  m_polyOffset = enable;
  m_polyOffsetFactor = factor;
  m_polyOffsetUnit = units;
  m_polyOffsetChanged = true;
}

void GLESRenderInterface::SetCullFaceParam(eCullFaceOption option) {
  if (option == m_cull) return;
  m_cull = option;
  m_cullChanged = true;
}

// Unlike the other setters this one sends at once, because clears obey the scissor and do not pass
// through ApplyState.
void GLESRenderInterface::SetScissorTest(bool enable, int x, int y, int dx, int dy) {
  if (enable == m_scissorTest && x == m_scissorX && y == m_scissorY && dx == m_scissorDX &&
      dy == m_scissorDY)
    return;
  m_scissorTest = enable;
  m_scissorX = x;
  m_scissorY = y;
  m_scissorDX = dx;
  m_scissorDY = dy;
  ApplyScissor();
}

void GLESRenderInterface::ApplyScissor() {
  if (m_scissorTest)
    KX_GL(glEnable(GL_SCISSOR_TEST));
  else
    KX_GL(glDisable(GL_SCISSOR_TEST));
  // The box is sent even with the test off, so GL and the record agree when it is turned on.
  KX_GL(glScissor(m_scissorX, m_scissorY, m_scissorDX, m_scissorDY));
}

// ---- bindings --------------------------------------------------------------

void GLESRenderInterface::BindTexture(const std::shared_ptr<Texture>& texture, unsigned unit) {
  if (unit >= kTextureUnits) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "Texture unit " << unit << " is out of range in GLESRenderInterface::BindTexture()";
    return;
  }
  // Also covers clearing an empty unit. No flag is raised, so rebinding the same texture costs no
  // GL call.
  if (m_textures[unit] == texture) return;
  // A foreign texture empties the unit, so the draw does not sample whatever was bound before.
  if (texture && !Uses(static_cast<const GLESTexture&>(*texture).m_context, "a texture")) {
    UnbindTexture(unit);
    return;
  }
  m_textures[unit] = texture;
  m_dirtyTextures |= 1u << unit;
}

void GLESRenderInterface::BindTextures(std::shared_ptr<Texture>* textures, unsigned count) {
  // Checked before the loop, so a bad count changes no unit at all. Null entries in the array
  // empty their units.
  if (count > kTextureUnits) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "Texture count " << count << " is out of range in GLESRenderInterface::BindTextures()";
    return;
  }
  for (unsigned i = 0; i < count; ++i) BindTexture(textures[i], i);
}

void GLESRenderInterface::UnbindTexture(unsigned unit) {
  if (unit >= kTextureUnits) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "Texture unit " << unit << " is out of range in GLESRenderInterface::UnbindTexture()";
    return;
  }
  if (!m_textures[unit]) return;
  m_textures[unit].reset();
  m_dirtyTextures |= 1u << unit;
}

void GLESRenderInterface::UnbindTextures(unsigned count) {
  if (count > kTextureUnits) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "Texture count " << count
        << " is out of range in GLESRenderInterface::UnbindTextures()";
    return;
  }
  for (unsigned i = 0; i < count; ++i) UnbindTexture(i);
}

// The buffer's own target selects the slot; null is ignored, so emptying a slot takes
// UnbindGpuBuffer.
void GLESRenderInterface::BindGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer) {
  if (!buffer) return;
  const GLESGpuBuffer& glBuffer = static_cast<const GLESGpuBuffer&>(*buffer);
  // A foreign buffer empties its slot: the draw meant for it must not use
  // the buffer bound before.
  const bool own = Uses(glBuffer.m_context, "a buffer");
  if (glBuffer.m_target == GL_ARRAY_BUFFER) {
    // Set before the early return below, so that binding the already bound buffer again also
    // clears an older refusal.
    m_vertexRefused = !own;
    if (m_vertexBuffer == buffer) return;
    m_vertexBuffer = own ? buffer : nullptr;
    m_vertexChanged = true;
  } else if (glBuffer.m_target == GL_ELEMENT_ARRAY_BUFFER) {
    m_indexRefused = !own;
    if (m_indexBuffer == buffer) return;
    m_indexBuffer = own ? buffer : nullptr;
    m_indexChanged = true;
  }
}

// A buffer that is not bound is left alone, so a late unbind cannot remove the one bound after it.
void GLESRenderInterface::UnbindGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer) {
  if (buffer == m_vertexBuffer) {
    m_vertexBuffer.reset();
    m_vertexChanged = true;
  }
  if (buffer == m_indexBuffer) {
    m_indexBuffer.reset();
    m_indexChanged = true;
  }
}

// The layout decides which attribute arrays are enabled and how they are read, so changing it
// resends the vertex input even with the same buffer.
void GLESRenderInterface::BindInputLayout(const std::shared_ptr<InputLayout>& layout) {
  if (m_inputLayout == layout) return;
  m_inputLayout = layout;
  m_vertexChanged = true;
}

void GLESRenderInterface::UnbindInputLayout(const std::shared_ptr<InputLayout>& layout) {
  if (m_inputLayout != layout) return;
  m_inputLayout.reset();
  m_vertexChanged = true;
}

void GLESRenderInterface::BindGpuProgram(const std::shared_ptr<GpuProgram>& program) {
  if (m_currentProgram == program) return;
  std::shared_ptr<GLESGpuProgram> glProgram = std::static_pointer_cast<GLESGpuProgram>(program);
  // A null program is no refusal: it simply empties the slot, and CanDraw then reports the missing
  // program.
  m_programRefused = glProgram && !Uses(glProgram->m_context, "a program");
  if (m_programRefused) glProgram.reset();
  m_currentProgram = std::move(glProgram);
  m_programChanged = true;
  // Has the program treat its uniforms as changed on every new binding.
  if (m_currentProgram) m_currentProgram->MarkUniformsChanged();
  // Attribute locations belong to the program.
  m_vertexChanged = true;
}

void GLESRenderInterface::UnbindGpuProgram(const std::shared_ptr<GpuProgram>& program) {
  if (m_currentProgram != program) return;
  m_currentProgram.reset();
  m_programChanged = true;
}

// Puts a program in use outside a draw. If it is not the bound one, the flag is raised so that the
// next ApplyState brings the bound program back; if it is, GL is called only when the flag says it
// is not yet in use, and ApplyState is spared the call.
void GLESRenderInterface::ApplyProgram(unsigned programName) {
  if (!m_currentProgram || m_currentProgram->m_program != programName) {
    KX_GL_AS(glUseProgram(programName), "glUseProgram(program)");
    m_programChanged = true;
  } else if (m_programChanged) {
    KX_GL_AS(glUseProgram(programName), "glUseProgram(program)");
    m_programChanged = false;
  }
}

// ---- buffers, layouts, programs ---------------------------------------------

std::shared_ptr<GpuBuffer> GLESRenderInterface::CreateGpuBuffer(const GpuBufferParam& param) {
  // Creating the buffer changes GL's binding of its target.
  if (param.type == 0) m_vertexChanged = true;
  if (param.type == 1) m_indexChanged = true;
  // A device without a context takes the current one here, and the buffer remembers it for the
  // later checks in Uses.
  return std::make_shared<GLESGpuBuffer>(param, ContextForNewObject());
}

// Overwrites part of the existing storage; GL rejects a range that runs past the buffer's end with
// GL_INVALID_VALUE and changes nothing.
void GLESRenderInterface::UpdateGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer,
                                          unsigned char* data, unsigned size, unsigned offset) {
  if (!buffer) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "Null buffer in GLESRenderInterface::UpdateGpuBuffer()";
    return;
  }
  const GLESGpuBuffer* glBuffer = static_cast<const GLESGpuBuffer*>(buffer.get());
  if (!Uses(glBuffer->m_context, "a buffer")) return;
  KX_GL(glBindBuffer(glBuffer->m_target, glBuffer->m_buffer));
  KX_GL(glBufferSubData(glBuffer->m_target, offset, size, data));
  KX_GL(glBindBuffer(glBuffer->m_target, 0));
  // The target was left at 0, which undoes what ApplyState had bound. Without the flag an indexed
  // draw after an index update would run with no index buffer and take its byte offset for a
  // client pointer.
  if (glBuffer->m_target == GL_ARRAY_BUFFER)
    m_vertexChanged = true;
  else
    m_indexChanged = true;
}

std::shared_ptr<InputLayout> GLESRenderInterface::CreateInputLayout(InputComponent* components,
                                                                    unsigned count) {
  return std::make_shared<GLESInputLayout>(kNoProgram, components, count);
}

// Hands out the device's own list, binary first where the driver has shader binary formats.
// ReadLimits rebuilds it on a change of context, so iterators into it do not outlast that.
std::vector<eGpuProgramType>& GLESRenderInterface::GetSupportedGpuProgramTypes() {
  return m_programTypes;
}

// The result is not null even if the build fails, so a non-null pointer alone does not prove a
// usable program.
std::shared_ptr<GpuProgram> GLESRenderInterface::CreateGpuProgram(const GpuProgramCode& code,
                                                                  std::string& errors) {
  return std::make_shared<GLESGpuProgram>(this, ContextForNewObject(), code, errors);
}

// ---- drawing -------------------------------------------------------------

bool GLESRenderInterface::CanDraw(bool indexed, const char* operation) const {
  // Drawing without these would dereference empty objects or, with no index
  // buffer, make GL read the byte offset as a client-memory pointer.
  const char* missing = !m_currentProgram ? "program"
                        : !m_vertexBuffer ? "vertex buffer"
                        : !m_inputLayout  ? "input layout"
                        : indexed && !m_indexBuffer ? "index buffer"
                                                    : nullptr;
  if (!missing) return true;
  // An object of another context was refused for it: already reported.
  const bool refused = (!m_currentProgram && m_programRefused) ||
                       (m_currentProgram && !m_vertexBuffer && m_vertexRefused) ||
                       (m_currentProgram && m_vertexBuffer && m_inputLayout && m_indexRefused);
  // The conditions above follow the same order, so a refusal silences only the message about its
  // own object: with no program ever bound and a refused vertex buffer, "No program" is still
  // logged.
  if (refused) return false;
  KX_LOG(s_topic, Foundation::LogLevel_Error)
      << "No " << missing << " bound in GLESRenderInterface::" << operation << "(); nothing drawn";
  return false;
}

void GLESRenderInterface::DrawArray(ePrimitiveTopology topology, unsigned base, unsigned count) {
  if (!CanDraw(false, "DrawArray")) return;
  ApplyState();
  KX_GL_AS(glDrawArrays(GetPrimitiveMode(topology), base, count),
           "glDrawArrays(GetPrimitiveMode(topology), base, count)");
}

void GLESRenderInterface::DrawIndexed(ePrimitiveTopology topology, unsigned base,
                                      unsigned count) {
  // Must come before ApplyState, which dereferences the program, vertex buffer and layout
  // unchecked. Indices are 16 bits wide, so a base of 12 starts at index 6.
  if (!CanDraw(true, "DrawIndexed")) return;
  ApplyState();
  // base is a byte offset into the bound index buffer.
  KX_GL_AS(glDrawElements(GetPrimitiveMode(topology), count, GL_UNSIGNED_SHORT,
                          reinterpret_cast<const void*>(static_cast<uintptr_t>(base))),
           "glDrawElements(GetPrimitiveMode(topology), count, GL_UNSIGNED_SHORT, (void*)base)");
}

// Each block sends its whole group, not just the value that changed, and then lowers its flag; a
// draw with nothing changed makes no GL call here. Call it only after CanDraw returned true.
void GLESRenderInterface::ApplyState() {
  if (m_depthChanged) {
    if (m_depthTest)
      KX_GL(glEnable(GL_DEPTH_TEST));
    else
      KX_GL(glDisable(GL_DEPTH_TEST));
    KX_GL(glDepthMask(m_depthWrite ? GL_TRUE : GL_FALSE));
    KX_GL(glDepthFunc(GetCompareFunction(m_depthFunc)));
    m_depthChanged = false;
  }
  if (m_blendChanged) {
    if (m_blend)
      KX_GL(glEnable(GL_BLEND));
    else
      KX_GL(glDisable(GL_BLEND));
    KX_GL(glBlendFunc(GetBlendFactor(m_blendSrc), GetBlendFactor(m_blendDst)));
    m_blendChanged = false;
  }
  if (m_stencilChanged) {
    if (m_stencilTest)
      KX_GL(glEnable(GL_STENCIL_TEST));
    else
      KX_GL(glDisable(GL_STENCIL_TEST));
    // Done once per request; other stencil changes pass through this block without clearing again.
    if (m_clearStencilPending) {
      KX_GL(glClearStencil(m_clearStencilValue));
      KX_GL(glClear(GL_STENCIL_BUFFER_BIT));
      m_clearStencilPending = false;
    }
    KX_GL_AS(glStencilFunc(GetCompareFunction(m_stencilFunction), m_stencilRef, m_stencilMask),
             "glStencilFunc(GetCompareFunction(m_stencilFunction),m_stencilRef,m_stencilMask)");
    KX_GL_AS(glStencilOp(GetStencilOperation(m_stencilOpFail),
                         GetStencilOperation(m_stencilOpDepthFail),
                         GetStencilOperation(m_stencilOpPassed)),
             "glStencilOp(GetStencilOperation(m_stencilOpFail), "
             "GetStencilOperation(m_stencilOpDepthFail), "
             "GetStencilOperation(m_stencilOpPassed))");
    m_stencilChanged = false;
  }
  if (m_polyOffsetChanged) {
    if (m_polyOffset)
      KX_GL(glEnable(GL_POLYGON_OFFSET_FILL));
    else
      KX_GL(glDisable(GL_POLYGON_OFFSET_FILL));
    KX_GL(glPolygonOffset(m_polyOffsetFactor, m_polyOffsetUnit));
    m_polyOffsetChanged = false;
  }
  if (m_cullChanged) {
    // Every option other than none and front culls back faces.
    if (m_cull == eCullFaceOption_None) {
      KX_GL(glDisable(GL_CULL_FACE));
    } else {
      KX_GL(glEnable(GL_CULL_FACE));
      KX_GL(glCullFace(m_cull == eCullFaceOption_Front ? GL_FRONT : GL_BACK));
    }
    m_cullChanged = false;
  }
  if (m_programChanged) {
    GLESGpuProgram* program = m_currentProgram.get();
    KX_GL(glUseProgram(program->m_program));
    m_programChanged = false;
  }
  if (m_vertexChanged) {
    ApplyVertexInput();
    m_vertexChanged = false;
  }
  if (m_indexChanged) {
    // An empty slot binds 0, which is fine for DrawArray; CanDraw has already stopped an indexed
    // draw.
    if (m_indexBuffer) {
      const GLESGpuBuffer* buffer = static_cast<const GLESGpuBuffer*>(m_indexBuffer.get());
      KX_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->m_buffer));
    } else {
      KX_GL(glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0));
    }
    m_indexChanged = false;
  }
  // Stops as soon as no bit is left. With units 0 and 2 dirty (binary 101) it binds unit 0, skips
  // 1, binds 2 and ends. The active unit stays at the last one bound.
  for (unsigned i = 0; i < kTextureUnits && m_dirtyTextures != 0; ++i) {
    if (!(m_dirtyTextures & (1u << i))) continue;
    const GLESTexture* texture = static_cast<const GLESTexture*>(m_textures[i].get());
    KX_GL(glActiveTexture(GL_TEXTURE0 + i));
    KX_GL(glBindTexture(GL_TEXTURE_2D, texture != NULL ? texture->m_texture : 0));
    m_dirtyTextures &= ~(1u << i);
  }
}

// The buffer has to be bound before the layout's Bind, because glVertexAttribPointer captures the
// buffer bound to GL_ARRAY_BUFFER at that moment.
void GLESRenderInterface::ApplyVertexInput() {
  const GLESGpuBuffer* buffer = static_cast<const GLESGpuBuffer*>(m_vertexBuffer.get());
  KX_GL(glBindBuffer(GL_ARRAY_BUFFER, buffer->m_buffer));
  const uint32_t before = m_enabledAttributes;
  m_enabledAttributes = 0;
  unsigned enabled = 0;
  static_cast<const GLESInputLayout&>(*m_inputLayout).Bind(&enabled);
  m_enabledAttributes = enabled;
  // Arrays the previous input enabled and this one does not. With 0111 before and 0011 now, 0100
  // remains and attribute 2 is disabled; left enabled, it could make GL read from a buffer that no
  // longer fits the draw.
  uint32_t toDisable = before & ~m_enabledAttributes;
  // The mask has 32 bits, and shifting by 32 or more would be undefined, hence the second bound
  // beside the driver's own limit.
  for (int i = 0; toDisable != 0 && i < m_maxVertexAttributes && i < 32; ++i) {
    if (!(toDisable & (1u << i))) continue;
    KX_GL(glDisableVertexAttribArray(i));
    toDisable &= ~(1u << i);
  }
  // The attribute pointers keep referring to the vertex buffer.
  KX_GL(glBindBuffer(GL_ARRAY_BUFFER, 0));
}

// ---- frame buffer objects ---------------------------------------------------

std::shared_ptr<FrameBufferOjbect> GLESRenderInterface::CreateFrameBufferObject(unsigned width,
                                                                               unsigned height) {
  return std::make_shared<GLESFrameBufferOjbect>(width, height, ContextForNewObject());
}

// Works on any frame buffer of this context, bound or not, and a null texture detaches the colour
// attachment. Both ownership checks come before the first GL call, so a refusal leaves everything
// as it was.
void GLESRenderInterface::AttachTextureFBO(const std::shared_ptr<FrameBufferOjbect>& fbo,
                                           std::shared_ptr<Texture> texture) {
  if (!fbo) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "Null frame buffer in GLESRenderInterface::AttachTextureFBO()";
    return;
  }
  if (!Uses(static_cast<const GLESFrameBufferOjbect&>(*fbo).m_context, "a frame buffer")) return;
  if (texture && !Uses(static_cast<const GLESTexture&>(*texture).m_context, "a texture")) return;
  // Remembered because attaching needs the frame buffer bound; the last line puts it back, even
  // when the result is incomplete.
  GLint current = 0;
  KX_GL(glGetIntegerv(GL_FRAMEBUFFER_BINDING, &current));
  KX_GL(glBindFramebuffer(GL_FRAMEBUFFER,
                          static_cast<const GLESFrameBufferOjbect&>(*fbo).m_target));
  if (!texture) {
    KX_GL(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0));
  } else {
    KX_GL_AS(glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                    static_cast<const GLESTexture&>(*texture).m_texture, 0),
             "glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, "
             "texRef->m_texture, 0)");
    // Completeness is only logged: the attachment stays in place whatever the status.
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status == GL_FRAMEBUFFER_COMPLETE)
      KX_LOG_HERE(Foundation::LogLevel_Info) << "Framebuffer complete";
    else if (status == GL_FRAMEBUFFER_UNSUPPORTED)
      KX_LOG_HERE(Foundation::LogLevel_Error) << "fbo unsupported";
    else
      KX_LOG_HERE(Foundation::LogLevel_Error)
          << glCheckFramebufferStatus(GL_FRAMEBUFFER) << " Framebuffer Error";
  }
  KX_GL(glBindFramebuffer(GL_FRAMEBUFFER, current));
}

// Bindings nest. With 0 bound, binding frame buffer 5 saves 0 and binding 7 saves 5; two unbinds
// then restore 5 and 0.
void GLESRenderInterface::BindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>& fbo) {
  GLint current = 0;
  KX_GL(glGetIntegerv(GL_FRAMEBUFFER_BINDING, &current));
  // Saved even for a null or foreign frame buffer, which leaves the binding as it is, so each bind
  // still pairs with one unbind.
  m_boundBefore.push_back(static_cast<unsigned>(current));
  if (fbo && Uses(static_cast<const GLESFrameBufferOjbect&>(*fbo).m_context, "a frame buffer"))
    KX_GL_AS(glBindFramebuffer(GL_FRAMEBUFFER,
                               static_cast<const GLESFrameBufferOjbect&>(*fbo).m_target),
             "glBindFramebuffer(GL_FRAMEBUFFER, ref->m_target)");
  else
    KX_GL(glBindFramebuffer(GL_FRAMEBUFFER, current));
}

// The argument is ignored: the order of the calls decides what is restored. With nothing saved,
// the frame buffer restored last is bound again, or 0 after the record was dropped.
void GLESRenderInterface::UnbindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>&) {
  if (!m_boundBefore.empty()) {
    m_previousFrameBufferID = m_boundBefore.back();
    m_boundBefore.pop_back();
  }
  KX_GL_AS(glBindFramebuffer(GL_FRAMEBUFFER, GLint(m_previousFrameBufferID)),
           "glBindFramebuffer(GL_FRAMEBUFFER, GLint(m_previousFrameBufferID))");
}

// Writes all sixteen elements, so the caller's array needs four rows and no initial values.
void GLESRenderInterface::FillFrameBufferObjectTextureMatrix(float (*matrix)[4]) {
  // A frame buffer's colour texture is addressed like the screen, unflipped.
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) matrix[i][j] = i == j ? 1.0f : 0.0f;
}

// ---- frame buffer operations -----------------------------------------------

void GLESRenderInterface::ClearFramebuffer(float r, float g, float b, float a, bool depth) {
  KX_GL(glClearColor(r, g, b, a));
  KX_GL(glClearDepthf(1.0f));
  if (depth) {
    // The recorded depth state is restored at the next draw.
    m_depthChanged = true;
    KX_GL(glEnable(GL_DEPTH_TEST));
    // glClear leaves the depth buffer alone while depth writes are masked off, as a previous draw
    // may have left them.
    KX_GL(glDepthMask(GL_TRUE));
    KX_GL_AS(glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT), "glClear(bits)");
  } else {
    KX_GL_AS(glClear(GL_COLOR_BUFFER_BIT), "glClear(bits)");
  }
}

void GLESRenderInterface::SetViewPort(int x, int y, int dx, int dy) {
  KX_GL(glViewport(x, y, dx, dy));
}

// Reads four bytes a pixel in RGBA order from the bound frame buffer: 1920 by 1080 needs 8294400
// bytes. A larger array is accepted and its tail left untouched; a refused call writes nothing.
void GLESRenderInterface::ReadPixels(unsigned x, unsigned y, unsigned width, unsigned height,
                                     std::shared_ptr<std::vector<unsigned char> > pixels) {
  // Computed in 64 bits. The product could wrap only with a side beyond the GLsizei range, and the
  // test below refuses such a side anyway.
  const uint64_t needed = 4ull * width * height;
  const uint64_t maxSize = static_cast<uint64_t>(std::numeric_limits<GLsizei>::max());
  // The far corner must be a GL coordinate as well: drivers add the size to
  // the corner in int.
  if (!pixels || pixels->size() < needed || uint64_t(x) + width > maxSize || uint64_t(y) + height > maxSize) {
    KX_LOG(s_topic, Foundation::LogLevel_Error)
        << "GLESRenderInterface::ReadPixels(): " << width << "x" << height << " needs " << needed
        << " bytes, the array holds " << (pixels ? pixels->size() : 0) << "; nothing read";
    return;
  }
  KX_GL_AS(glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels->data()),
           "glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.get())");
}

// Fetching an error also clears it in GL, and the check after each wrapped call does just that.
// What is found here therefore comes from calls made without the check, such as the query in
// VertexTextureUnitsSupported or the host's own.
Error GLESRenderInterface::GetError() const {
  const GLenum code = glGetError();
  if (code == GL_NO_ERROR) return Error::NoError;
  return Error(gl::GetGLErrorString(code));
}

// ---- fixed-function operations: the shader programs do this work ------------

void GLESRenderInterface::SetColor(float, float, float, float) {}
void GLESRenderInterface::SetAlphaTestParam(bool, float, eCompareFunction) {}
void GLESRenderInterface::EnableAlphaTest(bool) {}
void GLESRenderInterface::SetFogParam(bool, eFogMode, float, float, float, float, float, float*) {}
void GLESRenderInterface::EnableFog(bool) {}
void GLESRenderInterface::PushMatrix(eMatrixMode, float*) {}
void GLESRenderInterface::PopMatrix(eMatrixMode) {}

// Shared ownership: a caller that keeps the pointer keeps the graveyard alive after the device is
// gone.
std::shared_ptr<GpuBufferGraveyard> GLESRenderInterface::GetGpuBufferGraveyard() {
  return m_graveyard;
}

// True for any context current on the calling thread, not just the device's own; CheckContext
// tells the two apart.
bool GLESRenderInterface::HasCurrentContext() const { return KxGlHasCurrentContext(); }

}  // namespace Graphics
}  // namespace Kx
