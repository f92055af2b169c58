// The input parsing front end: one statement at a time from a text through the kernel's parser,
// with the parser's message and position, input that ends inside a statement, and references to
// equation labels.
#pragma once

#include "kernel/arena/arena.h"
#include "kernel/core/dag.h"

// The message buffer a caller hands to Parse: at most 255 characters and the NUL.
inline constexpr int INPUT_MESSAGE_CHARS = 256;

// The labels a statement may name as %n: label n is items[n - 1].
struct ZLabelTable {
  int count;
  const Dag* items;
};

class ZInputParser {
 public:
  // Parses one statement from the start of the text: the statement, or a null Dag when it does
  // not parse. Every out argument may be null.
  //   message (INPUT_MESSAGE_CHARS), position: set only for a null answer; position counts from
  //     0 into the text.
  //   consumed: characters the statement used; the next statement starts there.
  //   incomplete: 1 when the text ended inside the statement.
  //   print_flag: 1 when the statement ended with ';', 0 with ':'.
  //   labels: where %n is looked up (may be null); lenient: a missing label reads as NULL
  //     instead of failing the parse.
  //   arena: the statement is copied into it and the parser's temporary memory released;
  //     without one the statement lies in that memory until the caller's ws_reset_names.
  static Dag Parse(const char* text, char* message, int* position, int* consumed, int* incomplete,
                   int* print_flag, const ZLabelTable* labels, Arena* arena, bool lenient);
  // Parse with nothing reported, no labels and no arena.
  static Dag ParseAll(const char* text);

  // A new node copying the n-th label's top node (its operands stay shared), or null when there
  // is no table or no such label.
  static Dag LookupLabel(const ZLabelTable* labels, int n);

 private:
  struct State;
  // The parser's callbacks, with the parse's State as user data.
  static int NextChar(void* state);
  static void NeedMore(void* state, long position);
  static void Report(void* state, long position, const char* message);
  static Dag StrictLabel(void* state, int n);
  static Dag LenientLabel(void* state, int n);
};
