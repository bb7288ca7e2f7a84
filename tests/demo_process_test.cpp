// The demo as a user runs it: a java process of the target's VM (under the build's
// emulator on a cross build), its output, its exit status, bad input, a replay that does
// not finish, and Ctrl-C.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "replay_support.h"

extern char** environ;

namespace {

constexpr char kMainClass[] = "com.brevinor.vyr.orvalume.demo.GestureReplayDemo";
constexpr int kSecondsToWait = 300;  // a VM under qemu starts slowly

std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  for (std::string part; std::getline(in, part, separator);) {
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

std::string samplePath(const std::string& name) {
  return std::string(TOUCHMGR_SAMPLES_DIR "/") + name + ".gestures";
}

// One run of the demo in a process of its own, its output read through two pipes.
class DemoProcess {
 public:
  explicit DemoProcess(const std::vector<std::string>& demoArgs) {
    // The launcher first (the emulator of a cross build), then the environment for the VM:
    // through the emulator's flag when it has one, for it must not apply to the emulator.
    std::vector<std::string> args = split(TOUCHMGR_DEMO_LAUNCHER, '|');
    const std::string envFlag = TOUCHMGR_DEMO_ENV_FLAG;
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
    for (const std::string& variable : split(TOUCHMGR_DEMO_LAUNCH_ENV, '|')) {
      if (envFlag.empty()) {
        environment.push_back(variable);
      } else {
        args.push_back(envFlag);
        args.push_back(variable);
      }
    }
    for (const char* arg : {TOUCHMGR_DEMO_JAVA, "-cp", TOUCHMGR_DEMO_CLASSPATH,
                            "-Djava.library.path=" TOUCHMGR_LIBRARY_DIR, kMainClass}) {
      args.emplace_back(arg);
    }
    args.insert(args.end(), demoArgs.begin(), demoArgs.end());

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<char*> argv, envp;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    spawned_ = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    fds_[0] = out[0];
    fds_[1] = err[0];
  }

  ~DemoProcess() {
    if (spawned_ && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(fds_[0]);
    close(fds_[1]);
  }

  DemoProcess(const DemoProcess&) = delete;
  DemoProcess& operator=(const DemoProcess&) = delete;

  // Reads until stdout holds text; false if it did not within the wait.
  bool awaitOutput(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSecondsToWait);
    while (out_.find(text) == std::string::npos) {
      if (!readSome(deadline)) return false;
    }
    return true;
  }

  void signal(int number) { kill(pid_, number); }

  // Reads to the end and waits for the process: its exit status, or 128 + the signal.
  int finish() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kSecondsToWait);
    while (readSome(deadline)) {
    }
    if (!spawned_) return -1;
    if (fds_[0] >= 0 || fds_[1] >= 0) kill(pid_, SIGKILL);  // it did not end in time
    int status = 0;
    waitpid(pid_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& out() const { return out_; }
  const std::string& err() const { return err_; }

 private:
  // Reads what one pipe has; false once both are at their end or the deadline passed.
  bool readSome(std::chrono::steady_clock::time_point deadline) {
    pollfd polled[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
    if (fds_[0] < 0 && fds_[1] < 0) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || poll(polled, 2, static_cast<int>(left.count())) <= 0) return false;
    std::string* targets[2] = {&out_, &err_};
    for (int i = 0; i < 2; ++i) {
      if (polled[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds_[i], buffer, sizeof buffer);
      if (n > 0) {
        targets[i]->append(buffer, static_cast<size_t>(n));
      } else {
        close(fds_[i]);
        fds_[i] = -1;
      }
    }
    return true;
  }

  pid_t pid_ = -1;
  bool spawned_ = false;
  bool reaped_ = false;
  int fds_[2] = {-1, -1};
  std::string out_;
  std::string err_;
};

TEST(DemoProcessTest, PrintsTheFeaturesEachGestureAndTheSummaryAndNothingElse) {
  const std::string tap = samplePath("tap");
  DemoProcess demo({tap});
  EXPECT_EQ(0, demo.finish()) << demo.err();
  EXPECT_EQ("script " + tap +
                ": 1 gesture, 0.200 s of pauses\n"
                "feature 1: supported, disabled, carries the gestures\n"
                "feature 2: supported, enabled\n"
                "feature 3: not supported\n"
                "region configured: Rect(0, 0 - 1080, 1920)\n"
                "enabling feature 1: the replay starts\n"
                "gesture 1 of 1: id 1, aux 0, 1 track\n"
                "  track 0: 3 points: 540,960 541,961 541,962\n"
                "summary: 1 gesture, 1 track, 3 points, 0.000 s from the first to the last\n",
            demo.out());
  EXPECT_EQ("", demo.err()) << "the bridge's log reached the terminal";
}

TEST(DemoProcessTest, VerboseShowsTheBridgesLogDebugLinesIncluded) {
  DemoProcess demo({samplePath("pinch"), "--verbose"});
  EXPECT_EQ(0, demo.finish()) << demo.err();
  const std::string prefix = "(^|\n)TouchManager-JNI ";
  for (const std::string& line : {prefix + "D .*TouchManager JNI_OnLoad is called\n",
                                  prefix + "E .*gestureCallback: NewObject succeeded\n",
                                  prefix + "D .*JNITouchManager destructor: X\n"}) {
    EXPECT_TRUE(std::regex_search(demo.err(), std::regex(line))) << line << "\n" << demo.err();
  }
  EXPECT_NE(std::string::npos, demo.out().find("\nsummary: 1 gesture, 2 tracks, 32 points, "));
}

struct BadInput {
  const char* name;
  const char* script;             // written to bad.gestures; null: no file at all
  std::vector<std::string> args;  // "@SCRIPT@" stands for the script's path
  std::string err;                // with @SCRIPT@ for the path
};

void PrintTo(const BadInput& b, std::ostream* out) { *out << b.name; }

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

std::string replaced(std::string text, const std::string& path) {
  for (size_t at; (at = text.find("@SCRIPT@")) != std::string::npos;) text.replace(at, 8, path);
  return text;
}

std::string pointsLine(int count) {
  std::string line = "track";
  for (int i = 0; i < count; ++i) line += " " + std::to_string(i) + ",1";
  return line + "\n";
}

// Refused before anything is delivered: the one line, status 2, and no report at all.
TEST_P(BadInputTest, GetsOneLineAndStatusTwoAndNoReport) {
  const BadInput& b = GetParam();
  replay::ScratchDir dir;
  const std::string path =
      b.script != nullptr ? dir.write("bad.gestures", b.script) : dir.file("missing.gestures");
  std::vector<std::string> args;
  for (const std::string& arg : b.args) args.push_back(replaced(arg, path));
  DemoProcess demo(args);
  EXPECT_EQ(2, demo.finish());
  EXPECT_EQ(replaced(b.err, path), demo.err());
  EXPECT_EQ("", demo.out());
}

const std::string kUsage =
    "usage: GestureReplayDemo SCRIPT [--svg FILE] [--html FILE] [--record FILE] "
    "[--speed FACTOR | --no-pauses] [--repeat N] [--verbose] [--timeout SECONDS]\n";
const std::string kHeader = "feature 1 supported gestures\ngesture 1 0\n";
const std::string kThirdTrack = kHeader + "track 1,1\ntrack 2,2\ntrack 3,3\n";
const std::string k301Points = kHeader + pointsLine(301);

INSTANTIATE_TEST_SUITE_P(
    EachKind, BadInputTest,
    ::testing::Values(
        BadInput{"MalformedLine",
                 "feature 1 supported gestures\n\nflick 3 4\n",
                 {"@SCRIPT@"},
                 "@SCRIPT@:3: unknown line 'flick': expected screen, feature, pause, gesture, "
                 "track, points or refuse\n"},
        BadInput{"MissingFile",
                 nullptr,
                 {"@SCRIPT@"},
                 "@SCRIPT@: cannot read: No such file or directory\n"},
        BadInput{"ThirdTrack",
                 kThirdTrack.c_str(),
                 {"@SCRIPT@"},
                 "@SCRIPT@:5: a gesture has at most 2 tracks\n"},
        BadInput{"MoreThan300Points",
                 k301Points.c_str(),
                 {"@SCRIPT@"},
                 "@SCRIPT@:3: track has more than 300 points\n"},
        BadInput{"PointWithOneValue",
                 "feature 1 supported gestures\ngesture 1\ntrack 5,5 6\n",
                 {"@SCRIPT@"},
                 "@SCRIPT@:3: point '6' has one value: a point is A,B\n"},
        BadInput{"NoScript", "", {"--verbose"}, "gesture-demo: no script given\n" + kUsage},
        BadInput{
            "SpeedNotAboveZero",
            "",
            {"@SCRIPT@", "--speed", "0"},
            "gesture-demo: --speed needs a factor above zero (--no-pauses for none)\n" + kUsage},
        BadInput{
            "SpeedNotANumber",
            "",
            {"@SCRIPT@", "--speed", "fast"},
            "gesture-demo: --speed needs a factor above zero (--no-pauses for none)\n" + kUsage},
        BadInput{"SpeedAndNoPauses",
                 "",
                 {"@SCRIPT@", "--no-pauses", "--speed", "2"},
                 "gesture-demo: --speed and --no-pauses exclude each other\n" + kUsage},
        BadInput{"RepeatNone",
                 "",
                 {"@SCRIPT@", "--repeat", "0"},
                 "gesture-demo: --repeat needs a whole number of passes, at least 1\n" + kUsage},
        BadInput{"RecordWithoutAFile",
                 "",
                 {"@SCRIPT@", "--record"},
                 "gesture-demo: --record needs a file\n" + kUsage},
        BadInput{"HtmlWithoutAFile",
                 "",
                 {"@SCRIPT@", "--html"},
                 "gesture-demo: --html needs a file\n" + kUsage},
        BadInput{"UnknownOption",
                 "",
                 {"@SCRIPT@", "--colour"},
                 "gesture-demo: unknown option --colour\n" + kUsage}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemoProcessTest, GestureFeatureThatCannotBeEnabledFailsWithTheTouchManagersMessage) {
  replay::ScratchDir dir;
  const std::string path = dir.write("unsupported.gestures", "feature 1 gestures\ngesture 1\n");
  DemoProcess demo({path});
  EXPECT_EQ(1, demo.finish());
  EXPECT_EQ("gesture-demo: the touch manager failed: TouchManagerClient->enable failed\n",
            demo.err());
  EXPECT_NE(std::string::npos,
            demo.out().find("\nsummary: 0 gestures, 0 tracks, 0 points, 0.000 s from the first "
                            "to the last\n"))
      << demo.out();
}

// The second gesture's pause outlasts the timeout: the run ends at the timeout, released,
// with what came and an error, instead of waiting or passing for complete. The first
// gesture needs no more than a VM's start to come, but a busy machine under an emulator
// may take longer than the timeout even for that: the run then reports none.
TEST(DemoProcessTest, ReplayThatDoesNotFinishInTimeIsAnError) {
  replay::ScratchDir dir;
  const std::string path = dir.write("slow.gestures",
                                     "feature 1 supported gestures\ngesture 1\n"
                                     "pause 600000\ngesture 2\n");
  DemoProcess demo({path, "--timeout", "5", "--verbose"});
  EXPECT_EQ(1, demo.finish());
  std::smatch error;
  ASSERT_TRUE(std::regex_search(
      demo.err(), error,
      std::regex("\ngesture-demo: the replay did not finish: ([01]) of 2 gestures came "
                 "within 5\\.0 s\n")))
      << demo.err();
  EXPECT_NE(std::string::npos, demo.err().find("JNITouchManager destructor: X\n"));
  const bool firstCame = error[1] == "1";
  EXPECT_EQ(firstCame,
            demo.out().find("\ngesture 1 of 2: id 1, aux 0, 0 tracks\n") != std::string::npos)
      << demo.out();
  EXPECT_EQ(std::string::npos, demo.out().find("\ngesture 2 of 2")) << demo.out();
  EXPECT_NE(std::string::npos,
            demo.out().find(firstCame ? "\nsummary: 1 gesture, 0 tracks, 0 points, "
                                      : "\nsummary: 0 gestures, 0 tracks, 0 points, "))
      << demo.out();
}

// Ctrl-C while the replay waits out a long pause: the shutdown releases the touch manager
// (the bridge's destructor lines show it) and prints the summary of what came.
TEST(DemoProcessTest, CtrlCReleasesAndPrintsTheSummary) {
  replay::ScratchDir dir;
  const std::string path = dir.write("long.gestures",
                                     "feature 1 supported gestures\ngesture 1\ntrack 1,2\n"
                                     "pause 600000\ngesture 2\n");
  DemoProcess demo({path, "--verbose"});
  ASSERT_TRUE(demo.awaitOutput("gesture 1 of 2")) << demo.out() << demo.err();
  demo.signal(SIGINT);
  EXPECT_EQ(128 + SIGINT, demo.finish());
  EXPECT_NE(std::string::npos,
            demo.out().find("\ninterrupted: releasing the touch manager\nsummary: 1 gesture, 1 "
                            "track, 1 point, 0.000 s from the first to the last\n"))
      << demo.out();
  EXPECT_NE(std::string::npos, demo.err().find("TouchManager Release"));
  EXPECT_NE(std::string::npos, demo.err().find("JNITouchManager destructor: X\n"));
}

// The gesture lines of a run's report: each heading and its tracks, without the rest.
std::string gestureLines(const std::string& out) {
  std::string lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("gesture ", 0) == 0 || line.rfind("  track ", 0) == 0) lines += line + "\n";
  }
  return lines;
}

// What the demo records, replayed by the demo, shows the same gestures; the recording holds
// every pass of a repeated replay and the path is printed as given.
TEST(DemoProcessTest, RecordingReplaysAsTheSameGestures) {
  replay::ScratchDir dir;
  const std::string recording = dir.file("tour.recorded");
  DemoProcess first({samplePath("tour"), "--record", recording, "--repeat", "2", "--speed", "4"});
  EXPECT_EQ(0, first.finish()) << first.err();
  EXPECT_EQ("", first.err());
  EXPECT_NE(std::string::npos,
            first.out().find("\nreplay: speed 4, 2 passes: 6 gestures, 0.550 s of pauses\n"))
      << first.out();
  EXPECT_NE(std::string::npos, first.out().find("\nrecording: " + recording + ": 6 gestures\n"))
      << first.out();

  DemoProcess second({recording});
  EXPECT_EQ(0, second.finish()) << second.err();
  EXPECT_NE(std::string::npos, second.out().find("script " + recording + ": 6 gestures, "))
      << second.out();
  EXPECT_EQ(gestureLines(first.out()), gestureLines(second.out()));
  EXPECT_NE(std::string::npos, gestureLines(second.out()).find("gesture 6 of 6: id 3, aux 17"))
      << second.out();
}

// The lines of a run's report that start with one of the prefixes, in order.
std::string linesStartingWith(const std::string& out, const std::vector<std::string>& prefixes) {
  std::string lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    for (const std::string& prefix : prefixes) {
      if (line.rfind(prefix, 0) == 0) {
        lines += line + "\n";
        break;
      }
    }
  }
  return lines;
}

// A recording of a script on a screen of its own, with features beside the gesture feature,
// replays on that screen with the same features: the region configured and each feature's
// line are those of the run that recorded it.
TEST(DemoProcessTest, RecordingKeepsTheScreenAndTheFeatures) {
  replay::ScratchDir dir;
  const std::string script = dir.write("wide.gestures",
                                       "screen 4000 3000\n"
                                       "feature 2 supported enabled\n"
                                       "feature 1 supported gestures\n"
                                       "feature 7 supported\n"
                                       "feature 3\n"
                                       "gesture 4 1\ntrack 3900,2900 10,20\n");
  const std::string recording = dir.file("wide.recorded");
  DemoProcess first({script, "--record", recording});
  EXPECT_EQ(0, first.finish()) << first.err();
  DemoProcess second({recording});
  EXPECT_EQ(0, second.finish()) << second.err();
  const std::vector<std::string> prefixes = {"feature ", "region configured: "};
  EXPECT_EQ(
      "feature 2: supported, enabled\n"
      "feature 1: supported, disabled, carries the gestures\n"
      "feature 7: supported, disabled\n"
      "feature 3: not supported\n"
      "region configured: Rect(0, 0 - 4000, 3000)\n",
      linesStartingWith(first.out(), prefixes));
  // The recording lists the gesture feature first; the same answers, feature by feature.
  EXPECT_EQ(
      "feature 1: supported, disabled, carries the gestures\n"
      "feature 2: supported, enabled\n"
      "feature 7: supported, disabled\n"
      "feature 3: not supported\n"
      "region configured: Rect(0, 0 - 4000, 3000)\n",
      linesStartingWith(second.out(), prefixes));
  EXPECT_EQ(gestureLines(first.out()), gestureLines(second.out()));
}

// --help answers with the usage and a line an option, on the standard output, and succeeds,
// whatever else is given.
TEST(DemoProcessTest, HelpPrintsTheUsageAndSucceeds) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, std::vector<std::string>{"some.gestures", "--help"}}) {
    DemoProcess demo(args);
    EXPECT_EQ(0, demo.finish()) << demo.err();
    EXPECT_EQ("", demo.err());
    EXPECT_EQ(0u, demo.out().find(kUsage)) << demo.out();
    for (const char* option :
         {"--svg FILE", "--html FILE", "--record FILE", "--speed FACTOR", "--no-pauses",
          "--repeat N", "--verbose", "--timeout SECONDS", "--help"}) {
      EXPECT_NE(std::string::npos, demo.out().find("\n  " + std::string(option) + " "))
          << option << "\n"
          << demo.out();
    }
    EXPECT_EQ(std::string::npos, demo.out().find("region configured")) << "nothing was replayed";
  }
}

// Paths are printed as the user gave them, relative ones too (the test's working folder is
// the build's).
TEST(DemoProcessTest, PathsArePrintedAsGiven) {
  replay::ScratchDir dir;
  const std::string here = std::filesystem::current_path().string();
  const std::string script = std::filesystem::relative(samplePath("tap"), here).string();
  const std::string svg = std::filesystem::relative(dir.file("tap.svg"), here).string();
  const std::string recording = std::filesystem::relative(dir.file("tap.rec"), here).string();
  ASSERT_NE('/', script[0]) << script;
  DemoProcess demo({script, "--svg", svg, "--record", recording});
  EXPECT_EQ(0, demo.finish()) << demo.err();
  EXPECT_EQ(0u, demo.out().find("script " + script + ": 1 gesture")) << demo.out();
  EXPECT_NE(std::string::npos,
            demo.out().find("\npicture: " + svg + "\nrecording: " + recording + ": 1 gesture\n"))
      << demo.out();
}

// A pause of ten minutes is not waited with --no-pauses, nor, near enough, at a speed of a
// million; a demo that ignored either would not finish before the test gave up on it.
TEST(DemoProcessTest, NoPausesAndSpeedShortenTheScriptsPauses) {
  replay::ScratchDir dir;
  const std::string path = dir.write("long.gestures",
                                     "feature 1 supported gestures\ngesture 1\n"
                                     "pause 600000\ngesture 2\n");
  const struct {
    std::vector<std::string> args;
    std::string replayLine;
  } cases[] = {
      {{path, "--no-pauses", "--repeat", "3"},
       "\nreplay: no pauses, 3 passes: 6 gestures, 0.000 s of pauses\n"},
      {{path, "--speed", "1000000"},
       "\nreplay: speed 1000000, 1 pass: 2 gestures, 0.001 s of "
       "pauses\n"},
  };
  for (const auto& c : cases) {
    DemoProcess demo(c.args);
    EXPECT_EQ(0, demo.finish()) << demo.err();
    EXPECT_NE(std::string::npos, demo.out().find(c.replayLine)) << demo.out();
  }
}

// A recording that cannot be written fails before the replay; a script without gestures
// has nothing to record.
TEST(DemoProcessTest, RecordingThatCannotBeMadeIsRefused) {
  replay::ScratchDir dir;
  const std::string unwritable = dir.path() + "/no/such/folder/out.gestures";
  DemoProcess demo({samplePath("tap"), "--record", unwritable});
  EXPECT_EQ(1, demo.finish());
  EXPECT_EQ("gesture-demo: cannot write " + unwritable + ": No such file or directory\n",
            demo.err());
  EXPECT_EQ(std::string::npos, demo.out().find("gesture 1")) << demo.out();

  const std::string empty = dir.write("empty.gestures", "feature 1 supported\n");
  DemoProcess nothing({empty, "--record", dir.file("out.gestures")});
  EXPECT_EQ(2, nothing.finish());
  EXPECT_EQ("gesture-demo: nothing to record: the script has no gestures\n" + kUsage,
            nothing.err());
}

// --html writes the script's playback page before the replay starts, its gestures and points
// the script's, and says where; a page that cannot be written fails before anything is
// replayed. What the page shows in a browser is the page tests' (tests/page).
TEST(DemoProcessTest, HtmlWritesTheScriptsPageBeforeTheReplay) {
  replay::ScratchDir dir;
  const std::string page = dir.file("tour.html");
  DemoProcess demo({samplePath("tour"), "--html", page});
  EXPECT_EQ(0, demo.finish()) << demo.err();
  const std::string out = demo.out();
  const size_t written = out.find("\npage: " + page + "\n");
  EXPECT_NE(std::string::npos, written) << out;
  EXPECT_LT(written, out.find("region configured")) << out;
  std::ifstream in(page);
  std::stringstream text;
  text << in.rdbuf();
  const zuntsim::GestureScript script = replay::readScript(samplePath("tour"));
  const std::string facts = "\"screen\":[" + std::to_string(script.screenWidth) + "," +
                            std::to_string(script.screenHeight) +
                            "],\"gestures\":" + std::to_string(script.gestures.size()) +
                            ",\"points\":" + std::to_string(script.points.size()) + ",";
  EXPECT_NE(std::string::npos, text.str().find(facts)) << facts;

  const std::string unwritable = dir.path() + "/no/such/folder/tour.html";
  DemoProcess refused({samplePath("tour"), "--html", unwritable});
  EXPECT_EQ(1, refused.finish());
  EXPECT_EQ("gesture-demo: cannot write " + unwritable + ": No such file or directory\n",
            refused.err());
  EXPECT_EQ(std::string::npos, refused.out().find("region configured")) << refused.out();
}

}  // namespace
