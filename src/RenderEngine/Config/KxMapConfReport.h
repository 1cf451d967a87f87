#pragma once
// What a merge of one host document found wrong in it, said on the
// configuration's topic: each warning names the document and the key. A
// document can hold millions of the same mistake, so each kind is said for
// its first few keys and the rest counted in one line when the merge ends.
#include <array>
#include <cstddef>
#include <string>

class KxMapConfReport {
 public:
  enum eFinding {
    eFinding_UnknownKey,  // a key the built-in document lacks (merged)
    eFinding_OtherType,   // a value of another type than the key's (not merged)
    eFinding_Unusable,    // a value of the key's type no reader can use (not merged)
    eFinding_Held,        // a number held to its key's range
    eFinding_Null,        // null (not merged)
    eFinding_Repeated,    // a key given twice in one object (the second not merged)
    eFinding_NotText,     // a name or a text that is not UTF-8 (not merged)
    eFinding_Count
  };

  // The warnings a kind gets before the rest are only counted.
  static constexpr size_t kShownPerKind = 10;

  explicit KxMapConfReport(const std::string& document);
  // Counts what was not shown.
  ~KxMapConfReport();
  KxMapConfReport(const KxMapConfReport&) = delete;
  KxMapConfReport& operator=(const KxMapConfReport&) = delete;

  // One warning: the document's name, then `text`.
  void Warn(eFinding finding, const std::string& text);
  size_t Count(eFinding finding) const { return m_counts[finding]; }

  // A text as a message shows it: in quotes, at most 200 bytes, with
  // quotes, backslashes, control characters and bytes that are not UTF-8
  // escaped, so that a line of the log stays one line.
  static std::string Quoted(const std::string& text);
  // A key so quoted; "the document's root" for the empty key.
  static std::string Key(const std::string& key);

 private:
  const std::string m_document;
  std::array<size_t, eFinding_Count> m_counts{};
};
