#pragma once

namespace Kx {
namespace Foundation {

// The handle type of a task: clients hold shared handles of it, get them from
// the task manager's RunTask and give them back to Remove.
class Task {
 public:
  virtual ~Task() = default;
};

}  // namespace Foundation
}  // namespace Kx
