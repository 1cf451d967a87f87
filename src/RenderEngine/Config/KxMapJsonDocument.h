#pragma once
// One configuration document a host hands over, read as JSON. It must be
// exactly one object: nothing after it but white space (and the NULs that
// end a C string), and at most kMaxBytes long, which is checked before any
// of it is parsed. A document that is not is refused whole, with its name
// and the place of the fault.
#include <cstddef>
#include <string>

struct cJSON;

class KxMapJsonDocument {
 public:
  // Almost six times the built-in view document (45 KB), which holds every
  // setting and style there is: a host's document is far smaller. A larger
  // one would cost the host's thread seconds and the tree hundreds of
  // megabytes (a key takes some 400 bytes).
  static constexpr size_t kMaxBytes = 256 * 1024;

  // `name` names the document in the fault: its file, or what it was handed
  // over with.
  KxMapJsonDocument(const char* text, size_t length, const std::string& name);
  ~KxMapJsonDocument();
  KxMapJsonDocument(const KxMapJsonDocument&) = delete;
  KxMapJsonDocument& operator=(const KxMapJsonDocument&) = delete;

  // The document's object; null when the document was refused.
  const cJSON* Root() const { return m_root; }
  // Why it was refused: its name, what is wrong and where; empty when read.
  const std::string& Fault() const { return m_fault; }

  // "line L, column C (byte B)" of a byte offset, each from 1 but the byte,
  // counting characters of UTF-8 in the column.
  static std::string Position(const char* text, size_t offset);
  // Whether the text is well-formed UTF-8 (no overlong forms, no surrogates,
  // nothing above U+10FFFF).
  static bool IsUtf8(const char* text);
  // The length of the well-formed UTF-8 character the text starts with; 0
  // when it starts with none, or with its terminating NUL.
  static size_t Utf8Length(const char* text);

 private:
  void Read(const char* text, size_t length);

  cJSON* m_root = nullptr;
  const std::string m_name;
  std::string m_fault;
};
