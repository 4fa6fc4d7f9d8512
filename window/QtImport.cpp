#include "window/QtImport.h"

#include <QDir>
#include <QDockWidget>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QUrl>
#include <ctime>
#include <optional>
#include <system_error>

#if !defined(Q_OS_WIN)
#include <pwd.h>
#include <unistd.h>
#endif

#include "adapters/QtText.h"
#include "desk/DeskSettings.h"
#include "desk/Journal.h"
#include "desk/TaskWindowLookup.h"
#include "dialogs/DriveOfferDlg.h"
#include "lists/CompetitorList.h"
#include "lists/LoggerList.h"
#include "lists/TaskList.h"
#include "views/RegisterPane.h"
#include "window/QtImportPane.h"
#include "window/QtMainWindow.h"

namespace fs = std::filesystem;

// Indexed by the TImportOrigin value, so the order must match the enum. A new origin without a
// name here would leave a null pointer at the end.
const char* const kImportOriginNames[ogCOUNT] = {"dropped", "chosen", "inbox", "drive"};

namespace {

constexpr int kInboxLookMs = 1000;  // two looks a second apart: a copy under way shows
constexpr int kDriveLookMs = 2000;
// A file given by name that changes while it is read is read again this often, this many times.
constexpr int kChangedLookMs = 1000;
constexpr int kChangedTries = 10;
// Without the system's word on a file's close, an inbox file is whole once this many looks in
// a row found it unchanged, more when its last line does not end.
constexpr int kSteadyLooks = 3;
constexpr int kSteadyLooksMidLine = 10;
// The inbox's entries that are no IGC file are named up to this many.
constexpr size_t kOthersNamed = 5;
// The files done with are shown in the dock and counted by the register this often while more
// are under way.
constexpr int kShowEveryMs = 250;
constexpr char kNoTask[] = "--";  // WindowTask's text while no task is chosen

// The local files of a drag: a folder stands for the IGC files in it.
QStringList DroppedFiles(const QMimeData* data) {
  // Files named directly are passed on whatever their extension; only a folder is searched. URLs
  // that are not local, such as a link dragged from a browser, are skipped, so the list may come
  // back empty.
  QStringList files;
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    if (QFileInfo(path).isDir()) {
      for (const TDriveFlight& flight : FindDriveFlights(FilePath(path), 0))
        files << FileText(flight.file);
    } else {
      files << path;
    }
  }
  return files;
}

// A drag that holds a local file or folder (looked at without reading any, as the drag moves).
bool HasLocalFiles(const QMimeData* data) {
  // Runs for every move of the drag, which is why it stops at the first local URL and leaves
  // folders unopened.
  if (!data || !data->hasUrls()) return false;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return true;
  return false;
}

// A folder that is the root of a mounted file system of its own.
bool IsMountPoint(const QString& path) {
  // QStorageInfo describes the file system that holds the path, so an ordinary folder reports a
  // root further up: /mnt/data on the system disk gives "/", which differs from the path. Only
  // when a drive is mounted there are the two equal.
  const QStorageInfo storage(path);
  return storage.isValid() && storage.isReady() &&
         QDir::cleanPath(storage.rootPath()) == QDir::cleanPath(path) &&
         QDir::cleanPath(path) != QStringLiteral("/");
}

// The name a drive shows under: its label when it is mounted, else its folder's name.
QString VolumeName(const QString& path) {
  // Qt gives the root path as display name when a volume has no label, so that case falls through
  // to the folder: /media/anna/VARIO shows as VARIO. A path without a last part is shown whole.
  const QStorageInfo storage(path);
  if (IsMountPoint(path) && !storage.displayName().isEmpty() &&
      storage.displayName() != storage.rootPath())
    return storage.displayName();
  return QFileInfo(path).fileName().isEmpty() ? path : QFileInfo(path).fileName();
}

std::string InstrumentText(const TImportFlight& flight) {
  return flight.instrument.empty() ? std::string("(no A record)") : flight.instrument;
}

std::string CandidateText(const TIdentityCandidate& candidate) {
  return candidate.names.empty() ? candidate.id : candidate.id + " " + candidate.names;
}

// An empty id gives empty text even when names are known, so the pane's column stays blank until a
// competitor is settled.
std::string CompetitorText(const TImportCompetitor& competitor) {
  if (competitor.id.empty()) return "";
  return competitor.names.empty() ? competitor.id : competitor.id + " " + competitor.names;
}

std::string ShorterQuestion(const TImportFlight& flight, const TImportCompetitor& competitor,
                            const TImportResult& result) {
  return flight.source + " is " + result.reason + ".\nCompetitor " + CompetitorText(competitor) +
         " has the longer flight saved.\n\nSave the shorter copy as a new version all the same?";
}

}  // namespace

QtImporter::QtImporter(QtMainWindow& window, const TTaskList& tasks, const TLoggerList& loggers,
                       const QString& folder)
    : QObject(nullptr),
      window_(window),
      tasks_(tasks),
      loggers_(loggers),
      folder_(FilePath(folder)) {
  chooseCompetitor = [this](const QString& question, const QStringList& choices) {
    return AskWhoFlew(question, choices);
  };
  confirmShorter = [this](const QString& question) {
    return QMessageBox::question(&window_, QStringLiteral("Import"), question,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
  };
  chooseFiles = [this] {
    return QFileDialog::getOpenFileNames(&window_, QStringLiteral("Import IGC files"),
                                         FileText(folder_),
                                         QStringLiteral("IGC files (*.igc *.IGC);;All files (*)"));
  };
  offerDrive = [this](const QString& volume, const QString& note,
                      const std::vector<TDriveFlight>& flights) {
    return OfferDriveFlights(&window_, volume, note, flights);
  };

  // File > Import..., beside what the menu bar holds.
  QMenu* fileMenu = window_.FileMenu();
  ImportAction = fileMenu->addAction(QStringLiteral("&Import..."));
  ImportAction->setObjectName(QStringLiteral("ImportAction"));
  ImportAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
  ImportAction->setToolTip(QStringLiteral(
      "Save IGC files of another instrument (a vario, a phone app) for the task chosen"));
  connect(ImportAction, &QAction::triggered, this, [this] {
    const QStringList files = chooseFiles ? chooseFiles() : QStringList();
    if (!files.isEmpty()) Import(files, ogMENU);
  });

  ImportPane = new QtImportPane;
  ImportDock = new QDockWidget(QStringLiteral("Imports"), &window_);
  ImportDock->setObjectName(QStringLiteral("ImportDock"));
  ImportDock->setWidget(ImportPane);
  ImportDock->hide();
  // Docked when first shown: until then it takes none of the room the window makes for its
  // controls beside the other docks.
  ImportsAction = window_.ViewMenu->addAction(QStringLiteral("&Imports"));
  ImportsAction->setObjectName(QStringLiteral("ImportsAction"));
  ImportsAction->setCheckable(true);
  ImportsAction->setToolTip(QStringLiteral("Show or hide the list of the files imported"));
  connect(ImportsAction, &QAction::toggled, this, [this](bool shown) {
    if (shown) {
      ShowImports();
    } else {
      ImportDock->hide();
    }
  });
  connect(ImportDock, &QDockWidget::visibilityChanged, this, [this] {
    const QSignalBlocker quiet(ImportsAction);
    ImportsAction->setChecked(ImportDock->isVisible());
  });

  window_.setAcceptDrops(true);
  window_.installEventFilter(this);

  std::error_code ec;
  fs::create_directories(folder_ / kInboxFolderName, ec);
  if (ec) {
    window_.AppendLog("The folder " + (folder_ / kInboxFolderName).string() +
                      " cannot be made: " + ec.message() + "; files copied there are not taken");
  }
  settle_ = TInboxSettle(kSteadyLooks, kSteadyLooksMidLine);
  clock_.start();
  showTimer_.setSingleShot(true);
  showTimer_.setInterval(kShowEveryMs);
  connect(&showTimer_, &QTimer::timeout, this, [this] { ShowDone(); });
  connect(&inboxTimer_, &QTimer::timeout, this, [this] { LookAtInbox(); });
  connect(&driveTimer_, &QTimer::timeout, this, [this] { LookAtDrives(); });
  inboxTimer_.start(kInboxLookMs);
  SetDriveRoots(SystemDriveRoots());
  driveTimer_.start(kDriveLookMs);
}

QtImporter::~QtImporter() {
  // A save under way is finished, journalled and shown in the log before the window goes: the
  // files not yet taken stay where they are.
  closing_ = true;
  worker_.Finish();
  window_.removeEventFilter(this);
}

std::vector<TDriveRoot> QtImporter::SystemDriveRoots() {
#if defined(Q_OS_WIN)
  return {};  // drive letters: not watched
#elif defined(Q_OS_MACOS)
  return {{QStringLiteral("/Volumes"), false}};
#else
  // The user of the process, not of $USER (unset under a service, a sudo, a kiosk's session).
  const struct passwd* account = ::getpwuid(::getuid());
  const QString user = account && account->pw_name ? QFile::decodeName(account->pw_name)
                                                   : qEnvironmentVariable("USER");
  std::vector<TDriveRoot> roots;
  if (!user.isEmpty()) {
    roots.push_back({"/media/" + user, false});
    roots.push_back({"/run/media/" + user, false});
  }
  roots.push_back({QStringLiteral("/mnt"), true});
  return roots;
#endif
}

// Takes a new baseline together with the roots; with the old one, everything under the new roots
// would look newly plugged in at the next look.
void QtImporter::SetDriveRoots(std::vector<TDriveRoot> roots) {
  driveRoots_ = std::move(roots);
  volumes_ = Volumes();
}

// Starting a running QTimer restarts it, so the new interval counts from this call.
void QtImporter::SetInboxIntervalMs(int ms) {
  inboxTimer_.start(ms);
}
void QtImporter::SetDriveIntervalMs(int ms) {
  driveTimer_.start(ms);
}

QString QtImporter::InboxPath() const {
  return FileText(folder_ / kInboxFolderName);
}

// Returning true keeps the event from the window. Drags without local files fall through to the
// base class, so other kinds of drop are handled as if no filter were installed.
bool QtImporter::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &window_ &&
      (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove)) {
    // One cast serves both types, because QDragEnterEvent derives from QDragMoveEvent. Both must
    // be accepted for the drop to arrive.
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (HasLocalFiles(drag->mimeData())) {
      drag->acceptProposedAction();
      return true;
    }
  } else if (watched == &window_ && event->type() == QEvent::Drop) {
    auto* drop = static_cast<QDropEvent*>(event);
    // The paths are copied out now, since the mime data belongs to the drag and is not to be
    // relied on after the event.
    const QStringList files = DroppedFiles(drop->mimeData());
    if (!files.isEmpty()) {
      drop->acceptProposedAction();
      // Taken once the drop has ended: the questions must not be asked inside it.
      Import(files, ogDROPPED);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

void QtImporter::ShowImports() {
  if (!docked_) {
    // Under what the bottom holds (the flight view), the window's whole width: beside it, the
    // dock would be too narrow for its Competitor and Result.
    window_.addDockWidget(Qt::BottomDockWidgetArea, ImportDock, Qt::Vertical);
    docked_ = true;
  }
  ImportDock->show();
  ImportDock->raise();
}

void QtImporter::Import(const QStringList& files, TImportOrigin origin) {
  // These entries carry no earlier sighting, so ImportOne skips its test for a copy still under
  // way, which applies to inbox files only.
  for (const QString& file : files) queue_.push_back({FilePath(file), origin, std::nullopt});
  QTimer::singleShot(0, this, [this] { TakeNext(); });
}

void QtImporter::LookAtInbox() {
  // One look at a time: one asked for meanwhile follows it.
  if (looker_.Busy()) {
    lookAgain_ = true;
    return;
  }
  lookAgain_ = false;
  const fs::path inbox = folder_ / kInboxFolderName;
  // The system's word first, the listing after it: a file said to be closed is in the listing.
  if (watch_) {
    std::vector<TInboxEvent> events;
    watchLost_ |= !watch_->Take(events);
    events_.insert(events_.end(), events.begin(), events.end());
  }
  // The listing of a thousand files, and the look at each whether it is whole, off the
  // window's thread.
  auto look = std::make_shared<TInboxLook>();
  look->readable = ChosenWindow().readable;
  look->watched = watch_ != nullptr;
  look->events = events_;
  look->lost = watchLost_;
  look->forget = std::exchange(forget_, {});
  looker_.Run([this, inbox, look] {
    // A link (to ".", to a documents folder, to "/") or another file system's mount is never
    // followed: its files are not the working folder's to move.
    look->refusal = InboxRefusal(inbox);
    std::error_code ec;
    look->folder = look->refusal.empty() && fs::is_directory(inbox, ec);
    if (look->folder) look->present = InboxFiles(inbox, &look->others);
    if (look->refusal != settledRefusal_) {
      settledRefusal_ = look->refusal;
      settle_ = TInboxSettle(kSteadyLooks, kSteadyLooksMidLine);
    }
    for (const fs::path& file : look->forget) settle_.Forget(file);
    // Without a task whose window can be read every file would be refused for it: the files
    // wait, and are looked at anew once there is one.
    if (look->folder && look->readable) {
      look->ready =
          settle_.Look(look->present, look->watched ? &look->events : nullptr, look->lost);
      look->settled = true;
    }
    return [this, look] {
      if (closing_) return;
      Looked(*look);
      if (lookAgain_) LookAtInbox();
    };
  });
}

void QtImporter::Looked(const TInboxLook& look) {
  const fs::path inbox = folder_ / kInboxFolderName;
  const std::string& refusal = look.refusal;
  if (refusal != inboxRefusal_) {
    inboxRefusal_ = refusal;
    if (!refusal.empty()) {
      window_.AppendLog("Import: " + refusal);
      ImportPane->Add(QStringLiteral("inbox/"), kImportOriginNames[ogINBOX], QString(),
                      "refused: " + QtText(refusal), false);
      ShowImports();
    }
    watch_.reset();
    events_.clear();
  }
  if (!refusal.empty() || !look.folder) return;
  // Its word counts from the next look on.
  if (!watch_) watch_ = WatchInbox(inbox);
  const std::vector<std::string>& others = look.others;
  const std::vector<TInboxEntry>& present = look.present;
  // The other files stay where they are, with one word for them until they change.
  if (others != others_) {
    others_ = others;
    if (!others.empty()) {
      std::string names;
      for (size_t i = 0; i < others.size() && i < kOthersNamed; ++i)
        names += (i > 0 ? ", " : "") + others[i];
      if (others.size() > kOthersNamed) names += ", ...";
      window_.AppendLog("Import: " + std::to_string(others.size()) +
                        (others.size() == 1 ? " entry of inbox/ is" : " entries of inbox/ are") +
                        " no .igc file and stay" + (others.size() == 1 ? "s" : "") + " where " +
                        (others.size() == 1 ? "it is: " : "they are: ") + names);
    }
  }
  // No task whose window can be read: the files wait, and the window says so once.
  if (!look.settled) {
    if (!present.empty() && present.size() != waitingForTask_) {
      const std::string why = std::to_string(present.size()) +
                              (present.size() == 1 ? " file waits" : " files wait") +
                              " in inbox/ until a task is chosen on the Task window page";
      window_.AppendLog("Import: " + why);
      ImportPane->Add(QStringLiteral("inbox/"), kImportOriginNames[ogINBOX], QString(),
                      "waiting: " + QtText(why), false);
      ShowImports();
    }
    waitingForTask_ = present.size();
    return;
  }
  waitingForTask_ = 0;
  // The system's word given to the look is used: what came since waits for the next.
  events_.erase(events_.begin(), events_.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                       events_.size(), look.events.size())));
  if (look.lost) watchLost_ = false;
  for (const TInboxEntry& entry : look.ready) queue_.push_back({entry.file, ogINBOX, entry});
  if (!look.ready.empty()) QTimer::singleShot(0, this, [this] { TakeNext(); });
}

std::map<QString, QString> QtImporter::Volumes() const {
  // The system's mount table says what is mounted where, a folder that was there before the
  // drive came included; without one a folder's own file system tells.
  const std::vector<TMount> mounts = readMounts ? readMounts() : std::vector<TMount>{};
  std::map<QString, QString> mounted;
  for (const TMount& mount : mounts)
    mounted[QDir::cleanPath(FileText(mount.path))] = QtText(mount.id);
  const auto mountOf = [&](const QString& path) -> std::optional<QString> {
    if (const auto found = mounted.find(path); found != mounted.end()) return found->second;
    if (mounts.empty() && IsMountPoint(path)) return QString();
    return std::nullopt;
  };
  std::map<QString, QString> volumes;
  for (const TDriveRoot& root : driveRoots_) {
    const QDir dir(root.path);
    if (!dir.exists()) continue;
    const QString top = QDir::cleanPath(root.path);
    if (const auto mount = mountOf(top); root.mountPoints && mount && top != "/")
      volumes[top] = *mount;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      const QString path = QDir::cleanPath(dir.filePath(name));
      const std::optional<QString> mount = mountOf(path);
      if (!root.mountPoints || mount) volumes[path] = mount.value_or(QString());
    }
  }
  return volumes;
}

void QtImporter::LookAtDrives() {
  const std::map<QString, QString> now = Volumes();
  std::vector<QString> added;
  // New: a folder not there at the last look, or one a file system was mounted on since.
  for (const auto& [volume, mount] : now) {
    const auto before = volumes_.find(volume);
    if (before == volumes_.end() || before->second != mount) added.push_back(volume);
  }
  // Noted before the question: a look while it is open offers nothing twice.
  volumes_ = now;
  for (const QString& volume : added) OfferDrive(volume);
}

// The single test for whether a task can be used, shared by the inbox and the drives. Both the
// empty text and the "--" placeholder give a default window, which is not readable.
TTaskWindow QtImporter::ChosenWindow() const {
  const std::string task = window_.Text(TControl::WindowTask);
  return task.empty() || task == kNoTask ? TTaskWindow{} : FindTaskWindow(tasks_, task);
}

void QtImporter::OfferDrive(const QString& volume) {
  const QString name = VolumeName(volume);
  const std::vector<TDriveFlight> found = FindDriveFlights(FilePath(volume));
  // A drive without flights, such as a stick with photos, is passed over without a word.
  if (found.empty()) return;
  const std::string task = window_.Text(TControl::WindowTask);
  const TTaskWindow window = ChosenWindow();
  // The volume is already noted as seen, so choosing a task later does not bring the offer back;
  // the message therefore asks for the drive to be plugged in again.
  if (!window.readable) {
    const std::string why = "drive " + TextBytes(name) + " holds " + std::to_string(found.size()) +
                            (found.size() == 1 ? " IGC file" : " IGC files") +
                            ": choose the task, then plug the drive in again";
    window_.AppendLog("Import: " + why);
    ImportPane->Add(name, kImportOriginNames[ogDRIVE], QString(), "not offered: " + QtText(why),
                    false);
    ShowImports();
    return;
  }
  // A vario keeps a whole season: the flights of the task's day are offered.
  std::vector<TDriveFlight> offered;
  for (const TDriveFlight& flight : found)
    if (flight.date && *flight.date == window.date) offered.push_back(flight);
  const size_t others = found.size() - offered.size();
  if (offered.empty()) {
    window_.AppendLog("Import: drive " + TextBytes(name) + " holds " +
                      std::to_string(found.size()) + " IGC files, none of " +
                      DateText(window.date) + " (task " + task + ")");
    return;
  }
  // Worded for one or several: 1 gives "1 other IGC file ... is not offered", 9 gives "9 other IGC
  // files ... are not offered". With none left out the note is empty.
  const QString note =
      others == 0 ? QString()
                  : QString("%1 other IGC %2 on the drive, not of %3 (task %4), %5 not offered.")
                        .arg(others)
                        .arg(others == 1 ? "file" : "files")
                        .arg(QtText(DateText(window.date)))
                        .arg(QtText(task))
                        .arg(others == 1 ? "is" : "are");
  // The question may stay open for long, so only the flights it returns are queued, and each is
  // read when its turn comes. An unset function counts as a no.
  const std::vector<TDriveFlight> taken =
      offerDrive ? offerDrive(name, note, offered) : std::vector<TDriveFlight>{};
  QStringList files;
  for (const TDriveFlight& flight : taken) files << FileText(flight.file);
  if (!files.isEmpty()) Import(files, ogDRIVE);
}

int QtImporter::AskWhoFlew(const QString& question, const QStringList& choices) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Import: who flew it?"), question,
                  QMessageBox::NoButton, &window_);
  std::vector<QAbstractButton*> buttons;
  for (const QString& choice : choices)
    buttons.push_back(box.addButton(choice, QMessageBox::AcceptRole));
  QAbstractButton* other =
      box.addButton(QStringLiteral("Someone else..."), QMessageBox::ActionRole);
  QAbstractButton* nobody = box.addButton(QStringLiteral("Don't save"), QMessageBox::RejectRole);
  // No default: a disagreement is never settled by the Enter key.
  box.setDefaultButton(static_cast<QPushButton*>(nobody));
  box.exec();
  for (size_t i = 0; i < buttons.size(); ++i)
    if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
  return box.clickedButton() == other ? kSomeoneElse : kNobody;
}

void QtImporter::TakeNext() {
  // A question asked for one file turns the event loop: the next waits for its answer, and a
  // file's read and save on the worker are waited for before the next is taken, so that each
  // is identified knowing the instruments the one before it filed.
  if (busy_ || closing_ || queue_.empty()) return;
  busy_ = true;
  auto job = std::make_shared<TImportJob>();
  job->waiting = queue_.front();
  queue_.pop_front();
  const std::string task = window_.Text(TControl::WindowTask);
  job->task = task == kNoTask ? std::string() : task;
  job->window = job->task.empty() ? TTaskWindow{} : FindTaskWindow(tasks_, job->task);
  // The lists as the editors hold them now, for the worker.
  job->loggers = loggers_;
  job->learnSecurity = !securityLearnt_;
  worker_.Run([this, job] {
    ReadOne(*job, folder_);
    return [this, job] { Identified(job); };
  });
}

void QtImporter::Finished() {
  busy_ = false;
  if (!queue_.empty() && !closing_) {
    QTimer::singleShot(0, this, [this] { TakeNext(); });
  } else {
    ShowDone();  // the last of a batch, or a single file: shown at once
  }
}

std::optional<TImportCompetitor> QtImporter::Competitor(const TImportFlight& flight,
                                                        const TImportLists& lists,
                                                        std::string& why) {
  const TIdentity& identity = flight.identity;
  if (identity.verdict == ivFILED) return flight.competitor;
  // Not sure: the official chooses among the candidates, each with what names it.
  if (!identity.candidates.empty() && chooseCompetitor) {
    std::string question =
        "Who flew " + fs::path(flight.source).filename().string() + "?\n\n" +
        (identity.verdict == ivDISAGREE ? "The file names different competitors:\n"
                                        : "Only one sign in the file names a competitor:\n");
    QStringList choices;
    for (const TIdentityCandidate& candidate : identity.candidates) {
      question += "- " + candidate.Text() + "\n";
      choices << QtNameText(CandidateText(candidate));
    }
    for (const std::string& note : identity.notes) question += "\n" + note + ".";
    const int chosen = chooseCompetitor(QtNameText(question), choices);
    if (chosen >= 0 && chosen < static_cast<int>(identity.candidates.size()))
      return GivenCompetitor(lists, identity.candidates[chosen].id, "", imCONFIRMED,
                             flight.recorder);
    if (chosen != kSomeoneElse) {
      why = "who flew it is not sure (" + identity.Question() + ") and the official chose nobody";
      return std::nullopt;
    }
  }
  // As for an unknown logger at the serial port: the official says who, and may add the
  // instrument to the logger list so that its next file is known, unless its name is one
  // every unit of its make writes.
  TCompetitorEntry proposal;
  const std::string unit = UnitSerial(flight.recorder);
  proposal.serialNumber = !unit.empty() ? unit : flight.instrument;
  proposal.names = !identity.candidates.empty() ? identity.candidates.front().names : flight.pilot;
  proposal.addToList =
      !proposal.serialNumber.empty() && (!unit.empty() || !IsMakerDefaultName(flight.instrument));
  const std::optional<TCompetitorEntry> given = window_.AskCompetitor(proposal);
  if (!given || IsPlaceholderId(given->id)) {
    why = "who flew it is not sure (" + identity.Question() + ") and no competitor was given";
    return std::nullopt;
  }
  if (proposal.addToList && given->addToList) {
    TCompetitorEntry entry = *given;
    entry.serialNumber = proposal.serialNumber;
    window_.AppendLog("Instrument " + proposal.serialNumber +
                      (window_.AddLogger(entry) ? " added to " : " couldn't be added to ") +
                      TLoggerList::kFileName);
  }
  return GivenCompetitor(lists, given->id, given->names, imGIVEN, flight.recorder);
}

void QtImporter::Wait(const TWaiting& waiting) {
  // Still being copied: an inbox file is taken again once it is seen unchanged, any other
  // file is read again a moment later, a few times.
  if (waiting.origin == ogINBOX) {
    forget_.push_back(waiting.file);
  } else if (waiting.tries < kChangedTries) {
    TWaiting again = waiting;
    ++again.tries;
    QTimer::singleShot(kChangedLookMs, this, [this, again] {
      queue_.push_back(again);
      TakeNext();
    });
  } else {
    window_.AppendLog("Import: " + waiting.file.string() +
                      " kept changing; it was not saved: import it again once it is whole");
    return;
  }
  window_.AppendLog("Import: " + waiting.file.filename().string() +
                    " is still being copied; it is taken once it is whole");
}

bool QtImporter::Signed(const TWaiting& waiting, const TImportFlight& flight, int securityWait_s) {
  security_.Learn(flight.recorder, flight.security);
  if (waiting.origin != ogINBOX || flight.security || !security_.Expected(flight.recorder)) {
    unsigned_.erase(waiting.file);
    return true;
  }
  // A copy of a signing instrument's file without its security record: the copy may still be
  // under way (a phone that paused, a drive being written). It is looked at again until the
  // wait is over, then refused.
  const qint64 now = clock_.elapsed();
  const auto [since, first] = unsigned_.try_emplace(waiting.file, now);
  if (now - since->second >= qint64{securityWait_s} * 1000) return true;
  if (first) {
    window_.AppendLog("Import: " + waiting.file.filename().string() +
                      " has no security record yet; it waits for it up to " +
                      std::to_string(securityWait_s) + " s");
  }
  forget_.push_back(waiting.file);
  return false;
}

void QtImporter::ReadOne(TImportJob& job, const fs::path& folder) {
  // The competition's settings, read again for each file: another desk may have changed them.
  const TDeskSettings settings = LoadDeskSettings(folder, job.notes);
  job.securityWait_s = settings.securityWait_s;
  // competitors.tsv read again for each file, as the settings: its editor or another desk
  // may have changed it.
  TCompetitorList competitors;
  competitors.LoadCompetitors(nullptr, folder / TCompetitorList::kFileName);
  job.lists = ImportListsOf(competitors, job.loggers, folder);
  // Against the task's route too, when it has one.
  std::string routeNote;
  const std::shared_ptr<const TRouteGeometry> route =
      job.task.empty()
          ? nullptr
          : LoadTaskRoute(folder, job.task,
                          job.window.readable ? std::optional(job.window.date) : std::nullopt,
                          routeNote);
  if (!routeNote.empty()) job.notes.push_back("Import: " + routeNote);
  job.report.flight =
      ReadImport(job.waiting.file, job.window, job.lists, CheckLimitsOf(settings), route.get());
  const TImportFlight& flight = job.report.flight;
  const std::optional<TInboxEntry>& seen = job.waiting.seen;
  job.moved =
      flight.changed ||
      (seen && (!StillAsSeen(*seen) || (flight.readOk && flight.bytes.size() != seen->size_bytes)));
  if (job.learnSecurity) job.security.LearnFolder(folder);
}

void QtImporter::Identified(const std::shared_ptr<TImportJob>& job) {
  // The window is closing: the file is left as it is, to be taken again.
  if (closing_) return;
  for (const std::string& note : job->notes) window_.AppendLog(note);
  const TWaiting& waiting = job->waiting;
  TImportReport& report = job->report;
  if (job->moved) {
    Wait(waiting);
    Finished();
    return;
  }
  if (job->learnSecurity && !securityLearnt_) {
    security_ = std::move(job->security);
    securityLearnt_ = true;
  }
  if (report.flight.readOk && !Signed(waiting, report.flight, job->securityWait_s)) {
    Finished();
    return;
  }
  report.competitor = report.flight.competitor;
  if (!report.flight.readOk) {
    report.result.reason = ImportRefusal(report.flight, job->window);
  } else if (job->task.empty()) {
    report.result.reason =
        "no task chosen: choose the task on the Task window page, then "
        "import the file again";
  } else {
    report.result.reason = ImportRefusal(report.flight, job->window);
  }
  // Waited for its security record the settings' time: refused, nothing saved. A file
  // dropped, chosen or offered from a drive is at rest: without the record its instrument
  // writes last it was cut short, and nothing comes of waiting.
  const bool unsignedAtRest = waiting.origin != ogINBOX && report.flight.readOk &&
                              !report.flight.security && security_.Expected(report.flight.recorder);
  const bool unsignedTooLong = unsigned_.erase(waiting.file) > 0 || unsignedAtRest;
  if (report.result.reason.empty() && unsignedTooLong) report.result.reason = kNoSecurityRecord;
  if (report.result.reason.empty()) {
    std::string why;
    if (const std::optional<TImportCompetitor> competitor =
            Competitor(report.flight, job->lists, why)) {
      job->taken = *competitor;
      report.competitor = job->taken;
      job->save = true;
      job->askShorter = static_cast<bool>(confirmShorter);
    } else {
      report.result.reason = why;
    }
  }
  // A question turns the event loop: the window may have begun to close meanwhile.
  if (closing_) return;
  Save(job);
}

void QtImporter::Save(const std::shared_ptr<TImportJob>& job) {
  worker_.Run([this, job, before = beforeSave] {
    SaveOne(*job, folder_, files_, before);
    return [this, job] { Saved(job); };
  });
}

void QtImporter::SaveOne(TImportJob& job, const fs::path& folder, TIgcFileSystem& files,
                         const std::function<void()>& beforeSave) {
  TImportReport& report = job.report;
  if (job.save) {
    job.save = false;
    if (beforeSave) beforeSave();
    report.result = SaveImport(report.flight, job.taken, job.window, folder, files,
                               {.keepShorter = job.keepShorter});
    // A shorter copy of a saved version is saved only with the official's yes (default no):
    // it would otherwise stand as the newest version beside the better flight. Nothing is
    // journalled or filed away before the answer.
    if (report.result.outcome == ioSHORTER && job.askShorter && !job.keepShorter) {
      job.asking = true;
      return;
    }
    if ((report.result.outcome == ioSAVED || report.result.outcome == ioSAME) &&
        !RememberImport(folder, report.flight, job.taken, static_cast<int64_t>(std::time(nullptr)),
                        job.memoryError))
      job.memoryError = "Import: " + job.memoryError;
  }
  if (report.result.outcome == ioCHANGED) return;
  const int64_t now = static_cast<int64_t>(std::time(nullptr));
  if (!report.result.reason.empty() && report.result.outcome != ioWRITE_FAILED &&
      report.result.outcome != ioSAME && report.result.outcome != ioSHORTER)
    report.result.outcome = report.flight.readOk ? ioNOT_SAVED : ioUNREADABLE;

  // The journal's line once the save is whole (or known to have failed), then the inbox file
  // filed away: a window closed meanwhile waits for both.
  if (!AppendImportJournal(folder / kJournalFileName, report.flight, job.taken, job.task,
                           report.result, now, job.journalError))
    job.journalError = "The journal was not written: " + job.journalError;
  if (job.waiting.origin != ogINBOX) return;
  const bool saved = report.result.outcome == ioSAVED || report.result.outcome == ioSAME;
  std::string reason;
  if (!saved) {
    reason = job.waiting.file.filename().string() +
             " was not imported.\r\nReason: " + report.result.reason +
             "\r\nTask: " + (job.task.empty() ? std::string("none chosen") : job.task) + "\r\n";
    if (report.flight.readOk) {
      reason += "Instrument: " + InstrumentText(report.flight) +
                "\r\nPilot: " + report.flight.pilot + "\r\n";
    }
    reason += "Time: " + JournalTime(now) + "\r\n";
  }
  job.away = FileAway(folder / kInboxFolderName, job.waiting.file, !saved, reason);
}

void QtImporter::Saved(const std::shared_ptr<TImportJob>& job) {
  if (job->asking) {
    // The window is closing: nothing is saved and the file is left as it is.
    if (closing_) return;
    job->asking = false;
    job->keepShorter =
        confirmShorter &&
        confirmShorter(QtText(ShorterQuestion(job->report.flight, job->taken, job->report.result)));
    job->save = job->keepShorter;
    if (closing_) return;
    Save(job);
    return;
  }
  if (job->report.result.outcome == ioCHANGED) {
    if (!closing_) Wait(job->waiting);
    Finished();
    return;
  }
  if (!job->memoryError.empty()) window_.AppendLog(job->memoryError);
  if (!job->journalError.empty()) {
    window_.AppendLog(job->journalError);
    window_.ShowJournalProblem(job->journalError);
  }
  Report(*job);
  Finished();
}

void QtImporter::Report(const TImportJob& job) {
  const TImportReport& report = job.report;
  const TImportResult& result = report.result;
  const bool saved = result.outcome == ioSAVED || result.outcome == ioSAME;
  std::string words = result.outcome == ioSAVED  ? "saved as " + result.file
                      : result.outcome == ioSAME ? "not saved again: " + result.reason
                                                 : "not saved: " + result.reason;
  std::string line = "Import " + report.flight.source + ": " + words;
  if (report.flight.readOk) {
    line += " (instrument " + InstrumentText(report.flight);
    if (!report.competitor.how.empty())
      line += ", competitor " + report.competitor.id + " " + report.competitor.how;
    line += ")";
  }
  window_.AppendLog(line);
  for (const TWarning& warning : report.flight.check.warnings)
    window_.AppendLog("  " + std::string(warning.Name()) + ": " + warning.text);
  // Named with the id as the list holds it, as every save is.
  if (result.outcome == ioSAVED) {
    if (const std::string warning = SavedIdWarning(report.competitor.id); !warning.empty())
      window_.AppendLog(warning);
  }
  if (report.flight.route)
    window_.AppendLog("  Route of task " + job.task + ": " + RouteCheckText(*report.flight.route));

  if (job.waiting.origin == ogINBOX) {
    const TFiledAway& away = job.away;
    if (away.ok) {
      const fs::path shown =
          fs::path(kInboxFolderName) / away.file.parent_path().filename() / away.file.filename();
      words += " (moved to " + shown.string() + ")";
    } else {
      words += " (" + away.error + ")";
      window_.AppendLog("Import: " + away.error);
    }
  }
  const QString file = FileText(job.waiting.file.filename());
  // The competitor and how the desk knows it: "045 Geoff Robertson, by competition id 45 and
  // pilot name".
  std::string who = CompetitorText(report.competitor);
  if (!who.empty() && !report.competitor.how.empty()) who += ", " + report.competitor.how;
  // The route's verdict beside it, as the tile gives it after a download.
  const std::string result_words =
      report.flight.route ? words + "; " + RouteVerdictText(*report.flight.route) : words;
  // Shown in a batch: a bulk import of a thousand files does not redraw the dock and rescan the
  // register a thousand times, each in a turn of the event loop of its own.
  shown_.push_back({file, kImportOriginNames[job.waiting.origin], QtNameText(who),
                    QtNameText(result_words), saved});
  registerDue_ |= result.outcome == ioSAVED;
  if (!showTimer_.isActive() && !closing_) showTimer_.start();
  emit FileDone(file, saved, QtText(words));
}

void QtImporter::ShowDone() {
  showTimer_.stop();
  if (!shown_.empty()) {
    ImportPane->AddRows(shown_);
    shown_.clear();
    ShowImports();
  }
  if (registerDue_ && window_.RegisterPane) window_.RegisterPane->Refresh();
  registerDue_ = false;
}
