// main of the tests that need the Qt layer: one QApplication (offscreen in ctest). What the
// windows remember between runs (QSettings) goes to a folder of the test run's own, never to
// the user's settings, and starts empty.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include "support/TempDir.h"

int main(int argc, char** argv) {
  // Settings the windows remember go to a test folder, never to the user's.
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Tarvelo");
  QApplication::setApplicationName("Tarvelo");
  TempDir settings;
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QString::fromStdString(settings.path().string()));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
