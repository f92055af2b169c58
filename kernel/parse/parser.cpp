// The parser: the statement grammar with its operator levels, and the syntax-error path.
//
// Written by hand, one function per grammar level. It reads a token only when a decision needs
// it, as an LALR(1) parser with default reductions does, so every error is met at the same token
// and character position, and the float and label rules see the digit count and the label
// number of the token just read.
#include "kernel/parse/parser.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/core/dag_services.h"
#include "kernel/parse/limits.h"
#include "kernel/parse/messages.h"
#include "kernel/parse/parse_dags.h"

// Turns the lexer's tokens into one unsimplified statement DAG by recursive descent and carries
// errors and warnings to the caller's callbacks. parse_statement fills a ParseContext, makes it
// current and runs Grammar::input, whose functions call each other from the loosest operator down
// to atom. report_syntax_error makes one callback and throws, and parse_statement turns that into
// a null DAG. parse_string runs the same path over a text, records the first message and raises it
// as a kernel error. current_parse, print_flag and lexer_state are shared by all parses.
SyntaxErrorHook parse_syntax_error_hook = nullptr;

namespace {

namespace msg = parse_messages;

// Abandons a parse after its one callback was made.
struct ParseAbandon {};

// A copy of the lexer's results for one token. lexer_state holds just the latest one, so reading a
// second token ahead would otherwise overwrite the value and digit count of the first.
struct Token {
  int kind = 0;
  Dag value;
  RelOp relop = RELOP_LESSEQ;
  std::int64_t digit_count = 0;
  std::int32_t exponent = 0;
};

struct ParseContext {
  EndOfInputCallback on_end_of_input = nullptr;
  SyntaxErrorCallback on_error = nullptr;
  WarningCallback on_warning = nullptr;
  LabelCallback on_label = nullptr;
  void* user_data = nullptr;
  // Also lets parse_statement tell an error that on_error has already seen from one it must pass
  // on.
  bool hook_reported = false;      // a kernel error was handed to on_error
  std::vector<Word> label_values;  // DAGs from the label callback: never grown in place
  Token lookahead[2];
  // How many look-ahead slots are filled, 0 to 2. Slot 0 is the next token and slot 1 the one
  // after it.
  int buffered = 0;
};

// The innermost running parse, or null outside any. The error functions stand outside the grammar
// class and reach the callbacks through it.
ParseContext* current_parse = nullptr;
// Keeps its value from one parse to the next: a top-level quit or an empty input reads no
// terminator and so hands back the flag left by the statement before.
int print_flag = 1;

// ---- Defaults of the callbacks ----

int stdin_source(void*) {
  int c = std::getchar();
  // EOF is only promised to be negative, while a character source must say 0 or -1 at the end.
  return c == EOF ? -1 : c;
}

void default_end_of_input(void*, long position) {
  std::fprintf(stderr, msg::default_error_format, position, msg::end_of_input);
}

void default_error(void*, long position, const char* message) {
  std::fprintf(stderr, msg::default_error_format, position, message);
}

void default_warning(void*, long position, const char* message) {
  std::fprintf(stdout, msg::default_warning_format, position, message);
}

Dag no_label(void*, int) { return DAG_NULLREF; }

// True when the front end's hook lets the parse go on past this recoverable error.
bool forgiven(const char* message) {
  return parse_syntax_error_hook != nullptr &&
         parse_syntax_error_hook(lexer_state.position, message) != 0;
}

// Any kernel error while parsing (interning, numbers, nesting) ends the parse through on_error.
void parse_error_hook(const char* message) {
  ParseContext* ctx = current_parse;
  // A parse reports one kernel error at most. This function only records and reports it; the catch
  // in parse_statement ends the parse.
  if (ctx == nullptr || ctx->hook_reported) return;
  ctx->hook_reported = true;
  ctx->on_error(ctx->user_data, lexer_state.position, message);
}

// The message for a token the grammar could not use.
std::string describe_token(const Token& t) {
  char text[64];
  auto lexeme = [&](const char* s) {
    std::snprintf(text, sizeof text, msg::lexeme_unexpected, s);
    return std::string(text);
  };
  switch (t.kind) {
    case ' ': return msg::invalid_neutral;
    case T_ASSIGN: return lexeme(":=");
    case T_DOTDOT: return lexeme("..");
    case T_NAME: return msg::missing_operator;
    case T_INTEGER: return msg::unexpected_number;
    case T_FLOAT: return msg::unexpected_real;
    case T_NEUTRAL: return msg::unexpected_neutral;
    case T_OPTION: return msg::unexpected_option;
    case T_ATAT: return lexeme("@@");
    case T_INTERSECT: return msg::unexpected_intersect;
    case T_QUIT: return msg::unexpected_quit;
    case T_RELOP: return msg::unexpected_relop;
    case T_STRING: return msg::unexpected_string;
    case T_UNION: return msg::unexpected_union;
    case T_AMPSTAR: return lexeme("&*");
    case T_ARROW: return lexeme("->");
    case T_DCOLON: return lexeme("::");
    case T_EOF: return msg::end_of_input;
    case '%': return msg::unexpected_label;
    case '\'': return msg::unexpected_quote;
    default: break;
  }
  if (const char* word = lex_reserved_word_text(t.kind)) {
    std::snprintf(text, sizeof text, msg::reserved_unexpected, word);
    return text;
  }
  int c = t.kind;
  // strchr also finds the zero that ends its list, so token 0 is ruled out separately and falls
  // through to the control characters.
  if (c >= 0 && c < 256 && std::strchr(":,/$.=!><{[(-+^*}]);|", c) != nullptr && c != 0) {
    char one[2] = {static_cast<char>(c), 0};
    return lexeme(one);
  }
  if (c >= 32 && c <= 126) {
    std::snprintf(text, sizeof text, msg::character_unexpected, c);
    return text;
  }
  if (c >= 127) return msg::symbol_unexpected;
  const char* escape = c == 7 ? "`\\a` " : c == 8 ? "`\\b` " : c == 27 ? "`\\e` " : "";
  std::snprintf(text, sizeof text, msg::control_unexpected, escape);
  return text;
}

// What a primary turned out to be: which postfix forms and grammar roles it may take.
enum class Kind { number, proc, basic, name, string };

// These kinds may be indexed with `[`; a number or a procedure may not.
bool is_basic(Kind k) { return k == Kind::basic || k == Kind::name || k == Kind::string; }

// Must list the same tokens as atom(). One left out here would make statement() return an empty
// statement in front of a valid expression.
bool starts_primary(int k) {
  switch (k) {
    case '(':
    case '\'':
    case '<':
    case '{':
    case '[':
    case '%':
    case '.':
    case T_NAME:
    case T_STRING:
    case T_INTEGER:
    case T_FLOAT:
    case T_PROC: return true;
    default: return false;
  }
}

bool starts_expression(int k) {
  switch (k) {
    case '+':
    case '-':
    case '$':
    case T_NOT:
    case T_NEUTRAL:
    case T_AMPSTAR: return true;
    default: return starts_primary(k);
  }
}

struct Primary {
  Dag value;
  Kind kind;
};

class Grammar {
 public:
  explicit Grammar(ParseContext& ctx) : ctx_(ctx) {}

  // input: skipped statement terminator | skipped t_quit
  Dag input() {
    int k = kind();
    // Empty input is a result of its own, CONTROL(1), and no error: no callback is made.
    if (k == T_EOF) return new_dag2(TAG_CONTROL, make_integer(1).ref);
    // A top-level quit asks for no terminator; a `;` behind it is left unread by the grammar,
    // which parse_string allows for.
    if (k == T_QUIT) {
      take();
      return new_dag1(TAG_STOP);
    }
    Dag s = statement();
    terminator();
    return s;
  }

 private:
  ParseContext& ctx_;
  // Serves as a position counted in tokens, which expr() compares with the span of the last
  // primary.
  std::uint64_t consumed_ = 0;       // tokens taken so far
  std::uint32_t nesting_ = 0;        // expressions and statement sequences open
  std::uint64_t primary_start_ = 0;  // token span of the primary completed last
  // A value the token count does not reach, so no span matches before a primary has been read.
  std::uint64_t primary_end_ = ~std::uint64_t{0};

  // ---- Tokens ----
  void lex_into(int slot) {
    lexer_next_token();
    Token& t = ctx_.lookahead[slot];
    t.kind = lexer_state.token;
    t.value = lexer_state.value;
    t.relop = lexer_state.relop;
    t.digit_count = lexer_state.digit_count;
    t.exponent = lexer_state.exponent;
    ctx_.buffered = slot + 1;
  }
  const Token& peek() {
    if (ctx_.buffered == 0) lex_into(0);
    return ctx_.lookahead[0];
  }
  const Token& peek2() {
    peek();
    if (ctx_.buffered == 1) lex_into(1);
    return ctx_.lookahead[1];
  }
  int kind() { return peek().kind; }
  // Slot 1 moves down even when it is empty, because buffered alone says whether slot 0 is valid.
  // The token is returned by value since a reference from peek() now shows the next one.
  Token take() {
    peek();
    Token t = ctx_.lookahead[0];
    ctx_.lookahead[0] = ctx_.lookahead[1];
    --ctx_.buffered;
    ++consumed_;
    return t;
  }
  bool accept(int k) {
    if (kind() != k) return false;
    take();
    return true;
  }
  // Makes sure a token is buffered, so that report_syntax_error can describe it in place of the
  // general text.
  [[noreturn]] void fail() {
    peek();
    report_syntax_error(msg::syntax_error);
  }
  Token expect(int k) {
    if (kind() != k) fail();
    return take();
  }

  // Tells whether a DAG may be grown or freed in place. A simplified DAG may have other users, and
  // one from the label callback belongs to the caller even when it is unsimplified; appending to
  // either could change an expression held elsewhere.
  bool own(Dag d) const {
    if (!d || d.simplified()) return false;
    for (Word w : ctx_.label_values)
      if (w == d.ref) return false;
    return true;
  }

  // Grammar nesting stands in for the parse stacks: their overflow is a syntax error.
  struct Nest {
    // Level 1024 still passes and level 1025 throws. The destructor does not run after a throwing
    // constructor, so the count stays raised, which does no harm because the Grammar goes away
    // with the parse.
    explicit Nest(Grammar& g) : g_(g) {
      if (++g_.nesting_ > PARSE_STACK_ENTRIES) report_syntax_error(msg::stack_overflow);
    }
    ~Nest() { --g_.nesting_; }
    Grammar& g_;
  };

  // ---- Statements ----
  void terminator() {
    // Terminators inside procedures and loops pass through here too. input() calls this last, so
    // the flag of the statement's own terminator is the one that stands.
    int k = kind();
    if (k != ';' && k != ':') fail();
    print_flag = k == ';' ? 1 : 0;
    take();
  }

  Dag statement() {
    switch (kind()) {
      case T_READ: take(); return new_dag2(TAG_READ, exprseq().ref);
      case T_SAVE: take(); return new_dag2(TAG_SAVE, exprseq().ref);
      case T_FOR: take(); return loop(for_variable());
      case T_FROM:
      case T_BY:
      case T_TO:
      case T_WHILE:
      case T_DO:
      case T_IN: return loop(NULL_DAG);
      case T_IF: return if_statement();
      default: break;
    }
    // A token that starts no expression gives the empty statement and stays unread, leaving the
    // caller to accept or refuse it. In `x := 1; end` the item before `end` is empty in this way.
    if (!starts_expression(kind())) return NULL_DAG;
    Dag left = exprseq();
    // Both sides are whole sequences: `a, b := 1, 2` gives ASSIGN(EXPSEQ(a, b), EXPSEQ(1, 2)).
    if (!accept(T_ASSIGN)) return left;
    Dag right = exprseq();
    return new_dag3(TAG_ASSIGN, left.ref, right.ref);
  }

  // After `for`, `[` and `(` continue the name expression; every other token ends it.
  Dag for_variable() {
    if (!starts_primary(kind())) fail();
    Primary p = primary();
    // Kind::name also covers names with postfix forms, so a[1] may be the loop variable, while (a)
    // in parentheses is Kind::basic and is refused.
    if (p.kind != Kind::name) fail();
    return p.value;
  }

  Dag loop(Dag variable) {
    // The `in` form has a fixed order with one optional `while`. The general form below takes its
    // clauses in any order, each at most once.
    if (accept(T_IN)) {
      Dag over = exprseq();
      Dag condition = accept(T_WHILE) ? exprseq() : pdag_true();
      expect(T_DO);
      Dag body = statseq();
      expect(T_OD);
      return pdag_for_in(variable, over, condition, body);
    }
    Dag f = pdag_for_new();
    for (;;) {
      ForSlot slot;
      const char* repeated;
      switch (kind()) {
        case T_FROM:
          slot = FOR_FROM;
          repeated = msg::repeated_from;
          break;
        case T_BY:
          slot = FOR_BY;
          repeated = msg::repeated_by;
          break;
        case T_TO:
          slot = FOR_TO;
          repeated = msg::repeated_to;
          break;
        case T_WHILE:
          slot = FOR_WHILE;
          repeated = msg::repeated_while;
          break;
        default:
          // The slot is not used on this path; the null text is what ends the clause loop.
          slot = FOR_VARIABLE;
          repeated = nullptr;
          break;
      }
      if (repeated == nullptr) break;
      take();
      Dag value = exprseq();
      if (!pdag_for_set(f, slot, value)) report_syntax_error(repeated);
    }
    expect(T_DO);
    Dag body = statseq();
    expect(T_OD);
    pdag_for_finish(f, variable, body);
    return f;
  }

  Dag if_statement() {
    expect(T_IF);
    Dag condition = exprseq();
    expect(T_THEN);
    Dag branch = statseq();
    Dag s = new_dag3(TAG_IF, condition.ref, branch.ref);
    while (accept(T_ELIF)) {
      condition = exprseq();
      expect(T_THEN);
      branch = statseq();
      s = dag_append2(s, condition.ref, branch.ref);
    }
    // Conditions and branches come in pairs, so an odd number of operands means that the last is
    // the else branch: `if a then b else c fi` is IF(a, b, c).
    if (accept(T_ELSE)) s = dag_append(s, statseq().ref);
    expect(T_FI);
    return s;
  }

  Dag seq_item() {
    if (!accept(T_QUIT)) return statement();
    return new_dag1(TAG_STOP);
  }

  Dag statseq() {
    Nest nest(*this);
    Dag seq = seq_item();
    bool built = false;
    while (kind() == ';' || kind() == ':') {
      terminator();
      Dag item = seq_item();
      // Empty statements after the first add nothing: `a; ; b` gives STATSEQ(a, b), and `a;` alone
      // stays a. A first item is kept even when empty, so `; b` gives a STATSEQ of the empty
      // sequence and b.
      if (pdag_is_empty_seq(item)) continue;
      seq = pdag_statseq_append(seq, item, built);
      built = true;
    }
    return seq;
  }

  // ---- Expression sequences and expressions ----
  Dag exprseq() {
    Dag seq = expr();
    bool built = false;
    while (accept(',')) {
      Dag e = expr();
      // A sequence in parentheses made by this parse is grown as well, so (a, b), c gives
      // EXPSEQ(a, b, c). A sequence that came from a label becomes the first element of a new one.
      seq = pdag_seq_append(seq, e, built || own(seq));
      built = true;
    }
    return seq;
  }

  // Looks at the closing token but leaves it for the caller to take. A sequence is not wrapped
  // again, so f((a, b)) gets the same two arguments as f(a, b).
  Dag opt_exprseq(int close) {
    if (kind() == close) return NULL_DAG;
    return pdag_wrap_seq(exprseq());
  }

  // expr: arrow_params -> arrow_body | or_expr
  Dag expr() {
    Nest nest(*this);
    // `()` is no primary, so empty arrow parameters must be seen before or_expr() runs. The second
    // token is read only after a `(`, which keeps error positions from moving ahead elsewhere.
    if (kind() == '(' && peek2().kind == ')') {
      take();
      take();
      expect(T_ARROW);
      return pdag_arrow(NULL_DAG, arrow_body());
    }
    std::uint64_t start = consumed_;
    Dag e = or_expr();
    // Parameters are recognised after the fact: the last primary must start where this expression
    // started and end at its last token. (x, y) covers token counts 0 to 5 and passes; -x fails
    // since its primary starts one token late, and x! since a token follows the primary.
    if (kind() == T_ARROW && primary_start_ == start && primary_end_ == consumed_) {
      take();
      return pdag_arrow(pdag_wrap_seq(e), arrow_body());
    }
    return e;
  }

  Dag arrow_body() { return kind() == T_IF ? if_statement() : expr(); }

  Dag or_expr() {
    Dag e = and_expr();
    while (accept(T_OR)) {
      Dag right = and_expr();
      e = new_dag3(TAG_OR, e.ref, right.ref);
    }
    return e;
  }

  Dag and_expr() {
    Dag e = not_expr();
    while (accept(T_AND)) {
      Dag right = not_expr();
      e = new_dag3(TAG_AND, e.ref, right.ref);
    }
    return e;
  }

  Dag not_expr() {
    std::uint32_t nots = 0;
    // A run of `not`s is counted in a loop instead of by recursion, so the count is added to the
    // open nesting to keep the same limit. The nodes are then put on from the inside out.
    while (accept(T_NOT))
      if (++nots + nesting_ > PARSE_STACK_ENTRIES) report_syntax_error(msg::stack_overflow);
    Dag e = seq_expr();
    for (; nots > 0; --nots) e = new_dag2(TAG_NOT, e.ref);
    return e;
  }

  // seq_expr: mod_expr $ rel_expr | $ range_expr | rel_expr
  Dag seq_expr() {
    if (accept('$')) return pdag_named_call1("$", range_expr());
    // Both `a $ b` and a plain relation begin with a sum, so it is read once and the rest
    // functions carry on from it; the parser has no way to step back.
    Dag left = mod_expr();
    if (accept('$')) {
      // The right side may be a relation: `x $ i = 1..5` calls `$` with x and the equation i =
      // 1..5.
      Dag right = rel_expr();
      return pdag_named_call2("$", left, right);
    }
    return relation_rest(range_rest(left));
  }

  Dag rel_expr() { return relation_rest(range_expr()); }

  Dag relation_rest(Dag left) {
    int k = kind();
    // One relation at most is taken. In a < b < c the second `<` stays unread and fails where the
    // caller expects something else.
    if (k != '<' && k != '>' && k != '=' && k != T_RELOP) return left;
    Token op = take();
    Dag right = range_expr();
    switch (k) {
      case '<': return new_dag3(TAG_LESSTHAN, left.ref, right.ref);
      // The operands change places in the node only; they are still read from left to right. So a
      // > b gives the same form as b < a.
      case '>': return new_dag3(TAG_LESSTHAN, right.ref, left.ref);
      case '=': return new_dag3(TAG_EQUATION, left.ref, right.ref);
      default: break;
    }
    switch (op.relop) {
      case RELOP_LESSEQ: return new_dag3(TAG_LESSEQ, left.ref, right.ref);
      case RELOP_INEQUAT: return new_dag3(TAG_INEQUAT, left.ref, right.ref);
      case RELOP_GREATEREQ: return new_dag3(TAG_LESSEQ, right.ref, left.ref);
    }
    return left;
  }

  Dag range_expr() { return range_rest(mod_expr()); }

  Dag range_rest(Dag low) {
    if (!accept(T_DOTDOT)) return low;
    Dag high = mod_expr();
    return new_dag3(TAG_RANGE, low.ref, high.ref);
  }

  // mod_expr and sum_expr together: `mod` takes a sum on its left and a term on its right, so
  // a mod b mod c is refused while a mod b + c mod d is ((a mod b) + c) mod d.
  Dag mod_expr() {
    Dag e;
    if (accept('+')) {
      e = term();
    } else if (accept('-')) {
      // A leading sign covers the whole first term and nothing after it: -a*b + c gives
      // SUM(PROD(a, 1, b, 1), -1, c, 1).
      e = pdag_negate(term());
    } else {
      e = term();
    }
    bool after_mod = false;
    for (;;) {
      int k = kind();
      if (k == T_MOD && !after_mod) {
        take();
        Dag right = term();
        e = pdag_named_call2("mod", e, right);
        after_mod = true;
      } else if (k == '+' || k == '-') {
        take();
        Dag right = term();
        e = pdag_sum(e, right, k == '+' ? 1 : -1, own(e));
        after_mod = false;
      } else if (k == T_UNION) {
        Token op = take();
        Dag right = term();
        e = pdag_call2(op.value, e, right);
        after_mod = false;
      } else {
        return e;
      }
    }
  }

  Dag term() {
    Dag e = power();
    for (;;) {
      int k = kind();
      if (k == '*') {
        take();
        Dag right = power();
        // Ownership is asked for each side by itself: the left product may be grown, and a power
        // on the right may be freed once its pair is taken over. A power from a label must survive
        // this.
        e = pdag_product(e, right, own(e), own(right));
      } else if (k == '/') {
        take();
        Dag right = power();
        e = pdag_quotient(e, right, own(e));
      } else if (k == T_INTERSECT || k == T_AMPSTAR) {
        Token op = take();
        Dag right = power();
        e = pdag_call2(op.value, e, right);
      } else {
        return e;
      }
    }
  }

  // power: fact_expr ^ fact_expr | fact_expr @@ fact_expr | fact_expr (no chains)
  Dag power() {
    Dag base = fact_expr();
    // The exponent takes neither a sign nor another `^`, so 2^-1 and a^b^c are syntax errors; they
    // need parentheses, as in 2^(-1).
    if (accept('^')) return pdag_power(base, fact_expr());
    if (kind() == T_ATAT) {
      Token op = take();
      Dag right = fact_expr();
      return pdag_call2(op.value, base, right);
    }
    return base;
  }

  Dag fact_expr() {
    // Each `!` wraps what stands before it, so n!! is factorial(factorial(n)).
    Dag e = neutral_expr();
    while (accept('!')) e = pdag_named_call1("factorial", e);
    return e;
  }

  bool empty_parentheses_next() { return kind() == '(' && peek2().kind == ')'; }

  Dag neutral_expr() {
    Dag e;
    bool prefix = false;  // e is a prefix_expr, which `::` may follow
    int k = kind();
    if (k == T_AMPSTAR || k == T_NEUTRAL) {
      Token op = take();
      // An operator called with nothing has to be caught here, because primary() would fail on the
      // `)` after the `(`.
      if (empty_parentheses_next()) {
        take();
        take();
        e = pdag_call(op.value, NULL_DAG);
      } else if (k == T_AMPSTAR) {
        e = pdag_prefix_call(op.value, prefix_expr());
      } else {
        e = pdag_prefix_call(op.value, primary().value);
        prefix = true;
      }
    } else {
      e = primary().value;
      prefix = true;
    }
    // Only one `::` is taken, and none after a prefix `&*` or after an operator with empty
    // parentheses, where prefix is still false.
    if (prefix && accept(T_DCOLON)) {
      Dag type = prefix_expr();
      e = new_dag3(TAG_DCOLON, e.ref, type.ref);
    }
    // These operators group from the left: a op b op c becomes op(op(a, b), c).
    while (kind() == T_NEUTRAL) {
      Token op = take();
      Dag right = prefix_expr();
      e = pdag_call2(op.value, e, right);
    }
    return e;
  }

  Dag prefix_expr() {
    if (kind() != T_NEUTRAL) return primary().value;
    Token op = take();
    return pdag_prefix_call(op.value, primary().value);
  }

  // ---- Primaries ----
  Primary primary() {
    std::uint64_t start = consumed_;
    Primary p = atom();
    for (;;) {
      int k = kind();
      if (k == '(') {
        take();
        Dag args = opt_exprseq(')');
        expect(')');
        // A call may follow any primary, and its result counts as a name from then on. That is why
        // f(x)[1].y works, going round this loop three times.
        p = {pdag_call(p.value, args), Kind::name};
      } else if (k == '[' && is_basic(p.kind)) {
        take();
        Dag index = opt_exprseq(']');
        expect(']');
        p = {new_dag3(TAG_TABLEREF, p.value.ref, index.ref), Kind::name};
      } else if (k == '.' && (p.kind == Kind::name || p.kind == Kind::string)) {
        take();
        Dag right;
        // Either one token or a sequence in parentheses may follow the dot. Joins group from the
        // left, so a.b.c gives CATENATE(CATENATE(a, b), c), and the kind stays that of the first
        // part.
        switch (kind()) {
          case '(':
            take();
            right = exprseq();
            expect(')');
            break;
          case T_INTEGER:
          case T_NAME:
          case T_STRING: right = take().value; break;
          default: fail();
        }
        p.value = new_dag3(TAG_CATENATE, p.value.ref, right.ref);
      } else {
        break;
      }
    }
    // Stored last, since primaries inside arguments and brackets have written their own spans in
    // the meantime and the outermost one has to win.
    primary_start_ = start;
    primary_end_ = consumed_;
    return p;
  }

  Primary atom() {
    switch (kind()) {
      case T_INTEGER: {
        Token i = take();
        // In 1..2 the dots arrive as T_DOTDOT, so the 1 stays an integer here.
        if (!accept('.')) return {i.value, Kind::number};
        int k = kind();
        // The digits after the point may be missing: `3.` gives FLOAT(3, 0).
        if (k != T_INTEGER && k != T_FLOAT) return {pdag_float(i.value, 0), Kind::number};
        Token f = take();
        // 3.14e2 arrives as 3, a point and the float token 14e2 with 2 digits and exponent 2. The
        // result has mantissa 314 and exponent 2 - 2 = 0.
        return {pdag_float_join(i.value, f.value, f.digit_count, f.exponent), Kind::number};
      }
      case T_FLOAT: {
        Token f = take();
        return {pdag_float(f.value, f.exponent), Kind::number};
      }
      case '.': {
        take();
        int k = kind();
        if (k != T_INTEGER && k != T_FLOAT) fail();
        Token f = take();
        // Each digit after the point lowers the exponent by one: .005 has the value 5 with 3
        // digits and gives FLOAT(5, -3).
        return {pdag_float(f.value, std::int64_t{f.exponent} - f.digit_count), Kind::number};
      }
      case T_PROC: return {procedure(), Kind::proc};
      case T_NAME: return {take().value, Kind::name};
      case T_STRING: return {take().value, Kind::string};
      case '(': {
        take();
        Dag e = exprseq();
        expect(')');
        // Parentheses leave no node behind, only the kind: (a) may be indexed or called, but the
        // dot join is refused.
        return {e, Kind::basic};
      }
      case '\'': {
        take();
        Dag e = exprseq();
        expect('\'');
        return {new_dag2(TAG_UNEVAL, e.ref), Kind::basic};
      }
      case '<': {
        Nest nest(*this);  // the one bracket whose contents are no expression sequence
        take();
        // The items are ranges and not relations, because rel_expr() would take the closing `>`
        // for greater-than.
        Dag seq = pdag_seq1(range_expr());
        while (accept(',')) seq = dag_append(seq, range_expr().ref);
        expect('>');
        return {pdag_call(intern_name("anglebracket"), seq), Kind::basic};
      }
      case '{': {
        take();
        Dag seq = opt_exprseq('}');
        expect('}');
        return {new_dag2(TAG_SET, seq.ref), Kind::basic};
      }
      case '[': {
        take();
        Dag seq = opt_exprseq(']');
        expect(']');
        return {new_dag2(TAG_LIST, seq.ref), Kind::basic};
      }
      case '%': take(); return {label(), Kind::basic};
      default: fail();
    }
  }

  Dag label() {
    Token n = expect(T_INTEGER);
    std::int32_t index = integer_to_int(n.value);
    // The callback is asked only for numbers from 1 up; zero and below count as undefined.
    Dag value = index > 0 ? ctx_.on_label(ctx_.user_data, index) : DAG_NULLREF;
    if (!value) report_syntax_error(msg::undefined_label);
    // Recorded before the value goes into an expression, so own() already refuses it at the first
    // operator.
    ctx_.label_values.push_back(value.ref);
    return value;
  }

  // ---- Procedures ----
  Dag procedure() {
    expect(T_PROC);
    expect('(');
    Dag params = kind() == ')' ? NULL_DAG : parameters();
    expect(')');
    Dag proc = pdag_proc_new(params);
    for (;;) {
      int k = kind();
      if (k == T_LOCAL) {
        take();
        Dag names = name_list(false);
        terminator();
        // name_list() yields at least one name, so a filled slot cannot look empty and a second
        // `local` part is noticed.
        if (!pdag_is_empty_seq(pdag_proc_locals(proc))) report_syntax_error(msg::repeated_local);
        pdag_proc_set_locals(proc, names);
      } else if (k == T_GLOBAL || k == T_OPTION || k == T_DESCRIPTION) {
        take();
        Dag names = name_list(k == T_DESCRIPTION);
        terminator();
        ProcSlot slot = k == T_GLOBAL   ? PROC_GLOBALS
                        : k == T_OPTION ? PROC_OPTIONS
                                        : PROC_DESCRIPTION;
        if (!pdag_is_empty_seq(proc.op(slot)))
          report_syntax_error(k == T_GLOBAL   ? msg::repeated_global
                              : k == T_OPTION ? msg::repeated_options
                                              : msg::repeated_description);
        proc.set_op(slot, names);
      } else {
        break;
      }
    }
    // Declarations have to come before the body: a later `local` starts no statement, so the body
    // ends there and the test for T_END fails.
    Dag body = statseq();
    expect(T_END);
    proc.set_op(PROC_BODY, body);
    return proc;
  }

  Dag parameters() {
    Dag seq;
    for (;;) {
      Dag name = expect(T_NAME).value;
      Dag param = name;
      if (accept(T_DCOLON)) {
        Dag type = or_expr();
        param = new_dag3(TAG_DCOLON, name.ref, type.ref);
      } else if (accept(':')) {
        Dag type = or_expr();
        // The hook is asked once the type has been read, so the position it gets lies behind the
        // type. If it forgives the error, the parameter gets the same DCOLON as with `::`.
        if (!forgiven(msg::colon_obsolete)) report_syntax_error(msg::colon_obsolete);
        param = new_dag3(TAG_DCOLON, name.ref, type.ref);
      }
      // The sequence was made in this loop and nobody else holds it, so it can be grown without
      // asking own().
      seq = seq ? dag_append(seq, param.ref) : pdag_seq1(param);
      if (!accept(',')) return seq;
    }
  }

  // name_list, or with strings too the list after `description`.
  Dag name_list(bool strings_too) {
    Dag seq;
    for (;;) {
      int k = kind();
      if (k != T_NAME && !(strings_too && k == T_STRING)) fail();
      Dag item = take().value;
      seq = seq ? dag_append(seq, item.ref) : pdag_seq1(item);
      if (!accept(',')) return seq;
    }
  }
};

// ---- parse_string's character source and callbacks ----

struct StringParse {
  const char* text = "";
  std::size_t length = 0;
  std::size_t index = 0;
  int last = 0;                 // the last character handed out
  bool last_from_text = false;  // ... and whether it was one of the text's own
  bool done = false;
  bool auto_terminate = false;
  bool has_message = false;
  std::string message;
  long position = 0;
};

// Hands out the text and then a tail that depends on the last character: one newline after `:` or
// `;`, otherwise a `;` when auto_terminate is set. With it, `a` comes out as a, `;`, newline and
// -1, and `a;` gets no second `;`. Without it, `a` is followed by -1 at once.
int string_source(void* user_data) {
  auto* s = static_cast<StringParse*>(user_data);
  if (s->done) return -1;
  if (s->index < s->length) {
    s->last = static_cast<unsigned char>(s->text[s->index++]);
    s->last_from_text = true;
    return s->last;
  }
  s->last_from_text = false;
  if (s->last == ':' || s->last == ';') {
    s->done = true;
    return '\n';
  }
  if (s->auto_terminate) {
    s->last = ';';
    return ';';
  }
  s->done = true;
  return -1;
}

// The first message wins. The text is copied because report_syntax_error passes a local string
// that is gone once it throws.
void record_message(StringParse* s, long position, const char* message) {
  if (s->has_message) return;
  s->has_message = true;
  s->message = message;
  s->position = position;
}

void string_end_of_input(void* user_data, long position) {
  record_message(static_cast<StringParse*>(user_data), position, msg::end_of_input);
}

void string_error(void* user_data, long position, const char* message) {
  record_message(static_cast<StringParse*>(user_data), position, message);
}

void ignore_warning(void*, long, const char*) {}

// Restores the caller's parse and the error hooks however the parse ends.
struct ParseScope {
  explicit ParseScope(ParseContext* ctx) : saved(current_parse) { current_parse = ctx; }
  ~ParseScope() { current_parse = saved; }
  ParseContext* saved;
  ErrorHookScope hook{parse_error_hook};
};

// Brackets a parse inside another: the outer statement keeps its own look-ahead, however the
// inner parse ends.
struct NestedParse {
  NestedParse() { push_parser_state(); }
  ~NestedParse() { pop_parser_state(); }  // never at depth 0: the push succeeded
};

}  // namespace

void report_syntax_error(const char* message) {
  ParseContext* ctx = current_parse;
  if (ctx == nullptr) kernel_error(message);  // the lexer used outside a parse
  // Running out of input outranks the message passed in: an unfinished statement goes to
  // on_end_of_input, so a front end can tell it from a wrong one.
  if (lexer_state.end_of_input) {
    ctx->on_end_of_input(ctx->user_data, lexer_state.position);
    throw ParseAbandon{};
  }
  std::string text = message;
  // Just the general text is replaced by a description of the token; the specific messages go out
  // as they are. Slot 0 holds the token at fault because fail() peeks before it reports.
  if (std::strcmp(message, msg::syntax_error) == 0 && ctx->buffered > 0)
    text = describe_token(ctx->lookahead[0]);
  ctx->on_error(ctx->user_data, lexer_state.position, text.c_str());
  throw ParseAbandon{};
}

// Outside a parse a warning is dropped, whereas report_syntax_error raises a kernel error there.
void report_warning(const char* message) {
  ParseContext* ctx = current_parse;
  if (ctx != nullptr) ctx->on_warning(ctx->user_data, lexer_state.position, message);
}

Dag parse_statement(CharSource char_source, EndOfInputCallback on_end_of_input,
                    SyntaxErrorCallback on_error, WarningCallback on_warning,
                    LabelCallback on_label, unsigned flags, int* print_flag_out, void* user_data) {
  ParseContext ctx;
  ctx.on_end_of_input = on_end_of_input ? on_end_of_input : default_end_of_input;
  ctx.on_error = on_error ? on_error : default_error;
  ctx.on_warning = on_warning ? on_warning : default_warning;
  ctx.on_label = on_label ? on_label : no_label;
  ctx.user_data = user_data;
  lexer_state.source = char_source ? char_source : stdin_source;
  lexer_state.user_data = user_data;
  lexer_state.position = 0;
  lexer_state.end_of_input = false;
  // Without this flag the lexer keeps the character it had read ahead, which may be the first one
  // of this statement when several are read from one source.
  if (flags & PARSE_RESET_LOOKAHEAD) reset_lookahead();

  Dag result;
  {
    ParseScope scope(&ctx);
    FrameScope frame;
    try {
      Grammar grammar(ctx);
      result = grammar.input();
    } catch (const ParseAbandon&) {
      result = DAG_NULLREF;
    } catch (const KernelUnwind& unwind) {
      // Only an ordinary error that our hook reported ends here; the rest goes on unwinding.
      if (unwind.code != UNWIND_ERROR || !ctx.hook_reported) throw;
      result = DAG_NULLREF;
    }
  }
  // Written after a failed parse too, with the flag of whichever terminator was read last.
  if (print_flag_out) *print_flag_out = print_flag;
  return result;
}

Dag parse_string(const char* text, int auto_terminate, int* print_flag_out) {
  if (text == nullptr) text = "";
  StringParse s;
  s.text = text;
  s.length = std::strlen(text);
  s.auto_terminate = auto_terminate != 0;

  Dag result;
  int lookahead;
  {
    // The look-ahead has to be fetched inside this block, since the end of the block pops the
    // lexer state.
    NestedParse nested;
    // The null label callback becomes no_label, so a label such as %1 in the text ends in
    // `undefined label`.
    result = parse_statement(string_source, string_end_of_input, string_error, ignore_warning,
                             nullptr, PARSE_RESET_LOOKAHEAD, print_flag_out, &s);
    // The character the lexer already holds is the first of the rest when it came from the
    // text; a quit leaves its own terminator there.
    lookahead = s.last_from_text ? lexer_state.lookahead : CHAR_NONE;
    if (result && result.tag() == TAG_STOP && (lookahead == ';' || lookahead == ':'))
      lookahead = CHAR_NONE;
  }

  if (result && result.type() >= GARBAGE) result = DAG_NULLREF;
  if (!result) {
    // A result refused without any callback has no message yet, so it is reported as an unexpected
    // end at the number of characters handed out.
    if (!s.has_message) record_message(&s, static_cast<long>(s.index), msg::end_of_input);
    kernel_error_fmt(msg::incorrect_syntax, s.message.c_str(), s.position);
  }

  // What follows the statement.
  bool extra = false;
  bool checked = false;
  // The first character that is not white decides: after `a;` a rest of ` # note` passes and ` b`
  // brings the warning. The look-ahead is tested first because s.index already lies beyond it.
  if (lookahead >= 0 && !lex_is_white(lookahead)) {
    extra = lookahead != '#';
    checked = true;
  }
  for (std::size_t i = s.index; !checked && i < s.length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (lex_is_white(c)) continue;
    extra = c != '#';
    checked = true;
  }
  if (extra) interface_warning(PARSE_STRING_WARN_LEVEL, msg::extra_characters);
  return result;
}
