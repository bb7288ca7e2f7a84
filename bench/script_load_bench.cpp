// The load of a large gesture script (millions of points, as a long recording makes) by the
// simulated client's reader, against a read of the same file that only splits it into
// words: what the reader adds to the system's read is its parsing and what it keeps. Beside
// it, the heap that a load needs at its peak against the file's size, and what is left of
// the script once another one replaces it.
#include <fcntl.h>
#include <unistd.h>
#include <zuntsim/script_store.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench.h"
#include "heap_count.h"

namespace script_load {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGestures = 10000;
constexpr int kPointsPerTrack = 150;  // two tracks each: 3 million points in all
constexpr int kPointsPerLine = 10;
constexpr char kSmall[] = "feature 1 supported gestures\ngesture 1\ntrack 1,1\n";

struct Fixture {
  int fd = -1;        // the script's file, unlinked as soon as it is written
  std::string path;   // the file through /proc, for each open
  uint64_t size = 0;  // bytes
  std::vector<char> buffer = std::vector<char>(size_t{1} << 20);  // the words' arm's read
  uint64_t words = 0;
  uint64_t peakBytes = 0;  // the most that one load needed beside what was in use before
  size_t loads = 0;
  paired::Tally left;  // operations: replacements; allocations: bytes left after them
};
Fixture gFixture;

// The script, as a recorder writes one: features, then each gesture's pause, line and its
// two tracks of points, ten to a line.
bool writeScript(Fixture& f) {
  char pattern[] = "/tmp/touchmgr-script-load-XXXXXX";
  f.fd = mkstemp(pattern);
  if (f.fd < 0) return false;
  unlink(pattern);
  f.path = "/proc/self/fd/" + std::to_string(f.fd);
  std::string text = "screen 1080 1920\nfeature 1 supported gestures\nfeature 2 supported\n";
  auto number = [&text](int value) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text.append(digits, end);
  };
  for (int g = 0; g < kGestures; ++g) {
    text += "pause 16\ngesture ";
    number(g % 7);
    text += ' ';
    number(g);
    for (int t = 0; t < 2; ++t) {
      text += "\ntrack";
      for (int i = 0; i < kPointsPerTrack; ++i) {
        text += i > 0 && i % kPointsPerLine == 0 ? "\n     " : " ";
        number(100 + (g * 7 + i * 3 + t * 500) % 980);
        text += ',';
        number(200 + (g * 11 + i * 5) % 1700);
      }
    }
    text += '\n';
    if (text.size() > (size_t{1} << 20) || g + 1 == kGestures) {
      if (write(f.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
      f.size += text.size();
      text.clear();
    }
  }
  return true;
}

bool loadSmall() {
  char error[512] = "";
  if (zsim_replay_load_text("small", 5, kSmall, sizeof kSmall - 1, error, sizeof error) == 0) {
    return true;
  }
  fprintf(stderr, "script_load: %s\n", error);
  return false;
}

// Loads of the large script, each with the small one loaded before and after it: the time
// of the large one's load, its heap at the peak, and what the small one's load leaves.
paired::Batch loadBatch(Fixture* f) {
  return [f](int64_t count) {
    double seconds = 0;
    for (int64_t i = 0; i < count; ++i) {
      if (!loadSmall()) return -1.0;
      const uint64_t before = heap_count::liveBytes();
      heap_count::resetPeak();
      char error[512] = "";
      const auto start = Clock::now();
      const int status = zsim_replay_load(f->path.c_str(), error, sizeof error);
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
      if (status != 0) {
        fprintf(stderr, "script_load: %s\n", error);
        return -1.0;
      }
      f->peakBytes = std::max(f->peakBytes, heap_count::peakBytes() - before);
      ++f->loads;
      if (!loadSmall()) return -1.0;
      const uint64_t after = heap_count::liveBytes();
      // Only growth is left behind. The heap may also fall meanwhile: a delivery thread of an
      // earlier row frees its own state after its client's deinit has returned.
      f->left.allocations += after > before ? after - before : 0;
      ++f->left.operations;
    }
    zsim_replay_clear();
    return seconds;
  };
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The floor: the file read as the reader reads it, a piece at a time, and split into words.
paired::Batch wordsBatch(Fixture* f) {
  return [f](int64_t count) {
    const auto start = Clock::now();
    for (int64_t i = 0; i < count; ++i) {
      const int fd = open(f->path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return -1.0;
      uint64_t words = 0;
      bool inWord = false;
      ssize_t n;
      while ((n = read(fd, f->buffer.data(), f->buffer.size())) > 0) {
        for (ssize_t k = 0; k < n; ++k) {
          const bool space = isSpace(f->buffer[static_cast<size_t>(k)]);
          words += !space && !inWord ? 1 : 0;
          inWord = !space;
        }
      }
      close(fd);
      if (n < 0) return -1.0;
      f->words = words;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  };
}

std::string megabytes(uint64_t bytes) {
  char text[32];
  snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

void add(JNIEnv*, paired::Report& report) {
  Fixture& f = gFixture;
  if (!writeScript(f)) return report.fail("script_load: the large script could not be written");
  // Both arms must read the whole file: the reader every point, the floor every word.
  zsim_script_summary summary{};
  char error[512] = "";
  if (zsim_replay_load_summary(f.path.data(), f.path.size(), &summary, error, sizeof error) != 0) {
    return report.fail(std::string("script_load: ") + error);
  }
  const size_t points = summary.point_count;
  zsim_script_summary_free(&summary);
  zsim_replay_clear();
  if (points != size_t{kGestures} * 2 * kPointsPerTrack || wordsBatch(&f)(1) < 0 ||
      f.words < points) {
    return report.fail("script_load: the script's points or words were not all read");
  }

  const auto& measurement =
      report.add("script/load", {{"load", loadBatch(&f)}, {"words", wordsBatch(&f)}});
  const std::string script =
      std::to_string(points / 1000000) + " million points (" + megabytes(f.size) + ")";
  report.row(
      "load of a script of " + script + ", over a read of the file that splits it into words",
      measurement,
      [](const std::vector<double>& r) {
        return paired::Pair{r[0], r[1]};
      },
      3.0);
  report.figureRow(
      "heap at the peak of that load, the most of any, over the file's size",
      [fixture = &f] {
        return paired::Report::Figure{
            megabytes(fixture->peakBytes), megabytes(fixture->size),
            static_cast<double>(fixture->peakBytes) / static_cast<double>(fixture->size),
            fixture->loads};
      },
      2.0);
  report.gate("heap bytes left after that script is replaced by a small one", f.left, 0);
}

}  // namespace script_load
