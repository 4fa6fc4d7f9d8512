#include "window/QtMainWindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "adapters/QtText.h"
#include "dialogs/DialogMessages.h"
#include "dialogs/GridFont.h"
#include "mainform/SegmentColumns.h"
#include "views/FlightView.h"
#include "views/QtPortTiles.h"
#include "views/RegisterModel.h"
#include "views/RegisterPane.h"

namespace {

constexpr int kRowHeight = 16;
constexpr const char kPointsHint[] = "Number of track points selected for download";
constexpr const char kEventsHint[] = "Number of pilot events selected for download";
constexpr int kFlightDockHeight = 250;  // the flight view's first height
// The register's first width: what the screen leaves beside the controls, within these.
constexpr int kRegisterDockLeast = 420;  // state, id, names and the start of the warnings
constexpr int kRegisterDockMost = 640;   // up to the saved file's name
constexpr int kDockSeparatorPx = 8;      // a separator and its margins, at most
constexpr char kWindowStateKey[] = "window/state";        // the docks' places, remembered
constexpr char kWindowGeometryKey[] = "window/geometry";  // and the window's size
// A window manager's title bar and border, reckoned before it has framed the window.
constexpr int kTitleBarPx = 30;
constexpr int kFramePx = 4;
constexpr int kFramedAfterMs = 300;  // by then the window manager has framed a new window

// Read-only edits wear the button face; editable ones the usual white of an entry field.
void PaintReadOnly(QLineEdit* edit, bool readOnly) {
  edit->setReadOnly(readOnly);
  QPalette palette = edit->palette();
  const QPalette& standard = QApplication::palette();
  palette.setColor(QPalette::Base,
                   readOnly ? standard.color(QPalette::Button) : standard.color(QPalette::Base));
  edit->setPalette(palette);
}

QLineEdit* NewEdit(const char* name, const char* hint, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setToolTip(hint);
  PaintReadOnly(edit, true);
  return edit;
}

QPushButton* NewButton(const char* name, const char* text, const char* hint, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setToolTip(hint);
  button->setAutoDefault(false);
  return button;
}

QLabel* NewLabel(const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

// An editable combo box whose text is the operator's as typed: no completion, no items added.
QComboBox* NewTaskCombo(const char* name, const char* hint, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setToolTip(hint);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  combo->setCompleter(nullptr);
  return combo;
}

// Two fields side by side in one row of a group.
QHBoxLayout* SideBySide(QWidget* first, QWidget* second) {
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(first);
  row->addWidget(second);
  return row;
}

// A narrow field on the left of its row, its button on the right.
QHBoxLayout* FieldAndButton(QWidget* field, QPushButton* button) {
  auto* row = new QHBoxLayout;
  row->setSpacing(4);
  row->addWidget(field);
  row->addStretch(1);
  row->addWidget(button);
  return row;
}

// The rows of a group or page: a label on the left, its field beside it, top to bottom.
class TLabelledRows {
 public:
  TLabelledRows(QWidget* owner, int topMargin) : owner_(owner), grid_(new QGridLayout(owner)) {
    grid_->setContentsMargins(6, topMargin, 6, 6);
    grid_->setHorizontalSpacing(4);
    grid_->setVerticalSpacing(3);
    grid_->setColumnStretch(1, 1);
  }
  void Add(const char* label, QWidget* field, Qt::Alignment alignment = {}) {
    grid_->addWidget(NewLabel(label, field, owner_), row_, 0);
    grid_->addWidget(field, row_++, 1, alignment);
  }
  // A row of several widgets; the label names `buddy`.
  void Add(const char* label, QWidget* buddy, QLayout* fields) {
    grid_->addWidget(NewLabel(label, buddy, owner_), row_, 0);
    grid_->addLayout(fields, row_++, 1);
  }
  // The foot of a selection page: the counts of what is selected, Save on the right below
  // them, and the rows kept to the top of the page.
  void AddCountsAndSave(QLineEdit* points, QLineEdit* events, QPushButton* save) {
    Add("Points", points);
    Add("Events", events);
    grid_->addWidget(save, row_++, 1, Qt::AlignRight);
    grid_->setRowStretch(row_, 1);
  }

 private:
  QWidget* owner_;
  QGridLayout* grid_;
  int row_ = 0;
};

}  // namespace

// ---- The window ---------------------------------------------------------------------------

QtMainWindow::QtMainWindow(const QString& portName, std::unique_ptr<ISerialPort> port,
                           QWidget* parent)
    : QMainWindow(parent), givenPort_(std::move(port)) {
  BuildControls(portName);
  // Each port its own serial port and timers; the desk keeps what each shows.
  desk_ = std::make_unique<TPortDesk>(*this, [this](const std::string&) {
    TPortParts parts;
    parts.port = givenPort_ ? std::move(givenPort_) : std::make_unique<QtSerialPort>();
    parts.modeTimer = std::make_unique<QtTimer>();
    parts.timeoutTimer = std::make_unique<QtTimer>();
    parts.reconnectTimer = std::make_unique<QtTimer>();
    return parts;
  });
  desk_->AddPort(TextBytes(portName));
  BuildDocks();
  WireControls();
  WireDesk();
}

QtMainWindow::~QtMainWindow() {
  // The flight view reads the logic's flight log: it goes first.
  delete FlightDock;
  desk_.reset();
  // The controls go while the members they report to are still here.
  delete takeCentralWidget();
}

void QtMainWindow::Create(bool hasArguments) {
  desk_->Create(hasArguments);
}

void QtMainWindow::AddPort(const QString& name, std::unique_ptr<ISerialPort> port) {
  if (name.isEmpty() || desk_->Find(TextBytes(name))) return;
  givenPort_ = std::move(port);
  PortName->AddExtraPort(name);
  desk_->AddPort(TextBytes(name));
  givenPort_.reset();
  QueueTiles();
}

std::string QtMainWindow::RemovePort(const QString& name) {
  const std::optional<size_t> index = desk_->Find(TextBytes(name));
  if (!index) return std::string();
  const std::string why = desk_->WhyNotRemove(*index);
  if (why.empty()) desk_->RemovePort(*index);
  QueueTiles();
  return why;
}

QStringList QtMainWindow::WatchedPorts() const {
  QStringList ports;
  for (size_t i = 0; i < desk_->Count(); ++i) ports << QtText(desk_->PortName(i));
  return ports;
}

void QtMainWindow::ShowPort(int index) {
  if (index >= 0) desk_->Show(static_cast<size_t>(index));
}

void QtMainWindow::QueueTiles() {
  if (tilesQueued_) return;
  tilesQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    tilesQueued_ = false;
    if (!desk_) return;
    // One port: the window as it always was, without a strip.
    const bool several = desk_->Count() > 1;
    if (several) PortTiles->SetTiles(desk_->Tiles());
    PortTiles->setVisible(several);
  });
}

void QtMainWindow::WireDesk() {
  desk_->onTilesChanged = [this] { QueueTiles(); };
  // Never from inside a port's logic: at the next turn, when the view is still free.
  desk_->onShowWanted = [this] {
    QTimer::singleShot(0, this, [this] {
      if (desk_) desk_->ShowWanted();
    });
  };
  desk_->windowBusy = [] {
    return QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr;
  };
  desk_->onBeforeShow = [this] {
    LogMemo->Clear();
    StatusReason->SetReason(QString());
    updatingGrid_ = true;
    SegmentsGrid->clearSelection();
    updatingGrid_ = false;
  };
  desk_->onShown = [this](size_t) {
    FlightView->FollowForm(Logic());
    // The rows the official had chosen on this port, chosen again.
    if (const int top = Logic().ManTop(); top > 0) {
      updatingGrid_ = true;
      SegmentsGrid->setRangeSelected(
          QTableWidgetSelectionRange(top - 1, 0, Logic().ManBottom() - 1, kSegmentColumnCount - 1),
          true);
      updatingGrid_ = false;
    }
    ScrollRegisterToLogger();
  };
  connect(PortTiles, &QtPortTiles::TileClicked, this, [this](int index) { ShowPort(index); });
  usbPoll_ = new QTimer(this);
  usbPoll_->setInterval(kUsbPollMs);
  connect(usbPoll_, &QTimer::timeout, this, [this] { TakeNewUsbPorts(); });
}

TPortsChoice QtMainWindow::PortsChoice() const {
  TPortsChoice choice;
  choice.everyUsb = everyUsb_;
  if (everyUsb_) {
    choice.ports = tickedBeforeEveryUsb_;
  } else {
    for (const QString& port : WatchedPorts()) choice.ports.push_back(TextBytes(port));
  }
  return choice;
}

void QtMainWindow::AskPorts() {
  QtPortsDialog dialog(this, PortsChoice(), findPorts, messages);
  if (const std::optional<TPortsChoice> choice = dialog.Ask()) ApplyPorts(*choice);
}

namespace {

std::vector<std::string> UsbPortsOf(const std::vector<TPortFound>& found) {
  std::vector<std::string> usb;
  for (const TPortFound& port : found)
    if (port.usbVendorId) usb.push_back(TextBytes(port.port));
  return usb;
}

}  // namespace

void QtMainWindow::ApplyPorts(const TPortsChoice& choice) {
  if (choice.everyUsb && !everyUsb_) {
    tickedBeforeEveryUsb_.clear();
    for (const QString& port : WatchedPorts()) tickedBeforeEveryUsb_.push_back(TextBytes(port));
  }
  everyUsb_ = choice.everyUsb;
  std::vector<std::string> wanted =
      everyUsb_ ? UsbPortsOf(findPorts ? findPorts() : SerialPortsFound()) : choice.ports;
  if (!everyUsb_) tickedBeforeEveryUsb_ = choice.ports;
  // Every USB port, and none plugged in yet: the port watched now stays until one comes.
  if (wanted.empty()) wanted.push_back(desk_->PortName(desk_->Shown()));
  for (const std::string& port : wanted) AddPort(QtText(port));
  std::string kept;
  for (const QString& port : WatchedPorts()) {
    if (std::find(wanted.begin(), wanted.end(), TextBytes(port)) != wanted.end()) continue;
    const std::string why = RemovePort(port);
    if (!why.empty()) kept += "\n" + TextBytes(port) + ": " + why;
  }
  if (everyUsb_) {
    usbPoll_->start();
  } else {
    usbPoll_->stop();
  }
  if (!kept.empty()) {
    const std::string text = "These ports are still watched:" + kept;
    if (messages) {
      messages->Inform(text);
    } else {
      TMessageBoxes(this).Inform(text);
    }
  }
}

void QtMainWindow::TakeNewUsbPorts() {
  if (!everyUsb_) return;
  for (const std::string& port : UsbPortsOf(findPorts ? findPorts() : SerialPortsFound()))
    AddPort(QtText(port));  // a port watched already is left as it is
}

void QtMainWindow::BuildControls(const QString& portName) {
  setObjectName("MainForm");
  setMinimumSize(716, 485);
  resize(716, 485);
  QFont font = QApplication::font();
  font.setPixelSize(11);
  setFont(font);

  auto* central = new QWidget(this);
  setCentralWidget(central);
  auto* rows = new QVBoxLayout(central);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  rows->addWidget(BuildInfoPanel(central));
  rows->addWidget(BuildStatusReason(central));

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  rows->addLayout(body, 1);
  body->addWidget(BuildLeftPanel(portName, central));
  body->addWidget(BuildRightPanel(central), 1);
}

QtStatusPanel* QtMainWindow::BuildInfoPanel(QWidget* parent) {
  InfoPanel = new QtStatusPanel(" Logger not connected or serial port inactive", parent);
  InfoPanel->setObjectName("InfoPanel");
  return InfoPanel;
}

QtStatusReason* QtMainWindow::BuildStatusReason(QWidget* parent) {
  StatusReason = new QtStatusReason(parent);
  StatusReason->setObjectName("StatusReason");
  StatusReason->hide();
  return StatusReason;
}

// ---- Left column: three groups from top to bottom ----

QWidget* QtMainWindow::BuildLeftPanel(const QString& portName, QWidget* parent) {
  LeftPanel = new QWidget(parent);
  LeftPanel->setObjectName("LeftPanel");
  LeftPanel->setFixedWidth(189);
  auto* column = new QVBoxLayout(LeftPanel);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(4);
  column->addWidget(BuildCommGroup(portName));
  column->addWidget(BuildCompetGroup());
  column->addWidget(BuildSelectionControl(), 1);
  return LeftPanel;
}

QGroupBox* QtMainWindow::BuildCommGroup(const QString& portName) {
  CommGroup = new QGroupBox("Communication", LeftPanel);
  CommGroup->setObjectName("CommGroup");
  auto* comm = new QGridLayout(CommGroup);
  comm->setContentsMargins(6, 4, 6, 6);
  comm->setHorizontalSpacing(4);
  comm->setVerticalSpacing(4);
  PortName = new QtPortCombo(CommGroup);
  PortName->setObjectName("PortName");
  PortName->setToolTip("Selected COM port");
  PortName->AddExtraPort(portName);
  PortName->setCurrentIndex(PortName->findText(portName));
  Label1 = NewLabel("Serial port", PortName, CommGroup);
  Label1->setObjectName("Label1");
  ComLed1 = new QtComLed(CommGroup);
  ComLed1->setObjectName("ComLed1");
  ComLed1->setToolTip("Port is open when led is lit");
  DownloadButton = NewButton(
      "DownloadButton", "Force download",
      "Download process is fully automatic. You can Force a repetition or Cancel the process",
      CommGroup);
  comm->addWidget(Label1, 0, 0, 1, 2);
  comm->addWidget(PortName, 1, 0);
  comm->addWidget(ComLed1, 1, 1);
  comm->addWidget(DownloadButton, 2, 0, 1, 2);
  comm->setColumnStretch(0, 1);
  return CommGroup;
}

QGroupBox* QtMainWindow::BuildCompetGroup() {
  CompetGroup = new QGroupBox("Identification", LeftPanel);
  CompetGroup->setObjectName("CompetGroup");
  CompetNo =
      NewEdit("CompetNo", "Competitor Id (tree digits). Editable when logger number not in list.",
              CompetGroup);
  CompetNo->setFixedWidth(40);
  // Takes what the logger list's id column takes: digits, three at most (the "???" of an
  // unknown logger may be deleted a character at a time).
  CompetNo->setValidator(
      new QRegularExpressionValidator(QRegularExpression("[0-9?]{0,3}"), CompetNo));
  ButtonSN =
      NewButton("ButtonSN", "Edit",
                "Edit logger list (Serial Number - Competitor Id - Competitor Names)", CompetGroup);
  PilotNames = NewEdit("PilotNames", "Competitor name(s). Editable when logger number not in list.",
                       CompetGroup);
  LoggerSN = NewEdit("LoggerSN", "Logger serial number", CompetGroup);
  LoggerType = NewEdit("LoggerType", "Logger type", CompetGroup);
  TLabelledRows rows(CompetGroup, 4);
  rows.Add("Id", CompetNo, FieldAndButton(CompetNo, ButtonSN));
  rows.Add("Name", PilotNames);
  rows.Add("Serial #", LoggerSN);
  rows.Add("Type", LoggerType);
  return CompetGroup;
}

QTabWidget* QtMainWindow::BuildSelectionControl() {
  SelectionControl = new QTabWidget(LeftPanel);
  SelectionControl->setObjectName("SelectionControl");
  SelectionControl->setUsesScrollButtons(false);
  // Both page titles fit the narrow column.
  SelectionControl->setStyleSheet(QStringLiteral(
      "QTabBar::tab { padding: 3px 4px; margin-top: 2px; border: 1px solid palette(mid);"
      " border-bottom: none; border-top-left-radius: 3px; border-top-right-radius: 3px;"
      " background: palette(button); }"
      "QTabBar::tab:selected { margin-top: 0px; background: palette(window); }"));
  SelectionControl->addTab(BuildManPage(), "Manual Selection");
  SelectionControl->addTab(BuildTaskPage(), "Task window");
  SelectionControl->setCurrentWidget(TabTask);
  return SelectionControl;
}

// Both selection pages: the task, the range chosen, then the counts of what it holds and Save.
QWidget* QtMainWindow::BuildManPage() {
  TabMan = new QWidget;
  TabMan->setObjectName("TabMan");
  ManTask = NewTaskCombo("ManTask", "Task number (two digits)", TabMan);
  for (int task = 1; task <= 99; ++task)
    ManTask->addItem(QStringLiteral("%1").arg(task, 2, 10, QLatin1Char('0')));
  ManTask->setCurrentIndex(0);
  ManTask->setFixedWidth(52);
  ManFrom =
      NewEdit("ManFrom", "Time of first track point selected in the track segments table", TabMan);
  ManTo = NewEdit("ManTo", "Time of last track point selected in the track segments table", TabMan);
  // A whole date and time must show in the narrow left column.
  const QFont rangeFont = FittingFont(11, {{QLatin1String(kWidestDateTime), 108}});
  ManFrom->setFont(rangeFont);
  ManTo->setFont(rangeFont);
  ManPoints = NewEdit("ManPoints", kPointsHint, TabMan);
  ManEvents = NewEdit("ManEvents", kEventsHint, TabMan);
  ManSave = NewButton("ManSave", "Save", "Save current manual selection to IGC file", TabMan);
  ManSave->setEnabled(false);
  TLabelledRows rows(TabMan, 6);
  rows.Add("Task", ManTask, Qt::AlignLeft);
  rows.Add("From", ManFrom);
  rows.Add("To", ManTo);
  rows.AddCountsAndSave(ManPoints, ManEvents, ManSave);
  return TabMan;
}

QWidget* QtMainWindow::BuildTaskPage() {
  TabTask = new QWidget;
  TabTask->setObjectName("TabTask");
  WindowTask = NewTaskCombo("WindowTask", "Task number (select one)", TabTask);
  WindowTask->setEditText("--");
  WindowTask->setFixedWidth(52);
  EditTasksButton = NewButton("EditTasksButton", "Edit",
                              "Edit task windows (Task no., Date, Start time, End time)", TabTask);
  Date = NewEdit("Date", "Task date", TabTask);
  TimeFrom = NewEdit("TimeFrom", "Task window start", TabTask);
  TimeTo = NewEdit("TimeTo", "Task window end", TabTask);
  TimePoints = NewEdit("TimePoints", kPointsHint, TabTask);
  TimeEvents = NewEdit("TimeEvents", kEventsHint, TabTask);
  TimeSave = NewButton("TimeSave", "Save", "Save current track selection to IGC file", TabTask);
  // The route of the task beside its date, its task distance in short, the whole of it in the
  // tooltip (window/QtRoute.h fills it).
  TaskRoute = new QLabel(TabTask);
  TaskRoute->setObjectName("TaskRoute");
  TaskRoute->setTextFormat(Qt::PlainText);
  TaskRoute->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  TLabelledRows rows(TabTask, 6);
  rows.Add("Task", WindowTask, FieldAndButton(WindowTask, EditTasksButton));
  QHBoxLayout* dateRow = SideBySide(Date, TaskRoute);
  dateRow->setStretch(0, 3);
  dateRow->setStretch(1, 2);
  rows.Add("Date", Date, dateRow);
  rows.Add("Window", TimeFrom, SideBySide(TimeFrom, TimeTo));
  rows.AddCountsAndSave(TimePoints, TimeEvents, TimeSave);
  return TabTask;
}

// ---- Right area: the segments table above the log pane ----

QWidget* QtMainWindow::BuildRightPanel(QWidget* parent) {
  RightPanel = new QWidget(parent);
  RightPanel->setObjectName("RightPanel");
  auto* right = new QVBoxLayout(RightPanel);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  PortTiles = new QtPortTiles(RightPanel);
  PortTiles->setObjectName("PortTiles");
  PortTiles->hide();  // until a second port is watched
  right->addWidget(PortTiles);
  TransferBanner = new QtTransferBanner(RightPanel);
  right->addWidget(TransferBanner);

  Splitter1 = new QSplitter(Qt::Vertical, RightPanel);
  Splitter1->setObjectName("Splitter1");
  Splitter1->setHandleWidth(5);
  Splitter1->setAccessibleDescription(
      "Move to resize track segments table against serial dialog window");
  right->addWidget(Splitter1);

  Splitter1->addWidget(BuildSegmentsGrid(Splitter1));
  Splitter1->addWidget(BuildLogMemo(Splitter1));
  Splitter1->setStretchFactor(0, 1);
  Splitter1->setStretchFactor(1, 0);
  Splitter1->setCollapsible(0, false);
  Splitter1->setCollapsible(1, true);
  // The log pane starts collapsed; the operator drags the splitter up to open it.
  Splitter1->setSizes({1 << 20, 0});
  return RightPanel;
}

QtSegmentsGrid* QtMainWindow::BuildSegmentsGrid(QWidget* parent) {
  SegmentsGrid = new QtSegmentsGrid(2 - 1, kSegmentColumnCount, parent);
  SegmentsGrid->setObjectName("SegmentsGrid");
  SegmentsGrid->setAccessibleDescription(
      "Track segment table. Select one or more consecutive rows for manual download.");
  SegmentsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  SegmentsGrid->setSelectionMode(QAbstractItemView::ContiguousSelection);
  SegmentsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SegmentsGrid->setShowGrid(true);
  SegmentsGrid->setWordWrap(false);
  SegmentsGrid->setCornerButtonEnabled(false);
  SegmentsGrid->verticalHeader()->hide();
  SegmentsGrid->verticalHeader()->setMinimumSectionSize(kRowHeight);
  SegmentsGrid->verticalHeader()->setDefaultSectionSize(kRowHeight);
  SegmentsGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* titles = SegmentsGrid->horizontalHeader();
  titles->setSectionResizeMode(QHeaderView::Interactive);
  titles->setSectionsMovable(false);
  titles->setHighlightSections(false);
  titles->setStretchLastSection(false);
  titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  titles->setMinimumSectionSize(8);
  titles->setFixedHeight(kRowHeight + 4);
  for (int c = 0; c < kSegmentColumnCount; ++c) {
    auto* title = new QTableWidgetItem;
    if (kSegmentColumns[static_cast<size_t>(c)].number)
      title->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SegmentsGrid->setHorizontalHeaderItem(c, title);
    titles->resizeSection(c, kSegmentColumns[c].widthPx);
  }
  // The columns keep their widths; the font is chosen so that the widest cells and every
  // title show unclipped in them.
  std::vector<TFitText> widest;
  for (const TSegmentColumn& column : kSegmentColumns)
    if (column.widestCell)
      widest.push_back(
          {QLatin1String(column.widestCell), CellTextRoom(*SegmentsGrid, column.widthPx)});
  for (const TSegmentColumn& column : kSegmentColumns)
    widest.push_back({QLatin1String(column.title), HeaderTextRoom(*titles, column.widthPx)});
  SegmentsGrid->setFont(FittingFont(11, widest));
  return SegmentsGrid;
}

QtLogPane* QtMainWindow::BuildLogMemo(QWidget* parent) {
  LogMemo = new QtLogPane(kLogLinesKept, parent);
  LogMemo->setObjectName("LogMemo");
  LogMemo->setToolTip("Serial dialog window. Minimize it for your comfort.");
  LogMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  LogMemo->setMinimumHeight(0);
  QFont logFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  logFont.setPixelSize(11);
  LogMemo->setFont(logFont);
  return LogMemo;
}

// Docks beside the controls, which keep their design room: the window opens taller by the
// menu bar and the flight view. The View menu (and its keys) shows and hides them.
void QtMainWindow::BuildDocks() {
  ViewMenu = menuBar()->addMenu("&View");
  ViewMenu->setObjectName("ViewMenu");

  FlightDock = new QDockWidget("Flight view", this);
  FlightDock->setObjectName("FlightDock");
  FlightDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
                          QDockWidget::DockWidgetFloatable);
  FlightView = new QtFlightView(FlightDock);
  FlightView->FollowForm(Logic());
  FlightDock->setWidget(FlightView);
  addDockWidget(Qt::BottomDockWidgetArea, FlightDock);
  QAction* flightToggle = FlightDock->toggleViewAction();
  flightToggle->setShortcut(QKeySequence(Qt::Key_F9));
  ViewMenu->addAction(flightToggle);
  // The ports the desk watches for loggers.
  PortsAction = ViewMenu->addAction(QStringLiteral("&Ports\u2026"));
  PortsAction->setObjectName("PortsAction");
  PortsAction->setToolTip("Choose the serial ports the desk watches for loggers");
  connect(PortsAction, &QAction::triggered, this, [this] { AskPorts(); });
  // The serial dialog, collapsed at start under the segments table.
  LogPaneAction = ViewMenu->addAction("&Log pane (serial dialog)");
  LogPaneAction->setObjectName("LogPaneAction");
  LogPaneAction->setCheckable(true);
  LogPaneAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  LogPaneAction->setToolTip("Show or hide the serial dialog under the segments table");
  connect(LogPaneAction, &QAction::toggled, this, [this](bool shown) { ShowLogPane(shown); });
  connect(Splitter1, &QSplitter::splitterMoved, this, [this] {
    const QSignalBlocker quiet(LogPaneAction);
    LogPaneAction->setChecked(Splitter1->sizes().value(1) > 0);
  });
  resize(minimumWidth(), minimumHeight() + menuBar()->sizeHint().height() + kFlightDockHeight);
}

void QtMainWindow::ShowLogPane(bool shown) {
  const int total = std::max(Splitter1->height(), 3 * kRowHeight);
  Splitter1->setSizes(shown ? QList<int>{total - total / 3, total / 3} : QList<int>{total, 0});
  const QSignalBlocker quiet(LogPaneAction);
  LogPaneAction->setChecked(shown);
  if (shown) LogMemo->setFocus();
}

void QtMainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (grownForDocks_) return;
  grownForDocks_ = true;
  FitControlsBesideDocks();
  // Once the window manager has framed the window, all of it stays on the screen.
  QTimer::singleShot(kFramedAfterMs, this, [this] { KeepOnScreen(); });
}

QSize QtMainWindow::ControlsLack() {
  layout()->activate();
  const QSize central = centralWidget()->size();
  // The reason a port cannot be opened, while shown, comes on top of the design height.
  const int reason = StatusReason->isVisibleTo(this) ? StatusReason->height() : 0;
  return QSize(std::max(0, minimumWidth() - central.width()),
               std::max(0, minimumHeight() + reason - central.height()));
}

// The first time, the controls get their design room whatever the docks beside them take:
// the window grows by what they lack, as far as the screen allows. A layout remembered from
// an earlier run keeps its docks as they were; otherwise the docks take their first sizes and,
// on a screen too small for all, give way: the register goes behind the flight view as a tab
// (on a low screen both go to the right), then they shrink towards their least size.
void QtMainWindow::FitControlsBesideDocks() {
  const auto docked = [this](QDockWidget* dock, Qt::DockWidgetArea area) {
    return dock && !dock->isFloating() && dock->isVisibleTo(this) && dockWidgetArea(dock) == area;
  };
  const bool arrange = !layoutRemembered_;
  QSize room(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  if (const QScreen* shown = screen()) room = shown->availableGeometry().size() - FrameSize();
  const int besideControls = room.width() - minimumWidth() - 2 * kDockSeparatorPx;
  const int registerWidth = std::clamp(besideControls, kRegisterDockLeast, kRegisterDockMost);
  // A dock takes its size from the central widget, which the window then gives back: twice
  // settles it.
  for (int round = 0; round < 2; ++round) {
    if (arrange) {
      if (docked(RegisterDock, Qt::RightDockWidgetArea))
        resizeDocks({RegisterDock}, {registerWidth}, Qt::Horizontal);
      if (docked(FlightDock, Qt::BottomDockWidgetArea))
        resizeDocks({FlightDock}, {kFlightDockHeight}, Qt::Vertical);
      if (size().width() + ControlsLack().width() > room.width() &&
          docked(RegisterDock, Qt::RightDockWidgetArea) &&
          docked(FlightDock, Qt::BottomDockWidgetArea)) {
        tabifyDockWidget(FlightDock, RegisterDock);
        FlightDock->raise();
      }
    }
    resize((size() + ControlsLack()).boundedTo(room).expandedTo(minimumSize()));
  }
  if (!arrange) return;
  // A screen wide but low (a netbook): both docks go to the right, one behind the other, when
  // the flight view fits there; the controls keep their height.
  const int flightLeast = std::max(FlightDock->minimumSizeHint().width(),
                                   RegisterDock ? RegisterDock->minimumSizeHint().width() : 0);
  if (ControlsLack().height() > 0 && docked(FlightDock, Qt::BottomDockWidgetArea) &&
      besideControls >= flightLeast) {
    addDockWidget(Qt::RightDockWidgetArea, FlightDock);
    if (RegisterDock && RegisterDock->isVisibleTo(this) && !RegisterDock->isFloating())
      tabifyDockWidget(FlightDock, RegisterDock);
    FlightDock->raise();
    resizeDocks({FlightDock}, {std::max(flightLeast, std::min(besideControls, kRegisterDockMost))},
                Qt::Horizontal);
    resize((size() + ControlsLack()).boundedTo(room).expandedTo(minimumSize()));
  }
  // Still short: the docks give up room, down to their least.
  const QSize lack = ControlsLack();
  if (lack.height() > 0 && docked(FlightDock, Qt::BottomDockWidgetArea))
    resizeDocks({FlightDock}, {std::max(0, FlightDock->height() - lack.height())}, Qt::Vertical);
  for (QDockWidget* dock : {RegisterDock, FlightDock}) {
    if (lack.width() > 0 && docked(dock, Qt::RightDockWidgetArea))
      resizeDocks({dock}, {std::max(0, dock->width() - lack.width())}, Qt::Horizontal);
  }
  layout()->activate();
}

QSize QtMainWindow::FrameSize() const {
  const QSize frame = frameGeometry().size() - geometry().size();
  if (frame.height() > 8 || testAttribute(Qt::WA_DontShowOnScreen)) return frame;
  // The window manager has not framed the window yet (it does so after the first show): the
  // title bar is reckoned with all the same, so that the bottom of the window is not under
  // the screen's edge.
  const QString platform = QGuiApplication::platformName();
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return frame;
  const int title = std::max(kTitleBarPx, style()->pixelMetric(QStyle::PM_TitleBarHeight));
  return frame.expandedTo(QSize(2 * kFramePx, title + 2 * kFramePx));
}

void QtMainWindow::KeepOnScreen() {
  const QScreen* shown = screen();
  if (!shown || isMaximized() || isFullScreen()) return;
  const QRect room = shown->availableGeometry();
  const QRect outer = frameGeometry();
  if (room.contains(outer)) return;
  // Framed taller or wider than reckoned: the window shrinks (not below its least) and moves
  // so that all of it, title bar included, is on the screen.
  const QSize frame = outer.size() - geometry().size();
  resize((room.size() - frame).boundedTo(size()).expandedTo(minimumSize()));
  const QSize outerSize = size() + frame;
  move(std::clamp(outer.x(), room.left(),
                  std::max(room.left(), room.right() + 1 - outerSize.width())),
       std::clamp(outer.y(), room.top(),
                  std::max(room.top(), room.bottom() + 1 - outerSize.height())));
}

void QtMainWindow::ShowRegisterBeside(QSize windowSize) {
  if (!RegisterDock) return;
  RegisterDock->show();
  if (const QScreen* shown = screen())
    windowSize = windowSize.boundedTo(shown->availableGeometry().size());
  resize(windowSize.expandedTo(minimumSize()));
  layout()->activate();
  // Whatever the controls have beyond their design width goes to the register.
  const int spare = centralWidget()->width() - minimumWidth();
  resizeDocks({RegisterDock}, {RegisterDock->width() + spare}, Qt::Horizontal);
  layout()->activate();
}

void QtMainWindow::RestoreLayout(QSettings& settings) {
  const QByteArray state = settings.value(kWindowStateKey).toByteArray();
  if (state.isEmpty()) return;
  // The window's size first (within the screen it opens on), so that the docks get back
  // their sizes beside the controls.
  const QByteArray shape = settings.value(kWindowGeometryKey).toByteArray();
  if (!shape.isEmpty()) restoreGeometry(shape);
  if (restoreState(state)) layoutRemembered_ = true;
}

void QtMainWindow::SaveLayout(QSettings& settings) const {
  settings.setValue(kWindowGeometryKey, saveGeometry());
  settings.setValue(kWindowStateKey, saveState());
}

void QtMainWindow::WireControls() {
  connect(DownloadButton, &QPushButton::clicked, this, [this] { Logic().DownloadButtonClick(); });
  connect(PortName, &QComboBox::activated, this, [this] {
    if (const std::string why = desk_->PortNameChange(); !why.empty()) {
      if (messages) {
        messages->Inform(why);
      } else {
        TMessageBoxes(this).Inform(why);
      }
    }
  });
  connect(ManSave, &QPushButton::clicked, this, [this] { desk_->ManSaveClick(); });
  connect(TimeSave, &QPushButton::clicked, this, [this] { desk_->TimeSaveClick(); });
  connect(WindowTask->lineEdit(), &QLineEdit::textEdited, this,
          [this] { desk_->WindowTaskChange(); });
  connect(WindowTask, &QComboBox::activated, this, [this] { desk_->WindowTaskChange(); });
  connect(ButtonSN, &QPushButton::clicked, this, [this] { Logic().ButtonSNClick(); });
  connect(EditTasksButton, &QPushButton::clicked, this, [this] { Logic().EditTasksButtonClick(); });
  connect(SegmentsGrid, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    if (updatingGrid_ || row < 0 || column < 0) return;
    Logic().SegmentsGridSelectCell(column, row + 1);
  });
  connect(SegmentsGrid, &QtSegmentsGrid::MouseReleased, this, [this] {
    const QList<QTableWidgetSelectionRange> ranges = SegmentsGrid->selectedRanges();
    if (ranges.isEmpty()) return;
    int top = ranges.first().topRow(), bottom = ranges.first().bottomRow();
    for (const auto& range : ranges) {
      top = std::min(top, range.topRow());
      bottom = std::max(bottom, range.bottomRow());
    }
    Logic().SegmentsGridMouseUp(top + 1, bottom + 1);
  });
}

namespace {

// Where the window's docks are remembered between runs.
QSettings DeskSettings() {
  return QSettings(QStringLiteral("Tarvelo"), QStringLiteral("Tarvelo"));
}

}  // namespace

void QtMainWindow::AddRegisterPane(const QString& folder) {
  RegisterPane = new QtRegisterPane(this);
  RegisterDock = new QDockWidget(QStringLiteral("Register"), this);
  RegisterDock->setObjectName(QStringLiteral("RegisterDock"));
  // Narrower than its controls (a netbook's screen, the docks beside the controls), the pane
  // scrolls sideways instead of taking the controls' room; its rows keep the whole height.
  auto* sideways = new QScrollArea(RegisterDock);
  sideways->setObjectName(QStringLiteral("RegisterScroll"));
  sideways->setFrameShape(QFrame::NoFrame);
  sideways->setWidgetResizable(true);
  sideways->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  sideways->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  sideways->setWidget(RegisterPane);
  RegisterDock->setWidget(sideways);
  addDockWidget(Qt::RightDockWidgetArea, RegisterDock);
  ViewMenu->addAction(RegisterDock->toggleViewAction());
  {
    QSettings settings = DeskSettings();
    RestoreLayout(settings);
  }
  // The window makes room for it when first shown (FitControlsBesideDocks).

  RegisterPane->SetFolder(folder);
  // The folder the desk reads and writes, in the title beside what the logic puts there.
  folder_ = QDir::toNativeSeparators(folder);
  SetText(TControl::Caption, TextBytes(caption_));
  RegisterPane->SetTask(WindowTask->currentText());
  connect(WindowTask, &QComboBox::currentTextChanged, RegisterPane, &QtRegisterPane::SetTask);
  // Whenever the register is worked out again, the logger on the desk stays in sight.
  connect(
      RegisterPane->Proxy, &QAbstractItemModel::modelReset, this,
      [this] { ScrollRegisterToLogger(); }, Qt::QueuedConnection);
  connect(
      RegisterPane->Proxy, &QAbstractItemModel::layoutChanged, this,
      [this] { ScrollRegisterToLogger(); }, Qt::QueuedConnection);
  connect(RegisterPane->AutoSaveBox, &QCheckBox::toggled, this,
          [this](bool on) { desk_->SetAutoSave(on); });
  // A competitor's saved file in the flight view, judged against the task's window.
  connect(RegisterPane, &QtRegisterPane::ShowFileRequested, this,
          [this](const QString& path, int32_t from, int32_t to, bool readable) {
            ShowFlightFile(
                path, readable ? std::optional<TTimeRange>(TTimeRange{from, to}) : std::nullopt);
          });
}

void QtMainWindow::ShowFlightFile(const QString& path, std::optional<TTimeRange> window) {
  // The route of the task chosen (the register's), drawn when the flight is on its date.
  FlightView->SetFileRoute(Logic().TaskRoute(TextBytes(WindowTask->currentText())));
  FlightView->ShowFile(path, window);
  FlightDock->show();
  FlightDock->raise();
}

void QtMainWindow::ScrollRegisterToLogger() {
  if (!RegisterPane || LoggerSN->text().isEmpty()) return;
  QAbstractItemModel* rows = RegisterPane->Table->model();
  // A competitor's cell lists each of its loggers, separated by blanks.
  const QRegularExpression serial(
      QStringLiteral("(^| )%1( |$)").arg(QRegularExpression::escape(LoggerSN->text())));
  const QModelIndexList found = rows->match(rows->index(0, QtRegisterModel::rcSERIAL),
                                            Qt::DisplayRole, serial, 1, Qt::MatchRegularExpression);
  if (found.isEmpty()) return;
  // Up or down to the row; the columns stay as the official scrolled them.
  QScrollBar* sideways = RegisterPane->Table->horizontalScrollBar();
  const int columns = sideways->value();
  RegisterPane->Table->scrollTo(found.first(), QAbstractItemView::EnsureVisible);
  sideways->setValue(columns);
}

void QtMainWindow::closeEvent(QCloseEvent* event) {
  if (RegisterDock) {
    QSettings settings = DeskSettings();
    SaveLayout(settings);
  }
  desk_->FormCloseQuery();
  event->accept();
  emit Closed();
}

// ---- IMainView ----------------------------------------------------------------------------

QWidget* QtMainWindow::Widget(TControl control) const {
  switch (control) {
    case TControl::Caption:
      return nullptr;
    case TControl::InfoPanel:
      return InfoPanel;
    case TControl::PortName:
      return PortName;
    case TControl::DownloadButton:
      return DownloadButton;
    case TControl::CompetNo:
      return CompetNo;
    case TControl::PilotNames:
      return PilotNames;
    case TControl::LoggerSN:
      return LoggerSN;
    case TControl::LoggerType:
      return LoggerType;
    case TControl::ManTask:
      return ManTask;
    case TControl::ManFrom:
      return ManFrom;
    case TControl::ManTo:
      return ManTo;
    case TControl::ManPoints:
      return ManPoints;
    case TControl::ManEvents:
      return ManEvents;
    case TControl::ManSave:
      return ManSave;
    case TControl::WindowTask:
      return WindowTask;
    case TControl::Date:
      return Date;
    case TControl::TimeFrom:
      return TimeFrom;
    case TControl::TimeTo:
      return TimeTo;
    case TControl::TimePoints:
      return TimePoints;
    case TControl::TimeEvents:
      return TimeEvents;
    case TControl::TimeSave:
      return TimeSave;
  }
  return nullptr;
}

bool QtMainWindow::Utf8Text(TControl control) const {
  return (control == TControl::CompetNo || control == TControl::PilotNames) && namesInUtf8 &&
         namesInUtf8();
}

void QtMainWindow::SetText(TControl control, const std::string& text) {
  const QString value = Utf8Text(control)
                            ? QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                            : QtText(text);
  if (control == TControl::Caption) {
    caption_ = value;
    setWindowTitle(folder_.isEmpty() ? value : value + QStringLiteral(" \u2013 ") + folder_);
    return;
  }
  QWidget* widget = Widget(control);
  if (control == TControl::InfoPanel) {
    InfoPanel->SetStatus(value);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(value);
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    edit->setText(value);
    if (control == TControl::LoggerSN) ScrollRegisterToLogger();
  } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
    button->setText(value);
  } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
    const QSignalBlocker quiet(combo);
    if (combo->isEditable()) {
      combo->setEditText(value);
    } else {
      if (combo->findText(value) < 0) combo->addItem(value);
      combo->setCurrentIndex(combo->findText(value));
    }
  }
}

std::string QtMainWindow::Text(TControl control) const {
  if (control == TControl::Caption) return TextBytes(caption_);
  QWidget* widget = Widget(control);
  if (auto* label = qobject_cast<QLabel*>(widget)) return TextBytes(label->text());
  if (auto* edit = qobject_cast<QLineEdit*>(widget))
    return Utf8Text(control) ? edit->text().toUtf8().toStdString() : TextBytes(edit->text());
  if (auto* button = qobject_cast<QPushButton*>(widget)) return TextBytes(button->text());
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return TextBytes(combo->currentText());
  return {};
}

void QtMainWindow::AppendLog(const std::string& line) {
  LogMemo->Append(line);
}

void QtMainWindow::FlushLog() {
  LogMemo->Flush();
}

QStringList QtMainWindow::LogLines() {
  return LogMemo->Lines();
}

QTableWidgetItem* QtMainWindow::GridItem(int column, int row) {
  if (column < 0 || column >= kSegmentColumnCount || row < 0) return nullptr;
  if (row == 0) return SegmentsGrid->horizontalHeaderItem(column);
  if (row - 1 >= SegmentsGrid->rowCount()) return nullptr;
  QTableWidgetItem* item = SegmentsGrid->item(row - 1, column);
  if (!item) {
    item = new QTableWidgetItem;
    if (column == 0) item->setBackground(QApplication::palette().color(QPalette::Button));
    if (kSegmentColumns[static_cast<size_t>(column)].number)
      item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SegmentsGrid->setItem(row - 1, column, item);
  }
  return item;
}

void QtMainWindow::SetGridRowCount(int rows) {
  const int dataRows = std::max(rows - 1, 0);
  if (SegmentsGrid->rowCount() == dataRows) return;
  updatingGrid_ = true;
  SegmentsGrid->setRowCount(dataRows);
  updatingGrid_ = false;
}

void QtMainWindow::SetGridCell(int column, int row, const std::string& text) {
  QTableWidgetItem* item = GridItem(column, row);
  if (!item) return;
  const QString value = QtText(text);
  if (item->text() != value) item->setText(value);
}

void QtMainWindow::ClearGridRow(int row) {
  for (int c = 0; c < kSegmentColumnCount; ++c) {
    if (row == 0) {
      SegmentsGrid->horizontalHeaderItem(c)->setText(QString());
    } else if (row - 1 < SegmentsGrid->rowCount()) {
      if (QTableWidgetItem* item = SegmentsGrid->item(row - 1, c)) item->setText(QString());
    }
  }
}

void QtMainWindow::SetReadOnly(TControl control, bool readOnly) {
  if (auto* edit = qobject_cast<QLineEdit*>(Widget(control))) PaintReadOnly(edit, readOnly);
}

void QtMainWindow::SetEnabled(TControl control, bool enabled) {
  if (QWidget* widget = Widget(control)) widget->setEnabled(enabled);
}

void QtMainWindow::SetLamp(bool lit) {
  ComLed1->SetLit(lit);
  if (!lit) return;
  // The port is open: its problem is over (the banner follows the port's state).
  StatusReason->SetReason(QString());
  portProblem_.clear();
}

void QtMainWindow::SetItems(TControl control, const std::vector<std::string>& items) {
  auto* combo = qobject_cast<QComboBox*>(Widget(control));
  if (!combo) return;
  std::vector<std::string> sorted = items;
  if (control == TControl::WindowTask) std::sort(sorted.begin(), sorted.end());
  const QSignalBlocker quiet(combo);
  const QString text = combo->currentText();
  combo->clear();
  for (const std::string& item : sorted) combo->addItem(QtText(item));
  if (combo->isEditable()) {
    combo->setEditText(text);
  } else {
    combo->setCurrentIndex(combo->findText(text));
  }
}

// The banner and the status line's colour are drawn from the port's state alone (ShowState);
// the calls before it give the details that the state leaves to the window.
void QtMainWindow::ShowProgress(const TTransferProgress& /*progress*/) {}

void QtMainWindow::ShowVerdict(TVerdict /*verdict*/, const std::string& text) {
  verdictText_ = text;
}

void QtMainWindow::ShowPortProblem(const std::string& port, const std::string& reason) {
  portProblem_ = QtText(port) + QStringLiteral(": ") + QtText(reason) +
                 QStringLiteral(
                     ". \u201Ctarvelo-cli ports\u201D lists the ports and "
                     "whether you may open them.");
  StatusReason->SetReason(portProblem_);
}

void QtMainWindow::ShowIdentifying(bool /*identifying*/) {}

void QtMainWindow::ShowSaveResult(bool /*saved*/, const std::string& /*fileName*/) {}

std::string QtMainWindow::FlightAskedAbout() const {
  const TPortLogger& logger = shownLogger_;
  std::string who;
  if (!logger.id.empty()) who = logger.id + (logger.names.empty() ? "" : " " + logger.names) + " ";
  who += "(logger " + (logger.serial.empty() ? std::string("not identified") : logger.serial) + ")";
  if (desk_) who += " on " + desk_->PortName(desk_->Shown());
  return who;
}

void QtMainWindow::ShowState(const TPortState& state) {
  shownLogger_ = state.logger;
  TransferBanner->ShowState(state, QtText(verdictText_).trimmed(), portProblem_);
  InfoPanel->SetLook(TransferBanner->Look());
}

void QtMainWindow::ShowTaskWindowsDialog() {
  if (showTaskWindows) showTaskWindows();
}

void QtMainWindow::ShowSerialNumbersDialog() {
  if (showSerialNumbers) showSerialNumbers();
}

std::optional<TCompetitorEntry> QtMainWindow::AskCompetitor(const TCompetitorEntry& proposal) {
  return askCompetitor ? askCompetitor(proposal) : std::nullopt;
}

bool QtMainWindow::AddLogger(const TCompetitorEntry& entry) {
  return addLogger && addLogger(entry);
}

bool QtMainWindow::ConfirmWarnings(const std::vector<std::string>& warnings) {
  // The start-up asks through the editors' message boxes; a window alone cannot ask.
  return confirmWarnings ? confirmWarnings(warnings) : true;
}

bool QtMainWindow::ConfirmIncomplete(const std::string& missing,
                                     const std::vector<std::string>& warnings) {
  return confirmIncomplete && confirmIncomplete(missing, warnings);
}

void QtMainWindow::ShowJournalProblem(const std::string& text) {
  if (RegisterPane) RegisterPane->SetJournalProblem(text);
}

QMenu* QtMainWindow::FileMenu() {
  for (QAction* action : menuBar()->actions()) {
    if (action->menu() && action->menu()->objectName() == QLatin1String("FileMenu"))
      return action->menu();
  }
  auto* fileMenu = new QMenu(QStringLiteral("&File"), this);
  fileMenu->setObjectName(QStringLiteral("FileMenu"));
  menuBar()->insertMenu(ViewMenu->menuAction(), fileMenu);
  return fileMenu;
}

void QtMainWindow::ShowRoute(const std::optional<TRouteCheck>& check) {
  // The route's words are UTF-8 (their dash).
  const std::string words = check ? RouteVerdictText(*check) : std::string();
  TransferBanner->ShowRoute(QString::fromUtf8(words.data(), static_cast<qsizetype>(words.size())),
                            check && check->goal);
  if (FlightView) FlightView->SetRoute(check ? Logic().Route() : nullptr, check);
}

void QtMainWindow::ShowAutoSave(const std::string& serial, const std::string& task, bool saved,
                                const std::string& text) {
  if (RegisterPane) RegisterPane->SetAutoSaveNote(serial, task, saved, text);
}

std::string QtMainWindow::ApplicationTitle() const {
  return TextBytes(QGuiApplication::applicationDisplayName());
}

std::optional<std::string> QtMainWindow::ChooseFolder(const std::string& title,
                                                      const std::string& initial) {
  if (chooseFolder) return chooseFolder(title, initial);
  // Folder names are the system's, not Latin-1 texts: they keep the local encoding.
  const QString folder = QFileDialog::getExistingDirectory(
      this, QtText(title), QFile::decodeName(QByteArray::fromStdString(initial)),
      QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return QFile::encodeName(QDir::toNativeSeparators(folder)).toStdString();
}
