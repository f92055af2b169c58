// kit_demo data: a window "Kit Data" with two children, Source and Target, driven by command
// lines on standard input; it prints a line on standard output for each result.
//   copytext TEXT | pastetext          the clipboard's text
//   copyworksheet TEXT | pasteworksheet  the registered "WORVEXV5" format (TEXT and bytes 0 1 255)
//   copybitmap | pastebitmap           a 37 x 23 pattern, compared pixel for pixel; the paste
//                                      prints the size, same or differs, and the first pixel
//   copypicture | pastepicture         the picture below as a clipboard picture
//   formats                            which of text, bitmap, picture, worksheet are present
//   clear                              empties the clipboard
//   store [TEXT] | fetch [PREFIX]      the cut buffer 0
//   metafile                           records the picture's calls at full scale, writes and
//                                      reads the serial form and plays it at half scale at
//                                      (20, 140); the same calls drawn directly at half scale
//                                      appear at (220, 140)
//   quit
// A press in Source drags the text "dragged from source" (Control copies); Target takes
// drops and prints them; the main window refuses them.
#include "data.h"

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/application.h"
#include "kit/rgb_bitmap.h"
#include "kit/clipboard.h"
#include "kit/limits.h"
#include "kit/metafile.h"
#include "kit/window.h"
#include "worksheet/app/platform/platform.h"
#include "worksheet/app/zstring.h"

namespace {

void Print(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

constexpr kit::Size kPattern{37, 23};
constexpr kit::Rectangle kPictureFull{0, 0, 200, 120};
constexpr kit::Point kPlayedAt{20, 140};
constexpr kit::Point kDirectAt{220, 140};

kit::Color PatternAt(int x, int y) {
  return {uint8_t(x * 7), uint8_t(y * 11), uint8_t((x + y) * 5)};
}

kit::RgbBitmap Pattern() {
  kit::RgbBitmap bitmap(kPattern, kit::kBlack);
  for (int y = 0; y < kPattern.height; ++y)
    for (int x = 0; x < kPattern.width; ++x) bitmap.SetPixel({x, y}, PatternAt(x, y));
  return bitmap;
}

// The picture's calls, every coordinate even, divided by div and offset by origin: drawn with
// div 1 into a recorder, with div 2 directly.
void DrawPicture(kit::OutputDevice& d, kit::Point o, int div) {
  auto P = [&](int x, int y) { return kit::Point{o.x + x / div, o.y + y / div}; };
  auto R = [&](int x, int y, int w, int h) { return kit::Rectangle(P(x, y), {w / div, h / div}); };
  d.Erase(R(0, 0, 200, 120), {240, 240, 240});
  d.SetPen({{0, 0, 160}, kit::PenStyle::kSolid, 4 / div});
  d.SetBrush({{255, 200, 0}, false});
  d.DrawPolygon({P(10, 10), P(90, 10), P(50, 70)});
  d.SetBrush({{0, 170, 0}, false});
  d.DrawEllipse(R(110, 10, 80, 40));
  d.SetPen({{200, 0, 0}, kit::PenStyle::kSolid, 2 / div});
  d.DrawLine(P(10, 110), P(190, 80));
  d.DrawPolyLine({P(110, 60), P(130, 100), P(150, 60), P(170, 100)});
  d.SetBrush({{0, 0, 0}, true});
  d.DrawRect(R(100, 56, 90, 50));
  d.SetPen({{0, 0, 0}, kit::PenStyle::kSolid, 0});
  d.SetFont({"Helvetica", 24.0 / div, true, false});
  d.DrawText(P(10, 76), "Ab");
  kit::RgbBitmap small({20, 20}, {255, 0, 255});
  for (int k = 0; k < 20; ++k) small.SetPixel({k, k}, kit::kBlack);
  d.DrawBitmap(R(60, 76, 40, 40), small);
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[4];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

class Source : public kit::Window {
 public:
  explicit Source(kit::Window* parent) : kit::Window(parent) { SetBackground({170, 200, 255}); }
  void MouseButtonDown(const kit::MouseEvent&) override {
    kit::DragServer& server = kit::DragServer::Get();
    server.Clear();
    server.CopyString("dragged from source");
    kit::DropAction result = server.ExecuteDrag(*this, kit::kDragMovePointer, kit::kDragCopyPointer);
    Print("drag result %d\n", int(result));
  }
};

class Target : public kit::Window {
 public:
  explicit Target(kit::Window* parent) : kit::Window(parent) { SetBackground({190, 255, 190}); }
  bool QueryDrop(kit::DropEvent&) override { return true; }
  bool Drop(const kit::DropEvent& event) override {
    std::string text;
    if (!kit::DragServer::Get().PasteString(text)) text = "(nothing)";
    Print("drop %d at %d %d: %s\n", int(event.action), event.position.x, event.position.y,
          text.c_str());
    return true;
  }
};

class DataWindow : public kit::Window {
 public:
  DataWindow() : kit::Window(nullptr), source(this), target(this) {
    SetText("Kit Data");
    SetPosSizePixel({0, 0}, {440, 280});
    source.SetPosSizePixel({20, 20}, {120, 80});
    target.SetPosSizePixel({220, 20}, {120, 80});
    source.Show();
    target.Show();
    worksheet = kit::RegisterClipboardFormat("WORVEXV5");
  }

  void Paint(const kit::Rectangle&) override {
    if (!shown) return;
    played.WindStart();
    played.Play(*this, kit::Rectangle(kPlayedAt, {kPictureFull.width / 2, kPictureFull.height / 2}));
    DrawPicture(*this, kDirectAt, 2);
  }

  void Command(const std::string& line) {
    size_t blank = line.find(' ');
    std::string name = line.substr(0, blank);
    std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    kit::Clipboard& clipboard = kit::Clipboard::Get();
    if (name == "copytext") {
      clipboard.Clear();
      Print("copytext %d\n", clipboard.CopyString(rest));
    } else if (name == "pastetext") {
      std::string text;
      if (clipboard.PasteString(text))
        Print("text: %s\n", text.c_str());
      else
        Print("no text\n");
    } else if (name == "copyworksheet") {
      std::vector<uint8_t> bytes(rest.begin(), rest.end());
      bytes.insert(bytes.end(), {0, 1, 255});
      Print("copyworksheet %d\n", clipboard.CopyData(worksheet, bytes));
    } else if (name == "pasteworksheet") {
      std::vector<uint8_t> bytes;
      if (clipboard.PasteData(worksheet, bytes))
        Print("worksheet %s\n", Hex(bytes).c_str());
      else
        Print("no worksheet\n");
    } else if (name == "copybitmap") {
      Print("copybitmap %d\n", clipboard.CopyBitmap(Pattern()));
    } else if (name == "pastebitmap") {
      kit::RgbBitmap bitmap;
      if (!clipboard.PasteBitmap(bitmap)) {
        Print("no bitmap\n");
        return;
      }
      kit::Size size = bitmap.GetSizePixel();
      Print("bitmap %dx%d %s %06x\n", size.width, size.height,
            bitmap == Pattern() ? "same" : "differs", unsigned(bitmap.GetPixel({0, 0}).Rgb()));
    } else if (name == "copypicture") {
      Print("copypicture %d\n", clipboard.CopyMetafile(Recorded()));
    } else if (name == "pastepicture") {
      kit::Metafile picture;
      if (!clipboard.PasteMetafile(picture)) {
        Print("no picture\n");
        return;
      }
      Print("picture %zu actions %s\n", picture.GetActions().size(),
            picture == Recorded() ? "same" : "differs");
    } else if (name == "formats") {
      Print("formats text %d bitmap %d picture %d worksheet %d\n",
            clipboard.HasFormat(kit::clip_format::kString),
            clipboard.HasFormat(kit::clip_format::kBitmap),
            clipboard.HasFormat(kit::clip_format::kPicture), clipboard.HasFormat(worksheet));
    } else if (name == "clear") {
      clipboard.Clear();
      Print("cleared\n");
    } else if (name == "store") {
      platform::storeCutBuffer(ZString(rest.c_str()));
      platform::flushDisplay();
      Print("stored\n");
    } else if (name == "fetch") {
      ZString text(rest.c_str());
      int fetched = platform::fetchCutBuffer(text);
      Print("fetch %d [%s] %d\n", fetched, text.Chars(), text.Length());
    } else if (name == "metafile") {
      kit::Metafile recorded = Recorded();
      std::vector<uint8_t> bytes = recorded.Write();
      shown = kit::Metafile::Read(bytes, played);
      Print("metafile %zu actions %zu bytes read %d\n", recorded.GetActions().size(), bytes.size(),
            shown);
      Invalidate();
      Update();
      Print("painted\n");
    } else if (name == "quit") {
      kit::Application::Current()->Quit();
    } else {
      Print("unknown %s\n", name.c_str());
    }
  }

 private:
  // The picture recorded from an off-screen image that does not draw.
  kit::Metafile Recorded() {
    kit::VirtualDevice device;
    device.SetOutputSizePixel({kPictureFull.width, kPictureFull.height});
    device.EnableOutput(false);
    kit::Metafile metafile;
    metafile.Record(device);
    DrawPicture(device, {0, 0}, 1);
    metafile.Stop();
    metafile.SetPrefSize({kPictureFull.width, kPictureFull.height});
    return metafile;
  }

  Source source;
  Target target;
  kit::ClipboardFormat worksheet = 0;
  kit::Metafile played;
  bool shown = false;
};

DataWindow* the_window = nullptr;
std::string pending;

void ReadCommands(XtPointer, int* fd, XtInputId* id) {
  kit::Application::Guarded([&] {
    char buffer[4096];
    ssize_t got = read(*fd, buffer, sizeof buffer);
    if (got <= 0) {
      XtRemoveInput(*id);
      kit::Application::Current()->Quit();
      return;
    }
    pending.append(buffer, size_t(got));
    size_t newline;
    while ((newline = pending.find('\n')) != std::string::npos) {
      std::string line = pending.substr(0, newline);
      pending.erase(0, newline + 1);
      the_window->Command(line);
    }
  });
}

}  // namespace

int RunData(int argc, char** argv) {
  kit::Application app;
  if (!app.Open(argc, argv)) return 2;
  int status = 0;
  {
    DataWindow window;
    the_window = &window;
    app.SetAppWindow(&window);
    window.Show();
    XtAppAddInput(app.GetContext(), 0, reinterpret_cast<XtPointer>(XtInputReadMask), ReadCommands,
                  nullptr);
    Print("ready\n");
    try {
      app.Execute();
    } catch (const std::exception& failure) {
      Print("failure: %s\n", failure.what());
      status = 3;
    }
    the_window = nullptr;
  }
  Print("quit\n");
  return status;
}
