// The demo inside this test's VM, on each bundled sample: every gesture that its listener
// received is the script's own (ids, aux values, every point), its report names each of
// them, and the picture, rendered by a real SVG renderer, has each track drawn where its
// points are and nothing drawn elsewhere.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "replay_support.h"
#include "test_vm.h"

// Runs the demo through a Java harness over JNI, once or more per sample, and compares what comes
// back with the same script parsed on the C++ side. runDemo turns the harness's result into plain
// C++ values, which the first test checks against the script's records and totals. The second test
// has the demo write an SVG, takes the panel positions from its text, has an outside command
// render it, and fetches the pixels through the harness. Those steps depend on each other in that
// order: each one reads the file the previous one wrote.
extern char** environ;

namespace {

using replay::describeEvents;
using replay::describeScript;
using testing_vm::LocalFrame;
using testing_vm::takeException;
using GestureData = orvaLume::ITouchManagerClient::GestureData;

// Initialised for its side effect: the class path is added during static initialisation, ahead of
// the tests, and nothing reads the value afterwards.
[[maybe_unused]] const bool kClassPath = testing_vm::addClassPath(TOUCHMGR_DEMO_CLASSPATH);

constexpr char kHarnessClass[] = "com/brevinor/vyr/orvalume/demotesting/DemoHarness";
// JNI names use slashes between packages and a dollar sign before a nested class.
constexpr char kOutcomeClass[] = "com/brevinor/vyr/orvalume/demotesting/DemoHarness$Outcome";
const char* const kSamples[] = {"tap", "swipe", "pinch", "full-tracks", "tour"};

std::string samplePath(const std::string& name) {
  return std::string(TOUCHMGR_SAMPLES_DIR "/") + name + ".gestures";
}

struct Outcome {
  // Stays -1 when the harness gave no outcome, so a test that expects 0 fails instead of passing
  // on an empty result.
  int status = -1;
  std::string out;
  std::string err;
  std::vector<std::string> events;  // as replay::describeEvent gives them
};

class DemoTest : public testing_vm::VmTest {
 protected:
  // cls must be the object's class and declare a String field of that name, since the field is
  // looked up by name and exact type. The local references made here are left to the caller's
  // frame.
  std::string stringField(jobject object, jclass cls, const char* name) {
    auto s = static_cast<jstring>(
        env_->GetObjectField(object, env_->GetFieldID(cls, name, "Ljava/lang/String;")));
    return testing_vm::stringOf(env_, s);
  }

  // Passes args to the harness as a Java String array and copies each field of the outcome into
  // C++ values, so the result does not depend on any Java reference once the frame is gone.
  Outcome runDemo(const std::vector<std::string>& args) {
    LocalFrame frame(env_);
    jclass harness = env_->FindClass(kHarnessClass);
    jclass outcomeClass = env_->FindClass(kOutcomeClass);
    EXPECT_TRUE(harness != nullptr && outcomeClass != nullptr) << takeException(env_);
    Outcome result;
    // The expectation above only records a failure, and an ASSERT cannot be used in a function
    // that returns a value, so the early return keeps null classes out of the calls below.
    if (harness == nullptr || outcomeClass == nullptr) return result;
    jobjectArray array = env_->NewObjectArray(static_cast<jsize>(args.size()),
                                              env_->FindClass("java/lang/String"), nullptr);
    for (size_t i = 0; i < args.size(); ++i) {
      jstring arg = env_->NewStringUTF(args[i].c_str());
      env_->SetObjectArrayElement(array, static_cast<jsize>(i), arg);
      // The array holds its own reference to the string, so dropping the local one keeps the count
      // of local references constant however many arguments there are.
      env_->DeleteLocalRef(arg);
    }
    jobject outcome = env_->CallStaticObjectMethod(
        harness,
        env_->GetStaticMethodID(harness, "run",
                                "([Ljava/lang/String;)Lcom/brevinor/vyr/orvalume/demotesting/"
                                "DemoHarness$Outcome;"),
        array);
    // Checked before any field is read, because JNI does not allow such calls while an exception
    // is pending.
    EXPECT_EQ("", takeException(env_));
    if (outcome == nullptr) return result;
    result.status = env_->GetIntField(outcome, env_->GetFieldID(outcomeClass, "status", "I"));
    result.out = stringField(outcome, outcomeClass, "out");
    result.err = stringField(outcome, outcomeClass, "err");
    auto events = static_cast<jobjectArray>(env_->GetObjectField(
        outcome, env_->GetFieldID(outcomeClass, "events",
                                  "[Lcom/brevinor/vyr/orvalume/TouchManager$GestureEvent;")));
    result.events = describeEvents(env_, events);
    return result;
  }

  // The PNG's pixels as 0xRRGGBB; width and height set.
  std::vector<int32_t> pixels(const std::string& png, int& width, int& height) {
    LocalFrame frame(env_);
    jclass harness = env_->FindClass(kHarnessClass);
    jstring path = env_->NewStringUTF(png.c_str());
    // The harness answers with one flat array: width, height, then the pixels. A 2 by 1 image is
    // thus four values, of which the last two are returned.
    auto array = static_cast<jintArray>(env_->CallStaticObjectMethod(
        harness, env_->GetStaticMethodID(harness, "pixels", "(Ljava/lang/String;)[I"), path));
    EXPECT_EQ("", takeException(env_));
    std::vector<int32_t> values(array != nullptr ? env_->GetArrayLength(array) : 0);
    if (!values.empty()) {
      env_->GetIntArrayRegion(array, 0, static_cast<jsize>(values.size()), values.data());
    }
    // Without both sizes there is no image: width and height stay untouched and the empty result
    // tells the caller.
    if (values.size() < 2) return {};
    width = values[0];
    height = values[1];
    return std::vector<int32_t>(values.begin() + 2, values.end());
  }
};

class EachSampleTest : public DemoTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EachSampleTest, ListenerReceivesEveryGestureOfTheScriptAndTheReportNamesThem) {
  const std::string path = samplePath(GetParam());
  const zuntsim::GestureScript script = replay::readScript(path);
  // An empty script would let the comparisons below pass without checking a single gesture.
  ASSERT_FALSE(script.gestures.empty());

  const Outcome outcome = runDemo({path});
  EXPECT_EQ(0, outcome.status) << outcome.err;
  EXPECT_EQ("", outcome.err);
  // Both sides are lists of descriptions, so a missing, extra, altered or reordered gesture makes
  // them differ.
  EXPECT_EQ(describeScript(script), outcome.events);

  size_t tracks = 0, points = 0;
  for (size_t i = 0; i < script.gestures.size(); ++i) {
    const GestureData r = script.record(i);
    const std::string heading = "gesture " + std::to_string(i + 1) + " of " +
                                std::to_string(script.gestures.size()) + ": id " +
                                std::to_string(r.gestureId) + ", aux " + std::to_string(r.auxValue);
    EXPECT_NE(std::string::npos, outcome.out.find(heading)) << heading << "\n" << outcome.out;
    tracks += static_cast<size_t>(r.trackCount);
    for (int t = 0; t < r.trackCount; ++t) points += static_cast<size_t>(r.trackLengths[t]);
  }
  // The optional plural letters let one pattern fit "1 gesture, 1 track, 3 points" as well as
  // larger counts; the ending requires the summary to close the report.
  const std::regex summary("\nsummary: " + std::to_string(script.gestures.size()) + " gestures?, " +
                           std::to_string(tracks) + " tracks?, " + std::to_string(points) +
                           " points?, [0-9]+\\.[0-9]{3} s from the first "
                           "to the last\n$");
  EXPECT_TRUE(std::regex_search(outcome.out, summary)) << outcome.out;
}

INSTANTIATE_TEST_SUITE_P(Samples, EachSampleTest, ::testing::ValuesIn(kSamples),
                         [](const auto& info) {
                           std::string name = info.param;
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so "full-tracks" becomes "fulltracks".
                           name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                           return name;
                         });

// ---- The picture ----------------------------------------------------------------------

// A panel's picture of the screen, as the SVG gives it: where it lies and what it shows.
struct Panel {
  // Position and size are in the picture's units, the screen size in the script's; the ratio
  // between them is the panel's scale.
  double x, y, width, height;
  int screenWidth, screenHeight;
};

// Finds the panels in document order. The pattern relies on this exact order of attributes and a
// viewBox starting at 0 0; a panel written otherwise is left out, which the caller notices by
// comparing the count with the gestures.
std::vector<Panel> panelsOf(const std::string& svg) {
  static const std::regex kPanel(
      "<svg x=\"([0-9.]+)\" y=\"([0-9.]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\" "
      "viewBox=\"0 0 ([0-9]+) ([0-9]+)\"");
  std::vector<Panel> panels;
  for (auto it = std::sregex_iterator(svg.begin(), svg.end(), kPanel); it != std::sregex_iterator();
       ++it) {
    const std::smatch& m = *it;
    panels.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]),
                      std::stoi(m[5]), std::stoi(m[6])});
  }
  return panels;
}

// Runs a command found through PATH and waits for it. Gives its exit status, or -1 if it could not
// be started or was ended by a signal.
int runCommand(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Distance from p to the segment from a to b.
double distanceToSegment(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  const double length2 = dx * dx + dy * dy;
  // t is where p projects onto the line, 0 at a and 1 at b. A segment of no length would divide by
  // zero, so it takes t = 0 and the result is the distance to a.
  double t = length2 == 0 ? 0 : ((px - ax) * dx + (py - ay) * dy) / length2;
  // Clamping keeps the nearest point on the segment: for (0,0) to (10,0) and p = (13,4), t falls
  // from 1.3 to 1 and the distance is 5.
  t = std::fmax(0, std::fmin(1, t));
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Compares red, green and blue one by one. With tolerance 40, a red of 0x1f (31) accepts 0 to 71,
// so slightly blended pixels still match.
bool near(int32_t rgb, int32_t colour, int tolerance) {
  for (int shift = 0; shift <= 16; shift += 8) {
    if (std::abs(((rgb >> shift) & 0xff) - ((colour >> shift) & 0xff)) > tolerance) return false;
  }
  return true;
}

// The colours of the two tracks, as the demo draws them.
constexpr int32_t kTrackColours[] = {0x1f5fd1, 0xe0542a};

TEST_P(EachSampleTest, PictureShowsEachTrackWhereItsPointsAreAndNothingElsewhere) {
  if (sizeof(void*) < 8) GTEST_SKIP() << "the picture is checked on 64-bit hosts only";
  // "command -v" is built into the shell, so it has to go through sh; a non-zero status means the
  // renderer was not found.
  if (runCommand({"sh", "-c", "command -v rsvg-convert >/dev/null"}) != 0) {
    GTEST_SKIP() << "rsvg-convert is not installed";
  }
  const std::string path = samplePath(GetParam());
  const zuntsim::GestureScript script = replay::readScript(path);
  replay::ScratchDir dir;
  const std::string svg = dir.file("gestures.svg");
  const std::string png = dir.file("gestures.png");
  const Outcome outcome = runDemo({path, "--svg", svg});
  ASSERT_EQ(0, outcome.status) << outcome.err;
  EXPECT_NE(std::string::npos, outcome.out.find("\npicture: " + svg + "\n")) << outcome.out;
  // No scale is given: the checks below use SVG coordinates directly as pixel coordinates.
  ASSERT_EQ(0, runCommand({"rsvg-convert", "-o", png, svg}));

  std::ifstream in(svg);
  std::stringstream text;
  text << in.rdbuf();
  const std::vector<Panel> panels = panelsOf(text.str());
  // Panels and gestures are paired by index from here on, so unequal counts must end the test.
  ASSERT_EQ(script.gestures.size(), panels.size());
  int width = 0, height = 0;
  const std::vector<int32_t> image = pixels(png, width, height);
  ASSERT_FALSE(image.empty());
  // Pixels are stored row by row; x and y must lie inside the image, as nothing is checked here.
  auto at = [&](int x, int y) { return image[static_cast<size_t>(y) * width + x]; };

  for (size_t g = 0; g < panels.size(); ++g) {
    const Panel& panel = panels[g];
    const GestureData r = script.record(g);
    EXPECT_EQ(script.screenWidth, panel.screenWidth);
    EXPECT_EQ(script.screenHeight, panel.screenHeight);
    // The documented mapping from a point to the picture's pixels.
    auto pixelOf = [&](int t, int i, double& x, double& y) {
      // The panel's width is a double, so nothing is cut off: with x 20, width 270 and a screen
      // 1080 wide, a value of 540 lands at 20 + 135 = 155.
      x = panel.x + r.seriesA[t][i] * panel.width / panel.screenWidth;
      y = panel.y + r.seriesB[t][i] * panel.height / panel.screenHeight;
    };
    for (int t = 0; t < r.trackCount; ++t) {
      // Every point is drawn in its track's colour: the pixel under it or one beside it.
      for (int i = 0; i < r.trackLengths[t]; ++i) {
        double x, y;
        pixelOf(t, i, x, y);
        bool drawn = false;
        // Searches the 3 by 3 block around the point and stops at the first match, which absorbs
        // rounding in the renderer.
        for (int dy = -1; dy <= 1 && !drawn; ++dy) {
          for (int dx = -1; dx <= 1 && !drawn; ++dx) {
            const int px = static_cast<int>(x) + dx, py = static_cast<int>(y) + dy;
            // The range tests come first so that a point on the picture's edge never reads outside
            // the image.
            drawn = px >= 0 && py >= 0 && px < width && py < height &&
                    near(at(px, py), kTrackColours[t], 40);
          }
        }
        EXPECT_TRUE(drawn) << "gesture " << g + 1 << " track " << t << " point " << i << " at " << x
                           << "," << y << " is not drawn";
      }
      // Every pixel in the track's colour lies on the track: within its dot's radius of it.
      size_t coloured = 0, astray = 0;
      for (int py = static_cast<int>(panel.y); py < panel.y + panel.height; ++py) {
        for (int px = static_cast<int>(panel.x); px < panel.x + panel.width; ++px) {
          // The two track colours differ in red by far more than twice the tolerance (31 against
          // 224), so no pixel counts for both tracks.
          if (!near(at(px, py), kTrackColours[t], 40)) continue;
          ++coloured;
          double best = 1e9;
          for (int i = 0; i < r.trackLengths[t]; ++i) {
            double ax, ay, bx, by;
            pixelOf(t, i, ax, ay);
            // The last point is paired with itself, so a track of one point is still measured, as
            // a segment of no length.
            pixelOf(t, i + 1 < r.trackLengths[t] ? i + 1 : i, bx, by);
            // Half a pixel is added to measure from the pixel's centre; the smallest distance over
            // all segments counts.
            best = std::fmin(best, distanceToSegment(px + 0.5, py + 0.5, ax, ay, bx, by));
          }
          if (best > 9) ++astray;
        }
      }
      // With no coloured pixel at all, the check for stray ones would pass without having looked
      // at anything.
      EXPECT_GT(coloured, 0u);
      EXPECT_EQ(0u, astray) << "gesture " << g + 1 << " track " << t << ": of " << coloured
                            << " pixels in its colour, " << astray << " lie off the track";
    }
  }
}

}  // namespace
