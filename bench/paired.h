// Side-by-side figures. A measurement has arms (the bridge's way of doing a thing and its
// floor, or several ways) that run in turns: one batch of each per round, in the reverse
// order every other round, so that whatever else the machine does falls on every arm
// alike. A row of the report compares two figures of the same rounds, round by round, and
// gives the median of those ratios and their quartiles.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace paired {

// Runs count operations and returns the seconds they took; a negative value after a
// failure that it has printed.
using Batch = std::function<double(int64_t count)>;

struct Arm {
  std::string name;  // short, for Google Benchmark's counters
  Batch run;
};

class Measurement {
 public:
  explicit Measurement(std::vector<Arm> arms) : arms_(std::move(arms)) {}

  // The body of a Google Benchmark with manual time: every iteration is one round.
  void run(benchmark::State& state);

  // The index of the arm called name; aborts on a name that is not there.
  size_t arm(const std::string& name) const;
  // Nanoseconds per operation of every arm, one entry per round of the last run.
  const std::vector<std::vector<double>>& rounds() const { return rounds_; }
  bool failed() const { return failed_; }

 private:
  std::vector<Arm> arms_;
  std::vector<std::vector<double>> rounds_;
  bool failed_ = false;
};

// What a row compares in one round: a figure and its floor, in nanoseconds.
struct Pair {
  double value;
  double floor;
};
using Pick = std::function<Pair(const std::vector<double>& round)>;

// Operations and the bridge's allocations during them.
struct Tally {
  uint64_t operations = 0;
  uint64_t allocations = 0;
};

class Report {
 public:
  // Registers a Google Benchmark called name whose rounds are those of the measurement.
  Measurement& add(const std::string& name, std::vector<Arm> arms);

  // A row of figures; with atMost > 0 the ratio has that target, otherwise the row is for
  // information. The ratio is the median of the rounds' own ratios, which cancels what
  // both figures of a round share.
  void row(std::string label, const Measurement& measurement, Pick pick, double atMost = 0);

  // The same for figures that are differences between arms, whose ratio round by round
  // would be the ratio of two small noisy numbers: here the ratio of the two medians, with
  // quartiles over resamples of the rounds.
  void differenceRow(std::string label, const Measurement& measurement, Pick pick,
                     double atMost = 0);

  // A figure measured outside the rounds (a size, say), read when the report is printed:
  // what it and its floor show, their ratio and how many samples it took.
  struct Figure {
    std::string value;
    std::string floor;
    double ratio;
    size_t samples;
  };
  // A row of such a figure; with atMost > 0 the ratio has that target.
  void figureRow(std::string label, std::function<Figure()> read, double atMost = 0);

  // A row that the run must pass: exactly perOperation allocations for every operation of
  // tally, read when the report is printed. A tally without operations was not run.
  void gate(std::string label, const Tally& tally, uint64_t perOperation);

  // Fails the run, for a set-up or a check that went wrong; what is printed first.
  void fail(const std::string& what);

  void print(FILE* out) const;
  // False if a gate failed, a measurement could not run or fail was called.
  bool passed() const;

 private:
  struct Row {
    std::string label;
    const Measurement* measurement;
    Pick pick;
    double atMost;
    bool ofMedians;
  };
  struct Gate {
    std::string label;
    const Tally* tally;
    uint64_t perOperation;
    bool holds() const { return tally->allocations == perOperation * tally->operations; }
  };
  std::vector<std::unique_ptr<Measurement>> measurements_;
  std::vector<Row> rows_;
  struct FigureRow {
    std::string label;
    std::function<Figure()> read;
    double atMost;
  };
  std::vector<Gate> gates_;
  std::vector<FigureRow> figures_;
  bool failed_ = false;
};

}  // namespace paired
