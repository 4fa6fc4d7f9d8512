/*
 * Turns the state of a port into a coloured banner with a headline and a detail, plus a route line
 * that is set separately. ShowState picks the look from the phase and the last save; the other
 * Show methods reach the same Draw, which changes only what differs from the picture on screen.
 * Progress is thinned out: the newest figures are held and drawn at most once per interval, by a
 * single-shot timer when they come too soon. Showing a verdict, a port problem or another settled
 * state stops that timer and drops the held figures, so late progress cannot paint over it.
 */
#include "window/QtTransferBanner.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>
#include <cmath>

#include "adapters/QtText.h"
#include "proto/LineTiming.h"
#include "session/TransferFrames.h"
#include "views/PortStateWords.h"

// Green only for a whole flight that needs nothing more; amber for a flight that is not whole
// and for a whole one that Save automatically left for the official; red for a failure; grey
// for the official's own cancel. Each headline starts with a sign of its own for those who do not
// tell the colours apart.
const TBannerLookInfo kBannerLooks[] = {
    {"waiting", "Waiting for a logger", 0xE4E4E4, 0x505050},
    {"progress", nullptr, 0x1F4E8C, 0xFFFFFF},
    {"complete", "\u2714  Complete \u2013 safe to unplug", 0x1B7D3A, 0xFFFFFF},
    {"incomplete", "\u26A0  Incomplete \u2013 not whole", 0xF0A30A, 0x1A1A1A},
    {"failed", "\u2716  Failed", 0xC62828, 0xFFFFFF},
    {"cancelled", "Cancelled \u2013 not downloaded", 0x6E6E6E, 0xFFFFFF},
    {"not-saved", "\u26A0  Complete \u2013 not saved", 0xF0A30A, 0x1A1A1A},
    {"noport", "\u2716  Port not open", 0xC62828, 0xFFFFFF},
    {"unplugged", "\u2714  Unplugged \u2013 ready for the next pilot", 0xDCEBDC, 0x1A3A1A},
    {"saved-incomplete", "\u26A0  Incomplete \u2013 saved all the same", 0xF0A30A, 0x1A1A1A},
};

namespace {

constexpr const char kWaitingDetail[] = "The download starts by itself when a logger answers.";

// Fractions are cut off and negative times count as zero: 65.9 gives 1:05, and 3725 gives 1:02:05.
// Hours appear only when there are some.
QString Clock(double seconds) {
  const long long whole = static_cast<long long>(std::max(0.0, seconds));
  const long long h = whole / 3600, m = whole / 60 % 60, s = whole % 60;
  return h > 0 ? QString::asprintf("%lld:%02lld:%02lld", h, m, s)
               : QString::asprintf("%lld:%02lld", m, s);
}

}  // namespace

// Covers only what a verdict can tell. The looks for progress, a port problem, an unplugged logger
// and an incomplete flight that was saved are chosen elsewhere in this class.
TBannerLook LookOfVerdict(TVerdict verdict) {
  switch (verdict) {
    case TVerdict::vdNONE:
      return blWAITING;
    case TVerdict::vdCOMPLETE:
      return blCOMPLETE;
    case TVerdict::vdINCOMPLETE:
      return blINCOMPLETE;
    case TVerdict::vdFAILED:
      return blFAILED;
    case TVerdict::vdCANCELLED:
      return blCANCELLED;
    case TVerdict::vdNOTSAVED:
      return blNOTSAVED;
  }
  return blFAILED;  // never the colour of success for a verdict not known here
}

// Any phase other than the track is worded as pilot events. Only the track count gets a noun after
// it, as the events are already named before the number.
QString ProgressHeadline(const TTransferProgress& progress) {
  const bool track = progress.phase == TTransferProgress::tpTRACK;
  QString text = track ? QStringLiteral("Reading track") : QStringLiteral("Reading pilot events");
  const int count = track ? progress.points : progress.events;
  text += QStringLiteral(": ") + Grouped(count);
  if (track) text += count == 1 ? QStringLiteral(" point") : QStringLiteral(" points");
  return text;
}

QString ProgressDetail(const TTransferProgress& progress, int round) {
  QString text;
  if (round > 1)
    text = QStringLiteral("Round %1 of %2 \u00B7 ").arg(round).arg(TPortState::kRounds);
  // This assigns rather than appends, so from the second pass on the pass takes the place of the
  // round in front of the figures.
  if (progress.pass > 1)
    text = QStringLiteral("Read again, pass %1 of %2 \u00B7 ")
               .arg(progress.pass)
               .arg(TTransferFrames::kMaxPasses);
  text += Clock(progress.elapsedSeconds) + QStringLiteral(" elapsed");
  text += QStringLiteral(" \u00B7 ") + Grouped(progress.bytes) + QStringLiteral(" bytes");
  // The first fraction of a second says nothing of the rate.
  if (progress.elapsedSeconds >= 0.5) {
    // The half-second limit above also keeps this division away from zero. 4800 bytes in 10
    // seconds give 480 bytes/s; a rate of half kBinaryBytesPerSecond reads as 50%.
    const double rate = static_cast<double>(progress.bytes) / progress.elapsedSeconds;
    text += QStringLiteral(" \u00B7 ") + Grouped(std::llround(rate)) +
            QStringLiteral(" bytes/s, %1% of the line rate")
                .arg(std::llround(100.0 * rate / kBinaryBytesPerSecond));
  }
  if (progress.damagedFrames > 0) {
    text += QStringLiteral(" \u00B7 ") + Grouped(progress.damagedFrames) +
            (progress.damagedFrames == 1 ? QStringLiteral(" damaged frame")
                                         : QStringLiteral(" damaged frames"));
  }
  return text;
}

QtTransferBanner::QtTransferBanner(QWidget* parent) : QFrame(parent) {
  setObjectName("TransferBanner");
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setAutoFillBackground(true);
  // At least a headline and two lines of words; more when the words need them.
  setMinimumHeight(64);
  // The height follows from the width, because the detail wraps: a narrower banner needs more
  // lines and so becomes taller.
  QSizePolicy grows(QSizePolicy::Preferred, QSizePolicy::Fixed);
  grows.setHeightForWidth(true);
  setSizePolicy(grows);
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(10, 4, 10, 4);
  rows->setSpacing(1);
  headline_ = new QLabel(this);
  headline_->setObjectName("BannerHeadline");
  headline_->setTextFormat(Qt::PlainText);
  // Ignoring the width hint lets the banner become narrower than its headline; FitHeadline then
  // adapts the letters to the room left.
  headline_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  QFont big(QStringLiteral("Arial"));
  big.setStyleHint(QFont::SansSerif);
  big.setPixelSize(kHeadlinePx);
  big.setBold(true);
  headline_->setFont(big);
  detail_ = new QLabel(this);
  detail_->setObjectName("BannerDetail");
  detail_->setTextFormat(Qt::PlainText);
  detail_->setWordWrap(true);
  detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QSizePolicy wraps(QSizePolicy::Ignored, QSizePolicy::Preferred);
  wraps.setHeightForWidth(true);
  detail_->setSizePolicy(wraps);
  QFont small = big;
  small.setPixelSize(12);
  small.setBold(false);
  detail_->setFont(small);
  route_ = new QLabel(this);
  route_->setObjectName("BannerRoute");
  route_->setTextFormat(Qt::PlainText);
  QFont routeFont = small;
  routeFont.setPixelSize(14);
  route_->setFont(routeFont);
  route_->hide();
  rows->addWidget(headline_);
  // The stretch gives spare height to the detail, so the headline and the route keep to their own
  // heights.
  rows->addWidget(detail_, 1);
  rows->addWidget(route_);

  drawTimer_.setSingleShot(true);
  connect(&drawTimer_, &QTimer::timeout, this, [this] { FlushProgress(); });
  // Comes last because drawing needs the labels made above; it puts the banner in its waiting
  // state.
  ShowVerdict(TVerdict::vdNONE, std::string());
}

// Keeps only the newest figures. If the interval were 100 ms, figures arriving 30 ms after a
// drawing would wait 70 ms, and others arriving meanwhile would replace them without restarting
// the timer.
void QtTransferBanner::ShowProgress(const TTransferProgress& progress) {
  progress_ = progress;
  progressHeld_ = true;
  if (drawTimer_.isActive()) return;
  // Before the first drawing the clock is not valid; counting the interval as already over draws
  // the first figures at once.
  const qint64 since = sinceDrawing_.isValid() ? sinceDrawing_.elapsed() : kDrawIntervalMs;
  if (since >= kDrawIntervalMs) {
    DrawProgress();
  } else {
    drawTimer_.start(static_cast<int>(kDrawIntervalMs - since));
  }
}

// Draws held figures without waiting for the interval; with none held it changes nothing. The
// timer ends here too.
void QtTransferBanner::FlushProgress() {
  drawTimer_.stop();
  if (progressHeld_) DrawProgress();
}

void QtTransferBanner::ShowVerdict(TVerdict verdict, const std::string& text) {
  drawTimer_.stop();
  progressHeld_ = false;
  const TBannerLook look = LookOfVerdict(verdict);
  QString detail = QtText(text).trimmed();
  if (look == blWAITING && detail.isEmpty()) detail = QString::fromLatin1(kWaitingDetail);
  // The look is the index into kBannerLooks, so the rows must stay in the order of the enum's
  // values. The progress row has no headline, as DrawProgress passes its own.
  Draw(look, QString::fromUtf8(kBannerLooks[look].headline), detail);
}

void QtTransferBanner::ShowPortProblem(const QString& detail) {
  drawTimer_.stop();
  progressHeld_ = false;
  Draw(blNOPORT, QString::fromUtf8(kBannerLooks[blNOPORT].headline), detail);
}

// Shares the look of waiting but not its words, so the headline cannot come from the table.
void QtTransferBanner::ShowIdentifying() {
  drawTimer_.stop();
  progressHeld_ = false;
  Draw(blWAITING, QStringLiteral("Identifying\u2026"),
       QStringLiteral("A logger is talking: Tarvelo asks for its serial number."));
}

// The route does not go through Draw, so it stays as it is across changes of state until it is set
// again. Empty words hide the line, and a goal makes it bold.
void QtTransferBanner::ShowRoute(const QString& words, bool goal) {
  route_->setText(words);
  QFont font = route_->font();
  font.setBold(goal);
  route_->setFont(font);
  route_->setVisible(!words.isEmpty());
}

QString QtTransferBanner::Route() const {
  return route_->text();
}

void QtTransferBanner::DrawProgress() {
  // Cleared before drawing, so that a later flush does not draw the same figures twice. Restarting
  // the clock makes the next interval count from this drawing.
  progressHeld_ = false;
  sinceDrawing_.start();
  ++drawings_;
  Draw(blPROGRESS, ProgressHeadline(progress_), ProgressDetail(progress_, round_));
}

// The phase decides first; for a flight that has ended, whole or not, the last save can then
// change the look and the words. The verdict and the port problem come in as ready text and are
// used only in the phases they belong to.
void QtTransferBanner::ShowState(const TPortState& state, const QString& verdict,
                                 const QString& portProblem) {
  // Every settled state drawn through this ends a pending progress drawing first.
  const auto draw = [this](TBannerLook look, const QString& detail) {
    drawTimer_.stop();
    progressHeld_ = false;
    Draw(look, QString::fromUtf8(kBannerLooks[look].headline), detail);
  };
  // Null when nothing has been saved yet, which is why each use below tests it.
  const TPortSave* save = state.LastSave();
  // The automatic round gives its own words with its end; the official's saves are told here.
  const QString saved = save && save->automatic ? verdict : SaveWords(state);
  switch (state.phase) {
    case TPortPhase::ppWAITING:
      return draw(blWAITING, QString::fromLatin1(kWaitingDetail));
    case TPortPhase::ppIDENTIFYING:
      return ShowIdentifying();
    case TPortPhase::ppDOWNLOADING:
      // Remembered because the timer may draw the progress later, when this state is no longer at
      // hand.
      round_ = state.round;
      if (state.progress.bytes == 0 && state.progress.events == 0 && state.progress.points == 0) {
        // Identified, the first request on its way: the round is news already.
        drawTimer_.stop();
        progressHeld_ = false;
        return Draw(blPROGRESS, QStringLiteral("Downloading"),
                    state.round > 1 ? RoundWords(state) : QStringLiteral("Logger identified"));
      }
      return ShowProgress(state.progress);
    case TPortPhase::ppWHOLE:
      // A whole flight turns amber if it was not saved and red if saving failed. Without a save
      // the verdict's own words are shown.
      if (!save) return draw(blCOMPLETE, verdict);
      switch (save->kind) {
        case TPortSaveKind::psSAVED:
        case TPortSaveKind::psSAVED_INCOMPLETE:
          return draw(blCOMPLETE, saved);
        case TPortSaveKind::psNOT_SAVED:
          return draw(blNOTSAVED, saved);
        case TPortSaveKind::psFAILED:
          return draw(blFAILED, saved);
      }
      return draw(blCOMPLETE, verdict);
    case TPortPhase::ppINCOMPLETE:
      if (save && save->kind == TPortSaveKind::psSAVED_INCOMPLETE)
        return draw(blSAVEDINCOMPLETE, saved);
      // Saving comes before completeness here: a failed save turns the banner red even though the
      // flight was only incomplete. What remains is no save at all or one not made, and both stay
      // at the incomplete look.
      if (save && save->kind == TPortSaveKind::psFAILED) return draw(blFAILED, saved);
      // A save not made by the automatic round brings its own words; otherwise the verdict is
      // shown.
      return draw(blINCOMPLETE, !save || save->automatic ? verdict : saved);
    case TPortPhase::ppFAILED:
      return draw(blFAILED, verdict);
    case TPortPhase::ppCANCELLED:
      return draw(blCANCELLED, verdict);
    case TPortPhase::ppUNPLUGGED:
      return draw(blUNPLUGGED, saved.isEmpty() ? QStringLiteral("The flight is whole.")
                                               : saved + QStringLiteral("."));
    case TPortPhase::ppPORT_PROBLEM:
      return draw(blNOPORT, portProblem);
  }
}

void QtTransferBanner::Draw(TBannerLook look, const QString& headline, const QString& detail) {
  // The coloured_ flag makes the first call set the palette even when the look equals the initial
  // one.
  if (look != look_ || !coloured_) {
    QPalette colours = palette();
    const QColor background(kBannerLooks[look].background);
    const QColor text(kBannerLooks[look].text);
    colours.setColor(QPalette::Window, background);
    colours.setColor(QPalette::WindowText, text);
    setPalette(colours);
    look_ = look;
    coloured_ = true;
  }
  // Compared with the full headline, not the label's text, which may be shortened and would then
  // differ on every call.
  if (headline != headlineText_) {
    headlineText_ = headline;
    FitHeadline();
  }
  if (detail_->text() != detail) detail_->setText(detail);
  // Assistive tools get the full headline, even where the label shows it elided.
  setAccessibleName(headline);
  setAccessibleDescription(detail);
}

void QtTransferBanner::FitHeadline() {
  // Smaller letters rather than a headline cut short: a narrow window (docks beside the
  // controls) still reads "safe to unplug"; below the smallest size the end is elided.
  const int room = headline_->contentsRect().width();
  QFont font = headline_->font();
  int px = kHeadlinePx;
  // The smallest size is not tested here: the loop stops on reaching it, and the eliding below
  // deals with a headline that is still too wide. Without any room yet the loop is skipped and the
  // whole text is set at full size, until a resize fits it.
  for (; room > 0 && px > kSmallestHeadlinePx; --px) {
    font.setPixelSize(px);
    if (QFontMetrics(font).horizontalAdvance(headlineText_) <= room) break;
  }
  font.setPixelSize(px);
  // Setting a font or text makes the label lay itself out again, so both are set only when they
  // differ.
  if (font != headline_->font()) headline_->setFont(font);
  const QString shown =
      room > 0 ? QFontMetrics(font).elidedText(headlineText_, Qt::ElideRight, room) : headlineText_;
  if (headline_->text() != shown) headline_->setText(shown);
}

void QtTransferBanner::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Starts again from the largest size, so the letters grow back when the banner widens.
  FitHeadline();
}

// The headline in full, whatever the width; ShownHeadline gives what is left of it after eliding.
QString QtTransferBanner::Headline() const {
  return headlineText_;
}

QString QtTransferBanner::ShownHeadline() const {
  return headline_->text();
}

int QtTransferBanner::HeadlinePixelSize() const {
  return headline_->font().pixelSize();
}

QString QtTransferBanner::Detail() const {
  return detail_->text();
}
