/*
 * Creates the frame buffer up front or at the first texture's size, and compares context
 * generations before each attach or bind. Make records size and generation together, which lets
 * FollowContext rebuild at the same size. StartUsing attaches no texture itself, so SetFBOTexture
 * belongs before it.
 */
#include "RenderEngine/Gpu/KxMapFBO.h"

#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderInterface/RenderInterface.h"

KxMapFBO::KxMapFBO(std::shared_ptr<Kx::Graphics::RenderInterface> renderInterface, unsigned width,
                   unsigned height)
    : m_renderInterface(std::move(renderInterface)) {
  if (width != 0 && height != 0) Make(width, height);
}

void KxMapFBO::Make(unsigned width, unsigned height) {
  if (!m_renderInterface) return;
  m_frameBuffer = m_renderInterface->CreateFrameBufferObject(width, height);
  m_width = width;
  m_height = height;
  m_generation = m_renderInterface->ContextGeneration();
}

void KxMapFBO::FollowContext() {
  // Reads the device unchecked once a buffer exists, so callers test m_renderInterface first.
  if (!m_frameBuffer || m_renderInterface->ContextGeneration() == m_generation) return;
  m_frameBuffer.reset();
  Make(m_width, m_height);
}

KxMapFBO::~KxMapFBO() {
  m_frameBuffer.reset();
  m_renderInterface.reset();
}

bool KxMapFBO::SetFBOTexture(std::shared_ptr<KxMapTexture>& texture) {
  if (!texture || !texture->IsLoaded()) return false;
  if (m_renderInterface) FollowContext();
  if (!m_frameBuffer && m_renderInterface) {
    const Kx::Graphics::Texture2DParam& param = texture->GetParam();
    Make(param.width, param.height);
  }
  // With no device or frame buffer the texture still counts as accepted, so the caller does not
  // keep retrying.
  if (!m_renderInterface || !m_frameBuffer) return true;
  m_renderInterface->AttachTextureFBO(m_frameBuffer, texture->GetTexture());
  // The zeros are placeholders: the device writes the sixteen floats in place, as rows of four,
  // before the texture gets them.
  Kx::math::Matrix<float> matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 Kx::math::matrix_type::General);
  m_renderInterface->FillFrameBufferObjectTextureMatrix(reinterpret_cast<float(*)[4]>(matrix.m));
  texture->SetTextureMatrix(matrix);
  return true;
}

void KxMapFBO::StartUsing() {
  if (m_renderInterface) FollowContext();
  if (m_renderInterface && m_frameBuffer) m_renderInterface->BindFrameBufferObject(m_frameBuffer);
}

void KxMapFBO::StopUsing() {
  if (m_renderInterface && m_frameBuffer) m_renderInterface->UnbindFrameBufferObject(m_frameBuffer);
}
