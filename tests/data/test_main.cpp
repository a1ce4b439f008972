#include <QCoreApplication>
#include <QNetworkProxy>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>

#include "test_certificates.h"

namespace {

// OpenSSL frees every thread's state from an exit handler. Qt's network
// thread, which the last test's client has just stopped, may still be
// running its own thread-local destructors at that moment, and both free
// the same block. Asked before anything else uses it, OpenSSL leaves its
// state to the end of the process instead. Looked up at run time: the
// process uses OpenSSL only through Qt's TLS plug-in.
void keepOpenSslStateUntilExit() {
  void* crypto = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_GLOBAL);
  if (!crypto) return;
  using Init = int (*)(std::uint64_t, const void*);
  constexpr std::uint64_t noAtExit = 0x00080000;  // OPENSSL_INIT_NO_ATEXIT
  if (auto init = reinterpret_cast<Init>(dlsym(crypto, "OPENSSL_init_crypto"))) init(noAtExit, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  keepOpenSslStateUntilExit();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Loopback only: no proxy from the environment may take a request
  // elsewhere.
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  orvanta::testing::TestCertificates::shared().trustInThisProcess();
  return RUN_ALL_TESTS();
}
