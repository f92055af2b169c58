// olint's checks: statements and expressions walked for name usage, the procedure check, the
// file-level checks, and the recording of errors by class.
#include "tools/olint/checks.h"

#include <cstring>
#include <unordered_map>
#include <utility>

#include "tools/olint/nametables.h"
#include "tools/olint/numbers.h"
#include "tools/olint/report.h"
#include "tools/olint/run.h"
#include "tools/olint/simplify.h"

namespace {

// Indexed by error number, so the order here must match the E_ constants below and the bit
// positions in record_against's masks. Moving an entry would print the wrong text for a finding
// without any compile error.
constexpr const char* ERROR_MESSAGES[OLINT_ERROR_NUMBERS] = {
    "The following statements are not inside any loop: ",
    "The following statements are not inside any procedure: ",
    "These names were declared more than once as a local variable: ",
    "These names appeared more than once in the parameter list: ",
    "These names were declared as both a local variable and a parameter: ",
    "Invalid left hand side of assignment: ",
    "These names were used as the same loop variable for nested loops: ",
    "There is unreachable code that will never be executed: ",
    "These names were used as iteration control variables for both a $, sum, or product construct and a loop: ",
    "These names were used as global names but were not declared: ",
    "Underscore names are reserved for use in the library. These global names start with _: ",
    "These local variables were never used: ",
    "These local variables were used but never assigned a value: ",
    "These local variables were assigned a value but otherwise not used: ",
    "These parameters were never used: ",
    "These names defined in a macro or alias statement were assigned a value: ",
    "These parameters were also used as macro or alias names: ",
    "These local variables were also used as macro or alias names: ",
    "These macro or alias names were expanded to a non-name where a name was needed: ",
    "Possible implied multiplication: ",
    "Quotes are not needed around these names: ",
    "These local variables were not declared explicitly: ",
    "The following fcn calls disagree with number of parameters in the fcn def:",
    "These library names were assigned a value: ",
    "These system defined names were assigned a value: ",
    "These system defined names were redefined in a macro or alias statement: ",
    "These catenated names were used: ",
    "These parameters or local variables are also system defined names: ",
    "These names defined in a macro or alias statement were redefined: ",
    "Control variable of seq, add, or mul not referenced in body: ",
    "Equations were used as statements on the following lines: ",
    "These parameters were never used explicitly: ",
};
// Stands in for entry 9 when library source is checked. There, global names starting with "_" are
// the expected form, so the complaint is about the ones that lack it. olint_error_message makes
// the choice.
constexpr const char* LIBRARY_SOURCE_ERROR_9 =
    "These names were used as global names but the names don't start with _: ";

// Error numbers.
constexpr int E_OUTSIDE_LOOP = 0, E_OUTSIDE_PROCEDURE = 1, E_LOCAL_TWICE = 2, E_PARAMETER_TWICE = 3,
              E_LOCAL_AND_PARAMETER = 4, E_LEFT_SIDE = 5, E_NESTED_LOOP_VARIABLE = 6,
              E_ITERATION_AND_LOOP = 8, E_UNDECLARED_GLOBAL = 9, E_UNDERSCORE_GLOBAL = 10,
              E_LOCAL_UNUSED = 11, E_LOCAL_UNASSIGNED = 12, E_LOCAL_ONLY_ASSIGNED = 13,
              E_PARAMETER_UNUSED = 14, E_MACRO_ASSIGNED = 15, E_PARAMETER_MACRO = 16, E_LOCAL_MACRO = 17,
              E_MACRO_NOT_NAME = 18, E_IMPLIED_PRODUCT = 19, E_NEEDLESS_QUOTES = 20, E_IMPLICIT_LOCAL = 21,
              E_LIBRARY_ASSIGNED = 23, E_SYSTEM_ASSIGNED = 24, E_SYSTEM_MACRO = 25, E_SYSTEM_VARIABLE = 27,
              E_MACRO_REDEFINED = 28, E_NO_CONTROL_VARIABLE = 29, E_EQUATION_STATEMENT = 30,
              E_PARAMETER_UNUSED_EXPLICITLY = 31;

// Flag bits of a usage record.
constexpr Word USE_ASSIGNED_LIST = 0x8, USE_ASSIGNED_SET = 0x10, USE_ASSIGNED_PROCEDURE = 0x20,
               USE_ASSIGNED_RANGE = 0x40, USE_ASSIGNED_VALUE = 0x80, USE_ASSIGNED_ELEMENT = 0x100,
               USE_ASSIGNED_FUNCTION = 0x200, USE_AS_TABLE = 0x1000, USE_AS_SET = 0x2000,
               USE_CALLED = 0x4000, USE_AS_VALUE = 0x10000, USE_UNEVALUATED = 0x40000,
               USE_PACKAGE_INDEX = 0x80000, USE_SUBSTITUTION = 0x100000, USE_BY_VALUE = 0x200000,
               USE_BY_NAME = 0x400000, USE_MAPPED = 0x800000;
// A global used only in these ways needs no declaration.
constexpr Word GLOBAL_USES = 0xde4006;
// The masks are applied inverted: a global stands out when flags & ~mask is not zero. One that was
// merely called (0x4000) passes, while one passed by value (0x200000) does not.
constexpr Word FILE_GLOBAL_USES = 0xdc4006;
// Differs from the mask above by 0x200, USE_ASSIGNED_FUNCTION, so library source may also make an
// f(x) := ... assignment to a name that begins with the report name.
constexpr Word LIBRARY_OWN_USES = 0xdc4206;
// A local assigned in one of these ways has a value.
constexpr Word LOCAL_VALUE_USES = 0x500001;

// Procedure slots.
constexpr std::uint32_t P_PARAMS = 1, P_LOCALS = 2, P_OPTIONS = 3, P_DECLARED_GLOBALS = 4, P_BODY = 5,
                        P_DECLARED_LOCALS = 6, P_LEXICAL = 8;

// Findings and usage of the procedure being walked, or of the file level outside procedures.
// check_procedure swaps in a fresh one and puts the old one back, so a reference into it must not
// be held across a walk that may meet a procedure.
OlintCheckState state;
// Zero at file level. check_call uses this to report ERROR, RETURN and goto outside a procedure,
// and check_procedure passes "greater than 1" to the report to mark a nested one.
int procedure_depth = 0;
int walk_depth = 0;
std::unordered_map<std::string, bool> library_names;  // probes already made

const char* text_of(Obj name) { return olint_name_text(name); }
long line_of(Obj x) { return olint_first_line(x); }

// With syntax_only set, one error that is forced and not suppressed is enough to keep the full
// walk on. CheckExp and check_procedure return early on a true answer; CheckStatement does not
// ask, so statements are still walked.
bool checks_off() {
  if (!olint_run.syntax_only) return false;
  for (int e = 0; e < OLINT_ERROR_NUMBERS; ++e)
    if (olint_run.forced[e] && !olint_run.suppressed[e]) return false;
  return true;
}

// Remembers negative answers as well as positive ones. The memory is separate from state, so it
// outlives the procedure in which a name was first met.
bool is_library_name(const char* text) {
  auto found = library_names.find(text);
  if (found != library_names.end()) return found->second;
  bool library = olint_is_library_name(text);
  library_names.emplace(text, library);
  return library;
}

// The pointer goes into the vector, so it is good until the next push_back on that list.
OlintUsage* find_usage(std::vector<OlintUsage>& list, Obj name) {
  for (OlintUsage& usage : list)
    if (olint_names_equal(usage.name, name)) return &usage;
  return nullptr;
}

// Keeps one entry per name, with a bit for each error found. A name hit by errors 9 and 10 ends
// with mask 0x200 | 0x400 = 0x600. Error numbers reach 31, the highest bit of a 32-bit mask. A
// suppressed error leaves no entry.
void record_against(int error, Obj name) {
  if (!RecordErrorClass(error)) return;
  for (OlintErrorName& entry : state.error_names)
    if (entry.name == name || olint_names_equal(entry.name, name)) {
      entry.mask |= 1u << error;
      return;
    }
  state.error_names.push_back({1u << error, name});
}

// Unlike record_against, nothing is merged here: a name reported twice gives two notes, each with
// its own line.
void record_note(int error, std::vector<OlintNote>& list, std::string name, Obj object, long line) {
  if (RecordErrorClass(error)) list.push_back({std::move(name), object, line});
}

void record_line(int error, std::vector<long>& list, long line) {
  if (RecordErrorClass(error)) list.push_back(line);
}

bool is_number(Obj x) {
  switch (x.type()) {
    case INTPOS:
    case INTNEG:
    case RATIONAL:
    case FLOAT: return true;
    default: return false;
  }
}

// Also used for loop variables. A sequence qualifies when it is not empty and each member
// qualifies, nested sequences included, so a, T[1] passes and a, 3 fails.
bool assignable(Obj x) {
  switch (x.type()) {
    case NAME:
    case TABLEREF:
    case CATENATE:
    case FUNCTION: return true;
    case EXPSEQ:
      if (olint_is_null(x)) return false;
      for (std::uint32_t i = 1; i < x.length(); ++i)
        if (!assignable(x.op(i))) return false;
      return true;
    default: return false;
  }
}

// The elements of an argument sequence.
std::vector<Obj> elements(Obj sequence) {
  std::vector<Obj> out;
  // A null handle gives no elements and a lone expression gives one, so callers can loop over an
  // argument part without asking which form it has.
  if (!sequence) return out;
  if (sequence.type() != EXPSEQ) {
    out.push_back(sequence);
    return out;
  }
  // Operands count from 1 and length() includes the header word: a sequence of length 3 has two
  // elements.
  for (std::uint32_t i = 1; i < sequence.length(); ++i) out.push_back(sequence.op(i));
  return out;
}

// note_catenation and note_use call each other, so one has to be declared ahead.
void note_use(Obj x, Word flags);
void check_procedure(Obj procedure, const std::string& name, bool named);

// ---- The name rule ----

void name_rule(Obj name, Word flags) {
  // The lookup order is the scoping rule: parameters, locals and scoped variables come before
  // system and library names. A local that shares its name with a library routine therefore
  // collects its own flags and returns here, and assigning to it is no library error.
  const char* text = text_of(name);
  if ((name.hidden() & OLINT_NEEDLESS_QUOTE) != 0)
    record_note(E_NEEDLESS_QUOTES, state.needless_quotes, text, name, line_of(name));
  OlintUsage* usage = find_usage(state.parameters, name);
  if (usage == nullptr) usage = find_usage(state.locals, name);
  if (usage == nullptr) usage = find_usage(state.scoped, name);
  if (usage != nullptr) {
    usage->flags |= flags;
    return;
  }
  // Unassigning, as in x := 'x', counts as well, because it also changes what the name stands for.
  bool assigning = (flags & (USE_ASSIGNED | USE_UNASSIGNED)) != 0;
  if (olint_system_name(text) >= 0) {
    // Use of args changes how check_usage words an unused parameter, and args or nargs marks the
    // procedure as taking a variable number of arguments in the database line.
    if (std::strcmp(text, "args") == 0) state.args_used = true;
    if (std::strcmp(text, "nargs") == 0) state.nargs_used = true;
    // A system name keeps the flags of its first use.
    if (find_usage(state.system, name) == nullptr) state.system.push_back({name, flags});
    // Digits and printlevel are settings meant to be changed by programs, so assigning them is not
    // reported.
    if (assigning && !olint_run.library_source && std::strcmp(text, "Digits") != 0 &&
        std::strcmp(text, "printlevel") != 0)
      record_against(E_SYSTEM_ASSIGNED, name);
    return;
  }
  bool library = false;
  // The list holds library names next to system names. True system names have already returned
  // above, so a hit here is a library name met before.
  if (OlintUsage* known = find_usage(state.system, name)) {
    known->flags |= flags;
    // A real assignment outweighs an earlier or simultaneous unassignment, so the weaker flag is
    // dropped.
    if ((flags & USE_ASSIGNED) != 0) known->flags &= ~USE_UNASSIGNED;
    library = true;
  } else if (OlintUsage* underscore = text[0] == '_' ? find_usage(state.underscores, name) : nullptr) {
    underscore->flags |= flags;
  } else if (OlintUsage* global = find_usage(state.globals, name)) {
    global->flags |= flags;
  } else if (is_library_name(text)) {
    // Probed after the lists of known names. From now on the name is found in state.system, and
    // its later flags are added there.
    state.system.push_back({name, flags});
    library = true;
  } else if (text[0] == '_') {
    // Names starting with "_Env" go into no list, which keeps them out of the reserved-underscore
    // error.
    if (std::strncmp(text, "_Env", 4) != 0) state.underscores.push_back({name, flags});
  } else {
    state.globals.push_back({name, flags});
  }
  if (library && assigning && !olint_run.library_source) record_against(E_LIBRARY_ASSIGNED, name);
}

// ---- Note use ----

Obj unwrap_uneval(Obj x) { return x.type() == UNEVAL ? x.op(1) : x; }

void note_catenation(Obj x, Word flags) {
  // Catenations are compared by their printed form, so two separate objects that both print as a.i
  // share one record.
  std::string key = olint_print(x);
  bool found = false;
  for (OlintUsage& usage : state.catenated)
    if (olint_print(usage.name) == key) {
      usage.flags |= flags;
      found = true;
      break;
    }
  if (!found) {
    state.catenated.push_back({x, flags});
    // At file level in library source the catenation is listed but not counted as a finding yet;
    // olint_file_checks decides once it knows how many there were.
    if (state.procedure || !olint_run.library_source) RecordErrorClass(OLINT_ERROR_CATENATED);
  }
  Obj base = x;
  // Catenations nest on the left: for a.b.c the loop checks c, then b, and stops with a as the
  // base. The right-hand parts are evaluated and so count as value uses.
  while (base.type() == CATENATE) {
    CheckExp(base.op(2));
    base = base.op(1);
  }
  // A plain name at the left end gets no usage record. An indexed base does, since its index and
  // table are really used.
  if (base.type() == TABLEREF) note_use(base, flags);
}

// Takes a target apart until names are left and hands them to name_rule, changing the flags on the
// way to say how each was reached. Parts that are merely evaluated, such as indices and call
// arguments, go to CheckExp instead.
void note_use(Obj x, Word flags) {
  if (!x) return;
  OlintDepth depth(walk_depth);
  switch (x.type()) {
    case NAME: name_rule(x, flags); return;
    case TABLEREF: {
      Obj base = x.op(1), index = x.op(2);
      // In pkg[f](x), and in an indexed name whose base is the report name, the index names a
      // member of a package and is not a variable being read. It gets USE_PACKAGE_INDEX, which
      // leaves a global free of the need for a declaration.
      bool package = (flags & (USE_CALLED | USE_ASSIGNED_PROCEDURE)) != 0 ||
                     (base.type() == NAME && olint_run.report_name == text_of(base));
      // Length 2 means exactly one index; T[i,j] leaves this null and has its indices checked as
      // ordinary values.
      Obj single = index.type() == EXPSEQ && index.length() == 2 ? index.op(1) : Obj();
      if (package && single && unwrap_uneval(single).type() == NAME) {
        Word index_flags = single.type() == UNEVAL ? USE_PACKAGE_INDEX | USE_UNEVALUATED | USE_USED
                                                   : USE_PACKAGE_INDEX | USE_USED;
        note_use(unwrap_uneval(single), index_flags);
      } else {
        CheckExp(index);
      }
      // For T[i] := 3 the base T gets USE_ASSIGNED_ELEMENT in place of USE_ASSIGNED_VALUE. For a
      // read of T[i], USE_AS_VALUE gives way to USE_AS_TABLE, so the record tells a table from a
      // plain value.
      Word base_flags = (flags & USE_ASSIGNED) != 0 ? (flags | USE_ASSIGNED_ELEMENT) & ~USE_ASSIGNED_VALUE
                                                    : (flags & ~(USE_AS_VALUE | USE_AS_TABLE | USE_USED)) |
                                                          USE_AS_TABLE | USE_USED;
      note_use(base, base_flags);
      return;
    }
    case CATENATE: note_catenation(x, flags); return;
    case FUNCTION: {
      // In f(x) := y the x is evaluated, so it is a value use, while f is marked as assigned
      // through a function form.
      CheckExp(x.op(2));
      Word function_flags =
          (flags & USE_ASSIGNED) != 0 ? (flags | USE_ASSIGNED_FUNCTION) & ~USE_ASSIGNED_VALUE : flags;
      note_use(x.op(1), function_flags);
      return;
    }
    case EXPSEQ:
      // A multiple assignment such as a, b := 1, 2 gives both names the same flags.
      for (std::uint32_t i = 1; i < x.length(); ++i) note_use(x.op(i), flags);
      return;
    default: CheckExp(x); return;
  }
}

// ---- Macros ----

void define_macros(Obj arguments) {
  // Arguments that are not name = value are passed over. A definition of a name as itself, macro(a
  // = a), removes it; a second definition replaces the first and is reported as a redefinition.
  for (Obj argument : elements(arguments)) {
    if (argument.type() != EQUATION || argument.op(1).type() != NAME) continue;
    Obj name = argument.op(1), value = argument.op(2);
    if (olint_names_equal(name, value)) {
      olint_macro_remove(name);
    } else if (olint_macro_value(name)) {
      olint_macro_set(name, value);
      record_against(E_MACRO_REDEFINED, name);
    } else {
      olint_macro_set(name, value);
      // Tested on a name's first definition only, so redefining a macro with a system name adds
      // the redefinition error and not this one again.
      if (olint_system_name(text_of(name)) >= 0 || is_library_name(text_of(name)))
        record_against(E_SYSTEM_MACRO, name);
    }
  }
}

// ---- The call check ----

bool is_loop_variable(Obj name) {
  for (Obj variable : state.loop_variables)
    if (variable == name || olint_names_equal(variable, name)) return true;
  return false;
}

// The names among the indeterminates, indexed names reduced to their base names.
std::vector<Obj> indeterminate_names(Obj x) {
  std::vector<Obj> names;
  // An indexed indeterminate counts under its table: T[1][2] is reduced in two steps to T.
  for (Obj y : olint_indeterminates(x)) {
    while (y.type() == TABLEREF) y = y.op(1);
    if (y.type() == NAME) names.push_back(y);
  }
  return names;
}

// Suspects a missing "*" when both sides share a name. With (x+1)(x-1) both lists hold x, so the
// call is noted; f(x) has nothing in common and is not.
bool looks_like_product(Obj function, Obj arguments) {
  // One-element sequences are unwrapped first, so that parentheses or a single argument do not
  // hide the expression from the type test.
  if (function.type() == EXPSEQ && function.length() == 2) function = function.op(1);
  if (arguments.type() == EXPSEQ && arguments.length() == 2) arguments = arguments.op(1);
  for (Obj side : {function, arguments})
    if (side.type() == STRING || side.type() > UNEVAL) return false;
  std::vector<Obj> left = indeterminate_names(function), right = indeterminate_names(arguments);
  for (Obj a : left)
    for (Obj b : right)
      if (olint_names_equal(a, b) && olint_system_name(text_of(a)) < 0) return true;
  return false;
}

void substitution(Obj x) {
  // In subs(x = 5, e) the x is replaced and not evaluated, so it gets USE_SUBSTITUTION, which is
  // one of LOCAL_VALUE_USES: a local used this way is not called unassigned. The 5 is an ordinary
  // value.
  if (x.type() == EQUATION && unwrap_uneval(x.op(1)).type() == NAME) {
    bool quoted = x.op(1).type() == UNEVAL;
    name_rule(unwrap_uneval(x.op(1)), quoted ? USE_SUBSTITUTION | USE_UNEVALUATED | USE_USED
                                             : USE_SUBSTITUTION | USE_USED);
    CheckExp(x.op(2));
  } else {
    CheckExp(x);
  }
}

void check_database(Obj function, std::size_t count, long line) {
  const char* text = text_of(function);
  Obj entry_name = olint_name_lookup(text, std::strlen(text), olint_procdb_table);
  if (!entry_name) return;
  Obj entry = entry_name.op(1);
  // An entry has four operands: smallest count, largest count, a flag for variable arguments, and
  // a name kept for the message. Another shape is ignored.
  if (!entry || entry.type() != EXPSEQ || entry.length() != 5) return;
  long smallest = olint_int_of(entry.op(1)), largest = olint_int_of(entry.op(2));
  bool variable = olint_int_of(entry.op(3)) != 0;
  long n = static_cast<long>(count);
  // RecordErrorClass stands last because it has side effects: called for a matching count, it
  // would raise the severity without a fault. For an entry of 2 to 3 arguments that is not
  // variable, a call with 4 is recorded.
  if ((n < smallest || n > largest) && !variable && RecordErrorClass(OLINT_ERROR_ARGUMENT_COUNT))
    state.argument_counts.push_back({text, n, line, smallest, largest, text_of(entry.op(4))});
}

// The function part is noted before the arguments, and the count and product tests come last. A
// quoted call takes the same path, except that it cannot be a jump.
void check_call(Obj call, bool unevaluated) {
  Obj function = call.op(1), arguments = call.op(2);
  long line = line_of(call);
  std::vector<Obj> args = elements(arguments);
  switch (function.type()) {
    case NAME:
    case TABLEREF:
    case CATENATE:
    case FUNCTION:
    case EXPSEQ: note_use(function, USE_CALLED | USE_USED); break;
    default: CheckExp(function); break;
  }
  const char* name = function.type() == NAME ? text_of(function) : "";
  auto is = [&](const char* text) { return std::strcmp(name, text) == 0; };
  bool arguments_checked = false;
  if (function.type() == NAME) {
    // A quoted 'RETURN(x)' does not leave the procedure, so what follows it stays reachable.
    if (!unevaluated && (is("ERROR") || is("RETURN") || is("goto"))) {
      state.after_jump = true;
      state.jump_name = name;
      state.jump_line = line;
      if (procedure_depth == 0) record_note(E_OUTSIDE_PROCEDURE, state.outside_procedure, name, Obj(), line);
    }
    if (is("macro") || is("alias")) {
      // The arguments are definitions and not uses, so they skip the general argument walk below.
      define_macros(arguments);
      arguments_checked = true;
    } else if ((is("$") || is("sum") || is("product") || is("seq")) && args.size() == 2 &&
               args[1].type() == EQUATION) {
      // The variable may be quoted, as in sum(f(i), 'i' = 1..n), and is unwrapped so that both
      // spellings are treated alike.
      Obj variable = unwrap_uneval(args[1].op(1));
      if (!olint_has(args[0], variable))
        record_note(E_NO_CONTROL_VARIABLE, state.no_control_variable, name, Obj(), line);
      if (is_loop_variable(variable)) record_against(E_ITERATION_AND_LOOP, variable);
      // seq gives its variable values as a loop does, so that counts as an assignment; $, sum and
      // product put values in for it, which is recorded as a substitution.
      note_use(variable, is("seq") ? USE_ASSIGNED | USE_USED : USE_SUBSTITUTION | USE_USED);
      CheckExp(args[0]);
      CheckExp(args[1].op(2));
      arguments_checked = true;
    }
    if (is("ERROR")) state.error_calls.push_back(arguments);
  }
  // A call such as f(args) passes on an unknown number of arguments, so counting it as one would
  // give false mismatches; check_database is skipped then.
  bool passes_args = false;
  if (!arguments_checked) {
    // In these calls a name that is empty or needs quotes is taken for message text, not for a
    // variable, and is left out of the usage lists.
    bool quiet_names = is("print") || is("lprint") || is("ERROR");
    for (std::size_t i = 0; i < args.size(); ++i) {
      Obj argument = args[i];
      // The last argument of subs is the expression worked on, so an equation in that place is no
      // substitution.
      bool last = i + 1 == args.size();
      if (is("subs") && !last && argument.type() == EQUATION) {
        substitution(argument);
        continue;
      }
      if (is("subs") && !last && argument.type() == SET) {
        for (Obj element : elements(argument.op(1))) substitution(element);
        continue;
      }
      switch (argument.type()) {
        case NAME: {
          const char* text = text_of(argument);
          if (quiet_names && (text[0] == '\0' || olint_needs_quotes(text))) break;
          // evaln takes the name itself, and the first argument of map and frontend is a function
          // to apply. Neither is a plain by-value use, and their flags do not by themselves make a
          // global need a declaration.
          Word flags = is("evaln") ? USE_UNEVALUATED | USE_USED
                       : (is("map") || is("frontend")) && i == 0 ? USE_MAPPED | USE_ARGUMENT
                                                                 : USE_BY_VALUE | USE_ARGUMENT;
          note_use(argument, flags);
          if (std::strcmp(text, "args") == 0) passes_args = true;
          break;
        }
        case TABLEREF:
        case CATENATE: note_use(argument, USE_BY_VALUE | USE_ARGUMENT); break;
        case UNEVAL: {
          Obj inner = argument.op(1);
          // f('x') hands over the name so that f can assign to it. USE_BY_NAME is among
          // LOCAL_VALUE_USES, so such a local counts as having a value.
          if (inner.type() == NAME || inner.type() == TABLEREF || inner.type() == CATENATE)
            note_use(inner, USE_BY_NAME | USE_ARGUMENT);
          else
            CheckExp(argument);
          break;
        }
        default: CheckExp(argument); break;
      }
    }
  }
  if (olint_run.database_loaded && !passes_args && function.type() == NAME) check_database(function, args.size(), line);
  if (is_number(function) || looks_like_product(function, arguments))
    record_note(E_IMPLIED_PRODUCT, state.implied_products, "", call, line);
  if (function.type() == NAME) {
    bool known = false;
    for (const std::string& called : state.called) known = known || called == name;
    if (!known) state.called.emplace_back(name);
  }
}

// ---- The procedure check ----

bool options_have(Obj procedure, const char* option) {
  for (Obj x : elements(procedure.op(P_OPTIONS)))
    if (olint_name_is(x, option)) return true;
  return false;
}

Obj sequence_of(const std::vector<Obj>& items) {
  // One word more than the items, for the header; operand slots start at 1.
  Obj sequence = olint_alloc(static_cast<std::uint32_t>(items.size()) + 1, TAG_EXPSEQ);
  for (std::size_t i = 0; i < items.size(); ++i) sequence.set_op(static_cast<std::uint32_t>(i) + 1, items[i]);
  return sequence;
}

// Cleans the procedure's own lists, then fills state with records whose flags are zero. It has to
// run before the body is walked, because name_rule would otherwise file parameters and locals as
// globals.
void check_declarations(Obj procedure) {
  std::vector<Obj> parameters;
  for (Obj parameter : elements(procedure.op(P_PARAMS))) {
    Obj name = olint_parameter_name(parameter);
    bool repeated = false;
    for (Obj kept : parameters) repeated = repeated || olint_names_equal(olint_parameter_name(kept), name);
    if (repeated) {
      record_against(E_PARAMETER_TWICE, name);
      continue;
    }
    parameters.push_back(parameter);
  }
  // Written back when something was dropped, so later readers of the procedure, such as the
  // parameter count in append_database_line, see each name once.
  if (parameters.size() != elements(procedure.op(P_PARAMS)).size()) procedure.set_op(P_PARAMS, sequence_of(parameters));

  std::vector<Obj> locals;
  Obj declared = procedure.op(P_DECLARED_LOCALS);
  for (Obj local : elements(procedure.op(P_LOCALS))) {
    bool repeated = false;
    for (Obj kept : locals) repeated = repeated || olint_names_equal(kept, local);
    if (repeated) {
      record_against(E_LOCAL_TWICE, local);
      continue;
    }
    // The locals slot also holds names that became local without a declaration; being absent from
    // the declared list tells them apart.
    if (!olint_sequence_has_name(declared, local)) record_against(E_IMPLICIT_LOCAL, local);
    // When a name is both, the parameter wins. For proc(a) with locals a, b the list kept is b,
    // and uses of a in the body count for the parameter.
    Obj clash;
    for (Obj parameter : parameters)
      if (olint_names_equal(olint_parameter_name(parameter), local)) clash = olint_parameter_name(parameter);
    if (clash) {
      record_against(E_LOCAL_AND_PARAMETER, clash);
      continue;
    }
    locals.push_back(local);
  }
  if (locals.size() != elements(procedure.op(P_LOCALS)).size()) procedure.set_op(P_LOCALS, sequence_of(locals));

  for (Obj parameter : parameters) {
    Obj name = olint_parameter_name(parameter);
    if (name.type() != NAME) continue;
    if (olint_system_name(text_of(name)) >= 0) record_against(E_SYSTEM_VARIABLE, parameter);
    if (olint_macro_value(name)) record_against(E_PARAMETER_MACRO, parameter);
    state.parameters.push_back({name, 0});
  }
  for (Obj local : locals) {
    if (local.type() != NAME) continue;
    if (olint_system_name(text_of(local)) >= 0) record_against(E_SYSTEM_VARIABLE, local);
    if (olint_macro_value(local)) record_against(E_LOCAL_MACRO, local);
    state.locals.push_back({local, 0});
  }
  Obj lexical = procedure.op(P_LEXICAL);
  // The operands come in pairs whose first is the name: a sequence of length 5 has names at 1 and
  // 3.
  if (lexical.type() == EXPSEQ)
    for (std::uint32_t i = 1; i + 1 < lexical.length(); i += 2) state.scoped.push_back({lexical.op(i), 0});
}

// Judges the flags gathered by the walk, so it gives sense only after the body and its nested
// procedures have been checked.
void check_usage(Obj procedure) {
  for (const OlintUsage& parameter : state.parameters)
    if ((parameter.flags & (USE_ASSIGNED | USE_USED | USE_ARGUMENT)) == 0)
      record_against(state.args_used ? E_PARAMETER_UNUSED_EXPLICITLY : E_PARAMETER_UNUSED, parameter.name);
  for (const OlintUsage& local : state.locals) {
    // The order matters: zero flags would also satisfy the next test, so an unused local would be
    // called unassigned. The last test needs assignment without use or passing on.
    if (local.flags == 0) record_against(E_LOCAL_UNUSED, local.name);
    else if ((local.flags & LOCAL_VALUE_USES) == 0) record_against(E_LOCAL_UNASSIGNED, local.name);
    else if ((local.flags & (USE_ASSIGNED | USE_USED | USE_ARGUMENT)) == USE_ASSIGNED)
      record_against(E_LOCAL_ONLY_ASSIGNED, local.name);
  }
  Obj declared_globals = procedure.op(P_DECLARED_GLOBALS);
  for (const OlintUsage& global : state.globals) {
    const char* text = text_of(global.name);
    // Passes over globals used in harmless ways, names that are text because they need quotes, and
    // declared ones; what remains is reported.
    if ((global.flags & ~GLOBAL_USES) != 0 && text[0] != '\0' && !olint_needs_quotes(text) &&
        !olint_sequence_has_name(declared_globals, global.name))
      record_against(E_UNDECLARED_GLOBAL, global.name);
  }
  if (!olint_run.library_source)
    for (const OlintUsage& underscore : state.underscores) record_against(E_UNDERSCORE_GLOBAL, underscore.name);
  for (const std::vector<OlintUsage>* list : {&state.globals, &state.underscores})
    for (const OlintUsage& global : *list)
      if ((global.flags & USE_ASSIGNED) != 0 && olint_macro_value(global.name))
        record_against(E_MACRO_ASSIGNED, global.name);
}

void append_database_line(Obj procedure, const std::string& name) {
  // The count is printed as both smallest and largest, followed by the variable flag and the
  // source name, the order in which check_database reads an entry. Two parameters without args or
  // nargs give "2 2 0".
  long count = static_cast<long>(elements(procedure.op(P_PARAMS)).size());
  std::fprintf(olint_run.append_stream, "%-32s %2ld %2ld %1d %s\n", name.c_str(), count, count,
               state.args_used || state.nargs_used ? 1 : 0, olint_run.input_name.c_str());
}

void check_procedure(Obj procedure, const std::string& name, bool named) {
  if (checks_off()) return;
  ++procedure_depth;
  bool is_operator = options_have(procedure, "operator");
  // Everything gathered for the enclosing code is set aside, including its loop depth and pending
  // jump. A break in a procedure defined inside a loop is thus outside any loop, and a RETURN in
  // it does not make the outer code unreachable.
  OlintCheckState enclosing = std::move(state);
  int enclosing_severity = olint_run.current_severity;
  state = OlintCheckState();
  state.procedure = procedure;
  // Starts afresh so that the report test below sees this procedure's own worst class. Lower
  // numbers are worse.
  olint_run.current_severity = OLINT_SEVERITY_NONE;

  check_declarations(procedure);
  if (procedure[P_BODY] != 0) {
    // Macros are expanded before the walk, so usage is recorded for the names they stand for. The
    // expanded body replaces the old one in the procedure.
    procedure.set_op(P_BODY, olint_expand_macros(procedure.op(P_BODY), procedure));
    CheckStatement(procedure.op(P_BODY));
  }
  check_usage(procedure);
  if (olint_run.append_open && named && !name.empty()) append_database_line(procedure, name);
  if (olint_run.info_level >= olint_run.current_severity || state.forced_report || olint_run.cross_reference)
    olint_procedure_report(state, procedure, name, procedure_depth > 1, is_operator);
  if (olint_run.current_severity < olint_run.overall_severity) olint_run.overall_severity = olint_run.current_severity;

  // What the procedure did with its scoped variables, it did with the enclosing one's names.
  for (const OlintUsage& scoped : state.scoped) {
    // The first list that knows the name takes the flags, so a local assigned only by an inner
    // procedure is not reported as unused. This must come before enclosing is moved back into
    // state.
    for (std::vector<OlintUsage>* list :
         {&enclosing.parameters, &enclosing.locals, &enclosing.globals, &enclosing.scoped}) {
      if (OlintUsage* usage = find_usage(*list, scoped.name)) {
        usage->flags |= scoped.flags;
        break;
      }
    }
  }
  state = std::move(enclosing);
  olint_run.current_severity = enclosing_severity;
  --procedure_depth;
}

bool is_local_here(Obj name) { return find_usage(state.locals, name) != nullptr; }

// The right side is walked before the left is noted, as it is evaluated first. Its type picks the
// flag that tells what kind of value the name received.
void check_assignment(Obj statement) {
  Obj left = statement.op(1), right = statement.op(2);
  bool valid = assignable(left);
  if (!valid) record_line(E_LEFT_SIDE, state.invalid_left_sides, line_of(statement));
  Word flags = USE_ASSIGNED | USE_ASSIGNED_VALUE;
  switch (right.type()) {
    case UNEVAL:
      // x := 'x' clears the name, so it is recorded as an unassignment in place of an assignment.
      if (olint_names_equal(right.op(1), left)) flags = USE_UNASSIGNED;
      break;
    case LIST:
    case TABLE: flags = USE_ASSIGNED | USE_ASSIGNED_LIST; break;
    case SET: flags = USE_ASSIGNED | USE_ASSIGNED_SET; break;
    case RANGE: flags = USE_ASSIGNED | USE_ASSIGNED_RANGE; break;
    case PROC: flags = USE_ASSIGNED | USE_ASSIGNED_PROCEDURE; break;
    default: break;
  }
  if (right.type() == PROC) {
    bool is_name = left.type() == NAME;
    // A procedure given to a local name is not marked as named, which keeps it out of the
    // database: callers elsewhere cannot reach it.
    check_procedure(right, is_name ? text_of(left) : "", is_name && !is_local_here(left));
  } else {
    CheckExp(right);
  }
  if (valid) note_use(left, flags);
}

void check_loop(Obj loop) {
  Obj variable = loop.op(1);
  bool pushed = false;
  if (!olint_is_null(variable)) {
    if (!assignable(variable)) {
      // After macro expansion the variable may be, say, a number; the message then gives the
      // macro's name if one is found, since that is what the source shows.
      std::string macro = olint_macro_name_of(variable);
      record_note(E_MACRO_NOT_NAME, state.bad_loop_variables, macro.empty() ? olint_print(variable) : macro,
                  variable, line_of(loop));
    } else {
      note_use(variable, USE_ASSIGNED | USE_ASSIGNED_VALUE);
      // Asked before the push, or the variable would match itself. For two nested loops over i,
      // the inner one finds the outer's entry.
      if (is_loop_variable(variable)) record_against(E_NESTED_LOOP_VARIABLE, variable);
      state.loop_variables.push_back(variable);
      pushed = true;
    }
  }
  Obj body;
  // Six operands are the counting form: variable, three range parts, condition, body. Otherwise
  // there are four: variable, the expression run over, condition, body. A condition that is just
  // true is the default and no use of a name.
  if (loop.length() == 7) {
    for (std::uint32_t i = 2; i <= 4; ++i)
      if (!olint_is_null(loop.op(i))) CheckExp(loop.op(i));
    if (!olint_name_is(loop.op(5), "true")) CheckExp(loop.op(5));
    body = loop.op(6);
  } else {
    CheckExp(loop.op(2));
    if (!olint_name_is(loop.op(3), "true")) CheckExp(loop.op(3));
    body = loop.op(4);
  }
  ++state.loop_depth;
  CheckStatement(body);
  --state.loop_depth;
  // Removed once the body is done, so loops that follow one another may share a variable.
  if (pushed) state.loop_variables.pop_back();
  // A jump in the body, even a RETURN, may not be reached if the loop runs zero times, so code
  // after the loop stays reachable.
  state.after_jump = false;
}

void check_if(Obj statement) {
  std::uint32_t n = statement.length();
  bool every_body_jumps = true;
  std::uint32_t i = 1;
  // Conditions and bodies alternate, with an else body left over at the end. Two branches and an
  // else give length 6: the loop takes 1 and 3 and stops at 5, and 5 < 6 shows the else. Without
  // it the length is 5.
  for (; i + 1 < n; i += 2) {
    CheckExp(statement.op(i));
    // Cleared for each body, since a jump in one branch says nothing about the next; otherwise the
    // next body would be noted as unreachable.
    state.after_jump = false;
    CheckStatement(statement.op(i + 1));
    every_body_jumps = every_body_jumps && state.after_jump;
  }
  bool has_else = i < n;
  if (has_else) {
    state.after_jump = false;
    CheckStatement(statement.op(i));
    every_body_jumps = every_body_jumps && state.after_jump;
  }
  // Without an else, control can pass by all the bodies, so code after the statement is
  // unreachable only when an else exists and each body jumps.
  state.after_jump = has_else && every_body_jumps;
  if (state.after_jump) state.jump_name = "if";
}

}  // namespace

// Class 1 is the most serious. The bounds follow the numbering, so a new error number must be
// placed in the range of its class.
int olint_error_class(int error) { return error <= 5 ? 1 : error <= 21 ? 2 : 3; }

const char* olint_error_message(int error) {
  if (error == E_UNDECLARED_GLOBAL && olint_run.library_source) return LIBRARY_SOURCE_ERROR_9;
  return ERROR_MESSAGES[error];
}

// The gate for findings: a false answer means the caller must store nothing. A true one has
// already counted the class and, for a forced error, made sure that the procedure is reported.
bool RecordErrorClass(int error) {
  if (olint_run.suppressed[error]) return false;
  if (olint_run.forced[error]) state.forced_report = true;
  olint_record_finding(olint_error_class(error));
  return true;
}

void CheckStatement(Obj x) {
  // Empty statements leave before the jump test, so one after a RETURN is not called unreachable.
  if (!x || olint_is_null(x)) return;
  OlintDepth depth(walk_depth);
  if (state.after_jump) {
    record_note(OLINT_ERROR_UNREACHABLE, state.unreachable, state.jump_name, Obj(), state.jump_line);
    // Cleared after the first note, so a stretch of dead statements gives one note and not one for
    // each.
    state.after_jump = false;
  }
  switch (x.type()) {
    case NAME:
      // break and next arrive as plain names, so they are recognised here by their text before the
      // name could count as a use.
      if (olint_name_is(x, "break") || olint_name_is(x, "next")) {
        state.after_jump = true;
        state.jump_name = text_of(x);
        state.jump_line = line_of(x);
        if (state.loop_depth == 0) record_note(E_OUTSIDE_LOOP, state.outside_loop, text_of(x), Obj(), line_of(x));
      } else {
        CheckExp(x);
      }
      return;
    case EQUATION:
      record_line(E_EQUATION_STATEMENT, state.equations, line_of(x));
      CheckExp(x);
      return;
    case ASSIGN: check_assignment(x); return;
    case FOR: check_loop(x); return;
    case IF: check_if(x); return;
    case READ:
    case SAVE: CheckExp(x.op(1)); return;
    case STATSEQ:
      // after_jump carries over from one statement to the next here; this is how code behind a
      // jump is found.
      for (std::uint32_t i = 1; i < x.length(); ++i) CheckStatement(x.op(i));
      return;
    case STOP:
      state.after_jump = true;
      state.jump_name = "quit";
      state.jump_line = line_of(x);
      return;
    default: CheckExp(x); return;
  }
}

void CheckExp(Obj x) {
  if (!x || checks_off()) return;
  OlintDepth depth(walk_depth);
  switch (x.type()) {
    case NAME:
    case TABLEREF:
    case CATENATE: note_use(x, USE_AS_VALUE | USE_USED); return;
    case SUM:
    case PROD:
    case POWER:
    case EQUATION:
    case INEQUAT:
    case LESSEQ:
    case LESSTHAN:
    case AND:
    case OR:
    case NOT:
    case EXPSEQ:
    case LIST:
    case SET:
    case RANGE:
      for (std::uint32_t i = 1; i < x.length(); ++i) CheckExp(x.op(i));
      return;
    case DCOLON: CheckExp(x.op(1)); return;  // the type is no use of a name
    case FUNCTION: check_call(x, false); return;
    case UNEVAL: {
      Obj inner = x.op(1);
      // A quoted call is still walked for the names in it, but told that it is unevaluated; a
      // quoted name gets USE_UNEVALUATED in place of a value use.
      if (inner.type() == FUNCTION) check_call(inner, true);
      else if (inner.type() == NAME) note_use(inner, USE_UNEVALUATED | USE_USED);
      else CheckExp(inner);
      return;
    }
    case PROC: check_procedure(x, "", false); return;
    case ASSIGN:
    case FOR:
    case IF:
    case READ:
    case SAVE:
    case STATSEQ:
    case STOP: CheckStatement(x); return;
    default: return;
  }
}

// Works on the file-level state, so it belongs after all statements have been walked. Later calls
// do nothing.
void olint_file_checks() {
  static bool done = false;
  if (done) return;
  done = true;
  // Library source is allowed one catenated name at file level. As note_catenation did not count
  // those, the severity is brought down here by hand.
  std::size_t catenations_needed = olint_run.library_source ? 2 : 1;
  if (state.catenated.size() >= catenations_needed && !olint_run.suppressed[OLINT_ERROR_CATENATED]) {
    int catenated_class = olint_error_class(OLINT_ERROR_CATENATED);
    if (olint_run.current_severity > catenated_class) olint_run.current_severity = catenated_class;
  }
  std::vector<Obj> retained;
  for (const OlintUsage& global : state.globals) {
    std::string text = text_of(global.name);
    if (text.empty() || olint_needs_quotes(text.c_str())) continue;
    // With report name "foo", a global "foo/bar" in library source is taken as part of the same
    // work and skipped, as long as its uses stay within LIBRARY_OWN_USES.
    if (olint_run.library_source && !olint_run.report_name.empty() && text.rfind(olint_run.report_name, 0) == 0 &&
        (global.flags & ~LIBRARY_OWN_USES) == 0)
      continue;
    if ((global.flags & ~FILE_GLOBAL_USES) != 0) retained.push_back(global.name);
  }
  // In library source a single global left over is accepted; from two on, all of them are
  // reported.
  if (olint_run.library_source && retained.size() >= 2)
    for (Obj name : retained) record_against(E_UNDECLARED_GLOBAL, name);
  if (!olint_run.library_source)
    for (const OlintUsage& underscore : state.underscores) record_against(E_UNDERSCORE_GLOBAL, underscore.name);
  olint_file_report(state);
}
