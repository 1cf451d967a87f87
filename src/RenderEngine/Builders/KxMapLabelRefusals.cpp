#include "RenderEngine/Builders/KxMapLabelRefusals.h"

#include <algorithm>

#include "RenderEngine/Text/KxMapGlyphServer.h"

void KxMapLabelRefusals::Resize(size_t count) {
  if (count > m_freeCellsBefore.size()) m_freeCellsBefore.resize(count, -1);
}

bool KxMapLabelRefusals::Refused(size_t index) const {
  return index < m_freeCellsBefore.size() && m_freeCellsBefore[index] >= 0;
}

bool KxMapLabelRefusals::Ask(size_t index, const KxMapGlyphServer& server, const std::function<bool()>& ask) {
  Resize(index + 1);
  const int freeCells = server.UnusedSlots();
  if (ask()) return true;
  m_freeCellsBefore[index] = std::max(freeCells, 0);
  return false;
}

bool KxMapLabelRefusals::Any() const {
  return std::any_of(m_freeCellsBefore.begin(), m_freeCellsBefore.end(), [](int cells) { return cells >= 0; });
}

int KxMapLabelRefusals::FreeCellsBefore() const {
  int most = 0;
  for (const int cells : m_freeCellsBefore) most = std::max(most, cells);
  return most;
}
