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

struct Fixture {
  JNIEnv* env = nullptr;
  jclass cycles = nullptr;
};
Fixture gFixture;

paired::Batch batch(const char* method) {
  return [method](int64_t count) {
    JNIEnv* env = gFixture.env;
    jmethodID run = env->GetStaticMethodID(gFixture.cycles, method, "(J)D");
    if (run == nullptr) {
      bench::failed(env, method);
      return -1.0;
    }
    const jdouble seconds = env->CallStaticDoubleMethod(gFixture.cycles, run, count);
    return bench::failed(env, method) ? -1.0 : seconds;
  };
}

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
}

}  // namespace kit
