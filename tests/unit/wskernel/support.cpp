// Shared set-up of the kernel-connection tests.
#include "support.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "worksheet/app/kernel_support.h"

namespace wstest {

// Tests call this freely; the static flag lets only the first call through, and the kernel set-up
// runs before the arena's.
void InitStorage() {
  static bool done = false;
  if (done) return;
  done = true;
  ws_kernel_init();
  ws_dag_arena_init();
}

ScratchDir::ScratchDir() {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a pointer
  // to a literal.
  char pattern[] = "/tmp/wskernel.XXXXXX";
  dir_ = ::mkdtemp(pattern);
}

ScratchDir::~ScratchDir() { std::filesystem::remove_all(dir_); }

// Children inherit the environment when they start, so this object must exist before the server is
// launched. An empty script still replaces the script file with an empty one.
StubFiles::StubFiles(const ScratchDir& dir, const std::vector<std::string>& script)
    : record_(dir.Path("record")), script_(dir.Path("script")) {
  ::setenv("KSTUB_RECORD", record_.c_str(), 1);
  std::string text;
  for (const std::string& line : script) text += line + "\n";
  WriteFile(script_, text);
  ::setenv("KSTUB_SCRIPT", script_.c_str(), 1);
}

StubFiles::~StubFiles() {
  ::unsetenv("KSTUB_RECORD");
  ::unsetenv("KSTUB_SCRIPT");
}

// Reads the file afresh at each call, so a test can poll while the stub runs; no file yet gives no
// lines.
std::vector<std::string> StubFiles::Record() const {
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(record_));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> StubFiles::Lines(const std::string& word) const {
  std::vector<std::string> found;
  for (const std::string& line : Record()) {
    // A line holding just the word counts as an entry with empty text. The space in the other test
    // keeps a longer word with the same beginning out.
    if (line == word) found.emplace_back();
    if (line.rfind(word + " ", 0) == 0) found.push_back(line.substr(word.size() + 1));
  }
  return found;
}

Dag Parse(const char* text) { return parse_string(text, 1); }

namespace {
void put_text(void* cookie, int c) { static_cast<std::string*>(cookie)->push_back(static_cast<char>(c)); }
}  // namespace

std::string Linear(Dag dag) {
  if (!dag) return "(null)";
  std::string out;
  // The address of out comes back to put_text as its cookie, one character at a time.
  print_linear(dag, put_text, nullptr, 0, 0, &out);
  return out;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces earlier content; the stream closes on return, so a reader can open the file straight
// away.
void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

}  // namespace wstest
