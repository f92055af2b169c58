// The source-update engine: a word pass over the change table, then a parse pass that doubles
// obsolete `:` types and checks the lexical scoping of every procedure.

#include "worksheet/files/source_update.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/dag_services.h"
#include "kernel/parse/messages.h"
#include "kernel/parse/parse_dags.h"
#include "kernel/parse/parser.h"
#include "kernel/scope/scope.h"
#include "kernel/scope/scope_internal.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/files/messages.h"

namespace {

namespace msg = files_messages;

// Longest word the word pass looks up.
constexpr std::size_t SU_WORD_MAX = 40;

using DittoHandler = void (*)(long position, const char* word, const char* replacement);
// Declared ahead of its body because the rows of source_change_table hold its address.
void su_replace_ditto(long position, const char* word, const char* replacement);

// Differs from -1, which su_follow_char returns at the end of the text, so a row that takes
// whatever follows cannot be confused with one that meets nothing.
constexpr int FOLLOW_ANY = -2;

// One row of the change table. The word has to match in full and in case, and a row whose follow
// character differs from the text's is passed over.
struct SourceChange {
  const char* word;
  int follow;               // the character after blanks, or FOLLOW_ANY
  const char* replacement;  // null: a warning only
  const char* message;      // null: the generated one
  // Looked at only in rows with a replacement; null there means the plain exchange of the word by
  // su_replace_text.
  DittoHandler ditto;
};

// A word runs through the whole table, so several rows can act on it: maxorder before a
// parenthesis is replaced by one row and warned about by a later one. For such a word the
// replacing row must stand first, because an inserted warning line shifts the text and the word
// would no longer be found at its position. The operator rows match back-quoted names, since the
// scanner collects no bare operators as words.
const SourceChange source_change_table[] = {
    {"\"", FOLLOW_ANY, "%", nullptr, su_replace_ditto},
    {"\"\"", FOLLOW_ANY, "%%", nullptr, su_replace_ditto},
    {"\"\"\"", FOLLOW_ANY, "%%%", nullptr, su_replace_ditto},
    {"string", FOLLOW_ANY, nullptr, "semantics of type `string` have changed", nullptr},
    {"readline", '(', nullptr, "`readline` now returns a string", nullptr},
    {"UNKNOWN", FOLLOW_ANY, nullptr, "`UNKNOWN` is a protected name", nullptr},
    {"maxorder", '(', "integral_basis", nullptr, nullptr},
    {"rgf_seq", FOLLOW_ANY, "ratseq", nullptr, nullptr},
    {"arccoth", '(', nullptr, "definition of `arccoth` has changed", nullptr},
    {"Testzero", FOLLOW_ANY, nullptr, "`Testzero` is now initialized", nullptr},
    {"degree", FOLLOW_ANY, nullptr, "degree(0,x) now returns -infinity", nullptr},
    {"ldegree", FOLLOW_ANY, nullptr, "ldegree(0,x) now returns infinity", nullptr},
    {"Beta", '(', nullptr, "`Beta` now sorts its arguments", nullptr},
    {"define", '(', nullptr, "usage of `define` has changed", nullptr},
    {"inttrans", '(', nullptr, "semantics of `inttrans` has changed", nullptr},
    {"assemble", '(', nullptr,
     "DAG numbers for `assemble` have changed; use kernelopts(dagtag=...)", nullptr},
    {"disassemble", '(', nullptr,
     "DAG numbers for `disassemble` have changed; use kernelopts(dagtag=...)", nullptr},
    {"pointto", '(', nullptr, "DAG numbers for `pointto` have changed; use kernelopts(dagtag=...)",
     nullptr},
    {"addressof", '(', nullptr,
     "DAG numbers for `addressof` have changed; use kernelopts(dagtag=...)", nullptr},
    {"builtin", FOLLOW_ANY, nullptr, "built-in function numbers have changed", nullptr},
    {"dsolve", '(', nullptr,
     "`dsolve` has been extensively rewritten, many new result forms can occur and options are "
     "slightly different, see help page for details",
     nullptr},
    {"galois", '(', nullptr, "`galois` output has changed; see help page for details", nullptr},
    {"symbol", FOLLOW_ANY, nullptr,
     "the definition of the type `symbol` has changed'; see help page for details", nullptr},
    {"MeijerG", '(', nullptr, "the definition of MeijerG has changed; see help page for details",
     nullptr},
    {"grobner", FOLLOW_ANY, nullptr,
     "the grobner package is obsolete and has been replaced with the Groebner package", nullptr},
    {"blockmatrix", FOLLOW_ANY, nullptr, "calling sequence has changed; see help page for details",
     nullptr},
    {"statplots", FOLLOW_ANY, nullptr,
     "the statplots sub-package has been completely rewritten; see the help pages for details",
     nullptr},
    {"define", '(', nullptr,
     "the define command has been completely rewritten and is incompatible with the old one;  "
     "see the help page for details",
     nullptr},
    {"^", '(', nullptr,
     "^ is now a function and care needs to be taken when it is used in structured types",
     nullptr},
    {"**", '(', nullptr,
     "** is now a function and care needs to be taken when it is used in structured types",
     nullptr},
    {"<", '(', nullptr,
     "< is now a function and care needs to be taken when it is used in structured types",
     nullptr},
    {"<=", '(', nullptr,
     "<= is now a function and care needs to be taken when it is used in structured types",
     nullptr},
    {">=", '(', nullptr,
     ">= is now a function and care needs to be taken when it is used in structured types",
     nullptr},
    {"=", '(', nullptr,
     "= is now a function and care needs to be taken when it is used in structured types",
     nullptr},
    {"<>", '(', nullptr,
     "<> is now a function and care needs to be taken when it is used in structured types",
     nullptr},
    {">", '(', nullptr,
     "> is now a function and care needs to be taken when it is used in structured types",
     nullptr},
    {"sprintf", '(', nullptr,
     "sprintf now outputs strings; nprintf can be used if names are wanted", nullptr},
    {"maxorder", '(', nullptr,
     "maxorder has been split into numtheory[integral_basis] and algcurves[integral_basis]",
     nullptr},
    {"dispersion", FOLLOW_ANY, nullptr,
     "LREtools[dispersion] has changed definition; see help page for details", nullptr},
    {"stack", FOLLOW_ANY, nullptr,
     "linalg[stack] has been renamed linalg[stackmatrix] to avoid collision with mainline stack",
     nullptr},
    {"sscanf", FOLLOW_ANY, nullptr,
     "sscanf now returns a string for the %s format instead of a name", nullptr},
};

// ---- Engine state: one update at a time ----
char* su_text = nullptr;
// Bytes in the caller's buffer, the terminating NUL included, so su_length has to stay below it.
long su_capacity = 0;
// Characters before the NUL; su_try_replace keeps it in step with the text.
long su_length = 0;
long su_scan_next = 0;  // index of the next character
// Counts the newlines handed out, for syntax error messages. Warning lines inserted during the
// same pass are not counted, because the scan point is moved past them.
int su_line = 1;
// Starts as a newline so that a command mark in the very first column of the text is recognised.
int su_last_char = '\n';
// Not null during an update: update_source_text puts su_no_warning in place of a null callback.
SourceUpdateCallback su_callback = nullptr;
void* su_user = nullptr;
// The message that ends the parse pass; set inside the parser's callbacks, raised after it.
std::string su_error_text;
// Kept apart from the text so that the parse loop can test for a failure whatever the message
// holds.
bool su_error_set = false;
// The procedures enclosing the one being checked, innermost first.
ScopeRecord* su_scope_chain = nullptr;
// The names already warned about as lexically scoped in the procedure being checked.
std::vector<Dag> su_warned;

// Takes the place of a null callback, so that the warning functions can call without a test.
void su_no_warning(void*, long, const char*) {}

std::string su_format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats twice: the first run with no buffer yields the length, the second fills a string of that
// size. The first run uses up its argument list, hence the copy. A formatting failure gives an
// empty string.
std::string su_format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  return text;
}

// ---- Replacing text ----

// The message that refuses the replacement, or null when it was made.
const char* su_try_replace(const char* old_text, long position, const char* new_text) {
  long old_length = static_cast<long>(std::strlen(old_text));
  long new_length = static_cast<long>(std::strlen(new_text));
  // Checks that the old text really stands at the position before anything moves. An empty old
  // text matches at every position from 0 to su_length, which makes the call a plain insertion.
  if (position < 0 || position + old_length > su_length ||
      std::memcmp(su_text + position, old_text, static_cast<std::size_t>(old_length)) != 0)
    return msg::replace_mismatch;
  long text_length = su_length - old_length + new_length;
  // Equality is refused too, as the NUL needs a byte: with a capacity of 10 a text of 9 characters
  // fits and one of 10 does not.
  if (text_length >= su_capacity) return msg::out_of_space;
  // The tail moves with its NUL, hence the extra byte. Source and target overlap, so memcpy would
  // not do here.
  std::memmove(su_text + position + new_length, su_text + position + old_length,
               static_cast<std::size_t>(su_length - position - old_length + 1));
  std::memcpy(su_text + position, new_text, static_cast<std::size_t>(new_length));
  su_length = text_length;
  // Keeps the scanner on the same unread character, which holds only for edits that lie before the
  // scan point. Replacing maxorder by integral_basis moves it from, say, 20 to 26.
  su_scan_next += new_length - old_length;
  return nullptr;
}

// Raises the refusal at once through ws_kernel_error, so it must not be reached from inside the
// parser's callbacks; those use su_try_replace and su_set_error.
void su_replace_text(const char* old_text, long position, const char* new_text) {
  if (const char* refused = su_try_replace(old_text, position, new_text)) ws_kernel_error(refused);
}

// Answers 0 on the first line, else the index just behind the nearest newline before the position.
long su_line_start(long position) {
  while (position > 0 && su_text[position - 1] != '\n') --position;
  return position;
}

// Inserting at the line's start puts the new text above the code concerned and leaves the code's
// own line whole.
void su_insert_line(long position, const std::string& line) {
  su_replace_text("", su_line_start(position), line.c_str());
}

// With insert false the text stays as it is and the callback alone is told; callers pass that when
// they have already changed the text at this place.
void su_warn(long position, const char* message, bool insert) {
  if (insert) su_insert_line(position, su_format(msg::warning_line, message));
  su_callback(su_user, position, message);
}

// ---- Scanner ----

void su_scan_reset() {
  // Both passes begin with this, so the second one reads the text as the first one left it.
  su_scan_next = 0;
  su_line = 1;
  su_last_char = '\n';
}

// Hands out bytes as 0 to 255, so that a byte of value 255 cannot be taken for the -1 that marks
// the end.
int su_scan_getc() {
  for (;;) {
    if (su_scan_next >= su_length) return -1;
    int c = static_cast<unsigned char>(su_text[su_scan_next]);
    // su_last_char stays a newline while a command line is skipped, and the newline that ends it
    // is handed out and counted. Several command lines in a row are therefore skipped one after
    // the other.
    if ((c == '!' || c == '?') && su_last_char == '\n') {
      // A line of the old front end's own commands: neither pass sees it.
      while (su_scan_next < su_length && su_text[su_scan_next] != '\n') ++su_scan_next;
      // Goes back to the end test, since the skipped line may be the last one and have no newline.
      continue;
    }
    if (c == '\n') ++su_line;
    su_last_char = c;
    ++su_scan_next;
    return c;
  }
}

// The index of the character su_scan_getc returned last, not of the next one; 0 before the first
// read.
long su_scan_position() { return su_scan_next > 0 ? su_scan_next - 1 : 0; }

// Looks at the raw text without skipping, so the mark of a command line shows here although
// su_scan_getc would pass over it.
int su_scan_peek() {
  return su_scan_next < su_length ? static_cast<unsigned char>(su_text[su_scan_next]) : -1;
}

// May raise, since it goes through su_replace_text. It is for the checks that run after the parser
// has returned; su_warn_here_in_parse is its counterpart inside the parser.
void su_warn_here(const char* message) { su_warn(su_scan_position(), message, true); }

// Compares plain ranges, so the answer does not depend on the locale, and -1 or a byte above 127
// is simply no letter.
bool su_is_name_start(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool su_is_name_char(int c) { return su_is_name_start(c) || (c >= '0' && c <= '9'); }

// Called when the scanner stands on the character that ended a word. For a back-quoted name that
// is the closing quote, which is stepped over, so that a quoted name and a bare one meet the same
// follow rule. Blanks, tabs and newlines are skipped without moving the scanner; -1 means the end
// of the text.
int su_follow_char() {
  long i = su_scan_position();
  if (i < su_length && su_text[i] == '`') ++i;
  while (i < su_length && (su_text[i] == ' ' || su_text[i] == '\t' || su_text[i] == '\n')) ++i;
  return i < su_length ? static_cast<unsigned char>(su_text[i]) : -1;
}

// ---- Word pass ----

void su_replace_ditto(long position, const char* word, const char* replacement) {
  // The blank goes in first, while the index behind the old word still holds; it lies after the
  // word, so position stays right for the exchange. A ditto mark directly before the name a thus
  // becomes a percent sign, a blank and a, which keeps the new operator apart from the name.
  long after = position + static_cast<long>(std::strlen(word));
  if (after < su_length && su_is_name_start(static_cast<unsigned char>(su_text[after])))
    su_replace_text("", after, " ");
  su_replace_text(word, position, replacement);
}

// Runs the word through the table. The replacement is not scanned again, because su_try_replace
// moves the scan point past it.
void su_apply_changes(long position, const std::string& word, int follow) {
  for (const SourceChange& change : source_change_table) {
    if (word != change.word) continue;
    if (change.follow != FOLLOW_ANY && change.follow != follow) continue;
    if (change.replacement != nullptr) {
      if (change.ditto != nullptr)
        change.ditto(position, change.word, change.replacement);
      else
        su_replace_text(change.word, position, change.replacement);
    }
    // The table's own message comes first; without one, a replacing row reports the old and the
    // new word.
    std::string message = change.message != nullptr ? std::string(change.message)
                          : change.replacement != nullptr
                              ? su_format(msg::replaced_by, change.word, change.replacement)
                              : su_format(msg::no_longer_available, change.word);
    // A row that replaced the word tells the callback only; a row that merely warns also leaves a
    // line in the text.
    su_warn(position, message.c_str(), change.replacement == nullptr);
  }
}

// What the character just read belongs to. A ditto run is a row of double quotes, taken as one
// word so that one, two and three of them can be told apart.
enum WordState { PLAIN, DITTO_RUN, QUOTED_NAME, COMMENT, NAME_WORD };

bool su_state_has_word(int state) {
  return state == DITTO_RUN || state == QUOTED_NAME || state == NAME_WORD;
}

// A state machine over single characters: a word is collected while its state lasts and looked up
// at the character that ends it, when the follow character can already be seen. Comments are read
// past without a look-up.
void su_scan_words() {
  su_scan_reset();
  int state = PLAIN;
  int previous = 0;
  long word_start = 0;
  std::string word;
  bool overflow = false;
  for (int c = su_scan_getc(); c != -1; c = su_scan_getc()) {
    int next = state;
    // A newline ends whatever state is open, a comment or an unclosed quoted name included, unless
    // a backslash just before it continues the line.
    if (c == '\n' && previous != '\\') {
      next = PLAIN;
    } else {
      switch (state) {
        case PLAIN:
          next = c == '"' ? DITTO_RUN : c == '#' ? COMMENT : c == '`' ? QUOTED_NAME
               : su_is_name_start(c)             ? NAME_WORD
                                                 : PLAIN;
          break;
        case DITTO_RUN: next = c == '"' ? DITTO_RUN : PLAIN; break;
        // A quote behind a backslash belongs to the name and does not close it.
        case QUOTED_NAME: next = c == '`' && previous != '\\' ? PLAIN : QUOTED_NAME; break;
        case COMMENT: break;
        case NAME_WORD: next = su_is_name_char(c) ? NAME_WORD : PLAIN; break;
      }
    }
    if (next != state) {
      bool from_word = state == NAME_WORD;
      // Must come before the new word is set up, as it still needs the old word and its start and
      // may shift the text.
      if (su_state_has_word(state) && !overflow) su_apply_changes(word_start, word, su_follow_char());
      // The character that ends a name can itself open a ditto run or a quoted name. Without this
      // the state would stay PLAIN and that opening quote would be lost.
      if (from_word && (c == '"' || c == '`')) next = c == '"' ? DITTO_RUN : QUOTED_NAME;
      if (su_state_has_word(next)) {
        word.clear();
        overflow = false;
        // Read after the changes above, so it takes in their shift: when rgf_seq at 0 is directly
        // followed by a double quote, the quote moves from 7 to 6 and the new word starts at 6. A
        // quoted name starts one further on, behind its opening quote, so that its position
        // matches its characters.
        word_start = su_scan_position() + (next == QUOTED_NAME ? 1 : 0);
      }
    }
    if (su_state_has_word(next) && c != '`') {
      // A word of 40 characters is still looked up; a 41st sets overflow and the word is dropped,
      // rather than compared by its first 40.
      if (word.size() == SU_WORD_MAX)
        overflow = true;
      else
        word.push_back(static_cast<char>(c));
    }
    previous = c;
    state = next;
  }
}

// ---- Parse pass: callbacks of the parser ----

// Keeps the first message that ends the parse pass.
void su_set_error(std::string text) {
  // The first message wins, so a later complaint of the parser about the same statement cannot
  // hide the cause.
  if (su_error_set) return;
  su_error_text = std::move(text);
  su_error_set = true;
}

// The parser reads through the scanner, so su_scan_position and su_line follow what it has
// consumed, and edits made in its callbacks do not disturb its reading.
int su_source(void*) { return su_scan_getc(); }

// Inside the parser an error of the engine's own is kept until the statement has ended, so that
// it is raised as itself rather than as a syntax error.
void su_warn_here_in_parse(const char* message) {
  long position = su_scan_position();
  const char* refused = su_try_replace(
      "", su_line_start(position), su_format(msg::warning_line, message).c_str());
  // When the line does not fit, the callback is not told of the warning either; the refusal ends
  // the pass after this statement.
  if (refused != nullptr) {
    su_set_error(refused);
    return;
  }
  su_callback(su_user, position, message);
}

void su_on_end_of_input(void*, long) { su_set_error(msg::unexpected_end); }

void su_on_syntax_error(void*, long, const char* message) {
  su_set_error(su_format(msg::syntax_error_on_line, su_line, message));
}

void su_on_parser_warning(void*, long, const char* message) { su_warn_here_in_parse(message); }

// The integer 0 stands for the label so that parsing can go on. It does not reach the text, which
// is changed by edits in place and not written back from the parsed statement.
Dag su_on_label(void*, int) {
  su_warn_here_in_parse(msg::labels_non_interactive);
  return make_integer(0);
}

// Acts on the obsolete-colon message alone and returns 1 when the colon was doubled, 0 in the
// other cases.
int su_colon_hook(long, const char* message) {
  if (std::strcmp(message, parse_messages::colon_obsolete) != 0) return 0;
  // The parser may have read beyond the colon by the time it complains, so the search goes
  // backwards from the last character read to the nearest colon.
  for (long i = su_scan_position(); i >= 0; --i) {
    if (su_text[i] != ':') continue;
    if (const char* refused = su_try_replace(":", i, "::")) {
      su_set_error(refused);
      return 0;
    }
    su_warn(i, msg::colon_replaced, false);
    return 1;
  }
  return 0;
}

// ---- Parse pass: procedures ----

bool su_is_special_global(Dag name) {
  // Names that both scoping checks leave alone, whatever the enclosing procedures declare.
  static const char* const specials[] = {"%",       "%%",         "%%%",        "Digits",
                                         "Order",   "mod",        "TestZero",   "Normalizer",
                                         "printlevel", "newtable"};
  const char* text = names_symbol_text(name);
  // A prefix test: _Env itself and every name that begins with it counts as special.
  if (std::strncmp(text, "_Env", 4) == 0) return true;
  for (const char* special : specials)
    if (std::strcmp(text, special) == 0) return true;
  return false;
}

bool su_name_in_list(Dag name) {
  for (Dag warned : su_warned)
    if (warned == name) return true;
  return false;
}

// Whether the procedure declares the name itself: global, parameter, local or lexical pair.
bool su_declared_in(Dag proc, Dag name) {
  // A look-up that gives the name back unchanged means that the procedure does not bind it;
  // globals are therefore asked for separately.
  return scope::is_global_of(proc, name) || lexical_lookup_proc(name, proc) != name;
}

// Relies on the order of the type numbers: those up to STRING and from HASH on are not descended
// into. NAME is not among the leaves, because su_check_lexical_uses has to see names.
bool su_is_leaf(std::uint32_t type) {
  return type <= STRING || type == LOCAL || type == PARAM || type == LEXICAL || type == TABLE ||
         type == HFARRAY || type >= HASH;
}

// Walks the body of one procedure for names that an enclosing procedure binds. It stops at nested
// procedures, which su_rewrite_proc checks later with their own scope chain.
void su_check_lexical_uses(Dag dag, Dag proc) {
  if (!dag) return;
  std::uint32_t type = dag.type();
  if (su_is_leaf(type) || type == PROC) return;
  if (type == NAME) {
    if (su_declared_in(proc, dag) || su_is_special_global(dag)) return;
    // The chain holds the enclosing procedures and not proc itself; a null answer means that none
    // of them knows the name, and there is nothing to warn about.
    Dag meaning = lexical_resolve(su_scope_chain, dag);
    if (!meaning) return;
    if (!su_name_in_list(dag)) {
      // For a lexical reference the sign of the index decides: above 0 it counts as a local,
      // otherwise as a parameter.
      bool local = meaning.type() == LOCAL ||
                   (meaning.type() == LEXICAL && scope::ref_index(meaning) > 0);
      const char* kind = meaning.type() == NAME ? "global" : local ? "local" : "parameter";
      su_warn_here(su_format(msg::lexically_scoped, names_symbol_text(dag), kind).c_str());
      su_warned.push_back(dag);
    }
    // Records the binding in proc, so that su_declared_in finds it from then on. A name that is
    // global further out is not recorded and comes back here at its next use, where su_warned
    // keeps it to one warning.
    if (meaning.type() != NAME) lexical_ref_add(proc, dag, meaning);
    return;
  }
  error_check_recursion_depth();
  std::uint32_t length = dag.length();
  // Takes operand 1 and then every second one from 2, so a series of length 6 has operands 1, 2
  // and 4 examined and 3 and 5 passed over.
  if (type == SERIES) {
    su_check_lexical_uses(dag.op(1), proc);
    for (std::uint32_t i = 2; i < length; i += 2) su_check_lexical_uses(dag.op(i), proc);
  } else if (type == FUNCTION) {
    // Arguments are visited before the function's name, which settles the order of the warnings.
    // Operand 2 exists only when the length is above 2.
    if (length > 2) su_check_lexical_uses(dag.op(2), proc);
    su_check_lexical_uses(dag.op(1), proc);
  } else if (type == LIST || type == SET) {
    su_check_lexical_uses(dag.op(1), proc);
  } else {
    for (std::uint32_t i = 1; i < length; ++i) su_check_lexical_uses(dag.op(i), proc);
  }
}

// Looks for assigned names and loop variables that nothing declares and makes them locals. It goes
// down through the four statement types listed and returns at once on other nodes.
void su_check_implicit_locals(Dag dag, Dag proc) {
  if (!dag) return;
  std::uint32_t type = dag.type();
  if (type != ASSIGN && type != FOR && type != IF && type != STATSEQ) return;
  error_check_recursion_depth();
  if (type == ASSIGN || type == FOR) {
    // An assignment to a table element counts for the table: the target of a[1][2] := x is a. A
    // loop without a variable has a null target and is passed over.
    Dag target = dag.op(1);
    while (target && target.type() == TABLEREF) target = target.op(1);
    if (target && target.type() == NAME && !su_declared_in(proc, target) &&
        !su_is_special_global(target)) {
      Dag meaning = lexical_resolve(su_scope_chain, target);
      if (!meaning || meaning.type() != NAME) {
        su_warn_here(su_format(msg::implicitly_local, names_symbol_text(target)).c_str());
        // Once added, the name counts as declared, so a second assignment to it neither warns nor
        // adds it again.
        proc.set_op(PROC_LOCALS, scope::seq_with(proc.op(PROC_LOCALS), target));
      }
    }
  }
  for (std::uint32_t i = 1; i < dag.length(); ++i) su_check_implicit_locals(dag.op(i), proc);
}

// Needed ahead of its body, as procedures and the expressions that contain them are rewritten by
// mutual recursion.
Dag su_rewrite_procs(Dag dag);

void su_rewrite_slot(Dag proc, ProcSlot slot) {
  if (proc[slot] != 0) proc.set_op(slot, su_rewrite_procs(proc.op(slot)));
}

// Checks one procedure and then goes into its parts. The order matters: the procedure's own
// scoping is settled before nested procedures are visited, because they resolve their names
// against it.
Dag su_rewrite_proc(Dag proc) {
  su_rewrite_slot(proc, PROC_PARAMS);
  Dag locals = proc.op(PROC_LOCALS);
  // Locals wrapped in a LIST are the sign that the scoping checks are due. The wrapper comes off
  // first, leaving the sequence or NULL_DAG, so the checks are not repeated for the same
  // procedure.
  if (locals && locals.type() == LIST) {
    proc.set_op(PROC_LOCALS, locals[1] != 0 ? locals.op(1) : NULL_DAG);
    su_warned.clear();
    // Must run before the check for implicit locals: it records outer variables as lexical
    // references, and without that an assignment to one of them would turn it into a new local.
    su_check_lexical_uses(proc.op(PROC_BODY), proc);
    su_check_implicit_locals(proc.op(PROC_BODY), proc);
    su_warned.clear();
  }
  su_rewrite_slot(proc, PROC_LOCALS);
  su_rewrite_slot(proc, PROC_GLOBALS);
  su_rewrite_slot(proc, PROC_OPTIONS);
  su_rewrite_slot(proc, PROC_REMEMBER);
  {
    // Nested procedures are checked with this one in their scope chain.
    ScopeRecord link{proc, su_scope_chain};
    // Nested procedures clear and fill su_warned for themselves, so this procedure's list is put
    // aside while the body is walked.
    std::vector<Dag> outer_warned;
    outer_warned.swap(su_warned);
    ScopeRecord* saved_chain = su_scope_chain;
    su_scope_chain = &link;
    // The destructor undoes both changes at the end of the block. The chain must not keep pointing
    // at link, which lives in this block, and the slots after the body are handled with the outer
    // chain again.
    struct Restore {
      ScopeRecord* chain;
      std::vector<Dag>* warned;
      ~Restore() {
        su_scope_chain = chain;
        su_warned.swap(*warned);
      }
    } restore{saved_chain, &outer_warned};
    if (proc[PROC_BODY] != 0)
      proc.set_op(PROC_BODY, su_rewrite_procs(lexical_bind_names(proc.op(PROC_BODY), proc)));
  }
  su_rewrite_slot(proc, PROC_DESCRIPTION);
  su_rewrite_slot(proc, PROC_LEXICAL);
  return proc;
}

// Finds the procedures inside an expression, changes them in place and returns the same node.
// Names and series are returned without a look inside.
Dag su_rewrite_procs(Dag dag) {
  if (!dag) return dag;
  std::uint32_t type = dag.type();
  if (type == PROC) return su_rewrite_proc(dag);
  if (su_is_leaf(type) || type == NAME || type == SERIES) return dag;
  error_check_recursion_depth();
  for (std::uint32_t i = 1; i < dag.length(); ++i)
    if (dag[i] != 0) dag.set_op(i, su_rewrite_procs(dag.op(i)));
  return dag;
}

void su_parse_pass() {
  su_error_text.clear();
  // An earlier update may have ended with an error, and this state outlives the call.
  su_error_set = false;
  su_scan_reset();
  su_scope_chain = nullptr;
  bool first = true;
  while (su_scan_peek() != -1) {
    Dag statement;
    {
      // The hook belongs to the whole parser, so it is set for one statement at a time and put
      // back before the checks below run.
      struct HookScope {
        SyntaxErrorHook saved = parse_syntax_error_hook;
        HookScope() { parse_syntax_error_hook = su_colon_hook; }
        ~HookScope() { parse_syntax_error_hook = saved; }
      } hook;
      statement = parse_statement(su_source, su_on_end_of_input, su_on_syntax_error,
                                  su_on_parser_warning, su_on_label,
                                  first ? PARSE_RESET_LOOKAHEAD : 0, nullptr, nullptr);
    }
    // Only the first statement resets the look-ahead; afterwards it may hold text that has been
    // read and still belongs to the next statement.
    first = false;
    if (statement && statement.type() == CONTROL) break;  // the end of the text
    // Run for its warnings and the lines they insert; the rewritten statement itself is dropped.
    if (statement && !su_error_set) su_rewrite_procs(statement);
    if (su_error_set) break;
  }
  // Raised here because the parser has returned and its hook is restored by now, whichever way the
  // loop ended.
  if (su_error_set) ws_kernel_error(su_error_text.c_str());
}

}  // namespace

// Works on the file-wide state, so a second update must not start from the callback. The text has
// to end in a NUL within the capacity. Words go first, so the parser already meets percent
// operators where the old ditto marks stood.
void update_source_text(char* text, long capacity, SourceUpdateCallback callback, void* user) {
  su_text = text;
  su_capacity = capacity;
  su_callback = callback != nullptr ? callback : su_no_warning;
  su_user = user;
  su_length = static_cast<long>(std::strlen(text));
  su_warned.clear();
  su_scan_words();
  su_parse_pass();
}
