// kit_demo frames: a main window with a menu bar, a tool box, a status bar and two MDI children,
// Alpha (two panes and a splitter) and Beta (a popup menu). It prints a line on standard output
// for every event a test waits on; the kit's trace goes to standard error. Keys in a child:
// z prints the z-order, g the frames' geometry, p opens Beta's popup, m prints the client area,
// f shows a floating tool box, x deletes Alpha.
#include "frames.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "kit/application.h"
#include "kit/limits.h"
#include "kit/mdi.h"
#include "kit/menu.h"
#include "kit/splitter.h"
#include "kit/statusbar.h"
#include "kit/toolbox.h"

namespace {

using kit::key::kAlt;
using kit::key::kControl;

// Flushes after every call, so a test reading through a pipe gets the text at once instead of when
// the buffer fills.
void Print(const char* format, auto... values) {
  std::printf(format, values...);
  std::fflush(stdout);
}

// Takes a lower-case letter only: 'n' gives kLetterA + 13, while other characters give a code
// outside the letters.
constexpr uint16_t Letter(char c) { return uint16_t(kit::key::kLetterA + (c - 'a')); }

constexpr kit::MenuEntry kMoreMenu[] = {
    {1106, "~Deep", "A command one level down"},
};
// The first id, 1101, is how the main window's activate handler recognises this menu; a new first
// entry needs the same change there. Entries 1103 and 1104 get their disabled and checked states
// in that handler, not here.
constexpr kit::MenuEntry kFileMenu[] = {
    {1101, "~New", "Makes a new window", uint16_t(kControl | Letter('n'))},
    {1102, "~Open", "Opens a window"},
    {0, "", nullptr, 0, kit::menu_item::kSeparator},
    {1103, "~Disabled", "Disabled when the menu opens", uint16_t(kControl | Letter('d'))},
    {1104, "~Checked", "Checked when the menu opens"},
    {1105, "~More", "More commands", 0, 0, kMoreMenu},
    {0, "", nullptr, 0, kit::menu_item::kSeparator},
    {1109, "E~xit", "Ends the demo", uint16_t(kAlt | (kit::key::kF1 + 3))},
};
constexpr kit::MenuEntry kWindowMenu[] = {
    {1351, "~Cascade", "Cascades the windows"},
    {1352, "~Tile", "Tiles the windows"},
    {1353, "~Arrange icons", "Arranges the icons"},
};
constexpr kit::MenuEntry kMenuBar[] = {
    {1100, "~File", nullptr, 0, 0, kFileMenu},
    {1350, "~Window", nullptr, 0, 0, kWindowMenu},
};
constexpr kit::MenuEntry kPopupMenu[] = {
    {3001, "~First", "The first entry"},
    {3002, "~Second", "Checked when the popup opens"},
    {3003, "~Third", "The third entry"},
};

// 16 x 16 bitmaps: a page, and a bold B.
constexpr unsigned char kPageBits[] = {
    0x00, 0x00, 0xf8, 0x0f, 0x08, 0x18, 0x08, 0x28, 0x08, 0x78, 0x08, 0x40, 0x08, 0x40, 0x08, 0x40,
    0x08, 0x40, 0x08, 0x40, 0x08, 0x40, 0x08, 0x40, 0x08, 0x40, 0x08, 0x40, 0xf8, 0x7f, 0x00, 0x00};
constexpr unsigned char kBoldBits[] = {
    0x00, 0x00, 0xfc, 0x07, 0xfc, 0x0f, 0x18, 0x1c, 0x18, 0x18, 0x18, 0x1c, 0xf8, 0x0f, 0xf8, 0x0f,
    0x18, 0x1c, 0x18, 0x38, 0x18, 0x38, 0x18, 0x3c, 0xfc, 0x1f, 0xfc, 0x0f, 0x00, 0x00, 0x00, 0x00};
// Shared by the docked tool box and the floating one, so both report the same ids; the words
// "tool" and "floating" in the output tell them apart.
const kit::ToolEntry kTools[] = {
    {2001, "New", "New window", {16, 16, kPageBits}},
    {2002, "Bold", "Bold text", {16, 16, kBoldBits}, kit::tool_item::kCheckable},
    {0, "", nullptr, {}, kit::tool_item::kSeparator},
    {2003, "Stop", "Stops nothing", {}, kit::tool_item::kDisabled},
};

constexpr kit::Color kBlue{0, 0, 255};
constexpr kit::Color kYellow{255, 255, 0};
constexpr kit::Color kGreen{0, 160, 0};

// A plain coloured window that reports presses and hands its keys to a handler.
class Pane : public kit::Window {
 public:
  // Keeps the pointer and not a copy of the name, so the name must outlive the pane; the callers
  // pass string literals.
  Pane(kit::Window* parent, const char* name, kit::Color colour) : kit::Window(parent), name_(name) {
    SetBackground(colour);
    Show();
  }
  // May stay empty: KeyInput tests it first and drops the key when no handler is set.
  std::function<void(const kit::KeyEvent&)> on_key;
  std::function<void(const kit::MouseEvent&)> on_up;
  void MouseButtonDown(const kit::MouseEvent& e) override {
    Print("down %s %d %d buttons %d\n", name_, e.position.x, e.position.y, e.buttons);
    // A press moves the focus here, so the keys that follow reach this pane and its on_key.
    GrabFocus();
  }
  void MouseButtonUp(const kit::MouseEvent& e) override {
    if (on_up) on_up(e);
  }
  void KeyInput(const kit::KeyEvent& e) override {
    if (on_key) on_key(e);
  }

 private:
  const char* name_;
};

// Child needs only a pointer to the main window here; the two members that use the full type are
// defined after MainWindow.
class MainWindow;

class Child : public kit::WorkWindow {
 public:
  Child(MainWindow* main, const char* name);
  void Activate() override { Print("activate %s\n", GetText().c_str()); }
  void Deactivate() override { Print("deactivate %s\n", GetText().c_str()); }
  // Reports before the base class acts, while the title can still be read; the line therefore
  // shows a request to close, whatever the base then answers.
  bool Close() override {
    Print("close %s\n", GetText().c_str());
    return kit::WorkWindow::Close();
  }
  void KeyInput(const kit::KeyEvent& e) override;

 protected:
  // Not owned: the main window owns its children and so outlives them.
  MainWindow* main_;
};

// Two panes, blue over yellow, and the splitter between them.
class Alpha : public Child {
 public:
  explicit Alpha(MainWindow* main)
      : Child(main, "Alpha"), top_(this, "top", kBlue), bottom_(this, "bottom", kYellow),
        splitter_(this, kit::style::kHorizontalSplit) {
    // The panes cover the child and take the focus, so their keys are passed on to
    // Child::KeyInput, which hands them to MainWindow::ChildKey.
    for (Pane* pane : {&top_, &bottom_})
      pane->on_key = [this](const kit::KeyEvent& e) { KeyInput(e); };
    // Turns the dragged position into a share of the height, then lays out again from it. With a
    // height of 200, position 50 gives 0.25, and position 5 gives 0.025, which is raised to 0.05.
    // A height of zero keeps the old share and avoids the division.
    splitter_.SetSplitHandler([this](kit::Splitter& s) {
      int height = GetOutputSizePixel().height;
      // The caller keeps the fraction within 0.05 and 0.95.
      if (height > 0) fraction_ = std::clamp(double(s.GetSplitPosPixel()) / height, 0.05, 0.95);
      Print("split %.2f\n", fraction_);
      Resize();
    });
    splitter_.Show();
    Resize();
  }
  // Places everything from fraction_, so the panes keep their proportion when the child changes
  // size. A height of 200 at 0.5 puts the splitter at 100 and starts the lower pane kSplitterSize
  // below that. The lower limit of 1 keeps a pane from getting a zero or negative height in a very
  // small child.
  void Resize() override {
    kit::Size size = GetOutputSizePixel();
    int at = int(fraction_ * size.height);
    top_.SetPosSizePixel({0, 0}, {size.width, std::max(1, at)});
    splitter_.SetDragRectPixel({0, 0, size.width, size.height});
    splitter_.SetPosSizePixel({0, at}, {size.width, kit::kSplitterSize});
    splitter_.SetSplitPosPixel(at);
    bottom_.SetPosSizePixel({0, at + kit::kSplitterSize},
                            {size.width, std::max(1, size.height - at - kit::kSplitterSize)});
  }

 private:
  Pane top_, bottom_;
  kit::Splitter splitter_;
  double fraction_ = 0.5;
};

// One green pane with a popup menu on the right button, or on the key p.
class Beta : public Child {
 public:
  explicit Beta(MainWindow* main) : Child(main, "Beta"), pane_(this, "beta", kGreen), popup_(kPopupMenu) {
    pane_.on_key = [this](const kit::KeyEvent& e) { KeyInput(e); };
    // Acts on the release, and only when the right button is the sole one in the event.
    pane_.on_up = [this](const kit::MouseEvent& e) {
      if (e.buttons == kit::mouse::kRight) RunPopup(e.position);
    };
    popup_.SetActivateHandler([](kit::Menu& menu) {
      if (menu.GetItemId(0) == 3001) menu.CheckItem(3002, true);  // known by its first item
      Print("popup open\n");
    });
    // Prints the check of 3002 whichever entry was chosen, which shows whether the change made on
    // opening reached the screen.
    popup_.SetSelectHandler([](kit::Menu& menu) {
      Print("chose %d shown %d\n", menu.GetCurItemId(), menu.IsCheckShown(3002));
    });
    Resize();
  }
  void Resize() override { pane_.SetPosSizePixel({0, 0}, GetOutputSizePixel()); }
  // The point is relative to the pane, as in its mouse events. Execute runs before Print, so this
  // line appears only once the popup has finished.
  void RunPopup(kit::Point at) { Print("popup %d\n", popup_.Execute(&pane_, at)); }

 private:
  Pane pane_;
  kit::Menu popup_;
};

class MainWindow : public kit::WorkWindow {
 public:
  MainWindow()
      : kit::WorkWindow(nullptr, 0), menu_bar_(kMenuBar), tools_(this, kTools), status_(this) {
    SetText("Frames Demo");
    SetMenuBar(&menu_bar_);
    SetWindowListMenu(menu_bar_.GetPopupMenu(1350));
    // Help mode goes on for whichever menu opens; the id test limits the item changes to the File
    // menu, before its entries are used.
    menu_bar_.SetActivateHandler([this](kit::Menu& menu) {
      status_.SetHelpMode(true);
      if (menu.GetItemId(0) == 1101) {  // the File menu
        menu.EnableItem(1103, false);
        menu.CheckItem(1104, true);
      }
    });
    menu_bar_.SetHighlightHandler([this](kit::Menu& menu) {
      status_.SetText(menu.GetHelpText(menu.GetCurItemId()));
    });
    menu_bar_.SetDeactivateHandler([this](kit::Menu&) {
      status_.SetHelpMode(false);
      status_.SetText("");
    });
    // Passes the menu along so that Command can ask it about a shown check mark.
    menu_bar_.SetSelectHandler([this](kit::Menu& menu) { Command(menu.GetCurItemId(), &menu); });
    // A child of the tool box but owned by field_, which is declared after tools_ and so is
    // destroyed before it.
    field_ = std::make_unique<Pane>(&tools_, "field", kit::kWhite);
    field_->SetPosSizePixel({0, 0}, {60, 18});
    field_->on_key = [this](const kit::KeyEvent& e) { ChildKey(e); };
    tools_.InsertWindow(2010, field_.get());
    tools_.SetActivateHandler([this](kit::ToolBox&) { status_.SetHelpMode(true); });
    tools_.SetHighlightHandler([this](kit::ToolBox& box) {
      status_.SetText(box.GetHelpText(box.GetCurItemId()));
    });
    tools_.SetDeactivateHandler([this](kit::ToolBox&) {
      status_.SetHelpMode(false);
      status_.SetText("");
    });
    tools_.SetSelectHandler([](kit::ToolBox& box) {
      Print("tool %d checked %d\n", box.GetCurItemId(), box.IsItemChecked(box.GetCurItemId()));
    });
    tools_.Show();
    status_.InsertItem(1, 90);
    status_.InsertItem(2, 90);
    status_.SetItemText(1, "Time: 0.0s");
    status_.SetItemText(2, "Bytes: 0K");
    status_.Show();
    SetPosSizePixel({0, 0}, {600, 440});
    // Sets the client area before the children are made and placed in it. Resize touches only the
    // bars, so it can run while alpha_ and beta_ are still null.
    Resize();
    alpha_ = std::make_unique<Alpha>(this);
    alpha_->SetPosSizePixel({10, 10}, {300, 200});
    beta_ = std::make_unique<Beta>(this);
    beta_->SetPosSizePixel({150, 90}, {300, 200});
    alpha_->Show();
    beta_->Show();
  }

  // The bars take their own heights and the client area gets the rest: an output of 600 x 440 with
  // bars of 30 and 24 leaves 0, 30, 600, 386.
  void Resize() override {
    kit::Size size = GetOutputSizePixel();
    int tools = tools_.CalcWindowSizePixel().height;
    int status = status_.CalcWindowSizePixel().height;
    tools_.SetPosSizePixel({0, 0}, {size.width, tools});
    status_.SetPosSizePixel({0, size.height - status}, {size.width, status});
    SetClientArea({0, tools, size.width, std::max(1, size.height - tools - status)});
  }

  // Builds one output line from up to three prints. Entry 1102 adds whether 1104 shows its check,
  // which reveals the activate handler's work; a null menu skips that part.
  void Command(uint16_t id, kit::Menu* menu) {
    Print("select %d", id);
    if (menu && id == 1102) Print(" shown %d", menu->IsCheckShown(1104));
    Print("\n");
    switch (id) {
      case 1109: Close(); break;
      case 1351: Cascade(); break;
      case 1352: Tile(); break;
      case 1353: ArrangeIcons(); break;
      default: break;
    }
  }

  void ChildKey(const kit::KeyEvent& e) {
    // Keys with a modifier are left out, so a shortcut such as Control+N does not also count as a
    // plain letter.
    if (e.Modifiers()) return;
    switch (e.character) {
      case 'z': {
        std::string line = "zorder";
        for (size_t i = 0; i < GetMdiWindowCount(); ++i) line += " " + GetMdiWindow(i)->GetText();
        line += " active ";
        line += GetActiveMdiWindow() ? GetActiveMdiWindow()->GetText() : "none";
        Print("%s\n", line.c_str());
        break;
      }
      case 'g':
        // The casts give both pointers one type for the list; a null one, as Alpha's is after x,
        // is skipped.
        for (Child* c : {static_cast<Child*>(alpha_.get()), static_cast<Child*>(beta_.get())}) {
          if (!c) continue;
          kit::Rectangle r = c->GetFrameRect();
          Print("frame %s %d %d %d %d%s%s%s\n", c->GetText().c_str(), r.left, r.top, r.width,
                r.height, c->IsMinimized() ? " minimized" : "", c->IsMaximized() ? " maximized" : "",
                c->GetFrame().IsVisible() ? "" : " hidden");
        }
        break;
      case 'm': {
        kit::Rectangle area = GetClientArea();
        Print("client %d %d %d %d menubar %d\n", area.left, area.top, area.width, area.height,
              GetMenuBarSize().height);
        break;
      }
      case 'p':
        beta_->RunPopup({20, 20});
        break;
      case 'f':
        // Made on the first f only; later presses show the same tool box again.
        if (!floating_) {
          floating_ = std::make_unique<kit::ToolBox>(nullptr, kTools, 2);
          floating_->SetText("Floating Tools");
          floating_->SetSelectHandler([](kit::ToolBox& box) {
            Print("floating %d\n", box.GetCurItemId());
          });
          kit::Size size = floating_->CalcWindowSizePixel();
          // Places the right edge at x 620 whatever the width: a width of 50 gives a left edge of
          // 570.
          floating_->SetPosSizePixel({620 - size.width, 20}, size);
          Print("floating size %d %d\n", size.width, size.height);
        }
        floating_->Show();
        break;
      case 'x':
        alpha_.reset();
        Print("deleted Alpha, %d left\n", int(GetMdiWindowCount()));
        break;
      default:
        break;
    }
  }

 private:
  // Members are destroyed from the last to the first, so the children and the field go before the
  // bars they depend on. Keep this order when adding members.
  kit::MenuBar menu_bar_;
  kit::ToolBox tools_;
  kit::StatusBar status_;
  std::unique_ptr<Pane> field_;
  std::unique_ptr<Alpha> alpha_;
  std::unique_ptr<Beta> beta_;
  std::unique_ptr<kit::ToolBox> floating_;
};

Child::Child(MainWindow* main, const char* name)
    : kit::WorkWindow(main, kit::style::kMdiChild), main_(main) {
  SetText(name);
}

void Child::KeyInput(const kit::KeyEvent& e) { main_->ChildKey(e); }

}  // namespace

// Returns 0 after a normal run, 2 when the application cannot open and 3 when an exception leaves
// the event loop. The inner block destroys the window while the application still exists, and
// before "quit" is printed.
int RunFrames(int argc, char** argv) {
  kit::Application app;
  if (!app.Open(argc, argv)) return 2;
  int status = 0;
  {
    MainWindow window;
    app.SetAppWindow(&window);
    window.Show();
    try {
      app.Execute();
    } catch (const std::exception& failure) {
      Print("failure: %s\n", failure.what());
      status = 3;
    }
  }
  Print("quit\n");
  return status;
}
