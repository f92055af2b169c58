// Help database files: twelve obtree trees per file, locking, attributes, help sets, topic
// insertion and deletion, and the browser tree.
#pragma once

#include <cstdint>

#include "tty/help/obtree.h"

struct Arena;

// Receives "during <operation><subject> - <reason>"; its answer is the failed call's.
using HelpMessageFn = int (*)(const char* message);

// An index word of a topic text, as the word scanner makes it.
struct HelpWord {
  int count;
  HelpWord* next;
  const char* word;
};

struct HelpAlias {
  int kind;  // 0 from the help stream
  HelpAlias* next;
  const char* name;
};

constexpr int HELP_BROWSER_FOLDER = 1;
constexpr int HELP_BROWSER_TOPIC = 2;

struct HelpBrowserEntry {
  int kind;
  HelpBrowserEntry* next;
  const char* topic;        // null for a folder
  const char* description;  // empty for a folder
  const char* name;         // the child's name within the folder listed
};

// One topic found by a query, from the caller's arena (the caller frees all results with it).
struct HelpResult {
  int score;  // 0; the match kind of a trailing-part match; a word search's percentage
  HelpResult* next;
  const char* description;  // the topic's, "Multiple matches", or null
  const char* name;         // followed in the same record by the description's text
};

// Called by help_load without locks: name_length counts the name's NUL.
using HelpLoadFn = void (*)(void* user, std::uint32_t name_length, const char* name,
                            std::uint32_t text_length, const std::uint8_t* text, int active);

constexpr int HELP_BROWSE_BACKWARDS = 1;
constexpr int HELP_BROWSE_PREFIX = 2;  // only names that begin with the given name

struct HelpDatabase {
  ObtreeHandle* handle;
  int fd;
  int no_lock;  // the lock steps pass the database over
  int version;
};

struct HelpSet {
  Arena* arena;
  HelpMessageFn message;
  int count;
  HelpDatabase* databases;
};

// The orders of help database trees.
int help_compare_bytes(std::uint32_t la, const std::uint8_t* a, std::uint32_t lb,
                       const std::uint8_t* b);
int help_compare_ids(std::uint32_t la, const std::uint8_t* a, std::uint32_t lb,
                     const std::uint8_t* b);
extern const ObtreeCompare help_tree_compare[];

// Locks on byte 0, waiting for them: 0 or the error number. DISABLELOCKING makes them no-ops.
int help_lock(int fd, int write);
int help_unlock(int fd);

// These two raise help errors: call them inside a help operation.
ObtreeHandle* help_open_db(const char* path, int open_mode, int* locked, int* version);
void help_close_db(ObtreeHandle* handle, int locked);

int help_create(const char* path, int replaceable, const char* copyright, HelpMessageFn message);
int help_set_attributes(const char* path, const char* name, const char* value,
                        HelpMessageFn message);
char* help_get_attributes(const char* path, const char* name, char* buffer, int length,
                          HelpMessageFn message);

HelpSet* help_init(const char* const* paths, HelpMessageFn message);
void help_shutdown(HelpSet* set);
// Raises a help error when a lock cannot be had.
void help_lock_all(HelpSet* set);
void help_unlock_all(HelpSet* set);

int help_insert(const char* path, const char* topic, std::uint32_t text_length,
                const std::uint8_t* text, const char* parent, const HelpAlias* aliases,
                const HelpWord* words, const char* description, int active,
                HelpMessageFn message);
int help_delete(const char* path, const char* topic, HelpMessageFn message);

int help_add_to_browser(const char* path, const char* entry, const char* topic,
                        const char* description, HelpMessageFn message);
int help_delete_from_browser(const char* path, const char* entry, HelpMessageFn message);
// Queries over a help set; a failure goes to the set's message callback and answers null.
HelpResult* help_search(HelpSet* set, Arena* arena, const char* name);
void help_load(HelpSet* set, const char* name, HelpLoadFn fn, void* user);
HelpResult* help_browse(HelpSet* set, Arena* arena, const char* name, int flags, int limit);
HelpResult* help_next_topic(HelpSet* set, Arena* arena, const char* name);
HelpResult* help_previous_topic(HelpSet* set, Arena* arena, const char* name);
HelpResult* help_parent_topic(HelpSet* set, Arena* arena, const char* name);
char* help_get_copyright(HelpSet* set, const char* topic, char* buffer, int length);
// Ranks the topics of every database by the query words; sets each word's count to its total.
HelpResult* help_word_search(HelpSet* set, Arena* arena, HelpWord* words);

HelpBrowserEntry* help_browser(HelpSet* set, Arena* arena, const char* folder);
char* help_browser_location(HelpSet* set, const char* topic, char* buffer, int length);
