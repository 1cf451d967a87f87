/*
 * Stamps a task's TrackInfo at each stage and writes a trace line for it through a replaceable
 * logger. The stages must run in the order schedule, begin, end on one TrackInfo, since each later
 * one subtracts the stamp before it. The mutex guards the logger handle alone, so callers must
 * keep two threads off the same TrackInfo.
 */
#include "foundation/WatchDog.h"

#include <mutex>
#include <sstream>

#include "foundation/FoundationFactory.h"
#include "foundation/Logger.h"
#include "foundation/Time.h"

namespace Kx {
namespace Foundation {

WatchDog::WatchDog() : m_time(FoundationFactory::GetTimeObj()) {}

// An empty handle turns output off. A thread that has already copied the old logger may still
// write a line to it after this returns.
void WatchDog::SetLogger(const std::shared_ptr<Logger>& logger) {
  std::unique_lock<std::shared_mutex> lock(m_mutex);
  m_logger = logger;
}

void WatchDog::OutputTraceString(const std::string& text) {
  std::shared_ptr<Logger> logger;
  {
    // The handle is tested and copied under one lock, so a logger removed
    // meanwhile is never called through an empty handle.
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    logger = m_logger;
  }
  // Called without the lock, so a slow logger doesn't hold up SetLogger; the local copy keeps it
  // alive.
  if (logger) logger->Log(Logger_Info, text, Logger_ToFile);
}

void WatchDog::MonitorSchedule(TrackInfo& trackInfo) {
  trackInfo.m_scheduleTime = m_time->timeInMs();
  std::ostringstream line;
  line << "[" << trackInfo.m_scheduleTime << "][ TaskManager ]task schedule in "
       << trackInfo.m_location << " line: " << trackInfo.m_line;
  OutputTraceString(line.str());
}

void WatchDog::MonitorBegin(TrackInfo& trackInfo) {
  trackInfo.m_beginTime = m_time->timeInMs();
  std::ostringstream line;
  // Unsigned subtraction keeps the wait right across the count's wrap: scheduled at 4294967290 and
  // begun at 10 gives 16.
  line << "[" << trackInfo.m_beginTime << "][ TaskManager ]task begin in "
       << trackInfo.m_location << " line: " << trackInfo.m_line << " wait "
       << static_cast<uint32_t>(trackInfo.m_beginTime - trackInfo.m_scheduleTime)
       << " time in Ms";
  OutputTraceString(line.str());
}

void WatchDog::MonitorEnd(TrackInfo& trackInfo) {
  trackInfo.m_endTime = m_time->timeInMs();
  std::ostringstream line;
  line << "[" << trackInfo.m_endTime << "][ TaskManager ]task end in " << trackInfo.m_location
       << " line: " << trackInfo.m_line << " cost "
       << static_cast<uint32_t>(trackInfo.m_endTime - trackInfo.m_beginTime) << " time in Ms";
  OutputTraceString(line.str());
}

}  // namespace Foundation
}  // namespace Kx
