#include "RenderEngine/Model/KxMapModel.h"

KxMapModel::KxMapModel() = default;

KxMapModel::~KxMapModel() = default;

void KxMapModel::AddBinaryData(const std::shared_ptr<KxMapTextureLoader>&, const unsigned char* data,
                               unsigned int size) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!data || size == 0) return;
  // Parsing the message into vertices and a texture is not part of the model yet.
}
