// ZAlgeb: an expression deep-copied into an arena of its own, parsed from text with input
// repair, printed in linear form.
#include "worksheet/model/algeb.h"

#include <optional>
#include <string>
#include <vector>

#include "kernel/core/dag_services.h"
#include "kernel/parse/printer.h"
#include "worksheet/app/input_parse.h"
#include "worksheet/app/input_repair.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/model/scratch_arena.h"

namespace {

constexpr const char* ALGEB_ARENA = "ZAlgeb";
constexpr const char* COPY_ARENA = "ZAlgeb::CopyIn";

void put_char(void* cookie, int c) { static_cast<ZString*>(cookie)->AppendChar(static_cast<char>(c)); }
void ignore_error(void*, const char*) {}

constexpr int UNLIMITED_WIDTH = 0;

bool is_collected(Dag statement) {
  return statement && statement.type() <= STOP && !dag_is_null_value(statement);
}

}  // namespace

ZAlgeb::ZAlgeb() { arena_init(&arena_, 0, ALGEB_ARENA); }

ZAlgeb::ZAlgeb(const ZAlgeb& other) : ZAlgeb() { expression_ = CopyIn(other.expression_); }

ZAlgeb::ZAlgeb(Dag expression) : ZAlgeb() { SetExpression(expression); }

ZAlgeb::ZAlgeb(const ZString& text) : ZAlgeb() { SetText(text); }

ZAlgeb::~ZAlgeb() { arena_release(&arena_); }

void ZAlgeb::SetExpression(Dag expression) {
  if (expression == expression_) return;
  // The copy goes to a fresh arena before the old one is released, so that a part of the
  // expression held can be set as the new one.
  Arena old = arena_;
  arena_init(&arena_, 0, ALGEB_ARENA);
  expression_ = CopyIn(expression);
  arena_release(&old);
}

Dag ZAlgeb::CopyIn(Dag expression) {
  if (!expression) return Dag();
  ZScratchDagArena scratch(COPY_ARENA);
  Dag copy = dag_deep_copy(expression, ws_arena_words, &arena_);
  return copy == DEEP_COPY_FAILED ? Dag() : copy;
}

void ZAlgeb::SetText(const ZString& text) {
  text_.Clear();
  Dag result = ParseStatements(text.Chars());
  if (!result) {
    char message[INPUT_MESSAGE_CHARS] = {};
    ZInputParser::Parse(text.Chars(), message, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, false);
    text_.Assign(message);
  }
  SetExpression(result);
}

void ZAlgeb::ToText(ZString* out) const {
  if (!expression_) return;
  print_linear(expression_, put_char, ignore_error, UNLIMITED_WIDTH, 0, out);
}

Dag ZAlgeb::ParseStatements(const char* text) {
  if (text == nullptr) return Dag();
  std::vector<Dag> results;
  const char* rest = text;
  while (*rest != '\0' && results.size() < ALGEB_MAX_STATEMENTS) {
    std::optional<std::string> repaired;
    int consumed = -1;
    Dag statement = parse_with_repair(rest, &repaired, &consumed);
    if (is_collected(statement)) results.push_back(statement);
    // A repaired statement has no length in the text: nothing after it is read.
    if (consumed <= 0) break;
    rest += consumed;
  }
  if (results.empty()) return Dag();
  if (results.size() == 1) return results.front();
  Dag sequence = new_dag_zeroed(static_cast<std::uint32_t>(results.size()) + 1, TAG_STATSEQ);
  for (std::size_t i = 0; i < results.size(); ++i)
    sequence.set_op(static_cast<std::uint32_t>(i + 1), results[i]);
  return sequence;
}
