#include <QApplication>

#include <gtest/gtest.h>

// Widget tests need a QApplication; they run on the offscreen platform so
// that no display is needed, also when the test list is discovered.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
