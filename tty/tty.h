// The text terminal: program, stream handlers, output layer and statement input.
#pragma once

#include <csignal>
#include <cstdio>

#include "kernel/core/dag.h"
#include "kernel/iface/interface.h"
#include "kernel/plotlink/plotlink.h"

// ---- The program and its read-eval-print loop ----

// What the terminal keeps beside the interface settings.
struct TtyState {
  int eof_quits = 1;    // -F clears it: end of non-terminal input continues at the terminal
  int parse_only = 0;   // -P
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
// Forgets the computed installation directory, so that the next call computes it again.
void tty_forget_install_dir();

// ---- Stream handlers ----

void tty_register_handlers();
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

// The interface request INTERFACE_<stream>(texts...) as NAMEs, sent through the default table.
Dag tty_send_names(const char* stream, const char* const* texts, int count, void* cookie);
