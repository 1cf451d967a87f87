/*
 * Turns the Cache-Control lines among a response's header lines into one caching decision. Read
 * gathers the directives of every such line into one list, so several lines count as one, and then
 * goes over it twice: first for what forbids keeping the answer, then for its lifetime. Nothing is
 * kept between calls.
 */
#include "GenericProxy/KxCacheControl.h"

#include <cctype>
#include <limits>
#include <optional>

namespace {

const char* const kWhitespace = " \t\r\n";

std::string Trim(const std::string& text) {
  const size_t first = text.find_first_not_of(kWhitespace);
  if (first == std::string::npos) return std::string();
  return text.substr(first, text.find_last_not_of(kWhitespace) - first + 1);
}

bool EqualsNoCase(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    // tolower is undefined for negative values, which a plain char above 127 may have.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return i == a.size() && !b[i];
}

struct Directive {
  std::string name;
  std::optional<std::string> value;
};

// The comma-separated directives of one Cache-Control value. Quoted values
// may hold commas.
void Split(const std::string& text, std::vector<Directive>& out) {
  size_t start = 0;
  // A start equal to the size yields an empty item, dropped below; an unclosed quote runs to the
  // end of the text.
  while (start <= text.size()) {
    size_t end = start;
    bool quoted = false;
    while (end < text.size() && (quoted || text[end] != ',')) {
      if (text[end] == '"') quoted = !quoted;
      ++end;
    }
    const std::string item = Trim(text.substr(start, end - start));
    if (!item.empty()) {
      const size_t equals = item.find('=');
      Directive directive{Trim(item.substr(0, equals)), std::nullopt};
      if (equals != std::string::npos) {
        std::string value = Trim(item.substr(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        directive.value = value;
      }
      out.push_back(directive);
    }
    start = end + 1;
  }
}

// Decimal digits only, at most 2^32-1.
std::optional<uint32_t> Seconds(const std::string& text) {
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    // The check below keeps value under 2^32 before each step, so 64 bits can't overflow:
    // "4294967296" is refused at its last digit.
    value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

KxCacheControl KxCacheControl::Read(const std::vector<std::string>& lines) {
  std::vector<Directive> directives;
  for (const std::string& line : lines) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos || !EqualsNoCase(Trim(line.substr(0, colon)), "cache-control")) continue;
    Split(line.substr(colon + 1), directives);
  }

  bool isPublic = false;
  // Finished before any max-age is looked at, so "max-age=60, no-store" gives Now, and "public"
  // counts wherever it stands.
  for (const Directive& d : directives) {
    if (EqualsNoCase(d.name, "no-store") || EqualsNoCase(d.name, "no-cache")) return {Now, 0, {}};
    isPublic = isPublic || EqualsNoCase(d.name, "public");
  }
  for (const Directive& d : directives) {
    if (!EqualsNoCase(d.name, "max-age")) continue;
    // Only a max-age without "=" lands here; "max-age=" has an empty value, which Seconds refuses,
    // giving BadMaxAge.
    if (!d.value) {
      if (isPublic) return {Default, 0, {}};
      continue;
    }
    if (const std::optional<uint32_t> seconds = Seconds(*d.value)) return {MaxAge, *seconds, {}};
    return {BadMaxAge, 0, *d.value};
  }
  return {};
}
