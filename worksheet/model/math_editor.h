// ZMathEditor: the structural editor of a 2-D math region: a history of expression states with
// their formatter selections, and the editor commands that change the displayed expression one
// subexpression at a time.
#pragma once

#include <string>
#include <vector>

#include "kernel/core/dag.h"

struct FmtExpr;
struct FmtPosition;
struct FmtSelection;
class ZMathOutput;

// Editor command codes (the math context bar, the palettes and the region send them).
constexpr int EDITOR_UNDO = 4004;
constexpr int EDITOR_REDO = 4005;
constexpr int EDITOR_REPLACE_BY_TEXT = 4006;   // data: const char* text
constexpr int EDITOR_CANCEL = 4007;            // nothing
constexpr int EDITOR_DELETE = 4009;            // data: ignored flag
constexpr int EDITOR_MOVE_SELECTION = 4010;    // data: const FmtPosition*
constexpr int EDITOR_REPLACE_NAME_ALL = 4011;  // data: const char* text
constexpr int EDITOR_REPLACE_BY_DAG = 4012;    // data: const Dag*
constexpr int EDITOR_APPLY_ENTRY = 4013;       // data: const char* text
constexpr int EDITOR_INSERT_TEMPLATE = 4014;   // data: const char* template text

// Kinds of MoveSelection.
constexpr int EDITOR_STEP_BACK = 0;
constexpr int EDITOR_STEP_FORWARD = 2;
constexpr int EDITOR_NEXT_PLACEHOLDER = 14;
constexpr int EDITOR_PREVIOUS_PLACEHOLDER = 15;

// A text that does not convert is quoted up to this many characters, then " ...".
constexpr std::size_t EDITOR_QUOTED_TEXT_LIMIT = 25;

// The editor's messages.
namespace editor_msg {
inline constexpr const char NOTHING_TO_UNDO[] = "Nothing to undo";
inline constexpr const char NOTHING_TO_REDO[] = "Nothing to redo";
inline constexpr const char NO_SELECTION_TO_REPLACE[] = "no selection to replace";
inline constexpr const char NO_SELECTION_TO_DELETE[] = "no selection to delete";
inline constexpr const char NAME_FOR_GLOBAL_REPLACE[] = "a name must be selected for global replacement";
inline constexpr const char GLOBAL_REPLACE_ERROR[] = "global replace error";
inline constexpr const char UNKNOWN_ERROR[] = "unknown error";
inline constexpr const char UNKNOWN_COMMAND[] = "Unknown editor command";
inline constexpr const char UNKNOWN_EDIT_ERROR[] = "unknown edit error";  // the region's fallback
}  // namespace editor_msg

// "Unable to convert \"TEXT\" to an expression", the text cut after 25 characters with " ...".
std::string editorConversionMessage(const char* text);

// One history entry: the region's formatter holder (shared), an expression in the holder's
// storage, and the selection in it (owned; null when none).
struct ZMathState {
  FmtExpr* holder = nullptr;
  Dag expression;
  FmtSelection* selection = nullptr;

  ZMathState(FmtExpr* holder, Dag expression, const FmtSelection* selection);
  ~ZMathState();
  ZMathState(const ZMathState&) = delete;
  ZMathState& operator=(const ZMathState&) = delete;
};

class ZMathEditor {
 public:
  // The region's current expression becomes state 0.
  explicit ZMathEditor(ZMathOutput* region);
  // One state of other (its current one for index -1): the region is given that state's
  // expression and a single state is made with a copy of its selection; the compound, update
  // and error flags and the error text are copied.
  ZMathEditor(ZMathOutput* region, const ZMathEditor& other, int index);
  ~ZMathEditor();
  ZMathEditor(const ZMathEditor&) = delete;
  ZMathEditor& operator=(const ZMathEditor&) = delete;

  // Forgets the history: a single state of the holder's current expression, no selection.
  void SetExpression(FmtExpr* holder);

  // 1 when no error is pending afterwards, else 0 (GetErrorText says why).
  int ExecuteCommand(int code, const void* data);
  const char* GetErrorText() const;  // null when empty
  int GetErrorFlag() const { return error_ ? 1 : 0; }

  // ---- Queries on the current state ----
  int HasSelection() const;
  int IsSelectionPlaceholder() const;
  int IsSelectionComplete() const;
  int IsNameSelected() const;
  Dag GetSelectedExpression() const;  // null without a selection
  Dag GetExpression() const;          // the current state's expression
  const FmtSelection* GetSelection() const;
  int IsCompound() const { return compound_ ? 1 : 0; }

  // ---- Selection ----
  // The range between two formatter positions becomes the current selection; 1.
  int SelectRange(const FmtPosition* from, const FmtPosition* to);
  // Kinds 0 and 2 step from position in the laid-out boxes; 14 and 15 go to the next or previous
  // placeholder. With apply the result becomes the selection. 1 when the selection can move.
  int MoveSelection(int kind, int apply, const FmtPosition* position);
  void ShowSelection();

  // The update flag: set when the shown selection changed; the region reads and clears it.
  int GetUpdateFlag() const { return update_ ? 1 : 0; }
  void ClearUpdateFlag() { update_ = false; }

  // ---- The history ----
  int StateCount() const { return static_cast<int>(history_.size()); }
  int CurrentIndex() const { return current_; }
  const ZMathState* StateAt(int index) const;

 private:
  ZMathState* Current() const;
  ZMathState* NewStateFromCurrent(bool keepSelection) const;
  void Fail(const char* text);
  void Fail(const std::string& text);
  void Commit(ZMathState* state, bool apply);
  void Apply(int index);
  void ForgetHistory();

  Dag ParseText(const char* text);
  Dag CopyIntoRegion(Dag expression);
  void ReplaceSelection(Dag expression, bool convert, bool insert);
  void ReplaceByText(const char* text);
  void Delete();
  void ReplaceNameAll(const char* text);
  void MoveTo(const FmtPosition* position);
  void InsertTemplate(const char* text);
  void BeginCompound(bool keepSelection);
  void EndCompound();

  ZMathOutput* region_;
  std::vector<ZMathState*> history_;  // owned
  int current_ = 0;
  ZMathState* pending_ = nullptr;  // owned while a compound command runs
  bool compound_ = false;
  bool error_ = false;
  std::string errorText_;
  bool update_ = false;
};
