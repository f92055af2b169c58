// A test program on the GUI kit: a window with a child that draws, and a line on standard output
// for everything it receives. Keys run the cases: t timers, m nested modal loops, s scroll,
// f font metrics, p pixels of the copied image, i idle handlers, c the child captures the mouse,
// y the any-input test with a due timer, d draining X events with none waiting, k and h show
// and hide the text cursor in the child, b bell, x a failure inside a callback.
//   kit_demo            the window
//   kit_demo close ID   asks window ID to close, as a window manager does (WM_DELETE_WINDOW)
//   kit_demo frames     MDI frames, menus, tool box, status bar, splitter, popup (frames.cpp)
//   kit_demo data       clipboard, drag and drop, cut buffer, metafiles (data.cpp)
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "kit/application.h"
#include "kit/device.h"
#include "kit/limits.h"
#include "kit/trace.h"
#include "kit/window.h"
#include "data.h"
#include "frames.h"

using namespace std::chrono_literals;

bool RunDialogCase(char key, kit::Window& owner);

namespace {

constexpr kit::Color kBandColours[] = {{0, 0, 255}, {255, 255, 0}, {0, 160, 0}, {255, 0, 255}};
constexpr int kBand = 10;
constexpr kit::Point kImageAt{240, 20};
constexpr kit::Size kImageSize{50, 50};

void Print(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

void PrintPaint(const char* name, const kit::Rectangle& r) {
  Print("paint %s %d %d %d %d\n", name, r.left, r.top, r.width, r.height);
}

void PrintMouse(const char* what, const char* name, const kit::MouseEvent& e) {
  Print("%s %s %d %d buttons %d clicks %d modifiers 0x%04x\n", what, name, e.position.x,
        e.position.y, e.buttons, e.clicks, e.modifiers);
}

// Horizontal bands whose colour follows the scrolled position.
class Canvas : public kit::Window {
 public:
  explicit Canvas(kit::Window* parent) : kit::Window(parent) {}
  int offset = 0;

  void Paint(const kit::Rectangle& rect) override {
    PrintPaint("canvas", rect);
    kit::Size size = GetOutputSizePixel();
    for (int y = 0; y < size.height; y += kBand) {
      int band = ((y + offset) / kBand) % 4;
      Erase({0, y, size.width, kBand}, kBandColours[band]);
    }
  }
  void MouseButtonDown(const kit::MouseEvent& e) override { PrintMouse("down", "canvas", e); }
  void MouseButtonUp(const kit::MouseEvent& e) override {
    PrintMouse("up", "canvas", e);
    ReleaseMouse();
  }
};

class MainWindow : public kit::Window {
 public:
  MainWindow() : kit::Window(nullptr), canvas(this) {
    SetText("Kit Demo");
    SetPosSizePixel({0, 0}, {320, 240});
    canvas.SetPosSizePixel({20, 20}, {200, 100});
    canvas.Show();
    // The off-screen image: blue, a yellow top-left quarter, a red diagonal.
    image.SetOutputSizePixel(kImageSize);
    image.Erase({0, 0, kImageSize.width, kImageSize.height}, {0, 0, 255});
    image.Erase({0, 0, kImageSize.width / 2, kImageSize.height / 2}, {255, 255, 0});
    image.SetPen({{255, 0, 0}, kit::PenStyle::kSolid, 1});
    image.DrawLine({0, 0}, {kImageSize.width - 1, kImageSize.height - 1});
    once.SetTimeout(100);
    once.SetHandler([] { Print("timer once\n"); });
    repeat.SetTimeout(40);
    repeat.SetHandler([this] {
      Print("timer repeat %d\n", ++repeats);
      if (repeats == 3) repeat.Stop();
    });
  }

  void Paint(const kit::Rectangle& rect) override {
    PrintPaint("main", rect);
    SetBrush({{255, 0, 0}, false});
    SetPen({kit::kBlack, kit::PenStyle::kSolid, 1});
    DrawPolygon({{20, 140}, {80, 140}, {50, 200}});
    SetPen({{0, 0, 255}, kit::PenStyle::kDash, 2});
    DrawLine({100, 220}, {300, 220});
    SetPen({kit::kBlack, kit::PenStyle::kSolid, 1});
    if (SetFont({"Times", 12, false, false})) DrawText({100, 140}, "Orvex");
    CopyArea(image, {0, 0}, kImageSize, kImageAt);
    // Yellow over the red triangle in XOR gives green.
    SetRasterOp(kit::RasterOp::kXor);
    SetPen({kit::kBlack, kit::PenStyle::kNone, 0});
    SetBrush({{255, 255, 0}, false});
    DrawRect({40, 150, 10, 10});
    SetRasterOp(kit::RasterOp::kOverpaint);
    // A grey fill through a clip region: only the clipped square takes it.
    SetClipRegion(kit::Region({100, 180, 20, 20}));
    Erase({90, 170, 50, 40}, {128, 128, 128});
    SetClipRegion();
    SetPen({kit::kBlack, kit::PenStyle::kSolid, 1});
    SetRasterOp(kit::RasterOp::kInvert);
    Invert({240, 100, 20, 20});
    SetRasterOp(kit::RasterOp::kOverpaint);
  }

  void Resize() override {
    Print("resize %d %d\n", GetOutputSizePixel().width, GetOutputSizePixel().height);
  }
  void GetFocus() override { Print("focus main\n"); }
  void LoseFocus() override { Print("unfocus main\n"); }
  void MouseButtonDown(const kit::MouseEvent& e) override { PrintMouse("down", "main", e); }
  void MouseButtonUp(const kit::MouseEvent& e) override { PrintMouse("up", "main", e); }

  void KeyInput(const kit::KeyEvent& e) override {
    Print("key 0x%04x char %d\n", e.code, e.character);
    if (e.Modifiers()) return;
    switch (e.character) {
      case 't':
        repeats = 0;
        once.Start();
        repeat.Start();
        break;
      case 'm':
        Nest(1);
        break;
      case 's':
        canvas.offset += kBand;
        canvas.Scroll(0, -kBand);
        Print("scrolled\n");
        break;
      case 'f': {
        kit::FontMetric m = GetFontMetric();
        Print("font %s|%s|%g|%d|%d|%d\n", m.family.c_str(), m.file.c_str(), m.pixel_size, m.ascent,
              m.descent, GetTextWidth("Orvex"));
        break;
      }
      case 'p':
        for (kit::Point at : {kit::Point{10, 2}, kit::Point{40, 10}, kit::Point{30, 30}}) {
          kit::Color c = GetPixel({kImageAt.x + at.x, kImageAt.y + at.y});
          Print("pixel %d %d %06x\n", at.x, at.y, unsigned(c.Rgb()));
        }
        break;
      case 'i':
        low.SetPriority(5);
        low.SetHandler([this] {
          Print("idle 5\n");
          low.Stop();
        });
        high.SetPriority(1);
        high.SetHandler([this] {
          Print("idle 1\n");
          high.Stop();
        });
        low.Start();
        high.Start();
        break;
      case 'c':
        canvas.CaptureMouse();
        Print("captured\n");
        break;
      case 'y': {
        kit::Application* app = kit::Application::Current();
        probe.SetTimeout(1);
        probe.Start();
        // Until the timer is due; the loop does not run meanwhile, so it stays waiting.
        while (!app->AnyInput(kit::input::kTimer)) std::this_thread::sleep_for(1ms);
        Print("anyinput timer %d mouse %d\n", app->AnyInput(kit::input::kTimer),
              app->AnyInput(kit::input::kMouse));
        break;
      }
      case 'd':
        kit::Application::Current()->DrainXEvents();
        Print("drained\n");
        break;
      case 'k':
        canvas.SetCursor(&cursor);
        cursor.SetPos({100, 40});
        cursor.SetSize({2, 16});
        cursor.Show();
        Print("cursor shown\n");
        break;
      case 'h':
        cursor.Hide();
        Print("cursor hidden\n");
        break;
      case 'b':
        kit::Application::Current()->Beep();
        break;
      case 'x':
        throw std::runtime_error("a failure inside a key handler");
      default:
        RunDialogCase(e.character, *this);  // dialogs.cpp
        break;
    }
  }

  bool Close() override {
    Print("close\n");
    return kit::Window::Close();
  }

 private:
  // Level N of nested modal loops; each level's timer opens the next, and the level past the
  // limit is refused, which ends the levels below it in turn.
  void Nest(int level) {
    if (level > kit::kMaxModalDepth + 1) return;
    kit::ModalLoop& loop = loops[level];
    kit::Timer& next = openers[level];
    next.SetTimeout(10);
    next.SetHandler([this, level] { Nest(level + 1); });
    next.Start();
    int result = loop.Run();
    next.Stop();
    if (result == kit::ModalLoop::kRefused)
      Print("modal %d refused\n", level);
    else
      Print("modal %d returned %d\n", level, result);
    if (level > 1) loops[level - 1].End(level - 1);
  }

  Canvas canvas;
  kit::Cursor cursor;
  kit::VirtualDevice image;
  kit::Timer once;
  kit::AutoTimer repeat;
  int repeats = 0;
  kit::Idle low, high;
  kit::Timer probe;
  kit::ModalLoop loops[kit::kMaxModalDepth + 2];
  kit::Timer openers[kit::kMaxModalDepth + 2];
};

class DemoApplication : public kit::Application {
 public:
  void AppEvent(const kit::AppEvent& event) override {
    Print("appevent %s: %s\n", event.name.c_str(), kit::EscapeForTrace(event.data).c_str());
  }
};

// What a window manager sends when the user closes a window.
int SendClose(const char* id) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::strtoul(id, nullptr, 0);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "close") return SendClose(argv[2]);
  if (argc >= 2 && std::string(argv[1]) == "frames") return RunFrames(argc, argv);
  if (argc >= 2 && std::string(argv[1]) == "data") return RunData(argc, argv);
  DemoApplication app;
  if (!app.Open(argc, argv)) return 2;
  MainWindow window;
  app.SetAppWindow(&window);
  window.Show();
  try {
    app.Execute();
  } catch (const std::exception& failure) {
    Print("failure: %s\n", failure.what());
    return 3;
  }
  Print("quit\n");
  return 0;
}
