// Terminal stream handlers: the answers of the text terminal to the kernel's interface requests.
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

#include "formatter/records.h"
#include "formatter/render.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/util.h"
#include "kernel/files/source_reader.h"
#include "kernel/iface/streams.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/printer.h"
#include "kernel/toplevel/toplevel.h"
#include "tty/limits.h"
#include "tty/messages.h"
#include "tty/tty.h"

// Answers the kernel's interface requests on a text terminal. The HANDLERS table ties each request
// name to a function, and tty_register_handlers installs them all. Values are printed either by
// the linear printer or by the two-dimensional formatter, both of which write through tty_putc.
// Errors from printing, plotting and help come together in report_with_prefix, which hands them to
// the ERROR handler. The handlers share tty_settings, while the formatter works from fmt_settings,
// which is refreshed from it before each two-dimensional print.
TtyServices tty_services{.get_key = tty_get_key,
                         .edit_line = tty_edit_line,
                         .queue_keys = tty_queue_keys};

namespace {

// SIGWINCH only notes the change; the size is read again before the next output.
volatile std::sig_atomic_t window_resized = 0;
void note_window_resized(int) { window_resized = 1; }

FmtLabelList label_list{0, 0, nullptr};
FmtSettings fmt_settings{};
Dag last_labelled;      // registered as a collector root while set
int reporting_error = 0;  // a printing error raised while a printing error is printed

// Flags of the linear printer for the request kinds.
constexpr unsigned PRINT_FLAGS_RESULT = 0;
constexpr unsigned PRINT_FLAGS_DIAG = 4;
constexpr unsigned PRINT_FLAGS_WARN = 1;

void linear_putc(void* cookie, int character) { tty_putc(cookie, character); }
void linear_error(void* cookie, const char* text) { tty_print_error(cookie, text); }

bool is_expseq(Dag d) { return d && d.type() == EXPSEQ; }
// The length counts the header word as well, hence the minus one. Anything but an EXPSEQ counts as
// 0 elements, so handlers that check the count turn it away.
int element_count(Dag seq) { return is_expseq(seq) ? static_cast<int>(seq.length()) - 1 : 0; }

Dag name_true() { return intern_name("true"); }
Dag name_false() { return intern_name("false"); }

void print_seq(Dag args, const char* separator, unsigned flags, void* cookie) {
  print_linear_seq(args, separator, linear_putc, linear_error, tty_settings.screenwidth, flags,
                   cookie);
  tty_putc(cookie, '\n');
}

// An EXPSEQ of two NAMEs, given to the ERROR handler.
Dag report_with_prefix(void* cookie, const char* prefix, const char* text) {
  // Printing a report can fail in turn, and linear_error then leads back here through
  // tty_print_error. The counter marks that second entry, which writes plain text and so ends the
  // chain. Leave lowers it again on every way out.
  if (reporting_error > 0) {
    // The report itself failed to print: write it plainly rather than recurse.
    tty_puts(cookie, prefix);
    tty_puts(cookie, text);
    tty_putc(cookie, '\n');
    return NULL_DAG;
  }
  ++reporting_error;
  struct Leave {
    ~Leave() { --reporting_error; }
  } leave;
  Dag first = intern_name(prefix);
  Dag second = intern_name(text);
  return tty_on_error(cookie, new_dag3(TAG_EXPSEQ, first.ref, second.ref));
}

int print_putc(void* cookie, int character) {
  tty_putc(cookie, character);
  // An interrupt is reported only at a newline, so the line being written is finished first.
  return character == '\n' && interrupt_flag != 0 ? 1 : 0;
}

void refresh_fmt_settings() {
  fmt_settings.indent_amount = tty_settings.indentamount;
  tty_refresh_fmt_settings(&fmt_settings);
  fmt_settings.width = tty_settings.screenwidth;
}

void init_fmt_settings() {
  fmt_settings.reserved0 = "";
  fmt_settings.reserved1 = 0;
  fmt_settings.size_levels = 0;
  fmt_settings.width = tty_settings.screenwidth;
  fmt_settings.height = 999999;  // no page limit
  fmt_settings.indent_amount = 4;
  fmt_settings.first_margin = 0;
  fmt_settings.rest_margin = 0;
  fmt_settings.line_gap = 1;
  fmt_settings.labelling = 0;
  fmt_settings.label_width = 0;
  fmt_settings.verboseproc = 2;
  fmt_settings.showassumed = 0;
  fmt_settings.float_digits = -1;
  fmt_settings.label_sink = &label_list;
}

Dag print_two_d(Dag dag, void* cookie) {
  refresh_fmt_settings();
  int status = fmt_print_chars(dag, &fmt_settings, print_putc, tty_set_attribute, 1, cookie);
  if (const char* text = fmt_error_text(status)) {
    tty_putc(cookie, '\n');
    return tty_print_error(cookie, text);
  }
  if (label_list.any != 0) {
    // The old expression is released while the variable still holds it, and the new one is
    // protected once it is stored. As a root it outlives collections, so tty_last_labelled can
    // still hand it out later.
    if (last_labelled) gc_unprotect(last_labelled);
    last_labelled = dag;
    gc_protect(last_labelled);
  }
  tty_putc(cookie, '\n');
  return NULL_DAG;
}

// Bytes from the kernel's word count, as the status line wants them; a count past any heap (one
// whose bytes do not fit 64 bits) shows as 0.
void put_status_bytes(Dag used) {
  char text[48];
  std::int64_t words = 0;
  std::int64_t bytes = 0;
  // Four bytes to a word: 1000 words show as 4000. The multiplication is checked, so an overflow
  // gives 0 and not a wrapped number.
  if (!integer_to_i64(used, &words) || __builtin_mul_overflow(words, std::int64_t{4}, &bytes)) bytes = 0;
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(bytes));
  tty_puts(nullptr, text);
}

// The banner's logo: five lines of fourteen columns.
constexpr const char* LOGO_ART[5] = {
    " .--------.   ",
    "/  \\    /  \\  ",
    "|   >--<   |  ",
    "\\  /    \\  /  ",
    " '--------'   ",
};
constexpr const char* LOGO_NOTICE[3] = {
    "Computer algebra at the terminal.",
    "End each statement with ; to see its value, or : to hide it.",
    "Leave with quit.",
};
constexpr const char* LOGO_HELP_LINE = "Type ? for help.";
constexpr const char* PRODUCT_NAME = "Orvex";

constexpr const char* KNOWN_ANSI_TERMINALS[] = {
    "xterm", "vt100", "vt102", "vt220", "vt240", "vt320", "vt340", "aixterm", "dxterm", "ansi",
};

struct HandlerEntry {
  const char* stream;
  StreamHandler handler;
};
// Names may share a handler: INFO prints as LPRINT does, and FATALERR as ERROR does.
constexpr HandlerEntry HANDLERS[] = {
    {"DONE", tty_on_done},         {"RESULT", tty_on_result},     {"CHAR", tty_on_char},
    {"DEBUG", tty_on_debug},       {"ERROR", tty_on_error},       {"LPRINT", tty_on_lprint},
    {"DIAG", tty_on_diag},         {"SET", tty_on_set},           {"START", tty_on_start},
    {"HELP", tty_on_help},         {"STOP", tty_on_stop},         {"STATUS", tty_on_status},
    {"LOGO", tty_on_logo},         {"READLINE", tty_on_readline}, {"GET", tty_on_get},
    {"WARN", tty_on_warn},         {"PRINT", tty_on_print},       {"REDIRECT", tty_on_redirect},
    {"INFO", tty_on_lprint},       {"PLOT", tty_on_plot},         {"PLOT3D", tty_on_plot3d},
    {"CALLBACK", tty_on_callback}, {"INTR", tty_on_intr},         {"FATALERR", tty_on_error},
};

}  // namespace

void tty_init_print_settings() { init_fmt_settings(); }

// Sets only the fields that follow the user's settings; refresh_fmt_settings adds the width and
// the indent amount itself.
void tty_refresh_fmt_settings(FmtSettings* settings) {
  settings->rest_margin = tty_settings.indentamount;
  settings->labelling = tty_settings.labelling;
  settings->label_width = tty_settings.labelwidth;
  settings->verboseproc = tty_settings.verboseproc;
  settings->showassumed = tty_settings.showassumed;
}

void tty_register_handlers() {
  // The table must be set up before anything is installed in it, and the window size read before
  // init_fmt_settings, which copies the screen width.
  stream_table_init(TTY_STREAM_HANDLERS);
  for (const HandlerEntry& e : HANDLERS) stream_install(nullptr, e.stream, e.handler);
  tty_output = stdout;
  tty_window_size(0);
  init_fmt_settings();
  std::signal(SIGWINCH, note_window_resized);
  // A program started with interrupts ignored keeps ignoring them.
  if (std::signal(SIGINT, tty_sigint) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
}

void tty_window_size_check() {
  if (window_resized == 0) return;
  // Cleared before the size is read, so a resize that arrives in between sets it again and is
  // picked up by the next check.
  window_resized = 0;
  tty_window_size(SIGWINCH);
}

void tty_window_size(int signal) {
  tty_settings.screenwidth = 0;
  tty_settings.screenheight = 0;
  bool terminal = tty_output_is_terminal();
  winsize size{};
  // The size is asked of descriptor 2, standard error, not of the stream that output goes to.
  if (terminal && ioctl(2, TIOCGWINSZ, &size) == 0) {
    tty_settings.screenheight = size.ws_row;
    tty_settings.screenwidth = size.ws_col;
  }
  // Signal 0 marks the call at start-up, the only one that fills in default sizes and looks at
  // TERM. After a SIGWINCH a size that cannot be read stays 0.
  if (signal == 0) {
    if (tty_settings.screenheight == 0) tty_settings.screenheight = TTY_DEFAULT_ROWS;
    if (tty_settings.screenwidth == 0) tty_settings.screenwidth = TTY_DEFAULT_COLUMNS;
    if (const char* term = std::getenv("TERM")) {
      for (const char* known : KNOWN_ANSI_TERMINALS)
        if (std::strcmp(term, known) == 0) tty_settings.ansi = 1;
    }
  }
  // On a terminal one column is kept free: 80 columns give a width of 79. The test for a positive
  // width keeps an unknown size at 0 instead of -1.
  if (terminal && tty_settings.screenwidth > 0) --tty_settings.screenwidth;
}

Dag tty_on_done(void*, Dag) { return NULL_DAG; }
Dag tty_on_start(void*, Dag) { return NULL_DAG; }

// There is no return value because kernel_exit does not come back.
Dag tty_on_stop(void*, Dag) { kernel_exit(0); }

Dag tty_on_print(void* cookie, Dag args) {
  if (tty_settings.prettyprint == 0) {
    print_linear(args, linear_putc, linear_error, tty_settings.screenwidth, PRINT_FLAGS_RESULT,
                 cookie);
    tty_putc(cookie, '\n');
    return NULL_DAG;
  }
  return print_two_d(args, cookie);
}

Dag tty_on_result(void* cookie, Dag args) { return tty_on_print(cookie, args); }

Dag tty_on_lprint(void* cookie, Dag args) {
  print_seq(args, "   ", PRINT_FLAGS_DIAG, cookie);
  return NULL_DAG;
}

Dag tty_on_diag(void* cookie, Dag args) {
  print_seq(args, "", PRINT_FLAGS_DIAG, cookie);
  return NULL_DAG;
}

Dag tty_on_error(void* cookie, Dag args) {
  // The attribute is set around the message alone and put back to 0, so that output after it
  // prints normally.
  tty_set_attribute(cookie, 3);
  print_seq(args, "", PRINT_FLAGS_DIAG, cookie);
  tty_set_attribute(cookie, 0);
  // Input is skipped only when no file is being read and errorbreak is above 1.
  if (files_input_depth() == 0 && tty_settings.errorbreak > 1) tty_skip_input_on_error();
  return NULL_DAG;
}

Dag tty_on_warn(void* cookie, Dag args) {
  if (element_count(args) < 2) return NULL_DAG;
  Dag level = args.op(1);
  // The level must be a positive integer of a single word. It is compared with INT_MAX before the
  // cast, so a large value cannot turn negative and slip under warnlevel. With warnlevel 2, a
  // warning of level 2 prints and one of level 3 is dropped.
  if (level.shape() != (TAG_INTPOS | 2) || level[1] > static_cast<Word>(INT_MAX) ||
      static_cast<std::int32_t>(level[1]) > tty_settings.warnlevel)
    return NULL_DAG;
  // The level stands in for the prefix while the warning prints, then goes back.
  struct PutBack {
    // The caller's own sequence is altered for the printing, so the destructor restores it on
    // every way out.
    Dag seq, level;
    ~PutBack() { seq.set_op(1, level); }
  } put_back{args, level};
  args.set_op(1, intern_name(MSG_WARNING));
  print_seq(args, "", PRINT_FLAGS_WARN, cookie);
  return NULL_DAG;
}

Dag tty_on_char(void* cookie, Dag args) {
  if (element_count(args) >= 1 && dag_is_symbol(args.op(1))) tty_puts(cookie, names_symbol_text(args.op(1)));
  return NULL_DAG;
}

Dag tty_on_debug(void* cookie, Dag args) {
  if (args && args.length() >= 2 && dag_is_symbol(args.op(1))) tty_puts(cookie, names_symbol_text(args.op(1)));
  return NULL_DAG;
}

Dag tty_on_set(void*, Dag args) { return interface_set(args, &tty_settings); }
Dag tty_on_get(void*, Dag args) { return interface_get(args, &tty_settings); }

Dag tty_on_readline(void*, Dag args) {
  // A first element of 0 asks for statement input, the only kind that gets a prompt, and then only
  // when quiet is off.
  bool statement_input = element_count(args) >= 1 && integer_equals_int(args.op(1), 0);
  const char* prompt = statement_input && tty_settings.quiet == 0 ? tty_settings.prompt : "";
  char text[TTY_READLINE_CHARS + 1];
  int stored = 0;
  // Stops after a newline, which stays in the text, at the end of input, or when the buffer is
  // full, so a longer line arrives in pieces over several requests. An end of input before any
  // character gives the empty name.
  while (stored < TTY_READLINE_CHARS) {
    int c = tty_next_char(prompt, statement_input);
    if (c < 0) break;
    text[stored++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  text[stored] = '\0';
  return intern_name(text);
}

Dag tty_on_redirect(void*, Dag args) {
  tty_output_changed();
  // Any earlier redirection is closed first, whatever is asked for now. A request without a file
  // name therefore just returns output to stdout, and a file that cannot be opened leaves it there
  // too.
  if (tty_output != stdout) {
    if (tty_output != nullptr) std::fclose(tty_output);
    tty_output = stdout;
  }
  if (element_count(args) == 2 && dag_is_symbol(args.op(1))) {
    const char* mode = integer_equals_int(args.op(2), 0) ? "w" : "a";
    std::FILE* file = std::fopen(names_symbol_text(args.op(1)), mode);
    if (file == nullptr) return name_false();
    tty_output = file;
  }
  return name_true();
}

namespace {

Dag plot_request(void* cookie, Dag args, int dimension) {
  if (tty_services.plot_entry == nullptr) {
    tty_plot_error(cookie, MSG_NO_PLOT_DEVICE);
  } else {
    // The driver draws on the current output, which a writeto may have made a file.
    tty_services.plot_entry(args, nullptr, tty_plot_error, 0, &tty_settings, dimension, cookie,
                            tty_output);
  }
  return NULL_DAG;
}

}  // namespace

Dag tty_on_plot(void* cookie, Dag args) { return plot_request(cookie, args, 2); }
Dag tty_on_plot3d(void* cookie, Dag args) { return plot_request(cookie, args, 3); }

Dag tty_on_status(void*, Dag args) {
  if (tty_settings.quiet != 0 || element_count(args) < 3) return NULL_DAG;
  Dag used = args.op(1), allocated = args.op(2), time = args.op(3);
  if (!dag_is_integer(used) || !dag_is_integer(allocated) || !dag_is_number(time)) return NULL_DAG;
  // Kept so that output can be put back below. If stderr stayed in tty_output, the next redirect
  // request would close it as if it were a file.
  std::FILE* saved = tty_output;
  // In test mode status lines go to standard error, apart from the transcript; only the line
  // itself goes there, so a redirection stays as it was.
  if (tty_settings.test_mode != 0 && !integer_equals_int(used, 1) && !integer_equals_int(used, 2)) {
    tty_flush();  // what is buffered for standard output comes first where the two are joined
    tty_output = stderr;
  }
  char text[96];
  tty_puts(nullptr, MSG_STATUS_HEAD);
  put_status_bytes(used);
  tty_puts(nullptr, ", alloc=");
  put_status_bytes(allocated);
  std::snprintf(text, sizeof text, ", time=%1.2f\n", dag_to_double(time));
  tty_puts(nullptr, text);
  tty_output = saved;
  return NULL_DAG;
}

Dag tty_on_help(void* cookie, Dag args) {
  tty_pager_reset();
  if (tty_services.help_stream_request == nullptr) {
    // Without a help front there is no help path to set; only a request for help fails.
    Dag operation = element_count(args) >= 1 ? args.op(1) : Dag();
    // Setting the help path is passed over silently, so doing so at start-up raises no error where
    // there is no help.
    if (dag_is_symbol(operation) && std::strcmp(names_symbol_text(operation), "setpath") == 0) return NULL_DAG;
    return tty_help_error(cookie, MSG_NO_HELP);
  }
  return tty_services.help_stream_request(args, tty_pager_putc, tty_set_attribute, tty_help_error,
                                          tty_settings.screenwidth - 1, cookie);
}

Dag tty_on_logo(void* cookie, Dag args) {
  if (tty_settings.quiet != 0 || tty_settings.test_mode != 0) return NULL_DAG;
  if (element_count(args) < 1 || !dag_is_symbol(args.op(1))) return NULL_DAG;
  tty_puts(cookie, LOGO_ART[0]);
  tty_puts(cookie, PRODUCT_NAME);
  tty_puts(cookie, " ");
  tty_puts(cookie, TTY_RELEASE);
  tty_puts(cookie, " (");
  tty_puts(cookie, names_symbol_text(args.op(1)));
  tty_puts(cookie, ")\n");
  // The middle three rows of the art each carry one notice, hence art row i + 1 beside notice i;
  // the first and last rows are written apart from the loop.
  for (int i = 0; i < 3; ++i) {
    tty_puts(cookie, LOGO_ART[i + 1]);
    tty_puts(cookie, LOGO_NOTICE[i]);
    tty_putc(cookie, '\n');
  }
  tty_puts(cookie, LOGO_ART[4]);
  tty_puts(cookie, LOGO_HELP_LINE);
  tty_putc(cookie, '\n');
  return NULL_DAG;
}

Dag tty_on_callback(void* cookie, Dag) {
  tty_on_error(cookie, new_dag2(TAG_EXPSEQ, intern_name(MSG_CALLBACK).ref));
  return NULL_DAG;
}

Dag tty_on_intr(void* cookie, Dag) {
  return tty_on_error(cookie, new_dag2(TAG_EXPSEQ, intern_name(MSG_INTERRUPTED).ref));
}

Dag tty_print_error(void* cookie, const char* text) {
  return report_with_prefix(cookie, MSG_PRINTING_ERROR, text);
}
Dag tty_plot_error(void* cookie, const char* text) {
  return report_with_prefix(cookie, MSG_PLOTTING_ERROR, text);
}
Dag tty_help_error(void* cookie, const char* text) {
  return report_with_prefix(cookie, MSG_HELP_ERROR, text);
}

Dag tty_last_labelled() { return last_labelled; }
// While any is 0 the count is not looked at, so the answer is 0 whatever it holds.
int tty_label_count() { return label_list.any != 0 ? label_list.count : 0; }
Dag tty_label_item(int n) {
  // Labels are numbered from 1, so item 1 is items[0]; a number out of range gives a null Dag.
  if (n < 1 || n > tty_label_count() || label_list.items == nullptr) return Dag();
  return label_list.items[n - 1];
}
