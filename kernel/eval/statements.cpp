// Statement execution: sequences, assignments, loops, conditionals, read, save, stop, and the
// polling points.
#include <sys/resource.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/util.h"
#include "kernel/debug/debug.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/eval/internal.h"
#include "kernel/eval/messages.h"
#include "kernel/files/files.h"
#include "kernel/gc/collector.h"
#include "kernel/kopts/kopts.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/simpl/simplify.h"
#include "kernel/toplevel/services.h"

// User CPU time in hundredths of a second, with 0 for no limit. The test in exec_statement is
// strict: a deadline of 250 expires once cpu_time() reaches 2.51 seconds.
std::int64_t timelimit_deadline = 0;
// 0 means no stop is pending. Otherwise the stop waits until a statement runs at this frame depth
// or a shallower one.
std::int32_t eval_pending_stop_depth = 0;
// Arguments for the pending stop; serve_pending_stop takes them and resets this to DAG_NULLREF.
Dag eval_pending_stop_args;

namespace {

using namespace eval_messages;

// Together with DEPTH_COMPOUND this makes a statement inside an if or a loop body 4 levels deeper
// than its parent (3 + 1), which is the factor 4 in the trace level tests. Changing one without
// the others shifts what gets printed.
constexpr std::int32_t DEPTH_STATEMENT = 1;
constexpr std::int32_t DEPTH_COMPOUND = 3;  // an if, and the body part of a loop
constexpr std::int32_t DEPTH_CONDITION = 1; // a loop's while condition
constexpr std::int32_t WARN_LEVEL = 2;

// A negative mode stays a toplevel mode on the way down, so assign_checked still looks for
// recursive definitions inside an if or a loop. The other modes become MODE_NESTED, where that
// search is skipped.
int sub_mode(int mode) { return mode < 0 ? MODE_TOPLEVEL_QUIET : MODE_NESTED; }

std::int32_t trace_level() { return static_cast<std::int32_t>(eval_current_word(ACT_TRACE_LEVEL)); }

// At trace level 1 results show at depths up to 9, since 4 * 1 + 6 = 10; each further level admits
// one more layer of compound statements. The 64-bit arithmetic keeps a large trace level from
// overflowing.
bool shown(int mode) {
  return mode >= 0 &&
         static_cast<std::int64_t>(error_current_frame->depth) < 4 * static_cast<std::int64_t>(trace_level()) + 6;
}

// The shift runs from oldest to newest; in the other order the newest value would be copied into
// all three slots.
void shift_ditto(Dag v) {
  eval_current_word(ACT_DITTO3) = eval_current_word(ACT_DITTO2);
  eval_current_word(ACT_DITTO2) = eval_current_word(ACT_DITTO1);
  eval_current_word(ACT_DITTO1) = v.ref;
}

bool is_truth(Dag d, PredefinedName n) { return d == eval_predefined(n); }

// Whether v contains x as a subexpression; procedures are not searched.
bool contains(Dag v, Dag x) {
  if (v == x) return true;
  error_check_recursion_depth();
  std::uint32_t t = v.type();
  // These types count as leaves, so a name found only inside a table, a procedure or an HFARRAY
  // goes unreported.
  if (t <= STRING || t == NAME || t == PROC || t == LOCAL || t == PARAM || t == LEXICAL ||
      t >= HASH || t == TABLE || t == HFARRAY)
    return false;
  std::uint32_t len = v.length();
  // A series holds its expression in word 1 and then pairs of coefficient and exponent. The
  // exponents are raw integers, not references, so the scan steps by 2 from word 2 and touches
  // only coefficients.
  std::uint32_t step = t == SERIES ? 2 : 1;
  if (t == SERIES && contains(v.op(1), x)) return true;
  for (std::uint32_t i = t == SERIES ? 2 : 1; i < len; i += step)
    if (v[i] != 0 && contains(v.op(i), x)) return true;
  return false;
}

// Recognizes f := readlib('f'), the usual way to load a definition on first use. The name does
// occur in the value, but quoted, so assign_checked gives no warning for it.
bool is_quoted_readlib_of(Dag v, Dag name) {
  if (!is_call_of(v, "readlib")) return false;
  Dag args = v.op(2);
  if (args.type() != EXPSEQ || eval_seq_count(args) < 1) return false;
  Dag first = args.op(1);
  return first.type() == UNEVAL && first.op(1) == name;
}

void assign_checked(Dag l, Dag v, int mode) {
  // A number or string other than l itself contains nothing: the search is skipped.
  bool toplevel = mode == MODE_TOPLEVEL_SHOWN || mode == MODE_TOPLEVEL_QUIET;
  // With x unassigned, x := x + 1 warns because the value still contains x; with x equal to 3 the
  // value is 4 and nothing is searched. The test v != l lets x := x pass quietly.
  if (toplevel && v != l && v.type() > STRING && contains(v, l) && !is_quoted_readlib_of(v, l)) {
    interface_warning(WARN_LEVEL, recursive_definition);
  }
  eval_assign(l, v);
}

// The left side is reduced to names before the right side is evaluated. For a multiple assignment
// the type and count are checked before the first name is set, so a mismatch leaves every name as
// it was.
Dag exec_assign(Dag s, int mode) {
  Dag l = s.op(1).type() == NAME ? s.op(1) : eval_to_name(s.op(1));  // a name is its own name
  Dag v = simpl_simplify(eval_dag(s.op(2)));
  if (l.type() == EXPSEQ) {
    if (v.type() != EXPSEQ) kernel_error(cannot_split);
    if (eval_seq_count(v) != eval_seq_count(l)) kernel_error(ambiguous_multiple);
    for (std::uint32_t i = 1; i < l.length(); ++i) assign_checked(l.op(i), eval_unwrap_single(v.op(i)), mode);
  } else {
    v = eval_unwrap_single(v);
    assign_checked(l, v, mode);
  }
  // The whole value is recorded once, so a multiple assignment shifts the ditto values by one
  // step, not by one for each name.
  shift_ditto(v);
  if (shown(mode))
    toplevel_front_end_request("RESULT", new_dag2(TAG_EXPSEQ, new_dag3(TAG_ASSIGN, simpl_simplify(l).ref, v.ref).ref));
  return v;
}

// Words 1, 2, 3, 4 and so on hold condition and branch in turn, with a trailing else as a lone
// last word. The length counts the header, so an even length means there is an else: if c then s
// has length 3, and with an else 4.
Dag exec_if(Dag s, int mode) {
  DepthScope depth(DEPTH_COMPOUND);
  std::uint32_t len = s.length();
  for (std::uint32_t i = 1; i + 1 < len; i += 2) {
    Dag b = evalb(simpl_simplify(eval_dag(s.op(i))));
    if (is_truth(b, PN_true_name)) return eval_statement(s.op(i + 1), sub_mode(mode));
    // FAIL falls through to the next condition just as false does; any other value is an error.
    if (is_truth(b, PN_false_name) || is_truth(b, PN_FAIL)) continue;
    kernel_error(cannot_evaluate_boolean);
  }
  if (len % 2 == 0) return eval_statement(s.op(len - 1), sub_mode(mode));
  return NULL_DAG;
}

// Restricted mode (option -z) disables reading and saving.
bool files_disabled() { return toplevel_startup_options.restricted; }

Dag exec_read(Dag s, int mode) {
  if (files_disabled()) kernel_error(read_disabled);
  Dag f = eval_dag(s.op(1));
  if (f.type() != NAME && f.type() != STRING) kernel_error(read_file_name);
  std::string path = names_symbol_text(f);  // the NAME may be collected while the file is read
  // The last argument is true only for a shown toplevel read, so a read nested in an if or a loop
  // passes false.
  return read_statement(path.c_str(), false, mode == MODE_TOPLEVEL_SHOWN);
}

// The length test keeps name + n - 2 from pointing before the start of a one-character or empty
// name. The name ".m" itself qualifies.
bool is_m_file(const char* name) {
  std::size_t n = std::strlen(name);
  return n > 1 && std::strcmp(name + n - 2, ".m") == 0;
}

// The last operand is evaluated to give the file; those before it are only reduced to names, so
// their values are not taken. Names without a value cause a warning and the save continues, while
// an entry that is not a name stops it before a file is written.
Dag exec_save(Dag s) {
  if (files_disabled()) kernel_error(save_disabled);
  Dag seq = s.op(1);
  if (seq.type() != EXPSEQ) seq = new_dag2(TAG_EXPSEQ, seq.ref);
  std::uint32_t n = eval_seq_count(seq);
  if (n == 0) kernel_error(save_file_name);
  Dag file = eval_dag(seq.op(n));
  if (file.type() != NAME && file.type() != STRING) kernel_error(save_file_name);
  bool m_format = is_m_file(names_symbol_text(file));
  Dag names;
  // A single operand that is a factorial call, as in x!, asks for everything names_reachable finds
  // from x instead of x alone.
  if (n == 2 && is_call_of(seq.op(1), "factorial")) {
    Dag args = seq.op(1).op(2);
    names = names_reachable(args.type() == EXPSEQ && eval_seq_count(args) == 1 ? args.op(1) : args);
  } else {
    // Length n leaves room for the header and the n - 1 names before the file. With only a file
    // given, this is an empty sequence, which is dealt with after the loop.
    Dag listed = new_dag_zeroed(n, TAG_EXPSEQ);
    for (std::uint32_t i = 1; i < n; ++i) listed.set_op(i, eval_to_name(seq.op(i)));
    names = listed;
  }
  names = simpl_simplify(names);
  for (std::uint32_t i = 1; i < names.length(); ++i) {
    Dag name = names.op(i);
    if (name.type() != NAME) kernel_error(save_names);
    if (name[1] == 0 && dag_is_null_value(name.op(2))) {
      char text[ERROR_MESSAGE_BUFFER];
      std::snprintf(text, sizeof text, eval_is_environment_name(name) ? save_environment : save_unassigned,
                    names_symbol_text(name));
      interface_warning(WARN_LEVEL, text);
    }
  }
  if (eval_seq_count(names) == 0) {
    if (!m_format) kernel_error(save_text_names);
    names = simpl_simplify(anames_builtin(true, DAG_NULLREF));
  }
  // The path is copied into a string before the writers run, so it does not depend on the file Dag
  // staying in place.
  std::string path = names_symbol_text(file);
  if (m_format) {
    save_m_file(path.c_str(), names);
  } else {
    save_source_file(path.c_str(), names);
  }
  return NULL_DAG;
}

Dag exec_expression(Dag s, int mode) {
  // break and next share one unwind code; unwind_value tells run_body which of them it was.
  if (s == eval_predefined(PN_break_name) || s == eval_predefined(PN_next_name)) {
    unwind_value = s.ref;
    error_raise_unwind(UNWIND_BREAK);
  }
  Dag v = eval_unwrap_single(simpl_simplify(eval_dag(s)));
  // Null results leave the ditto values alone, so they keep referring to the last results that had
  // a value. This also lets eval_collector_bookkeeping run a null statement without disturbing
  // them.
  if (mode != MODE_PARSE && !dag_is_null_value(v)) {
    shift_ditto(v);
    if (shown(mode)) toplevel_front_end_request("RESULT", new_dag2(TAG_EXPSEQ, v.ref));
  }
  return v;
}

// Called before each statement. Sequences and null statements are passed over, so a stop lands on
// a real statement and not on its container or on collector bookkeeping.
void serve_pending_stop(Dag s) {
  if (s.type() == STATSEQ || dag_is_null_value(s)) return;
  if (error_current_frame->depth > 2 && debugger_step_due()) debugger_enter(NULL_DAG);
  if (eval_pending_stop_depth == 0 || error_current_frame->depth > eval_pending_stop_depth) return;
  // The request is cleared before the debugger is entered, so statements run from there do not
  // serve it a second time. From then on the GcRoot holds the arguments. At depth 2 or less the
  // request is dropped without entering the debugger.
  eval_pending_stop_depth = 0;
  GcRoot args(eval_pending_stop_args);
  eval_pending_stop_args = DAG_NULLREF;
  if (error_current_frame->depth > 2) debugger_enter(args);
}

// ---- Loops ----

Dag fresh_loop_name() {
  Dag name = new_dag_zeroed(4, TAG_NAME);
  name[2] = NULL_DAG.ref;
  return name;
}

// The unnamed variables of the running loops: referenced from nowhere else, so they are
// collector roots for as long as their loop runs.
std::vector<Word> unnamed_loop_variables;

// A loop's variable: the named one, or a fresh unnamed name held as a root.
class LoopVariable {
 public:
  // A declared variable is reduced to a name once, before the loop starts. Only an unnamed one is
  // pushed as a root, and rooted_ remembers that for the destructor.
  explicit LoopVariable(Dag declared) {
    if (!dag_is_null_value(declared)) {
      name_ = eval_to_name(declared);
      return;
    }
    name_ = fresh_loop_name();
    unnamed_loop_variables.push_back(name_.ref);
    rooted_ = true;
  }
  // The pop removes the last entry, so loops must end in the reverse of the order they began.
  // Scoping guarantees this, also when an unwind leaves several loops at once.
  ~LoopVariable() {
    if (rooted_) unnamed_loop_variables.pop_back();
  }
  // A copy would pop the root a second time and remove that of an enclosing loop.
  LoopVariable(const LoopVariable&) = delete;
  LoopVariable& operator=(const LoopVariable&) = delete;
  operator Dag() const { return name_; }

 private:
  Dag name_;
  bool rooted_ = false;
};

// Going through unsigned char keeps codes above 127 positive: byte 0xE9 gives 233, not -23.
std::int32_t char_code(Dag d) { return static_cast<unsigned char>(names_symbol_text(d)[0]); }

bool loop_condition(Dag condition) {
  // A condition that is literally true skips evaluation, which is the cheap path for loops without
  // a while part.
  if (condition == eval_predefined(PN_true_name)) return true;
  DepthScope depth(DEPTH_CONDITION);
  Dag b = evalb(simpl_simplify(eval_dag(condition)));
  if (is_truth(b, PN_true_name)) return true;
  if (is_truth(b, PN_false_name) || is_truth(b, PN_FAIL)) return false;
  kernel_error(cannot_evaluate_boolean);
}

enum class BodyOutcome { go_on, stop };

// Runs the body once; with a catcher, break stops the loop, next and a goto found in the body
// go on to the next round, and everything else passes on.
BodyOutcome run_body(Dag body, int mode, bool catching, Dag* value) {
  // Without a break, next or goto in the body, the frame and the try block are saved and any
  // unwind passes straight through.
  if (!catching) {
    *value = eval_statement(body, mode);
    return BodyOutcome::go_on;
  }
  FrameScope scope;
  try {
    *value = eval_statement(body, mode);
  } catch (const KernelUnwind& u) {
    if (u.code == UNWIND_BREAK) {
      // For break the value of the last finished round stays in *value, since the assignment in
      // the try block never completed.
      return Dag(unwind_value) == eval_predefined(PN_break_name) ? BodyOutcome::stop : BodyOutcome::go_on;
    }
    Dag transfer(unwind_value);
    // A goto arrives as a return unwind whose value is a goto call. Ordinary returns and errors
    // are rethrown, and so is a goto whose label is not in this body, which leaves it to an
    // enclosing handler.
    if (u.code != UNWIND_RETURN || !is_call_of(transfer, "goto")) throw;
    Dag args = transfer.op(2);
    Dag label = args.type() == EXPSEQ && eval_seq_count(args) == 1 ? args.op(1) : args;
    bool found = false;
    Dag v = goto_search(body, label, &found);
    if (!found) throw;
    *value = v;
  }
  return BodyOutcome::go_on;
}

}  // namespace

bool eval_is_one_char_string(Dag d) {
  return d.type() == STRING && names_symbol_text(d)[0] != 0 && names_symbol_text(d)[1] == 0;
}

// Code 0 would give the empty string; exec_for_from stops before it gets there.
Dag eval_one_char_string(std::int32_t code) {
  char text[2] = {static_cast<char>(code), 0};
  return intern_string(text);
}

// Minus infinity is a sum of one pair, the name infinity with coefficient -1, hence length 3 with
// the header.
bool eval_is_minus_infinity(Dag d) {
  return d.type() == SUM && d.length() == 3 && d.op(1) == simpl_name_infinity && integer_is_minus_one(d.op(2));
}

// One step of a loop built-in (seq, add, mul): the variable takes the value and the expression is
// evaluated one level deeper; then the collector may see the step finish, the value held.
Dag eval_loop_step(Dag v, Dag value, Dag f) {
  Dag r;
  {
    DepthScope depth(1);
    eval_assign(v, value);
    r = eval_dag(f);
  }
  GcRoot held(r);
  eval_collector_bookkeeping();
  return r;
}

// Runs a null statement so that gc_statement_step is told of a shallower depth. At depth 5 with a
// finished depth of 8, the null statement runs at depth 6 and reports it. That statement also
// polls for interrupts and the time limit.
void eval_collector_bookkeeping() {
  if (error_current_frame->depth + 1 < gc_finished_depth())
    eval_statement(NULL_DAG, MODE_NESTED);
}

void eval_loop_variables_visit(void (*visit)(Dag d)) {
  for (Word name : unnamed_loop_variables) visit(Dag(name));
}

// Counts user time only; time spent in system calls does not count toward the time limit.
double cpu_time() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec) + static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
}

void eval_poll_step() {
  if (check_interrupt()) raise_interrupted();
}

// The depth is saved inside the scope because the collector step must run after the scope has
// closed yet needs the depth the statement ran at. A statement that unwinds skips both closing
// steps.
Dag eval_statement(Dag s, int mode) {
  std::int32_t depth_during;
  Dag v;
  {
    DepthScope depth(DEPTH_STATEMENT);
    depth_during = error_current_frame->depth;
    v = exec_statement(s, mode);
  }
  gc_statement_step(depth_during);
  kopts_statement_status();
  return v;
}

// The current statement is recorded first, then a pending stop, an interrupt and the time limit
// are handled, and only then is the statement run. Nested statements come back through
// eval_statement, so these checks repeat at each level.
Dag exec_statement(Dag s, int mode) {
  eval_current_word(ACT_STATEMENT) = s.ref;
  serve_pending_stop(s);
  if (check_interrupt()) raise_interrupted();
  if (timelimit_deadline != 0 && timelimit_deadline < static_cast<std::int64_t>(100 * cpu_time())) {
    // Cleared before the error is raised, so statements that run while it is handled do not expire
    // again.
    timelimit_deadline = 0;
    error_state = ERRSTATE_TIME_EXPIRED;
    kernel_error(time_expired);
  }
  switch (s.type()) {
    case ASSIGN:
      return exec_assign(s, mode);
    case FOR:
      // A length of 7 is the header plus variable, from, by, to, while and body. The in form has
      // only variable, expression, while and body.
      return s.length() == 7 ? exec_for_from(s, sub_mode(mode)) : exec_for_in(s, sub_mode(mode));
    case IF:
      return exec_if(s, mode);
    case READ:
      return exec_read(s, mode);
    case SAVE:
      return exec_save(s);
    case STATSEQ: {
      Dag v = NULL_DAG;
      // The sequence takes the value of its last statement, or null when it is empty.
      for (std::uint32_t i = 1; i < s.length(); ++i) v = eval_statement(s.op(i), sub_mode(mode));
      return v;
    }
    case STOP:
      return interface_request(s);
    default:
      return exec_expression(s, mode);
  }
}

// The three bounds are evaluated once, in the order from, by, to, so changes made in the body do
// not move the end or the step. The variable is always set to the start value first, and each
// later value is read back from it.
Dag exec_for_from(Dag s, int mode) {
  LoopVariable var(s.op(1));
  Dag from = simpl_simplify(eval_dag(s.op(2)));
  gc_renew(from);
  Dag by = simpl_simplify(eval_dag(s.op(3)));
  gc_renew(by);
  Dag to = dag_is_null_value(s.op(4)) ? NULL_DAG : simpl_simplify(eval_dag(s.op(4)));
  gc_renew(to);
  bool has_bound = !dag_is_null_value(to);
  // Both ends must be single characters. A character start with no end is therefore not a
  // character loop, and fails below because the start is not a number.
  bool chars = eval_is_one_char_string(from) && eval_is_one_char_string(to);
  if (!is_name(var)) kernel_error(for_variable);
  if (!dag_is_number(by)) kernel_error(for_increment);
  // A step of 0 counts as ascending, so such a loop ends only through its while condition, a break
  // or a change to the variable.
  bool ascending = !number_is_negative(by);
  // The start already lies beyond any end, as in from infinity to 5: the variable is set and the
  // body never runs.
  if ((from == simpl_name_infinity && ascending && to != simpl_name_infinity) ||
      (eval_is_minus_infinity(from) && !ascending && !eval_is_minus_infinity(to))) {
    eval_assign(var, from);
    return NULL_DAG;
  }
  if (!chars) {
    if (!dag_is_number(from)) {
      if (eval_is_one_char_string(from)) kernel_error(for_same_type);
      if (from == simpl_name_infinity || eval_is_minus_infinity(from)) kernel_error(for_infinite_initial);
      kernel_error(for_initial);
    }
  } else if (!dag_is_integer(by)) {
    kernel_error(for_char_increment);
  }
  if (to == simpl_name_infinity || eval_is_minus_infinity(to)) {
    // An infinite end in the direction of the step is no bound at all; against it, as in to
    // infinity by -1, the loop is empty.
    bool empty = to == simpl_name_infinity ? !ascending : ascending;
    if (empty) {
      eval_assign(var, from);
      return NULL_DAG;
    }
    has_bound = false;
  } else if (has_bound && !chars && !dag_is_number(to)) {
    kernel_error(eval_is_one_char_string(to) ? for_same_type : for_final);
  }
  Dag value = NULL_DAG;
  eval_assign(var, from);
  Dag current = chars ? make_integer(char_code(from)) : from;
  if (chars) to = make_integer(char_code(to));
  Dag condition = s.op(5);
  Dag body = s.op(6);
  // Decided once for all rounds, as the body does not change while the loop runs.
  bool catching = body_has_break(body);
  for (;;) {
    if (has_bound) {
      // The variable has already moved on when this fails: from 1 to 3 leaves it at 4, and from 5
      // to 1 leaves it at 5 without a round.
      int c = number_compare(current, to);
      if (ascending ? c > 0 : c < 0) break;
    }
    if (!loop_condition(condition)) break;
    {
      DepthScope depth(DEPTH_COMPOUND);
      if (run_body(body, mode, catching, &value) == BodyOutcome::stop) break;
      // The variable is read back, so the body can steer the loop: setting i to 7 with step 1
      // makes the next value 8.
      Dag c = eval_one_level(var);
      if (chars && eval_is_one_char_string(c)) c = make_integer(char_code(c));
      if (!dag_is_number(c)) kernel_error(for_reassigned);
      current = number_add(c, by);
      if (chars) {
        // The integer and length tests come first because current[1] is the whole magnitude only
        // for a one-word integer. Valid codes are 1 to 255; on leaving, the variable keeps its
        // last character.
        if (!dag_is_integer(current) || current.length() > 2 || current[1] > 255 || current.type() == INTNEG ||
            integer_is_zero(current)) {
          break;  // past the character range: no further character exists
        }
        eval_assign(var, eval_one_char_string(static_cast<std::int32_t>(current[1])));
      } else {
        eval_assign(var, current);
      }
    }
    // Placed after the depth scope closes, so the collector sees the depth of the loop and not
    // that of its body.
    eval_collector_bookkeeping();
  }
  return value;
}

// The operand count is taken before the first round and the expression is held in e, so
// reassigning its name in the body does not affect the loop. With no operands the variable is
// never assigned and the value is null.
Dag exec_for_in(Dag s, int mode) {
  LoopVariable var(s.op(1));
  Dag e = simpl_simplify(eval_dag(s.op(2)));
  gc_renew(e);
  // Strings go character by character and cannot use the operand view, where expr_nops counts a
  // string as one operand.
  bool is_text = e.type() == STRING;
  std::uint32_t n = is_text ? static_cast<std::uint32_t>(std::strlen(names_symbol_text(e))) : expr_nops(e);
  Dag condition = s.op(3);
  Dag body = s.op(4);
  bool catching = body_has_break(body);
  Dag value = NULL_DAG;
  DepthScope depth(DEPTH_COMPOUND);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag element = is_text ? eval_one_char_string(static_cast<unsigned char>(names_symbol_text(e)[i - 1]))
                          : op_select(i, e);
    // Assigned before the condition is tested, so while can look at the element. If it fails, the
    // variable keeps that element.
    eval_assign(var, element);
    if (static_cast<std::int64_t>(error_current_frame->depth) < 4 * static_cast<std::int64_t>(trace_level()))
      toplevel_front_end_request("RESULT", new_dag2(TAG_EXPSEQ, new_dag3(TAG_ASSIGN, simpl_simplify(var).ref, element.ref).ref));
    if (!loop_condition(condition)) break;
    if (run_body(body, mode, catching, &value) == BodyOutcome::stop) break;
  }
  return value;
}

// Finds the label and runs what follows it. With body a; if c then L; b fi; d, a goto L runs b and
// then d, without evaluating c. Searching goes only into statement sequences and if branches,
// never into nested loops.
Dag goto_search(Dag s, Dag label, bool* found) {
  *found = false;
  error_check_recursion_depth();
  if (s.type() != STATSEQ) return NULL_DAG;
  Dag value = NULL_DAG;
  for (std::uint32_t i = 1; i < s.length(); ++i) {
    Dag statement = s.op(i);
    if (*found) {
      value = eval_statement(statement, MODE_NESTED);
      continue;
    }
    // The label itself is not run, but it becomes the value if nothing comes after it.
    if (statement == label) {
      *found = true;
      value = label;
      continue;
    }
    if (statement.type() != IF) continue;
    std::uint32_t len = statement.length();
    // Branches sit in the even words. Once one of them reports the label, the outer loop goes on
    // to run the statements after the if.
    for (std::uint32_t k = 2; k < len; k += 2) {
      Dag v = goto_search(statement.op(k), label, found);
      if (*found) {
        value = v;
        break;
      }
    }
    if (!*found && len % 2 == 0) {
      Dag v = goto_search(statement.op(len - 1), label, found);
      if (*found) value = v;
    }
  }
  return value;
}

// A nested loop is not searched, because it catches its own break and next in its own run_body.
bool body_has_break(Dag s) {
  error_check_recursion_depth();
  if (s == eval_predefined(PN_break_name) || s == eval_predefined(PN_next_name) || is_call_of(s, "goto"))
    return true;
  if (s.type() == STATSEQ) {
    for (std::uint32_t i = 1; i < s.length(); ++i)
      if (body_has_break(s.op(i))) return true;
    return false;
  }
  if (s.type() == IF) {
    std::uint32_t len = s.length();
    for (std::uint32_t k = 2; k < len; k += 2)
      if (body_has_break(s.op(k))) return true;
    return len % 2 == 0 && body_has_break(s.op(len - 1));
  }
  return false;
}
