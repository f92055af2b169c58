// The length built-in: decimal digits of integers, characters of names and strings, and for
// every other DAG its own words plus the lengths of what it refers to.
#include <cstdio>
#include <cstring>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/numbers/integer.h"
#include "kernel/numbers/messages.h"

namespace {

constexpr std::uint32_t POLL_EVERY = 4096;  // visited DAGs between interrupt checks

struct LengthWalk {
  std::vector<Word> pending;
  std::uint64_t total = 0;
  std::uint32_t visits = 0;

  void add(std::uint64_t n) {
    if (__builtin_add_overflow(total, n, &total)) kernel_error(number_messages::object_too_large);
  }
  void push(Word ref) {
    if (ref != 0) pending.push_back(ref);
  }
  void push_range(Dag d, std::uint32_t from, std::uint32_t to) {
    for (std::uint32_t i = from; i < to; ++i) push(d[i]);
  }

  void visit(Dag d) {
    std::uint32_t len = d.length();
    switch (d.type()) {
      case INTNEG:
      case INTPOS: add(integer_ndigits(d)); break;
      case STRING:
      case NAME: add(std::strlen(names_symbol_text(d))); break;
      case SERIES:
        add(len);
        push(d[1]);
        for (std::uint32_t i = 2; i < len; i += 2) push(d[i]);
        break;
      case PROC:
        // Parameters, locals, options, body, description, globals, lexical table: not the
        // remember table (word 4).
        for (std::uint32_t i = 1; i < len; ++i)
          if (i != 4) push(d[i]);
        break;
      case HFARRAY: add(len > 2 ? d[2] : 0); break;
      case HASH:
        add(len);
        for (std::uint32_t i = 2; i < len && d[i - 1] != 0 && d[i] != 0; i += 2) push(d[i]);
        break;
      case LOCAL:
      case PARAM:
      case LEXICAL:
      case GARBAGE:
      case FOREIGN: add(len); break;  // raw words, no references
      default:
        add(len);
        push_range(d, 1, len);
        break;
    }
  }
};

}  // namespace

Dag numbers_length(Dag d) {
  LengthWalk walk;
  walk.push(d.ref);
  while (!walk.pending.empty()) {
    Dag next(walk.pending.back());
    walk.pending.pop_back();
    walk.visit(next);
    if (++walk.visits % POLL_EVERY == 0 && check_interrupt()) raise_interrupted();
  }
  if (walk.total <= INT32_MAX) return make_integer(static_cast<std::int32_t>(walk.total));
  char text[24];
  int n = std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(walk.total));
  return integer_from_decimal(text, static_cast<std::size_t>(n));
}
