#include "RenderEngine/Model/KxMapModel.h"

#include <algorithm>

#include "RenderEngine/Builders/KxMapVertexWriters.h"

KxMapModel::KxMapModel() = default;

KxMapModel::~KxMapModel() = default;

void KxMapModel::AddVertex(const Kx::math::Point3<float>& position, KxMapColor colour) {
  m_positions.push_back(position);
  m_colours.push_back(colour);
}

void KxMapModel::AddVertex(const Kx::math::Point3<float>& position, const Kx::math::Point2<float>& texCoord) {
  m_positions.push_back(position);
  m_texCoords.push_back(texCoord);
}

void KxMapModel::MoveToBuffer(const std::shared_ptr<std::vector<ColouredVertex>>& vertices) {
  if (!vertices) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  const size_t n = std::min(m_positions.size(), m_colours.size());
  for (size_t i = 0; i < n; ++i) addVertex(*vertices, m_positions[i], m_colours[i]);
}

void KxMapModel::MoveToBuffer(const std::shared_ptr<std::vector<TexturedVertex>>& vertices) {
  if (!vertices) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  const size_t n = std::min(m_positions.size(), m_texCoords.size());
  for (size_t i = 0; i < n; ++i) addVertex(*vertices, m_positions[i], m_texCoords[i]);
}

void KxMapModel::AddBinaryData(const std::shared_ptr<KxMapTextureLoader>&, const unsigned char* data,
                               unsigned int size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!data || size == 0) return;
  // Parsing the message into vertices and a texture is not part of the model yet.
}
