// The strip of port tiles above the segments table when the desk watches several ports: one
// tile a port, with its name, its competitor (or the words while none is known), how far the
// transfer has come, a colour by where its download stands, and the words. The logic of each
// port fills the tiles; the strip only lays them out and colours them, and repaints a tile only
// when what it shows has changed. The tile whose logger is in the controls is marked; a click
// (or Enter or space on a tile that has the keyboard focus) asks to show that port.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "mainform/PortTile.h"

class QHBoxLayout;
class QScrollArea;

// How a tile of each state looks: its background, its border (colour and width in pixels) and
// whether its words are bold. Indexed by TTileState.
struct TTileLook {
  QRgb background;
  QRgb border;
  int borderPx;
  bool bold;
};
extern const TTileLook kTileLooks[8];
const TTileLook& TileLook(TTileState state);

// One tile: a button that draws itself, so that it takes the keyboard focus and screen readers
// announce it (its accessible name says port, competitor, state and words). It is checked while
// it is the one shown; a click does not change that, the strip's next tiles do.
class QtPortTileButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit QtPortTileButton(QWidget* parent = nullptr);

  // What the tile shows, in the texts the widget draws. False (and no repaint) when the tile
  // already showed exactly this.
  struct TShown {
    QString port, competitor, progress, words;
    QStringList shorter;  // the words made shorter, for a tile too narrow to hold them whole
    QString route;        // the flight against the task's route, after a whole download
    TTileState state = TTileState::tsWAITING;
    bool shown = false;
    bool operator==(const TShown&) const = default;
  };
  bool Show(const TShown& shown);
  const TShown& Shown() const { return shown_; }

  // The tiles share the strip's width between these two; below the least the strip scrolls.
  static constexpr int kMinWidthPx = 170;
  static constexpr int kMaxWidthPx = 420;
  // Where the texts begin inside the tile's edge: past the broadest border and the mark.
  static constexpr int kTextInsetPx = 9;
  // The height for four lines of the widget's font.
  int TileHeight() const;
  static int TileHeightFor(const QFont& font);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

  // A line of the tile as it is drawn, top to bottom: its text, in bold or not, and whether it
  // had to be cut short with "…" (only when not even the shortest words fit).
  struct TLine {
    QString text;
    bool bold = false;
    bool elided = false;
    bool operator==(const TLine&) const = default;
  };
  // The lines of `shown` in `font` for texts `width` pixels wide. The words take every line
  // the others leave free, wrapped at blanks; when they cannot be held whole, the first of
  // their shorter forms that can be.
  static std::vector<TLine> LinesFor(const TShown& shown, const QFont& font, int width);
  std::vector<TLine> Lines() const;  // at the tile's own width and font
  int TextWidth() const { return width() - 2 * kTextInsetPx; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void nextCheckState() override {}  // the data says which tile is shown, not the click
  void changeEvent(QEvent* event) override;

 private:
  TShown shown_;
};

class QtPortTiles : public QWidget {
  Q_OBJECT
 public:
  explicit QtPortTiles(QWidget* parent = nullptr);

  // The tiles to show, in the order of the ports. Tiles that show what they showed are not
  // repainted; when the count changes, tiles are added or taken away at the end.
  void SetTiles(const std::vector<TPortTile>& tiles);
  int Count() const { return static_cast<int>(buttons_.size()); }
  QtPortTileButton* Tile(int index) const { return buttons_.at(static_cast<size_t>(index)); }

  // Whether the names of the logger list (the tile's competitor) are UTF-8, as the list says;
  // null or false: Latin-1 like every other text of the core.
  std::function<bool()> namesInUtf8;

  QScrollArea* Scroll;

 signals:
  // The official asks to see the tile's port in the controls.
  void TileClicked(int index);

 private:
  QtPortTileButton::TShown Texts(const TPortTile& tile) const;
  void FitHeight();
  void changeEvent(QEvent* event) override;
  void BringIntoView();
  bool eventFilter(QObject* watched, QEvent* event) override;

  QWidget* row_;
  QHBoxLayout* rowLayout_;
  std::vector<QtPortTileButton*> buttons_;
  int shownIndex_ = -1;
  QPointer<QtPortTileButton> toBringIntoView_;  // the tile newly shown, until it is in view
};
