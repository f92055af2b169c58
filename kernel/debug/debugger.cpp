// The debugger's kernel half: breakpoints, the statement lister, debugopts, entry into the
// library's `debugger`, the error trap and the traceback of tracelast.
#include "kernel/debug/debug.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/debug/messages.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/files/files.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/printer.h"
#include "kernel/proc/calls.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/services.h"

namespace {

using namespace debug_messages;

// A listed statement line opens with its number ("%4ld") and the breakpoint and current marks.
constexpr std::size_t LISTING_MARGIN = 6;

// Operand positions in a PROC. The numbers follow the layout of the DAG, so the order of the
// enumerators is fixed.
enum ProcWord : std::uint32_t { PROC_PARAMS = 1, PROC_LOCALS, PROC_OPTIONS, PROC_REMEMBER, PROC_BODY, PROC_DESCRIPTION, PROC_GLOBALS };

// The debugger's state, in one place.
struct DebuggerState {
  // Statements to run before the debugger is entered again; what debugopts(steplevel) last set.
  std::int32_t step_level = 0;
  // Set by debugopts and moved into step_level when debugger_enter finishes, so a count chosen
  // during a stop starts only after that stop.
  std::int32_t pending_step_level = 0;
  // Set for the life of a DebuggerScope unless the interrupt option clears it earlier. While it is
  // set, further stops, stepping and the error trap are off.
  bool in_debugger = false;
  // Set when the interrupt option is used inside the debugger; debugger_check_error then lets
  // errors pass until the flag is cleared, as debugger_reset does.
  bool interrupt_flag = false;
  Dag current_statement;
  Dag watch_table;  // EXPSEQ, or null for none
  Dag error_table;  // EXPSEQ, or null for none
  Dag pending_error;
};
DebuggerState state;

// These DAGs are held in static storage, so the collector learns of them through this callback,
// which debugger_init registers.
void mark_roots() {
  for (Dag d : {state.current_statement, state.watch_table, state.error_table, state.pending_error})
    gc_mark(d);
}

// Element i goes to word i + 1, since word 0 is the header. The result is not simplified; callers
// that need the simplified form pass it to simpl_simplify themselves.
Dag seq_of(const std::vector<Word>& words) {
  Dag s = new_dag_zeroed(dag_checked_length(words.size() + 1), TAG_EXPSEQ);
  for (std::size_t i = 0; i < words.size(); ++i) s[static_cast<std::uint32_t>(i + 1)] = words[i];
  return s;
}

// Treats null as empty and a lone object as a sequence of one, so callers need no case for either.
// The words are copied out and do not follow later changes to the DAG.
std::vector<Word> elements(Dag seq) {
  if (!seq) return {};
  if (seq.type() != EXPSEQ) return {seq.ref};
  return std::vector<Word>(seq.words() + 1, seq.words() + seq.length());
}

Dag list_of(Dag seq) { return simpl_simplify(new_dag2(TAG_LIST, (seq ? seq : NULL_DAG).ref)); }

bool is_named(Dag d, const char* text) { return d.type() == NAME && std::strcmp(names_symbol_text(d), text) == 0; }

// ---- Text of expressions ----

void append_char(void* user, int ch) { static_cast<std::string*>(user)->push_back(static_cast<char>(ch)); }
void ignore_error(void*, const char*) {}

std::string linear_text(Dag d) {
  std::string text;
  // The printer's line state is shared, so it is put back afterwards and a printout in progress
  // keeps its place.
  LineoutState saved = lineout_save();
  print_linear(d, append_char, ignore_error, 0, 0, &text);
  lineout_restore(saved);
  return text;
}

// The statement with the procedure's parameter and local references as their names.
Dag with_names(Dag e, Dag proc) {
  if (!e) return e;
  switch (e.type()) {
    // Positive indexes are parameters, while 0, -1 and -2 stand for nargs, args and procname. An
    // index with no matching parameter leaves the reference as it is.
    case PARAM: {
      std::int32_t i = static_cast<std::int32_t>(e[1]);
      if (i == 0) return intern_name("nargs");
      if (i == -1) return intern_name("args");
      if (i == -2) return intern_name("procname");
      std::vector<Word> params = elements(proc.op(PROC_PARAMS));
      if (i >= 1 && static_cast<std::size_t>(i) <= params.size()) {
        Dag p(params[static_cast<std::size_t>(i - 1)]);
        // A typed parameter is stored as name::type, and only the name is wanted here.
        return p.type() == DCOLON ? p.op(1) : p;
      }
      return e;
    }
    case LOCAL: {
      std::vector<Word> locals = elements(proc.op(PROC_LOCALS));
      std::int32_t i = static_cast<std::int32_t>(e[1]);
      if (i >= 1 && static_cast<std::size_t>(i) <= locals.size()) return Dag(locals[static_cast<std::size_t>(i - 1)]);
      return e;
    }
    // These are returned as they stand. A nested PROC has parameters and locals of its own, whose
    // references must not be read against this procedure.
    case INTNEG: case INTPOS: case RATIONAL: case FLOAT: case STRING: case NAME: case PROC: case TABLE:
    case HFARRAY: case HASHTAB: case HASH: case FOREIGN: case LEXICAL:
      return e;
    default:
      break;
  }
  error_check_recursion_depth();
  bool series = e.type() == SERIES;
  Dag copy;
  for (std::uint32_t i = 1; i < e.length(); ++i) {
    // In a SERIES the words at 3, 5 and so on hold plain exponents, not references, and must not
    // be followed.
    if (e[i] == 0 || (series && i > 1 && i % 2 == 1)) continue;
    Dag x = with_names(e.op(i), proc);
    if (x == e.op(i)) continue;
    // The copy is made at the first changed operand, so the procedure's body is never altered and
    // an unchanged expression comes back as the same DAG.
    if (!copy) copy = dag_copy(e);
    copy.set_op(i, x);
  }
  return copy ? copy : e;
}

// ---- Statements by number ----

bool is_breakpoint(Dag s) {
  // A breakpoint is a STATSEQ of exactly two elements: a DEBUG call and the statement it guards.
  // Length 3 counts the header word.
  return s && s.type() == STATSEQ && s.length() == 3 && s.op(1).type() == FUNCTION &&
         s.op(1).op(1) == eval_predefined(PN_DEBUG);
}

// The statements of a body or branch: a STATSEQ's elements, or the one statement.
struct Slot {
  Dag holder;          // the DAG whose word holds the statement
  std::uint32_t word;  // its position there
  Dag statement() const { return holder.op(word); }
  // Looks through a breakpoint to the guarded statement, so that planting one does not change how
  // the statement is listed or what is found inside it.
  Dag plain() const { return is_breakpoint(statement()) ? statement().op(2) : statement(); }
};

// Flattens nested sequences but keeps a breakpoint as a single entry. For a, (b, c) it gives three
// slots, the last two with the inner sequence as holder, so that stopat can replace the word where
// the statement is really stored.
std::vector<Slot> slots_of(Dag holder, std::uint32_t word) {
  Dag s = holder.op(word);
  if (!s || dag_is_null_value(s)) return {};
  if (s.type() == STATSEQ && !is_breakpoint(s)) {
    std::vector<Slot> out;
    for (std::uint32_t i = 1; i < s.length(); ++i) {
      Dag x = s.op(i);
      if (x.type() == STATSEQ && !is_breakpoint(x)) {
        std::vector<Slot> inner = slots_of(s, i);
        out.insert(out.end(), inner.begin(), inner.end());
      } else {
        out.push_back({s, i});
      }
    }
    return out;
  }
  return {{holder, word}};
}

// The nested statement lists of a compound statement: a loop's body, an if's branches.
std::vector<std::vector<Slot>> branches_of(Dag s) {
  std::vector<std::vector<Slot>> out;
  if (s.type() == FOR) {
    // A loop with from, by and to has length 7 and its body at 6; the in form has length 5 and its
    // body at 4.
    out.push_back(slots_of(s, s.length() == 7 ? 6 : 4));
  } else if (s.type() == IF) {
    // Conditions and branches alternate from word 1, so branches lie at 2, 4 and on. An even
    // length means a final else without a condition: length 6 gives branches at 2, 4 and 5.
    for (std::uint32_t i = 2; i < s.length(); i += 2) out.push_back(slots_of(s, i));
    if (s.length() % 2 == 0) out.push_back(slots_of(s, s.length() - 1));
  }
  return out;
}

// Visits the statements in textual order, a loop or if before the statements inside it, with
// numbers from 1 and nesting depths; stops when visit answers true.
template <typename Visit>
bool each_statement(const std::vector<Slot>& slots, std::int64_t& number, int depth, Visit& visit) {
  error_check_recursion_depth();
  for (const Slot& slot : slots) {
    // The counter is shared through the recursion, so numbering runs on across branches.
    // Lister::list counts in the same order, and the two must agree, or stopat would plant at
    // another statement than the one listed under that number.
    ++number;
    if (visit(slot, number, depth)) return true;
    for (const std::vector<Slot>& b : branches_of(slot.plain()))
      if (each_statement(b, number, depth + 1, visit)) return true;
  }
  return false;
}

struct Procedure {
  Dag name;
  Dag proc;
};

// The procedure a name stands for (loading a readlib-defined one), its body simplified.
Procedure procedure_named(Dag name) {
  Dag v;
  if (name.type() == NAME) {
    v = name.op(1);
    // The value is still an unevaluated readlib call. Evaluating the name loads the procedure,
    // after which the value has to be read again.
    if (v && v.type() == FUNCTION && v.op(1) == eval_predefined(PN_readlib)) {
      eval_simplified(name);
      v = name.op(1);
    }
  } else if (name.type() == TABLEREF) {
    Dag slot;
    v = simpl_simplify(eval_dag(name, &slot));
    // A table entry may hold a name that in turn has the procedure as its value.
    if (v.type() == NAME) v = v.op(1);
  }
  if (!v || v.type() != PROC) kernel_error(procedure_name_expected);
  if (is_named(name, "debugger")) kernel_error(cannot_debug_debugger);
  if (eval_proc_has_option(v, eval_predefined(PN_builtin))) kernel_error(cannot_debug_builtin);
  // The simplified body is stored back, so that numbering and planting work on the DAG the
  // procedure keeps. The write barrier follows because the PROC was changed in place.
  v.set_op(PROC_BODY, simpl_simplify(v.op(PROC_BODY)));
  dag_write_barrier(v);
  return {name, v};
}

std::vector<Slot> body_slots(Dag proc) { return slots_of(proc, PROC_BODY); }

std::int64_t statement_count(Dag proc) {
  std::int64_t n = 0;
  // This visitor never stops the walk, so n ends at the number of the last statement, or at 0 for
  // an empty body.
  auto none = [](const Slot&, std::int64_t, int) { return false; };
  each_statement(body_slots(proc), n, 0, none);
  return n;
}

bool find_statement(Dag proc, std::int64_t wanted, Slot* found) {
  std::int64_t n = 0;
  auto visit = [&](const Slot& s, std::int64_t number, int) {
    // The result is written only on a match, so a caller must not use it when the answer is false.
    if (number != wanted) return false;
    *found = s;
    return true;
  };
  return each_statement(body_slots(proc), n, 0, visit);
}

// ---- The lister ----

struct Lister {
  Dag proc;
  // Inclusive range of statement numbers to print. With first 1 and last 0 nothing is printed, but
  // the walk still counts and looks for current.
  std::int64_t first, last;
  Dag current;         // the statement to mark, or null
  bool one_line;       // statement_text: no newlines, runs of blanks squeezed
  std::string out;
  std::int64_t number = 0;
  bool found = false;  // the current statement was reached
  std::int64_t found_number = 0;
  int found_depth = 0;

  bool in_range(std::int64_t n) const { return n >= first && n <= last; }
  std::string text(Dag d) { return linear_text(with_names(d, proc)); }
  void indent(int depth) { out.append(static_cast<std::size_t>(2 * depth), ' '); }

  void header_of_compound(Dag s) {
    if (s.type() == FOR) {
      // The length tells the two loop forms apart, as in branches_of.
      bool in_form = s.length() == 5;
      out += "for " + text(s.op(1)) + " ";
      if (in_form) {
        out += "in " + text(s.op(2)) + " ";
        if (s.op(3) != eval_predefined(PN_true_name)) out += "while " + text(s.op(3)) + " ";
      } else {
        // Clauses with their default value are left out: from 1, by 1, an empty to and while true.
        // A loop from 1 by 1 to 5 thus opens with "for i to 5 do".
        Dag one = make_integer(1);
        if (s.op(2) != one) out += "from " + text(s.op(2)) + " ";
        if (s.op(3) != one) out += "by " + text(s.op(3)) + " ";
        if (!dag_is_null_value(s.op(4))) out += "to " + text(s.op(4)) + " ";
        if (s.op(5) != eval_predefined(PN_true_name)) out += "while " + text(s.op(5)) + " ";
      }
      out += "do\n";
    } else {
      out += "if " + text(s.op(1)) + " then\n";
    }
  }

  // A statement list; printed tells whether the compound statement around it is listed.
  void list(const std::vector<Slot>& slots, int depth, bool printed) {
    error_check_recursion_depth();
    bool skipping = false;
    for (std::size_t k = 0; k < slots.size(); ++k) {
      const Slot& slot = slots[k];
      Dag s = slot.plain();
      // Hidden statements are counted as well, so a statement's number does not depend on the
      // range listed.
      ++number;
      // The current statement may be given as the planted breakpoint or as the statement under it;
      // both have the same number.
      if (current && (slot.statement() == current || s == current)) {
        found = true;
        found_number = number;
        found_depth = depth;
      }
      bool shown = in_range(number);
      // One line of dots stands for a whole run of hidden statements, and only inside a compound
      // statement that is itself shown. At the outer level listing adds the dots before and after
      // the range.
      if (!shown && printed && !skipping) out += "      ...\n";
      skipping = !shown;
      if (shown) {
        char mark[24];  // any long, with its sign
        std::snprintf(mark, sizeof mark, "%4ld", static_cast<long>(number));
        out += mark;
        Dag st = slot.statement();
        // A star marks a breakpoint without a condition, a question mark one with a condition.
        out += is_breakpoint(st) ? (dag_is_null_value(st.op(1).op(2)) ? '*' : '?') : ' ';
        bool is_current = current && (st == current || s == current);
        // The current mark is left blank when the range is a single statement.
        out += is_current && last > first ? '!' : ' ';
        indent(depth);
      }
      std::vector<std::vector<Slot>> branches = branches_of(s);
      if (branches.empty()) {
        if (shown) out += text(s);
      } else {
        if (shown) header_of_compound(s);
        // Branches are walked even when the compound statement is hidden, because statements
        // inside it may be in range and have to be counted in any case.
        for (std::size_t b = 0; b < branches.size(); ++b) {
          if (shown && b > 0) {
            // These lines have no statement number; six blanks fill the columns of the number and
            // the two marks.
            out += "      ";
            indent(depth);
            // The last branch of an IF with even length is the else. Any other branch b has its
            // condition at word 2b + 1, so the first elif reads word 3.
            bool else_branch = s.type() == IF && s.length() % 2 == 0 && b == branches.size() - 1;
            out += else_branch ? "else\n" : "elif " + text(s.op(2 * static_cast<std::uint32_t>(b) + 1)) + " then\n";
          }
          list(branches[b], depth + 1, shown);
        }
        if (shown) {
          out += "      ";
          indent(depth);
          out += s.type() == FOR ? "od" : "fi";
        }
      }
      // The semicolon separates statements, so the last one in a list ends without it.
      if (shown) out += k + 1 < slots.size() ? ";\n" : "\n";
    }
  }
};

void append_names(std::string& out, Dag seq, Dag proc, const char* separator) {
  std::vector<Word> xs = elements(seq);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) out += separator;
    Dag x(xs[i]);
    // A parameter's type may refer to other parameters, so it goes through with_names while the
    // name is printed directly.
    out += x.type() == DCOLON ? linear_text(x.op(1)) + "::" + linear_text(with_names(x.op(2), proc)) : linear_text(x);
  }
}

std::string listing(const Procedure& p, std::int64_t first, std::int64_t last, Dag current) {
  Lister l{p.proc, first, last, current, false, {}};
  std::string name = linear_text(p.name);
  if (first == 0) return name + ":\n";
  l.out = name + " := proc(";
  append_names(l.out, p.proc.op(PROC_PARAMS), p.proc, ", ");
  l.out += ")\n";
  Dag locals = p.proc.op(PROC_LOCALS), globals = p.proc.op(PROC_GLOBALS);
  if (!elements(locals).empty()) {
    l.out += "local ";
    append_names(l.out, locals, p.proc, ", ");
    l.out += ";\n";
  }
  if (!elements(globals).empty()) {
    l.out += "global ";
    append_names(l.out, globals, p.proc, ", ");
    l.out += ";\n";
  }
  // Dots before and after tell that statements were left out: for 3 to 5 of 9 both lines appear.
  // After the walk l.number is the total number of statements.
  if (first > 1) l.out += "       ...\n";
  l.list(body_slots(p.proc), 0, false);
  if (l.number > last) l.out += "       ...\n";
  l.out += "end\n";
  return l.out;
}

// Where the current statement lies: its number and depth, found by a silent listing.
bool place_of(const Procedure& p, Dag current, std::int64_t* number, int* depth) {
  Lister l{p.proc, 1, 0, current, false, {}};
  // If the statement is not in the body, number and depth come back as 0 and the answer is false.
  l.list(body_slots(p.proc), 0, false);
  *number = l.found_number;
  *depth = l.found_depth;
  return l.found;
}

std::string squeezed(const std::string& s) {
  std::string out;
  for (char c : s) {
    // Line ends count as blanks, so a listing of several lines joins into one with single blanks
    // between its parts.
    if (c == '\n') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out.push_back(c);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// ---- Breakpoints ----

// The condition with the procedure's parameter and local names as references.
Dag bound_condition(Dag cond, Dag proc) {
  // Builds substitutions such as x = PARAM(1). A condition or answer comes with plain names,
  // whereas the procedure reaches its parameters and locals by position.
  std::vector<Word> eqs;
  std::vector<Word> params = elements(proc.op(PROC_PARAMS)), locals = elements(proc.op(PROC_LOCALS));
  for (std::size_t i = 0; i < params.size(); ++i) {
    Dag p(params[i]);
    Dag ref = new_dag2(TAG_PARAM, static_cast<Word>(i + 1));
    eqs.push_back(new_dag3(TAG_EQUATION, (p.type() == DCOLON ? p.op(1) : p).ref, ref.ref).ref);
  }
  for (std::size_t i = 0; i < locals.size(); ++i) {
    // The local's text is interned again to get the global of that name, because that is the name
    // an expression written outside the procedure contains.
    Dag global = intern_name(names_symbol_text(Dag(locals[i])));
    eqs.push_back(new_dag3(TAG_EQUATION, global.ref, new_dag2(TAG_LOCAL, static_cast<Word>(i + 1)).ref).ref);
  }
  if (eqs.empty()) return cond;
  return subs_apply(seq_of(eqs), true, cond);
}

Dag stopat(Dag value) {
  // The argument is [procedure, number] or [procedure, number, condition]. A negative number
  // removes: -3 takes the breakpoint off statement 3.
  if (value.type() != LIST) kernel_error(stopat_form);
  std::vector<Word> xs = elements(value.op(1));
  std::int64_t n = 0;
  if (xs.size() < 2 || xs.size() > 3 || !integer_to_i64(Dag(xs[1]), &n)) kernel_error(stopat_form);
  Procedure p = procedure_named(Dag(xs[0]));
  bool remove = n < 0;
  if (remove) n = -n;
  // The check against the count guarantees that find_statement succeeds, so the slot is filled
  // when it is used below.
  if (n == 0 || n > statement_count(p.proc)) kernel_error(statement_out_of_range);
  Slot slot;
  find_statement(p.proc, n, &slot);
  Dag s = slot.statement();
  if (remove) {
    if (!is_breakpoint(s)) kernel_error(no_break_point);
    slot.holder.set_op(slot.word, s.op(2));
    dag_write_barrier(slot.holder);
    return NULL_DAG;
  }
  Dag condition = NULL_DAG;
  // The condition becomes the single argument of DEBUG, which debugger_enter evaluates when the
  // stop is served. Without one the call gets an empty sequence and stops unconditionally.
  if (xs.size() == 3) condition = new_dag2(TAG_EXPSEQ, bound_condition(Dag(xs[2]), p.proc).ref);
  Dag call = new_dag3(TAG_FUNCTION, eval_predefined(PN_DEBUG).ref, condition.ref);
  // Planting over a breakpoint replaces it instead of nesting, so a single removal brings the
  // plain statement back.
  Dag planted = new_dag3(TAG_STATSEQ, call.ref, (is_breakpoint(s) ? s.op(2) : s).ref);
  // Both nodes are built here without going through the simplifier, so their flag is set by hand.
  // is_breakpoint depends on the pair keeping exactly this shape.
  planted.header() |= HDR_SIMPLIFIED;
  call.header() |= HDR_SIMPLIFIED;
  slot.holder.set_op(slot.word, planted);
  dag_write_barrier(slot.holder);
  return NULL_DAG;
}

// ---- Watch and error tables ----

void check_watch_entry(Dag x) {
  // Accepts a name, or a list of a procedure's name and a local's name. Below, the value is tested
  // for null before its type is read, since an unassigned name has none.
  if (x.type() == NAME) return;
  if (x.type() == LIST && struct_seq_size(x.op(1)) == 2) {
    Dag p = struct_seq_at(x.op(1), 1), l = struct_seq_at(x.op(1), 2);
    if (p.type() == NAME && p.op(1) && p.op(1).type() == PROC && l.type() == NAME) return;
  }
  kernel_error(watch_entry_expected);
}

bool table_has(Dag table, Dag x) {
  // Entries are compared by reference, not by structure.
  for (Word w : elements(table))
    if (Dag(w) == x) return true;
  return false;
}

Dag table_with(Dag table, Dag x) {
  if (table_has(table, x)) return table;
  std::vector<Word> xs = elements(table);
  xs.push_back(x.ref);
  return simpl_simplify(seq_of(xs));
}

// The table without x; null once empty.
Dag table_without(Dag table, Dag x, const char* absent) {
  std::vector<Word> xs = elements(table), rest;
  for (Word w : xs)
    if (Dag(w) != x) rest.push_back(w);
  // Equal sizes mean that nothing was dropped, so the entry was not there. The caller supplies the
  // message that fits its table.
  if (rest.size() == xs.size()) kernel_error(absent);
  return rest.empty() ? Dag() : simpl_simplify(seq_of(rest));
}

// ---- The call stack ----

// The name a running procedure is known by: its procname when that names the PROC, else a
// made-up "unknown/%lX" name assigned the PROC.
Dag known_name(Word act) {
  Dag proc(eval_activation_word(act, ACT_PROC));
  Dag name(eval_activation_word(act, ACT_PROCNAME));
  if (name && (name.type() == NAME || name.type() == TABLEREF)) {
    Dag slot;
    Dag v = name.type() == NAME ? name.op(1) : simpl_simplify(eval_dag(name, &slot));
    // The name may have been reassigned while the procedure runs, so it is used only if it still
    // leads to this very PROC.
    if (v == proc) return name;
  }
  char text[32];
  std::snprintf(text, sizeof text, unknown_name_format, static_cast<unsigned long>(proc.ref));
  Dag made = intern_name(text);
  // Assigning the PROC makes the invented name work wherever a procedure name is expected, as in
  // procdump.
  eval_assign(made, proc);
  return made;
}

Dag call_stack(std::int64_t levels) {
  // The list is flat: the marker DEBUGSTACK, then for each frame from the innermost outwards its
  // name, the text of its current statement and the list of its arguments.
  std::vector<Word> items{intern_name("DEBUGSTACK").ref};
  for (Word act = eval_current_activation(); act != 0 && levels > 0; act = eval_activation_word(act, ACT_CALLER), --levels) {
    // The top level ends the walk. It has no procedure, so its statement is printed without
    // with_names and its arguments are an empty list.
    if (act == toplevel_activation || eval_activation_word(act, ACT_CALLER) == 0) {
      Dag statement(eval_activation_word(act, ACT_STATEMENT));
      items.push_back(intern_name("TopLevel").ref);
      items.push_back(intern_name(statement ? linear_text(statement).c_str() : "").ref);
      items.push_back(list_of(NULL_DAG).ref);
      break;
    }
    Dag proc(eval_activation_word(act, ACT_PROC));
    Dag statement(eval_activation_word(act, ACT_STATEMENT));
    items.push_back(known_name(act).ref);
    items.push_back(intern_name(linear_text(with_names(statement, proc)).c_str()).ref);
    items.push_back(list_of(Dag(eval_activation_word(act, ACT_ARGS))).ref);
  }
  // The top level alone is no frame of its own.
  if (items.size() == 4 && eval_current_activation() == toplevel_activation) items.resize(1);
  return simpl_simplify(new_dag2(TAG_LIST, seq_of(items).ref));
}

// ---- debugopts ----

[[noreturn]] void cannot_query(const char* option) {
  char text[96];
  std::snprintf(text, sizeof text, cannot_query_format, option);
  kernel_error(text);
}

Dag procdump(Dag v) {
  if (v.type() == NAME || v.type() == TABLEREF) {
    Procedure p = procedure_named(v);
    // No current statement is passed, so a listing asked for by name alone carries no current
    // mark.
    return intern_name(listing(p, 1, statement_count(p.proc), DAG_NULLREF).c_str());
  }
  if (v.type() != LIST || struct_seq_size(v.op(1)) != 2) kernel_error(procdump_form);
  Procedure p = procedure_named(struct_seq_at(v.op(1), 1));
  Dag range = struct_seq_at(v.op(1), 2);
  std::int64_t first = 0, last = 0;
  // The second element is a range or a single number; a single 4 is listed as the range 4 to 4.
  if (range.type() == RANGE) {
    if (!integer_to_i64(range.op(1), &first) || !integer_to_i64(range.op(2), &last)) kernel_error(positive_numbers);
  } else if (!integer_to_i64(range, &first)) {
    kernel_error(positive_numbers);
  } else {
    last = first;
  }
  if (first == 0 || last == 0) kernel_error(numbers_not_zero);
  if (first < 0 || last < 0) kernel_error(positive_numbers);
  if (first > last) kernel_error(first_before_second);
  return intern_name(listing(p, first, last, state.current_statement).c_str());
}

Dag debugopts_option(Dag option, Dag value, bool query) {
  if (option.type() != NAME) kernel_error(invalid_debugopts_argument);
  const char* o = names_symbol_text(option);
  auto is = [o](const char* t) { return std::strcmp(o, t) == 0; };
  if (is("interrupt")) {
    // Remembers whether the debugger was active before marking it as left. The interrupt is only
    // entered in error_state here; this function does not raise it.
    state.interrupt_flag = state.in_debugger;
    state.in_debugger = false;
    error_state = ERRSTATE_INTERRUPTED;
    return NULL_DAG;
  }
  if (is("steplevel")) {
    if (query) return make_integer(state.pending_step_level);
    std::int64_t n = 0;
    // The upper bound keeps the number within 32 bits for the cast that follows.
    if (value.type() != INTPOS || !integer_to_i64(value, &n) || n > 999999999) kernel_error(steplevel_integer);
    state.pending_step_level = static_cast<std::int32_t>(n);
    return NULL_DAG;
  }
  if (is("watchtable")) {
    if (query) return list_of(state.watch_table);
    if (value.type() != LIST) kernel_error(watch_list_expected);
    // All entries are checked before the table is replaced, so a bad list leaves the old table in
    // force. An empty list is stored as null, which lets debugger_watch_assignment return at once.
    for (Word w : elements(value.op(1))) check_watch_entry(Dag(w));
    state.watch_table = elements(value.op(1)).empty() ? Dag() : value.op(1);
    return NULL_DAG;
  }
  if (is("errortable")) {
    if (query) return list_of(state.error_table);
    if (value.type() != LIST) kernel_error(error_list_expected);
    for (Word w : elements(value.op(1)))
      if (Dag(w).type() != NAME) kernel_error(error_entries_names);
    state.error_table = elements(value.op(1)).empty() ? Dag() : value.op(1);
    return NULL_DAG;
  }
  if (is("callstack")) {
    // A query gives no level, so the count starts at about a million million, which in effect
    // means the whole stack.
    std::int64_t n = 1LL << 40;
    if (!query && (!integer_to_i64(value, &n) || n <= 0)) kernel_error(positive_level);
    return call_stack(n);
  }
  // Unknown options are rejected before the query test, so a misspelt name is not reported as an
  // option that cannot be queried.
  bool known = is("stopat") || is("addwatch") || is("delwatch") || is("adderror") || is("delerror") ||
               is("statcount") || is("procdump");
  if (!known) kernel_error(unrecognized_option);
  if (query) cannot_query(o);
  if (is("stopat")) return stopat(value);
  if (is("addwatch")) {
    check_watch_entry(value);
    state.watch_table = table_with(state.watch_table, value);
    return NULL_DAG;
  }
  if (is("delwatch")) {
    state.watch_table = table_without(state.watch_table, value, not_in_watch_table);
    return NULL_DAG;
  }
  if (is("adderror")) {
    // debugger_check_error compares messages as names, so a string is first turned into the name
    // with the same text.
    if (value.type() == STRING) value = intern_name(names_symbol_text(value));
    if (value.type() != NAME) kernel_error(error_string_expected);
    state.error_table = table_with(state.error_table, value);
    return NULL_DAG;
  }
  if (is("delerror")) {
    if (value.type() == STRING) value = intern_name(names_symbol_text(value));
    if (value.type() != NAME) kernel_error(error_name_expected);
    state.error_table = table_without(state.error_table, value, not_in_error_table);
    return NULL_DAG;
  }
  if (is("statcount")) return make_integer(static_cast<std::int32_t>(statement_count(procedure_named(value).proc)));
  return procdump(value);
}

}  // namespace

Dag builtin_debugopts(BuiltinCall& c) {
  std::vector<Word> results;
  for (std::uint32_t i = 1; i <= eval_seq_count(c.args); ++i) {
    Dag a = c.args.op(i);
    Dag r;
    if (a.type() == NAME) {
      r = debugopts_option(a, DAG_NULLREF, true);
    } else if (a.type() == EQUATION) {
      r = debugopts_option(a.op(1), a.op(2), false);
    } else {
      kernel_error(invalid_debugopts_argument);
    }
    // A query contributes its result even when that is empty, a setting only when it returned
    // something. This keeps settings from adding to the answer of a mixed call.
    if (a.type() == NAME || !dag_is_null_value(r)) results.push_back(r.ref);
  }
  if (results.size() == 1) return Dag(results[0]);
  return simpl_simplify(seq_of(results));
}

namespace {

// ---- Entering the debugger ----

bool is_condition(Dag d) {
  // Decides how debugger_enter reads a single argument: these forms are evaluated as stop
  // conditions, anything else is handed to the debugger.
  std::uint32_t t = d.type();
  return t == EQUATION || t == INEQUAT || t == LESSTHAN || t == LESSEQ || t == AND || t == OR || t == NOT ||
         d == eval_predefined(PN_true_name) || d == eval_predefined(PN_false_name);
}

// Saves what a stop must not change and puts it back however the stop ends.
class DebuggerScope {
 public:
  // The activation is kept along with its ditto values, so the restore goes to the frame that was
  // stopped. The GcRoot members keep the saved DAGs alive while the debugger runs.
  DebuggerScope()
      : act_(eval_current_activation()),
        ditto1_(eval_current_dag(ACT_DITTO1)),
        ditto2_(eval_current_dag(ACT_DITTO2)),
        ditto3_(eval_current_dag(ACT_DITTO3)),
        lasterror_(error_lasterror_name.op(1)),
        printlevel_(0),
        unwinding_(std::uncaught_exceptions()) {
    state.in_debugger = true;
  }
  ~DebuggerScope() {
    eval_activation_word(act_, ACT_DITTO1) = Dag(ditto1_).ref;
    eval_activation_word(act_, ACT_DITTO2) = Dag(ditto2_).ref;
    eval_activation_word(act_, ACT_DITTO3) = Dag(ditto3_).ref;
    // An error leaving the debugger is in lasterror on its way out: it stays.
    if (std::uncaught_exceptions() == unwinding_) error_lasterror_name.set_op(1, lasterror_);
    state.in_debugger = false;
    state.current_statement = Dag();
  }
  DebuggerScope(const DebuggerScope&) = delete;
  DebuggerScope& operator=(const DebuggerScope&) = delete;

 private:
  Word act_;
  GcRoot ditto1_, ditto2_, ditto3_, lasterror_;
  PrintlevelScope printlevel_;
  // The number of exceptions in flight at entry. Comparing counts tells a normal end from an error
  // leaving the scope, even if the stop began while another exception was already unwinding.
  int unwinding_;
};

// The first statement of the activation's current statement, through statement sequences.
Dag first_statement(Dag s) {
  while (s && s.type() == STATSEQ && !is_breakpoint(s) && s.length() > 1) s = s.op(1);
  // Steps past the DEBUG call to the guarded statement, which the lister also recognises as the
  // current one.
  if (is_breakpoint(s)) s = s.op(2);
  return s;
}

// A debugger answer run in the procedure's frame: RETURN, break and next stop there.
Dag run_answer(Dag answer, Dag proc) {
  // Names in the answer are tied to the procedure's parameters and locals, so they refer to the
  // values of the stopped frame.
  if (proc) answer = bound_condition(answer, proc);
  try {
    FrameScope frame;
    return simpl_simplify(eval_dag(answer));
  } catch (const KernelUnwind& u) {
    // RETURN and break end only the answer, and their value becomes its result. Other unwinds go
    // on to the caller and end the stop.
    if (u.code == UNWIND_RETURN || u.code == UNWIND_BREAK) return Dag(unwind_value);
    throw;
  }
}

Dag debugger_loop(Dag args) {
  Word act = eval_current_activation();
  bool named = act != toplevel_activation && eval_activation_word(act, ACT_PROC) != 0;
  Dag proc = named ? Dag(eval_activation_word(act, ACT_PROC)) : Dag();
  GcRoot name(named ? known_name(act) : Dag());
  GcRoot sequence(args);
  for (;;) {
    std::int64_t number = 0;
    int depth = 0;
    std::vector<Word> xs = elements(sequence);
    if (named) {
      // If the current statement is not part of this procedure's body, there is no place to report
      // and the stop ends without calling the library.
      if (!place_of({name, proc}, state.current_statement, &number, &depth)) return NULL_DAG;
      Dag info = new_dag2(TAG_LIST, seq_of({intern_name("DEBUGINFO").ref, Dag(name).ref,
                                            make_integer(static_cast<std::int32_t>(number)).ref,
                                            make_integer(depth).ref}).ref);
      xs.push_back(simpl_simplify(info).ref);
    }
    GcRoot call_args(simpl_simplify(seq_of(xs)));
    Dag answer = call_system_function("", "debugger", call_args);
    // An empty answer ends the stop. This is tested before the answer is run, so an answer that
    // merely evaluates to NULL leads to another round.
    if (dag_is_null_value(answer)) return NULL_DAG;
    // The value opens the arguments of the next call: an answer x + 1 is evaluated in the frame,
    // and the debugger is called again with the result and the place.
    GcRoot value(run_answer(answer, proc));
    sequence = Dag(value).type() == EXPSEQ ? Dag(value) : new_dag2(TAG_EXPSEQ, Dag(value).ref);
  }
}

}  // namespace

void debugger_reset() {
  // The pending step count and both tables are left alone, so watch and error settings last from
  // one top-level statement to the next.
  state.step_level = 0;
  state.in_debugger = false;
  state.interrupt_flag = false;
  state.current_statement = Dag();
}

void debugger_init() {
  static bool roots = false;
  // Initialization may run again, but the root source must be registered only once.
  if (!roots) gc_add_root_source(mark_roots);
  roots = true;
  error_set_step(ERROR_STEP_DEBUGGER, debugger_check_error);
  state = DebuggerState();
}

Dag builtin_DEBUG(BuiltinCall& c) {
  // Inside a procedure the stop waits for the procedure's next statement.
  Word act = eval_current_activation();
  Dag procname = act != toplevel_activation ? Dag(eval_activation_word(act, ACT_PROCNAME)) : Dag();
  if (procname && !dag_is_null_value(procname)) {
    eval_pending_stop_depth = error_current_frame->depth;
    eval_pending_stop_args = c.args;
    return NULL_DAG;
  }
  debugger_enter(c.args);
  return NULL_DAG;
}

Dag debugger_enter(Dag args) {
  // Stops do not nest: a breakpoint reached while the debugger itself is running is passed over.
  if (state.in_debugger) return NULL_DAG;
  GcRoot held(args ? args : NULL_DAG);
  if (args && args.type() == EXPSEQ && eval_seq_count(args) == 1 && is_condition(args.op(1))) {
    Dag b = evalb(simpl_simplify(eval_dag(args.op(1))));
    // Only a result of false passes by. A condition that stays undecided stops just as a true one
    // does.
    if (b == eval_predefined(PN_false_name)) return NULL_DAG;
    // The condition is not handed on; the frame's latest result, its first ditto value, takes its
    // place.
    held = eval_current_dag(ACT_DITTO1) ? eval_current_dag(ACT_DITTO1) : NULL_DAG;
  } else if (!args || dag_is_null_value(args)) {
    held = eval_current_dag(ACT_DITTO1) ? eval_current_dag(ACT_DITTO1) : NULL_DAG;
  }
  // Created only after the condition was tested, so a stop that is not taken leaves the debugger's
  // state unchanged.
  DebuggerScope scope;
  state.current_statement = first_statement(eval_current_dag(ACT_STATEMENT));
  debugger_loop(held);
  // An error that leaves the loop skips these two lines. Clearing the pending count makes a step
  // request good for one stop.
  state.step_level = state.pending_step_level;
  state.pending_step_level = 0;
  return NULL_DAG;
}

bool debugger_step_due() {
  if (state.step_level <= 0 || state.in_debugger) return false;
  // With a count of 3 the answers are false, false, true. The count then rests at 0, where the
  // test above keeps stepping off.
  return --state.step_level == 0;
}

void debugger_watch_assignment(Dag name, Dag value) {
  // Assignments at frame depth 1 or 2 are not watched, whatever the table holds.
  if (!state.watch_table || error_current_frame->depth <= 2) return;
  Dag procname = eval_current_dag(ACT_PROCNAME);
  bool watched = table_has(state.watch_table, name);
  if (!watched && name.type() == NAME) {
    for (Word w : elements(state.watch_table)) {
      Dag x(w);
      // A local is not the same NAME object as the one written in the table, so it is matched by
      // text, and only while the procedure named in the entry is running.
      if (x.type() == LIST && struct_seq_size(x.op(1)) == 2 && struct_seq_at(x.op(1), 1) == procname &&
          std::strcmp(names_symbol_text(struct_seq_at(x.op(1), 2)), names_symbol_text(name)) == 0)
        watched = true;
    }
  }
  if (!watched) return;
  eval_pending_stop_depth = 999999999;
  // The DEBUGWATCH list tells the library why it was entered. It is no condition, so
  // debugger_enter passes it on as it is.
  eval_pending_stop_args =
      new_dag2(TAG_EXPSEQ, new_dag2(TAG_LIST, seq_of({intern_name("DEBUGWATCH").ref, name.ref, value.ref}).ref).ref);
}

void debugger_check_error() {
  if (state.interrupt_flag) return;
  if (error_state != ERRSTATE_ORDINARY && error_state != ERRSTATE_TIME_EXPIRED && error_state != ERRSTATE_INTERRUPTED &&
      error_state != ERRSTATE_ASSERTION)
    return;
  if (!state.error_table || state.in_debugger) return;
  // A message with parameters is a sequence that starts with its text; only this first element is
  // compared with the error table.
  Dag message(error_lasterror_name[1]);
  while (message && message.type() == EXPSEQ && message.length() > 1) message = message.op(1);
  if (!message || dag_is_null_value(message)) message = intern_name("unknown error");
  else if (message.type() == INTPOS && message.length() == 2 && message[1] == ARGUMENT_ERROR_MARK)
    message = intern_name("invalid arguments");
  if (message.type() != NAME) return;
  // Outside traperror the message or `all` stops; inside it only `traperror`, or `all` for an
  // interrupt or an assertion.
  Dag all = eval_predefined(PN_all);
  bool stop = trap_depth > 0
                  ? table_has(state.error_table, eval_predefined(PN_traperror)) ||
                        (table_has(state.error_table, all) &&
                         (error_state == ERRSTATE_INTERRUPTED || error_state == ERRSTATE_ASSERTION))
                  : table_has(state.error_table, message) || table_has(state.error_table, all);
  if (!stop) return;
  // While a source file is being read, the read is marked as failed and the debugger is not
  // entered.
  if (files_source_file_reading()) {
    files_read_mark_failed();
    return;
  }
  Dag value(error_lasterror_name[1]);
  // Keeps the whole error value with any parameters, not just the message used for matching above.
  state.pending_error = new_dag2(TAG_LIST, seq_of({intern_name("DEBUGERROR").ref, (value ? value : message).ref}).ref);
  error_state = ERRSTATE_ORDINARY;
  GcRoot held(state.pending_error);
  // The error goes on unwinding from where it was raised, whatever the debugger ran.
  Word raised_in = error_activation;
  debugger_enter(new_dag2(TAG_EXPSEQ, Dag(held).ref));
  error_activation = raised_in;
}

namespace {

// The statement with a loop's body or an if's branches shown as `...`.
Dag elided(Dag s) {
  if (s.type() != FOR && s.type() != IF) return s;
  // Works on a copy, because the statement itself belongs to the procedure's body.
  Dag copy = dag_copy(s);
  Dag dots = intern_name("...");
  if (s.type() == FOR) {
    copy.set_op(s.length() == 7 ? 6 : 4, dots);
  } else {
    for (std::uint32_t i = 2; i < s.length(); i += 2) copy.set_op(i, dots);
    if (s.length() % 2 == 0) copy.set_op(s.length() - 1, dots);
  }
  return copy;
}

// " #(name,n): statement" for the statement of proc; with elide the text of a compound
// statement leaves out what is inside it.
Dag statement_line(Dag name, Dag proc, Dag statement, bool elide) {
  std::string text = " #(" + linear_text(name);
  // An empty range makes this a silent search for the statement's number, which the statement
  // itself does not record.
  Lister find{proc, 1, 0, statement, true, {}};
  find.list(body_slots(proc), 0, false);
  if (!find.found) return intern_name((text + "):").c_str());
  char head[32];
  std::snprintf(head, sizeof head, ",%ld): ", static_cast<long>(find.found_number));
  Dag shown = first_statement(statement);
  if (elide) shown = elided(shown);
  // The statement alone through the lister, then in one line without its number and mark.
  Dag holder = new_dag2(TAG_EXPSEQ, shown.ref);
  // The holder gives slots_of a word to read from. The range 1 to 1 prints the statement's own
  // lines; anything inside it counts from 2 and appears as dots.
  Lister one{proc, 1, 1, DAG_NULLREF, true, {}};
  one.list(slots_of(holder, 1), 0, true);
  // A listed line starts with its number and two mark columns; the statement follows them, so
  // the margin is cut by its width, never by its characters (the statement may start with a digit).
  std::string line = squeezed(one.out.size() > LISTING_MARGIN ? one.out.substr(LISTING_MARGIN) : std::string());
  return intern_name((text + head + line).c_str());
}

void send_record(std::int32_t kind, const std::vector<Word>& operands) {
  toplevel_send(debug_record_to_request(toplevel_make_debug_record(kind, seq_of(operands))));
}

}  // namespace

void send_traceback(std::int32_t level, Dag procname, Dag message) {
  // The counter is limited to the frames the arrays can hold, so the loop below stays within them.
  std::uint32_t n = traceback.count < TRACEBACK_FRAMES_MAX ? traceback.count : TRACEBACK_FRAMES_MAX;
  if (level > 1) {
    // Runs from the highest stored index down to 0; level 2 leaves after the first frame.
    for (std::uint32_t k = n; k > 0; --k) {
      std::uint32_t i = k - 1;
      Dag name = traceback.procnames[i], proc = traceback.procs[i];
      // A frame without a PROC has no body to search, so its line is a fixed text.
      GcRoot line(proc && proc.type() == PROC ? statement_line(name, proc, traceback.statements[i], level >= 2)
                                              : intern_name(" #unknown"));
      send_record(DEBUG_KIND_CALLED, {name.ref, traceback.args[i].ref, Dag(line).ref});
      if (level == 2) break;
    }
  }
  send_record(DEBUG_KIND_ERROR, {(procname ? procname : NULL_DAG).ref, (message ? message : NULL_DAG).ref});
  Dag locals = traceback.innermost_locals;
  // Locals follow only at level 2 or more, and only if a frame and at least one local were stored;
  // a length below 2 is an empty sequence.
  if (level < 2 || n == 0 || !locals || locals.type() != EXPSEQ || locals.length() < 2) return;
  std::vector<Word> equations;
  for (std::uint32_t i = 1; i < locals.length(); ++i) {
    Dag l = locals.op(i);
    // A local without a value is shown as equal to itself.
    Dag v = l.op(1) ? l.op(1) : l;
    equations.push_back(new_dag3(TAG_EQUATION, l.ref, v.ref).ref);
  }
  send_record(DEBUG_KIND_LOCALS, {simpl_simplify(seq_of(equations)).ref});
}
