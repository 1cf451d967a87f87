#pragma once
// The name a download cache keeps the answer to a URL under. It keeps every
// part of the request that can change the answer, so that no two requests
// whose answers may differ share an entry: the scheme, host, port and path
// as they are, and each parameter of the query. A name is a function of the
// URL and the key alone, the same in every process that shares a cache
// folder whatever addresses each was given: what a host passes as its
// secret, under whatever name, is not known from the URL, so every value of
// the query stands in the name only as a keyed hash, "~" and 16 hexadecimal
// digits of HMAC-SHA-256, distinct for each value and readable by no one,
// and so does the user-info; the parameters' names stay, and so the path.
// The parameters a service's key or token travels under (kCredentials) are
// left out altogether, so that a host that changes its key keeps its tiles;
// so is the fragment, which no server is sent. Text the URL parser cannot
// read is kept as it is where no user-info, query or fragment can stand in
// it, else named by its hash alone.
//
//   const CacheName names(key);
//   names.Of("http://u:pw@h/v/3/2/2?lang=de&key=K");
//   // "http://~0f3a...@h/v/3/2/2?lang=~9c41..."
#include <string>

namespace Kx {
namespace Url {

class CacheName {
 public:
  // The names a service's key or token travels under, as
  // SecretParameters::NameOf gives them ("api_key" is "apikey"); the last
  // is null.
  static const char* const kCredentials[];

  // `key`: the key of the hash, kept out of the cache's file.
  explicit CacheName(std::string key);

  std::string Of(const std::string& url) const;

 private:
  // "~" and the first 16 hexadecimal digits of the text's HMAC.
  std::string Hashed(const std::string& text) const;
  // The query with every credential left out and every value hashed;
  // `changed` says whether it differs from `query`.
  std::string Query(const std::string& query, bool& changed) const;

  std::string m_key;
};

}  // namespace Url
}  // namespace Kx
