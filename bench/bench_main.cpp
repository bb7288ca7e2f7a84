// The bridge's costs against their floors, measured side by side in one run: gesture
// delivery, a replay of the simulated client against it, the control calls, a large
// script's load, and the bridge's own heap allocations. The VM runs without
// -Xcheck:jni, which would multiply the cost of every JNI call. A table follows Google
// Benchmark's own output. The run fails if the bridge allocates where it must not, or if a
// case could not run; timings are reported, never gated.
#include <unistd.h>
#include <zuntsim/operations.h>

#include <cstdio>
#include <string>

#include "bench.h"
#include "heap_count.h"
#include "test_vm.h"

namespace {

// The benchmark's own classes beside the Java side: the last class path given wins.
[[maybe_unused]] const bool kVmOptions =
    testing_vm::withoutCheckJni() &&
    testing_vm::addVmOptions({"-Djava.class.path=" TOUCHMGR_BENCH_CLASSPATH});

constexpr int kSetups = 100;

// Setup and release through the public Java API; the bridge makes one allocation in each
// setup, its context.
void countSetups(JNIEnv* env, paired::Report& report) {
  static paired::Tally tally;
  const uint64_t before = heap_count::watchedAllocations();
  for (int i = 0; i < kSetups; ++i) {
    jobject manager = bench::newObject(env, bench::kManagerClass);
    if (manager == nullptr) return report.fail("setup");
    bench::release(env, manager);
  }
  tally.allocations = heap_count::watchedAllocations() - before;
  tally.operations = kSetups;
  report.gate("bridge heap allocations per setup (and release)", tally, 1);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  JNIEnv* env = testing_vm::env();
  paired::Report report;
  if (!heap_count::watchLibrary(testing_vm::bridgeLibraryPath().c_str())) {
    report.fail("the bridge's code was not found, so its allocations could not be counted");
  }
  zsim_reset();
  zsim_set_counting(true);

  delivery::add(env, report);
  replay::add(env, report);
  control::add(env, report);
  script_load::add(env, report);
  kit::add(env, report);
  countSetups(env, report);

  benchmark::RunSpecifiedBenchmarks();
  control::check(report);
  // The bridge and the floors are compiled alike, but unoptimised the bridge's extra
  // calls and checks weigh far more than they do in a release.
  const std::string buildType = TOUCHMGR_BUILD_TYPE;
  printf("\nBuild type: %s%s\n", buildType.empty() ? "(none)" : buildType.c_str(),
         buildType == "Release" || buildType == "RelWithDebInfo" || buildType == "MinSizeRel"
             ? ""
             : " (unoptimised: the figures say little about a release)");
  report.print(stdout);
  benchmark::Shutdown();

  const auto warnings = testing_vm::jniWarnings();
  for (const auto& warning : warnings) fprintf(stderr, "JNI warning: %s\n", warning.c_str());
  const bool passed = report.passed() && warnings.empty();
  fflush(stdout);
  fflush(stderr);
  // As in the test binaries: static destructors under the VM's running threads upset it.
  _exit(passed ? 0 : 1);
}
