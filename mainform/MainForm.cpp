// The main window's logic: construction and wiring, start-up, the working directory and the
// serial link.
#include "mainform/MainForm.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "mainform/SegmentColumns.h"
#include "proto/LineTiming.h"
#include "proto/Puerta.h"

#ifndef _WIN32
#include <unistd.h>
#endif

TMainForm::TMainForm(IMainView& view, ISerialPort& port, ITimer& modeTimer, ITimer& timeoutTimer,
                     ITimer& reconnectTimer)
    : view_(view),
      port_(port),
      modeTimer_(modeTimer),
      timeoutTimer_(timeoutTimer),
      reconnectTimer_(reconnectTimer) {
  modeTimer_.SetEnabled(false);
  modeTimer_.SetInterval(kModeTimerInterval);
  timeoutTimer_.SetEnabled(false);
  timeoutTimer_.SetInterval(kTimeoutTimerInterval);
  reconnectTimer_.SetEnabled(false);
  reconnectTimer_.SetInterval(kReconnectTimerInterval);
  port_.OnRxChar = [this](size_t count) { ComPortRxChar(count); };
  port_.OnLost = [this](const std::string& reason) { PortLost(reason); };
  modeTimer_.OnTimer = [this] { ModeTimerTimer(); };
  timeoutTimer_.OnTimer = [this] { TimeoutTimerTimer(); };
  reconnectTimer_.OnTimer = [this] { ReconnectTimerTimer(); };
  Clock = [] {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
  };
}

TMainForm::~TMainForm() {
  port_.OnRxChar = nullptr;
  port_.OnLost = nullptr;
  modeTimer_.OnTimer = nullptr;
  timeoutTimer_.OnTimer = nullptr;
  reconnectTimer_.OnTimer = nullptr;
}

namespace {

const char kFirstFolderTitle[] = "Please, select a directory to store downloaded tracks";
const char kRetryFolderTitle[] = "Sorry, you can't use that directroy. Select a different one";

const char kPortOpen[] = " Serial port open";
const char kPortFailed[] = " Can't open selected port";
// Beneath the status line: a port that cannot be opened (not plugged in yet, held by another
// program a moment) is tried again every second, as one that was lost.
const char kPortWaiting[] = "; waiting for it, tried again every second";

// A competition file is usable when it is there or can be made there. Append mode creates a
// missing file and, should one appear meanwhile, leaves its bytes alone.
bool FileUsable(const std::filesystem::path& name) {
  std::error_code ec;
  const auto status = std::filesystem::status(name, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_directory(status)) return true;
  if (std::filesystem::exists(status)) return false;  // a folder of that name
  std::ofstream file(name, std::ios::binary | std::ios::app);
  return file.is_open();
}

// The folder a choice names, as a change of directory to it would find it (a relative name
// from the working folder); nothing when it is no folder that could be entered (an empty name,
// a path through a file, a folder one may not search).
std::optional<std::filesystem::path> EnterableFolder(const std::filesystem::path& from,
                                                     const std::string& choice) {
  if (choice.empty()) return std::nullopt;
  const std::filesystem::path folder = from / std::filesystem::path(choice);
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return std::nullopt;
#ifndef _WIN32
  if (::access(folder.c_str(), X_OK) != 0) return std::nullopt;
#endif
  return folder;
}

}  // namespace

void TMainForm::Create(bool hasArguments) {
  view_.SetText(TControl::Caption, view_.ApplicationTitle());
  PortNameChange();
  for (int column = 0; column < kSegmentColumnCount; ++column)
    view_.SetGridCell(column, 0, kSegmentColumns[column].title);
  if (!hasArguments) SettleWorkingDirectory();
}

void TMainForm::SetFolder(std::filesystem::path folder) {
  folder_ = std::move(folder);
  JournalFile = folder_ / kJournalFileName;
  LogData.files = std::make_shared<TRealFileSystem>(folder_);
}

void TMainForm::SettleWorkingDirectory() {
  std::string title = kFirstFolderTitle;
  std::string remembered;
  std::filesystem::path folder = folder_;
  for (;;) {
    if (auto chosen = view_.ChooseFolder(title, remembered)) remembered = *chosen;
    // A choice that is no folder keeps the one judged before.
    if (auto entered = EnterableFolder(folder, remembered)) folder = *entered;
    // Both are judged, so that a usable folder gets both files in one go.
    const bool tasks = FileUsable(folder / "tasks.tsv");
    const bool loggers = FileUsable(folder / "loggers.tsv");
    if (tasks && loggers) break;
    title = kRetryFolderTitle;
  }
  if (folder != folder_) SetFolder(folder);
}

void TMainForm::FormCloseQuery() {
  reconnectTimer_.SetEnabled(false);
  if (port_.Connected()) port_.Close();
}

bool TMainForm::CancelForExit() {
  reconnectTimer_.SetEnabled(false);
  if (!Downloading(session_.State())) return false;
  ApplyEvent(evCAN, true);
  return true;
}

void TMainForm::ShowLinkOpen() {
  view_.SetText(TControl::InfoPanel, kPortOpen);
  view_.SetText(TControl::Caption, view_.ApplicationTitle() + " on port " + port_.Port());
  view_.SetLamp(true);
}

void TMainForm::ShowLinkClosed() {
  view_.SetText(TControl::InfoPanel, kPortFailed);
  view_.SetText(TControl::Caption, view_.ApplicationTitle());
  view_.SetLamp(false);
}

void TMainForm::PortNameChange() {
  // The operator's choice replaces any wait for a vanished device, and ends a download under
  // way on the old port: the logger there is downloaded again when it answers on the new one.
  reconnectTimer_.SetEnabled(false);
  if (Downloading(session_.State())) {
    AbandonDownload(" Download abandoned: another port was chosen");
    port_.SetBaudRate(kSentenceBitsPerSecond);  // the line may be in fast mode
  }
  if (port_.Connected()) port_.Close();
  SetPortName(port_, view_.Text(TControl::PortName));
  if (port_.Open()) {
    ShowLinkOpen();
    if (state_.phase == TPortPhase::ppPORT_PROBLEM) {
      state_.phase = PhaseOfEnd();
      Publish();
    }
  } else {
    // Not there yet, or held by another program for a moment: tried again every second until
    // it opens, as a port that was lost.
    reconnectTimer_.SetEnabled(true);
    ShowLinkClosed();
    view_.AppendLog("Can't open port " + port_.Port() + ": " + port_.ErrorText() + kPortWaiting);
    view_.ShowPortProblem(port_.Port(), port_.ErrorText() + kPortWaiting);
    state_.phase = TPortPhase::ppPORT_PROBLEM;
    state_.problem = port_.ErrorText();
    Publish();
  }
}

void TMainForm::SendCommand(const std::string& command, const char* caption) {
  if (caption) view_.AppendLog(caption);
  // A speed that cannot be set would garble the command, so it is not written then.
  if (!port_.SetBaudRate(kSentenceBitsPerSecond) || !port_.Write(command.data(), command.size()))
    view_.AppendLog("Write to COM port failed");
}

void TMainForm::ModeTimerTimer() {
  modeTimer_.SetEnabled(false);
  port_.SetBaudRate(kBinaryBitsPerSecond);
  view_.AppendLog("Change to MLR fast mode");
}

void TMainForm::PortLost(const std::string& reason) {
  if (!port_.Connected()) return;  // already handled, or closed on purpose
  // The logger of a whole download unplugged with its adapter: the normal end of its turn.
  const bool afterWhole = state_.phase == TPortPhase::ppWHOLE;
  const bool inDownload = Downloading(session_.State());
  port_.Close();
  // The device comes back talking sentences: the line opens at their speed.
  port_.SetBaudRate(kSentenceBitsPerSecond);
  reconnectTimer_.SetEnabled(true);
  ShowLinkClosed();
  view_.AppendLog("Serial port " + port_.Port() + " lost: " + reason);
  if (!afterWhole) view_.ShowPortProblem(port_.Port(), "lost: " + reason);
  // Nothing is asked of a line that is not there; identification is asked again when it is.
  resumeTimeout_ = timeoutTimer_.Enabled();
  timeoutTimer_.SetEnabled(false);
  modeTimer_.SetEnabled(false);
  if (Downloading(session_.State())) {
    // The transfer is abandoned: what it read so far is not a flight, and the logger is
    // downloaded again when it answers.
    AbandonDownload(" Download abandoned: the serial port was lost");
    view_.SetText(TControl::InfoPanel, StatusText);
  }
  // A download under way has failed (its end says so); otherwise the port is the problem.
  state_.problem = "lost: " + reason;
  if (afterWhole) {
    state_.phase = TPortPhase::ppUNPLUGGED;
  } else if (!inDownload) {
    state_.phase = TPortPhase::ppPORT_PROBLEM;
  }
  Publish();
}

void TMainForm::ReconnectTimerTimer() {
  if (port_.Connected() || port_.Open()) {
    reconnectTimer_.SetEnabled(false);
    ShowLinkOpen();
    idleText_.clear();
    if (state_.phase == TPortPhase::ppPORT_PROBLEM) {
      state_.phase = PhaseOfEnd();
      Publish();
    }
    if (resumeTimeout_) {
      timeoutTimer_.SetInterval(kTimeoutTimerInterval);
      timeoutTimer_.SetEnabled(true);
    }
  }
}
