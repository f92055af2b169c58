// The help browser tree: folders and topic leaves under level-prefixed paths, and where a topic
// sits in it.
#include <fcntl.h>

#include <cstring>
#include <string>

#include "kernel/arena/arena.h"
#include "tty/help/help_internal.h"
#include "tty/help/limits.h"

namespace {

// First byte of a topic record. A folder record has 0 there, so this byte alone tells the two
// kinds apart.
constexpr std::uint8_t LEAF_TOPIC_MARK = 1;
// A folder record is a zero byte, the count in two bytes and one more zero byte.
constexpr std::size_t FOLDER_BYTES = 4;

// The folder prefixes of a path: for each unescaped "/", the length of the part before it.
std::vector<std::size_t> folder_prefixes(const std::string& path) {
  std::vector<std::size_t> prefixes;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\') {
      // Steps over the escaped character. After a backslash that ends the path this only runs past
      // the end, and the loop stops.
      ++i;
      continue;
    }
    if (path[i] == '/') prefixes.push_back(i);
  }
  return prefixes;
}

// The first byte is the level, then come the path bytes without a NUL. The leaf a/b gets 2
// followed by "a/b", and its folder gets 1 followed by "a". Keeping the level in front lets a
// listing find the direct children of a folder without meeting deeper entries. The level must fit
// one byte.
HelpBytes browser_key(std::size_t level, const std::string& path, std::size_t length) {
  HelpBytes key(length + 1);
  key[0] = static_cast<std::uint8_t>(level);
  if (length > 0) std::memcpy(key.data() + 1, path.data(), length);
  return key;
}

HelpBytes folder_record(std::uint32_t count) {
  HelpBytes data(FOLDER_BYTES, 0);
  obtree_put_u16(data.data() + 1, count);
  return data;
}

// An empty record is not a topic, and folder_count then refuses it by its size.
bool is_topic_leaf(const HelpBytes& data) { return !data.empty() && data[0] != 0; }

std::uint32_t folder_count(const HelpBytes& data) {
  if (data.size() != FOLDER_BYTES) help_fail(HELP_MSG_BAD_INDEX);
  return obtree_get_u16(data.data() + 1);
}

// The NUL-terminated string at offset o of a record, checked to end inside it.
std::string record_string(const HelpBytes& data, std::size_t& o) {
  std::size_t end = o;
  while (end < data.size() && data[end] != 0) ++end;
  if (end == data.size()) help_fail(HELP_MSG_BAD_INDEX);
  std::string text(data.begin() + static_cast<std::ptrdiff_t>(o),
                   data.begin() + static_cast<std::ptrdiff_t>(end));
  o = end + 1;
  return text;
}

void check_writable(ObtreeHandle* handle, int version) {
  // Only the exact version is accepted, since the records written here belong to that layout.
  if (version != HELP_VERSION) help_fail(HELP_MSG_OLD_VERSION);
  if ((obtree_get_flags(handle) & OBTREE_FLAG_READ_ONLY) != 0) help_fail(HELP_MSG_READ_ONLY_INSERT);
}

// The entry's prefixes are checked before anything changes: none may be a topic leaf.
void check_prefixes(ObtreeHandle* handle, const std::string& path,
                    const std::vector<std::size_t>& prefixes) {
  // The leaf sits one level below its last folder, hence the added 1.
  if (prefixes.size() + 1 > HELP_BROWSER_MAX_LEVEL) help_fail(HELP_MSG_TOO_MANY_LEVELS);
  // The leaf key is the longest key of the entry, one level byte plus the whole path, so this one
  // check covers the shorter folder keys too.
  help_check_key(handle, path.size() + 1);
  for (std::size_t level = 1; level <= prefixes.size(); ++level) {
    HelpBytes data;
    if (!help_fetch(handle, HELP_TREE_BROWSER, browser_key(level, path, prefixes[level - 1]), data))
      continue;
    if (is_topic_leaf(data)) help_fail(HELP_MSG_PREFIX_TOPIC);
    // Called only for its size check: a damaged folder record must fail here, before the caller
    // has changed other records.
    folder_count(data);
  }
}

// State of the scan of one database: the key start that children share, and the list built so far.
// The entries live in the arena and outlast this struct.
struct Listing {
  HelpBytes prefix;
  Arena* arena;
  HelpBrowserEntry* first = nullptr;
  HelpBrowserEntry* last = nullptr;
};

int list_child(void* user, std::uint32_t klen, const std::uint8_t* key, std::uint32_t dlen,
               const std::uint8_t* data) {
  auto* listing = static_cast<Listing*>(user);
  const HelpBytes& prefix = listing->prefix;
  // Answers 0 at the first key that does not start with the prefix, and 1 for each child taken.
  if (klen < prefix.size() || std::memcmp(key, prefix.data(), prefix.size()) != 0) return 0;
  auto* entry =
      static_cast<HelpBrowserEntry*>(help_arena_record(listing->arena, sizeof(HelpBrowserEntry)));
  // The name is what follows the prefix in the key. Below folder a the prefix is 2 and "a/", so
  // the key 2 and "a/b" gives the name b.
  entry->name = help_arena_string(listing->arena,
                             std::string(key + prefix.size(), key + klen));
  HelpBytes record(data, data + dlen);
  if (is_topic_leaf(record)) {
    // Starts behind the mark byte. The topic must be read before the description, because
    // record_string finds the second string from where the first one ended.
    std::size_t o = 1;
    std::string topic = record_string(record, o);
    std::string description = record_string(record, o);
    entry->kind = HELP_BROWSER_TOPIC;
    entry->topic = help_arena_string(listing->arena, topic);
    entry->description = help_arena_string(listing->arena, description);
  } else {
    entry->kind = HELP_BROWSER_FOLDER;
    entry->topic = nullptr;
    entry->description = help_arena_string(listing->arena, "");
  }
  // Appending at the tail keeps the scan's order, which help_merge_by_name relies on.
  if (listing->last != nullptr)
    listing->last->next = entry;
  else
    listing->first = entry;
  listing->last = entry;
  return 1;
}

}  // namespace

int help_add_to_browser(const char* path, const char* entry, const char* topic,
                        const char* description, HelpMessageFn message) {
  int result = 0;
  // The answer is 0 on success, otherwise whatever the message callback answered. The checks on
  // path, folders and topic all come before the first write, so an entry they refuse leaves the
  // tree as it was.
  help_run_file(path, O_RDWR, message, HELP_OP_ADD_BROWSER, entry, &result,
                [&](ObtreeHandle* handle, int version) {
    check_writable(handle, version);
    // The path is cut to the same limit as in help_delete_from_browser, so both build the same key
    // from an overlong path.
    std::string copy(entry, std::min(std::strlen(entry), std::size_t{HELP_BROWSER_ADD_PATH_MAX}));
    std::vector<std::size_t> prefixes = folder_prefixes(copy);
    check_prefixes(handle, copy, prefixes);
    std::string name;
    if (topic != nullptr) {
      name.assign(topic, std::min(std::strlen(topic), std::size_t{HELP_BROWSER_TOPIC_MAX}));
      // The topic name becomes a key of the locations tree below. An empty name is refused here as
      // well.
      help_check_key(handle, name.size());
    }
    // Adding a/b/c to an empty tree creates the folders a and a/b with count 1 each. Adding a/b/d
    // after that raises both to 2.
    for (std::size_t level = 1; level <= prefixes.size(); ++level) {
      HelpBytes key = browser_key(level, copy, prefixes[level - 1]);
      HelpBytes data;
      if (help_fetch(handle, HELP_TREE_BROWSER, key, data)) {
        std::uint32_t count = folder_count(data);
        // The count stays at HELP_U16_MAX instead of wrapping around in its two bytes.
        help_replace(handle, HELP_TREE_BROWSER, key,
                     folder_record(count < HELP_U16_MAX ? count + 1 : count));
      } else {
        help_put(handle, HELP_TREE_BROWSER, key, folder_record(1));
      }
    }
    HelpBytes leaf_key = browser_key(prefixes.size() + 1, copy, copy.size());
    // A record already stored under this key goes first, since help_put inserts and does not
    // replace.
    if (help_has(handle, HELP_TREE_BROWSER, leaf_key)) help_remove(handle, HELP_TREE_BROWSER, leaf_key);
    // Without a topic the entry is an empty folder, which needs no location record.
    if (topic == nullptr) {
      help_put(handle, HELP_TREE_BROWSER, leaf_key, folder_record(0));
      return;
    }
    // Mark, topic, NUL, description, NUL: the description is cut to what the leaf has room for.
    std::string text = description != nullptr ? description : "";
    // The 3 stands for the mark and the two NULs. The subtraction is unsigned, so
    // HELP_BROWSER_LEAF_MAX has to be at least HELP_BROWSER_TOPIC_MAX + 3.
    std::size_t room = HELP_BROWSER_LEAF_MAX - name.size() - 3;
    if (text.size() > room) text.resize(room);
    // The zero fill supplies both NULs. Topic int with description x gives 7 bytes: the mark,
    // "int", 0, "x", 0.
    HelpBytes leaf(name.size() + text.size() + 3, 0);
    leaf[0] = LEAF_TOPIC_MARK;
    std::memcpy(leaf.data() + 1, name.data(), name.size());
    if (!text.empty()) std::memcpy(leaf.data() + name.size() + 2, text.data(), text.size());
    help_put(handle, HELP_TREE_BROWSER, leaf_key, leaf);
    // The way back from topic to path, stored without a NUL; help_browser_location reads it.
    help_put(handle, HELP_TREE_LOCATIONS, help_text_key(name.c_str()),
             HelpBytes(copy.begin(), copy.end()));
  });
  return result;
}

int help_delete_from_browser(const char* path, const char* entry, HelpMessageFn message) {
  int result = 0;
  help_run_file(path, O_RDWR, message, HELP_OP_DELETE_BROWSER, entry, &result,
                [&](ObtreeHandle* handle, int version) {
    check_writable(handle, version);
    std::string copy(entry, std::min(std::strlen(entry), std::size_t{HELP_BROWSER_ADD_PATH_MAX}));
    std::vector<std::size_t> prefixes = folder_prefixes(copy);
    check_prefixes(handle, copy, prefixes);
    HelpBytes leaf_key = browser_key(prefixes.size() + 1, copy, copy.size());
    HelpBytes leaf;
    // A missing entry fails before anything has been removed.
    if (!help_fetch(handle, HELP_TREE_BROWSER, leaf_key, leaf)) help_fail(OBTREE_MSG_NOT_FOUND);
    help_remove(handle, HELP_TREE_BROWSER, leaf_key);
    if (is_topic_leaf(leaf)) {
      std::size_t o = 1;
      // The leaf names its topic, and that name is the key of the location to remove. A location
      // that is already gone is no failure.
      HelpBytes topic_key = help_text_key(record_string(leaf, o).c_str());
      if (help_has(handle, HELP_TREE_LOCATIONS, topic_key))
        help_remove(handle, HELP_TREE_LOCATIONS, topic_key);
    }
    // Undoes the counting of help_add_to_browser from the deepest folder up. The level is
    // unsigned, so the loop has to end at 1; a path without folders skips it.
    for (std::size_t level = prefixes.size(); level >= 1; --level) {
      HelpBytes key = browser_key(level, copy, prefixes[level - 1]);
      HelpBytes data;
      if (!help_fetch(handle, HELP_TREE_BROWSER, key, data)) continue;
      std::uint32_t count = folder_count(data);
      // The folder loses its last counted entry and goes away with it.
      if (count <= 1)
        help_remove(handle, HELP_TREE_BROWSER, key);
      else
        help_replace(handle, HELP_TREE_BROWSER, key, folder_record(count - 1));
    }
  });
  return result;
}

HelpBrowserEntry* help_browser(HelpSet* set, Arena* arena, const char* folder) {
  HelpBrowserEntry* merged = nullptr;
  bool ok = help_run_set(set, HELP_OP_BROWSER, folder, [&] {
    std::string path(folder, std::min(std::strlen(folder), std::size_t{HELP_BROWSER_LIST_PATH_MAX}));
    std::size_t level = 1;
    // An empty folder path lists the top: level 1 and a prefix of the level byte alone.
    if (!path.empty()) {
      std::vector<std::size_t> slashes = folder_prefixes(path);
      std::size_t components = slashes.size() + 1;
      // "a" and "a/" name the same folder: both end as "a/" with level 2. An escaped slash at the
      // end is part of the name, so it still gets a separator behind it.
      if (!slashes.empty() && slashes.back() + 1 == path.size()) --components;
      else path += '/';
      level = components + 1;
    }
    // Nothing can be stored this deep, so the answer is an empty list and not a failure.
    if (level > HELP_BROWSER_MAX_LEVEL) return;
    Listing proto{browser_key(level, path, path.size()), arena};
    for (int i = 0; i < set->count; ++i) {
      HelpDatabase& db = set->databases[i];
      if (db.version != HELP_VERSION) continue;
      Listing listing{proto.prefix, arena};
      obtree_scan_from(db.handle, HELP_TREE_BROWSER, static_cast<std::uint32_t>(listing.prefix.size()),
                       listing.prefix.data(), list_child, &listing);
      // Equal names keep the entry of the earlier database, so the order of the set decides. The
      // merge relinks the entries without copying them.
      merged = help_merge_by_name(merged, listing.first, false);
    }
  });
  // After a failure a partly merged list is dropped, so null means either a failure or nothing
  // found.
  return ok ? merged : nullptr;
}

char* help_browser_location(HelpSet* set, const char* topic, char* buffer, int length) {
  // There must be room for at least one character and the NUL.
  if (length <= 1) return nullptr;
  char* answer = nullptr;
  help_run_set(set, HELP_OP_LOCATION, topic, [&] {
    // The first database that knows the topic wins; setting the answer ends the loop.
    for (int i = 0; i < set->count && answer == nullptr; ++i) {
      HelpDatabase& db = set->databases[i];
      if (db.version != HELP_VERSION) continue;
      HelpBytes location;
      if (!help_fetch(db.handle, HELP_TREE_LOCATIONS, help_text_key(topic), location)) continue;
      // A longer path is cut to length - 1 bytes. The stored path has no NUL, so one is added
      // after the copy.
      std::size_t n = std::min(location.size(), static_cast<std::size_t>(length - 1));
      std::memcpy(buffer, location.data(), n);
      buffer[n] = '\0';
      answer = buffer;
    }
  });
  return answer;
}
