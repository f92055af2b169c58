// Error frames: nesting, failure records, the memory reserve, reports and their texts.
#include "worksheet/app/error_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "worksheet/app/kernel_support.h"
#include "worksheet/app/word_region.h"

namespace {

// Checks that a raise ends the innermost error frame and leaves its cause in the caller's ZFailure
// pointer, and what the user is then told. Most bodies are lambdas run through runInErrorFrame,
// which returns true when the body completes and false after a raise. The out-of-memory flag, the
// region limit and the connected message boxes are process-wide, so a case that changes one puts
// it back before it ends. Lambdas passed as plain function pointers capture nothing.
std::string captured_stderr(void (*run)()) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

TEST(ErrorFrames, ARaiseResumesTheInnermostFrame) {
  std::vector<std::string> trace;
  // Starts at a record that is not raised here, so the nullptr expected at the end shows that the
  // frame wrote it.
  ZFailure* outer_failure = &memoryFailure;
  bool outer = runInErrorFrame(
      [&] {
        ZFailure* inner_failure = &memoryFailure;
        bool inner = runInErrorFrame(
            [&] {
              EXPECT_EQ(errorFrameDepth(), 2);
              raiseFailure(&streamFailure);
            },
            &inner_failure);
        trace.push_back(inner ? "inner completed" : "inner failed");
        EXPECT_EQ(inner_failure, &streamFailure);
        EXPECT_EQ(errorFrameDepth(), 1);
        EXPECT_TRUE(hasFailed());
        // The inner frame has ended, so this raise goes to the outer one. It carries no record:
        // only the false result, not the null pointer, tells the caller of the failure.
        raiseFailure(nullptr);
      },
      &outer_failure);
  trace.push_back(outer ? "outer completed" : "outer failed");
  EXPECT_EQ(outer_failure, nullptr);
  EXPECT_EQ(errorFrameDepth(), 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"inner failed", "outer failed"}));
  EXPECT_TRUE(runInErrorFrame([] {}));
}

struct Report {
  const char* operation;
  bool out_of_memory;
  const char* text;
};

TEST(ErrorFrames, ReportsNameTheOperation) {
  // The article depends on the exact first letter: "update" gets "an", but "Update" gets "a".
  // Without the out-of-memory flag the text has no article and no advice to save.
  const Report reports[] = {
      {"command", true,
       "You have run out of memory while performing a command.\nPlease save your work and exit."},
      {"update", true,
       "You have run out of memory while performing an update.\nPlease save your work and exit."},
      {"Update", true,
       "You have run out of memory while performing a Update.\nPlease save your work and exit."},
      {"load", false, "Orvex Error.  This load could not be completed."},
  };
  for (const Report& r : reports) {
    SCOPED_TRACE(r.operation);
    setOutOfMemory(r.out_of_memory);
    // Asking for the text leaves the flag as it is, since the report that follows must still print
    // the same words.
    EXPECT_STREQ(commandFailureText(r.operation), r.text);
    testing::internal::CaptureStderr();
    reportCommandFailure(r.operation);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.text);  // unchanged, no newline added
    // Reporting clears both flags, so a failure already told does not carry over into the next
    // command.
    EXPECT_FALSE(isOutOfMemory());
    EXPECT_FALSE(hasFailed());
  }
  // No fixed buffer: a long operation name comes out whole.
  std::string name(600, 'o');
  EXPECT_EQ(std::string(commandFailureText(name.c_str())),
            "Orvex Error.  This " + name + " could not be completed.");
}

TEST(ErrorFrames, TheReserveIsFreedOnce) {
  // Plain statics: the callbacks run once more at static destruction.
  static int released[8];
  static int count;
  count = 0;
  ASSERT_TRUE(registerReleaseCallback([] { if (count < 8) released[count++] = 1; }));
  ASSERT_TRUE(registerReleaseCallback([] { if (count < 8) released[count++] = 2; }));
  allocateMemoryReserve();
  ASSERT_TRUE(memoryReserveHeld());
  // The first round frees the reserve and runs both callbacks in the order of registration. The
  // second finds no reserve, yet runs the callbacks again and fails in the same way, which gives
  // 1, 2, 1, 2.
  for (int exhaustion = 0; exhaustion < 2; ++exhaustion) {
    setOutOfMemory(false);
    ZFailure* failure = nullptr;
    // Calling the installed new-handler directly does what operator new does when it finds no
    // memory, without using any up.
    EXPECT_FALSE(runInErrorFrame([] { std::get_new_handler()(); }, &failure));
    EXPECT_EQ(failure, &memoryFailure);
    EXPECT_TRUE(isOutOfMemory());
    EXPECT_FALSE(memoryReserveHeld());
  }
  EXPECT_EQ(std::vector<int>(released, released + count), (std::vector<int>{1, 2, 1, 2}));
  EXPECT_EQ(std::get_new_handler(), &outOfMemoryHandler);
  // Memory exhausted elsewhere (a plain bad_alloc) is the same memory failure.
  setOutOfMemory(false);
  ZFailure* failure = nullptr;
  EXPECT_FALSE(runInErrorFrame([] { throw std::bad_alloc(); }, &failure));
  EXPECT_EQ(failure, &memoryFailure);
  EXPECT_TRUE(isOutOfMemory());
  setOutOfMemory(false);
}

TEST(ErrorFrames, ForeignAllocationFailureRecordsItsBytes) {
  // With the limit set to the words already in use, the region has no room to grow and the next
  // block fails.
  ws_region_set_limit_for_testing(ws_region_words_in_use());
  memoryFailure.value = 0;
  ZFailure* failure = nullptr;
  EXPECT_FALSE(runInErrorFrame([] { ws_foreign_alloc(3); }, &failure));
  ws_region_clear_limit_for_testing();
  EXPECT_EQ(failure, &memoryFailure);
  EXPECT_EQ(memoryFailure.kind, FAILURE_MEMORY);
  // The record holds bytes, not words: 3 words of 4 bytes each are 12.
  EXPECT_EQ(memoryFailure.value, 12);
  EXPECT_TRUE(isOutOfMemory());
  setOutOfMemory(false);
  std::uint32_t* block = ws_foreign_alloc(3);
  // The OR is 0 only if all three words of the new block are zero.
  EXPECT_EQ(block[0] | block[1] | block[2], 0u);
  ws_foreign_free(block);
  ws_foreign_free(nullptr);
}

TEST(ErrorFrames, KernelCodeRunOutOfRegionFailsAtTheFrame) {
  ws_kernel_init();
  ws_dag_arena_init();
  ws_region_set_limit_for_testing(ws_region_words_in_use());
  ZFailure* failure = nullptr;
  bool done = runInErrorFrame(
      [] {
        // One list might still fit in room the arena already has, so the loop asks for about 20
        // million words to make sure that the region is needed.
        for (int i = 0; i < 100000; ++i) new_dag_zeroed(200, TAG_LIST);
      },
      &failure);
  ws_region_clear_limit_for_testing();
  EXPECT_FALSE(done);
  EXPECT_EQ(failure, &memoryFailure);
  setOutOfMemory(false);
  ws_reset_names();
}

TEST(ErrorFrames, MessagesGoToStandardErrorWithoutAKit) {
  EXPECT_EQ(captured_stderr([] { showErrorBox("no newline", nullptr); }), "no newline");
  EXPECT_EQ(captured_stderr([] { showInfoBox("info"); }), "info");
  testing::internal::CaptureStderr();
  // Without a kit nobody can answer, so the question is printed and taken as answered with yes.
  EXPECT_EQ(askQueryBox("Save?", QUERY_YES_NO_CANCEL), QUERY_YES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Save?");
  // This platform reports no shortage of virtual memory, so the warning never shows.
  EXPECT_EQ(captured_stderr([] { EXPECT_EQ(warnLowVirtualMemory(), 0); }), "");
  std::string low = captured_stderr([] {
    // The second call adds nothing: the expected text holds the warning once.
    warnLowResources();
    warnLowResources();
  });
  EXPECT_EQ(low,
            "Warning:  Your system resources are running low.\nIt is recommended that you save "
            "your work and exit");
}

// A kit's boxes, once connected, take every text and the bell.
class RecordedBoxes : public ZMessageBoxes {
 public:
  std::vector<std::string> shown;
  void ShowError(const char* text, void*) override { shown.push_back(std::string("error:") + text); }
  // Answers no because the answer without a kit is yes, so the result shows which of the two
  // replied. The question itself is not recorded.
  int AskQuery(const char*, int) override { return QUERY_NO; }
  void ShowInfo(const char* text) override { shown.push_back(std::string("info:") + text); }
  void RingBell() override { shown.push_back("bell"); }
};

TEST(ErrorFrames, AConnectedKitShowsTheBoxes) {
  RecordedBoxes boxes;
  setMessageBoxes(&boxes);
  reportCommandFailure("plot");
  EXPECT_EQ(askQueryBox("Save?", QUERY_YES_NO), QUERY_NO);
  // The boxes are a local object, so they must be disconnected before the test returns and the
  // pointer dangles.
  setMessageBoxes(nullptr);
  EXPECT_EQ(boxes.shown,
            (std::vector<std::string>{"bell", "error:Orvex Error.  This plot could not be completed."}));
}

TEST(ErrorFramesDeathTest, ARaiseWithNoFrameEndsTheProgram) {
  // The raise's own text comes first and the fixed line follows with no separator, hence the space
  // after "boom.".
  EXPECT_EXIT(raiseWorksheetError("boom. "), testing::ExitedWithCode(1),
              "boom. Internal Orvex Error.  Exiting.");
  EXPECT_EXIT(outOfMemoryHandler(), testing::ExitedWithCode(1), "Internal Orvex Error");
}

}  // namespace
