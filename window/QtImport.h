// The main window's ways in for flights of other instruments (a vario's drive, a phone app,
// another maker's download program): IGC files dropped on the window, File > Import..., the
// watched inbox/ folder of the working folder, and a drive just plugged in, whose flights are
// offered. Each file goes through the desk's import (desk/Import.h) for the task chosen in
// WindowTask: its competitor found by instrument or confirmed by pilot, else asked for as for
// an unknown logger; saved byte for byte, journalled, and listed in the Imports dock with
// what became of it.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adapters/QtWorker.h"
#include "desk/DeskSettings.h"
#include "desk/Import.h"
#include "desk/Inbox.h"
#include "lists/LoggerList.h"
#include "logdata/IgcFileSystem.h"
#include "mainform/Interfaces.h"
#include "window/QtImportPane.h"

class QAction;
class QDockWidget;
class QtMainWindow;
class TTaskList;

// Where a file came from. States as data: the name table follows.
enum TImportOrigin {
  ogDROPPED,  // dropped on the window
  ogMENU,     // File > Import...
  ogINBOX,    // appeared in inbox/
  ogDRIVE,    // on a drive plugged in, taken with the official's yes
  ogCOUNT
};
// "dropped", "chosen", "inbox", "drive", in TImportOrigin order.
extern const char* const kImportOriginNames[ogCOUNT];

// A folder under which drives appear when they are mounted (/media/$USER); `mountPoints`:
// only a folder that is a mount point of its own is a drive (under /mnt, where folders stay).
struct TDriveRoot {
  QString path;
  bool mountPoints = false;
};

class QtImporter : public QObject {
  Q_OBJECT
 public:
  // `folder`: the working folder (its inbox/ is made when missing); the lists are the ones
  // the editors hold, their unsaved edits included. Adds File > Import... and the Imports
  // dock to `window`, takes drops on it and starts watching.
  QtImporter(QtMainWindow& window, const TTaskList& tasks, const TLoggerList& loggers,
             const QString& folder);
  ~QtImporter() override;

  // Takes `files` in turn (after what is already waiting), asking the official where the
  // file does not say who flew it.
  void Import(const QStringList& files, TImportOrigin origin);

  // The questions, replaced by tests. Who flew a file is not sure (one sign only, or signs
  // that disagree): the candidate chosen (its index in `choices`), kSomeoneElse for the
  // competitor prompt, or kNobody to save nothing.
  static constexpr int kSomeoneElse = -1;
  static constexpr int kNobody = -2;
  std::function<int(const QString& question, const QStringList& choices)> chooseCompetitor;
  // The window's own question box of chooseCompetitor: a button for each choice, "Someone
  // else..." and "Don't save", the last the default.
  int AskWhoFlew(const QString& question, const QStringList& choices);
  // The file is a shorter copy of a saved version: true saves it as a new version all the
  // same (the question's default is no).
  std::function<bool(const QString& question)> confirmShorter;
  // The files of File > Import... (empty: none chosen).
  std::function<QStringList()> chooseFiles;
  // The flights of a drive just plugged in: those the official takes (none: no).
  std::function<std::vector<TDriveFlight>(const QString& volume, const QString& note,
                                          const std::vector<TDriveFlight>& flights)>
      offerDrive;

  // Run on the worker's thread before each save, for tests that hold a save under way.
  std::function<void()> beforeSave;

  // The system's mount table (SystemMounts), replaced by tests.
  std::function<std::vector<TMount>()> readMounts = SystemMounts;

  // The folders watched for drives: /media/USER, /run/media/USER (USER the account of the
  // process) and /mnt on Linux.
  static std::vector<TDriveRoot> SystemDriveRoots();
  // Watches `roots` instead; what is mounted there now is not offered.
  void SetDriveRoots(std::vector<TDriveRoot> roots);
  // The inbox is looked at this often; a file is taken once two looks found it unchanged.
  void SetInboxIntervalMs(int ms);
  void SetDriveIntervalMs(int ms);

  // A look now, as the timers make them.
  void LookAtInbox();
  void LookAtDrives();
  // Nothing waiting or under way, the inbox's look included.
  bool Idle() const {
    return queue_.empty() && !busy_ && shown_.empty() && !looker_.Busy() && !lookAgain_;
  }
  // The Imports dock, docked under the controls the first time.
  void ShowImports();

  QString InboxPath() const;
  QAction* ImportAction = nullptr;   // File > Import...
  QAction* ImportsAction = nullptr;  // View > Imports: shows or hides ImportDock
  QDockWidget* ImportDock = nullptr;
  QtImportPane* ImportPane = nullptr;

 signals:
  // One file done with: what became of it (the pane's row), after the journal and the
  // register have it.
  void FileDone(const QString& file, bool saved, const QString& result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TWaiting {
    std::filesystem::path file;
    TImportOrigin origin = ogDROPPED;
    std::optional<TInboxEntry> seen;  // an inbox file as it was when found whole
    int tries = 0;                    // read again after it changed under the import
  };
  // What a look at the inbox found, on the looker's thread.
  struct TInboxLook {
    // Given:
    bool readable = false;                      // the task chosen has a window that can be read
    bool watched = false;                       // the system's word on the files' closes is had ...
    std::vector<TInboxEvent> events;            // ... these are its words since the last look
    bool lost = false;                          // ... some of its words were lost
    std::vector<std::filesystem::path> forget;  // files to be taken again once whole
    // Found:
    std::string refusal;  // why inbox/ is not looked at
    bool folder = false;  // it is a folder, looked at
    std::vector<TInboxEntry> present;
    std::vector<std::string> others;  // its entries that are no IGC file
    bool settled = false;             // the files were looked at for being whole
    std::vector<TInboxEntry> ready;   // ... these are, and not taken before
  };
  // The look's result, on the window's thread: the files whole queued.
  void Looked(const TInboxLook& look);
  // The file changed under the import: it is taken again once it is still.
  void Wait(const TWaiting& waiting);
  // One file's import as it goes between the window's thread and the worker's: the worker has
  // it only while it runs a step, the window's thread at all other times.
  struct TImportJob {
    TWaiting waiting;
    std::string task;            // WindowTask's text when the file was taken; empty when none
    TTaskWindow window;          // of the task
    TLoggerList loggers;         // as the editor held it then
    bool learnSecurity = false;  // the working folder's files are looked at for it first
    // Read on the worker:
    std::vector<std::string> notes;  // of the settings' file
    int securityWait_s = 0;
    TImportLists lists;
    TSecurityRecords security;  // learnt from the working folder's files (learnSecurity)
    TImportReport report;
    bool moved = false;  // changed under the import: taken again once it is still
    // The save, once its competitor is known:
    TImportCompetitor taken;
    bool save = false;         // the next step on the worker saves it
    bool askShorter = false;   // a shorter copy of a saved version goes to the official
    bool asking = false;       // ... and it is one: the official's answer is due
    bool keepShorter = false;  // the official said yes
    std::string memoryError, journalError;
    TFiledAway away;  // an inbox file filed away
  };
  // On the worker: the settings and lists read, the file read, checked and identified.
  static void ReadOne(TImportJob& job, const std::filesystem::path& folder);
  // On the worker: the save (when due), then the journal's line and the inbox file filed away.
  static void SaveOne(TImportJob& job, const std::filesystem::path& folder, TIgcFileSystem& files,
                      const std::function<void()>& beforeSave);
  // On the window's thread, after each: the questions, the next step, the file shown.
  void Identified(const std::shared_ptr<TImportJob>& job);
  void Save(const std::shared_ptr<TImportJob>& job);
  void Saved(const std::shared_ptr<TImportJob>& job);
  void Finished();
  // False while an inbox file of an instrument that signs its files waits for its security
  // record; true once it has one, needs none, or waited `securityWait_s` (then unsigned_
  // still holds it, and it is refused).
  bool Signed(const TWaiting& waiting, const TImportFlight& flight, int securityWait_s);
  // The volumes mounted now under the roots, each with the number of its mount in the
  // system's table (empty for a folder that is none): a drive mounted on a folder that was
  // already there is a new volume.
  std::map<QString, QString> Volumes() const;
  // The window of the task chosen in WindowTask (readable false when none can be read).
  TTaskWindow ChosenWindow() const;
  void OfferDrive(const QString& volume);
  void TakeNext();
  // The competitor the file is saved under, from the list or from the official; none, and
  // `why`, when none is given.
  std::optional<TImportCompetitor> Competitor(const TImportFlight& flight,
                                              const TImportLists& lists, std::string& why);
  // What became of the file: the log, the dock's row (in a batch), FileDone.
  void Report(const TImportJob& job);

  QtMainWindow& window_;
  const TTaskList& tasks_;
  const TLoggerList& loggers_;
  std::filesystem::path folder_;
  std::deque<TWaiting> queue_;
  bool busy_ = false;     // a file taken: read, asked about or saved
  bool closing_ = false;  // the window is going: nothing more is taken
  bool docked_ = false;
  QTimer inboxTimer_;
  QTimer driveTimer_;
  // The looker's only: which files stood still or were closed, under which refusal.
  TInboxSettle settle_;
  std::string settledRefusal_;
  std::vector<std::filesystem::path> forget_;  // for the next look: taken again once whole
  std::unique_ptr<TInboxWatch> watch_;         // the system's word on the inbox's files, if any
  std::vector<TInboxEvent> events_;            // its events not yet looked at
  bool watchLost_ = false;
  std::string inboxRefusal_;         // why inbox/ is not looked at, as last said
  std::vector<std::string> others_;  // the entries that are no IGC file, as last said
  TSecurityRecords security_;        // which instruments sign their files
  bool securityLearnt_ = false;      // the working folder's files looked at for it
  // Inbox files of a signing instrument without their security record: since when.
  std::map<std::filesystem::path, qint64> unsigned_;
  QElapsedTimer clock_;
  // The files done with since the dock and the register were last brought up to date.
  std::vector<QtImportPane::TRow> shown_;
  bool registerDue_ = false;
  QTimer showTimer_;
  void ShowDone();
  size_t waitingForTask_ = 0;  // files of the inbox said to wait for a task
  std::vector<TDriveRoot> driveRoots_;
  std::map<QString, QString> volumes_;  // mounted at the last look
  TRealFileSystem files_;               // the worker's only
  // The reads and saves, and the inbox's listings, off the window's thread; declared last, so
  // that they end first.
  QtWorker worker_;
  QtWorker looker_;
  bool lookAgain_ = false;  // a look asked for while one was under way
};
