#pragma once
// The engine's log lines as a host's developer reads them, watched while it
// lives: every line is one line (one break, at its end), and no GL call
// failed. Lines go on to the sink installed before.
#include <mutex>
#include <string>

#include "foundation/PlatformLog.h"

namespace Kx {
namespace Test {

class HostLifeLogWatch {
 public:
  HostLifeLogWatch();
  ~HostLifeLogWatch();
  HostLifeLogWatch(const HostLifeLogWatch&) = delete;
  HostLifeLogWatch& operator=(const HostLifeLogWatch&) = delete;

  // The first line seen since the last call that breaks the rule, with
  // how many more did; empty when none did.
  std::string TakeFault();

 private:
  void Watch(int priority, const std::string& tag, const std::string& text);

  std::mutex m_mutex;
  std::string m_fault;
  unsigned m_more = 0;
  Foundation::PlatformLog::Sink m_previous;
};

}  // namespace Test
}  // namespace Kx
