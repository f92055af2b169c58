// The top level: one statement per call from the front end, the start-up sequence of the first
// call, restart, tracelast, the reports of everything that unwinds to the top, and the end of
// each outermost statement.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/util.h"
#include "kernel/debug/debug.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/files/files.h"
#include "kernel/io/archive.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/parser.h"
#include "kernel/scope/scope.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/messages.h"
#include "kernel/toplevel/services.h"

int toplevel_nesting = 0;

namespace {

using namespace toplevel_messages;

constexpr std::int32_t WARN_LEVEL = 2;
// tracelast shows every stored frame.
constexpr std::int32_t TRACELAST_LEVEL = 3;

// The top level's state, in one place.
struct TopLevelState {
  // The libname value last announced to the front end (0: none yet).
  Dag announced_libname;
  // The last error reported at the top level, for tracelast.
  Dag last_error_procname;
  Dag last_error_message;
  bool last_error_recorded = false;
};
TopLevelState state;

void mark_statics() {
  gc_mark(state.announced_libname);
  gc_mark(state.last_error_procname);
  gc_mark(state.last_error_message);
}

void register_roots() {
  static bool done = false;
  if (done) return;
  gc_add_root_source(mark_statics);
  done = true;
}

Dag seq1(Dag a) { return new_dag2(TAG_EXPSEQ, a.ref); }
Dag seq2(Dag a, Dag b) { return new_dag3(TAG_EXPSEQ, a.ref, b.ref); }

void send_warning(const char* message) {
  toplevel_send(toplevel_make_request("WARN", seq2(make_integer(WARN_LEVEL), intern_name(message))));
}

void send_record(std::int32_t kind, Dag operands) {
  toplevel_send(debug_record_to_request(toplevel_make_debug_record(kind, operands)));
}

void send_system_error(Dag message) { send_record(DEBUG_KIND_SYSTEM_ERROR, seq1(message)); }
void send_system_error(const char* message) { send_system_error(intern_name(message)); }

Dag lasterror_value() {
  Dag v = error_lasterror_name.op(1);
  return v ? v : intern_name(unknown_error);
}

// The procedure the error was raised in, or NULL at the top level.
Dag error_procedure_name() {
  if (error_activation == 0 || error_activation == toplevel_activation) return NULL_DAG;
  Dag name(eval_activation_word(error_activation, ACT_PROCNAME));
  return name ? name : NULL_DAG;
}

// Runs a step whose own failure must not leave the top level: a kernel error inside it is
// dropped, since nothing is left to report it to. A quit or restart asked for during the step
// (the front end's answer to a report) still ends or restarts the session.
template <typename F>
void guarded(F step) {
  FrameScope scope;
  try {
    step();
  } catch (const KernelUnwind& u) {
    if (u.code == UNWIND_QUIT || u.code == UNWIND_RESTART) throw;
    error_state = ERRSTATE_ORDINARY;
  }
}

void report_error(bool in_procedure) {
  Dag message = lasterror_value();
  state.last_error_message = message;
  state.last_error_procname = in_procedure ? error_procedure_name() : NULL_DAG;
  state.last_error_recorded = true;
  switch (error_state) {
    case ERRSTATE_INTERRUPTED:
      send_record(DEBUG_KIND_INTERRUPT, NULL_DAG);
      break;
    case ERRSTATE_SYSTEM:
      send_system_error(message);
      break;
    default:
      send_record(DEBUG_KIND_ERROR, seq2(state.last_error_procname, message));
  }
}

void tracelast() {
  if (!state.last_error_recorded) kernel_error(traceback_gone);
  send_traceback(TRACELAST_LEVEL, state.last_error_procname, state.last_error_message);
}

bool name_has_value(const char* text) {
  HashPair p = names_find_name(text);
  return p != HASH_ABSENT && Dag(hashpair_value(p))[1] != 0;
}

// A source file through the reader; false when it could not be read.
bool read_file(const char* path, bool show) {
  Dag r = read_source_file(path, true, show);
  return !(r && r.type() == NAME && std::strcmp(names_symbol_text(r), "FAIL") == 0);
}

enum class Startup { done, stopped };

// The system initialisation, the start-up files and the -c and -i items.
Startup run_startup() {
  toplevel_system_init_pending = false;
  bool from_source = false;
  if (!name_has_value("sysinit"))
    from_source = read_file(util_format_with_text(sysinit_source_format, library_directory()).c_str(), false);
  if (!name_has_value("sysinit")) {
    send_system_error(sysinit_not_found);
    toplevel_send(toplevel_make_request("STOP", NULL_DAG));
    toplevel_send(toplevel_make_request("DONE", NULL_DAG));
    return Startup::stopped;
  }
  if (from_source) send_warning(sysinit_from_source);
  if (!toplevel_startup_options.no_startup_files) {
    read_file(util_format_with_text(site_init_format, library_directory()).c_str(), true);
    // Without HOME there is no user's start-up file to look for.
    if (const char* home = std::getenv("HOME")) read_file(util_format_with_text(user_init_format, home).c_str(), true);
  }
  for (std::uint32_t i = 0; i < toplevel_startup_item_count(); ++i) {
    const StartupItem& item = toplevel_startup_item(i);
    if (item.letter == 'i') {
      read_file(item.text, true);
    } else {
      Dag s = parse_string(item.text, 1);
      if (s) {
        GcRoot held(eval_macro_expand(s));
        eval_statement(held, MODE_TOPLEVEL_QUIET);
      }
    }
  }
  return Startup::done;
}

bool is_name_called(Dag d, const char* text) {
  return d.type() == NAME && std::strcmp(names_symbol_text(d), text) == 0;
}

// Steps of one call from the first statement's start-up to the statement's value.
enum class Outcome { value, special, stopped };

Outcome run_statement(Dag statement, int print_flag, int copy_flag, Dag* value) {
  if (toplevel_first_statement_pending) {
    toplevel_send(toplevel_make_request("START", NULL_DAG));
    // The banner once per run, before the start-up files speak; front ends decide whether to show it.
    toplevel_send(toplevel_make_request("LOGO", new_dag2(TAG_EXPSEQ, intern_name(logo_platform).ref)));
    toplevel_first_statement_pending = false;
  }
  if (toplevel_system_init_pending && run_startup() == Startup::stopped) return Outcome::stopped;
  if (!statement) return Outcome::special;
  if (toplevel_nesting == 1 && statement.type() == NAME) {
    if (is_name_called(statement, "restart")) restart_kernel();
    if (is_name_called(statement, "tracelast")) {
      tracelast();
      return Outcome::special;
    }
  }
  toplevel_connection.copy_flag = copy_flag;
  debugger_reset();
  GcRoot held(statement);
  if (copy_flag != 0) {
    Dag copy = dag_deep_copy(statement, nullptr, nullptr);
    if (copy == DEEP_COPY_FAILED || !copy) kernel_error(out_of_heap);
    held = copy;
  }
  held = eval_macro_expand(held);
  *value = eval_statement(held, print_flag != 0 ? MODE_TOPLEVEL_SHOWN : MODE_TOPLEVEL_QUIET);
  return Outcome::value;
}

// The codes that arrive at a top-level frame; rethrows those that belong further out.
void handle_unwind(int code, bool outermost) {
  switch (code) {
    case UNWIND_RETURN:
      error_lasterror_name.set_op(1, intern_name(return_out_of_context));
      report_error(false);
      break;
    case UNWIND_BREAK:
      error_lasterror_name.set_op(1, intern_name(break_not_in_loop));
      report_error(false);
      break;
    case UNWIND_ERROR:
      report_error(true);
      break;
    case UNWIND_QUIT:
      if (!outermost) error_raise_unwind(code);
      toplevel_send(toplevel_make_request("STOP", NULL_DAG));
      break;
    case UNWIND_RESTART:
      error_raise_unwind(code);
    default:
      send_system_error(at_top_level);
  }
}

// Keeps the nesting count and the copy flag of the enclosing call across every exit.
class NestingScope {
 public:
  NestingScope() : copy_flag_(toplevel_connection.copy_flag) { ++toplevel_nesting; }
  ~NestingScope() {
    toplevel_connection.copy_flag = copy_flag_;
    --toplevel_nesting;
  }
  NestingScope(const NestingScope&) = delete;
  NestingScope& operator=(const NestingScope&) = delete;

 private:
  int copy_flag_;
};

// One statement in the current frame: its value, or 0 after anything that unwound to here.
Dag statement_in_frame(Dag statement, int print_flag, int copy_flag, bool outermost, bool* stopped) {
  Dag value;
  try {
    Outcome o = run_statement(statement, print_flag, copy_flag, &value);
    if (o == Outcome::stopped) *stopped = true;
    if (o != Outcome::value) value = Dag();
  } catch (const KernelUnwind& u) {
    value = Dag();
    if (u.code == UNWIND_RESTART || (u.code == UNWIND_QUIT && !outermost)) throw;
    guarded([&] { handle_unwind(u.code, outermost); });
    error_state = ERRSTATE_ORDINARY;
  }
  return value;
}

void announce_libname() {
  Dag v = eval_predefined(PN_libname).op(1);
  if (!v) v = NULL_DAG;
  if (v == state.announced_libname) return;
  state.announced_libname = v;
  std::uint32_t n = v.type() == EXPSEQ ? v.length() - 1 : 1;
  Dag seq = new_dag_zeroed(n + 2, TAG_EXPSEQ);
  seq.set_op(1, intern_name("setpath"));
  bool valid = true;
  for (std::uint32_t i = 0; i < n; ++i) {
    Dag e = v.type() == EXPSEQ ? v.op(i + 1) : v;
    valid = valid && (e.type() == NAME || e.type() == STRING);
    seq.set_op(i + 2, e);
  }
  if (valid) {
    toplevel_send(toplevel_make_request("HELP", seq));
  } else {
    send_warning(invalid_libname);
  }
}

Dag nested_call(Dag statement, int print_flag, int copy_flag) {
  FrameScope frame;
  NestingScope nesting;
  bool stopped = false;
  return statement_in_frame(statement, print_flag, copy_flag, false, &stopped);
}

Dag outermost_call(Dag statement, int print_flag, int copy_flag) {
  struct_has_subexpr_reset();
  lexical_stack_reset();
  mfile_abort_read();
  ErrorFrame* saved = error_current_frame;
  error_bottom_frame = ErrorFrame{};
  error_bottom_frame.has_catcher = true;
  error_bottom_frame.depth = 1;
  error_bottom_frame.activation = toplevel_activation;
  error_current_frame = &error_bottom_frame;
  toplevel_connection.print_flag = print_flag;
  Dag value;
  bool stopped = false;
  {
    struct FrameRestore {
      ErrorFrame* saved;
      ~FrameRestore() {
        error_bottom_frame.has_catcher = false;
        error_current_frame = saved;
      }
    } restore{saved};
    NestingScope nesting;
    value = statement_in_frame(statement, print_flag, copy_flag, true, &stopped);
  }
  if (stopped) return Dag();
  guarded(announce_libname);
  guarded([] { toplevel_send(toplevel_make_request("DONE", NULL_DAG)); });
  return value;
}

}  // namespace

void toplevel_reset() {
  state.last_error_recorded = false;
  state.last_error_message = Dag();
  state.last_error_procname = Dag();
}

void restart_kernel() {
  if (toplevel_nesting == 0) {
    kernel_restart();
    return;
  }
  error_raise_unwind(UNWIND_RESTART);
}

Dag kernel_toplevel(Dag statement, InterfaceCallback callback, InterruptPoll poll, int print_flag,
                    int copy_flag, void* cookie) {
  register_roots();
  if (statement && dag_is_null_value(statement)) statement = Dag();
  if (toplevel_nesting > 0) return nested_call(statement, print_flag, copy_flag);

  error_state = ERRSTATE_ORDINARY;
  set_stack_limit();
  toplevel_connection_install(callback, poll, cookie);
  try {
    return outermost_call(statement, print_flag, copy_flag);
  } catch (const KernelUnwind& u) {
    // Only a restart comes this far, or a quit asked for while the end of a statement was
    // reported: every other code was handled in the statement's frame.
    toplevel_nesting = 0;
    error_current_frame = &error_bottom_frame;
    error_state = ERRSTATE_ORDINARY;
    if (u.code == UNWIND_QUIT) {
      guarded([] { toplevel_send(toplevel_make_request("STOP", NULL_DAG)); });
      return Dag();
    }
    if (u.code != UNWIND_RESTART) return Dag();
    const char* message = kernel_restart();
    guarded([message] {
      if (message != nullptr) {
        send_system_error(message);
      } else {
        toplevel_send(toplevel_make_request("START", NULL_DAG));
      }
    });
    toplevel_nesting = 0;
    kernel_toplevel(Dag(), callback, poll, print_flag, 0, cookie);
    return Dag();
  }
}
