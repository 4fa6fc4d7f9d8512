// Fonts for grids whose columns have fixed widths and whose texts must show whole in them.
#pragma once

#include <QFont>
#include <QString>
#include <vector>

class QHeaderView;
class QTableView;

struct TFitText {
  QString text;
  int room;  // pixels the text may take
};

// A narrow sans-serif face at `pixelSize`, made a pixel smaller at a time (not below 8) until
// every text fits its room. Where no narrow face is installed the usual sans-serif face is
// shrunk the same way, so the texts fit on every system.
QFont FittingFont(int pixelSize, const std::vector<TFitText>& texts);

// Pixels a cell of `columnWidth` leaves for its text: the grid line and the style's text
// margins on both sides taken off.
int CellTextRoom(const QTableView& view, int columnWidth);
// Pixels a header section of `sectionWidth` leaves for its title.
int HeaderTextRoom(const QHeaderView& header, int sectionWidth);
