#include "views/RegisterPane.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "adapters/QtText.h"
#include "desk/RegisterScanner.h"
#include "desk/Reports.h"
#include "views/JournalModel.h"
#include "views/RegisterModel.h"

QtRegisterPane::QtRegisterPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RegisterPane"));
  model_ = new QtRegisterModel(this);
  Proxy = new QSortFilterProxyModel(this);
  Proxy->setSourceModel(model_);
  Proxy->setSortRole(QtRegisterModel::kSortRole);
  Proxy->setFilterRole(QtRegisterModel::kStateRole);
  Proxy->setFilterKeyColumn(QtRegisterModel::rcSTATE);

  Counts = new QLabel(QStringLiteral("No task chosen"), this);
  Counts->setObjectName(QStringLiteral("RegisterCounts"));
  Counts->setAccessibleName(QStringLiteral("Register counts"));
  QFont bold = Counts->font();
  bold.setBold(true);
  Counts->setFont(bold);
  MissingOnly = new QCheckBox(QStringLiteral("Missing only"), this);
  MissingOnly->setObjectName(QStringLiteral("MissingOnly"));
  AutoSaveBox = new QCheckBox(QStringLiteral("Save automatically"), this);
  AutoSaveBox->setObjectName(QStringLiteral("SaveAutomatically"));
  AutoSaveBox->setToolTip(
      QStringLiteral("Save every whole download of a listed logger for the task chosen, when its "
                     "window holds track points and raises no warning"));
  ExportButton = new QPushButton(QStringLiteral("Export CSV..."), this);
  ExportButton->setObjectName(QStringLiteral("ExportCsv"));
  ExportButton->setToolTip(QStringLiteral("The register of the task as a CSV file for the scorer"));

  Table = new QTableView(this);
  Table->setObjectName(QStringLiteral("RegisterTable"));
  Table->setAccessibleName(QStringLiteral("Register"));
  Table->setModel(Proxy);
  Table->setSortingEnabled(true);
  Table->sortByColumn(QtRegisterModel::rcID, Qt::AscendingOrder);
  Table->setSelectionBehavior(QAbstractItemView::SelectRows);
  Table->setSelectionMode(QAbstractItemView::SingleSelection);
  Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Table->setWordWrap(false);
  Table->verticalHeader()->hide();
  Table->verticalHeader()->setDefaultSectionSize(Table->fontMetrics().height() + 6);
  Table->horizontalHeader()->setStretchLastSection(true);
  // Narrower than its columns, it scrolls by pixels, so that the last is brought whole into sight.
  Table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  const int widths[] = {126, 36, 150, 260, 190, 170, 170};
  for (int c = 0; c < QtRegisterModel::rcSERIAL; ++c) Table->setColumnWidth(c, widths[c]);
  // The route's columns, hidden until the task has a route.
  for (int c : {QtRegisterModel::rcGOAL, QtRegisterModel::rcESS, QtRegisterModel::rcDISTANCE}) {
    Table->setColumnWidth(c, 80);
    Table->setColumnHidden(c, true);
  }

  auto* controls = new QHBoxLayout;
  controls->addWidget(MissingOnly);
  controls->addWidget(AutoSaveBox);
  controls->addStretch(1);
  controls->addWidget(ExportButton);
  auto* registerPage = new QWidget(this);
  auto* layout = new QVBoxLayout(registerPage);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(Counts);
  layout->addLayout(controls);
  layout->addWidget(Table, 1);

  // The journal: every download's end and save of the desks in the folder, the newest first.
  journalModel_ = new QtJournalModel(journal_.Rows(), this);
  JournalStatus = new QLabel(this);
  JournalStatus->setObjectName(QStringLiteral("JournalStatus"));
  JournalStatus->setWordWrap(true);
  JournalStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  JournalTable = new QTableView(this);
  JournalTable->setObjectName(QStringLiteral("JournalTable"));
  JournalTable->setAccessibleName(QStringLiteral("Journal"));
  JournalTable->setModel(journalModel_);
  JournalTable->setSelectionBehavior(QAbstractItemView::SelectRows);
  JournalTable->setSelectionMode(QAbstractItemView::SingleSelection);
  JournalTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
  JournalTable->setWordWrap(false);
  JournalTable->verticalHeader()->hide();
  JournalTable->verticalHeader()->setDefaultSectionSize(JournalTable->fontMetrics().height() + 6);
  JournalTable->horizontalHeader()->setStretchLastSection(true);
  const int journalWidths[] = {140, 90, 70, 40, 150, 70, 40, 60, 110, 200};
  for (int c = 0; c < QtJournalModel::jcREASON; ++c)
    JournalTable->setColumnWidth(c, journalWidths[c]);
  auto* journalPage = new QWidget(this);
  auto* journalLayout = new QVBoxLayout(journalPage);
  journalLayout->setContentsMargins(4, 4, 4, 4);
  journalLayout->addWidget(JournalStatus);
  journalLayout->addWidget(JournalTable, 1);

  Tabs = new QTabWidget(this);
  Tabs->setObjectName(QStringLiteral("RegisterTabs"));
  Tabs->setDocumentMode(true);
  Tabs->addTab(registerPage, QStringLiteral("Register"));
  Tabs->addTab(journalPage, QStringLiteral("Journal"));
  auto* paneLayout = new QVBoxLayout(this);
  paneLayout->setContentsMargins(0, 0, 0, 0);
  paneLayout->addWidget(Tabs);
  ShowJournalStatus();

  connect(MissingOnly, &QCheckBox::toggled, this, [this](bool on) {
    Proxy->setFilterFixedString(on ? QStringLiteral("missing") : QString());
  });
  connect(ExportButton, &QPushButton::clicked, this, [this] { ExportClicked(); });
  connect(Table, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { RowActivated(index); });

  rescan_.setInterval(kRescanMs);
  connect(&rescan_, &QTimer::timeout, this, [this] { Refresh(); });
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] { Refresh(); });
  auto changed = [this] {
    if (!settle_.isActive()) settle_.start();
  };
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
}

// The scanner goes first: a scan in progress stops at its next file, and no result is
// handed over after.
QtRegisterPane::~QtRegisterPane() {
  scanner_.reset();
}

void QtRegisterPane::SetFolder(const QString& folder) {
  folderPath_ = QDir(folder).absolutePath();
  scanner_.reset();
  // Called on the scanner's thread: the results are taken on the window's, in its event loop.
  scanner_ =
      std::make_unique<TRegisterScanner>(std::filesystem::path(TextBytes(folderPath_)), [this] {
        QMetaObject::invokeMethod(
            this, [this] { TakeResults(); }, Qt::QueuedConnection);
      });
  journal_ = TJournalReader(std::filesystem::path(TextBytes(folderPath_)) / kJournalFileName);
  journalModel_->Take(TJournalReader::TUpdate{true, 0});
  Watch();
  Request(true);
  ReadJournal();
  rescan_.start();
}

void QtRegisterPane::ReadJournal() {
  const TJournalReader::TUpdate update = journal_.Read();
  journalModel_->Take(update);
  // Lines arrive again: the journal is being written.
  if (update.added > 0) journalProblem_.clear();
  ShowJournalStatus();
}

void QtRegisterPane::SetJournalProblem(const std::string& text) {
  // The journal is read first because ReadJournal clears the problem when it finds new lines; set
  // before that, the new text could be wiped out at once.
  ReadJournal();
  journalProblem_ = text;
  ShowJournalStatus();
}

void QtRegisterPane::ShowJournalStatus() {
  QString text;
  const int rows = journalModel_->rowCount();
  // A read error is said before a missing journal, and the count of entries comes only when
  // neither applies.
  if (!journal_.Error().empty()) {
    text = QtText(journal_.Error());
  } else if (!journal_.Exists()) {
    text = QStringLiteral("No journal yet: nothing downloaded or saved in this folder");
  } else {
    text = QStringLiteral("%1 in %2, the newest first")
               .arg(rows == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(rows),
                    QString::fromLatin1(kJournalFileName));
  }
  const bool problem = !journalProblem_.empty() || !journal_.Error().empty();
  // The problem goes on a line above the usual status, which stays readable below it.
  if (!journalProblem_.empty()) text = QtText(journalProblem_) + QStringLiteral("\n") + text;
  JournalStatus->setText(text);
  JournalStatus->setToolTip(QDir(folderPath_).filePath(QString::fromLatin1(kJournalFileName)));
  JournalStatus->setStyleSheet(problem ? QStringLiteral("color: #b00020; font-weight: bold;")
                                       : QString());
  // Index 1 is the journal page, by the order of the addTab calls in the constructor; an empty
  // icon takes the warning away again.
  Tabs->setTabIcon(1, problem ? style()->standardIcon(QStyle::SP_MessageBoxWarning) : QIcon());
}

void QtRegisterPane::Request(bool force) {
  // Without a scanner the request is not counted either; otherwise WaitForRegister would later
  // wait for an answer to something never asked.
  if (!scanner_) return;
  ++asked_;
  scanner_->Request(TextBytes(task_), force);
}

void QtRegisterPane::TakeResults() {
  // A call queued from the scanner's thread can still arrive when the scanner is gone.
  if (!scanner_) return;
  while (std::optional<TRegisterResult> result = scanner_->Take()) Show(*result);
  if (!scanner_->Busy()) {
    // Once the scanner is idle, all that was asked is answered, so shown_ jumps to asked_ (say
    // from 3 to 5) instead of counting results. The signal is sent even when the results taken
    // left the table as it was.
    shown_ = asked_;
    emit RegisterShown();
  }
}

void QtRegisterPane::Show(TRegisterResult& result) {
  // A result of the task chosen before: the one asked for since is on its way.
  if (result.task != TextBytes(task_) || !result.changed) return;
  if (task_.isEmpty() || task_ == QLatin1String("--")) {
    model_->SetRegister(TTaskRegister{});
    Counts->setText(QStringLiteral("No task chosen"));
    return;
  }
  const bool routed = result.reg.routed;
  model_->SetRegister(std::move(result.reg));
  for (int c : {QtRegisterModel::rcGOAL, QtRegisterModel::rcESS, QtRegisterModel::rcDISTANCE})
    Table->setColumnHidden(c, !routed);
  Counts->setText(model_->CountsText());
  Counts->setToolTip(folderPath_);
}

// Results are shown by calls queued to this thread, so the wait has to process events; sleeping
// would never see them arrive. Other events are handled meanwhile too, so slots of the pane may
// run inside this call. Returns true at once when there is no scanner.
bool QtRegisterPane::WaitForRegister(int timeout_ms) {
  const QDeadlineTimer deadline(timeout_ms);
  while (scanner_ && (shown_ < asked_ || scanner_->Busy())) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

void QtRegisterPane::Watch() {
  // Old paths are taken off first, so that a change of folder leaves no watch on the former one.
  // Qt complains about an empty list, hence the checks.
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  watcher_.addPath(folderPath_);
  // The lists change in place as often as by a new file, the journal by its appends.
  const QDir dir(folderPath_);
  for (const char* list : {TLoggerList::kFileName, TTaskList::kFileName, kJournalFileName}) {
    const QString path = dir.filePath(QString::fromLatin1(list));
    // A file that does not exist cannot be watched; Refresh calls Watch again once it has
    // appeared.
    if (QFile::exists(path)) watcher_.addPath(path);
  }
}

void QtRegisterPane::SetTask(const QString& task) {
  // Choosing the same task again keeps the register shown and asks for nothing.
  if (task == task_) return;
  // Set before the request, so that a result of the former task still under way no longer matches
  // in Show and is dropped.
  task_ = task;
  // The other task's register is not shown under this one's name while this one is read.
  model_->SetRegister(TTaskRegister{});
  if (task_.isEmpty() || task_ == QLatin1String("--")) {
    Counts->setText(QStringLiteral("No task chosen"));
  } else {
    Counts->setText(QStringLiteral("Task %1: reading the folder...").arg(task_));
  }
  Request(true);  // the folder as it is now, not as the last tick saw it
}

void QtRegisterPane::Refresh() {
  if (!scanner_) return;
  // A list saved by replacing it ends the watch on the old file (and a journal begun since is
  // not watched yet): watch again.
  if (watcher_.files().size() < WantedWatches()) Watch();
  // Not forced, unlike the requests of SetFolder and SetTask; a result that reports no change
  // leaves the table, and with it the user's selection, alone.
  Request(false);
  ReadJournal();
}

// Counts which of the watched files exist now, from 0 to 3. With all three there and one list just
// replaced, the watcher may hold 2, and 2 < 3 makes Refresh watch again. The names must be the
// same as in Watch: one more here would set up the watches anew at each tick.
int QtRegisterPane::WantedWatches() const {
  const QDir dir(folderPath_);
  int wanted = 0;
  for (const char* file : {TLoggerList::kFileName, TTaskList::kFileName, kJournalFileName})
    wanted += QFile::exists(dir.filePath(QString::fromLatin1(file))) ? 1 : 0;
  return wanted;
}

void QtRegisterPane::SetAutoSaveNote(const std::string& serial, const std::string& task, bool saved,
                                     const std::string& text) {
  model_->SetNote(serial, task, saved, text);
  // The file just saved, or the register as it stands, without waiting for the next tick.
  Refresh();
}

void QtRegisterPane::SetAutoSaveNote(const std::string& serial, const std::string& text) {
  SetAutoSaveNote(serial, model_->Register().window.task, false, text);
}

bool QtRegisterPane::ExportCsv(const QString& file) const {
  // Taken from the model and not the proxy, so the file holds the whole register even while only
  // the missing are shown, and in the register's own order.
  const std::string csv = RegisterCsvHeader() + RegisterCsvRows(model_->Register());
  QSaveFile out(file);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(csv.data(), static_cast<qint64>(csv.size()));
  // QSaveFile writes to a temporary file and puts it in place only here. After a failed write
  // commit returns false, so the result of write need not be looked at, and a file already there
  // keeps its contents.
  return out.commit();
}

void QtRegisterPane::ExportClicked() {
  const QString proposed =
      QDir(folderPath_).filePath(QStringLiteral("register-task-%1.csv").arg(task_));
  const QString file =
      chooseCsvFile ? chooseCsvFile(proposed)
                    : QFileDialog::getSaveFileName(this, QStringLiteral("Export the register"),
                                                   proposed, QStringLiteral("CSV files (*.csv)"));
  // An empty name means the dialog was cancelled.
  if (file.isEmpty()) return;
  // The message stands in place of the counts until the next changed register or another task
  // replaces it.
  if (!ExportCsv(file)) Counts->setText(QStringLiteral("%1 couldn't be written").arg(file));
}

void QtRegisterPane::RowActivated(const QModelIndex& index) {
  const TRegisterEntry* entry = model_->Entry(Proxy->mapToSource(index).row());
  if (!entry || entry->saved.empty()) return;
  const TTaskWindow& window = model_->Register().window;
  emit ShowFileRequested(QDir(folderPath_).filePath(QtText(entry->counted)), window.from, window.to,
                         window.readable);
}
