// What a development machine's observer sees of a gesture on each of its ways through
// TouchManager, with one observer of the tests' own found by ServiceLoader: for a gesture
// handed to an executor exactly one of its drop and its listener call follows its hand-over,
// a listener call ends with exactly one of its return and its exception, and a direct
// executor that hands the listener's exception back is no refusal as well.
#include <cctype>
#include <string>
#include <vector>

#include "test_vm.h"

namespace {

using testing_vm::LocalFrame;
using testing_vm::takeException;

[[maybe_unused]] const bool kClassPath = testing_vm::addClassPath(TOUCHMGR_OBSERVER_TESTING_JAR);

constexpr char kProtocolClass[] = "com/brevinor/vyr/orvalume/observertesting/ObserverProtocol";

struct Case {
  const char* name;
  std::vector<std::string> lines;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ObserverTest : public testing_vm::VmTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ObserverTest, SeesEachStepOfTheGestureOnce) {
  LocalFrame frame(env_);
  jclass protocol = env_->FindClass(kProtocolClass);
  ASSERT_NE(nullptr, protocol) << takeException(env_);
  jstring name = env_->NewStringUTF(GetParam().name);
  ASSERT_EQ("", takeException(env_));
  auto lines = static_cast<jobjectArray>(env_->CallStaticObjectMethod(
      protocol, env_->GetStaticMethodID(protocol, "run", "(Ljava/lang/String;)[Ljava/lang/String;"),
      name));
  ASSERT_EQ("", takeException(env_));
  EXPECT_EQ(GetParam().lines, testing_vm::stringsOf(env_, lines));
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, ObserverTest,
    ::testing::Values(
        Case{"returns", {"set up", "called 1", "returned 1", "released"}},
        Case{"throws",
             {"set up", "called 1", "threw 1 no", "delivery threw IllegalStateException",
              "released"}},
        Case{"direct executor returns",
             {"set up", "queued 1", "called 1", "returned 1", "released"}},
        Case{"direct executor throws",
             {"set up", "queued 1", "called 1", "threw 1 no",
              "delivery threw IllegalStateException", "released"}},
        Case{"refused",
             {"set up", "queued 1", "dropped 1 by RejectedExecutionException",
              "delivery threw RejectedExecutionException", "released"}},
        Case{"held, then run",
             {"set up", "queued 1", "queued 2", "called 1", "returned 1", "called 2", "returned 2",
              "released"}},
        Case{"held, then the listener replaced",
             {"set up", "queued 1", "queued 2", "dropped 1", "called 2", "returned 2", "released"}},
        Case{"held, then released", {"set up", "queued 1", "released", "dropped 1", "released"}}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

}  // namespace
