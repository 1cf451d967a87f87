#pragma once
// A certificate authority of its own and a server certificate it signed,
// made at test time in a folder (nothing secret is committed), for the
// loopback tile server's https mode:
//
//   Kx::Test::TestCertificates tls(folder, "loopback");
//   options.certificateFile = tls.CertificateFile();
//   options.privateKeyFile = tls.PrivateKeyFile();
//   Kx::Url::DefaultUrl::SetCertificateAuthorityFile(tls.AuthorityFile());
#include <string>

namespace Kx {
namespace Test {

class TestCertificates {
 public:
  // Writes "<name>-ca.pem", "<name>.pem" and "<name>-key.pem" into `folder`:
  // the authority's certificate, and the server's certificate and key, valid
  // for `subjectNames` ("IP:127.0.0.1", "DNS:tiles.example", comma-joined)
  // from an hour ago for a day, or, when `expired`, from two days ago until
  // yesterday. Check IsValid().
  TestCertificates(const std::string& folder, const std::string& name,
                   const std::string& subjectNames = "IP:127.0.0.1", bool expired = false);

  bool IsValid() const { return m_error.empty(); }
  // What went wrong; empty when valid.
  const std::string& Error() const { return m_error; }

  const std::string& AuthorityFile() const { return m_authorityFile; }
  const std::string& CertificateFile() const { return m_certificateFile; }
  const std::string& PrivateKeyFile() const { return m_privateKeyFile; }

 private:
  std::string m_authorityFile;
  std::string m_certificateFile;
  std::string m_privateKeyFile;
  std::string m_error;
};

}  // namespace Test
}  // namespace Kx
