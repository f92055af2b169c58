// Selections, caret positions and structural edits of a displayed expression: the worksheet's
// view of a layout made with tracked operand paths.
#pragma once

#include <cstdint>

#include "formatter/records.h"

// ---- Caret positions ----

// One node of a chain from the root box down to a leaf. At the end node, index is the
// character offset in the leaf's text (0 or 1 for before or after a glyph) and in_parts the
// caret's x offset within the box.
struct FmtPosition {
  FmtBox* box;
  std::int32_t index;
  std::int32_t in_parts;
  std::int32_t at_end;
  FmtPosition* next;  // toward the leaf
  FmtPosition* prev;  // toward the root
};

FmtPosition* fmt_position_new(FmtContext* ctx, FmtPosition* parent);
FmtPosition* fmt_position_copy(const FmtPosition* chain);
void fmt_position_list_free(FmtPosition* chain);
FmtChild* fmt_position_slot(const FmtPosition* node);
FmtPosition* fmt_hit_test(FmtContext* ctx, FmtPosition* parent, int line_index, std::int32_t x,
                          std::int32_t y, bool prefer_parts);
void fmt_position_xy(FmtContext* ctx, const FmtPosition* chain, int line_index, std::int32_t* x,
                     std::int32_t* y, std::int32_t* kind, std::int32_t* height);
int fmt_position_to_end(FmtContext* ctx, FmtPosition* chain, bool backward);
int fmt_position_step(FmtContext* ctx, FmtPosition* chain, int direction);
FmtPosition* fmt_position_move(FmtContext* ctx, const FmtPosition* chain, int direction);
int fmt_line_of(FmtContext* ctx, std::int32_t x);

// ---- Selections ----

// A selection in terms of the expression: the operand path from the root DAG to the DAG that
// holds the selected operands, and the first and last of them (first 0 with last -1: the whole
// DAG the path reaches).
struct FmtSelection {
  FmtIntVector path;
  std::int32_t is_range;
  std::int32_t first;
  std::int32_t last;
};

// What the editor holds: a tag copied unchanged into results, the displayed expression (the
// EXPSEQ of the display) and the selection in it.
struct FmtEditState {
  Word tag;
  Dag expression;
  FmtSelection selection;
};

FmtSelection* fmt_selection_new();
void fmt_selection_free(FmtSelection* selection);
FmtSelection* fmt_selection_copy(const FmtSelection* selection);
// Copies from into to, path included; false when the path cannot be allocated.
bool fmt_selection_assign(FmtSelection* to, const FmtSelection* from);
void fmt_selection_release(FmtSelection* selection);  // frees the path of an embedded selection
int fmt_selection_up(FmtSelection* selection);
int fmt_selection_compare(const FmtSelection* a, const FmtSelection* b, bool* inside);
int fmt_selection_show(FmtContext* ctx, const FmtSelection* selection);
int fmt_selection_from_positions(FmtContext* ctx, const FmtPosition* start,
                                 const FmtPosition* end, FmtSelection* selection);
void fmt_selection_clear(FmtContext* ctx);
Dag fmt_selected_dag(const FmtEditState* holder, const FmtSelection* selection);
bool fmt_selection_is_name(const FmtEditState* holder, const char* name);
bool fmt_selection_is_placeholder(const FmtEditState* holder);         // "%?" or "%??"
bool fmt_selection_is_open_placeholder(const FmtEditState* holder);    // "%??"
bool fmt_selection_is_single_placeholder(const FmtEditState* holder);  // "%?"
bool fmt_selection_is_whole(const FmtEditState* holder);
// Whether the selection denotes one subexpression (one operand, one term with its coefficient,
// every operand of a DAG, or a DAG itself); fmt_selection_is_whole asks for the whole display.
bool fmt_selection_is_complete(const FmtEditState* holder);
int fmt_find_name(const FmtEditState* holder, FmtEditState* result, const char* name,
                  int direction);
int fmt_find_placeholder(const FmtEditState* holder, FmtEditState* result);

// The name search: a depth-first walk over the operands of dag (the DAG at path), from operand
// from onward (direction 0) or backward (1), offering each NAME with the text to visit with the
// path of the DAG holding it and its operand index; visit returns true to end the search.
// Returns 1 when visit ended it, 0 when the walk finished, -1 when it was cut off (nesting too
// deep or no memory).
using FmtNameVisit = bool (*)(void* cookie, const FmtIntVector* path, int index);
int fmt_name_search(Dag dag, const FmtIntVector* path, int from, int direction, const char* name,
                    FmtNameVisit visit, void* cookie);

// ---- Structural editing ----

// Results are written to result (its selection's path is replaced); on refusal *message gets
// the reason and the result is left alone.
int fmt_substitute(const FmtEditState* state, FmtEditState* result, Dag new_dag,
                   const char** message);
int fmt_insert(const FmtEditState* state, FmtEditState* result, Dag new_dag,
               const char** message);
int fmt_replace_name_all(const FmtEditState* state, FmtEditState* result, const char* name,
                         Dag new_dag, const char** message);
const char* fmt_edit_check(const FmtEditState* state, Dag new_dag);
const char* fmt_insert_check(const FmtIntVector* path, Dag expression);
int fmt_replace_operands(const FmtEditState* state, FmtEditState* result, Dag new_dag,
                         bool pair_flag);
