// The profile trace, CPU time as a value, the guarded system call, the time and system
// built-ins, the statement loop's status line, and the installation of the whole layer.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/gc/collector.h"
#include "kernel/kopts/kopts.h"
#include "kernel/kopts/kopts_internal.h"
#include "kernel/kopts/limits.h"
#include "kernel/kopts/messages.h"
#include "kernel/library/library.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/rational.h"
#include "kernel/parse/printer.h"
#include "kernel/proc/calls.h"
#include "kernel/simpl/simplify.h"
#include "kernel/toplevel/services.h"

bool kopts_profiling = false;

namespace {

using namespace kopts_messages;

// ---- The profile trace ----
std::int32_t depth_plus(std::int32_t offset) {
  std::int32_t figure;
  return __builtin_add_overflow(error_current_frame->depth, offset, &figure) ? INT32_MAX : figure;
}

void append_char(void* text, int ch) { static_cast<std::string*>(text)->push_back(static_cast<char>(ch)); }
void ignore_print_error(void*, const char*) {}  // what was printed of the name stands

}  // namespace

void kopts_profile_collection(bool entering, const char* name) {
  if (kopts_profiling) profile_trace(entering, name, depth_plus(PROFILE_GC_OFFSET));
}
void kopts_profile_readlib(bool entering, const char* name) {
  if (kopts_profiling) profile_trace(entering, name, depth_plus(PROFILE_READLIB_OFFSET));
}

// A procedure's line names it by its procname's text: a NAME's own, else its linear form.
void kopts_profile_procedure(bool entering, Dag procname, std::int32_t depth) {
  if (!kopts_profiling) return;
  if (procname.type() == NAME) return profile_trace(entering, names_symbol_text(procname), depth);
  std::string text;
  print_linear(procname, append_char, ignore_print_error, 0, 0, &text);
  profile_trace(entering, text.c_str(), depth);
}

namespace {

// ---- The statement loop's status line ----
struct StatusLine {
  bool started = false;
  std::uint64_t next = 0;              // in words allocated since start-up, carried ones too
  std::uint64_t collections_seen = 0;  // when the last statement ended
};
StatusLine status_line;

std::uint64_t one_step_beyond(std::uint64_t words) {
  std::uint64_t next;
  return __builtin_add_overflow(words, gc_state.collection_step, &next) ? UINT64_MAX : next;
}

}  // namespace

void kopts_statement_status() {
  if (!status_line.started) return;
  std::uint64_t allocated = gc_words_allocated_total();
  std::uint64_t collections = gc_state.statistics.collections;
  // A collection of this statement that sent its own line has said what this line would say.
  bool collector_sent = collections != status_line.collections_seen && toplevel_status_wanted();
  status_line.collections_seen = collections;
  // The collector's line is this step's line: the loop's next one is a whole step further on, so
  // a long statement shows one line per step, not one from each.
  if (collector_sent) {
    status_line.next = one_step_beyond(allocated);
    return;
  }
  if (allocated <= status_line.next) return;
  status_line.next = one_step_beyond(allocated);
  if (toplevel_startup_options.printbytes) toplevel_send_status();
}

// ---- time and system ----
Dag builtin_time(BuiltinCall& call) {
  double start = cpu_time();
  std::uint32_t count = eval_seq_count(call.args);
  if (count == 0) return kopts_cpu_seconds_value(start, false);
  GcRoot held(call.args);
  for (std::uint32_t i = 1; i <= count; ++i) eval_dag(call.args.op(i));
  return kopts_cpu_seconds_value(cpu_time() - start, false);
}

Dag builtin_system(BuiltinCall& call) {
  Dag command = call.args.op(1);
  if (command.type() != NAME && command.type() != STRING) kernel_error(system_string_only);
  std::fflush(stdout);
  return make_integer(checked_system(names_symbol_text(command)));
}

// ---- Shared by the layer's files ----
std::uint64_t kopts_intpos_saturating(Dag value, std::uint64_t cap) {
  return static_cast<std::uint64_t>(integer_to_i64_saturating(value, static_cast<std::int64_t>(cap)));
}

// ---- The layer's interface ----
void profile_trace(bool entering, const char* name, std::int32_t figure) {
  if (!kopts_profiling) return;
  char head[512];
  std::snprintf(head, sizeof head, profile_head, entering ? profile_entering : profile_leaving, name,
                figure);
  std::string line = head;
  char number[64];
  unsigned long long carried = gc_state.statistics.words_allocated_overflow;
  unsigned long long allocated = storage_state.words_allocated;
  if (carried != 0) {
    std::snprintf(number, sizeof number, profile_words_carried, carried + allocated / KOPTS_WORDS_CARRY,
                  allocated % KOPTS_WORDS_CARRY);
  } else {
    std::snprintf(number, sizeof number, profile_words, allocated);
  }
  line += number;
  std::snprintf(number, sizeof number, profile_ticks, cpu_time() * PROFILE_TICKS_PER_SECOND);
  line += number;
  interface_char(line.c_str());
}

int checked_system(const char* command) {
  if (toplevel_startup_options.restricted) kernel_error(system_calls_disabled);
  return std::system(command);
}

Dag kopts_cpu_seconds_value(double seconds, bool round) {
  if (seconds == 0) return make_integer(0);
  double thousandths = seconds * KOPTS_MILLIS_PER_SECOND;
  thousandths = round ? std::round(thousandths) : std::trunc(thousandths);
  // Guarded before the conversion: a CPU time is never negative nor near 2^53 thousandths.
  constexpr double most = 9007199254740992.0;
  if (!(thousandths >= 0)) thousandths = 0;
  if (thousandths > most) thousandths = most;
  Dag mantissa = integer_from_u64(static_cast<std::uint64_t>(thousandths));
  return simpl_simplify(new_float(mantissa, make_integer(KOPTS_TIME_EXPONENT)));
}

void kernel_options_init() {
  if (!status_line.started) {
    status_line.started = true;
    status_line.next = one_step_beyond(gc_words_allocated_total());
    status_line.collections_seen = gc_state.statistics.collections;
  }
}
