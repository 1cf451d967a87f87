/*
 * Takes the place of the platform log's sink while the object lives, keeps the first offending
 * line and a count of later ones until TakeFault collects them, and hands each line on to the sink
 * it replaced.
 */
#include "HostLifeLogWatch.h"

#include <cstdio>

namespace Kx {
namespace Test {

HostLifeLogWatch::HostLifeLogWatch() {
  m_previous = Foundation::PlatformLog::SetSink(
      [this](int priority, const std::string& tag, const std::string& text) { Watch(priority, tag, text); });
}

HostLifeLogWatch::~HostLifeLogWatch() { Foundation::PlatformLog::SetSink(std::move(m_previous)); }

void HostLifeLogWatch::Watch(int priority, const std::string& tag, const std::string& text) {
  const size_t firstBreak = text.find_first_of("\r\n");
  // A break counts only when text follows it: "a\n" gives 1 + 1 < 2, false, while "a\nb" gives 2 <
  // 3, true.
  const bool broken = firstBreak != std::string::npos && firstBreak + 1 < text.size();
  const bool glFailed = priority >= Foundation::PlatformLog_Error && text.find("(OpenGLError)") != std::string::npos;
  if (broken || glFailed) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_fault.empty()) {
      m_fault = std::string(broken ? "a line of several lines: \"" : "a GL call failed: \"") +
                text.substr(0, text.find_last_not_of("\r\n") + 1) + "\"";
    } else {
      ++m_more;
    }
  }
  // The lock is released by now, so the earlier sink runs outside it.
  if (m_previous) {
    m_previous(priority, tag, text);
  } else {
    // What the platform log would have written; the sink stands in its place.
    std::fprintf(stderr, "%s: %s", tag.c_str(), text.c_str());
  }
}

std::string HostLifeLogWatch::TakeFault() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::string fault = std::move(m_fault);
  if (!fault.empty() && m_more) fault += " (and " + std::to_string(m_more) + " more such lines)";
  // A moved-from string has no promised content, hence the clear.
  m_fault.clear();
  m_more = 0;
  return fault;
}

}  // namespace Test
}  // namespace Kx
