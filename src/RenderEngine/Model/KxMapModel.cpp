/*
 * Collects a model's vertices in parallel lists and reads them out, index by index, into the
 * vertex lists of builders. AddBinaryData fills positions, texture coordinates and texture from a
 * serialized message; it decodes the image at once and hands the pixels to the loader. The mutex
 * covers the read-out, the texture and the binary fill, but not AddVertex, so filling by hand must
 * end before another thread reads.
 */
#include "RenderEngine/Model/KxMapModel.h"

#include <algorithm>

#include "KxMapModelData.pb.h"
#include "proto/KxProtoParse.h"
#include "RenderEngine/Builders/KxMapVertexWriters.h"
#include "RenderEngine/Gpu/KxImage.h"
#include "RenderEngine/Proxy/KxMapTextureLoader.h"
#include "foundation/Log.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("KxMapModel");

KxMapModel::KxMapModel() = default;

KxMapModel::~KxMapModel() = default;

// Both kinds of vertex share the position list and are paired by index alone. A coloured vertex
// followed by a textured one would pair the first texture coordinate with the first position, so a
// model must hold one kind only.
void KxMapModel::AddVertex(const Kx::math::Point3<float>& position, KxMapColor colour) {
  m_positions.push_back(position);
  m_colours.push_back(colour);
}

void KxMapModel::AddVertex(const Kx::math::Point3<float>& position, const Kx::math::Point2<float>& texCoord) {
  m_positions.push_back(position);
  m_texCoords.push_back(texCoord);
}

void KxMapModel::AddTexture(const std::shared_ptr<KxMapTexture>& texture) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_texture = texture;
}

std::shared_ptr<KxMapTexture> KxMapModel::GetTexture() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_texture;
}

void KxMapModel::MoveToBuffer(const std::shared_ptr<std::vector<ColouredVertex>>& vertices) {
  if (!vertices) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  // The shorter list decides: 5 positions and 3 colours give 3 vertices, and a purely textured
  // model gives none here.
  const size_t n = std::min(m_positions.size(), m_colours.size());
  for (size_t i = 0; i < n; ++i) addVertex(*vertices, m_positions[i], m_colours[i]);
}

void KxMapModel::MoveToBuffer(const std::shared_ptr<std::vector<TexturedVertex>>& vertices) {
  if (!vertices) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  const size_t n = std::min(m_positions.size(), m_texCoords.size());
  for (size_t i = 0; i < n; ++i) addVertex(*vertices, m_positions[i], m_texCoords[i]);
}

bool KxMapModel::AddBinaryData(const std::shared_ptr<KxMapTextureLoader>& loader, const unsigned char* data,
                               unsigned int size) {
  // The lock is held through parsing and image decoding, so GetTexture and MoveToBuffer on other
  // threads wait until this call ends.
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!data || size == 0) return true;
  // What was read before a fault is used all the same; the caller learns of it.
  KxMapModelData::Data message;
  const bool whole =
      com::koramex::proto::KxProtoParse(message, data, size) != com::koramex::proto::KxProtoParse_Malformed;
  // Vertices are appended, so the room asked for counts those already held.
  m_positions.reserve(m_positions.size() + size_t(message.vertices_size()));
  m_texCoords.reserve(m_texCoords.size() + size_t(message.vertices_size()));
  for (const KxMapModelData::Vertex& vertex : message.vertices()) {
    m_positions.emplace_back(vertex.x(), vertex.y(), vertex.z());
    m_texCoords.emplace_back(vertex.s(), vertex.t());
  }
  if (!message.has_image()) return whole;
  // The image's length is that of the bytes that came, whatever the message
  // states as its size.
  const std::string& image = message.image();
  KxByteArray bytes(new uint8_t[image.size()]);
  std::copy(image.begin(), image.end(), bytes.get());
  const KxImageResult decoded = KxDecodeImage(bytes, static_cast<uint32_t>(image.size()), false);
  // A failed image does not change the result: the vertices stay, and the return value speaks only
  // of the message's wire data.
  if (decoded.first != eKxImageStatus_Success || !decoded.second) {
    KX_LOG(s_topic, Kx::Foundation::LogLevel_Error)
        << "OpenGL Map Engine: 3D texture decode failed, result code: " << static_cast<int>(decoded.first) << "\n";
    return whole;
  }
  if (!loader) return whole;
  const KxBitmap& bitmap = *decoded.second;
  // Assigned directly because AddTexture would lock the same mutex again, and std::mutex is not
  // recursive.
  m_texture = loader->AsyncLoad(bitmap.GetPixels(), bitmap.GetSize(), bitmap.GetWidth(), bitmap.GetHeight(),
                                bitmap.GetFormat(), true, Kx::Graphics::eSamplerAddressMode_Clamp, false,
                                eTileDataType_End);
  return whole;
}
