// The refusals' C API on its own, in a process without a Java VM: what it will not take,
// counting mode, the reasons it keeps once there are very many, and the replay that cannot
// start for want of a VM.
#include <TouchManagerClient.h>
#include <gtest/gtest.h>
#include <utils/StrongPointer.h>
#include <zuntsim/operations.h>
#include <zuntsim/refusals.h>
#include <zuntsim/script_store.h>

#include <string>
#include <vector>

#include "log_capture.h"

namespace {

using test_log::Line;

void ignoreGesture(const orvaLume::ITouchManagerClient::GestureData*, void*) {}

std::vector<std::string> reasons(uint64_t* dropped = nullptr) {
  zsim_refusal_list list{};
  EXPECT_TRUE(zsim_refusals_get(&list));
  std::vector<std::string> out(list.reasons, list.reasons + list.count);
  if (dropped != nullptr) *dropped = list.dropped;
  zsim_refusal_list_free(&list);
  EXPECT_EQ(nullptr, list.reasons);
  return out;
}

class RefusalApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_log::install();
    zsim_reset();
    test_log::clear();
    orvaLume::TouchManagerClient* created = nullptr;
    ASSERT_EQ(0, VYROrvaLumeTouchManagerClientCreateInstance(&created, &ignoreGesture, nullptr));
    client_ = created;
  }
  void TearDown() override {
    client_.clear();
    zsim_reset();
  }
  android::sp<orvaLume::TouchManagerClient> client_;
};

TEST_F(RefusalApiTest, RefusesWhatCannotBeRefused) {
  const struct {
    const char* what;
    int result;
  } calls[] = {
      {"deinit, whose status no caller reads", zsim_refuse_next(ZSIM_OP_DEINIT, -1)},
      {"every deinit", zsim_refuse_every(ZSIM_OP_DEINIT, -1)},
      {"what is not an operation", zsim_refuse_every(ZSIM_OP_COUNT, -1)},
      {"status 0, which is success", zsim_refuse_next(ZSIM_OP_INIT, 0)},
      {"status 0 of every call", zsim_refuse_every(ZSIM_OP_ENABLE, 0)},
      {"status 0 of a feature", zsim_refuse_feature(ZSIM_OP_ENABLE, 2, 0)},
      {"a feature of init", zsim_refuse_feature(ZSIM_OP_INIT, 2, -1)},
      {"a feature of the factory", zsim_refuse_feature(ZSIM_OP_CREATE_INSTANCE, 2, -1)},
      {"a feature of the region", zsim_refuse_feature(ZSIM_OP_CONFIGURE_VM_REGION, 2, -1)},
      {"accepting deinit", zsim_accept(ZSIM_OP_DEINIT)},
  };
  for (const auto& call : calls) EXPECT_EQ(-1, call.result) << call.what;
  EXPECT_EQ(0, client_->enable(2)) << "a refusal refused refuses nothing";
  EXPECT_EQ(0, zsim_accept(ZSIM_OP_ENABLE));
}

// Counting mode refuses as asked, and keeps and logs nothing, as it records nothing.
TEST_F(RefusalApiTest, CountingModeRefusesButKeepsNoReason) {
  zsim_set_counting(true);
  ASSERT_EQ(0, zsim_refuse_every(ZSIM_OP_IS_ENABLED, -3));
  bool enabled = false;
  EXPECT_EQ(-3, client_->isEnabled(1, enabled));
  EXPECT_EQ(1u, zsim_op_count(ZSIM_OP_IS_ENABLED));
  EXPECT_EQ(std::vector<std::string>{}, reasons());
  EXPECT_EQ(std::vector<Line>{}, test_log::lines());
}

// A soak test that refuses every call keeps the first reasons and counts the rest; each
// refused call still logs its line. The reset forgets them.
TEST_F(RefusalApiTest, KeepsTheFirstTenThousandReasonsAndCountsTheRest) {
  ASSERT_EQ(0, zsim_refuse_every(ZSIM_OP_ENABLE, -1));
  test_log::setPaused(true);
  for (int i = 0; i < 10002; ++i) ASSERT_EQ(-1, client_->enable(i));
  test_log::setPaused(false);
  uint64_t dropped = 0;
  const std::vector<std::string> kept = reasons(&dropped);
  ASSERT_EQ(10000u, kept.size());
  EXPECT_EQ(2u, dropped);
  EXPECT_EQ("enable(0): the test refuses every call with status -1 until it accepts them",
            kept.front());
  EXPECT_EQ("enable(9999): the test refuses every call with status -1 until it accepts them",
            kept.back());
  zsim_refusals_reset();
  EXPECT_EQ(std::vector<std::string>{}, reasons(&dropped));
  EXPECT_EQ(0u, dropped);
  EXPECT_EQ(0, client_->enable(1)) << "the reset ended the refusal";
}

// A replay needs a VM to deliver in: without one, init fails and says so.
TEST_F(RefusalApiTest, InitWithAScriptAndNoVmSaysWhyItFailed) {
  const std::string text = "feature 1 supported gestures\ngesture 1\n";
  char error[256] = "";
  ASSERT_EQ(0, zsim_replay_load_text("s", 1, text.data(), text.size(), error, sizeof error));
  orvaLume::TouchManagerClient* created = nullptr;
  ASSERT_EQ(0, VYROrvaLumeTouchManagerClientCreateInstance(&created, &ignoreGesture, nullptr));
  android::sp<orvaLume::TouchManagerClient> replaying = created;
  test_log::clear();
  EXPECT_EQ(-1, replaying->init());
  EXPECT_EQ(std::vector<std::string>{"init(): there is no Java VM to replay its script in"},
            reasons());
  EXPECT_EQ((std::vector<Line>{{5, ZUNTSIM_LOG_TAG,
                                "the simulated device refused init(): there is no Java VM to "
                                "replay its script in"}}),
            test_log::lines());
  EXPECT_EQ(0, replaying->deinit());
}

}  // namespace
