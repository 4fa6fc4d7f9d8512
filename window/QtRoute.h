// The route at the window: File › Import route… (the scorer's competition file, or a task file
// for the task chosen), the route of the task chosen on the Task window page, and the check of
// each whole download against it on the banner, the tile and the flight view (the logic makes
// the check, QtMainWindow::ShowRoute draws it).
#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>

class QAction;
class QtMainWindow;

class QtRouteDesk : public QObject {
  Q_OBJECT
 public:
  // `folder`: the working folder, whose routes/ and tasks.tsv are read and written.
  QtRouteDesk(QtMainWindow& window, std::filesystem::path folder);

  // Imports the routes of `file` into routes/; the task chosen names a task file's task.
  // Returns what it did, or why not, in words (also in the log and, when interactive, a box).
  QString Import(const QString& file);
  // Shows the route of the task chosen on the Task window page.
  void ShowTaskRoute();

  QAction* ImportRouteAction = nullptr;
  // Chooses the file to import (a file dialog; tests set their own). Empty: none chosen.
  std::function<QString()> chooseFile;
  // Tells the official how the import went (a message box; tests set their own).
  std::function<void(const QString& title, const QString& text, bool failed)> tell;

 private:
  QtMainWindow& window_;
  std::filesystem::path folder_;
};
