// Seeds: answers real servers give a tile request, as the bytes they send:
// a tile with its length and a maximum age, one sent in chunks, one that
// runs until the connection closes, a missing tile, a server that cannot
// answer now, an error page sent with 200, a redirect, a 304, an empty 200,
// bad Cache-Control lines and answers dated long ago and far ahead.
#include <string>

#include "FuzzSeeds.h"

namespace {

Kx::Fuzz::Seed Text(const std::string& name, const std::string& text) {
  return {name, std::vector<uint8_t>(text.begin(), text.end())};
}

std::vector<Kx::Fuzz::Seed> MakeSeeds() {
  return {
      Text("200-max-age", "HTTP/1.1 200 OK\r\nContent-Type: application/x-protobuf\r\nContent-Length: 9\r\n"
                          "Cache-Control: public, max-age=3600\r\n\r\n\x0a\x07\x08\x01\x12\x03\x4d\x61\x69"),
      Text("200-chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\ntile\r\n5\r\n bits\r\n0\r\n\r\n"),
      Text("200-until-close", "HTTP/1.0 200 OK\r\nCache-Control: no-cache\r\n\r\nbytes until the end"),
      Text("404", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"),
      Text("503-retry", "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 5\r\nContent-Length: 0\r\n\r\n"),
      Text("200-error-page", "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 28\r\n\r\n"
                             "<html>Quota exceeded</html>\n"),
      Text("302", "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:1/elsewhere\r\nContent-Length: 0\r\n\r\n"),
      Text("304", "HTTP/1.1 304 Not Modified\r\n\r\n"),
      Text("200-empty", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"),
      Text("200-bad-cache-control", "HTTP/1.1 200 OK\r\nCache-Control: max-age=\"never\"\r\n"
                                    "Cache-Control: max-age=99999999999999999999\r\nContent-Length: 3\r\n\r\nabc"),
      Text("200-short-body", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\ncut short"),
      Text("200-dated", "HTTP/1.1 200 OK\r\nDate: Sun, 06 Nov 1994 08:49:37 GMT\r\nContent-Length: 4\r\n\r\ntile"),
      Text("404-dated-ahead", "HTTP/1.1 404 Not Found\r\nDate: Fri, 31 Dec 9999 23:59:59 GMT\r\n"
                              "Content-Length: 0\r\n\r\n"),
  };
}

}  // namespace

VELMARA_FUZZ_SEEDS(httpresponse, MakeSeeds);
