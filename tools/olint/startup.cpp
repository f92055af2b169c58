// olint's frame: start-up in order, options, the start-up file, databases, main loop, exit.
#include "tools/olint/startup.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kernel/core/getopt.h"
#include "tools/olint/checks.h"
#include "tools/olint/diagnostics.h"
#include "tools/olint/lexer.h"
#include "tools/olint/nametables.h"
#include "tools/olint/numbers.h"
#include "tools/olint/parser.h"
#include "tools/olint/run.h"
#include "tools/olint/simplify.h"

namespace {

// Takes the analyser from start-up to exit. Command line and start-up file both go through
// apply_arguments, which puts switches, streams and the input file into olint_run; only then are
// the name tables, tracker and lexer initialised. The main loop then parses, simplifies, expands
// and checks one statement at a time until the end marker. olint_finish runs the file checks,
// closes the streams and turns the worst severity into the exit status.
constexpr const char* OPTION_LETTERS = "a:b:d:gi:lno:pqsSxt:";
constexpr const char* DEFAULT_INSTALLATION = "/usr/local/orvex";
constexpr const char* STARTUP_FILE = "%s/.olintrc";
constexpr const char* INTERACTIVE_PROMPT = "> ";

constexpr const char* USAGE_LINES[] = {
    "Usage: olint [options] [files]\n",
    "Options:\n",
    "-i level        info level (0 to 3)\n",
    "-l              suppress library source type warnings\n",
    "-q              suppress Orvex logo\n",
    "-s              do not read Olint startup file\n",
    "-S              check syntax only\n",
    "-x              display cross reference information\n",
    "-a database     append proc definitions to database\n",
    "-b library      use the library in the specified directory\n",
    "-d database     use the specified library database\n",
    "-t error        turn off the specified error number\n",
    "-o outfile      redirect output to specified file\n",
};

constexpr const char* BANNER_LINES[] = {
    "   ______     Orvex Release 5\n",
    "  / ____ \\    olint: the Orvex program analyser\n",
    " | |    | |\n",
    " | |____| |\n",
    "  \\______/\n",
};

[[noreturn]] void usage() {
  for (const char* line : USAGE_LINES) std::fputs(line, stderr);
  std::exit(OLINT_EXIT_FATAL);
}

bool all_digits(const char* text) {
  // The empty string is refused, so digits_value, which does no checking itself, gets at least one
  // digit.
  if (*text == '\0') return false;
  for (; *text != '\0'; ++text)
    if (*text < '0' || *text > '9') return false;
  return true;
}

// The value of a digit string, held at limit + 1 when it is larger.
long digits_value(const char* text, long limit) {
  long value = 0;
  for (; *text != '\0'; ++text) {
    value = value * 10 + (*text - '0');
    // Stopping at the first excess keeps a long digit string from overflowing: with limit 3, "27"
    // gives 2, then 27, and returns 4.
    if (value > limit) return limit + 1;
  }
  return value;
}

// "%s %ld %ld %ld %s": procedure name, least and most arguments, variable-arguments flag, file.
bool scan_database_line(const char* line, std::string* name, long numbers[3], std::string* file) {
  const char* p = line;
  auto skip_space = [&] { while (std::isspace(static_cast<unsigned char>(*p))) ++p; };
  auto word = [&](std::string* out) {
    skip_space();
    if (*p == '\0') return false;
    const char* start = p;
    while (*p != '\0' && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    out->assign(start, p);
    return true;
  };
  if (!word(name)) return false;
  for (int i = 0; i < 3; ++i) {
    skip_space();
    char* end = nullptr;
    errno = 0;
    numbers[i] = std::strtol(p, &end, 10);
    // strtol leaves end at p when it finds no number, so "f 1 x" is rejected.
    if (end == p) return false;
    p = end;
  }
  return word(file);
}

bool load_database(const char* path) {
  FILE* file = std::fopen(path, "r");
  if (file == nullptr) return false;
  // Lines of any length, read whole: a long name is never cut into a second entry.
  char* line = nullptr;
  std::size_t capacity = 0;
  // getline enlarges and reuses the one buffer, which is why it is freed once, after the loop.
  while (getline(&line, &capacity, file) != -1) {
    std::string name, defined_in;
    long numbers[3];
    if (!scan_database_line(line, &name, numbers, &defined_in)) {
      // The line still carries its own newline, so the format adds none. A malformed line is
      // skipped and does not make the load fail.
      std::fprintf(stderr, "Format error: %s", line);
      continue;
    }
    Obj entry = olint_make(TAG_EXPSEQ, {olint_integer_from_int(numbers[0]), olint_integer_from_int(numbers[1]),
                                        olint_integer_from_int(numbers[2]),
                                        olint_new_name(defined_in.data(), defined_in.size(), true)});
    Obj procedure = olint_name_intern(name.c_str(), name.size(), olint_procdb_table, -1);
    procedure.set_op(1, entry);  // a later line for the same name replaces the value
  }
  std::free(line);
  std::fclose(file);
  return true;
}

// Applies one argument list (the command line or the start-up file's words); false when start-up
// fails. Usage errors end the program here.
bool apply_arguments(int argc, char** argv) {
  OlintRun& run = olint_run;
  // This function runs once for the command line and again for the start-up file, so the option
  // scanner has to start afresh.
  getopt_reset();
  for (;;) {
    int letter = getopt_next(argc, argv, OPTION_LETTERS, run.program, "[files]");
    if (letter == -1) break;
    const char* argument = getopt_argument;
    switch (letter) {
      case 'a': {
        FILE* file = std::fopen(argument, "a");
        if (file == nullptr) {
          std::fprintf(stderr, "%s: cannot append to %s\n", run.program, argument);
          return false;
        }
        // A repeated -a replaces the stream. The new file is opened first, so the old stream is
        // closed only once its successor exists.
        if (run.append_stream != nullptr) std::fclose(run.append_stream);
        run.append_stream = file;
        run.append_open = true;
        break;
      }
      case 'b': run.library_dir = argument; break;
      case 'd':
        if (!load_database(argument)) {
          std::fprintf(stderr, "%s: cannot read %s\n", run.program, argument);
          return false;
        }
        run.database_loaded = true;
        break;
      // Accepted without any effect.
      case 'g': break;
      case 'i':
        if (!all_digits(argument)) usage();
        run.info_level = static_cast<int>(digits_value(argument, OLINT_INFO_LEVEL_MAX));
        // A level above the maximum arrives as maximum + 1 and is cut back, not refused.
        if (run.info_level > OLINT_INFO_LEVEL_MAX) run.info_level = OLINT_INFO_LEVEL_MAX;
        // Together with the assignment under -S this keeps the level at 0 whichever of the two
        // options comes first.
        if (run.syntax_only) run.info_level = 0;
        break;
      case 'l': run.library_source = true; break;
      case 'n': run.implied_do = true; break;
      case 'o': {
        FILE* file = std::fopen(argument, "w");
        if (file == nullptr) {
          std::fprintf(stderr, "%s: cannot write to %s\n", run.program, argument);
          return false;
        }
        // An output file from an earlier -o is closed, but standard output itself is left open.
        if (run.output != stdout) std::fclose(run.output);
        run.output = file;
        break;
      }
      case 'p': run.all_categories = true; break;
      case 'q': run.no_banner = true; break;
      case 's': run.no_startup_file = true; break;
      case 'S':
        for (bool& suppressed : run.suppressed) suppressed = true;
        run.syntax_only = true;
        run.info_level = 0;
        break;
      case 't': {
        if (!all_digits(argument)) usage();
        long number = digits_value(argument, OLINT_ERROR_NUMBERS - 1);
        // The test has to precede the array accesses, because an oversized number arrives as
        // OLINT_ERROR_NUMBERS, one past the last index.
        if (number > OLINT_ERROR_NUMBERS - 1) usage();
        // Both flags are flipped, not set: -t 5 given twice restores the starting state, and -S
        // followed by -t 5 leaves number 5 unsuppressed and forced.
        run.suppressed[number] = !run.suppressed[number];
        run.forced[number] = !run.forced[number];
        break;
      }
      case 'x': run.cross_reference = true; break;
      default: usage();
    }
  }
  int operands = argc - getopt_index;
  // At most one input file is accepted per argument list. Without one, reading stays on standard
  // input and the report name remains empty.
  if (operands > 1) usage();
  if (operands == 1) {
    const char* file = argv[getopt_index];
    run.input_name = file;
    run.report_name = file;
    if (!olint_input_open(file)) {
      std::fprintf(stderr, "%s: cannot read %s\n", run.program, file);
      return false;
    }
  }
  return true;
}

// The words of the start-up file become arguments after the program name.
bool apply_startup_file() {
  const char* home = std::getenv("HOME");
  // Neither a missing HOME nor a start-up file that cannot be opened counts as a failure.
  if (home == nullptr) return true;
  // The length of the format includes its %s, so the buffer has two characters to spare: a home of
  // 5 characters gets 5 + 11 + 1 = 17 and needs 15.
  std::vector<char> path(std::strlen(home) + std::strlen(STARTUP_FILE) + 1);
  std::snprintf(path.data(), path.size(), STARTUP_FILE, home);
  FILE* file = std::fopen(path.data(), "r");
  if (file == nullptr) return true;

  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (int c; (c = std::getc(file)) != EOF;) {
    if (std::isspace(c)) {
      if (in_word) words.push_back(word);
      word.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    // Characters beyond the limit are dropped, but the word still runs on to the next white space
    // and does not split in two.
    if (word.size() < static_cast<std::size_t>(OLINT_STARTUP_WORD_MAX)) word.push_back(static_cast<char>(c));
  }
  // The last word may end at the end of the file, with no white space to complete it.
  if (in_word) words.push_back(word);
  std::fclose(file);

  std::vector<char*> argv{const_cast<char*>(olint_run.program)};
  // The pointers lead into the strings of words, so words must not change or go out of scope
  // before apply_arguments returns.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return apply_arguments(static_cast<int>(words.size()) + 1, argv.data());
}

void print_banner() {
  for (const char* line : BANNER_LINES) std::fputs(line, olint_run.output);
}

}  // namespace

// Shortens a path for the reports: "./src/a/b" becomes "src/a/b" and then "a/b". An empty name
// stays empty.
std::string olint_report_file_name(std::string name, const std::string& library_dir) {
  if (name.empty()) return name;
  auto remove_front = [&](std::size_t n) { name.erase(0, n < name.size() ? n : name.size()); };
  if (name.compare(0, 2, "./") == 0) remove_front(2);
  else if (!library_dir.empty() && name.compare(0, library_dir.size(), library_dir) == 0) remove_front(library_dir.size());
  if (name.compare(0, 4, "src/") == 0) remove_front(4);
  std::size_t inner = name.find("/src/");
  // Four characters are removed, not five, so the slash after src stays as the separator:
  // "lib/src/x" becomes "lib/x".
  if (inner != std::string::npos) name.erase(inner, 4);
  if (!name.empty() && name[0] == '/') remove_front(1);
  return name;
}

void olint_finish() {
  OlintRun& run = olint_run;
  // The file checks come before the severities are combined, so a finding they record still
  // affects the exit status.
  olint_file_checks();
  if (run.current_severity < run.overall_severity) run.overall_severity = run.current_severity;
  std::fflush(run.output);
  if (run.output != stdout) std::fclose(run.output);
  if (run.append_stream != nullptr) std::fclose(run.append_stream);
  // The status grows with severity: 4, nothing found, exits with 0, and 1, the most severe, with
  // 3.
  std::exit(OLINT_SEVERITY_NONE - run.overall_severity);
}

void olint_main(int argc, char** argv) {
  OlintRun& run = olint_run;
  if (argc > 0 && argv[0] != nullptr) run.program = argv[0];

  olint_storage_init();
  olint_input_reset();

  const char* installation = std::getenv("ORVEX");
  // The default is set before the options are read, so that -b can replace it.
  run.library_dir = std::string(installation != nullptr ? installation : DEFAULT_INSTALLATION) + "/lib";

  // The command line goes first because its -s decides whether the start-up file is read. The
  // start-up file is applied later, so its value of a single-valued option such as -b is the one
  // that stays.
  if (!apply_arguments(argc, argv)) std::exit(OLINT_EXIT_FATAL);
  if (!run.no_startup_file && !apply_startup_file()) std::exit(OLINT_EXIT_FATAL);

  // Both argument lists may change the library directory, so the name is shortened only after they
  // have been applied.
  run.report_name = olint_report_file_name(run.report_name, run.library_dir);
  run.input_name_object = olint_new_name(run.input_name.data(), run.input_name.size());

  olint_name_tables_init();
  olint_tracker_init();
  olint_lexer_init();
  run.syntax_errors = 0;
  // The banner goes to the output stream, which -o may have redirected, and -q may suppress it, so
  // it has to wait for the options.
  if (!run.no_banner) print_banner();
  run.prompt = INTERACTIVE_PROMPT;

  for (;;) {
    Obj statement = olint_parse_statement();
    if (olint_is_end_marker(statement)) break;
    // The null procedure means file level, where no parameters or locals shield a name from macro
    // expansion.
    CheckStatement(olint_expand_macros(olint_simpl(statement), Obj()));
  }
  olint_finish();
}
