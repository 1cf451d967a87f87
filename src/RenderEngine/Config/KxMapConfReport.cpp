/*
 * Logs the problems found while one document is merged, and keeps the log short however many there
 * are. Warn counts each finding by kind and logs the first ten of a kind at once; the destructor
 * then logs, for each kind that went over, how many were held back. The counts live in the object,
 * so one report has to span the whole merge and be destroyed at its end for the totals to be
 * right. Quoted and Key are static and touch no counts: they turn document text into something
 * that fits on one log line.
 */
#include "RenderEngine/Config/KxMapConfReport.h"

#include <cstdio>

#include "RenderEngine/Config/KxMapConf.h"
#include "RenderEngine/Config/KxMapJsonDocument.h"
#include "foundation/Log.h"

using Kx::Foundation::LogLevel_Warning;

KX_LOG_INIT();

namespace {

// What the count of a kind not shown counts, after "N more ".
const char* const kCounted[KxMapConfReport::eFinding_Count] = {
    "keys the built-in document lacks, merged as given",
    "values of another type than their key's, not merged",
    "values their key cannot take, not merged",
    "numbers held to their key's range",
    "null values, not merged",
    "keys given twice in one object, the last standing",
    "names or texts that are not UTF-8, not merged",
};

// Measured on the escaped text together with its opening quote, not on the source text: a control
// character uses up four of these bytes.
const size_t kQuotedBytes = 200;

}  // namespace

// The name is copied, so the caller's string need not outlive the report, whose destructor still
// prints it.
KxMapConfReport::KxMapConfReport(const std::string& document) : m_document(document) {}

KxMapConfReport::~KxMapConfReport() {
  // The loop's number indexes both m_counts and kCounted, so the phrases there must stand in the
  // order of eFinding. A kind added to the enum needs its phrase at the same place; with one
  // phrase too few, the array would end in a null pointer.
  for (size_t finding = 0; finding < eFinding_Count; ++finding) {
    // Up to ten findings were logged one by one, so there is nothing to add; with 13, the line
    // below says "3 more".
    if (m_counts[finding] <= kShownPerKind) continue;
    KX_LOG(KxMapConf::ConfigurationTopic(), LogLevel_Warning)
        << "KxMapConf::ExtendFromJSON: " << m_document << ": " << m_counts[finding] - kShownPerKind << " more "
        << kCounted[finding] << " (not each said)";
  }
}

void KxMapConfReport::Warn(eFinding finding, const std::string& text) {
  // The count goes up before the test, so Count also includes findings that were not logged: the
  // tenth makes it 10 and is logged, the eleventh makes it 11 and is not. The caller has built
  // `text` by then in either case.
  if (++m_counts[finding] > kShownPerKind) return;
  KX_LOG(KxMapConf::ConfigurationTopic(), LogLevel_Warning)
      << "KxMapConf::ExtendFromJSON: " << m_document << ": " << text;
}

std::string KxMapConfReport::Quoted(const std::string& text) {
  std::string quoted = "\"";
  // The end comes from size() and not from a terminating zero, so a zero byte inside the text is
  // escaped as \x00 and what follows it is still shown.
  const char* p = text.c_str();
  const char* const end = p + text.size();
  while (p < end) {
    // Tested before each character is added, so no escape or multi-byte character is cut in half,
    // and the last one may run a few bytes past the limit. A text of 200 plain letters ends the
    // loop without dots; a 201st letter brings the "...".
    if (quoted.size() > kQuotedBytes) {
      quoted += "...";
      break;
    }
    // Unsigned, because a plain char may be signed: the byte 0xE9 would then be negative, fail the
    // comparison with 0x20 and print as ffffffe9.
    const unsigned char c = static_cast<unsigned char>(*p);
    // A length of 0 is taken to mean that no valid UTF-8 character starts at p; the byte is then
    // escaped by the last branch, unless it is a quote or a backslash.
    const size_t length = KxMapJsonDocument::Utf8Length(p);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += static_cast<char>(c);
    } else if (c >= 0x20 && c != 0x7F && length > 0) {
      // A whole character is copied at once and p steps over all of its bytes, so the one-byte
      // step at the end of the loop has to be skipped.
      quoted.append(p, length);
      p += length;
      continue;
    } else {
      // An escape is four characters and a terminating zero, which fit: a line feed becomes \x0a.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      quoted += escaped;
    }
    // Reached after an escape, which covers a single byte. A broken multi-byte sequence is
    // therefore escaped byte by byte until a valid character starts again.
    ++p;
  }
  return quoted + "\"";
}

std::string KxMapConfReport::Key(const std::string& key) {
  // Quoted would show the empty key as a bare pair of quotes, so the root is named in words
  // instead.
  return key.empty() ? std::string("the document's root") : Quoted(key);
}
