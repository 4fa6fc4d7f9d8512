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
#include "cli/Commands.h"
#include "cli/DeskOptions.h"
#include "cli/DownloadOptions.h"
#include "cli/DownloadResult.h"
#include "cli/PortDownload.h"

namespace {

const char kDownloadUsage[] =
    "Usage: tarvelo-cli download --port PORT [options]\n"
    "Downloads the logger on PORT as the window does (the same commands, line speeds, checks\n"
    "and readings again) and writes the whole flight to its automatic IGC file.\n"
    "\n"
    "  --port PORT     the serial port: a device path such as /dev/ttyUSB0, or a\n"
    "                  pseudo-terminal; one that is not there yet (an adapter\n"
    "                  plugged in later) is tried every second, up to --timeout;\n"
    "                  given once (tarvelo-cli desk downloads on several ports)\n"
    "  --dir DIR       the working folder, which holds loggers.tsv, tasks.tsv and the IGC\n"
    "                  files (default: the current folder)\n"
    "  --task N        also save task N's window as the Task window's Save does: the\n"
    "                  competitor from loggers.tsv, the window from tasks.tsv; refused for a\n"
    "                  logger not in the list and for a window without track points;\n"
    "                  saved whatever the checks raise (the window's Save asks first)\n"
    "  --timeout S     seconds to wait for the port to appear, for a logger to answer,\n"
    "                  and for one that fell silent or failed to be read again\n"
    "                  (default 60)\n"
    "  --format F      the result on standard output: text (default) or json\n"
    "  --quiet         no progress on standard error\n"
    "  --verbose       the download's log lines on standard error as well\n"
    "  --help          this text\n"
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
  TDownloadOptions options;
  bool help = false;
  const std::string refused = ParseDownloadOptions(arguments, options, help, false);
  if (help) {
    std::fputs(kDownloadUsage, stdout);
    return ceOK;
  }
  if (!refused.empty()) {
    std::fprintf(stderr, "tarvelo-cli download: %s\n\n%s", refused.c_str(), kDownloadUsage);
    return ceUSAGE;
  }
  return RunOne(options);
}
