/*
 * Keeps two labels readable at whatever width the layout gives them, changing letters and height
 * but asking for no width. A new text or a new width leads to a fresh measurement: the status line
 * shrinks its letters, then wraps, then grows, while the reason line keeps its letters and only
 * changes height. Colour is handled apart from fitting and comes from StatusColour, which also
 * supplies the reason line's red.
 */
#include "window/QtStatusPanel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QResizeEvent>

unsigned StatusColour(TBannerLook look) {
  switch (look) {
    case blWAITING:
    case blPROGRESS:
    case blUNPLUGGED:  // calm: the status line keeps its own colour
      return 0;
    case blCOMPLETE:
      return 0x1B7D3A;
    case blINCOMPLETE:
    case blNOTSAVED:
    case blSAVEDINCOMPLETE:
      return 0xA85A00;  // the banner's amber, dark enough to read on the window's grey
    case blFAILED:
    case blNOPORT:
      return 0xC62828;
    case blCANCELLED:
      return 0x5A5A5A;
  }
  return 0xC62828;  // never the colour of success for a look not known here
}

QtStatusPanel::QtStatusPanel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setTextFormat(Qt::PlainText);
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // However long the text, the panel asks for no width: the window and its docks keep theirs.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setMinimumWidth(0);
  setFixedHeight(kHeightPx);
  QFont big(QStringLiteral("Arial"));
  big.setStyleHint(QFont::SansSerif);
  big.setPixelSize(kTextPx);
  big.setBold(true);
  setFont(big);
  SetLook(blWAITING);
}

// The text given to the constructor does not pass through here, so its first fit comes with the
// first resize.
void QtStatusPanel::SetStatus(const QString& value) {
  if (value == text()) return;
  setText(value);
  Fit();
}

// A colour of 0 stands for the application's highlight colour, looked up at each call, so it is
// not drawn as black.
void QtStatusPanel::SetLook(TBannerLook look) {
  look_ = look;
  const unsigned rgb = StatusColour(look);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText,
                   rgb ? QColor(QRgb(rgb)) : QApplication::palette().color(QPalette::Highlight));
  setPalette(colours);
}

int QtStatusPanel::Room() const {
  return contentsRect().width() - 2 * margin();
}

void QtStatusPanel::Fit() {
  const int room = Room();
  // Before the layout has given a width there is nothing to measure against; the resize that
  // brings one fits the text then.
  if (room <= 0) return;
  const QString value = text();
  QFont letters = font();
  const int innerHeight = kHeightPx - 2 * frameWidth();
  // One line, the letters as large as fit.
  for (int px = kTextPx; px >= kSmallestLinePx; --px) {
    letters.setPixelSize(px);
    if (QFontMetrics(letters).horizontalAdvance(value) <= room) {
      setWordWrap(false);
      setFont(letters);
      setFixedHeight(kHeightPx);
      return;
    }
  }
  // Two lines (or more) within the panel's height; at the smallest letters, as high as needed.
  int px = kSmallestLinePx;
  int height = 0;
  // The tall rectangle leaves the height unbounded, so only the width decides where lines break.
  // If even 10 px letters are too high, the loop ends with px at 9, which is why it is raised to
  // 10 again below.
  for (; px >= kSmallestPx; --px) {
    letters.setPixelSize(px);
    height = QFontMetrics(letters)
                 .boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, value)
                 .height();
    if (height <= innerHeight) break;
  }
  px = std::max(px, kSmallestPx);
  letters.setPixelSize(px);
  height = QFontMetrics(letters)
               .boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, value)
               .height();
  setWordWrap(true);
  setFont(letters);
  // With a frame of 1 px, wrapped text 40 px high gives 40 + 2 + 2 = 44 px, while short text keeps
  // the usual 33.
  setFixedHeight(std::max(kHeightPx, height + 2 * frameWidth() + 2));
}

// Measures with the font now set, by width for a single line and by height once Fit has turned on
// wrapping.
bool QtStatusPanel::ShowsWholeText() const {
  const int room = Room();
  const QFontMetrics metrics(font());
  if (!wordWrap()) return metrics.horizontalAdvance(text()) <= room;
  const int needed =
      metrics.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text()).height();
  return needed <= contentsRect().height();
}

void QtStatusPanel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  // Fit changes the height itself, which brings another resize; reacting to width alone keeps that
  // from fitting again.
  if (event->size().width() != event->oldSize().width()) Fit();
}

QtStatusReason::QtStatusReason(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setContentsMargins(6, 2, 6, 3);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  QFont small = font();
  small.setPixelSize(12);
  setFont(small);
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, QColor(QRgb(StatusColour(blFAILED))));
  setPalette(colours);
}

// An empty reason hides the label, so it takes no room in the layout.
void QtStatusReason::SetReason(const QString& value) {
  setText(value);
  setVisible(!value.isEmpty());
  FitHeight();
}

void QtStatusReason::FitHeight() {
  const QMargins margins = contentsMargins();
  // At a width of 200 the side margins of 6 leave 188 for the words; 28 px of wrapped text then
  // makes the label 28 + 2 + 3 = 33 px high.
  const int room = width() - margins.left() - margins.right();
  if (room <= 0) return;
  const int lines =
      fontMetrics().boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text()).height();
  setFixedHeight(lines + margins.top() + margins.bottom());
}

void QtStatusReason::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (event->size().width() != event->oldSize().width()) FitHeight();
}
