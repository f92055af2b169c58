// The layout: root step, dispatch by DAG type, composition primitives and the construct families.
#pragma once

#include <cstdint>

#include "formatter/device.h"
#include "formatter/storage.h"

// A layout abandoned through the allocation-failure hook or a kernel error carries its status
// out to the root step (or the line breaker) that installed the hooks.
struct FmtAbandon {
  int status;
};

// ---- Driver and dispatch ----
FmtLines* fmt_layout_root(FmtContext* ctx, Dag dag);
std::int32_t fmt_layout_dag(FmtContext* ctx, Dag dag, std::int32_t context_precedence, int level,
                            FmtChild* slot, int operand_index);
std::int32_t fmt_parenthesize(FmtContext* ctx, FmtChild* slot, std::int32_t box_precedence,
                              std::int32_t context_precedence, int level);
void fmt_label_definition(FmtContext* ctx, int label, FmtChild* slot, int level);
std::int32_t fmt_type_precedence(Dag dag);

// Device shorthands.
int fmt_property(FmtContext* ctx, int font, int level, int property);
FmtBox* fmt_glyph(FmtContext* ctx, std::uint32_t code, int level);
int fmt_clip_level(FmtContext* ctx, int level);
int fmt_next_level(FmtContext* ctx, int level);
bool fmt_on_char_cells(const FmtContext* ctx);

// ---- Composition primitives ----
struct FmtRowMeasures {
  std::int32_t width;
  std::int32_t ascent;
  std::int32_t descent;
};
FmtRowMeasures fmt_merge_rows(FmtBox* box);
// Sets the box's height and ascent from merged rows and its width from the caller's running x.
void fmt_finish_row(FmtBox* box, std::int32_t width);
std::int32_t fmt_attach_script(FmtContext* ctx, int mode, int level, FmtBox* box,
                               FmtChild* base, FmtChild* script);
struct FmtAligned {
  std::int32_t first_y;
  std::int32_t second_y;
  std::int32_t height;
  std::int32_t ascent;
};
FmtAligned fmt_align_baselines(const FmtBox* first, const FmtBox* second);
void fmt_add_delimiters(FmtContext* ctx, FmtBox* box, int level, char left, char right,
                        bool may_stretch, bool strict);
struct FmtGlyphPair {
  FmtBox* left;
  FmtBox* right;
};
FmtGlyphPair fmt_paren_pair(FmtContext* ctx, std::int32_t height, int level);
void fmt_pair_delimiters(FmtChild* left, FmtChild* right);
FmtBox* fmt_rule(FmtContext* ctx, std::int32_t width, std::int32_t thickness, int level);
FmtBox* fmt_overbar(FmtContext* ctx, std::int32_t width, std::int32_t thickness, int level);
void fmt_radical_sign(FmtContext* ctx, FmtBox* box, int level, std::int32_t total_width,
                      std::int32_t radicand_height, std::int32_t hook_width, std::int32_t ascent);
void fmt_place_under_radical(FmtContext* ctx, FmtBox* box, FmtChild* radicand, int level);
FmtBox* fmt_text_box(FmtContext* ctx, const char* text, int font, int level, bool copy);
void fmt_measure_text(FmtContext* ctx, FmtBox* box, const char* text, int font, int level,
                      bool copy);
void fmt_number_box(FmtContext* ctx, FmtBox* box, int level, std::int32_t value);
void fmt_layout_sequence(FmtContext* ctx, FmtBox* box, Dag seq, int level, std::int32_t fixed_gap);

// ---- Numbers, names and strings ----
char* fmt_integer_text(FmtContext* ctx, Dag integer, bool with_sign);
void fmt_layout_integer(FmtContext* ctx, FmtBox* box, Dag integer, int level, bool with_sign);
void fmt_integer_slot(FmtContext* ctx, FmtChild* slot, Dag integer, int level, bool with_sign);
void fmt_count_box(FmtContext* ctx, FmtChild* slot, int level, std::int32_t value);
void fmt_layout_rational(FmtContext* ctx, FmtBox* box, Dag rational, int level, bool with_sign,
                         bool compact);
void fmt_layout_float(FmtContext* ctx, FmtBox* box, Dag number, int level, bool with_sign,
                      FmtChild* slot);
void fmt_layout_hw_float(FmtContext* ctx, FmtBox* box, double value, int level);
void fmt_layout_name(FmtContext* ctx, FmtBox* box, Dag name, int level);
void fmt_layout_function_name(FmtContext* ctx, FmtBox* box, Dag name, int level);
const char* fmt_linear_text(FmtContext* ctx, Dag dag);
void fmt_label_names(FmtContext* ctx, Dag dag, int label);
void fmt_note_assumed(FmtContext* ctx, FmtBox* box);
void fmt_assumptions_trailer(FmtContext* ctx, FmtChild* slot, int level);

// ---- Sums, products, powers and series ----
void fmt_layout_power(FmtContext* ctx, FmtBox* box, Dag power, int level);
int fmt_layout_sum(FmtContext* ctx, FmtBox* box, Dag sum, int level, bool sign_to_caller);
int fmt_layout_coefficient(FmtContext* ctx, Dag dag, int level, bool omit_one, FmtChild* slot,
                           int operand_index);
struct FmtPairMeasures {
  std::int32_t width;
  std::int32_t height;
  std::int32_t ascent;
};
int fmt_layout_scaled_term(FmtContext* ctx, Dag coefficient, Dag term, int level,
                           FmtChild* coefficient_slot, FmtChild* term_slot,
                           FmtPairMeasures* measures, FmtChild* star_slot,
                           int coefficient_index, int term_index);
int fmt_layout_product(FmtContext* ctx, FmtBox* box, Dag product, Dag coefficient, int level);
void fmt_layout_factor(FmtContext* ctx, bool only_one, int level, Dag base, Dag exponent,
                       FmtChild* slot, int base_index, int exponent_index);
int fmt_layout_exponent(FmtContext* ctx, Dag exponent, int level, FmtChild* slot,
                        std::int32_t base_width, int operand_index);
void fmt_layout_series(FmtContext* ctx, FmtBox* box, Dag series, int level);
void fmt_order_term(FmtContext* ctx, FmtChild* slot, Dag order, Dag expansion,
                    std::int32_t exponent, int level);
void fmt_series_power(FmtContext* ctx, Dag expansion, bool unit_coefficient, std::int32_t exponent,
                      int level, FmtChild* slot);

// Call delimiters of a call box whose parts are the callee and the argument box: "(" and ")"
// (indices: "[" and "]") around the arguments on one baseline, stretched on devices other than
// the character cells.
void fmt_call_delimiters(FmtContext* ctx, FmtBox* box, int argument_level, int level,
                         bool is_call = true);

// ---- Function calls and the special-function table ----
struct FmtSpecialEntry;
using FmtSpecialRoutine = bool (*)(FmtContext* ctx, FmtBox* box, Dag call, int level,
                                   std::int32_t* precedence, const FmtSpecialEntry& entry);
struct FmtSpecialEntry {
  const char* name;
  int mode;            // 0 infix word operator, 1 prefix, 2 postfix, 3 routine
  const char* text;    // null: the name
  int font;
  int linear;          // 1: also used when the context's linear flag is set
  FmtSpecialRoutine routine;
};
int fmt_find_special(const char* name);
const FmtSpecialEntry* fmt_special_entry(int index);
bool fmt_special_function(FmtContext* ctx, FmtBox* box, Dag call, int level,
                          std::int32_t* precedence);
void fmt_layout_call(FmtContext* ctx, FmtBox* box, Dag dag, int level);

// ---- Calculus notation ----
bool fmt_layout_integral(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                         const FmtSpecialEntry& entry);
bool fmt_layout_eval(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                     const FmtSpecialEntry& entry);
bool fmt_layout_bigop(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                      const FmtSpecialEntry& entry);
bool fmt_layout_derivative(FmtContext* ctx, FmtBox* box, Dag call, int level,
                           std::int32_t* precedence, const FmtSpecialEntry& entry);
bool fmt_layout_limit(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                      const FmtSpecialEntry& entry);

// ---- Matrices, vectors, tables and piecewise ----
bool fmt_layout_matrix(FmtContext* ctx, FmtBox* box, Dag list, int level, std::int32_t* precedence,
                       bool from_call);
bool fmt_matrix_call(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                     const FmtSpecialEntry& entry);
bool fmt_layout_vector(FmtContext* ctx, FmtBox* box, Dag dag, int level, std::int32_t* precedence);
bool fmt_vector_call(FmtContext* ctx, FmtBox* box, Dag call, int level, std::int32_t* precedence,
                     const FmtSpecialEntry& entry);
bool fmt_layout_table_display(FmtContext* ctx, FmtBox* box, Dag call, int level,
                              std::int32_t* precedence, const FmtSpecialEntry& entry);
bool fmt_layout_array_display(FmtContext* ctx, FmtBox* box, Dag call, int level,
                              std::int32_t* precedence, const FmtSpecialEntry& entry);
bool fmt_layout_piecewise(FmtContext* ctx, FmtBox* box, Dag call, int level,
                          std::int32_t* precedence, const FmtSpecialEntry& entry);
void fmt_arrange_matrix(FmtContext* ctx, FmtBox* box, int level);
void fmt_layout_column(FmtContext* ctx, FmtBox* box, Dag seq, int level);

// ---- Procedures and statements ----
void fmt_layout_proc(FmtContext* ctx, FmtBox* box, Dag proc, int level);
// Parameters, locals and lexicals; a lexical that stands for a value returns that value
// (laid out by the caller into the same slot), else null.
void fmt_layout_param(FmtContext* ctx, FmtBox* box, Dag param, int level);
void fmt_layout_local(FmtContext* ctx, FmtBox* box, Dag local, int level);
Dag fmt_layout_lexical(FmtContext* ctx, FmtBox* box, Dag lexical, int level);
void fmt_layout_clause(FmtContext* ctx, Dag clause, int level, FmtChild* slot, std::uint32_t keyword,
                       bool terminator, int operand_index);
void fmt_layout_statements(FmtContext* ctx, FmtBox* box, Dag seq, int level);
void fmt_layout_if(FmtContext* ctx, FmtBox* box, Dag statement, int level);
void fmt_layout_for(FmtContext* ctx, FmtBox* box, Dag loop, int level);

// A box still unmeasured after its routine becomes a kind-5 text box of the DAG's linear text.
void fmt_fallback_text(FmtContext* ctx, FmtBox* box, Dag dag);

// True for the integer 1 (one_or_minus: also -1).
bool fmt_is_integer_one(Dag dag);
bool fmt_is_unit_integer(Dag dag);
