/*
 * Stamps log lines with local time and priority and sends them out along two paths. Log writes at
 * once to the platform log, the file or both; LogToBuffer gathers lines in memory, and
 * flushLogBuffer appends them to the file when the next line does not fit and at destruction. The
 * file name is put together at each write, so buffered lines go to the file that is set when they
 * are flushed.
 */
#include "foundation/LoggerImpl.h"

#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/PlatformLog.h"

namespace Kx {
namespace Foundation {

NeverDestroyed<std::mutex> LoggerImpl::m_lock;

namespace {
const char* PriorityText(Logger_Priority priority) {
  switch (priority) {
    case Logger_Error: return "ERROR";
    case Logger_Warning: return "WARN";
    case Logger_Info: return "INFO";
  }
  // Reached only by a value outside the enum; formatLogContent then returns an empty line.
  return nullptr;
}

// Appends `size` bytes to the named file; false when it cannot be opened.
bool AppendToFile(const std::string& fileName, const char* data, size_t size) {
  FILE* file = std::fopen(fileName.c_str(), "a");
  if (!file) return false;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  return true;
}
}  // namespace

const std::string& LoggerImpl::OverflowNotice() {
  // Never destroyed: threads may log while the process exits.
  static const NeverDestroyed<std::string> notice(
      "=============WARNING!!! string is too long for buffer.=============\n");
  return notice.Get();
}

LoggerImpl::LoggerImpl(unsigned bufferCapacity) : m_capacity(bufferCapacity) {}

LoggerImpl::~LoggerImpl() {
  if (m_buffer) flushLogBuffer();
}

void LoggerImpl::SetPath(std::string path) {
  // An empty path keeps the one set before. The slash is needed because FileName only joins path
  // and name.
  if (path.empty()) return;
  if (path.back() != '/') path += '/';
  m_path = std::move(path);
}

// Level 1 lets only errors through, 3 all three priorities, 0 none.
void LoggerImpl::SetFilterLevel(Logger_FilterLevel level) { m_filterLevel = level; }

void LoggerImpl::SetLogFileName(std::string name) { m_fileName = std::move(name); }

int LoggerImpl::Log(Logger_Priority priority, std::string text, int targets) {
  if (targets == 0 || !(priority < m_filterLevel)) return 0;
  const std::string line = formatLogContent(priority, std::move(text));
  if (targets & Logger_ToConsole) LogToConsole(line, priority);
  if (targets & Logger_ToFile) LogToFile(line);
  return static_cast<int>(line.size());
}

int LoggerImpl::LogToBuffer(Logger_Priority priority, std::string text) {
  if (!(priority < m_filterLevel)) return 0;
  const std::string line = formatLogContent(priority, std::move(text));
  writeLogToBuffer(line.c_str(), static_cast<unsigned>(line.size()));
  return static_cast<int>(line.size());
}

void LoggerImpl::LogToConsole(std::string line, Logger_Priority priority) {
  const int platformPriority = priority == Logger_Error     ? PlatformLog_Error
                               : priority == Logger_Warning ? PlatformLog_Warn
                                                            : PlatformLog_Info;
  PlatformLog::Write(platformPriority, "FoundationLog", line.c_str());
}

void LoggerImpl::LogToFile(std::string line) {
  std::lock_guard<std::mutex> lock(m_lock.Get());
  AppendToFile(FileName(), line.data(), line.size());
}

void LoggerImpl::flushLogBuffer() {
  if (!m_buffer) return;
  std::lock_guard<std::mutex> lock(m_lock.Get());
  // The write position goes back to the start only once the file was opened; otherwise the text
  // stays for a later flush.
  if (AppendToFile(FileName(), m_buffer.get(), static_cast<size_t>(m_writePos - m_buffer.get()))) {
    m_writePos = m_buffer.get();
    *m_writePos = '\0';
  }
}

bool LoggerImpl::AllocateBuffer() {
  // Try the full size first and halve on failure: 21 attempts take 1 MiB
  // down to a single character.
  unsigned capacity = m_capacity;
  for (int attempt = 0; attempt < 21 && capacity > 0; ++attempt, capacity /= 2) {
    // The extra char holds the terminator of a full buffer. With nothrow a failed allocation gives
    // null, so the loop can go on to half the size.
    char* buffer = new (std::nothrow) char[capacity + 1];
    if (buffer) {
      m_buffer.reset(buffer);
      // Later checks must measure against the size obtained, not the one asked for.
      m_capacity = capacity;
      m_buffer[capacity] = '\0';
      m_writePos = buffer;
      *m_writePos = '\0';
      return true;
    }
  }
  return false;
}

void LoggerImpl::writeLogToBuffer(const char* text, unsigned length) {
  if (!m_buffer && !AllocateBuffer()) return;  // no memory at all: dropped
  // Flushing cannot help a line longer than the whole buffer, so the notice takes its place.
  if (length > m_capacity) {
    text = OverflowNotice().c_str();
    length = static_cast<unsigned>(OverflowNotice().size());
    if (length > m_capacity) return;  // not even the notice fits
  }
  // With a capacity of 100 and 80 used, 20 are left: a line of 20 still fits, one of 21 flushes
  // first.
  auto spaceLeft = [this] { return m_capacity - static_cast<unsigned>(m_writePos - m_buffer.get()); };
  if (spaceLeft() < length) {
    // Takes m_lock itself, so it must not be called with that lock held: std::mutex is not
    // recursive.
    flushLogBuffer();
    // The file could not take the buffered lines: they stay, this one goes.
    if (spaceLeft() < length) return;
  }
  std::memcpy(m_writePos, text, length);
  m_writePos += length;
  *m_writePos = '\0';
}

std::string LoggerImpl::formatLogContent(Logger_Priority priority, std::string text) {
  const char* priorityText = PriorityText(priority);
  if (!priorityText) return std::string();
  std::string line = getCurretTime();
  line += '\t';
  line += priorityText;
  line += '\t';
  line += text;
  line += '\n';
  return line;
}

std::string LoggerImpl::getCurretTime() {
  timeval now{};
  gettimeofday(&now, nullptr);
  const time_t seconds = now.tv_sec;
  tm local{};
  // The reentrant form: every logging thread gets its own result.
  if (!localtime_r(&seconds, &local)) return std::string();
  return FormatTimestamp(local, static_cast<long>(now.tv_usec / 1000));
}

std::string LoggerImpl::FormatTimestamp(const tm& local, long milliseconds) {
  char text[96];
  // tm counts years from 1900 and months from 0, and no field is padded: tm_year 124, tm_mon 0,
  // tm_mday 5 at 9:03:07 and 40 ms gives "2024-1-5 9:3:7.40 ".
  std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d.%ld ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                milliseconds);
  return text;
}

}  // namespace Foundation
}  // namespace Kx
