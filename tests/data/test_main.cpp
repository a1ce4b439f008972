#include <QCoreApplication>
#include <QNetworkProxy>

#include <gtest/gtest.h>

#include "test_certificates.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Loopback only: no proxy from the environment may take a request
  // elsewhere.
  QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
  orvanta::testing::TestCertificates::shared().trustInThisProcess();
  return RUN_ALL_TESTS();
}
