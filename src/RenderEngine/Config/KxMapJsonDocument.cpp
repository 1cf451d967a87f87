#include "RenderEngine/Config/KxMapJsonDocument.h"

#include <cjson/cJSON.h>

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// What is still open where the text ends, strings skipped: a document cut
// short, or one closing brace too few, leaves some.
struct OpenAtEnd {
  int open = 0;           // objects, arrays and a string
  size_t stringFrom = 0;  // where the open string's text starts, if one is
};

OpenAtEnd Scan(const char* text, size_t length) {
  OpenAtEnd end;
  bool inString = false;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
      end.stringFrom = i + 1;
    } else if (c == '{' || c == '[') {
      ++end.open;
    } else if ((c == '}' || c == ']') && end.open > 0) {
      --end.open;
    }
  }
  if (inString) {
    ++end.open;
  } else {
    end.stringFrom = length;
  }
  return end;
}

const char* KindOf(const cJSON* node) {
  if (cJSON_IsNull(node)) return "null";
  if (cJSON_IsArray(node)) return "an array";
  if (cJSON_IsNumber(node)) return "a number";
  if (cJSON_IsString(node)) return "a string";
  return "a bool";
}

}  // namespace

KxMapJsonDocument::KxMapJsonDocument(const char* text, size_t length, const std::string& name) : m_name(name) {
  Read(text, text ? length : 0);
}

KxMapJsonDocument::~KxMapJsonDocument() { cJSON_Delete(m_root); }

void KxMapJsonDocument::Read(const char* text, size_t length) {
  if (length > kMaxBytes) {
    m_fault = m_name + ": " + std::to_string(length) + " bytes, more than the " + std::to_string(kMaxBytes) +
              " a document may have";
    return;
  }
  // What ends the text: white space and the NULs of a C string's end.
  size_t end = length;
  while (end > 0 && (IsWhite(text[end - 1]) || text[end - 1] == '\0')) --end;
  size_t start = 0;
  while (start < end && IsWhite(text[start])) ++start;
  if (start == end) {
    m_fault = m_name + ": no JSON document in it, " + (length ? "only white space" : "it is empty");
    return;
  }
  const char* stop = text;
  cJSON* root = cJSON_ParseWithLengthOpts(text, end, &stop, 0);
  const size_t offset = stop ? static_cast<size_t>(stop - text) : 0;
  if (!root) {
    const OpenAtEnd open = Scan(text, end);
    // The parser stops on the last byte when it runs out of text, or where
    // the text of a string it cannot close starts.
    if (open.open > 0 && (offset + 1 >= end || offset >= open.stringFrom)) {
      m_fault = m_name + ": not a JSON document, it ends at " + Position(text, end) + " with " +
                std::to_string(open.open) +
                (open.open == 1 ? " brace, bracket or quote" : " braces, brackets or quotes") +
                " still open";
    } else {
      m_fault = m_name + ": not a JSON document, fault at " + Position(text, offset);
    }
    return;
  }
  size_t after = offset;
  while (after < end && IsWhite(text[after])) ++after;
  if (after < end) {
    cJSON_Delete(root);
    m_fault = m_name + ": text after the document's end at " + Position(text, after) +
              ": a closing brace too many, or a second document";
    return;
  }
  if (!cJSON_IsObject(root)) {
    m_fault = m_name + ": the document is " + KindOf(root) + ", not an object";
    cJSON_Delete(root);
    return;
  }
  m_root = root;
}

std::string KxMapJsonDocument::Position(const char* text, size_t offset) {
  size_t line = 1;
  size_t column = 1;
  for (size_t i = 0; i < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      ++line;
      column = 1;
    } else if ((c & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column) + " (byte " + std::to_string(offset) +
         ")";
}

size_t KxMapJsonDocument::Utf8Length(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char c = *p;
  if (c < 0x80) return c ? 1 : 0;
  size_t length = 0;
  unsigned lowest = 0;
  unsigned code = 0;
  if ((c & 0xE0) == 0xC0) {
    length = 2;
    lowest = 0x80;
    code = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    length = 3;
    lowest = 0x800;
    code = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    length = 4;
    lowest = 0x10000;
    code = c & 0x07;
  } else {
    return 0;
  }
  // A NUL ends the text and is no continuation byte, so nothing past it is read.
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    code = (code << 6) | (p[i] & 0x3F);
  }
  if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

bool KxMapJsonDocument::IsUtf8(const char* text) {
  while (*text) {
    const size_t length = Utf8Length(text);
    if (!length) return false;
    text += length;
  }
  return true;
}
