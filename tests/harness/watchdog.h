// A bound on steps that a fault would leave waiting for ever: a thread deadlocked in the
// client or in the VM cannot be freed, so the process ends, naming what it waited for, well
// before CTest's limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace testing_vm {

// Ends the process with "FAILED after N s: <failure>" on stderr when a step has not ended
// within its bound. Steps may run at once, on several threads, or one inside another.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds bound);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Runs step, which must end within the bound; else the process ends with failure.
  void bound(const std::string& failure, const std::function<void()>& step);

 private:
  struct Step {
    std::string failure;
    std::chrono::steady_clock::time_point deadline;
  };

  void watch();

  const std::chrono::seconds bound_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::list<Step> steps_;  // under way
  bool done_ = false;
  std::thread thread_;
};

}  // namespace testing_vm
