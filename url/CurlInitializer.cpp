#include "url/CurlInitializer.h"

#include <curl/curl.h>

namespace Kx {
namespace Url {

namespace {
bool s_initialized = false;
}

CurlInitializer::CurlInitializer() { s_initialized = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK; }

CurlInitializer::~CurlInitializer() {
  if (s_initialized) curl_global_cleanup();
  s_initialized = false;
}

bool CurlInitializer::IsInitialized() { return s_initialized; }

static CurlInitializer s_curlInitializer;

}  // namespace Url
}  // namespace Kx
