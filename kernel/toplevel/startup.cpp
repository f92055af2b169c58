// Kernel start-up: limits, library directory and path, the kernel's options, the set-up of the
// tables and predefined objects, restart and shutdown.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "kernel/core/core_init.h"
#include "kernel/core/errors.h"
#include "kernel/core/getopt.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/debug/debug.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/gc/collector.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/iface/interface.h"
#include "kernel/io/archive.h"
#include "kernel/io/mformat.h"
#include "kernel/iolib/iolib.h"
#include "kernel/library/library.h"
#include "kernel/numbers/numbers.h"
#include "kernel/poly/diff.h"
#include "kernel/poly/series.h"
#include "kernel/proc/calls.h"
#include "kernel/scope/scope.h"
#include "kernel/simpl/simplify.h"
#include "kernel/struct/struct.h"
#include "kernel/toplevel/messages.h"
#include "kernel/toplevel/services.h"

StartupOptions toplevel_startup_options;
bool toplevel_system_init_pending = false;
bool toplevel_first_statement_pending = false;
Dag toplevel_order_term_one;
Dag toplevel_endcolon_request;

namespace {

using namespace toplevel_messages;

constexpr std::size_t SETUP_MESSAGE_BYTES = 256;
constexpr std::int64_t GC_STEP_MAX = 99999999;
constexpr std::uint64_t DATA_KB_MIN = 1024;
constexpr std::uint64_t STACK_KB_MIN = 64;
constexpr int LIMIT_FIELDS = 4;  // cpu, data, stack, core

// Start-up's state, in one place.
struct StartupState {
  std::string library_dir;
  std::string library_path_text;
  std::vector<StartupItem> items;
  char setup_message_buffer[SETUP_MESSAGE_BYTES] = {};
  char option_error_buffer[SETUP_MESSAGE_BYTES + sizeof "orvex: "] = {};
  const char* setup_message = nullptr;
  bool kernel_built = false;
  bool status_line_ready = false;
};
StartupState state;

// The set-up hook: the message is kept and control leaves the failing step.
struct SetupAbort {};
void setup_error_hook(const char* message) {
  copy_text_bounded(state.setup_message_buffer, message, sizeof state.setup_message_buffer);
  state.setup_message = state.setup_message_buffer;
  throw SetupAbort{};
}

// A system error skips the hooks and unwinds instead; the message is then lasterror's value.
void keep_unwound_message() {
  Dag v = error_lasterror_name ? error_lasterror_name.op(1) : Dag();
  const char* text = v && (v.type() == NAME || v.type() == STRING) ? names_symbol_text(v) : unknown_error;
  copy_text_bounded(state.setup_message_buffer, text, sizeof state.setup_message_buffer);
  state.setup_message = state.setup_message_buffer;
}

// Decimal digits only; false for anything else or a value beyond the 64-bit range.
bool parse_decimal(const char* text, std::int64_t* out) {
  if (text == nullptr || *text == '\0') return false;
  bool negative = *text == '-';
  if (negative) ++text;
  if (*text == '\0') return false;
  std::int64_t v = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9') return false;
    if (__builtin_mul_overflow(v, 10, &v) || __builtin_add_overflow(v, *text - '0', &v)) return false;
  }
  *out = negative ? -v : v;
  return true;
}

// A field of -T: its leading digits (none: 0), saturating at the largest value.
std::uint64_t limit_field(const std::string& text) {
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    if (__builtin_mul_overflow(v, 10u, &v) || __builtin_add_overflow(v, static_cast<unsigned>(c - '0'), &v))
      return UINT64_MAX;
  }
  return v;
}

std::uint64_t kilobytes_to_bytes(std::uint64_t kb) {
  std::uint64_t bytes;
  return __builtin_mul_overflow(kb, 1024u, &bytes) ? UINT64_MAX : bytes;
}

void set_limit(int resource, std::uint64_t value) {
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max =
      value >= static_cast<std::uint64_t>(RLIM_INFINITY) ? RLIM_INFINITY : static_cast<rlim_t>(value);
  // A limit the process may not raise stays as it was; the run goes on under the old one.
  (void)setrlimit(resource, &limit);
}

// -T cpu,data,stack,core: null, or the option's error text.
const char* apply_test_limits(const char* argument) {
  std::vector<std::uint64_t> fields;
  std::string field;
  for (const char* p = argument;; ++p) {
    if (*p == ',' || *p == '\0') {
      fields.push_back(limit_field(field));
      field.clear();
      if (*p == '\0') break;
    } else {
      field.push_back(*p);
    }
  }
  for (std::size_t i = LIMIT_FIELDS; i < fields.size(); ++i)
    if (fields[i] != 0) return test_limit_arguments;
  fields.resize(LIMIT_FIELDS, 0);
  if (fields[1] != 0 && fields[1] < DATA_KB_MIN) return data_size;
  if (fields[2] != 0 && fields[2] < STACK_KB_MIN) return stack_size;
  if (fields[0] != 0) {
    // The system keeps a CPU limit in nanoseconds; seconds whose nanoseconds do not fit 64 bits
    // would wrap to a tiny limit, so they mean no limit.
    constexpr std::uint64_t cpu_seconds_max = UINT64_MAX / 1000000000;
    set_limit(RLIMIT_CPU, fields[0] > cpu_seconds_max ? UINT64_MAX : fields[0]);
    toplevel_startup_options.cpu_limit = fields[0];
  }
  if (fields[1] != 0) {
    toplevel_startup_options.data_limit = kilobytes_to_bytes(fields[1]);
    set_limit(RLIMIT_DATA, toplevel_startup_options.data_limit);
  }
  if (fields[2] != 0) {
    toplevel_startup_options.stack_limit = kilobytes_to_bytes(fields[2]);
    set_limit(RLIMIT_STACK, toplevel_startup_options.stack_limit);
  }
  if (fields[3] != 0) set_limit(RLIMIT_CORE, kilobytes_to_bytes(fields[3]));
  return nullptr;
}

// The absolute form of a directory; raises when it cannot be had.
std::string qualify_directory(const char* path) {
  char here[1024];
  if (getcwd(here, sizeof here) == nullptr) kernel_error(no_current_directory);
  if (chdir(path) != 0) kernel_error(no_such_directory);
  char there[1024];
  if (getcwd(there, sizeof there) == nullptr) {
    (void)chdir(here);
    kernel_error(cannot_qualify);
  }
  if (chdir(here) != 0) kernel_error(cannot_return);
  return there;
}

// -b: null, or the option's error text.
const char* add_library_directory(const char* argument, bool first) {
  std::string dir = qualify_directory(argument);
  std::string path = first ? dir : state.library_path_text + "," + dir;
  if (path.size() > LIBRARY_PATH_MAX) return library_names_too_long;
  state.library_path_text = path;
  if (first) state.library_dir = dir.substr(0, dir.find(','));
  return nullptr;
}

// A whole-number option within bounds.
bool number_in_range(const char* text, std::int64_t low, std::int64_t high, std::int64_t* out) {
  return parse_decimal(text, out) && *out >= low && *out <= high;
}

// Scans the kernel's options; null, or the error text to return.
const char* scan_options(int argc, char** argv) {
  bool first_b = true;
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "orvex";
  for (;;) {
    int letter = getopt_next(argc, argv, KERNEL_OPTION_LETTERS, program, KERNEL_OPERAND_TEXT);
    if (letter == -1) return nullptr;
    const char* arg = getopt_argument;
    std::int64_t n = 0;
    switch (letter) {
      case 'a':
        toplevel_startup_options.assertions = true;
        break;
      case 'b':
        if (const char* e = add_library_directory(arg, first_b)) return e;
        first_b = false;
        break;
      case 'c':
      case 'i':
        try {
          state.items.push_back(StartupItem{static_cast<char>(letter), arg});
        } catch (const std::bad_alloc&) {
          return out_of_memory;
        }
        break;
      case 'e':
        if (!number_in_range(arg, 0, 2, &n)) return error_break_range;
        kernel_settings.errorbreak = static_cast<std::int32_t>(n);
        break;
      case 'g':
        if (!number_in_range(arg, 1, GC_STEP_MAX, &n)) return gc_increment_range;
        gc_set_collection_step(static_cast<std::uint64_t>(n));
        break;
      case 'L': {
        int fd = ::open(arg, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) return log_file;
        if (toplevel_startup_options.log_fd >= 0) ::close(toplevel_startup_options.log_fd);
        toplevel_startup_options.log_fd = fd;
        mfile_read_log_fd = fd;
        break;
      }
      case 'q':
        kernel_settings.quiet = 1;
        break;
      case 's':
        toplevel_startup_options.no_startup_files = true;
        break;
      case 'T':
        if (const char* e = apply_test_limits(arg)) return e;
        break;
      case 't':
        copy_text_bounded(kernel_settings.prompt, "#-->", sizeof kernel_settings.prompt);
        kernel_settings.prettyprint = 0;
        kernel_settings.test_mode = 1;
        toplevel_startup_options.printbytes = false;
        break;
      case 'w':
        if (!number_in_range(arg, 0, 4, &n)) return warning_level_range;
        kernel_settings.warnlevel = static_cast<std::int32_t>(n);
        break;
      case 'z':
        toplevel_startup_options.restricted = true;
        break;
      case 'F':
      case 'l':
      case 'P':
        break;  // the terminal's own letters
      default:
        print_usage(program, KERNEL_OPTION_LETTERS, KERNEL_OPERAND_TEXT);
    }
  }
}

}  // namespace

Dag builtin_callback(BuiltinCall& call) { return callback_builtin(call.args); }

namespace {

void mark_shared_objects() {
  gc_mark(toplevel_order_term_one);
  gc_mark(toplevel_endcolon_request);
}

// The path component before the last one, then "update": P/lib gives P/update.
std::string update_directory(const std::string& dir) {
  std::size_t slash = dir.rfind('/');
  return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + update_dir_name;
}

bool file_readable(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The words of one libname component, whatever its length. The path depends on where the system
// is installed; were its strings sized to it or hashed into the string table, every later DAG
// would sit elsewhere, and with the address order the order of terms in sums and sets would
// change with the installation.
constexpr std::uint32_t LIBNAME_COMPONENT_WORDS = (LIBRARY_PATH_MAX + 64) / 4 + 4;

Dag path_string(const std::string& text) {
  return names_intern_environment_string(text.c_str(), LIBNAME_COMPONENT_WORDS);
}

// libname: each component of the path as a STRING, preceded by its update directory when that
// holds a check.m; one component is the STRING itself.
Dag make_libname(const char* path) {
  std::vector<Word> components;
  std::string text = path;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = text.find(',', start);
    std::string dir = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    std::string update = update_directory(dir);
    if (file_readable(update + update_check_file)) components.push_back(path_string(update).ref);
    components.push_back(path_string(dir).ref);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  if (components.size() == 1) return Dag(components[0]);
  Dag seq = new_dag_zeroed(dag_checked_length(components.size() + 1), TAG_EXPSEQ);
  for (std::size_t i = 0; i < components.size(); ++i) seq[static_cast<std::uint32_t>(i + 1)] = components[i];
  return simpl_simplify(seq);
}


}  // namespace

// What the other layers call in the top level, and the collector's book-keeping.
// gc(): the collector runs when the current statement ends.
Dag builtin_gc(BuiltinCall& call) {
  if (eval_seq_count(call.args) != 0) builtin_argument_error(call);
  std::uint64_t used = storage_state.words_allocated;
  gc_state.full_collection_due = true;
  gc_state.next_collection = used > 0 ? used - 1 : 0;
  return NULL_DAG;
}

namespace {

Dag status_integer(std::uint64_t v) { return integer_from_u64(v); }

}  // namespace

// The status line: words used, words allocated, processor time, the status step, the collection
// step, the words the collection returned, the words free after it, and the number of
// collections.
bool toplevel_status_wanted() {
  return state.status_line_ready && toplevel_startup_options.printbytes && kernel_settings.test_mode == 0;
}

void toplevel_send_status() {
  if (!state.status_line_ready) return;
  const GcStatistics& stats = gc_state.statistics;
  std::uint64_t used = gc_words_allocated_total();
  // The kernel's user CPU time, as kernelopts(cputime) and time() measure it.
  auto milliseconds = static_cast<std::int64_t>(cpu_time() * 1000);
  Dag time = milliseconds == 0 ? make_integer(0)
                               : new_float(status_integer(static_cast<std::uint64_t>(milliseconds)),
                                           make_integer(-3));
  Dag counters[] = {status_integer(used),
                    status_integer(storage_state.heap_words),
                    time,
                    status_integer(gc_state.collection_step),
                    status_integer(gc_state.collection_step),
                    status_integer(stats.words_returned),
                    status_integer(storage_state.free_words),
                    status_integer(stats.collections)};
  Dag args = new_dag_zeroed(9, TAG_EXPSEQ);
  for (std::uint32_t i = 0; i < 8; ++i) args.set_op(i + 1, counters[i]);
  toplevel_front_end_request("STATUS", args);
}

namespace {

#ifdef ORVEX_GC_VERIFY_BUILD
bool gc_verify_requested() {
  const char* v = std::getenv("ORVEX_GC_VERIFY");
  return v != nullptr && std::strcmp(v, "1") == 0;
}
#endif

void connect_services() {
#ifdef ORVEX_GC_VERIFY_BUILD
  // With ORVEX_GC_VERIFY=1 every statement ends in a collection and a walk of the whole heap,
  // so a root that some layer forgot shows at the statement that lost it.
  if (gc_verify_requested()) {
    gc_set_collection_step(1);
    gc_state.verify_each_statement = true;
  }
#endif
  state.status_line_ready = true;
  gc_add_root_source(mark_shared_objects);
}

}  // namespace

const char* library_directory() { return state.library_dir.c_str(); }
const char* library_path() { return state.library_path_text.c_str(); }

std::uint32_t toplevel_startup_item_count() { return static_cast<std::uint32_t>(state.items.size()); }
const StartupItem& toplevel_startup_item(std::uint32_t i) { return state.items[i]; }

void set_stack_limit() { eval_set_stack_limit(); }

void float_tables_init() {
  hfloat_tables_init();
  ieee_init();
}

void kernel_init(const char* path) {
  numbers_init();
  simpl_init();
  // The substitution memo, made again on a restart.
  struct_init();
  eval_init();
  // Procedure calls and scoping are made again on a restart, with the evaluator they serve.
  proc_calls_init();
  scope_init();
  debugger_init();
  connect_services();
  toplevel_order_term_one = simpl_simplify(new_dag3(TAG_FUNCTION, eval_predefined(PN_O).ref,
                                     new_dag2(TAG_EXPSEQ, make_integer(1).ref).ref));
  toplevel_endcolon_request = toplevel_make_request("GET", new_dag2(TAG_EXPSEQ, intern_name("endcolon").ref));
  eval_predefined(PN_libname)[1] = make_libname(path).ref;
  library_sysinit();
  // Again, now that libname and sysinit are set: anames leaves every name assigned so far out.
  eval_system_names_record();
  iolib_init();
}

void kernel_setup(int restart) {
  bool rebuild = restart != 0 || state.kernel_built;
  kernel_core_init();
  error_current_frame = &error_bottom_frame;
  error_bottom_frame = ErrorFrame{};
  error_bottom_frame.has_catcher = true;  // errors of the set-up unwind to here
  error_bottom_frame.depth = 1;
  error_state = ERRSTATE_ORDINARY;
  if (rebuild) {
    // The simplification table stays: it is weak, so the entries of the old run that nothing
    // references any more go at the next collection.
    mformat_backrefs_clear();
    iolib_close_all();
    names_init();
  }
  mformat_init();
  toplevel_reset();
  {
    ErrorHookScope hook(setup_error_hook);
    try {
      kernel_init(state.library_path_text.c_str());
      state.setup_message = nullptr;
      if (restart == 0) float_tables_init();
    } catch (const SetupAbort&) {
      // the hook kept the message
    } catch (const KernelUnwind&) {
      keep_unwound_message();
    }
  }
  error_bottom_frame.has_catcher = false;
  error_state = ERRSTATE_ORDINARY;
  state.kernel_built = true;
  toplevel_system_init_pending = true;
}

const char* kernel_restart() {
  kernel_setup(1);
  return state.setup_message;
}

const char* kernel_start(int argc, char** argv) {
  using namespace toplevel_messages;
  set_stack_limit();
  kernel_core_init();
  getopt_reset();
  if (toplevel_startup_options.log_fd >= 0) ::close(toplevel_startup_options.log_fd);
  if (mfile_read_log_fd == toplevel_startup_options.log_fd) mfile_read_log_fd = -1;
  toplevel_startup_options = StartupOptions{};
  state.items.clear();

  const char* install = std::getenv("ORVEX");
  if (install == nullptr) install = default_install_dir;
  char dir[LIBRARY_PATH_MAX + 2];
  int n = std::snprintf(dir, sizeof dir, library_dir_format, install);
  if (n < 0 || static_cast<std::size_t>(n) > LIBRARY_PATH_MAX) return library_names_too_long;
  state.library_dir = dir;
  state.library_path_text = dir;

  state.setup_message = nullptr;
  const char* failure = nullptr;
  error_current_frame = &error_bottom_frame;
  error_bottom_frame.has_catcher = true;  // an error of the option scan unwinds to here
  {
    ErrorHookScope hook(setup_error_hook);
    try {
      failure = scan_options(argc, argv);
    } catch (const SetupAbort&) {
      failure = state.option_error_buffer;
    } catch (const KernelUnwind&) {
      keep_unwound_message();  // a system error passes the hooks by
      failure = state.option_error_buffer;
    }
  }
  error_bottom_frame.has_catcher = false;
  error_state = ERRSTATE_ORDINARY;
  if (failure == state.option_error_buffer)
    std::snprintf(state.option_error_buffer, sizeof state.option_error_buffer, option_error_format,
                  state.setup_message_buffer);
  if (failure != nullptr) return failure;

  // A -T stack value changes the limit the recursion guard works from.
  set_stack_limit();
  state.setup_message = nullptr;
  kernel_setup(0);
  toplevel_first_statement_pending = true;
  return state.setup_message;
}

void print_usage(const char* program, const char* letters, const char* operands) {
  using namespace toplevel_messages;
  std::string flags;
  char fragment[64];
  for (const char* p = letters; *p != '\0'; ++p) {
    if (*p == ':') continue;
    if (p[1] != ':') flags.push_back(*p);
  }
  std::fprintf(stderr, usage_program, program);
  if (!flags.empty()) std::fprintf(stderr, usage_flags, flags.c_str());
  for (const char* p = letters; *p != '\0'; ++p) {
    if (*p != ':' && p[1] == ':') {
      std::snprintf(fragment, sizeof fragment, usage_argument, *p);
      std::fputs(fragment, stderr);
    }
  }
  std::fprintf(stderr, usage_operands, operands != nullptr ? operands : "");
  std::fputc('\n', stderr);
  std::fflush(stderr);
  kernel_exit(1);
}

void kernel_cleanup() {
  iolib_close_all();
  archive_close_all();
  if (toplevel_startup_options.log_fd >= 0) {
    ::close(toplevel_startup_options.log_fd);
    if (mfile_read_log_fd == toplevel_startup_options.log_fd) mfile_read_log_fd = -1;
    toplevel_startup_options.log_fd = -1;
  }
}

void kernel_exit(int status) {
  kernel_cleanup();
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}
