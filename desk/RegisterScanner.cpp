#include "desk/RegisterScanner.h"

#include <utility>

TRegisterScanner::TRegisterScanner(std::filesystem::path folder, std::function<void()> ready)
    : folder_(std::move(folder)), ready_(std::move(ready)) {
  folder_.SetStop(&stop_);
  // Started last, since from here on the folder belongs to the new thread.
  thread_ = std::thread([this] { Run(); });
}

TRegisterScanner::~TRegisterScanner() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set under the mutex so that Run cannot test the flag, miss this change and sleep through the
    // notify.
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void TRegisterScanner::Request(const std::string& task, bool force) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (requested_ && task_ != task) force = true;  // the task asked before is not served
    requested_ = true;
    force_ = force_ || force;
    task_ = task;
  }
  wake_.notify_one();
}

std::optional<TRegisterResult> TRegisterScanner::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<TRegisterResult> result = std::move(result_);
  result_.reset();
  return result;
}

bool TRegisterScanner::Busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requested_ || serving_;
}

void TRegisterScanner::Run() {
  std::string lastTask;
  bool first = true;
  for (;;) {
    std::string task;
    bool force = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return requested_ || stop_; });
      if (stop_) return;
      task = task_;
      force = force_ || first || task != lastTask;
      requested_ = force_ = false;
      serving_ = true;
    }
    first = false;
    lastTask = task;
    TRegisterResult result;
    result.task = task;
    // A route imported or changed is in no listing of the folder: looked at by itself.
    const bool listed = folder_.Rescan();
    result.changed =
        listed || force || (!task.empty() && task != "--" && folder_.RouteOutdated(task));
    if (stop_) return;
    if (result.changed && !task.empty() && task != "--") result.reg = folder_.Register(task);
    result.notes = folder_.Notes();
    result.files = folder_.Files();
    result.filesRead = folder_.FilesRead();
    result.listed = folder_.Listed();
    {
      std::lock_guard<std::mutex> lock(mutex_);
      serving_ = false;
      // An unchanged result does not hide a changed one not yet taken (of the same task: a
      // new task is always a change).
      if (!result_ || !result_->changed || result.changed) result_ = std::move(result);
    }
    if (ready_) ready_();
  }
}
