// Help searches and the writing of help pages, over the help library and the help manager.
#include "worksheet/app/help_search.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "kernel/arena/arena.h"
#include "tty/help/words.h"
#include "worksheet/app/error_frames.h"
#include "worksheet/app/help_limits.h"
#include "worksheet/app/help_manager.h"
#include "worksheet/files/record_stream.h"
#include "worksheet/files/worksheet_file.h"
#include "worksheet/model/document.h"

namespace hm = help_messages;
namespace fs = std::filesystem;

namespace {

// Created on the first call and kept for the program's life. The name pointers in topicNames point
// into this arena, so it may be released only together with clearing that list;
// forgetHelpTopicNames does both.
Arena* topic_arena() {
  static Arena* arena = arena_create(ARENA_ALIGN8, HELP_TOPIC_ARENA);
  return arena;
}

// Separate from the topic arena so that a new full-text search leaves the loaded topic names
// valid, and the other way round.
Arena* full_text_arena() {
  static Arena* arena = arena_create(ARENA_ALIGN8, HELP_FULL_TEXT_ARENA);
  return arena;
}

// Case-insensitive order; equal names by their first character's code (upper case first).
bool topic_before(const char* a, const char* b) {
  // "Sin" and "sin" tie here, so 'S' (83) goes before 's' (115). Names that differ in case only
  // after the first character still tie and keep the order they were loaded in, because the caller
  // sorts stably.
  const int order = strcasecmp(a, b);
  if (order != 0) return order < 0;
  return static_cast<unsigned char>(a[0]) < static_cast<unsigned char>(b[0]);
}

void append_keys(ZHelpSearchState& state, HelpSet* database, char first) {
  const char prefix[2] = {first, '\0'};
  for (HelpResult* key = help_browse(database, topic_arena(), prefix, HELP_BROWSE_FLAGS, HELP_TOPIC_LIST_LIMIT);
       key != nullptr; key = key->next) {
    // Grows by a fixed step once the vector is full; only pointers move, the names stay where they
    // are in the arena.
    if (state.topicNames.size() == state.topicNames.capacity())
      state.topicNames.reserve(state.topicNames.size() + HELP_PATH_GROWTH);
    state.topicNames.push_back(key->name);
  }
}

}  // namespace

ZHelpSearchState& helpSearchState() {
  static ZHelpSearchState state;
  return state;
}

void forgetHelpTopicNames() {
  // The pointers go before the memory they point into.
  helpSearchState().topicNames.clear();
  arena_release(topic_arena());
}

void loadHelpTopicNames(char c) {
  ZHelpSearchState& state = helpSearchState();
  // Runs before the database is asked for, so without a database the list ends empty instead of
  // keeping another letter's names.
  forgetHelpTopicNames();
  HelpSet* database = helpManager().GetDatabase();
  if (database == nullptr) return;
  // The character functions are undefined for a negative char, hence the unsigned value.
  const unsigned char letter = static_cast<unsigned char>(c);
  append_keys(state, database, static_cast<char>(std::toupper(letter)));
  // A letter takes two browses, 's' giving "S" and then "s", and the sort merges the two runs. Any
  // other character has one form and keeps the library's order.
  if (std::isalpha(letter)) {
    append_keys(state, database, static_cast<char>(std::tolower(letter)));
    std::stable_sort(state.topicNames.begin(), state.topicNames.end(), topic_before);
  }
}

std::vector<std::string> helpTopicsMatching(const char* pattern) {
  std::vector<std::string> matching;
  // An empty pattern has length 0 and so matches every loaded name. Nothing is loaded here, and
  // the answer holds copies that survive the next load.
  const std::size_t length = std::strlen(pattern);
  for (const char* name : helpSearchState().topicNames)
    if (strncasecmp(name, pattern, length) == 0) matching.emplace_back(name);
  return matching;
}

void forgetHelpFullTextResults() {
  helpSearchState().fullTextResults = nullptr;
  arena_release(full_text_arena());
}

void runHelpFullTextSearch(const char* query) {
  ZHelpSearchState& state = helpSearchState();
  // Must come before the scanner is opened: the query's words and the results share the arena that
  // this releases.
  forgetHelpFullTextResults();
  WordScanner* scanner = wordscanner_open(full_text_arena(), 0);
  wordscanner_scan(scanner, query);
  HelpWord* words = wordscanner_close(scanner);
  HelpSet* database = helpManager().GetDatabase();
  state.fullTextResults = database != nullptr ? help_word_search(database, full_text_arena(), words) : nullptr;
}

std::vector<std::string> helpFullTextEntries(int showGoodness) {
  std::vector<std::string> entries;
  for (const HelpResult* result = helpSearchState().fullTextResults; result != nullptr; result = result->next) {
    std::string entry = result->name;
    if (showGoodness) {
      char score[64];
      // A score of 87 is shown as 0.87.
      std::snprintf(score, sizeof score, hm::goodness, result->score / 100.0);
      entry += score;
    }
    entries.push_back(entry);
  }
  return entries;
}

std::vector<std::string> helpWritableDatabases() {
  std::vector<std::string> writable;
  for (const char* path : helpManager().Paths()) {
    // The path list may carry a terminating null entry.
    if (path == nullptr) continue;
    std::error_code error;
    if (!fs::exists(path, error)) continue;
    char buffer[8];
    // Only whether the attribute is there counts; its value in the buffer is not looked at.
    if (help_get_attributes(path, "readonly", buffer, sizeof buffer, helpLibraryError) == nullptr)
      writable.emplace_back(path);
  }
  return writable;
}

std::string helpDatabaseFileOf(const char* text) {
  fs::path path(text);
  // "dir" becomes "dir/" plus the database name, while a text already ending in that name is kept.
  // Normalizing afterwards works on the text alone; when no absolute path can be made, the path is
  // returned as joined.
  if (path.filename() != HELP_DATABASE_NAME) path /= HELP_DATABASE_NAME;
  std::error_code error;
  fs::path full = fs::absolute(path, error);
  return (error ? path : full.lexically_normal()).string();
}

int SaveHelpPage(ZDocument* document, const char* path, const char* topic, const char* parent,
                 const char* aliases) {
  // The page is written into memory and taken from there: no temporary file is needed.
  char* text = nullptr;
  std::size_t length = 0;
  // An error raised while writing makes this false; an ordinary failure returns from the lambda
  // and leaves text null. The test below needs both.
  const bool written = runInErrorFrame([&] {
    ZOutStream out;
    if (!out.OpenBuffer(nullptr, 0)) return;
    if (WriteWorksheetTo(document, out, nullptr, nullptr)) out.GetContents(&text, &length);
  });
  if (!written || text == nullptr) {
    delete[] text;
    showErrorBox(hm::could_not_save, helpDialogParent);
    return 0;
  }
  std::unique_ptr<char[]> page(text);
  Arena arena;
  // Holds the alias and index words, which help_insert reads through pointers, so it is released
  // only after that call.
  arena_init(&arena, ARENA_ALIGN8, HELP_SAVE_PAGE_ARENA);
  std::vector<HelpAlias> aliasList;
  WordScanner* aliasScanner = wordscanner_open(&arena, 1);
  wordscanner_scan(aliasScanner, aliases != nullptr ? aliases : "");
  for (HelpWord* word = wordscanner_close(aliasScanner); word != nullptr; word = word->next)
    aliasList.push_back(HelpAlias{0, nullptr, word->word});
  // Linked in a second pass because push_back may move the elements and leave earlier addresses
  // dangling. Writing i + 1 < size keeps an empty list from wrapping below zero.
  for (std::size_t i = 0; i + 1 < aliasList.size(); ++i) aliasList[i].next = &aliasList[i + 1];
  WordScanner* indexScanner = wordscanner_open(&arena, 0);
  document->ScanWords(indexScanner);
  HelpWord* indexWords = wordscanner_close(indexScanner);
  ZHelpManager& manager = helpManager();
  // The manager's databases are closed while the file is changed and opened again afterwards, so
  // later lookups work on the new contents.
  manager.CloseDatabases();
  help_insert(path, topic, static_cast<std::uint32_t>(length), reinterpret_cast<const std::uint8_t*>(page.get()),
              parent, aliasList.empty() ? nullptr : aliasList.data(), indexWords, nullptr, 0, helpLibraryError);
  manager.OpenDatabases();
  arena_release(&arena);
  return 1;
}

void RemoveHelpPage(const char* file, const char* topic) {
  ZHelpManager& manager = helpManager();
  // The same close, change and reopen order as in SaveHelpPage; a failure is reported only through
  // helpLibraryError.
  manager.CloseDatabases();
  help_delete(file, topic, helpLibraryError);
  manager.OpenDatabases();
}

void releaseHelpSearches() {
  forgetHelpTopicNames();
  forgetHelpFullTextResults();
}
