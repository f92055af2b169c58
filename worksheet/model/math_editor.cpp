// The 2-D math editor: its history of states and the editor commands, each one formatter edit
// that makes a new state in the region's storage.
#include "worksheet/model/math_editor.h"

#include <cstring>
#include <memory>

#include "formatter/records.h"
#include "formatter/selection.h"
#include "kernel/core/dag_services.h"
#include "kernel/core/names.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/input_repair.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/model/denormal.h"
#include "worksheet/model/math_output.h"
#include "worksheet/model/scratch_arena.h"

namespace {

// The step by which the history's capacity grows, used when a history starts and again in Commit
// when it is full.
constexpr std::size_t HISTORY_GROWTH = 32;
constexpr const char PLACEHOLDER_NAME[] = "%?";
// "%s" and "%c" are ordinary names to the parser and the formatter, so InsertTemplate finds and
// replaces them with the name functions.
constexpr const char TEMPLATE_SELECTION[] = "%s";
constexpr const char TEMPLATE_CARET[] = "%c";

// The region's storage as the current DAG arena while a formatter edit builds its result.
class HolderArena {
 public:
  // Popping names no arena, so pushed_ records whether there is one to take off; a null holder
  // pushes nothing and must pop nothing. The blocks around the formatter calls keep the region's
  // storage current for just that call.
  explicit HolderArena(FmtExpr* holder) : pushed_(holder != nullptr) {
    if (pushed_) ws_push_dag_arena(&holder->dag_pool);
  }
  ~HolderArena() {
    if (pushed_) ws_pop_dag_arena();
  }
  HolderArena(const HolderArena&) = delete;
  HolderArena& operator=(const HolderArena&) = delete;

 private:
  bool pushed_;
};

// A selection standing for none: the formatter inserts at the end of the root.
FmtSelection noSelection() {
  FmtSelection s{};
  // With first at 0, a last of -1 makes the range empty.
  s.last = -1;
  return s;
}

// The formatter's view of a state; the selection is borrowed, never freed through it.
FmtEditState editStateOf(const ZMathState* state) {
  FmtEditState s{};
  s.expression = state->expression;
  // A shallow copy that shares its path with the state, so the view holds only until the state's
  // selection is freed or replaced.
  s.selection = state->selection != nullptr ? *state->selection : noSelection();
  return s;
}

// The result's selection moved into an owned one.
FmtSelection* takeSelection(FmtEditState* result) {
  FmtSelection* owned = fmt_selection_new();
  if (owned == nullptr) {
    // The state then goes without a selection, which the queries read as none.
    fmt_selection_release(&result->selection);
    return nullptr;
  }
  *owned = result->selection;
  // Emptying the source hands over the ownership, so a later fmt_selection_release on the result
  // does not free what the new owner holds.
  result->selection = FmtSelection{};
  return owned;
}

bool endsWithColon(const char* text) {
  // Only the very last character counts: "a:" gives true, "a: " with a blank behind it gives
  // false.
  const std::size_t n = std::strlen(text);
  return n > 0 && text[n - 1] == ':';
}

// A DAG's length counts one more than its operands, which start at 1, so length 1 means a sequence
// with nothing in it.
bool isEmptySequence(Dag d) { return d && d.type() == EXPSEQ && d.length() == 1; }

bool foundAny(void*, const FmtIntVector*, int) { return true; }

}  // namespace

std::string editorConversionMessage(const char* text) {
  std::string quoted = text != nullptr ? text : "";
  // The " ..." comes on top of the limit, so a shortened quotation is four characters longer than
  // EDITOR_QUOTED_TEXT_LIMIT. Null text is quoted as an empty string.
  if (quoted.size() > EDITOR_QUOTED_TEXT_LIMIT) {
    quoted.resize(EDITOR_QUOTED_TEXT_LIMIT);
    quoted += " ...";
  }
  return "Unable to convert \"" + quoted + "\" to an expression";
}

// ---- States ----

ZMathState::ZMathState(FmtExpr* holder_, Dag expression_, const FmtSelection* selection_)
    : holder(holder_), expression(expression_), selection(fmt_selection_copy(selection_)) {}

// Only the selection belongs to the state. The expression lies in the holder's storage and may be
// shared with other states, so it is not freed here.
ZMathState::~ZMathState() { fmt_selection_free(selection); }

// ---- Construction ----

ZMathEditor::ZMathEditor(ZMathOutput* region) : region_(region) { SetExpression(region->Holder()); }

// Starts a new editor from one state of another, the current one when index is negative. The
// history itself is not taken over: the new one begins with a single state, so there is nothing to
// undo at first.
ZMathEditor::ZMathEditor(ZMathOutput* region, const ZMathEditor& other, int index) : region_(region) {
  const ZMathState* from = other.StateAt(index < 0 ? other.current_ : index);
  region_->SetExpression(from != nullptr ? from->expression : Dag());
  // The holder is fetched after SetExpression, so that the state refers to this region's own copy
  // and not to the other region's storage. The selection's path is carried over as it is and
  // relies on the copy having the same shape.
  FmtExpr* holder = region_->Holder();
  history_.reserve(HISTORY_GROWTH);
  history_.push_back(new ZMathState(holder, holder != nullptr ? holder->copy : Dag(),
                                    from != nullptr ? from->selection : nullptr));
  current_ = 0;
  compound_ = other.compound_;
  update_ = other.update_;
  error_ = other.error_;
  errorText_ = other.errorText_;
}

ZMathEditor::~ZMathEditor() { ForgetHistory(); }

// Leaves no state at all, so Current answers null until a new first state is pushed.
void ZMathEditor::ForgetHistory() {
  for (ZMathState* state : history_) delete state;
  history_.clear();
  delete pending_;
  pending_ = nullptr;
  compound_ = false;
  current_ = 0;
}

void ZMathEditor::SetExpression(FmtExpr* holder) {
  ForgetHistory();
  history_.reserve(HISTORY_GROWTH);
  // The first state sits at index 0, where ForgetHistory put current_, and has no selection. Undo
  // cannot go back beyond it.
  history_.push_back(new ZMathState(holder, holder != nullptr ? holder->copy : Dag(), nullptr));
}

const ZMathState* ZMathEditor::StateAt(int index) const {
  if (index < 0 || index >= StateCount()) return nullptr;
  return history_[static_cast<std::size_t>(index)];
}

ZMathState* ZMathEditor::Current() const {
  // Inside a compound command the working state stands in for the history's, so each step and each
  // query sees the result of the step before.
  if (compound_ && pending_ != nullptr) return pending_;
  return current_ < StateCount() ? history_[static_cast<std::size_t>(current_)] : nullptr;
}

ZMathState* ZMathEditor::NewStateFromCurrent(bool keepSelection) const {
  const ZMathState* from = Current();
  if (from == nullptr) return nullptr;
  // The expression is shared and not copied: edits build a new one and leave the old state intact
  // for undo. The caller owns the new state.
  return new ZMathState(from->holder, from->expression, keepSelection ? from->selection : nullptr);
}

// The pointer leads into errorText_ and lasts until the next command or failure changes it.
const char* ZMathEditor::GetErrorText() const { return errorText_.empty() ? nullptr : errorText_.c_str(); }

// Only records the failure; the caller must return by itself, and the steps after it look at
// error_ before they go on. A later failure replaces the text of an earlier one.
void ZMathEditor::Fail(const char* text) {
  error_ = true;
  errorText_ = text != nullptr ? text : "";
}

void ZMathEditor::Fail(const std::string& text) { Fail(text.c_str()); }

// ---- Queries ----

int ZMathEditor::HasSelection() const {
  const ZMathState* state = Current();
  // A bare caret, a selection with is_range 0, does not count as a selection.
  return state != nullptr && state->selection != nullptr && state->selection->is_range != 0 ? 1 : 0;
}

int ZMathEditor::IsSelectionPlaceholder() const {
  if (!HasSelection()) return 0;
  const FmtEditState s = editStateOf(Current());
  return fmt_selection_is_placeholder(&s) ? 1 : 0;
}

int ZMathEditor::IsSelectionComplete() const {
  if (!HasSelection()) return 0;
  const FmtEditState s = editStateOf(Current());
  return fmt_selection_is_complete(&s) ? 1 : 0;
}

int ZMathEditor::IsNameSelected() const {
  const Dag selected = GetSelectedExpression();
  return selected && selected.type() == NAME ? 1 : 0;
}

Dag ZMathEditor::GetSelectedExpression() const {
  if (!HasSelection()) return Dag();
  const ZMathState* state = Current();
  const FmtEditState s = editStateOf(state);
  return fmt_selected_dag(&s, state->selection);
}

Dag ZMathEditor::GetExpression() const {
  const ZMathState* state = Current();
  return state != nullptr ? state->expression : Dag();
}

const FmtSelection* ZMathEditor::GetSelection() const {
  const ZMathState* state = Current();
  return state != nullptr ? state->selection : nullptr;
}

// ---- The history ----

void ZMathEditor::Commit(ZMathState* state, bool apply) {
  // Takes ownership of the state. Inside a compound command it replaces the working state and the
  // history is not touched, which is how several edits become one entry.
  if (state == nullptr) return;
  if (compound_) {
    if (state != pending_) delete pending_;
    pending_ = state;
    return;
  }
  // A new state ends the redo branch. With five states and current_ at 2, states 3 and 4 are
  // deleted and the new one becomes index 3.
  while (StateCount() > current_ + 1) {
    delete history_.back();
    history_.pop_back();
  }
  if (history_.size() == history_.capacity()) history_.reserve(history_.size() + HISTORY_GROWTH);
  history_.push_back(state);
  if (apply) Apply(StateCount() - 1);
}

void ZMathEditor::Apply(int index) {
  const ZMathState* state = StateAt(index);
  if (state == nullptr) return;
  if (!region_->TakesEditorStates()) {
    // The region does not take the state itself: a new group gets it by its index, and current_
    // stays where it was. The state remains in the history as the one that follows.
    region_->CopySelectionToNewGroup(index);
    return;
  }
  // Set before ShowSelection, which reads the selection through Current. The expression is shown
  // first, so that the selection is marked on the new display.
  current_ = index;
  region_->ShowEditorExpression(state->expression);
  ShowSelection();
  update_ = true;
  region_->SetFromExpression(state->expression);
}

// ---- Commands ----

int ZMathEditor::ExecuteCommand(int code, const void* data) {
  // Each command starts clean: a failure of the last one does not block the next.
  errorText_.clear();
  error_ = false;
  // What data points to depends on the code: text for most commands, but an FmtPosition for
  // EDITOR_MOVE_SELECTION and a Dag for EDITOR_REPLACE_BY_DAG. For those two the text pointer must
  // not be read.
  const char* text = static_cast<const char*>(data);
  const bool completed = runInErrorFrame([&] {
    switch (code) {
      case EDITOR_UNDO:
        if (error_) break;
        // The states after the new current one are kept for redo until the next Commit removes
        // them.
        if (current_ > 0)
          Apply(current_ - 1);
        else
          Fail(editor_msg::NOTHING_TO_UNDO);
        break;
      case EDITOR_REDO:
        if (current_ + 1 < StateCount())
          Apply(current_ + 1);
        else
          Fail(editor_msg::NOTHING_TO_REDO);
        break;
      case EDITOR_REPLACE_BY_TEXT:
      case EDITOR_APPLY_ENTRY:
        ReplaceByText(text);
        break;
      case EDITOR_CANCEL:
        break;
      case EDITOR_DELETE:
        Delete();
        break;
      case EDITOR_MOVE_SELECTION:
        MoveTo(static_cast<const FmtPosition*>(data));
        break;
      case EDITOR_REPLACE_NAME_ALL:
        ReplaceNameAll(text);
        break;
      case EDITOR_REPLACE_BY_DAG:
        // The DAG comes from outside the region, so it is converted, that is copied in. Null data
        // gives an empty Dag, which deletes the selection.
        ReplaceSelection(data != nullptr ? *static_cast<const Dag*>(data) : Dag(), true, false);
        break;
      case EDITOR_INSERT_TEMPLATE:
        InsertTemplate(text);
        break;
      default:
        Fail(editor_msg::UNKNOWN_COMMAND);
        break;
    }
  });
  if (!completed) {
    // A raise abandoned the command halfway: a compound command's working state goes with it.
    if (compound_) {
      compound_ = false;
      delete pending_;
      pending_ = nullptr;
    }
    // A reason recorded before the raise is kept; the general message fills in only when there is
    // none.
    if (!error_ || errorText_.empty()) Fail(editor_msg::UNKNOWN_ERROR);
  }
  return error_ ? 0 : 1;
}

Dag ZMathEditor::CopyIntoRegion(Dag expression) {
  FmtExpr* holder = region_->Holder();
  if (!expression || holder == nullptr) return Dag();
  ZScratchDagArena scratch("e2dtmp");
  // The copy goes into the holder's own pool, where it lives as long as the states that refer to
  // it. An empty Dag comes back for a failed copy and for an empty argument alike, so callers must
  // tell the two apart beforehand.
  const Dag copy = dag_deep_copy(expression, ws_arena_words, &holder->dag_pool);
  return copy == DEEP_COPY_FAILED ? Dag() : copy;
}

Dag ZMathEditor::ParseText(const char* text) {
  Dag result;
  const char* source = text != nullptr ? text : "";
  Dag statement = parse_with_repair(source, nullptr, nullptr);
  // Text that parses to nothing or to an empty sequence is an error here, not a deletion.
  if (!statement || isEmptySequence(statement)) {
    Fail(editorConversionMessage(source));
  } else {
    const Dag shown = denormal(statement);
    result = shown ? CopyIntoRegion(shown) : Dag();
    // The two failures differ: text without a displayable form is quoted in the message, while a
    // failed copy says nothing about the text and gets the general one.
    if (!shown) Fail(editorConversionMessage(source));
    else if (!result) Fail(editor_msg::UNKNOWN_ERROR);
  }
  // Nothing of the parse outlives it outside the region.
  ws_reset_names();
  return result;
}

// The one path for replacing, deleting and inserting: an empty expression without insert deletes
// the selection, and insert puts the expression at the selection instead of substituting it. An
// earlier error makes it do nothing, so a compound command can call it step after step.
void ZMathEditor::ReplaceSelection(Dag expression, bool convert, bool insert) {
  if (error_) return;
  const ZMathState* current = Current();
  if (current == nullptr) return Fail(editor_msg::UNKNOWN_ERROR);
  // The formatter edits a selection; with none there is nothing to replace.
  if (!insert && !HasSelection()) return Fail(editor_msg::NO_SELECTION_TO_REPLACE);
  std::unique_ptr<ZMathState> next(NewStateFromCurrent(false));
  if (convert && expression) {
    expression = CopyIntoRegion(expression);
    // A failed copy must not read as a deletion.
    if (!expression) return Fail(editor_msg::UNKNOWN_ERROR);
  }
  FmtEditState from = editStateOf(current);
  FmtEditState result{};
  const char* message = nullptr;
  int ok = 0;
  {
    // The formatter builds the new expression in the region's storage, where it must stay for as
    // long as the history refers to it. The block ends before Commit, so that the region is
    // updated with the previous arena current again.
    HolderArena arena(current->holder);
    ok = insert ? fmt_insert(&from, &result, expression, &message)
                : fmt_substitute(&from, &result, expression, &message);
  }
  if (!ok) {
    // A failed edit may have filled part of the result, so its selection is released. The current
    // state has not been changed.
    fmt_selection_release(&result.selection);
    return Fail(message != nullptr ? message : editor_msg::UNKNOWN_ERROR);
  }
  next->expression = result.expression;
  next->selection = takeSelection(&result);
  // Commit comes last: inside a compound command it deletes the state whose selection "from" still
  // borrows.
  Commit(next.release(), true);
}

void ZMathEditor::ReplaceByText(const char* text) {
  if (!HasSelection()) return Fail(editor_msg::NO_SELECTION_TO_REPLACE);
  const Dag expression = ParseText(text);
  if (error_) return;
  // Asked before the replacement, while the old selection still tells whether the whole expression
  // is being replaced. Then "x+1:" sets the region's colon flag and "x+1" clears it; replacing
  // just a part leaves the flag alone.
  if (IsSelectionComplete() && text != nullptr && *text != '\0') region_->SetEndsWithColon(endsWithColon(text) ? 1 : 0);
  ReplaceSelection(expression, false, false);
}

void ZMathEditor::Delete() {
  if (!HasSelection()) return Fail(editor_msg::NO_SELECTION_TO_DELETE);
  ReplaceSelection(Dag(), false, false);
}

void ZMathEditor::ReplaceNameAll(const char* text) {
  if (!IsNameSelected()) return Fail(editor_msg::NAME_FOR_GLOBAL_REPLACE);
  // The name is kept as a string of its own, taken before ParseText resets the names.
  const std::string name = names_symbol_text(GetSelectedExpression());
  const Dag value = ParseText(text);
  if (error_) return;
  const ZMathState* current = Current();
  std::unique_ptr<ZMathState> next(NewStateFromCurrent(false));
  FmtEditState from = editStateOf(current);
  FmtEditState result{};
  const char* message = nullptr;
  int ok = 0;
  {
    HolderArena arena(current->holder);
    ok = fmt_replace_name_all(&from, &result, name.c_str(), value, &message);
  }
  if (!ok) {
    fmt_selection_release(&result.selection);
    return Fail(message != nullptr ? message : editor_msg::GLOBAL_REPLACE_ERROR);
  }
  next->expression = result.expression;
  next->selection = takeSelection(&result);
  Commit(next.release(), true);
}

void ZMathEditor::BeginCompound(bool keepSelection) {
  // Compound commands do not nest: this must be called with compound_ off, so that the working
  // state is made from the history's current state and not from the one just deleted.
  delete pending_;
  pending_ = NewStateFromCurrent(keepSelection);
  compound_ = true;
}

void ZMathEditor::EndCompound() {
  // Switched off first, otherwise Commit would store the state as the working state again instead
  // of adding it to the history.
  compound_ = false;
  ZMathState* state = pending_;
  pending_ = nullptr;
  if (error_ || state == nullptr) {
    delete state;
    return;
  }
  Commit(state, true);
}

namespace {
// The working state's selection replaced by a copy of another one.
void setSelection(ZMathState* state, const FmtSelection* selection) {
  // The old selection is freed before the copy is made, so the one passed in must not be the
  // state's own.
  fmt_selection_free(state->selection);
  state->selection = fmt_selection_copy(selection);
}
}  // namespace

void ZMathEditor::MoveTo(const FmtPosition* position) {
  // These cases return without an error, so the command succeeds with nothing changed. A complete
  // selection has no place outside itself to move to.
  if (error_ || position == nullptr || !HasSelection() || IsSelectionComplete()) return;
  FmtContext* ctx = region_->Context();
  if (ctx == nullptr) return;
  std::unique_ptr<FmtSelection, void (*)(FmtSelection*)> target(fmt_selection_new(), fmt_selection_free);
  if (target == nullptr || !fmt_selection_from_positions(ctx, position, position, target.get())) return;
  target->is_range = 1;
  // A copy, because the steps below replace the working state's selection, and the second branch
  // needs the old place again for its deletion.
  std::unique_ptr<FmtSelection, void (*)(FmtSelection*)> old(fmt_selection_copy(Current()->selection),
                                                             fmt_selection_free);
  if (old == nullptr) return Fail(editor_msg::UNKNOWN_ERROR);
  bool inside = false;
  const int order = fmt_selection_compare(target.get(), old.get(), &inside);
  // A place that overlaps the selection cannot be ordered against it: nothing to move either.
  if (order == 0 || order == -2 || inside) return;
  // Fetched before the first edit, while the selection still covers it. It lies in the region's
  // storage, so it can be inserted again without converting.
  const Dag moved = GetSelectedExpression();
  BeginCompound(true);
  // The earlier place is changed last, so that the later edit leaves its path valid.
  if (order < 0) {
    // The target comes before the selection. Moving c to the place of a in f(a, b, c) takes c out
    // first, which leaves a's place as it was.
    ReplaceSelection(Dag(), false, false);
    // ReplaceSelection has put a new working state in pending_, so the target is set on that one.
    // After a failure nothing is set, and the next call returns at once.
    if (!error_) setSelection(pending_, target.get());
    ReplaceSelection(moved, false, true);
  } else {
    setSelection(pending_, target.get());
    ReplaceSelection(moved, false, true);
    if (!error_) setSelection(pending_, old.get());
    ReplaceSelection(Dag(), false, false);
  }
  EndCompound();
}

void ZMathEditor::InsertTemplate(const char* text) {
  Dag pattern = ParseText(text);
  if (error_) return;
  FmtExpr* holder = region_->Holder();
  // The template as a display sequence of its own, so that a "%s" or "%c" at its top is found.
  Dag display;
  {
    HolderArena arena(holder);
    // The wrapper is built in the region's storage because it can become part of the inserted
    // expression. Its length is 2, which the unwrapping below tests for.
    display = pattern.type() == EXPSEQ ? pattern : new_dag2(TAG_EXPSEQ, pattern.ref);
  }
  // Runs one replacement over the template alone, outside the history: the state around it is
  // temporary and only the resulting expression is kept.
  auto replaceAll = [&](const char* name, Dag value) {
    FmtEditState from{};
    from.expression = display;
    from.selection = noSelection();
    FmtEditState result{};
    const char* message = nullptr;
    int ok = 0;
    {
      HolderArena arena(holder);
      ok = fmt_replace_name_all(&from, &result, name, value, &message);
    }
    fmt_selection_release(&result.selection);
    if (!ok) return Fail(message != nullptr ? message : editor_msg::UNKNOWN_ERROR);
    display = result.expression;
  };
  // 1. "%s" stands for the selection, or for nothing.
  if (fmt_name_search(display, nullptr, 1, 0, TEMPLATE_SELECTION, foundAny, nullptr) == 1) {
    // A selected placeholder counts as nothing selected. "%c" is then replaced along with "%s", so
    // the caret search below finds none from this template.
    if (!HasSelection() || IsSelectionPlaceholder()) {
      replaceAll(TEMPLATE_CARET, Dag());
      if (!error_) replaceAll(TEMPLATE_SELECTION, Dag());
    } else {
      replaceAll(TEMPLATE_SELECTION, GetSelectedExpression());
    }
    if (error_) return;
  }
  // One operand is taken out of its wrapper and goes in bare; a template of several operands goes
  // in as the whole sequence.
  const Dag inserted = display.length() == 2 ? display.op(1) : display;
  // 2. The template takes the selection's place, or is inserted.
  const bool replace = HasSelection() != 0;
  BeginCompound(true);
  ReplaceSelection(inserted, false, !replace);
  if (!error_ && pending_ != nullptr && pending_->selection != nullptr) {
    // 3. The selection shrinks to its start.
    pending_->selection->last = pending_->selection->first;
    // 4. The place of "%c", when there is one.
    FmtEditState at = editStateOf(pending_);
    FmtEditState found{};
    // The shrunken selection may itself be the "%c"; otherwise it is searched for from there, in
    // the direction that also finds the next placeholder.
    bool hasCaret = fmt_selection_is_name(&at, TEMPLATE_CARET);
    if (hasCaret) {
      fmt_selection_assign(&found.selection, &at.selection);
      found.expression = at.expression;
    } else {
      hasCaret = fmt_find_name(&at, &found, TEMPLATE_CARET, 0) != 0;
    }
    if (hasCaret) {
      FmtEditState result{};
      const char* message = nullptr;
      int ok = 0;
      {
        HolderArena arena(pending_->holder);
        ok = fmt_replace_name_all(&found, &result, TEMPLATE_CARET, Dag(), &message);
      }
      if (!ok) {
        fmt_selection_release(&result.selection);
        Fail(message != nullptr ? message : editor_msg::UNKNOWN_ERROR);
      } else {
        // The place where the "%c" that was found stood.
        pending_->expression = result.expression;
        // The formatter's own selection is dropped in favour of the place found before the
        // replacement. With is_range 0 that place is a caret, so HasSelection answers 0
        // afterwards.
        fmt_selection_release(&result.selection);
        found.selection.is_range = 0;
        fmt_selection_free(pending_->selection);
        pending_->selection = takeSelection(&found);
      }
    }
    // Harmless after takeSelection, which emptied it; needed when nothing was found or the
    // replacement failed.
    fmt_selection_release(&found.selection);
  }
  // 5. One history entry, or none after a failure.
  EndCompound();
}

// ---- Selection ----

int ZMathEditor::SelectRange(const FmtPosition* from, const FmtPosition* to) {
  // Changes the current state in place, so a new selection adds no history entry and cannot be
  // undone on its own.
  ZMathState* state = Current();
  FmtContext* ctx = region_->Context();
  if (state == nullptr || ctx == nullptr) return 1;
  FmtSelection* selection = fmt_selection_new();
  if (selection == nullptr) return 1;
  fmt_selection_from_positions(ctx, from, to, selection);
  selection->is_range = 1;
  // A root of length 4 has operands 1 to 3, and the selection is widened to just those.
  if (selection->path.count == 0 && selection->first == 0 && selection->last == -1 && state->expression) {
    // Nothing narrower: every operand of the root.
    selection->first = 1;
    selection->last = static_cast<std::int32_t>(state->expression.length()) - 1;
  }
  fmt_selection_free(state->selection);
  state->selection = selection;
  return 1;
}

int ZMathEditor::MoveSelection(int kind, int apply, const FmtPosition* position) {
  int answer = 0;
  FmtContext* ctx = region_->Context();
  // With apply other than 1 this merely answers whether the step is possible. Stepping needs a
  // context and a position; without them the answer is 0.
  if ((kind == EDITOR_STEP_BACK || kind == EDITOR_STEP_FORWARD) && ctx != nullptr && position != nullptr) {
    FmtPosition* stepped = fmt_position_move(ctx, position, kind == EDITOR_STEP_FORWARD ? 1 : 0);
    if (stepped != nullptr) {
      answer = 1;
      if (apply == 1) SelectRange(stepped, stepped);
      fmt_position_list_free(stepped);
    }
  } else if (kind == EDITOR_NEXT_PLACEHOLDER || kind == EDITOR_PREVIOUS_PLACEHOLDER) {
    ZMathState* state = Current();
    if (state == nullptr) return 0;
    const FmtEditState from = editStateOf(state);
    FmtEditState found{};
    if (fmt_find_name(&from, &found, PLACEHOLDER_NAME, kind == EDITOR_NEXT_PLACEHOLDER ? 0 : 1)) {
      answer = 1;
      if (apply == 1) {
        // The state's selection is borrowed by "from", so it is freed only after the search has
        // finished.
        fmt_selection_free(state->selection);
        state->selection = takeSelection(&found);
      }
    }
    fmt_selection_release(&found.selection);
  }
  if (answer == 1 && apply == 1) {
    ShowSelection();
    update_ = true;
  }
  return answer;
}

void ZMathEditor::ShowSelection() {
  FmtContext* ctx = region_->Context();
  const ZMathState* state = Current();
  if (ctx == nullptr || state == nullptr) return;
  // A bare caret is passed as null, the same as no selection at all.
  fmt_selection_show(ctx, HasSelection() ? state->selection : nullptr);
}
