// ZAppDocumentWindow: the window that shows one document (worksheet, help page or plain
// document): a canvas that paints and scrolls, the screen device the document lays itself out
// on, and the view through which elements reach caret and selection. It closes with the
// interrupt and save questions. (The model calls its side of this window ZDocumentWindow.)
#pragma once

#include <memory>
#include <string>

#include "worksheet/app/caret.h"
#include "worksheet/app/document_canvas.h"
#include "worksheet/app/zstring.h"
#include "worksheet/files/screen_device.h"
#include "worksheet/files/worksheet_file.h"
#include "worksheet/model/document.h"
#include "worksheet/model/view_context.h"

class ZAppDocumentWindow;
class ZSessionDocument;

// Bars and icons.
inline constexpr int DOCUMENT_MENU_BAR = 1021;
inline constexpr int DOCUMENT_TOOL_BAR = 1000;
inline constexpr int HELP_MENU_BAR = 1023;
inline constexpr int HELP_TOOL_BAR = 1002;
inline constexpr int DOCUMENT_ICON = 1001;
inline constexpr int HELP_ICON = 1002;
inline constexpr int DOCUMENT_MARGIN = 3;
inline constexpr int COMMAND_INTERRUPT = 2504;
inline constexpr int ZOOM_COMMAND_ACTUAL = 1803;

// The active document window: the one that last took the focus; null when none.
ZAppDocumentWindow* activeDocumentWindow();

// Runs the interrupt command for a document (command 2504); the application sets it, else the
// document's kernel is interrupted directly.
void setInterruptCommand(void (*command)(ZAppDocumentWindow* window));

class ZAppDocumentWindow : public ZDocumentCanvas, public ZViewContext, public ZDocumentWindow {
 public:
  // The window's screen device: it reaches its window for the document.
  class Device : public ZScreenDevice {
   public:
    Device(ZDocument* document, ZAppDocumentWindow* window) : ZScreenDevice(document), window_(window) {}
    int GetDeviceKind() const override { return 3; }
    int IsWindowDevice() const override { return 1; }
    int IsDocumentWindowDevice() const override { return 1; }
    int IsReady() const override { return 1; }
    ::ZDocumentWindow* GetDocumentWindow() override;
    ZCaret* GetCaret() override;
    void Reformat() override;
    void FileNameChanged(const char*) override {}

   private:
    ZAppDocumentWindow* window_;
  };

  // The adapter makes the frame; the window fills it. Options may be null.
  ZAppDocumentWindow(ZDocument* document, ZWindowAdapter* adapter, const ZViewOptions* options, int firstBar,
                     int toolBar);
  ~ZAppDocumentWindow() override;

  // Lays the document out, shows the frame and places the caret at the mark (null: the start).
  void Show(const ZMark* place);
  // The kit's close request: 1 when the window closed (and is deleted), 0 when it stays.
  bool Close() override;
  // 0 cancel, 3 go on.
  int AskSaveChanges();
  // Closes without the save question.
  void CloseNow();
  void Relayout();
  void UpdateScrollRanges();
  void Reformat();
  void SetTitle(const char* text);
  void SetViewOptions(const ZViewOptions& options);
  ZViewOptions GetViewOptions() const;
  void SetBusy(int flag) override;
  void SetWaitPointer(int flag);
  // The pointer an element asks for as the mouse moves over it (a link, a resize handle).
  void SetPointer(int resource) override;
  void SyncCaret(int refreshMenus);
  // 1 when the document was put in place; the old one is asked to save first.
  int ReplaceDocument(ZDocument* document, const ZMark* mark, const ZViewOptions* options);
  int OpenInPlace(const char* fileName);
  // Inserts a new element relative to the caret (see the .cpp); with the flag the caret goes to
  // its start.
  ZElement* InsertElement(std::unique_ptr<ZElement> element, int mode, int placeCaret);
  void InsertElementAndPlaceCaret(std::unique_ptr<ZElement> element, int mode, ZElement* caretElement, int offset);
  void SetCaret(ZElement* element, int offset);
  // The view context's forms of the two above; the element is the window's from then on.
  void InsertGroup(ZElement* element, int mode, int placeCaret) override {
    InsertElement(std::unique_ptr<ZElement>(element), mode, placeCaret);
  }
  void PlaceCaretAt(ZElement* element, int offset) override { SetCaret(element, offset); }
  void ClearSelection() override;
  void DocumentGrew(int dx, int dy, int x, int y);
  // Document coordinates; null: the whole window.
  void RepaintDocumentRect(const ZRect* rect);
  // Saves under the document's file name: 3 when saved, 0 when not.
  int Save();
  void ToTop();
  void RestoreIfMinimized();
  int IsMinimized() const;
  int IsMaximized() const;
  int IsHelpDocument() const;
  int IsReadOnly() const;
  int IsBusy() const { return busy_; }

  ZDocument* GetDocument() const { return device_ ? device_->GetDocument() : nullptr; }
  Device& GetDevice() { return *device_; }
  ZWindowCaret* GetWindowCaret() { return static_cast<ZWindowCaret*>(ZViewContext::GetCaret()); }
  int LineHeight() const { return lineHeight_; }

  // Kit events.
  void Paint(const kit::Rectangle& rect) override;
  void Resize() override;
  void GetFocus() override;
  void LoseFocus() override;
  void Activate() override { RestoreBars(); }
  void RestoreBars();
  // Canvas hooks.
  void BeforeScroll() override;
  void AfterScroll() override;
  void Scrolled(int dx, int dy) override;

  // The model's side of the window.
  void Invalidate(const ZRect* rect) override { RepaintDocumentRect(rect); }
  void DocumentSizeChanged(int dw, int dh, int x, int y) override { DocumentGrew(dw, dh, x, y); }
  void HighlightBand(const ZRect& band) override { device_->InvertRect(band); }
  void ShowCaretIn(const ZRect& rect) override;
  void ShowCaret() override;
  void ShowContextBar() override {}
  ZContextBar* SetContextBar(int, ZElement*) override { return nullptr; }
  int PermitsExecution() const override { return busy_ ? 0 : 1; }
  int ContentWidth() const override { return device_->PrintableWidth(); }
  ZSelection* GetSelection() override { return ZViewContext::GetSelection(); }
  ZViewContext* GetViewContext() override { return this; }
  void ShowRect(const ZRect& rect, int flag) override;
  ZDocument* GetWindowDocument() override { return GetDocument(); }
  ZCaret* GetCaret() override { return ZViewContext::GetCaret(); }
  using kit::Window::Invalidate;

 private:
  void RegisterWindow();
  void MakeCaretAndSelection();
  void PlaceCaret(ZElement* element, int offset);
  void ApplyPointer();

  std::unique_ptr<Device> device_;
  int busy_ = 0;
  unsigned zoomCommand_ = ZOOM_COMMAND_ACTUAL;
  unsigned caretShown_ = 1;
  int lineHeight_ = 0;
  bool waitPointer_ = false;
};

// The first size of a view window's frame.
inline constexpr int VIEW_WINDOW_WIDTH = 500;
inline constexpr int VIEW_WINDOW_HEIGHT = 400;

// Shows a document (a help page made from TEXT output) in a new document window inside a new
// top-level view window.
ZAppDocumentWindow* showInViewWindow(ZSessionDocument* document);
// Closes the window of a document whose session ended, without the save question.
void closeDocumentWindowOf(ZSessionDocument* document);
// Gives the session documents these two window operations (start-up calls it once).
void installDocumentWindows();
