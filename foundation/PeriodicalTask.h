#pragma once
#include <memory>

#include "foundation/TaskImpl.h"

namespace Kx {
namespace Foundation {

// A task that, after each run, schedules itself again `period` ms later,
// until it is cancelled. The period runs from the end of one run.
class PeriodicalTask : public TaskImpl, public std::enable_shared_from_this<PeriodicalTask> {
 public:
  PeriodicalTask(std::function<void()> func, TaskPriority priority,
                 const std::shared_ptr<WatchDog>& watchDog, const TrackInfo& trackInfo,
                 unsigned period);

  void Run() override;

  unsigned GetPeriod() const { return m_period; }

 private:
  unsigned m_period;
};

}  // namespace Foundation
}  // namespace Kx
