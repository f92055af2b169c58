// The input parsing front end over the kernel's parser and the ws_ storage.
#include "worksheet/app/input_parse.h"

#include <cstring>

#include "kernel/parse/parser.h"
#include "worksheet/app/kernel_support.h"
#include "worksheet/app/messages.h"

// What one parse keeps: the parser may be handed only one user-data word for every callback.
struct ZInputParser::State {
  const char* next = nullptr;  // the next character to hand out
  int characters_read = 0;     // requests so far, the one answered with the end included
  char message[INPUT_MESSAGE_CHARS] = {};
  int position = -1;  // -1 while no message is recorded
  int incomplete = 0;
  const ZLabelTable* labels = nullptr;
};

int ZInputParser::NextChar(void* user) {
  auto* state = static_cast<State*>(user);
  ++state->characters_read;
  unsigned char c = static_cast<unsigned char>(*state->next);
  if (c == 0) return -1;
  ++state->next;
  return c;
}

void ZInputParser::NeedMore(void* user, long position) {
  auto* state = static_cast<State*>(user);
  state->incomplete = 1;
  if (state->position == -1) {
    std::strcpy(state->message, app_messages::premature_end_of_input);
    state->position = static_cast<int>(position);
  }
}

void ZInputParser::Report(void* user, long position, const char* message) {
  auto* state = static_cast<State*>(user);
  std::strncpy(state->message, message != nullptr ? message : "", INPUT_MESSAGE_CHARS - 1);
  state->message[INPUT_MESSAGE_CHARS - 1] = '\0';
  // The parser counts the characters it took; the offending one is the last of them.
  state->position = position > 0 ? static_cast<int>(position - 1) : 0;
}

Dag ZInputParser::LookupLabel(const ZLabelTable* labels, int n) {
  if (labels == nullptr || n < 1 || n > labels->count || labels->items == nullptr) return Dag();
  Dag stored = labels->items[n - 1];
  if (!stored) return Dag();
  // Header and operands word for word, in the parser's memory.
  std::uint32_t length = stored.length();
  Dag copy = ws_dag_alloc(length);
  std::memcpy(copy.words(), stored.words(), length * sizeof(Word));
  return copy;
}

Dag ZInputParser::StrictLabel(void* user, int n) {
  return LookupLabel(static_cast<State*>(user)->labels, n);
}

Dag ZInputParser::LenientLabel(void* user, int n) {
  Dag label = LookupLabel(static_cast<State*>(user)->labels, n);
  return label ? label : NULL_DAG;
}

Dag ZInputParser::Parse(const char* text, char* message, int* position, int* consumed,
                        int* incomplete, int* print_flag, const ZLabelTable* labels, Arena* arena,
                        bool lenient) {
  State state;
  state.next = text != nullptr ? text : "";
  state.labels = labels;
  int flag = 1;
  Dag result = parse_statement(NextChar, NeedMore, Report, Report,
                               lenient ? LenientLabel : StrictLabel, PARSE_RESET_LOOKAHEAD, &flag,
                               &state);
  if (!result) {
    if (message != nullptr) std::memcpy(message, state.message, INPUT_MESSAGE_CHARS);
    if (position != nullptr) *position = state.position;
  } else if (arena != nullptr) {
    Dag copy = dag_deep_copy(result, ws_arena_words, arena);
    if (copy == DEEP_COPY_FAILED || !copy) copy = dag_deep_copy(NULL_DAG, ws_arena_words, arena);
    // The shared NULL outlives every reset: the answer when not even that copy could be made.
    result = copy == DEEP_COPY_FAILED || !copy ? NULL_DAG : copy;
    ws_reset_names();
  }
  if (consumed != nullptr) *consumed = state.characters_read > 0 ? state.characters_read - 1 : 0;
  if (incomplete != nullptr) *incomplete = state.incomplete;
  if (print_flag != nullptr) *print_flag = flag;
  return result;
}

Dag ZInputParser::ParseAll(const char* text) {
  return Parse(text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
}
