// The predefined names and the built-in procedure table: one list makes the names, the numbers,
// the evaluation modes and the dispatch.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/core/errors.h"

// The special names, indices 0 to 52, in table order: X(identifier, text).
#define ORVEX_SPECIAL_NAMES(X)                                                                 \
  X(PERCENT, "%") X(PERCENT2, "%%") X(PERCENT3, "%%%") X(ARRAY, "ARRAY") X(Catalan, "Catalan") \
  X(Digits, "Digits") X(FAIL, "FAIL") X(Float, "Float") X(NULL_NAME, "NULL")                   \
  X(Normalizer, "Normalizer") X(O, "O") X(Order, "Order") X(Pi, "Pi") X(RootOf, "RootOf")      \
  X(TABLE_NAME, "TABLE") X(Testzero, "Testzero") X(all, "all") X(angle, "angle")               \
  X(args, "args") X(arrow, "arrow") X(at, "@") X(atat, "@@") X(break_name, "break")            \
  X(builtin, "builtin") X(column, "column") X(constants, "constants")                          \
  X(factorial, "factorial") X(false_name, "false") X(gamma, "gamma") X(inert, "inert")         \
  X(infinity, "infinity") X(infolevel, "infolevel") X(int_name, "int")                         \
  X(lasterror, "lasterror") X(leadterm, "leadterm") X(libname, "libname") X(ln, "ln")          \
  X(matrix, "matrix") X(mod, "mod") X(nargs, "nargs") X(index_newtable, "index/newtable")      \
  X(next_name, "next") X(operator_name, "operator") X(printlevel, "printlevel")                \
  X(procname, "procname") X(protected_name, "protected") X(remember, "remember") X(row, "row") \
  X(trace, "trace") X(true_name, "true") X(undefined, "undefined") X(uneval, "uneval")         \
  X(unknown, "unknown")

// Evaluation modes of the built-ins.
enum BuiltinArgs : std::uint8_t { EVALUATED, UNEVALUATED };
// Marks a row with no upper limit on its arguments. It is negative so that it cannot clash with a
// real count, and being smaller than any count it must be tested for equality before the limit is
// compared; builtin_dispatch does so for the most_args column.
constexpr std::int32_t ANY = -1;

// The built-in procedures, numbers 53 to 179, in table order:
// X(number, identifier, text, mode, least arguments, most arguments (ANY), handler).
// The number is the predefined-name index and is stored in PROC bodies and .m files: never
// renumber. The handler column names the function builtin_<handler> that runs the built-in;
// `none` marks a name that is not a built-in function.
#define ORVEX_BUILTINS(X)                                                       \
  X(53, inner, "inner", EVALUATED, 0, ANY, inner)                               \
  X(54, ASSERT, "ASSERT", UNEVALUATED, 1, ANY, ASSERT)                           \
  X(55, times, "*", EVALUATED, 0, ANY, times)                                   \
  X(56, starstar, "**", EVALUATED, 2, 2, power)                                 \
  X(57, caret, "^", EVALUATED, 2, 2, power)                                     \
  X(58, DEBUG, "DEBUG", EVALUATED, 0, ANY, DEBUG)                               \
  X(59, equal, "=", EVALUATED, 2, 2, equal)                                     \
  X(60, ERROR, "ERROR", EVALUATED, 0, ANY, ERROR)                               \
  X(61, greatereq, ">=", EVALUATED, 2, 2, greatereq)                                \
  X(62, greater, ">", EVALUATED, 2, 2, greater)                                   \
  X(63, Im, "Im", EVALUATED, 1, 1, Im)                                       \
  X(64, lesseq, "<=", EVALUATED, 2, 2, lesseq)                                   \
  X(65, less, "<", EVALUATED, 2, 2, less)                                      \
  X(66, MorrBrilCull, "MorrBrilCull", EVALUATED, 10, 10, morrbrilcull)                 \
  X(67, notequal, "<>", EVALUATED, 2, 2, notequal)                                 \
  X(68, plus, "+", EVALUATED, 0, ANY, plus)                                    \
  X(69, RETURN, "RETURN", EVALUATED, 0, ANY, RETURN)                             \
  X(70, Re, "Re", EVALUATED, 1, 1, Re)                                       \
  X(71, SearchText, "SearchText", EVALUATED, 0, ANY, SearchText)                     \
  X(72, abs, "abs", EVALUATED, 1, 1, abs)                                       \
  X(73, add, "add", UNEVALUATED, 2, 2, add)                                   \
  X(74, addressof, "addressof", EVALUATED, 0, ANY, addressof)                       \
  X(75, alias, "alias", EVALUATED, 0, ANY, alias)                               \
  X(76, anames, "anames", EVALUATED, 0, 2, anames)                              \
  X(77, appendto, "appendto", EVALUATED, 1, 1, appendto)                           \
  X(78, array, "array", EVALUATED, 0, ANY, array)                               \
  X(79, assemble, "assemble", EVALUATED, 1, ANY, assemble)                         \
  X(80, assigned, "assigned", UNEVALUATED, 1, 1, assigned)                      \
  X(81, attributes, "attributes", EVALUATED, 1, 1, attributes)                  \
  X(82, call_external, "call_external", UNEVALUATED, 0, ANY, call_external)             \
  X(83, callback, "callback", EVALUATED, 0, ANY, callback)                         \
  X(84, cat, "cat", EVALUATED, 0, ANY, cat)                                     \
  X(85, coeff, "coeff", EVALUATED, 2, 3, coeff)                                 \
  X(86, coeffs, "coeffs", EVALUATED, 1, 3, coeffs)                               \
  X(87, convert, "convert", EVALUATED, 2, ANY, convert)                           \
  X(88, crinterp, "crinterp", EVALUATED, 0, ANY, none)                          \
  X(89, debugopts, "debugopts", EVALUATED, 0, ANY, debugopts)                       \
  X(90, define_external, "define_external", EVALUATED, 0, ANY, define_external)           \
  X(91, degree, "degree", EVALUATED, 1, 2, degree)                               \
  X(92, denom, "denom", EVALUATED, 1, 1, denom)                                 \
  X(93, diff, "diff", EVALUATED, 2, ANY, diff)                                 \
  X(94, disassemble, "disassemble", EVALUATED, 1, 1, disassemble)                     \
  X(95, divide, "divide", EVALUATED, 2, 3, divide)                               \
  X(96, dollar, "$", EVALUATED, 1, 2, dollar)                                    \
  X(97, entries, "entries", EVALUATED, 1, 1, entries)                             \
  X(98, eval, "eval", UNEVALUATED, 1, 2, eval)                                  \
  X(99, evalb, "evalb", EVALUATED, 1, 1, evalb)                                 \
  X(100, evalf, "evalf", UNEVALUATED, 1, 2, evalf)                              \
  X(101, evalhf, "evalhf", UNEVALUATED, 1, 1, evalhf)                            \
  X(102, evaln, "evaln", UNEVALUATED, 1, 1, evaln)                              \
  X(103, expand, "expand", EVALUATED, 1, ANY, expand)                            \
  X(104, frontend, "frontend", EVALUATED, 2, 3, frontend)                          \
  X(105, gc, "gc", EVALUATED, 0, 0, gc)                                      \
  X(106, genpoly, "genpoly", EVALUATED, 3, 3, genpoly)                            \
  X(107, getuserinterface, "getuserinterface", EVALUATED, 0, ANY, getuserinterface)        \
  X(108, goto_name, "goto", EVALUATED, 1, 1, goto)                              \
  X(109, has, "has", EVALUATED, 2, 2, has)                                    \
  X(110, hastype, "hastype", EVALUATED, 2, 2, hastype)                            \
  X(111, hfarray, "hfarray", EVALUATED, 0, ANY, hfarray)                          \
  X(112, hypergeom_kernel, "evalf/hypergeom/kernel", EVALUATED, 3, 4, hypergeom_kernel)    \
  X(113, icontent, "icontent", EVALUATED, 1, 1, icontent)                          \
  X(114, if_name, "if", UNEVALUATED, 3, 3, if)                               \
  X(115, igcd, "igcd", EVALUATED, 0, ANY, igcd)                                \
  X(116, ilog10, "ilog10", EVALUATED, 1, 1, ilog10)                              \
  X(117, indets, "indets", EVALUATED, 1, 2, indets)                              \
  X(118, indices, "indices", EVALUATED, 1, 1, indices)                            \
  X(119, intersect, "intersect", EVALUATED, 1, ANY, intersect)                      \
  X(120, int_series, "int/series", EVALUATED, 2, 2, int_series)                      \
  X(121, iolib, "iolib", EVALUATED, 1, ANY, iolib)                              \
  X(122, iquo, "iquo", EVALUATED, 2, 3, iquo)                                  \
  X(123, irem, "irem", EVALUATED, 2, 3, irem)                                  \
  X(124, isqrt, "isqrt", EVALUATED, 1, 1, isqrt)                                \
  X(125, kernelopts, "kernelopts", EVALUATED, 0, ANY, kernelopts)                    \
  X(126, lcoeff, "lcoeff", EVALUATED, 1, 3, lcoeff)                              \
  X(127, ldegree, "ldegree", EVALUATED, 1, 2, ldegree)                            \
  X(128, length, "length", EVALUATED, 0, ANY, length)                           \
  X(129, lexorder, "lexorder", EVALUATED, 2, 2, lexorder)                          \
  X(130, lprint, "lprint", EVALUATED, 0, ANY, lprint)                            \
  X(131, macro, "macro", EVALUATED, 0, ANY, macro)                              \
  X(132, map, "map", EVALUATED, 2, ANY, map)                                  \
  X(133, map2, "map2", EVALUATED, 3, ANY, map2)                                \
  X(134, max, "max", EVALUATED, 0, ANY, max)                                  \
  X(135, maxnorm, "maxnorm", EVALUATED, 1, 1, maxnorm)                            \
  X(136, member, "member", EVALUATED, 2, 3, member)                              \
  X(137, min, "min", EVALUATED, 0, ANY, min)                                  \
  X(138, minus, "minus", EVALUATED, 2, 2, minus)                                \
  X(139, modp, "modp", EVALUATED, 2, 2, modp_mods)                                  \
  X(140, modp1, "modp1", EVALUATED, 1, 2, modp1)                                \
  X(141, mods, "mods", EVALUATED, 2, 2, modp_mods)                                  \
  X(142, mul, "mul", UNEVALUATED, 2, 2, mul)                                  \
  X(143, nops, "nops", EVALUATED, 1, 1, nops)                                  \
  X(144, normal, "normal", EVALUATED, 1, 2, normal)                              \
  X(145, numboccur, "numboccur", EVALUATED, 2, 2, numboccur)                        \
  X(146, numer, "numer", EVALUATED, 1, 1, numer)                                \
  X(147, op, "op", EVALUATED, 1, 2, op)                                      \
  X(148, order, "order", EVALUATED, 1, 1, order)                                \
  X(149, parse, "parse", EVALUATED, 0, 3, parse)                                \
  X(150, pointto, "pointto", EVALUATED, 1, 1, pointto)                            \
  X(151, print, "print", EVALUATED, 0, ANY, print)                              \
  X(152, readlib, "readlib", EVALUATED, 1, ANY, readlib)                          \
  X(153, searchtext, "searchtext", EVALUATED, 0, ANY, searchtext)                    \
  X(154, select, "select", EVALUATED, 2, ANY, select)                            \
  X(155, seq, "seq", UNEVALUATED, 2, 2, seq)                                  \
  X(156, series, "series", EVALUATED, 2, 3, series)                              \
  X(157, setattribute, "setattribute", EVALUATED, 1, ANY, setattribute)                \
  X(158, setuserinterface, "setuserinterface", EVALUATED, 0, ANY, setuserinterface)        \
  X(159, sign, "sign", EVALUATED, 1, 3, sign)                                  \
  X(160, sort, "sort", EVALUATED, 1, 3, sort)                                  \
  X(161, ssystem, "ssystem", EVALUATED, 1, 2, ssystem)                            \
  X(162, subs, "subs", EVALUATED, 1, ANY, subs)                                \
  X(163, subsop, "subsop", EVALUATED, 1, ANY, subsop)                            \
  X(164, substring, "substring", EVALUATED, 2, 2, substring)                        \
  X(165, system, "system", EVALUATED, 1, 1, system)                              \
  X(166, table, "table", EVALUATED, 0, ANY, table)                              \
  X(167, taylor, "taylor", EVALUATED, 2, 3, series)                              \
  X(168, tcoeff, "tcoeff", EVALUATED, 1, 3, tcoeff)                              \
  X(169, time, "time", UNEVALUATED, 0, ANY, time)                              \
  X(170, timelimit, "timelimit", UNEVALUATED, 2, 2, timelimit)                      \
  X(171, kernel_transpose, "kernel/transpose", EVALUATED, 1, 1, kernel_transpose)          \
  X(172, traperror, "traperror", UNEVALUATED, 0, ANY, traperror)                    \
  X(173, trunc, "trunc", EVALUATED, 1, 1, trunc)                                \
  X(174, type, "type", EVALUATED, 2, 2, type)                                  \
  X(175, typematch, "typematch", EVALUATED, 2, 3, typematch)                        \
  X(176, unames, "unames", EVALUATED, 0, 0, unames)                             \
  X(177, union_name, "union", EVALUATED, 0, ANY, union)                         \
  X(178, userinfo, "userinfo", UNEVALUATED, 3, ANY, userinfo)                      \
  X(179, writeto, "writeto", EVALUATED, 1, 1, writeto)

// The type names, indices 180 to 216, in table order: X(identifier, text).
#define ORVEX_TYPE_NAMES(X)                                                                    \
  X(name, "name") X(integer, "integer") X(fraction, "fraction") X(rational, "rational")        \
  X(float_name, "float") X(numeric, "numeric") X(symbol, "symbol") X(literal, "literal")       \
  X(atomic, "atomic") X(indexed, "indexed") X(function, "function") X(list, "list")            \
  X(set, "set") X(string, "string") X(equation, "equation") X(equal_sign, "=")                 \
  X(algebraic, "algebraic") X(constant, "constant") X(and_name, "and") X(not_name, "not")      \
  X(or_name, "or") X(procedure, "procedure") X(range, "range") X(dotdot, "..")                 \
  X(exclamation, "!") X(dot, ".") X(less_sign, "<") X(lesseq_sign, "<=") X(dcolon, "::")       \
  X(notequal_sign, "<>") X(boolean, "boolean") X(relation, "relation") X(polynom, "polynom")   \
  X(ratpoly, "ratpoly") X(radical, "radical") X(anything, "anything") X(complex, "complex")

// Indices into the predefined-name table.
enum PredefinedName : std::uint32_t {
// Each list becomes a run of enumerators without written values, so an index is simply a position:
// the special names start at 0, the built-ins follow at 53 and the types at 180.
// PREDEFINED_NAME_TEXTS expands the same lists in the same order, and the two must stay in step,
// or an index would pick another name's text. The prefix PN_type_ lets a type reuse an identifier
// of the other lists.
#define ORVEX_SPECIAL_ENUM(id, text) PN_##id,
  ORVEX_SPECIAL_NAMES(ORVEX_SPECIAL_ENUM)
#undef ORVEX_SPECIAL_ENUM
#define ORVEX_BUILTIN_ENUM(n, id, text, mode, lo, hi, handler) PN_##id,
  ORVEX_BUILTINS(ORVEX_BUILTIN_ENUM)
#undef ORVEX_BUILTIN_ENUM
#define ORVEX_TYPE_ENUM(id, text) PN_type_##id,
  ORVEX_TYPE_NAMES(ORVEX_TYPE_ENUM)
#undef ORVEX_TYPE_ENUM
  PREDEFINED_NAME_COUNT
};

// Equals the count of special names ahead of the built-ins, 0 to 52. Code that turns a number into
// a table row subtracts it, so 53 is row 0 and 72, abs, is row 19.
constexpr std::uint32_t BUILTIN_FIRST = 53;
// Included in the range. A built-in added at the end of the list gets 180, so this constant has to
// rise with it; the type names then move up by one, and PREDEFINED_NAME_COUNT becomes 218 where
// the assertion below expects 217.
constexpr std::uint32_t BUILTIN_LAST = 179;
// Both ends count, hence the + 1: 179 - 53 + 1 = 127 rows. It sizes BUILTIN_ENTRIES and
// dispatch_table. An array larger than the list would still compile and end in null handlers,
// which the assertion on the two ends rules out.
constexpr std::uint32_t BUILTIN_COUNT = BUILTIN_LAST - BUILTIN_FIRST + 1;
// Ties the written constants to the positions that the enumeration gives. One more special name
// would move inner to 54 and fail here. Two rows swapped in the middle would pass, and are caught
// by the row-by-row check in builtins.cpp.
static_assert(PN_inner == BUILTIN_FIRST && PN_writeto == BUILTIN_LAST);
// 53 special names, 127 built-ins and 37 types make 217. A type name added to its list passes the
// assertion above, and this is the check that notices it.
static_assert(PREDEFINED_NAME_COUNT == 217);

// Built-in numbers, spelled as the table's identifiers.
enum BuiltinNumber : std::uint32_t {
// Here the value is the number written in the row, while PN_ values come from position.
// builtins.cpp asserts for each row that the two agree, so BI_abs and PN_abs are both 72 and a
// built-in's number can serve as an index into the predefined names.
#define ORVEX_BUILTIN_NUMBER(n, id, text, mode, lo, hi, handler) BI_##id = n,
  ORVEX_BUILTINS(ORVEX_BUILTIN_NUMBER)
#undef ORVEX_BUILTIN_NUMBER
};

// The texts of the predefined names, in table order.
extern const char* const PREDEFINED_NAME_TEXTS[PREDEFINED_NAME_COUNT];
// The NAMEs themselves, made at start-up.
extern Dag dag_predefined_names[PREDEFINED_NAME_COUNT];
// Gives the shared handle of a name, so that code can compare it directly, as is_protected in
// assign.cpp does. The array is read without a range check and holds usable names only after
// start-up has filled it; PREDEFINED_NAME_COUNT itself is one past the end. For an index that may
// be out of range, dag_predefined_name_of returns a null reference instead.
inline Dag eval_predefined(PredefinedName index) { return dag_predefined_names[index]; }

// What a built-in's code receives.
struct BuiltinCall {
  // Its fifth operand is the integer that led to the row, and its first may list typed parameters.
  // Those are checked before the handler runs, but for evaluated built-ins alone.
  Dag proc;      // the PROC reached
  // Kept beside args because a handler may have to give the call back: builtin_unevaluated_call
  // returns this very object when name and arguments are unchanged. Its argument operand can be
  // null, in which case args is built from NULL_DAG, so count and read arguments through args.
  Dag call;      // the FUNCTION as written
  // Starts as a null reference and is filled by builtin_dispatch, which wraps a lone argument so
  // that this is a sequence in either mode. Elements count from 1, and the length is one more than
  // their number: for f(x, y) it is 3 and eval_seq_count gives 2.
  Dag args;      // EXPSEQ: evaluated and simplified, or as written for unevaluated built-ins
  // The argument error shows this name, and it may differ from the head of call;
  // builtin_unevaluated_call compares the two before it reuses the written call.
  Dag name;      // the name the built-in was reached through (`unknown` when none)
  // Already checked by builtin_dispatch to lie in the table. It lets a shared handler tell its
  // rows apart, as with modp, 139, and mods, 141, which both run builtin_modp_mods.
  std::uint32_t number;
};
using BuiltinHandler = Dag (*)(BuiltinCall& call);

// The part of a row that the dispatch reads before it runs anything. The handler is not here but
// in dispatch_table in builtins.cpp, at the same index; both arrays are expanded from one list, so
// reordering rows cannot separate an entry from its handler.
struct BuiltinEntry {
  const char* text;
  // UNEVALUATED hands the arguments over as written, which built-ins such as assigned and evaln
  // need to see a name instead of its value; typed parameters are then not checked.
  BuiltinArgs mode;
  std::int32_t least_args;
  // The limit is itself allowed: coeff has 2 and 3, so two or three arguments pass and four raise
  // the argument error. Equal bounds fix the count, as in 3, 3 for if.
  std::int32_t most_args;  // ANY: no upper bound
};
// Entry for a number 53..179.
const BuiltinEntry& builtin_entry(std::uint32_t number);
// Gives false for a number outside the table, so it may be called before the range is known,
// whereas builtin_entry needs a number already checked.
bool builtin_is_unevaluated(std::uint32_t number);

// Whether d holds a float of its own (the search stops at names, strings and tables).
bool eval_contains_float(Dag d);
// The current frame's float flag for the length of a scope: the polynomial operations read it.
class FloatFlagScope {
 public:
  // saved_ is initialised before the body runs, so it holds the flag as it was before this scope
  // replaced it. A current frame must exist, since the pointer is followed without a test. Scopes
  // can nest: each puts back what it found, the innermost first.
  explicit FloatFlagScope(Word flag) : saved_(error_current_frame->float_flag) { error_current_frame->float_flag = flag; }
  // Writes to the frame that is current at this point, not to one remembered from the constructor.
  // The scope therefore has to end with the same frame current as at its start, or the old flag
  // lands in another frame.
  ~FloatFlagScope() { error_current_frame->float_flag = saved_; }
  // A copy would restore the flag a second time when it is destroyed, perhaps after later code has
  // set it anew.
  FloatFlagScope(const FloatFlagScope&) = delete;
  FloatFlagScope& operator=(const FloatFlagScope&) = delete;

 private:
  Word saved_;
};

// The handlers the table names, one per row (rows may share one); each lives with its layer.
#define ORVEX_BUILTIN_DECLARE(n, id, text, mode, lo, hi, handler) Dag builtin_##handler(BuiltinCall& call);
// A new row needs a function named builtin_ plus its handler column, with this signature; without
// a definition the program fails to link, since dispatch_table takes its address. Shared handlers
// are declared more than once, as builtin_power is by rows 56 and 57 and builtin_series by 156 and
// 167, which C++ allows for identical declarations.
ORVEX_BUILTINS(ORVEX_BUILTIN_DECLARE)
#undef ORVEX_BUILTIN_DECLARE

// Runs built-in number `number` for the call; the evaluator's entry into the dispatch.
Dag builtin_dispatch(Dag proc, Dag call, Dag name);

// The argument error: "wrong number (or type) of parameters in function %s" with the call's name.
[[noreturn]] void builtin_argument_error(const BuiltinCall& call);
// FUNCTION(name, evaluated arguments), or the call as written when nothing changed.
Dag builtin_unevaluated_call(const BuiltinCall& call);

// Argument access: the number of elements of an EXPSEQ and element i (1-based).
inline std::uint32_t eval_seq_count(Dag s) { return s.length() - 1; }
