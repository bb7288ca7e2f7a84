// A test's cost with the kit: the JUnit 4 rule's cycle (load a built script, make a
// manager, enable, one gesture with no pauses, clean up) against the same steps done by
// hand through SimulatedTouchDevice and TouchManager, and whole JUnit tests, one with the
// rule beside an empty one. The turn-taking, the bounded cleanup on a thread of its own,
// the log capture and the failure hooks are what the rule adds.
#include <string>
#include <vector>

#include "bench.h"

namespace kit {
namespace {

constexpr char kCyclesClass[] = "com/brevinor/vyr/orvalume/bench/kit/KitCycles";
constexpr char kDriveClass[] = "com/brevinor/vyr/orvalume/bench/kit/DriveCycles";

struct Fixture {
  JNIEnv* env = nullptr;
  jclass cycles = nullptr;
  jclass drive = nullptr;
};
Fixture gFixture;

paired::Batch batchOf(jclass* cls, const char* method) {
  return [cls, method](int64_t count) {
    JNIEnv* env = gFixture.env;
    jmethodID run = env->GetStaticMethodID(*cls, method, "(J)D");
    if (run == nullptr) {
      bench::failed(env, method);
      return -1.0;
    }
    const jdouble seconds = env->CallStaticDoubleMethod(*cls, run, count);
    return bench::failed(env, method) ? -1.0 : seconds;
  };
}

paired::Batch batch(const char* method) { return batchOf(&gFixture.cycles, method); }

paired::Batch drive(const char* method) { return batchOf(&gFixture.drive, method); }

}  // namespace

void add(JNIEnv* env, paired::Report& report) {
  gFixture.env = env;
  gFixture.cycles = bench::globalClass(env, kCyclesClass);
  if (gFixture.cycles == nullptr) return report.fail("the kit's cycles");
  // The ways without the rule must run whole before they are timed; the rule's are left to
  // their first round, since the first test under the rule installs the kit's logger, which
  // would take the place of the one that the delivery rows log through.
  for (const char* method : {"byHand", "junitEmpty"}) {
    if (batch(method)(3) < 0) return report.fail(std::string("the kit's cycle: ") + method);
  }
  const auto& measurement = report.add("kit/test_cycle", {{"rule", batch("rule")},
                                                          {"hand", batch("byHand")},
                                                          {"junit_rule", batch("junitWithTheRule")},
                                                          {"junit_empty", batch("junitEmpty")}});
  report.row(
      "kit: the rule's cycle (load a built script, a manager, enable, one gesture, clean up), "
      "over the same steps by hand",
      measurement,
      [](const std::vector<double>& r) {
        return paired::Pair{r[0], r[1]};
      },
      1.15);
  report.row("kit: a JUnit test with the rule, over an empty JUnit test", measurement,
             [](const std::vector<double>& r) {
               return paired::Pair{r[2], r[3]};
             });

  // Driving the device: perform's round trip, and the manual clock's steps.
  gFixture.drive = bench::globalClass(env, kDriveClass);
  if (gFixture.drive == nullptr) return report.fail("the kit's drive cycles");
  const auto& performed = report.add(
      "kit/perform", {{"perform", drive("perform")}, {"floor", drive("replayAndHandOff")}});
  report.row(
      "kit: perform of one gesture, its listener done, over a replay's delivery of it and a "
      "two-way hand-off between two threads",
      performed,
      [](const std::vector<double>& r) {
        return paired::Pair{r[0], r[1]};
      },
      1.5);
  const auto& clocked = report.add(
      "kit/manual_clock", {{"clocked", drive("clocked")}, {"unpaused", drive("unpaused")}});
  report.row(
      "kit: 100 gestures with 10 s of pauses stepped to the end on the manual clock, over the "
      "same replayed without pauses",
      clocked,
      [](const std::vector<double>& r) {
        return paired::Pair{r[0], r[1]};
      },
      1.2);
}

}  // namespace kit
