// Input repair: token strings, the structure repair's forward and backward passes, the operator
// repair, and the parse that tries each in turn.
#include "worksheet/app/input_repair.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "kernel/parse/parser.h"

namespace {

// The words and operators that become one code each, in code order, which is also the order
// in which they are tried.
constexpr const char* repair_words[] = {
    "**",  "..",   "::",   ":=",    "<=",   "<>",    ">=",     "@@",          "and",
    "intersect", "minus", "mod", "not", "or", "union", "if",  "then",        "elif",
    "else", "fi",  "for",  "from",  "to",   "by",    "in",     "while",       "do",
    "od",  "proc", "end",  "local", "global", "option", "options", "description", "done",
    "quit", "stop", "read", "save",
};
// Taken from the table, so a word added there moves the count; the assertion below then fails
// until the marks are moved too.
constexpr int REPAIR_WORD_COUNT = static_cast<int>(sizeof repair_words / sizeof repair_words[0]);
// is_code and repair_detokenize rely on this: the codes run without a gap from the first word up
// to the start mark, and code minus REPAIR_FIRST_CODE is the index into repair_words.
static_assert(REPAIR_FIRST_CODE + REPAIR_WORD_COUNT == REPAIR_START, "codes 129 to 168, then the marks");

// Codes have to lie at 0x100 or above, since one_of and level_of tell them from plain characters
// by that bound.
constexpr char16_t code_of(int code) { return static_cast<char16_t>(REPAIR_CODE_BASE + code); }

// The codes the repairs look at.
constexpr char16_t C_POWER = code_of(129), C_DOTDOT = code_of(130), C_DCOLON = code_of(131),
                   C_ASSIGN = code_of(132), C_LESSEQ = code_of(133), C_NOTEQ = code_of(134),
                   C_GREATEREQ = code_of(135), C_ATAT = code_of(136), C_AND = code_of(137),
                   C_INTERSECT = code_of(138), C_MINUS = code_of(139), C_MOD = code_of(140),
                   C_NOT = code_of(141), C_OR = code_of(142), C_UNION = code_of(143),
                   C_IF = code_of(144), C_THEN = code_of(145), C_ELIF = code_of(146),
                   C_ELSE = code_of(147), C_FI = code_of(148), C_FOR = code_of(149),
                   C_FROM = code_of(150), C_TO = code_of(151), C_BY = code_of(152),
                   C_IN = code_of(153), C_WHILE = code_of(154), C_DO = code_of(155),
                   C_OD = code_of(156), C_PROC = code_of(157), C_END = code_of(158);

// Upper bound on the rounds of repair_close_structures, which stops earlier once a round changes
// nothing.
constexpr int STRUCTURE_PASSES = 5;

bool is_code(char16_t t) { return t >= REPAIR_FIRST_CODE && t < REPAIR_START; }
bool is_mark(char16_t t) { return t == REPAIR_START || t == REPAIR_END; }
bool is_digit(char16_t t) { return t >= '0' && t <= '9'; }
bool is_letter(char16_t t) { return (t >= 'a' && t <= 'z') || (t >= 'A' && t <= 'Z'); }
// Characters that continue a word: a keyword next to one is part of a longer name.
bool is_word_char(char16_t t) { return is_digit(t) || is_letter(t) || t == '_' || t == '%' || t == '?'; }
bool is_blank(char16_t t) { return t == ' '; }
// White space for the operator repair's neighbours: a line break separates operands as a blank.
bool is_white(char16_t t) { return t == ' ' || t == '\t' || t == '\n' || t == '\r'; }

bool one_of(char16_t t, const char* chars, std::initializer_list<char16_t> codes) {
  // Zero is excluded first because strchr would find the string's own terminator.
  if (t < 0x100) return t != 0 && std::strchr(chars, static_cast<char>(t)) != nullptr;
  return std::find(codes.begin(), codes.end(), t) != codes.end();
}

bool is_infix(char16_t t) {
  // Tokens that need an operand after them. '!' is absent because it follows its operand: in
  // "(x!)" nothing is missing.
  return one_of(t, "$&*+,-/<=>@^",
                {C_ATAT, C_DCOLON, C_DOTDOT, C_GREATEREQ, C_AND, C_INTERSECT, C_MINUS, C_MOD,
                 C_NOT, C_OR, C_UNION, C_LESSEQ, C_NOTEQ, C_POWER});
}
bool is_infix_without_signs(char16_t t) {
  // Tokens that cannot begin an operand. '+', '-' and "not" are left out since they may be
  // prefixes, and '!' is in because it needs something before it.
  return one_of(t, "!$&*,/<=>@^",
                {C_ATAT, C_DCOLON, C_DOTDOT, C_GREATEREQ, C_AND, C_INTERSECT, C_MINUS, C_MOD,
                 C_OR, C_UNION, C_LESSEQ, C_NOTEQ, C_POWER});
}
bool is_closer(char16_t t) {
  // Tokens before which an operand must be complete. "proc" is not here, because a procedure may
  // itself be the operand after an operator.
  return one_of(t, "'),]}",
                {C_IF, C_THEN, C_ELIF, C_ELSE, C_FI, C_FOR, C_FROM, C_TO, C_BY, C_WHILE, C_IN,
                 C_DO, C_OD, C_END, REPAIR_END});
}
bool is_opener(char16_t t) {
  // Tokens after which a new operand starts. "end" is not here, because a finished procedure can
  // be the left operand of what follows.
  return one_of(t, "'(,[{",
                {C_IF, C_THEN, C_ELIF, C_ELSE, C_FI, C_FOR, C_FROM, C_TO, C_BY, C_WHILE, C_IN,
                 C_DO, C_OD, C_PROC, REPAIR_START});
}

// Neighbours (previous non-blank, next non-blank) with an operand missing between them.
struct TokenPair {
  // Compared with last_non_blank and the current token, so white space between the two does not
  // matter.
  char16_t first, second;
};
// Cases the three class tests in operand_missing let through: a sign after certain operators, a
// loop or if heading whose expression is absent, and an assignment with an empty side.
constexpr TokenPair missing_operand_pairs[] = {
    {'*', '+'},      {'*', '-'},       {'+', '+'},       {'+', '-'},        {'-', '+'},
    {'-', '-'},      {'/', '+'},       {'/', '-'},       {'@', '+'},        {'@', '-'},
    {'^', '+'},      {'^', '-'},       {C_ATAT, '+'},    {C_ATAT, '-'},     {C_POWER, '+'},
    {C_POWER, '-'},  {C_BY, C_DO},     {C_BY, C_FROM},   {C_BY, C_TO},      {C_BY, C_WHILE},
    {C_ELIF, C_THEN}, {C_FOR, C_BY},   {C_FOR, C_DO},    {C_FOR, C_FROM},   {C_FOR, C_IN},
    {C_FOR, C_TO},   {C_FOR, C_WHILE}, {C_FROM, C_BY},   {C_FROM, C_DO},    {C_FROM, C_TO},
    {C_FROM, C_WHILE}, {C_IF, C_THEN}, {C_IN, C_DO},     {C_IN, C_WHILE},   {C_TO, C_BY},
    {C_TO, C_DO},    {C_TO, C_FROM},   {C_TO, C_WHILE},  {C_WHILE, C_BY},   {C_WHILE, C_DO},
    {C_WHILE, C_FROM}, {C_WHILE, C_TO}, {C_ASSIGN, REPAIR_END}, {REPAIR_START, C_ASSIGN},
};

bool operand_missing(char16_t previous, char16_t next) {
  if (is_infix(previous) && is_closer(next)) return true;
  if (is_opener(previous) && is_infix_without_signs(next)) return true;
  if (is_infix(previous) && is_infix_without_signs(next)) return true;
  for (const TokenPair& pair : missing_operand_pairs)
    if (pair.first == previous && pair.second == next) return true;
  return false;
}

// Which tokens lie between backquotes, the backquotes included; a backquote left open runs to
// the end mark.
std::vector<bool> quoted_tokens(const RepairTokens& tokens) {
  // Worked out from left to right even for the backward pass, since which backquote opens depends
  // on those before it.
  std::vector<bool> quoted(tokens.size(), false);
  bool inside = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == '`') {
      quoted[i] = true;
      inside = !inside;
    } else {
      quoted[i] = inside;
    }
  }
  return quoted;
}

// The closing stack of the structure repair. Every entry it removes is written at once, ahead
// of the token being handled.
class ClosingStack {
 public:
  // Keeps a reference, so the output must outlive the stack. Callers append the current token to
  // the same output after the stack has written, which puts the missing tokens before it in scan
  // order.
  explicit ClosingStack(RepairTokens& out) : out_(out) {}

  void Push(char16_t entry) { entries_.push_back(entry); }
  bool TopIs(char16_t entry) const { return !entries_.empty() && entries_.back() == entry; }

  // Removes and writes entries until the entry is removed, that one unwritten; all of them when
  // it is not there.
  void CloseUntil(char16_t entry) {
    // For "([a)" the stack holds ')' below ']'. Meeting ')' writes ']' and then removes ')'
    // silently, as the caller writes that one itself, giving "([a])".
    while (!entries_.empty()) {
      char16_t top = entries_.back();
      entries_.pop_back();
      if (top == entry) return;
      out_.push_back(top);
    }
  }
  void CloseAbove(int level) {
    // Level 1 closes brackets and quotes but keeps the keywords owed, as at the end of a statement
    // inside a loop. Level 0 closes everything either pass pushes, since neither pushes a mark.
    while (!entries_.empty() && level_of(entries_.back()) > level) {
      out_.push_back(entries_.back());
      entries_.pop_back();
    }
  }
  // Closes until the entry when it is found looking down from the top before an entry equal
  // to stop or of a higher level than its own.
  void CloseBackTo(char16_t entry, char16_t stop) {
    // The search comes before any change: when the entry is not reachable, nothing is written or
    // removed. An open bracket has a higher level than a keyword and so ends the search for one.
    for (std::size_t i = entries_.size(); i-- > 0;) {
      char16_t e = entries_[i];
      if (e == entry) {
        CloseUntil(entry);
        return;
      }
      if (e == stop || level_of(e) > level_of(entry)) return;
    }
  }

 private:
  // Marks are 0, word codes 1, and plain characters such as brackets and quotes 2. CloseAbove and
  // CloseBackTo both depend on this order.
  static int level_of(char16_t t) { return is_mark(t) ? 0 : t >= 0x100 ? 1 : 2; }
  RepairTokens& out_;
  std::vector<char16_t> entries_;
};

// Left to right: closes what is open and opens the parameter list a proc lacks.
RepairTokens forward_pass(const RepairTokens& in) {
  // The stack holds what the tokens read so far still owe. "if a then b" pushes "then", swaps it
  // for "fi" when "then" arrives, and writes "fi" ahead of the end mark.
  RepairTokens out;
  out.reserve(in.size() + 16);
  ClosingStack stack(out);
  std::vector<bool> quoted = quoted_tokens(in);
  for (std::size_t i = 0; i < in.size(); ++i) {
    char16_t t = in[i];
    // Quoted tokens never touch the stack. When a backquote is left open this includes the end
    // mark, so nothing is closed in this pass.
    if (quoted[i]) {
      out.push_back(t);
      continue;
    }
    switch (t) {
      // One character both opens and closes, so the top of the stack decides which it is.
      case '\'':
        if (stack.TopIs('\'')) stack.CloseUntil('\'');
        else stack.Push('\'');
        break;
      case ')': case ']': case '}': stack.CloseUntil(t); break;
      case '(': stack.Push(')'); break;
      case '[': stack.Push(']'); break;
      case '{': stack.Push('}'); break;
      // Ends a statement: "(a;" becomes "(a);". The ':' of ":=" does not come here, being part of
      // its own code.
      case ':': case ';': stack.CloseAbove(1); break;
      case C_IF: stack.CloseAbove(1); stack.Push(C_THEN); break;
      case C_THEN: stack.CloseUntil(C_THEN); stack.Push(C_FI); break;
      // Ends the branch before it and owes a new "then". In "if a elif b" the "then" still owed by
      // the "if" is written before "elif".
      case C_ELIF: stack.CloseUntil(C_FI); stack.Push(C_THEN); break;
      // "fi" is removed and pushed again because "else" ends one branch while the whole "if" stays
      // open.
      case C_ELSE: stack.CloseUntil(C_FI); stack.Push(C_FI); break;
      case C_FI: stack.CloseUntil(C_FI); break;
      case C_FOR: stack.CloseAbove(1); stack.Push(C_DO); break;
      case C_FROM: case C_TO: case C_BY: case C_IN: case C_WHILE:
        // Replaces the "do" owed by an earlier part of the same heading, so "for i from 1 to 3"
        // owes one "do" and not three. A "while" standing alone finds none and just pushes its
        // own. "fi" stops the search, so a loop inside an open branch does not use up the outer
        // loop's "do".
        stack.CloseBackTo(C_DO, C_FI);
        stack.Push(C_DO);
        break;
      case C_DO: stack.CloseBackTo(C_DO, C_FI); stack.Push(C_OD); break;
      case C_OD: stack.CloseUntil(C_OD); break;
      case C_PROC: stack.Push(C_END); break;
      case C_END: stack.CloseUntil(C_END); break;
      // Runs before the mark itself is written, so all closers land inside the marks.
      case REPAIR_END: stack.CloseAbove(0); break;
      default: break;
    }
    out.push_back(t);
    // Must follow the writing of "proc", as the parenthesis goes behind it. Its ')' lies above
    // "end" on the stack and so is written before "end" is.
    if (t == C_PROC) {
      char16_t next = i + 1 < in.size() ? in[i + 1] : 0;
      char16_t after = i + 2 < in.size() ? in[i + 2] : 0;
      // Looking past one blank is enough because repair_tokenize folds runs of blanks into one.
      if (next != '(' && !(next == ' ' && after == '(')) {
        out.push_back('(');
        stack.Push(')');
      }
    }
  }
  return out;
}

// Right to left: opens what was closed without being opened.
RepairTokens backward_pass(const RepairTokens& in) {
  // Built in reverse and turned round at the end. The stack holds openers owed to the left: for
  // "a)" the ')' pushes '(', which is written just before the start mark is, giving "(a)".
  RepairTokens out;
  out.reserve(in.size() + 16);
  ClosingStack stack(out);
  std::vector<bool> quoted = quoted_tokens(in);
  for (std::size_t i = in.size(); i-- > 0;) {
    char16_t t = in[i];
    // The start mark precedes every backquote, so it is never quoted and the closing at that mark
    // is always reached.
    if (quoted[i]) {
      out.push_back(t);
      continue;
    }
    switch (t) {
      case '\'':
        if (stack.TopIs('\'')) stack.CloseUntil('\'');
        else stack.Push('\'');
        break;
      case '(': case '[': case '{': stack.CloseUntil(t); break;
      case ')': stack.Push('('); break;
      case ']': stack.Push('['); break;
      case '}': stack.Push('{'); break;
      case ':': case ';': stack.CloseAbove(1); break;
      case C_IF: stack.CloseBackTo(C_IF, C_DO); break;
      // Settles the "then" owed by what stands to its right and owes an "if", which an "elif" can
      // settle as well. "do" stops the search, so a keyword left of a loop body does not settle
      // what is owed inside it.
      case C_THEN: stack.CloseBackTo(C_THEN, C_DO); stack.Push(C_IF); break;
      // Stands in for the "if" owed by its own "then", and owes the "then" of the branch before
      // it.
      case C_ELIF: stack.CloseBackTo(C_IF, C_DO); stack.Push(C_THEN); break;
      // Takes the place of the "then" that "fi" owes, and owes one for the branch before it.
      case C_ELSE: stack.CloseBackTo(C_THEN, C_DO); stack.Push(C_THEN); break;
      case C_FI: stack.CloseAbove(1); stack.Push(C_THEN); break;
      case C_FOR: stack.CloseBackTo(C_FOR, C_THEN); break;
      // Owes nothing further to the left: a loop may begin with a bare "do", so no "for" or
      // "while" is invented.
      case C_DO: stack.CloseBackTo(C_DO, C_THEN); break;
      case C_OD: stack.CloseAbove(1); stack.Push(C_DO); break;
      case REPAIR_START: stack.CloseAbove(0); break;
      default: break;
    }
    out.push_back(t);
  }
  // Restores reading order, which the forward pass and the comparison in repair_close_structures
  // expect.
  std::reverse(out.begin(), out.end());
  return out;
}

// parse_statement's character source for repair_parse.
struct RepairSource {
  const char* text;
  std::size_t length;
  // Counts only characters of the text, not the added terminator, so repair_parse can work out the
  // length used from it.
  std::size_t index = 0;
  bool add_terminator;
};

int repair_next_char(void* user) {
  auto* source = static_cast<RepairSource*>(user);
  // Handed out unsigned, so a byte above 127 cannot turn negative and look like the end, -1.
  if (source->index < source->length) return static_cast<unsigned char>(source->text[source->index++]);
  if (source->add_terminator) {
    // Cleared at once: the ';' is given a single time and the next request gets the end.
    source->add_terminator = false;
    return ';';
  }
  return -1;
}

// Failed attempts are expected while repairing, so the parser's messages are dropped; callers see
// only the null statement.
void silent_end(void*, long) {}
void silent_report(void*, long, const char*) {}

}  // namespace

RepairTokens repair_tokenize(const char* text) {
  RepairTokens tokens;
  std::size_t length = std::strlen(text);
  tokens.reserve(length + 2);
  // The marks give the edges of the text a token of their own, so rules about "nothing before" and
  // "nothing after" need no special case.
  tokens.push_back(REPAIR_START);
  bool quoted = false;
  for (std::size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    // Toggled before the test, so the closing backquote needs the second condition to be copied
    // here too.
    if (c == '`') quoted = !quoted;
    if (quoted || c == '`') {
      tokens.push_back(c);
      continue;
    }
    // The first table entry that matches wins.
    int matched = -1;
    std::size_t matched_length = 0;
    for (int k = 0; k < REPAIR_WORD_COUNT && matched < 0; ++k) {
      const char* word = repair_words[k];
      if (word[0] != static_cast<char>(c)) continue;
      std::size_t n = std::strlen(word);
      if (std::strncmp(text + i, word, n) != 0) continue;
      // Only words made of letters need free edges: "format" does not hold "for", nor "append" an
      // "end", while "a<=b" matches in place. A word at the very end is followed by the NUL, which
      // is no word character.
      if (is_letter(static_cast<unsigned char>(word[0]))) {
        if (i > 0 && is_word_char(static_cast<unsigned char>(text[i - 1]))) continue;
        if (is_word_char(static_cast<unsigned char>(text[i + n]))) continue;
      }
      matched = k;
      matched_length = n;
    }
    if (matched >= 0) {
      tokens.push_back(static_cast<char16_t>(REPAIR_FIRST_CODE + matched));
      // The loop's own increment adds the last step: for ":=" at index 1 this gives 2, and reading
      // goes on at 3.
      i += matched_length - 1;
    } else if (!(is_blank(c) && (tokens.back() == ' ' || tokens.back() == REPAIR_START))) {
      // Drops leading blanks and all but the first of a run. Tabs and line breaks are kept, being
      // no blanks for this test.
      tokens.push_back(c);
    }
  }
  tokens.push_back(REPAIR_END);
  return tokens;
}

std::string repair_detokenize(const RepairTokens& tokens) {
  std::string text;
  text.reserve(tokens.size() + tokens.size() / 4);
  std::vector<bool> quoted = quoted_tokens(tokens);
  char16_t previous = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    char16_t t = tokens[i];
    // What backquotes hold is copied as it is; the opening backquote itself is a character like
    // any other.
    if (quoted[i] && !is_mark(t)) {
      // Keeps the keyword apart from a name in backquotes that follows it directly.
      if (t == '`' && is_code(previous)) text.push_back(' ');
      text.push_back(static_cast<char>(t));
      previous = t;
      continue;
    }
    // Also reached by an end mark that counts as quoted because a backquote was left open.
    if (is_mark(t)) continue;
    if (is_code(t)) {
      // Every word or operator code gets a blank on each side unless one is there, so "a:=b" comes
      // back as "a := b" and a text starting with a keyword gains a leading blank.
      if (text.empty() || text.back() != ' ') text.push_back(' ');
      text += repair_words[t - REPAIR_FIRST_CODE];
    } else {
      if (is_code(previous) && t != ' ') text.push_back(' ');
      text.push_back(static_cast<char>(t));
    }
    previous = t;
  }
  return text;
}

std::string repair_close_structures(const char* text) {
  RepairTokens tokens = repair_tokenize(text);
  // One round may owe new tokens. "b fi" becomes "then b fi" in the first, "if then b fi" in the
  // second, and the third changes nothing and ends the loop.
  for (int pass = 0; pass < STRUCTURE_PASSES; ++pass) {
    RepairTokens repaired = backward_pass(forward_pass(tokens));
    // Compared before the move below overwrites the old tokens.
    bool unchanged = repaired == tokens;
    tokens = std::move(repaired);
    if (unchanged) break;
  }
  return repair_detokenize(tokens);
}

std::string repair_operators(const char* text) {
  RepairTokens tokens = repair_tokenize(text);
  std::vector<bool> quoted = quoted_tokens(tokens);
  RepairTokens out;
  out.reserve(tokens.size() + tokens.size() / 4);
  auto write_placeholder = [&out] {
    for (const char* p = REPAIR_PLACEHOLDER; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  };
  char16_t previous = ' ';
  // The start mark becomes the first value, so a text beginning with "*" is seen to lack its left
  // operand.
  char16_t last_non_blank = 0;  // none before the start mark
  bool number = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    char16_t t = tokens[i];
    // Inside backquotes, the backquotes excepted: copied; the quoted name is one operand.
    if (quoted[i] && t != '`') {
      // last_non_blank is left alone, so it still holds the opening backquote when the closing one
      // is checked.
      out.push_back(t);
      previous = t;
      continue;
    }
    // A digit after a name's own characters is part of the name, not a number.
    if (is_digit(t) && !(is_letter(previous) || is_digit(previous) || previous == '_')) number = true;
    if (!is_white(t)) {
      // Runs before t is written, so the placeholder stands between the two tokens, after any
      // white space.
      if (last_non_blank != 0 && operand_missing(last_non_blank, t)) write_placeholder();
      last_non_blank = t;
    }
    // "2x" becomes "2*x" and "2.5x" becomes "2.5*x", while the 'e' of "1e5" is left alone. In
    // "x2y" the digit follows a letter, so number was never set.
    if (number && is_letter(t) && t != 'e' && t != 'E') out.push_back('*');
    out.push_back(t);
    if (is_white(t) && i + 1 < tokens.size()) {
      char16_t next = tokens[i + 1];
      // "a b" becomes "a *b": the blank is already written and the star follows it. Keywords are
      // codes and no word characters, so "a mod b" is unchanged. Here previous is still the token
      // before the blank, as it is updated only at the end of the round.
      bool operand_before = is_word_char(previous) || previous == '`';
      bool operand_after = is_letter(next) || next == '_' || next == '%' || next == '`';
      if (operand_before && operand_after) out.push_back('*');
    }
    // The run of digits ends at any other token, so only a letter directly after a digit can take
    // the star.
    if (!is_digit(t)) number = false;
    previous = t;
  }
  return repair_detokenize(out);
}

Dag repair_parse(const char* text, int* consumed) {
  std::size_t length = std::strlen(text);
  // An empty text counts as terminated, so no ';' is added and the parser meets the end at once.
  char last = length > 0 ? text[length - 1] : ';';
  RepairSource source{text, length, 0, last != ':' && last != ';'};
  int print_flag = 1;
  Dag statement = parse_statement(repair_next_char, silent_end, silent_report, silent_report,
                                  nullptr, PARSE_RESET_LOOKAHEAD, &print_flag, &source);
  if (consumed != nullptr) {
    // The reader holds one character past the statement unless it reached the end.
    std::size_t used = source.index < length && source.index > 0 ? source.index - 1 : source.index;
    *consumed = statement ? static_cast<int>(used) : -1;
  }
  return statement;
}

Dag parse_with_repair(const char* text, std::optional<std::string>* repaired, int* consumed) {
  if (repaired != nullptr) repaired->reset();
  // Set early so that a null text also answers -1.
  if (consumed != nullptr) *consumed = -1;
  if (text == nullptr) return Dag();
  // Text that parses as it stands is never rewritten, and repaired stays empty, which tells the
  // caller that no repair was used.
  if (Dag statement = repair_parse(text, consumed)) return statement;
  std::string structure = repair_close_structures(text);
  // No count is asked for on repaired text: its offsets would not fit the caller's original.
  Dag statement = repair_parse(structure.c_str());
  if (!statement) {
    // Works on the closed structure, not on the original text, because it looks at keywords the
    // first repair may have added: the "if then" made from "b fi" gets its placeholder here.
    structure = repair_operators(structure.c_str());
    statement = repair_parse(structure.c_str());
  }
  // Filled only when a repaired text did parse, so a null statement comes with no suggestion.
  if (statement && repaired != nullptr) *repaired = std::move(structure);
  return statement;
}
