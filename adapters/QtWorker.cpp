#include "adapters/QtWorker.h"

#include <utility>

QtWorker::QtWorker(QObject* parent) : QObject(parent) {
  pool_.setMaxThreadCount(1);
}

QtWorker::~QtWorker() {
  // A result may start another piece: the owner stops doing so once it is ending.
  do Finish();
  while (busy_);
}

bool QtWorker::Run(TWork work) {
  if (busy_) return false;
  busy_ = true;
  pool_.start([this, work = std::move(work)] {
    TThen then = work();
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      done_ = std::move(then);
    }
    // This object outlives the posting: it waits for the pool before it ends.
    QMetaObject::invokeMethod(
        this, [this] { Then(); }, Qt::QueuedConnection);
  });
  return true;
}

void QtWorker::Finish() {
  pool_.waitForDone();
  Then();
}

void QtWorker::Then() {
  TThen then;
  {
    const std::lock_guard<std::mutex> hold(mutex_);
    if (!done_) return;  // run already (by Finish), or nothing under way
    then = std::move(*done_);
    done_.reset();
  }
  busy_ = false;
  if (then) then();
}
