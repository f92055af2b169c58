// olint's name tables: start-up check, system-name lookup, library probe and index, definitions.
#include "tools/olint/nametables.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "kernel/io/limits.h"  // ARCHIVE_SLOT_BYTES: the index is read as slots of this size
#include "tools/olint/run.h"

namespace {

// Checks, sorts and searches the compiled-in table of system names, and looks for routine names in
// the library directory and its index. olint_name_tables_init has to run before a lookup, because
// olint_system_name is a binary search that relies on byte order. A library probe tries the file
// on disk first and turns to the index when that fails; the index is loaded at that moment and
// kept in index_state and index_members. The definition text goes through the same lookup and
// falls back on the library wording.
constexpr const char* INDEX_FILE = "%s/orvex.ind";
constexpr const char* LIBRARY_ROUTINE = "as the name of a library routine";

// The format must hold exactly one %ld; int arguments are widened by the parameter type.
[[noreturn]] void inconsistent(const char* format, long a) {
  std::fputs("olint: Internal inconsistancy: ", stderr);
  std::fprintf(stderr, format, a);
  std::fputc('\n', stderr);
  std::exit(OLINT_EXIT_FATAL);
}

bool byte_less(const OlintSystemName& a, const OlintSystemName& b) {
  return std::strcmp(a.name, b.name) < 0;  // strcmp compares as unsigned char
}

// The library index: member names, loaded on first use.
enum class IndexState { NOT_READ, LOADED, ABSENT };
// ABSENT also stands for an index that could not be loaded.
IndexState index_state = IndexState::NOT_READ;
std::vector<std::string> index_members;

void load_index() {
  // Set before anything can fail, so an early return leaves a state that keeps later probes from
  // trying again.
  index_state = IndexState::ABSENT;
  const std::string& directory = olint_run.library_dir;
  // The two characters of %s are counted but not printed, so the buffer has two bytes to spare:
  // for "/lib" it has 17 bytes and 15 are used.
  std::vector<char> path(directory.size() + std::strlen(INDEX_FILE) + 1);
  std::snprintf(path.data(), path.size(), INDEX_FILE, directory.c_str());
  FILE* file = std::fopen(path.data(), "rb");
  if (file == nullptr) return;
  // The size only guides the reservation; when it stays -1 the slots are still read.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  std::rewind(file);
  try {
    if (size > 0) index_members.reserve(static_cast<std::size_t>(size) / ARCHIVE_SLOT_BYTES);
  } catch (const std::exception&) {
    std::fputs("Warning: could not load library archive index\n", olint_run.output);
    std::fclose(file);
    return;
  }
  unsigned char slot[ARCHIVE_SLOT_BYTES];
  // A short slot at the end of the file fails the size test and is dropped.
  while (std::fread(slot, 1, sizeof slot, file) == sizeof slot) {
    if (slot[0] == 0) continue;
    // A name without its NUL within the slot is kept to the slot's end.
    std::size_t length = strnlen(reinterpret_cast<const char*>(slot), sizeof slot);
    index_members.emplace_back(reinterpret_cast<const char*>(slot), length);
  }
  std::fclose(file);
  index_state = IndexState::LOADED;
}

// The member must carry its ".m", since the comparison is exact.
bool index_lists(const std::string& member) {
  if (index_state == IndexState::NOT_READ) load_index();
  if (index_state != IndexState::LOADED) return false;
  return std::find(index_members.begin(), index_members.end(), member) != index_members.end();
}

// The length test comes first because the unsigned subtraction would wrap for a text shorter than
// the tail.
bool ends_with(const std::string& text, const char* tail) {
  std::size_t n = std::strlen(tail);
  return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

}  // namespace

void olint_name_tables_init() {
  // Numbering starts at 1 because code 0 ends an entry's code list.
  for (int i = 1; i <= OLINT_CATEGORY_COUNT; ++i)
    if (OLINT_CATEGORY_TEXTS[i][0] == '\0') {
      inconsistent("Bad category count. Index=%ld", i);
    }
  // The table has one more place after the last category, and it must be empty; text there means
  // the constant is too low.
  if (OLINT_CATEGORY_TEXTS[OLINT_CATEGORY_COUNT + 1][0] != '\0')
    inconsistent("Num. categories should be %ld", OLINT_CATEGORY_COUNT);
  for (int i = 0; i < OLINT_SYSTEM_NAME_COUNT; ++i) {
    const OlintSystemName& entry = OLINT_SYSTEM_NAMES[i];
    if (entry.name[0] == '\0') inconsistent("Bad name count. Index=%ld", i);
    if (entry.codes[0] == 0) inconsistent("Missing libuse list. Index=%ld", i);
    for (const std::uint8_t* code = entry.codes; *code != 0; ++code)
      if (*code > OLINT_CATEGORY_COUNT) inconsistent("Bad category index. Name index=%ld", i);
  }
  if (OLINT_SYSTEM_NAMES[OLINT_SYSTEM_NAME_COUNT].name[0] != '\0')
    inconsistent("Num. names should be %ld", OLINT_SYSTEM_NAME_COUNT);
  OlintSystemName* end = OLINT_SYSTEM_NAMES + OLINT_SYSTEM_NAME_COUNT;
  // The empty entry at the end stays out of the sort, as it would otherwise move to the front.
  if (!std::is_sorted(OLINT_SYSTEM_NAMES, end, byte_less)) std::stable_sort(OLINT_SYSTEM_NAMES, end, byte_less);
}

int olint_system_name(const char* text) {
  if (text[0] == '\0') return -1;
  int low = 0, high = OLINT_SYSTEM_NAME_COUNT - 1;
  while (low <= high) {
    int middle = (low + high) / 2;
    int order = std::strcmp(text, OLINT_SYSTEM_NAMES[middle].name);
    if (order < 0) {
      high = middle - 1;
    } else if (order > 0) {
      low = middle + 1;
    } else {
      // With either setting a match counts whatever its categories are.
      if (olint_run.info_level > 2 || olint_run.all_categories) return middle;
      // One general code is enough: codes 5 and 30 make the entry count because 5 is not above 23,
      // while 30 alone leads to -1.
      for (const std::uint8_t* code = OLINT_SYSTEM_NAMES[middle].codes; *code != 0; ++code)
        if (*code <= OLINT_GENERAL_CATEGORY_MAX) return middle;
      return -1;
    }
  }
  return -1;
}

// An empty text answers false, and a leading digit does not call for quotes.
bool olint_needs_quotes(const char* text) {
  for (const char* p = text; *p != '\0'; ++p) {
    char c = *p;
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) return true;
  }
  return false;
}

bool olint_is_library_name(const char* text) {
  std::string name = text;
  // A probe must stay inside the library directory.
  if (name.empty() || name[0] == '/' || name.find("..") != std::string::npos) return false;
  // Both "gcd" and "gcd.m" lead to the member "gcd.m".
  std::string member = ends_with(name, ".m") ? name : name + ".m";
  std::string path = olint_run.library_dir + "/" + member;
  // Opened without blocking, so a pipe of that name cannot stall the run.
  int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor >= 0) {
    ::close(descriptor);
    return true;
  }
  return index_lists(member);
}

std::string olint_definition_text(const char* text) {
  std::string line;
  if (olint_needs_quotes(text)) {
    line = std::string("`") + text + "` ";
  } else {
    line = text;
    // Short names are padded to six columns, so "abs" takes seven with the space after it; longer
    // names push the text to the right.
    if (line.size() < 6) line.append(6 - line.size(), ' ');
    line += ' ';
  }
  line += "defined ";
  int entry = olint_system_name(text);
  // An entry hidden by the information level also answers -1 and gets this wording.
  if (entry < 0) return line + LIBRARY_ROUTINE;
  const char* separator = "";
  for (const std::uint8_t* code = OLINT_SYSTEM_NAMES[entry].codes; *code != 0; ++code) {
    line += separator;
    line += OLINT_CATEGORY_TEXTS[*code];
    separator = ", ";
  }
  return line;
}
