// Help stream requests of the terminal: INTERFACE_HELP records, as the help library reads them,
// run as setpath, display, insert or delete.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kernel/arena/arena.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "tty/help/front_internal.h"
#include "tty/help/limits.h"
#include "tty/help/query.h"
#include "tty/help/stream_parse.h"
#include "tty/help/words.h"

namespace {

std::string database_file(const char* directory) {
  return std::string(directory) + '/' + HELP_DB_FILE_NAME;
}

// The help path: one database file per help directory.
std::vector<std::string> path_files;
// It starts with just the closing null, so help_path_entries gives a well-formed empty list before
// the first setpath.
std::vector<const char*> path_entries{nullptr};

// Builds the new path in locals and swaps it in at the end, so running out of memory leaves the
// old path as it was.
void set_path(const HelpRequest& r) {
  std::vector<std::string> files;
  std::vector<const char*> entries;
  try {
    // Reserves one slot more than there are names, for the closing null: two directories need
    // three entries. The push_backs on entries below then need no further memory.
    entries.reserve(r.path_names.size() + 1);
    files.reserve(r.path_names.size());
  } catch (const std::bad_alloc&) {
    help_throw(HELP_MSG_PATH_MEMORY);
  }
  try {
    for (const char* name : r.path_names) files.push_back(database_file(name));
  } catch (const std::bad_alloc&) {
    help_throw(HELP_MSG_PATH_ENTRY_MEMORY);
  }
  // The pointers are taken once files is complete, since they point into its strings.
  for (const std::string& f : files) entries.push_back(f.c_str());
  entries.push_back(nullptr);
  // Moving a vector hands over its buffer without moving the strings, so the pointers in entries
  // stay good. The two vectors must be replaced together.
  path_files = std::move(files);
  path_entries = std::move(entries);
  help_session_close();
}

bool readable(const std::string& file) {
  int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// Creates the database when it cannot be opened for reading, then adds either a browser or a topic
// page. The parser has made sure that exactly one of the two was given.
void insert(HelpRequest& r, Arena* arena) {
  std::string file;
  try {
    file = database_file(r.helpfile);
  } catch (const std::bad_alloc&) {
    help_throw(HELP_MSG_INSERT_MEMORY);
  }
  HelpMessageFn fail = help_throw_callback();
  if (!readable(file)) help_create(file.c_str(), 1, nullptr, fail);
  help_session_close();
  if (r.browser != nullptr) {
    help_add_to_browser(file.c_str(), r.browser, r.topic.c_str(), r.description, fail);
    return;
  }
  // The aliases are already linked, so the address of the first element passes the whole list. The
  // word list comes from the arena, which the caller destroys after the guarded body ends.
  help_insert(file.c_str(), r.topic.c_str(), static_cast<std::uint32_t>(r.page.size()),
              reinterpret_cast<const std::uint8_t*>(r.page.data()),
              r.has_parent ? r.parent.c_str() : nullptr,
              r.aliases.empty() ? nullptr : r.aliases.data(), help_text_words(arena, r.page),
              r.description, r.active, fail);
}

void remove(const HelpRequest& r) {
  std::string file;
  try {
    file = database_file(r.helpfile);
  } catch (const std::bad_alloc&) {
    help_throw(HELP_MSG_DELETE_MEMORY);
  }
  help_session_close();
  HelpMessageFn fail = help_throw_callback();
  if (r.browser != nullptr)
    help_delete_from_browser(file.c_str(), r.browser, fail);
  else
    help_delete(file.c_str(), r.topic.c_str(), fail);
}

}  // namespace

// The array ends with a null and stays valid until the next successful setpath replaces it.
const char* const* help_path_entries() { return path_entries.data(); }

Dag help_stream_request(Dag arguments, FmtPutChar put_char, FmtPutAttribute put_attribute,
                        HelpErrorFn on_error, int width, void* cookie) {
  if (on_error == nullptr) on_error = help_default_on_error;
  // The request's texts are read while a page's mathematics is laid out, which may collect.
  GcRoot keep(arguments);
  Arena* arena = arena_create(0, "help stream");
  if (arena == nullptr) return on_error(cookie, HELP_MSG_MEMORY);
  // The arena is created before the guarded body and destroyed after it, so it outlives the
  // request record and the word list made for an insertion.
  Dag answer = help_guarded(on_error, cookie, [&] {
    HelpRequest r;
    if (const char* error = help_parse_request(arguments, r)) help_throw(error);
    if (std::strcmp(r.operation, "setpath") == 0) {
      set_path(r);
    } else if (std::strcmp(r.operation, "display") == 0) {
      // A missing topic or page is passed as null; the parser has refused a display that has
      // neither.
      help_display(r.has_topic ? r.topic.c_str() : nullptr, r.section,
                   r.has_page ? r.page.c_str() : nullptr, put_char, put_attribute, width, cookie);
    } else if (std::strcmp(r.operation, "insert") == 0) {
      insert(r, arena);
    } else if (std::strcmp(r.operation, "delete") == 0) {
      remove(r);
    } else {
      help_throw(HELP_MSG_UNEXPECTED_OPERATION);
    }
  });
  arena_destroy(arena);
  return answer;
}
