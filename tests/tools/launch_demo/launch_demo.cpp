// launch_demo: a kit application with one worksheet served by kserver that takes launched text
// as the worksheet program does: another client sets ORVEX_APP_EVENT on its main window with
// "BM_LAUNCH_TEXT" and the text; the results land in the worksheet, which is saved when the
// kernel is idle again. Prints what happened on standard output.
//   launch_demo IN OUT
#include <cstdio>
#include <exception>
#include <string>

#include "kit/application.h"
#include "kit/window.h"
#include "tests/tools/oxwtool/oxwtool.h"
#include "tests/tools/oxwtool/shown_document.h"
#include "tests/tools/wsconnect/test_kernel_connection.h"
#include "worksheet/app/launch_event.h"
#include "worksheet/app/session_document.h"

namespace {

constexpr unsigned long POLL_MILLIS = 18;

void Print(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

class LaunchApplication : public kit::Application {
 public:
  LaunchApplication(TestKernelConnection& kernel, OxwSession& session, ZSessionDocument* document,
                    const char* out)
      : kernel_(kernel), session_(session), document_(document), out_(out) {}

  // The kernel poll of the main window, on the kit's event loop once the display is open; the
  // kit's timer is one-shot, so each poll starts it again.
  void StartPolling() {
    poll_.SetTimeout(POLL_MILLIS);
    poll_.SetHandler([this] {
      Poll();
      poll_.Start();
    });
    poll_.Start();
  }

  void AppEvent(const kit::AppEvent& event) override {
    if (event.name != LAUNCH_TEXT_EVENT) {
      Print("ignored %s\n", event.name.c_str());
      return;
    }
    if (!acceptsLaunchedText(document_)) {
      Print("busy\n");
      return;
    }
    launchText(document_, event.data.c_str());
    waiting_ = true;
  }

 private:
  void Poll() {
    kernel_.Links().PollKernels(ZSessionDocument::StreamTable());
    KL_DocumentLink* link = document_->GetLink();
    const bool idle = link != nullptr && link->GetServer()->IsStarted() && link->GetStatus() == KL_IDLE &&
                      document_->Queue().IsEmpty() && !document_->IsInitialising();
    if (idle && !ready_) {
      ready_ = true;
      Print("ready\n");
    }
    if (idle && waiting_) {
      waiting_ = false;
      Print("saved %d\n", session_.Save(document_, out_, nullptr, nullptr) ? ++saves_ : -1);
    }
  }

  TestKernelConnection& kernel_;
  OxwSession& session_;
  ZSessionDocument* document_;
  const char* out_;
  kit::Timer poll_;
  bool ready_ = false;
  bool waiting_ = false;
  int saves_ = 0;
};

class MainWindow : public kit::Window {
 public:
  MainWindow() : kit::Window(nullptr) {
    SetText("Launch Demo");
    SetPosSizePixel({0, 0}, {200, 100});
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "Usage: launch_demo IN OUT\n");
    return 2;
  }
  OxwSession session;
  TestKernelConnection kernel(OXW_KSERVER, OXW_ORVEX_TREE, 3);
  ZLoadedWorksheet loaded;
  if (!session.Open(argv[1], &loaded)) return 1;
  loaded.mark.reset();
  auto* document = static_cast<ZSessionDocument*>(loaded.document);
  OxwShownDocument shown(loaded);
  shown.Format();
  LaunchApplication app(kernel, session, document, argv[2]);
  if (!app.Open(argc, argv)) return 2;
  MainWindow window;
  app.SetAppWindow(&window);
  window.Show();
  app.StartPolling();
  try {
    app.Execute();
  } catch (const std::exception& failure) {
    Print("failure: %s\n", failure.what());
    return 3;
  }
  Print("quit\n");
  return 0;
}
