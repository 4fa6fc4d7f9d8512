// The transfer banner: each verdict in words and colours that cannot be taken for another
// (never a failure in the colour of success), the progress in words, drawn at most every
// 100 ms however often it comes, and its place in the main window beside the status line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QSplitter>
#include <QTest>
#include <QVBoxLayout>
#include <cmath>
#include <string>

#include "tests/support/Fakes.h"
#include "window/QtMainWindow.h"
#include "window/QtTransferBanner.h"

namespace {

QColor Background(const QtTransferBanner& banner) {
  return banner.palette().color(QPalette::Window);
}
QColor Foreground(const QtTransferBanner& banner) {
  return banner.palette().color(QPalette::WindowText);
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
       "\u26A0  Incomplete \u2013 the flight is not whole", kAmber},
      {"stalled transfer", TVerdict::vdFAILED,
       " Download stopped: no data from the logger for 5 seconds", "failed", "\u2716  Failed",
       kRed},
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
    if (c.verdict != TVerdict::vdCOMPLETE) EXPECT_FALSE(HasHue(Background(banner), kGreen));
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
       "Reading track again (pass 2 of 3): 1 point",
       "0:01 elapsed \u00B7 1,920 bytes \u00B7 1,920 bytes/s, 50% of the line rate \u00B7 1 "
       "damaged "
       "frame"},
      {"over an hour, the last pass",
       {P::tpTRACK, 3, 0, 1234567, 13875000, 1234, 3725.4},
       "Reading track again (pass 3 of 3): 1,234,567 points",
       "1:02:05 elapsed \u00B7 13,875,000 bytes \u00B7 3,724 bytes/s, 97% of the line rate \u00B7 "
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
  EXPECT_EQ(banner.Look(), blCOMPLETE);
  EXPECT_EQ(window.InfoPanel->text(), " Download complete. You may save track...");
  window.ShowProgress(Track(5));
  window.TransferBanner->FlushProgress();
  EXPECT_EQ(banner.Headline(), "Reading track: 5 points");
}

}  // namespace
