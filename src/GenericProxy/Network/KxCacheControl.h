#pragma once
// What the Cache-Control lines of an HTTP response say about how long the
// answer may be kept. Header names and directives are matched without regard
// to case, and the directives of every Cache-Control line count together.
#include <cstdint>
#include <string>
#include <vector>

struct KxCacheControl {
  enum Kind {
    // Nothing decides: the answer keeps no expiry.
    None,
    // "max-age=N": N seconds from now.
    MaxAge,
    // "no-store" or "no-cache": stale at once, kept only as a fall-back.
    Now,
    // "public" with a "max-age" that has no value: the default lifetime.
    Default,
    // "max-age" with a value that is not 0 to 2^32-1 in decimal digits.
    BadMaxAge,
  };

  Kind kind = None;
  uint32_t seconds = 0;     // MaxAge
  std::string badValue;     // BadMaxAge: the value as sent

  // `lines` are response header lines as the HTTP client hands them over
  // ("Name: value\r\n"); other lines are passed over.
  static KxCacheControl Read(const std::vector<std::string>& lines);
};
