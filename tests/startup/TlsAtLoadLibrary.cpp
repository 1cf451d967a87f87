// A library that sets the TLS library up while it loads, as some HTTP
// libraries do, without the flag that keeps OpenSSL's clean-up out of the
// exit handlers. A host linked with it has that clean-up registered before
// the engine's own set-up runs, so the clean-up comes last at exit and frees
// what a worker's handshake may still use.
#include <openssl/ssl.h>

namespace {

bool s_setUp = false;

__attribute__((constructor)) void SetTlsUp() { s_setUp = OPENSSL_init_ssl(0, nullptr) == 1; }

}  // namespace

// Whether the set-up at load succeeded; a host that calls it is linked with
// the library whatever the linker's as-needed setting.
extern "C" __attribute__((visibility("default"))) int velmara_tls_set_up_at_load() { return s_setUp ? 1 : 0; }
