// The terminal program: start-up, options, the read-eval-print loop, interrupts, labels, version
// text and the installation directory.
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formatter/name_classes.h"
#include "kernel/core/getopt.h"
#include "kernel/files/files.h"
#include "kernel/iface/streams.h"
#include "kernel/install/install.h"
#include "kernel/iolib/iolib.h"
#include "kernel/kopts/kopts.h"
#include "kernel/library/library.h"
#include "kernel/parse/parser.h"
#include "kernel/proc/calls.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"
#include "tty/help/front.h"
#include "tty/limits.h"
#include "tty/messages.h"
#include "tty/tty.h"

// Starts the terminal program and feeds it statements until input ends or a quit. tty_main records
// the program path, derives the installation directory from it, installs the kernel, scans the
// options, registers stream handlers and then loops: parse one statement, hand it to the kernel,
// repeat. The settings and state here are shared with the output and LaTeX code, and the option
// scan fills them before handlers are chosen. What the kernel wants printed or read comes back
// through tty_interface_callback, while interrupts travel through a flag that the kernel polls.
InterfaceSettings tty_settings;
TtyState tty_state;
// Set in the signal handler and cleared by the poll; this is the type the language lets a handler
// write.
volatile std::sig_atomic_t interrupt_flag = 0;

namespace {

const char* program_path = "orvex";
char install_dir[TTY_INSTALL_DIR_BYTES] = "";
char version_text[TTY_VERSION_BYTES];

// A decimal option argument; kernel_start has already checked its range.
int option_number(const char* text) {
  // A null argument counts as 0. Where long is wider than int, 3000000000 becomes 2147483647 here
  // instead of wrapping in the cast.
  long value = std::strtol(text != nullptr ? text : "0", nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

void copy_bounded(char* destination, const char* source, std::size_t size) {
  std::snprintf(destination, size, "%s", source);
}

bool is_absolute(const char* path) {
  if (path[0] == '/') return true;
  bool letter = (path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z');
  // A drive form such as "c:/orvex" counts too. The tests run left to right and stop at the
  // terminator, so a path of one letter is not read past its end.
  return letter && path[1] == ':' && path[2] == '/';
}

// A program started through PATH has a bare name as argv[0]: find the file that PATH gives.
bool find_on_path(const char* name, char* out, std::size_t size) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string entries = path;
  std::size_t start = 0;
  // The bound includes the size so that the last entry is handled like the others: "/bin:/usr/bin"
  // has 13 characters, gives entries at 0 and 5, and then start is 14 and the loop ends.
  while (start <= entries.size()) {
    std::size_t end = entries.find(':', start);
    if (end == std::string::npos) end = entries.size();
    std::string dir = entries.substr(start, end - start);
    start = end + 1;
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    struct stat info {};
    // Directories usually have execute permission as well, so the regular file test is what keeps
    // them out.
    if (stat(candidate.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        access(candidate.c_str(), X_OK) != 0)
      continue;
    // A relative entry such as "bin" is anchored to the current directory, so the result still
    // holds if that directory changes later.
    if (candidate[0] != '/') {
      char cwd[TTY_INSTALL_DIR_BYTES];
      if (getcwd(cwd, sizeof cwd) == nullptr) return false;
      candidate = std::string(cwd) + "/" + candidate;
    }
    // A path that does not fit with its terminator is refused, not cut, since a cut path would
    // name another place.
    if (candidate.size() >= size) return false;
    std::memcpy(out, candidate.c_str(), candidate.size() + 1);
    return true;
  }
  return false;
}

void cut_at_last_slash(char* text) {
  if (char* slash = std::strrchr(text, '/')) *slash = '\0';
}

// Sets the library's home from the program's own place when the environment names none.
void default_installation() {
  if (std::getenv("ORVEX") == nullptr && tty_install_dir()[0] != '\0')
    setenv("ORVEX", tty_install_dir(), 0);
}

void scan_terminal_options(int argc, char** argv) {
  // The scan leaves getopt_index at the first operand, which tty_main later opens as input.
  getopt_reset();
  int letter;
  while ((letter = getopt_next(argc, argv, KERNEL_OPTION_LETTERS, program_path,
                               KERNEL_OPERAND_TEXT)) != -1) {
    switch (letter) {
      case 'F': tty_state.eof_quits = 0; break;
      case 'P': tty_state.parse_only = 1; break;
      case 'e': tty_settings.errorbreak = option_number(getopt_argument); break;
      // Order on the command line matters: the first -l resets the end-of-file, error break,
      // prompt and print settings, so -F, -e or -t given before it lose those values, while later
      // ones stand.
      case 'l': latex_suboption(getopt_argument != nullptr ? getopt_argument : ""); break;
      case 'q': tty_settings.quiet = 1; break;
      case 't':
        copy_bounded(tty_settings.prompt, "#-->", sizeof tty_settings.prompt);
        tty_settings.prettyprint = 0;
        tty_settings.test_mode = 1;
        break;
      case 'w': tty_settings.warnlevel = option_number(getopt_argument); break;
      case 'z': toplevel_startup_options.restricted = true; break;
      case '?': print_usage(program_path, KERNEL_OPTION_LETTERS, KERNEL_OPERAND_TEXT);
      default: break;
    }
  }
}

void open_input_file(const char* name) {
  // open gives the lowest free descriptor, so with 0 closed the file takes its place and code
  // reading stdin needs no change. Any other result, -1 included, ends the program.
  close(0);
  int fd = open(name, O_RDONLY);
  if (fd != 0) {
    std::fprintf(stderr, MSG_OPEN_ON_ZERO, name);
    kernel_exit(1);
  }
  clearerr(stdin);
}

int read_eval_print() {
  // The lookahead is reset for the first statement and after a parse that gave none; after a good
  // parse it is kept.
  unsigned parse_flag = PARSE_RESET_LOOKAHEAD;
  for (;;) {
    tty_begin_statement();
    int terminator = 1;
    Dag statement = parse_statement(tty_state.latex_mode ? latexFilterChar : tty_statement_char,
                                    tty_end_of_input, tty_syntax_error,
                                    tty_parse_warning, tty_label_value, parse_flag, &terminator,
                                    nullptr);
    // The result is dropped on purpose: an interrupt that came while the statement was being read
    // must not stop its evaluation.
    tty_poll_interrupt(nullptr);
    if (!statement) {
      parse_flag = PARSE_RESET_LOOKAHEAD;
      continue;
    }
    parse_flag = 0;
    if (tty_state.parse_only) {
      // Nothing is evaluated in this mode, so a quit statement has to be recognised here.
      if (statement.type() == STOP) return 0;
      continue;
    }
    kernel_toplevel(statement, tty_interface_callback, tty_poll_interrupt, terminator, 0, nullptr);
  }
}

}  // namespace

void tty_set_program_path(const char* path) { program_path = path != nullptr ? path : ""; }
const char* tty_program_path() { return program_path; }
void tty_forget_install_dir() { install_dir[0] = '\0'; }

const char* tty_version_text() {
  std::snprintf(version_text, sizeof version_text, TTY_VERSION_FORMAT, TTY_RELEASE, TTY_PLATFORM,
                TTY_BUILD_DATE);
  return version_text;
}

const char* tty_install_dir() {
  // The search runs once and its result is kept; after the program path changes,
  // tty_forget_install_dir makes the next call search again.
  if (install_dir[0] != '\0') return install_dir;
  const char* path = program_path;
  if (is_absolute(path)) {
    copy_bounded(install_dir, path, sizeof install_dir);
  } else if (std::strchr(path, '/') == nullptr && find_on_path(path, install_dir, sizeof install_dir)) {
    // found through PATH
  } else {
    if (getcwd(install_dir, sizeof install_dir) == nullptr) {
      install_dir[0] = '\0';
      return install_dir;
    }
    // "./bin/orvex" names bin/orvex under the current directory; "../" is kept as it is.
    const char* relative = path[0] == '.' && path[1] == '/' ? path + 2 : path;
    std::size_t used = std::strlen(install_dir);
    std::snprintf(install_dir + used, sizeof install_dir - used, "/%s", relative);
  }
  // The first cut drops the program's name and the second its directory: "/opt/orvex/bin/orvex"
  // becomes "/opt/orvex/bin", then "/opt/orvex".
  cut_at_last_slash(install_dir);
  cut_at_last_slash(install_dir);
  return install_dir;
}

Dag tty_interface_callback(void* cookie, Dag request) {
  tty_window_size_check();
  // What the request printed goes out before the kernel goes on, also when it raised an error.
  struct FlushAfter {
    ~FlushAfter() { tty_flush(); }
  } flush_after;
  return stream_dispatch(nullptr, request, cookie);
}

void tty_sigint(int signal) {
  interrupt_flag = 1;
  // Some systems restore the default action on delivery; without this a second interrupt would end
  // the program there.
  std::signal(signal, tty_sigint);
}

int tty_poll_interrupt(void*) {
  // Reading clears the flag, so an interrupt is reported once, and several before one poll count
  // as one.
  int pending = interrupt_flag;
  interrupt_flag = 0;
  return pending;
}

Dag tty_label_value(void*, int n) {
  Dag label = tty_label_item(n);
  if (!label) return Dag();
  Dag copy = dag_copy(label);
  // The simplified mark follows the stored label, whatever the copy started with; the other header
  // bits stay the copy's own.
  copy.header() = (copy.header() & ~HDR_SIMPLIFIED) | (label.header() & HDR_SIMPLIFIED);
  return copy;
}

void tty_end_of_input(void*, long) {
  // Closing comes before the flush so that the final \end line is written too; outside LaTeX mode
  // the call does nothing.
  latex_close_env();
  tty_flush();
  kernel_exit(0);
}

int tty_main(int argc, char** argv) {
  tty_set_program_path(argc > 0 && argv[0] != nullptr ? argv[0] : "orvex");
  interface_version_text = tty_version_text;
  // Must precede kernel_install, so that ORVEX is in the environment when the kernel starts.
  default_installation();
  try {
    if (const char* failure = kernel_install(argc, argv)) {
      std::fprintf(stderr, "%s\n", failure);
      kernel_exit(0);
    }
    scan_terminal_options(argc, argv);
    // Needs the finished option scan, as -l sets latex_mode, and must come before the first
    // kernel_toplevel call, whose requests go to these handlers.
    if (tty_state.latex_mode) latex_register_handlers();
    else tty_register_handlers();
    help_front_install();
    kernel_toplevel(Dag(), tty_interface_callback, tty_poll_interrupt, 0, 0, nullptr);
    if (tty_state.latex_mode) {
      tty_settings.quiet = 1;
      fmt_init_name_classes();
    }
    if (getopt_index < argc) open_input_file(argv[getopt_index]);
    return read_eval_print();
  } catch (const KernelUnwind& unwind) {
    // An unwinding that no catcher took: the kernel has reported it; end as a quit does.
    kernel_exit(unwind.code == UNWIND_QUIT ? 0 : 1);
  }
}
