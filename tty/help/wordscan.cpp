// The help word scanner: words through the word character map, stop words, one suffix, counts.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "kernel/arena/arena.h"
#include "tty/help/help_internal.h"
#include "tty/help/limits.h"
#include "tty/help/words.h"

namespace {

// These are compared with whole words, after the character map and before any suffix is stripped.
// The closing null ends the loop that loads them.
constexpr const char* STOP_WORDS[] = {
    "the", "then",  "that",  "there", "this", "than", "who",  "what", "where", "when", "which",
    "should", "could", "would", "are", "been", "being", "has",  "was",  "and",   "or",   "not",
    "see",  "call",  "one",   "two",   "three", "for", "from", "is",   "be",   "as",    "to",
    "if",   "so",    "of",    "in",    "an",   "it",   "its",  "by",   "on",   "a",     "b",
    "c",    "d",     "e",     "f",     "g",    "h",    "i",    "j",    "k",    "l",     "m",
    "n",    "o",     "p",     "q",     "r",    "s",    "t",    "u",    "v",    "w",     "x",
    "y",    "z",     nullptr};

// Pairs of suffix and replacement. A new suffix may have at most five characters, since no longer
// tail is looked up, and its replacement must not be longer than it, since the word is rewritten
// in its own buffer.
constexpr const char* SUFFIXES[] = {
    "s",    "",  "y",    "",  "e",     "",  "ed",    "",  "er",    "",  "es",   "",  "ly",   "",
    "ion",  "",  "ing",  "",  "ent",   "",  "ive",   "",  "ies",   "",  "ized", "",  "ised", "",
    "ions", "",  "ives", "",  "ived",  "",  "ings",  "",  "izer",  "",  "iser", "",  "nning", "n",
    "lling", "l", "tting", "t", "mming", "m", "gging", "g", "ssing", "", "nn",   "n", "ll",   "l",
    "tt",   "t", nullptr};

// Serves literal scanners as both lists, because a null pointer would select the built-in ones.
constexpr const char* NO_WORDS[] = {nullptr};

// Tails tried, longest first, with the shortest word each needs to be tried on.
struct TailRule {
  std::size_t tail;
  std::size_t longer_than;
};
// The word must be strictly longer than the second number: "programming" has 11 letters, so its
// tail "mming" is tried and gives "program", while "running" with 7 starts at "ing" and becomes
// "runn".
constexpr TailRule TAIL_RULES[] = {{5, 10}, {4, 9}, {3, 6}, {2, 5}, {1, 4}};

HTable* new_table(const char* name) {
  HTable* table = strtab_create(name, nullptr);
  if (table == nullptr) throw std::bad_alloc();
  return table;
}

// Only the value's pointer is stored, so the text or record behind it must outlive the table.
void enter(HTable* table, const char* key, const char* value) {
  if (strtab_insert(table, key, reinterpret_cast<HKey>(value)) == 0) throw std::bad_alloc();
}

// The parser's callback: a word met before only raises its count, a new one is copied into the
// caller's arena and appended. The words plot, axes, plot give plot with 2, then axes with 1.
void count_word(void* data, const char* word) {
  auto* scanner = static_cast<WordScanner*>(data);
  HKey found = 0;
  if (strtab_lookup(scanner->seen, word, &found)) {
    ++reinterpret_cast<HelpWord*>(found)->count;
    return;
  }
  std::size_t length = std::strlen(word);
  // The record, then the text.
  auto* entry =
      static_cast<HelpWord*>(help_arena_record(scanner->arena, sizeof(HelpWord) + length + 1));
  char* text = reinterpret_cast<char*>(entry + 1);
  std::memcpy(text, word, length + 1);
  *entry = HelpWord{1, nullptr, text};
  // The key is the arena copy, because word points into the scan's local buffer, which the next
  // word overwrites.
  enter(scanner->seen, text, reinterpret_cast<const char*>(entry));
  if (scanner->last != nullptr)
    scanner->last->next = entry;
  else
    scanner->first = entry;
  scanner->last = entry;
}

}  // namespace

WordParser* wparse_create(const char* const* suffixes, const char* const* stop_words,
                          WordFn callback, void* data) {
  Arena* arena = arena_create(ARENA_ALIGN8, "wparse");
  if (arena == nullptr) throw std::bad_alloc();
  auto* parser = static_cast<WordParser*>(arena_alloc(arena, sizeof(WordParser) / 4 + 1));
  if (parser == nullptr) {
    arena_destroy(arena);
    throw std::bad_alloc();
  }
  *parser = WordParser{arena, callback, data, nullptr, nullptr};
  try {
    parser->stop_words = new_table("stopwords");
    parser->suffixes = new_table("suffixes");
    for (const char* const* w = stop_words != nullptr ? stop_words : STOP_WORDS; *w != nullptr; ++w)
      enter(parser->stop_words, *w, *w);
    for (const char* const* s = suffixes != nullptr ? suffixes : SUFFIXES; *s != nullptr; s += 2)
      enter(parser->suffixes, s[0], s[1] != nullptr ? s[1] : "");
  } catch (...) {
    // Not swallowed: the parser's tables go before the failure passes on.
    wparse_destroy(parser);
    throw;
  }
  return parser;
}

int wparse_is_stop_word(WordParser* parser, const char* word) {
  return strtab_lookup(parser->stop_words, word, nullptr);
}

void wparse_strip_suffix(WordParser* parser, char* word) {
  std::size_t length = std::strlen(word);
  for (const TailRule& rule : TAIL_RULES) {
    // This also keeps the tail's start inside the word, as each limit exceeds its tail length.
    if (length <= rule.longer_than) continue;
    HKey replacement = 0;
    // The tail runs to the word's own NUL, so it can be looked up without a copy.
    if (!strtab_lookup(parser->suffixes, word + length - rule.tail, &replacement)) continue;
    const char* with = reinterpret_cast<const char*>(replacement);
    // Replacements are never longer than their suffixes: the word only shrinks.
    std::memcpy(word + length - rule.tail, with, std::strlen(with) + 1);
    return;
  }
}

void wparse_scan(WordParser* parser, const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  char word[HELP_WORD_MAX + 1];
  while (*p != 0) {
    while (*p != 0 && !wordmap_has(*p)) ++p;
    std::size_t length = 0;
    // One character may map to several. Past HELP_WORD_MAX the output is dropped but the input
    // still consumed, so an overlong word yields one cut word and not a second from its rest.
    for (; *p != 0 && wordmap_has(*p); ++p)
      for (const char* m = wordmap_get(*p); *m != 0 && length < HELP_WORD_MAX; ++m)
        word[length++] = *m;
    word[length] = '\0';
    // The length is 0 after trailing separators. Stop words are tested before stripping, so
    // "calls" passes and is then reported as "call", though "call" itself is dropped.
    if (length == 0 || wparse_is_stop_word(parser, word)) continue;
    wparse_strip_suffix(parser, word);
    parser->callback(parser->data, word);
  }
}

void wparse_destroy(WordParser* parser) {
  if (parser == nullptr) return;
  htable_destroy(parser->stop_words);
  htable_destroy(parser->suffixes);
  // Comes last, because the parser record itself lives in this arena.
  arena_destroy(parser->arena);
}

WordScanner* wordscanner_open(Arena* arena, int literal) {
  auto* scanner = static_cast<WordScanner*>(help_arena_record(arena, sizeof(WordScanner)));
  scanner->arena = arena;
  scanner->seen = new_table("wordscanner");
  try {
    // The scanner is passed as the callback's data, which is how count_word reaches the table and
    // the list.
    scanner->parser = literal ? wparse_create(NO_WORDS, NO_WORDS, count_word, scanner)
                              : wparse_create(nullptr, nullptr, count_word, scanner);
  } catch (...) {
    // Not swallowed: the table goes before the failure passes on.
    htable_destroy(scanner->seen);
    throw;
  }
  return scanner;
}

// Returns the text's terminating NUL, as the whole text is consumed. Counts accumulate over
// repeated calls until the scanner is closed.
const char* wordscanner_scan(WordScanner* scanner, const char* text) {
  wparse_scan(scanner->parser, text);
  return text + std::strlen(text);
}

// Frees the parser and the table only; the returned list stays valid as long as the caller's
// arena.
HelpWord* wordscanner_close(WordScanner* scanner) {
  wparse_destroy(scanner->parser);
  htable_destroy(scanner->seen);
  scanner->parser = nullptr;
  scanner->seen = nullptr;
  return scanner->first;
}

HelpWord* help_text_words(Arena* arena, const std::string& page) {
  WordScanner* scanner = wordscanner_open(arena, 0);
  try {
    for (std::size_t i = 0; i < page.size(); ++i) {
      if (page[i] != '"') continue;
      std::size_t end = i + 1;
      while (end < page.size() && page[end] != '"') end += page[end] == '\\' ? 2 : 1;
      // A final backslash can push end one past the page, hence the min; an unclosed string is
      // scanned up to the page's end. Escapes are passed on with their backslashes.
      wordscanner_scan(scanner, page.substr(i + 1, std::min(end, page.size()) - i - 1).c_str());
      // Leaves i on the closing quote, which the loop then steps over, so it does not open another
      // string.
      i = end;
    }
  } catch (...) {
    // Not swallowed: the scanner's tables go before the failure passes on.
    wordscanner_close(scanner);
    throw;
  }
  return wordscanner_close(scanner);
}
