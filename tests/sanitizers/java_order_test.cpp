// ThreadSanitizer builds only: the order that TouchManager gives its natives reaches TSan
// (harness/java_order.h). The threads take turns through a volatile field, which TSan does
// not see, and the client takes no lock: without the harness's order each test here
// reports a race, and fails (the call with the setup that made the context it reads, the
// release with the call whose context it frees).
#include <string>
#include <vector>

#include "test_vm.h"

namespace {

using testing_vm::stringsOf;
using testing_vm::takeException;

// Interpreted only: a compilation that the threads ask for passes through the VM's locks,
// which TSan sees, and could order what the tests leave to the harness.
const bool kInterpreted = testing_vm::addVmOptions({"-Xint"});

class JavaOrderTest : public testing_vm::VmTest {
 protected:
  // The outcomes of VolatileHandoff's method, which takes no argument.
  std::vector<std::string> handOff(const char* method) {
    testing_vm::LocalFrame frame(env_);
    jclass handoff = env_->FindClass("com/brevinor/vyr/orvalume/testing/VolatileHandoff");
    jmethodID run = env_->GetStaticMethodID(handoff, method, "()[Ljava/lang/String;");
    if (run == nullptr) return {"no method: " + takeException(env_)};
    auto outcomes = static_cast<jobjectArray>(env_->CallStaticObjectMethod(handoff, run));
    const std::string thrown = takeException(env_);
    if (!thrown.empty()) return {thrown};
    return stringsOf(env_, outcomes);
  }
};

TEST_F(JavaOrderTest, ASetupOnOneThreadAndACallOnAnotherAreNoRace) {
  EXPECT_EQ(std::vector<std::string>(4, "returned"), handOff("setUpThenCall"));
}

TEST_F(JavaOrderTest, ACallOnOneThreadAndTheReleaseOnAnotherAreNoRace) {
  EXPECT_EQ(std::vector<std::string>(4, "returned"), handOff("callThenRelease"));
}

}  // namespace
