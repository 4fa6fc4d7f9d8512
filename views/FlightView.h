// The flight view: the barogram and the track map of the flight held in memory, growing while
// it downloads, or of a flight read from a file. The widgets only draw what desk/PlotData
// worked out and tell where the mouse is; they decide nothing about the flight.
#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "desk/PlotData.h"
#include "logdata/Logdata.h"
#include "mainform/MainForm.h"

class QLabel;
class QPushButton;
class QSplitter;
class QtFlightView;

// What both pictures share: the plot of the flight shown, rebuilt when the flight changes.
struct TFlightModel {
  TFlightPlot plot;
  // The task's route drawn over the flight, and the flight's check against it (the flight
  // downloaded last; a file shown is drawn with the route alone).
  std::shared_ptr<const TRouteGeometry> route;
  std::optional<TRouteCheck> routeCheck;
  uint64_t generation = 0;       // grows with every new plot
  std::optional<size_t> marked;  // the fix under the mouse
};

// The altitude against time.
class QtBarogram : public QWidget {
  Q_OBJECT
 public:
  QtBarogram(QtFlightView& view, QWidget* parent);
  QSize sizeHint() const override { return {420, 200}; }
  QSize minimumSizeHint() const override { return {160, 90}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QtFlightView& view_;
  TBarogramData data_;
  uint64_t dataGeneration_ = UINT64_MAX;
  int dataColumns_ = -1;
};

// The positions on a plain projection, with a distance scale.
class QtTrackMap : public QWidget {
  Q_OBJECT
 public:
  QtTrackMap(QtFlightView& view, QWidget* parent);
  QSize sizeHint() const override { return {260, 200}; }
  QSize minimumSizeHint() const override { return {100, 90}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  const TTrackMapData& Data();

  QtFlightView& view_;
  TTrackMapData data_;
  TRouteMapData routeData_;
  uint64_t dataGeneration_ = UINT64_MAX;
  QSize dataSize_;
};

class QtFlightView : public QWidget {
  Q_OBJECT
 public:
  explicit QtFlightView(QWidget* parent = nullptr);
  ~QtFlightView() override;

  // What the official chose on the flight held in memory: the task window (nothing when no
  // task is chosen or its window cannot be read) and the SegmentsGrid rows (1 for the first
  // segment; 0 for none).
  struct TChoice {
    std::optional<TTimeRange> window;
    int topRow = 0;
    int bottomRow = 0;
    bool operator==(const TChoice&) const = default;
  };
  using ChoiceSource = std::function<TChoice()>;
  // The flight held in memory and the choice on it, looked at again every `kLookMs` and
  // before each picture.
  void FollowLog(const TMlrLogData& log, ChoiceSource choice);
  // The main window's flight log and choices.
  void FollowForm(const TMainForm& form);

  // A flight given as fixes (a saved file read by the register), with the task window it is
  // judged against; the view stays on it until ShowLive or a new download.
  void ShowFlight(std::vector<MlrPoint> fixes, const QString& title,
                  std::optional<TTimeRange> window);
  // A saved or automatic IGC file, any logger's; false (and the reason in the title) when it
  // cannot be read, the view then showing nothing of it.
  bool ShowFile(const QString& path, std::optional<TTimeRange> window);
  // Back to the flight held in memory.
  void ShowLive();
  // The route of the task and the check of the flight downloaded last against it (nothing:
  // no route).
  void SetRoute(std::shared_ptr<const TRouteGeometry> route, std::optional<TRouteCheck> check);
  // The route files shown from now on are checked against and drawn with (nothing: none). A
  // file none of whose fixes lies on the route's date is drawn without it.
  void SetFileRoute(std::shared_ptr<const TRouteGeometry> route);
  bool ShowingLive() const { return live_; }

  // Looks at the flight now; true when the plot was rebuilt.
  bool Sync();
  // The plot reads the flight log's arrays in place: valid until the flight log next changes,
  // so look (Sync) first.
  const TFlightModel& Model() const { return model_; }
  // The fix under the mouse, from either picture.
  void Mark(std::optional<size_t> fix);
  QString PositionText() const;

  QtBarogram* Barogram;
  QtTrackMap* TrackMap;
  QLabel* Title;
  QLabel* Position;
  QPushButton* LiveButton;
  QSplitter* Pictures;

  static constexpr int kLookMs = 100;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  // What the plot was built from; a difference means build it again.
  struct TSource {
    const void* data = nullptr;
    size_t fixes = 0;
    size_t segments = 0;
    int32_t firstTime = 0;
    int32_t lastTime = 0;
    TChoice choice;
    bool operator==(const TSource&) const = default;
  };
  TSource LiveSource() const;
  void Rebuild();
  void ShowTitle();

  const TMlrLogData* log_ = nullptr;
  ChoiceSource choice_;
  bool live_ = true;
  TSource built_;
  bool builtOnce_ = false;
  size_t liveFixesSeen_ = 0;  // while a file is shown: to notice a new download
  bool newDownload_ = false;

  std::vector<MlrPoint> fileFixes_;
  QString fileTitle_;
  std::optional<TTimeRange> fileWindow_;
  std::shared_ptr<const TRouteGeometry> liveRoute_, fileRoute_;
  std::shared_ptr<const TRouteGeometry> fileRouteGiven_;  // SetFileRoute's
  std::optional<TRouteCheck> liveCheck_, fileCheck_;

  TFlightModel model_;
  QTimer look_;
};
