// The kernelopts built-in: queries and settings of the kernel's own state, one option per
// argument, in order.
#include <sys/resource.h>

#include <cstring>
#include <list>
#include <span>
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
#include "kernel/proc/calls.h"
#include "kernel/simpl/simplify.h"
#include "kernel/toplevel/services.h"

namespace {

using namespace kopts_messages;

Dag boolean_value(bool on) { return eval_predefined(on ? PN_true_name : PN_false_name); }

// true or false; anything else raises the option's message.
bool boolean_setting(Dag value, const char* message) {
  if (value == eval_predefined(PN_true_name)) return true;
  if (value == eval_predefined(PN_false_name)) return false;
  kernel_error(message);
}

bool is_positive_integer(Dag value) { return value.type() == INTPOS && !integer_is_zero(value); }

// The limit the process works under (the soft one). The hard limit is raised with it when it
// lies below, and never lowered: a process without privileges could not raise it again, and a
// later, larger setting would then be refused. A limit the system refuses is an error, and the
// remembered figure stays as it was.
void set_limit(int resource, std::uint64_t value, const char* option) {
  struct rlimit limit {};
  if (getrlimit(resource, &limit) != 0) kernel_error_fmt(limit_refused, option);
  rlim_t wanted =
      value >= static_cast<std::uint64_t>(RLIM_INFINITY) ? RLIM_INFINITY : static_cast<rlim_t>(value);
  limit.rlim_cur = wanted;
  if (limit.rlim_max != RLIM_INFINITY && (wanted == RLIM_INFINITY || wanted > limit.rlim_max))
    limit.rlim_max = wanted;
  if (setrlimit(resource, &limit) != 0) kernel_error_fmt(limit_refused, option);
}

std::uint64_t kilobytes_to_bytes(std::uint64_t kilobytes) {
  std::uint64_t bytes;
  if (__builtin_mul_overflow(kilobytes, KOPTS_KILOBYTE, &bytes) || bytes > KOPTS_LIMIT_MAX)
    return KOPTS_LIMIT_MAX;
  return bytes;
}

// ---- The options ----
// Each answers the option's value; `value` is the setting's right side, null for a query.
Dag assert_query(Dag) { return boolean_value(toplevel_startup_options.assertions); }
void assert_set(Dag v) { toplevel_startup_options.assertions = boolean_setting(v, assert_boolean); }

Dag bytesalloc_query(Dag) { return integer_from_u64(4 * storage_state.heap_words); }
Dag bytesused_query(Dag) { return integer_from_u64(4 * gc_words_allocated_total()); }
Dag cputime_query(Dag) { return kopts_cpu_seconds_value(cpu_time(), true); }

Dag dagtag_query(Dag v) {
  if (!v) kernel_error(dagtag_value);
  if (v.type() == NAME) return make_integer(static_cast<std::int32_t>(type_id_of_name(names_symbol_text(v))));
  if (!dag_is_integer(v)) kernel_error(dagtag_value);
  const char* name = v.length() == 2 && v.type() == INTPOS ? dag_type_name(v[1]) : nullptr;
  if (name == nullptr) kernel_error(dagtag_range);
  return intern_name(name);
}

Dag gcfreq_query(Dag) { return integer_from_u64(gc_state.collection_step); }
void gcfreq_set(Dag v) {
  if (!is_positive_integer(v)) kernel_error(gcfreq_positive);
  std::uint64_t step = kopts_intpos_saturating(v, KOPTS_GCFREQ_MAX);
  gc_state.collection_step = step;
  std::uint32_t generation = gc_current_generation();
  if (generation >= GC_GENERATIONS_MAX) generation = GC_GENERATIONS_MAX - 1;
  gc_state.generation_step = 3 * step / (2 * std::uint64_t{GC_GENERATIONS_MAX - generation}) + 1;
  // Just behind the words allocated: the end of the current statement collects.
  std::uint64_t allocated = storage_state.words_allocated;
  gc_state.next_collection = gc_state.next_generation = allocated > 0 ? allocated - 1 : 0;
}

Dag gcbytesreturned_query(Dag) { return integer_from_u64(4 * gc_state.statistics.dead_words); }
Dag gcwordsreturned_query(Dag) { return integer_from_u64(gc_state.statistics.dead_words); }
Dag gcbytesavail_query(Dag) { return integer_from_u64(4 * gc_state.statistics.words_returned); }
Dag gcwordsavail_query(Dag) { return integer_from_u64(gc_state.statistics.words_returned); }
Dag gctimes_query(Dag) { return integer_from_u64(gc_state.statistics.collections); }
Dag level_query(Dag) { return make_integer(error_current_frame->depth); }
Dag maxdigits_query(Dag) { return make_integer(KOPTS_MAXDIGITS); }
Dag memusage_query(Dag) { return gc_statistics(); }

Dag printbytes_query(Dag) { return boolean_value(toplevel_startup_options.printbytes); }
void printbytes_set(Dag v) { toplevel_startup_options.printbytes = boolean_setting(v, printbytes_boolean); }

Dag printlevel_query(Dag) {
  return make_integer(static_cast<std::int32_t>(eval_current_word(ACT_TRACE_LEVEL)));
}
void printlevel_set(Dag v) {
  if (v.type() != INTPOS) kernel_error(printlevel_positive);
  env_assign(eval_predefined(PN_printlevel), v);
}

Dag profile_query(Dag) { return boolean_value(kopts_profiling); }
// The layers below draw their profile lines through hooks that are set only while it is on.
void profile_set(Dag v) {
  kopts_profiling = boolean_setting(v, profile_boolean);
  proc_set_profile_hook(kopts_profiling ? kopts_profile_procedure : nullptr);
  library_set_profile_hook(kopts_profiling ? kopts_profile_readlib : nullptr);
}

Dag version_query(Dag) {
  std::string text = version_head;
  for (const char* part : {version_release, version_platform, version_build_date}) {
    text += version_separator;
    text += part;
  }
  return intern_name(text.c_str());
}

Dag wordsize_query(Dag) { return make_integer(KOPTS_WORDSIZE); }
Dag dirsep_query(Dag) { return intern_string(directory_separator); }

Dag cpulimit_query(Dag) { return integer_from_u64(toplevel_startup_options.cpu_limit); }
void cpulimit_set(Dag v) {
  if (!is_positive_integer(v)) kernel_error(cpulimit_positive);
  std::uint64_t seconds = kopts_intpos_saturating(v, KOPTS_LIMIT_MAX);
  set_limit(RLIMIT_CPU, seconds > KOPTS_CPU_SECONDS_MAX ? UINT64_MAX : seconds, "cpulimit");
  toplevel_startup_options.cpu_limit = seconds;
}

Dag datalimit_query(Dag) { return integer_from_u64(toplevel_startup_options.data_limit / KOPTS_KILOBYTE); }
void datalimit_set(Dag v) {
  if (!is_positive_integer(v)) kernel_error(datalimit_positive);
  std::uint64_t bytes = kilobytes_to_bytes(kopts_intpos_saturating(v, KOPTS_LIMIT_MAX));
  set_limit(RLIMIT_DATA, bytes, "datalimit");
  toplevel_startup_options.data_limit = bytes;
}

Dag stacklimit_query(Dag) { return integer_from_u64(toplevel_startup_options.stack_limit / KOPTS_KILOBYTE); }
void stacklimit_set(Dag v) {
  if (!is_positive_integer(v)) kernel_error(stacklimit_positive);
  std::uint64_t kilobytes = kopts_intpos_saturating(v, KOPTS_LIMIT_MAX);
  if (kilobytes < KOPTS_STACK_KB_MIN) kernel_error(stacklimit_minimum);
  std::uint64_t bytes = kilobytes_to_bytes(kilobytes);
  // The recursion guard follows the new limit at the next outermost statement.
  set_limit(RLIMIT_STACK, bytes, "stacklimit");
  toplevel_startup_options.stack_limit = bytes;
}

enum class OptionKind : std::uint8_t {
  ordinary,        // a setting answers the value from before it
  limit,           // a setting answers nothing
  value_required,  // the value is an argument of the question; there is no setting
};

struct KernelOption {
  const char* name;
  OptionKind kind;
  Dag (*query)(Dag value);
  void (*set)(Dag value);  // null: "kernelopts cannot set ... value"
};

constexpr KernelOption OPTIONS[] = {
    {"ASSERT", OptionKind::ordinary, assert_query, assert_set},
    {"bytesalloc", OptionKind::ordinary, bytesalloc_query, nullptr},
    {"bytesused", OptionKind::ordinary, bytesused_query, nullptr},
    {"cputime", OptionKind::ordinary, cputime_query, nullptr},
    {"dagtag", OptionKind::value_required, dagtag_query, nullptr},
    {"gcfreq", OptionKind::ordinary, gcfreq_query, gcfreq_set},
    {"gcbytesreturned", OptionKind::ordinary, gcbytesreturned_query, nullptr},
    {"gcwordsreturned", OptionKind::ordinary, gcwordsreturned_query, nullptr},
    {"gcbytesavail", OptionKind::ordinary, gcbytesavail_query, nullptr},
    {"gcwordsavail", OptionKind::ordinary, gcwordsavail_query, nullptr},
    {"gctimes", OptionKind::ordinary, gctimes_query, nullptr},
    {"level", OptionKind::ordinary, level_query, nullptr},
    {"maxdigits", OptionKind::ordinary, maxdigits_query, nullptr},
    {"memusage", OptionKind::ordinary, memusage_query, nullptr},
    {"printbytes", OptionKind::ordinary, printbytes_query, printbytes_set},
    {"printlevel", OptionKind::ordinary, printlevel_query, printlevel_set},
    {"profile", OptionKind::ordinary, profile_query, profile_set},
    {"version", OptionKind::ordinary, version_query, nullptr},
    {"wordsize", OptionKind::ordinary, wordsize_query, nullptr},
    {"dirsep", OptionKind::ordinary, dirsep_query, nullptr},
    {"cpulimit", OptionKind::limit, cpulimit_query, cpulimit_set},
    {"datalimit", OptionKind::limit, datalimit_query, datalimit_set},
    {"stacklimit", OptionKind::limit, stacklimit_query, stacklimit_set},
};

const KernelOption& find_option(Dag name) {
  // ASSERT, the first entry, is the predefined NAME; the others are matched by their text.
  if (name == eval_predefined(PN_ASSERT)) return OPTIONS[0];
  const char* text = names_symbol_text(name);
  for (const KernelOption& option : std::span(OPTIONS).subspan(1))
    if (std::strcmp(option.name, text) == 0) return option;
  kernel_error(unrecognized_option);
}

// The value one argument adds to the answer, or null when it adds none.
Dag run_option(Dag argument) {
  Dag name = argument, value;
  if (argument.type() == EQUATION) {
    name = argument.op(1);
    value = argument.op(2);
  }
  if (name.type() != NAME) kernel_error(invalid_argument);
  const KernelOption& option = find_option(name);
  if (option.kind == OptionKind::value_required) return option.query(value);
  if (!value) return option.query(Dag());
  if (!option.set) kernel_error_fmt(cannot_set, option.name);
  if (option.kind == OptionKind::limit) {
    option.set(value);
    return Dag();
  }
  Dag before = option.query(Dag());
  GcRoot held(before);
  option.set(value);
  return before;
}

}  // namespace

Dag builtin_kernelopts(BuiltinCall& call) {
  // memusage collects: what the earlier arguments answered must survive it.
  GcRoot args(call.args);
  std::list<GcRoot> answers;
  for (std::uint32_t i = 1; i <= eval_seq_count(call.args); ++i) {
    Dag answer = run_option(call.args.op(i));
    if (answer) answers.emplace_back(answer);
  }
  if (answers.size() == 1) return answers.front().get();
  Dag sequence = new_dag_zeroed(dag_checked_length(answers.size() + 1), TAG_EXPSEQ);
  std::uint32_t k = 1;
  for (const GcRoot& answer : answers) sequence.set_op(k++, answer.get());
  return simpl_simplify(sequence);
}

