#pragma once
#include <cstdint>
#include <string>

namespace Kx {
namespace Foundation {

// Where a task was started and when it was last scheduled, begun and ended
// (milliseconds of the foundation time).
struct TrackInfo {
  std::string m_location;
  uint32_t m_line = 0;
  uint32_t m_beginTime = 0;
  uint32_t m_endTime = 0;
  uint32_t m_scheduleTime = 0;
};

}  // namespace Foundation
}  // namespace Kx
