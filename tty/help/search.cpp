// Help topic queries over a help set: search by name, alias, trailing parts and plural, loading
// a topic's text, browsing names, next, previous and parent topics, copyright texts.
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "kernel/arena/arena.h"
#include "tty/help/help_internal.h"
#include "tty/help/limits.h"

namespace {

// What a scan visited: key and data of each record, in scan order.
using Records = std::vector<std::pair<HelpBytes, HelpBytes>>;

// Collects records while keep(key) says so; a record it refuses ends the scan.
template <class Keep>
struct Collector {
  Records records;
  Keep keep;
  std::size_t limit;
};

// The tree's scan callback: returning 1 goes on, 0 ends the scan. Key and data are copied, so the
// records do not depend on the scan's buffers. The scan ends as soon as the limit is reached,
// without asking keep about another key.
template <class Keep>
int collect_record(void* user, std::uint32_t klen, const std::uint8_t* key, std::uint32_t dlen,
                   const std::uint8_t* data) {
  auto* c = static_cast<Collector<Keep>*>(user);
  HelpBytes k(key, key + klen);
  int verdict = c->keep(k);  // 1 keep, 0 pass over, -1 stop
  if (verdict < 0) return 0;
  if (verdict > 0) c->records.emplace_back(std::move(k), HelpBytes(data, data + dlen));
  return c->records.size() < c->limit ? 1 : 0;
}

enum class Direction { from_start, forwards, backwards };

template <class Keep>
Records scan_records(ObtreeHandle* handle, int tree, Direction direction, const HelpBytes& from,
                     std::size_t limit, Keep keep) {
  Collector<Keep> c{{}, keep, limit};
  // The callback tests the limit after adding, so a limit of 0 would still collect one record.
  if (limit == 0) return {};
  switch (direction) {
    case Direction::from_start:
      obtree_scan_all(handle, tree, collect_record<Keep>, &c);
      break;
    case Direction::forwards:
      obtree_scan_from(handle, tree, static_cast<std::uint32_t>(from.size()), from.data(),
                       collect_record<Keep>, &c);
      break;
    case Direction::backwards:
      obtree_scan_back(handle, tree, static_cast<std::uint32_t>(from.size()), from.data(),
                       collect_record<Keep>, &c);
      break;
  }
  return std::move(c.records);
}

bool begins_with(const HelpBytes& key, const HelpBytes& prefix) {
  return key.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), key.begin());
}

// The text up to the first NUL at offset o (or the record's end); o moves past the NUL.
std::string text_at(const HelpBytes& data, std::size_t& o) {
  // o must not lie past the end of data. With "abs", NUL, "absolute value", the first call gives
  // "abs" and sets o to 4; the second gives the rest and leaves o at the end, where a further call
  // gives an empty text.
  std::size_t end = o;
  while (end < data.size() && data[end] != 0) ++end;
  std::string text(data.begin() + static_cast<std::ptrdiff_t>(o),
                   data.begin() + static_cast<std::ptrdiff_t>(end));
  o = end < data.size() ? end + 1 : end;
  return text;
}

}  // namespace

HelpResult* help_new_result(Arena* arena, const std::string& name, const std::string* description,
                            int score) {
  // One arena block holds the struct, the name and, if given, the description: "abs" with "value"
  // takes 4 + 6 bytes after the struct. Both texts are copies, so the caller's strings may go.
  std::size_t bytes = sizeof(HelpResult) + name.size() + 1 +
                      (description != nullptr ? description->size() + 1 : 0);
  auto* result = static_cast<HelpResult*>(help_arena_record(arena, bytes));
  char* text = reinterpret_cast<char*>(result + 1);
  std::memcpy(text, name.c_str(), name.size() + 1);
  result->name = text;
  result->score = score;
  if (description != nullptr) {
    char* described = text + name.size() + 1;
    std::memcpy(described, description->c_str(), description->size() + 1);
    result->description = described;
  }
  return result;
}

HelpResult* help_result_of_id(const HelpDatabase& db, Arena* arena, std::uint32_t id, int score) {
  HelpBytes data;
  // An id without a name record gives null, which callers have to expect.
  if (!help_fetch(db.handle, HELP_TREE_ID_NAMES, help_id_key(id), data)) return nullptr;
  std::size_t o = 0;
  std::string name = text_at(data, o);
  // Below HELP_VERSION the result carries no description; from there on it is the text after the
  // name's NUL.
  if (db.version < HELP_VERSION) return help_new_result(arena, name, nullptr, score);
  std::string description = text_at(data, o);
  return help_new_result(arena, name, &description, score);
}

namespace {

// The topic id of a tree-1 or tree-6 record: its first one.
std::uint32_t first_id(const HelpBytes& data) {
  // The id takes the first two bytes; a shorter record is reported as a bad index rather than read
  // past its end.
  if (data.size() < 2) help_fail(HELP_MSG_BAD_INDEX);
  return obtree_get_u16(data.data());
}

struct ResultList {
  HelpResult* first = nullptr;
  HelpResult* last = nullptr;

  // Overwrites r->next, so r must not head a list whose rest is still needed.
  void append(HelpResult* r) {
    r->next = nullptr;
    if (last != nullptr)
      last->next = r;
    else
      first = r;
    last = r;
  }
  bool holds(const char* name) const {
    for (HelpResult* r = first; r != nullptr; r = r->next)
      if (std::strcmp(r->name, name) == 0) return true;
    return false;
  }
};

// Topics whose last comma-separated parts are the name's parts.
HelpResult* search_trailing(HelpSet* set, Arena* arena, const char* name) {
  // The closing comma ends the last part: for "det" the key is made from "det,", which does not
  // match a key that begins with "determinant,".
  HelpBytes key = help_text_key((help_reverse_comma(name) + ",").c_str());
  ResultList list;
  for (int i = 0; i < set->count; ++i) {
    const HelpDatabase& db = set->databases[i];
    Records records = scan_records(db.handle, HELP_TREE_TRAILING, Direction::forwards, key,
                                   SIZE_MAX, [&](const HelpBytes& k) {
                                     return begins_with(k, key) ? 1 : -1;
                                   });
    // A later record's entries go before an earlier one's.
    std::vector<std::pair<std::uint32_t, int>> candidates;
    for (const auto& record : records) {
      IdList ids = help_parse_ids(HELP_TREE_TRAILING, record.second);
      std::vector<std::pair<std::uint32_t, int>> entries;
      for (const auto& entry : ids.entries) entries.emplace_back(entry.first, entry.second[0]);
      // Inserting at the front reverses the records but not the entries within one: a record
      // holding 1, 2 followed by one holding 3 gives 3, 1, 2.
      candidates.insert(candidates.begin(), entries.begin(), entries.end());
    }
    for (const auto& [id, kind] : candidates) {
      HelpResult* r = help_result_of_id(db, arena, id, kind);
      // A name found in an earlier database hides the same name in a later one.
      if (r != nullptr && !list.holds(r->name)) list.append(r);
    }
  }
  return list.first;
}

HelpResult* search_once(HelpSet* set, Arena* arena, const char* name) {
  HelpBytes key = help_text_key(name);
  // The trees are the outer loop, so a direct name match in any database goes before an index
  // match in an earlier one. Trailing parts are tried when neither tree has the key.
  for (int tree : {HELP_TREE_NAMES, HELP_TREE_NAME_INDEX}) {
    for (int i = 0; i < set->count; ++i) {
      HelpBytes data;
      if (help_fetch(set->databases[i].handle, tree, key, data))
        return help_result_of_id(set->databases[i], arena, first_id(data), 0);
    }
  }
  return search_trailing(set, arena, name);
}

// name[n - 2] needs two characters, so HELP_PLURAL_MIN must not go below 2. A name ending in "ss"
// is not taken for a plural.
bool plural_retry(const std::string& name) {
  std::size_t n = name.size();
  return n >= HELP_PLURAL_MIN && n <= HELP_PLURAL_MAX && name[n - 1] == 's' && name[n - 2] != 's';
}

// The description a tree-6 record lists: its first entry's, or "Multiple matches".
std::string index_description(const HelpBytes& data) {
  IdList ids = help_parse_ids(HELP_TREE_NAME_INDEX, data);
  if (ids.entries.size() > 1) return HELP_MULTIPLE_MATCHES;
  if (ids.entries.empty()) return "";
  std::size_t o = 0;
  return text_at(ids.entries[0].second, o);
}

// limit must be at least 1: n is raised before the test, so 0 would cut nothing. After the cut the
// loop ends by itself, as r->next is null.
HelpResult* cut_after(HelpResult* list, int limit) {
  int n = 0;
  for (HelpResult* r = list; r != nullptr; r = r->next)
    if (++n == limit) r->next = nullptr;
  return list;
}

// The neighbouring topic name of tree 1 in every database; the least (greatest) wins.
HelpResult* neighbour_topic(HelpSet* set, Arena* arena, const char* prefix, const char* name,
                            bool backwards) {
  HelpResult* answer = nullptr;
  // answer is set as the last step, so a failure during the scans leaves it null and the outcome
  // of help_run_set is not needed.
  help_run_set(set, prefix, name, [&] {
    HelpBytes key = help_text_key(name);
    bool found = false;
    std::string best;
    for (int i = 0; i < set->count; ++i) {
      // Asks for one record and passes over the name itself, so the nearest other name comes back
      // whether or not this database has the name.
      Records records =
          scan_records(set->databases[i].handle, HELP_TREE_NAMES,
                       backwards ? Direction::backwards : Direction::forwards, key, 1,
                       [&](const HelpBytes& k) { return k == key ? 0 : 1; });
      if (records.empty()) continue;
      std::string candidate(records[0].first.begin(), records[0].first.end());
      int c = std::strcmp(candidate.c_str(), best.c_str());
      // found guards the first candidate, when best is still empty and would sort before it. With
      // candidates "cos" and "cat", "cat" wins forwards and "cos" backwards.
      if (!found || (backwards ? c > 0 : c < 0)) best = candidate;
      found = true;
    }
    if (found) answer = help_new_result(arena, best, nullptr, 0);
  });
  return answer;
}

// The database holding the topic's name record, and that record.
const HelpDatabase* find_topic(HelpSet* set, const char* name, HelpBytes& record) {
  for (int i = 0; i < set->count; ++i)
    if (help_fetch(set->databases[i].handle, HELP_TREE_NAMES, help_text_key(name), record))
      return &set->databases[i];
  return nullptr;
}

}  // namespace

HelpResult* help_search(HelpSet* set, Arena* arena, const char* name) {
  HelpResult* found = nullptr;
  bool ok = help_run_set(set, HELP_OP_SEARCH, name, [&] {
    std::string wanted = name;
    found = search_once(set, arena, wanted.c_str());
    // The singular is tried after the full name has given nothing, so a topic that really ends in
    // "s" is found under its own name.
    if (found == nullptr && plural_retry(wanted)) {
      wanted.pop_back();
      found = search_once(set, arena, wanted.c_str());
    }
  });
  return ok ? found : nullptr;
}

void help_load(HelpSet* set, const char* name, HelpLoadFn fn, void* user) {
  // Declared outside the lambda because fn gets them after help_run_set has returned.
  HelpBytes text;
  int active = 0;
  bool loaded = false;
  bool ok = help_run_set(set, HELP_OP_LOAD, name, [&] {
    HelpBytes record;
    const HelpDatabase* db = find_topic(set, name, record);
    if (db == nullptr) return;
    std::uint32_t id = first_id(record);
    // active is the second 16-bit number of the name record; an older database or a record shorter
    // than four bytes gives 0.
    active = db->version >= HELP_VERSION && record.size() >= 4 ? obtree_get_u16(record.data() + 2)
                                                                : 0;
    loaded = help_fetch(db->handle, HELP_TREE_TEXTS, help_id_key(id), text);
  });
  // The locks are gone: the callback may start other help operations.
  if (!ok || !loaded) return;
  // The name's length counts its closing NUL, while the text's length is its stored size.
  std::uint32_t name_length = static_cast<std::uint32_t>(std::strlen(name)) + 1;
  fn(user, name_length, name, static_cast<std::uint32_t>(text.size()), text.data(), active);
}

HelpResult* help_browse(HelpSet* set, Arena* arena, const char* name, int flags, int limit) {
  HelpResult* merged = nullptr;
  bool ok = help_run_set(set, HELP_OP_BROWSE, name != nullptr ? name : "", [&] {
    if (limit <= 0) return;
    bool backwards = (flags & HELP_BROWSE_BACKWARDS) != 0;
    bool prefix_only = (flags & HELP_BROWSE_PREFIX) != 0;
    HelpBytes key = help_text_key(name != nullptr ? name : "");
    Direction direction = backwards ? Direction::backwards
                          : key.empty() ? Direction::from_start
                                        : Direction::forwards;
    for (int i = 0; i < set->count; ++i) {
      ObtreeHandle* handle = set->databases[i].handle;
      // Backwards without a name: from the end, past every key a tree can hold.
      HelpBytes from = backwards && key.empty() ? HelpBytes(obtree_max_key(handle), 0xff) : key;
      // Each database is asked for up to limit records, since one of them may supply the whole
      // answer.
      Records records = scan_records(
          handle, HELP_TREE_NAME_INDEX, direction, from, static_cast<std::size_t>(limit),
          [&](const HelpBytes& k) {
            // Going forwards, a name that sorts before key is passed over and the first one beyond
            // the matches ends the scan. With an empty key the prefix test holds for any name, so
            // the flag changes nothing.
            if (!prefix_only || begins_with(k, key)) return 1;
            // Names that begin with the name sort together: once past them, none follow.
            bool beyond = backwards || help_compare_bytes(static_cast<std::uint32_t>(k.size()),
                                                          k.data(),
                                                          static_cast<std::uint32_t>(key.size()),
                                                          key.data()) > 0;
            return beyond ? -1 : 0;
          });
      ResultList list;
      for (const auto& record : records) {
        std::string description = index_description(record.second);
        list.append(help_new_result(arena, std::string(record.first.begin(), record.first.end()),
                               &description, 0));
      }
      // Cutting after each merge keeps the running list within limit.
      merged = cut_after(help_merge_by_name(merged, list.first, backwards), limit);
    }
  });
  return ok ? merged : nullptr;
}

HelpResult* help_next_topic(HelpSet* set, Arena* arena, const char* name) {
  return neighbour_topic(set, arena, HELP_OP_NEXT, name, false);
}

HelpResult* help_previous_topic(HelpSet* set, Arena* arena, const char* name) {
  return neighbour_topic(set, arena, HELP_OP_PREVIOUS, name, true);
}

HelpResult* help_parent_topic(HelpSet* set, Arena* arena, const char* name) {
  HelpResult* parent = nullptr;
  bool ok = help_run_set(set, HELP_OP_PARENT, name, [&] {
    HelpBytes record;
    if (const HelpDatabase* db = find_topic(set, name, record)) {
      HelpBytes stored;
      // A stored parent goes before one derived from the name. The return below leaves the lambda,
      // not the function.
      if (help_fetch(db->handle, HELP_TREE_PARENTS, help_id_key(first_id(record)), stored)) {
        std::size_t o = 0;
        parent = help_new_result(arena, text_at(stored, o), nullptr, 0);
        return;
      }
    }
    // Reached for a topic without a stored parent and for one found in no database. "linalg,det"
    // gives "linalg"; a name without a comma gives HELP_ROOT_TOPIC.
    std::string cut = name;
    std::size_t comma = cut.rfind(',');
    std::string fallback = comma == std::string::npos ? HELP_ROOT_TOPIC : cut.substr(0, comma);
    parent = help_new_result(arena, fallback, nullptr, 0);
  });
  return ok ? parent : nullptr;
}

char* help_get_copyright(HelpSet* set, const char* topic, char* buffer, int length) {
  char* answer = nullptr;
  help_run_set(set, HELP_OP_COPYRIGHT, topic, [&] {
    HelpBytes record, text;
    const HelpDatabase* db = find_topic(set, topic, record);
    if (db == nullptr ||
        !help_fetch(db->handle, HELP_TREE_PROPERTIES, help_text_key(HELP_PROP_COPYRIGHT), text))
      return;
    // At most length bytes are copied. With a length of 0 or less nothing is written, but buffer
    // is still returned, which tells the caller that a text exists.
    std::size_t n = length > 0 ? std::min(text.size(), static_cast<std::size_t>(length)) : 0;
    if (n > 0) std::memcpy(buffer, text.data(), n);
    answer = buffer;
  });
  return answer;
}
