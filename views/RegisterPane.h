// The register pane: who has been saved, downloaded or is still missing for the task chosen
// on the Task window page, kept up to date from the working folder while the desk works. It
// rescans when the folder changes (and every 2 s, for folders whose change notices do not
// arrive, such as network shares), colours each competitor by state, gives the warnings in
// words and each flight's cover of the window, filters the missing ones, exports CSV for the
// scorer, and asks the flight view to show a saved file on a double-click.
// The folder is scanned on a thread of its own (desk/RegisterScanner.h): the pane only asks
// and shows the results as they are handed to it, so the window never waits for the folder.
#pragma once

#include <QFileSystemWatcher>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

#include "desk/Journal.h"
#include "desk/Register.h"

class TRegisterScanner;
struct TRegisterResult;

class QCheckBox;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;
class QtRegisterModel;
class QtJournalModel;
class QTabWidget;

class QtRegisterPane : public QWidget {
  Q_OBJECT
 public:
  explicit QtRegisterPane(QWidget* parent = nullptr);
  ~QtRegisterPane() override;

  // The working folder (once it is settled); scanning starts.
  void SetFolder(const QString& folder);
  // The task chosen on the Task window page ("--" or empty: none).
  void SetTask(const QString& task);
  const QString& Task() const { return task_; }
  // Asks for a rescan now; the register shown changes when its result arrives.
  void Refresh();
  // Runs the event loop until every rescan asked for has been shown, or `timeout_ms` passed;
  // false on the timeout. For tests and pictures: the window itself never waits.
  bool WaitForRegister(int timeout_ms = 10000);
  // What the automatic round did with a logger's download for `task` (`saved` or not), shown
  // beside its competitor in that task's register.
  void SetAutoSaveNote(const std::string& serial, const std::string& task, bool saved,
                       const std::string& text);
  // A note for the task shown.
  void SetAutoSaveNote(const std::string& serial, const std::string& text);
  // The register as CSV into `file`; false when it cannot be written.
  bool ExportCsv(const QString& file) const;

  QtRegisterModel& Model() { return *model_; }

  // The journal of the evening (journal.tsv), the pane's second tab, the newest first. It is
  // read as it grows: each look takes only the lines appended since the last one.
  void ReadJournal();
  // This desk could not append to the journal: said on the tab until lines arrive again.
  void SetJournalProblem(const std::string& text);
  QtJournalModel& JournalModel() { return *journalModel_; }

  // Asks where the CSV goes (null: Qt's file dialog); tests replace it.
  std::function<QString(const QString& proposed)> chooseCsvFile;

  QLabel* Counts;
  QCheckBox* MissingOnly;
  // "Save automatically": the window's logic saves each whole download that needs no look.
  QCheckBox* AutoSaveBox;
  QPushButton* ExportButton;
  QTableView* Table;
  QSortFilterProxyModel* Proxy;
  QTabWidget* Tabs;  // "Register" and "Journal"
  QLabel* JournalStatus;
  QTableView* JournalTable;

  static constexpr int kRescanMs = 2000;  // the fallback when no change notice comes
  static constexpr int kSettleMs = 250;   // after a notice, for the writer to finish

 signals:
  // A competitor's newest saved file, to be shown in the flight view.
  void ShowFileRequested(const QString& path, int32_t windowFrom, int32_t windowTo,
                         bool windowReadable);
  // A register handed over by the scanner has been shown.
  void RegisterShown();

 private:
  void Request(bool force);
  void TakeResults();
  void Show(TRegisterResult& result);
  void Watch();
  void ExportClicked();
  void RowActivated(const QModelIndex& index);

  void ShowJournalStatus();
  int WantedWatches() const;

  std::unique_ptr<TRegisterScanner> scanner_;
  TJournalReader journal_{std::filesystem::path()};
  QtJournalModel* journalModel_;
  std::string journalProblem_;
  QString folderPath_;
  int asked_ = 0, shown_ = 0;  // requests made, and answered
  QString task_;
  QtRegisterModel* model_;
  QFileSystemWatcher watcher_;
  QTimer rescan_;
  QTimer settle_;
};
