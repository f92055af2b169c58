// Help page sources: the records of each page checked with the line of a fault, then every page
// inserted into a new database and entered in its browser tree by the help library.
#include "tools/helpdb/helppages.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "kernel/arena/arena.h"
#include "tty/help/helpdb.h"
#include "tty/help/query.h"
#include "tty/help/words.h"

namespace {

// Records nest far less deeply than this in any page.
constexpr int MAX_DEPTH = 64;
// The fields of the records are small counts and styles.
constexpr std::size_t MAX_NUMBER_DIGITS = 9;

// Thrown from any depth of the Checker's recursion and caught by help_page_check and
// help_page_read, which turn it into "file:line: what".
struct Fault {
  int line;
  std::string what;
};

// A recursive reader over the records of one page, in the renderer's field rules.
class Checker {
 public:
  // Only a reference is kept, so the source must outlive the checker.
  explicit Checker(const std::string& s) : s_(s) {}

  // Runs once from the start of the source and returns at its end; a source of blanks alone
  // passes. The first fault ends the check.
  void page() {
    for (;;) {
      skip_blanks();
      if (i_ >= s_.size()) return;
      if (s_[i_] == '}') fail("a \"}\" closes no record");
      if (s_[i_] != '{') fail("text outside a record");
      record(0);
    }
  }
  // Filled by page(), and empty if no paragraph of type 3 to 5 held a text.
  const std::string& heading() const { return heading_; }

 private:
  [[noreturn]] void fail(const std::string& what) { throw Fault{line_, what}; }
  // For things left unclosed: the reader has then reached the end of the source, and the line
  // where they opened says more.
  [[noreturn]] void fail_at(int line, const std::string& what) { throw Fault{line, what}; }

  // Whatever may be a newline must be passed through here, or later faults name the wrong line.
  // The plain steps of i_ elsewhere pass letters, digits and minus signs.
  void advance() {
    if (s_[i_] == '\n') ++line_;
    ++i_;
  }
  void skip_blanks() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
      advance();
  }

  // i_ is at "{".
  void record(int depth) {
    // Page-level records have depth 0, so 64 levels are accepted. The limit also bounds the
    // recursion and thus the stack.
    if (depth >= MAX_DEPTH) fail("records nested too deeply");
    int open_line = line_;
    advance();
    std::string tag;
    while (i_ < s_.size() && std::isupper(static_cast<unsigned char>(s_[i_])) != 0) tag += s_[i_++];
    if (tag.empty()) fail("a record without a tag");
    if (tag == "VERSION") {
      if (number(tag) < 2) fail("worksheet version must be R4 or newer");
      rest(open_line, depth);
    } else if (tag == "SECT") {
      number(tag);
      children(open_line, depth);
    } else if (tag == "EXCHG") {
      children(open_line, depth);
    } else if (tag == "PARA") {
      long type = number(tag);
      string(tag);
      number(tag);
      string(tag);
      // Set before the children are read, since the TEXT records among them use it to tell whether
      // they belong to a heading.
      para_type_ = type;
      children(open_line, depth);
    } else if (tag == "TEXT") {
      number(tag);
      number(tag);
      std::string text = string(tag);
      // The first non-empty text wins and later headings leave it alone. help_page_read takes the
      // page's description from it.
      if (heading_.empty() && para_type_ >= 3 && para_type_ <= 5) heading_ = text;
      rest(open_line, depth);
    } else if (tag == "MPLTEXT") {
      number(tag);
      number(tag);
      number(tag);
      string(tag);
      rest(open_line, depth);
    } else if (tag == "XPPEDIT") {
      number(tag);
      number(tag);
      string(tag);
      rest(open_line, depth);
    } else if (tag == "XPPMATH" || tag == "HYPERLNK") {
      number(tag);
      string(tag);
      rest(open_line, depth);
    } else {
      // A tag not listed above may hold anything, as long as its strings and inner records are
      // closed.
      rest(open_line, depth);
    }
  }

  // Records only, up to the "}" of this one.
  void children(int open_line, int depth) {
    for (;;) {
      skip_blanks();
      if (i_ >= s_.size()) fail_at(open_line, "record not closed");
      if (s_[i_] == '}') {
        advance();
        return;
      }
      if (s_[i_] != '{') fail("text where a record belongs");
      record(depth + 1);
    }
  }

  // Any further fields, strings and records, up to the "}" of this one.
  void rest(int open_line, int depth) {
    // Strings are read as strings and not skipped by character, so a brace inside quotes neither
    // opens nor closes a record.
    for (;;) {
      if (i_ >= s_.size()) fail_at(open_line, "record not closed");
      char c = s_[i_];
      if (c == '}') {
        advance();
        return;
      }
      if (c == '{') {
        record(depth + 1);
      } else if (c == '"') {
        // The quote is already seen, so the message that would use the tag cannot arise.
        string("");
      } else {
        advance();
      }
    }
  }

  long number(const std::string& tag) {
    skip_blanks();
    std::size_t start = i_;
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    std::size_t digits = i_;
    while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_])) != 0) ++i_;
    if (i_ == digits) fail("a number expected in " + tag);
    // Nine digits make at most 999999999, which fits a 32-bit long, so std::stol cannot throw for
    // range. The minus sign is not counted.
    if (i_ - digits > MAX_NUMBER_DIGITS) fail("a number too large in " + tag);
    return std::stol(s_.substr(start, i_ - start));
  }

  // The decoded text of a string field.
  std::string string(const std::string& tag) {
    skip_blanks();
    if (i_ >= s_.size() || s_[i_] != '"') fail("a string expected in " + tag);
    int open_line = line_;
    advance();
    std::string text;
    for (;;) {
      // A zero byte ends the text as the end of the source does.
      if (i_ >= s_.size() || s_[i_] == '\0') fail_at(open_line, "string not closed");
      char c = s_[i_];
      advance();
      if (c == '"') return text;
      // A line break inside a string is layout of the source and not part of the text; advance()
      // has counted it.
      if (c == '\n') continue;
      if (c != '\\') {
        text += c;
        continue;
      }
      if (i_ >= s_.size()) fail_at(open_line, "string not closed");
      char e = s_[i_];
      if (e >= '0' && e <= '7') {
        if (i_ + 2 >= s_.size() || s_[i_ + 1] < '0' || s_[i_ + 1] > '7' || s_[i_ + 2] < '0' ||
            s_[i_ + 2] > '7')
          fail("an octal escape needs three digits");
        // Three octal digits give one byte: \101 is 1 * 64 + 0 * 8 + 1 = 65, the letter A.
        text += static_cast<char>((e - '0') * 64 + (s_[i_ + 1] - '0') * 8 + (s_[i_ + 2] - '0'));
        i_ += 3;
        continue;
      }
      advance();
      // \n becomes a newline and \+ adds nothing. Any other escaped character stands for itself,
      // which is how a quote or backslash gets into a text.
      if (e == 'n') text += '\n';
      else if (e != '+') text += e;
    }
  }

  const std::string& s_;
  std::size_t i_ = 0;
  int line_ = 1;
  // Zero until the first PARA, so a text before it cannot become the heading.
  long para_type_ = 0;
  std::string heading_;
};

std::string read_file(const std::string& file, bool* ok) {
  // Binary mode keeps the bytes as they are in the file. A file that does not open leaves the
  // stream failed without end of file, which clears ok.
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  *ok = static_cast<bool>(in) || in.eof();
  return text.str();
}

// The help library's failure, kept for the answer.
std::string library_failure;
// A plain function pointer carries no context, so the message goes to a global. A later failure
// replaces an earlier one.
int keep_failure(const char* message) {
  library_failure = message;
  return -1;
}

std::string escaped_component(const std::string& name) {
  std::string out;
  for (char c : name) {
    // A slash separates folders in the browser path, so one inside a topic is escaped: a/b becomes
    // a\/b. The backslash is escaped too, to keep the two apart.
    if (c == '/' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

// Returns an empty string when the records are in order. The source must start with the records:
// an alias line is a fault here, unlike in help_page_read.
std::string help_page_check(const std::string& file, const std::string& source) {
  Checker checker(source);
  try {
    checker.page();
  } catch (const Fault& fault) {
    return file + ":" + std::to_string(fault.line) + ": " + fault.what;
  }
  return {};
}

// Returns an empty string on success, otherwise the fault; the page may then be partly filled.
std::string help_page_read(const std::string& root, const std::string& file, HelpPage* page) {
  bool ok = false;
  std::string source = read_file(file, &ok);
  if (!ok) return file + ": cannot be read";
  page->file = file;
  std::size_t first = source.find('{');
  if (first == std::string::npos) return file + ":1: no records";
  // The lines before the records: "aliases: ..." only.
  std::istringstream header(source.substr(0, first));
  std::string line;
  int line_number = 0;
  while (std::getline(header, line)) {
    ++line_number;
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    if (line.rfind("aliases:", 0) != 0)
      return file + ":" + std::to_string(line_number) + ": text outside a record";
    // 8 is the length of "aliases:". The names after it are split at blanks, and several such
    // lines add up.
    std::istringstream names(line.substr(8));
    std::string name;
    while (names >> name) page->aliases.push_back(name);
  }
  // Checked over the whole source so that the lines counted are the file's.
  std::string blanked = source;
  std::fill(blanked.begin(), blanked.begin() + static_cast<std::ptrdiff_t>(first), ' ');
  for (std::size_t k = 0; k < first; ++k)
    if (source[k] == '\n') blanked[k] = '\n';
  Checker checker(blanked);
  try {
    checker.page();
  } catch (const Fault& fault) {
    return file + ":" + std::to_string(fault.line) + ": " + fault.what;
  }
  page->text = source.substr(first);
  std::size_t dash = checker.heading().find(" - ");
  // "sin - the sine" yields "the sine": the text after the first " - ", whose length is 3. Without
  // one the description stays empty.
  page->description = dash == std::string::npos ? "" : checker.heading().substr(dash + 3);

  std::filesystem::path relative = std::filesystem::relative(file, root);
  std::string name = relative.filename().string();
  // Cuts five characters unseen, so the file name must end in the extension; help_build_database
  // passes no others.
  name = name.substr(0, name.size() - 5);  // ".help"
  std::vector<char> topic(name.begin(), name.end());
  topic.push_back('\0');
  page->topic = help_normalize_topic(topic.data());
  if (page->topic.empty()) return file + ": no topic name";
  page->browser.clear();
  // The folders below root become the path in the browser tree: a/b/x.help is entered under
  // "a/b/".
  for (const auto& folder : relative.parent_path()) page->browser += folder.string() + "/";
  page->browser += escaped_component(page->topic);
  return {};
}

// Reads and checks every page before any database is created, so a faulty page leaves the old
// output untouched. Returns an empty string on success.
std::string help_build_database(const std::string& root, const std::string& output) {
  std::vector<std::string> files;
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(root, error), end; !error && it != end;
       it.increment(error)) {
    // A separate error code: an entry whose kind cannot be told is passed over, while an error in
    // the walk itself ends the loop and is reported.
    std::error_code kind;
    if (it->is_regular_file(kind) && it->path().extension() == ".help") files.push_back(it->path());
  }
  if (error) return root + ": " + error.message();
  // Directory order is unspecified. Sorting fixes the insertion order and decides which of several
  // faults is reported.
  std::sort(files.begin(), files.end());

  std::vector<HelpPage> pages(files.size());
  std::map<std::string, std::string> owner;  // topic or alias to its page's file
  for (std::size_t k = 0; k < files.size(); ++k) {
    std::string fault = help_page_read(root, files[k], &pages[k]);
    if (!fault.empty()) return fault;
    std::vector<std::string> names = pages[k].aliases;
    names.push_back(pages[k].topic);
    for (const std::string& name : names) {
      // emplace leaves an existing entry alone, so where->second is the file that claimed the name
      // first. A page repeating its own topic as an alias fails as well.
      auto [where, fresh] = owner.emplace(name, files[k]);
      if (!fresh) return files[k] + ": the name " + name + " is also given by " + where->second;
    }
  }

  // Built beside the output and renamed at the end, so readers of the output do not meet a
  // half-filled database.
  std::string temporary = output + ".new";
  std::filesystem::remove(temporary, error);
  // The message is global and would otherwise survive from an earlier call.
  library_failure.clear();
  Arena* arena = arena_create(0, "help pages");
  if (arena == nullptr) return "out of memory";
  // A production file: topics are never replaced in it.
  bool ok = help_create(temporary.c_str(), 0, nullptr, keep_failure) == 0;
  for (std::size_t k = 0; ok && k < pages.size(); ++k) {
    const HelpPage& p = pages[k];
    // Sized before linking, so the addresses stored in next stay valid. The names are borrowed
    // from pages, which outlives the loop.
    std::vector<HelpAlias> aliases(p.aliases.size());
    for (std::size_t a = 0; a < aliases.size(); ++a) {
      aliases[a].kind = 0;
      aliases[a].name = p.aliases[a].c_str();
      aliases[a].next = a + 1 < aliases.size() ? &aliases[a + 1] : nullptr;
    }
    const char* description = p.description.empty() ? nullptr : p.description.c_str();
    // The topic is inserted first, and the browser entry is tried only if that succeeded. The
    // first failure ends the loop over the pages.
    ok = help_insert(temporary.c_str(), p.topic.c_str(), static_cast<std::uint32_t>(p.text.size()),
                     reinterpret_cast<const std::uint8_t*>(p.text.data()), nullptr,
                     aliases.empty() ? nullptr : aliases.data(), help_text_words(arena, p.text),
                     description, 0, keep_failure) == 0 &&
         help_add_to_browser(temporary.c_str(), p.browser.c_str(), p.topic.c_str(), description,
                             keep_failure) == 0;
    // The word list is needed only for the insertion, so its memory is given back page by page.
    arena_release(arena);
    if (!ok) library_failure = p.file + ": " + library_failure;
  }
  arena_destroy(arena);
  if (ok) std::filesystem::rename(temporary, output, error);
  if (ok && error) library_failure = output + ": " + error.message();
  if (!ok || error) {
    // Runs after the message is complete, because it reuses error.
    std::filesystem::remove(temporary, error);
    return library_failure;
  }
  return {};
}
