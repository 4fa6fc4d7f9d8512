// The transfer banner: what the official reads across the desk. While a transfer runs it
// shows how far it has come; at the end, the verdict in a colour and a sign of its own, so
// that a flight that is not whole can never pass for one that is. It stands beside the status
// line, which keeps its own texts.
#pragma once

#include <QElapsedTimer>
#include <QFrame>
#include <QString>
#include <QTimer>
#include <string>

#include "mainform/Interfaces.h"
#include "mainform/PortState.h"

class QLabel;

// What the banner shows, and in which colours (kBannerLooks).
// blNOPORT: the serial port cannot be opened (or was lost), so nothing can be downloaded.
// blUNPLUGGED: the logger of a whole download was unplugged, the normal end of its turn.
// blSAVEDINCOMPLETE: a flight that is not whole, saved as the official confirmed.
enum TBannerLook {
  blWAITING,
  blPROGRESS,
  blCOMPLETE,
  blINCOMPLETE,
  blFAILED,
  blCANCELLED,
  blNOTSAVED,
  blNOPORT,
  blUNPLUGGED,
  blSAVEDINCOMPLETE,
};

struct TBannerLookInfo {
  const char* name;
  const char* headline;  // UTF-8; null: built from the progress
  unsigned background;   // 0xRRGGBB
  unsigned text;
};
extern const TBannerLookInfo kBannerLooks[];

// The look of each verdict.
TBannerLook LookOfVerdict(TVerdict verdict);

// "Reading track: 12,345 points" and "Round 2 of 3 · Read again, pass 2 of 3 · 0:32 elapsed ·
// 118,464 bytes · 3,702 bytes/s, 96% of the line rate · 1 damaged frame" (the round from the
// second on, the pass from the second on).
QString ProgressHeadline(const TTransferProgress& progress);
QString ProgressDetail(const TTransferProgress& progress, int round = 1);

class QtTransferBanner : public QFrame {
  Q_OBJECT
 public:
  // Progress is drawn at most this often, however often it comes.
  static constexpr int kDrawIntervalMs = 100;
  // The headline's letters: this size when it fits, down to the smallest in a narrow window.
  static constexpr int kHeadlinePx = 22;
  static constexpr int kSmallestHeadlinePx = 12;

  explicit QtTransferBanner(QWidget* parent = nullptr);

  // Keeps the newest progress and draws it when its turn comes (now, or once kDrawIntervalMs
  // have passed since the last drawing).
  void ShowProgress(const TTransferProgress& progress);
  // Draws the verdict at once; progress held back is dropped. The text (a status text, its
  // leading blank trimmed) says why.
  void ShowVerdict(TVerdict verdict, const std::string& text);
  // The port cannot be opened: `detail` says which and why. Progress held back is dropped.
  void ShowPortProblem(const QString& detail);
  // A logger talks and is being identified; the previous verdict is off the banner.
  void ShowIdentifying();
  // Where the port stands: the look and headline follow the state's phase and its last save;
  // `verdict` (the words given with the download's end, or with the automatic round's
  // decision) and `portProblem` (which port and why) are the details the state leaves to the
  // window; the official's saves are told in the state's own words.
  void ShowState(const TPortState& state, const QString& verdict, const QString& portProblem);
  // Draws the progress held back now.
  void FlushProgress();
  // The flight against the task's route under the verdict ("Goal 06:01:42 – 135.04 km"), in
  // bold when it made goal; empty: none.
  void ShowRoute(const QString& words, bool goal);
  QString Route() const;

  TBannerLook Look() const { return look_; }
  // The headline in full, and as shown (elided only when even the smallest letters are too
  // wide), with the size of its letters.
  QString Headline() const;
  QString ShownHeadline() const;
  int HeadlinePixelSize() const;
  QString Detail() const;
  // Times the progress was drawn (not merely handed over).
  int ProgressDrawings() const { return drawings_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitHeadline();
  void Draw(TBannerLook look, const QString& headline, const QString& detail);
  void DrawProgress();

  QLabel* headline_;
  QString headlineText_;
  QLabel* detail_;
  QLabel* route_;
  TBannerLook look_ = blWAITING;
  bool coloured_ = false;
  TTransferProgress progress_;
  int round_ = 1;
  bool progressHeld_ = false;
  QTimer drawTimer_;
  QElapsedTimer sinceDrawing_;
  int drawings_ = 0;
};
