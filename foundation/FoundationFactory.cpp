#include "foundation/FoundationFactory.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "foundation/DataPaths.h"
#include "foundation/NeverDestroyed.h"
#include "foundation/StandardFactory.h"

namespace Kx {
namespace Foundation {

// Set once and never replaced; read without the lock once set.
std::atomic<FoundationFactoryDelegate*> g_factoryDelegate{nullptr};
// Never destroyed: worker threads may reach the factory while the process exits.
NeverDestroyed<std::mutex> g_mutex;

namespace {
FoundationFactoryDelegate& Delegate() {
  CheckDelegate();
  return *g_factoryDelegate.load(std::memory_order_acquire);
}
}  // namespace

bool FoundationFactory::LoadFactoryDelegate(FoundationFactoryDelegate* delegate) {
  std::lock_guard<std::mutex> lock(g_mutex.Get());
  if (g_factoryDelegate.load(std::memory_order_relaxed) || !delegate) return false;
  g_factoryDelegate.store(delegate, std::memory_order_release);
  return true;
}

std::shared_ptr<Logger> FoundationFactory::GetLoggerObj() { return Delegate().GetLoggerObj(); }

std::shared_ptr<Time> FoundationFactory::GetTimeObj() { return Delegate().GetTimeObj(); }

std::shared_ptr<SimpleFileSystem::Directory> FoundationFactory::GetDirectoryObj(
    const std::string& path) {
  return Delegate().GetDirectoryObj(path);
}

std::shared_ptr<TaskManager> FoundationFactory::GetTaskManagerObj() {
  return Delegate().GetTaskManagerObj();
}

void CheckDelegate() {
  try {
    std::lock_guard<std::mutex> lock(g_mutex.Get());
    // A start is no crash: the crash log is written on failures only.
    if (!g_factoryDelegate.load(std::memory_order_relaxed)) CreateStandardFactory();
  } catch (const std::system_error& error) {
    writeBufferToFile(error.what(), error.code().value());
    throw;
  }
}

FoundationFactoryDelegate* CreateStandardFactory() {
  // Lives until the process ends, like any installed delegate.
  auto* delegate = new StandardFactory();
  g_factoryDelegate.store(delegate, std::memory_order_release);
  return delegate;
}

void writeBufferToFile(const char* text, int code) {
  const std::string fileName = SimpleFileSystem::GetDataCachePath() + "FoundationCrashLog";
  const std::string line = std::string(text ? text : "") + " errorCode:" + std::to_string(code) + "\n";
  // A file that this line would take past its bound starts again with it:
  // the latest failures are the ones worth reading.
  std::error_code unknown;
  const auto size = std::filesystem::file_size(fileName, unknown);
  const bool full = !unknown && size + line.size() > kCrashLogLimit;
  FILE* file = std::fopen(fileName.c_str(), full ? "w" : "a");
  if (!file) return;
  std::fwrite(line.data(), 1, std::min(line.size(), kCrashLogLimit), file);
  std::fclose(file);
}

}  // namespace Foundation
}  // namespace Kx
