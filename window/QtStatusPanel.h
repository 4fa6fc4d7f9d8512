// InfoPanel: the big status line across the window. Its text is the logic's, shown whole: a
// text too long for the width takes smaller letters and then a second line, never an end cut
// off; the width it asks for is none, so that a long text never pushes the docks aside. Its
// colour is the verdict's on the banner below it (kStatusColours), so that the two tell one
// story: green only for a whole flight, red for every failure.
#pragma once

#include <QLabel>
#include <QString>

#include "window/QtTransferBanner.h"

class QtStatusPanel : public QLabel {
  Q_OBJECT
 public:
  static constexpr int kHeightPx = 33;
  static constexpr int kTextPx = 24;          // one line, when it fits
  static constexpr int kSmallestLinePx = 15;  // below this, two lines
  static constexpr int kSmallestPx = 10;      // below this, the panel grows

  explicit QtStatusPanel(const QString& text, QWidget* parent = nullptr);

  void SetStatus(const QString& text);
  // Drawn in the colour of this look.
  void SetLook(TBannerLook look);
  TBannerLook Look() const { return look_; }

  // Whether the whole text is in sight (nothing cut), and the size of its letters.
  bool ShowsWholeText() const;
  int TextPixelSize() const { return font().pixelSize(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Fit();
  int Room() const;

  TBannerLook look_ = blWAITING;
};

// Below InfoPanel: why the port cannot be opened, wrapped into as many lines as the width needs
// (as high as its lines, whatever the width; no width asked for).
class QtStatusReason : public QLabel {
  Q_OBJECT
 public:
  explicit QtStatusReason(QWidget* parent = nullptr);
  void SetReason(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FitHeight();
};

// The status line's text colour (0xRRGGBB) for each look of the banner; 0: the window's
// active-caption colour.
unsigned StatusColour(TBannerLook look);
