// The start-up state and the top level as the rest of the kernel sees them, and the extension
// points that layers built later fill in.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"
#include "kernel/toplevel/toplevel.h"

// ---- Start-up state ----
constexpr std::uint32_t LIBRARY_PATH_MAX = 255;  // characters of the library path

struct StartupOptions {
  bool assertions = false;         // -a: kernelopts(ASSERT) starts true
  bool no_startup_files = false;   // -s
  bool restricted = false;         // -z: system calls and redirection disabled
  bool printbytes = true;          // kernelopts(printbytes); -t clears it
  int log_fd = -1;                 // -L
  std::uint64_t cpu_limit = 0;     // -T, seconds (0: not set)
  std::uint64_t data_limit = 0;    // -T, bytes
  std::uint64_t stack_limit = 0;   // -T, bytes
};
extern StartupOptions toplevel_startup_options;

// The start-up items of options -c (a statement) and -i (a file), in command-line order.
struct StartupItem {
  char letter;
  const char* text;  // points into the process's argument vector
};
std::uint32_t toplevel_startup_item_count();
const StartupItem& toplevel_startup_item(std::uint32_t i);

// Shared objects made at set-up: O(1) and the prepared request INTERFACE_GET(endcolon).
extern Dag toplevel_order_term_one;
extern Dag toplevel_endcolon_request;

// The library directory ("<installation>/lib", or the first -b) and the comma-separated path.
const char* library_directory();
const char* library_path();

// Computes the recursion limit from the stack limit and records the stack base here.
void set_stack_limit();
// Builds (restart 0) or rebuilds (1) the kernel's tables and predefined objects; the set-up error
// text is kept for kernel_start and kernel_restart.
void kernel_setup(int restart);
// kernel_setup(1); null, or the set-up error text.
const char* kernel_restart();
// Creates the predefined objects on top of the tables, with `libname` made from the path.
void kernel_init(const char* library_path_text);
void float_tables_init();
// Closes the iolib streams and the cached library archives.
void kernel_cleanup();
// The status line (INTERFACE_STATUS with the counters of storage, time and collections), sent
// once the kernel's tables are made; before that, nothing. It is wanted after a collection when
// kernelopts(printbytes) is on and the interface is not in test mode.
bool toplevel_status_wanted();
void toplevel_send_status();

// Set by every set-up, consumed by the next statement.
extern bool toplevel_system_init_pending;
// Set by kernel_start, consumed by the first statement.
extern bool toplevel_first_statement_pending;

// ---- The top level ----
// Nesting depth of kernel_toplevel (0 outside any call).
extern int toplevel_nesting;

// The front-end connection: the callbacks and the cookie of the outermost call, the print flag
// (RESULT requests go out only while it is set) and the copy flag of the current call.
struct FrontEndConnection {
  InterfaceCallback callback = nullptr;  // null: the start-up callback (warnings on stderr)
  InterruptPoll poll = nullptr;
  void* cookie = nullptr;
  int print_flag = 1;
  int copy_flag = 0;
};
extern FrontEndConnection toplevel_connection;
// Installs the callbacks of an outermost call; null ones answer NULL and never interrupt.
void toplevel_connection_install(InterfaceCallback callback, InterruptPoll poll, void* cookie);

// Forgets what the top level kept of the run before a set-up (the last error for tracelast).
void toplevel_reset();
// The `restart` statement: outside the top level runs kernel_restart, inside starts over.
void restart_kernel();
// INTERFACE_CHAR(STRING text) straight to the front end; answers 1.
int interface_char(const char* text);
int interface_flush();
// Formatted text output through interface_char (512 bytes at most).
void text_outf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Sends a request straight to the front end's callback with the cookie: no alias reversal, no
// print preprocessing, no copy; the answer is dropped. What the top level sends itself.
void toplevel_send(Dag request);
// FUNCTION(NAME "INTERFACE_" + stream, EXPSEQ args).
Dag toplevel_make_request(const char* stream, Dag args);
// toplevel_make_request(stream, args) sent through interface_request; the front end's answer.
Dag toplevel_front_end_request(const char* stream, Dag args);
// The built-in `callback`: INTERFACE_CALLBACK(args) and its answer.
Dag callback_builtin(Dag args);

// ---- Output preprocessing ----
// e rewritten for display (e itself when nothing changes): calls f(...) with a `print/f`
// procedure become its answer, tables, arrays and hfarrays printable calls, and with top set a
// name standing for a procedure, table or hfarray its value. Each subexpression is rewritten
// once per call. A printlevel of magnitude above 4 is 1 while it runs.
Dag print_preprocess(Dag e, bool top);

// Sets printlevel (and the current activation's trace level) for its lifetime and restores
// both on every way out, errors included.
class PrintlevelScope {
 public:
  explicit PrintlevelScope(std::int32_t level);
  ~PrintlevelScope();
  PrintlevelScope(const PrintlevelScope&) = delete;
  PrintlevelScope& operator=(const PrintlevelScope&) = delete;

 private:
  Word stored_;
  Word trace_level_;
};
// printlevel as a machine integer (1 when it is no integer).
std::int32_t toplevel_printlevel_now();

// ---- Message records ----
// A DEBUG record: operand 1 the kind as an integer DAG, then the kind's operands:
constexpr std::int32_t DEBUG_KIND_REMEMBERED = 0;    // procedure name or NULL, function, args, value
constexpr std::int32_t DEBUG_KIND_ENTER = 1;         // procedure name, arguments
constexpr std::int32_t DEBUG_KIND_EXIT = 2;          // procedure name, values, caller or NULL
constexpr std::int32_t DEBUG_KIND_ERROR = 3;         // procedure name or NULL, message
constexpr std::int32_t DEBUG_KIND_INTERRUPT = 4;     // none
constexpr std::int32_t DEBUG_KIND_STATEMENT = 5;     // statement, procedure
constexpr std::int32_t DEBUG_KIND_LOCALS = 6;        // local equations
constexpr std::int32_t DEBUG_KIND_CALLED = 7;        // procedure name, arguments[, statement text]
constexpr std::int32_t DEBUG_KIND_SYSTEM_ERROR = 8;  // message
constexpr std::int32_t DEBUG_KIND_ERROR_EXIT = 10;   // procedure name, values, caller or NULL
constexpr std::int32_t DEBUG_KIND_EXECUTE = 11;      // procedure name, arguments
Dag toplevel_make_debug_record(std::int32_t kind, Dag operands);
// The request a DEBUG record becomes (INTERFACE_DIAG, INTERFACE_ERROR or INTERFACE_INTR with
// its text parts). Each record is shown to the debug record hook first.
Dag debug_record_to_request(Dag record);
// Sees every DEBUG record on its way to the front end: the source reader sets it, so that an
// error record marks the reading of a file failed. Null: none.
using DebugRecordHook = void (*)(Dag record);
void toplevel_set_debug_record_hook(DebugRecordHook hook);

