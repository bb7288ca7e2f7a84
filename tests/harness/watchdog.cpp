/*
 * Runs a thread that sleeps until the earliest deadline of the steps under way and ends the
 * process once it has passed. bound lists a step, runs it on the caller's thread and then unlists
 * it; each change is made under mutex_ and notified, so that watch works out its wait anew.
 */
#include "watchdog.h"

#include <cstdio>
#include <cstdlib>

namespace testing_vm {

using std::chrono::steady_clock;

// thread_ is declared last, so the members that watch uses exist before it starts.
Watchdog::Watchdog(std::chrono::seconds bound) : bound_(bound), thread_([this] { watch(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Watchdog::bound(const std::string& failure, const std::function<void()>& step) {
  std::list<Step>::iterator mine;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    mine = steps_.insert(steps_.end(), {failure, steady_clock::now() + bound_});
  }
  changed_.notify_all();
  // Run with the mutex free, so that a step may call bound itself.
  step();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    steps_.erase(mine);
  }
  changed_.notify_all();
}

void Watchdog::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!done_) {
    if (steps_.empty()) {
      changed_.wait(lock);
      continue;
    }
    auto first = steps_.begin();
    for (auto it = steps_.begin(); it != steps_.end(); ++it) {
      if (it->deadline < first->deadline) first = it;
    }
    const steady_clock::time_point deadline = first->deadline;  // the step may end meanwhile
    if (steady_clock::now() < deadline) {
      changed_.wait_until(lock, deadline);
      continue;
    }
    // The step begun last is the most precise: name it first.
    std::string failure;
    for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
      // Step "A" with "B" begun inside it gives "B; while waiting: A".
      failure += (failure.empty() ? "" : "; while waiting: ") + it->failure;
    }
    (void)fprintf(stderr, "FAILED after %lld s: %s\n", static_cast<long long>(bound_.count()),
                  failure.c_str());
    (void)fflush(stderr);
    std::_Exit(1);
  }
}

}  // namespace testing_vm
