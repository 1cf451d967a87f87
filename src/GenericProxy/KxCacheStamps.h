#pragma once
// When a cache entry was written and its answer asked for, by the device's
// two clocks, and what follows from them: whether the entry is fresh, and
// which of two answers is the newer.
//
// The wall clock (seconds since 1970) is what the file's columns hold, and
// what other readers and writers of the file know; the user or the network
// may set it at any moment, forward or back. The device clock is the one
// clock every process on the device shares that nothing sets
// (Kx::Foundation::Time::deviceClock): where an entry holds its readings of
// it, of this start of the device, they decide, so that no setting of the
// date makes an older answer newer, nor an entry's lifetime longer or
// shorter. A process the platform does not tell the start (an empty one)
// still knows an entry's readings to be of the current start when the file
// counted the entry's write after the process read its count (SinceRead):
// the writer lived from its reading to its write, and this process since
// its count, with no restart in between. Elsewhere (an entry of an earlier
// version, or of an earlier start) the wall clock does, as the file alone
// can tell it.
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/Time.h"

class KxCacheStamps {
 public:
  using Clocks = Kx::Foundation::ClockReadings;
  // The expiry of an entry stored without one.
  static constexpr int64_t kNoExpiry = 2147483647;

  // An entry's row as the file holds it: its expiry and when it was
  // written, by the wall clock, and when by the device clock, if known.
  struct Written {
    int64_t expireTime = 0;
    int64_t modifyTime = 0;
    std::string start;
    std::optional<int64_t> storedMs;
    // The file's count of writes as the entry was written; none where the
    // file keeps none.
    std::optional<int64_t> written;
  };
  // The file's count of writes as this process read it, and so before every
  // reading it took since: where it keeps one.
  using CountRead = std::optional<int64_t>;
  // Whether an entry written at `written` by the file's count was written
  // after `read`, in the device's current start.
  static bool SinceRead(const std::optional<int64_t>& written, const CountRead& read) {
    return written && read && *written > *read;
  }
  // Whether it is fresh `now`: until as much of the device clock has passed
  // since it was written as the lifetime it was written with; by the wall
  // clock alone, until its expiry, and never when written "after now" by a
  // clock since set back.
  static bool IsFresh(const Written& row, const Clocks& now, const CountRead& read = std::nullopt);

  // When the answer an entry holds was asked for, as far as the file tells:
  // by the wall clock, and by the device clock (an empty start where not).
  struct Asked {
    std::optional<int64_t> wall;
    Kx::Foundation::DeviceClockReading device;
    // The device clock's reading, where one was taken, whether or not its
    // start was known.
    std::optional<int64_t> deviceMs;
    // The file's count of writes as the answer was written.
    std::optional<int64_t> written;
  };
  // Whether an answer asked for at `asked` is no older than the entry's,
  // asked for at `entry`: of two asked since one start of the device, the
  // one asked later by the device clock (the later to land of two asked at
  // one moment); of two starts, the current one. Where a start is not
  // known, by the file's count (`read`, read by this process before it
  // asked): an entry written before it was asked for before this answer,
  // and one written since was asked for in the same start, its reading
  // compared. Else by the wall clock (WallOf), where an entry of unknown
  // age, or one asked for "after now" by a clock since set back, is older
  // than any answer.
  static bool Newer(const Clocks& asked, const Asked& entry, const Clocks& now, const CountRead& read = std::nullopt);
  // When `asked` was, by the wall clock as it reads `now`: the time passed
  // since then taken from it, by the device clock where it can tell, else
  // by the steady clock of the process that read both, so that a date set
  // in between does not move it; else as read then, but never after now.
  static int64_t WallOf(const Clocks& asked, const Clocks& now);
};
