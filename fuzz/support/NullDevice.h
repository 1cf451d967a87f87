/*
 * Splits the render interface in two: calls that set state, bind, update or draw have empty bodies
 * here, while those that make an object or write to the caller's memory are defined out of line.
 * The only state is two capability lists and one buffer graveyard, and no method changes them
 * after construction. Calls therefore work in any order, without Begin, a bound resource or a
 * matching unbind.
 */
#pragma once
// A render interface without a GPU, for fuzz targets that run outside bytes
// through the builders and deliver their packages as frames do: it hands out
// empty resource objects (textures, buffers, layouts, programs that take any
// uniform), so uploads, bakes and draws succeed and do nothing.
#include <memory>
#include <string>
#include <vector>

#include "RenderInterface/RenderInterface.h"

namespace Kx {
namespace Fuzz {

// Neither what is bound nor what was drawn can be asked back, so a target can check that its
// callers run through, not what they would show.
class NullDevice : public Graphics::RenderInterface {
 public:
  NullDevice();

  int VertexTextureUnitsSupported() const override { return 0; }
  void Begin() override {}

  std::shared_ptr<Graphics::SamplerState> CreateSamplerState(const Graphics::SamplerStateParam&) override;
  // The list stays empty, so a caller that looks for a compressed format finds none. The reference
  // is good only while the device lives.
  std::vector<Graphics::eColorFormat>& GetSupportedCompressedTextureFormat() override { return m_compressed; }
  // The overloads differ in who holds the pixels, raw pointers here and byte vectors below;
  // neither reads them.
  std::shared_ptr<Graphics::Texture> CreateTexture2D(const Graphics::Texture2DParam&,
                                                     const std::vector<unsigned char*>&,
                                                     std::shared_ptr<Graphics::SamplerState>) override;
  std::shared_ptr<Graphics::Texture> CreateTexture2D(const Graphics::Texture2DParam&,
                                                     const std::vector<std::vector<unsigned char> >&,
                                                     std::shared_ptr<Graphics::SamplerState>) override;
  // The pixel pointers are not followed, so they may be null, and the texture stays as it was.
  void UpdateTexture2D(const std::shared_ptr<Graphics::Texture>&, const Graphics::Texture2DParam&,
                       const std::vector<unsigned char*>&, unsigned, unsigned) override {}
  void UpdateTexture2D(const std::shared_ptr<Graphics::Texture>&, const Graphics::Texture2DParam&,
                       const std::vector<std::vector<unsigned char> >&, unsigned, unsigned) override {}
  // Bindings are not remembered, so a missing unbind leaves nothing behind for the next draw or
  // the next input.
  void BindTexture(const std::shared_ptr<Graphics::Texture>&, unsigned) override {}
  void BindTextures(std::shared_ptr<Graphics::Texture>*, unsigned) override {}
  void UnbindTexture(unsigned) override {}
  void UnbindTextures(unsigned) override {}

  std::shared_ptr<Graphics::GpuBuffer> CreateGpuBuffer(const Graphics::GpuBufferParam&) override;
  // The bytes are neither read nor kept: the caller may free them at once, and a range past the
  // buffer's end goes unnoticed.
  void UpdateGpuBuffer(const std::shared_ptr<Graphics::GpuBuffer>&, unsigned char*, unsigned, unsigned) override {}
  void BindGpuBuffer(const std::shared_ptr<Graphics::GpuBuffer>&) override {}
  void UnbindGpuBuffer(const std::shared_ptr<Graphics::GpuBuffer>&) override {}
  void BindInputLayout(const std::shared_ptr<Graphics::InputLayout>&) override {}
  void UnbindInputLayout(const std::shared_ptr<Graphics::InputLayout>&) override {}
  // No vertex or index is fetched, so a count beyond the bound buffers reads no memory here. Bad
  // geometry has to be caught in the code that builds it.
  void DrawArray(Graphics::ePrimitiveTopology, unsigned, unsigned) override {}
  void DrawIndexed(Graphics::ePrimitiveTopology, unsigned, unsigned) override {}

  std::vector<Graphics::eGpuProgramType>& GetSupportedGpuProgramTypes() override { return m_programTypes; }
  std::shared_ptr<Graphics::GpuProgram> CreateGpuProgram(const Graphics::GpuProgramCode&,
                                                         std::string& errors) override;
  void BindGpuProgram(const std::shared_ptr<Graphics::GpuProgram>&) override {}
  void UnbindGpuProgram(const std::shared_ptr<Graphics::GpuProgram>&) override {}

  // The two sizes are ignored, so zero or huge ones succeed alike.
  std::shared_ptr<Graphics::FrameBufferOjbect> CreateFrameBufferObject(unsigned, unsigned) override;
  void AttachTextureFBO(const std::shared_ptr<Graphics::FrameBufferOjbect>&,
                        std::shared_ptr<Graphics::Texture>) override {}
  void BindFrameBufferObject(const std::shared_ptr<Graphics::FrameBufferOjbect>&) override {}
  void UnbindFrameBufferObject(const std::shared_ptr<Graphics::FrameBufferOjbect>&) override {}
  // Has a real body because it fills an out parameter: if it did nothing, the caller would go on
  // with uninitialised floats.
  void FillFrameBufferObjectTextureMatrix(float (*matrix)[4]) override;

  void ClearFramebuffer(float, float, float, float, bool) override {}
  void SetViewPort(int, int, int, int) override {}
  void EnableStencilTest(bool) override {}
  void ClearStencilBuffer(int) override {}
  void SetStencilFunction(Graphics::eCompareFunction, unsigned char, unsigned char) override {}
  void SetStencilOperation(Graphics::eStencilOperation, Graphics::eStencilOperation,
                           Graphics::eStencilOperation) override {}
  void SetScissorTest(bool, int, int, int, int) override {}
  void SetDepthBufferParam(bool, bool, Graphics::eCompareFunction) override {}
  void EnableDepthBufferTest(bool) override {}
  void EnableDepthBufferWrite(bool) override {}
  void SetDepthBufferFunction(Graphics::eCompareFunction) override {}
  void SetBlendParam(bool, Graphics::eBlendFactor, Graphics::eBlendFactor) override {}
  void SetPolygonOffsetParam(bool, float, float) override {}
  void SetCullFaceParam(Graphics::eCullFaceOption) override {}
  // Fills the pixels with zeros, as far as they reach.
  void ReadPixels(unsigned, unsigned, unsigned width, unsigned height,
                  std::shared_ptr<std::vector<unsigned char> > pixels) override;
  // A default-made error each time. No call records a failure, so asking after a draw gives the
  // same answer as asking before it.
  Graphics::Error GetError() const override { return Graphics::Error(); }
  std::shared_ptr<Graphics::InputLayout> CreateInputLayout(Graphics::InputComponent*, unsigned) override;

  void SetColor(float, float, float, float) override {}
  void SetAlphaTestParam(bool, float, Graphics::eCompareFunction) override {}
  void EnableAlphaTest(bool) override {}
  void SetFogParam(bool, Graphics::eFogMode, float, float, float, float, float, float*) override {}
  void EnableFog(bool) override {}
  // No stack is kept, so pushes and pops need not balance, and the float array is not read.
  void PushMatrix(Graphics::eMatrixMode, float*) override {}
  void PopMatrix(Graphics::eMatrixMode) override {}

  // The same graveyard on every call, shared with the device, so a caller may hold it longer than
  // the device lives.
  std::shared_ptr<Graphics::GpuBufferGraveyard> GetGpuBufferGraveyard() override { return m_graveyard; }

 private:
  std::vector<Graphics::eColorFormat> m_compressed;
  // Both lists are members because their getters return references, which need storage that
  // outlives the call.
  std::vector<Graphics::eGpuProgramType> m_programTypes;
  std::shared_ptr<Graphics::GpuBufferGraveyard> m_graveyard;
};

}  // namespace Fuzz
}  // namespace Kx
