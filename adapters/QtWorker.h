// Work that waits on the disk (a file read, a save and its syncs) done off the thread of the
// event loop, so that the window never stops for it: one piece at a time, on a thread of its
// own. What the piece returns is then run on the owner's thread, in its event loop, where the
// window may be touched. Before the owner ends it waits for the piece under way (Finish), so
// nothing started is left half done.
#pragma once

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <mutex>
#include <optional>

class QtWorker : public QObject {
  Q_OBJECT
 public:
  // Run on the owner's thread once the work is done; may be empty.
  using TThen = std::function<void()>;
  // Run on the worker's thread; touches nothing the owner's thread uses meanwhile.
  using TWork = std::function<TThen()>;

  explicit QtWorker(QObject* parent = nullptr);
  // Finish(), again while a result started another piece.
  ~QtWorker() override;
  QtWorker(const QtWorker&) = delete;
  QtWorker& operator=(const QtWorker&) = delete;

  // Starts `work` on the worker's thread; what it returns runs on this object's thread once the
  // event loop comes to it. False, and nothing started, while another piece is under way or
  // its result not yet run.
  bool Run(TWork work);
  // A piece under way, or its result not yet run.
  bool Busy() const { return busy_; }
  // Waits for the piece under way and runs its result now, on the caller's thread.
  void Finish();

 private:
  void Then();

  QThreadPool pool_;
  bool busy_ = false;  // the owner's thread only
  std::mutex mutex_;
  std::optional<TThen> done_;  // under mutex_: the result of the piece that ended
};
