#include "RenderEngine/Proxy/KxMapDataRequest.h"

bool KxMapDataRequest::IsRefusalStatus(long httpStatus) {
  return httpStatus == 401 || httpStatus == 403 || httpStatus == 407;
}

void KxMapDataRequest::CompleteWith(eKxMapRequestResult result, bool refusedByServer,
                                    std::optional<uint64_t> unanswered) {
  // Not recursive: a SetRequestResult override must not call CompleteWith on the same request.
  std::lock_guard<std::mutex> lock(m_completing);
  const bool failed = result == eKxMapRequestResult_Fail;
  // The marks are set before completing so that SetRequestResult can read them; any result but
  // Fail clears what an earlier part left.
  SetServerRefused(failed && refusedByServer);
  SetUnanswered(failed ? unanswered : std::nullopt);
  SetRequestResult(result);
}

void KxMapDataRequest::CompleteNext(KxMapDataRequest& next, eKxMapRequestResult result) const {
  next.CompleteWith(result, ServerRefused(), Unanswered());
}
