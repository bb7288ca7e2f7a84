/*
 * Times competing ways of doing a thing in alternating rounds and prints the comparison as a
 * Markdown table. Report::add() registers a measurement with Google Benchmark, whose run calls
 * Measurement::run(): that calibrates a batch size for each arm, then stores one vector of
 * nanoseconds per operation for each round. Rows, figures and gates hold only pointers and
 * callbacks, which print() reads, so they are set up first, the benchmarks run next, and print()
 * comes last. passed() then turns failures and gates into a verdict for the whole run.
 */
#include "paired.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace paired {
namespace {

// Long enough that the clock's cost and resolution vanish, short enough that a round
// of every arm is over before the machine's load changes much.
constexpr double kBatchSeconds = 0.0005;

// The count at which one batch of the arm lasts about kBatchSeconds. The batches it takes
// to find it are the arm's warm-up, for the JIT as much as for the caches.
int64_t calibrate(const Arm& arm, bool* failed) {
  // Starts at one operation and grows until a batch is long enough. At 1 µs per operation the
  // counts are 1, 16, 256 and 550, the last of which takes 550 µs and is returned.
  int64_t count = 1;
  for (;;) {
    const double seconds = arm.run(count);
    if (seconds < 0) {
      *failed = true;
      return 0;
    }
    if (seconds >= kBatchSeconds) return count;
    // Aims 10% past the goal so that the next batch is likely to be the last. A batch too short to
    // register as any time gives no rate to extrapolate from, so the count grows 16-fold.
    const double wanted = seconds > 0 ? count * kBatchSeconds / seconds * 1.1 : count * 16.0;
    // The lower bound guarantees progress; the upper one keeps a noisy first reading from causing
    // a huge batch.
    count = std::clamp(static_cast<int64_t>(wanted), count * 2, count * 16);
  }
}

// Interpolates linearly between the two nearest sorted values: for 10, 20, 30, 40 and q 0.25 the
// position is 0.75, which gives 17.5. Needs at least one value, since size() - 1 would wrap around
// on an empty vector. It sorts its own copy, so callers keep their order.
double quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const double position = q * static_cast<double>(values.size() - 1);
  const auto below = static_cast<size_t>(position);
  const size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (position - static_cast<double>(below));
}

// The ratio of the medians of values and floors for resamples of the rounds (drawn with
// replacement, the same rounds for both), from a fixed seed so that a report can be rerun.
std::vector<double> resampledRatiosOfMedians(const std::vector<double>& values,
                                             const std::vector<double>& floors) {
  constexpr int kResamples = 400;
  std::mt19937 random(1);
  std::uniform_int_distribution<size_t> pickRound(0, values.size() - 1);
  std::vector<double> ratios;
  std::vector<double> v(values.size()), f(floors.size());
  for (int i = 0; i < kResamples; ++i) {
    for (size_t j = 0; j < values.size(); ++j) {
      // One draw serves both vectors, so a value stays with the floor measured in the same round.
      const size_t round = pickRound(random);
      v[j] = values[round];
      f[j] = floors[round];
    }
    ratios.push_back(quantile(v, 0.5) / quantile(f, 0.5));
  }
  return ratios;
}

// Figures from differences between arms can be negative; those fall through to the last branch and
// are printed in ns.
std::string duration(double ns) {
  char text[32];
  if (ns >= 1e6) {
    snprintf(text, sizeof(text), "%.2f ms", ns / 1e6);
  } else if (ns >= 1000) {
    snprintf(text, sizeof(text), "%.2f µs", ns / 1000);
  } else if (ns >= 10) {
    snprintf(text, sizeof(text), "%.1f ns", ns);
  } else {
    snprintf(text, sizeof(text), "%.2f ns", ns);
  }
  return text;
}

}  // namespace

void Measurement::run(benchmark::State& state) {
  // Google Benchmark may call this more than once while it looks for an iteration count, so only
  // the rounds of the latest call are kept.
  rounds_.clear();
  std::vector<int64_t> counts;
  for (const Arm& arm : arms_) {
    // failed_ is not reset here, so a failure in one call also stops a later one after its first
    // calibration.
    counts.push_back(calibrate(arm, &failed_));
    if (failed_) {
      state.SkipWithError((arm.name + " failed").c_str());
      return;
    }
  }
  for (auto _ : state) {
    std::vector<double> round(arms_.size());
    double seconds = 0;
    // The number of finished rounds decides the direction: three arms run as 0, 1, 2 in the first
    // round and 2, 1, 0 in the second.
    const bool reversed = rounds_.size() % 2 == 1;
    for (size_t step = 0; step < arms_.size(); ++step) {
      const size_t i = reversed ? arms_.size() - 1 - step : step;
      const double taken = arms_[i].run(counts[i]);
      if (taken < 0) {
        failed_ = true;
        // Returns before the round is stored, so rounds_ holds complete rounds only.
        state.SkipWithError((arms_[i].name + " failed").c_str());
        return;
      }
      // Stored under the arm's index, not the step, so that a Pick finds an arm in the same place
      // whichever way the round ran. 0.00055 s for 550 operations gives 1000 ns.
      round[i] = taken * 1e9 / static_cast<double>(counts[i]);
      seconds += taken;
    }
    // With manual time this sum is what Google Benchmark takes as the iteration's length, so work
    // between the batches is left out.
    state.SetIterationTime(seconds);
    rounds_.push_back(std::move(round));
  }
  for (size_t i = 0; i < arms_.size(); ++i) {
    std::vector<double> perOperation;
    for (const auto& round : rounds_) perOperation.push_back(round[i]);
    state.counters[arms_[i].name + "_ns"] = quantile(perOperation, 0.5);
  }
}

// If two arms share a name, the first is found.
size_t Measurement::arm(const std::string& name) const {
  for (size_t i = 0; i < arms_.size(); ++i) {
    if (arms_[i].name == name) return i;
  }
  fprintf(stderr, "no arm called %s\n", name.c_str());
  abort();
}

Measurement& Report::add(const std::string& name, std::vector<Arm> arms) {
  // Held by pointer so that the address stays the same when the vector grows: the registered
  // lambda, the rows and the caller's reference all rely on it. The report must therefore outlive
  // the benchmark run.
  measurements_.push_back(std::make_unique<Measurement>(std::move(arms)));
  Measurement* measurement = measurements_.back().get();
  benchmark::RegisterBenchmark(name.c_str(),
                               [measurement](benchmark::State& state) { measurement->run(state); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  return *measurement;
}

void Report::row(std::string label, const Measurement& measurement, Pick pick, double atMost) {
  // Keeps the measurement's address, not a copy, so rounds recorded after this call still show up
  // in print().
  rows_.push_back({std::move(label), &measurement, std::move(pick), atMost, false});
}

void Report::differenceRow(std::string label, const Measurement& measurement, Pick pick,
                           double atMost) {
  rows_.push_back({std::move(label), &measurement, std::move(pick), atMost, true});
}

void Report::figureRow(std::string label, std::function<Figure()> read, double atMost) {
  figures_.push_back({std::move(label), std::move(read), atMost});
}

void Report::gate(std::string label, const Tally& tally, uint64_t perOperation) {
  // The tally is kept by address and must live until print() and passed() have read it.
  gates_.push_back({std::move(label), &tally, perOperation});
}

void Report::print(FILE* out) const {
  fprintf(out, "\n| case | per operation | floor | ratio (quartiles) | rounds | target | |\n");
  fprintf(out, "|---|---:|---:|---|---:|---|---|\n");
  for (const Row& row : rows_) {
    const auto& rounds = row.measurement->rounds();
    // A measurement that a benchmark filter left out has no rounds, and quantile() could not take
    // an empty vector.
    if (rounds.empty()) {
      fprintf(out, "| %s | | | | 0 | | not run |\n", row.label.c_str());
      continue;
    }
    std::vector<double> values, floors, ratios;
    for (const auto& round : rounds) {
      const Pair pair = row.pick(round);
      values.push_back(pair.value);
      floors.push_back(pair.floor);
      ratios.push_back(pair.value / pair.floor);
    }
    double ratio = quantile(ratios, 0.5);
    // The two ratios can differ: for the pairs 2/1, 3/3 and 10/4 the median of the ratios is 2,
    // but the ratio of the medians is 3/3, or 1. The resampled ratios replace the per-round ones
    // so that the quartiles below describe the same statistic.
    if (row.ofMedians) {
      ratio = quantile(values, 0.5) / quantile(floors, 0.5);
      ratios = resampledRatiosOfMedians(values, floors);
    }
    char target[32] = "";
    const char* verdict = "";
    if (row.atMost > 0) {
      snprintf(target, sizeof(target), "≤ %.2f", row.atMost);
      // Compares the unrounded ratio, so 1.1504 against a target of 1.15 is missed although it
      // prints as 1.150.
      verdict = ratio <= row.atMost ? "met" : "missed";
    }
    fprintf(out, "| %s | %s | %s | %.3f (%.3f–%.3f) | %zu | %s | %s |\n", row.label.c_str(),
            duration(quantile(values, 0.5)).c_str(), duration(quantile(floors, 0.5)).c_str(), ratio,
            quantile(ratios, 0.25), quantile(ratios, 0.75), rounds.size(), target, verdict);
  }
  for (const FigureRow& row : figures_) {
    const Figure figure = row.read();
    if (figure.samples == 0) {
      fprintf(out, "| %s | | | | 0 | | not run |\n", row.label.c_str());
      continue;
    }
    char target[32] = "";
    const char* verdict = "";
    if (row.atMost > 0) {
      snprintf(target, sizeof(target), "≤ %.2f", row.atMost);
      verdict = figure.ratio <= row.atMost ? "met" : "missed";
    }
    fprintf(out, "| %s | %s | %s | %.3f | %zu | %s | %s |\n", row.label.c_str(),
            figure.value.c_str(), figure.floor.c_str(), figure.ratio, figure.samples, target,
            verdict);
  }
  for (const Gate& gate : gates_) {
    const Tally& tally = *gate.tally;
    if (tally.operations == 0) {
      fprintf(out, "| %s | | | | | %llu | not run |\n", gate.label.c_str(),
              static_cast<unsigned long long>(gate.perOperation));
      continue;
    }
    // The comparison is exact in both directions: at 2 allocations each, 100 operations need 200,
    // and 199 fails as 201 does.
    fprintf(out, "| %s | %llu in %llu | | | | %llu each | %s |\n", gate.label.c_str(),
            static_cast<unsigned long long>(tally.allocations),
            static_cast<unsigned long long>(tally.operations),
            static_cast<unsigned long long>(gate.perOperation), gate.holds() ? "met" : "FAILED");
  }
}

// Only records the failure; execution goes on, and passed() reports it later.
void Report::fail(const std::string& what) {
  fprintf(stderr, "benchmark failed: %s\n", what.c_str());
  failed_ = true;
}

bool Report::passed() const {
  if (failed_) return false;
  for (const auto& measurement : measurements_) {
    if (measurement->failed()) return false;
  }
  // A missed ratio target does not count here, only gates do. A tally with neither operations nor
  // allocations holds, as 0 equals 0.
  for (const Gate& gate : gates_) {
    if (!gate.holds()) return false;
  }
  return true;
}

}  // namespace paired
