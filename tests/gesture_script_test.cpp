// The gesture script reader: what a good script becomes, and the one line that each kind
// of bad script gets, with the file and the line.
#include <gesture_script.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using zuntsim::GestureScript;
using GestureData = orvaLume::ITouchManagerClient::GestureData;

// Goes through the stream overload, where the fuzzer passes a pointer and a length. A function
// that returns a value cannot use ASSERT, so after a failed parse the script still comes back;
// callers therefore check a size with ASSERT before they index into it.
GestureScript parsed(const std::string& text) {
  std::istringstream in(text);
  GestureScript script;
  std::string error;
  EXPECT_TRUE(zuntsim::parseGestureScript("good.gestures", in, script, error)) << error;
  return script;
}

// The name given here becomes the start of every message, and the expected errors below are
// written for it. If the script is taken after all, the expectation fails and error comes back as
// the reader left it.
std::string refusal(const std::string& text) {
  std::istringstream in(text);
  GestureScript script;
  std::string error;
  EXPECT_FALSE(zuntsim::parseGestureScript("bad.gestures", in, script, error));
  return error;
}

// "A,B A,B ..." of one track of a record.
std::string pointsOf(const GestureData& record, int track) {
  std::string out;
  // The record's own length ends the loop, so one string comparison checks the number of points as
  // well as their values and order: a length of 3 gives "1,2 -3,-4 5,6".
  for (int i = 0; i < record.trackLengths[track]; ++i) {
    out += (i == 0 ? "" : " ") + std::to_string(record.seriesA[track][i]) + "," +
           std::to_string(record.seriesB[track][i]);
  }
  return out;
}

constexpr char kHeader[] = "feature 1 supported gestures\n";

TEST(GestureScriptTest, ReadsFeaturesScreenPausesAndGestures) {
  // Covers in one text what the reader must accept side by side: comments, an empty line, feature
  // words in either order, a track without points, a gesture without tracks, and both ends of the
  // 32-bit range.
  const GestureScript script = parsed(
      "# a comment line\n"
      "\n"
      "screen 720 1280   # width, height\n"
      "feature 4\n"
      "feature 1 supported gestures\n"
      "feature -2 enabled supported\n"
      "pause 250\n"
      "gesture 3 17\n"
      "track 1,2 -3,-4\n"
      "\t 5,6\r\n"  // a CRLF line of points alone goes on with the track
      "track\n"
      "gesture -7\n"
      "pause 0\n"
      "gesture 2147483647 -2147483648\n"
      "track -2147483648,2147483647\n");

  EXPECT_EQ(720, script.screenWidth);
  EXPECT_EQ(1280, script.screenHeight);
  ASSERT_EQ(3u, script.features.size());
  // Features stay in the order of their lines, 4, 1, -2, and are not sorted by id.
  EXPECT_EQ(4, script.features[0].id);
  EXPECT_FALSE(script.features[0].supported);
  EXPECT_FALSE(script.features[0].enabled);
  EXPECT_EQ(1, script.features[1].id);
  EXPECT_TRUE(script.features[1].supported);
  EXPECT_FALSE(script.features[1].enabled);
  EXPECT_EQ(-2, script.features[2].id);
  EXPECT_TRUE(script.features[2].supported);
  EXPECT_TRUE(script.features[2].enabled);
  EXPECT_TRUE(script.hasGestureFeature);
  EXPECT_EQ(1, script.gestureFeature);

  ASSERT_EQ(3u, script.gestures.size());
  const GestureData first = script.record(0);
  EXPECT_EQ(250u, script.gestures[0].pauseMs);
  EXPECT_EQ(8, script.gestures[0].line);
  EXPECT_EQ(3, first.gestureId);
  EXPECT_EQ(17, first.auxValue);
  // The bare "track" line counts as a second track although no points follow it; its length is
  // checked below to be 0.
  EXPECT_EQ(2, first.trackCount);
  // Two points from the track line and one from the line below it, which has no keyword and ends
  // in CRLF.
  EXPECT_EQ(3, first.trackLengths[0]);
  EXPECT_EQ("1,2 -3,-4 5,6", pointsOf(first, 0));
  EXPECT_EQ(0, first.trackLengths[1]);

  const GestureData second = script.record(1);
  // A pause belongs to the next gesture alone: the 250 before the first gesture is not carried
  // over to this one, which has no pause line.
  EXPECT_EQ(0u, script.gestures[1].pauseMs);
  EXPECT_EQ(-7, second.gestureId);
  // The aux value was left out of "gesture -7", and it reads as 0.
  EXPECT_EQ(0, second.auxValue);
  EXPECT_EQ(0, second.trackCount);

  const GestureData third = script.record(2);
  EXPECT_EQ(INT32_MAX, third.gestureId);
  EXPECT_EQ(INT32_MIN, third.auxValue);
  EXPECT_EQ("-2147483648,2147483647", pointsOf(third, 0));
  // 250 for the first gesture, none for the second and an explicit 0 for the third.
  EXPECT_EQ(250u, script.totalPauseMs());
}

// What the format does not set is zero, so that a record is the same at every read.
TEST(GestureScriptTest, LeavesEveryUnsetFieldOfARecordZero) {
  const GestureScript script = parsed(std::string(kHeader) + "gesture 1 2\ntrack 5,6 7,8\n");
  GestureData expected;
  // Clearing by bytes rather than by fields also zeroes any padding, which the memcmp at the end
  // compares along with the fields.
  std::memset(&expected, 0, sizeof expected);
  expected.gestureId = 1;
  expected.auxValue = 2;
  expected.trackCount = 1;
  expected.trackLengths[0] = 2;
  expected.seriesA[0][0] = 5;
  expected.seriesB[0][0] = 6;
  expected.seriesA[0][1] = 7;
  expected.seriesB[0][1] = 8;
  ASSERT_EQ(1u, script.gestures.size());
  // The replay makes each record in the buffer of the one before.
  GestureData record;
  // The pattern stands in for the remains of an earlier record. Any byte that recordOf fails to
  // set stays 0xab and makes the comparison fail, which a buffer that was already zero would hide.
  std::memset(&record, 0xab, sizeof record);
  script.recordOf(0, record);
  EXPECT_EQ(0, std::memcmp(&expected, &record, sizeof expected));
}

// A script without a single statement is still taken, and since it holds no gestures it needs no
// feature to carry them.
TEST(GestureScriptTest, WithoutScreenOrGesturesTakesTheDefaults) {
  const GestureScript script = parsed("# nothing but a comment\n");
  EXPECT_EQ(GestureScript::kDefaultScreenWidth, script.screenWidth);
  EXPECT_EQ(GestureScript::kDefaultScreenHeight, script.screenHeight);
  EXPECT_TRUE(script.features.empty());
  EXPECT_FALSE(script.hasGestureFeature);
  EXPECT_TRUE(script.gestures.empty());
}

// Numbers that lines of plain points seldom hold are read as in any other line.
TEST(GestureScriptTest, ReadsEveryFormOfANumberOnALineOfPoints) {
  // Plus signs, leading zeros past ten digits, a comment that starts right after a number, and
  // vertical tab and form feed as separators. The points after each # must vanish: 5,5 and 7,7 are
  // not in the expected list.
  const GestureScript script = parsed(std::string(kHeader) +
                                      "gesture 1\ntrack 9,9\n"
                                      "1,1 +2,-2 000000000003,3 -0000000000004,+4#5,5\n"
                                      "\v6,6\f -2147483648,2147483647\t# 7,7\n");
  ASSERT_EQ(1u, script.gestures.size());
  EXPECT_EQ("9,9 1,1 2,-2 3,3 -4,4 6,6 -2147483648,2147483647", pointsOf(script.record(0), 0));
  // One point from the track line, four from the next and two from the last. The store is counted
  // as well as the record, so a commented-out point kept in either would show.
  EXPECT_EQ(7u, script.points.size());
}

// A refusal for a feature comes before the one for every call of its operation; each is
// kept with its line, and written back as the format writes it.
TEST(GestureScriptTest, ReadsRefusalsOfEveryOperation) {
  // For an operation that takes a feature, the count of numbers decides their meaning: "is_enabled
  // 2" is status 2 for every feature, while "is_enabled 5 -6" is status -6 for feature 5 alone.
  const GestureScript script = parsed(
      "refuse create -1\n"
      "refuse init 3   # a status of either sign\n"
      "refuse is_supported 4 -2\n"
      "refuse is_enabled 2\n"
      "refuse is_enabled 5 -6   # after the refusal of every call, still first for its feature\n"
      "feature 1 supported gestures\n"
      "refuse enable 2 -5\n"
      "refuse enable 7\n"
      "refuse disable -9 2147483647\n"
      "refuse configure_vm_region -2147483648\n"
      "gesture 1\n");
  EXPECT_EQ("good.gestures", script.name);
  ASSERT_EQ(9u, script.refusals.size());
  std::vector<std::string> statements;
  for (const zuntsim::ScriptRefusal& refusal : script.refusals) {
    statements.push_back(std::to_string(refusal.line) + ": " + GestureScript::statementOf(refusal));
  }
  EXPECT_EQ((std::vector<std::string>{"1: refuse create -1", "2: refuse init 3",
                                      "3: refuse is_supported 4 -2", "4: refuse is_enabled 2",
                                      "5: refuse is_enabled 5 -6", "7: refuse enable 2 -5",
                                      "8: refuse enable 7", "9: refuse disable -9 2147483647",
                                      "10: refuse configure_vm_region -2147483648"}),
            statements);

  const struct {
    zsim_op op;
    int32_t feature;
    int line;  // of the refusal met; 0 for none
  } calls[] = {
      {ZSIM_OP_ENABLE, 2, 7},       {ZSIM_OP_ENABLE, 3, 8},
      {ZSIM_OP_IS_ENABLED, 5, 5},   {ZSIM_OP_IS_ENABLED, 6, 4},
      {ZSIM_OP_IS_SUPPORTED, 4, 3}, {ZSIM_OP_IS_SUPPORTED, 5, 0},
      {ZSIM_OP_DISABLE, -9, 9},     {ZSIM_OP_DISABLE, 9, 0},
      {ZSIM_OP_INIT, 0, 2},         {ZSIM_OP_CONFIGURE_VM_REGION, 0, 10},
      {ZSIM_OP_DEINIT, 0, 0},
  };
  for (const auto& call : calls) {
    const zuntsim::ScriptRefusal* met = script.refusalOf(call.op, call.feature);
    EXPECT_EQ(call.line, met != nullptr ? met->line : 0)
        << "operation " << call.op << " feature " << call.feature;
  }
  EXPECT_TRUE(parsed(kHeader).refusals.empty());
}

// Two full tracks are the most a record holds; one more point or track is refused.
TEST(GestureScriptTest, TakesTwoTracksOfThreeHundredPointsEach) {
  std::string text = std::string(kHeader) + "gesture 9 0\n";
  for (int track = 0; track < GestureData::kMaxTracks; ++track) {
    text += "track\n";
    // Each point gets its own line, so the limit has to be counted over the whole track and not
    // line by line.
    for (int i = 0; i < GestureData::kMaxTrackLength; ++i) {
      // The offset of 1000 tells the tracks apart: the last point of the first track is 299,-299
      // and that of the second is 1299,-299, so swapped or merged tracks would be noticed.
      text += std::to_string(track * 1000 + i) + "," + std::to_string(-i) + "\n";
    }
  }
  const GestureScript script = parsed(text);
  ASSERT_EQ(1u, script.gestures.size());
  const GestureData record = script.record(0);
  EXPECT_EQ(2, record.trackCount);
  for (int track = 0; track < GestureData::kMaxTracks; ++track) {
    ASSERT_EQ(GestureData::kMaxTrackLength, record.trackLengths[track]);
    EXPECT_EQ(track * 1000 + 299, record.seriesA[track][299]);
    EXPECT_EQ(-299, record.seriesB[track][299]);
  }
  EXPECT_EQ("bad.gestures:605: track has more than 300 points", refusal(text + "1,1\n"));
}

// One bad script and its message. The name becomes part of the test's name, so it must be unique
// within the list and hold only letters, digits and underscores.
struct Bad {
  const char* name;
  std::string text;
  std::string error;  // after "bad.gestures:"
};

// GoogleTest finds this overload through the argument's type and prints the name for a parameter;
// without it, it would fall back to dumping the bytes of the struct.
void PrintTo(const Bad& b, std::ostream* out) { *out << b.name; }

class BadScriptTest : public ::testing::TestWithParam<Bad> {};

TEST_P(BadScriptTest, IsRefusedWithOneLineNamingTheFileAndTheLine) {
  // Compares the whole message, so a wrong line number, a second line or a trailing newline fails
  // the case too.
  EXPECT_EQ("bad.gestures:" + GetParam().error, refusal(GetParam().text));
}

std::string gestureWith(const std::string& lines) {
  return std::string(kHeader) + "gesture 1 0\n" + lines;
}

// Every point starts with a space, so the result can directly follow the word "track" or stand as
// a line of its own.
std::string manyPoints(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += " " + std::to_string(i) + "," + std::to_string(i);
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    EachMistake, BadScriptTest,
    ::testing::Values(
        Bad{"UnknownLine", "# fine\nswipe 1 2\n",
            "2: unknown line 'swipe': expected screen, feature, pause, gesture, track, points or "
            "refuse"},
        Bad{"PointWithOneValue", gestureWith("track 1,2 3\n"),
            "3: point '3' has one value: a point is A,B"},
        Bad{"PointWithTrailingComma", gestureWith("track 1,\n"),
            "3: point '1,' has one value: a point is A,B"},
        Bad{"PointWithLeadingComma", gestureWith("track ,1\n"),
            "3: point ',1' has one value: a point is A,B"},
        Bad{"PointWithThreeValues", gestureWith("track 1,2,3\n"),
            "3: point '1,2,3' has more than two values: a point is A,B"},
        Bad{"PointNotANumber", gestureWith("track 1,2x\n"), "3: '2x' is not a whole number"},
        Bad{"PointOutOfRange", gestureWith("track 2147483648,0\n"),
            "3: '2147483648' is out of range"},
        Bad{"PointFarOutOfRange", gestureWith("track 1,-99999999999999999999\n"),
            "3: '-99999999999999999999' is out of range"},
        Bad{"ThirdTrack", gestureWith("track 1,1\ntrack 2,2\ntrack 3,3\n"),
            "5: a gesture has at most 2 tracks"},
        Bad{"TrackOf301PointsOnOneLine", gestureWith("track" + manyPoints(301) + "\n"),
            "3: track has more than 300 points"},
        Bad{"TrackOf301PointsOverTwoLines",
            gestureWith("track" + manyPoints(200) + "\n" + manyPoints(101) + "\n"),
            "4: track has more than 300 points"},
        // A line of points cut short by a mistake adds none of its points to the track.
        Bad{"MistakeAfterGoodPointsNearTheLimit",
            gestureWith("track" + manyPoints(298) + "\n1,1 2,x\n"), "4: 'x' is not a whole number"},
        Bad{"TrackOutsideAGesture", std::string(kHeader) + "track 1,1\n",
            "2: track outside a gesture: a gesture line comes first"},
        Bad{"PointsOutsideATrack", gestureWith("1,1\n"),
            "3: points outside a track: a track line comes first"},
        Bad{"PointsAfterANewGesture", gestureWith("track 1,1\ngesture 2\n3,3\n"),
            "5: points outside a track: a track line comes first"},
        Bad{"GestureWithoutId", gestureWith("gesture\n"),
            "3: gesture takes an id and an optional aux value"},
        Bad{"GestureWithTooManyWords", gestureWith("gesture 1 2 3\n"),
            "3: gesture takes an id and an optional aux value"},
        Bad{"GestureIdNotANumber", gestureWith("gesture tap\n"), "3: 'tap' is not a whole number"},
        Bad{"AuxOutOfRange", gestureWith("gesture 1 4294967296\n"),
            "3: '4294967296' is out of range"},
        Bad{"NegativePause", std::string(kHeader) + "pause -1\ngesture 1\n",
            "2: a pause cannot be negative"},
        Bad{"PauseWithoutNumber", std::string(kHeader) + "pause\ngesture 1\n",
            "2: pause takes one number of milliseconds"},
        Bad{"PauseAfterPause", std::string(kHeader) + "pause 1\npause 2\ngesture 1\n",
            "3: pause follows a pause: give the gesture one pause"},
        Bad{"PauseAtTheEnd", gestureWith("track 1,1\npause 10\n# end\n"),
            "4: pause at the end: a pause comes before a gesture"},
        Bad{"GesturesWithoutTheirFeature", "feature 1 supported\n\ngesture 1\n",
            "3: no feature carries gestures: mark one 'feature ID supported gestures'"},
        Bad{"FeatureWithoutId", "feature\n",
            "1: feature takes an id, then any of supported, enabled, gestures"},
        Bad{"FeatureWithUnknownWord", "feature 1 on\n",
            "1: unknown feature word 'on': expected supported, enabled or gestures"},
        Bad{"FeatureTwice", "feature 1\nfeature 2\nfeature 1 supported\n",
            "3: feature 1 is declared twice (first on line 1)"},
        Bad{"EnabledButNotSupported", "feature 3 enabled\n",
            "1: feature 3 cannot be enabled without being supported"},
        Bad{"TwoGestureFeatures", "feature 1 supported gestures\nfeature 2 gestures\n",
            "2: feature 2 cannot carry gestures: feature 1 on line 1 does"},
        Bad{"GestureFeatureEnabledAtTheStart", "feature 1 supported enabled gestures\n",
            "1: feature 1 carries gestures, so it starts disabled: the replay begins when it is "
            "enabled"},
        Bad{"ScreenTwice", "screen 1 1\nscreen 2 2\n",
            "2: screen is given twice (first on line 1)"},
        Bad{"ScreenWithOneNumber", "screen 100\n", "1: screen takes a width and a height"},
        Bad{"ScreenEmpty", "screen 0 100\n", "1: screen width and height must be positive"},
        Bad{"RefuseWithoutStatus", "refuse enable\n",
            "1: refuse takes an operation, a feature for the operations that take one, and a "
            "status"},
        Bad{"RefuseWithTooManyWords", "refuse enable 1 2 3\n",
            "1: refuse takes an operation, a feature for the operations that take one, and a "
            "status"},
        Bad{"RefuseUnknownOperation", "refuse deinit -1\n",
            "1: unknown operation 'deinit': expected create, init, is_supported, is_enabled, "
            "enable, disable or configure_vm_region"},
        Bad{"RefuseOperationInUpperCase", "refuse ENABLE -1\n",
            "1: unknown operation 'ENABLE': expected create, init, is_supported, is_enabled, "
            "enable, disable or configure_vm_region"},
        Bad{"RefuseFeatureOfAnOperationWithout", "refuse init 2 -3\n",
            "1: init takes no feature: refuse init STATUS"},
        Bad{"RefuseWithStatusZero", "refuse enable 2 0\n",
            "1: a refusal's status cannot be 0, which is success"},
        Bad{"RefuseStatusNotANumber", "refuse configure_vm_region x\n",
            "1: 'x' is not a whole number"},
        Bad{"RefuseFeatureOutOfRange", "refuse disable 2147483648 -1\n",
            "1: '2147483648' is out of range"},
        Bad{"RefuseTwice", "refuse enable -1\nrefuse enable 2 -2\nrefuse enable -3\n",
            "3: refuse enable is given twice (first on line 1)"},
        Bad{"RefuseFeatureTwice", "refuse is_enabled 2 -1\nrefuse is_enabled 2 -2\n",
            "2: refuse is_enabled 2 is given twice (first on line 1)"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- What a message quotes of the input ------------------------------------------------

struct Quoted {
  const char* name;
  std::string scriptName;  // as the caller names the script
  std::string text;
  std::string error;  // the whole message
};

// Keeps the printed parameter to its plain name, as for Bad above.
void PrintTo(const Quoted& q, std::ostream* out) { *out << q.name; }

class QuotedInputTest : public ::testing::TestWithParam<Quoted> {};

// A quoted byte that a terminal would act on is written escaped, and the message goes on
// to its end: a NUL does not cut it, an ESC does not start a sequence.
TEST_P(QuotedInputTest, IsWrittenSoThatTheWholeMessageShowsAndNothingActsOnTheTerminal) {
  // The stream is built from a std::string, so bytes after a NUL reach the reader. The message is
  // compared as a std::string as well, so a message cut at a NUL would not match.
  std::istringstream in(GetParam().text);
  GestureScript script;
  std::string error;
  EXPECT_FALSE(zuntsim::parseGestureScript(GetParam().scriptName, in, script, error));
  EXPECT_EQ(GetParam().error, error);
}

// Begins with the quote mark that closes the quoted word, so each case ends its own part right
// after the word's last byte.
const std::string kExpected =
    "': expected screen, feature, pause, gesture, track, points or refuse";

// The s suffix keeps NULs inside the literals. Some literals are split because a hex escape takes
// every hex digit after it: "\x80b" would be read as one escape, not as a byte and a letter. Only
// well-formed UTF-8 without control characters stays as it is. F4 8F BF BF is U+10FFFF, the last
// code point, and is kept; F4 90 80 80 would be U+110000, so each of its bytes is escaped. The
// surrogate U+D800 and the overlong forms are escaped the same way.
INSTANTIATE_TEST_SUITE_P(
    EachKindOfByte, QuotedInputTest,
    ::testing::Values(
        Quoted{"Nul", "s", "sw\0ipe 1\n"s, "s:1: unknown line 'sw\\x00ipe" + kExpected},
        Quoted{"NulLast", "s", "swipe\0\n"s, "s:1: unknown line 'swipe\\x00" + kExpected},
        // Every byte of a number counts: a NUL does not end it.
        Quoted{"NulInANumber", "s",
               std::string(kHeader) + "gesture 1\ntrack 1,2\0"
                                      "9\n"s,
               "s:3: '2\\x009' is not a whole number"},
        Quoted{"ControlByte", "s", "feature 1 \x01on\n",
               "s:1: unknown feature word '\\x01on': expected supported, enabled or gestures"},
        Quoted{"EscapeSequence", "s", std::string(kHeader) + "gesture 1\ntrack 1,2\x1b[2J\n",
               "s:3: '2\\x1b[2J' is not a whole number"},
        Quoted{"Delete", "s", std::string(kHeader) + "gesture 1\ntrack 1,2\x7f,3\n",
               "s:3: point '1,2\\x7f,3' has more than two values: a point is A,B"},
        // Doubled, so that "\x01" written in a script is not read as the byte 1.
        Quoted{"Backslash", "s", "\\x01\n", "s:1: unknown line '\\\\x01" + kExpected},
        Quoted{"Utf8KeptAsItIs", "s", "wisch\xc3\xa4\xe2\x82\xac\xf0\x9f\x91\x86\n",
               "s:1: unknown line 'wisch\xc3\xa4\xe2\x82\xac\xf0\x9f\x91\x86" + kExpected},
        // U+009B, which some terminals take for ESC [.
        Quoted{"C1Control", "s",
               "a\xc2\x9b"
               "2J\n",
               "s:1: unknown line 'a\\xc2\\x9b2J" + kExpected},
        Quoted{"LoneByte", "s", "a\xff\xfe\n", "s:1: unknown line 'a\\xff\\xfe" + kExpected},
        Quoted{"LeadWithoutItsTail", "s", "a\xe2\x82\n",
               "s:1: unknown line 'a\\xe2\\x82" + kExpected},
        Quoted{"TailWithoutALead", "s",
               "a\x80"
               "b\n",
               "s:1: unknown line 'a\\x80b" + kExpected},
        Quoted{"OverlongSlash", "s", "a\xc0\xaf\n", "s:1: unknown line 'a\\xc0\\xaf" + kExpected},
        Quoted{"OverlongNul", "s", "a\xe0\x80\x80\n",
               "s:1: unknown line 'a\\xe0\\x80\\x80" + kExpected},
        Quoted{"Surrogate", "s", "a\xed\xa0\x80\n",
               "s:1: unknown line 'a\\xed\\xa0\\x80" + kExpected},
        Quoted{"PastTheLastCodePoint", "s", "a\xf4\x90\x80\x80\n",
               "s:1: unknown line 'a\\xf4\\x90\\x80\\x80" + kExpected},
        Quoted{"TheLastCodePoint", "s", "a\xf4\x8f\xbf\xbf\n",
               "s:1: unknown line 'a\xf4\x8f\xbf\xbf" + kExpected},
        Quoted{"ScriptName", "in\x1b]0;title\x07line\\ \0x"s, "swipe\n",
               "in\\x1b]0;title\\x07line\\\\ \\x00x:1: unknown line 'swipe" + kExpected}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Files ----------------------------------------------------------------------------

class ScriptFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must be a writable array and not a pointer to a literal, because mkdtemp replaces the X's in
    // place with the name it chose.
    char pattern[] = "/tmp/gesture-script-XXXXXX";
    // A fatal failure in SetUp keeps the test body from running, so no test writes to a path built
    // from an empty dir_.
    ASSERT_NE(nullptr, mkdtemp(pattern));
    dir_ = pattern;
  }
  void TearDown() override {
    // The files go first, because rmdir removes only an empty directory. A test that creates a
    // file without write() would leave the directory behind.
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(dir_.c_str());
  }
  std::string write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the reader finds the text on disk as soon as the path is returned.
    std::ofstream(path) << text;
    files_.push_back(path);
    return path;
  }
  std::string dir_;
  std::vector<std::string> files_;
};

TEST_F(ScriptFileTest, ReadsAFileAndNamesItInItsErrors) {
  GestureScript script;
  std::string error;
  const std::string good = write("good.gestures", std::string(kHeader) + "gesture 5 6\n");
  ASSERT_TRUE(zuntsim::readGestureScript(good, script, error)) << error;
  ASSERT_EQ(1u, script.gestures.size());
  EXPECT_EQ(5, script.record(0).gestureId);

  const std::string bad = write("bad.gestures", "feature 1 supported gestures\ngesture x\n");
  // The script and the error of the successful read are reused here, and the exact comparison
  // below shows that nothing from before is left in the message.
  EXPECT_FALSE(zuntsim::readGestureScript(bad, script, error));
  EXPECT_EQ(bad + ":2: 'x' is not a whole number", error);
}

TEST_F(ScriptFileTest, AFileThatCannotBeReadGetsTheSystemsReason) {
  GestureScript script;
  std::string error;
  const std::string missing = dir_ + "/missing.gestures";
  EXPECT_FALSE(zuntsim::readGestureScript(missing, script, error));
  // No line number follows the name, since no line was read. The reason is the C library's text
  // for ENOENT.
  EXPECT_EQ(missing + ": cannot read: No such file or directory", error);

  // On Linux a directory can be opened for reading and only the read itself fails, with EISDIR.
  // This case therefore needs the error of the read to be reported, not just that of the open.
  EXPECT_FALSE(zuntsim::readGestureScript(dir_, script, error));
  EXPECT_EQ(dir_ + ": cannot read: Is a directory", error);
}

// A file name is quoted like the script's words, whether the file is read or not.
TEST_F(ScriptFileTest, QuotesTheControlBytesOfAFileNameEscaped) {
  GestureScript script;
  std::string error;
  const std::string bad = write("bad\x1b[1m\x01.gestures", "swipe\n");
  EXPECT_FALSE(zuntsim::readGestureScript(bad, script, error));
  // The file really exists under the name with the raw bytes, so the reader has to open the name
  // as given and escape it only in the message.
  EXPECT_EQ(dir_ +
                "/bad\\x1b[1m\\x01.gestures:1: unknown line 'swipe': expected screen, feature, "
                "pause, gesture, track, points or refuse",
            error);

  // Even a tab is escaped in a name, as \x09, and this message is built on the path where the file
  // cannot be opened.
  EXPECT_FALSE(zuntsim::readGestureScript(dir_ + "/missing\t.gestures", script, error));
  EXPECT_EQ(dir_ + "/missing\\x09.gestures: cannot read: No such file or directory", error);

  // A NUL would end the C path early, at the file above: such a name opens nothing.
  EXPECT_FALSE(zuntsim::readGestureScript(bad + "\0.old"s, script, error));
  // The file named before the NUL exists and is a bad script, so a name cut short would give its
  // "unknown line" error instead. The message shows the name to its end, past the NUL.
  EXPECT_EQ(dir_ + "/bad\\x1b[1m\\x01.gestures\\x00.old: cannot read: Invalid argument", error);
}

// A script of many pieces of the file: lines cut where a piece ends, a comment longer than
// a piece, CRLF lines and a last line without its newline, with more points than a block of
// the store holds. The file's read gives what the text's does, and both what was written.
TEST_F(ScriptFileTest, ReadsALargeFileAsItsTextAndKeepsEveryPoint) {
  constexpr int kGestures = 400;  // of two full tracks: 240000 points, about 2.5 MB
  auto pointOf = [](int gesture, int track, int i) {
    // No two points of the script share the same pair, so one that lands in the wrong place is
    // always noticed. Equal b values need gestures 11k apart and indexes 5k apart; a then differs
    // by 62k plus the difference of the tracks, which is at most 1, so k must be 0. For example,
    // gesture 1, track 1, index 2 gives 2,17.
    return std::pair<int32_t, int32_t>{gesture * 7 - i * 3 + track, -gesture * 5 + i * 11};
  };
  std::string text = kHeader;
  text += "# " + std::string(1500000, 'c') + "\n";  // longer than a piece of the read
  for (int g = 0; g < kGestures; ++g) {
    // The pause line ends in CRLF and the gesture line in a plain newline, so both endings
    // alternate through the file. The pause equals the gesture's number, which makes a pause given
    // to the wrong gesture visible.
    text += "pause " + std::to_string(g) + "\r\ngesture " + std::to_string(g) + " " +
            std::to_string(-g) + "\n";
    for (int t = 0; t < GestureData::kMaxTracks; ++t) {
      text += "track";
      // A newline takes the place of the space whenever i is a multiple of 1 + (g + t) % 13; the
      // first point always stays on the track line. Gesture 0 has one point a line in track 0 and
      // two in track 1, while track 0 of gesture 12 has thirteen. The changing lengths move the
      // line ends about relative to the pieces of the read.
      for (int i = 0; i < GestureData::kMaxTrackLength; ++i) {
        const auto [a, b] = pointOf(g, t, i);
        // Lines of 1 to 13 points.
        text += (i > 0 && i % (1 + (g + t) % 13) == 0 ? "\n" : " ") + std::to_string(a) + "," +
                std::to_string(b);
      }
      text += "\n";
    }
  }
  // This gesture has no pause, aux value or track. It exists only if the reader handles what is
  // left when the file ends.
  text += "gesture 77";  // no newline at the end
  const std::string path = write("large.gestures", text);

  GestureScript fromFile;
  std::string error;
  ASSERT_TRUE(zuntsim::readGestureScript(path, fromFile, error)) << error;
  ASSERT_EQ(static_cast<size_t>(kGestures) + 1, fromFile.gestures.size());
  // Two tracks of 300 points for each of the 400 gestures; the last gesture adds none.
  EXPECT_EQ(static_cast<size_t>(kGestures) * 600, fromFile.points.size());
  // The pauses are 0 to 399, which add up to 400 * 399 / 2 = 79800, and the final gesture adds 0.
  EXPECT_EQ(static_cast<uint64_t>(kGestures) * (kGestures - 1) / 2, fromFile.totalPauseMs());
  const GestureScript fromText = parsed(text);
  ASSERT_EQ(fromFile.gestures.size(), fromText.gestures.size());
  for (int g = 0; g < kGestures; ++g) {
    const GestureData record = fromFile.record(static_cast<size_t>(g));
    // ASSERT rather than EXPECT inside these loops: one shifted point would otherwise report
    // hundreds of thousands of failures.
    ASSERT_EQ(g, record.gestureId);
    ASSERT_EQ(-g, record.auxValue);
    ASSERT_EQ(2, record.trackCount);
    for (int t = 0; t < GestureData::kMaxTracks; ++t) {
      ASSERT_EQ(GestureData::kMaxTrackLength, record.trackLengths[t]);
      for (int i = 0; i < GestureData::kMaxTrackLength; ++i) {
        const auto [a, b] = pointOf(g, t, i);
        ASSERT_EQ(a, record.seriesA[t][i]) << "gesture " << g << " track " << t << " point " << i;
        ASSERT_EQ(b, record.seriesB[t][i]) << "gesture " << g << " track " << t << " point " << i;
      }
    }
    const GestureData same = fromText.record(static_cast<size_t>(g));
    // Covers what the loops above do not look at, down to any padding, and holds the two ways of
    // reading to the same bytes.
    ASSERT_EQ(0, std::memcmp(&record, &same, sizeof record)) << "gesture " << g;
    ASSERT_EQ(fromText.gestures[g].line, fromFile.gestures[g].line);
    ASSERT_EQ(static_cast<uint32_t>(g), fromFile.gestures[g].pauseMs);
  }
  // The 400 generated gestures have indexes 0 to 399, so kGestures is the index of the one without
  // a newline.
  EXPECT_EQ(77, fromFile.record(kGestures).gestureId);

  // A mistake far into the file is counted to its line across the pieces.
  const auto lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  // The text has as many newlines as counted in lines, and its unended last line is number lines +
  // 1. The newline put in front here ends that line, so the bad track is on lines + 2.
  const std::string bad = write("large-bad.gestures", text + "\ntrack 1,2 3\n");
  EXPECT_FALSE(zuntsim::readGestureScript(bad, fromFile, error));
  EXPECT_EQ(bad + ":" + std::to_string(lines + 2) + ": point '3' has one value: a point is A,B",
            error);
}

}  // namespace
