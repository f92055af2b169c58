// What the help database modules share: help errors, catch points, records as byte strings.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>
#include <string>
#include <vector>

#include "tty/help/helpdb.h"
#include "tty/help/messages.h"

struct HelpFailure {
  std::string reason;
};
[[noreturn]] void help_fail(const char* reason);
[[noreturn]] void help_fail_errno(const char* format, int error_number);

// Formats the message, hands it to the callback (null: a fatal message) and answers its result.
int help_report(HelpMessageFn message, const char* prefix, const char* subject,
                const char* reason);
// Closes a database after a failure, unlocking first, ignoring errors.
void help_close_quietly(ObtreeHandle* handle, int locked);

// A single-file operation: opens the file with the mode and its lock, runs body(handle,
// version), closes. A failure closes the file and goes to the message callback; the answer is
// then false and result holds the callback's answer.
template <class Body>
bool help_run_file(const char* path, int open_mode, HelpMessageFn message, const char* prefix,
                   const char* subject, int* result, Body body) {
  ObtreeHandle* handle = nullptr;
  int locked = 0;
  std::string reason;
  try {
    int version = 0;
    handle = help_open_db(path, open_mode, &locked, &version);
    body(handle, version);
    ObtreeHandle* done = handle;
    handle = nullptr;
    help_close_db(done, locked);
    *result = 0;
    return true;
  } catch (const HelpFailure& failure) {
    reason = failure.reason;
  } catch (const std::bad_alloc&) {
    reason = HELP_MSG_MEMORY;
  }
  if (handle != nullptr) help_close_quietly(handle, locked);
  *result = help_report(message, prefix, subject, reason.c_str());
  return false;
}

// A query over a help set: read locks on its files for the body's duration.
template <class Body>
bool help_run_set(HelpSet* set, const char* prefix, const char* subject, Body body) {
  std::string reason;
  try {
    help_lock_all(set);
    body();
    help_unlock_all(set);
    return true;
  } catch (const HelpFailure& failure) {
    reason = failure.reason;
  } catch (const std::bad_alloc&) {
    reason = HELP_MSG_MEMORY;
  }
  help_unlock_all(set);
  help_report(set->message, prefix, subject, reason.c_str());
  return false;
}

using HelpBytes = std::vector<std::uint8_t>;

HelpBytes help_text_key(const char* text);
HelpBytes help_id_key(std::uint32_t id);
// The record's data, or false when the tree has no record with the key.
bool help_fetch(ObtreeHandle* handle, int tree, const HelpBytes& key, HelpBytes& data);
bool help_has(ObtreeHandle* handle, int tree, const HelpBytes& key);
void help_put(ObtreeHandle* handle, int tree, const HelpBytes& key, const HelpBytes& data);
void help_replace(ObtreeHandle* handle, int tree, const HelpBytes& key, const HelpBytes& data);
void help_remove(ObtreeHandle* handle, int tree, const HelpBytes& key);
// Raises unless the key fits a tree of the file; checked before a change writes anything.
void help_check_key(ObtreeHandle* handle, std::size_t length);
HelpBytes help_text_with_nul(const char* text);

// The record of trees 5, 6 and 7 read as its entries: tree 5 starts with a u24 total, tree 6
// entries end with a NUL, tree 7 entries are 3 bytes. A record that does not parse raises.
struct IdList {
  int tree;
  std::vector<std::pair<std::uint32_t, HelpBytes>> entries;  // id, the entry's bytes after it
};
IdList help_parse_ids(int tree, const HelpBytes& data);
// p1,p2,p3 becomes p3,p2,p1.
std::string help_reverse_comma(const char* text);

// Records in a caller's arena, which need not align them: n bytes on an 8-byte boundary,
// zeroed; a copy of a text. Both raise std::bad_alloc, which help operations report as "out of
// memory".
void* help_arena_record(Arena* arena, std::size_t bytes);
char* help_arena_string(Arena* arena, const std::string& text);

// Merges list b into list a by name, descending when asked; of two equal names a's entry stays.
template <class Entry>
Entry* help_merge_by_name(Entry* a, Entry* b, bool descending) {
  Entry head{};
  Entry* tail = &head;
  while (a != nullptr && b != nullptr) {
    int c = std::strcmp(a->name, b->name);
    if (descending) c = -c;
    if (c <= 0) {
      tail->next = a;
      tail = a;
      a = a->next;
      if (c == 0) b = b->next;
    } else {
      tail->next = b;
      tail = b;
      b = b->next;
    }
  }
  tail->next = a != nullptr ? a : b;
  return head.next;
}

// A result record in the caller's arena; description null for records without one.
HelpResult* help_new_result(Arena* arena, const std::string& name, const std::string* description,
                            int score);
// The result of a topic id through the database's tree 2, or null when the id has no record.
HelpResult* help_result_of_id(const HelpDatabase& db, Arena* arena, std::uint32_t id, int score);
