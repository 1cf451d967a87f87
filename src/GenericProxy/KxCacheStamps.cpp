#include "GenericProxy/KxCacheStamps.h"

#include <algorithm>

bool KxCacheStamps::IsFresh(const Written& row, const Clocks& now, const CountRead& read) {
  const Kx::Foundation::DeviceClockReading written{row.start, row.storedMs.value_or(0)};
  const bool sameStart = written.SameStart(now.device) || SinceRead(row.written, read);
  if (row.storedMs && sameStart && now.device.ms >= written.ms) {
    if (row.expireTime == kNoExpiry) return true;
    // Damaged columns may hold anything: the arithmetic stays in range.
    const __int128 lifetimeMs = (static_cast<__int128>(row.expireTime) - row.modifyTime) * 1000;
    return static_cast<__int128>(now.device.ms) - written.ms < lifetimeMs;
  }
  return row.modifyTime <= now.wall && (row.expireTime == kNoExpiry || now.wall < row.expireTime);
}

bool KxCacheStamps::Newer(const Clocks& asked, const Asked& entry, const Clocks& now, const CountRead& read) {
  const bool entryOnDeviceClock = !entry.device.start.empty();
  if (entryOnDeviceClock && asked.device.SameStart(entry.device)) return asked.device.ms >= entry.device.ms;
  // The entry's answer was asked for before the device last started.
  if (entryOnDeviceClock && asked.device.SameStart(now.device)) return true;
  if (read && entry.written) {
    // Written, and so asked for, before this answer was asked for.
    if (!SinceRead(entry.written, read)) return true;
    // Written since: asked for in this start of the device, as this answer
    // was, whatever start each process was told. Two asked at one reading
    // are told apart below.
    if (entry.deviceMs && asked.device.ms != *entry.deviceMs) return asked.device.ms > *entry.deviceMs;
  }
  if (!entry.wall || *entry.wall > now.wall) return true;
  return WallOf(asked, now) >= *entry.wall;
}

int64_t KxCacheStamps::WallOf(const Clocks& asked, const Clocks& now) {
  if (asked.device.SameStart(now.device) && asked.device.ms <= now.device.ms) {
    return now.wall - (now.device.ms - asked.device.ms) / 1000;
  }
  // Where the platform does not tell the device's start: this process's
  // steady clock, which asked both.
  if (asked.steadyMs && now.steadyMs && *asked.steadyMs <= *now.steadyMs) {
    return now.wall - (*now.steadyMs - *asked.steadyMs) / 1000;
  }
  return std::min<int64_t>(asked.wall, now.wall);
}
