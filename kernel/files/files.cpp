// Reading and saving files: source files through the top level, .m files over the .m channels,
// saves as source text or .m objects (each replacing its file only when complete), and the
// absolute forms of paths.
#include "kernel/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/util.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/files/limits.h"
#include "kernel/files/messages.h"
#include "kernel/files/source_reader.h"
#include "kernel/iface/interface.h"
#include "kernel/io/archive.h"
#include "kernel/io/mformat.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/printer.h"
#include "kernel/sysio/atomic_file.h"
#include "kernel/toplevel/messages.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"

namespace {

using namespace files_messages;
using toplevel_messages::cannot_qualify;
using toplevel_messages::cannot_return;
using toplevel_messages::no_current_directory;
using toplevel_messages::no_such_directory;

// Set by read_mark_syntax_error, cleared when a source read starts; a read inside a read shares
// it, so a nested failure ends the enclosing reads too.
// Reading's state, in one place.
struct ReadState {
  bool failed = false;
  int source_reads = 0;  // source files being read, nested
};
ReadState reading_state;

// The end of a file arrives as a CONTROL node whose first operand is the integer 1. An INTPOS of
// length 2 is a header and a single digit word, so n[1] is its whole value.
bool is_end_of_file_statement(Dag s) {
  if (s.type() != CONTROL || s.length() < 2) return false;
  Dag n = s.op(1);
  return n.type() == INTPOS && n.length() == 2 && n[1] == 1;
}

// Sends an error record instead of raising an error, so the caller still goes on to release its
// input level and return NULL.
void send_read_failure(const std::string& path) {
  std::string message = util_format_with_text(while_reading, path.c_str());
  Dag operands = new_dag3(TAG_EXPSEQ, NULL_DAG.ref, intern_name(message.c_str()).ref);
  toplevel_send(debug_record_to_request(toplevel_make_debug_record(DEBUG_KIND_ERROR, operands)));
}

// Pops the file a read pushed, whichever way the read ends; a level the reader gave up itself
// is not popped twice.
class InputLevelScope {
 public:
  // The level is the depth just after the push, so the scope must be built after input_push_file
  // has succeeded.
  explicit InputLevelScope(int level) : level_(level) {}
  ~InputLevelScope() { release(); }
  // Files left open above this level are closed plainly; the file's own pop goes through
  // parser_pop_input, which also restores the lookahead of the enclosing file. Once the depth is
  // below level_, a further call does nothing, so an explicit release and the destructor can both
  // run.
  void release() {
    while (files_input_depth() > level_) input_pop_file();
    if (files_input_depth() == level_) parser_pop_input();
  }
  bool gone() const { return files_input_depth() < level_; }
  InputLevelScope(const InputLevelScope&) = delete;
  InputLevelScope& operator=(const InputLevelScope&) = delete;

 private:
  int level_;
};

// ---- .m files ----
struct MfileProblem {
  // Kept apart from text, because a null message is stored as an empty string and must still count
  // as a problem.
  bool recorded = false;
  std::int64_t offset = 0;
  std::string text;
  // A later call overwrites an earlier one; a caller that wants to keep the first problem has to
  // test recorded itself, as m_put_byte does.
  void record(std::int64_t at, const char* message) {
    recorded = true;
    offset = at;
    text = message != nullptr ? message : "";
  }
};

int m_get_byte(void*) { return mfile_getc(); }
void m_end_of_input(void* context, std::int64_t offset) {
  static_cast<MfileProblem*>(context)->record(offset, unexpected_end_of_file);
}
void m_read_error(void* context, std::int64_t offset, const char* message) {
  static_cast<MfileProblem*>(context)->record(offset, message);
}
void m_warning(void*, std::int64_t, const char* message) {
  toplevel_send(toplevel_make_request(
      "WARN", new_dag3(TAG_EXPSEQ, make_integer(READ_WARNING_LEVEL).ref, intern_name(message).ref)));
}
// A zero from mfile_putc means the byte was not written. The writer cannot be stopped from here,
// so further failures may follow, and the test keeps them from replacing the message already
// recorded.
void m_put_byte(void* context, int byte) {
  if (mfile_putc(byte) == 0) {
    auto* problem = static_cast<MfileProblem*>(context);
    if (!problem->recorded) problem->record(0, could_not_write);
  }
}
void m_write_error(void* context, const char* message) {
  static_cast<MfileProblem*>(context)->record(0, message);
}

// The ditto values and libname, which a file read must leave as they were.
class ReadInvariants {
 public:
  // The four values are held in roots because reading allocates while they are out of their usual
  // places. libname is saved as operand 1 of its name, the same slot the destructor writes back.
  ReadInvariants()
      : ditto1_(eval_current_dag(ACT_DITTO1)),
        ditto2_(eval_current_dag(ACT_DITTO2)),
        ditto3_(eval_current_dag(ACT_DITTO3)),
        libname_(eval_predefined(PN_libname).op(1)) {}
  ~ReadInvariants() {
    eval_current_word(ACT_DITTO1) = ditto1_.get().ref;
    eval_current_word(ACT_DITTO2) = ditto2_.get().ref;
    eval_current_word(ACT_DITTO3) = ditto3_.get().ref;
    eval_predefined(PN_libname).set_op(1, libname_);
  }
  ReadInvariants(const ReadInvariants&) = delete;
  ReadInvariants& operator=(const ReadInvariants&) = delete;

 private:
  GcRoot ditto1_, ditto2_, ditto3_, libname_;
};

// Closes the .m input and clears the back references however the read ends.
struct MfileReadScope {
  MfileReadScope() { mformat_backrefs_clear(); }
  ~MfileReadScope() {
    mformat_backrefs_clear();
    mfile_close_read();
  }
  MfileReadScope(const MfileReadScope&) = delete;
  MfileReadScope& operator=(const MfileReadScope&) = delete;
};

// The end of a short file comes as a negative value and shows as '?' too: a file holding just
// "OVR" is reported as (OVR?).
char shown_byte(int byte) { return byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '?'; }

// ---- Source saves ----
// Bytes into the temporary file; a line never starts with a character the reader would take
// for a shell escape, a help request or a comment.
struct SourceSink {
  std::FILE* file = nullptr;
  bool line_start = true;
  bool failed = false;
  std::string problem;
  void record(const char* message) {
    if (problem.empty()) problem = message;
  }
  void put(int ch) {
    // Blanks and control characters leave line_start set, since the reader skips leading blanks
    // before it looks for '!'. Two spaces and '#' at the start of a line therefore come out as two
    // spaces, a backslash and '#'.
    if (line_start && (ch == '!' || ch == '?' || ch == '#')) write('\\');
    if (ch >= '!' && ch <= '~') line_start = false;
    if (ch == '\n') line_start = true;
    write(ch);
  }
  void write(int ch) {
    if (failed) return;
    if (std::fputc(ch, file) == EOF) {
      failed = true;
      record(could_not_write);
    }
  }
};

void sink_put(void* context, int ch) { static_cast<SourceSink*>(context)->put(ch); }
void sink_error(void* context, const char* message) { static_cast<SourceSink*>(context)->record(message); }

// The length of an EXPSEQ counts its header word, so a sequence of three names has length 4 and
// gives 3. A single object that is no sequence counts as one element, and a null Dag as none.
std::uint32_t element_count(Dag names) {
  if (!names) return 0;
  return names.type() == EXPSEQ ? names.length() - 1 : 1;
}
Dag element(Dag names, std::uint32_t i) { return names.type() == EXPSEQ ? names.op(i) : names; }

std::string qualified;  // what qualify_directory and qualify_path answer

// Lets the system resolve the path by entering the directory, asking for its name and going back,
// so symbolic links and ".." are resolved and the directory must exist and be enterable. The
// working directory belongs to the whole process and is different for the duration of the call.
std::string directory_of(const char* path) {
  char here[QUALIFY_DIRECTORY_BYTES];
  if (::getcwd(here, sizeof here) == nullptr) kernel_error(no_current_directory);
  if (::chdir(path) != 0) kernel_error(no_such_directory);
  char there[QUALIFY_DIRECTORY_BYTES];
  if (::getcwd(there, sizeof there) == nullptr) {
    // The error raised next is cannot_qualify whether or not the way back succeeds.
    if (::chdir(here) != 0) {}
    kernel_error(cannot_qualify);
  }
  if (::chdir(here) != 0) kernel_error(cannot_return);
  return there;
}

}  // namespace

// ---- Reading ----
Dag read_statement(const char* path, bool quiet, bool show) {
  std::size_t n = std::strlen(path);
  if (n >= 2 && std::strcmp(path + n - 2, ".m") == 0) return read_m_file(path, quiet);
  return read_source_file(path, quiet, show);
}

Dag read_source_file(const char* path_text, bool quiet, bool show) {
  std::string path = path_text;  // the NAME it came from may be collected meanwhile
  // Zero comes back just when the file cannot be opened. Too many open files or content that is
  // not text raise an error inside the call, even when quiet is set.
  if (!input_push_file(path.c_str())) {
    if (quiet) return eval_predefined(PN_FAIL);
    kernel_error_fmt(unable_to_read, path.c_str());
  }
  InputLevelScope level(files_input_depth());
  struct Reading {
    Reading() { ++reading_state.source_reads; }
    ~Reading() { --reading_state.source_reads; }
  } reading;
  reading_state.failed = false;
  toplevel_set_debug_record_hook(files_read_mark_report);  // an error record fails the reading
  bool failed = false;
  for (;;) {
    int semicolon = 0;
    GcRoot statement(parse_from_file(&semicolon));
    // Tested before the statement is looked at: after a syntax error there may be none, and the
    // NULL_DAG returned instead would pass for an empty statement and be skipped.
    if (reading_state.failed || level.gone()) {
      failed = true;
      break;
    }
    if (is_end_of_file_statement(statement)) break;
    if (dag_is_null_value(statement)) continue;
    // A result is shown only if the caller asked for it and the parser set the print flag for this
    // statement. Statements run one by one, so those before a failure keep their effects.
    kernel_toplevel(statement, toplevel_connection.callback, toplevel_connection.poll, show && semicolon != 0 ? 1 : 0, 0,
                    toplevel_connection.cookie);
    // Evaluation can fail the read as well, through an error record or a nested read, or take the
    // file off the stack.
    if (reading_state.failed || level.gone()) {
      failed = true;
      break;
    }
  }
  if (failed) send_read_failure(path);
  level.release();
  return NULL_DAG;
}

bool files_source_file_reading() { return reading_state.source_reads > 0; }

void files_read_mark_failed() { reading_state.failed = true; }

void read_mark_syntax_error(int severity) {
  // With errorbreak 1 a syntax error (severity 1) stops the read but an ordinary error (2) does
  // not; with 2 both stop it, with 0 neither, unless recursion ran out.
  if (kernel_settings.errorbreak >= severity || error_state == ERRSTATE_RECURSION) reading_state.failed = true;
  if (severity == SEVERITY_SYNTAX && error_lasterror_name)
    error_lasterror_name.set_op(1, intern_name(syntax_error_while_reading));
}

void files_read_mark_report(Dag record) {
  if (!record || record.type() != DEBUG || record.length() < 2) return;
  Dag kind = record.op(1);
  if (kind.type() != INTPOS || kind.length() != 2) return;
  switch (kind[1]) {
    case DEBUG_KIND_ERROR:
    case DEBUG_KIND_SYSTEM_ERROR:
      read_mark_syntax_error(SEVERITY_ERROR);
      break;
    // An interrupt ends the read whatever errorbreak says.
    case DEBUG_KIND_INTERRUPT:
      reading_state.failed = true;
      break;
    default:
      break;
  }
}

Dag read_m_file(const char* path_text, bool quiet) {
  std::string path = path_text;
  MfileProblem problem;
  static char buffer[MFILE_BUFFER_BYTES];
  if (quiet) mfile_quiet_next_open();
  if (mfile_open_read(path.c_str(), buffer, sizeof buffer) == 0) return eval_predefined(PN_FAIL);
  {
    // Both scopes end with this block, so the channel is closed and the ditto values and libname
    // are back before a recorded problem is raised below.
    MfileReadScope channel;
    ReadInvariants invariants;
    int header[4];
    for (int& byte : header) byte = mfile_getc();
    bool known = header[0] == MFILE_HEADER[0] && header[1] == MFILE_HEADER[1] &&
                 header[2] == MFILE_HEADER[2] &&
                 (header[3] == MFILE_HEADER[3] || header[3] == MFILE_OLD_VERSION);
    if (known) {
      // The whole file is read before any name gets what it holds.
      std::uint32_t flags = MFORMAT_KEEP_BACKREFS | MFORMAT_DEFER_VALUES;
      // Drops deferred values an earlier, broken-off read may have left, which the commit below
      // would otherwise assign.
      mformat_discard_values();
      for (;;) {
        mformat_read(m_get_byte, m_end_of_input, m_read_error, m_warning, flags, &problem);
        flags = MFORMAT_KEEP_BACKREFS | MFORMAT_CONTINUE | MFORMAT_DEFER_VALUES;
        if (problem.recorded) break;
        // The first printable byte after an object is consumed as its separator. save_m_file puts
        // a comma and a newline after each object but the last, so the comma leads to another
        // round, while the final newline is skipped and the end of the file stops the loop.
        int c = mfile_getc();
        while (c >= 0 && (c < 32 || c > 126)) c = mfile_getc();
        if (c < 0) break;
      }
      if (problem.recorded)
        mformat_discard_values();
      else
        mformat_commit_values();
    } else {
      char text[ERROR_MESSAGE_BUFFER];
      std::snprintf(text, sizeof text, incorrect_m_file, path.c_str(), shown_byte(header[0]),
                    shown_byte(header[1]), shown_byte(header[2]), shown_byte(header[3]));
      problem.record(0, text);
    }
  }
  if (!problem.recorded) return NULL_DAG;
  // Offset 0 stands for a problem without a position, such as the header message, which already
  // names the path.
  if (problem.offset != 0)
    kernel_error_fmt(at_offset, static_cast<long>(problem.offset), path.c_str(), problem.text.c_str());
  kernel_error(problem.text.c_str());
}

// ---- Saving ----
void save_m_file(const char* path_text, Dag names) {
  std::string path = path_text;
  GcRoot held(names);
  MfileProblem problem;
  static char buffer[MFILE_BUFFER_BYTES];
  mfile_open_write(path.c_str(), buffer, sizeof buffer);
  for (const char* p = MFILE_HEADER; *p != '\0'; ++p) m_put_byte(&problem, *p);
  m_put_byte(&problem, '\n');
  mformat_backrefs_clear();
  std::uint32_t n = element_count(names);
  // An empty save still writes one object, NULL, because read_m_file reads an object after the
  // header before it tests for the end.
  if (n == 0) {
    mformat_write(NULL_DAG, m_put_byte, m_write_error, MFILE_LINE_LENGTH, MFORMAT_KEEP_BACKREFS, &problem);
    m_put_byte(&problem, '\n');
  }
  std::uint32_t flags = MFORMAT_KEEP_BACKREFS;
  for (std::uint32_t i = 1; i <= n && !problem.recorded; ++i) {
    mformat_write(element(names, i), m_put_byte, m_write_error, MFILE_LINE_LENGTH, flags, &problem);
    // Objects after the first continue the same stream, so back references may reach into earlier
    // ones; the table is cleared only before and after the whole save.
    flags = MFORMAT_KEEP_BACKREFS | MFORMAT_CONTINUE;
    if (i < n) m_put_byte(&problem, ',');
    m_put_byte(&problem, '\n');
  }
  mformat_backrefs_clear();
  // What failed to be written is not put in place of the old file.
  if (problem.recorded) {
    mfile_abort_write();
    kernel_error(problem.text.c_str());
  }
  mfile_close_write();
}

void save_source_file(const char* path_text, Dag names) {
  std::string path = path_text;
  GcRoot held(names);
  AtomicFile out;
  if (!out.open(path.c_str()) || out.stream() == nullptr)
    kernel_error_fmt(could_not_save, path.c_str());
  SourceSink sink;
  sink.file = out.stream();
  std::uint32_t n = element_count(names);
  for (std::uint32_t i = 1; i <= n; ++i) {
    Dag name = element(names, i);
    GcRoot value(eval_one_level(name));
    // A name without a value is saved as an assignment of the name NULL, so the right side is
    // never left empty.
    if (!value.get() || dag_is_null_value(value)) value = eval_predefined(PN_NULL_NAME);
    GcRoot assignment(new_dag3(TAG_ASSIGN, name.ref, value.get().ref));
    print_linear(assignment, sink_put, sink_error, SAVE_LINE_WIDTH, PRINT_ATTRIBUTES, &sink);
    sink.put(';');
    sink.put('\n');
  }
  // Buffered bytes may fail to reach the disk only now, so the flush has to come before the test
  // of sink.problem and the commit.
  if (std::fflush(out.stream()) != 0) sink.record(could_not_close);
  if (!sink.problem.empty()) kernel_error(sink.problem.c_str());
  if (!out.commit()) kernel_error_fmt(could_not_save, path.c_str());
}

// ---- Paths ----
const char* qualify_directory(const char* path) {
  // The new answer is complete before qualified changes, so path may point into the previous
  // answer, and an error leaves that one intact.
  qualified = directory_of(path);
  return qualified.c_str();
}

// Only the directory part is resolved; the last component is appended as it stands and need not
// exist. For "/a.m" the directory is "/", which already ends in a slash, so the result is "/a.m"
// and not "//a.m".
const char* qualify_path(const char* path) {
  std::string text = path;
  std::size_t slash = text.rfind('/');
  std::string result;
  if (slash != std::string::npos) {
    // A path in the root directory has an empty directory part.
    std::string directory = slash == 0 ? std::string("/") : text.substr(0, slash);
    result = directory_of(directory.c_str());
    if (result.empty() || result.back() != '/') result.push_back('/');
    result += text.substr(slash + 1);
  } else {
    char here[QUALIFY_DIRECTORY_BYTES];
    if (::getcwd(here, sizeof here) == nullptr) kernel_error(no_current_directory);
    result = here;
    if (result.back() != '/') result.push_back('/');
    result += text;
  }
  qualified = result;
  return qualified.c_str();
}

