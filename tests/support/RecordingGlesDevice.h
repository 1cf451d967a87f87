#pragma once
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "RenderInterface/GLES/KxGLESRenderInterface.h"

namespace Kx {
namespace Test {

// One call made on the device: its kind, name and numeric arguments (enum
// values as numbers, flags as 0 or 1) and, for binds, the bound object
// (null for an empty pointer).
struct GlCall {
  enum eKind : uint32_t {
    eState = 1,  // Begin and every state setter
    eClear = 2,  // colour/depth and stencil clears
    eBind = 4,   // program, buffer, texture (the unit is the argument) and frame buffer binds
    eDraw = 8,   // DrawArray and DrawIndexed (topology, first, count)
    eUpload = 16,  // texture creations (width, height) and updates (x, y, width, height)
    eAll = 31,
  };

  eKind kind;
  std::string name;
  std::vector<double> args;
  const void* object = nullptr;

  // "Name(a, b, ...)", numbers in their shortest form: "SetBlendParam(1, 6, 7)".
  std::string Text() const;
};

// The GLES device, remembering what each texture creation and update was
// given before the real call and, in order, every state setter, clear, bind,
// draw and texture upload (still made on GL), for call-order checks.
class RecordingGlesDevice : public Graphics::GLESRenderInterface {
 public:
  using Levels = std::vector<std::vector<unsigned char> >;

  struct Upload {
    Graphics::Texture2DParam param;
    Levels levels;
    unsigned x = 0, y = 0;  // updates only
  };

  std::shared_ptr<Graphics::Texture> CreateTexture2D(const Graphics::Texture2DParam& param, const Levels& levels,
                                                     std::shared_ptr<Graphics::SamplerState> sampler) override;
  void UpdateTexture2D(const std::shared_ptr<Graphics::Texture>& texture, const Graphics::Texture2DParam& param,
                       const Levels& levels, unsigned x, unsigned y) override;
  using GLESRenderInterface::CreateTexture2D;
  using GLESRenderInterface::UpdateTexture2D;

  std::vector<Upload> Creations() const;
  std::vector<Upload> Updates() const;

  // The calls recorded since the last ClearCalls, of the kinds in the mask.
  std::vector<GlCall> Calls(uint32_t kinds = GlCall::eAll) const;
  // Their texts.
  std::vector<std::string> CallTexts(uint32_t kinds = GlCall::eAll) const;
  // The program bound at each recorded draw, in order (null before any).
  std::vector<const void*> DrawPrograms() const;
  // How many recorded calls have that name.
  size_t Count(const std::string& name) const;
  void ClearCalls();

  void Begin() override;
  void SetScissorTest(bool enable, int x, int y, int dx, int dy) override;
  void SetViewPort(int x, int y, int dx, int dy) override;
  void EnableDepthBufferTest(bool enable) override;
  void EnableDepthBufferWrite(bool enable) override;
  void SetDepthBufferFunction(Graphics::eCompareFunction func) override;
  void SetDepthBufferParam(bool test, bool write, Graphics::eCompareFunction func) override;
  void SetBlendParam(bool enable, Graphics::eBlendFactor src, Graphics::eBlendFactor dst) override;
  void SetPolygonOffsetParam(bool enable, float factor, float units) override;
  void SetCullFaceParam(Graphics::eCullFaceOption option) override;
  void EnableStencilTest(bool enable) override;
  void SetStencilFunction(Graphics::eCompareFunction func, unsigned char ref, unsigned char mask) override;
  void SetStencilOperation(Graphics::eStencilOperation fail, Graphics::eStencilOperation depthFail,
                           Graphics::eStencilOperation pass) override;
  void ClearFramebuffer(float r, float g, float b, float a, bool depth) override;
  void ClearStencilBuffer(int value) override;
  void BindGpuProgram(const std::shared_ptr<Graphics::GpuProgram>& program) override;
  void BindGpuBuffer(const std::shared_ptr<Graphics::GpuBuffer>& buffer) override;
  void BindTexture(const std::shared_ptr<Graphics::Texture>& texture, unsigned unit) override;
  void BindFrameBufferObject(const std::shared_ptr<Graphics::FrameBufferOjbect>& fbo) override;
  void UnbindFrameBufferObject(const std::shared_ptr<Graphics::FrameBufferOjbect>& fbo) override;
  void DrawArray(Graphics::ePrimitiveTopology topology, unsigned base, unsigned count) override;
  void DrawIndexed(Graphics::ePrimitiveTopology topology, unsigned base, unsigned count) override;

 protected:
  // Every call passes here before it is made on GL; the recording device
  // appends it to the list.
  virtual void Note(GlCall call);

 private:
  mutable std::mutex m_mutex;
  std::vector<Upload> m_creations;
  std::vector<Upload> m_updates;
  std::vector<GlCall> m_calls;
};

}  // namespace Test
}  // namespace Kx
