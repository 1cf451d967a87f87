#include "RenderEngine/Overlays/KxMapBreadcrumbTrail.h"

#include <cstring>

void KxMapBreadcrumbTrail::Clear() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_positions.clear();
}

void KxMapBreadcrumbTrail::GetData(std::vector<unsigned char>& out) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  out.reserve(out.size() + m_positions.size() * s_recordSize);
  for (const Kx::math::DM5Position& position : m_positions) {
    const Kx::math::Point3<double>& raw = position.Raw();
    const double values[3] = {raw[0], raw[1], raw[2]};
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(values);
    out.insert(out.end(), bytes, bytes + s_recordSize);
  }
}

void KxMapBreadcrumbTrail::SetData(std::vector<unsigned char>::const_iterator begin,
                                   std::vector<unsigned char>::const_iterator end) {
  const size_t records = static_cast<size_t>(end - begin) / s_recordSize;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_positions.reserve(m_positions.size() + records);
  for (size_t i = 0; i < records; ++i) {
    double values[3];
    std::memcpy(values, &*(begin + i * s_recordSize), s_recordSize);
    m_positions.emplace_back(values[0], values[1], values[2]);
  }
}
