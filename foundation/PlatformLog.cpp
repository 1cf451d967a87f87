/*
 * Sends one line of text to an installed sink or, when there is none, to the platform's own log.
 * One mutex covers both the choice of sink and the output, so a sink runs with that lock held and
 * must not call Write or SetSink itself.
 */
#include "foundation/PlatformLog.h"

#include <cstdio>
#include <mutex>

#ifdef __ANDROID__
#include <android/log.h>
#endif

#include "foundation/NeverDestroyed.h"

namespace Kx {
namespace Foundation {

namespace {
// Both never destroyed: worker threads log up to the process's end.
std::mutex& sinkMutex() {
  static NeverDestroyed<std::mutex> m;
  return m.Get();
}
PlatformLog::Sink& currentSink() {
  static PlatformLog::Sink* const s = new PlatformLog::Sink;
  return *s;
}
char priorityLetter(int priority) {
  // Indexed by priority: 5 gives 'W' and 8 gives 'S', while 0, 1 and values out of range give '?'.
  static const char letters[] = "??VDIWEFS";
  return priority >= 0 && priority <= PlatformLog_Silent ? letters[priority] : '?';
}
}  // namespace

int PlatformLog::Write(int priority, const char* tag, const char* text) {
  // A null pointer becomes an empty string, as std::string must not be built from null.
  const std::string t = tag ? tag : "";
  const std::string m = text ? text : "";
  std::lock_guard<std::mutex> lock(sinkMutex());
  if (currentSink()) {
    currentSink()(priority, t, m);
    return 1;
  }
#ifdef __ANDROID__
  __android_log_write(priority, t.c_str(), m.c_str());
#else
  // One fwrite per line keeps lines of several threads apart.
  std::string line;
  line.reserve(t.size() + m.size() + 4);
  line += priorityLetter(priority);
  line += '/';
  line += t;
  line += ": ";
  line += m;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
#endif
  return 1;
}

PlatformLog::Sink PlatformLog::SetSink(Sink sink) {
  std::lock_guard<std::mutex> lock(sinkMutex());
  Sink previous = std::move(currentSink());
  currentSink() = std::move(sink);
  return previous;
}

}  // namespace Foundation
}  // namespace Kx
