// The text terminal: program, stream handlers, output layer and statement input.
#pragma once

#include <csignal>
#include <cstdio>
#include <string>

#include "kernel/core/dag.h"
#include "kernel/iface/interface.h"
#include "kernel/plotlink/plotlink.h"

// ---- The program and its read-eval-print loop ----

// What the terminal keeps beside the interface settings.
struct TtyState {
  int eof_quits = 1;    // -F clears it: end of non-terminal input continues at the terminal
  int parse_only = 0;   // -P
  int latex_mode = 0;   // set by the first -l: the LaTeX filter's handlers and character source
};

// The one settings record of the run; every handler and the input layer read and write it.
extern InterfaceSettings tty_settings;
extern TtyState tty_state;
extern volatile std::sig_atomic_t interrupt_flag;

int tty_main(int argc, char** argv);
const char* tty_version_text();
const char* tty_install_dir();
Dag tty_interface_callback(void* cookie, Dag request);
void tty_sigint(int signal);
int tty_poll_interrupt(void* cookie);
Dag tty_label_value(void* cookie, int n);
void tty_end_of_input(void* cookie, long position);

// The program path that tty_install_dir works from (argv[0]); tests may set it.
void tty_set_program_path(const char* path);
const char* tty_program_path();
// Forgets the computed installation directory, so that the next call computes it again.
void tty_forget_install_dir();

// ---- Stream handlers ----

void tty_register_handlers();
// The terminal's 2-D output settings, as handler set-up makes them (filter mode's -l t uses them).
void tty_init_print_settings();
// Copies what a formatter run takes from the interface settings before each result: the rest
// margin, labelling, label width, verboseproc and showassumed.
struct FmtSettings;
void tty_refresh_fmt_settings(FmtSettings* settings);
// Reads the window size: at start-up (signal 0: defaults where none is known) or after the
// window changed (SIGWINCH).
void tty_window_size(int signal);
// Reads the size again when SIGWINCH arrived since the last reading; called before output.
void tty_window_size_check();

Dag tty_on_done(void* cookie, Dag args);
Dag tty_on_start(void* cookie, Dag args);
Dag tty_on_stop(void* cookie, Dag args);
Dag tty_on_print(void* cookie, Dag args);
Dag tty_on_result(void* cookie, Dag args);
Dag tty_on_lprint(void* cookie, Dag args);
Dag tty_on_diag(void* cookie, Dag args);
Dag tty_on_error(void* cookie, Dag args);
Dag tty_on_warn(void* cookie, Dag args);
Dag tty_on_char(void* cookie, Dag args);
Dag tty_on_debug(void* cookie, Dag args);
Dag tty_on_set(void* cookie, Dag args);
Dag tty_on_get(void* cookie, Dag args);
Dag tty_on_readline(void* cookie, Dag args);
Dag tty_on_redirect(void* cookie, Dag args);
Dag tty_on_plot(void* cookie, Dag args);
Dag tty_on_plot3d(void* cookie, Dag args);
Dag tty_on_status(void* cookie, Dag args);
Dag tty_on_help(void* cookie, Dag args);
Dag tty_on_logo(void* cookie, Dag args);
Dag tty_on_callback(void* cookie, Dag args);
Dag tty_on_intr(void* cookie, Dag args);

Dag tty_print_error(void* cookie, const char* text);
Dag tty_plot_error(void* cookie, const char* text);
Dag tty_help_error(void* cookie, const char* text);

// The last 2-D output that made labels, and its labels (null and 0 before the first).
Dag tty_last_labelled();
int tty_label_count();
Dag tty_label_item(int n);  // 1-based

// Extension points of the plot entry and the help front. Unset, a plot answers
// "Plotting error, ..." and a help request "Help error, ...".
using TtyErrorReport = PlotErrorRoutine;
using TtyPlotEntry = int (*)(Dag args, PlotPutByte put_byte, TtyErrorReport on_error, int storage,
                             InterfaceSettings* settings, int dimension, void* cookie,
                             std::FILE* terminal);
using TtyHelpRequest = Dag (*)(Dag args, int (*put_char)(void*, int),
                               int (*put_attribute)(void*, int), TtyErrorReport on_error,
                               int width, void* cookie);
using TtyHelpQuery = void (*)(const char* text);
struct TtyServices {
  TtyPlotEntry plot_entry = ::plot_entry;
  TtyHelpRequest help_stream_request = nullptr;
  TtyHelpQuery help_query = nullptr;
  // Reads one key for the pager; unset, one byte of standard input.
  int (*get_key)() = nullptr;
  // The interactive line editor, used where both standard input and output are terminals:
  // edits the line in place and answers Enter (10), next (14), previous (16), search (18) or
  // the end of input (-1). Unset, lines are read a line at a time.
  int (*edit_line)(char* line, int width, int first, const char* prompt) = nullptr;
  // Queues keys for the line editor; unset (no editor), nothing is queued.
  bool (*queue_keys)(const int* keys, int count) = nullptr;
};
extern TtyServices tty_services;

// ---- Output layer ----

// The current output stream: standard output unless REDIRECT installed a file.
extern std::FILE* tty_output;

int tty_putc(void* cookie, int character);
void tty_puts(void* cookie, const char* text);
void tty_flush();
int tty_set_attribute(void* cookie, int kind);
int tty_pager_putc(void* cookie, int character);
void tty_pager_reset();
void tty_set_pager_title(const char* title);
void tty_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// True when the current output stream is a terminal.
bool tty_output_is_terminal();
// Forgets whether the output was a terminal: called when the output stream changes.
void tty_output_changed();

// ---- Statement input ----

void tty_begin_statement();
int tty_statement_char(void* cookie);
int tty_next_char(const char* prompt, bool escapes);
void tty_reset_line();
void tty_skip_input_on_error();
bool tty_should_echo();
int tty_input_escape(char* line);
int tty_read_input_char();
char* tty_read_input_line(char* buffer, int size);
void tty_syntax_error(void* cookie, long unused, const char* message);
void tty_parse_warning(void* cookie, long unused, const char* message);
// Standard input is a terminal, or the input was switched to the terminal.
bool tty_input_is_interactive();
void tty_help_query(const char* text);

// The line that the line input holds, its newline included.
const std::string& tty_current_input_line();

// ---- Raw keyboard and key queue ----

void tty_raw_init();
void tty_raw_on();
void tty_raw_off();
void tty_do_quit();
void tty_do_stop();
// SIGQUIT or SIGTSTP arrived while the terminal was raw and has not been acted on.
bool tty_quit_pending();
bool tty_stop_pending();
void tty_push_key(int byte);
// Queues a key before every key already queued: keys a command expands into act first.
void tty_push_key_front(int byte);
int tty_pop_key();  // -1 when the queue is empty
bool tty_queue_keys(const int* keys, int count);
void tty_drain_input();
// The next key (carriage return as newline), or TTY_KEY_END when the terminal gives no more.
int tty_read_key();
int tty_get_key();

// ---- Line editor ----

int tty_edit_line(char* line, int width, int first, const char* prompt);
int tty_complete(const char* line, int cursor);
int tty_list_matches();

// ---- LaTeX filter mode ----

void latex_suboption(const char* text);
void latex_mode_init();
bool latex_mode_active();
int latex_input_state();  // 0 copying document text, 1 inside an input environment, 2 dropping
void latex_set_width(double inches);
int latexFilterChar(void* cookie);
void latex_register_handlers();
void latex_switch_env(int env);
void latex_begin_env(int env, bool with_arguments);
void latex_end_env(bool with_arguments);
void latex_close_env();
void latex_output_env(Dag dag, int env);
// After a syntax error: character output, and the next character starts a line.
void latex_after_syntax_error();
// Environments of the filter's output, by their keyword numbers.
constexpr int LATEX_ENV_INPUT = 8;
constexpr int LATEX_ENV_TTYOUT = 10;

// The interface request INTERFACE_<stream>(texts...) as NAMEs, sent through the default table.
Dag tty_send_names(const char* stream, const char* const* texts, int count, void* cookie);
