#include "url/ServiceUrl.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "url/ParsedUrl.h"
#include "url/SecretParameters.h"

namespace Kx {
namespace Url {

namespace {

// The only two the transfers speak.
bool IsHttp(const std::string& scheme) {
  return strcasecmp(scheme.c_str(), "http") == 0 || strcasecmp(scheme.c_str(), "https") == 0;
}

// The scheme that `address` names as typed ("HTTPS" of "HTTPS:/h"), or
// empty: a scheme's name followed by ":/", or http or https followed by ":"
// and anything, a slip rather than a host of that name. "localhost:8080"
// names none. The parser would take "http:/h" as "http://h".
std::string NamedScheme(const std::string& address) {
  const size_t colon = address.find(':');
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(address[0]))) return "";
  const bool name = std::all_of(address.begin() + 1, address.begin() + colon, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
  if (!name) return "";
  const std::string scheme = address.substr(0, colon);
  return address.compare(colon + 1, 1, "/") == 0 || IsHttp(scheme) ? scheme : "";
}

// `address` with each "{name}" placeholder replaced by a stand-in that the
// parser takes anywhere, the pairs added to `placeholders`.
std::string StandIns(const std::string& address, std::vector<std::pair<std::string, std::string>>* placeholders) {
  std::string text;
  size_t from = 0;
  for (size_t open; (open = address.find('{', from)) != std::string::npos;) {
    const size_t close = address.find('}', open);
    if (close == std::string::npos) break;
    const bool name = close > open + 1 && std::all_of(address.begin() + open + 1, address.begin() + close, [](char c) {
                        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
                      });
    text += address.substr(from, open - from);
    if (name) {
      const std::string standIn = "velmara-placeholder-" + std::to_string(placeholders->size());
      placeholders->emplace_back(standIn, address.substr(open, close + 1 - open));
      text += standIn;
    } else {
      text += address.substr(open, close + 1 - open);
    }
    from = close + 1;
  }
  return text + address.substr(from);
}

// Where the user-info of a URL in `text` whose "@" stands at `at` would
// begin. After the scheme that `text` begins with (NamedScheme: "https:" of
// "https:u:p@h") and its slashes: a password may hold a "://" of its own.
// Else, for an `address`, at its start ("u:p@h"); for a line, after the
// first "://" of a URL that the line quotes, whose scheme stands after a
// space, a quote, a bracket or a "/" ("proxy 'http://u:p@h'",
// "config/http://u:p@h"), else at its start.
size_t UserInfoStart(const std::string& text, size_t at, bool address) {
  const std::string scheme = NamedScheme(text);
  if (!scheme.empty()) {
    if (text.compare(scheme.size(), 3, "://") == 0) return scheme.size() + 3;
    size_t start = scheme.size() + 1;
    while (start < at && text[start] == '/') ++start;
    return start;
  }
  if (address) return 0;
  const auto inScheme = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  };
  for (size_t slashes = text.find("://"); slashes != std::string::npos && slashes + 3 <= at;
       slashes = text.find("://", slashes + 1)) {
    size_t begin = slashes;
    while (begin > 0 && inScheme(text[begin - 1])) --begin;
    const bool quoted = begin > 0 && std::strchr(" \t\"'<([=,;/", text[begin - 1]) != nullptr;
    if (begin < slashes && std::isalpha(static_cast<unsigned char>(text[begin])) && quoted) return slashes + 3;
  }
  return 0;
}

// The mask cut by hand, for text that the parser cannot read, for a URL
// with an "@" after its host and for an address shown as it was given. A
// user-info's "@" may come after a "/", a "?", a "#" or a space that the
// password holds, so everything from where the user-info would begin up to
// each "@" goes: an "@" of a path goes too, which only hides more. With
// `everyValue`, every parameter's value goes, as of an address a host gave;
// `address` says that the text is one, not a line that may quote one.
std::string MaskByHand(const std::string& text, bool everyValue = false, bool address = false) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string masked;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7f) {
      masked += '%';
      masked += kHex[c >> 4];
      masked += kHex[c & 15];
    } else {
      masked += ch;
    }
  }
  // The spans to drop, from the last; kept whole in one pass, so that text
  // of many "@"s costs no more than its length.
  std::vector<std::pair<size_t, size_t>> drops;
  for (size_t at = masked.rfind('@'); at != std::string::npos;) {
    const size_t start = UserInfoStart(masked, at, address);
    drops.emplace_back(start, at + 1);
    at = start == 0 ? std::string::npos : masked.rfind('@', start - 1);
  }
  std::string kept;
  size_t from = 0;
  for (auto drop = drops.rbegin(); drop != drops.rend(); ++drop) {
    kept.append(masked, from, drop->first - from);
    from = drop->second;
  }
  const size_t rest = kept.size();
  kept.append(masked, from, std::string::npos);
  kept.erase(std::min(kept.find('#'), kept.size()));
  // The last "@" may stand in a query, whose "?" then went with the span
  // ("?token=a@b&x=1"): what follows it ends the parameter that holds the
  // "@", shown only as far as that parameter, without the "@", would be,
  // and the parameters after it are still the query's.
  if (!drops.empty() && masked.find('?', drops.front().first) < drops.front().second && rest < kept.size()) {
    const size_t at = drops.front().second - 1;
    const size_t open = masked.find_last_of("?&;", at);
    const std::string tail = kept.substr(rest);
    const size_t end = tail.find_first_of("&;");
    const std::string value = tail.substr(0, end);
    const std::string parameter = masked.substr(open + 1, at - open - 1) + value;
    kept.erase(rest);
    kept += SecretParameters::Mask(parameter, everyValue) == parameter ? value : "***";
    if (end == std::string::npos) return kept;
    return kept + tail[end] + SecretParameters::Mask(tail.substr(end + 1), everyValue);
  }
  const size_t query = kept.find('?');
  if (query == std::string::npos) return kept;
  return kept.substr(0, query + 1) + SecretParameters::Mask(kept.substr(query + 1), everyValue);
}

// Whether the path, query or fragment of `url` holds an "@": the "@" that
// ends a user-info whose password holds a "/", "?" or "#", which ended the
// user-info before it.
bool AtAfterHost(const ParsedUrl& url) {
  for (const CURLUPart part : {CURLUPART_PATH, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
    if (url.Part(part).value_or("").find('@') != std::string::npos) return true;
  }
  return false;
}

const char kAtAfterHost[] =
    "holds an \"@\" after its host (a password's \"/\", \"?\", \"#\" and \"@\" are written percent-encoded: "
    "%2F, %3F, %23 and %40)";

}  // namespace

ServiceUrl::ServiceUrl(std::string url, std::vector<std::pair<std::string, std::string>> placeholders)
    : m_url(std::move(url)), m_placeholders(std::move(placeholders)) {}

std::optional<ServiceUrl> ServiceUrl::Read(const std::string& address, const Options& options, std::string* fault) {
  const auto refuse = [fault](const std::string& why) {
    if (fault) *fault = why;
    return std::nullopt;
  };
  if (address.empty()) return refuse("is empty");
  // The parser would read only the text before it.
  if (address.find('\0') != std::string::npos) return refuse("cannot be read as a URL (a NUL byte)");
  const std::string scheme = NamedScheme(address);
  unsigned int flags = 0;
  if (!scheme.empty()) {
    if (!IsHttp(scheme)) return refuse("names the scheme \"" + scheme + "\", neither http nor https");
    if (address.compare(scheme.size(), 3, "://") != 0) return refuse("lacks the \"//\" after \"" + scheme + ":\"");
    // Taken for "http://h" by the parser.
    if (address.compare(scheme.size() + 3, 1, "/") == 0) return refuse("names no host");
  } else if (options.noScheme == NoScheme::kRefused) {
    return refuse("names no scheme (http:// or https://)");
  } else {
    flags = options.noScheme == NoScheme::kHttps ? CURLU_DEFAULT_SCHEME : CURLU_GUESS_SCHEME;
  }
  std::vector<std::pair<std::string, std::string>> placeholders;
  const std::string text = options.placeholders ? StandIns(address, &placeholders) : address;
  const ParsedUrl url(text, flags);
  if (url.Result() == CURLUE_NO_HOST) return refuse("names no host");
  if (!url) return refuse(std::string("cannot be read as a URL (") + curl_url_strerror(url.Result()) + ")");
  const std::string guessed = url.Part(CURLUPART_SCHEME).value_or("");
  if (!IsHttp(guessed)) {
    return refuse("names no scheme, and the one it would be given, \"" + guessed + "\", is neither http nor https");
  }
  if (url.Part(CURLUPART_HOST).value_or("").empty()) return refuse("names no host");
  // Asked as read, it would go to the host that the password's start names.
  if (AtAfterHost(url)) return refuse(kAtAfterHost);
  if (url.Part(CURLUPART_FRAGMENT)) return refuse("has a fragment (\"#...\"), which no server is sent");
  std::optional<std::string> written = url.Part(CURLUPART_URL);
  if (!written) return refuse("cannot be read as a URL");
  // The parser writes a host's escapes decoded ("h%7F" as "h" and DEL) and
  // may then refuse to read that back: every tile's URL is made from it.
  const ParsedUrl again(*written, 0);
  if (!again) return refuse(std::string("cannot be read as a URL (") + curl_url_strerror(again.Result()) + ")");
  return ServiceUrl(std::move(*written), std::move(placeholders));
}

std::string ServiceUrl::Refusal(const std::string& setting, const std::string& address, const std::string& fault) {
  // As given: the parser would write "https:/h" as "https://h", which the
  // line may say it lacks.
  // Every parameter of the address is the host's, whatever its name.
  return setting + " \"" + MaskByHand(address, true, true) + "\" refused: it " + fault + "; no request is made with it";
}

std::string ServiceUrl::PasswordFault(const std::string& address) {
  if (address.find('@') == std::string::npos || address.find('\0') != std::string::npos) return std::string();
  const ParsedUrl url(address, CURLU_NON_SUPPORT_SCHEME | CURLU_GUESS_SCHEME);
  return url && AtAfterHost(url) ? kAtAfterHost : std::string();
}

std::string ServiceUrl::Query() const {
  const ParsedUrl url(m_url, 0);
  return url ? WithPlaceholders(url.Part(CURLUPART_QUERY).value_or("")) : std::string();
}

std::string ServiceUrl::Join(const std::string& path, const std::string& parameters) const {
  ParsedUrl url(m_url, 0);
  if (!url) return std::string();
  if (!path.empty()) {
    std::string joined = url.Part(CURLUPART_PATH).value_or("");
    joined.erase(joined.find_last_not_of('/') + 1);
    joined += '/' + path.substr(std::min(path.find_first_not_of('/'), path.size()));
    if (!url.Set(CURLUPART_PATH, joined.c_str())) return std::string();
  }
  if (!parameters.empty() && !url.Set(CURLUPART_QUERY, parameters.c_str(), CURLU_APPENDQUERY)) return std::string();
  return WithPlaceholders(url.Part(CURLUPART_URL).value_or(""));
}

std::string ServiceUrl::WithPlaceholders(std::string written) const {
  for (const auto& [standIn, placeholder] : m_placeholders) {
    for (size_t at; (at = written.find(standIn)) != std::string::npos;) {
      written.replace(at, standIn.size(), placeholder);
    }
  }
  return written;
}

std::string ServiceUrl::Mask(const std::string& text) {
  if (text.empty()) return text;
  // Any scheme: a URL of another scheme may carry a key all the same. Text
  // with a NUL byte is read by hand: the parser would see only what comes
  // before it.
  if (text.find('\0') != std::string::npos) return MaskByHand(text);
  ParsedUrl url(text, CURLU_NON_SUPPORT_SCHEME);
  if (!url) return MaskByHand(text);
  // An "@" after the host may end a user-info that the parser took for a
  // host and a path: "http://u:1/pw@h/".
  if (AtAfterHost(url)) return MaskByHand(text);
  bool masked = false;
  for (const CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_OPTIONS, CURLUPART_FRAGMENT}) {
    if (!url.Part(part)) continue;
    url.Set(part, nullptr);
    masked = true;
  }
  if (const std::optional<std::string> query = url.Part(CURLUPART_QUERY)) {
    const std::string hidden = SecretParameters::Mask(*query);
    if (hidden != *query) {
      url.Set(CURLUPART_QUERY, hidden.c_str());
      masked = true;
    }
  }
  if (!masked) return text;
  const std::optional<std::string> written = url.Part(CURLUPART_URL);
  // The parser may write a host's escapes decoded ("%7F" as DEL): such a
  // line is cut by hand, which keeps every byte printable.
  const bool printable = written && std::none_of(written->begin(), written->end(), [](char ch) {
                           const auto c = static_cast<unsigned char>(ch);
                           return c < 0x20 || c == 0x7f;
                         });
  return printable ? *written : MaskByHand(text);
}

}  // namespace Url
}  // namespace Kx
