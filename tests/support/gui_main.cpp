// main of the tests that need the Qt layer: one QApplication (offscreen in ctest). What the
// windows remember between runs (QSettings) goes to a folder of this run's own, never to the
// user's settings nor to a folder another run shares, and starts empty: two runs at once (the
// normal and the sanitizer build's suites) cannot see each other's layout or register.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QSettings>
#include <QStandardPaths>

#include "support/TempDir.h"

int main(int argc, char** argv) {
  TempDir settings;
  const QString folder = QString::fromStdString(settings.path().string());
  // Test mode alone would put them in ~/.qttest, which every run shares. On Unix both formats
  // are files; QSettings(organisation, application) is the native one.
  QStandardPaths::setTestModeEnabled(true);
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
  // The programs a test starts (the window, the command-line program) remember theirs there too.
  setenv("XDG_CONFIG_HOME", settings.path().c_str(), 1);
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Tarvelo");
  QApplication::setApplicationName("Tarvelo");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
