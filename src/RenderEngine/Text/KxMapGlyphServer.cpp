#include "RenderEngine/Text/KxMapGlyphServer.h"

KxMapGlyphServer::KxMapGlyphServer(const std::shared_ptr<IKxMapGlyphProxy>& glyphProxy,
                                   const std::shared_ptr<KxMapTextureLoader>& textureLoader,
                                   const std::shared_ptr<KxMapConf>& conf)
    : m_glyphProxy(glyphProxy), m_textureLoader(textureLoader), m_conf(conf) {}

uint32_t KxMapGlyphServer::UnusedSlots() const { return 0; }

void KxMapGlyphServer::ProcessQueue() {}
