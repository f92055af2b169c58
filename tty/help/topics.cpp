// Help topics: insertion and replacement with every index kept, deletion, topic ids.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "tty/help/help_internal.h"
#include "tty/help/limits.h"

namespace {

// ---- Id lists: the records of trees 5, 6 and 7 ----

std::size_t list_head_bytes(int tree) { return tree == HELP_TREE_WORDS ? 3 : 0; }

}  // namespace

// Splits a record into pairs of an id and the bytes that follow it. Those bytes are a 2-byte count
// in the word tree, a NUL-terminated description in the name index, and one byte otherwise. A word
// record of 11 bytes is thus the 3-byte total and two 4-byte entries. A record that ends inside an
// entry is refused.
IdList help_parse_ids(int tree, const HelpBytes& data) {
  IdList list{tree, {}};
  // The word total at the head is skipped here; list_add reads it from the raw record.
  std::size_t o = list_head_bytes(tree);
  if (data.size() < o) help_fail(HELP_MSG_BAD_INDEX);
  while (o < data.size()) {
    if (data.size() - o < 2) help_fail(HELP_MSG_BAD_INDEX);
    std::uint32_t id = obtree_get_u16(data.data() + o);
    std::size_t start = o + 2, end = start;
    if (tree == HELP_TREE_NAME_INDEX) {
      while (end < data.size() && data[end] != 0) ++end;
      if (end == data.size()) help_fail(HELP_MSG_BAD_INDEX);
      // The NUL stays part of the entry, so list_bytes can write the entry back unchanged.
      ++end;
    } else {
      end = start + (tree == HELP_TREE_WORDS ? 2 : 1);
      if (end > data.size()) help_fail(HELP_MSG_BAD_INDEX);
    }
    list.entries.emplace_back(id, HelpBytes(data.begin() + static_cast<std::ptrdiff_t>(start),
                                            data.begin() + static_cast<std::ptrdiff_t>(end)));
    o = end;
  }
  return list;
}

// p1,p2,p3 becomes p3,p2,p1.
std::string help_reverse_comma(const char* text) {
  // Empty parts are kept, so a,,b becomes b,,a. The result is as long as the text, and reversing
  // it again gives the text back.
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = text; *p; ++p) {
    if (*p == ',') {
      parts.push_back(part);
      part.clear();
    } else {
      part += *p;
    }
  }
  // The last part has no comma after it, so it is added here; a text without commas comes back
  // unchanged.
  parts.push_back(part);
  std::string reversed;
  for (std::size_t i = parts.size(); i-- > 0;) {
    reversed += parts[i];
    if (i > 0) reversed += ',';
  }
  return reversed;
}

namespace {

// Adds the counts up afresh after a removal. Subtracting the removed count from the stored total
// would go wrong once that total had been capped.
std::uint32_t word_total(const IdList& list) {
  std::uint64_t total = 0;
  for (const auto& entry : list.entries) total += obtree_get_u16(entry.second.data());
  return total > HELP_U24_MAX ? HELP_U24_MAX : static_cast<std::uint32_t>(total);
}

// The reverse of help_parse_ids: the entries must follow the same layout, with two id bytes before
// each. The total is written for the word tree and ignored for the others.
HelpBytes list_bytes(const IdList& list, std::uint32_t total) {
  HelpBytes data(list_head_bytes(list.tree), 0);
  if (list.tree == HELP_TREE_WORDS) obtree_put_u24(data.data(), total);
  for (const auto& entry : list.entries) {
    HelpBytes id = help_id_key(entry.first);
    data.insert(data.end(), id.begin(), id.end());
    data.insert(data.end(), entry.second.begin(), entry.second.end());
  }
  return data;
}

// Enters (id, entry) under key in ascending id order; an id already listed stays as it is.
// In tree 5 the word's total grows by the entry's count.
void list_add(ObtreeHandle* handle, int tree, const HelpBytes& key, std::uint32_t id,
              const HelpBytes& entry) {
  HelpBytes data;
  bool present = help_fetch(handle, tree, key, data);
  IdList list = present ? help_parse_ids(tree, data) : IdList{tree, {}};
  std::size_t at = 0;
  for (; at < list.entries.size(); ++at) {
    // A word or name given twice for one topic therefore keeps its first entry, and the word total
    // does not count it again.
    if (list.entries[at].first == id) return;
    // Stops at the first larger id, which is where the new one belongs: adding 5 to 3, 9 stops at
    // position 1 and gives 3, 5, 9.
    if (list.entries[at].first > id) break;
  }
  list.entries.insert(list.entries.begin() + static_cast<std::ptrdiff_t>(at), {id, entry});
  std::uint32_t total = 0;
  if (tree == HELP_TREE_WORDS) {
    // Here data still holds the record as fetched, and help_parse_ids has checked that its 3-byte
    // head is there. The sum is made in 64 bits so that it can be capped instead of wrapping.
    std::uint64_t sum = (present ? obtree_get_u24(data.data()) : 0) +
                        std::uint64_t{obtree_get_u16(entry.data())};
    total = sum > HELP_U24_MAX ? HELP_U24_MAX : static_cast<std::uint32_t>(sum);
  }
  if (present)
    help_replace(handle, tree, key, list_bytes(list, total));
  else
    help_put(handle, tree, key, list_bytes(list, total));
}

// Takes id's entry out of the record under key, deleting the record with its last entry.
void list_remove(ObtreeHandle* handle, int tree, const HelpBytes& key, std::uint32_t id) {
  HelpBytes data;
  // A missing record is no error, nor is an id that is not listed: both return without writing.
  if (!help_fetch(handle, tree, key, data)) return;
  IdList list = help_parse_ids(tree, data);
  std::size_t before = list.entries.size();
  std::erase_if(list.entries, [&](const auto& entry) { return entry.first == id; });
  if (list.entries.size() == before) return;
  if (list.entries.empty())
    help_remove(handle, tree, key);
  else
    help_replace(handle, tree, key,
                 list_bytes(list, tree == HELP_TREE_WORDS ? word_total(list) : 0));
}

// ---- Names ----

bool has_comma(const char* text) { return std::strchr(text, ',') != nullptr; }

// An empty description still gives one zero byte, which help_parse_ids needs to find the end of
// the entry.
HelpBytes name_entry(const std::string& description) {
  HelpBytes entry(description.begin(), description.end());
  entry.push_back(0);
  return entry;
}

HelpBytes trailing_entry(int kind) { return HelpBytes(1, static_cast<std::uint8_t>(kind)); }

// NUL-terminated strings one after another; a last one without its NUL counts as well.
std::vector<std::string> split_nul_list(const HelpBytes& data) {
  std::vector<std::string> items;
  std::string item;
  for (std::uint8_t c : data) {
    if (c == 0) {
      items.push_back(item);
      item.clear();
    } else {
      item += static_cast<char>(c);
    }
  }
  // Takes in a last string without its NUL. Empty strings between two NULs are kept above, so the
  // callers skip them.
  if (!item.empty()) items.push_back(item);
  return items;
}

// Reads the id from the first two bytes of a name record. Zero is refused because allocate_id does
// not hand it out.
std::uint32_t stored_id(const HelpBytes& data) {
  if (data.size() < 2) help_fail(HELP_MSG_BAD_INDEX);
  std::uint32_t id = obtree_get_u16(data.data());
  if (id == 0) help_fail(HELP_MSG_BAD_INDEX);
  return id;
}

// ---- Ids ----

std::uint32_t allocate_id(ObtreeHandle* handle) {
  // Seeded once per process: seeding at every call would make one process probe ever longer
  // runs of the ids it took before.
  static pid_t seeded_for = 0;
  // Comparing process ids makes a forked child seed again instead of following its parent's
  // sequence.
  pid_t pid = ::getpid();
  if (seeded_for != pid) {
    std::srand(static_cast<unsigned>(pid));
    seeded_for = pid;
  }
  std::uint32_t start = static_cast<std::uint32_t>(std::rand()) & HELP_U16_MAX;
  for (std::uint32_t step = 1; step <= HELP_U16_MAX; ++step) {
    // Tries the ids after a random start one by one, wrapping around at the 16-bit limit. From
    // 65534 it tries 65535, then 0, which is taken as 1, and then goes on upwards.
    std::uint32_t id = (start + step) & HELP_U16_MAX;
    if (id == start) break;
    if (id == 0) id = 1;
    // An id counts as free when it has no text record. That is why an insertion writes the text
    // first and a removal deletes it last.
    if (!help_has(handle, HELP_TREE_TEXTS, help_id_key(id))) return id;
  }
  help_fail(HELP_MSG_FULL);
}

// Removes every record of id but its tree-1 name record. The text goes last: until it does,
// the id stays in use and no new topic can take over what is left of the old one.
void remove_id_records(ObtreeHandle* handle, std::uint32_t id, const char* topic) {
  HelpBytes key = help_id_key(id);
  // Both records are required, and this is checked before the first removal, so a mismatch fails
  // with nothing deleted.
  if (!help_has(handle, HELP_TREE_ID_NAMES, key) || !help_has(handle, HELP_TREE_TEXTS, key))
    help_fail(OBTREE_MSG_NOT_FOUND);
  HelpBytes data;
  // The topic's own word record names the keys to visit in the word tree, which saves a search
  // through the whole tree.
  if (help_fetch(handle, HELP_TREE_TOPIC_WORDS, key, data)) {
    for (const std::string& word : split_nul_list(data))
      if (!word.empty()) list_remove(handle, HELP_TREE_WORDS, help_text_key(word.c_str()), id);
    help_remove(handle, HELP_TREE_TOPIC_WORDS, key);
  }
  // The key is rebuilt from the name just as help_insert built it; the two must use the same
  // reversal or the entry would stay behind.
  if (has_comma(topic))
    list_remove(handle, HELP_TREE_TRAILING, help_text_key(help_reverse_comma(topic).c_str()), id);
  list_remove(handle, HELP_TREE_NAME_INDEX, help_text_key(topic), id);
  // Aliases were entered in the same two indexes as the topic name, so each one is taken out of
  // both.
  if (help_fetch(handle, HELP_TREE_ALIASES, key, data)) {
    for (const std::string& alias : split_nul_list(data)) {
      if (alias.empty()) continue;
      list_remove(handle, HELP_TREE_NAME_INDEX, help_text_key(alias.c_str()), id);
      if (has_comma(alias.c_str()))
        list_remove(handle, HELP_TREE_TRAILING, help_text_key(help_reverse_comma(alias.c_str()).c_str()),
                    id);
    }
    help_remove(handle, HELP_TREE_ALIASES, key);
  }
  // The parent record exists only for topics inserted with a parent, so it is tested for first.
  if (help_has(handle, HELP_TREE_PARENTS, key)) help_remove(handle, HELP_TREE_PARENTS, key);
  help_remove(handle, HELP_TREE_ID_NAMES, key);
  help_remove(handle, HELP_TREE_TEXTS, key);
}

// The presence of the property is enough; its value is not read.
bool is_production(ObtreeHandle* handle) {
  return help_has(handle, HELP_TREE_PROPERTIES, help_text_key(HELP_PROP_NOREPLACE));
}

// Every key the insertion will use, checked before anything is written.
void check_topic_keys(ObtreeHandle* handle, const char* topic, const HelpAlias* aliases,
                      const HelpWord* words) {
  // The comma-reversed keys need no check of their own, since reversing keeps the length. Empty
  // words are passed over because the insertion skips them too.
  help_check_key(handle, std::strlen(topic));
  for (const HelpAlias* a = aliases; a != nullptr; a = a->next) help_check_key(handle, std::strlen(a->name));
  for (const HelpWord* w = words; w != nullptr; w = w->next)
    if (w->word[0] != '\0') help_check_key(handle, std::strlen(w->word));
}

}  // namespace

// Writes the topic under a fresh id, points the name record at that id, and then clears the
// records of the old id if there was one. The keys are checked before the first write.
int help_insert(const char* path, const char* topic, std::uint32_t text_length,
                const std::uint8_t* text, const char* parent, const HelpAlias* aliases,
                const HelpWord* words, const char* description, int active,
                HelpMessageFn message) {
  int result = 0;
  help_run_file(path, O_RDWR, message, HELP_OP_INSERT, topic, &result,
                [&](ObtreeHandle* handle, int version) {
    if (version != HELP_VERSION) help_fail(HELP_MSG_OLD_VERSION_INSERT);
    if ((obtree_get_flags(handle) & OBTREE_FLAG_READ_ONLY) != 0) help_fail(HELP_MSG_READ_ONLY_INSERT);
    check_topic_keys(handle, topic, aliases, words);
    bool replaceable = !is_production(handle);
    HelpBytes name_key = help_text_key(topic);
    HelpBytes old;
    bool existed = help_fetch(handle, HELP_TREE_NAMES, name_key, old);
    std::uint32_t old_id = existed ? stored_id(old) : 0;
    // A database marked against replacement refuses just the update of an existing topic; new
    // topics can still be added to it.
    if (existed && !replaceable) help_fail(HELP_MSG_PRODUCTION_UPDATE);

    // A replaced topic gets a new id as well. The old text is still stored, so its id counts as
    // taken and the old records stay whole until the switch.
    std::uint32_t id = allocate_id(handle);
    HelpBytes key = help_id_key(id);
    // The text goes first because it is what marks the id as taken.
    help_put(handle, HELP_TREE_TEXTS, key, HelpBytes(text, text + text_length));

    std::string full_description = description != nullptr ? description : "";
    HelpBytes names = help_text_with_nul(topic);
    // The record is the topic with its NUL and then the description with its NUL. For sin and a
    // 13-character description that is 4 + 13 + 1 = 18 bytes. When the sum exceeds the limit, the
    // description is dropped whole and a lone NUL stands in its place.
    if (names.size() + full_description.size() + 1 > HELP_NAME_RECORD_MAX)
      names.push_back(0);
    else
      names.insert(names.end(), full_description.c_str(),
                   full_description.c_str() + full_description.size() + 1);
    help_put(handle, HELP_TREE_ID_NAMES, key, names);
    if (parent != nullptr) help_put(handle, HELP_TREE_PARENTS, key, help_text_with_nul(parent));

    for (const HelpWord* w = words; w != nullptr; w = w->next) {
      if (w->word[0] == '\0') continue;
      HelpBytes count(2);
      // A negative count is stored as 0 and one too large for 16 bits as the maximum, so the
      // stored value does not wrap.
      std::uint32_t n = w->count < 0 ? 0 : static_cast<std::uint32_t>(w->count);
      obtree_put_u16(count.data(), n > HELP_U16_MAX ? HELP_U16_MAX : n);
      list_add(handle, HELP_TREE_WORDS, help_text_key(w->word), id, count);
    }

    // The index holds a shortened description, and the topic and its aliases share the same entry.
    // A shorter description is kept whole.
    HelpBytes index_entry = name_entry(full_description.substr(0, HELP_INDEX_DESCRIPTION_MAX));
    list_add(handle, HELP_TREE_NAME_INDEX, name_key, id, index_entry);
    for (const HelpAlias* a = aliases; a != nullptr; a = a->next)
      list_add(handle, HELP_TREE_NAME_INDEX, help_text_key(a->name), id, index_entry);

    // Names with commas are also entered by their reversed form, so a,b can be found under b,a.
    if (has_comma(topic))
      list_add(handle, HELP_TREE_TRAILING, help_text_key(help_reverse_comma(topic).c_str()), id,
               trailing_entry(1));
    for (const HelpAlias* a = aliases; a != nullptr; a = a->next)
      if (has_comma(a->name))
        list_add(handle, HELP_TREE_TRAILING, help_text_key(help_reverse_comma(a->name).c_str()), id,
                 trailing_entry(a->kind));

    // These two lists tell remove_id_records which index entries to take out later. A database
    // that refuses both replacement and deletion has no use for them, so they are not written
    // there.
    if (replaceable) {
      HelpBytes all_words, all_aliases;
      for (const HelpWord* w = words; w != nullptr; w = w->next) {
        HelpBytes word = help_text_with_nul(w->word);
        all_words.insert(all_words.end(), word.begin(), word.end());
      }
      for (const HelpAlias* a = aliases; a != nullptr; a = a->next) {
        HelpBytes alias = help_text_with_nul(a->name);
        all_aliases.insert(all_aliases.end(), alias.begin(), alias.end());
      }
      // Without words or aliases no record is written, and remove_id_records treats a missing one
      // as nothing to do.
      if (words != nullptr) help_put(handle, HELP_TREE_TOPIC_WORDS, key, all_words);
      if (aliases != nullptr) help_put(handle, HELP_TREE_ALIASES, key, all_aliases);
    }

    // The name record switches the topic over; until then it reads as before.
    HelpBytes name_record(4);
    // The id fills the first two bytes, where stored_id reads it, and the active flag the next
    // two, as 0 or 1.
    obtree_put_u16(name_record.data(), id);
    obtree_put_u16(name_record.data() + 2, active ? 1 : 0);
    if (existed) {
      help_replace(handle, HELP_TREE_NAMES, name_key, name_record);
      // Old and new entries can stand under the same words and names at this point. The removal
      // matches by id, so the new entries stay.
      remove_id_records(handle, old_id, topic);
    } else {
      help_put(handle, HELP_TREE_NAMES, name_key, name_record);
    }
  });
  return result;
}

// Finds the id through the name record and clears what is stored under it. Read-only databases and
// those marked against replacement are refused before the topic is looked up.
int help_delete(const char* path, const char* topic, HelpMessageFn message) {
  int result = 0;
  help_run_file(path, O_RDWR, message, HELP_OP_DELETE, topic, &result,
                [&](ObtreeHandle* handle, int version) {
    if (version != HELP_VERSION) help_fail(HELP_MSG_OLD_VERSION);
    if ((obtree_get_flags(handle) & OBTREE_FLAG_READ_ONLY) != 0) help_fail(HELP_MSG_READ_ONLY_DELETE);
    if (is_production(handle)) help_fail(HELP_MSG_PRODUCTION_DELETE);
    HelpBytes name_key = help_text_key(topic);
    HelpBytes record;
    if (!help_fetch(handle, HELP_TREE_NAMES, name_key, record)) help_fail(HELP_MSG_TOPIC_NOT_FOUND);
    std::uint32_t id = stored_id(record);
    HelpBytes key = help_id_key(id);
    // remove_id_records makes the same check, but by then the name record is gone. Testing here
    // lets a damaged topic fail before anything is changed.
    if (!help_has(handle, HELP_TREE_ID_NAMES, key) || !help_has(handle, HELP_TREE_TEXTS, key))
      help_fail(OBTREE_MSG_NOT_FOUND);
    // The name goes first: an interrupted deletion leaves the topic gone, not half there.
    help_remove(handle, HELP_TREE_NAMES, name_key);
    // The topic text is still needed after its name record is gone, to rebuild the index keys the
    // id is listed under.
    remove_id_records(handle, id, topic);
  });
  return result;
}
