// Help database files: the tree orders, locks on byte 0, opening and closing, creation,
// attributes, help sets, and the message convention every help operation follows.
#include "tty/help/helpdb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/arena/arena.h"
#include "kernel/filelock/filelock.h"
#include "tty/help/help_internal.h"
#include "tty/help/limits.h"

namespace {

// Stands in when the caller gives no message callback: the failure then ends the program.
int fatal_help_message(const char* message) { fatal_error_exit(message); }

// The error callback of every obtree handle the help layer opens: obtree failures become help
// errors with the obtree's reason.
void raise_obtree_error(const char* message) { help_fail(message); }

// Only the presence of the variable counts; an empty value disables locking too.
bool locking_disabled() { return std::getenv(HELP_ENV_NO_LOCKING) != nullptr; }

// Answers 0 or an errno value. One byte at the start of the file stands for the whole file. With
// locking disabled each request counts as granted, unlocking included.
int lock_byte_zero(int fd, short type) {
  if (locking_disabled()) return 0;
  return filelock_region(fd, type, SEEK_SET, 0, 1) ? 0 : errno;
}

int read_version(ObtreeHandle* handle) {
  HelpBytes value;
  // A file without the property counts as version 1, while a value that is not a number gives 0.
  if (!help_fetch(handle, HELP_TREE_PROPERTIES, help_text_key(HELP_PROP_VERSION), value)) return 1;
  if (value.size() > static_cast<std::size_t>(HELP_PROPERTY_VALUE_MAX))
    value.resize(HELP_PROPERTY_VALUE_MAX);
  // sscanf needs a NUL, and the stored value may have lost its own to the cut above.
  value.push_back(0);
  int version = 0;
  if (std::sscanf(reinterpret_cast<const char*>(value.data()), "%d", &version) != 1) version = 0;
  return version;
}

// The access mode is a field and not a single bit, so it has to be masked out before the
// comparison.
bool opens_for_writing(int open_mode) { return (open_mode & O_ACCMODE) != O_RDONLY; }

// Copies the data out, so the caller's bytes do not depend on the tree's storage.
int record_found(void* user, std::uint32_t, const std::uint8_t*, std::uint32_t dlen,
                 const std::uint8_t* data) {
  static_cast<HelpBytes*>(user)->assign(data, data + dlen);
  return 1;
}

}  // namespace

// ---- Orders ----

int help_compare_bytes(std::uint32_t la, const std::uint8_t* a, std::uint32_t lb,
                       const std::uint8_t* b) {
  std::uint32_t n = la < lb ? la : lb;
  // The first differing byte decides. A zero at the same place in both keys ends the comparison,
  // and then only the lengths count. So "ab" comes before "abc", and two keys of equal length that
  // differ only behind a shared zero are equal.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) break;
  }
  if (la == lb) return 0;
  return la < lb ? -1 : 1;
}

int help_compare_ids(std::uint32_t la, const std::uint8_t* a, std::uint32_t lb,
                     const std::uint8_t* b) {
  // An id is the first two bytes, low byte first, read as a signed 16-bit number. FF FF is -1 and
  // sorts before 00 00. Missing bytes count as 0, and bytes after the second are ignored.
  auto id = [](std::uint32_t length, const std::uint8_t* key) {
    std::uint32_t low = length > 0 ? key[0] : 0;
    std::uint32_t high = length > 1 ? key[1] : 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  };
  int ia = id(la, a), ib = id(lb, b);
  return (ia > ib) - (ia < ib);
}

// Indexed by tree number: trees 2, 3, 4, 8 and 10 are ordered by id, the others by bytes. Records
// are stored in these orders, so changing an entry would make lookups miss records in existing
// files.
const ObtreeCompare help_tree_compare[HELP_TREE_COUNT] = {
    help_compare_bytes, help_compare_bytes, help_compare_ids,   help_compare_ids,
    help_compare_ids,   help_compare_bytes, help_compare_bytes, help_compare_bytes,
    help_compare_ids,   help_compare_bytes, help_compare_ids,   help_compare_bytes,
};

// ---- Failures and messages ----

void help_fail(const char* reason) { throw HelpFailure{reason}; }

void help_fail_errno(const char* format, int error_number) {
  char reason[128];
  // The local buffer may go away, because HelpFailure keeps its own copy of the reason.
  std::snprintf(reason, sizeof reason, format, error_number);
  help_fail(reason);
}

int help_report(HelpMessageFn message, const char* prefix, const char* subject,
                const char* reason) {
  char text[HELP_MESSAGE_BYTES];
  // The cast is needed because variadic arguments are not converted to the type the format
  // expects. A message that is too long is cut to the buffer.
  std::snprintf(text, sizeof text, HELP_MSG_FORMAT, prefix, static_cast<int>(HELP_SUBJECT_MAX),
                subject != nullptr ? subject : "", reason);
  // The text lives only during the call, so a callback that wants to keep it must copy it. A
  // callback may also throw, as the display's does, so callers release files and locks before they
  // report.
  return (message != nullptr ? message : fatal_help_message)(text);
}

// ---- Records as byte strings ----

HelpBytes help_text_key(const char* text) {
  return HelpBytes(text, text + std::strlen(text));
}

HelpBytes help_text_with_nul(const char* text) {
  return HelpBytes(text, text + std::strlen(text) + 1);
}

HelpBytes help_id_key(std::uint32_t id) {
  HelpBytes key(2);
  obtree_put_u16(key.data(), id);
  return key;
}

bool help_fetch(ObtreeHandle* handle, int tree, const HelpBytes& key, HelpBytes& data) {
  // After a miss the caller sees empty data and not the bytes of an earlier fetch.
  data.clear();
  return obtree_lookup(handle, tree, static_cast<std::uint32_t>(key.size()), key.data(),
                       record_found, &data) != 0;
}

bool help_has(ObtreeHandle* handle, int tree, const HelpBytes& key) {
  HelpBytes data;
  return help_fetch(handle, tree, key, data);
}

// There is no result to test in this and the next two functions: handles opened by the help layer
// report through raise_obtree_error, which throws HelpFailure.
void help_put(ObtreeHandle* handle, int tree, const HelpBytes& key, const HelpBytes& data) {
  obtree_insert(handle, tree, static_cast<std::uint32_t>(key.size()), key.data(),
                static_cast<std::uint32_t>(data.size()), data.data());
}

void help_replace(ObtreeHandle* handle, int tree, const HelpBytes& key, const HelpBytes& data) {
  obtree_update(handle, tree, static_cast<std::uint32_t>(key.size()), key.data(),
                static_cast<std::uint32_t>(data.size()), data.data());
}

void help_remove(ObtreeHandle* handle, int tree, const HelpBytes& key) {
  obtree_delete(handle, tree, static_cast<std::uint32_t>(key.size()), key.data());
}

void help_check_key(ObtreeHandle* handle, std::size_t length) {
  if (length == 0 || length > obtree_max_key(handle)) help_fail(OBTREE_MSG_KEY_LENGTH);
}

void* help_arena_record(Arena* arena, std::size_t bytes) {
  // One spare word puts the record on an 8-byte boundary in an arena that aligns to 4.
  void* words = arena_alloc(arena, (bytes + 3) / 4 + 1);
  // Arena sizes are counted in words of 4 bytes.
  if (words == nullptr) throw std::bad_alloc();
  auto address = reinterpret_cast<std::uintptr_t>(words);
  // Rounds up to a multiple of 8. For 24 bytes 7 words are taken. If they start at 0x1004, the
  // record starts at 0x1008 and ends at 0x1020, exactly where the 28 bytes end.
  void* record = reinterpret_cast<void*>((address + 7) & ~std::uintptr_t{7});
  std::memset(record, 0, bytes);
  return record;
}

char* help_arena_string(Arena* arena, const std::string& text) {
  // Leaves room for the NUL at each length: 3 characters take one word, 4 take two.
  auto* copy = static_cast<char*>(arena_alloc(arena, text.size() / 4 + 1));
  if (copy == nullptr) throw std::bad_alloc();
  std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// ---- Locks ----

int help_lock(int fd, int write) { return lock_byte_zero(fd, write ? F_WRLCK : F_RDLCK); }

int help_unlock(int fd) { return lock_byte_zero(fd, F_UNLCK); }

// ---- One file ----

ObtreeHandle* help_open_db(const char* path, int open_mode, int* locked, int* version) {
  *locked = 0;
  // On success the caller owns the handle, its descriptor and the lock, and passes them to
  // help_close_db or help_close_quietly.
  int fd = ::open(path, open_mode, 0666);
  if (fd < 0) help_fail(HELP_MSG_OPEN_DB);
  ObtreeHandle* handle = nullptr;
  try {
    // The lock comes before obtree_open, so the tree is first read with the lock in place. Writing
    // modes take a write lock, the others a read lock.
    int error_number = help_lock(fd, opens_for_writing(open_mode));
    // Thrown while *locked is still 0, so the cleanup below does not release a lock that was never
    // taken.
    if (error_number != 0) help_fail_errno(HELP_MSG_LOCK, error_number);
    *locked = 1;
    // A file of another tree count is no help database: it is refused as a size mismatch.
    handle = obtree_open(fd, HELP_TREE_COUNT, help_tree_compare, raise_obtree_error);
    if (handle == nullptr) help_fail(OBTREE_MSG_SIZE_MISMATCH);
    // Callers that do not need the version may pass null.
    if (version != nullptr) *version = read_version(handle);
  } catch (...) {
    // Not swallowed: the descriptor is the caller's only once the handle is.
    obtree_close(handle);
    if (*locked) help_unlock(fd);
    *locked = 0;
    ::close(fd);
    // The caller's handle is still null at this point, so help_run_file does not close the file
    // again.
    throw;
  }
  return handle;
}

void help_close_db(ObtreeHandle* handle, int locked) {
  // The descriptor is read first because the handle cannot be used after obtree_close.
  int fd = handle->fd;
  obtree_close(handle);
  if (locked) help_unlock(fd);
  // A failing close is reported. help_run_file has cleared its own handle before this call, so the
  // failure does not lead to a second close.
  if (::close(fd) != 0) help_fail(HELP_MSG_CLOSE_DB);
}

// For use after a failure: the result of close is ignored so that the first reason is the one
// reported.
void help_close_quietly(ObtreeHandle* handle, int locked) {
  int fd = handle->fd;
  obtree_close(handle);
  if (locked) help_unlock(fd);
  ::close(fd);
}

int help_create(const char* path, int replaceable, const char* copyright, HelpMessageFn message) {
  int fd = -1;
  bool locked = false;
  ObtreeHandle* handle = nullptr;
  std::string reason;
  try {
    // Opened without truncating, because the lock is not held yet and the file may already be a
    // database.
    fd = ::open(path, O_RDWR | O_CREAT, 0666);
    if (fd < 0) help_fail(HELP_MSG_OPEN_FILE);
    int error_number = help_lock(fd, 1);
    if (error_number != 0) help_fail_errno(HELP_MSG_LOCK, error_number);
    locked = true;
    // Another process may have made the file a database while this one waited for the lock:
    // a new header would lose its topics. A database without a single record is one whose
    // creation was cut short; it gets its properties now.
    struct stat st {};
    if (::fstat(fd, &st) != 0) help_fail(HELP_MSG_OPEN_FILE);
    // Tested only under the lock; before it another process could still be filling the file.
    bool fresh = st.st_size == 0;
    if (fresh) {
      handle = obtree_create(fd, HELP_TREE_COUNT, help_tree_compare, raise_obtree_error);
    } else {
      handle = obtree_open(fd, HELP_TREE_COUNT, help_tree_compare, raise_obtree_error);
      if (handle != nullptr) {
        // A tree without records has root 0, so the database counts as fresh only when all its
        // roots are 0.
        fresh = true;
        for (int i = 0; i < HELP_TREE_COUNT; ++i)
          if (handle->roots[i] != 0) fresh = false;
      }
    }
    if (handle == nullptr) help_fail(HELP_MSG_MEMORY);
    if (fresh) {
      help_put(handle, HELP_TREE_PROPERTIES, help_text_key(HELP_PROP_VERSION),
               help_text_with_nul(HELP_VERSION_TEXT));
      // This property works by being there; its value is a single zero byte.
      if (!replaceable)
        help_put(handle, HELP_TREE_PROPERTIES, help_text_key(HELP_PROP_NOREPLACE), HelpBytes(1, 0));
      if (copyright != nullptr)
        help_put(handle, HELP_TREE_PROPERTIES, help_text_key(HELP_PROP_COPYRIGHT),
                 help_text_with_nul(copyright));
    }
    obtree_close(handle);
    // handle, locked and fd are each reset as their resource is given up, so a failure in the last
    // close does not make the cleanup below release anything twice.
    handle = nullptr;
    locked = false;
    help_unlock(fd);
    int closing = fd;
    fd = -1;
    if (::close(closing) != 0) help_fail(HELP_MSG_CLOSE_DB);
    return 0;
  } catch (const HelpFailure& failure) {
    reason = failure.reason;
  } catch (const std::bad_alloc&) {
    reason = HELP_MSG_MEMORY;
  }
  obtree_close(handle);
  if (locked) help_unlock(fd);
  if (fd >= 0) ::close(fd);
  return help_report(message, HELP_OP_CREATE, path, reason.c_str());
}

int help_set_attributes(const char* path, const char* name, const char* value,
                        HelpMessageFn message) {
  int result = 0;
  help_run_file(path, O_RDWR, message, HELP_OP_SET_ATTRIBUTES, path, &result,
                [&](ObtreeHandle* handle, int) {
                  // Read-only is a flag of the file and not a property record. A value that is not
                  // null sets it whatever its text, and null clears it.
                  if (std::strcmp(name, HELP_ATTR_READONLY) == 0) {
                    std::uint32_t flags = obtree_get_flags(handle);
                    if (value != nullptr)
                      flags |= OBTREE_FLAG_READ_ONLY;
                    else
                      flags &= ~OBTREE_FLAG_READ_ONLY;
                    obtree_set_flags(handle, flags);
                    return;
                  }
                  HelpBytes key = help_text_key(name);
                  // Checked before the tree is touched; an empty name is refused too.
                  help_check_key(handle, key.size());
                  bool present = help_has(handle, HELP_TREE_PROPERTIES, key);
                  if (value == nullptr) {
                    // Removing a property that does not exist is a failure, unlike clearing the
                    // read-only flag.
                    if (!present) help_fail(HELP_MSG_NO_ATTRIBUTE);
                    help_remove(handle, HELP_TREE_PROPERTIES, key);
                  } else if (present) {
                    // An existing property needs an update and a new one an insert, hence the
                    // lookup before.
                    help_replace(handle, HELP_TREE_PROPERTIES, key, help_text_with_nul(value));
                  } else {
                    help_put(handle, HELP_TREE_PROPERTIES, key, help_text_with_nul(value));
                  }
                });
  return result;
}

char* help_get_attributes(const char* path, const char* name, char* buffer, int length,
                          HelpMessageFn message) {
  char* answer = nullptr;
  int result = 0;
  help_run_file(path, O_RDONLY, message, HELP_OP_GET_ATTRIBUTES, path, &result,
                [&](ObtreeHandle* handle, int) {
                  if (std::strcmp(name, HELP_ATTR_READONLY) == 0) {
                    // A set flag is answered with an empty string and a clear one with null, so
                    // callers test the pointer and not the text.
                    if ((obtree_get_flags(handle) & OBTREE_FLAG_READ_ONLY) != 0 && length > 0) {
                      buffer[0] = '\0';
                      answer = buffer;
                    }
                    return;
                  }
                  HelpBytes value;
                  if (!help_fetch(handle, HELP_TREE_PROPERTIES, help_text_key(name), value)) return;
                  // A negative length counts as 0. At most length bytes are copied, and the
                  // value's stored NUL comes along only if it lies within them.
                  std::size_t n = length > 0 ? static_cast<std::size_t>(length) : 0;
                  if (value.size() < n) n = value.size();
                  if (n > 0) std::memcpy(buffer, value.data(), n);
                  // A property that exists answers the buffer even when nothing was copied; null
                  // means it is absent or the operation failed.
                  answer = buffer;
                });
  return answer;
}

// ---- Help sets ----

HelpSet* help_init(const char* const* paths, HelpMessageFn message) {
  std::size_t room = 0;
  while (paths[room] != nullptr) ++room;
  Arena* arena = arena_create(ARENA_ALIGN8, "Orvex-help");
  HelpSet* set = nullptr;
  // The set lies in its own arena, so destroying the arena also frees the set and its database
  // array.
  if (arena != nullptr) set = static_cast<HelpSet*>(arena_alloc(arena, sizeof(HelpSet) / 4 + 1));
  if (set != nullptr) {
    set->arena = arena;
    set->message = message;
    set->databases = static_cast<HelpDatabase*>(
        arena_alloc(arena, (room ? room : 1) * sizeof(HelpDatabase) / 4 + 1));
  }
  std::string reason;
  try {
    if (set == nullptr || set->databases == nullptr) help_fail(HELP_MSG_MEMORY);
    for (std::size_t i = 0; i < room; ++i) {
      int fd = ::open(paths[i], O_RDONLY);
      // Files that cannot be opened are passed over; only a set that ends up with none is a
      // failure.
      if (fd < 0) continue;
      HelpDatabase& db = set->databases[set->count];
      db = HelpDatabase{nullptr, fd, 0, 1};
      // Counted before the tree is opened, so that the cleanup below closes this descriptor if
      // opening the tree fails.
      ++set->count;
      db.handle = obtree_open(fd, HELP_TREE_COUNT, help_tree_compare, raise_obtree_error);
      if (db.handle == nullptr) help_fail(OBTREE_MSG_SIZE_MISMATCH);
      // Inserts are refused for a read-only database, so its version is read without a lock.
      if ((obtree_get_flags(db.handle) & OBTREE_FLAG_READ_ONLY) != 0) {
        db.version = read_version(db.handle);
        continue;
      }
      // A failed lock is passed over: the file is read anyway.
      bool locked = help_lock(fd, 0) == 0;
      try {
        // The tree was opened before the lock was held, and a writer may have changed the file
        // since. Without the lock the reload is skipped.
        if (locked) obtree_reload(db.handle);
        db.version = read_version(db.handle);
      } catch (...) {
        // Gives the lock back first; the outer handlers then close the files and report.
        if (locked) help_unlock(fd);
        throw;
      }
      if (locked) help_unlock(fd);
    }
    if (set->count == 0) help_fail(HELP_MSG_NO_FILES);
    return set;
  } catch (const HelpFailure& failure) {
    reason = failure.reason;
  } catch (const std::bad_alloc&) {
    reason = HELP_MSG_MEMORY;
  }
  if (set != nullptr) {
    for (int i = 0; i < set->count; ++i) {
      obtree_close(set->databases[i].handle);
      ::close(set->databases[i].fd);
    }
  }
  arena_destroy(arena);
  // Reported last, when files and arena are gone, because the callback may throw.
  help_report(message, HELP_OP_INIT, "", reason.c_str());
  return nullptr;
}

void help_shutdown(HelpSet* set) {
  if (set == nullptr) return;
  bool failed = false;
  for (int i = 0; i < set->count; ++i) {
    obtree_close(set->databases[i].handle);
    // A failed close does not stop the loop, so the remaining files are still closed.
    if (::close(set->databases[i].fd) != 0) failed = true;
  }
  // Taken out before the arena is destroyed, because the set itself lies in it.
  HelpMessageFn message = set->message;
  arena_destroy(set->arena);
  if (failed) help_report(message, HELP_OP_SHUTDOWN, "", HELP_MSG_CLOSE_FAILED);
}

void help_lock_all(HelpSet* set) {
  for (int i = 0; i < set->count; ++i) {
    HelpDatabase& db = set->databases[i];
    if (db.no_lock) continue;
    int error_number = help_lock(db.fd, 0);
    // Files locked earlier in the loop stay locked when this throws; help_run_set releases them in
    // its failure path.
    if (error_number != 0) help_fail_errno(HELP_MSG_LOCK, error_number);
    // Reloaded under the lock, so the query sees what other processes wrote since the last one.
    obtree_reload(db.handle);
  }
}

void help_unlock_all(HelpSet* set) {
  // Leaves out the same databases as help_lock_all. Results are ignored and nothing is thrown, so
  // it can also run after a failure.
  for (int i = 0; i < set->count; ++i)
    if (!set->databases[i].no_lock) help_unlock(set->databases[i].fd);
}
