#include "support/RecordingGlesDevice.h"

#include <cstdio>

namespace Kx {
namespace Test {

using namespace Graphics;

std::string GlCall::Text() const {
  std::string text = name + "(";
  for (size_t i = 0; i < args.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%.9g", args[i]);
    text += (i ? ", " : "") + std::string(number);
  }
  return text + ")";
}

std::shared_ptr<Texture> RecordingGlesDevice::CreateTexture2D(const Texture2DParam& param, const Levels& levels,
                                                              std::shared_ptr<SamplerState> sampler) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_creations.push_back(Upload{param, levels});
  }
  Note({GlCall::eUpload, "CreateTexture2D", {double(param.width), double(param.height)}});
  return GLESRenderInterface::CreateTexture2D(param, levels, sampler);
}

void RecordingGlesDevice::UpdateTexture2D(const std::shared_ptr<Texture>& texture, const Texture2DParam& param,
                                          const Levels& levels, unsigned x, unsigned y) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_updates.push_back(Upload{param, levels, x, y});
  }
  Note({GlCall::eUpload, "UpdateTexture2D", {double(x), double(y), double(param.width), double(param.height)}});
  GLESRenderInterface::UpdateTexture2D(texture, param, levels, x, y);
}

std::vector<RecordingGlesDevice::Upload> RecordingGlesDevice::Creations() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_creations;
}

std::vector<RecordingGlesDevice::Upload> RecordingGlesDevice::Updates() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_updates;
}

std::vector<const void*> RecordingGlesDevice::DrawPrograms() const {
  std::vector<const void*> programs;
  const void* bound = nullptr;
  for (const GlCall& call : Calls(GlCall::eBind | GlCall::eDraw)) {
    if (call.name == "BindGpuProgram") bound = call.object;
    if (call.kind == GlCall::eDraw) programs.push_back(bound);
  }
  return programs;
}

std::vector<GlCall> RecordingGlesDevice::Calls(uint32_t kinds) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<GlCall> calls;
  for (const GlCall& call : m_calls) {
    if (call.kind & kinds) calls.push_back(call);
  }
  return calls;
}

std::vector<std::string> RecordingGlesDevice::CallTexts(uint32_t kinds) const {
  std::vector<std::string> texts;
  for (const GlCall& call : Calls(kinds)) texts.push_back(call.Text());
  return texts;
}

size_t RecordingGlesDevice::Count(const std::string& name) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t n = 0;
  for (const GlCall& call : m_calls) n += call.name == name ? 1 : 0;
  return n;
}

void RecordingGlesDevice::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
}

void RecordingGlesDevice::Note(GlCall call) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.push_back(std::move(call));
}

void RecordingGlesDevice::Begin() {
  Note({GlCall::eState, "Begin", {}});
  GLESRenderInterface::Begin();
}

void RecordingGlesDevice::SetScissorTest(bool enable, int x, int y, int dx, int dy) {
  Note({GlCall::eState, "SetScissorTest", {double(enable), double(x), double(y), double(dx), double(dy)}});
  GLESRenderInterface::SetScissorTest(enable, x, y, dx, dy);
}

void RecordingGlesDevice::SetViewPort(int x, int y, int dx, int dy) {
  Note({GlCall::eState, "SetViewPort", {double(x), double(y), double(dx), double(dy)}});
  GLESRenderInterface::SetViewPort(x, y, dx, dy);
}

void RecordingGlesDevice::EnableDepthBufferTest(bool enable) {
  Note({GlCall::eState, "EnableDepthBufferTest", {double(enable)}});
  GLESRenderInterface::EnableDepthBufferTest(enable);
}

void RecordingGlesDevice::EnableDepthBufferWrite(bool enable) {
  Note({GlCall::eState, "EnableDepthBufferWrite", {double(enable)}});
  GLESRenderInterface::EnableDepthBufferWrite(enable);
}

void RecordingGlesDevice::SetDepthBufferFunction(eCompareFunction func) {
  Note({GlCall::eState, "SetDepthBufferFunction", {double(func)}});
  GLESRenderInterface::SetDepthBufferFunction(func);
}

void RecordingGlesDevice::SetDepthBufferParam(bool test, bool write, eCompareFunction func) {
  Note({GlCall::eState, "SetDepthBufferParam", {double(test), double(write), double(func)}});
  GLESRenderInterface::SetDepthBufferParam(test, write, func);
}

void RecordingGlesDevice::SetBlendParam(bool enable, eBlendFactor src, eBlendFactor dst) {
  Note({GlCall::eState, "SetBlendParam", {double(enable), double(src), double(dst)}});
  GLESRenderInterface::SetBlendParam(enable, src, dst);
}

void RecordingGlesDevice::SetPolygonOffsetParam(bool enable, float factor, float units) {
  Note({GlCall::eState, "SetPolygonOffsetParam", {double(enable), factor, units}});
  GLESRenderInterface::SetPolygonOffsetParam(enable, factor, units);
}

void RecordingGlesDevice::SetCullFaceParam(eCullFaceOption option) {
  Note({GlCall::eState, "SetCullFaceParam", {double(option)}});
  GLESRenderInterface::SetCullFaceParam(option);
}

void RecordingGlesDevice::EnableStencilTest(bool enable) {
  Note({GlCall::eState, "EnableStencilTest", {double(enable)}});
  GLESRenderInterface::EnableStencilTest(enable);
}

void RecordingGlesDevice::SetStencilFunction(eCompareFunction func, unsigned char ref, unsigned char mask) {
  Note({GlCall::eState, "SetStencilFunction", {double(func), double(ref), double(mask)}});
  GLESRenderInterface::SetStencilFunction(func, ref, mask);
}

void RecordingGlesDevice::SetStencilOperation(eStencilOperation fail, eStencilOperation depthFail,
                                              eStencilOperation pass) {
  Note({GlCall::eState, "SetStencilOperation", {double(fail), double(depthFail), double(pass)}});
  GLESRenderInterface::SetStencilOperation(fail, depthFail, pass);
}

void RecordingGlesDevice::ClearFramebuffer(float r, float g, float b, float a, bool depth) {
  Note({GlCall::eClear, "ClearFramebuffer", {r, g, b, a, double(depth)}});
  GLESRenderInterface::ClearFramebuffer(r, g, b, a, depth);
}

void RecordingGlesDevice::ClearStencilBuffer(int value) {
  Note({GlCall::eClear, "ClearStencilBuffer", {double(value)}});
  GLESRenderInterface::ClearStencilBuffer(value);
}

void RecordingGlesDevice::BindGpuProgram(const std::shared_ptr<GpuProgram>& program) {
  Note({GlCall::eBind, "BindGpuProgram", {}, program.get()});
  GLESRenderInterface::BindGpuProgram(program);
}

void RecordingGlesDevice::BindGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer) {
  Note({GlCall::eBind, "BindGpuBuffer", {}, buffer.get()});
  GLESRenderInterface::BindGpuBuffer(buffer);
}

void RecordingGlesDevice::BindTexture(const std::shared_ptr<Texture>& texture, unsigned unit) {
  Note({GlCall::eBind, "BindTexture", {double(unit)}, texture.get()});
  GLESRenderInterface::BindTexture(texture, unit);
}

void RecordingGlesDevice::BindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>& fbo) {
  Note({GlCall::eBind, "BindFrameBufferObject", {}, fbo.get()});
  GLESRenderInterface::BindFrameBufferObject(fbo);
}

void RecordingGlesDevice::UnbindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>& fbo) {
  Note({GlCall::eBind, "UnbindFrameBufferObject", {}, fbo.get()});
  GLESRenderInterface::UnbindFrameBufferObject(fbo);
}

void RecordingGlesDevice::DrawArray(ePrimitiveTopology topology, unsigned base, unsigned count) {
  Note({GlCall::eDraw, "DrawArray", {double(topology), double(base), double(count)}});
  GLESRenderInterface::DrawArray(topology, base, count);
}

void RecordingGlesDevice::DrawIndexed(ePrimitiveTopology topology, unsigned base, unsigned count) {
  Note({GlCall::eDraw, "DrawIndexed", {double(topology), double(base), double(count)}});
  GLESRenderInterface::DrawIndexed(topology, base, count);
}

}  // namespace Test
}  // namespace Kx
