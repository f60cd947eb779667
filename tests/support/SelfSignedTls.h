#pragma once

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// An HTTPS server on 127.0.0.1 whose certificate nobody vouches for: made fresh for each
// test, signed by its own key, so that a client that verifies its peer must refuse it.
namespace Pelmora::Testing {

struct SelfSignedCertificate {
  SelfSignedCertificate() {
    key = EVP_RSA_gen(2048);
    certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
  }
  ~SelfSignedCertificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
  SelfSignedCertificate(const SelfSignedCertificate&) = delete;
  SelfSignedCertificate& operator=(const SelfSignedCertificate&) = delete;

  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
};

// Serves every GET with a small JSON answer over TLS, counting the requests that got through.
class SelfSignedHttpsServer {
 public:
  SelfSignedHttpsServer() : server_(certificate_.certificate, certificate_.key) {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++requests;
      res.set_content(R"({"id": 1})", "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] {
      server_.listen_after_bind();
      finished_ = true;
    });
    while (!server_.is_running() && !finished_) std::this_thread::yield();
  }
  ~SelfSignedHttpsServer() {
    server_.stop();
    thread_.join();
  }
  SelfSignedHttpsServer(const SelfSignedHttpsServer&) = delete;
  SelfSignedHttpsServer& operator=(const SelfSignedHttpsServer&) = delete;

  std::string Url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  std::atomic<int> requests{0};

 private:
  SelfSignedCertificate certificate_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

}  // namespace Pelmora::Testing
