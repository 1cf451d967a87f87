#pragma once
// The OpenGL ES 2.0 render interface of one GL context. Render state is
// recorded, not sent: setters compare and mark their group changed, and a
// draw sends only the changed groups. Assumes its context is current on the
// calling thread. Every object it makes records that context; an object of
// another context is refused wherever it is handed back (bound, updated,
// attached), with one warning per context taken up, and nothing is drawn
// with it.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "RenderInterface/RenderInterface.h"

namespace Kx {
namespace Graphics {

class GLESContext;
class GLESGpuProgram;
class GLESTexture;

class GLESRenderInterface : public RenderInterface {
 public:
  static const unsigned kTextureUnits = 16;

  // Draws in the context current on the calling thread.
  GLESRenderInterface();
  ~GLESRenderInterface() override;

  void Initialise(const std::shared_ptr<RenderContext>& context) override;
  bool InitGraphicsLibrary(GetProcAddressFunc getProc) override;
  int VertexTextureUnitsSupported() const override;
  // Also deletes the objects of the device's context dropped since while
  // it was not current where they were dropped.
  void Begin() override;

  std::shared_ptr<SamplerState> CreateSamplerState(const SamplerStateParam& param) override;
  std::vector<eColorFormat>& GetSupportedCompressedTextureFormat() override;
  std::shared_ptr<Texture> CreateTexture2D(const Texture2DParam& param,
                                           const std::vector<unsigned char*>& levels,
                                           std::shared_ptr<SamplerState> sampler) override;
  std::shared_ptr<Texture> CreateTexture2D(const Texture2DParam& param,
                                           const std::vector<std::vector<unsigned char> >& levels,
                                           std::shared_ptr<SamplerState> sampler) override;
  void UpdateTexture2D(const std::shared_ptr<Texture>& texture, const Texture2DParam& param,
                       const std::vector<unsigned char*>& levels, unsigned x,
                       unsigned y) override;
  void UpdateTexture2D(const std::shared_ptr<Texture>& texture, const Texture2DParam& param,
                       const std::vector<std::vector<unsigned char> >& levels, unsigned x,
                       unsigned y) override;
  void BindTexture(const std::shared_ptr<Texture>& texture, unsigned unit) override;
  void BindTextures(std::shared_ptr<Texture>* textures, unsigned count) override;
  void UnbindTexture(unsigned unit) override;
  void UnbindTextures(unsigned count) override;

  std::shared_ptr<GpuBuffer> CreateGpuBuffer(const GpuBufferParam& param) override;
  void UpdateGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer, unsigned char* data,
                       unsigned size, unsigned offset) override;
  void BindGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer) override;
  void UnbindGpuBuffer(const std::shared_ptr<GpuBuffer>& buffer) override;
  void BindInputLayout(const std::shared_ptr<InputLayout>& layout) override;
  void UnbindInputLayout(const std::shared_ptr<InputLayout>& layout) override;
  void DrawArray(ePrimitiveTopology topology, unsigned base, unsigned count) override;
  void DrawIndexed(ePrimitiveTopology topology, unsigned base, unsigned count) override;

  std::vector<eGpuProgramType>& GetSupportedGpuProgramTypes() override;
  std::shared_ptr<GpuProgram> CreateGpuProgram(const GpuProgramCode& code,
                                               std::string& errors) override;
  void BindGpuProgram(const std::shared_ptr<GpuProgram>& program) override;
  void UnbindGpuProgram(const std::shared_ptr<GpuProgram>& program) override;
  // Makes programName current for a uniform upload; the next draw restores
  // the recorded program when it differs.
  void ApplyProgram(unsigned programName);

  std::shared_ptr<FrameBufferOjbect> CreateFrameBufferObject(unsigned width,
                                                             unsigned height) override;
  void AttachTextureFBO(const std::shared_ptr<FrameBufferOjbect>& fbo,
                        std::shared_ptr<Texture> texture) override;
  void BindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>& fbo) override;
  void UnbindFrameBufferObject(const std::shared_ptr<FrameBufferOjbect>& fbo) override;
  void FillFrameBufferObjectTextureMatrix(float (*matrix)[4]) override;

  void ClearFramebuffer(float r, float g, float b, float a, bool depth) override;
  void SetViewPort(int x, int y, int dx, int dy) override;
  void EnableStencilTest(bool enable) override;
  void ClearStencilBuffer(int value) override;
  void SetStencilFunction(eCompareFunction func, unsigned char ref, unsigned char mask) override;
  void SetStencilOperation(eStencilOperation fail, eStencilOperation depthFail,
                           eStencilOperation pass) override;
  void SetScissorTest(bool enable, int x, int y, int dx, int dy) override;
  void SetDepthBufferParam(bool test, bool write, eCompareFunction func) override;
  void EnableDepthBufferTest(bool enable) override;
  void EnableDepthBufferWrite(bool enable) override;
  void SetDepthBufferFunction(eCompareFunction func) override;
  void SetBlendParam(bool enable, eBlendFactor src, eBlendFactor dst) override;
  void SetPolygonOffsetParam(bool enable, float factor, float units) override;
  void SetCullFaceParam(eCullFaceOption option) override;
  void ReadPixels(unsigned x, unsigned y, unsigned width, unsigned height,
                  std::shared_ptr<std::vector<unsigned char> > pixels) override;
  Error GetError() const override;
  std::shared_ptr<InputLayout> CreateInputLayout(InputComponent* components,
                                                 unsigned count) override;

  void SetColor(float r, float g, float b, float a) override;
  void SetAlphaTestParam(bool enable, float reference, eCompareFunction func) override;
  void EnableAlphaTest(bool enable) override;
  void SetFogParam(bool enable, eFogMode mode, float density, float start, float end, float p4,
                   float p5, float* colour) override;
  void EnableFog(bool enable) override;
  void PushMatrix(eMatrixMode mode, float* matrix) override;
  void PopMatrix(eMatrixMode mode) override;

  std::shared_ptr<GpuBufferGraveyard> GetGpuBufferGraveyard() override;
  bool HasCurrentContext() const override;
  eContext CheckContext() override;
  bool AdoptCurrentContext() override;
  void ContextLost() override;
  void TraceCalls(bool on) override;
  uint64_t ContextGeneration() const override;
  uint64_t ForeignObjectsRefused() const override;
  void ReleaseUnused() override;

  // The context the device draws in; empty before one was current. Any
  // thread: the rendering thread changes it only atomically.
  std::shared_ptr<GLESContext> Context() const { return std::atomic_load(&m_context); }
  // Whether an object of `context` may be used: it is the device's. Else
  // the use is counted as refused (what names the object in the warning).
  bool Uses(const std::shared_ptr<GLESContext>& context, const char* what);

  // The GL values of the enumerations, with their fallbacks.
  static unsigned GetPrimitiveMode(ePrimitiveTopology topology);
  static unsigned GetCompareFunction(eCompareFunction func);
  static unsigned GetStencilOperation(eStencilOperation op);
  static unsigned GetBlendFactor(eBlendFactor factor);

 private:
  // False, with an error line, when a draw lacks what it needs.
  bool CanDraw(bool indexed, const char* operation) const;
  void ApplyState();
  void ApplyVertexInput();
  // Sends the recorded scissor test and rectangle.
  void ApplyScissor();
  // Fills the colour-format table on the first texture creation.
  void FillFormatTable();
  // A new texture, bound for upload, with its sampling settings applied.
  std::shared_ptr<GLESTexture> BeginTexture(const std::shared_ptr<SamplerState>& sampler,
                                            bool mipmapped);
  // Binds a texture name to GL's unit 0 for an upload.
  void BindForUpload(unsigned textureName);
  // Makes GL read upload rows tightly packed, as the engine's images are.
  void UseTightRows();
  // Reads the limits and formats of the device's context.
  void ReadLimits();
  // Forgets every recorded binding and what GL was told: nothing of it is
  // true of another context.
  void DropRecordedState();
  // Forgets the recorded program, layout, buffers and textures; the next
  // draw binds its own again.
  void DropBindings();
  // The device's context, taken up now when it had none.
  const std::shared_ptr<GLESContext>& ContextForNewObject();

  std::shared_ptr<GLESContext> m_context;
  uint64_t m_generation = 1;
  uint64_t m_refused = 0;
  // The generation whose first refusal was reported.
  uint64_t m_refusalReported = 0;
  // Slots emptied by a refusal: a draw missing them has been warned of.
  bool m_programRefused = false;
  bool m_vertexRefused = false;
  bool m_indexRefused = false;

  // Released in this order by the destructor.
  std::shared_ptr<GpuBufferGraveyard> m_graveyard;
  std::map<eColorFormat, std::pair<unsigned, bool> > m_formatTable;  // GL format, compressed
  std::vector<eColorFormat> m_compressedFormats;
  std::vector<eGpuProgramType> m_programTypes;
  std::shared_ptr<GLESGpuProgram> m_currentProgram;
  std::array<std::shared_ptr<Texture>, kTextureUnits> m_textures;
  std::shared_ptr<GpuBuffer> m_indexBuffer;
  std::shared_ptr<InputLayout> m_inputLayout;
  std::shared_ptr<GpuBuffer> m_vertexBuffer;

  bool m_scissorTest = false;
  int m_scissorX = 0, m_scissorY = 0, m_scissorDX = 0, m_scissorDY = 0;

  bool m_depthTest = true;
  bool m_depthWrite = true;
  eCompareFunction m_depthFunc = eCompareFunction_Less;
  bool m_depthChanged = true;

  bool m_blend = false;
  eBlendFactor m_blendSrc = eBlendFactor_One;
  eBlendFactor m_blendDst = eBlendFactor_Zero;
  bool m_blendChanged = true;

  bool m_stencilTest = false;
  bool m_clearStencilPending = false;
  int m_clearStencilValue = 0;
  eStencilOperation m_stencilOpFail = eStencilOperation_Replace;
  eStencilOperation m_stencilOpDepthFail = eStencilOperation_Replace;
  eStencilOperation m_stencilOpPassed = eStencilOperation_Replace;
  eCompareFunction m_stencilFunction = eCompareFunction_Never;
  uint8_t m_stencilRef = 1;
  uint8_t m_stencilMask = 1;
  bool m_stencilChanged = true;

  bool m_polyOffset = false;
  float m_polyOffsetFactor = 0;
  float m_polyOffsetUnit = 0;
  bool m_polyOffsetChanged = true;

  eCullFaceOption m_cull = eCullFaceOption_Back;
  bool m_cullChanged = true;

  int m_maxVertexAttributes = 0;
  uint32_t m_enabledAttributes = 0;
  bool m_vertexChanged = true;
  bool m_indexChanged = true;

  uint32_t m_dirtyTextures = 0;
  bool m_programChanged = false;

  // The targets bound before each bind not yet undone, innermost last: a
  // target bound while another is (the overlay inside a render-buffer
  // object) must hand drawing back to that one, not to the screen's.
  std::vector<unsigned> m_boundBefore;
  // The target the last unbind returned to; an unbind with none waiting
  // returns there again.
  unsigned m_previousFrameBufferID = 0;

  // The unpack row alignment the device last set; 0 when the host may have
  // changed it since (its drawing between frames shares the context).
  int m_unpackAlignment = 0;
};

}  // namespace Graphics
}  // namespace Kx
