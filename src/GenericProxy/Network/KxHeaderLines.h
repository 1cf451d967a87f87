#pragma once
// Response header lines as the HTTP client hands them over ("Name: value\r\n"):
// the values of one header, and the text rules its readers share.
#include <string>
#include <vector>

class KxHeaderLines {
 public:
  // The values of the lines named `name`, matched without regard to case,
  // in order, without the white space around them; other lines (the status
  // line among them) are passed over.
  static std::vector<std::string> Values(const std::vector<std::string>& lines, const char* name);
  // `text` without the spaces, tabs and line ends around it.
  static std::string Trim(const std::string& text);
  static bool EqualsNoCase(const std::string& a, const char* b);
};
