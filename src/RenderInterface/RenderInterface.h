#pragma once
// The abstract GPU device that all GPU work goes through; one per GL context.
// Every operation runs on the rendering thread with the device's GL context
// current.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RenderInterface/GpuResources.h"
#include "RenderInterface/RenderTypes.h"

namespace Kx {
namespace Graphics {

class GpuBufferGraveyard;

class RenderInterface {
 public:
  using GetProcAddressFunc = void* (*)(const char*);

  virtual ~RenderInterface();

  virtual void Initialise(const std::shared_ptr<RenderContext>& context);
  // Resolves optional API entry points through the host's look-up function.
  virtual bool InitGraphicsLibrary(GetProcAddressFunc getProc);
  // Texture units a vertex shader can sample; -1 when the API leaves the
  // query unanswered.
  virtual int VertexTextureUnitsSupported() const = 0;
  // Marks every recorded state group changed at the start of a view frame
  // and sends the recorded scissor again, whatever the host left in GL.
  virtual void Begin() = 0;

  virtual std::shared_ptr<SamplerState> CreateSamplerState(const SamplerStateParam& param) = 0;
  virtual std::vector<eColorFormat>& GetSupportedCompressedTextureFormat() = 0;
  virtual std::shared_ptr<Texture> CreateTexture2D(const Texture2DParam& param,
                                                   const std::vector<unsigned char*>& levels,
                                                   std::shared_ptr<SamplerState> sampler) = 0;
  virtual std::shared_ptr<Texture> CreateTexture2D(
      const Texture2DParam& param, const std::vector<std::vector<unsigned char> >& levels,
      std::shared_ptr<SamplerState> sampler) = 0;
  virtual void UpdateTexture2D(const std::shared_ptr<Texture>& texture,
                               const Texture2DParam& param,
                               const std::vector<unsigned char*>& levels, unsigned x,
                               unsigned y) = 0;
  virtual void UpdateTexture2D(const std::shared_ptr<Texture>& texture,
                               const Texture2DParam& param,
                               const std::vector<std::vector<unsigned char> >& levels,
                               unsigned x, unsigned y) = 0;
  virtual void BindTexture(const std::shared_ptr<Texture>& texture, unsigned unit) = 0;
  virtual void BindTextures(std::shared_ptr<Texture>* textures, unsigned count) = 0;
  virtual void UnbindTexture(unsigned unit) = 0;
  virtual void UnbindTextures(unsigned count) = 0;

  virtual std::shared_ptr<GpuBuffer> CreateGpuBuffer(const GpuBufferParam& param) = 0;
  virtual void UpdateGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer, unsigned char* data,
                               unsigned size, unsigned offset) = 0;
  virtual void BindGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer) = 0;
  virtual void UnbindGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer) = 0;
  virtual void BindInputLayout(const std::shared_ptr<InputLayout>& layout) = 0;
  virtual void UnbindInputLayout(const std::shared_ptr<InputLayout>& layout) = 0;
  // Draws count vertices from vertex base.
  virtual void DrawArray(ePrimitiveTopology topology, unsigned base, unsigned count) = 0;
  // Draws count 16-bit indices starting base bytes into the index buffer.
  virtual void DrawIndexed(ePrimitiveTopology topology, unsigned base, unsigned count) = 0;

  // Program code kinds, preferred first.
  virtual std::vector<eGpuProgramType>& GetSupportedGpuProgramTypes() = 0;
  // Failure text is appended to errors; a program object is still returned.
  virtual std::shared_ptr<GpuProgram> CreateGpuProgram(const GpuProgramCode& code,
                                                       std::string& errors) = 0;
  virtual void BindGpuProgram(const std::shared_ptr<GpuProgram>& program) = 0;
  virtual void UnbindGpuProgram(const std::shared_ptr<GpuProgram>& program) = 0;

  // An off-screen target with a depth buffer.
  virtual std::shared_ptr<FrameBufferOjbect> CreateFrameBufferObject(unsigned width,
                                                                     unsigned height) = 0;
  // Sets, or with an empty texture removes, the colour texture.
  virtual void AttachTextureFBO(const std::shared_ptr<FrameBufferOjbect>& fbo,
                                std::shared_ptr<Texture> texture) = 0;
  virtual void BindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>& fbo) = 0;
  virtual void UnbindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>& fbo) = 0;
  // Writes the 4 x 4 matrix that maps a frame buffer's colour texture.
  virtual void FillFrameBufferObjectTextureMatrix(float (*matrix)[4]) = 0;

  virtual void ClearFramebuffer(float r, float g, float b, float a, bool depth) = 0;
  virtual void SetViewPort(int x, int y, int dx, int dy) = 0;
  virtual void EnableStencilTest(bool enable) = 0;
  // Carried out before the next draw.
  virtual void ClearStencilBuffer(int value) = 0;
  virtual void SetStencilFunction(eCompareFunction func, unsigned char ref,
                                  unsigned char mask) = 0;
  virtual void SetStencilOperation(eStencilOperation fail, eStencilOperation depthFail,
                                   eStencilOperation pass) = 0;
  // Applied at once, unlike the recorded state.
  virtual void SetScissorTest(bool enable, int x, int y, int dx, int dy) = 0;
  virtual void SetDepthBufferParam(bool test, bool write, eCompareFunction func) = 0;
  virtual void EnableDepthBufferTest(bool enable) = 0;
  virtual void EnableDepthBufferWrite(bool enable) = 0;
  virtual void SetDepthBufferFunction(eCompareFunction func) = 0;
  virtual void SetBlendParam(bool enable, eBlendFactor src, eBlendFactor dst) = 0;
  virtual void SetPolygonOffsetParam(bool enable, float factor, float units) = 0;
  virtual void SetCullFaceParam(eCullFaceOption option) = 0;
  // RGBA bytes of the current target, bottom row first; pixels must hold
  // 4 x width x height bytes.
  virtual void ReadPixels(unsigned x, unsigned y, unsigned width, unsigned height,
                          std::shared_ptr<std::vector<unsigned char> > pixels) = 0;
  virtual Error GetError() const = 0;
  // A layout not tied to a program.
  virtual std::shared_ptr<InputLayout> CreateInputLayout(InputComponent* components,
                                                         unsigned count) = 0;

  // Fixed-function operations; the shader programs do this work on OpenGL ES.
  virtual void SetColor(float r, float g, float b, float a) = 0;
  virtual void SetAlphaTestParam(bool enable, float reference, eCompareFunction func) = 0;
  virtual void EnableAlphaTest(bool enable) = 0;
  virtual void SetFogParam(bool enable, eFogMode mode, float density, float start, float end,
                           float p4, float p5, float* colour) = 0;
  virtual void EnableFog(bool enable) = 0;
  virtual void PushMatrix(eMatrixMode mode, float* matrix) = 0;
  virtual void PopMatrix(eMatrixMode mode) = 0;

  virtual std::shared_ptr<GpuBufferGraveyard> GetGpuBufferGraveyard() = 0;

  // Whether the calling thread can use the device: for OpenGL ES, whether a
  // context is current on it. A device without a context of its own is
  // always usable.
  virtual bool HasCurrentContext() const;

  // The context current on the calling thread, as the device sees it: none,
  // the one the device draws in, or another (the device's was lost and a
  // new one made, or the host switched). A device without a context of its
  // own knows only none and its own.
  enum eContext { eContext_None, eContext_Own, eContext_Other };
  virtual eContext CheckContext();
  // Rendering thread: the device draws in the context current now from here
  // on. What it recorded of the old one is dropped, and its objects made
  // before are of no use here (ContextGeneration tells them). False when no
  // context is current.
  virtual bool AdoptCurrentContext();
  // The host says the device's context is gone: its objects are forgotten
  // without a GL call, and the next frame finds another context.
  virtual void ContextLost();
  // Counts the contexts the device took up: an object made at another count
  // belongs to a context the device left.
  virtual uint64_t ContextGeneration() const;
  // Uses refused so far of an object made in another context than the
  // device's (nothing is drawn with it).
  virtual uint64_t ForeignObjectsRefused() const;
  // Rendering thread, with the device's context current, once an engine of
  // it is gone: the device lets go of the objects it recorded bound, and
  // deletes what was dropped and nothing uses any more (its graveyard's
  // buffers, and its context's objects dropped elsewhere).
  virtual void ReleaseUnused();
  // Whether the device logs every call it makes, as detail (tracing for a
  // driver fault); its failures are logged as errors whatever this says.
  // Off by default; a device that does not trace ignores it.
  virtual void TraceCalls(bool on);
};

}  // namespace Graphics
}  // namespace Kx
