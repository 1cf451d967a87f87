#include "support/FakeTime.h"

#include <stdexcept>

#include "foundation/FoundationFactory.h"

namespace Kx {
namespace Test {

uint32_t FakeTime::timeInMs() { return static_cast<uint32_t>(steadyTimeInMs()); }

int64_t FakeTime::steadyTimeInMs() { return m_fixed ? m_now.load() : Foundation::TimeStd::steadyTimeInMs(); }

void FakeTime::Set(int64_t ms) {
  m_now = ms;
  m_fixed = true;
}

void FakeTime::Advance(int64_t ms) { m_now += ms; }

long FakeTime::time(long* seconds) {
  if (!m_wallFixed) return Foundation::TimeStd::time(seconds);
  const long now = m_wallNow.load();
  if (seconds) *seconds = now;
  return now;
}

void FakeTime::SetTime(long seconds) {
  m_wallNow = seconds;
  m_wallFixed = true;
}

FakeTime& FakeTimeFactory::Install() {
  static auto* factory = new FakeTimeFactory;
  if (!Foundation::FoundationFactory::LoadFactoryDelegate(factory)) {
    throw std::logic_error("a factory delegate was installed before the fake time");
  }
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
