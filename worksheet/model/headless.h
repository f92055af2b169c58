// The application's services without a display: message boxes recorded and answered from a
// script, a settings map with the program's defaults, a clipboard buffer, and a recording
// document window, view context and caret.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "worksheet/app/error_frames.h"
#include "worksheet/model/mark.h"
#include "worksheet/model/services.h"
#include "worksheet/model/view_context.h"

// The answer a query box gives for Yes.
constexpr int HEADLESS_ANSWER_YES = QUERY_YES;

// Each box shown becomes an entry in shown, in call order across all three kinds, and a query then
// takes its answer from script_. Scripting again replaces the answers left over.
class ZHeadlessMessageBoxes : public ZMessageBoxes {
 public:
  struct Shown {
    std::string kind;  // "error", "query", "info"
    std::string text;
  };
  void ShowError(const char* text, void* owner) override;
  int AskQuery(const char* text, int buttons) override;
  void ShowInfo(const char* text) override;
  void RingBell() override { ++bells; }
  // The next query answers; when the script runs out a query answers Yes.
  void Script(std::vector<int> answers) { script_.assign(answers.begin(), answers.end()); }

  // Grows until the user of the object clears it; nothing here removes entries.
  std::vector<Shown> shown;
  int bells = 0;

 private:
  // A deque, because answers are added as a list and taken one by one from the front.
  std::deque<int> script_;
};

// Integers and strings share one map of texts, so a value set through one pair of methods can be
// read through the other.
class ZHeadlessSettings : public ZSettingsStore {
 public:
  ZHeadlessSettings();  // the program's defaults
  int GetInt(const char* section, const char* key) const override;  // 0 when unset
  std::string GetString(const char* section, const char* key) const override;
  void SetInt(const char* section, const char* key, int value) override;
  void SetString(const char* section, const char* key, const char* value) override;

 private:
  // Keyed by section and key together: the same key in two sections names two values.
  std::map<std::pair<std::string, std::string>, std::string> values_;
};

// Two independent buffers, chosen by the primary flag. Setting one leaves the other as it was.
class ZHeadlessClipboard : public ZClipboard {
 public:
  // Availability is simply a buffer that is not empty, so setting empty data makes it unavailable
  // again.
  bool Available(bool primary) const override { return !buffer_[primary ? 1 : 0].empty(); }
  std::vector<std::uint8_t> Data(bool primary) const override { return buffer_[primary ? 1 : 0]; }
  void SetData(bool primary, const std::vector<std::uint8_t>& data) override {
    buffer_[primary ? 1 : 0] = data;
  }

 private:
  // Index 1 is the primary buffer, index 0 the other.
  std::vector<std::uint8_t> buffer_[2];
};

// A caret that records the moves to an end and to a point instead of making them.
class ZRecordingCaret : public ZCaret {
 public:
  // Counts the call and leaves the caret where it is, so code that reads the position afterwards
  // still sees the old one.
  void MoveToEnd(int) override { ++movesToEnd; }
  void MoveToPoint(int x, int y, int) override { points.push_back({x, y}); }
  void SetVisibility(int how) override { visibility.push_back(how); }
  std::vector<int> visibility;
  int movesToEnd = 0;
  std::vector<ZPoint> points;
};

// Records the command refreshes the model asks for.
class ZHeadlessApplication : public ZCommandStates {
 public:
  // Commands are kept in order with repeats, so a command refreshed twice appears twice.
  void UpdateToggleItem(int command) override { toggled.push_back(command); }
  std::vector<int> toggled;
};

// Requests are logged as short texts in one list, which keeps the order between different kinds of
// call. SetBusy(1) followed by PlaceCaretAt(e, 0) leaves "busy 1" and "caret 0".
class ZRecordingViewContext : public ZViewContext {
 public:
  // The view starts with a recording caret, which is what makes the cast in Caret hold.
  ZRecordingViewContext() { SetCaret(std::make_unique<ZRecordingCaret>()); }
  // The cast is unchecked: after SetCaret with a caret of another type this must not be called.
  ZRecordingCaret* Caret() { return static_cast<ZRecordingCaret*>(GetCaret()); }
  void SetBusy(int busy) override { calls.push_back("busy " + std::to_string(busy)); }
  // Only mode and flag are logged. No group is made and the element is not kept.
  void InsertGroup(ZElement*, int mode, int flag) override {
    calls.push_back("group " + std::to_string(mode) + " " + std::to_string(flag));
  }
  // The element and offset are remembered but the caret itself is not moved. Only the last request
  // is kept in the fields, while calls has one entry for each.
  void PlaceCaretAt(ZElement* element, int offset) override {
    caretElement = element;
    caretOffset = offset;
    calls.push_back("caret " + std::to_string(offset));
  }
  std::vector<std::string> calls;
  // Not owned, and not reset when the element is deleted.
  ZElement* caretElement = nullptr;
  int caretOffset = 0;
};

// A context bar or popup menu that keeps what it was told.
class ZRecordingBar : public ZContextBar, public ZPopupMenu {
 public:
  std::string EntryText() const override { return entry; }
  void SetEntryText(const char* text) override {
    entry = text != nullptr ? text : "";
    // Counted separately because setting the same text twice leaves entry unchanged.
    ++entrySets;
  }
  // Only the last state of each id is kept; a later call overwrites the earlier one.
  void CheckItem(int id, int checked) override { checkedItems[id] = checked; }
  void EnableItem(int id, int enabled) override { enabledItems[id] = enabled; }
  std::string entry;
  int entrySets = 0;
  std::map<int, int> checkedItems, enabledItems;
};

// Requests from the model are counted or stored, and questions are answered from public fields
// that can be set beforehand. Nothing is drawn or scrolled, so the results depend on those fields
// alone.
class ZRecordingWindow : public ZDocumentWindow {
 public:
  // A null rectangle is recorded as four times -1, which keeps it apart from an ordinary
  // rectangle.
  void Invalidate(const ZRect* rect) override { invalidated.push_back(rect ? *rect : ZRect{-1, -1, -1, -1}); }
  // The point holds the two size changes, width in x and height in y, not a position.
  void DocumentSizeChanged(int dw, int dh, int, int) override { sizeChanges.push_back({dw, dh}); }
  void HighlightBand(const ZRect& band) override { highlighted.push_back(band); }
  void ShowCaretIn(const ZRect& rect) override { caretRects.push_back(rect); }
  void ShowCaret() override { ++caretShown; }
  void ShowContextBar() override { ++contextBars; }
  // The same bar is returned for each index; the index and the owner of the last call tell which
  // one was asked for.
  ZContextBar* SetContextBar(int index, ZElement* owner) override {
    barIndex = index;
    barOwner = owner;
    return &bar;
  }
  int PermitsExecution() const override { return executionPermitted; }
  int ContentWidth() const override { return contentWidth; }
  ZSelection* GetSelection() override { return selection; }
  ZViewContext* GetViewContext() override { return view; }
  ZDocument* GetWindowDocument() override { return document; }
  void BringUpToDate() override { ++updates; }
  void CaptureMouse(ZElement* element, int x, int y) override {
    captured = element;
    captureOrigin = ZPoint{x, y};
  }
  // Only the element is reset. captureOrigin keeps the origin of the last capture.
  void ReleaseMouse() override { captured = nullptr; }
  void SetPointer(int resource) override { pointers.push_back(resource); }
  void ShowStandardMenu() override { ++standardMenus; }
  void ShowRect(const ZRect& rect, int) override { shownRects.push_back(rect); }
  // Null is stored as "(cleared)", so clearing the text differs from setting an empty one.
  void SetStatusText(const char* text) override { statusTexts.push_back(text != nullptr ? text : "(cleared)"); }
  void ToTop() override { ++raised; }
  // The path is recorded and nothing is loaded. The caller gets loadAnswer, 1 unless changed, so
  // setting it to 0 exercises the other outcome.
  int LoadInPlace(const char* path) override {
    loadedInPlace.push_back(path);
    return loadAnswer;
  }
  // A plain shift: with screenOffset at (10, 20), the point (5, 5) becomes (15, 25).
  ZPoint DocumentToScreen(ZPoint point) override { return ZPoint{point.x + screenOffset.x, point.y + screenOffset.y}; }
  ZPoint OutputSize() override { return outputSize; }
  // The link is left as it is; just the count and the prepared answer matter to the caller.
  int EditHyperlink(ZElement*) override {
    ++linkEdits;
    return editAnswer;
  }
  std::vector<std::string> statusTexts, loadedInPlace;
  int raised = 0;
  int loadAnswer = 1;
  ZPoint screenOffset;
  ZPoint outputSize{500, 400};
  int linkEdits = 0;
  int editAnswer = 1;

  ZElement* captured = nullptr;
  ZPoint captureOrigin;
  std::vector<int> pointers;
  int standardMenus = 0;
  std::vector<ZRect> shownRects;

  int contentWidth = 500;
  // Selection, view and document are borrowed. They are null until set from outside, so the
  // getters above answer null until then.
  ZSelection* selection = nullptr;
  ZViewContext* view = nullptr;
  ZDocument* document = nullptr;
  int updates = 0;
  std::vector<ZRect> invalidated, highlighted, caretRects;
  std::vector<ZPoint> sizeChanges;
  int caretShown = 0;
  int contextBars = 0;
  ZRecordingBar bar;
  // Starts at -1 so that a bar with index 0 can be told from no bar set.
  int barIndex = -1;
  ZElement* barOwner = nullptr;
  int executionPermitted = 1;
};
