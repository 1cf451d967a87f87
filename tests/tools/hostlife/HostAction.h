#pragma once
// One thing a host does, as one line of a sequence file: a verb and its
// values, "pin-add id=1003 x=150 y=96 size=32 style=group". Values are kept
// as the text they are written as, so a sequence read back from its file
// plays exactly as the one drawn from a seed.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kx {
namespace Test {

class HostAction {
 public:
  HostAction() = default;
  explicit HostAction(std::string verb) : m_verb(std::move(verb)) {}

  // Sets (or replaces) a value; numbers are written with 10 significant
  // digits.
  HostAction& Set(const std::string& key, const std::string& value);
  HostAction& Set(const std::string& key, const char* value) { return Set(key, std::string(value)); }
  HostAction& Set(const std::string& key, double value);
  HostAction& Set(const std::string& key, int value) { return Set(key, double(value)); }
  HostAction& Set(const std::string& key, unsigned value) { return Set(key, double(value)); }

  const std::string& Verb() const { return m_verb; }
  bool Has(const std::string& key) const;
  double Number(const std::string& key, double fallback = 0.0) const;
  int Int(const std::string& key, int fallback = 0) const;
  std::string Word(const std::string& key, const std::string& fallback = "") const;

  // "verb key=value key=value"
  std::string Text() const;
  // A line as Text writes it; empty, with the reason, for one that is not.
  static std::optional<HostAction> Parse(const std::string& line, std::string& error);

 private:
  const std::string* Find(const std::string& key) const;

  std::string m_verb;
  std::vector<std::pair<std::string, std::string>> m_values;
};

}  // namespace Test
}  // namespace Kx
