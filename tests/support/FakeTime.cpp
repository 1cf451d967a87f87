/*
 * Gives tests clocks they can set by hand, falling back to the platform's readings until a setter
 * marks a clock as fixed. The steady count lives in the object, so a fork copies it, while wall
 * and device time live in one mapping that parent and children both change. Setters store the
 * value before the flag, so a reader that sees the flag finds the value in place. A factory
 * delegate hands the single clock object to whoever asks the factory for the time.
 */
#include "support/FakeTime.h"

#include <sys/mman.h>

#include <new>
#include <stdexcept>
#include <string>

#include "foundation/FoundationFactory.h"

namespace Kx {
namespace Test {

namespace {

// Lock-free, so that the processes sharing the page share the values.
static_assert(std::atomic<long>::is_always_lock_free && std::atomic<int64_t>::is_always_lock_free);

}  // namespace

FakeTime::FakeTime() {
  // Anonymous and shared, so a fork keeps the same page instead of copying it. The mapping is raw
  // memory, hence the placement new here and the explicit destructor call before unmapping.
  void* page = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) throw std::bad_alloc();
  m_shared = new (page) Shared;
}

FakeTime::~FakeTime() {
  m_shared->~Shared();
  munmap(m_shared, sizeof(Shared));
}

// The cast wraps modulo 2^32: a steady count of 4294967301 reads as 5.
uint32_t FakeTime::timeInMs() { return static_cast<uint32_t>(steadyTimeInMs()); }

int64_t FakeTime::steadyTimeInMs() { return m_fixed ? m_now.load() : Foundation::TimeStd::steadyTimeInMs(); }

void FakeTime::Set(int64_t ms) {
  m_now = ms;
  m_fixed = true;
}

void FakeTime::Advance(int64_t ms) { m_now += ms; }

long FakeTime::time(long* seconds) {
  if (!m_shared->wallFixed) return Foundation::TimeStd::time(seconds);
  const long now = m_shared->wallNow.load();
  if (seconds) *seconds = now;
  return now;
}

void FakeTime::SetTime(long seconds) {
  Shared& shared = *m_shared;
  // Must run before wallNow is overwritten, as the step is measured from its old value. From unset
  // clocks, SetTime(100) puts the device clock at 100000 ms, SetTime(160) at 160000, SetTime(130)
  // leaves it there, and SetTime(140) adds 10 s to make 170000.
  if (!shared.deviceFixed) {
    if (!shared.wallFixed) {
      shared.deviceNow = int64_t(seconds) * 1000;
    } else if (seconds > shared.wallNow) {
      shared.deviceNow += (int64_t(seconds) - shared.wallNow) * 1000;
    }
  }
  shared.wallNow = seconds;
  shared.wallFixed = true;
}

Foundation::DeviceClockReading FakeTime::deviceClock() {
  if (!m_shared->deviceFixed && !m_shared->wallFixed) return Foundation::TimeStd::deviceClock();
  const std::string start = m_shared->startHidden || m_startHiddenHere ? "" : "fake start " + std::to_string(m_shared->starts);
  return {start, m_shared->deviceNow};
}

void FakeTime::SetDeviceTime(int64_t ms) {
  m_shared->deviceNow = ms;
  m_shared->deviceFixed = true;
}

void FakeTime::Pass(long seconds) {
  if (m_shared->wallFixed) m_shared->wallNow += seconds;
  if (m_shared->deviceFixed || m_shared->wallFixed) m_shared->deviceNow += int64_t(seconds) * 1000;
}

void FakeTime::Restart(int64_t ms) {
  // Reset leaves this count alone, so a restart after it still gets a new name.
  ++m_shared->starts;
  SetDeviceTime(ms);
}

void FakeTime::HideDeviceStart() { m_shared->startHidden = true; }

void FakeTime::HideDeviceStartHere(bool hidden) { m_startHiddenHere = hidden; }

void FakeTime::Reset() {
  m_shared->startHidden = false;
  m_startHiddenHere = false;
  m_fixed = false;
  m_shared->wallFixed = false;
  m_shared->deviceFixed = false;
}

FakeTime& FakeTimeFactory::Install() {
  static auto* factory = new FakeTimeFactory;
  // The static initialiser runs once, so later calls just reset the clocks.
  static const bool installed = Foundation::FoundationFactory::LoadFactoryDelegate(factory);
  // The factory's delegate is set once: one installed before this one
  // stays, and no clock of this one would be read.
  if (!installed) throw std::logic_error("a factory delegate was installed before the fake time");
  factory->m_time->Reset();
  return *factory->m_time;
}

std::shared_ptr<Foundation::Logger> FakeTimeFactory::GetLoggerObj() {
  return FoundationFactoryDelegate::GetLoggerObj();
}

std::shared_ptr<Foundation::Time> FakeTimeFactory::GetTimeObj() { return m_time; }

std::shared_ptr<Foundation::SimpleFileSystem::Directory> FakeTimeFactory::GetDirectoryObj(
    const std::string& path) {
  return FoundationFactoryDelegate::GetDirectoryObj(path);
}

std::shared_ptr<Foundation::TaskManager> FakeTimeFactory::GetTaskManagerObj() {
  return FoundationFactoryDelegate::GetTaskManagerObj();
}

}  // namespace Test
}  // namespace Kx
