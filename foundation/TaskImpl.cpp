/*
 * Runs a client's function between the watchdog's begin and end marks, then reports to the task
 * manager singleton, which may start a waiting task in its place. The watchdog is held weakly, so
 * a task that outlives it still runs, only without the marks. Cancelling skips the function but
 * neither the marks nor the report.
 */
#include "foundation/TaskImpl.h"

#include <exception>

#include "foundation/Log.h"
#include "foundation/TaskManagerImpl.h"
#include "foundation/WatchDog.h"

KX_LOG_INIT();
static Kx::Foundation::Topic s_topic("TaskManager");

namespace Kx {
namespace Foundation {

TaskImpl::TaskImpl(std::function<void()> func, TaskPriority priority,
                   const std::shared_ptr<WatchDog>& watchDog, const TrackInfo& trackInfo)
    : m_func(std::move(func)),
      m_watchDog(watchDog),
      m_priority(std::make_shared<TaskPriority>(priority)),
      m_trackInfo(trackInfo) {}

// The priority gets its own object, so changing it through GetPriority on the copy leaves the
// original alone.
TaskImpl::TaskImpl(const TaskImpl& other, const TrackInfo& trackInfo)
    : Task(),
      m_func(other.m_func),
      m_watchDog(other.m_watchDog),
      m_priority(std::make_shared<TaskPriority>(*other.m_priority)),
      m_trackInfo(trackInfo) {}

void TaskImpl::StartupSchedule() {
  if (auto watchDog = m_watchDog.lock()) watchDog->MonitorSchedule(m_trackInfo);
}

void TaskImpl::Run() {
  auto watchDog = m_watchDog.lock();
  if (watchDog) watchDog->MonitorBegin(m_trackInfo);
  if (m_enabled.load()) CallFunc();
  if (watchDog) watchDog->MonitorEnd(m_trackInfo);
  // Reported for a cancelled task too, because the manager counted it at the hand-over. The handle
  // is empty once the exit handler has released the instance.
  if (auto manager = TaskManagerImpl::GetInstance()) manager->TaskCompleted();
}

void TaskImpl::CallFunc() {
  if (!m_func) return;
  // A throwing task must still end its run and report its completion: an
  // exception leaving a worker would end the process and leave its place
  // in the manager taken for good.
  try {
    m_func();
  } catch (const std::exception& error) {
    KX_LOG(s_topic, LogLevel_Error) << "Task started at " << m_trackInfo.m_location
                                    << " line " << m_trackInfo.m_line
                                    << " threw: " << error.what();
  } catch (...) {
    KX_LOG(s_topic, LogLevel_Error) << "Task started at " << m_trackInfo.m_location
                                    << " line " << m_trackInfo.m_line
                                    << " threw an unknown exception";
  }
}

}  // namespace Foundation
}  // namespace Kx
