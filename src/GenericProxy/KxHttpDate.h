#pragma once
// When a server made its answer, as its Date header says (RFC 9110's
// HTTP-date: "Sun, 06 Nov 1994 08:49:37 GMT", and the obsolete forms
// "Sunday, 06-Nov-94 08:49:37 GMT" and "Sun Nov  6 08:49:37 1994"). Of two
// answers to one request, the one made later is the newer.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class KxHttpDate {
 public:
  // Seconds since 1970; none when `text` is no date, or one before 1970.
  static std::optional<int64_t> Parse(const std::string& text);
  // The first Date among the response header lines that is a date; none
  // when none is.
  static std::optional<int64_t> Of(const std::vector<std::string>& lines);
};
