// A small recording front end: statements in, the interface requests the kernel sent out, each
// printed as "STREAM: arguments". Error, interrupt and diagnostic lines show their text fragments
// joined; other requests show their arguments in linear form separated by ", ".
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/gc/collector.h"
#include "kernel/iface/interface.h"
#include "kernel/install/install.h"
#include "kernel/numbers/integer.h"
#include "kernel/parse/parser.h"
#include "kernel/parse/printer.h"
#include "kernel/toplevel/services.h"
#include "kernel/toplevel/toplevel.h"

using Requests = std::vector<std::string>;

inline void append_char(void* user, int ch) { static_cast<std::string*>(user)->push_back(static_cast<char>(ch)); }
inline void append_error(void* user, const char* message) {
  *static_cast<std::string*>(user) += std::string("<print error: ") + message + ">";
}

inline std::string linear_text(Dag d) {
  std::string out;
  if (!d) return "<none>";
  if (dag_is_null_value(d)) return "NULL";
  print_linear(d, append_char, append_error, 0, 0, &out);
  return out;
}

inline std::string fragment_text(Dag d) {
  if (d.type() == NAME || d.type() == STRING) return names_symbol_text(d);
  return linear_text(d);
}

inline std::string request_text(Dag request) {
  if (request.type() != FUNCTION || request.op(1).type() != NAME) return "<not a request>";
  std::string head = names_symbol_text(request.op(1));
  std::string stream = head.rfind("INTERFACE_", 0) == 0 ? head.substr(10) : head;
  Dag args = request.op(2);
  std::string text;
  bool fragments = stream == "ERROR" || stream == "INTR" || stream == "DIAG";
  for (std::uint32_t i = 1; args.type() == EXPSEQ && i < args.length(); ++i) {
    if (fragments) {
      text += fragment_text(args.op(i));
    } else {
      if (!text.empty()) text += ", ";
      text += args.op(i).type() == NAME ? names_symbol_text(args.op(i)) : linear_text(args.op(i));
    }
  }
  return text.empty() ? stream : stream + ": " + text;
}

struct Recorder {
  Requests requests;
  Dag answer;  // what every request is answered with (null: NULL)
  int interrupts = 0;  // polls that answer "interrupted"
  // A request whose text starts with this is answered by unwinding with the code (0: none), as
  // a front end does that quits or restarts from its handler.
  std::string unwind_at;
  int unwind_code = 0;
};

inline Dag record_callback(void* cookie, Dag request) {
  auto* r = static_cast<Recorder*>(cookie);
  r->requests.push_back(request_text(request));
  if (r->unwind_code != 0 && r->requests.back().rfind(r->unwind_at, 0) == 0) {
    int code = r->unwind_code;
    r->unwind_code = 0;
    error_raise_unwind(code);
  }
  return r->answer ? r->answer : NULL_DAG;
}

inline int record_poll(void* cookie) {
  auto* r = static_cast<Recorder*>(cookie);
  if (r->interrupts == 0) return 0;
  --r->interrupts;
  return 1;
}

struct TextInput {
  std::string text;
  std::size_t index = 0;
  std::string syntax_error;
};

inline int text_source(void* user) {
  auto* in = static_cast<TextInput*>(user);
  if (in->index >= in->text.size()) return -1;
  return static_cast<unsigned char>(in->text[in->index++]);
}

inline void text_syntax_error(void* user, long, const char* message) {
  static_cast<TextInput*>(user)->syntax_error = message;
}
inline void text_end_of_input(void*, long) {}

// Parses the statements of a text one by one and hands each to `run` with its print flag.
template <typename F>
void each_statement(const std::string& text, F run) {
  TextInput in;
  in.text = text;
  unsigned flags = PARSE_RESET_LOOKAHEAD;
  for (;;) {
    int print_flag = 1;
    Dag s = parse_statement(text_source, text_end_of_input, text_syntax_error, nullptr, nullptr, flags,
                            &print_flag, &in);
    flags = 0;
    if (!s) {
      if (!in.syntax_error.empty()) ADD_FAILURE() << "syntax error: " << in.syntax_error;
      return;
    }
    if (s.type() == CONTROL) return;
    run(s, print_flag);
  }
}

// A scratch directory, removed with its files afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    char pattern[] = "/tmp/orvex-toplevel-XXXXXX";
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "/tmp";
  }
  ~ScratchDir() {
    std::string command = "rm -rf '" + path_ + "'";
    if (std::system(command.c_str()) != 0) {}
  }
  const std::string& path() const { return path_; }
  std::string file(const std::string& relative, const std::string& contents) const {
    std::string full = path_ + "/" + relative;
    std::string dir = full.substr(0, full.rfind('/'));
    std::string command = "mkdir -p '" + dir + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "mkdir " << dir;
    std::ofstream(full) << contents;
    return full;
  }
  std::string dir(const std::string& relative) const {
    std::string full = path_ + "/" + relative;
    std::string command = "mkdir -p '" + full + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << "mkdir " << full;
    return full;
  }

 private:
  std::string path_;
};

// Sets or unsets an environment variable for a scope.
class EnvScope {
 public:
  EnvScope(const char* name, const char* value) : name_(name) {
    const char* old = std::getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~EnvScope() {
    if (had_) {
      setenv(name_.c_str(), old_.c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::string old_;
  bool had_ = false;
};

// kernel_start (or, installed set, kernel_install) with the given options; "" on success, else
// the returned text.
inline std::string start_kernel(std::vector<std::string> options, bool installed = false) {
  std::vector<std::string> words = {"orvex"};
  for (auto& o : options) words.push_back(o);
  static std::vector<std::vector<char>> storage;
  storage.clear();
  std::vector<char*> argv;
  for (auto& w : words) {
    storage.emplace_back(w.begin(), w.end());
    storage.back().push_back('\0');
  }
  for (auto& s : storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(words.size());
  const char* r = installed ? kernel_install(argc, argv.data()) : kernel_start(argc, argv.data());
  return r != nullptr ? r : "";
}

// A kernel installed in a scratch tree with a source sysinit, HOME pointing at a scratch home.
class TopLevelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A collection comes as late as in a fresh process, whatever the tests before allocated.
    gc_set_collection_step(GC_COLLECTION_STEP_DEFAULT);
    install_ = tree_.dir("install");
    tree_.file("install/lib/src/sysinit", "sysinit := 1:\n");
    home_ = tree_.dir("home");
    orvex_ = std::make_unique<EnvScope>("ORVEX", install_.c_str());
    home_env_ = std::make_unique<EnvScope>("HOME", home_.c_str());
  }
  void TearDown() override {
    // Whatever the test left behind must survive a collection: roots the top level forgot show
    // up here as a broken heap.
    if (name_table_dag()) {  // a kernel was started in this process
      collect_garbage();
      std::string why;
      EXPECT_TRUE(storage_heap_check(&why)) << why;
    }
    kernel_settings.warnlevel = 3;
    kernel_settings.errorbreak = 1;
    kernel_settings.quiet = 0;
    kernel_settings.test_mode = 0;
    kernel_settings.prettyprint = 1;
    copy_text_bounded(kernel_settings.prompt, "> ", sizeof kernel_settings.prompt);
    // The recorder goes with this test: the kernel must not keep its cookie, or the next test's
    // collection would send its status line to a recorder that is gone.
    toplevel_connection_install(nullptr, nullptr, nullptr);
  }

  // Starts the kernel and makes the first call; answers the first call's requests.
  Requests boot(std::vector<std::string> options = {}, int print_flag = 0) {
    return boot_kernel(std::move(options), print_flag, false);
  }
  // The same with every layer joined as the programs join them (kernel_install).
  Requests boot_installed(std::vector<std::string> options = {}) {
    return boot_kernel(std::move(options), 0, true);
  }
  Requests boot_kernel(std::vector<std::string> options, int print_flag, bool installed) {
    std::string failure = start_kernel(std::move(options), installed);
    EXPECT_EQ(failure, "");
    rec_.requests.clear();
    kernel_toplevel(Dag(), record_callback, record_poll, print_flag, 0, &rec_);
    return take();
  }

  // Runs each statement of the text as the terminal would; answers the requests sent.
  Requests run(const std::string& text, int copy = 0) {
    rec_.requests.clear();
    each_statement(text, [&](Dag s, int print_flag) {
      last_value_ = kernel_toplevel(s, record_callback, record_poll, print_flag, copy, &rec_);
    });
    return take();
  }

  // The requests of the statements other than their DONE markers.
  Requests ask(const std::string& text) {
    Requests out;
    for (std::string& r : run(text))
      if (r != "DONE") out.push_back(r);
    return out;
  }

  Requests take() {
    Requests r = std::move(rec_.requests);
    rec_.requests.clear();
    return r;
  }

  std::string libdir() const { return install_ + "/lib"; }

  ScratchDir tree_;
  std::string install_;
  std::string home_;
  std::unique_ptr<EnvScope> orvex_;
  std::unique_ptr<EnvScope> home_env_;
  Recorder rec_;
  Dag last_value_;
};
