// The evaluator's message texts, in one place.
#pragma once

#include "kernel/core/messages.h"

namespace eval_messages {

// Environment names and aliases.
inline constexpr char invalid_digits[] = "invalid assignment to Digits";
// The limit is passed as a long to match %ld; an argument of another width needs a cast.
inline constexpr char digits_too_large[] = "Digits cannot exceed %ld";
inline constexpr char invalid_order[] = "invalid assignment to Order";
inline constexpr char invalid_mod[] = "invalid assignment to mod";
inline constexpr char invalid_testzero[] = "invalid assignment to Testzero";
inline constexpr char invalid_normalizer[] = "invalid assignment to Normalizer";
inline constexpr char invalid_newtable[] = "invalid assignment to index/newtable";
inline constexpr char printlevel_word[] = "printlevel must be a word size integer";
inline constexpr char equations_expected[] = "equations expected";
inline constexpr char alias_constant[] = "aliases cannot be numeric or string constants";

// The evaluator.
inline constexpr char mvalue[] = "mvalue";

// The built-in dispatch.
inline constexpr char argument_error[] = "wrong number (or type) of parameters in function %.400s";
inline constexpr char not_builtin[] = "not a built-in function";
// The precision in %.400s stops after 400 bytes of the inserted name, which bounds the length of
// the finished text.
inline constexpr char service_missing[] = "%.400s is not available yet";

// Evaluation to a name and concatenation.
inline constexpr char formal_parameter[] = "illegal use of a formal parameter";
inline constexpr char object_as_name[] = "illegal use of an object as a name";
inline constexpr char range_values[] = "range values must be integers or characters";
// A range whose names would not fit one sequence: the storage manager's own words for it.
using core_messages::object_too_large;

// Boolean evaluation.
inline constexpr char invalid_boolean[] = "invalid boolean expression";
inline constexpr char invalid_in_evalat[] = "invalid expression (%s) in evalat";

// Assignment.
inline constexpr char protected_name[] = "attempting to assign to `%.400s` which is protected";
inline constexpr char protected_table[] =
    "attempting to assign to array/table `%.400s` which is protected";
inline constexpr char table_lhs[] = "lhs of a table should be a NAME or a TABLEREF";
inline constexpr char sequence_to_list[] = "expression sequences cannot be assigned to lists";
inline constexpr char invalid_subscript[] = "invalid subscript on left hand side of assignment";
inline constexpr char long_list[] = "assigning to a long list, please use arrays";
inline constexpr char list_bound[] = "out of bound assignment to a list";
inline constexpr char invalid_lhs[] = "invalid left hand side in assignment";

// Statements.
inline constexpr char time_expired[] = "time expired";
// Raised by exec_assign when the left side is a sequence but the simplified right side is not, as
// in (a, b) := 5.
inline constexpr char cannot_split[] = "can't split rhs for multiple assignment";
// Raised when both sides are sequences of different counts, as in (a, b) := (1, 2, 3). The check
// comes before the first assignment, so no name has changed yet.
inline constexpr char ambiguous_multiple[] = "ambiguous multiple assignment";
// Used as a warning, not an error: assign_checked hands it to interface_warning and then assigns
// all the same.
inline constexpr char recursive_definition[] = "recursive definition of name";
// Shared by if and while conditions whose value is none of true, false and FAIL.
inline constexpr char cannot_evaluate_boolean[] = "cannot evaluate boolean";
inline constexpr char read_disabled[] = "read is disabled";
inline constexpr char read_file_name[] = "read must have a file name";
inline constexpr char save_disabled[] = "save is disabled";
// Also raised when save gets no operands at all, since the last operand is the file.
inline constexpr char save_file_name[] = "last argument to save must be a file name";
inline constexpr char save_names[] = "save can only save names";
// Applies only when the file name does not end in .m; an .m file saved without names takes the
// list from anames_builtin.
inline constexpr char save_text_names[] = "must specify names to save when saving to a text file";
// exec_save chooses between this text and save_unassigned for a single snprintf call, so both must
// keep exactly one %.400s. Either one is a warning, and the save goes on.
inline constexpr char save_environment[] = "environment variable `%.400s` cannot be saved";
inline constexpr char save_unassigned[] = "unassigned variable `%.400s` in save statement";
inline constexpr char for_variable[] = "controlling variable of for loop must be a name";
inline constexpr char for_increment[] = "increment of for loop must be numeric";
// Covers a mix in either direction: a character start whose end is not a character, and a numeric
// start with a character end. A character start with no end at all lands here too.
inline constexpr char for_same_type[] = "final value in for loop must have same type as initial";
// Reached only after the loops that are empty from the start have returned, for example from
// infinity by -1.
inline constexpr char for_infinite_initial[] = "infinite loops must have finite initial value";
inline constexpr char for_initial[] = "initial value in for loop must be numeric or character";
// A numeric step such as 1/2 passes the for_increment test and is refused here, because a
// character loop counts in whole character codes.
inline constexpr char for_char_increment[] =
    "increment when looping over characters must be an integer";
inline constexpr char for_final[] = "final value in for loop must be numeric or character";
// Despite the wording, this is checked after the body in each round of a from loop, whatever its
// while condition: the variable must still hold a number, or a single character in a character
// loop.
inline constexpr char for_reassigned[] = "for while(1) variable reassigned improperly";

// Trapped evaluation and the control built-ins.
inline constexpr char timelimit_active[] = "timelimit already active";
inline constexpr char out_of_context[] = "RETURN, break or next out of context";
inline constexpr char assert_not_boolean[] = "first argument of ASSERT should evaluate to true/false";
inline constexpr char assertion_failed[] = "assertion failed";
inline constexpr char unable_to_execute_seq[] = "unable to execute seq";
inline constexpr char invalid_string_range[] = "invalid string range";
inline constexpr char invalid_expression[] = "invalid expression";

// Subscripts.
inline constexpr char invalid_selector[] = "invalid subscript selector";

}  // namespace eval_messages
