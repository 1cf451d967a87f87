#include "url/CurlInitializer.h"

#include <curl/curl.h>

namespace Kx {
namespace Url {

namespace {
// Dynamic initialisation of this unit: once, at load, single-threaded.
const bool s_initialized = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
}  // namespace

bool CurlInitializer::IsInitialized() { return s_initialized; }

}  // namespace Url
}  // namespace Kx
