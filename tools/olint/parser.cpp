// olint's parser: the statement grammar by recursive descent, operator levels by precedence,
// with the error behaviour of a classic LALR(1) parser: an error is found at the first token that
// no sentence can continue with, and recovery skips to the next statement terminator.
#include "tools/olint/parser.h"

#include <cstring>
#include <initializer_list>
#include <vector>

#include "tools/olint/diagnostics.h"
#include "tools/olint/lexer.h"
#include "tools/olint/numbers.h"

namespace {

// Thrown after a syntax error has been reported; the unit recovers at the next terminator.
struct ParseError {};

// Operator levels, loosest first.
enum Level : int {
  // Equal to the loosest level, so no binary operator is left out.
  LEVEL_ANY = 2,  // every operator: an expression
  LEVEL_OR = 2,
  LEVEL_AND = 3,
  LEVEL_NOT = 4,
  LEVEL_DOLLAR = 5,
  LEVEL_RELATION = 6,
  LEVEL_RANGE = 7,
  LEVEL_ADD = 8,
  LEVEL_MULTIPLY = 9,
  LEVEL_POWER = 10,
  // Factorial is a postfix operator, so binary_level never answers this level; continue_expression
  // tests it by itself.
  LEVEL_FACTORIAL = 11,
  LEVEL_NEUTRAL = 12,
  LEVEL_DCOLON = 13,
};

// The test is on the level, not the operator, so a < b = c is refused just as a < b < c is.
bool non_associative(int level) {
  return level == LEVEL_RELATION || level == LEVEL_RANGE || level == LEVEL_POWER || level == LEVEL_DCOLON;
}

// What a parsed value may be followed by: calls, indexing and catenation need a primary.
enum Kind {
  KIND_EXPRESSION,  // a complete expression: no postfix form applies
  KIND_NUMBER,      // a number or a procedure: may be called
  KIND_ATOM,        // brackets, quotes, sets, lists: may be called or indexed
  KIND_NAME,        // a name-expression: may be called, indexed or catenated
  KIND_STRING,      // a string-expression: may be indexed or catenated
};

// The line goes into the nodes built from this value; for a bracketed value it is the line of the
// opening bracket.
struct Val {
  Obj obj;
  long line = 0;
  Kind kind = KIND_EXPRESSION;
};

// One token of lookahead, valid only while have_lookahead is set, and shared by the whole parser.
OlintLexeme lookahead;
bool have_lookahead = false;
// Counts the symbols that the live Pending objects stand for.
int stack_symbols = 0;

// A token is read only when somebody asks for it. So olint_parse_statement returns right after a
// terminator, with nothing of the next statement read, and fail_on_last can report before the
// lexer moves on.
const OlintLexeme& peek() {
  if (!have_lookahead) {
    lookahead = olint_next_token();
    have_lookahead = true;
  }
  return lookahead;
}

// Answers a copy, because the next peek overwrites the shared token.
OlintLexeme take() {
  peek();
  have_lookahead = false;
  return lookahead;
}

bool at(OlintToken token) { return peek().token == token; }
bool at_terminator() { return at(TOK_SEMICOLON) || at(TOK_COLON); }

// Reads the offending token first if it is still unread, so that the lexer has reached it when the
// report is made. The token stays as lookahead for the recovery in olint_parse_statement.
[[noreturn]] void fail(const char* message = "syntax error") {
  peek();
  olint_report_syntax_error(message);
  throw ParseError{};
}

// An error found on the token just read, with no lookahead taken (a repeated procedure part).
[[noreturn]] void fail_on_last(const char* message) {
  olint_report_syntax_error(message);
  throw ParseError{};
}

OlintLexeme expect(OlintToken token) {
  if (!at(token)) fail();
  return take();
}

// Symbols held on the parse stack while a nested construct is read; the stack holds at most
// 1024 states, the first of them the start state.
struct Pending {
  int symbols;
  explicit Pending(int n) : symbols(n) {
    stack_symbols += n;
    // The 1 is the start state, so 1023 pending symbols fit and one more is refused.
    if (stack_symbols + 1 > OLINT_PARSE_STACK_MAX) {
      // A constructor that throws gets no destructor call, so the count has to be taken back here.
      stack_symbols -= n;
      fail_on_last("yacc stack overflow");  // found while shifting, before the next token is read
    }
  }
  // Also runs while a ParseError unwinds, which keeps the count in step with the constructs still
  // open.
  ~Pending() { stack_symbols -= symbols; }
  // A copy would give its symbols back twice.
  Pending(const Pending&) = delete;
  Pending& operator=(const Pending&) = delete;
};

Obj make(Word tag, long line, std::initializer_list<Obj> operands) {
  Obj x = olint_make(tag, operands);
  olint_set_line(x, line);
  return x;
}

Obj name_of(const char* text, long line) {
  Obj name = olint_new_name(text, std::strlen(text));
  olint_set_line(name, line);
  return name;
}

// A function's arguments, a list's or set's elements, an index: always an expression sequence.
Obj as_sequence(Obj x, long line) { return x.type() == EXPSEQ ? x : make(TAG_EXPSEQ, line, {x}); }

Obj call(Obj function, Obj arguments, long line) { return make(TAG_FUNCTION, line, {function, arguments}); }

Obj call_named(const char* name, std::initializer_list<Obj> arguments, long line) {
  return call(name_of(name, line), make(TAG_EXPSEQ, line, arguments), line);
}

// The allocated size includes the header word, so item i goes to word i + 1.
Obj from_vector(Word tag, const std::vector<Obj>& items, long line) {
  Obj x = olint_alloc(static_cast<std::uint32_t>(items.size()) + 1, tag);
  for (std::size_t i = 0; i < items.size(); ++i) x[static_cast<std::uint32_t>(i) + 1] = items[i].ref;
  olint_set_line(x, line);
  return x;
}

Val parse_expression(int level);
Val parse_sequence();
Val parse_statement();
Val parse_if();
Obj parse_statement_sequence();
Val continue_expression(Val left, int level);
Val parse_postfix(Val value);

// A token that answers -1 ends the loop in continue_expression and is left for the caller.
int binary_level(OlintToken token) {
  switch (token) {
    case TOK_OR: return LEVEL_OR;
    case TOK_AND: return LEVEL_AND;
    case TOK_DOLLAR: return LEVEL_DOLLAR;
    case TOK_LESS:
    case TOK_GREATER:
    case TOK_EQUAL:
    case TOK_RELATION: return LEVEL_RELATION;
    case TOK_DOTDOT: return LEVEL_RANGE;
    case TOK_PLUS:
    case TOK_MINUS:
    case TOK_UNION:
    case TOK_MOD: return LEVEL_ADD;
    case TOK_STAR:
    case TOK_SLASH:
    case TOK_INTERSECT:
    case TOK_ANDSTAR: return LEVEL_MULTIPLY;
    case TOK_POWER:
    case TOK_ATAT: return LEVEL_POWER;
    case TOK_NEUTRAL: return LEVEL_NEUTRAL;
    case TOK_DCOLON: return LEVEL_DCOLON;
    default: return -1;
  }
}

// Lets parse_statement tell an expression from an empty statement. It must agree with the tokens
// that parse_prefix and parse_primary accept: one missing here would be taken for an empty
// statement and then fail at whatever the caller expects next.
bool starts_expression(OlintToken token) {
  switch (token) {
    case TOK_NAME:
    case TOK_INTEGER:
    case TOK_FLOAT:
    case TOK_STRING:
    case TOK_NEUTRAL:
    case TOK_ANDSTAR:
    case TOK_NOT:
    case TOK_PLUS:
    case TOK_MINUS:
    case TOK_DOLLAR:
    case TOK_DOT:
    case TOK_LPAREN:
    case TOK_LBRACKET:
    case TOK_LBRACE:
    case TOK_QUOTE:
    case TOK_LESS:
    case TOK_PERCENT:
    case TOK_PROC: return true;
    default: return false;
  }
}

// a + b and a - b: a SUM on the left gets the term appended.
Obj add_term(Obj left, Obj term, Obj coefficient, long line) {
  // Sums stay flat, as pairs of term and coefficient: a + b - c is first SUM(a, 1, b, 1) and then
  // gets c, -1. A sum on the right is kept as a single term.
  if (left.type() == SUM) return olint_append2(left, term, coefficient);
  return make(TAG_SUM, line, {left, olint_one, term, coefficient});
}

// a * b and a / b: a PROD on the left gets the factor appended; a right operand that is a PROD
// of a single factor contributes its factor and exponent.
Obj multiply_factor(Obj left, Obj factor, Obj exponent, bool multiply, long line) {
  // Length 3 is the header and one pair. Since b^2 is PROD(b, 2), a*b^2 becomes PROD(a, 1, b, 2).
  // Division is left out, as the exponent would need its sign turned: a/b^2 keeps PROD(b, 2) as a
  // factor with exponent -1.
  if (multiply && factor.type() == PROD && factor.length() == 3) {
    exponent = factor.op(2);
    factor = factor.op(1);
  }
  // A power on the left is a PROD already, so a^2*b becomes PROD(a, 2, b, 1).
  if (left.type() == PROD) return olint_append2(left, factor, exponent);
  return make(TAG_PROD, line, {left, olint_one, factor, exponent});
}

// The node gets the line of the left operand.
Obj binary(const OlintLexeme& op, Val a, Val b) {
  long line = a.line;
  Obj x = a.obj, y = b.obj;
  switch (op.token) {
    case TOK_OR: return make(TAG_OR, line, {x, y});
    case TOK_AND: return make(TAG_AND, line, {x, y});
    case TOK_DOLLAR: return call_named("$", {x, y}, line);
    case TOK_LESS: return make(TAG_LESSTHAN, line, {x, y});
    // There is no node for "greater": a > b is stored as b < a. The last relation below swaps its
    // operands in the same way.
    case TOK_GREATER: return make(TAG_LESSTHAN, line, {y, x});
    case TOK_EQUAL: return make(TAG_EQUATION, line, {x, y});
    case TOK_RELATION:
      if (op.relation == REL_NOT_EQUAL) return make(TAG_INEQUAT, line, {x, y});
      if (op.relation == REL_LESS_EQUAL) return make(TAG_LESSEQ, line, {x, y});
      return make(TAG_LESSEQ, line, {y, x});
    case TOK_DOTDOT: return make(TAG_RANGE, line, {x, y});
    case TOK_PLUS: return add_term(x, y, olint_one, line);
    case TOK_MINUS: return add_term(x, y, olint_minus_one, line);
    case TOK_STAR: return multiply_factor(x, y, olint_one, true, line);
    case TOK_SLASH: return multiply_factor(x, y, olint_minus_one, false, line);
    case TOK_POWER:
      // A numeric exponent makes a product of one pair, so x^2 is PROD(x, 2) while x^n is a POWER.
      // The exponent of x^(-2) also gives a POWER, because parse_prefix turns -2 into a SUM.
      if (olint_is_integer(y) || y.type() == RATIONAL) return make(TAG_PROD, line, {x, y});
      return make(TAG_POWER, line, {x, y});
    case TOK_DCOLON: return make(TAG_DCOLON, line, {x, y});
    default:  // union, minus, mod, intersect, @, &*, @@ and the neutral operators
      return call(Obj(op.value), make(TAG_EXPSEQ, line, {x, y}), line);
  }
}

// Extends left by the operators that bind at least as tightly as level. The right operand is read
// one level tighter, so operators of equal level come back to this loop and group to the left: a -
// b - c is (a - b) - c.
Val continue_expression(Val left, int level) {
  int previous_level = -1;
  for (;;) {
    OlintToken token = peek().token;
    if (token == TOK_BANG) {
      // In a^b! the right operand is read at level 11 and takes the `!` itself. After a neutral
      // operator it is read at level 13, so the `!` is left to the outer loop and applies to the
      // whole call.
      if (LEVEL_FACTORIAL < level) break;
      take();
      left = Val{call_named("factorial", {left.obj}, left.line), left.line, KIND_EXPRESSION};
      previous_level = -1;
      continue;
    }
    int op_level = binary_level(token);
    if (op_level < 0 || op_level < level) break;
    // Checked before the operator is taken, so the second `<` of a < b < c is the token the error
    // is found at.
    if (non_associative(op_level) && op_level == previous_level) fail();
    OlintLexeme op = take();
    // The left operand and the operator wait on the stack while the right one is read.
    Pending pending(2);
    Val right = parse_expression(op_level + 1);
    left = Val{binary(op, left, right), left.line, KIND_EXPRESSION};
    // Another operator in between lifts the ban, so a^b*c^d is accepted.
    previous_level = non_associative(op_level) ? op_level : -1;
  }
  return left;
}

// The value is the mantissa times ten to the exponent: 1.05 is held as 105 and -2.
Obj float_of(Obj mantissa, long exponent, long line) {
  std::int64_t e = exponent;
  return make(TAG_FLOAT, line, {mantissa, olint_integer_from_int(e)});
}

// Gives an arrow the same eight operands as parse_procedure gives a written procedure; the two
// names in its options mark the difference.
Obj build_arrow(Obj parameters, long line) {
  Pending pending(2);
  // An arrow's body may be an `if`, which parse_expression does not accept. Otherwise the body
  // runs as far as an expression can, up to a comma for instance.
  Obj body = at(TOK_IF) ? parse_if().obj : parse_expression(LEVEL_ANY).obj;
  Obj options = make(TAG_EXPSEQ, line, {name_of("operator", line), name_of("arrow", line)});
  Obj locals = make(TAG_LIST, line, {olint_null});
  return make(TAG_PROC, line, {parameters, locals, options, olint_null, body, olint_null, olint_null, olint_null});
}

// name (, name)* or, for a description, names and strings.
Obj parse_names(bool strings_too) {
  std::vector<Obj> names;
  long line = peek().line;
  for (;;) {
    // At least one name is required, so the answer is never empty and parse_procedure can use null
    // for a part not yet given.
    if (!at(TOK_NAME) && !(strings_too && at(TOK_STRING))) fail();
    names.push_back(Obj(take().value));
    if (!at(TOK_COMMA)) break;
    take();
  }
  return from_vector(TAG_EXPSEQ, names, line);
}

Obj parse_parameter() {
  OlintLexeme name = expect(TOK_NAME);
  Obj parameter(name.value);
  if (at(TOK_DCOLON) || at(TOK_COLON)) {
    bool obsolete = take().token == TOK_COLON;
    Pending pending(2);
    Val type = parse_expression(LEVEL_OR);
    parameter = make(TAG_DCOLON, name.line, {parameter, type.obj});
    // This report does not throw: both spellings give the same DCOLON node and parsing goes on.
    if (obsolete) olint_report_syntax_error("`:` is obsolete, use `::` instead");
  }
  return parameter;
}

Val parse_procedure() {
  OlintLexeme keyword = take();
  long first = keyword.line;
  Pending pending(4);
  expect(TOK_LPAREN);
  Obj parameters = olint_null;
  if (!at(TOK_RPAREN)) {
    std::vector<Obj> list;
    for (;;) {
      list.push_back(parse_parameter());
      if (!at(TOK_COMMA)) break;
      take();
    }
    parameters = from_vector(TAG_EXPSEQ, list, first);
  }
  expect(TOK_RPAREN);

  Obj locals = make(TAG_LIST, first, {olint_null});
  Obj options = olint_null, description = olint_null, globals = olint_null;
  // The declarations may come in any order, each with its own terminator, and each kind at most
  // once.
  for (;;) {
    OlintToken declaration = peek().token;
    if (declaration != TOK_LOCAL && declaration != TOK_GLOBAL && declaration != TOK_OPTION &&
        declaration != TOK_DESCRIPTION)
      break;
    take();
    Obj names = parse_names(declaration == TOK_DESCRIPTION);
    if (!at_terminator()) fail();
    take();
    switch (declaration) {
      case TOK_LOCAL:
        // The terminator has been taken and nothing read after it, hence fail_on_last. The locals
        // sit in a LIST made beforehand, so its operand is tested and not the list.
        if (!olint_is_null(locals.op(1))) fail_on_last("repeated local part");
        locals.set_op(1, names);
        break;
      case TOK_GLOBAL:
        if (!olint_is_null(globals)) fail_on_last("repeated global part");
        globals = names;
        break;
      case TOK_OPTION:
        if (!olint_is_null(options)) fail_on_last("repeated options part");
        options = names;
        break;
      default:
        if (!olint_is_null(description)) fail_on_last("repeated description part");
        description = names;
        break;
    }
  }
  Obj body = parse_statement_sequence();
  long last = expect(TOK_END).line;
  Obj procedure = make(TAG_PROC, first, {parameters, locals, options, olint_null, body, description, globals, olint_null});
  // Replaces the single line set by make with the range from `proc` to `end`.
  olint_set_lines(procedure, first, last);
  // This kind allows a direct call after `end`, but no indexing or catenation.
  return Val{procedure, first, KIND_NUMBER};
}

// Reads one operand without anything that may follow it; the kind in the answer tells
// parse_postfix what can be attached.
Val parse_primary() {
  OlintLexeme next = peek();
  long line = next.line;
  switch (next.token) {
    case TOK_NAME: return Val{Obj(take().value), line, KIND_NAME};
    case TOK_STRING: return Val{Obj(take().value), line, KIND_STRING};
    case TOK_INTEGER: {
      OlintLexeme integer = take();
      // An integer may stand alone, end in a dot, or have a fraction after the dot; the three
      // cases part here.
      if (!at(TOK_DOT)) return Val{Obj(integer.value), line, KIND_NUMBER};
      take();
      if (at(TOK_INTEGER) || at(TOK_FLOAT)) {
        OlintLexeme fraction = take();
        Obj mantissa = olint_integer_append_digits(Obj(integer.value), Obj(fraction.value), fraction.digit_count);
        // Each fraction digit moved into the mantissa lowers the exponent by one: 3.14 becomes 314
        // and -2. A fraction with two digits and an exponent of 3 ends with exponent 1.
        long exponent = static_cast<long>(fraction.exponent) - fraction.digit_count;
        return Val{float_of(mantissa, exponent, line), line, KIND_NUMBER};
      }
      return Val{float_of(Obj(integer.value), 0, line), line, KIND_NUMBER};
    }
    case TOK_FLOAT: {
      OlintLexeme number = take();
      return Val{float_of(Obj(number.value), number.exponent, line), line, KIND_NUMBER};
    }
    case TOK_DOT: {
      take();
      if (!at(TOK_INTEGER) && !at(TOK_FLOAT)) fail();
      OlintLexeme fraction = take();
      // The digit count includes leading zeros, so .05 is 5 with exponent -2.
      long exponent = static_cast<long>(fraction.exponent) - fraction.digit_count;
      return Val{float_of(Obj(fraction.value), exponent, line), line, KIND_NUMBER};
    }
    case TOK_PROC: return parse_procedure();
    case TOK_LPAREN: {
      take();
      // Empty brackets are accepted only as the parameter list of an arrow.
      if (at(TOK_RPAREN)) {
        take();
        if (!at(TOK_ARROW)) fail();
        take();
        return Val{build_arrow(olint_null, line), line, KIND_EXPRESSION};
      }
      Pending pending(1);
      Val inner = parse_sequence();
      expect(TOK_RPAREN);
      // Brackets leave no node of their own. A bracketed (a, b) stays an EXPSEQ, which
      // parse_operand can use as a parameter list.
      return Val{inner.obj, line, KIND_ATOM};
    }
    case TOK_QUOTE: {
      take();
      Pending pending(1);
      Val inner = parse_sequence();
      expect(TOK_QUOTE);
      return Val{make(TAG_UNEVAL, line, {inner.obj}), line, KIND_ATOM};
    }
    case TOK_LESS: {
      take();
      Pending pending(2);
      std::vector<Obj> items;
      for (;;) {
        // Read above the level of relations, so that `>` ends the bracket and is not taken for a
        // comparison.
        items.push_back(parse_expression(LEVEL_RANGE).obj);
        if (!at(TOK_COMMA)) break;
        take();
      }
      expect(TOK_GREATER);
      Obj arguments = from_vector(TAG_EXPSEQ, items, line);
      return Val{call(name_of("anglebracket", line), arguments, line), line, KIND_ATOM};
    }
    case TOK_LBRACE:
    case TOK_LBRACKET: {
      bool is_set = take().token == TOK_LBRACE;
      OlintToken closing = is_set ? TOK_RBRACE : TOK_RBRACKET;
      Obj elements = olint_null;
      if (!at(closing)) {
        Pending pending(1);
        // A single element is wrapped too, so [a] holds EXPSEQ(a) and [] holds null.
        elements = as_sequence(parse_sequence().obj, line);
      }
      expect(closing);
      return Val{make(is_set ? TAG_SET : TAG_LIST, line, {elements}), line, KIND_ATOM};
    }
    case TOK_PERCENT:
      take();
      expect(TOK_INTEGER);
      return Val{olint_null, line, KIND_ATOM};
    default: fail();
  }
}

// Attaches calls, indexes and catenations from left to right, so each form applies to everything
// built so far: f(x)[1] indexes the result of the call.
Val parse_postfix(Val value) {
  for (;;) {
    OlintToken token = peek().token;
    bool indexable = value.kind == KIND_ATOM || value.kind == KIND_NAME || value.kind == KIND_STRING;
    if (token == TOK_LBRACKET && indexable) {
      take();
      Pending pending(2);
      Obj index = at(TOK_RBRACKET) ? olint_null : as_sequence(parse_sequence().obj, value.line);
      expect(TOK_RBRACKET);
      // The result counts as a name again, which lets further forms follow.
      value = Val{make(TAG_TABLEREF, value.line, {value.obj, index}), value.line, KIND_NAME};
    } else if (token == TOK_LPAREN && value.kind != KIND_EXPRESSION) {
      take();
      Pending pending(2);
      Obj arguments = at(TOK_RPAREN) ? olint_null : as_sequence(parse_sequence().obj, value.line);
      expect(TOK_RPAREN);
      value = Val{call(value.obj, arguments, value.line), value.line, KIND_NAME};
    } else if (token == TOK_DOT && (value.kind == KIND_NAME || value.kind == KIND_STRING)) {
      take();
      Pending pending(2);
      Obj right;
      if (at(TOK_LPAREN)) {
        take();
        right = parse_sequence().obj;
        expect(TOK_RPAREN);
      } else if (at(TOK_INTEGER) || at(TOK_NAME) || at(TOK_STRING)) {
        // Only one token is taken for the right side, so a.b.c groups as (a.b).c.
        right = Obj(take().value);
      } else {
        fail();
      }
      // The kind of the leftmost part is kept through the whole chain.
      value = Val{make(TAG_CATENATE, value.line, {value.obj, right}), value.line, value.kind};
    } else {
      return value;
    }
  }
}

// A primary with its calls, indexing and catenations, and an arrow when one follows.
Val parse_operand() {
  Val value = parse_postfix(parse_primary());
  // A value of kind KIND_EXPRESSION here is an arrow already built by parse_primary.
  if (value.kind == KIND_EXPRESSION || !at(TOK_ARROW)) return value;
  take();
  // For (a, b) -> the sequence itself is the parameter list; for x -> the single name is wrapped.
  Obj parameters = value.obj.type() == EXPSEQ ? value.obj : make(TAG_EXPSEQ, value.line, {value.obj});
  return Val{build_arrow(parameters, value.line), value.line, KIND_EXPRESSION};
}

// The operand of a prefix neutral operator: &op() is a call without arguments.
Val parse_neutral_prefix() {
  OlintLexeme op = take();
  long line = op.line;
  Pending pending(1);
  Val operand;
  // The bracket is opened here and not by parse_primary, which accepts an empty pair only before
  // an arrow.
  if (at(TOK_LPAREN)) {
    take();
    if (at(TOK_RPAREN)) {
      take();
      return Val{call(Obj(op.value), olint_null, line), line, KIND_EXPRESSION};
    }
    Val inner;
    {
      Pending bracket(1);
      inner = parse_sequence();
      expect(TOK_RPAREN);
    }
    // Postfix forms belong to the operand and not to the operator's call: with (f)(x) after the
    // operator, the argument is f(x).
    Val primary = parse_postfix(Val{inner.obj, line, KIND_ATOM});
    if (at(TOK_ARROW)) {
      take();
      Obj parameters = primary.obj.type() == EXPSEQ ? primary.obj : make(TAG_EXPSEQ, line, {primary.obj});
      primary = Val{build_arrow(parameters, line), line, KIND_EXPRESSION};
    }
    // The operand was begun by hand, so a following `::` still has to be joined to it, as
    // parse_expression does in the other branch.
    operand = continue_expression(primary, LEVEL_DCOLON);
  } else {
    operand = parse_expression(LEVEL_NEUTRAL + 1);
  }
  // A bracketed sequence becomes the argument list as it stands, so (a, b) gives two arguments.
  return Val{call(Obj(op.value), as_sequence(operand.obj, line), line), line, KIND_EXPRESSION};
}

Val parse_prefix() {
  OlintLexeme next = peek();
  long line = next.line;
  switch (next.token) {
    case TOK_PLUS: {
      take();
      Pending pending(1);
      // Read at the level of products, so the sign covers a whole product; a plus leaves no node.
      Val x = parse_expression(LEVEL_ADD + 1);
      return Val{x.obj, line, KIND_EXPRESSION};
    }
    case TOK_MINUS: {
      take();
      Pending pending(1);
      Val x = parse_expression(LEVEL_ADD + 1);
      // One pair with coefficient -1. In -a + b the sum is then extended by add_term to SUM(a, -1,
      // b, 1).
      return Val{make(TAG_SUM, line, {x.obj, olint_minus_one}), line, KIND_EXPRESSION};
    }
    case TOK_NOT: {
      take();
      Pending pending(1);
      // Relations bind tighter than `not`, so not a = b negates the equation, while in not a and b
      // only a is negated.
      Val x = parse_expression(LEVEL_NOT + 1);
      return Val{make(TAG_NOT, line, {x.obj}), line, KIND_EXPRESSION};
    }
    case TOK_DOLLAR: {
      take();
      Pending pending(1);
      Val x = parse_expression(LEVEL_DOLLAR + 1);
      return Val{call_named("$", {x.obj}, line), line, KIND_EXPRESSION};
    }
    case TOK_NEUTRAL:
    case TOK_ANDSTAR: return parse_neutral_prefix();
    default: return parse_operand();
  }
}

// The level limits only the operators that follow the first operand. A prefix operator reads its
// own operand at a fixed level, so a*-b*c groups as a*(-(b*c)).
Val parse_expression(int level) {
  return continue_expression(parse_prefix(), level);
}

Val parse_sequence() {
  Val first = parse_expression(LEVEL_ANY);
  // Without a comma the value passes through unwrapped; callers that need a sequence use
  // as_sequence.
  if (!at(TOK_COMMA)) return first;
  Pending pending(2);
  std::vector<Obj> items{first.obj};
  while (at(TOK_COMMA)) {
    take();
    items.push_back(parse_expression(LEVEL_ANY).obj);
  }
  return Val{from_vector(TAG_EXPSEQ, items, first.line), first.line, KIND_EXPRESSION};
}

Val parse_if() {
  OlintLexeme keyword = take();
  long first = keyword.line;
  Pending pending(3);
  Obj statement = olint_new_list(5, TAG_IF);
  olint_set_line(statement, first);
  for (;;) {
    Obj condition = parse_expression(LEVEL_ANY).obj;
    expect(TOK_THEN);
    Obj body = parse_statement_sequence();
    // The operands are pairs of condition and body, with the `else` body alone at the end, so an
    // odd count means that there is an `else`. Each append answers the object to go on with.
    statement = olint_append2(statement, condition, body);
    if (!at(TOK_ELIF)) break;
    take();
  }
  if (at(TOK_ELSE)) {
    take();
    statement = olint_append(statement, parse_statement_sequence());
  }
  long last = expect(TOK_FI).line;
  // Set after the last append, on the object that is finally returned.
  olint_set_lines(statement, first, last);
  return Val{statement, first, KIND_EXPRESSION};
}

// for-variable: a name with any calls, indexing and catenations after it.
Obj parse_loop_variable() {
  if (!at(TOK_NAME)) fail();
  OlintLexeme name = take();
  // Only postfix forms are read, so no operator can follow the loop variable.
  return parse_postfix(Val{Obj(name.value), name.line, KIND_NAME}).obj;
}

// Builds a FOR with four operands for the `in` form and with six for the counting form. The `for`
// part is optional in both.
Val parse_loop() {
  long first = peek().line;
  Pending pending(2);
  Obj variable = olint_null;
  if (at(TOK_FOR)) {
    take();
    variable = parse_loop_variable();
  }
  if (at(TOK_IN)) {
    take();
    Obj sequence = parse_sequence().obj;
    Obj condition = name_of("true", first);
    // In this form `while` may come only after the sequence, and at most once.
    if (at(TOK_WHILE)) {
      take();
      condition = parse_sequence().obj;
    }
    expect(TOK_DO);
    Obj body = parse_statement_sequence();
    long last = expect(TOK_OD).line;
    Obj loop = make(TAG_FOR, first, {variable, sequence, condition, body});
    olint_set_lines(loop, first, last);
    return Val{loop, first, KIND_EXPRESSION};
  }
  // An unset handle marks a clause not given, and the defaults are filled in when the node is
  // made.
  Obj clauses[4];  // from, by, to, while; null until given
  static const char* const repeated[4] = {"repeated from part", "repeated by part", "repeated to part",
                                          "repeated while part"};
  for (;;) {
    OlintToken token = peek().token;
    int slot = token == TOK_FROM ? 0 : token == TOK_BY ? 1 : token == TOK_TO ? 2 : token == TOK_WHILE ? 3 : -1;
    if (slot < 0) break;
    take();
    Obj value = parse_expression(LEVEL_ANY).obj;
    // The repeated clause is read in full before it is refused, so the error is found at the token
    // after it.
    if (clauses[slot]) fail(repeated[slot]);
    clauses[slot] = value;
  }
  expect(TOK_DO);
  Obj body = parse_statement_sequence();
  long last = expect(TOK_OD).line;
  // Without clauses the loop counts from 1 by 1, has null as its upper limit and `true` as its
  // condition.
  Obj loop = make(TAG_FOR, first,
                  {variable, clauses[0] ? clauses[0] : olint_one, clauses[1] ? clauses[1] : olint_one,
                   clauses[2] ? clauses[2] : olint_null, clauses[3] ? clauses[3] : name_of("true", first), body});
  olint_set_lines(loop, first, last);
  return Val{loop, first, KIND_EXPRESSION};
}

Val parse_statement() {
  OlintLexeme next = peek();
  long line = next.line;
  switch (next.token) {
    case TOK_READ:
    case TOK_SAVE: {
      bool is_read = take().token == TOK_READ;
      Pending pending(1);
      Obj operand = parse_sequence().obj;
      return Val{make(is_read ? TAG_READ : TAG_SAVE, line, {operand}), line, KIND_EXPRESSION};
    }
    case TOK_FOR:
    case TOK_FROM:
    case TOK_BY:
    case TOK_TO:
    case TOK_WHILE:
    case TOK_DO:
    case TOK_IN: return parse_loop();
    case TOK_IF: return parse_if();
    default: break;
  }
  // An empty statement takes no token and answers null; the caller decides whether the token may
  // stand there.
  if (!starts_expression(next.token)) return Val{olint_null, line, KIND_EXPRESSION};
  // Both sides of an assignment are sequences, so a, b := 1, 2 has an EXPSEQ on each side.
  Val left = parse_sequence();
  if (!at(TOK_ASSIGN)) return left;
  take();
  Pending pending(2);
  Val right = parse_sequence();
  return Val{make(TAG_ASSIGN, left.line, {left.obj, right.obj}), left.line, KIND_EXPRESSION};
}

// statement (terminator statement-or-done)*: the single statement, NULL, or a STATSEQ.
Obj parse_statement_sequence() {
  Pending pending(1);
  std::vector<Obj> statements;
  long line = peek().line;
  Val first = parse_statement();
  if (!olint_is_null(first.obj)) statements.push_back(first.obj);
  // Ends at the first token that is no terminator. Whether it is the right closing word, such as
  // `od` or `end`, is for the caller to check.
  while (at_terminator()) {
    take();
    Pending terminator(1);
    if (at(TOK_DONE)) {
      OlintLexeme done = take();
      statements.push_back(make(TAG_STOP, done.line, {}));
      // After `done` the loop goes on only if another terminator follows.
      continue;
    }
    Val next = parse_statement();
    if (!olint_is_null(next.obj)) statements.push_back(next.obj);
  }
  if (statements.empty()) return olint_null;
  if (statements.size() == 1) return statements[0];
  return from_vector(TAG_STATSEQ, statements, line);
}

Obj end_marker() { return olint_make(OLINT_TAG_END_MARKER, {olint_one}); }

}  // namespace

// Answers the next complete statement. After a syntax error it skips ahead and tries again, so one
// call may report several errors before it returns; at the end of the input it answers the end
// marker.
Obj olint_parse_statement() {
  for (;;) {
    // An earlier call may have left by an error, so each attempt starts with an empty count and no
    // lookahead.
    stack_symbols = 0;
    have_lookahead = false;
    try {
      OlintLexeme next = peek();
      if (next.token == TOK_EOF) {
        have_lookahead = false;
        return end_marker();
      }
      if (next.token == TOK_DONE) {
        // At this level `done` needs no terminator.
        OlintLexeme done = take();
        return make(TAG_STOP, done.line, {});
      }
      Pending unit(1);
      Val statement = parse_statement();
      if (!at_terminator()) fail();
      take();
      return statement.obj;
    } catch (const ParseError&) {
      // Recovery: discard tokens up to the next terminator, or stop at the end of the input.
      for (;;) {
        // Starts with the token the error was found at, if it is still the lookahead. When that
        // token is a terminator, it alone is dropped and the next statement is kept.
        OlintToken token = peek().token;
        if (token == TOK_EOF) {
          have_lookahead = false;
          return end_marker();
        }
        take();
        if (token == TOK_SEMICOLON || token == TOK_COLON) break;
      }
    }
  }
}
