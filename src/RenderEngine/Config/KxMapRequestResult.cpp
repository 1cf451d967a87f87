/*
 * Streams a request result as its enumerator's name instead of a number.
 */
#include "RenderEngine/Config/KxMapRequestResult.h"

#include <ostream>

std::ostream& operator<<(std::ostream& out, eKxMapRequestResult result) {
  switch (result) {
    case eKxMapRequestResult_Complete:
      return out << "eKxMapRequestResult_Complete";
    case eKxMapRequestResult_Fail:
      return out << "eKxMapRequestResult_Fail";
    case eKxMapRequestResult_NotFound:
      return out << "eKxMapRequestResult_NotFound";
    // Pending has no case of its own, so 0 is written here.
    default:
      return out << "eKxMapRequestResult_Pending";
  }
}
