/*
 * Makes two P-256 key pairs with OpenSSL, signs an authority's certificate with its own key and a
 * server's certificate with the authority's key, and writes both certificates and the server's key
 * as PEM files. The constructor does it all in that order and stops at the first failure, leaving
 * its reason in m_error. The authority's key is not written, so it is gone once the constructor
 * ends.
 */
#include "support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace Kx {
namespace Test {

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// Null when OpenSSL cannot make the key; the constructor checks for that.
Key NewKey() { return Key(EVP_EC_gen("P-256"), &EVP_PKEY_free); }

constexpr long kDay = 24 * 3600;

// When a certificate is valid, in seconds from now.
struct Validity {
  long from;
  long until;
};
// The start an hour back keeps the certificate valid for a peer whose clock runs a little behind.
const Validity kCurrent{-3600, kDay};

// A certificate for `key` named `commonName`, signed by `issuerKey` under
// `issuer`'s name, or self-signed when `issuer` is null; null on failure.
Certificate Sign(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey,
                 const std::vector<std::pair<int, std::string>>& extensions, Validity validity) {
  Certificate certificate(X509_new(), &X509_free);
  X509* cert = certificate.get();
  // Version numbers count from zero, so 2 means X.509 v3, the version that allows extensions.
  if (!cert || X509_set_version(cert, 2) != 1 || ASN1_INTEGER_set(X509_get_serialNumber(cert), serial) != 1 ||
      !X509_gmtime_adj(X509_getm_notBefore(cert), validity.from) ||
      !X509_gmtime_adj(X509_getm_notAfter(cert), validity.until) || X509_set_pubkey(cert, key) != 1) {
    return Certificate(nullptr, &X509_free);
  }
  // This points into the certificate: the entry added below changes it in place, and it must not
  // be freed.
  X509_NAME* name = X509_get_subject_name(cert);
  const auto* text = reinterpret_cast<const unsigned char*>(commonName);
  // The common name goes in first, because a self-signed certificate copies its own finished
  // subject as the issuer.
  if (X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, text, -1, -1, 0) != 1 ||
      X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name) != 1) {
    return Certificate(nullptr, &X509_free);
  }
  X509V3_CTX context;
  // The extensions draw on this context: "hash" is computed from the subject's public key, set
  // above, and "keyid" is copied from the issuer's subject key identifier, so the authority must
  // carry one.
  X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
  for (const auto& [nid, value] : extensions) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    const bool added = extension && X509_add_ext(cert, extension, -1) == 1;
    // X509_add_ext stores a copy, so ours is freed whether it was added or not; freeing null does
    // nothing.
    X509_EXTENSION_free(extension);
    if (!added) return Certificate(nullptr, &X509_free);
  }
  // Signing comes last, as the signature covers all the fields and extensions set before. It
  // returns the signature's size, or 0 on failure.
  if (X509_sign(cert, issuerKey, EVP_sha256()) == 0) return Certificate(nullptr, &X509_free);
  return certificate;
}

template <typename Write>
bool WritePem(const std::string& path, Write write) {
  FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  const bool written = write(file) == 1;
  // fclose stands first so that the file is closed even after a failed write; it also reports an
  // error in flushing the buffered text.
  return std::fclose(file) == 0 && written;
}

}  // namespace

TestCertificates::TestCertificates(const std::string& folder, const std::string& name,
                                   const std::string& subjectNames, bool expired)
    : m_authorityFile(folder + "/" + name + "-ca.pem"),
      m_certificateFile(folder + "/" + name + ".pem"),
      m_privateKeyFile(folder + "/" + name + "-key.pem") {
  const Key authorityKey = NewKey();
  const Key serverKey = NewKey();
  if (!authorityKey || !serverKey) {
    m_error = "cannot make a key";
    return;
  }
  // The authority's name differs from the server's, so the server's certificate has an issuer
  // unlike its subject and does not pass for self-signed.
  const std::string authorityName = name + " test authority";
  const Certificate authority = Sign(authorityKey.get(), authorityName.c_str(), 1, nullptr, authorityKey.get(),
                                     {{NID_basic_constraints, "critical,CA:TRUE"},
                                      {NID_key_usage, "critical,keyCertSign,cRLSign"},
                                      {NID_subject_key_identifier, "hash"}},
                                     kCurrent);
  if (!authority) {
    m_error = "cannot make the authority's certificate";
    return;
  }
  // Serial 2, since an issuer's serial numbers must differ and the authority's own certificate has
  // 1. With `expired` only this certificate is out of date; the authority stays current, so a
  // chain check fails on the server's dates alone.
  const Certificate server = Sign(serverKey.get(), name.c_str(), 2, authority.get(), authorityKey.get(),
                                  {{NID_basic_constraints, "critical,CA:FALSE"},
                                   {NID_key_usage, "critical,digitalSignature"},
                                   {NID_ext_key_usage, "serverAuth"},
                                   {NID_authority_key_identifier, "keyid"},
                                   {NID_subject_alt_name, subjectNames}},
                                  expired ? Validity{-2 * kDay, -kDay} : kCurrent);
  if (!server) {
    m_error = "cannot make the server's certificate for " + subjectNames;
    return;
  }
  // The || stops at the first file that fails; those written before it stay in the folder.
  if (!WritePem(m_authorityFile, [&](FILE* file) { return PEM_write_X509(file, authority.get()); }) ||
      !WritePem(m_certificateFile, [&](FILE* file) { return PEM_write_X509(file, server.get()); }) ||
      !WritePem(m_privateKeyFile, [&](FILE* file) {
        // The null cipher writes the key unencrypted, so it loads without a passphrase.
        return PEM_write_PrivateKey(file, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
      })) {
    m_error = "cannot write the certificates into " + folder;
  }
}

}  // namespace Test
}  // namespace Kx
