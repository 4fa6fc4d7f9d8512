/*
 * Brings routes from a file into the working folder and keeps the route label of the window in
 * step with the task chosen. Import reads the whole file, turns it into pairs of task and route,
 * writes them with WriteRoute and then calls ShowTaskRoute, which loads the chosen task's route
 * back from the folder. The folder is thus the only state the two share: no route is kept in
 * memory between calls. The task list is also read anew whenever a date is needed, so edits to it
 * count from the next call on.
 */
#include "window/QtRoute.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <optional>
#include <vector>

#include "adapters/QtText.h"
#include "desk/Route.h"
#include "desk/RouteGeometry.h"
#include "desk/TaskWindowLookup.h"
#include "lists/TaskList.h"
#include "types/RegularFile.h"
#include "window/QtMainWindow.h"

namespace {

// 64 MiB, or 67,108,864 bytes: the limit handed to ReadRegularFile, since the file is held in
// memory as one string while it is parsed.
constexpr uint64_t kMaxRouteInputBytes = 64 * 1024 * 1024;

// "5 turnpoints, goal line, 135.05 km (FAI_SPHERE)".
QString Summary(const TRoute& route) {
  const TRouteGeometry geo(route);
  return QStringLiteral("%1 turnpoints, goal %2, %3 km (%4)")
      .arg(route.turnpoints.size())
      .arg(route.goal == gkLINE ? QStringLiteral("line") : QStringLiteral("cylinder"))
      .arg(geo.TaskDistance_m() / 1000.0, 0, 'f', 2)
      .arg(QString::fromLatin1(kEarthModelNames[route.earth]));
}

// The date of the task in the task list, or nothing when loading reports an error or the task's
// window is not readable. The error text is dropped here; callers pass the missing date on to the
// route reader.
std::optional<TIgcDate> TaskDate(const std::filesystem::path& folder, const std::string& task) {
  TTaskList tasks;
  bool failed = false;
  tasks.LoadTasks([&](const std::string&) { failed = true; }, folder / TTaskList::kFileName);
  if (failed) return std::nullopt;
  const TTaskWindow window = FindTaskWindow(tasks, task);
  return window.readable ? std::optional(window.date) : std::nullopt;
}

}  // namespace

// The window becomes the QObject parent and so deletes this object. WindowTask and TaskRoute must
// already be built, because the constructor connects to the one and fills the other.
QtRouteDesk::QtRouteDesk(QtMainWindow& window, std::filesystem::path folder)
    : QObject(&window), window_(window), folder_(std::move(folder)) {
  chooseFile = [this] {
    return QFileDialog::getOpenFileName(
        &window_, QStringLiteral("Import route"), QString(),
        QStringLiteral("Routes (*.xml *.fsdb *.xctsk);;All files (*)"));
  };
  tell = [this](const QString& title, const QString& text, bool failed) {
    if (failed) {
      QMessageBox::warning(&window_, title, text);
    } else {
      QMessageBox::information(&window_, title, text);
    }
  };
  QMenu* fileMenu = window_.FileMenu();
  ImportRouteAction = fileMenu->addAction(QStringLiteral("Import &route\u2026"));
  ImportRouteAction->setObjectName(QStringLiteral("ImportRouteAction"));
  ImportRouteAction->setToolTip(QStringLiteral(
      "The routes of the scorer's competition file, or a task file's route for the task chosen"));
  connect(ImportRouteAction, &QAction::triggered, this, [this] {
    const QString file = chooseFile ? chooseFile() : QString();
    if (!file.isEmpty()) Import(file);
  });
  // Also fires while a task is being typed into the box, so each change of the text reads the
  // folder again.
  connect(window_.WindowTask, &QComboBox::currentTextChanged, this, [this] { ShowTaskRoute(); });
  ShowTaskRoute();
}

QString QtRouteDesk::Import(const QString& file) {
  const std::filesystem::path path(QFile::encodeName(file).toStdString());
  const QString name = QFile::decodeName(QByteArray::fromStdString(path.filename().string()));
  std::string bytes, why;
  // Logs the reason, tells the official when `tell` is set, and hands the text back so that a
  // failing step can return it in one statement.
  const auto fail = [&](const QString& text) {
    window_.AppendLog(TextBytes(QStringLiteral("Import route: ") + text));
    if (tell) tell(QStringLiteral("Import route"), text, true);
    return text;
  };
  if (!ReadRegularFile(path, kMaxRouteInputBytes, bytes, why))
    return fail(name + QStringLiteral(" ") + QtText(why));
  // Filled completely before anything is written: a parse error returns while the folder is still
  // untouched, which the words "no route was imported" rely on.
  std::vector<std::pair<std::string, TRoute>> routes;
  TRouteError error;
  // The bracket that comes first decides the format. A missing one gives npos, the largest value:
  // with '<' at 0 and no '{', 0 < npos means XML; with '{' at 0 and no '<', npos < 0 is false, so
  // a task file. Text with neither is also read as a task file and left to ReadXctsk to judge.
  const bool xml = bytes.find('<') < bytes.find('{');
  if (xml) {
    std::vector<TCompetitionTask> tasks;
    if (!ReadCompetitionTasks(bytes, tasks, error))
      return fail(name + QStringLiteral(": ") + QtText(error.Text()) +
                  QStringLiteral("; no route was imported"));
    for (TCompetitionTask& task : tasks)
      routes.push_back({TaskNumberText(task.number), std::move(task.route)});
  } else {
    // A task file is stored under the task chosen in the window, so one must be chosen; empty and
    // "--" both count as none. The XML branch takes its task numbers from the file instead.
    const std::string task = TextBytes(window_.WindowTask->currentText().trimmed());
    if (task.empty() || task == "--")
      return fail(QStringLiteral("choose the task of %1 on the Task window page first").arg(name));
    TRoute route;
    if (!ReadXctsk(bytes, TaskDate(folder_, task), route, error))
      return fail(name + QStringLiteral(": ") + QtText(error.Text()) +
                  QStringLiteral("; no route was imported"));
    routes.push_back({task, std::move(route)});
  }
  QStringList done;
  for (const auto& [task, route] : routes) {
    std::string writeError;
    if (!WriteRoute(folder_, task, route, writeError)) return fail(QtText(writeError));
    done << QStringLiteral("Task %1: %2").arg(QtText(task), Summary(route));
  }
  const QString text = QStringLiteral("Routes imported from %1:\n").arg(name) + done.join('\n');
  for (const QString& line : done)
    window_.AppendLog(TextBytes(QStringLiteral("Route imported: ") + line));
  // The import may have replaced the route of the task on show, and the text of WindowTask has not
  // changed, so no signal would refresh the label.
  ShowTaskRoute();
  if (tell) tell(QStringLiteral("Import route"), text, false);
  return text;
}

// The starting texts stand both when no task is chosen and when LoadRoute finds no route (rlNONE).
// An unreadable route is told apart from a missing one, with its reason in the tooltip.
void QtRouteDesk::ShowTaskRoute() {
  const std::string task = TextBytes(window_.WindowTask->currentText().trimmed());
  // Beside the date: the task distance; the rest in the tooltip.
  QString brief = QStringLiteral("no route");
  QString text = QStringLiteral("no route");
  if (!task.empty() && task != "--") {
    TRoute route;
    TRouteError error;
    switch (LoadRoute(folder_, task, TaskDate(folder_, task), route, error)) {
      case rlREAD:
        text = QStringLiteral("Route: ") + Summary(route);
        // Whole kilometres for the label: 135050 m gives "135 km" here and "135.05 km" in the
        // tooltip.
        brief =
            QStringLiteral("%1 km").arg(TRouteGeometry(route).TaskDistance_m() / 1000.0, 0, 'f', 0);
        break;
      case rlUNREADABLE:
        text = QStringLiteral("Route not used: ") + QtText(error.Text());
        brief = QStringLiteral("route unreadable");
        break;
      case rlNONE:
        break;
    }
  }
  window_.TaskRoute->setText(brief);
  window_.TaskRoute->setToolTip(text + QStringLiteral("\n(routes/%1.xctsk)").arg(QtText(task)));
}
