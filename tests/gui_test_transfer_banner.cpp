// The transfer banner: each verdict in words and colours that cannot be taken for another
// (never a failure in the colour of success), the progress in words, drawn at most every
// 100 ms however often it comes, and its place in the main window beside the status line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "proto/MlrEncoder.h"
#include "tests/support/Fakes.h"
#include "tests/support/Frames.h"
#include "tests/support/Points.h"
#include "tests/support/TempDir.h"
#include "window/QtMainWindow.h"
#include "window/QtStatusPanel.h"
#include "window/QtTransferBanner.h"

namespace {

QColor Background(const QtTransferBanner& banner) {
  return banner.palette().color(QPalette::Window);
}
QColor Foreground(const QtTransferBanner& banner) {
  return banner.palette().color(QPalette::WindowText);
}
QColor StatusColourShown(const QtMainWindow& window) {
  return window.InfoPanel->palette().color(QPalette::WindowText);
}

// WCAG contrast ratio of two colours (1 to 21).
double Contrast(const QColor& a, const QColor& b) {
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

enum THue { kGreen, kAmber, kRed, kGrey, kPale };

bool HasHue(const QColor& c, THue hue) {
  const int h = c.hsvHue(), s = c.hsvSaturation();
  switch (hue) {
    case kGreen:
      return s > 100 && h >= 90 && h <= 160;
    case kAmber:
      return s > 100 && h >= 30 && h <= 50;
    case kRed:
      return s > 100 && (h <= 12 || h >= 345);
    case kGrey:
      return s < 30 && c.value() < 160;
    case kPale:
      return s < 30 && c.value() >= 200;
  }
  return false;
}

TEST(TransferBanner, EachVerdictInItsOwnWordsAndColour) {
  struct Case {
    const char* legend;
    TVerdict verdict;
    const char* text;  // from the logic, as the status line shows it
    const char* look;
    const char* headline;
    THue hue;
  };
  const Case cases[] = {
      {"whole flight stored and written", TVerdict::vdCOMPLETE,
       " Download complete. You may save track...", "complete",
       "\u2714  Complete \u2013 safe to unplug", kGreen},
      {"frames unread after every pass", TVerdict::vdINCOMPLETE,
       " Download incomplete: 2 track frames missing (about 512 points)", "incomplete",
       "\u26A0  Incomplete \u2013 not whole", kAmber},
      {"stalled transfer", TVerdict::vdFAILED,
       " Download stopped: no data from the logger for 5 seconds", "failed", "\u2716  Failed",
       kRed},
      {"a whole flight that Save automatically left for the official", TVerdict::vdNOTSAVED,
       " Download complete, not saved automatically: the logger is not in the logger list",
       "not-saved", "\u26A0  Complete \u2013 not saved", kAmber},
      {"the operator's cancel", TVerdict::vdCANCELLED, " Download cancelled", "cancelled",
       "Cancelled \u2013 not downloaded", kGrey},
      {"a new download has begun", TVerdict::vdNONE, " A new logger", "waiting",
       "Waiting for a logger", kPale},
  };
  QtTransferBanner banner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    banner.ShowVerdict(c.verdict, c.text);
    EXPECT_STREQ(kBannerLooks[banner.Look()].name, c.look);
    EXPECT_EQ(banner.Headline(), QString::fromUtf8(c.headline));
    EXPECT_EQ(banner.Detail(), QString::fromLatin1(c.text).trimmed());
    EXPECT_EQ(banner.accessibleName(), banner.Headline());
    EXPECT_EQ(banner.accessibleDescription(), banner.Detail());
    EXPECT_TRUE(HasHue(Background(banner), c.hue)) << Background(banner).name().toStdString();
    EXPECT_GE(Contrast(Background(banner), Foreground(banner)), 4.5);
    // Not a shade of the success green unless it is a success.
    if (c.verdict != TVerdict::vdCOMPLETE) {
      EXPECT_FALSE(HasHue(Background(banner), kGreen));
    }
  }
}

TEST(TransferBanner, ProgressInWords) {
  struct Case {
    const char* legend;
    TTransferProgress progress;
    const char* headline;
    const char* detail;
  };
  using P = TTransferProgress;
  const Case cases[] = {
      {"pilot events, the rate not yet known",
       {P::tpEVENTS, 1, 12, 0, 900, 0, 0.2},
       "Reading pilot events: 12",
       "0:00 elapsed \u00B7 900 bytes"},
      {"track at the line's full rate",
       {P::tpTRACK, 1, 20, 12345, 38400, 0, 10.0},
       "Reading track: 12,345 points",
       "0:10 elapsed \u00B7 38,400 bytes \u00B7 3,840 bytes/s, 100% of the line rate"},
      {"a second pass at half the rate, one frame damaged",
       {P::tpTRACK, 2, 20, 1, 1920, 1, 1.0},
       "Reading track: 1 point",
       "Read again, pass 2 of 3 \u00B7 0:01 elapsed \u00B7 1,920 bytes \u00B7 1,920 bytes/s, 50% "
       "of the line rate \u00B7 1 "
       "damaged "
       "frame"},
      {"over an hour, the last pass",
       {P::tpTRACK, 3, 0, 1234567, 13875000, 1234, 3725.4},
       "Reading track: 1,234,567 points",
       "Read again, pass 3 of 3 \u00B7 1:02:05 elapsed \u00B7 13,875,000 bytes \u00B7 3,724 "
       "bytes/s, 97% of the line rate \u00B7 "
       "1,234 damaged frames"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    EXPECT_EQ(ProgressHeadline(c.progress), QString::fromUtf8(c.headline));
    EXPECT_EQ(ProgressDetail(c.progress), QString::fromUtf8(c.detail));
  }
}

TTransferProgress Track(int points) {
  TTransferProgress progress;
  progress.phase = TTransferProgress::tpTRACK;
  progress.points = points;
  progress.bytes = points * 18;
  progress.elapsedSeconds = 1;
  return progress;
}

// A download reports progress for every frame or record; the banner draws the first at once
// and then at most every 100 ms, always the newest.
TEST(TransferBanner, ProgressDrawnAtMostEveryHundredMilliseconds) {
  QtTransferBanner banner;
  QElapsedTimer clock;
  clock.start();
  for (int points = 1; points <= 20000; ++points) banner.ShowProgress(Track(points));
  const qint64 spentMs = clock.elapsed();
  EXPECT_EQ(banner.Look(), blPROGRESS);
  EXPECT_EQ(banner.Headline(), "Reading track: 1 point");  // the first, drawn at once
  EXPECT_LE(banner.ProgressDrawings(), 1 + spentMs / QtTransferBanner::kDrawIntervalMs);
  // The newest comes once its turn has come.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return banner.Headline() == "Reading track: 20,000 points"; }, 5000));
  EXPECT_LE(banner.ProgressDrawings(), 2 + clock.elapsed() / QtTransferBanner::kDrawIntervalMs);
}

TEST(TransferBanner, VerdictDropsTheProgressHeldBack) {
  QtTransferBanner banner;
  banner.ShowProgress(Track(1));
  banner.ShowProgress(Track(2));  // held back: within 100 ms of the first
  banner.ShowVerdict(TVerdict::vdFAILED, " Download stopped: unexpected data from the logger");
  banner.FlushProgress();
  EXPECT_EQ(banner.Look(), blFAILED);
  EXPECT_EQ(banner.Detail(), "Download stopped: unexpected data from the logger");
  // A new transfer's progress replaces the verdict.
  banner.ShowProgress(Track(3));
  banner.FlushProgress();
  EXPECT_EQ(banner.Look(), blPROGRESS);
  EXPECT_EQ(banner.Headline(), "Reading track: 3 points");
}

// With docks beside the controls the banner may be narrow: the headline keeps its words in
// smaller letters, and the banner grows to show every line of a long reason.
TEST(TransferBanner, NarrowBannerShrinksItsHeadlineAndGrowsForItsWords) {
  QWidget holder;
  auto* column = new QVBoxLayout(&holder);
  auto* banner = new QtTransferBanner;
  column->addWidget(banner);
  column->addStretch(1);
  holder.resize(700, 400);
  holder.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
  const std::string reason =
      " Download incomplete: track points missing from 1 damaged frame; press Force download to "
      "try again";
  banner->ShowVerdict(TVerdict::vdINCOMPLETE, reason);
  QApplication::processEvents();
  EXPECT_EQ(banner->HeadlinePixelSize(), QtTransferBanner::kHeadlinePx);
  const int wideHeight = banner->height();

  holder.resize(250, 400);
  QApplication::processEvents();
  EXPECT_LT(banner->HeadlinePixelSize(), QtTransferBanner::kHeadlinePx);
  EXPECT_EQ(banner->ShownHeadline(), banner->Headline());  // whole, not elided
  auto* detail = banner->findChild<QLabel*>("BannerDetail");
  ASSERT_NE(detail, nullptr);
  EXPECT_GT(banner->height(), wideHeight);
  EXPECT_GE(detail->height(), detail->heightForWidth(detail->width()));

  holder.resize(700, 400);
  QApplication::processEvents();
  EXPECT_EQ(banner->HeadlinePixelSize(), QtTransferBanner::kHeadlinePx);
}

// In the window: above the segments table, beside the status line whose texts stay the
// logic's own.
TEST(TransferBanner, StandsAboveTheSegmentsTableOfTheWindow) {
  QtMainWindow window(QStringLiteral("none"), std::make_unique<FakePort>());
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QtTransferBanner& banner = *window.TransferBanner;
  EXPECT_EQ(banner.parentWidget(), window.RightPanel);
  EXPECT_EQ(banner.Look(), blWAITING);
  EXPECT_EQ(banner.Headline(), "Waiting for a logger");
  EXPECT_EQ(banner.Detail(), "The download starts by itself when a logger answers.");
  EXPECT_LT(banner.geometry().bottom(), window.Splitter1->geometry().top());
  EXPECT_EQ(banner.width(), window.RightPanel->width());
  EXPECT_GE(window.SegmentsGrid->height(), 300);  // the table keeps most of the height

  window.SetText(TControl::InfoPanel, " Download complete. You may save track...");
  window.ShowVerdict(TVerdict::vdCOMPLETE, " Download complete. You may save track...");
  TPortState state;
  state.phase = TPortPhase::ppWHOLE;
  state.logger.known = true;
  window.ShowState(state);
  EXPECT_EQ(banner.Look(), blCOMPLETE);
  EXPECT_EQ(banner.Detail(), "Download complete. You may save track...");
  EXPECT_EQ(window.InfoPanel->text(), " Download complete. You may save track...");
  state.phase = TPortPhase::ppDOWNLOADING;
  state.progress = Track(5);
  window.ShowState(state);
  window.TransferBanner->FlushProgress();
  EXPECT_EQ(banner.Headline(), "Reading track: 5 points");
}

// ---- A download through the window, on a fake port -----------------------------------------

const std::string kZda = Sentence("GPZDA,100000.00,01,05,2024,00,00");
const std::string kId = Sentence("PMLR,IDGPS,1,FAI,x,SN4711,2.05,PRO");
constexpr int32_t T0 = 1714557600;  // 2024-05-01 10:00:00 UTC

// 600 points in three frames of records: frames 1 to 3, then the end marker (4).
std::vector<std::string> Frames() {
  std::vector<MlrTrackPoint> points;
  for (int i = 0; i < 600; ++i)
    points.push_back(TrackPoint({T0 + 2 * i, 47.0 + i * 1e-4, 8.0, 1000.0}, i == 0, i));
  return TrackFrames(points, 256);
}

// The real window and its logic on a fake port; the timers' ticks are given by the test.
class BannerDownload : public ::testing::Test {
 protected:
  void SetUp() override {
    QApplication::setApplicationName("Tarvelo");
    auto owned = std::make_unique<FakePort>();
    port = owned.get();
    window = std::make_unique<QtMainWindow>(QStringLiteral("fake"), std::move(owned));
    window->Create(true);
    window->show();
  }
  TMainForm& Logic() { return window->Logic(); }
  QtTransferBanner& Banner() { return *window->TransferBanner; }

  // Identification and the pilot events (none), up to the track transfer.
  void UpToTheTrack() {
    port->Receive(kZda);
    port->Receive(kId);
    Logic().TimeoutTimerTimer();
    Logic().ModeTimerTimer();
    port->Receive(WayTransfer(std::vector<MlrWayPoint>{}));
    port->Receive(kZda);
    Logic().ModeTimerTimer();
  }
  // The track again, for the pass after one with damaged frames.
  void NextPass() {
    port->Receive(kId);  // asked who it is first: the same logger
    Logic().ModeTimerTimer();
  }

  TempDir dir;
  ScopedCurrentDir in{dir.path()};
  FakePort* port = nullptr;
  std::unique_ptr<QtMainWindow> window;
};

TEST_F(BannerDownload, ProgressWhileTheTrackComesThenCompleteInGreen) {
  const std::vector<std::string> frames = Frames();
  UpToTheTrack();
  port->Receive(frames[0] + frames[1]);
  Banner().FlushProgress();
  EXPECT_EQ(Banner().Look(), blPROGRESS);
  EXPECT_EQ(Banner().Headline(), "Reading track: 256 points");
  port->Receive(frames[2]);
  Banner().FlushProgress();
  EXPECT_EQ(Banner().Headline(), "Reading track: 512 points");
  EXPECT_TRUE(Banner().Detail().contains(" bytes")) << Banner().Detail().toStdString();

  port->Receive(frames[3] + frames[4]);
  EXPECT_EQ(Banner().Look(), blCOMPLETE);
  EXPECT_TRUE(HasHue(Background(Banner()), kGreen));
  EXPECT_EQ(Banner().Detail(), "Download complete. You may save track...");
  EXPECT_EQ(window->InfoPanel->text(), " Download complete. You may save track...");
  // Progress that came before the end is not drawn over the verdict.
  Banner().FlushProgress();
  EXPECT_EQ(Banner().Look(), blCOMPLETE);
}

TEST_F(BannerDownload, AFrameDamagedInEveryPassIsIncompleteInAmber) {
  const std::vector<std::string> frames = Frames();
  UpToTheTrack();
  for (int pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass));
    if (pass > 1) NextPass();
    port->Receive(frames[0] + frames[1] + Damaged(frames[2]) + frames[3]);
    Banner().FlushProgress();
    if (pass > 1) {
      EXPECT_EQ(Banner().Look(), blPROGRESS);
      EXPECT_TRUE(
          Banner().Detail().startsWith(QStringLiteral("Read again, pass %1 of 3").arg(pass)))
          << Banner().Detail().toStdString();
    }
    EXPECT_TRUE(Banner().Detail().endsWith("1 damaged frame")) << Banner().Detail().toStdString();
    port->Receive(frames[4]);
  }
  EXPECT_EQ(Banner().Look(), blINCOMPLETE);
  EXPECT_TRUE(HasHue(Background(Banner()), kAmber));
  EXPECT_TRUE(Banner().Detail().startsWith("Download incomplete: 256 track points missing"))
      << Banner().Detail().toStdString();
}

TEST_F(BannerDownload, AWholeFlightNotSavedAutomaticallyIsAmberWithItsReason) {
  Logic().SetAutoSave(true);  // and no logger list: the logger is not in it
  const std::vector<std::string> frames = Frames();
  UpToTheTrack();
  for (const std::string& frame : frames) port->Receive(frame);
  EXPECT_EQ(Banner().Look(), blNOTSAVED);
  EXPECT_TRUE(HasHue(Background(Banner()), kAmber));
  EXPECT_EQ(Banner().Headline(), QString::fromUtf8("\u26A0  Complete \u2013 not saved"));
  EXPECT_EQ(Banner().Detail(),
            "Download complete, not saved automatically: the logger is not in the logger list");
}

TEST_F(BannerDownload, TheOperatorsCancelIsGrey) {
  const std::vector<std::string> frames = Frames();
  UpToTheTrack();
  port->Receive(frames[0] + frames[1]);
  ASSERT_EQ(window->DownloadButton->text(), "Cancel download");
  window->DownloadButton->click();
  EXPECT_EQ(Banner().Look(), blCANCELLED);
  EXPECT_TRUE(HasHue(Background(Banner()), kGrey));
  EXPECT_EQ(Banner().Detail(), "Download cancelled");
}

TEST_F(BannerDownload, ALostPortIsAFailureInRedOrIncompleteInAmber) {
  const std::vector<std::string> frames = Frames();
  // Before a track point: nothing to keep.
  UpToTheTrack();
  port->Receive(frames[0]);
  port->OnLost("the device was unplugged");  // as the port reports it, still open
  EXPECT_EQ(Banner().Look(), blFAILED);
  EXPECT_TRUE(HasHue(Background(Banner()), kRed));
  EXPECT_TRUE(Banner().Detail().startsWith("Download abandoned"))
      << Banner().Detail().toStdString();
}

TEST_F(BannerDownload, ALostPortAfterTrackPointsKeepsThemInAmber) {
  const std::vector<std::string> frames = Frames();
  UpToTheTrack();
  port->Receive(frames[0] + frames[1]);
  port->OnLost("the device was unplugged");
  EXPECT_EQ(Banner().Look(), blINCOMPLETE);
  EXPECT_TRUE(HasHue(Background(Banner()), kAmber));
  EXPECT_TRUE(Banner().Detail().startsWith("Download abandoned"))
      << Banner().Detail().toStdString();
  EXPECT_NE(Banner().Detail().indexOf("the 256 track points read are kept"), -1)
      << Banner().Detail().toStdString();
}

TEST_F(BannerDownload, ForceDownloadStartsAnewFromWaiting) {
  const std::vector<std::string> frames = Frames();
  UpToTheTrack();
  for (const std::string& frame : frames) port->Receive(frame);
  ASSERT_EQ(Banner().Look(), blCOMPLETE);
  ASSERT_EQ(window->DownloadButton->text(), "Force download");
  window->DownloadButton->click();
  EXPECT_EQ(Banner().Look(), blWAITING);
}

// Whatever ended the download, the big status line says what the banner says, in its colour,
// and the button offers the download again.
TEST_F(BannerDownload, TheStatusLineTellsEveryEndAsTheBannerDoesInItsColour) {
  struct Case {
    const char* legend;
    std::function<void()> end;
    TBannerLook look;
    THue hue;
  };
  const std::vector<std::string> frames = Frames();
  const Case cases[] = {
      {"the whole flight",
       [&] {
         for (const std::string& frame : frames) port->Receive(frame);
       },
       blCOMPLETE, kGreen},
      {"a frame damaged in every pass",
       [&] {
         for (int pass = 1; pass <= 3; ++pass) {
           if (pass > 1) NextPass();
           port->Receive(frames[0] + frames[1] + Damaged(frames[2]) + frames[3] + frames[4]);
         }
       },
       blINCOMPLETE, kAmber},
      // What was read is kept as an incomplete flight; with nothing read, nothing is kept.
      {"the logger falls silent in the track",
       [&] {
         port->Receive(frames[0] + frames[1]);
         for (int tick = 0; tick <= TMainForm::kStallTicks; ++tick) Logic().TimeoutTimerTimer();
       },
       blINCOMPLETE, kAmber},
      {"the logger falls silent before a track point",
       [&] {
         port->Receive(frames[0]);
         for (int tick = 0; tick <= TMainForm::kStallTicks; ++tick) Logic().TimeoutTimerTimer();
       },
       blFAILED, kRed},
      {"the port is lost in the track",
       [&] {
         port->Receive(frames[0] + frames[1]);
         port->OnLost("the device was unplugged");
       },
       blINCOMPLETE, kAmber},
      {"the official cancels",
       [&] {
         port->Receive(frames[0] + frames[1]);
         window->DownloadButton->click();
       },
       blCANCELLED, kGrey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SetUp();  // a fresh window for each
    UpToTheTrack();
    ASSERT_EQ(window->DownloadButton->text(), "Cancel download");
    c.end();
    EXPECT_EQ(Banner().Look(), c.look);
    EXPECT_EQ(window->InfoPanel->Look(), c.look);
    EXPECT_EQ(window->InfoPanel->text().trimmed(), Banner().Detail());
    EXPECT_TRUE(HasHue(StatusColourShown(*window), c.hue))
        << StatusColourShown(*window).name().toStdString();
    if (c.look != blCOMPLETE) {
      EXPECT_FALSE(HasHue(StatusColourShown(*window), kGreen));
    }
    EXPECT_EQ(window->DownloadButton->text(), "Force download");
  }
}

// The next logger plugged in: the previous pilot's verdict and identity leave the screen with
// its first sentence ("Identifying…"), and nothing can be saved until it says who it is. The
// same logger plugged in again (or a blip on a quiet line) brings them back as they were.
TEST_F(BannerDownload, ANewLoggerClearsThePreviousPilotAtOnce) {
  const std::string other = Sentence("PMLR,IDGPS,1,FAI,x,SN4712,2.05,PRO");
  struct Case {
    const char* legend;
    int quietTicks;             // ticks of the timeout without a byte before it talks
    const std::string* answer;  // its identification, or none (it falls quiet again)
    bool cleared;               // the previous pilot left the screen at the first sentence
    const char* serialAfter;
  };
  const Case cases[] = {
      {"another logger", 2, &other, true, "SN4712"},
      {"the same logger plugged in again", 2, &kId, true, "SN4711"},
      {"a blip on a quiet line", 2, nullptr, true, "SN4711"},
      {"the logger on the desk, heard within a second", 1, &kId, false, "SN4711"},
  };
  const std::vector<std::string> frames = Frames();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    SetUp();
    UpToTheTrack();
    for (const std::string& frame : frames) port->Receive(frame);
    ASSERT_EQ(Banner().Look(), blCOMPLETE);
    window->PilotNames->setText("Typed by the official");
    const QString status = window->InfoPanel->text();
    const bool saveBefore = window->TimeSave->isEnabled();
    // The first tick closes the second in which the last bytes came; then the quiet ones.
    for (int tick = 0; tick <= c.quietTicks; ++tick) Logic().TimeoutTimerTimer();
    port->Receive(kZda);
    if (c.cleared) {
      EXPECT_EQ(Banner().Headline(), "Identifying\u2026");
      EXPECT_EQ(window->InfoPanel->text(), " Identifying the logger...");
      EXPECT_FALSE(HasHue(StatusColourShown(*window), kGreen));
      for (QLineEdit* box :
           {window->CompetNo, window->PilotNames, window->LoggerSN, window->LoggerType})
        EXPECT_EQ(box->text(), "") << box->objectName().toStdString();
      EXPECT_FALSE(window->TimeSave->isEnabled());
      EXPECT_FALSE(window->ManSave->isEnabled());
    } else {
      EXPECT_EQ(Banner().Look(), blCOMPLETE);
      EXPECT_EQ(window->LoggerSN->text(), "SN4711");
    }
    if (c.answer) {
      port->Receive(*c.answer);
    } else {
      for (int tick = 0; tick <= TMainForm::kArrivalQuietTicks; ++tick) Logic().TimeoutTimerTimer();
    }
    EXPECT_EQ(window->LoggerSN->text().toStdString(), c.serialAfter);
    if (std::string(c.serialAfter) == "SN4712") {
      EXPECT_EQ(Logic().State(), stIDENT);  // its own download begins
      EXPECT_EQ(window->PilotNames->text(), "????????????");
    } else {
      EXPECT_EQ(Banner().Look(), blCOMPLETE);
      EXPECT_EQ(window->InfoPanel->Look(), blCOMPLETE);
      EXPECT_EQ(window->PilotNames->text(), "Typed by the official");
      EXPECT_EQ(window->InfoPanel->text(), status);
      EXPECT_EQ(window->TimeSave->isEnabled(), saveBefore);
    }
  }
}

// A save that fails turns both red; once the official saves again, the download's own verdict
// is back.
TEST_F(BannerDownload, AFailedSaveIsNeverShownInTheColourOfSuccess) {
  const std::vector<std::string> frames = Frames();
  UpToTheTrack();
  for (const std::string& frame : frames) port->Receive(frame);
  ASSERT_EQ(Banner().Look(), blCOMPLETE);

  TPortState state = Logic().PortState();
  TPortSave save;
  save.task = "01";
  save.kind = TPortSaveKind::psFAILED;
  save.file = "042T01V1.igc";
  save.reason = "No space left on device";
  state.saves.push_back(save);
  window->SetText(TControl::InfoPanel, " 042T01V1.igc couldn't be saved");
  window->ShowState(state);
  EXPECT_EQ(Banner().Look(), blFAILED);
  EXPECT_EQ(Banner().Detail(), "042T01V1.igc couldn't be saved: No space left on device");
  EXPECT_TRUE(HasHue(StatusColourShown(*window), kRed));

  save.kind = TPortSaveKind::psSAVED;
  state.saves.push_back(save);
  window->SetText(TControl::InfoPanel, " 042T01V1.igc saved");
  window->ShowState(state);
  EXPECT_EQ(Banner().Look(), blCOMPLETE);
  EXPECT_EQ(Banner().Detail(), "Saved as 042T01V1.igc");
  EXPECT_TRUE(HasHue(StatusColourShown(*window), kGreen));
}

// The logic tells the window of a failed save itself (not through the status text).
TEST_F(BannerDownload, TheLogicReportsASaveThatFails) {
  const std::vector<std::string> frames = Frames();
  UpToTheTrack();
  for (const std::string& frame : frames) port->Receive(frame);
  window->SetText(TControl::CompetNo, "042");
  window->SetText(TControl::PilotNames, "Anna");
  // A working folder that is gone: not even root can create a file in it.
  const std::filesystem::path gone = dir / "gone";
  std::filesystem::create_directory(gone);
  ScopedCurrentDir inGone(gone);
  std::filesystem::remove(gone);
  window->SegmentsGrid->selectRow(0);
  Logic().SegmentsGridMouseUp(1, 1);
  window->ManSave->click();
  EXPECT_TRUE(window->InfoPanel->text().endsWith("couldn't be saved"))
      << window->InfoPanel->text().toStdString();
  EXPECT_EQ(Banner().Look(), blFAILED);
  EXPECT_TRUE(HasHue(StatusColourShown(*window), kRed));
}

// A port that cannot be opened: the status line keeps its words, the reason and what to do
// come below it, and the banner agrees; all of it goes once the port opens.
TEST(StatusLine, APortThatCannotBeOpenedSaysWhyAndWhatToDo) {
  QApplication::setApplicationName("Tarvelo");
  auto owned = std::make_unique<FakePort>();
  FakePort& port = *owned;
  port.openFails = true;
  port.error =
      "Permission denied (the user must belong to the group that owns the device, usually "
      "\"dialout\")";
  QtMainWindow window(QStringLiteral("/dev/ttyUSB7"), std::move(owned));
  window.Create(true);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  EXPECT_EQ(window.InfoPanel->text(), " Can't open selected port");
  ASSERT_TRUE(window.StatusReason->isVisible());
  const QString reason = window.StatusReason->text();
  EXPECT_TRUE(reason.startsWith("/dev/ttyUSB7: Permission denied")) << reason.toStdString();
  EXPECT_TRUE(reason.contains("\"dialout\"")) << reason.toStdString();
  EXPECT_TRUE(reason.contains("tarvelo-cli ports")) << reason.toStdString();
  EXPECT_GE(window.StatusReason->height(),
            window.StatusReason->fontMetrics()
                .boundingRect(QRect(0, 0, window.StatusReason->contentsRect().width(), 10000),
                              Qt::TextWordWrap, reason)
                .height());
  EXPECT_EQ(window.TransferBanner->Look(), blNOPORT);
  EXPECT_TRUE(HasHue(Background(*window.TransferBanner), kRed));
  EXPECT_TRUE(HasHue(StatusColourShown(window), kRed));

  port.openFails = false;
  window.Logic().PortNameChange();
  EXPECT_EQ(window.InfoPanel->text(), " Serial port open");
  EXPECT_FALSE(window.StatusReason->isVisible());
  EXPECT_EQ(window.TransferBanner->Look(), blWAITING);
  EXPECT_FALSE(HasHue(StatusColourShown(window), kRed));
}

// However long the text and narrow the window, the status line shows all of it: smaller
// letters first, then a second line, and a taller panel only when even that is not enough.
TEST(StatusLine, LongTextsShrinkThenWrapAndAreNeverCut) {
  const QString shortText = QStringLiteral(" Serial port open");
  const QString stall = QStringLiteral(
      " Download stopped: no data from the logger for 5 seconds; press Force download to try "
      "again");
  const QString medium =
      QStringLiteral(" Download incomplete: 256 track points missing; it is downloaded again");
  const QString longest = stall + stall + stall;
  struct Case {
    const char* legend;
    QString text;
    int width;
    bool fullSize;  // the design's letters on one line
    bool oneLine;
    bool designHeight;
  };
  const Case cases[] = {
      {"a short text", shortText, 716, true, true, true},
      {"a longer text at the design width", medium, 716, false, true, true},
      {"a long text at the design width", stall, 716, false, false, true},
      {"three times as long, narrower still", longest, 300, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legend);
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    column->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QtStatusPanel(QStringLiteral(" Logger not connected"));
    column->addWidget(panel);
    column->addStretch(1);
    holder.resize(c.width, 300);
    holder.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
    panel->SetStatus(c.text);
    QApplication::processEvents();
    EXPECT_EQ(panel->text(), c.text);  // the logic's words, whole
    EXPECT_TRUE(panel->ShowsWholeText());
    EXPECT_EQ(panel->TextPixelSize() == QtStatusPanel::kTextPx, c.fullSize);
    EXPECT_EQ(!panel->wordWrap(), c.oneLine);
    EXPECT_EQ(panel->height() == QtStatusPanel::kHeightPx, c.designHeight) << panel->height();
    EXPECT_GE(panel->TextPixelSize(), QtStatusPanel::kSmallestPx);
    // Back to a short text: the design's letters and height again.
    panel->SetStatus(shortText);
    QApplication::processEvents();
    EXPECT_EQ(panel->TextPixelSize(), QtStatusPanel::kTextPx);
    EXPECT_EQ(panel->height(), QtStatusPanel::kHeightPx);
  }
}

}  // namespace
