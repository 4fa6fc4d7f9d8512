// tarvelo-cli download: a scripted desk, a kiosk or a test rig downloads a logger without a
// window, and must be able to tell from the exit status alone whether the whole flight is
// safe. The download is the window's own (PortDownload.h), driven by a Qt Core event loop.
// What the window shows in InfoPanel goes to standard error as the progress; the result goes
// to standard output.
#include <QEventLoop>
#include <QFile>
#include <cstdio>
#include <optional>
#include <string>

#include "adapters/SignalPipe.h"
#include "cli/CliCommand.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/DownloadOptions.h"
#include "cli/DownloadResult.h"
#include "cli/PortDownload.h"

namespace {

const char kDownloadHead[] =
    "Usage: tarvelo-cli download --port PORT [options]\n"
    "Downloads the logger on PORT as the window does (the same commands, line speeds, checks\n"
    "and readings again) and writes the whole flight to its automatic IGC file.\n"
    "\n";
const char kDownloadTail[] =
    "\n"
    "The result names the checks' warnings (gap, too-few-fixes, interval, ...) of the\n"
    "flight, against the task's window with --task, and of the range saved; they do not\n"
    "change the exit status. In JSON: \"warnings\" (the names) and \"messages\" (them in\n"
    "words, and why the run fell short).\n"
    "\n"
    "Exit status:\n"
    "  0    the whole flight was written (and saved, with --task)\n"
    "  2    the command line is wrong\n"
    "  3    the port cannot be opened (the message gives the system's reason), or\n"
    "       did not appear within the timeout\n"
    "  4    no logger answered within the timeout\n"
    "  5    the download is incomplete: the automatic file holds what was verified\n"
    "  6    a file could not be written\n"
    "  7    --task was given but nothing was saved (the message says why)\n"
    "  129  hung up (SIGHUP: the terminal or the SSH link closed): the transfer was\n"
    "       cancelled, nothing half-written\n"
    "  130  interrupted (SIGINT): the transfer was cancelled, nothing half-written\n"
    "  141  the result could not be written to standard output (its reader gone, a full\n"
    "       disk)\n"
    "  143  terminated (SIGTERM): the transfer was cancelled, nothing half-written\n";

// False when standard output could not be written.
bool PrintResult(const TDownloadResult& result, bool json) {
  return WriteOut(json ? DownloadResultJson(result) : DownloadResultText(result));
}

// One download from the port's opening to the verdict, and its result.
int RunOne(const TDownloadOptions& options) {
  TPortDownloadOptions port = PortOptionsFrom(options, options.ports.front());
  // As the window started with an argument: the folder given is the working folder, and
  // nothing is asked.
  const std::string problem = options.dir.isEmpty() ? std::string() : FolderProblem(port.folder);
  if (!problem.empty()) {
    const std::string why = "can't use the folder " + DeskBytes(options.dir) + ": " + problem;
    std::fprintf(stderr, "tarvelo-cli: %s\n", TerminalText(why).c_str());
    TDownloadResult result;
    result.messages.push_back(why);
    PrintResult(result, options.json);
    return ceWRITE;
  }
  // What the official can do next here: run the command again, give it a task.
  port.nextTry = "; run download again to try again";
  port.nextSave = options.task ? "; saving task " + *options.task
                               : ". Run download again with --task N to save a task";
  TPortDownload download(port);
  QEventLoop loop;
  download.onDone = [&loop] { loop.exit(0); };
  TSignalPipe signalPipe;
  signalPipe.onSignal = [&download](int number) {
    download.Stop(TSignalPipe::ExitStatus(number), SignalWords(number));
  };
  download.Start();
  if (!download.Done()) loop.exec();
  EndDownloads({&download});
  if (!PrintResult(download.Result(), options.json)) return ceSIGPIPE;
  return download.Status();
}

}  // namespace

int RunDownload(const QStringList& arguments) {
  const std::string usage = kDownloadHead + OptionsHelp("download") + kDownloadTail;
  const TCliCommandLine line = ReadCommandLine(arguments, "download", cwNONE);
  if (const auto end = HelpOrRefusal(line, usage)) return *end;
  TDownloadOptions options;
  const std::string refused = DownloadOptionsOf(line, "download", false, options);
  if (!refused.empty()) return Refuse(refused, usage);
  return RunOne(options);
}
