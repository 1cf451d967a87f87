#pragma once
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/Logger.h"
#include "foundation/NeverDestroyed.h"

namespace Kx {
namespace Foundation {

// Writes timestamped lines to "<path><file name>" and the platform log, or
// collects them in a memory buffer written out when full and at destruction.
// One logger's buffer is fed by one thread at a time.
class LoggerImpl : public Logger {
 public:
  static constexpr unsigned kDefaultBufferCapacity = 1u << 20;

  // `bufferCapacity` is the size tried first for the buffer.
  explicit LoggerImpl(unsigned bufferCapacity = kDefaultBufferCapacity);
  ~LoggerImpl() override;
  LoggerImpl(const LoggerImpl&) = delete;
  LoggerImpl& operator=(const LoggerImpl&) = delete;

  void SetPath(std::string path) override;
  void SetFilterLevel(Logger_FilterLevel level) override;
  void SetLogFileName(std::string name) override;
  int Log(Logger_Priority priority, std::string text, int targets) override;
  int LogToBuffer(Logger_Priority priority, std::string text) override;

  void LogToConsole(std::string line, Logger_Priority priority);
  void LogToFile(std::string line);
  void flushLogBuffer();
  void writeLogToBuffer(const char* text, unsigned length);
  std::string formatLogContent(Logger_Priority priority, std::string text);
  // The current local time as a timestamp text; empty when it cannot be read.
  static std::string getCurretTime();
  // "year-month-day hours:minutes:seconds.milliseconds " in plain decimal.
  static std::string FormatTimestamp(const tm& local, long milliseconds);

  // The text stored in place of a line that does not fit the whole buffer.
  static const std::string& OverflowNotice();

 private:
  std::string FileName() const { return m_path + m_fileName; }
  bool AllocateBuffer();

  std::string m_path;
  std::string m_fileName = "default.log";
  std::unique_ptr<char[]> m_buffer;
  char* m_writePos = nullptr;
  unsigned m_capacity;
  Logger_FilterLevel m_filterLevel = 1;

  // Guards every write to a log file, across all loggers; never destroyed,
  // as threads may log while the process exits.
  static NeverDestroyed<std::mutex> m_lock;
};

}  // namespace Foundation
}  // namespace Kx
