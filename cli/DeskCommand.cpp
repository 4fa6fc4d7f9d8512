// tarvelo-cli desk: the download desk of several ports without a window, for a kiosk or a rig.
// Each port has a download of its own (PortDownload.h: the window's logic with its own view,
// port and timers), all on the one event loop; each logger plugged in on any of them is
// downloaded, saved with --task, and its result printed as `download` prints it, with the
// port. It runs until it is interrupted.
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/SignalPipe.h"
#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/DownloadOptions.h"
#include "cli/DownloadResult.h"
#include "cli/PortDownload.h"

namespace {

const char kDeskHead[] =
    "Usage: tarvelo-cli desk --port PORT [--port PORT ...] [options]\n"
    "The download desk of several ports: each logger plugged in on any of the ports is\n"
    "downloaded as the window downloads it, its whole flight written to its automatic IGC\n"
    "file, and one result printed per download; the next logger on a port is downloaded\n"
    "once the one before is unplugged. Runs until it is interrupted.\n"
    "\n";
const char kDeskTail[] =
    "\n"
    "Each result is the one 'download' prints, with \"port\" first. The messages on standard\n"
    "error begin with the port they are about.\n"
    "\n"
    "Exit status:\n"
    "  2    the command line is wrong\n"
    "  6    the working folder cannot be used\n"
    "  129  hung up (SIGHUP): every transfer under way was cancelled, nothing half-written\n"
    "  130  interrupted (SIGINT): every transfer under way was cancelled, nothing\n"
    "       half-written\n"
    "  141  standard output could not be written (its reader gone, as with\n"
    "       'desk | head -1', or a full disk): every transfer under way was cancelled,\n"
    "       nothing half-written\n"
    "  143  terminated (SIGTERM): every transfer under way was cancelled, nothing\n"
    "       half-written\n";

int RunDesk(const TDownloadOptions& options) {
  if (!options.dir.isEmpty()) {
    const std::string problem = FolderProblem(std::filesystem::path(DeskBytes(options.dir)));
    if (!problem.empty()) {
      std::fprintf(
          stderr, "tarvelo-cli: %s\n",
          TerminalText("can't use the folder " + DeskBytes(options.dir) + ": " + problem).c_str());
      return ceWRITE;
    }
  }
  std::vector<std::unique_ptr<TPortDownload>> ports;
  QEventLoop loop;
  // A signal, or standard output gone: every transfer under way is cancelled, its result and
  // journal line given, and the desk ends.
  bool stopping = false;
  const auto stopAll = [&](int status, const std::string& why) {
    if (stopping) return;
    stopping = true;
    for (auto& port : ports) port->Stop(status, why);
    loop.exit(status);
  };
  bool outputLost = false;
  for (const QString& name : options.ports) {
    TPortDownloadOptions port = PortOptionsFrom(options, name);
    port.continuous = true;
    port.label = QFile::encodeName(name).toStdString() + ": ";
    port.nextTry = "; plug it in again to try again";
    port.nextSave =
        options.task ? "; saving task " + *options.task : ". Run desk with --task N to save a task";
    auto download = std::make_unique<TPortDownload>(port);
    const std::string shown = name.toLatin1().toStdString();
    download->onResult = [&, shown, json = options.json](int, const TDownloadResult& result) {
      TDownloadResult withPort = result;
      withPort.port = shown;
      const std::string out =
          json ? DownloadResultJson(withPort) : DownloadResultText(withPort) + "\n";
      if (outputLost || WriteOut(out)) return;
      // Its reader gone (`desk | head -1`): told as a signal is, once this port's event is over.
      outputLost = true;
      QTimer::singleShot(0, &loop, [&] { stopAll(ceSIGPIPE, kOutputLostWords); });
    };
    ports.push_back(std::move(download));
  }

  TSignalPipe signalPipe;
  signalPipe.onSignal = [&](int number) {
    stopAll(TSignalPipe::ExitStatus(number), SignalWords(number));
  };
  for (auto& port : ports) port->Start();
  const int status = loop.exec();

  std::vector<TPortDownload*> ending;
  for (auto& port : ports) ending.push_back(port.get());
  EndDownloads(ending);
  return status;
}

}  // namespace

int RunDeskCommand(const QStringList& arguments) {
  const std::string usage = kDeskHead + OptionsHelp("desk") + kDeskTail;
  const TCliCommandLine line = ReadCommandLine(arguments, "desk", cwNONE);
  if (const auto end = HelpOrRefusal(line, usage)) return *end;
  TDownloadOptions options;
  const std::string refused = DownloadOptionsOf(line, "desk", true, options);
  if (!refused.empty()) return Refuse(refused, usage);
  return RunDesk(options);
}
