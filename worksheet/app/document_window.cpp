// The document window: construction and showing, painting and resizing, the caret's and the
// busy state, closing with its questions, and replacing the document in place.
#include "worksheet/app/document_window.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "kit/application.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/session_document.h"
#include "worksheet/app/view_window.h"
#include "worksheet/app/window_list.h"
#include "worksheet/model/element.h"
#include "worksheet/model/exec_group.h"
#include "worksheet/model/link_target.h"  // POINTER_LINK
#include "worksheet/model/paragraph.h"
#include "worksheet/model/section.h"

namespace {

// Set by GetFocus and RestoreBars and left alone by LoseFocus. Close and the destructor clear it
// when it names the window that goes, because Show and RestoreBars follow this pointer.
ZAppDocumentWindow* activeWindow = nullptr;
void (*interruptCommand)(ZAppDocumentWindow*) = nullptr;

// The device's second pair of scale factors on this platform.
constexpr int SCREEN_SCALE_NUMERATOR = 5;
constexpr int SCREEN_SCALE_DENOMINATOR = 4;
// Screen fonts of document windows go back to the pool under this key.
constexpr int DOCUMENT_FONT_POOL_KEY = 3;

// Close joins the question, one of the two ends and the interrupt line into one text.
constexpr const char* COMPUTATION_QUESTION = "You are in the middle of a computation";
constexpr const char* COMPUTATION_PLAIN_END = ".";
constexpr const char* COMPUTATION_READLINE_END = "\n(stopped in a Orvex readline() statement).";
constexpr const char* COMPUTATION_INTERRUPT = "\nDo you wish to interrupt it?";
// AskSaveChanges puts the title in place of the %s by a string replace, not by a printf call, so
// percent signs in a title stay as they are. The text must keep its %s, since the result of the
// search is not checked.
constexpr const char* SAVE_QUESTION = "The worksheet \"%s\" has been modified.\nDo you wish to save it before closing?";
constexpr const char* NO_DOCUMENT = "Unable to locate document";

// Null for a null document as well as for one that is not a session document, so callers test the
// result and not the argument.
ZSessionDocument* sessionOf(ZDocument* document) { return dynamic_cast<ZSessionDocument*>(document); }

// Deletes a view window whose document window has closed, on the loop's next turn: the close
// may run inside the handling of one of the frame's own events.
class DeferredViewDelete : public kit::Timer {
 public:
  // The timer starts itself and Timeout deletes it, so it must be made with new and no pointer to
  // it should be kept.
  explicit DeferredViewDelete(ZViewWindow* view) : view_(view) {
    SetTimeout(0);
    Start();
  }
  void Timeout() override {
    delete view_;
    delete this;
  }

 private:
  ZViewWindow* view_;
};

// The name under which a worksheet is listed. An empty or null name gives an empty string, and a
// name the file system cannot resolve comes back as given. Normalising works on the text alone:
// "a/../b.x" in /home becomes /home/b.x, whether or not the file exists.
std::string absoluteName(const char* name) {
  if (name == nullptr || *name == '\0') return {};
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(name, error);
  if (error) return name;
  return path.lexically_normal().string();
}

// May be null; callers test it and then do without the preference.
ZSettings* settings() { return sessionServices().settings; }

}  // namespace

ZAppDocumentWindow* activeDocumentWindow() { return activeWindow; }
// With null, Close goes back to interrupting the session itself.
void setInterruptCommand(void (*command)(ZAppDocumentWindow*)) { interruptCommand = command; }

::ZDocumentWindow* ZAppDocumentWindow::Device::GetDocumentWindow() { return window_; }
ZCaret* ZAppDocumentWindow::Device::GetCaret() { return window_->GetCaret(); }
void ZAppDocumentWindow::Device::Reformat() { window_->Reformat(); }

// Builds the device first, as the surface, selection and caret depend on it, then the defaults,
// then the options that override them. Nothing is laid out here; that waits for Show.
ZAppDocumentWindow::ZAppDocumentWindow(ZDocument* document, ZWindowAdapter* adapter, const ZViewOptions* options,
                                       int firstBar, int toolBar)
    : ZDocumentCanvas(adapter, CANVAS_LIVE_SCROLL), device_(std::make_unique<Device>(document, this)) {
  SetBars(firstBar, toolBar);
  device_->SetMargins(DOCUMENT_MARGIN, DOCUMENT_MARGIN, 0, 0);
  device_->SetScale(SCREEN_SCALE_NUMERATOR, SCREEN_SCALE_DENOMINATOR);
  device_->SetFontCacheOwner(DOCUMENT_FONT_POOL_KEY);
  device_->SetFlagA(1);
  device_->SetFlagB(1);
  device_->SetShowsInvisible(0);
  ZSessionDocument* session = sessionOf(document);
  // A help page without a link takes the user's help background, unless the preference says
  // default. This has to come before SetSurface, which is given the background colour.
  if (document != nullptr && document->GetDocumentKind() == DOCUMENT_HELP && (session == nullptr || session->GetLink() == nullptr))
    if (ZSettings* preferences = settings(); preferences != nullptr && !preferences->helpBackground.useDefault) {
      const ZColour& colour = preferences->helpBackground;
      SetBackground(kit::Color{static_cast<std::uint8_t>(colour.red), static_cast<std::uint8_t>(colour.green),
                               static_cast<std::uint8_t>(colour.blue)});
    }
  device_->SetSurface(this, GetBackground());
  MakeCaretAndSelection();
  device_->SetZoom(1, 1);
  zoomCommand_ = ZOOM_COMMAND_ACTUAL;
  if (options != nullptr) SetViewOptions(*options);
  RegisterWindow();
}

// Takes the window out of the shared places (context bar, window list, activeWindow) before its
// own parts go.
ZAppDocumentWindow::~ZAppDocumentWindow() {
  kit::Window::Hide();
  if (HasFocus()) ZFocusWindow::SetContextBar(this, -2, nullptr, nullptr);
  if (ZWindowList* list = windowList()) list->Remove(this);
  if (activeWindow == this) activeWindow = nullptr;
  if (ZWindowCaret* caret = GetWindowCaret()) {
    caret->Clear(0);
    caret->Detach();
  }
  // Caret and selection are dropped by hand before the device. They are held by the base class,
  // which is destroyed after this class's members, so the selection would otherwise outlive the
  // device it was built on.
  ZViewContext::SetCaret(nullptr);
  ZViewContext::SetSelection(nullptr);
  device_.reset();
}

// Needs a device: the selection is made on the current one. ReplaceDocument therefore calls this
// again once the new device is in place.
void ZAppDocumentWindow::MakeCaretAndSelection() {
  ZViewContext::SetSelection(std::make_unique<ZSelection>(device_.get()));
  ZViewContext::SetCaret(std::make_unique<ZWindowCaret>(this));
}

// Worksheets are listed by absolute path, help pages by title and other documents with an empty
// name. Without a list or a document nothing is registered.
void ZAppDocumentWindow::RegisterWindow() {
  ZWindowList* list = windowList();
  ZDocument* document = GetDocument();
  if (list == nullptr || document == nullptr) return;
  const int kind = document->GetDocumentKind();
  if (kind == DOCUMENT_SESSION)
    list->Add(this, ZString(absoluteName(document->GetFileName()).c_str()), kind);
  else if (kind == DOCUMENT_HELP)
    list->Add(this, ZString(document->GetTitle()), kind);
  else
    list->Add(this, ZString(), kind);
}

void ZAppDocumentWindow::Show(const ZMark* place) {
  // Read before the frame is shown, because taking the focus makes this window the active one.
  const bool previousMaximized = activeWindow != nullptr && activeWindow != this && activeWindow->IsMaximized();
  ZWindowAdapter* adapter = GetAdapter();
  ZDocument* document = GetDocument();
  // Stays true for a frame that is not an MDI child. For an MDI child it holds while the main
  // window counts at most one: a count of 2 makes it false, and the maximized preference is then
  // ignored.
  bool onlyChild = true;
  if (adapter != nullptr)
    if (auto* frame = dynamic_cast<kit::WorkWindow*>(adapter->GetFrame()); frame != nullptr && frame->IsMdiChild())
      if (auto* main = dynamic_cast<kit::WorkWindow*>(kit::Application::Current()->GetAppWindow()))
        onlyChild = main->GetMdiWindowCount() <= 1;
  ZSettings* preferences = settings();
  // Maximized either as the only child with the preference set, or because the window active until
  // now was maximized.
  if (adapter != nullptr &&
      ((onlyChild && preferences != nullptr && preferences->documentsMaximized) || previousMaximized))
    adapter->Maximize();
  // A first layout at the device's present width; Resize below lays out again if the frame gives
  // another width.
  Reformat();
  if (adapter != nullptr) {
    adapter->ShowFrame(true);
    adapter->SetIcon(IsHelpDocument() ? HELP_ICON : DOCUMENT_ICON);
  }
  if (document != nullptr && document->GetFileName() != nullptr) SetTitle(document->GetFileName());
  kit::Window::Show();
  Resize();
  kit::Window::Show();
  ZElement* element = place != nullptr ? const_cast<ZMark*>(place)->GetElement() : nullptr;
  const int offset = place != nullptr ? place->Offset() : 0;
  // Only a missing place falls back to the first leaf. A mark that has no element keeps null, and
  // PlaceCaret then goes to the top left point.
  if (element == nullptr && document != nullptr && document->GetRoot() != nullptr && place == nullptr)
    element = document->GetRoot()->FirstLeaf();
  PlaceCaret(element, offset);
  if (ZWindowCaret* caret = GetWindowCaret()) {
    if (caret->GetElement() != nullptr) caret->column = caret->GetRect().x;
    caret->ScrollIntoView(0);
  }
}

// With an element the caret is set there directly; with null it is moved to the point 0, 0
// instead.
void ZAppDocumentWindow::PlaceCaret(ZElement* element, int offset) {
  ZWindowCaret* caret = GetWindowCaret();
  if (caret == nullptr) return;
  if (element != nullptr) {
    caret->Set(element, offset);
    caret->GetEditTarget();
    caret->SetVisibility(CARET_SHOW_AFTER_MOVE);
  } else {
    caret->MoveToPoint(0, 0, 1);
  }
}

// Lays the document out for this device's printable width and notes the line height for
// UpdateScrollRanges. It neither updates the scroll bars nor repaints; Relayout does both after
// it.
void ZAppDocumentWindow::Reformat() {
  ZDocument* document = GetDocument();
  if (document == nullptr) return;
  document->Format(device_.get(), device_->PrintableWidth(), device_->Extent());
  device_->SelectFont(-1, -1, -1, 0);
  const ZFontMetrics* metrics = device_->GetFontMetrics();
  // Zero without metrics, so users of the line height must cope with 0.
  lineHeight_ = metrics != nullptr ? metrics->height : 0;
}

// The layout comes first because the scroll ranges are computed from the extent and line height it
// leaves behind.
void ZAppDocumentWindow::Relayout() {
  Reformat();
  if (ZWindowCaret* caret = GetWindowCaret()) caret->Invalidate();
  UpdateScrollRanges();
  kit::Window::Invalidate();
}

void ZAppDocumentWindow::UpdateScrollRanges() {
  ZDocument* document = GetDocument();
  // Extra height below a worksheet. With a view of 600, lines of 20 and an extent of 1000 it is
  // 580, so the canvas gets 1580 and can scroll to 980, where the last 20 are at the top. The
  // minimum keeps it from going negative when a line is higher than the view.
  int allowance = 0;
  const int height = device_->Height();
  const ZRect* extent = device_->Extent();
  // A worksheet higher than the view scrolls until its last line is at the top; one that fits
  // needs no scrolling, and shows no bar.
  if (document != nullptr && document->GetDocumentKind() == DOCUMENT_SESSION && height > 0 && extent->height > height)
    allowance = height - std::min(lineHeight_, height);
  SetDocumentSize(extent->width + device_->LeftMargin() + device_->RightMargin(), extent->height + allowance);
}

void ZAppDocumentWindow::SetTitle(const char* text) {
  if (ZWindowAdapter* adapter = GetAdapter()) adapter->SetTitle(text != nullptr ? text : "");
}

// Sets values on the device without laying out or repainting. The constructor leaves that to Show,
// and ReplaceDocument calls Relayout afterwards.
void ZAppDocumentWindow::SetViewOptions(const ZViewOptions& options) {
  device_->SetFlagA(options.showSections);
  device_->SetFlagB(options.showGroups);
  device_->SetShowsInvisible(options.showInvisible);
  device_->SetZoom(options.zoomNumerator, options.zoomDenominator);
  zoomCommand_ = static_cast<unsigned>(options.zoomCommand);
}

// The counterpart of SetViewOptions. Save writes the result with the worksheet, and
// ReplaceDocument uses it to carry the view over to a new device, so a new option belongs in both
// methods.
ZViewOptions ZAppDocumentWindow::GetViewOptions() const {
  ZViewOptions options;
  options.showSections = device_->FlagA();
  options.showGroups = device_->FlagB();
  options.showInvisible = device_->ShowsInvisible();
  options.zoomNumerator = device_->GetZoom().numerator;
  options.zoomDenominator = device_->GetZoom().denominator;
  options.zoomCommand = static_cast<int>(zoomCommand_);
  return options;
}

// ---- painting, sizes, focus

void ZAppDocumentWindow::Paint(const kit::Rectangle& rect) {
  ZDocument* document = GetDocument();
  ZWindowCaret* caret = GetWindowCaret();
  // Leaves before the caret is hidden, so that each hide below is matched by a show.
  if (document == nullptr) return;
  if (caret != nullptr) caret->SetVisibility(CARET_HIDE_FOR_PAINT);
  // From window to document coordinates: with a device origin of 100 and a left margin of 3,
  // window x 10 is document x 107. The margin counts for x alone. RepaintDocumentRect does the
  // reverse and must change with this.
  const ZPoint origin = device_->GetOrigin();
  const ZRect area{rect.left + origin.x - device_->LeftMargin(), rect.top + origin.y,
                   std::max(0, rect.width), std::max(0, rect.height)};
  // The document was last laid out for another device, so its positions do not fit this one until
  // it is formatted again.
  if (document->GetCurrentDevice() != device_.get()) Reformat();
  document->DrawRange(device_.get(), area);
  if (caret != nullptr) caret->SetVisibility(CARET_SHOW);
  // Inactive windows keep no screen fonts.
  if (activeWindow != this) device_->FlushFonts(-1);
}

void ZAppDocumentWindow::Resize() {
  ZWindowAdapter* adapter = GetAdapter();
  // A minimized frame has no useful size; the device keeps its old one, which spares a layout now
  // and another on restoring.
  if (adapter != nullptr && adapter->IsMinimized()) return;
  Layout();
  if (adapter == nullptr) Update();
  // The vertical bar's width is taken off even when the bar is hidden. Otherwise a layout that
  // makes the bar appear would change the width and call for another layout.
  const kit::Size visible = GetVisibleSize(true);
  // Makes the method cheap to repeat; Show and GetFocus call it without knowing whether the size
  // changed.
  if (visible.width == device_->Width() && visible.height == device_->Height()) return;
  ZWindowCaret* caret = GetWindowCaret();
  if (caret != nullptr) caret->SetVisibility(CARET_HIDE);
  // Must be compared before SetSize overwrites the old width.
  const bool sameWidth = visible.width == device_->Width();
  device_->SetSize(visible.width, visible.height);
  // Line breaks depend on the width, so a change of height alone needs new scroll ranges but no
  // layout.
  if (sameWidth)
    UpdateScrollRanges();
  else
    Relayout();
  if (caret != nullptr) caret->SetVisibility(CARET_SHOW);
}

void ZAppDocumentWindow::GetFocus() {
  ZDocumentCanvas::GetFocus();
  // Set before Resize, so that a paint coming from there takes the window as active and keeps its
  // fonts.
  activeWindow = this;
  if (ZWindowCaret* caret = GetWindowCaret()) {
    Resize();
    caret->GetEditTarget();
    caret->SetVisibility(CARET_SHOW);
  }
}

void ZAppDocumentWindow::LoseFocus() {
  ZDocumentCanvas::LoseFocus();
  // Hides the caret but leaves activeWindow as it is: the window stays the active one until
  // another takes over.
  if (ZWindowCaret* caret = GetWindowCaret()) caret->SetVisibility(CARET_HIDE);
}

void ZAppDocumentWindow::RestoreBars() {
  ZFocusWindow::RestoreBars();
  ZAppDocumentWindow* previous = activeWindow;
  activeWindow = this;
  // The window left behind gives up its screen fonts at once. If GetFocus has already changed
  // activeWindow, previous is this window, and the other one's fonts go at its next Paint.
  if (previous != nullptr && previous != this) previous->device_->FlushFonts(-1);
  ZDocument* document = GetDocument();
  // The caret is shown only while nothing is selected, the same condition SyncCaret uses.
  if (ZWindowCaret* caret = GetWindowCaret();
      caret != nullptr && document != nullptr && document->GetRoot() != nullptr &&
      document->GetRoot()->SelectionState() == SELECTION_NONE)
    caret->SetVisibility(CARET_SHOW);
}

// The hide that Scrolled undoes; the two belong together because caret visibility is counted in
// levels.
void ZAppDocumentWindow::BeforeScroll() {
  if (ZWindowCaret* caret = GetWindowCaret()) caret->SetVisibility(CARET_HIDE);
}

void ZAppDocumentWindow::AfterScroll() {
  const kit::Point origin = Origin();
  // The device takes the scroll position with its sign turned: a canvas scrolled to 0, 120 sets 0,
  // -120. Until this has run, drawing still uses the old position.
  device_->SetOrigin(-origin.x, -origin.y);
}

void ZAppDocumentWindow::Scrolled(int, int) {
  ZWindowCaret* caret = GetWindowCaret();
  if (caret == nullptr) return;
  caret->Invalidate();
  // One show more than BeforeScroll hid: a caret hidden one level before is visible after.
  caret->SetVisibility(CARET_SHOW);
  caret->SetVisibility(CARET_SHOW);
}

// ---- caret, busy state

void ZAppDocumentWindow::SyncCaret(int) {
  ZDocument* document = GetDocument();
  // 1 while the document has no selection, so that caret and selection do not show together.
  const unsigned visible =
      document != nullptr && document->GetRoot() != nullptr && document->GetRoot()->SelectionState() == SELECTION_NONE;
  ZWindowCaret* caret = GetWindowCaret();
  // Acts only on a change. Repeated calls in the same state would otherwise pile up show or hide
  // levels.
  if (visible != caretShown_ && caret != nullptr) {
    // The busy state is read before the refresh and put back after the caret has been shown or
    // hidden.
    const int busy = caret->IsBusy();
    caret->Refresh();
    caret->SetVisibility(visible ? CARET_SHOW : CARET_HIDE);
    if (busy) caret->SetBusy(1);
  }
  caretShown_ = visible;
}

void ZAppDocumentWindow::SetPointer(int resource) {
  if (waitPointer_) return;  // the busy pointer stays until the computation ends
  // The kit has no diagonal sizing pointers: the corner handles show the move pointer.
  kit::PointerStyle style = kit::PointerStyle::kArrow;
  // A resource not listed here leaves the plain arrow.
  switch (resource) {
    case POINTER_SIZE_VERTICAL: style = kit::PointerStyle::kVSplit; break;
    case POINTER_SIZE_HORIZONTAL: style = kit::PointerStyle::kHSplit; break;
    case POINTER_SIZE_RISING:
    case POINTER_SIZE_FALLING: style = kit::PointerStyle::kMove; break;
    case POINTER_LINK: style = kit::PointerStyle::kHand; break;
    default: break;
  }
  ZDocumentCanvas::SetPointer(style);
}

// The two bars are windows with pointers of their own and need setting too. When the wait ends the
// pointer is the arrow, until an element asks for another through SetPointer.
void ZAppDocumentWindow::ApplyPointer() {
  const kit::PointerStyle style = waitPointer_ ? kit::PointerStyle::kWait : kit::PointerStyle::kArrow;
  ZDocumentCanvas::SetPointer(style);
  VerticalBar().SetPointer(style);
  HorizontalBar().SetPointer(style);
}

void ZAppDocumentWindow::SetBusy(int flag) {
  // Any nonzero flag becomes 1, so that SetBusy(5) on a busy window compares equal and returns.
  flag = flag != 0;
  // Keeps the caret's hide and show in pairs: each change of state does exactly one of them.
  if (flag == busy_) return;
  busy_ = flag;
  ZWindowCaret* caret = GetWindowCaret();
  if (!busy_) {
    if (caret != nullptr) {
      caret->ScrollIntoView(0);
      caret->SetVisibility(CARET_SHOW);
    }
    waitPointer_ = false;
  } else {
    waitPointer_ = true;
    if (caret != nullptr) caret->SetVisibility(CARET_HIDE);
  }
  ApplyPointer();
  // Sends the buffered X requests now, so that the new pointer appears even if the computation
  // keeps the event loop waiting.
  if (Display* display = GetDisplay()) XFlush(display);
}

// Turning the wait pointer off has no effect while the window is busy; SetBusy(0) then clears it.
void ZAppDocumentWindow::SetWaitPointer(int flag) {
  if (flag)
    waitPointer_ = true;
  else if (!busy_)
    waitPointer_ = false;
  ApplyPointer();
}

// Sets the caret without scrolling to it or changing its visibility.
void ZAppDocumentWindow::SetCaret(ZElement* element, int offset) {
  if (ZWindowCaret* caret = GetWindowCaret()) {
    caret->Set(element, offset);
    caret->GetEditTarget();
  }
}

// Finds a parent and a reference child from the caret's place and the element's kind, then hands
// the element over. It owns the element from the call on, so an early null return destroys it.
ZElement* ZAppDocumentWindow::InsertElement(std::unique_ptr<ZElement> element, int mode, int placeCaret) {
  ZWindowCaret* caret = GetWindowCaret();
  ZDocument* document = GetDocument();
  if (element == nullptr || caret == nullptr || document == nullptr || document->GetRoot() == nullptr) return nullptr;
  ZElement* at = caret->GetElement();
  ClearSelection();
  // The fallback when the caret has no element or no fitting ancestor: directly under the root,
  // with no reference child.
  ZElement* parent = document->GetRoot();
  ZElement* reference = nullptr;
  if (!element->IsLeaf()) {
    // Up from the caret to a section that takes it (past headings), or a group for a paragraph.
    const bool paragraph = element->GetType() == ELEMENT_PARAGRAPH;
    // child is always the branch of above that holds the caret, and so becomes the reference. If
    // the caret's branch has index 0 in a nested section and mode is not 2, the walk goes on and
    // the element lands beside that section in its parent; with index 3 it stops there. A section
    // without a parent always stops it.
    ZElement* child = at;
    ZElement* above = at != nullptr ? at->GetParent() : nullptr;
    for (; above != nullptr; child = above, above = above->GetParent()) {
      if (above->GetType() == ELEMENT_SECTION &&
          (mode == 2 || above->IndexOf(child) > 0 || above->GetParent() == nullptr))
        break;
      if (paragraph && above->GetType() == ELEMENT_EXEC_GROUP) break;
    }
    if (above != nullptr) {
      parent = above;
      reference = child;
    }
  } else if (at != nullptr) {
    if (at->IsLeaf()) {
      // Splitting at the caret may give another leaf. That one is then the reference and the
      // caller's mode gives way to 0; if the same leaf comes back, the mode stands.
      reference = at->SplitAtMark(caret);
      if (reference != at) mode = 0;
      parent = at->GetParent() != nullptr ? at->GetParent() : parent;
    } else {
      parent = at;
    }
    // A parent that has no parent itself, the root, is exempt and takes the leaf as it is.
    if (parent->GetType() != ELEMENT_PARAGRAPH && parent->GetParent() != nullptr) {
      // A leaf outside a paragraph comes in a paragraph of its own inside a new group.
      auto paragraph = std::make_unique<ZParagraph>(0);
      paragraph->InsertChild(std::move(element), nullptr, 2);
      element = std::make_unique<ZExecGroup>(std::move(paragraph));
      // The new group goes beside the old parent, so reference and parent both move up one level.
      reference = parent;
      parent = parent->GetParent();
    }
  }
  ZElement* inserted = parent->InsertChild(std::move(element), reference, mode);
  if (placeCaret && inserted != nullptr) SetCaret(inserted, 0);
  return inserted;
}

// The insertion leaves the caret alone, and the caret then goes to the given element whether or
// not anything was inserted.
void ZAppDocumentWindow::InsertElementAndPlaceCaret(std::unique_ptr<ZElement> element, int mode,
                                                    ZElement* caretElement, int offset) {
  InsertElement(std::move(element), mode, 0);
  SetCaret(caretElement, offset);
}

// Clears both records of the selection, the one in the document's elements and the one in the
// view, and then lets SyncCaret bring the caret back.
void ZAppDocumentWindow::ClearSelection() {
  if (ZDocument* document = GetDocument(); document != nullptr && document->GetRoot() != nullptr)
    document->GetRoot()->ClearSelection();
  ZViewContext::ClearSelection();
  SyncCaret(1);
}

void ZAppDocumentWindow::ShowCaretIn(const ZRect& rect) {
  if (ZWindowCaret* caret = GetWindowCaret()) caret->PlaceCursor(rect);
}

void ZAppDocumentWindow::ShowCaret() {
  ZWindowCaret* caret = GetWindowCaret();
  if (caret == nullptr) return;
  caret->Invalidate();
  caret->SetVisibility(CARET_HIDE_BEFORE_MOVE);
  caret->SetVisibility(CARET_SHOW_AFTER_MOVE);
}

void ZAppDocumentWindow::ShowRect(const ZRect& rect, int) {
  const kit::Rectangle shown = device_->MapRect(rect);
  // A rectangle that is already visible causes no scrolling.
  if (!IsRectVisible(shown)) MakeRectVisible(shown, false);
}

// ---- geometry changes

void ZAppDocumentWindow::DocumentGrew(int dx, int dy, int x, int y) {
  // The extent grows without a new layout. It has to stay in step with the canvas, because
  // UpdateScrollRanges computes the document size from it later.
  ZRect* extent = device_->Extent();
  extent->width += dx;
  extent->height += dy;
  ZDocumentCanvas::DocumentGrew(dx, dy, x, y);
}

void ZAppDocumentWindow::RepaintDocumentRect(const ZRect* rect) {
  if (rect == nullptr) {
    kit::Window::Invalidate();
    return;
  }
  const ZPoint origin = device_->GetOrigin();
  // Summed in 64 bits, so that large coordinates plus margin or width cannot overflow before they
  // are clipped to the view.
  const long long left = static_cast<long long>(rect->x) + device_->LeftMargin() - origin.x;
  const long long top = static_cast<long long>(rect->y) - origin.y;
  const kit::Size visible = GetVisibleSize();
  // Rectangles wholly outside the view are dropped; the rest are clipped. With a top of 50, a
  // height of 100 and a view 80 high, the part repainted runs from 50 to 80.
  if (left >= visible.width || top >= visible.height || left + rect->width <= 0 || top + rect->height <= 0) return;
  const int clippedLeft = static_cast<int>(std::max(0LL, left));
  const int clippedTop = static_cast<int>(std::max(0LL, top));
  long long right = std::min<long long>(left + rect->width, visible.width);
  // A right edge past the usable width reaches the device's.
  if (left + rect->width > device_->PrintableWidth() + device_->LeftMargin()) right = visible.width;
  const long long bottom = std::min<long long>(top + rect->height, visible.height);
  kit::Window::Invalidate(kit::Rectangle{clippedLeft, clippedTop, static_cast<int>(right) - clippedLeft,
                                         static_cast<int>(bottom) - clippedTop});
}

// ---- closing

bool ZAppDocumentWindow::Close() {
  // Returns true only after the window has been deleted, so a caller must not touch it then. With
  // false the window is still there.
  ZDocument* document = GetDocument();
  ZSessionDocument* session = sessionOf(document);
  if (session != nullptr && session->GetLink() != nullptr) {
    const bool readLine = session->IsReadLineWaiting() != 0;
    // While something runs the close is refused whatever the answer. Yes only interrupts, and the
    // user closes again afterwards.
    if (busy_ || session->IsBusy() || readLine) {
      std::string text = COMPUTATION_QUESTION;
      text += readLine ? COMPUTATION_READLINE_END : COMPUTATION_PLAIN_END;
      text += COMPUTATION_INTERRUPT;
      if (askQueryBox(text.c_str(), QUERY_YES_NO) == QUERY_YES) {
        if (interruptCommand != nullptr)
          interruptCommand(this);
        else
          session->Interrupt();
        SetBusy(0);
      }
      return false;
    }
  }
  // 0 stands for a cancel and also for a save that failed; both keep the window open.
  if (AskSaveChanges() == 0) return false;
  // Noted while the frame is still shown; Show reads it for the next window.
  if (ZSettings* preferences = settings()) preferences->documentsMaximized = IsMaximized() != 0;
  if (ZWindowAdapter* adapter = GetAdapter()) adapter->ShowFrame(false);
  if (activeWindow == this) SetBusy(0);
  if (document != nullptr) document->BroadcastOp57();
  if (activeWindow == this) activeWindow = nullptr;
  // A view window frames only this window: it goes with it.
  auto* view = dynamic_cast<ZViewWindow*>(GetAdapter());
  // From here on only the local view may be used. It had to be fetched before, since GetAdapter
  // reads the object deleted here.
  delete this;
  if (view != nullptr) new DeferredViewDelete(view);
  return true;
}

int ZAppDocumentWindow::AskSaveChanges() {
  ZDocument* document = GetDocument();
  // No question for a missing or unmodified document, nor for one that is not a worksheet; the
  // caller just goes on.
  if (document == nullptr || !document->IsModified() || document->GetDocumentKind() != DOCUMENT_SESSION) return 3;
  // A std::string must not be built from a null pointer, hence the empty title.
  const std::string title = document->GetTitle() != nullptr ? document->GetTitle() : "";
  std::string text(SAVE_QUESTION);
  text.replace(text.find("%s"), 2, title);
  const int answer = askQueryBox(text.c_str(), QUERY_YES_NO_CANCEL);
  if (answer == QUERY_CANCEL) return 0;
  if (answer == QUERY_NO) return 3;
  return Save();
}

int ZAppDocumentWindow::Save() {
  ZDocument* document = GetDocument();
  if (document == nullptr || document->GetFileName() == nullptr) return 0;
  const ZViewOptions options = GetViewOptions();
  if (!SaveWorksheet(document, document->GetFileName(), GetWindowCaret(), &options)) return 0;
  // The modified mark goes only after the file was written, so a failed save is asked about again.
  document->SetModified(0);
  return 3;
}

void ZAppDocumentWindow::CloseNow() {
  // With the mark cleared AskSaveChanges returns 3 at once. The question about a running
  // computation in Close is not affected.
  if (ZDocument* document = GetDocument()) document->SetModified(0);
  // An MDI frame closes through its window; a view window's frame does not ask it.
  if (auto* own = dynamic_cast<ZOwnWindowAdapter*>(GetAdapter())) {
    own->Close();
    return;
  }
  Close();
}

int ZAppDocumentWindow::OpenInPlace(const char* fileName) {
  ZLoadedWorksheet loaded;
  if (!LoadWorksheet(fileName, &loaded, 0)) return 0;
  ZDocument* document = loaded.document;
  const int result = ReplaceDocument(document, loaded.mark.get(), loaded.view.get());
  // The mark and view options are needed only during the call. They are released before Clear
  // takes down a document that was refused; one that was accepted stays with the window.
  loaded.mark.reset();
  loaded.view.reset();
  if (!result) loaded.Clear();
  return result;
}

// Up to the save question nothing has changed, so a return of 0 leaves the old document in place
// and the new one with the caller.
int ZAppDocumentWindow::ReplaceDocument(ZDocument* document, const ZMark* mark, const ZViewOptions* options) {
  if (document == nullptr) {
    showErrorBox(NO_DOCUMENT, this);
    return 0;
  }
  if (AskSaveChanges() == 0) return 0;
  ZDocument* old = GetDocument();
  if (old != nullptr) old->BroadcastOp57();
  // Caret and selection go before the device they work on is exchanged, in the same order as in
  // the destructor.
  if (ZWindowCaret* caret = GetWindowCaret()) {
    caret->Clear(0);
    caret->Detach();
  }
  ZViewContext::SetCaret(nullptr);
  ZViewContext::SetSelection(nullptr);
  device_->FlushFonts(-1);
  // The device belongs to one document: a new one for the new document, on the same surface.
  const ZViewOptions kept = GetViewOptions();
  auto device = std::make_unique<Device>(document, this);
  device->SetMargins(DOCUMENT_MARGIN, DOCUMENT_MARGIN, 0, 0);
  device->SetScale(SCREEN_SCALE_NUMERATOR, SCREEN_SCALE_DENOMINATOR);
  device->SetFontCacheOwner(DOCUMENT_FONT_POOL_KEY);
  device->SetSurface(this, GetBackground());
  // The window keeps its size, so Resize would see no change and never pass it on; the layout
  // below needs this width.
  device->SetSize(device_->Width(), device_->Height());
  // Destroys the old device. From here GetDocument gives the new document, which the caret,
  // selection and registration below rely on.
  device_ = std::move(device);
  SetViewOptions(kept);
  if (document->GetDocumentKind() == DOCUMENT_SESSION && document->GetFileName() != nullptr)
    SetTitle(document->GetFileName());
  MakeCaretAndSelection();
  RegisterWindow();
  document->NotifyShown();
  // Options that came with the new document win over those kept from the old view.
  if (options != nullptr) SetViewOptions(*options);
  ScrollTo(0, 0);
  Relayout();
  // Without a mark the element is null and the caret goes to the top left point.
  ZElement* element = mark != nullptr ? const_cast<ZMark*>(mark)->GetElement() : nullptr;
  PlaceCaret(element, mark != nullptr ? mark->Offset() : 0);
  return 1;
}

// ---- the frame

void ZAppDocumentWindow::ToTop() {
  if (ZWindowAdapter* adapter = GetAdapter()) adapter->ToTop();
}
void ZAppDocumentWindow::RestoreIfMinimized() {
  if (ZWindowAdapter* adapter = GetAdapter(); adapter != nullptr && adapter->IsMinimized()) adapter->RestoreWhenAsked();
}
int ZAppDocumentWindow::IsMinimized() const { return GetAdapter() != nullptr && GetAdapter()->IsMinimized(); }
int ZAppDocumentWindow::IsMaximized() const { return GetAdapter() != nullptr && GetAdapter()->IsMaximized(); }

int ZAppDocumentWindow::IsHelpDocument() const {
  ZDocument* document = GetDocument();
  return document != nullptr && document->GetDocumentKind() == DOCUMENT_HELP;
}

// True for a help page without a link, the same test by which the constructor picks the help
// background.
int ZAppDocumentWindow::IsReadOnly() const {
  ZSessionDocument* session = sessionOf(GetDocument());
  return IsHelpDocument() && (session == nullptr || session->GetLink() == nullptr);
}

// ---- windows for the session document

ZAppDocumentWindow* showInViewWindow(ZSessionDocument* document) {
  // The document must not be null here. The frame serves as the window's adapter, and Close
  // deletes it a turn after the window.
  auto* frame = new ZViewWindow(nullptr);
  auto* window = new ZAppDocumentWindow(document, frame, nullptr, DOCUMENT_MENU_BAR, DOCUMENT_TOOL_BAR);
  // Sized before Show, so that the first resize lays the document out for this width.
  frame->SetOutputSizePixel(kit::Size{VIEW_WINDOW_WIDTH, VIEW_WINDOW_HEIGHT});
  window->SetTitle(document->GetTitle());
  window->Show(nullptr);
  document->NotifyShown();
  return window;
}

void closeDocumentWindowOf(ZSessionDocument* document) {
  if (document == nullptr) return;
  // A document without a window, or with one of another class, is passed over.
  if (auto* window = dynamic_cast<ZAppDocumentWindow*>(document->GetDocumentWindow())) window->CloseNow();
}

void installDocumentWindows() {
  // The lambda drops the returned window; the session document reaches it through its own
  // GetDocumentWindow.
  sessionServices().showTextDocument = [](ZSessionDocument* document) { showInViewWindow(document); };
  sessionServices().closeWindow = closeDocumentWindowOf;
}
