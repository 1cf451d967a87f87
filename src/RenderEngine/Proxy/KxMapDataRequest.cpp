#include "RenderEngine/Proxy/KxMapDataRequest.h"

#include <ostream>

std::ostream& operator<<(std::ostream& out, eKxMapRequestResult result) {
  switch (result) {
    case eKxMapRequestResult_Complete:
      return out << "eKxMapRequestResult_Complete";
    case eKxMapRequestResult_Fail:
      return out << "eKxMapRequestResult_Fail";
    case eKxMapRequestResult_NotFound:
      return out << "eKxMapRequestResult_NotFound";
    default:
      return out << "eKxMapRequestResult_Pending";
  }
}

bool KxMapDataRequest::IsRefusalStatus(long httpStatus) {
  return httpStatus == 401 || httpStatus == 403 || httpStatus == 407;
}

void KxMapDataRequest::CompleteWith(eKxMapRequestResult result, bool refusedByServer,
                                    std::optional<uint64_t> unanswered) {
  std::lock_guard<std::mutex> lock(m_completing);
  const bool failed = result == eKxMapRequestResult_Fail;
  SetServerRefused(failed && refusedByServer);
  SetUnanswered(failed ? unanswered : std::nullopt);
  SetRequestResult(result);
}

void KxMapDataRequest::CompleteNext(KxMapDataRequest& next, eKxMapRequestResult result) const {
  next.CompleteWith(result, ServerRefused(), Unanswered());
}
