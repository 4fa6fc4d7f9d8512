// The register kept up to date on a thread of its own, so that the caller (the window's
// thread) never waits for the folder: it asks, and takes the newest result when one is ready.
// Nothing the caller calls waits for a scan; a scan in progress when the scanner goes away is
// stopped at its next file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desk/Register.h"

struct TRegisterResult {
  std::string task;                // as asked
  bool changed = false;            // the folder differed from the scan before (or the task was new)
  TTaskRegister reg;               // of `task`; a task of "" or "--" gives an empty register
  std::vector<std::string> notes;  // what could not be read (the folder, a list)
  size_t files = 0;                // IGC files in the folder
  size_t filesRead = 0;            // read by this scan
  bool listed = false;             // the folder was listed (its time had moved)
};

class TRegisterScanner {
 public:
  // `ready` is called on the scanner's thread each time a result can be taken; it must not
  // wait for the caller (post it to the caller's event loop).
  TRegisterScanner(std::filesystem::path folder, std::function<void()> ready);
  ~TRegisterScanner();
  TRegisterScanner(const TRegisterScanner&) = delete;
  TRegisterScanner& operator=(const TRegisterScanner&) = delete;

  // Rescan, then the register of `task` when anything changed or `force`d (the task is new
  // to the caller). Requests made while a scan runs are served together by one scan after it.
  void Request(const std::string& task, bool force);
  // The newest result not yet taken (an older one untaken is dropped); none when no scan has
  // finished since the last Take.
  std::optional<TRegisterResult> Take();
  // A request is waiting or being served.
  bool Busy() const;

 private:
  void Run();

  TDeskFolder folder_;  // the scanner thread's alone
  std::function<void()> ready_;
  mutable std::mutex mutex_;  // held only to hand requests and results over
  std::condition_variable wake_;
  bool requested_ = false, force_ = false, serving_ = false;
  std::string task_;
  std::optional<TRegisterResult> result_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};
