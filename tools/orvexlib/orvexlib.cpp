// orvexlib: builds a library archive from source files. Every name that a file assigns at its top
// level is saved as the member "<name>.m" of a fresh orvex.lib and orvex.ind in the directory.
//   orvexlib [kernel options] DIRECTORY FILE...
// The kernel options go to the kernel as they would for orvex (-b names the library whose
// src/sysinit starts the kernel, -s skips the start-up files).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/getopt.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/eval/builtins.h"
#include "kernel/files/files.h"
#include "kernel/install/install.h"
#include "kernel/io/archive.h"
#include "kernel/io/limits.h"
#include "kernel/io/mformat.h"
#include "kernel/parse/parser.h"
#include "kernel/proc/calls.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"

namespace {

// Index blocks of a new archive: room for 512 members before the probing gets long.
constexpr std::uint32_t NEW_INDEX_BLOCKS = 8;

bool failed = false;

// Errors of the statements read are the tool's failure; everything else stays quiet.
Dag tool_callback(void*, Dag request) {
  if (request.type() == FUNCTION && request.op(1).type() == NAME) {
    std::string head = names_symbol_text(request.op(1));
    if (head == "INTERFACE_ERROR" || head == "INTERFACE_STOP") {
      if (head == "INTERFACE_ERROR") failed = true;
      Dag args = request.op(2);
      std::string text;
      for (std::uint32_t i = 1; args.type() == EXPSEQ && i < args.length(); ++i)
        if (args.op(i).type() == NAME || args.op(i).type() == STRING) text += names_symbol_text(args.op(i));
      if (!text.empty()) std::fprintf(stderr, "orvexlib: %s\n", text.c_str());
    }
  }
  return NULL_DAG;
}

struct TextInput {
  std::string text;
  std::size_t index = 0;
  std::string syntax_error;
};

int text_source(void* user) {
  auto* in = static_cast<TextInput*>(user);
  if (in->index >= in->text.size()) return -1;
  return static_cast<unsigned char>(in->text[in->index++]);
}
void text_syntax_error(void* user, long, const char* message) {
  static_cast<TextInput*>(user)->syntax_error = message;
}
void text_end_of_input(void*, long) {}

void note_assigned(Dag lhs, std::vector<std::string>& names) {
  if (lhs.type() == NAME) {
    std::string n = names_symbol_text(lhs);
    for (const std::string& seen : names)
      if (seen == n) return;
    names.push_back(n);
  } else if (lhs.type() == EXPSEQ) {
    for (std::uint32_t i = 1; i < lhs.length(); ++i) note_assigned(lhs.op(i), names);
  }
}

// Runs the file's statements; answers false after a syntax error or an error of a statement.
bool run_file(const char* path, std::vector<std::string>& names) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "orvexlib: could not open `%s` for reading\n", path);
    return false;
  }
  std::stringstream contents;
  contents << file.rdbuf();
  TextInput in;
  in.text = contents.str();
  unsigned flags = PARSE_RESET_LOOKAHEAD;
  for (;;) {
    int print_flag = 0;
    GcRoot statement(parse_statement(text_source, text_end_of_input, text_syntax_error, nullptr, nullptr,
                                     flags, &print_flag, &in));
    flags = 0;
    Dag s = statement;
    if (!s) {
      if (in.syntax_error.empty()) return true;
      std::fprintf(stderr, "orvexlib: %s: %s\n", path, in.syntax_error.c_str());
      return false;
    }
    if (s.type() == CONTROL) return true;
    if (s.type() == ASSIGN) note_assigned(s.op(1), names);
    kernel_toplevel(s, tool_callback, nullptr, 0, 0, nullptr);
    if (failed) {
      std::fprintf(stderr, "orvexlib: in `%s`\n", path);
      return false;
    }
  }
}

bool make_empty_archive(const std::string& directory) {
  std::string index = directory + "/orvex.ind";
  std::string data = directory + "/orvex.lib";
  int fd = ::open(index.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = ::ftruncate(fd, static_cast<off_t>(NEW_INDEX_BLOCKS) * ARCHIVE_BLOCK_BYTES) == 0;
  ::close(fd);
  fd = ::open(data.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  ::close(fd);
  return ok;
}

// Saves the names under the member "<member>.m", through the top level, which reports a failed
// save as an error. The saves go into the archive while its directory is the library path.
bool save_member(const std::string& directory, const std::string& member,
                 const std::vector<std::string>& names) {
  if (member.size() + 2 > ARCHIVE_MEMBER_NAME_MAX) {
    std::fprintf(stderr, "orvexlib: `%s` is too long for a member name\n", member.c_str());
    return false;
  }
  std::string path = directory + "/" + member + ".m";
  std::string list;
  for (const std::string& name : names) {
    if (path.find('"') != std::string::npos || path.find('\\') != std::string::npos ||
        name.find('`') != std::string::npos) {
      std::fprintf(stderr, "orvexlib: cannot save `%s` under `%s`\n", name.c_str(), path.c_str());
      return false;
    }
    list += "`" + name + "`, ";
  }
  TextInput in;
  in.text = "save " + list + "\"" + path + "\":";
  GcRoot statement(parse_statement(text_source, text_end_of_input, text_syntax_error, nullptr, nullptr,
                                   PARSE_RESET_LOOKAHEAD, nullptr, &in));
  if (!Dag(statement)) {
    std::fprintf(stderr, "orvexlib: cannot save `%s`: %s\n", member.c_str(), in.syntax_error.c_str());
    return false;
  }
  Dag libname = eval_predefined(PN_libname);
  std::uint32_t kept = libname[1];
  libname[1] = intern_string(directory.c_str()).ref;
  kernel_toplevel(statement, tool_callback, nullptr, 0, 0, nullptr);
  eval_predefined(PN_libname)[1] = kept;
  return !failed;
}

bool is_sysinit_file(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return path.compare(slash == std::string::npos ? 0 : slash + 1, std::string::npos, "sysinit") == 0;
}

int build(int argc, char** argv) {
  // The library is what is being built: the kernel starts without it.
  KernelInstall parts;
  parts.library = false;
  if (const char* failure = kernel_install(argc, argv, parts)) {
    std::fprintf(stderr, "%s\n", failure);
    return 1;
  }
  kernel_toplevel(Dag(), tool_callback, nullptr, 0, 0, nullptr);
  failed = false;
  if (argc - getopt_index < 2) {
    std::fprintf(stderr, "Usage: orvexlib [-options] directory file...\n");
    return 1;
  }
  std::string directory = argv[getopt_index];
  while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
  if (!make_empty_archive(directory)) {
    std::fprintf(stderr, "orvexlib: could not create the archive in `%s`\n", directory.c_str());
    return 1;
  }
  // Each file is saved as soon as it has run, so a later file that assigns a name again (a
  // library procedure that sysinit defines through readlib) leaves the earlier member as it was.
  // Everything sysinit assigns is one member: loading it at start-up is what sets those names.
  for (int i = getopt_index + 1; i < argc; ++i) {
    std::vector<std::string> names;
    if (!run_file(argv[i], names)) return 1;
    if (is_sysinit_file(argv[i])) {
      if (!names.empty() && !save_member(directory, "sysinit", names)) return 1;
      continue;
    }
    for (const std::string& name : names)
      if (!save_member(directory, name, {name})) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    int status = build(argc, argv);
    archive_close_all();
    return status;
  } catch (const KernelUnwind&) {
    std::fprintf(stderr, "orvexlib: stopped by an error\n");
    return 1;
  }
}
