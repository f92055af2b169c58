// The message texts of operands, types, substitution, tables and the structural built-ins.
#pragma once

namespace struct_messages {

// Text search.
inline constexpr char search_arguments[] = "invalid arguments for searchtext";
// Raised by search when a third argument is given that isn't a range with two integer ends. Both
// ends are tested here before either is converted, so a symbolic end is an error too and doesn't
// leave the call unevaluated.
inline constexpr char search_range_argument[] = "invalid range argument for searchtext";
// Judged after negative ends have been counted from the end of the text: with 5 characters, -2..-1
// becomes 4..5 and passes, while 0..3, 4..2 and 2..9 are refused. An empty pattern answers 1 and a
// pattern longer than the text answers 0 before this test is reached.
inline constexpr char search_range[] = "incorrect searching range in searchtext";

// DAG validation: one line per failed check, the address as a word index in hex; then the
// built-ins' errors.
inline constexpr char verify_address[] = "s=0x%lx, address out of range or misaligned";
// The conversions in this group are %lx, %ld and %s, which take an unsigned long, a long and a C
// string. A narrower integer has to be widened before it goes through a variadic call.
inline constexpr char verify_id[] = "s=0x%lx, CASE_ID=%ld, invalid ID";
// The ID goes in as text and comes before the length; in the next message the length comes first
// and the type name last. Swapping the two would hand an integer to %s.
inline constexpr char verify_length[] = "s=0x%lx, ID=%s, LENGTH=%ld, invalid length";
inline constexpr char verify_type_length[] = "s=0x%lx, LENGTH=%ld, invalid %s length";
// Four arguments in the order address, length, first data word, type name. The digit message below
// differs: its second argument is the index of the word, and the word's value follows.
inline constexpr char verify_integer_first[] = "s=0x%lx, LENGTH=%ld, s[1]=%ld, invalid %s";
inline constexpr char verify_integer_digit[] = "s=0x%lx, s[%ld]=%ld, invalid %s";
// The index of the operand comes first and then its ID as text, so the two %s arguments are the
// operand's type and, last, the type of the enclosing object.
inline constexpr char verify_number_operand[] = "s=0x%lx, ID(s[%ld])=%s, invalid %s";
inline constexpr char verify_float_attribute[] = "s=0x%lx, s[ATTR]=0x%lx, invalid FLOAT attribute";
inline constexpr char verify_string_length[] = "s=0x%lx, LENGTH=%ld, invalid STRING length";
inline constexpr char verify_string_attribute[] = "s=0x%lx, s[ATTR]=0x%lx, invalid STRING attribute";
inline constexpr char verify_name_length[] = "s=0x%lx, len=%ld, invalid NAME length";
inline constexpr char verify_name_value[] = "s=0x%lx, s[VAL]=0x%lx, invalid NAME value";
inline constexpr char verify_name_attribute[] = "s=0x%lx, s[ATTR]=0x%lx, invalid NAME attribute";
inline constexpr char verify_tableref_name[] = "s=0x%lx, invalid TABLEREF name";
inline constexpr char verify_tableref_index[] = "s=0x%lx, invalid TABLEREF index";
inline constexpr char verify_tableref_unexpected[] = "s=0x%lx, unexpected %s index of TABLEREF";
inline constexpr char verify_tableref_attribute[] = "s=0x%lx, s[ATTR]=0x%lx, invalid TABLEREF attribute";
// Takes the type found, the component's number and the type of the container, in that order; the
// message after it has no type found, so its number comes directly after the address.
inline constexpr char verify_unexpected_component[] = "s=0x%lx, unexpected %s component %ld of %s";
inline constexpr char verify_invalid_component[] = "s=0x%lx, invalid component %ld of %s";
inline constexpr char verify_series_power[] = "s=0x%lx, s[%ld]=%ld, unbelievably large SERIES power";
inline constexpr char verify_function_name[] = "s=0x%lx, invalid FUNCTION name";
inline constexpr char verify_function_argument[] = "s=0x%lx, invalid argument to FUNCTION %s";
inline constexpr char verify_function_unexpected[] = "s=0x%lx, unexpected %s argument to FUNCTION %s";
inline constexpr char verify_function_attribute[] = "s=0x%lx, s[ATTR]=0x%lx, invalid attribute of FUNCTION %s";
inline constexpr char verify_body[] = "s=0x%lx, invalid %s operand";
inline constexpr char verify_body_unexpected[] = "s=0x%lx, unexpected %s body of %s";
inline constexpr char verify_body_attribute[] = "s=0x%lx, s[ATTR]=0x%lx, invalid %s attribute";
inline constexpr char verify_index_number[] = "s=0x%lx, s[1]=%ld, invalid %s number";
inline constexpr char verify_table_index_function[] = "s=0x%lx, invalid TABLE index function";
inline constexpr char verify_table_bounds[] = "s=0x%lx, invalid TABLE bounds";
inline constexpr char verify_table_hash[] = "s=0x%lx, invalid TABLE hash table";
inline constexpr char verify_table_unexpected[] = "s=0x%lx, unexpected %s table of TABLE";
inline constexpr char verify_hfarray_length[] = "s=0x%lx, len=%ld, invalid HFARRAY length";
// The count follows from the bounds: an array over 1..2 and 1..3 needs 2*3 = 6 elements, and any
// other number contradicts them.
inline constexpr char verify_hfarray_count[] = "s=0x%lx, len=%ld, HFARRAY element count doesn't match bounds";
inline constexpr char verify_assign_lhs[] = "s=0x%lx, invalid ASSIGN lhs";
inline constexpr char verify_assign_rhs[] = "s=0x%lx, invalid ASSIGN rhs";
inline constexpr char verify_assign_unexpected[] = "s=0x%lx, unexpected %s lhs of ASSIGN";
inline constexpr char verify_save_argument[] = "s=0x%lx, invalid SAVE argument";
inline constexpr char verify_save_unexpected[] = "s=0x%lx, unexpected %s argument of SAVE";
inline constexpr char verify_hash_value[] = "s=0x%lx, invalid HASH value";
inline constexpr char verify_hash_chain[] = "s=0x%lx, invalid HASH chain";
// The hex value is labelled s[i] here and in the next message, where the other checks label it s,
// so a reader of the output should not take it for the address of the table itself.
inline constexpr char verify_hash_key[] = "s[i]=0x%lx, invalid HASH key";
inline constexpr char verify_hash_entry[] = "s[i]=0x%lx, invalid HASH value";
inline constexpr char object_invalid[] = "object at address is invalid";
inline constexpr char assemble_id[] = "invalid ID field in assemble";
inline constexpr char assembled_invalid[] = "assembled object is invalid";

// Products and transposes of vectors and matrices.
inline constexpr char linalg_undefined_vector[] = "undefined elements in vector";
inline constexpr char linalg_undefined_matrix[] = "undefined elements in matrix";
inline constexpr char linalg_table_dimensions[] = "invalid table dimensions";
inline constexpr char linalg_hfarray_dimensions[] = "invalid hfarray dimensions in context";
inline constexpr char linalg_hfarray_vector_index[] = "hfarray vector index out of range";
inline constexpr char linalg_hfarray_matrix_index[] = "hfarray matrix index out of range";
inline constexpr char linalg_hfarray_not_vector[] = "hfarray is not a vector";
inline constexpr char linalg_hfarray_not_matrix[] = "hfarray is not a matrix";
// A transpose exchanges the first index with the second, which has a meaning only when there are
// exactly two.
inline constexpr char linalg_hfarray_transpose[] = "can only transpose 2-dimensional hfarrays";
inline constexpr char linalg_vector_types[] = "incorrect types of vectors in product";
// In a product the inner dimensions must agree: a 2 by 3 matrix accepts a vector of 3 elements on
// its right and one of 2 on its left.
inline constexpr char linalg_dimensions[] = "non matching dimensions for vector/matrix product";
inline constexpr char linalg_column_vector[] = "incorrect use of column vector in product";
inline constexpr char linalg_row_vector[] = "incorrect use of row vector in product";
inline constexpr char linalg_transpose_table[] = "cannot transpose table";
inline constexpr char linalg_transpose_invalid[] = "invalid object to transpose";

// Operands.
inline constexpr char improper_op[] = "improper op or subscript selector";
inline constexpr char op_hfarray[] = "op:hfarray";
// Raised by op_list. A symbolic position inside a list is an error, whereas the same symbol as a
// lone selector leaves the op call unevaluated.
inline constexpr char integer_in_op_list[] = "integer expected in op list";
inline constexpr char string_expected[] = "string or symbol expected for substring";
// Raised for an end that end_kind calls bad, such as a string. A symbolic end raises nothing, and
// if the lower end is symbolic the upper one isn't looked at.
inline constexpr char string_selector[] = "invalid string subscript selector";
// Raised after the ends have become offsets from 0. For 5 characters, 4..2 fails, but 3..2 is
// accepted as the empty string because the upper end may lie one below the lower.
inline constexpr char string_range[] = "invalid range for string subscript";

// Types.
inline constexpr char no_such_type[] = "type `%.400s` does not exist";
inline constexpr char type_result[] = "result from type `%.400s` must be true or false";
inline constexpr char invalid_type[] = "testing against an invalid type";
inline constexpr char invalid_arguments[] = "invalid arguments";
inline constexpr char too_many_patterns[] = "too many patterns for typematch";
inline constexpr char matched_names[] = "matched variables must be names";

// Substitution.
inline constexpr char equations_expected[] = "equations expected in subs";
inline constexpr char invalid_proc_subs[] = "invalid substitution in proc";
inline constexpr char series_exponents[] = "subsop cannot be applied to exponents of a series";
inline constexpr char invalid_proc_subsop[] = "invalid subsop in procedure";
// Replacing one operand by a sequence of another length would shift the positions of the operands
// after it.
inline constexpr char sequence_length[] = "length of replacement sequence must match original";
inline constexpr char hfarray_subsop[] = "subsop cannot be used for hfarrays; use indexing instead";

// sort.
inline constexpr char sort_invalid_arguments[] = "invalid arguments to sort";
inline constexpr char sort_boolean_function[] = "sort: 2nd argument must be a boolean valued function";
inline constexpr char set_sort_expseq[] = "set sort: EXPSEQ expected";

// convert.
inline constexpr char convert_bytes_object[] = "object to be converted must be a name, string, or list";
inline constexpr char unable_to_convert[] = "unable to convert";

// Tables.
inline constexpr char non_integer_ranges[] = "non-integer ranges in array/table creation";
inline constexpr char lower_upper[] = "lower>upper bound in array/table creation";
inline constexpr char multiple_init[] = "multiple initialization of table/array";
inline constexpr char invalid_creation[] = "invalid parameters for creation of table or array";
inline constexpr char table_ranges[] = "ranges cannot be specified for table definitions";
inline constexpr char array_needs_ranges[] = "needs ranges or initialization list for building arrays";
inline constexpr char newtable_not_proc[] = "`index/newtable` not assigned a procedure";
inline constexpr char assign_list[] = "cannot assign to a list";
inline constexpr char assign_set[] = "cannot assign to a set";
inline constexpr char assign_expseq[] = "cannot assign to an expression sequence";
// The defined count goes first and the used count second. Both are %d, so exchanging them would
// compile without complaint and print a wrong statement.
inline constexpr char index_count[] = "array defined with %d indices, used with %d indices";
inline constexpr char non_integer_index[] = "%d%s index of array is a non-integer constant";
// The %s follows the number without a space, leaving room for an ordinal ending. With the
// arguments 2, "nd", 0, 1 it reads: 2nd index, 0, smaller than lower array bound 1.
inline constexpr char below_bound[] = "%d%s index, %d, smaller than lower array bound %d";
inline constexpr char above_bound[] = "%d%s index, %d, larger than upper array bound %d";
inline constexpr char unevaluated_index[] = "unevaluated array index in assignment";
// Antisymmetry demands that entry (i,i) equal its own negative, which leaves zero as the one value
// the diagonal can take.
inline constexpr char antisymmetric_diagonal[] =
    "cannot assign non-zero to diagonal entry of antisymmetric";
inline constexpr char diagonal_off[] =
    "cannot assign to the off-diagonal elements of a diagonal array";
// The indices alone fix each entry, 1 on the diagonal and 0 elsewhere, so there is nothing left to
// store.
inline constexpr char identity_assign[] = "cannot assign to an identity matrix";

// Walkers.
inline constexpr char map_procs[] = "procs, params, locals, or lexicals cannot be mapped";
inline constexpr char map_hfarrays[] = "hfarrays cannot be mapped";
inline constexpr char select_extra[] = "incorrect number of extra arguments in select";
inline constexpr char select_result[] = "selecting function must return true or false";
inline constexpr char indets_argument[] = "invalid argument for indets";

}  // namespace struct_messages
