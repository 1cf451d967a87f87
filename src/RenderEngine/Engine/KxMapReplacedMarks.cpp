/*
 * A bounded queue between the threads that add marks and the one that takes them, guarded by one
 * mutex.
 */
#include "RenderEngine/Engine/KxMapReplacedMarks.h"

void KxMapReplacedMarks::Add(eTileDataType type, uint64_t ticket) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_marks.emplace_back(type, ticket);
  // Adding a 65th mark drops the first.
  if (m_marks.size() > kMost) m_marks.pop_front();
}

std::vector<KxMapReplacedMarks::Mark> KxMapReplacedMarks::Take() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Mark> marks(m_marks.begin(), m_marks.end());
  m_marks.clear();
  return marks;
}
