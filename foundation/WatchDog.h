#pragma once
#include <memory>
#include <shared_mutex>
#include <string>

#include "foundation/TrackInfo.h"

namespace Kx {
namespace Foundation {

class Logger;
class Time;

// The task manager's tracing channel: records when a task is handed to the
// pool, begins and ends, and forwards every trace line to the logger (none
// until SetLogger; lines are dropped meanwhile).
class WatchDog {
 public:
  WatchDog();
  WatchDog(const WatchDog&) = delete;
  WatchDog& operator=(const WatchDog&) = delete;

  void SetLogger(const std::shared_ptr<Logger>& logger);
  void OutputTraceString(const std::string& text);

  void MonitorSchedule(TrackInfo& trackInfo);
  void MonitorBegin(TrackInfo& trackInfo);
  void MonitorEnd(TrackInfo& trackInfo);

 private:
  std::shared_ptr<Logger> m_logger;
  std::shared_mutex m_mutex;
  std::shared_ptr<Time> m_time;
};

}  // namespace Foundation
}  // namespace Kx
