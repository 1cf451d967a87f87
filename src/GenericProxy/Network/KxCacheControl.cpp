/*
 * Reduces the Cache-Control lines of a response to one decision. Read pools the directives that
 * Split finds in all the lines, so several lines count as one list. A no-store or no-cache
 * anywhere wins; otherwise the max-age directives are tried in order, and Seconds judges the
 * number.
 */
#include "GenericProxy/Network/KxCacheControl.h"

#include <limits>
#include <optional>

#include "GenericProxy/Network/KxHeaderLines.h"

namespace {

using Lines = KxHeaderLines;

struct Directive {
  std::string name;
  // Unset when the directive has no "="; "max-age=" has an empty value instead.
  std::optional<std::string> value;
};

// The comma-separated directives of one Cache-Control value. Quoted values
// may hold commas.
void Split(const std::string& text, std::vector<Directive>& out) {
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = start;
    bool quoted = false;
    // In a="x,y", b the comma between the quotes does not split. A quote left open takes in the
    // rest of the text.
    while (end < text.size() && (quoted || text[end] != ',')) {
      if (text[end] == '"') quoted = !quoted;
      ++end;
    }
    const std::string item = Lines::Trim(text.substr(start, end - start));
    if (!item.empty()) {
      const size_t equals = item.find('=');
      Directive directive{Lines::Trim(item.substr(0, equals)), std::nullopt};
      if (equals != std::string::npos) {
        std::string value = Lines::Trim(item.substr(equals + 1));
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
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after every digit, so the value is below 2^32 before it is multiplied and cannot
    // overflow 64 bits. 4294967295 passes, 4294967296 does not.
    if (value > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

}  // namespace

KxCacheControl KxCacheControl::Read(const std::vector<std::string>& lines) {
  std::vector<Directive> directives;
  for (const std::string& value : KxHeaderLines::Values(lines, "cache-control")) Split(value, directives);

  bool isPublic = false;
  for (const Directive& d : directives) {
    // Tested in a pass before max-age, so "max-age=60, no-store" gives Now too.
    if (Lines::EqualsNoCase(d.name, "no-store") || Lines::EqualsNoCase(d.name, "no-cache")) return {Now, 0, {}};
    isPublic = isPublic || Lines::EqualsNoCase(d.name, "public");
  }
  for (const Directive& d : directives) {
    if (!Lines::EqualsNoCase(d.name, "max-age")) continue;
    if (!d.value) {
      if (isPublic) return {Default, 0, {}};
      // Without "public" a bare max-age is skipped, and a later one may still decide.
      continue;
    }
    if (const std::optional<uint32_t> seconds = Seconds(*d.value)) return {MaxAge, *seconds, {}};
    return {BadMaxAge, 0, *d.value};
  }
  return {};
}
