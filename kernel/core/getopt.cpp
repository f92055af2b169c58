// The system's option scanner: letters after '-', grouped or single, with optional arguments.
#include "kernel/core/getopt.h"

#include <cstring>

// Walks argv one option letter per call. The place is kept in getopt_index and group_position,
// shared by all callers, so only one scan can be under way and getopt_reset must come before
// another. A call clears getopt_argument, reads a letter, looks it up in `letters` and steps to
// the next argument once the group is used up.
const char* getopt_argument = nullptr;
int getopt_index = 1;
int getopt_bad_letter = 0;

// Position inside the current group of letters; 0 means at the start of a new argument.
static int group_position = 0;

void getopt_reset() {
  getopt_index = 1;
  group_position = 0;
  getopt_argument = nullptr;
  getopt_bad_letter = 0;
}

static void next_argument() {
  ++getopt_index;
  group_position = 0;
}

int getopt_next(int argc, char* const argv[], const char* letters, [[maybe_unused]] const char* program,
                [[maybe_unused]] const char* operands) {
  getopt_argument = nullptr;
  if (group_position == 0) {
    if (getopt_index >= argc || argv[getopt_index] == nullptr) return -1;
    const char* word = argv[getopt_index];
    if (word[0] != '-') return -1;
    if (word[1] == '\0' || std::strcmp(word, "--") == 0) {
      next_argument();
      return -1;
    }
    group_position = 1;
  }

  const char* word = argv[getopt_index];
  int letter = static_cast<unsigned char>(word[group_position++]);
  // A ':' is only a marker in `letters`; strchr would find it and take it for an option.
  const char* entry = letter == ':' ? nullptr : std::strchr(letters, letter);
  bool at_group_end = word[group_position] == '\0';

  if (entry == nullptr) {
    getopt_bad_letter = letter;
    if (at_group_end) next_argument();
    return '?';
  }
  if (entry[1] != ':') {
    if (at_group_end) next_argument();
    return letter;
  }
  if (!at_group_end) {
    getopt_argument = word + group_position;
    next_argument();
    return letter;
  }
  if (getopt_index + 1 < argc && argv[getopt_index + 1] != nullptr) {
    getopt_argument = argv[getopt_index + 1];
    // Once past the group, once past its argument: from index 3 the scan goes on at 5.
    next_argument();
    next_argument();
    return letter;
  }
  getopt_bad_letter = letter;
  next_argument();
  return '?';
}
