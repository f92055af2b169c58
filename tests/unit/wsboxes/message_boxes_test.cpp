// The worksheet's boxes connected to the kit stand aside while the kit's loop is not running.
#include <gtest/gtest.h>

#include <string>

#include "worksheet/app/error_frames.h"
#include "worksheet/app/message_boxes.h"

namespace {

TEST(KitMessageBoxes, BeforeTheLoopTheTextsGoToStandardError) {
  connectKitMessageBoxes();
  testing::internal::CaptureStderr();
  showErrorBox("Unable to open file", nullptr);
  showInfoBox("two\nlines");
  EXPECT_EQ(askQueryBox("Save?", QUERY_YES_NO_CANCEL), QUERY_YES);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to open filetwo\nlinesSave?");
  setMessageBoxes(nullptr);
}

}  // namespace
