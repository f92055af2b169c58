// External calling: define_external binds a function of a shared library into the language as
// a procedure whose body calls call_external; call_external hands the procedure's arguments to
// the function with the table of kernel services it builds its result with.
//
// A procedure carries its functions' addresses as integers, so an address is called only when
// this session's define_external produced it: a procedure read from a file of another session,
// or a call_external written by hand, cannot jump to an arbitrary address. Loading a library
// runs its code, so restricted mode refuses it with the other system calls.
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/external/external.h"
#include "kernel/external/messages.h"
#include "kernel/external/orvex_external.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/hfloat/messages.h"
#include "kernel/numbers/float.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/parse/parse_dags.h"
#include "kernel/simpl/complex.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/services.h"

// Lets procedures of the language run functions from shared libraries. define_external resolves
// addresses with dlopen and dlsym, records them in known_handles and returns a procedure; running
// it reaches builtin_call_external, which checks the addresses, evaluates the arguments and calls
// the function or its wrapper with kernel_vector. The services in that table convert their inputs
// and pass what they create through hand_out, whose list serves both as collector roots and as the
// record a returned result is checked against. HandedOutScope cuts that list back when a call
// ends. A separate builder compiles and links wrapper sources with cc.
extern char** environ;

namespace {

using namespace external_messages;

constexpr std::int64_t ALIGN_MAX = 32;

// The addresses define_external produced in this session.
std::set<std::uintptr_t> known_handles;

// Objects handed to running external code: roots until the outermost call returns, since a
// service that evaluates may run statements, and statements collect.
std::vector<Word> handed_out;
// Each string has its own allocation, so a pointer given to external code stays valid when the
// vector grows.
std::vector<std::unique_ptr<char[]>> strings_handed_out;

void mark_handed_out() {
  for (Word w : handed_out) gc_mark(Dag(w));
}

// Records a value both as a root and as an acceptable result, then returns its raw reference. A
// null is returned without being recorded, so the marker never meets one.
ORVEX_DAG hand_out(Dag d) {
  if (d) handed_out.push_back(d.ref);
  return d.ref;
}

Dag as_dag(ORVEX_DAG d) { return Dag(d); }

// ---- Values as the services want them ----

// v itself when it is of the wanted kind, a name's value when that is, else v evaluated one level.
template <class Wanted>
Dag coerce(Dag v, Wanted wanted) {
  // A null goes straight back before its type is read. The final result may still be of another
  // kind, since one level of evaluation need not reach the wanted one, so callers test it again.
  if (!v || wanted(v)) return v;
  if (v.type() == NAME && v.op(1) && wanted(v.op(1))) return v.op(1);
  return eval_one_level(v);
}

bool is_true(Dag v) { return v == eval_predefined(PN_true_name); }
bool is_false(Dag v) { return v == eval_predefined(PN_false_name); }

[[noreturn]] void raise_parameter(const char* format, int size) { kernel_error_fmt(format, size); }

// Accepts an integer, true as 1, false as 0, or a string as the code of its first byte, so "A"
// gives 65. size only goes into the error message; callers narrow the result themselves.
std::int64_t integer_like(Dag v, int size) {
  v = coerce(v, [](Dag x) { return dag_is_integer(x) || x.type() == STRING; });
  if (v && dag_is_integer(v)) {
    std::int64_t value;
    if (!integer_to_i64(v, &value)) kernel_error(external_integer_too_large);
    return value;
  }
  if (is_true(v)) return 1;
  if (is_false(v)) return 0;
  if (v && v.type() == STRING) return static_cast<unsigned char>(names_symbol_text(v)[0]);
  raise_parameter(integer_expected, size);
}

double to_double(Dag v) {
  // The shortest exact decimal text of the number, read by the C library: correctly rounded.
  std::string text;
  if (dag_is_integer(v)) {
    text = integer_to_decimal(v);
  } else if (v.type() == FLOAT) {
    // A float is an integer mantissa times a power of ten: operands 25 and -1 give the text 25e-1,
    // which strtod reads as 2.5.
    text = integer_to_decimal(v.op(1)) + "e" + integer_to_decimal(v.op(2));
  } else {
    DigitsScope wide(EXTERNAL_DOUBLE_DIGITS);
    Dag f = evalf_number(v);
    text = integer_to_decimal(f.op(1)) + "e" + integer_to_decimal(f.op(2));
  }
  return std::strtod(text.c_str(), nullptr);
}

Dag from_double(double x) {
  if (std::isnan(x)) return eval_predefined(PN_undefined);
  if (std::isinf(x)) {
    Dag infinity = eval_predefined(PN_infinity);
    return x > 0 ? infinity : simpl_simplify(prod_merge(make_integer(-1), infinity));
  }
  // The fewest significant digits (at most seventeen) that give the double back.
  char text[64];
  // Precision grows until the text reads back as x, so 0.1 stops at one digit with 1e-01 and does
  // not drag in the digits of its binary approximation.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision - 1, x);
    if (std::strtod(text, nullptr) == x) break;
  }
  char* e = std::strchr(text, 'e');
  std::string digits;
  for (char* p = text; p < e; ++p)
    if (*p >= '0' && *p <= '9') digits.push_back(*p);
  bool negative = text[0] == '-';
  // Dropping the decimal point makes the digits an integer, so the exponent falls by the number of
  // digits after the point: 2.5 prints as 2.5e+00, giving digits 25 and exponent 0 - 2 + 1 = -1.
  long exponent = std::strtol(e + 1, nullptr, 10) - static_cast<long>(digits.size()) + 1;
  Dag mantissa = integer_from_decimal(digits.c_str(), digits.size(), negative);
  return simpl_simplify(new_float(mantissa, integer_from_i64(exponent)));
}

double number_value(Dag v, int size) {
  v = coerce(v, [](Dag x) { return dag_is_number(x); });
  if (!v || !dag_is_number(v)) raise_parameter(number_expected, size);
  return to_double(v);
}

ComplexParts complex_parts(Dag v) {
  v = coerce(v, [](Dag x) { ComplexParts p; return complex_split(x, &p); });
  ComplexParts parts;
  if (!v || !complex_split(v, &parts)) kernel_error(complex_expected);
  return parts;
}

// The HFARRAY a service was handed (or a name's value), held until the call returns; else the
// service's message.
Dag hfarray_argument(ORVEX_DAG v, const char* service) {
  Dag h = coerce(as_dag(v), [](Dag x) { return x.type() == HFARRAY; });
  if (!h || h.type() != HFARRAY) kernel_error_fmt(hfarray_required, service);
  // External code may keep only the raw data pointer, which says nothing to the collector;
  // recording the array keeps its storage alive during the call.
  hand_out(h);
  return h;
}

// Dimension i, counted from 1, of an HFARRAY: its index among the bounds.
std::uint32_t hfarray_dimension(Dag h, int i, const char* service) {
  // The test against 1 comes first, so the unsigned cast never sees a negative number.
  if (i < 1 || static_cast<std::uint32_t>(i) > hfarray_rank(h)) kernel_error_fmt(hfarray_dimension_range, i, service);
  return static_cast<std::uint32_t>(i - 1);
}

Dag new_hfarray(long count, int rank) {
  // The limits are tested on the wide types before the narrowing casts below, so an oversized or
  // negative request raises an error instead of wrapping to some other size.
  if (count < 0) kernel_error(hfloat_messages::hfarray_negative_size);
  if (count > INT32_MAX) kernel_error(hfloat_messages::hfarray_too_large);
  if (rank < 0 || rank > static_cast<int>(HFARRAY_RANK_MAX)) kernel_error(hfloat_messages::hfarray_rank_limit);
  Dag h = hfarray_new(static_cast<std::uint32_t>(count), static_cast<std::uint32_t>(rank));
  hand_out(h);
  return h;
}

Dag select_one(Dag container, Dag index) {
  if (container.type() == LIST) {
    Dag elements = container.op(1);
    std::int64_t i;
    if (!dag_is_integer(index) || !integer_to_i64(index, &i) || i < 1 || i > eval_seq_count(elements))
      kernel_error(array_expected);
    return elements.op(static_cast<std::uint32_t>(i));
  }
  return Dag();
}

std::vector<Word> index_words(int count, const int* indices) {
  std::vector<Word> words;
  // Without an index array, count is itself the single index: count 3 with a null pointer means
  // element 3, while count 2 with {1, 4} means the index pair 1, 4.
  if (indices == nullptr) {
    words.push_back(make_integer(count).ref);
    return words;
  }
  for (int i = 0; i < count; ++i) words.push_back(make_integer(indices[i]).ref);
  return words;
}

// ---- The services, in the table's order ----
void* AllocBytes(long bytes) {
  // Rounds up to whole eight-byte elements: 12 bytes give 1 + 1 = 2 elements, 16 give 2, and zero
  // or less gives none. The bytes are the storage of an array that new_hfarray has recorded, so
  // they belong to the collector and external code must not free them.
  long count = bytes <= 0 ? 0 : bytes / 8 + (bytes % 8 != 0);
  Dag h = new_hfarray(count, 1);
  hfarray_set_bounds(h, 0, 1, static_cast<std::int32_t>(count));
  return hfarray_data(h);
}

ORVEX_DAG NewArray(int dimensions, ...) {
  std::vector<Word> ranges;
  va_list args;
  va_start(args, dimensions);
  for (int i = 0; i < dimensions; ++i) {
    // Each dimension takes two int arguments, low then high, so the caller has to pass exactly
    // twice as many as dimensions says. The two reads happen in the order written.
    int low = va_arg(args, int), high = va_arg(args, int);
    ranges.push_back(simpl_simplify(new_dag3(TAG_RANGE, make_integer(low).ref, make_integer(high).ref)).ref);
  }
  va_end(args);
  Dag call = new_dag3(TAG_FUNCTION, intern_symbol("array", TAG_NAME).ref, struct_expseq_of(ranges).ref);
  return hand_out(eval_dag(simpl_simplify(call)));
}

ORVEX_DAG AllocCHFArray(ORVEX_DAG re, ORVEX_DAG im) {
  if (!as_dag(re) || !as_dag(im) || as_dag(re).type() != HFARRAY || as_dag(im).type() != HFARRAY)
    kernel_error(chfarray_arguments);
  // The CHFARRAY call is handed out as built, without evaluation; builtin_call_external simplifies
  // it if it comes back as the result.
  Dag call = new_dag3(TAG_FUNCTION, intern_symbol("CHFARRAY", TAG_NAME).ref, struct_expseq_of({re, im}).ref);
  return hand_out(call);
}

// The bounds start as 0..0 in every dimension, one element, until SetHFArrayBounds sets them.
ORVEX_DAG AllocHFArray(int count, int rank) { return new_hfarray(count, rank).ref; }

ORVEX_DAG NewList(int n) {
  if (n < 0) n = 0;
  // NULL in each slot makes an unfilled one a valid operand. The list is deliberately not
  // simplified here, because that is how AssignIndexed recognises a list it may fill in place.
  std::vector<Word> slots(static_cast<std::size_t>(n), NULL_DAG.ref);
  return hand_out(new_dag2(TAG_LIST, struct_expseq_of(slots).ref));
}

void Assign(ORVEX_DAG left, ORVEX_DAG value) { eval_assign(as_dag(left), as_dag(value)); }

void AssignIndexed(ORVEX_DAG base, int count, const int* indices, ORVEX_DAG value) {
  // A list made by NewList is filled in place, one slot at a time.
  Dag list = as_dag(base);
  if (list && list.type() == LIST && !list.simplified()) {
    std::vector<Word> words = index_words(count, indices);
    std::int64_t i;
    if (words.size() != 1 || !integer_to_i64(Dag(words[0]), &i) || i < 1 ||
        i > eval_seq_count(list.op(1)))
      kernel_error(array_expected);
    list.op(1).set_op(static_cast<std::uint32_t>(i), as_dag(value));
    return;
  }
  // Simplified lists and other bases take the ordinary route, as an assignment to base[indices].
  Dag target = new_dag3(TAG_TABLEREF, base, struct_expseq_of(index_words(count, indices)).ref);
  eval_assign(target, as_dag(value));
}

ORVEX_DAG MakeBoolean(int value) { return hand_out(eval_predefined(value ? PN_true_name : PN_false_name)); }

ORVEX_DAG MakeChar(char c) {
  char text[2] = {c, '\0'};
  return hand_out(intern_symbol(text, TAG_STRING));
}

ORVEX_DAG MakeComplex(double re, double im) {
  return hand_out(complex_make(from_double(re), from_double(im)));
}

double* DataHFArray(ORVEX_DAG v) {
  return reinterpret_cast<double*>(hfarray_data(hfarray_argument(v, "DataHFArray")));
}

ORVEX_DAG MakeDouble(double value) { return hand_out(from_double(value)); }

// The message is an argument of a fixed format, so percent signs in it are printed as they stand.
// At most 400 bytes are used, and null counts as empty text.
void RaiseError(const char* message) { kernel_error_fmt("%.400s", message ? message : ""); }

ORVEX_DAG ImagPart(ORVEX_DAG v) { return hand_out(complex_parts(as_dag(v)).im); }

ORVEX_DAG SelectIndexed(ORVEX_DAG container, int count, const int* indices) {
  Dag c = coerce(as_dag(container), [](Dag x) { return x.type() == LIST || x.type() == HFARRAY || x.type() == TABLE; });
  std::vector<Word> words = index_words(count, indices);
  if (c && c.type() == LIST) {
    for (Word w : words) {
      // Each index goes one level deeper: 2, 1 in [[a, b], [c, d]] selects [c, d] and then c. An
      // index left over when the element is no longer a list is an error.
      if (c.type() != LIST) kernel_error(array_expected);
      c = select_one(c, Dag(w));
    }
    return hand_out(c);
  }
  if (c && c.type() == HFARRAY) return hand_out(hfarray_select(c, struct_expseq_of(words)));
  if (!c || c.type() != TABLE) kernel_error(array_expected);
  // An uninterned name holds the array while it is indexed, as a named array is.
  Dag name = dag_copy(intern_symbol("?", TAG_NAME));
  // The value is set on the copy; setting it on the interned symbol would assign `?` for everyone
  // who uses that name.
  name.set_op(1, c);
  name.set_op(2, NULL_DAG);
  return hand_out(eval_dag(new_dag3(TAG_TABLEREF, name.ref, struct_expseq_of(words).ref)));
}

// Names are not looked through here, unlike in the services that use hfarray_argument: a name
// whose value is an HFARRAY gives 0.
int IsHFArray(ORVEX_DAG v) { return as_dag(v) && as_dag(v).type() == HFARRAY ? 1 : 0; }

ORVEX_DAG MakeInteger(int value) { return hand_out(make_integer(value)); }

int LowerBoundOfHFArray(ORVEX_DAG v, int i) {
  Dag h = hfarray_argument(v, "LowerBoundOfHFArray");
  return hfarray_lower(h, hfarray_dimension(h, i, "LowerBoundOfHFArray"));
}

char GetChar(ORVEX_DAG v) { return static_cast<char>(integer_like(as_dag(v), 1)); }
double GetDouble(ORVEX_DAG v) { return number_value(as_dag(v), 8); }
float GetFloat(ORVEX_DAG v) { return static_cast<float>(number_value(as_dag(v), 4)); }

int GetInteger(ORVEX_DAG v) {
  std::int64_t value = integer_like(as_dag(v), 4);
  // integer_like returns 64 bits, so without this test a value such as 2147483648 would be cut to
  // a different int without notice.
  if (value < INT32_MIN || value > INT32_MAX) kernel_error(external_integer_too_large);
  return static_cast<int>(value);
}
long GetLong(ORVEX_DAG v) { return static_cast<long>(integer_like(as_dag(v), 4)); }
// Keeps the low 16 bits and raises no error for larger values, so 65535 arrives as -1.
short GetShort(ORVEX_DAG v) { return static_cast<short>(static_cast<std::uint16_t>(integer_like(as_dag(v), 2))); }

char* GetString(ORVEX_DAG v) {
  Dag s = coerce(as_dag(v), [](Dag x) { return x.type() == NAME || x.type() == STRING; });
  if (!s || (s.type() != NAME && s.type() != STRING)) kernel_error(string_expected);
  const char* text = names_symbol_text(s);
  std::size_t length = std::strlen(text);
  // External code gets its own copy, terminator included, so writing into it does not change the
  // kernel's symbol text. The copy is freed when the call ends, so the pointer must not be kept
  // longer.
  strings_handed_out.push_back(std::make_unique<char[]>(length + 1));
  std::memcpy(strings_handed_out.back().get(), text, length + 1);
  return strings_handed_out.back().get();
}

int RankOfHFArray(ORVEX_DAG v) { return static_cast<int>(hfarray_rank(hfarray_argument(v, "RankOfHFArray"))); }

ORVEX_DAG RealPart(ORVEX_DAG v) { return hand_out(complex_parts(as_dag(v)).re); }

// Bounds that would index past the storage are refused: the elements are read by bounds alone.
// Unset dimensions count one element, so setting them one by one never passes a sound shape.
void SetHFArrayBounds(ORVEX_DAG v, int i, int low, int high) {
  Dag h = hfarray_argument(v, "SetHFArrayBounds");
  std::uint32_t d = hfarray_dimension(h, i, "SetHFArrayBounds");
  // Computed in 64 bits because the size of a range such as 0..2147483647 does not fit an int. A
  // high bound of low - 1 gives size 0, an empty dimension, and is allowed.
  std::int64_t size = std::int64_t{high} - low + 1;
  if (size < 0) kernel_error(hfloat_messages::hfarray_negative_size);
  std::int64_t elements = size;
  // Multiplies the new size by the present sizes of the other dimensions. With storage for 12
  // elements and a first dimension of 1..3, a second of 1..4 gives 4 * 3 = 12 and passes, while
  // 1..5 gives 15 and is refused.
  for (std::uint32_t k = 0; k < hfarray_rank(h) && elements > 0; ++k)
    if (k != d) elements *= hfarray_size(h, k);
  if (elements > hfarray_count(h)) kernel_error_fmt(hfarray_bounds_exceed, hfarray_count(h));
  hfarray_set_bounds(h, d, low, high);
}
int SizeOfHFArray(ORVEX_DAG v) { return static_cast<int>(hfarray_count(hfarray_argument(v, "SizeOfHFArray"))); }

ORVEX_DAG MakeString(const char* text) { return hand_out(intern_symbol(text ? text : "", TAG_STRING)); }

int UpperBoundOfHFArray(ORVEX_DAG v, int i) {
  Dag h = hfarray_argument(v, "UpperBoundOfHFArray");
  return hfarray_upper(h, hfarray_dimension(h, i, "UpperBoundOfHFArray"));
}

int ArgumentCount(ORVEX_DAG args) {
  Dag s = as_dag(args);
  // Anything but an expression sequence, null included, counts as no arguments.
  return s && s.type() == EXPSEQ ? static_cast<int>(eval_seq_count(s)) : 0;
}

ORVEX_DAG Argument(ORVEX_DAG args, int i) {
  Dag s = as_dag(args);
  // An index out of range gives null, not an error. The argument is not recorded by hand_out: the
  // caller's root on the sequence keeps it alive, and is_argument accepts it as a result.
  if (!s || s.type() != EXPSEQ || i < 1 || static_cast<std::uint32_t>(i) > eval_seq_count(s)) return ORVEX_NULL;
  return s.op(static_cast<std::uint32_t>(i)).ref;
}

// The entries are matched to the members of OrvexKernelVector by position, so adding or moving a
// service here needs the same change in the struct that external code is compiled with.
const OrvexKernelVector kernel_vector = {
    AllocBytes,  NewArray,   AllocCHFArray, AllocHFArray, NewList,       Assign,
    AssignIndexed, MakeBoolean, MakeChar,  MakeComplex,  DataHFArray,   MakeDouble,
    RaiseError,  ImagPart,   SelectIndexed, IsHFArray,   MakeInteger,   LowerBoundOfHFArray,
    GetChar,     GetDouble,  GetFloat,      GetInteger,   GetLong,       GetShort,
    GetString,   RankOfHFArray, RealPart,   SetHFArrayBounds, SizeOfHFArray, MakeString,
    UpperBoundOfHFArray, ArgumentCount, Argument,
};

// ---- define_external ----
enum class Convention { c, fortran, pascal, orvex };

void* load_and_find(const std::string& library, const char* name) {
  void* handle = ::dlopen(library.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    kernel_error_fmt(external_linking, why ? why : "");
  }
  ::dlerror();
  // The dlerror call before this drops any older message, so one read after a failure belongs to
  // this lookup. On success the library stays open, because the address is only valid while it is
  // loaded.
  void* address = ::dlsym(handle, name);
  if (address == nullptr) {
    const char* why = ::dlerror();
    kernel_error_fmt(external_lookup, why ? why : name);
  }
  return address;
}

Dag handle_integer(void* address) {
  auto value = reinterpret_cast<std::uintptr_t>(address);
  // Zero stays out of the set, since a 0 handle stands for "no wrapper".
  if (value != 0) known_handles.insert(value);
  return integer_from_u64(value);
}

}  // namespace

Dag builtin_define_external(BuiltinCall& call) {
  std::uint32_t count = eval_seq_count(call.args);
  Dag name = count >= 1 ? call.args.op(1) : Dag();
  if (count < 2 || name.type() != NAME) kernel_error(function_name_expected);
  Convention convention = Convention::c;
  bool nocheck = false;
  std::string library, wrapper_library;
  bool have_library = false, have_wrapper = false;
  for (std::uint32_t i = 2; i <= count; ++i) {
    Dag option = call.args.op(i);
    if (option.type() == NAME) {
      const char* text = names_symbol_text(option);
      if (std::strcmp(text, "C") == 0) convention = Convention::c;
      else if (std::strcmp(text, "FORTRAN") == 0) convention = Convention::fortran;
      else if (std::strcmp(text, "PASCAL") == 0) convention = Convention::pascal;
      else if (std::strcmp(text, "ORVEX") == 0) convention = Convention::orvex;
      else if (std::strcmp(text, "NOCHECK") == 0) nocheck = true;
      else kernel_error_fmt(unknown_option_name, text);
      continue;
    }
    // An argument that is neither a bare name nor an equation with a name on its left is skipped
    // without an error, whereas unknown names and keys raise one.
    if (option.type() != EQUATION || option.op(1).type() != NAME) continue;
    const char* key = names_symbol_text(option.op(1));
    Dag value = option.op(2);
    if (std::strcmp(key, "ALIGN") == 0) {
      std::int64_t n;
      if (!dag_is_integer(value) || !integer_to_i64(value, &n) || n < 0 || n > ALIGN_MAX)
        kernel_error(invalid_align);
    } else if (std::strcmp(key, "LIB") == 0 && value.type() == STRING) {
      library = names_symbol_text(value);
      have_library = true;
    } else if (std::strcmp(key, "WRAPLIB") == 0 && value.type() == STRING) {
      wrapper_library = names_symbol_text(value);
      have_wrapper = true;
    } else {
      // A LIB or WRAPLIB whose value is not a string also ends here, because the type is part of
      // the tests above.
      kernel_error_fmt(unknown_option_equation, key);
    }
  }
  if (!have_library) kernel_error(no_library);
  if (convention != Convention::orvex) kernel_error(generic_not_implemented);
  // This test has to stay ahead of both load_and_find calls below.
  if (toplevel_startup_options.restricted) kernel_error(system_calls_disabled);
  const char* text = names_symbol_text(name);
  Dag external = handle_integer(load_and_find(library, text));
  // The wrapper library is searched for the same name as the function. Without WRAPLIB a 0 takes
  // its place, and builtin_call_external then calls the function directly.
  Dag wrapper = have_wrapper ? handle_integer(load_and_find(wrapper_library, text)) : make_integer(0);
  // proc() option call_external; call_external(wrapper, external, true, args) end
  Dag param_args = simpl_simplify(new_dag2(TAG_PARAM, static_cast<Word>(-1)));
  // The parameter reference -1 is the form builtin_call_external demands as its fourth argument;
  // it evaluates to the arguments of the running procedure.
  Dag body_call = new_dag3(TAG_FUNCTION, eval_predefined(PN_call_external).ref,
                           struct_expseq_of({wrapper.ref, external.ref, eval_predefined(PN_true_name).ref,
                                      param_args.ref}).ref);
  Dag body = new_dag2(TAG_STATSEQ, body_call.ref);
  Dag params = nocheck ? NULL_DAG : new_dag1(TAG_EXPSEQ);
  Dag options = struct_expseq_of({eval_predefined(PN_call_external).ref});
  Dag proc = new_dag9(TAG_PROC, params.ref, NULL_DAG.ref, options.ref, NULL_DAG.ref, body.ref,
                      NULL_DAG.ref, NULL_DAG.ref, NULL_DAG.ref);
  return simpl_simplify(proc);
}

namespace {

// ---- call_external ----
void* checked_handle(Dag d) {
  std::uint64_t value = 0;
  std::int64_t signed_value;
  if (integer_to_i64(d, &signed_value)) value = static_cast<std::uint64_t>(signed_value);
  // Null means no wrapper, and the caller refuses it for the function itself. Other values must be
  // in known_handles before they become a pointer.
  if (value == 0) return nullptr;
  if (known_handles.count(static_cast<std::uintptr_t>(value)) == 0) kernel_error(handle_not_loaded);
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(value));
}

// Objects and strings handed out during one call are released when it ends, errors included.
class HandedOutScope {
 public:
  // Remembers the list lengths at entry, so a nested external call releases only its own entries
  // and leaves those of the outer call rooted.
  HandedOutScope() : values_(handed_out.size()), strings_(strings_handed_out.size()) {}
  std::size_t first_value() const { return values_; }
  ~HandedOutScope() {
    handed_out.resize(values_);
    strings_handed_out.resize(strings_);
  }
  HandedOutScope(const HandedOutScope&) = delete;
  HandedOutScope& operator=(const HandedOutScope&) = delete;

 private:
  std::size_t values_, strings_;
};

bool handed_out_since(const HandedOutScope& scope, ORVEX_DAG d) {
  // Starts at this call's first entry, so an object handed only to an outer call is not accepted.
  for (std::size_t i = scope.first_value(); i < handed_out.size(); ++i)
    if (handed_out[i] == d) return true;
  return false;
}

bool is_argument(Dag actual, ORVEX_DAG d) {
  // The argument sequence as a whole is as good a result as one of its members.
  if (actual.ref == d) return true;
  if (actual.type() != EXPSEQ) return false;
  for (std::uint32_t i = 1; i <= eval_seq_count(actual); ++i)
    if (actual.op(i).ref == d) return true;
  return false;
}

}  // namespace

Dag builtin_call_external(BuiltinCall& call) {
  Dag args = call.args;
  if (eval_seq_count(args) != 4 || !dag_is_integer(args.op(1)) || !dag_is_integer(args.op(2)) ||
      !(is_true(args.op(3)) || is_false(args.op(3))))
    kernel_error(handles_expected);
  Dag reference = args.op(4);
  // Explicit values in place of args are refused here; the reference itself is evaluated below,
  // once both handles have been checked.
  if (reference.type() != PARAM || static_cast<std::int32_t>(reference[1]) != -1) kernel_error(args_expected);
  void* wrapper = checked_handle(args.op(1));
  void* external = checked_handle(args.op(2));
  if (external == nullptr) kernel_error(handle_not_loaded);
  // Rooted because a service may run statements, and a collection during them has to find the
  // evaluated arguments.
  GcRoot actual(eval_dag(reference));
  HandedOutScope scope;
  ORVEX_DAG result;
  if (wrapper != nullptr) {
    using Wrapper = ORVEX_DAG (*)(const OrvexKernelVector*, void*, ORVEX_DAG);
    // The wrapper receives the function's address as its second argument, so the call to the
    // function itself is left to it.
    result = reinterpret_cast<Wrapper>(wrapper)(&kernel_vector, external, actual.get().ref);
  } else {
    using External = ORVEX_DAG (*)(const OrvexKernelVector*, ORVEX_DAG);
    result = reinterpret_cast<External>(external)(&kernel_vector, actual.get().ref);
  }
  // With false as the third argument the function runs for its effects alone and its result is
  // ignored.
  if (!is_true(args.op(3)) || result == ORVEX_NULL) return NULL_DAG;
  // The result is compared as a plain word with the known references before it is used as an
  // object, so a stray value raises an error instead of being dereferenced.
  if (!handed_out_since(scope, result) && !is_argument(actual, result)) kernel_error(invalid_result);
  return simpl_simplify(Dag(result));
}

namespace {

// Runs a program with its arguments, no shell between; the wait status.
int run_program(std::vector<std::string> argv) {
  // argv is a copy owned by this call, so its strings supply the writable, null-terminated texts
  // that posix_spawnp takes, and they stay in place until it returns. The closing null pointer
  // marks the end of the list.
  std::vector<char*> pointers;
  for (std::string& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  pid_t pid;
  int failed = posix_spawnp(&pid, pointers[0], nullptr, nullptr, pointers.data(), environ);
  if (failed != 0) kernel_error(std::strerror(failed));
  int status = 0;
  // A signal can interrupt the wait before the child has ended; the loop then waits again, so
  // status is not read too early.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::string external_build_wrapper(const std::string& source) {
  if (toplevel_startup_options.restricted) kernel_error(system_calls_disabled);
  std::size_t dot = source.rfind('.');
  std::size_t slash = source.rfind('/');
  // A dot starts an extension only after the last slash: out/wrap.c gives out/wrap, while
  // out.d/wrap keeps its whole name.
  std::string stem = dot == std::string::npos || (slash != std::string::npos && dot < slash)
                         ? source
                         : source.substr(0, dot);
  // Output still in the buffer is written first, so that it appears ahead of anything the compiler
  // prints.
  std::fflush(stdout);
  int status = run_program({"cc", "-fPIC", "-c", "-o", stem + ".o", stem + ".c"});
  // The exit code sits above the low eight bits of the wait status: 256 means code 1. The error
  // also stops the link step, which needs the object file.
  if (status != 0) kernel_error_fmt(compiler_failed, static_cast<long>(status / 256));
  status = run_program({"cc", "-shared", "-o", stem + ".so", stem + ".o"});
  if (status != 0) kernel_error_fmt(loader_failed, static_cast<long>(status / 256));
  return stem + ".so";
}

void external_install() {
  // Until this has run, the collector does not know of handed_out, so it has to come before the
  // first external call.
  gc_add_root_source(mark_handed_out);
}
