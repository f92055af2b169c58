// LaTeX filter mode: orvex as a filter over a LaTeX document. Document text is copied, the
// statements of orvexinput environments go to the kernel, and their results are written back as
// LaTeX, .m text or character output, each in an environment of its own; plots become numbered
// EPS files. Output of an earlier run is dropped while reading, so a run over its own output
// gives the same document.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formatter/afm.h"
#include "formatter/latex.h"
#include "formatter/records.h"
#include "kernel/core/names.h"
#include "kernel/files/source_reader.h"
#include "kernel/iface/streams.h"
#include "kernel/io/mformat.h"
#include "kernel/toplevel/toplevel.h"
#include "tty/limits.h"
#include "tty/messages.h"
#include "tty/tty.h"

namespace {

// Keyword table: recognises the input and names what is written. Entry 0 is the current token.
enum Keyword : int {
  KW_TOKEN = 0,
  KW_BACKSLASH = 1,
  KW_PERCENT = 2,
  KW_GREATER = 3,
  KW_OPEN = 4,
  KW_CLOSE = 5,
  KW_BEGIN = 6,
  KW_END = 7,
  KW_INPUT = 8,
  KW_LATEX = 9,
  KW_TTYOUT = 10,
  KW_DOTMOUT = 11,
  KW_INLINEPLOT = 12,
  KW_SEPLINE = 13,
  KW_PLOT = 14,
};
constexpr const char* KEYWORDS[] = {
    "",           "\\",          "%",           ">",          "{",
    "}",          "begin",       "end",         "orvexinput", "orvexlatex",
    "orvexttyout", "orvexdotmout", "orvexinlineplot", "orvexsepline", "orvexplot",
};
constexpr int KEYWORD_COUNT = sizeof KEYWORDS / sizeof KEYWORDS[0];
static_assert(KW_INPUT == LATEX_ENV_INPUT && KW_TTYOUT == LATEX_ENV_TTYOUT);

enum InputState : int { COPYING = 0, IN_INPUT = 1, DROPPING = 2 };

struct Filter {
  bool initialised = false;
  int input_state = COPYING;
  int environment = 0;  // 0 none, else KW_INPUT .. KW_DOTMOUT
  std::string token;
  std::size_t longest_keyword = 0;
  std::string arguments;  // the rest of the last \begin{orvexinput} line
  std::vector<int> pending;  // the tokens read since a line-start backslash
  std::string replay;        // their texts, handed on after a pattern that did not match
  std::size_t replay_at = 0;
  int previous = '\n';
  int current = '\n';
  int pushed_back = -1;
  bool statement_line_ended = false;
  bool plotting = true;
  long plot_counter = 1;
  FmtSettings settings{};
};
Filter filter;

const char* keyword_text(int id) { return id == KW_TOKEN ? filter.token.c_str() : KEYWORDS[id]; }

void write_text(const std::string& text) { tty_puts(nullptr, text.c_str()); }

[[noreturn]] void end_of_document() {
  latex_close_env();
  tty_flush();
  kernel_exit(0);
}

int latex_getc() {
  if (filter.pushed_back >= 0) {
    int c = filter.pushed_back;
    filter.pushed_back = -1;
    return c;
  }
  filter.previous = filter.current;
  filter.current = tty_statement_char(nullptr);
  if (filter.current < 0) end_of_document();
  return filter.current;
}

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

int latex_read_token() {
  int c = latex_getc();
  filter.token.assign(1, static_cast<char>(c));
  int id = KW_TOKEN;
  if (is_letter(c)) {
    // A word is read in pieces of at most one character more than the longest keyword.
    for (;;) {
      if (filter.token.size() >= filter.longest_keyword + 1) break;
      int next = latex_getc();
      if (!is_letter(next) && !is_digit(next)) {
        filter.pushed_back = next;
        break;
      }
      filter.token.push_back(static_cast<char>(next));
    }
    for (int k = KW_BEGIN; k < KEYWORD_COUNT; ++k)
      if (filter.token == KEYWORDS[k]) id = k;
  } else if (c == '\\') {
    id = KW_BACKSLASH;
  } else if (c == '{') {
    id = KW_OPEN;
  } else if (c == '}') {
    id = KW_CLOSE;
  }
  filter.pending.push_back(id);
  return id;
}

// The rest of the current line, its newline dropped, cut to what the argument line holds.
std::string rest_of_line() {
  std::string rest;
  for (int c = latex_getc(); c != '\n'; c = latex_getc())
    if (rest.size() < static_cast<std::size_t>(TTY_LATEX_ARGUMENT_BYTES - 1))
      rest.push_back(static_cast<char>(c));
  return rest;
}

void skip_rest_of_line() {
  while (latex_getc() != '\n') {}
}

// Hands the pending tokens on: to the parser inside an input environment, to the output while
// copying, nowhere while dropping.
void flush_tokens() {
  filter.replay.clear();
  for (int id : filter.pending) filter.replay += keyword_text(id);
  filter.replay_at = 0;
  filter.pending.clear();
}

bool is_output_environment(int id) { return id >= KW_LATEX && id <= KW_PLOT; }

// After a backslash at the start of a line: environments of the filter and macros of earlier
// runs.
void line_start_pattern() {
  filter.pending.assign(1, KW_BACKSLASH);
  int first = latex_read_token();
  if ((first == KW_SEPLINE || first == KW_PLOT) && filter.input_state == COPYING) {
    skip_rest_of_line();
    filter.pending.clear();
    return;
  }
  if (first == KW_BEGIN || first == KW_END) {
    if (latex_read_token() == KW_OPEN) {
      int name = latex_read_token();
      if ((name == KW_INPUT || is_output_environment(name)) && latex_read_token() == KW_CLOSE) {
        if (first == KW_BEGIN && name == KW_INPUT && filter.input_state == COPYING) {
          filter.arguments = rest_of_line();
          latex_close_env();
          filter.pending.clear();
          latex_begin_env(KW_INPUT, true);
          filter.input_state = IN_INPUT;
          return;
        }
        if (first == KW_BEGIN && name != KW_INPUT && filter.input_state == COPYING) {
          filter.input_state = DROPPING;
          skip_rest_of_line();
          filter.pending.clear();
          return;
        }
        if (first == KW_END && name == KW_INPUT && filter.input_state == IN_INPUT) {
          filter.arguments = rest_of_line();
          latex_close_env();
          filter.pending.clear();
          filter.input_state = COPYING;
          return;
        }
        if (first == KW_END && name != KW_INPUT && filter.input_state == DROPPING) {
          filter.pending.clear();
          skip_rest_of_line();
          filter.input_state = COPYING;
          return;
        }
      }
    }
  }
  if (filter.token == "\n") {
    flush_tokens();
  } else {
    // The line is copied whole at its end while copying.
    filter.pending.clear();
  }
}

}  // namespace

void latex_set_width(double inches) {
  tty_settings.latexwidth = inches;
  double points = inches * TTY_POINTS_PER_INCH;
  // The kernel may set any width: a negative or undefined one gives 0, a huge one the largest.
  if (!(points >= 0)) points = 0;
  if (points > INT32_MAX) points = INT32_MAX;
  filter.settings.width = static_cast<std::int32_t>(points);
}

bool latex_mode_active() { return filter.initialised; }
int latex_input_state() { return filter.input_state; }

void latex_mode_init() {
  if (filter.initialised) return;
  filter.initialised = true;
  for (int k = 1; k < KEYWORD_COUNT; ++k)
    filter.longest_keyword = std::max(filter.longest_keyword, std::strlen(KEYWORDS[k]));
  filter.token.clear();
  filter.arguments.clear();
  latex_set_width(TTY_LATEX_DEFAULT_WIDTH);
  filter.plotting = true;
  filter.input_state = COPYING;
  filter.environment = 0;
  filter.pending.clear();
  filter.plot_counter = 1;

  tty_settings.prettyprint = 4;
  tty_state.latex_mode = 1;
  tty_state.eof_quits = 1;
  tty_settings.echo = 0;
  tty_settings.errorbreak = 0;
  tty_settings.prompt[0] = '\0';
  copy_text_bounded(tty_settings.plotoutput, TTY_LATEX_PLOT_ROOT, sizeof tty_settings.plotoutput);
  copy_text_bounded(tty_settings.plotdevice, TTY_LATEX_PLOT_DEVICE, sizeof tty_settings.plotdevice);

  char afm[TTY_INSTALL_DIR_BYTES + 8];
  std::snprintf(afm, sizeof afm, "%s%cafm", tty_install_dir(), '/');
  afm_set_directory(afm);

  FmtSettings& s = filter.settings;
  s.reserved0 = "";
  s.reserved1 = 0;
  s.size_levels = 0;
  s.height = TTY_LATEX_PAGE_HEIGHT;
  s.indent_amount = 4;
  s.first_margin = 0;
  s.rest_margin = 0;
  s.line_gap = 0;
  s.labelling = tty_settings.labelling;
  s.label_width = tty_settings.labelwidth;
  s.verboseproc = tty_settings.verboseproc;
  s.showassumed = 0;
  s.float_digits = -1;
  s.label_sink = nullptr;

  // Statements echoed from a file read with read land in the input environment.
  set_file_statement_hook([] {
    if (tty_settings.echo > 1) latex_switch_env(KW_INPUT);
  });
}

namespace {

[[noreturn]] void usage() {
  std::fprintf(stderr, MSG_LATEX_USAGE_HEAD, tty_program_path());
  for (const char* line : MSG_LATEX_USAGE_LINES) std::fputs(line, stderr);
  kernel_exit(1);
}

}  // namespace

void latex_suboption(const char* text) {
  latex_mode_init();
  switch (text[0]) {
    case 'l':
    case '4': tty_settings.prettyprint = 4; return;
    case 'm':
    case '5': tty_settings.prettyprint = 5; return;
    case 't':
    case '6': tty_settings.prettyprint = 6; return;
    case 'p':
      if (text[1] == '\0') filter.plotting = !filter.plotting;
      else copy_text_bounded(tty_settings.plotoutput, text + 2, sizeof tty_settings.plotoutput);
      return;
    case 'w': {
      double inches = text[1] != '\0' ? std::atof(text + 2) : 0.0;
      if (!(inches >= 0)) {
        std::fputs(MSG_INVALID_LATEX_WIDTH, stderr);
        kernel_exit(1);
      }
      latex_set_width(inches);
      return;
    }
    case 's': {
      long width = text[1] != '\0' ? std::strtol(text + 2, nullptr, 10) : 0;
      if (width <= TTY_LATEX_NARROWEST_SCREEN) {
        std::fputs(MSG_INVALID_SCREEN_WIDTH, stderr);
        kernel_exit(1);
      }
      tty_settings.screenwidth = width > INT_MAX ? INT_MAX : static_cast<int>(width);
      return;
    }
    case '?':
    case 'h': usage();
    default:
      std::fputs(MSG_INVALID_LATEX_SUBOPTION, stderr);
      usage();
  }
}

int latexFilterChar(void*) {
  tty_settings.echo = 0;
  for (;;) {
    if (filter.replay_at < filter.replay.size()) {
      char c = filter.replay[filter.replay_at++];
      if (filter.input_state == IN_INPUT) return static_cast<unsigned char>(c);
      if (filter.input_state == COPYING) tty_putc(nullptr, static_cast<unsigned char>(c));
      continue;
    }
    int c = latex_getc();
    if (c == '\\' && filter.previous == '\n') {
      line_start_pattern();
      continue;
    }
    switch (filter.input_state) {
      case COPYING:
        if (c == '\n') write_text(tty_current_input_line());
        continue;
      case DROPPING: continue;
      case IN_INPUT:
        if (filter.statement_line_ended) {
          filter.statement_line_ended = false;
          latex_switch_env(KW_INPUT);
        }
        if (filter.previous == '\n') write_text(tty_current_input_line());
        if (c == '\n') filter.statement_line_ended = true;
        return c;
      default:
        std::fputs(MSG_LATEX_INTERNAL, stderr);
        continue;
    }
  }
}

void latex_begin_env(int env, bool with_arguments) {
  std::string line = std::string("\\begin{") + KEYWORDS[env] + "}";
  if (with_arguments) line += filter.arguments;
  write_text(line + "\n");
  filter.environment = env;
}

void latex_end_env(bool with_arguments) {
  if (filter.environment == KW_PLOT || filter.environment == 0) return;
  std::string line = std::string("\\end{") + KEYWORDS[filter.environment] + "}";
  if (with_arguments) line += filter.arguments;
  write_text(line + "\n");
}

void latex_switch_env(int env) {
  if (!filter.initialised || env == filter.environment) return;
  if (filter.environment != 0) latex_end_env(false);
  filter.environment = 0;
  if (env != 0) latex_begin_env(env, true);
}

void latex_close_env() {
  if (!filter.initialised) return;
  if (filter.environment != 0) latex_end_env(false);
  filter.environment = 0;
  filter.input_state = COPYING;
}

void latex_after_syntax_error() {
  latex_switch_env(KW_TTYOUT);
  filter.previous = filter.current = '\n';
  // The rest of the line is dropped; the next input line goes back into the input environment.
  filter.statement_line_ended = true;
}

void latex_output_env(Dag dag, int env) {
  bool none = !dag || (dag.type() == EXPSEQ && dag.length() == 1);
  if (env == KW_INPUT) {
    latex_switch_env(KW_INPUT);
    return;
  }
  switch (tty_settings.prettyprint) {
    case 4:
      if (!none) latex_switch_env(env);
      return;
    case 5:
      // Every .m result has an environment of its own.
      if (filter.environment != 0 && env != KW_TTYOUT) {
        latex_end_env(false);
        filter.environment = 0;
      }
      latex_switch_env(env == KW_TTYOUT ? KW_TTYOUT : KW_DOTMOUT);
      return;
    case 6:
      if (!none) latex_switch_env(KW_TTYOUT);
      return;
    default: latex_switch_env(KW_TTYOUT); return;
  }
}

namespace {

int latex_putc(void* cookie, int character) {
  tty_putc(cookie, character);
  return 0;  // LaTeX output is never stopped
}

void latex_m_put(void* cookie, int byte) { tty_putc(cookie, byte); }

void latex_m_error(void*, const char* text) {
  latex_switch_env(KW_TTYOUT);
  tty_puts(nullptr, MSG_PRINTING_ERROR);
  tty_puts(nullptr, text);
  tty_putc(nullptr, '\n');
}

Dag on_error(void* cookie, Dag args) {
  latex_output_env(args, KW_TTYOUT);
  return tty_on_error(cookie, args);
}

Dag on_print(void* cookie, Dag args) {
  if (!args || (args.type() == EXPSEQ && args.length() == 1)) return NULL_DAG;
  latex_output_env(args, KW_LATEX);
  switch (tty_settings.prettyprint) {
    case 4: {
      tty_refresh_fmt_settings(&filter.settings);
      int status = fmt_print_latex(args, &filter.settings, 0, latex_putc, cookie);
      if (const char* text = fmt_error_text(status)) {
        tty_putc(cookie, '\n');
        Dag report = new_dag3(TAG_EXPSEQ, intern_name(MSG_PRINTING_ERROR).ref, intern_name(text).ref);
        return on_error(cookie, report);
      }
      return NULL_DAG;
    }
    case 5:
      mformat_write(args, latex_m_put, latex_m_error, tty_settings.screenwidth,
                    MFORMAT_NAME_WITHOUT_VALUE, cookie);
      tty_putc(cookie, '\n');
      return NULL_DAG;
    default: return tty_on_print(cookie, args);
  }
}

// Text output: the character output environment, then the terminal's own handler.
template <Dag (*handler)(void*, Dag)>
Dag in_text_environment(void* cookie, Dag args) {
  latex_output_env(args, KW_TTYOUT);
  return handler(cookie, args);
}

Dag on_readline(void* cookie, Dag) {
  latex_output_env(Dag(), KW_INPUT);
  std::string text;
  do {
    text.clear();
    while (static_cast<int>(text.size()) < TTY_READLINE_CHARS) {
      int c = latexFilterChar(cookie);
      if (c < 0) break;
      text.push_back(static_cast<char>(c));
      if (c == '\n') break;
    }
  } while (text.size() <= 1 && !text.empty());
  return intern_name(text.c_str());
}

Dag on_help(void* cookie, Dag args) {
  bool named = args && args.type() == EXPSEQ && args.length() >= 2 && args.op(1).type() == NAME;
  if (!named) latex_output_env(args, KW_TTYOUT);
  return tty_on_help(cookie, args);
}

// The plot file's name goes into plotoutput for the plot and the root comes back afterwards,
// however the plot ends.
struct PlotFileScope {
  std::string root = tty_settings.plotoutput;
  ~PlotFileScope() { copy_text_bounded(tty_settings.plotoutput, root.c_str(), sizeof tty_settings.plotoutput); }
};

template <Dag (*handler)(void*, Dag)>
Dag on_plot(void* cookie, Dag args) {
  if (!filter.plotting) return NULL_DAG;
  PlotFileScope scope;
  latex_end_env(false);
  char name[TTY_LATEX_PLOT_NAME_BYTES];
  std::snprintf(name, sizeof name, "%s%.2ld.eps", scope.root.c_str(), filter.plot_counter % TTY_LATEX_PLOT_FILES);
  ++filter.plot_counter;
  write_text(std::string("\\orvexplot") + filter.arguments + "{" + name + "}\n");
  filter.environment = 0;
  copy_text_bounded(tty_settings.plotoutput, name, sizeof tty_settings.plotoutput);
  return handler(cookie, args);
}

Dag on_nothing(void*, Dag) { return NULL_DAG; }

Dag on_stop(void*, Dag) {
  latex_close_env();  // the run goes on to the end of the document
  return NULL_DAG;
}

struct HandlerEntry {
  const char* stream;
  StreamHandler handler;
};
constexpr HandlerEntry FILTER_HANDLERS[] = {
    {"PRINT", on_print},
    {"LPRINT", in_text_environment<tty_on_lprint>},
    {"INFO", in_text_environment<tty_on_lprint>},
    {"RESULT", on_print},
    {"DONE", on_nothing},
    {"SET", tty_on_set},
    {"GET", tty_on_get},
    {"ERROR", on_error},
    {"WARN", in_text_environment<tty_on_warn>},
    {"STATUS", on_nothing},
    {"LOGO", on_nothing},
    {"DIAG", in_text_environment<tty_on_diag>},
    {"DEBUG", in_text_environment<tty_on_debug>},
    {"READLINE", on_readline},
    {"HELP", on_help},
    {"REDIRECT", tty_on_redirect},
    {"CHAR", in_text_environment<tty_on_char>},
    {"PLOT", on_plot<tty_on_plot>},
    {"PLOT3D", on_plot<tty_on_plot3d>},
    {"START", on_nothing},
    {"STOP", on_stop},
};

}  // namespace

void latex_register_handlers() {
  stream_table_init(TTY_STREAM_HANDLERS);
  for (const HandlerEntry& e : FILTER_HANDLERS) stream_install(nullptr, e.stream, e.handler);
  tty_output = stdout;
  tty_init_print_settings();
  // An interrupt reaches the kernel as at the terminal; one ignored at start stays ignored.
  if (std::signal(SIGINT, tty_sigint) == SIG_IGN) std::signal(SIGINT, SIG_IGN);
}
