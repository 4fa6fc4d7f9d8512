/*
 * Picks one font size at which a set of texts fits their pixel widths, and works out from the
 * view's own style how much width a cell or header section leaves for text.
 */
#include "dialogs/GridFont.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QStyle>
#include <QTableView>

// At size 8 the font is returned even if a text is still too wide; a `pixelSize` already below 8
// is returned as given.
QFont FittingFont(int pixelSize, const std::vector<TFitText>& texts) {
  QFont font(QStringLiteral("DejaVu Sans Condensed"));
  font.setStyleHint(QFont::SansSerif);
  font.setStretch(QFont::Condensed);
  for (int size = pixelSize;; --size) {
    font.setPixelSize(size);
    const QFontMetrics metrics(font);
    bool fits = true;
    for (const TFitText& t : texts) fits = fits && metrics.horizontalAdvance(t.text) <= t.room;
    if (fits || size <= 8) return font;
  }
}

int CellTextRoom(const QTableView& view, int columnWidth) {
  // The item's text keeps this margin from both edges of its cell.
  const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
  const int gridLine = view.showGrid() ? 1 : 0;
  // With a style margin of 2 and the grid shown, a 100 pixel column leaves 100 - 1 - 2 * 3 = 93.
  return columnWidth - gridLine - 2 * margin;
}

int HeaderTextRoom(const QHeaderView& header, int sectionWidth) {
  const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  // Not clamped: a section narrower than both margins gives a negative room.
  return sectionWidth - 2 * margin;
}
