/*
 * Turns a host's life into text and back. Text puts the world first and then the actions in order,
 * and Parse rebuilds a sequence from that layout. Write and Read carry the same text to and from a
 * file.
 */
#include "HostLifeSequence.h"

#include <fstream>
#include <sstream>

namespace Kx {
namespace Test {

std::string HostLifeSequence::Text() const {
  std::string text = world.Text() + "\n";
  for (const HostAction& action : actions) text += action.Text() + "\n";
  return text;
}

std::optional<HostLifeSequence> HostLifeSequence::Parse(const std::string& text, std::string& error) {
  HostLifeSequence sequence;
  bool worldRead = false;
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string::npos || line[start] == '#') continue;
    std::string why;
    std::optional<HostAction> action = HostAction::Parse(line.substr(start), why);
    if (!action) {
      error = "line " + std::to_string(number) + ": " + why;
      return std::nullopt;
    }
    if (!worldRead) {
      if (action->Verb() != "world") {
        error = "line " + std::to_string(number) + ": the first line is not the world";
        return std::nullopt;
      }
      sequence.world = *action;
      worldRead = true;
      continue;
    }
    sequence.actions.push_back(*action);
  }
  if (!worldRead) {
    error = "no world line";
    return std::nullopt;
  }
  return sequence;
}

bool HostLifeSequence::Write(const std::string& path) const {
  std::ofstream file(path, std::ios::trunc);
  file << Text();
  // The stream buffers what it is given, so a failed write may show only at the flush; a file that
  // did not open gives false here too.
  return bool(file.flush());
}

std::optional<HostLifeSequence> HostLifeSequence::Read(const std::string& path, std::string& error) {
  std::ifstream file(path);
  if (!file) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return Parse(text.str(), error);
}

}  // namespace Test
}  // namespace Kx
