/*
 * Keeps an action's values as key and text pairs in a plain list and converts numbers on the way
 * in and out. The Set overloads end in the string one, which keeps keys unique, and the getters go
 * through Find. Text and Parse mirror each other as long as no verb, key or value holds
 * whitespace, because Parse splits the line on it.
 */
#include "HostAction.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace Kx {
namespace Test {

HostAction& HostAction::Set(const std::string& key, const std::string& value) {
  for (auto& entry : m_values) {
    if (entry.first != key) continue;
    // Replaced where it stands, so Text keeps the order in which keys were first set.
    entry.second = value;
    return *this;
  }
  m_values.emplace_back(key, value);
  return *this;
}

HostAction& HostAction::Set(const std::string& key, double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return Set(key, std::string(text));
}

const std::string* HostAction::Find(const std::string& key) const {
  for (const auto& entry : m_values)
    if (entry.first == key) return &entry.second;
  return nullptr;
}

bool HostAction::Has(const std::string& key) const { return Find(key) != nullptr; }

double HostAction::Number(const std::string& key, double fallback) const {
  const std::string* value = Find(key);
  if (!value) return fallback;
  char* end = nullptr;
  const double number = std::strtod(value->c_str(), &end);
  // The whole text has to be a number: "12px" gives the fallback, not 12. An empty value, as in
  // "x=", reads as 0.
  return end && *end == '\0' ? number : fallback;
}

int HostAction::Int(const std::string& key, int fallback) const {
  // The cast cuts toward zero, so "2.9" gives 2 and "-2.9" gives -2.
  return static_cast<int>(Number(key, static_cast<double>(fallback)));
}

std::string HostAction::Word(const std::string& key, const std::string& fallback) const {
  const std::string* value = Find(key);
  return value ? *value : fallback;
}

std::string HostAction::Text() const {
  std::string text = m_verb;
  for (const auto& entry : m_values) text += " " + entry.first + "=" + entry.second;
  return text;
}

std::optional<HostAction> HostAction::Parse(const std::string& line, std::string& error) {
  std::istringstream words(line);
  std::string verb;
  if (!(words >> verb) || verb.find('=') != std::string::npos) {
    error = "no verb in \"" + line + "\"";
    return std::nullopt;
  }
  HostAction action(verb);
  std::string word;
  while (words >> word) {
    const size_t equals = word.find('=');
    // The first equals sign splits the word, so "a=b=c" is key "a" with value "b=c"; a word
    // starting with one has no key and rejects the line.
    if (equals == std::string::npos || equals == 0) {
      error = "\"" + word + "\" is not key=value in \"" + line + "\"";
      return std::nullopt;
    }
    action.Set(word.substr(0, equals), word.substr(equals + 1));
  }
  return action;
}

}  // namespace Test
}  // namespace Kx
