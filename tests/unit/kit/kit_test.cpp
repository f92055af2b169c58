// What the GUI kit does without a display: key codes, application events, the trace's text,
// rectangles, and loops and timers before the display is open.
// GoogleTest before the X headers, whose None macro would rename its types.
#include <gtest/gtest.h>
#include <X11/X.h>
#include <X11/keysym.h>

#include "kit/application.h"
#include "kit/events.h"
#include "kit/trace.h"

namespace {

TEST(Kit, KeyCodes) {
  struct {
    unsigned long sym;
    unsigned state;
    char character;
    uint16_t code;
  } cases[] = {
      {XK_Down, 0, 0, 0x400},        {XK_Up, 0, 0, 0x401},
      {XK_Left, 0, 0, 0x402},        {XK_Right, 0, 0, 0x403},
      {XK_Home, 0, 0, 0x404},        {XK_End, 0, 0, 0x405},
      {XK_Prior, 0, 0, 0x406},       {XK_Next, 0, 0, 0x407},
      {XK_KP_Next, 0, 0, 0x407},     {XK_Return, 0, '\r', 0x500},
      {XK_KP_Enter, 0, '\r', 0x500}, {XK_Escape, 0, 27, 0x501},
      {XK_Tab, 0, '\t', 0x502},      {XK_ISO_Left_Tab, ShiftMask, 0, 0x1502},
      {XK_BackSpace, 0, 8, 0x503},   {XK_Delete, 0, 127, 0x506},
      {XK_a, 0, 'a', 0x200},         {XK_C, ShiftMask | ControlMask, 3, 0x3202},
      {XK_h, ControlMask, 8, 0x2207}, {XK_x, Mod1Mask, 'x', 0x4217},
      {XK_5, 0, '5', 0x105},         {XK_F1, 0, 0, 0x300},
      // A character with no key number, and a modifier alone, have no code.
      {XK_plus, ShiftMask, '+', 0},  {XK_Shift_L, ShiftMask, 0, 0},
      // Lock and other modifier bits do not reach the code.
      {XK_a, LockMask | Mod2Mask, 'A', 0x200},
  };
  for (const auto& c : cases) {
    kit::KeyEvent event = kit::TranslateKey(c.sym, c.state, c.character);
    EXPECT_EQ(event.code, c.code) << std::hex << c.sym;
    EXPECT_EQ(event.character, c.character) << std::hex << c.sym;
  }
  EXPECT_EQ(kit::TranslateButton(Button1), kit::mouse::kLeft);
  EXPECT_EQ(kit::TranslateButton(Button2), kit::mouse::kMiddle);
  EXPECT_EQ(kit::TranslateButton(Button3), kit::mouse::kRight);
  EXPECT_EQ(kit::TranslateButton(Button4), 0);  // the wheel is not a button here
}

TEST(Kit, AppEventText) {
  struct {
    std::string_view text;
    bool taken;
    const char* name;
    const char* data;
  } cases[] = {
      {"Open\n/tmp/a.oxw", true, "Open", "/tmp/a.oxw"},
      {"BM_LAUNCH_TEXT\n1+1;\n2+2;", true, "BM_LAUNCH_TEXT", "1+1;\n2+2;"},
      {"Print\n", true, "Print", ""},
      {"no newline", false, "", ""},
      {"\nno name", false, "", ""},
      {"", false, "", ""},
      {std::string_view("BM_PASTE_TEXT\na\0b", 17), true, "BM_PASTE_TEXT", "a"},
  };
  for (const auto& c : cases) {
    kit::AppEvent event;
    ASSERT_EQ(kit::ParseAppEvent(c.text, event), c.taken) << c.text;
    if (!c.taken) continue;
    EXPECT_EQ(event.name, c.name);
    EXPECT_EQ(event.data.substr(0, event.data.find('\0')), c.data);
  }
  kit::AppEvent event;
  ASSERT_TRUE(kit::ParseAppEvent(std::string_view("X\na\0b", 5), event));
  EXPECT_EQ(event.data.size(), 3u) << "bytes after a NUL are kept";
}

TEST(Kit, TraceEscapesNewlines) {
  EXPECT_EQ(kit::EscapeForTrace("Could not save.\nNo space."), "Could not save.\\nNo space.");
  EXPECT_EQ(kit::EscapeForTrace("\n\n"), "\\n\\n");
  EXPECT_EQ(kit::EscapeForTrace("plain"), "plain");
}

TEST(Kit, RectangleArithmetic) {
  kit::Rectangle a{0, 0, 10, 10}, b{5, 5, 10, 10}, apart{20, 20, 5, 5};
  EXPECT_EQ(a.Intersection(b), kit::Rectangle(5, 5, 5, 5));
  EXPECT_TRUE(a.Intersection(apart).IsEmpty());
  EXPECT_EQ(a.Union(b), kit::Rectangle(0, 0, 15, 15));
  EXPECT_EQ(kit::Rectangle().Union(b), b);
  kit::Region region;
  region.Union({});
  EXPECT_TRUE(region.IsEmpty());
  region.Union(a);
  region.Union(apart);
  EXPECT_EQ(region.Bounds(), kit::Rectangle(0, 0, 25, 25));
}

TEST(Kit, LoopsAndTimersWithoutDisplayDoNothing) {
  kit::Application app;  // not opened
  kit::ModalLoop loop;
  EXPECT_EQ(loop.Run(), kit::ModalLoop::kRefused);
  kit::Timer timer;
  timer.SetTimeout(1);
  timer.Start();
  EXPECT_FALSE(timer.IsActive());
  EXPECT_FALSE(app.AnyInput());
  app.Execute();  // returns at once
}

}  // namespace
