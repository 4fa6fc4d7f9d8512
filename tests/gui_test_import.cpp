// The window's ways in for flights of other instruments, in the real program's windows
// (offscreen) on a temporary working folder: real files of several makers (both date forms,
// CRLF and LF) copied into the watched inbox/, dropped on the window, chosen with File >
// Import..., and offered from a drive that appears under a watched folder. What is saved is
// the source byte for byte; the inbox files go to done/ or refused/ with the reason beside
// them; a refusal saves nothing and says why.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/CompetitorsDlg.h"
#include "dialogs/DriveOfferDlg.h"
#include "support/FileSizeLimit.h"
#include "support/ImportFolder.h"
#include "support/QtFakes.h"
#include "support/TempDir.h"
#include "views/FlightView.h"
#include "views/RegisterModel.h"
#include "views/RegisterPane.h"
#include "window/QtImport.h"
#include "window/QtImportPane.h"
#include "window/QtMainWindow.h"
#include "window/QtStartup.h"

namespace fs = std::filesystem;

namespace {

constexpr auto S = Latin1Bytes;

QString Q(const fs::path& path) {
  return QString::fromStdString(path.string());
}

struct TDone {
  std::string file;
  bool saved = false;
  std::string result;
};

// The IGC files of a folder (not its subfolders), by name.
std::vector<std::string> IgcFiles(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && name.size() > 4 && name.substr(name.size() - 4) == ".igc")
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A working folder whose logger list names three instruments of the real files and one
// competitor only by the names of a pilot, with tasks that cover their flights; the program
// started on it, the drives watched under a folder of the test's own.
struct Desk {
  TempDir dir;
  fs::path work = dir / "work";
  fs::path mounts = dir / "media";
  fs::path more;
  TRecordedMessages messages;
  std::unique_ptr<ScopedCurrentDir> in;
  std::unique_ptr<TTarvelo> tarvelo;
  std::vector<TDone> done;
  // The questions asked and the answers given.
  std::vector<std::string> pilotQuestions;
  std::vector<std::string> pilotChoices;
  bool pilotAnswer = true;
  std::vector<TCompetitorEntry> proposals;
  std::optional<TCompetitorEntry> competitorAnswer;
  std::vector<std::string> shorterQuestions;
  bool shorterAnswer = false;

  Desk() {
    more = MoreFlightsDir();
    fs::create_directories(work);
    fs::create_directories(mounts);
    WriteImportLists(work);
    in = std::make_unique<ScopedCurrentDir>(work);
    TStartOptions options;
    options.hasArguments = true;
    options.port = "/dev/null";
    tarvelo =
        std::make_unique<TTarvelo>(options, nullptr, QtMainWindow::FolderChooser{}, &messages);
    QtImporter& importer = Importer();
    importer.SetDriveRoots({{Q(mounts), false}});
    importer.SetInboxIntervalMs(40);
    importer.chooseCompetitor = [this](const QString& question, const QStringList& choices) {
      pilotQuestions.push_back(S(question));
      pilotChoices.push_back(S(choices.join("|")));
      return pilotAnswer ? 0 : QtImporter::kNobody;
    };
    importer.confirmShorter = [this](const QString& question) {
      shorterQuestions.push_back(S(question));
      return shorterAnswer;
    };
    Window().askCompetitor = [this](const TCompetitorEntry& proposal) {
      proposals.push_back(proposal);
      return competitorAnswer;
    };
    QObject::connect(&importer, &QtImporter::FileDone,
                     [this](const QString& file, bool saved, const QString& result) {
                       done.push_back({S(file), saved, S(result)});
                     });
    Window().show();
  }
  ~Desk() { tarvelo.reset(); }
  QtMainWindow& Window() { return tarvelo->MainWindow(); }
  QtImporter& Importer() { return tarvelo->Importer(); }
  fs::path Source(const std::string& name) const { return more / name; }
  fs::path Inbox() const { return work / "inbox"; }

  void ChooseTask(const QString& task) {
    QComboBox& combo = *Window().WindowTask;
    if (task == "--") {
      combo.setEditText(task);
      Window().Logic().WindowTaskChange();
      return;
    }
    const int index = combo.findText(task);
    ASSERT_GE(index, 0);
    combo.setCurrentIndex(index);
    emit combo.activated(index);
  }
  // Runs the event loop until `count` files are done with (the watched folder's timer, the
  // questions) and nothing waits.
  bool WaitDone(size_t count) {
    (void)QTest::qWaitFor([&] { return done.size() >= count && Importer().Idle(); }, 60000);
    return done.size() == count;
  }
  // `name` copied into the inbox as a phone or a file manager copies: first under a partial
  // name, then renamed.
  void CopyIntoInbox(const fs::path& source, const std::string& name) {
    fs::copy_file(source, Inbox() / (name + ".part"));
    fs::rename(Inbox() / (name + ".part"), Inbox() / name);
  }
  void Drop(const std::vector<fs::path>& files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const fs::path& file : files) urls << QUrl::fromLocalFile(Q(file));
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Window(), &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the window takes a drag of files";
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&Window(), &drop);
    EXPECT_TRUE(drop.isAccepted());
  }
  // The text of a cell of the Imports pane.
  std::string PaneText(int row, int column) {
    QTableWidgetItem* item = Importer().ImportPane->item(row, column);
    return item ? S(item->text()) : std::string();
  }
};

// The next question box the window shows, answered by the button of `answer`: its text, its
// buttons as laid out and the one Enter would press, as shown.
struct TBoxSeen {
  std::string text, buttons, defaultButton;
};
void AnswerNextBox(const QString& answer, TBoxSeen& seen) {
  auto* look = new QTimer;
  look->setInterval(20);
  QObject::connect(look, &QTimer::timeout, [look, answer, &seen] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(widget);
      if (!box || !box->isVisible()) continue;
      look->stop();
      look->deleteLater();
      seen.text = S(box->text());
      QAbstractButton* chosen = nullptr;
      for (QAbstractButton* button : box->buttons()) {
        seen.buttons += (seen.buttons.empty() ? "" : "|") + S(button->text());
        if (button->text() == answer) chosen = button;
      }
      if (box->defaultButton()) seen.defaultButton = S(box->defaultButton()->text());
      if (chosen) {
        chosen->click();
      } else {
        box->reject();
      }
      return;
    }
  });
  look->start();
}

}  // namespace

TEST(WindowImport, InboxFilesOfSeveralMakersSavedByteForByteAndFiledAsDone) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  EXPECT_TRUE(fs::is_directory(desk.Inbox())) << "made when missing";
  struct Case {
    const char* source;
    const char* task;
    const char* saved;
  };
  const Case cases[] = {
      {"lev15-JM_77fg1bg1.IGC", "01", "001T01V1_John_Meyer.igc"},
      {"20211015.igc", "02", "002T02V1_Yannick_Lagger.igc"},
      {"xctrack-2020-09-04.igc", "03", "003T03V1_Xavier_Track.igc"},
      // Its instrument a make's name; its pilot a row's names, confirmed by the official.
      {"20180427.igc", "04", "004T04V1_Vyparina_Stefan.igc"},
  };
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    desk.ChooseTask(c.task);
    desk.CopyIntoInbox(desk.Source(c.source), c.source);
    ASSERT_TRUE(desk.WaitDone(++count));
    EXPECT_TRUE(desk.done.back().saved) << desk.done.back().result;
    EXPECT_EQ(desk.done.back().result,
              "saved as " + std::string(c.saved) + " (moved to inbox/done/" + c.source + ")");
    const std::string source = TempDir::Read(desk.Source(c.source));
    ASSERT_FALSE(source.empty());
    EXPECT_TRUE(TempDir::Read(desk.work / c.saved) == source) << "not the source's bytes";
    EXPECT_TRUE(TempDir::Read(desk.Inbox() / "done" / c.source) == source);
    EXPECT_FALSE(fs::exists(desk.Inbox() / c.source));
  }
  // One question, for the pilot's name as the only sign, naming what each candidate has.
  ASSERT_EQ(desk.pilotQuestions.size(), 1u);
  EXPECT_EQ(desk.pilotQuestions[0],
            "Who flew 20180427.igc?\n\nOnly one sign in the file names a competitor:\n- 004 "
            "Vyparina Stefan (pilot name)\n- 86 (in neither list) (competition id 86)\n");
  EXPECT_EQ(desk.pilotChoices[0], "004 Vyparina Stefan|86");
  EXPECT_TRUE(desk.proposals.empty());
  EXPECT_EQ(IgcFiles(desk.work), (std::vector<std::string>{
                                     "001T01V1_John_Meyer.igc", "002T02V1_Yannick_Lagger.igc",
                                     "003T03V1_Xavier_Track.igc", "004T04V1_Vyparina_Stefan.igc"}));
  // Shown in the window: the Imports dock lists each, and the register counts the competitor
  // as saved from an import.
  EXPECT_TRUE(desk.Importer().ImportDock->isVisible());
  ASSERT_EQ(desk.Importer().ImportPane->rowCount(), 4);
  EXPECT_EQ(desk.PaneText(1, QtImportPane::icFILE), "20211015.igc");
  EXPECT_EQ(desk.PaneText(1, QtImportPane::icFROM), "inbox");
  // With how the desk knows who flew it.
  EXPECT_EQ(desk.PaneText(1, QtImportPane::icCOMPETITOR),
            "002 Yannick Lagger, by pilot name and unit SN2726125672 in loggers.tsv");
  EXPECT_EQ(desk.PaneText(3, QtImportPane::icCOMPETITOR),
            "004 Vyparina Stefan, confirmed by the official");
  desk.ChooseTask("02");
  QtRegisterPane& pane = *desk.Window().RegisterPane;
  pane.Refresh();
  ASSERT_TRUE(pane.WaitForRegister());
  EXPECT_EQ(S(pane.Counts->text()), "Task 02: 1 saved, 0 downloaded, 3 missing");
  QtRegisterModel& model = pane.Model();
  bool shown = false;
  for (int row = 0; row < model.rowCount(); ++row) {
    const std::string saved =
        S(model.data(model.index(row, QtRegisterModel::rcSAVED), Qt::DisplayRole).toString());
    if (saved.find("002T02V1_Yannick_Lagger.igc") != std::string::npos) {
      EXPECT_EQ(saved, "002T02V1_Yannick_Lagger.igc (imported: instrument XSX001)");
      shown = true;
    }
  }
  EXPECT_TRUE(shown);
  const std::string journal = TempDir::Read(desk.work / "journal.tsv");
  EXPECT_NE(journal.find("\tsave\timport\tXSX001\t002\tYannick Lagger\t02\t4886\tsaved\t"),
            std::string::npos)
      << journal;
}

TEST(WindowImport, InboxRefusalsSaveNothingAndFileTheReasonBesideTheFile) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  TempDir::Write(desk.dir / "notigc.igc", "This is a note, not a flight.\n");
  struct Case {
    const char* legend;
    fs::path source;
    const char* task;
    bool pilotAnswer;
    const char* reason;
  };
  const Case cases[] = {
      {"an unlisted instrument, the official gives no competitor",
       desk.Source("skydrop-2019-04-15.igc"), "06", true,
       "who flew it is not sure (nothing in the file names a listed competitor) and no "
       "competitor was given"},
      {"a pilot match the official does not take", desk.Source("20180427.igc"), "04", false,
       "who flew it is not sure (one sign only: 004 Vyparina Stefan (pilot name); 86 (in "
       "neither list) (competition id 86)) and the official chose nobody"},
      {"no fix in the window of its day", desk.Source("lev15-JM_77fg1bg1.IGC"), "05", true,
       "window-not-covered: no fix in the task window 16:00:00-18:00:00"},
      {"another date", desk.Source("lev15-JM_77fg1bg1.IGC"), "02", true,
       "date-mismatch: flight of 2017/07/15, task of 2021/04/17"},
      {"not an IGC file", desk.dir / "notigc.igc", "01", true, "cannot be read: line 1: "},
  };
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    desk.ChooseTask(c.task);
    desk.pilotAnswer = c.pilotAnswer;
    // The same name each time: each refusal keeps its own file and reason.
    desk.CopyIntoInbox(c.source, "flight.igc");
    ASSERT_TRUE(desk.WaitDone(++count)) << S(desk.Window().LogLines().join("\n"));
    const TDone& done = desk.done.back();
    EXPECT_FALSE(done.saved);
    EXPECT_NE(done.result.find(std::string("not saved: ") + c.reason), std::string::npos)
        << done.result;
    const std::string filed =
        count == 1 ? "flight.igc" : "flight-" + std::to_string(count) + ".igc";
    EXPECT_NE(done.result.find("(moved to inbox/refused/" + filed + ")"), std::string::npos)
        << done.result;
    EXPECT_TRUE(TempDir::Read(desk.Inbox() / "refused" / filed) == TempDir::Read(c.source));
    const std::string why = TempDir::Read(desk.Inbox() / "refused" / (filed + ".txt"));
    EXPECT_NE(why.find("flight.igc was not imported.\r\nReason: " + std::string(c.reason)),
              std::string::npos)
        << why;
    EXPECT_TRUE(IgcFiles(desk.work).empty());
    EXPECT_FALSE(fs::exists(desk.Inbox() / "done"));
  }
  // The unknown instrument was asked for as an unknown logger is: its name as the serial,
  // the pilot's names proposed, and the offer to add it to the list. The candidate the
  // official did not take asks nothing more.
  ASSERT_EQ(desk.proposals.size(), 1u);
  EXPECT_EQ(desk.proposals[0].serialNumber, "XSBDRP");
  EXPECT_EQ(desk.proposals[0].names, "Tilmann Bubeck");
  EXPECT_TRUE(desk.proposals[0].addToList);
  // Shown in the window, and in the journal.
  ASSERT_EQ(desk.Importer().ImportPane->rowCount(), static_cast<int>(count));
  EXPECT_EQ(desk.PaneText(0, QtImportPane::icRESULT),
            "not saved: who flew it is not sure (nothing in the file names a listed competitor) "
            "and no competitor was given (moved to inbox/refused/flight.igc)");
  const std::string journal = TempDir::Read(desk.work / "journal.tsv");
  EXPECT_NE(journal.find("\tsave\timport\tXSBDRP\t\t\t06\t533\tnot saved\timported from "),
            std::string::npos)
      << journal;
}

TEST(WindowImport, InboxFilesWaitForATaskAndADropWithoutOneIsRefused) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  ASSERT_EQ(S(desk.Window().WindowTask->currentText()), "--");
  desk.CopyIntoInbox(desk.Source("lev15-JM_77fg1bg1.IGC"), "jm.igc");
  QTest::qWait(400);  // nothing may come of ten looks of the inbox: they are given their time
  EXPECT_TRUE(desk.done.empty());
  EXPECT_TRUE(fs::exists(desk.Inbox() / "jm.igc"));
  ASSERT_EQ(desk.Importer().ImportPane->rowCount(), 1) << "said once";
  EXPECT_EQ(desk.PaneText(0, QtImportPane::icRESULT),
            "waiting: 1 file waits in inbox/ until a task is chosen on the Task window page");
  // A drop is the official's own act: refused at once, with the reason.
  desk.Drop({desk.Source("20211015.igc")});
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_EQ(desk.done[0].result,
            "not saved: no task chosen: choose the task on the Task window page, then import "
            "the file again");
  EXPECT_TRUE(IgcFiles(desk.work).empty());
  // The task chosen, the waiting file is taken.
  desk.ChooseTask("01");
  ASSERT_TRUE(desk.WaitDone(2));
  EXPECT_EQ(desk.done[1].result, "saved as 001T01V1_John_Meyer.igc (moved to inbox/done/jm.igc)");
}

TEST(WindowImport, AnInstrumentTheOfficialNamesIsSavedAndJoinsTheLoggerList) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  desk.ChooseTask("06");
  desk.competitorAnswer = TCompetitorEntry{"XSBDRP", "099", "Tilmann Bubeck", true};
  desk.Drop({desk.Source("skydrop-2019-04-15.igc")});
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_EQ(desk.done.back().result, "saved as 099T06V1_Tilmann_Bubeck.igc");
  EXPECT_TRUE(TempDir::Read(desk.work / "099T06V1_Tilmann_Bubeck.igc") ==
              TempDir::Read(desk.Source("skydrop-2019-04-15.igc")));
  EXPECT_NE(TempDir::Read(desk.work / "loggers.tsv").find("XSBDRP\t099\tTilmann Bubeck\r\n"),
            std::string::npos);
  // Its next file is known by its instrument: nobody is asked.
  const std::string changed = TempDir::Read(desk.Source("skydrop-2019-04-15.igc")) + "LXXXend\r\n";
  TempDir::Write(desk.dir / "again.igc", changed);
  desk.Drop({desk.dir / "again.igc"});
  ASSERT_TRUE(desk.WaitDone(2));
  EXPECT_EQ(desk.done.back().result, "saved as 099T06V2_Tilmann_Bubeck.igc");
  EXPECT_EQ(desk.proposals.size(), 1u);
}

// The competition id names one listed competitor and the pilot another: the window's own
// question names both with what says so, and Enter saves nothing. Each competitor chosen gets
// the flight, "confirmed by the official" in the dock and the journal; Don't save files
// nothing and loses nothing (a dropped file stays where it was, an inbox file goes to
// refused/ with the reason).
TEST(WindowImport, SignsThatDisagreeAskWithBothCandidatesAndTheAnswerFilesIt) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  QtImporter& importer = desk.Importer();
  importer.chooseCompetitor = [&importer](const QString& question, const QStringList& choices) {
    return importer.AskWhoFlew(question, choices);
  };
  desk.ChooseTask("04");
  std::string igc = TempDir::Read(desk.Source("20180427.igc"));
  const std::string cid = "HFCIDCOMPETITIONID: 86";
  ASSERT_NE(igc.find(cid), std::string::npos);
  igc.replace(igc.find(cid), cid.size(), "HFCIDCOMPETITIONID: 3");
  const fs::path both = desk.dir / "both.igc";
  TempDir::Write(both, igc);
  struct Case {
    const char* legend;
    const char* answer;
    bool inbox;         // copied into inbox/, else dropped
    const char* saved;  // "": nothing
    const char* pane;   // the dock's competitor column
  } cases[] = {
      {"the competition id's competitor chosen", "003 Xavier Track", false,
       "003T04V1_Xavier_Track.igc", "003 Xavier Track, confirmed by the official"},
      {"the pilot's competitor chosen", "004 Vyparina Stefan", false,
       "004T04V1_Vyparina_Stefan.igc", "004 Vyparina Stefan, confirmed by the official"},
      {"nobody: a drop", "Don't save", false, "", ""},
      {"nobody: the inbox", "Don't save", true, "", ""},
  };
  const std::string candidates =
      "The file names different competitors:\n- 003 Xavier Track (competition id 3)\n- 004 "
      "Vyparina Stefan (pilot name)\n";
  size_t count = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::vector<std::string> before = IgcFiles(desk.work);
    TBoxSeen box;
    AnswerNextBox(QString::fromUtf8(c.answer), box);
    if (c.inbox) {
      desk.CopyIntoInbox(both, "both.igc");
    } else {
      desk.Drop({both});
    }
    ASSERT_TRUE(desk.WaitDone(++count));
    EXPECT_NE(box.text.find("Who flew both.igc?\n\n" + candidates), std::string::npos) << box.text;
    EXPECT_EQ(box.buttons, "003 Xavier Track|004 Vyparina Stefan|Don't save|Someone else...");
    EXPECT_EQ(box.defaultButton, "Don't save");
    const TDone& done = desk.done.back();
    const std::string journal = TempDir::Read(desk.work / "journal.tsv");
    if (*c.saved) {
      EXPECT_EQ(done.result, "saved as " + std::string(c.saved));
      EXPECT_TRUE(TempDir::Read(desk.work / c.saved) == igc);
      EXPECT_EQ(desk.PaneText(static_cast<int>(count) - 1, QtImportPane::icCOMPETITOR), c.pane);
      EXPECT_NE(
          journal.find("\tsaved\timported from " + both.string() + " (confirmed by the official)"),
          std::string::npos)
          << journal;
    } else {
      EXPECT_FALSE(done.saved);
      EXPECT_NE(done.result.find("not saved: who flew it is not sure (the signs name different "
                                 "competitors: 003 Xavier Track (competition id 3); 004 Vyparina "
                                 "Stefan (pilot name)) and the official chose nobody"),
                std::string::npos)
          << done.result;
      EXPECT_EQ(IgcFiles(desk.work), before);
      const fs::path kept = c.inbox ? desk.Inbox() / "refused" / "both.igc" : both;
      EXPECT_TRUE(TempDir::Read(kept) == igc) << kept;
    }
  }
  EXPECT_TRUE(desk.proposals.empty()) << "no competitor prompt after a choice";
}

TEST(WindowImport, AFileDroppedTwiceMakesNoSecondVersionUnlessItDiffers) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  desk.ChooseTask("01");
  const fs::path source = desk.Source("lev15-JM_77fg1bg1.IGC");
  desk.Drop({source});
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_EQ(desk.done.back().result, "saved as 001T01V1_John_Meyer.igc");
  desk.Drop({source});
  ASSERT_TRUE(desk.WaitDone(2));
  EXPECT_TRUE(desk.done.back().saved);
  EXPECT_EQ(desk.done.back().result,
            "not saved again: equal to 001T01V1_John_Meyer.igc, saved before");
  EXPECT_EQ(IgcFiles(desk.work), std::vector<std::string>{"001T01V1_John_Meyer.igc"});
  // The same flight with one record more is another file: version 2, once; a drop takes
  // several files, and leaves the files dropped where they are.
  const std::string changed = TempDir::Read(source) + "LXXXend\n";
  TempDir::Write(desk.dir / "changed.IGC", changed);
  desk.Drop({desk.dir / "changed.IGC", desk.dir / "changed.IGC"});
  ASSERT_TRUE(desk.WaitDone(4));
  EXPECT_EQ(desk.done[2].result, "saved as 001T01V2_John_Meyer.igc");
  EXPECT_EQ(desk.done[3].result, "not saved again: equal to 001T01V2_John_Meyer.igc, saved before");
  EXPECT_TRUE(TempDir::Read(desk.work / "001T01V2_John_Meyer.igc") == changed);
  EXPECT_TRUE(TempDir::Read(desk.dir / "changed.IGC") == changed);
  EXPECT_EQ(desk.PaneText(0, QtImportPane::icFROM), "dropped");

  // A drag of no file is not taken.
  QMimeData text;
  text.setText("just words");
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
  enter.ignore();
  QApplication::sendEvent(&desk.Window(), &enter);
  EXPECT_FALSE(enter.isAccepted());
}

// The reads and saves run beside the window, one file after the other. Two copies of one flight
// dropped at once make one version: the second is compared with the first once it is whole.
TEST(WindowImport, TwoCopiesOfOneFlightDroppedAtOnceMakeOneVersion) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  desk.ChooseTask("01");
  const std::string bytes = TempDir::Read(desk.Source("lev15-JM_77fg1bg1.IGC"));
  TempDir::Write(desk.dir / "copy-a.igc", bytes);
  TempDir::Write(desk.dir / "copy-b.igc", bytes);
  desk.Drop({desk.dir / "copy-a.igc", desk.dir / "copy-b.igc"});
  ASSERT_TRUE(desk.WaitDone(2));
  EXPECT_EQ(desk.done[0].result, "saved as 001T01V1_John_Meyer.igc");
  EXPECT_EQ(desk.done[1].result, "not saved again: equal to 001T01V1_John_Meyer.igc, saved before");
  EXPECT_EQ(IgcFiles(desk.work), std::vector<std::string>{"001T01V1_John_Meyer.igc"});
}

// While a save is under way the window's event loop goes on, and neither the Imports dock nor
// the register shows the file. Closing the window then waits for the save: the file is whole
// under its name, journalled, filed in done/ and reported.
TEST(WindowImport, ASaveRunsBesideTheWindowAndClosingWaitsForIt) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  desk.ChooseTask("01");
  std::atomic<bool> saving{false}, release{false};
  desk.Importer().beforeSave = [&] {
    saving = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  const fs::path source = desk.Source("lev15-JM_77fg1bg1.IGC");
  desk.CopyIntoInbox(source, "held.igc");
  QTRY_VERIFY_WITH_TIMEOUT(saving, 20000);
  bool turned = false;
  QTimer::singleShot(0, &desk.Window(), [&turned] { turned = true; });
  QTRY_VERIFY_WITH_TIMEOUT(turned, 5000);
  EXPECT_TRUE(desk.done.empty());
  EXPECT_FALSE(desk.Importer().Idle());
  EXPECT_EQ(desk.Importer().ImportPane->rowCount(), 0);
  EXPECT_TRUE(IgcFiles(desk.work).empty());

  // Let go only once the window is closing.
  std::thread releaser([&release] {
    // The window is given the time to be closing, and waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release = true;
  });
  desk.tarvelo.reset();
  releaser.join();
  EXPECT_TRUE(TempDir::Read(desk.work / "001T01V1_John_Meyer.igc") == TempDir::Read(source));
  EXPECT_TRUE(fs::exists(desk.Inbox() / "done" / "held.igc"));
  EXPECT_FALSE(fs::exists(desk.Inbox() / "held.igc"));
  const std::string journal = TempDir::Read(desk.work / "journal.tsv");
  EXPECT_NE(journal.find("\tsave\timport\tFLA1BG\t001\tJohn Meyer\t01\t"), std::string::npos)
      << journal;
  EXPECT_NE(journal.find("\tsaved\timported from "), std::string::npos) << journal;
  ASSERT_EQ(desk.done.size(), 1u);
  EXPECT_EQ(desk.done[0].result, "saved as 001T01V1_John_Meyer.igc (moved to inbox/done/held.igc)");
}

// A save that cannot be written (no file may grow beyond 64 KB here, as on a full disk; it stops
// root too) says why in the dock and the journal, leaves nothing under the version's name and
// keeps the inbox file in refused/ with the reason beside it.
TEST(WindowImport, ASaveThatCannotBeWrittenSaysWhyAndLosesNothing) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  desk.ChooseTask("01");
  const fs::path source = desk.Source("lev15-JM_77fg1bg1.IGC");
  ASSERT_GT(fs::file_size(source), 64u * 1024);
  fs::copy_file(source, desk.dir / "full.igc");
  {
    const TFileSizeLimitHere full(64 * 1024);
    ASSERT_TRUE(full.Set());
    fs::rename(desk.dir / "full.igc", desk.Inbox() / "full.igc");
    ASSERT_TRUE(desk.WaitDone(1));
  }
  EXPECT_FALSE(desk.done[0].saved);
  EXPECT_TRUE(
      desk.done[0].result.starts_with("not saved: 001T01V1_John_Meyer.igc could not be written: "))
      << desk.done[0].result;
  EXPECT_TRUE(IgcFiles(desk.work).empty());
  EXPECT_TRUE(TempDir::Read(desk.Inbox() / "refused" / "full.igc") == TempDir::Read(source));
  EXPECT_NE(TempDir::Read(desk.Inbox() / "refused" / "full.igc.txt")
                .find("Reason: 001T01V1_John_Meyer.igc could not be written: "),
            std::string::npos);
  EXPECT_NE(TempDir::Read(desk.work / "journal.tsv").find("\tsave failed\timported from "),
            std::string::npos);
  EXPECT_EQ(desk.PaneText(0, QtImportPane::icFILE), "full.igc");
}

TEST(WindowImport, FileImportTakesTheFilesChosen) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  // Beside the View menu, which keeps its place and actions.
  QtImporter& importer = desk.Importer();
  ASSERT_NE(importer.ImportAction, nullptr);
  EXPECT_EQ(S(importer.ImportAction->text()), "&Import...");
  desk.ChooseTask("03");
  importer.chooseFiles = [&] {
    return QStringList{Q(desk.Source("xctrack-2020-09-04.igc")), Q(desk.dir / "missing.igc")};
  };
  importer.ImportAction->trigger();
  ASSERT_TRUE(desk.WaitDone(2));
  EXPECT_EQ(desk.done[0].result, "saved as 003T03V1_Xavier_Track.igc");
  EXPECT_FALSE(desk.done[1].saved);
  EXPECT_NE(desk.done[1].result.find("not saved: cannot be read: "), std::string::npos)
      << desk.done[1].result;
  EXPECT_EQ(desk.PaneText(0, QtImportPane::icFROM), "chosen");
  // Nothing chosen: nothing happens.
  importer.chooseFiles = [] { return QStringList(); };
  importer.ImportAction->trigger();
  QTest::qWait(50);  // time for an import that must not come
  EXPECT_EQ(desk.done.size(), 2u);
}

// A file manager's "Open with" gives the program IGC files: the first is shown in the flight
// view, and all are offered for import once a task is chosen (at once when one is).
TEST(WindowImport, FilesGivenToTheProgramAreShownAndOfferedForTheTaskChosen) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  std::vector<std::string> offers;
  bool answer = true;
  desk.tarvelo->offerImport = [&](const QString& question) {
    offers.push_back(S(question));
    return answer;
  };
  const QString file = Q(desk.Source("xctrack-2020-09-04.igc"));
  desk.tarvelo->OpenFiles({file, Q(desk.dir / "missing.igc")});
  QtFlightView& view = *desk.Window().FlightView;
  EXPECT_FALSE(view.ShowingLive());
  EXPECT_NE(view.Title->text().indexOf("xctrack-2020-09-04.igc"), -1) << S(view.Title->text());
  EXPECT_TRUE(offers.empty()) << "no task chosen yet";
  QTest::qWait(50);  // time for an import that must not come
  EXPECT_TRUE(desk.done.empty());

  desk.ChooseTask("03");
  ASSERT_TRUE(QTest::qWaitFor([&] { return offers.size() == 1u; }, 10000));
  EXPECT_EQ(offers[0],
            "Import for task 03, as a file dropped on the window?\nxctrack-2020-09-04.igc");
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_EQ(desk.done[0].result, "saved as 003T03V1_Xavier_Track.igc");
  desk.ChooseTask("01");
  QTest::qWait(50);  // time for an offer that must not come again
  EXPECT_EQ(offers.size(), 1u) << "offered once";

  // With a task chosen the offer comes at once; no imports nothing.
  answer = false;
  desk.tarvelo->OpenFiles({Q(desk.Source("xctrack-2020-09-04.igc"))});
  EXPECT_EQ(offers.size(), 2u);
  QTest::qWait(50);  // time for an import that must not come
  EXPECT_EQ(desk.done.size(), 1u);
}

TEST(WindowImport, ADrivePluggedInIsOfferedAndNothingIsTakenWithoutYes) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  // A drive mounted before: not offered.
  fs::create_directories(desk.mounts / "OLD");
  fs::copy_file(desk.Source("lev15-JM_77fg1bg1.IGC"), desk.mounts / "OLD" / "a.igc");
  desk.Importer().SetDriveRoots({{Q(desk.mounts), false}});
  struct TOffer {
    std::string volume, note;
    std::vector<TDriveFlight> flights;
  };
  std::vector<TOffer> offers;
  size_t take = 0;  // how many of the flights offered the official takes
  desk.Importer().offerDrive = [&](const QString& volume, const QString& note,
                                   const std::vector<TDriveFlight>& flights) {
    offers.push_back({S(volume), S(note), flights});
    return std::vector<TDriveFlight>(flights.begin(), flights.begin() + take);
  };
  desk.ChooseTask("01");
  desk.Importer().LookAtDrives();
  EXPECT_TRUE(offers.empty());

  // A vario with the season's flights in folders: those of the task's day are offered.
  const fs::path vario = desk.dir / "VARIO";
  fs::create_directories(vario / "Flights" / "2017");
  fs::copy_file(desk.Source("lev15-JM_77fg1bg1.IGC"), vario / "Flights" / "2017" / "jm.IGC");
  fs::copy_file(desk.Source("lev15-sq_2017-07-15-fla-3jv-01.igc"), vario / "Flights" / "sq.igc");
  fs::copy_file(desk.Source("20211015.igc"), vario / "other.igc");
  fs::rename(vario, desk.mounts / "VARIO");  // mounted
  desk.Importer().LookAtDrives();
  ASSERT_EQ(offers.size(), 1u);
  EXPECT_EQ(offers[0].volume, "VARIO");
  ASSERT_EQ(offers[0].flights.size(), 2u);
  EXPECT_EQ(offers[0].flights[0].file.filename(), "jm.IGC");
  EXPECT_EQ(offers[0].flights[0].pilot, "") << "its pilot record is empty";
  EXPECT_EQ(offers[0].flights[1].file.filename(), "sq.igc");
  EXPECT_EQ(offers[0].flights[0].date, (TIgcDate{2017, 7, 15}));
  EXPECT_EQ(offers[0].note,
            "1 other IGC file on the drive, not of 2017/07/15 (task 01), is not offered.");
  // No: nothing saved, nothing listed; and the drive is not offered again while it stays (given
  // the time to be).
  QTest::qWait(50);
  EXPECT_TRUE(desk.done.empty());
  EXPECT_TRUE(IgcFiles(desk.work).empty());
  desk.Importer().LookAtDrives();
  EXPECT_EQ(offers.size(), 1u);

  // Unplugged and plugged in again: offered again; yes to the first flight takes it alone.
  fs::rename(desk.mounts / "VARIO", vario);
  desk.Importer().LookAtDrives();
  fs::rename(vario, desk.mounts / "VARIO");
  take = 1;
  desk.Importer().LookAtDrives();
  ASSERT_EQ(offers.size(), 2u);
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_EQ(desk.done[0].result, "saved as 001T01V1_John_Meyer.igc");
  EXPECT_TRUE(TempDir::Read(desk.work / "001T01V1_John_Meyer.igc") ==
              TempDir::Read(desk.Source("lev15-JM_77fg1bg1.IGC")));
  EXPECT_TRUE(fs::exists(desk.mounts / "VARIO" / "Flights" / "2017" / "jm.IGC"))
      << "a drive's files stay on it";
  EXPECT_EQ(desk.PaneText(0, QtImportPane::icFROM), "drive");

  // With no task chosen nothing is offered, and the window says why.
  desk.ChooseTask("--");
  fs::create_directories(desk.mounts / "PHONE");
  fs::copy_file(desk.Source("20211015.igc"), desk.mounts / "PHONE" / "x.igc");
  desk.Importer().LookAtDrives();
  EXPECT_EQ(offers.size(), 2u);
  const int last = desk.Importer().ImportPane->rowCount() - 1;
  EXPECT_EQ(desk.PaneText(last, QtImportPane::icRESULT),
            "not offered: drive PHONE holds 1 IGC file: choose the task, then plug the drive "
            "in again");
}

TEST(WindowImport, TheOfferDialogAsksForTheFlightsTicked) {
  std::vector<TDriveFlight> flights(3);
  const char* const pilots[] = {"John Meyer", "Anna Example", "Bo Test"};
  for (size_t i = 0; i < flights.size(); ++i) {
    flights[i].file = fs::path("/media/desk/VARIO") / ("flight" + std::to_string(i) + ".igc");
    flights[i].date = TIgcDate{2017, 7, 15};
    flights[i].pilot = pilots[i];
    flights[i].readable = true;
  }
  TDriveOfferDlg dialog(nullptr, "VARIO", "", flights);
  EXPECT_EQ(S(dialog.Question->text()), "Import 3 flights from VARIO?");
  ASSERT_EQ(dialog.Flights->topLevelItemCount(), 3);
  EXPECT_EQ(S(dialog.Flights->topLevelItem(1)->text(0)), "2017/07/15");
  EXPECT_EQ(S(dialog.Flights->topLevelItem(1)->text(1)), "Anna Example");
  EXPECT_EQ(S(dialog.Flights->topLevelItem(1)->text(2)), "flight1.igc");
  dialog.Flights->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
  dialog.Flights->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(S(dialog.Question->text()), "Import 1 flight from VARIO?");
  const std::vector<TDriveFlight> ticked = dialog.Ticked();
  ASSERT_EQ(ticked.size(), 1u);
  EXPECT_EQ(ticked[0].pilot, "Anna Example");
  dialog.Flights->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_FALSE(dialog.Buttons->button(QDialogButtonBox::Yes)->isEnabled());
}

// A copy that paused and was taken at 60 % (no security record, the last fixes missing) is
// not saved over the whole flight by itself: the official is asked, default no, and the file
// goes to refused/ with the reason; the register still counts the whole flight, even once the
// official has said yes to a cut copy.
TEST(WindowImport, ACutCopyInTheInboxIsRefusedAndTheRegisterCountsTheWholeFlight) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  desk.ChooseTask("06");
  desk.competitorAnswer = TCompetitorEntry{"XSBDRP", "099", "Tilmann Bubeck", true};
  const std::string whole = TempDir::Read(desk.Source("skydrop-2019-04-15.igc"));
  desk.Drop({desk.Source("skydrop-2019-04-15.igc")});
  ASSERT_TRUE(desk.WaitDone(1));
  ASSERT_EQ(desk.done.back().result, "saved as 099T06V1_Tilmann_Bubeck.igc");

  TempDir::Write(desk.dir / "cut.igc", CutCopy(whole, 60));
  desk.CopyIntoInbox(desk.dir / "cut.igc", "cut.igc");
  ASSERT_TRUE(desk.WaitDone(2));
  EXPECT_FALSE(desk.done.back().saved);
  EXPECT_TRUE(desk.done.back().result.starts_with(
      "not saved: a shorter copy of 099T06V1_Tilmann_Bubeck.igc: its "))
      << desk.done.back().result;
  ASSERT_EQ(desk.shorterQuestions.size(), 1u);
  EXPECT_NE(desk.shorterQuestions[0].find("Save the shorter copy as a new version all the same?"),
            std::string::npos);
  EXPECT_EQ(IgcFiles(desk.work), std::vector<std::string>{"099T06V1_Tilmann_Bubeck.igc"});
  EXPECT_TRUE(TempDir::Read(desk.Inbox() / "refused" / "cut.igc") == CutCopy(whole, 60));
  EXPECT_NE(TempDir::Read(desk.Inbox() / "refused" / "cut.igc.txt")
                .find("Reason: a shorter copy of 099T06V1_Tilmann_Bubeck.igc"),
            std::string::npos);

  // Said yes to: saved as version 2, and still version 1 counts.
  desk.shorterAnswer = true;
  desk.Drop({desk.dir / "cut.igc"});
  ASSERT_TRUE(desk.WaitDone(3));
  EXPECT_EQ(desk.done.back().result, "saved as 099T06V2_Tilmann_Bubeck.igc");
  QtRegisterPane& pane = *desk.Window().RegisterPane;
  pane.Refresh();
  ASSERT_TRUE(pane.WaitForRegister());
  QtRegisterModel& model = pane.Model();
  std::string saved;
  for (int row = 0; row < model.rowCount(); ++row) {
    const std::string text =
        S(model.data(model.index(row, QtRegisterModel::rcSAVED), Qt::DisplayRole).toString());
    if (text.find("099T06") != std::string::npos) saved = text;
  }
  EXPECT_TRUE(
      saved.starts_with("099T06V1_Tilmann_Bubeck.igc (2 versions, imported: instrument "
                        "XSBDRP; counted: 099T06V2_Tilmann_Bubeck.igc is a shorter copy "
                        "of it: its "))
      << saved;
}

// An inbox/ that is a link (here to the working folder itself) is never followed: nothing of
// its target is moved, and the window says why once.
TEST(WindowImport, AnInboxThatIsALinkMovesNothing) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  fs::remove_all(desk.Inbox());
  fs::create_directory_symlink(".", desk.Inbox());
  fs::copy_file(desk.Source("lev15-JM_77fg1bg1.IGC"), desk.work / "jm.igc");
  TempDir::Write(desk.work / "results.pdf", "%PDF");
  desk.ChooseTask("01");
  QTest::qWait(400);  // nothing may come of ten looks of the inbox: they are given their time
  EXPECT_TRUE(desk.done.empty());
  EXPECT_TRUE(fs::exists(desk.work / "jm.igc"));
  EXPECT_TRUE(fs::exists(desk.work / "results.pdf"));
  EXPECT_FALSE(fs::exists(desk.work / "done"));
  EXPECT_FALSE(fs::exists(desk.work / "refused"));
  EXPECT_TRUE(IgcFiles(desk.work) == std::vector<std::string>{"jm.igc"});
  ASSERT_EQ(desk.Importer().ImportPane->rowCount(), 1) << "said once";
  EXPECT_EQ(desk.PaneText(0, QtImportPane::icRESULT),
            "refused: inbox/ is a symbolic link to .: the desk does not follow it and takes no "
            "file from it; make inbox/ a folder of the working folder");
  // Made a folder, it is looked at again.
  fs::remove(desk.Inbox());
  fs::create_directory(desk.Inbox());
  desk.CopyIntoInbox(desk.Source("lev15-JM_77fg1bg1.IGC"), "jm.igc");
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_EQ(desk.done[0].result, "saved as 001T01V1_John_Meyer.igc (moved to inbox/done/jm.igc)");
}

// Only .igc files are taken; the rest stay where they are, with one message.
TEST(WindowImport, OtherFilesOfTheInboxStayWithOneMessage) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  desk.ChooseTask("01");
  TempDir::Write(desk.Inbox() / "photo.jpg", "JFIF");
  TempDir::Write(desk.Inbox() / "readme.txt", "flights");
  desk.CopyIntoInbox(desk.Source("lev15-JM_77fg1bg1.IGC"), "jm.IGC");
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_TRUE(desk.done[0].saved);
  QTest::qWait(200);  // the other files are given the time of five looks, and stay
  EXPECT_EQ(desk.done.size(), 1u);
  EXPECT_TRUE(fs::exists(desk.Inbox() / "photo.jpg"));
  EXPECT_TRUE(fs::exists(desk.Inbox() / "readme.txt"));
  EXPECT_FALSE(fs::exists(desk.Inbox() / "refused"));
  const QStringList said = desk.Window().LogLines().filter(QStringLiteral("no .igc file"));
  ASSERT_EQ(said.size(), 1) << S(desk.Window().LogLines().join("\n"));
  EXPECT_EQ(S(said[0]),
            "Import: 2 entries of inbox/ are no .igc file and stay where they are: photo.jpg, "
            "readme.txt");
}

// A copy that pauses while its writer still has it open is not taken, however long the pause;
// it is taken whole once the writer closes it.
TEST(WindowImport, ACopyThatPausesIsTakenOnlyOnceItsWriterClosedIt) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  if (!WatchInbox(desk.Inbox())) GTEST_SKIP() << "this system does not tell of a file's close";
  desk.ChooseTask("01");
  const std::string whole = TempDir::Read(desk.Source("lev15-JM_77fg1bg1.IGC"));
  const std::string cut = CutCopy(whole, 60);
  std::FILE* out = std::fopen((desk.Inbox() / "jm.igc").c_str(), "wb");
  ASSERT_TRUE(out);
  ASSERT_EQ(std::fwrite(cut.data(), 1, cut.size(), out), cut.size());
  std::fflush(out);
  QTest::qWait(600);  // fifteen looks, the file unchanged all along: the copy that paused
  EXPECT_TRUE(desk.done.empty()) << desk.done.front().result;
  ASSERT_EQ(std::fwrite(whole.data() + cut.size(), 1, whole.size() - cut.size(), out),
            whole.size() - cut.size());
  std::fclose(out);
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_EQ(desk.done[0].result, "saved as 001T01V1_John_Meyer.igc (moved to inbox/done/jm.igc)");
  EXPECT_TRUE(TempDir::Read(desk.work / "001T01V1_John_Meyer.igc") == whole);
}

// A file of an instrument that signs its files waits for its security record for the time the
// settings give; without one by then it is refused, and nothing is saved. One whose record
// comes meanwhile is saved whole.
TEST(WindowImport, ASignedInstrumentsFileWaitsForItsSecurityRecord) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  desk.ChooseTask("01");
  const std::string whole = TempDir::Read(desk.Source("lev15-JM_77fg1bg1.IGC"));  // FLA
  TempDir::Write(desk.dir / "cut.igc", CutCopy(whole, 60));
  TempDir::Write(desk.work / "settings.tsv", "security-wait 1\n");
  QElapsedTimer clock;
  clock.start();
  desk.CopyIntoInbox(desk.dir / "cut.igc", "jm.igc");
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_GE(clock.elapsed(), 1000);
  EXPECT_EQ(desk.done[0].result,
            "not saved: no security record: the copy may be unfinished (moved to "
            "inbox/refused/jm.igc)");
  EXPECT_TRUE(IgcFiles(desk.work).empty());
  EXPECT_NE(TempDir::Read(desk.Inbox() / "refused" / "jm.igc.txt")
                .find("Reason: no security record: the copy may be unfinished\r\n"),
            std::string::npos);
  EXPECT_EQ(desk.Window().LogLines().filter("has no security record yet").size(), 1);

  TempDir::Write(desk.work / "settings.tsv", "security-wait 30\n");
  desk.CopyIntoInbox(desk.dir / "cut.igc", "jm.igc");
  QTest::qWait(400);  // ten looks, in which it must not be taken
  EXPECT_EQ(desk.done.size(), 1u) << "still waiting";
  fs::copy_file(desk.Source("lev15-JM_77fg1bg1.IGC"), desk.dir / "whole.igc");
  fs::rename(desk.dir / "whole.igc", desk.Inbox() / "jm.igc");  // the copy ends
  ASSERT_TRUE(desk.WaitDone(2));
  EXPECT_EQ(desk.done[1].result, "saved as 001T01V1_John_Meyer.igc (moved to inbox/done/jm.igc)");
  EXPECT_TRUE(TempDir::Read(desk.work / "001T01V1_John_Meyer.igc") == whole);

  // Dropped, the copy is at rest: refused at once, and left where it was.
  desk.Drop({desk.dir / "cut.igc"});
  ASSERT_TRUE(desk.WaitDone(3));
  EXPECT_EQ(desk.done[2].result, "not saved: no security record: the copy may be unfinished");
  EXPECT_EQ(IgcFiles(desk.work), std::vector<std::string>{"001T01V1_John_Meyer.igc"});
  EXPECT_TRUE(TempDir::Read(desk.dir / "cut.igc") == CutCopy(whole, 60));
}

// A drive mounted on a folder that was there before (an fstab line, a mount point of its own
// under the user's folder) is a new drive: the system's mount table says so.
TEST(WindowImport, ADriveMountedOnAFolderAlreadyThereIsOffered) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  fs::create_directories(desk.mounts / "usb");
  std::vector<TMount> table = {{"21", "/"}};
  desk.Importer().readMounts = [&table] { return table; };
  desk.Importer().SetDriveRoots({{Q(desk.mounts), false}, {Q(desk.dir / "mnt"), true}});
  fs::create_directories(desk.dir / "mnt" / "stick");
  std::vector<std::string> offered;
  desk.Importer().offerDrive = [&](const QString& volume, const QString&,
                                   const std::vector<TDriveFlight>&) {
    offered.push_back(S(volume));
    return std::vector<TDriveFlight>{};
  };
  desk.ChooseTask("01");
  desk.Importer().LookAtDrives();
  EXPECT_TRUE(offered.empty());
  // The vario's file system mounted on usb/ and on mnt/stick: each offered once.
  fs::copy_file(desk.Source("lev15-JM_77fg1bg1.IGC"), desk.mounts / "usb" / "jm.igc");
  fs::copy_file(desk.Source("lev15-JM_77fg1bg1.IGC"), desk.dir / "mnt" / "stick" / "jm.igc");
  table.push_back({"57", (desk.mounts / "usb").string()});
  table.push_back({"58", (desk.dir / "mnt" / "stick").string()});
  desk.Importer().LookAtDrives();
  desk.Importer().LookAtDrives();
  EXPECT_EQ(offered, (std::vector<std::string>{"usb", "stick"}));
}

// The editor of who flies, beside the other two lists: File > Competitors... shows
// competitors.tsv; what OK writes is what the next import files under.
TEST(WindowImport, TheCompetitorsEditorWritesTheListTheImportReads) {
  Desk desk;
  SKIP_WITHOUT_FLIGHTS(desk);
  ASSERT_NE(desk.tarvelo->CompetitorsAction, nullptr);
  desk.tarvelo->CompetitorsAction->trigger();
  TCompetitorsDlg& editor = desk.tarvelo->Competitors();
  EXPECT_TRUE(editor.isVisible());
  TGridModel& model = editor.CompetitorsGrid->Model();
  ASSERT_EQ(model.rowCount(), 1) << "no file: one blank row";
  model.setData(model.index(0, 0), Q("045"), Qt::EditRole);
  model.setData(model.index(0, 1), Q("Geoff Robertson"), Qt::EditRole);
  editor.OKBtn->click();
  EXPECT_EQ(TempDir::Read(desk.work / "competitors.tsv"), "045\tGeoff Robertson\t\t\t\r\n");
  // A vario's file whose competition id and pilot name that competitor: filed, no question.
  std::string igc = TempDir::Read(desk.Source("20180427.igc"));
  ASSERT_FALSE(igc.empty());
  const size_t pilot = igc.find("HFPLT");
  igc.replace(pilot, igc.find('\n', pilot) - pilot, "HFPLTPILOT: Robertson Geoff\r\nHFCID:45");
  TempDir::Write(desk.dir / "track001.igc", igc);
  desk.ChooseTask("04");
  desk.Drop({desk.dir / "track001.igc"});
  ASSERT_TRUE(desk.WaitDone(1));
  EXPECT_TRUE(desk.pilotQuestions.empty());
  EXPECT_EQ(desk.done[0].result, "saved as 045T04V1_Geoff_Robertson.igc") << desk.done[0].result;
  EXPECT_EQ(desk.PaneText(0, QtImportPane::icCOMPETITOR),
            "045 Geoff Robertson, by competition id 45 and pilot name");
}
