// The help word scanner: texts cut into normalised, counted words for the full-text index and
// for word searches.
#pragma once

#include <string>

#include "tty/help/helpdb.h"

struct HTable;

// Receives each word the parser keeps (a NUL-terminated text valid for the call).
using WordFn = void (*)(void* data, const char* word);

struct WordParser {
  Arena* arena;  // "wparse"
  WordFn callback;
  void* data;
  HTable* stop_words;  // "stopwords"
  HTable* suffixes;    // "suffixes": suffix to its replacement
};

struct WordScanner {
  WordParser* parser;
  HelpWord* first;
  HelpWord* last;
  Arena* arena;  // the caller's: the words live there
  HTable* seen;  // "wordscanner": word to its HelpWord
};

// Null lists select the built-in ones; an empty list (only its null end) selects none.
// suffixes holds pairs: suffix, replacement, ..., null. Memory failures raise std::bad_alloc.
WordParser* wparse_create(const char* const* suffixes, const char* const* stop_words,
                          WordFn callback, void* data);
void wparse_scan(WordParser* parser, const char* text);
int wparse_is_stop_word(WordParser* parser, const char* word);
// Strips at most one suffix of word in place.
void wparse_strip_suffix(WordParser* parser, char* word);
void wparse_destroy(WordParser* parser);

// literal: words are only mapped and counted, no stop words dropped, no suffixes stripped.
WordScanner* wordscanner_open(Arena* arena, int literal);
const char* wordscanner_scan(WordScanner* scanner, const char* text);
HelpWord* wordscanner_close(WordScanner* scanner);

// The index words of every quoted string of a worksheet text (a backslash escapes inside one).
HelpWord* help_text_words(Arena* arena, const std::string& page);
