#include "foundation/PeriodicalTask.h"

#include "foundation/TaskManagerImpl.h"

namespace Kx {
namespace Foundation {

PeriodicalTask::PeriodicalTask(std::function<void()> func, TaskPriority priority,
                               const std::shared_ptr<WatchDog>& watchDog,
                               const TrackInfo& trackInfo, unsigned period)
    : TaskImpl(std::move(func), priority, watchDog, trackInfo), m_period(period) {}

void PeriodicalTask::Run() {
  TaskImpl::Run();
  auto manager = TaskManagerImpl::GetInstance();
  // The same object goes again, so the client's handle still reaches it.
  if (manager && IsEnabled()) manager->RunTask(m_period, shared_from_this());
}

}  // namespace Foundation
}  // namespace Kx
