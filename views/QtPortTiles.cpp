#include "views/QtPortTiles.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <optional>

#include "adapters/QtText.h"
#include "views/PortStateWords.h"

// Grey while a port waits, blue while a logger talks, green when its flight is whole, and the
// two that need the official: orange with a broad red border, and red. A port whose whole
// flight was unplugged is calm (pale green on grey: nothing to do); a flight that is not whole
// but was saved as the official confirmed stays amber, without the alarm's red border.
const TTileLook kTileLooks[8] = {
    /* tsWAITING      */ {qRgb(0xe6, 0xe6, 0xe6), qRgb(0xa0, 0xa0, 0xa0), 1, false},
    /* tsIDENTIFYING  */ {qRgb(0xcf, 0xe2, 0xfa), qRgb(0x3f, 0x74, 0xb8), 1, false},
    /* tsTRANSFERRING */ {qRgb(0xa8, 0xcb, 0xf5), qRgb(0x2a, 0x62, 0xa8), 1, false},
    /* tsCOMPLETE     */ {qRgb(0xbf, 0xec, 0xbf), qRgb(0x2e, 0x8b, 0x3e), 1, false},
    /* tsATTENTION    */ {qRgb(0xff, 0xb3, 0x4d), qRgb(0xc6, 0x28, 0x28), 4, true},
    /* tsFAILED       */ {qRgb(0xf4, 0x8a, 0x82), qRgb(0x9c, 0x12, 0x12), 2, true},
    /* tsREADY        */ {qRgb(0xe3, 0xf1, 0xe3), qRgb(0x8f, 0xb8, 0x8f), 1, false},
    /* tsSAVED_INCOMPLETE */ {qRgb(0xfb, 0xd7, 0x8c), qRgb(0xc8, 0x8a, 0x10), 1, false},
};
static_assert(std::size(kTileLooks) == std::size(kTileStateNames));

const TTileLook& TileLook(TTileState state) {
  const auto i = static_cast<size_t>(state);
  return i < std::size(kTileLooks) ? kTileLooks[i] : kTileLooks[0];
}

namespace {

const char* StateName(TTileState state) {
  const auto i = static_cast<size_t>(state);
  return i < std::size(kTileStateNames) ? kTileStateNames[i] : "unknown";
}

// The mark of the tile shown: a dark frame inside the border, so that it is seen on every
// colour. The text starts inside it whether the tile is marked or not, so that nothing moves.
constexpr int kFrameInsetPx = 4;
constexpr int kFramePx = 3;
constexpr int kTextInsetPx = QtPortTileButton::kTextInsetPx;
static_assert(kTextInsetPx >= kFrameInsetPx + kFramePx + 1);
constexpr QRgb kShownFrame = qRgb(0x1a, 0x1a, 0x2e);
// Port, competitor, progress and the words, which take two lines or more.
constexpr int kLines = 5;

}  // namespace

QtPortTileButton::QtPortTileButton(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setMinimumWidth(kMinWidthPx);
  setMaximumWidth(kMaxWidthPx);
  setFixedHeight(TileHeight());
}

int QtPortTileButton::TileHeight() const {
  return TileHeightFor(font());
}

int QtPortTileButton::TileHeightFor(const QFont& font) {
  QFont bold = font;
  bold.setBold(true);
  const int line = std::max(QFontMetrics(font).lineSpacing(), QFontMetrics(bold).lineSpacing());
  return kLines * line + 2 * kTextInsetPx;
}

QSize QtPortTileButton::sizeHint() const {
  return {(kMinWidthPx + kMaxWidthPx) / 2, TileHeight()};
}
QSize QtPortTileButton::minimumSizeHint() const {
  return {kMinWidthPx, TileHeight()};
}

namespace {

// `text` broken at its blanks into at most `lines` lines, none wider than `width`; nothing
// when it cannot be (a word wider than a line, or more lines needed).
std::optional<QStringList> Wrapped(const QString& text, const QFontMetrics& metrics, int width,
                                   int lines) {
  QStringList wrapped;
  QString line;
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
    const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
    if (metrics.horizontalAdvance(longer) <= width) {
      line = longer;
      continue;
    }
    if (line.isEmpty() || metrics.horizontalAdvance(word) > width) return std::nullopt;
    wrapped << line;
    line = word;
  }
  if (!line.isEmpty()) wrapped << line;
  if (wrapped.size() > lines) return std::nullopt;
  return wrapped;
}

}  // namespace

std::vector<QtPortTileButton::TLine> QtPortTileButton::LinesFor(const TShown& shown,
                                                                const QFont& font, int width) {
  QFont bold = font;
  bold.setBold(true);
  const bool wordsBold = TileLook(shown.state).bold;
  std::vector<TLine> lines;
  const auto one = [&](const QString& s, bool isBold) {
    if (s.isEmpty()) return;
    const QString elided =
        QFontMetrics(isBold ? bold : font).elidedText(s, Qt::ElideRight, std::max(width, 0));
    lines.push_back({elided, isBold, elided != s});
  };
  // Port, competitor (or the words while none is known), progress, words, and after the
  // download the route in the line the progress had. The words have the lines the others
  // leave free.
  const bool named = !shown.competitor.isEmpty();
  const bool route = named && shown.progress.isEmpty() && !shown.route.isEmpty();
  const int others = 1 + int(named) + int(!shown.progress.isEmpty()) + int(route);
  const int free = std::max(1, kLines - others);
  const auto words = [&] {
    if (shown.words.isEmpty()) return;
    const QFontMetrics metrics(wordsBold ? bold : font);
    const QStringList forms = QStringList{shown.words} + shown.shorter;
    for (const QString& form : forms) {
      if (const std::optional<QStringList> wrapped = Wrapped(form, metrics, width, free)) {
        for (const QString& text : *wrapped) lines.push_back({text, wordsBold, false});
        return;
      }
    }
    one(forms.back(), wordsBold);  // not even the shortest fits: a tiny tile or a huge font
  };
  one(shown.port, true);
  if (!named) {
    words();
    one(shown.progress, false);
    return lines;
  }
  one(shown.competitor, false);
  one(shown.progress, false);
  words();
  if (route) one(shown.route, false);
  return lines;
}

std::vector<QtPortTileButton::TLine> QtPortTileButton::Lines() const {
  return LinesFor(shown_, font(), TextWidth());
}

bool QtPortTileButton::Show(const TShown& shown) {
  if (shown == shown_) return false;
  shown_ = shown;
  setText(shown.port);
  setChecked(shown.shown);
  const QString who = shown.competitor.isEmpty() ? shown.words : shown.competitor;
  setAccessibleName(shown.port + QStringLiteral(": ") + who);
  QStringList about{QString::fromLatin1(StateName(shown.state))};
  if (!shown.progress.isEmpty()) about << shown.progress;
  if (!shown.competitor.isEmpty() && !shown.words.isEmpty()) about << shown.words;
  if (!shown.route.isEmpty()) about << shown.route;
  if (shown.shown) about << QStringLiteral("shown");
  setAccessibleDescription(about.join(QStringLiteral(", ")));
  QStringList lines{shown.port, who};
  if (!shown.progress.isEmpty()) lines << shown.progress;
  if (!shown.competitor.isEmpty() && !shown.words.isEmpty()) lines << shown.words;
  if (!shown.route.isEmpty()) lines << shown.route;
  setToolTip(lines.join(QLatin1Char('\n')));
  update();
  return true;
}

void QtPortTileButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const TTileLook& look = TileLook(shown_.state);
  const QRect all = rect();
  p.fillRect(all, QColor(look.border));
  p.fillRect(all.adjusted(look.borderPx, look.borderPx, -look.borderPx, -look.borderPx),
             QColor(look.background));
  if (shown_.shown) {
    p.fillRect(all.adjusted(kFrameInsetPx, kFrameInsetPx, -kFrameInsetPx, -kFrameInsetPx),
               QColor(kShownFrame));
    const int in = kFrameInsetPx + kFramePx;
    p.fillRect(all.adjusted(in, in, -in, -in), QColor(look.background));
  }

  const QRect text = all.adjusted(kTextInsetPx, kTextInsetPx, -kTextInsetPx, -kTextInsetPx);
  QFont bold = font();
  bold.setBold(true);
  const int line = std::max(QFontMetrics(font()).lineSpacing(), QFontMetrics(bold).lineSpacing());
  p.setPen(Qt::black);
  int y = text.top();
  for (const TLine& drawn : Lines()) {
    p.setFont(drawn.bold ? bold : font());
    p.drawText(QRect(text.left(), y, text.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
               drawn.text);
    y += line;
  }

  // The keyboard's tile: a dotted line around the texts, drawn here so that every style shows it.
  if (hasFocus()) {
    QPen dots(Qt::black, 1, Qt::DotLine);
    p.setPen(dots);
    p.setBrush(Qt::NoBrush);
    p.drawRect(
        all.adjusted(kTextInsetPx - 2, kTextInsetPx - 2, -(kTextInsetPx - 1), -(kTextInsetPx - 1)));
  }
}

void QtPortTileButton::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) setFixedHeight(TileHeight());
  QAbstractButton::changeEvent(event);
}

void QtPortTileButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);  // space presses it, as on every button
}

QtPortTiles::QtPortTiles(QWidget* parent) : QWidget(parent) {
  setObjectName("PortTiles");
  setAccessibleName("Ports");
  row_ = new QWidget;
  row_->setObjectName("PortTilesRow");
  rowLayout_ = new QHBoxLayout(row_);
  rowLayout_->setContentsMargins(0, 0, 0, 0);
  rowLayout_->setSpacing(6);
  // The tiles share the row's width; what they leave at their broadest stays empty at its end.
  rowLayout_->addStretch(0);
  Scroll = new QScrollArea(this);
  Scroll->setObjectName("PortTilesScroll");
  Scroll->setFrameShape(QFrame::NoFrame);
  Scroll->setWidgetResizable(true);
  Scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Scroll->setWidget(row_);
  Scroll->setFocusPolicy(Qt::NoFocus);  // Tab goes from tile to tile
  row_->installEventFilter(this);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Scroll);
  FitHeight();
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void QtPortTiles::FitHeight() {
  // Room for a tile and the scroll bar whether the bar is there or not: the table below never
  // moves when a port is added or the window narrows.
  const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, Scroll);
  setFixedHeight(QtPortTileButton::TileHeightFor(font()) + bar + 2);
}

void QtPortTiles::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) FitHeight();
  QWidget::changeEvent(event);
}

QtPortTileButton::TShown QtPortTiles::Texts(const TPortTile& tile) const {
  QtPortTileButton::TShown shown;
  shown.port = QtText(tile.port);
  const TPortStateLines lines = PortStateLines(tile.state, namesInUtf8 && namesInUtf8());
  shown.competitor = lines.competitor;
  shown.progress = lines.progress;
  shown.words = lines.words;
  shown.shorter = lines.shorter;
  if (tile.state.route) {
    // The route's words are UTF-8 (their dash).
    const std::string route = RouteVerdictText(*tile.state.route);
    shown.route = QString::fromUtf8(route.data(), static_cast<qsizetype>(route.size()));
  }
  shown.state = tile.look;
  shown.shown = tile.shown;
  return shown;
}

void QtPortTiles::SetTiles(const std::vector<TPortTile>& tiles) {
  while (buttons_.size() > tiles.size()) {
    QtPortTileButton* gone = buttons_.back();
    buttons_.pop_back();
    rowLayout_->removeWidget(gone);
    gone->hide();
    gone->deleteLater();  // it may be the one whose click brought these tiles
  }
  while (buttons_.size() < tiles.size()) {
    auto* button = new QtPortTileButton(row_);
    const int index = static_cast<int>(buttons_.size());
    button->setObjectName(QStringLiteral("PortTile%1").arg(index));
    connect(button, &QAbstractButton::clicked, this, [this, index] { emit TileClicked(index); });
    rowLayout_->insertWidget(index, button, 1);
    buttons_.push_back(button);
  }
  int shownIndex = -1;
  for (size_t i = 0; i < tiles.size(); ++i) {
    buttons_[i]->Show(Texts(tiles[i]));
    if (tiles[i].shown && shownIndex < 0) shownIndex = static_cast<int>(i);
  }
  // The tile shown is brought into view when another becomes the one shown, never otherwise:
  // the official's own scrolling stays as it is.
  if (shownIndex != shownIndex_ && shownIndex >= 0) {
    toBringIntoView_ = buttons_[static_cast<size_t>(shownIndex)];
    BringIntoView();
  }
  shownIndex_ = shownIndex;
}

void QtPortTiles::BringIntoView() {
  // New tiles are shown, and the row laid out, by events already in the queue: this comes
  // after them, and again whenever the row changes size until the tile has its place.
  QMetaObject::invokeMethod(
      this,
      [this] {
        QtPortTileButton* tile = toBringIntoView_;
        if (!tile || !tile->isVisible() || !row_->rect().contains(tile->geometry())) return;
        Scroll->ensureWidgetVisible(tile, 0, 0);
        toBringIntoView_ = nullptr;
      },
      Qt::QueuedConnection);
}

bool QtPortTiles::eventFilter(QObject* watched, QEvent* event) {
  if (watched == row_ && toBringIntoView_ &&
      (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
    BringIntoView();
  return QWidget::eventFilter(watched, event);
}
