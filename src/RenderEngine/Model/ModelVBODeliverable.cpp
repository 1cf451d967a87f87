/*
 * Turns one model's baked geometry into what the renderer draws: a vertex buffer per layout and a
 * copy of the segments, whose textures are then requested from the loader. The segments are copied
 * by value, so setting a texture or alpha here leaves the geometry's own segments unchanged.
 */
#include "RenderEngine/Model/ModelVBODeliverable.h"

#include <algorithm>
#include <cstdint>

#include "RenderEngine/Builders/KxMapVBO.h"
#include "RenderEngine/Gpu/KxMapTexture.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Error;
using Kx::Graphics::eColorFormat_RGBA;
using Kx::Graphics::eSamplerAddressMode_Clamp;
using Kx::Graphics::eSamplerAddressMode_Wrap;

KX_LOG_INIT();
static Kx::Foundation::Topic s_deliverableTopic("ModelVBODeliverable");

namespace Kx {
namespace openGLMap {

namespace {

// The buffer of one layout, over the geometry's list of that layout.
template <typename Vertex>
void MakeBuffer(std::shared_ptr<KxMapVBO<Vertex>>& buffer,
                const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                const ModelVBOGeometry& geometry) {
  buffer = std::make_shared<KxMapVBO<Vertex>>(renderInterface, geometry.VertexContainer<Vertex>());
}

}  // namespace

ModelVBODeliverable::ModelVBODeliverable(const std::shared_ptr<Kx::Graphics::RenderInterface>& renderInterface,
                                         const ModelVBOGeometry& geometry,
                                         const std::shared_ptr<KxMapTextureLoader>& textureLoader)
    : m_segments(geometry.GetSegments()), m_origin(geometry.GetOrigin()) {
  // Expands over the tuple so that each element's type picks its vertex layout; a layout with an
  // empty list gets a buffer object as well.
  std::apply([&](auto&... buffer) { (MakeBuffer(buffer, renderInterface, geometry), ...); }, m_buffers);
  // Checked after the buffers are made, so a missing loader costs the textures but not the shapes.
  if (!textureLoader) {
    KX_LOG(s_deliverableTopic, LogLevel_Error) << "Null textureLoader in ModelVBODeliverable constructor\n";
    return;
  }
  RequestTextures(*textureLoader);
}

void ModelVBODeliverable::RequestTextures(KxMapTextureLoader& loader) {
  for (ModelVBOGeometry::Segment& segment : m_segments) {
    const ShapeAttributes& attributes = segment.attributes;
    const ClientTexture& client = attributes.GetClientTexture();
    // Client pixels win when the shape also names a texture file; with neither, segment.texture
    // stays null.
    if (client.data) {
      // The loader refuses a size short of width x height x 4.
      const uint64_t bytes = uint64_t(client.width) * client.height * 4;
      // The 64-bit product keeps a large size from wrapping: 40000 x 40000 x 4 is 6400000000,
      // which is capped at 4294967295 and so stays short of the needed size, where 32 bits would
      // have wrapped to 2105032704.
      segment.texture = loader.AsyncLoad(client.data, static_cast<uint32_t>(std::min<uint64_t>(bytes, UINT32_MAX)),
                                         client.width, client.height, eColorFormat_RGBA, false,
                                         eSamplerAddressMode_Clamp, false, eTileDataType_End);
    } else if (!attributes.GetTextureName().empty()) {
      const auto mode =
          attributes.GetStyleName() == "pattern_texture" ? eSamplerAddressMode_Wrap : eSamplerAddressMode_Clamp;
      segment.texture =
          loader.AsyncLoad(attributes.GetTextureName(), eColorFormat_RGBA, false, mode, {}, eTileDataType_End);
    }
  }
}

void ModelVBODeliverable::ModifyAlphaValue(unsigned char alpha) {
  for (ModelVBOGeometry::Segment& segment : m_segments) segment.attributes.SetAlpha(alpha);
}

}  // namespace openGLMap
}  // namespace Kx
