// docwin_demo: worksheets in document windows inside an MDI frame of the kit, as the worksheet
// program shows them, for the window tests and the paging benchmark. Another client drives it
// through ORVEX_APP_EVENT on the main window ("NAME\nDATA"): state, end (scroll the active
// window to its end), insert TEXT (a paragraph after the caret's), caret (its hide count), page
// (through the whole document, timed), modify, close (the active window's frame is asked to
// close), closewindow (the window itself is asked), help (a modified help page), run TEXT (the
// text as the active worksheet's input). It prints what happened on standard output; with
// --kernel every worksheet is served by that server program.
//   docwin_demo [--kernel PROGRAM] FILE...
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kit/application.h"
#include "kit/mdi.h"
#include "tests/tools/oxwtool/oxwtool.h"
#include "tests/tools/wsconnect/test_kernel_connection.h"
#include "worksheet/app/document_window.h"
#include "worksheet/app/launch_event.h"
#include "worksheet/app/message_boxes.h"
#include "worksheet/app/session_document.h"
#include "worksheet/app/window_list.h"
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"
#include "worksheet/model/text.h"

namespace {

constexpr unsigned long WATCH_MILLIS = 18;
constexpr kit::Size MAIN_SIZE{640, 480};

void Print(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

// A document window that says when it was first painted.
class DemoWindow : public ZAppDocumentWindow {
 public:
  using ZAppDocumentWindow::ZAppDocumentWindow;
  void Paint(const kit::Rectangle& rect) override {
    ZAppDocumentWindow::Paint(rect);
    if (painted_) return;
    painted_ = true;
    XSync(GetDisplay(), False);
    Print("painted %s\n", GetAdapter() != nullptr ? GetAdapter()->GetTitle().c_str() : "");
  }

 private:
  bool painted_ = false;
};

ZAppDocumentWindow* openWindow(ZDocument* document, const ZMark* mark, const ZViewOptions* view, int firstBar,
                               int toolBar) {
  ZOwnWindowAdapter* adapter = ZOwnWindowAdapter::Create();
  auto* window = new DemoWindow(document, adapter, view, firstBar, toolBar);
  window->Show(mark);
  return window;
}

class DemoApplication : public kit::Application {
 public:
  explicit DemoApplication(TestKernelConnection* kernel) : kernel_(kernel) {}
  void SetMain(kit::WorkWindow* main) { main_ = main; }

  void StartWatching() {
    watch_.SetTimeout(WATCH_MILLIS);
    watch_.SetHandler([this] {
      Watch();
      watch_.Start();
    });
    watch_.Start();
  }

  void AppEvent(const kit::AppEvent& event) override {
    ZAppDocumentWindow* window = Current();
    if (event.name == "state") {
      PrintState();
    } else if (window == nullptr) {
      Print("no window\n");
    } else if (event.name == "end") {
      window->ScrollBy(0, window->DocumentHeight());
      PrintState();
    } else if (event.name == "insert") {
      // A paragraph after the one at the caret, the caret at its start.
      auto paragraph = std::make_unique<ZParagraph>(0);
      paragraph->InsertChild(std::make_unique<ZText>(-1, event.data.c_str()), nullptr, INSERT_AFTER);
      // As a document action does: the caret hidden before the change, shown after it.
      window->GetWindowCaret()->SetVisibility(CARET_HIDE_BEFORE_MOVE);
      ZElement* inserted = window->InsertElement(std::move(paragraph), INSERT_AFTER, 1);
      window->Relayout();
      window->GetWindowCaret()->SetVisibility(CARET_SHOW_AFTER_MOVE);
      ZElement* root = window->GetDocument()->GetRoot();
      Print("inserted at %d\n", inserted != nullptr && root != nullptr ? root->IndexOf(inserted) : -1);
    } else if (event.name == "caret") {
      Caret(window);
    } else if (event.name == "page") {
      Page(window);
    } else if (event.name == "modify") {
      window->GetDocument()->SetModified(1);
      Print("modified\n");
    } else if (event.name == "close") {
      ZWindowAdapter* adapter = window->GetAdapter();
      Print("close %d\n", adapter != nullptr && adapter->Close() ? 1 : 0);
    } else if (event.name == "closewindow") {
      // As the window's close command: the window itself is asked.
      Print("closewindow %d\n", window->Close() ? 1 : 0);
    } else if (event.name == "help") {
      OpenHelpPage();
    } else if (event.name == "run") {
      if (auto* session = dynamic_cast<ZSessionDocument*>(window->GetDocument())) {
        launchText(session, event.data.c_str());
        Print("submitted\n");
      }
    } else {
      Print("ignored %s\n", event.name.c_str());
    }
  }

 private:
  // The window that had the focus last, else the last one opened.
  static ZAppDocumentWindow* Current() {
    if (ZAppDocumentWindow* active = activeDocumentWindow()) return active;
    ZWindowList* list = windowList();
    return list != nullptr && list->Count() > 0 ? list->Entry(list->Count() - 1).window : nullptr;
  }

  void OpenHelpPage() {
    auto* page = new ZSessionDocument("Orvex Library Help demo");
    page->SetTitle("Orvex Library Help demo");
    auto root = std::make_unique<ZSection>();
    auto paragraph = std::make_unique<ZParagraph>(10);
    paragraph->InsertChild(std::make_unique<ZText>(-1, "A help page."), nullptr, INSERT_AFTER);
    root->InsertChild(std::move(paragraph), nullptr, INSERT_AFTER);
    root->SetDocument(page);
    page->SetRoot(std::move(root));
    openWindow(page, nullptr, nullptr, HELP_MENU_BAR, HELP_TOOL_BAR)->SetTitle(page->GetTitle());
    page->SetModified(1);
    Print("help shown\n");
  }

  // The caret's hide count and its kit cursor through a run of requests: a new caret, nested
  // hides, extra shows, and requests while busy.
  static void Caret(ZAppDocumentWindow* window) {
    ZWindowCaret* caret = window->GetWindowCaret();
    std::string line = "caret";
    auto note = [&line](ZWindowCaret* c) {
      line += " " + std::to_string(c->HideCount()) + (c->Cursor().IsVisible() ? "v" : "h");
    };
    {
      ZWindowCaret fresh(window);
      fresh.Set(caret->GetElement(), caret->Offset());
      note(&fresh);
      fresh.SetVisibility(CARET_SHOW);
      note(&fresh);
      fresh.SetVisibility(CARET_HIDE);
      fresh.Clear(0);
    }
    window->SetCursor(&caret->Cursor());
    line += " |";
    for (int code : {CARET_HIDE, CARET_HIDE_BEFORE_MOVE, CARET_SHOW, CARET_SHOW_AFTER_MOVE, CARET_SHOW}) {
      caret->SetVisibility(code);
      note(caret);
    }
    line += " | busy";
    caret->SetBusy(1);
    for (int code : {CARET_HIDE, CARET_SHOW, CARET_HIDE_FOR_PAINT, CARET_SHOW}) {
      caret->SetVisibility(code);
      note(caret);
    }
    caret->SetBusy(0);
    Print("%s\n", line.c_str());
  }

  // Pages from the top to the end, each page painted before the next.
  void Page(ZAppDocumentWindow* window) {
    window->ScrollTo(0, 0);
    window->Update();
    XSync(GetDisplay(), False);
    const auto start = std::chrono::steady_clock::now();
    int pages = 0;
    for (int y = window->Origin().y;; ++pages) {
      window->ScrollBy(0, window->GetVisibleSize().height);
      window->Update();
      XSync(GetDisplay(), False);
      if (window->Origin().y == y) break;
      y = window->Origin().y;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Print("paged %d pages in %.1f ms\n", pages, ms);
  }

  void PrintState() {
    ZWindowList* list = windowList();
    for (int i = 0; list != nullptr && i < list->Count(); ++i) {
      ZAppDocumentWindow* window = list->Entry(i).window;
      const kit::Point origin = window->Origin();
      const kit::Size visible = window->GetVisibleSize();
      ZElement* root = window->GetDocument() != nullptr ? window->GetDocument()->GetRoot() : nullptr;
      Print("window %s kind %d paragraphs %d vertical %d horizontal %d corner %d origin %d,%d document %dx%d view %dx%d "
            "bar %d/%d output %dx%d\n",
            window->GetAdapter() != nullptr ? window->GetAdapter()->GetTitle().c_str() : "", list->Entry(i).kind,
            root != nullptr ? root->ChildCount() : 0, window->VerticalBarShown() ? 1 : 0, window->HorizontalBarShown() ? 1 : 0,
            window->CornerBoxShown() ? 1 : 0, origin.x, origin.y, window->DocumentWidth(), window->DocumentHeight(),
            visible.width, visible.height, window->VerticalBar().GetThumbPos(), window->VerticalBar().GetRangeMax(),
            window->GetOutputSizePixel().width, window->GetOutputSizePixel().height);
    }
    Print("state done\n");
  }

  void Watch() {
    if (kernel_ != nullptr) kernel_->Links().PollKernels(ZSessionDocument::StreamTable());
    const int windows = windowList() != nullptr ? windowList()->Count() : 0;
    const int children = static_cast<int>(main_->GetMdiWindowCount());
    int shown = 0;
    for (int i = 0; i < children; ++i)
      if (main_->GetMdiWindow(static_cast<size_t>(i))->IsVisible()) ++shown;
    ZAppDocumentWindow* current = Current();
    auto* session = current != nullptr ? dynamic_cast<ZSessionDocument*>(current->GetDocument()) : nullptr;
    const int busy = session != nullptr && session->IsBusy() ? 1 : 0;
    if (busy != busy_) {
      busy_ = busy;
      Print("busy %d\n", busy);
    }
    if (windows != windows_ || shown != shown_) {
      windows_ = windows;
      shown_ = shown;
      Print("windows %d mdi %d\n", windows, shown);
    }
  }

  kit::WorkWindow* main_ = nullptr;
  TestKernelConnection* kernel_;
  kit::Timer watch_;
  int windows_ = -1, shown_ = -1, busy_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const char* kernelProgram = nullptr;
  std::vector<const char*> files;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--kernel") == 0 && i + 1 < argc)
      kernelProgram = argv[++i];
    else
      files.push_back(argv[i]);
  }
  OxwSession session;
  std::unique_ptr<TestKernelConnection> kernel;
  if (kernelProgram != nullptr) kernel = std::make_unique<TestKernelConnection>(kernelProgram, OXW_ORVEX_TREE, 3);
  ZWindowList list;
  setWindowList(&list);
  installDocumentWindows();
  DemoApplication app(kernel.get());
  if (!app.Open(argc, argv)) {
    std::fprintf(stderr, "docwin_demo: cannot open the display\n");
    return 2;
  }
  connectKitMessageBoxes();
  ZScreenFontPool pool;  // the application's, as start-up makes it
  kit::WorkWindow main(nullptr, 0);
  main.SetText("Docwin Demo");
  main.SetPosSizePixel({0, 0}, MAIN_SIZE);
  app.SetAppWindow(&main);
  app.SetMain(&main);
  main.Show();
  for (const char* file : files) {
    ZLoadedWorksheet loaded;
    if (!session.Open(file, &loaded)) return 1;
    ZDocument* document = loaded.document;
    loaded.document = nullptr;  // the window's device holds it from now on
    openWindow(document, loaded.mark.get(), loaded.view.get(), DOCUMENT_MENU_BAR, DOCUMENT_TOOL_BAR);
  }
  app.StartWatching();
  app.Execute();
  app.SetAppWindow(nullptr);
  // Windows still open go before the kit's display.
  while (list.Count() > 0) delete list.Entry(list.Count() - 1).window;
  setWindowList(nullptr);
  return 0;
}
