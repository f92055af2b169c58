// orvexcmds: writes the command file that the terminal's completion reads, one calling sequence a
// line in byte order: each built-in procedure that has a name, and each user-level library
// procedure with the calling sequence that opens its source file.
//   orvexcmds OUTPUT LIBRARY_SOURCE...
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "kernel/eval/builtins.h"

namespace {

struct Builtin {
  const char* text;
  std::int32_t least, most;
};

constexpr Builtin BUILTINS[] = {
#define ORVEX_BUILTIN_ROW(n, id, text, mode, lo, hi, handler) {text, lo, hi},
    ORVEX_BUILTINS(ORVEX_BUILTIN_ROW)
#undef ORVEX_BUILTIN_ROW
};

bool is_word(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (char c : name)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
  return true;
}

// A built-in's arguments are known only by count: e1, e2, ... and "..." for optional ones.
std::string builtin_line(const Builtin& b) {
  std::string line = std::string(b.text) + "(";
  for (std::int32_t i = 1; i <= b.least; ++i) line += (i > 1 ? ", e" : "e") + std::to_string(i);
  if (b.most == ANY || b.most > b.least) line += b.least > 0 ? ", ..." : "...";
  return line + ")";
}

// The calling sequence of a library source: its first line "# name(arguments): what it does",
// for a name that is a plain word (the kernel's own "type/..." procedures are not commands).
bool library_line(const char* path, std::string* name, std::string* line) {
  std::ifstream in(path);
  std::string first;
  if (!in || !std::getline(in, first) || first.compare(0, 2, "# ") != 0) return false;
  std::string text = first.substr(2);
  std::size_t open = text.find('(');
  std::size_t close = text.find("):");
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  *name = text.substr(0, open);
  if (!is_word(*name)) return false;
  *line = text.substr(0, close + 1);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "Usage: %s OUTPUT LIBRARY_SOURCE...\n", argv[0]);
    return 1;
  }
  std::map<std::string, std::string> lines;  // by name, so the file comes out sorted
  for (const Builtin& b : BUILTINS)
    if (is_word(b.text)) lines[b.text] = builtin_line(b);
  // A library procedure's own description wins over the counts of a built-in of that name.
  for (int i = 2; i < argc; ++i) {
    std::string name, line;
    if (library_line(argv[i], &name, &line)) lines[name] = line;
  }
  std::string temporary = std::string(argv[1]) + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    for (const auto& [name, line] : lines) out << line << '\n';
    if (!out) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], temporary.c_str());
      return 1;
    }
  }
  if (std::rename(temporary.c_str(), argv[1]) != 0) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
