// Controls over Motif widgets: each widget is made under the Motif host of its shell and its
// window is moved into the control's own kit window.
#include "kit/controls.h"

#include <Xm/Xm.h>
#include <Xm/BulletinB.h>
#include <Xm/ComboBox.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <X11/IntrinsicP.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace kit {

namespace {

// Holds the outermost widget of each adopted control, not the widgets inside it;
// Control::FromWidget climbs from an inner widget to reach an entry. As a function-local static,
// the map is built at its first use.
std::unordered_map<Widget, Control*>& ControlsByWidget() {
  static std::unordered_map<Widget, Control*> controls;
  return controls;
}

// A control asked for the focus while its shell could not give it: the shell gives it when it
// gets the focus itself.
std::unordered_map<Widget, Control*>& PendingFocus() {
  // Keyed by shell, so a shell remembers one request at most: a later GrabFocus that fails
  // replaces the earlier one.
  static std::unordered_map<Widget, Control*> pending;
  return pending;
}

// Every control, in the order they were made: mnemonics look for the next control.
std::vector<Control*>& ControlsInOrder() {
  // Controls of all shells share this list, so a search through it has to compare shells as well.
  static std::vector<Control*> controls;
  return controls;
}

// One Motif host per shell, made on demand by HostOfShell. The entry must go with its shell,
// because a new shell widget could be allocated at the same address and would then find a dead
// host.
std::unordered_map<Widget, Widget>& HostsByShell() {
  static std::unordered_map<Widget, Widget> hosts;
  return hosts;
}

// The host must stay managed and mapped for Motif to traverse its children, but must not cover
// the shell's own windows: its X window is kept one pixel large, outside the shell.
void TuckAway(Widget host) {
  // XtWindow gives a real window only once the widget is realized, hence the test.
  if (XtIsRealized(host)) XMoveResizeWindow(XtDisplay(host), XtWindow(host), -1, -1, 1, 1);
}

// Puts the host back in its corner whenever something moves or resizes it. TuckAway causes a
// ConfigureNotify itself, so the comparison with -1, -1, 1, 1 is what stops the handler from
// answering its own move for ever.
void HostMoved(Widget host, XtPointer, XEvent* event, Boolean*) {
  if (event->type != ConfigureNotify) return;
  const XConfigureEvent& c = event->xconfigure;
  if (c.x != -1 || c.y != -1 || c.width != 1 || c.height != 1) TuckAway(host);
}

void ShellGone(Widget shell, XtPointer, XtPointer) { HostsByShell().erase(shell); }

// The Motif host of a shell: a bulletin board that is the parent of every control widget of the
// shell, and that answers Return and Escape with its default and cancel buttons.
Widget HostOfShell(Widget shell) {
  auto found = HostsByShell().find(shell);
  if (found != HostsByShell().end()) return found->second;
  // XmRESIZE_NONE keeps the board from growing around its children, and turning XmNautoUnmanage
  // off keeps it managed after one of its buttons is activated.
  Widget host = XtVaCreateWidget("controls", xmBulletinBoardWidgetClass, shell, XmNmarginWidth, 0,
                                 XmNmarginHeight, 0, XmNresizePolicy, XmRESIZE_NONE,
                                 XmNautoUnmanage, False, XmNnoResize, True, nullptr);
  XtManageChild(host);
  // Controls need the host's window from the start: managing a child gives it a window only under
  // a realized parent, and Adopt moves that window right away.
  if (!XtIsRealized(host)) XtRealizeWidget(host);
  XtAddEventHandler(host, StructureNotifyMask, False, HostMoved, nullptr);
  TuckAway(host);
  XtAddCallback(shell, XtNdestroyCallback, ShellGone, nullptr);
  HostsByShell().emplace(shell, host);
  return host;
}

// A Motif string of the text; a newline starts a new line.
XmString MakeString(const std::string& text) {
  // The caller owns the result and releases it with XmStringFree.
  return XmStringCreateLtoR(const_cast<char*>(text.c_str()),
                            const_cast<char*>(XmFONTLIST_DEFAULT_TAG));
}

// Shows the text without its tildes and hands the marked letter to Motif, which underlines it. The
// widget keeps its own copy of the string, so the local one is freed here.
void SetLabel(Widget widget, const std::string& text) {
  char mnemonic = 0;
  XmString string = MakeString(StripMnemonic(text, &mnemonic));
  XtVaSetValues(widget, XmNlabelString, string, XmNmnemonic, KeySym(mnemonic ? mnemonic : NoSymbol),
                nullptr);
  XmStringFree(string);
}

}  // namespace

// The character after the first tilde is the mnemonic, and tildes never reach the output. "Save
// ~As" gives "Save As" and 'A'; "Save~" gives "Save" and no mnemonic, reported as 0. With several
// marks, as in "~Cut ~All", the first one counts, giving 'C'. The caller may pass null when it
// does not want the letter.
std::string StripMnemonic(const std::string& text, char* mnemonic) {
  std::string out;
  char letter = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '~' && i + 1 < text.size()) {
      if (!letter) letter = text[i + 1];
      continue;
    }
    if (text[i] != '~') out += text[i];
  }
  if (mnemonic) *mnemonic = letter;
  return out;
}

// ---- the base

Control::Control(Window* parent) : Window(parent) {
  if (!parent) throw std::logic_error("a control needs a parent window");
}

// The widget may already be gone, when its shell was destroyed first, so the shared lists are
// cleared of this control before the early return. Otherwise a later mnemonic search or focus
// change would reach a dead object.
Control::~Control() {
  std::erase(ControlsInOrder(), this);
  for (auto it = PendingFocus().begin(); it != PendingFocus().end();)
    it = it->second == this ? PendingFocus().erase(it) : std::next(it);
  if (!widget_) return;
  Widget widget = std::exchange(widget_, nullptr);
  ControlsByWidget().erase(widget);
  // Xt can postpone the real destruction until the current event has been dispatched. Without this
  // removal WidgetGone would then run with a pointer to a control that no longer exists.
  XtRemoveCallback(widget, XtNdestroyCallback, WidgetGone, this);
  // Xt may destroy the widget's window later than this window goes: it goes back to the host.
  if (GetXWindow() && XtIsRealized(widget)) {
    XUnmapWindow(GetDisplay(), XtWindow(widget));
    XReparentWindow(GetDisplay(), XtWindow(widget), XtWindow(XtParent(widget)), 0, 0);
  }
  XtDestroyWidget(widget);
}

// The shell took the widget with it.
void Control::WidgetGone(Widget widget, XtPointer self, XtPointer) {
  // Clearing widget_ tells the destructor that nothing is left to destroy. The control stays in
  // ControlsInOrder until it is deleted, but IsEnabled is now false, so mnemonic searches pass
  // over it.
  auto* control = static_cast<Control*>(self);
  ControlsByWidget().erase(widget);
  control->widget_ = nullptr;
}

// Alt and a letter, pressed in any widget of the control, go to the control of that mnemonic.
void Control::WatchMnemonics(Widget widget) {
  // Motif delivers a key to the widget inside the control that has the focus, such as the text
  // field of a combo box, so the handler goes on the whole widget tree. Children created after
  // this call are not covered.
  XtAddEventHandler(widget, KeyPressMask, False, MnemonicKey, this);
  if (!XtIsComposite(widget)) return;
  // The array belongs to the composite widget: it is read in place and must not be freed.
  WidgetList children = nullptr;
  Cardinal count = 0;
  XtVaGetValues(widget, XmNchildren, &children, XmNnumChildren, &count, nullptr);
  for (Cardinal i = 0; i < count; ++i) WatchMnemonics(children[i]);
}

// Runs beside the widget's own key handling. Clearing go_on when a control matches stops the
// remaining handlers, so the letter is not also typed into a field; without a match the key goes
// its normal way.
void Control::MnemonicKey(Widget, XtPointer self, XEvent* event, Boolean* go_on) {
  if (event->type != KeyPress || !(event->xkey.state & Mod1Mask)) return;
  // Index 0 is the key without Shift, so Alt+Shift+S and Alt+S look for the same letter.
  KeySym sym = XLookupKeysym(&event->xkey, 0);
  if (sym == NoSymbol || sym > 0x7f || !std::isalnum(int(sym))) return;
  auto* control = static_cast<Control*>(self);
  Application::Guarded([control, sym, go_on] {
    if (Control* target = control->FindMnemonic(char(std::tolower(int(sym))))) {
      *go_on = False;
      target->ActivateMnemonic();
    }
  });
}

// Expects a lower-case letter and compares without regard to case. When two controls of the shell
// share a letter, the one made first wins; hidden and disabled controls are skipped, so they do
// not block a letter that a usable control also has.
Control* Control::FindMnemonic(char letter) {
  Window* shell = GetShellWindow();
  for (Control* c : ControlsInOrder()) {
    char mnemonic = 0;
    StripMnemonic(c->label_, &mnemonic);
    if (mnemonic && std::tolower(static_cast<unsigned char>(mnemonic)) == letter &&
        c->GetShellWindow() == shell && c->IsVisible() && c->IsEnabled())
      return c;
  }
  return nullptr;
}

// A label's mnemonic takes the focus to the control after the label.
void Control::ActivateMnemonic() {
  // The search starts behind this control and does not wrap around, so a label has to be created
  // before the field it names. The control is sure to be in the list, since FindMnemonic took it
  // from there.
  auto& order = ControlsInOrder();
  auto at = std::find(order.begin(), order.end(), this);
  Window* shell = GetShellWindow();
  for (++at; at != order.end(); ++at) {
    Control* next = *at;
    if (next->GetShellWindow() == shell && next->TakesFocus() && next->IsVisible() &&
        next->IsEnabled()) {
      next->GrabFocus();
      return;
    }
  }
}

void PushButton::ActivateMnemonic() {
  GrabFocus();
  Click();
}

// From the "don't know" state the key leads to checked, since IsChecked is true for kChecked
// alone. SetState does not notify, so the click handler is called here by hand.
void CheckBox::ActivateMnemonic() {
  GrabFocus();
  SetState(IsChecked() ? TriState::kNotChecked : TriState::kChecked);
  if (click_) click_();
}

// Check is silent, so the handler is called directly. Unlike a mouse click, the key also runs it
// when the button was checked already.
void RadioButton::ActivateMnemonic() {
  GrabFocus();
  Check();
  if (click_) click_();
}

// Throws when the shell window has no widget yet, so the shell must be set up before its first
// control is constructed.
Widget ControlHost(Window* window) {
  Window* shell = window->GetShellWindow();
  if (!shell->GetWidget()) throw std::logic_error("a control needs a shell");
  return HostOfShell(shell->GetWidget());
}

Widget Control::Host() const { return ControlHost(const_cast<Control*>(this)); }

// Ties a freshly created, still unmanaged widget to this control; each constructor calls it once.
// The order matters: managing the widget under the realized host creates its X window, which only
// then can be moved into the kit window and sized.
void Control::Adopt(Widget widget) {
  widget_ = widget;
  ControlsByWidget()[widget] = this;
  ControlsInOrder().push_back(this);
  XtAddCallback(widget, XtNdestroyCallback, WidgetGone, this);
  WatchMnemonics(widget);
  Pixel background = 0;
  XtVaGetValues(widget, XmNbackground, &background, nullptr);
  // The kit window takes the widget's colour, so parts that show before the widget has painted do
  // not flash in another one.
  XSetWindowBackground(GetDisplay(), GetXWindow(), background);
  XtManageChild(widget);
  XReparentWindow(GetDisplay(), XtWindow(widget), GetXWindow(), 0, 0);
  Size size = GetOutputSizePixel();
  // X does not allow windows of zero width or height, so an empty control still gets a widget of 1
  // by 1 pixel.
  XtConfigureWidget(widget, 0, 0, Dimension(std::max(1, size.width)),
                    Dimension(std::max(1, size.height)), 0);
  // Tab goes from control to control in the order they were made.
  XtVaSetValues(FocusWidget() ? FocusWidget() : widget, XmNnavigationType, XmEXCLUSIVE_TAB_GROUP,
                nullptr);
  // Must follow XtConfigureWidget, which has just recorded 0, 0 as the widget's position.
  NoteShellPosition();
}

// Climbs from any widget, such as the list inside a scrolled window, to the nearest one that a
// control adopted. Gives null when no ancestor belongs to a control, as for the host itself.
Control* Control::FromWidget(Widget widget) {
  for (Widget w = widget; w; w = XtParent(w)) {
    auto found = ControlsByWidget().find(w);
    if (found != ControlsByWidget().end()) return found->second;
  }
  return nullptr;
}

void Control::Resize() {
  if (!widget_) return;
  Size size = GetOutputSizePixel();
  // The recorded position is the place in the shell, not 0, 0. Asking for 0, 0 keeps the window at
  // the corner of the kit window but overwrites that record, so NoteShellPosition has to run again
  // afterwards.
  XtConfigureWidget(widget_, 0, 0, Dimension(std::max(1, size.width)),
                    Dimension(std::max(1, size.height)), 0);
  NoteShellPosition();
}

// A move changes the place in the shell even when the size stays the same, so the position is
// noted here as well as in Resize.
void Control::SetPosSizePixel(Point position, Size size) {
  Window::SetPosSizePixel(position, size);
  NoteShellPosition();
}

// The widget's window sits at 0, 0 in this window, but Motif orders traversal, decides what is
// in view and places drop-down lists by the widget's own position: that is its place in the
// shell, written where Xt keeps it without moving the window.
void Control::NoteShellPosition() {
  if (!widget_) return;
  Point at;
  // Adds up the offsets of this window and its parents below the top-level window. A control at
  // 10, 20 in a panel at 5, 30 of the shell is noted at 15, 50.
  for (Window* w = this; w && !w->IsTopLevel(); w = w->GetParent()) {
    at.x += w->GetPosPixel().x;
    at.y += w->GetPosPixel().y;
  }
  widget_->core.x = Position(at.x);
  widget_->core.y = Position(at.y);
}

void Control::Enable(bool enabled) {
  if (widget_) XtSetSensitive(widget_, enabled);
}

// XtIsSensitive also looks at the ancestors, so a control counts as disabled when its host or
// shell is insensitive. Once the widget is gone the answer is false.
bool Control::IsEnabled() const { return widget_ && XtIsSensitive(widget_); }

// The label keeps its tilde, because FindMnemonic reads the letter from it. Controls that override
// this without calling it, like Edit and ComboBox, have no mnemonic, and a tilde in their text is
// an ordinary character.
void Control::SetText(const std::string& text) { label_ = text; }

std::string Control::GetText() const { return label_; }

// Motif refuses the traversal while the shell cannot take it; the request is then kept for
// TakePendingFocus. A success drops any older request of the shell, which would otherwise pull the
// focus away later.
void Control::GrabFocus() {
  Widget target = FocusWidget();
  if (!target) return;
  Widget shell = GetShellWindow()->GetWidget();
  if (XmProcessTraversal(target, XmTRAVERSE_CURRENT))
    PendingFocus().erase(shell);
  else
    PendingFocus()[shell] = this;
}

// Hands out the waiting request of a shell and forgets it, so one request moves the focus once.
// Null when none waits.
Control* TakePendingFocus(Widget shell) {
  auto found = PendingFocus().find(shell);
  if (found == PendingFocus().end()) return nullptr;
  Control* control = found->second;
  PendingFocus().erase(found);
  return control;
}

// The focus may sit in a widget inside the control, so the search goes up from the focused widget
// until it meets the adopted one.
bool Control::HasFocus() const {
  Widget target = FocusWidget();
  if (!target) return false;
  Widget focused = XmGetFocusWidget(target);
  for (Widget w = focused; w; w = XtParent(w))
    if (w == widget_) return true;
  return false;
}

// ---- push buttons

PushButton::PushButton(Window* parent) : Control(parent) {
  // A non-zero default shadow thickness makes XmNshowAsDefault a plain on/off switch, which is how
  // SetDefault uses it. With XmNrecomputeSize off a new label does not resize the widget; its size
  // comes from the kit window.
  Adopt(XtVaCreateWidget("button", xmPushButtonWidgetClass, Host(), XmNshowAsDefault, 0,
                         XmNdefaultButtonShadowThickness, 1, XmNrecomputeSize, False, nullptr));
  XtAddCallback(widget_, XmNactivateCallback, Activated, this);
}

void PushButton::SetText(const std::string& text) {
  Control::SetText(text);
  SetLabel(widget_, text);
}

// The host holds the button that Return activates. Switching off clears it only if it is this
// button, so the order of calls does not matter when the default passes from one button to
// another.
void PushButton::SetDefault(bool is_default) {
  XtVaSetValues(widget_, XmNshowAsDefault, is_default ? 1 : 0, nullptr);
  Widget host = Host();
  Widget current = nullptr;
  XtVaGetValues(host, XmNdefaultButton, &current, nullptr);
  if (is_default)
    XtVaSetValues(host, XmNdefaultButton, widget_, nullptr);
  else if (current == widget_)
    XtVaSetValues(host, XmNdefaultButton, nullptr, nullptr);
}

// Works like SetDefault for the button that Escape activates, but has no look of its own to
// change.
void PushButton::SetCancel(bool is_cancel) {
  Widget host = Host();
  Widget current = nullptr;
  XtVaGetValues(host, XmNcancelButton, &current, nullptr);
  if (is_cancel)
    XtVaSetValues(host, XmNcancelButton, widget_, nullptr);
  else if (current == widget_)
    XtVaSetValues(host, XmNcancelButton, nullptr, nullptr);
}

void PushButton::Activated(Widget, XtPointer self, XtPointer) {
  auto* button = static_cast<PushButton*>(self);
  Application::Guarded([button] { button->Click(); });
}

// The common end of a mouse click, a key activation through Activated and a mnemonic.
void PushButton::Click() {
  if (click_) click_();
}

// ---- check boxes

CheckBox::CheckBox(Window* parent, bool tri_state) : Control(parent) {
  // In the indeterminate mode the user's clicks step through three states; in the boolean mode
  // they switch between two.
  Adopt(XtVaCreateWidget("check", xmToggleButtonWidgetClass, Host(), XmNindicatorType,
                         XmN_OF_MANY, XmNtoggleMode,
                         tri_state ? XmTOGGLE_INDETERMINATE : XmTOGGLE_BOOLEAN, XmNrecomputeSize,
                         False, XmNalignment, XmALIGNMENT_BEGINNING, nullptr));
  XtAddCallback(widget_, XmNvalueChangedCallback, Changed, this);
}

void CheckBox::SetText(const std::string& text) {
  Control::SetText(text);
  SetLabel(widget_, text);
}

void CheckBox::Check(bool checked) {
  SetState(checked ? TriState::kChecked : TriState::kNotChecked);
}

bool CheckBox::IsChecked() const { return GetState() == TriState::kChecked; }

void CheckBox::SetState(TriState state) {
  unsigned char set = state == TriState::kChecked ? XmSET
                      : state == TriState::kDontKnow ? XmINDETERMINATE
                                                     : XmUNSET;
  // The last argument suppresses the value-changed callback, so a state set by the program does
  // not run the click handler.
  XmToggleButtonSetValue(widget_, set, False);
}

TriState CheckBox::GetState() const {
  // XmNset is a resource of one byte and Xt writes exactly that much, so the variable has to be an
  // unsigned char; in an int the other bytes would not be set.
  unsigned char set = XmUNSET;
  XtVaGetValues(widget_, XmNset, &set, nullptr);
  return set == XmSET ? TriState::kChecked
         : set == XmINDETERMINATE ? TriState::kDontKnow
                                  : TriState::kNotChecked;
}

void CheckBox::Changed(Widget, XtPointer self, XtPointer) {
  auto* box = static_cast<CheckBox*>(self);
  Application::Guarded([box] {
    if (box->click_) box->click_();
  });
}

// ---- radio buttons

RadioButton::RadioButton(Window* parent) : Control(parent) {
  Adopt(XtVaCreateWidget("radio", xmToggleButtonWidgetClass, Host(), XmNindicatorType,
                         XmONE_OF_MANY, XmNrecomputeSize, False, XmNalignment,
                         XmALIGNMENT_BEGINNING, nullptr));
  XtAddCallback(widget_, XmNvalueChangedCallback, Changed, this);
  // A button starts as the only member of its own group. The list that counts is the one of the
  // group's leader; the other members find it through leader_.
  members_.push_back(this);
}

RadioButton::~RadioButton() {
  if (leader_ != this) {
    std::erase(leader_->members_, this);
    return;
  }
  // The next member leads what is left of the group.
  std::erase(members_, this);
  if (members_.empty()) return;
  RadioButton* next = members_.front();
  // Every remaining member has to be pointed at the new leader before this object goes, or its
  // leader_ would dangle. The list is handed over last, after the loop over it.
  for (RadioButton* member : members_) member->leader_ = next;
  next->members_ = std::move(members_);
}

void RadioButton::SetText(const std::string& text) {
  Control::SetText(text);
  SetLabel(widget_, text);
}

void RadioButton::JoinGroup(RadioButton* first) {
  // Taking the leader of the given button lets the caller name any member of the group, not just
  // the leader.
  RadioButton* leader = first->leader_;
  if (leader == leader_) return;
  std::erase(leader_->members_, this);
  leader_ = leader;
  leader->members_.push_back(this);
  // A checked newcomer wins over the button that was checked in the group, so at most one stays
  // checked.
  if (IsChecked()) UncheckOthers();
}

// Unchecking touches this button alone, so the program can leave a group with nothing checked; a
// user's click cannot, as Changed sets the button again.
void RadioButton::Check(bool checked) {
  XmToggleButtonSetState(widget_, checked, False);
  if (checked) UncheckOthers();
}

bool RadioButton::IsChecked() const { return XmToggleButtonGetState(widget_); }

void RadioButton::UncheckOthers() {
  for (RadioButton* member : leader_->members_)
    if (member != this) XmToggleButtonSetState(member->widget_, False, False);
}

void RadioButton::Changed(Widget, XtPointer self, XtPointer) {
  auto* button = static_cast<RadioButton*>(self);
  Application::Guarded([button] {
    // A click on the checked button of a group leaves it checked.
    if (!button->IsChecked()) {
      XmToggleButtonSetState(button->widget_, True, False);
      return;
    }
    // The others are cleared before the handler runs, so it already sees the group in its final
    // state.
    button->UncheckOthers();
    if (button->click_) button->click_();
  });
}

// ---- fixed texts and group boxes

FixedText::FixedText(Window* parent) : Control(parent) {
  Adopt(XtVaCreateWidget("text", xmLabelWidgetClass, Host(), XmNalignment, XmALIGNMENT_BEGINNING,
                         XmNrecomputeSize, False, XmNmarginWidth, 0, nullptr));
}

void FixedText::SetText(const std::string& text) {
  Control::SetText(text);
  SetLabel(widget_, text);
}

// The size in pixels of the label as the widget's fonts draw it, over all its lines; 0 by 0 when
// there is no string or font table. Reading XmNlabelString yields a copy that must be freed, while
// the render table stays the widget's own.
Size FixedText::GetTextSize() const {
  XmString string = nullptr;
  XmRenderTable table = nullptr;
  XtVaGetValues(widget_, XmNlabelString, &string, XmNrenderTable, &table, nullptr);
  Dimension width = 0, height = 0;
  if (string && table) XmStringExtent(table, string, &width, &height);
  if (string) XmStringFree(string);
  return {width, height};
}

GroupBox::GroupBox(Window* parent) : Control(parent) {
  Adopt(XtVaCreateWidget("group", xmFrameWidgetClass, Host(), XmNshadowType, XmSHADOW_ETCHED_IN,
                         nullptr));
  title_ = XtVaCreateManagedWidget("title", xmLabelWidgetClass, widget_, XmNframeChildType,
                                   XmFRAME_TITLE_CHILD, nullptr);
  // Goes below its sibling windows, so the frame does not cover controls that were made before it
  // and lie inside it.
  XLowerWindow(GetDisplay(), GetXWindow());
}

void GroupBox::SetText(const std::string& text) {
  Control::SetText(text);
  SetLabel(title_, text);
  Resize();  // the frame took the title's size
}

// ---- edit fields

Edit::Edit(Window* parent) : Control(parent) {
  Adopt(XtVaCreateWidget("edit", xmTextFieldWidgetClass, Host(), XmNmarginHeight, 2, nullptr));
  XtAddCallback(widget_, XmNvalueChangedCallback, Changed, this);
}

// Replaces the text without calling the modify handler: quiet_ makes Changed return early.
// XmNmaxLength limits only what the user types, so the limit is applied here: with a maximum of 5,
// "abcdefg" becomes "abcde". A maximum of 0 means no limit.
void Edit::SetText(const std::string& text) {
  quiet_ = true;
  std::string cut = max_length_ > 0 && int(text.size()) > max_length_ ? text.substr(0, max_length_)
                                                                        : text;
  XmTextFieldSetString(widget_, const_cast<char*>(cut.c_str()));
  quiet_ = false;
}

std::string Edit::GetText() const {
  char* text = XmTextFieldGetString(widget_);
  std::string out = text ? text : "";
  // The widget returns a copy that the caller has to free; XtFree accepts null.
  XtFree(text);
  return out;
}

// Zero or a negative length removes the limit. Text that is already too long is cut by passing it
// through SetText, which does not notify.
void Edit::SetMaxTextLen(int length) {
  max_length_ = std::max(0, length);
  XtVaSetValues(widget_, XmNmaxLength, max_length_ > 0 ? max_length_ : 0x7fffffff, nullptr);
  if (max_length_ > 0 && int(GetText().size()) > max_length_) SetText(GetText());
}

// Out-of-range positions are pulled into the text, and end never lies before start. In a text of
// 5, (2, 99) selects 2 to 5, while (4, 1) becomes (4, 4), which only places the cursor at 4.
void Edit::SetSelection(int start, int end) {
  int length = int(GetText().size());
  start = std::clamp(start, 0, length);
  end = std::clamp(end, start, length);
  if (start == end) {
    XmTextFieldClearSelection(widget_, CurrentTime);
    XmTextFieldSetInsertionPosition(widget_, start);
    return;
  }
  XmTextFieldSetSelection(widget_, start, end, XtLastTimestampProcessed(GetDisplay()));
  XmTextFieldSetInsertionPosition(widget_, end);
}

// Without a selection both values are the cursor position, so start never exceeds end and
// GetSelected gives an empty string.
void Edit::GetSelection(int& start, int& end) const {
  XmTextPosition left = 0, right = 0;
  if (XmTextFieldGetSelectionPosition(widget_, &left, &right) && left != right) {
    start = int(left);
    end = int(right);
    return;
  }
  start = end = int(XmTextFieldGetInsertionPosition(widget_));
}

std::string Edit::GetSelected() const {
  int start = 0, end = 0;
  GetSelection(start, end);
  return GetText().substr(size_t(start), size_t(end - start));
}

void Edit::Changed(Widget, XtPointer self, XtPointer) {
  auto* edit = static_cast<Edit*>(self);
  if (edit->quiet_) return;
  Application::Guarded([edit] {
    if (edit->modify_) edit->modify_();
  });
}

// ---- list boxes and combo boxes

ListBox::ListBox(Window* parent, bool sorted, bool drop_down)
    : ListBox(parent, sorted, drop_down ? XmDROP_DOWN_LIST : -1) {}

// A negative type asks for a plain scrolled list; other values are Motif combo box types.
ListBox::ListBox(Window* parent, bool sorted, int combo_type) : Control(parent), sorted_(sorted) {
  Build(combo_type);
}

void ListBox::Build(int combo_type) {
  if (combo_type < 0) {
    Arg args[3];
    XtSetArg(args[0], XmNselectionPolicy, XmBROWSE_SELECT);
    XtSetArg(args[1], XmNscrollBarDisplayPolicy, XmSTATIC);
    XtSetArg(args[2], XmNlistSizePolicy, XmCONSTANT);
    // This returns the inner list, while its parent, the scrolled window, is what the control
    // adopts and sizes. list_ and combo_ are set before Adopt, which asks FocusWidget for the
    // widget to put in the Tab order.
    list_ = XmCreateScrolledList(Host(), const_cast<char*>("list"), args, 3);
    XtManageChild(list_);
    Adopt(XtParent(list_));
    XtAddCallback(list_, XmNbrowseSelectionCallback, Selected, this);
  } else {
    combo_ = XtVaCreateWidget("combo", xmComboBoxWidgetClass, Host(), XmNcomboBoxType,
                              combo_type, XmNmarginHeight, 1, nullptr);
    Adopt(combo_);
    XtVaGetValues(combo_, XmNlist, &list_, nullptr);
    XtAddCallback(combo_, XmNselectionCallback, Selected, this);
  }
  XtAddCallback(list_, XmNdefaultActionCallback, DefaultAction, this);
}

Widget ListBox::FocusWidget() const { return combo_ ? combo_ : list_; }

// Keeps entries_ and the Motif list in step and returns where the entry went. A sorted box ignores
// the wanted position and puts an equal text behind those already there: "b" into "a", "b", "c"
// lands at 2. In an unsorted box a position outside the list, such as -1, appends.
int ListBox::InsertEntry(const std::string& text, int position) {
  int count = GetEntryCount();
  if (sorted_)
    position = int(std::upper_bound(entries_.begin(), entries_.end(), text) - entries_.begin());
  else if (position < 0 || position > count)
    position = count;
  entries_.insert(entries_.begin() + position, text);
  XmString string = MakeString(text);
  // Motif counts entries from 1 and takes 0 for the end of the list, so each position passed to it
  // is one higher than ours.
  XmListAddItemUnselected(list_, string, position + 1);
  XmStringFree(string);
  if (combo_)
    XtVaSetValues(combo_, XmNvisibleItemCount, std::clamp(GetEntryCount(), 1, 10), nullptr);
  return position;
}

// A position outside the list is ignored. The selection is read afresh afterwards, since the
// removed entry may have been the selected one or have stood before it.
void ListBox::RemoveEntry(int position) {
  if (position < 0 || position >= GetEntryCount()) return;
  entries_.erase(entries_.begin() + position);
  XmListDeletePos(list_, position + 1);
  ShowSelection();
}

void ListBox::Clear() {
  entries_.clear();
  XmListDeleteAllItems(list_);
  ShowSelection();
}

std::string ListBox::GetEntry(int position) const {
  if (position < 0 || position >= GetEntryCount()) return {};
  return entries_[size_t(position)];
}

// Gives the first match, so with duplicate entries SelectEntry reaches only the first of them.
int ListBox::GetEntryPos(const std::string& text) const {
  auto found = std::find(entries_.begin(), entries_.end(), text);
  return found == entries_.end() ? kNotFound : int(found - entries_.begin());
}

void ListBox::SelectEntryPos(int position, bool select) {
  if (position < 0 || position >= GetEntryCount()) return;
  if (select) {
    XmListSelectPos(list_, position + 1, False);
    XmListSetKbdItemPos(list_, position + 1);
    int top = 0, visible = 0;
    XtVaGetValues(list_, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
    // Scrolls only when the entry is out of view. With top 3 and 5 visible, entries 3 to 7 show:
    // position 6 is entry 7 and stays put, position 7 is entry 8 and is scrolled to the top.
    if (position + 1 < top || position + 1 >= top + visible) XmListSetPos(list_, position + 1);
  } else {
    XmListDeselectPos(list_, position + 1);
  }
  ShowSelection();
}

void ListBox::SelectEntry(const std::string& text, bool select) {
  SelectEntryPos(GetEntryPos(text), select);
}

void ListBox::SetNoSelection() {
  XmListDeselectAllItems(list_);
  ShowSelection();
}

int ListBox::GetSelectEntryPos() const {
  int* positions = nullptr;
  int count = 0;
  // Motif allocates the array only when it returns true, so the early return has nothing to free.
  if (!XmListGetSelectedPos(list_, &positions, &count)) return kNotFound;
  int first = count > 0 ? positions[0] - 1 : kNotFound;
  XtFree(reinterpret_cast<char*>(positions));
  return first;
}

std::string ListBox::GetSelectEntry() const { return GetEntry(GetSelectEntryPos()); }

// A drop-down shows the selected entry in its field; the program's choice does not notify.
void ListBox::ShowSelection() {
  // Recording the program's choice as already notified keeps Selected from reporting it to the
  // handler when Motif mentions it again later.
  last_notified_ = GetSelectEntryPos();
  if (!combo_) return;
  int position = last_notified_;
  XmString string = position == kNotFound ? XmStringCreateLocalized(const_cast<char*>(""))
                                          : MakeString(GetEntry(position));
  XtVaSetValues(combo_, XmNselectedItem, string, nullptr);
  XmStringFree(string);
}

void ListBox::Selected(Widget, XtPointer self, XtPointer) {
  auto* box = static_cast<ListBox*>(self);
  Application::Guarded([box] {
    int position = box->GetSelectEntryPos();
    // Motif tells a choice again when a combo box's list closes, or a key finds the entry
    // that is selected already: once is enough.
    if (position == box->last_notified_) return;
    // Recorded before the handler runs, so a repeated callback for the same entry during the
    // handler is ignored too.
    box->last_notified_ = position;
    if (box->select_) box->select_();
  });
}

void ListBox::DefaultAction(Widget, XtPointer self, XtPointer) {
  auto* box = static_cast<ListBox*>(self);
  Application::Guarded([box] {
    if (box->double_click_) box->double_click_();
  });
}

ComboBox::ComboBox(Window* parent, bool sorted) : ListBox(parent, sorted, XmDROP_DOWN_COMBO_BOX) {
  // The text field exists only after the base constructor has built the combo box. Until then
  // virtual calls reach ListBox::FocusWidget, so Adopt works with the combo box itself.
  XtVaGetValues(combo_, XmNtextField, &text_, nullptr);
}

Widget ComboBox::FocusWidget() const { return text_ ? text_ : combo_; }

void ComboBox::SetText(const std::string& text) {
  XmTextFieldSetString(text_, const_cast<char*>(text.c_str()));
}

std::string ComboBox::GetText() const {
  char* text = XmTextFieldGetString(text_);
  std::string out = text ? text : "";
  XtFree(text);
  return out;
}

// ---- scroll bars

ScrollBar::ScrollBar(Window* parent, bool vertical) : Control(parent) {
  // With traversal off, neither Tab nor a click gives the bar the keyboard focus.
  Adopt(XtVaCreateWidget("scrollbar", xmScrollBarWidgetClass, Host(), XmNorientation,
                         vertical ? XmVERTICAL : XmHORIZONTAL, XmNtraversalOn, False, nullptr));
  XtAddCallback(widget_, XmNdragCallback, Dragged, this);
  // Each way of stepping, and the end of a drag, arrives at Stepped as a finished movement; only
  // the drag callback reports one still in progress.
  for (const char* name : {XmNvalueChangedCallback, XmNincrementCallback, XmNdecrementCallback,
                           XmNpageIncrementCallback, XmNpageDecrementCallback, XmNtoTopCallback,
                           XmNtoBottomCallback})
    XtAddCallback(widget_, name, Stepped, this);
  Apply();
}

// Motif wants min < max, a thumb inside the range and a position that leaves room for it.
void ScrollBar::Apply() {
  // An empty range is widened by one: 0 to 0 is shown as 0 to 1 with a thumb of 1 at position 0.
  // For 0 to 100 with 20 visible the position goes up to 80, so 95 becomes 80.
  int max = std::max(max_, min_ + 1);
  int slider = std::clamp(visible_, 1, max - min_);
  position_ = std::clamp(position_, min_, max - slider);
  XtVaSetValues(widget_, XmNminimum, min_, XmNmaximum, max, XmNsliderSize, slider, XmNvalue,
                position_, XmNincrement, std::max(1, line_), XmNpageIncrement, std::max(1, page_),
                nullptr);
}

// Limits are forced into 0 to kMaxRange, and a maximum below the minimum is raised to it: (-5, 3)
// gives 0 to 3, and (8, 3) gives 8 to 8.
void ScrollBar::SetRange(int min, int max) {
  min_ = std::clamp(min, 0, kMaxRange);
  max_ = std::clamp(max, min_, kMaxRange);
  Apply();
}

// The position is cut to the present range and the cut value is kept, so set the range and visible
// size first. With a range of 0 to 10 and a visible size of 1, position 50 becomes 9 and stays 9
// if the range grows later.
void ScrollBar::SetThumbPos(int position) {
  position_ = position;
  Apply();
}

void ScrollBar::SetVisibleSize(int size) {
  visible_ = size;
  Apply();
}

void ScrollBar::SetLineSize(int size) {
  line_ = size;
  Apply();
}

void ScrollBar::SetPageSize(int size) {
  page_ = size;
  Apply();
}

// From position 10 a value of 25 gives a delta of 15, ready for the scroll handler to read. When a
// drag ends at the value last reported, the delta is 0: the scroll handler is skipped and only the
// end handler runs.
void ScrollBar::Moved(int value, bool ended) {
  delta_ = value - position_;
  position_ = value;
  if (delta_ != 0 && scroll_) scroll_();
  if (ended && end_scroll_) end_scroll_();
}

void ScrollBar::Dragged(Widget, XtPointer self, XtPointer data) {
  auto* bar = static_cast<ScrollBar*>(self);
  int value = static_cast<XmScrollBarCallbackStruct*>(data)->value;
  Application::Guarded([bar, value] { bar->Moved(value, false); });
}

void ScrollBar::Stepped(Widget, XtPointer self, XtPointer data) {
  auto* bar = static_cast<ScrollBar*>(self);
  int value = static_cast<XmScrollBarCallbackStruct*>(data)->value;
  Application::Guarded([bar, value] { bar->Moved(value, true); });
}

}  // namespace kit
