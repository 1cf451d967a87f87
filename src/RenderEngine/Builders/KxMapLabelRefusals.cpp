/*
 * Keeps one optional request per label index; holding a request is itself the mark of refusal. The
 * list only grows, so a smaller Resize loses no refusal.
 */
#include "RenderEngine/Builders/KxMapLabelRefusals.h"

#include <algorithm>

void KxMapLabelRefusals::Resize(size_t count) {
  if (count > m_refused.size()) m_refused.resize(count);
}

// An index past the end counts as not refused, so this may be called before any Resize.
bool KxMapLabelRefusals::Refused(size_t index) const { return index < m_refused.size() && m_refused[index]; }

bool KxMapLabelRefusals::Ask(size_t index, const KxMapGlyphRequest& request, const std::function<bool()>& ask) {
  // Room is made first, so the write below stays in range.
  Resize(index + 1);
  if (ask()) return true;
  m_refused[index] = request;
  return false;
}

bool KxMapLabelRefusals::Any() const {
  return std::any_of(m_refused.begin(), m_refused.end(), [](const auto& request) { return request.has_value(); });
}

std::shared_ptr<const KxMapLabelRefusals::Requests> KxMapLabelRefusals::RefusedRequests() const {
  auto requests = std::make_shared<Requests>();
  for (const auto& request : m_refused) {
    if (request) requests->push_back(*request);
  }
  if (requests->empty()) return nullptr;
  return requests;
}
