#include "RenderEngine/Renderers/KxMapDebugGridRenderer.h"

KxMapDebugGridRenderer::KxMapDebugGridRenderer(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                               const std::shared_ptr<KxMapGlyphServer>& glyphServer,
                                               const std::shared_ptr<KxMapShdrU203<false, false>>& program)
    : m_renderInterface(renderInterface), m_glyphServer(glyphServer), m_program(program) {}

void KxMapDebugGridRenderer::Render(const std::shared_ptr<KxMapRenderSet>&, const KxMapCamera&,
                                    const std::shared_ptr<KxMapTextureLoader>&) {}

