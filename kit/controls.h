// Controls of the GUI kit: buttons, check and radio buttons, fixed texts, group boxes, edit
// fields, list and combo boxes and scroll bars, each a Motif widget inside a kit child window.
#pragma once

#include <X11/Intrinsic.h>

#include <functional>
#include <string>
#include <vector>

#include "kit/window.h"

namespace kit {

// A control: a child window of its parent that holds one Motif widget filling it. Its widget
// belongs to the Motif host of the parent's shell, so keyboard traversal, default and cancel
// buttons work across every control of one shell.
class Control : public Window {
 public:
  ~Control() override;

  int GetId() const { return id_; }
  void SetId(int id) { id_ = id; }

  void Enable(bool enabled = true);
  void Disable() { Enable(false); }
  bool IsEnabled() const;

  // The label of a button, check box, fixed text or group box ("~" before the mnemonic letter),
  // the contents of an edit field or of a combo box's field.
  virtual void SetText(const std::string& text);
  virtual std::string GetText() const;

  // Gives the control the keyboard focus within its shell (when the shell has it, at once).
  void GrabFocus();
  bool HasFocus() const;

  Widget GetControlWidget() const { return widget_; }
  // The control whose widget is, or holds, the given widget; null when none.
  static Control* FromWidget(Widget widget);

  void Resize() override;
  void SetPosSizePixel(Point position, Size size);

  // Alt and the mnemonic letter: a button is pressed, a check or radio button changed, any
  // other control takes the focus; a fixed text or group box gives it to the next control.
  virtual void ActivateMnemonic();
  // Whether the control takes the keyboard focus.
  virtual bool TakesFocus() const { return true; }

 protected:
  explicit Control(Window* parent);
  // The Motif parent for this control's widget.
  Widget Host() const;
  // Takes the widget (made under Host) into the window; the control owns it from then on.
  void Adopt(Widget widget);
  // The widget that takes the focus and the keys (the outer widget unless a subclass says).
  virtual Widget FocusWidget() const { return widget_; }

  Widget widget_ = nullptr;
  std::string label_;  // as given, with its "~"

 private:
  static void WidgetGone(Widget widget, XtPointer self, XtPointer);
  static void MnemonicKey(Widget, XtPointer self, XEvent* event, Boolean* go_on);
  void WatchMnemonics(Widget widget);
  Control* FindMnemonic(char letter);
  void NoteShellPosition();
  int id_ = 0;
};

// The Motif parent of the controls of a window's shell, made on first use.
Widget ControlHost(Window* window);

// The control that asked for the focus in the shell before the shell could give it, taken
// from the shell; null when none asked.
Control* TakePendingFocus(Widget shell);

// A label's text without its "~", and the mnemonic letter ('\0' when there is none).
std::string StripMnemonic(const std::string& text, char* mnemonic = nullptr);

class PushButton : public Control {
 public:
  explicit PushButton(Window* parent);
  void SetText(const std::string& text) override;
  // Shown and answered as the default button of its shell (Return).
  void SetDefault(bool is_default);
  // Pressed by Escape anywhere in its shell.
  void SetCancel(bool is_cancel);
  void SetClickHandler(std::function<void()> handler) { click_ = std::move(handler); }
  // Runs the click handler, as a press of the button does.
  virtual void Click();
  void ActivateMnemonic() override;

 private:
  static void Activated(Widget, XtPointer self, XtPointer);
  std::function<void()> click_;
};

// A check box; a tri-state box also has the undetermined state.
enum class TriState { kNotChecked = 0, kChecked = 1, kDontKnow = 2 };

class CheckBox : public Control {
 public:
  explicit CheckBox(Window* parent, bool tri_state = false);
  void SetText(const std::string& text) override;
  void Check(bool checked = true);
  bool IsChecked() const;
  void SetState(TriState state);
  TriState GetState() const;
  // Runs when the user changes the box, not when the program does.
  void SetClickHandler(std::function<void()> handler) { click_ = std::move(handler); }
  void ActivateMnemonic() override;

 private:
  static void Changed(Widget, XtPointer self, XtPointer);
  std::function<void()> click_;
};

// A radio button: checking one button of a group unchecks the others.
class RadioButton : public Control {
 public:
  explicit RadioButton(Window* parent);
  ~RadioButton() override;
  void SetText(const std::string& text) override;
  // Makes this button a member of the group that first leads.
  void JoinGroup(RadioButton* first);
  void Check(bool checked = true);
  bool IsChecked() const;
  // Runs when the user checks the button.
  void SetClickHandler(std::function<void()> handler) { click_ = std::move(handler); }
  void ActivateMnemonic() override;

 private:
  static void Changed(Widget, XtPointer self, XtPointer);
  void UncheckOthers();
  std::function<void()> click_;
  RadioButton* leader_ = this;
  std::vector<RadioButton*> members_;  // of the leader: every button of the group
};

class FixedText : public Control {
 public:
  explicit FixedText(Window* parent);
  void SetText(const std::string& text) override;
  // The size the text needs, in pixels.
  Size GetTextSize() const;
  bool TakesFocus() const override { return false; }
};

// A frame with a title around other controls; it stays below its siblings.
class GroupBox : public Control {
 public:
  explicit GroupBox(Window* parent);
  void SetText(const std::string& text) override;
  bool TakesFocus() const override { return false; }

 private:
  Widget title_ = nullptr;
};

// A one-line edit field.
class Edit : public Control {
 public:
  explicit Edit(Window* parent);
  // Sets the text; the change handler does not run.
  void SetText(const std::string& text) override;
  std::string GetText() const override;
  // At most this many characters (0: no limit); a longer text is cut.
  void SetMaxTextLen(int length);
  int GetMaxTextLen() const { return max_length_; }
  // Selects the characters from start up to end (end past the text: to its end).
  void SetSelection(int start, int end);
  // The selection's start and end; both the insertion point when nothing is selected.
  void GetSelection(int& start, int& end) const;
  std::string GetSelected() const;
  // Runs when the user changes the text.
  void SetModifyHandler(std::function<void()> handler) { modify_ = std::move(handler); }

 private:
  static void Changed(Widget, XtPointer self, XtPointer);
  std::function<void()> modify_;
  bool quiet_ = false;
  int max_length_ = 0;
};

// A list of text entries with one selected at most: a list box, or with drop_down a drop-down
// list box. The positions count from 0; a selection the program makes does not notify.
class ListBox : public Control {
 public:
  static constexpr int kNotFound = -1;
  static constexpr int kAppend = -1;

  ListBox(Window* parent, bool sorted, bool drop_down = false);
  // Inserts at the position (kAppend: the end; a sorted list finds its own place); answers the
  // entry's position.
  int InsertEntry(const std::string& text, int position = kAppend);
  void RemoveEntry(int position);
  void Clear();
  int GetEntryCount() const { return int(entries_.size()); }
  std::string GetEntry(int position) const;
  int GetEntryPos(const std::string& text) const;

  void SelectEntryPos(int position, bool select = true);
  void SelectEntry(const std::string& text, bool select = true);
  void SetNoSelection();
  int GetSelectEntryPos() const;
  std::string GetSelectEntry() const;
  bool IsSorted() const { return sorted_; }

  // Runs when the user selects an entry (by mouse or keys).
  void SetSelectHandler(std::function<void()> handler) { select_ = std::move(handler); }
  // Runs on a double click or Return on an entry.
  void SetDoubleClickHandler(std::function<void()> handler) { double_click_ = std::move(handler); }

 protected:
  ListBox(Window* parent, bool sorted, int combo_type);
  Widget FocusWidget() const override;
  Widget list_ = nullptr;   // the XmList, inside the combo box for drop-downs
  Widget combo_ = nullptr;  // the XmComboBox of a drop-down or combo box

 private:
  void Build(int combo_type);
  void ShowSelection();
  static void Selected(Widget, XtPointer self, XtPointer);
  static void DefaultAction(Widget, XtPointer self, XtPointer);
  std::vector<std::string> entries_;
  bool sorted_;
  int last_notified_ = kNotFound;
  std::function<void()> select_;
  std::function<void()> double_click_;
};

// An edit field with a drop-down list of entries; choosing an entry puts its text in the field.
class ComboBox : public ListBox {
 public:
  explicit ComboBox(Window* parent, bool sorted = false);
  void SetText(const std::string& text) override;
  std::string GetText() const override;

 protected:
  Widget FocusWidget() const override;

 private:
  Widget text_ = nullptr;
};

// A horizontal or vertical scroll bar over a range of at most 0 to 32767.
class ScrollBar : public Control {
 public:
  static constexpr int kMaxRange = 32767;
  ScrollBar(Window* parent, bool vertical);
  bool TakesFocus() const override { return false; }

  void SetRange(int min, int max);
  int GetRangeMin() const { return min_; }
  int GetRangeMax() const { return max_; }
  void SetThumbPos(int position);
  int GetThumbPos() const { return position_; }
  void SetVisibleSize(int size);  // the thumb
  int GetVisibleSize() const { return visible_; }
  void SetLineSize(int size);
  int GetLineSize() const { return line_; }
  void SetPageSize(int size);
  int GetPageSize() const { return page_; }
  // The last change of the position that the user made.
  int GetDelta() const { return delta_; }

  // Runs on every change the user makes, while dragging too.
  void SetScrollHandler(std::function<void()> handler) { scroll_ = std::move(handler); }
  // Runs when a scroll action has ended (the thumb released, a step or page done).
  void SetEndScrollHandler(std::function<void()> handler) { end_scroll_ = std::move(handler); }

 private:
  void Apply();
  void Moved(int value, bool ended);
  static void Dragged(Widget, XtPointer self, XtPointer data);
  static void Stepped(Widget, XtPointer self, XtPointer data);
  int min_ = 0, max_ = 100, position_ = 0, visible_ = 1, line_ = 1, page_ = 10, delta_ = 0;
  std::function<void()> scroll_;
  std::function<void()> end_scroll_;
};

}  // namespace kit
