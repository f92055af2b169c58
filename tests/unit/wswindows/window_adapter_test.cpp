// The window adapter's operations on the wrapped window when there is none.
#include <gtest/gtest.h>

#include "worksheet/app/window_adapter.h"

namespace {

// The frame operations of an adapter that has no frame.
class FramelessAdapter : public ZWindowAdapter {
 public:
  bool IsMinimized() const override { return false; }
  bool IsMaximized() const override { return false; }
  bool RestoreWhenAsked() override { return false; }
  bool Maximize() override { return false; }
  void Minimize() override {}
  void SetIcon(int) override {}
  void SetTextIfChanged(const std::string&) override {}
  std::string GetTitle() const override { return ""; }
  void SetTitle(const std::string&) override {}
  void ToTop() override {}
  void ShowFrame(bool) override {}
  kit::Window* GetFrame() override { return nullptr; }
};

TEST(WindowAdapter, WithoutAWindowIgnoresRequestsAndAnswersFalse) {
  FramelessAdapter adapter;
  adapter.Show(true);
  adapter.SetPosition(10, 20);
  adapter.SetSize(ZWindowSize{100, 50, 50});
  adapter.GrabFocus();
  adapter.Activate();
  EXPECT_FALSE(adapter.HasFocus());
  int x = -1, y = -1;
  adapter.GetPosition(&x, &y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);
  ZWindowSize size{7, 7, 7};
  adapter.GetSize(&size);
  EXPECT_EQ(size.width, 0);
  EXPECT_EQ(size.height2, 0);
  EXPECT_TRUE(adapter.Close());  // the base always lets the frame close
  EXPECT_EQ(adapter.GetWindow(), nullptr);
}

}  // namespace
