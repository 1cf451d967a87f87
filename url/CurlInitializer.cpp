#include "url/CurlInitializer.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

namespace Kx {
namespace Url {

namespace {

// libcurl's TLS library here is OpenSSL, whose first initialisation registers
// its clean-up among the exit handlers unless told not to; that clean-up
// frees what a worker's handshake still uses (its provider store, locks and
// decoders) while the process exits. Initialised first, without it, the
// later initialisation by libcurl finds OpenSSL set up and adds none. (The
// flag reaches OpenSSL's crypto part too.) A library of the process that set
// OpenSSL up at its own load, before this unit, has registered the clean-up
// already, and that cannot be taken back; the transfer exit guard's handler,
// registered after it, keeps the workers out of TLS before it runs
// (TransferExitGuard).
bool InitializeTls() { return OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1; }

// Dynamic initialisation of this unit, in this order: once, at load,
// single-threaded.
const bool s_tlsInitialized = InitializeTls();
const bool s_initialized = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK && s_tlsInitialized;

}  // namespace

bool CurlInitializer::IsInitialized() { return s_initialized; }

}  // namespace Url
}  // namespace Kx
