// oxwtool show: a loaded worksheet drawn on the screen device in a plain kit window, the one
// command that needs a display. Before the window opens, the worksheet is laid out and drawn on
// the test device measuring with the screen device's fonts, so its trace ("trace ..." lines on
// standard output) says where the window's drawing goes. A selection, when asked for, is made
// once the window has been painted, as a user's drag makes it: its bands inverted and, with
// test mode, its zones outlined. "painted" and then "selected" tell a test when to look.
//   show IN [--select PATH OFFSET PATH OFFSET] [--test-mode] [--export-html PAGE]
// Plots print their status texts as "status ..." lines. With --export-html the painted window's
// document is exported as HTML to PAGE, as the window's export command does, then "exported".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/application.h"
#include "kit/window.h"
#include "tests/tools/oxwtool/oxwtool.h"
#include "tests/tools/oxwtool/shown_document.h"
#include "worksheet/files/kit_bitmaps.h"
#include "worksheet/files/screen_device.h"
#include "worksheet/model/element.h"
#include "worksheet/model/selection.h"
#include "worksheet/plots/inline_plot.h"

namespace {

constexpr kit::Size SHOW_SIZE{OXW_DEVICE_WIDTH, OXW_DEVICE_HEIGHT};
constexpr int SHOW_MARGIN = 10;

void Print(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

// The test device with the screen device's metrics: its trace is the window's layout.
class MeasuredTestDevice : public TestDevice {
 public:
  MeasuredTestDevice(ZDocument* document, ZScreenDevice* screen) : TestDevice(document), screen_(screen) {}
  void PushState(std::uint32_t colour, int kind, int width, int lineStyle, int contrast) override {
    TestDevice::PushState(colour, kind, width, lineStyle, contrast);
    screen_->PushState(colour, kind, width, lineStyle, contrast);
  }
  void PopState() override {
    TestDevice::PopState();
    screen_->PopState();
  }
  void SelectFontByKey(const ZFontKey& key, int contrast) override {
    TestDevice::SelectFontByKey(key, contrast);
    screen_->SelectFontByKey(key, contrast);
  }
  ZDeviceFont* GetCurrentFont() override { return screen_->GetCurrentFont(); }
  int CharWidth(char c) override { return screen_->CharWidth(c); }
  int StringWidth(const char* characters, int count) override { return screen_->StringWidth(characters, count); }
  void MeasureString(ZExtent* out, const char* characters, int count) override {
    screen_->MeasureString(out, characters, count);
  }
  void MeasureStringFull(ZExtent* out, const char* characters, int count) override {
    screen_->MeasureStringFull(out, characters, count);
  }
  const ZFontMetrics* GetFontMetrics() override { return screen_->GetFontMetrics(); }

 private:
  ZScreenDevice* screen_;
};

// A document window of the screen device: a selection's bands are inverted at once.
class ScreenDocumentWindow : public ZRecordingWindow {
 public:
  void HighlightBand(const ZRect& band) override;
  ZOutputDevice* device = nullptr;
};
void ScreenDocumentWindow::HighlightBand(const ZRect& band) { device->InvertRect(band); }

class WindowScreenDevice : public ZScreenDevice {
 public:
  using ZScreenDevice::ZScreenDevice;
  int IsWindowDevice() const override { return 1; }
  int IsDocumentWindowDevice() const override { return 1; }
  int IsReady() const override { return 1; }
  ZDocumentWindow* GetDocumentWindow() override { return window; }
  ZDocumentWindow* window = nullptr;
};

struct SelectionEnds {
  ZElement* from = nullptr;
  int fromOffset = 0;
  ZElement* to = nullptr;
  int toOffset = 0;
};

// Set at the first end, extended to the second: the selection a drag makes.
void Select(ZSelection& selection, ZCaret& caret, const SelectionEnds& ends) {
  caret.Set(ends.from, ends.fromOffset);
  selection.Set(&caret);
  caret.Set(ends.to, ends.toOffset);
  selection.Extend(&caret);
}

class ShowWindow : public kit::Window {
 public:
  ShowWindow(ZDocument* document, ZRecordingViewContext& view, const SelectionEnds* ends, const char* htmlPage)
      : kit::Window(nullptr), document_(document), view_(view), ends_(ends), htmlPage_(htmlPage), device_(document) {
    SetText("Worksheet");
    SetPosSizePixel({0, 0}, SHOW_SIZE);
    device_.SetSurface(this, GetBackground());
    device_.SetMargins(SHOW_MARGIN, SHOW_MARGIN, SHOW_MARGIN, SHOW_MARGIN);
    device_.SetSize(SHOW_SIZE.width, SHOW_SIZE.height);
    window_.view = &view_;
    window_.document = document_;
    window_.device = &device_;
    window_.contentWidth = device_.PrintableWidth();
    device_.window = &window_;
    selectLater_.SetTimeout(0);
    selectLater_.SetHandler([this] {
      ZSelection selection(&device_);
      Select(selection, *view_.Caret(), *ends_);
      XSync(GetDisplay(), False);
      Print("selected\n");
      view_.Caret()->Clear(0);
    });
  }
  ZScreenDevice& Device() { return device_; }
  void Paint(const kit::Rectangle&) override {
    const int width = device_.PrintableWidth();
    if (document_->GetCurrentDevice() != &device_) {
      ZRect extent;
      document_->Format(&device_, width, &extent);
    }
    document_->DrawRange(&device_, ZRect{0, 0, SHOW_SIZE.width, SHOW_SIZE.height});
    XSync(GetDisplay(), False);
    if (!painted_) {
      painted_ = true;
      Print("painted\n");
      if (ends_ != nullptr) selectLater_.Start();
      if (htmlPage_ != nullptr) {
        std::string error;
        if (document_->ExportHtml(htmlPage_, &error))
          Print("exported\n");
        else
          Print("export failed: %s\n", error.c_str());
      }
    }
  }

 private:
  ZDocument* document_;
  ZRecordingViewContext& view_;
  const SelectionEnds* ends_;
  const char* htmlPage_;
  WindowScreenDevice device_;
  ScreenDocumentWindow window_;
  kit::Timer selectLater_;
  bool painted_ = false;
};

bool readEnd(ZDocument* document, char** arguments, ZElement** element, int* offset) {
  *element = oxwElementAt(document, arguments[0]);
  char* end = nullptr;
  const long at = std::strtol(arguments[1], &end, 10);
  if (*element == nullptr || end == arguments[1] || *end != '\0' || at < 0 || at > 1000000) return false;
  *offset = static_cast<int>(at);
  return true;
}

// The plots' status texts, as the main window's status bar would show them.
void printStatus(const char* text) { Print("status %s\n", text); }

void printTrace(TestDevice& device) {
  for (const std::string& line : device.log) Print("trace %s\n", line.c_str());
  device.log.clear();
}

}  // namespace

int oxwShow(OxwSession& session, char** arguments, int count) {
  char* selectArguments[4] = {};
  bool testMode = false;
  bool select = false;
  const char* htmlPage = nullptr;
  for (int i = 1; i < count; ++i) {
    if (std::strcmp(arguments[i], "--test-mode") == 0) {
      testMode = true;
    } else if (std::strcmp(arguments[i], "--export-html") == 0 && i + 1 < count) {
      htmlPage = arguments[++i];
    } else if (std::strcmp(arguments[i], "--select") == 0 && i + 4 < count) {
      for (int k = 0; k < 4; ++k) selectArguments[k] = arguments[i + 1 + k];
      select = true;
      i += 4;
    } else {
      std::fprintf(stderr, "oxwtool: show IN [--select PATH OFFSET PATH OFFSET] [--test-mode] [--export-html PAGE]\n");
      return 2;
    }
  }
  applicationServices().settings->SetInt("Debug", "Test Mode", testMode ? 1 : 0);
  setPlotStatusHook(printStatus);

  int argc = 1;
  char name[] = "oxwtool";
  char* argv[] = {name, nullptr};
  kit::Application app;
  if (!app.Open(argc, argv)) {
    std::fprintf(stderr, "oxwtool: cannot open the display\n");
    return 2;
  }
  ZLoadedWorksheet loaded;
  if (!session.Open(arguments[0], &loaded)) return 1;
  loaded.mark.reset();
  ZScreenFontPool pool;  // the application's, as start-up makes it
  ZKitBitmapMaker bitmaps;  // and its bitmap service
  applicationServices().bitmaps = &bitmaps;
  {
    OxwShownDocument shown(loaded);
    SelectionEnds ends;
    if (select && (!readEnd(shown.document, selectArguments, &ends.from, &ends.fromOffset) ||
                   !readEnd(shown.document, selectArguments + 2, &ends.to, &ends.toOffset))) {
      std::fprintf(stderr, "oxwtool: no element at the selection's ends\n");
      return 2;
    }
    ShowWindow window(shown.document, shown.view, select ? &ends : nullptr, htmlPage);
    window.Device().SetFontCacheOwner(3);
    {
      MeasuredTestDevice tracer(shown.document, &window.Device());
      tracer.window = &shown.window;
      tracer.SetMargins(SHOW_MARGIN, SHOW_MARGIN, SHOW_MARGIN, SHOW_MARGIN);
      tracer.SetSize(SHOW_SIZE.width, SHOW_SIZE.height);
      ZRect extent;
      shown.document->Format(&tracer, tracer.PrintableWidth(), &extent);
      shown.document->DrawRange(&tracer, ZRect{0, 0, SHOW_SIZE.width, SHOW_SIZE.height});
      printTrace(tracer);
      if (select) {
        // The same selection on the test device: its outlines, and the bands a window inverts.
        ZSelection selection(&tracer);
        shown.window.highlighted.clear();
        Select(selection, shown.Caret(), ends);
        printTrace(tracer);
        for (const ZRect& band : shown.window.highlighted)
          Print("band %d,%d %dx%d\n", band.x, band.y, band.width, band.height);
        shown.Caret().Clear(0);
        shown.document->GetRoot()->ClearSelection();
      }
    }
    app.SetAppWindow(&window);
    window.Show();
    app.Execute();
    app.SetAppWindow(nullptr);
  }
  applicationServices().bitmaps = nullptr;
  setPlotStatusHook(nullptr);
  return 0;
}
