// The main window's widgets. They hold no logic: they carry out what TMainForm asks through
// IMainView and forward the operator's actions to its handlers.
#pragma once

#include <QComboBox>
#include <QMainWindow>
#include <QStringList>
#include <QTableWidget>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/QtSerialPort.h"
#include "adapters/QtTimer.h"
#include "desk/PlotData.h"
#include "dialogs/QtPortsDialog.h"
#include "mainform/Interfaces.h"
#include "mainform/MainForm.h"
#include "mainform/PortDesk.h"
#include "window/QtComLed.h"
#include "window/QtLogPane.h"
#include "window/QtPortCombo.h"
#include "window/QtSegmentsGrid.h"
#include "window/QtStatusPanel.h"
#include "window/QtTransferBanner.h"

class QDockWidget;
class QGroupBox;
class QLabel;
class QAction;
class QMenu;
class QSettings;
class QtFlightView;
class QLineEdit;
class QPushButton;
class QSplitter;
class QTabWidget;
class QtRegisterPane;
class QtPortTiles;

class QtMainWindow : public QMainWindow, public IMainView {
  Q_OBJECT
 public:
  using FolderChooser =
      std::function<std::optional<std::string>(const std::string& title, const std::string&)>;

  // Builds the controls in their initial state with `portName` selected in PortName; nothing
  // is opened yet. `port`: the serial port to use (null: a QtSerialPort). The desk watches this
  // port; AddPort adds others beside it.
  explicit QtMainWindow(const QString& portName = DefaultPortName(),
                        std::unique_ptr<ISerialPort> port = nullptr, QWidget* parent = nullptr);
  ~QtMainWindow() override;

  // Opens the port and, unless the program was started with arguments, settles the working
  // directory.
  void Create(bool hasArguments);

  // The logic, port and timers of the port shown.
  TMainForm& Logic() { return desk_->ShownLogic(); }
  ISerialPort& Port() { return desk_->Port(desk_->Shown()); }
  ITimer& ModeTimer() { return *desk_->Parts(desk_->Shown()).modeTimer; }
  ITimer& TimeoutTimer() { return *desk_->Parts(desk_->Shown()).timeoutTimer; }
  ITimer& ReconnectTimer() { return *desk_->Parts(desk_->Shown()).reconnectTimer; }

  // A saved or automatic IGC file in the flight view (the register's, or one given at start),
  // judged against `window`, with the cylinders, route and tags of the task chosen when it has
  // a route and the flight is on its date.
  void ShowFlightFile(const QString& path, std::optional<TTimeRange> window);

  // ---- Several ports ----------------------------------------------------------------------
  // Every port watched, each with its own logic; one is shown in the controls.
  TPortDesk& Desk() { return *desk_; }
  // Watches `name` too (a QtSerialPort; `port` when given), opened at once once the window is
  // created. With more than one port, the strip of port tiles shows above the segments table.
  void AddPort(const QString& name, std::unique_ptr<ISerialPort> port = nullptr);
  // Stops watching `name`: empty when done, else why not (a download runs on it, or it is the
  // last port).
  std::string RemovePort(const QString& name);
  // The ports watched, in the order of their tiles.
  QStringList WatchedPorts() const;
  // Shows the port of the tile at `index` in the controls.
  void ShowPort(int index);
  // What the "Ports…" dialog chose: the ports ticked are watched and the others no more
  // (those with a download under way stay, and the official is told why); with every USB
  // serial port, each USB adapter is taken as it appears, and the other ports are let go.
  void ApplyPorts(const TPortsChoice& choice);
  TPortsChoice PortsChoice() const;
  // Every USB serial port: the ports found are looked at every kUsbPollMs, and new adapters
  // are watched at once.
  static constexpr int kUsbPollMs = 1000;
  void TakeNewUsbPorts();
  // Where the ports found come from (the Ports dialog and the USB watch); null: the system's.
  QtPortsDialog::FindPortsFn findPorts;
  // The official's answers to what the window tells (null: message boxes).
  IDialogMessages* messages = nullptr;
  // View menu: "Ports…".
  QAction* PortsAction;

  // Set by the start-up once the dialogs exist.
  std::function<void()> showTaskWindows;
  std::function<void()> showSerialNumbers;
  // The competitor of an unknown logger before a save, and its addition to the logger list.
  std::function<std::optional<TCompetitorEntry>(const TCompetitorEntry&)> askCompetitor;
  std::function<bool(const TCompetitorEntry&)> addLogger;
  // True when the logger list is in UTF-8: CompetNo and PilotNames then show and give back its
  // bytes as UTF-8 (otherwise Latin-1, as every other text).
  std::function<bool()> namesInUtf8;
  // Answers whether a save that raises warnings goes ahead (set by the start-up; null: it does).
  std::function<bool(const std::vector<std::string>&)> confirmWarnings;
  // The question before a save of an incomplete flight; unset: nothing incomplete is saved.
  std::function<bool(const std::string&, const std::vector<std::string>&)> confirmIncomplete;
  // Replaces Qt's directory dialog (tests, a text prompt).
  FolderChooser chooseFolder;

  // The log lines queued for LogMemo are appended at the next turn of the event loop; this
  // appends them now.
  void FlushLog();
  // Every line of LogMemo, the queued ones included.
  QStringList LogLines();
  // The newest lines LogMemo keeps.
  static constexpr size_t kLogLinesKept = 200000;

  // The docks' places and visibility as the official left them: restored once the register
  // pane is added, saved when the window closes (the program's settings; tests hand theirs).
  void RestoreLayout(QSettings& settings);
  void SaveLayout(QSettings& settings) const;

  // ---- IMainView --------------------------------------------------------------------------
  void SetText(TControl control, const std::string& text) override;
  std::string Text(TControl control) const override;
  void AppendLog(const std::string& line) override;
  void SetGridRowCount(int rows) override;
  void SetGridCell(int column, int row, const std::string& text) override;
  void ClearGridRow(int row) override;
  void SetReadOnly(TControl control, bool readOnly) override;
  void SetEnabled(TControl control, bool enabled) override;
  void SetLamp(bool lit) override;
  void SetItems(TControl control, const std::vector<std::string>& items) override;
  void ShowProgress(const TTransferProgress& progress) override;
  void ShowVerdict(TVerdict verdict, const std::string& text) override;
  void ShowRoute(const std::optional<TRouteCheck>& check) override;
  std::optional<TCompetitorEntry> AskCompetitor(const TCompetitorEntry& proposal) override;
  bool AddLogger(const TCompetitorEntry& entry) override;
  bool ConfirmWarnings(const std::vector<std::string>& warnings) override;
  bool ConfirmIncomplete(const std::string& missing,
                         const std::vector<std::string>& warnings) override;
  void ShowAutoSave(const std::string& serial, const std::string& task, bool saved,
                    const std::string& text) override;
  void ShowJournalProblem(const std::string& text) override;
  void ShowPortProblem(const std::string& port, const std::string& reason) override;
  void ShowSaveResult(bool saved, const std::string& fileName) override;
  void ShowIdentifying(bool identifying) override;
  void ShowState(const TPortState& state) override;
  // Whose flight a question is about: "042 Ann Pilot (logger 4711) on /dev/ttyUSB0" (the
  // logger and the port shown; the questions are asked of the flight shown).
  std::string FlightAskedAbout() const;
  void ShowTaskWindowsDialog() override;
  void ShowSerialNumbersDialog() override;
  std::string ApplicationTitle() const override;
  std::optional<std::string> ChooseFolder(const std::string& title,
                                          const std::string& initial) override;

  // ---- The controls, by their names ---------------------------------------------------------
  QtStatusPanel* InfoPanel;
  // Beside InfoPanel, below it: why the port cannot be opened and what to do (hidden while
  // the port is open).
  QtStatusReason* StatusReason;
  QWidget* LeftPanel;
  QGroupBox* CommGroup;
  QLabel* Label1;
  QtPortCombo* PortName;
  QtComLed* ComLed1;
  QPushButton* DownloadButton;
  QGroupBox* CompetGroup;
  QLineEdit* CompetNo;
  QPushButton* ButtonSN;
  QLineEdit* PilotNames;
  QLineEdit* LoggerSN;
  QLineEdit* LoggerType;
  QTabWidget* SelectionControl;
  QWidget* TabMan;
  QWidget* TabTask;
  QComboBox* ManTask;
  QLineEdit* ManFrom;
  QLineEdit* ManTo;
  QLineEdit* ManPoints;
  QLineEdit* ManEvents;
  QPushButton* ManSave;
  QComboBox* WindowTask;
  QLabel* TaskRoute;  // the route of the task chosen (window/QtRoute.h)
  QPushButton* EditTasksButton;
  QLineEdit* Date;
  QLineEdit* TimeFrom;
  QLineEdit* TimeTo;
  QLineEdit* TimePoints;
  QLineEdit* TimeEvents;
  QPushButton* TimeSave;
  QWidget* RightPanel;
  QtSegmentsGrid* SegmentsGrid;
  QSplitter* Splitter1;
  QtLogPane* LogMemo;
  // Beside the controls above: the transfer's progress and verdict, above the segments table.
  QtTransferBanner* TransferBanner;
  // Above the banner, while the desk watches more than one port: a tile a port; a click shows
  // its logger in the controls.
  QtPortTiles* PortTiles;

  // ---- Beside the controls: the docks, and the View menu that shows or hides them ----------
  QMenu* ViewMenu;
  // The File menu, before View: made the first time it is asked for (by the ways in of other
  // instruments' files and of routes).
  QMenu* FileMenu();
  // Opens the log pane (LogMemo) to a third of the right area, or collapses it again.
  QAction* LogPaneAction;
  QDockWidget* FlightDock;
  QtFlightView* FlightView;

  // The register of the task chosen in WindowTask, in a dock beside the controls (View menu);
  // added once the working folder is settled. Its place and visibility are remembered.
  void AddRegisterPane(const QString& folder);
  QDockWidget* RegisterDock = nullptr;
  // The register shown at the right of a window of `windowSize` (as far as the screen allows),
  // taking all the width the controls do not need (pictures of an evening).
  void ShowRegisterBeside(QSize windowSize);
  QtRegisterPane* RegisterPane = nullptr;

 signals:
  // The window has been closed (after FormCloseQuery): the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // One builder per region, group and page, each setting the members of its controls.
  void BuildControls(const QString& portName);
  QtStatusPanel* BuildInfoPanel(QWidget* parent);
  QtStatusReason* BuildStatusReason(QWidget* parent);
  // Scrolls the register to the row of the logger on the desk (LoggerSN), when it has one.
  void ScrollRegisterToLogger();
  void ShowLogPane(bool shown);
  QWidget* BuildLeftPanel(const QString& portName, QWidget* parent);
  QGroupBox* BuildCommGroup(const QString& portName);
  QGroupBox* BuildCompetGroup();
  QTabWidget* BuildSelectionControl();
  QWidget* BuildManPage();
  QWidget* BuildTaskPage();
  QWidget* BuildRightPanel(QWidget* parent);
  QtSegmentsGrid* BuildSegmentsGrid(QWidget* parent);
  QtLogPane* BuildLogMemo(QWidget* parent);
  void BuildDocks();
  void FitControlsBesideDocks();
  QSize ControlsLack();  // what the central widget lacks of the design size, laid out now
  // The window manager's frame (title bar and border) around the window, or what it will be.
  QSize FrameSize() const;
  void KeepOnScreen();
  void WireControls();
  QWidget* Widget(TControl control) const;
  // CompetNo and PilotNames while the logger list is in UTF-8.
  bool Utf8Text(TControl control) const;
  QTableWidgetItem* GridItem(int column, int row);

  // Every port with its logic, its timers and the view that keeps what it shows.
  std::unique_ptr<TPortDesk> desk_;
  // The port the window was made with, until the desk takes it (and one given to AddPort).
  std::unique_ptr<ISerialPort> givenPort_;
  void WireDesk();
  // The tiles are drawn again at the next turn of the event loop, once for many changes.
  void QueueTiles();
  bool tilesQueued_ = false;
  // The Ports dialog, modal; applies the choice on OK.
  void AskPorts();
  bool everyUsb_ = false;
  std::vector<std::string> tickedBeforeEveryUsb_;  // kept for when every USB port is turned off
  QTimer* usbPoll_ = nullptr;

  // The caption the logic set, and the working folder shown after it in the title.
  QString caption_;
  QString folder_;
  // The verdict of the last download, drawn again once a failed save has been made good.
  // The words given with the download's end, and the port's problem: the banner's details.
  std::string verdictText_;
  QString portProblem_;
  TPortLogger shownLogger_;  // the shown port's logger, as its state last said

  bool updatingGrid_ = false;      // the logic, not the operator, is changing the grid
  bool grownForDocks_ = false;     // the first show made room for the controls beside the docks
  bool layoutRemembered_ = false;  // RestoreLayout found the docks' places of an earlier run
};
