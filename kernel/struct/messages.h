// The message texts of operands, types, substitution, tables and the structural built-ins.
#pragma once

namespace struct_messages {

// Operands.
inline constexpr char improper_op[] = "improper op or subscript selector";
inline constexpr char integer_in_op_list[] = "integer expected in op list";
inline constexpr char string_expected[] = "string or symbol expected for substring";
inline constexpr char string_selector[] = "invalid string subscript selector";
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
inline constexpr char index_count[] = "array defined with %d indices, used with %d indices";
inline constexpr char non_integer_index[] = "%d%s index of array is a non-integer constant";
inline constexpr char below_bound[] = "%d%s index, %d, smaller than lower array bound %d";
inline constexpr char above_bound[] = "%d%s index, %d, larger than upper array bound %d";
inline constexpr char unevaluated_index[] = "unevaluated array index in assignment";
inline constexpr char antisymmetric_diagonal[] =
    "cannot assign non-zero to diagonal entry of antisymmetric";
inline constexpr char diagonal_off[] =
    "cannot assign to the off-diagonal elements of a diagonal array";
inline constexpr char identity_assign[] = "cannot assign to an identity matrix";

// Walkers.
inline constexpr char map_procs[] = "procs, params, locals, or lexicals cannot be mapped";
inline constexpr char map_hfarrays[] = "hfarrays cannot be mapped";
inline constexpr char select_extra[] = "incorrect number of extra arguments in select";
inline constexpr char select_result[] = "selecting function must return true or false";
inline constexpr char indets_argument[] = "invalid argument for indets";

}  // namespace struct_messages
