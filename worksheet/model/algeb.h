// ZAlgeb: one kernel expression kept in memory of its own, so that it outlives the scratch arenas
// in which worksheet code builds DAGs; made from an expression or from input text, printed as
// one-line text.
#pragma once

#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"
#include "worksheet/app/zstring.h"

// At most this many statements of one text are kept.
inline constexpr int ALGEB_MAX_STATEMENTS = 32;

class ZAlgeb {
 public:
  ZAlgeb();
  ZAlgeb(const ZAlgeb& other);
  explicit ZAlgeb(Dag expression);
  explicit ZAlgeb(const ZString& text);
  ~ZAlgeb();
  ZAlgeb& operator=(const ZAlgeb&) = delete;

  // Keeps a deep copy of expression (null drops the one held); the expression held already is
  // not copied again.
  void SetExpression(Dag expression);
  // A deep copy of expression in this object's arena; null for null or when the copy fails.
  Dag CopyIn(Dag expression);
  // The expression of the text's statements; a text that does not parse leaves no expression and
  // the parser's message as the object's text.
  void SetText(const ZString& text);
  // The expression in linear form, on one line; empty without an expression.
  void ToText(ZString* out) const;
  // The statements of text parsed with input repair, one after the other: null for none, the
  // statement itself for one, a STATSEQ of at most ALGEB_MAX_STATEMENTS for more. They lie in
  // the parser's memory.
  static Dag ParseStatements(const char* text);

  Dag GetExpression() const { return expression_; }
  const ZString& GetText() const { return text_; }
  const Arena& GetArena() const { return arena_; }

 private:
  Arena arena_;  // "ZAlgeb"
  Dag expression_;
  ZString text_;
};
