#pragma once
// The worker pools of the resource proxies: a fixed number of threads, and a
// queued task with a higher priority value runs first. The shutdown policy
// says whether queued tasks still run when the last handle goes.
#include "foundation/threadpool/thread_pool.h"

template <template <typename> class ShutdownPolicy>
using KxResourcePool =
    boost::threadpool::thread_pool<boost::threadpool::prio_task_func, boost::threadpool::prio_scheduler,
                                   boost::threadpool::static_size, boost::threadpool::resize_controller,
                                   ShutdownPolicy>;
