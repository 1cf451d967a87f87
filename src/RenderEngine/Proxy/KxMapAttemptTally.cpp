/*
 * Counts the answers of an attempt's parts and derives one result from the counts, a failure
 * outranking a part not found.
 */
#include "RenderEngine/Proxy/KxMapAttemptTally.h"

bool KxMapAttemptTally::Note(eKxMapRequestResult result, bool refused, size_t parts) {
  // With zero parts this returns false at once, so no call reports a last answer.
  if (m_answers >= parts) return false;
  ++m_answers;
  if (result == eKxMapRequestResult_Fail) {
    ++m_failures;
    if (refused) ++m_refusals;
  } else if (result == eKxMapRequestResult_NotFound) {
    m_notFound = true;
  }
  return m_answers == parts;
}

eKxMapRequestResult KxMapAttemptTally::Result() const {
  if (m_failures > 0) return eKxMapRequestResult_Fail;
  return m_notFound ? eKxMapRequestResult_NotFound : eKxMapRequestResult_Complete;
}
