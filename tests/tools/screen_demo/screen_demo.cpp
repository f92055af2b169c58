// A test program for the screen device and the own-window adapter under Xvfb.
//   screen_demo scene     a document built in code and a scene of device calls drawn in a plain
//                         kit window through the screen device; the same drawn on the test
//                         device first, whose trace lines ("trace ...") say where things go
//   screen_demo adapter   a content window in an own-window adapter's frame: its sizes, focus,
//                         bars and close answers as lines on standard output
//   screen_demo images    an element's off-screen image through its life: made, sized, drawn on,
//                         resized, dropped with its reference device; a colour list as the
//                         display shows it; facts as lines on standard output
//   screen_demo close ID  asks window ID to close, as a window manager does (WM_DELETE_WINDOW)
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "kit/application.h"
#include "kit/window.h"
#include "tests/unit/wsmodel/tree_fixture.h"
#include "worksheet/model/group.h"
#include "worksheet/app/offscreen_image.h"
#include "worksheet/app/window_adapter.h"
#include "worksheet/files/kit_images.h"
#include "worksheet/files/screen_device.h"
#include "worksheet/files/styles.h"

namespace {

void Print(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

constexpr kit::Size SCENE_SIZE{480, 320};
constexpr int MARGIN = 10;
constexpr int SYMBOL_CHAR_STYLE = 4;  // the built-in style of the Symbol character set

// ---- the scene

// A word of the document: a text run one test-font line high.
class Word : public TestText {
 public:
  explicit Word(const char* text) : TestText(text, 60) {}
  void GetExtent(ZExtent* out) const override { *out = ZExtent{60, 18, TEST_FONT_ASCENT}; }
};

// A plain leaf: its box outlined with the current pen, and its baseline.
class Box : public ZLeafElement {
 public:
  std::unique_ptr<ZElement> Clone() const override { return std::make_unique<Box>(); }
  int GetType() const override { return ELEMENT_BUTTON; }
  void GetMarkRect(ZViewMark*) override {}
  void GetExtent(ZExtent* out) const override { *out = ZExtent{40, 12, 9}; }
  void Draw(int x, int y, const ZRect&) override {
    width_ = 40;
    height_ = 12;
    ascent_ = 9;
    Paint(GetDevice(), ZPoint{x + 200, y + ascent_});
  }
};

// A group: its bracket beside what it holds.
class Bracketed : public ZGroup {
 public:
  ~Bracketed() override { DeleteAllChildren(); }
  std::unique_ptr<ZElement> Clone() const override {
    auto copy = std::make_unique<Bracketed>();
    CopyChildrenTo(copy.get());
    return copy;
  }
};

struct Scene {
  ZDocument* document = new ZDocument;
  std::unique_ptr<TestDevice> tracer = std::make_unique<TestDevice>(document);
  int whiteStyle = -1;
  ZKitBitmap bitmap;

  Scene() {
    auto root = std::make_unique<TestSection>("root");
    root->document = document;
    ZElement* section = root.get();
    document->SetRoot(std::move(root));
    // A word, a group holding one, and a box.
    ZElement* last = section->InsertChild(std::make_unique<Word>("Orvex"), nullptr, INSERT_AFTER);
    last = section->InsertChild(std::make_unique<Bracketed>(), last, INSERT_AFTER);
    last->InsertChild(std::make_unique<Word>("draws"), nullptr, INSERT_AFTER);
    section->InsertChild(std::make_unique<Box>(), last, INSERT_AFTER);
    // White, large and bold: drawn with contrast on the white window it shows black.
    auto* white = new ZCharStyle;
    white->SetName("White");
    white->SetFamily("Helvetica");
    white->sizeKind = SIZE_POINTS;
    white->size = 18;
    white->bold = STYLE_ON;
    white->colourKind = COLOUR_VALUE;
    white->red = white->green = white->blue = 255;
    white->colourSet = 1;
    whiteStyle = document->GetStyleTable()->RegisterCharStyle(white, -1);
  }

  void Draw(ZOutputDevice& device, const ZRect& area) {
    device.SetFlagB(1);  // group brackets shown
    device.SelectFont(-1, 0, -1, 0);
    document->DrawRange(&device, area);
    device.PushState(0, COLOUR_VALUE, 1, LINE_SOLID, 0);
    device.SelectFont(-1, 0, -1, 0);
    // Blanks marked with dots, and without.
    device.SetShowsInvisible(1);
    device.DrawText(ZPoint{0, 60}, "x x x", -1, 0);
    device.DrawText(ZPoint{200, 60}, "tab\there\n", -1, 0);
    device.SetShowsInvisible(0);
    device.DrawText(ZPoint{0, 80}, "x x x", -1, 0);
    device.DrawText(ZPoint{200, 80}, "tab\there\n", -1, 0);
    // A selection drawn inverted; the part left of the document is cut off.
    device.DrawText(ZPoint{0, 110}, "selected", -1, 0);
    device.InvertRect(ZRect{-20, 105, 120, 20});
    device.DrawSelectionFrame(ZRect{200, 105, 80, 40}, 5);
    // Points far outside the window, clamped to 16 bits.
    device.DrawLine(ZPoint{0, 155}, ZPoint{100000, 155}, 0);
    device.DrawLine(ZPoint{-100000, 160}, ZPoint{40, 160}, 0);
    // White text: with contrast black, without it invisible.
    device.SelectFont(whiteStyle, 0, -1, 1);
    device.DrawText(ZPoint{0, 170}, "WHITE", -1, 0);
    device.SelectFont(whiteStyle, 0, -1, 0);
    device.DrawText(ZPoint{150, 170}, "WHITE", -1, 0);
    // The named colours and a colour value.
    for (int kind = 1; kind <= 5; ++kind) device.FillRect(ZRect{(kind - 1) * 40, 200, 30, 20}, 0, kind, 1);
    device.FillRect(ZRect{200, 200, 30, 20}, 0x0000FF, COLOUR_VALUE, 1);  // red
    device.DrawBitmap(ZRect{250, 200, 20, 20}, &bitmap);
    device.SelectFont(SYMBOL_CHAR_STYLE, 0, -1, 0);
    device.DrawText(ZPoint{300, 200}, "abp\xE5\xF2\xA5", -1, 0);
    // A long run, copied to the heap, with its blanks marked.
    device.SelectFont(-1, 0, -1, 0);
    device.SetShowsInvisible(1);
    std::string line;
    while (line.size() < 200) line += "ab ";
    line.resize(200);
    device.DrawText(ZPoint{0, 250}, line.c_str(), static_cast<int>(line.size()), 0);
    device.SetShowsInvisible(0);
    device.PopState();
  }
};

class SceneWindow : public kit::Window {
 public:
  explicit SceneWindow(Scene& scene) : kit::Window(nullptr), scene_(scene), device_(scene.document) {
    SetText("Screen Device");
    SetPosSizePixel({0, 0}, SCENE_SIZE);
    device_.SetSurface(this, GetBackground());
    device_.SetMargins(MARGIN, MARGIN, MARGIN, MARGIN);
    device_.SetSize(SCENE_SIZE.width, SCENE_SIZE.height);
    device_.Reformat();
  }
  void Paint(const kit::Rectangle&) override {
    scene_.Draw(device_, ZRect{0, 0, SCENE_SIZE.width, SCENE_SIZE.height});
    Print("painted\n");
  }
  void Resize() override { device_.SetSize(GetOutputSizePixel().width, GetOutputSizePixel().height); }

 private:
  Scene& scene_;
  ZScreenDevice device_;
};

int RunScene(kit::Application& app) {
  ZScreenFontPool pool;
  Scene scene;
  scene.tracer->SetSize(SCENE_SIZE.width, SCENE_SIZE.height);
  scene.tracer->SetMargins(MARGIN, MARGIN, MARGIN, MARGIN);
  scene.tracer->Reformat();
  scene.Draw(*scene.tracer, ZRect{0, 0, SCENE_SIZE.width, SCENE_SIZE.height});
  for (const std::string& line : scene.tracer->log) Print("trace %s\n", line.c_str());
  scene.bitmap.image.SetOutputSizePixel({20, 20});
  scene.bitmap.image.Erase({0, 0, 20, 20}, {255, 0, 0});
  {
    SceneWindow window(scene);
    app.SetAppWindow(&window);
    window.Show();
    app.Execute();
    app.SetAppWindow(nullptr);
  }
  scene.tracer.reset();  // the last device: the document goes with it
  return 0;
}

// ---- the own-window adapter

class RecordingBars : public ZMainWindowBars {
 public:
  void SetMenu(int id) override { Print("menu %d\n", id); }
  void SetToolBar(int id) override { Print("toolbar %d\n", id); }
  void SetContextBar(int index, void*, void*) override { Print("context bar %d\n", index); }
  kit::ToolBox* CurrentToolBar() override { return nullptr; }
  kit::ToolBox* ToolBar(int) override { return nullptr; }
  kit::MenuBar* CurrentMenuBar() override { return nullptr; }
  kit::MenuBar* MenuBar(int) override { return nullptr; }
  kit::ToolBox* CurrentContextBar() override { return nullptr; }
  kit::ToolBox* ContextBar(int) override { return nullptr; }
};

class TracedAdapter : public ZOwnWindowAdapter {
 public:
  TracedAdapter() : ZOwnWindowAdapter(nullptr, 0) {}
  ~TracedAdapter() override { Print("adapter gone\n"); }
};

// Refuses the first close and agrees to the next.
class Content : public ZFocusWindow {
 public:
  explicit Content(ZWindowAdapter* adapter) : ZFocusWindow(adapter) { SetBackground({0, 0, 160}); }
  ~Content() override { Print("content gone\n"); }
  void Resize() override {
    Print("content size %d %d\n", GetOutputSizePixel().width, GetOutputSizePixel().height);
  }
  void GetFocus() override {
    Print("content focus\n");
    SetMenu(1021);
  }
  bool Close() override {
    if (refusals_-- > 0) {
      Print("close refused\n");
      return false;
    }
    Print("close agreed\n");
    return ZFocusWindow::Close();
  }

 private:
  int refusals_ = 1;
};

class AdapterMain : public kit::WorkWindow {
 public:
  AdapterMain() : kit::WorkWindow(nullptr, 0) {
    SetText("Adapter Main");
    SetPosSizePixel({0, 0}, {200, 100});
  }
  void KeyInput(const kit::KeyEvent&) override { Print("main key\n"); }
};

int RunAdapter(kit::Application& app) {
  RecordingBars bars;
  setMainWindowBars(&bars);
  AdapterMain main;
  app.SetAppWindow(&main);
  main.Show();
  auto* adapter = new TracedAdapter;
  new Content(adapter);
  adapter->SetTitle("Adapter Window");
  adapter->GetWorkWindow()->SetPosSizePixel({250, 0}, {300, 200});
  adapter->ShowFrame(true);
  ZWindowSize size;
  adapter->GetSize(&size);
  Print("adapter size %d %d\n", size.width, size.height);
  app.Execute();
  setMainWindowBars(nullptr);
  return 0;
}

// ---- off-screen images

std::string Hex(kit::Color c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", c.red, c.green, c.blue);
  return text;
}

std::string PixelAt(ZOffscreenImage& image, int x, int y) {
  const ZImagePixel p = image.GetPixelColour(x, y);
  char text[16];
  std::snprintf(text, sizeof text, "%02x%02x%02x/%d", p.red, p.green, p.blue, p.zero);
  return text;
}

int RunImages() {
  ZOffscreenImage image;
  kit::VirtualDevice* device = image.GetDevice();
  Print("unsized %dx%d\n", device->GetOutputSizePixel().width, device->GetOutputSizePixel().height);
  image.SetSize(ZExtent{200, 150, 150});
  Print("sized %dx%d same device %d\n", device->GetOutputSizePixel().width, device->GetOutputSizePixel().height,
        image.GetDevice() == device);
  Print("fresh %s\n", PixelAt(image, 100, 75).c_str());
  image.GetDevice()->Erase(kit::Rectangle{0, 0, 200, 150}, kit::Color{0x12, 0x34, 0x56});
  image.SetSize(ZExtent{200, 150, 150});
  Print("same extent %s\n", PixelAt(image, 100, 75).c_str());
  image.SetSize(ZExtent{200, 150, 140});
  Print("new ascent %s same device %d\n", PixelAt(image, 100, 75).c_str(), image.GetDevice() == device);
  image.GetDevice()->Erase(kit::Rectangle{0, 0, 10, 10}, kit::kBlack);
  kit::RgbBitmap copy;
  const int copied = image.CopyToBitmap(&copy);
  Print("copied %d %dx%d %s %s\n", copied, copy.GetSizePixel().width,
        copy.GetSizePixel().height, Hex(copy.GetPixel({5, 5})).c_str(), Hex(copy.GetPixel({50, 50})).c_str());
  kit::VirtualDevice reference;
  image.SetReferenceDevice(&reference);
  Print("dropped %d\n", image.HasDevice());
  Print("remade %dx%d %s\n", image.GetDevice()->GetOutputSizePixel().width,
        image.GetDevice()->GetOutputSizePixel().height, PixelAt(image, 5, 5).c_str());
  std::vector<ZRgb> colours{{0x12, 0x34, 0x56}, {0xff, 0x80, 0x01}};
  image.SetColourList(&colours);
  Print("colours %d", image.GetColourList() == &colours);
  for (const ZRgb& c : colours) Print(" %s", Hex(kit::Color{c.red, c.green, c.blue}).c_str());
  Print("\n");
  return 0;
}

// What a window manager sends when the user closes a window.
int SendClose(const char* id) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 2;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = std::strtoul(id, nullptr, 0);
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XCloseDisplay(display);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "close") return SendClose(argv[2]);
  const std::string mode = argc >= 2 ? argv[1] : "";
  if (mode != "scene" && mode != "adapter" && mode != "images") {
    std::fprintf(stderr, "usage: screen_demo scene | adapter | images | close ID\n");
    return 2;
  }
  kit::Application app;
  if (!app.Open(argc, argv)) return 2;
  if (mode == "images") return RunImages();
  return mode == "scene" ? RunScene(app) : RunAdapter(app);
}
