#pragma once
// The address of a service, read by libcurl's URL parser: the one place
// where the engine reads an address that a host, a setting or a command
// line gave, joins the paths and parameters of its requests to it, and
// masks the URLs it shows on log lines and records.
//
//   std::string fault;
//   if (auto tiles = ServiceUrl::Read("https://h/v?x=1", {}, &fault))
//     tiles->Join("/3/2/2", "key=K");   // "https://h/v/3/2/2?x=1&key=K"
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kx {
namespace Url {

class ServiceUrl {
 public:
  // What an address that names no scheme ("host:port/path") is taken for.
  enum class NoScheme {
    // Refused.
    kRefused,
    // The address of the scheme the transfers would guess for it, as they
    // ask such an address as given: http ("ftp" for a host named "ftp.").
    kGuessed,
    // An https address.
    kHttps,
  };
  struct Options {
    NoScheme noScheme = NoScheme::kRefused;
    // Whether "{name}" placeholders may stand anywhere in the address, as a
    // URL template's "{subdomain}" stands in its host; they are kept as
    // written in every URL joined to it.
    bool placeholders = false;
  };

  // The address `address`, or nothing with why it is refused in `fault`
  // ("is empty", "names no host"...). It must name http or https, in any
  // case, followed by "//" and a host that the parser takes (no spaces or
  // control characters, an IPv6 address in brackets, not a port or a
  // user-info alone), no "@" after the host (a password's "/", "?", "#" or
  // "@" not percent-encoded, which would send the requests to the host that
  // the password's start names), and no fragment.
  static std::optional<ServiceUrl> Read(const std::string& address, const Options& options, std::string* fault);
  // The error line refusing `address`, the value of `setting`, for `fault`
  // as Read gave it; the address is shown as given, masked as Mask masks
  // text it cannot read, and with the value of every parameter of its
  // query as "***": they are all the host's.
  static std::string Refusal(const std::string& setting, const std::string& address, const std::string& fault);
  // For an address of any scheme or of none (a proxy's), the fault for
  // Refusal when it holds an "@" after its host, as Read refuses it; empty
  // when it has none or cannot be read at all.
  static std::string PasswordFault(const std::string& address);

  // The query of the address as written ("x=1&key=K"), placeholders kept.
  std::string Query() const;

  // This address with `path` after its path, one "/" between them however
  // many either writes there, and the parameters `parameters` ("a=1&b=2",
  // as given) after its query with "&" between. An empty part adds nothing.
  std::string Join(const std::string& path, const std::string& parameters = std::string()) const;

  // `text` fit for a log line or a record. A URL loses its user-info and
  // fragment, and shows the value of each secret parameter of its query as
  // "***" (SecretParameters); a URL with nothing to mask is shown as given.
  // Text that the parser cannot read (a file name, a refused address, a
  // line of libcurl's), and a URL with an "@" after its host, are masked by
  // hand as far as they look like a URL: wherever a "@" stands, everything
  // from where a user-info would begin (after the scheme and "//" the text
  // starts with; in a line, after the "://" of a URL it quotes; else the
  // start) up to it goes, whatever the password holds ("/", "?", "#",
  // "://", a space); then the fragment and the secret values. Its control
  // characters are escaped ("%0A"), so that it stays on its line.
  static std::string Mask(const std::string& text);

 private:
  explicit ServiceUrl(std::string url, std::vector<std::pair<std::string, std::string>> placeholders);
  // `written` with the placeholders back in place of their stand-ins.
  std::string WithPlaceholders(std::string written) const;

  // As the parser writes it, with the placeholders' stand-ins.
  std::string m_url;
  // Each placeholder's stand-in and the placeholder.
  std::vector<std::pair<std::string, std::string>> m_placeholders;
};

}  // namespace Url
}  // namespace Kx
