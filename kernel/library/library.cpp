// Library loading, the missing-names list, the system-function and extension calls, and the
// `readlib` built-in.
#include "kernel/library/library.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "kernel/core/errors.h"
#include "kernel/core/names.h"
#include "kernel/core/roots.h"
#include "kernel/core/storage.h"
#include "kernel/eval/builtins.h"
#include "kernel/eval/eval.h"
#include "kernel/files/files.h"
#include "kernel/io/mformat.h"
#include "kernel/library/messages.h"
#include "kernel/proc/calls.h"
#include "kernel/proc/remember.h"
#include "kernel/simpl/simplify.h"

namespace {

// Library loading's state, in one place.
struct LibraryState {
  bool joined = false;
  LibraryProfileHook profile_hook = nullptr;
  // The missing names, most recent first; the name table they were made in, since a restart
  // builds a new heap and the old NAMEs must then neither be marked nor matched.
  Word missing[MISSING_NAMES_MAX + 1] = {};
  std::uint32_t missing_count = 0;
  Dag missing_table;
};
LibraryState state;

void profile_line(bool entering) {
  if (state.profile_hook != nullptr) state.profile_hook(entering, profile_entry);
}

// One entry line when it starts and one exit line on every way out. While an error unwinds
// through it, a failure to write the exit line must not replace that error.
class ProfileScope {
 public:
  ProfileScope() : unwinding_(std::uncaught_exceptions()) { profile_line(true); }
  ~ProfileScope() noexcept(false) {
    if (std::uncaught_exceptions() == unwinding_) {
      profile_line(false);
      return;
    }
    try {
      profile_line(false);
    } catch (const KernelUnwind&) {
      // the error already on its way out is the one to report
    }
  }
  ProfileScope(const ProfileScope&) = delete;
  ProfileScope& operator=(const ProfileScope&) = delete;

 private:
  int unwinding_;
};


void missing_check_table() {
  if (state.missing_count != 0 && state.missing_table != name_table_dag()) state.missing_count = 0;
}

bool is_missing(Dag name) {
  missing_check_table();
  for (std::uint32_t i = 0; i < state.missing_count; ++i)
    if (state.missing[i] == name.ref) return true;
  return false;
}

void mark_missing_names();

void missing_add(Dag name) {
  // The list is a root in every program, joined to the library or not: the system functions
  // look names up either way.
  gc_add_root_source(mark_missing_names);
  missing_check_table();
  state.missing_table = name_table_dag();
  std::uint32_t end = state.missing_count;
  for (std::uint32_t i = 0; i < state.missing_count; ++i)
    if (state.missing[i] == name.ref) end = i;
  if (end == state.missing_count && state.missing_count < MISSING_NAMES_MAX) ++state.missing_count;
  if (end == MISSING_NAMES_MAX) end = MISSING_NAMES_MAX - 1;  // the oldest drops out
  for (std::uint32_t i = end; i > 0; --i) state.missing[i] = state.missing[i - 1];
  state.missing[0] = name.ref;
  state.missing[state.missing_count] = 0;
}

void mark_missing_names() {
  missing_check_table();
  for (std::uint32_t i = 0; i < state.missing_count; ++i) gc_mark(Dag(state.missing[i]));
}

bool has_value(Dag name) { return name.type() == NAME && name[1] != 0; }

Dag existing_name(const char* text) {
  HashPair p = names_find_name(text);
  return p == HASH_ABSENT ? Dag() : Dag(hashpair_value(p));
}

// The member path of a directory; false when the path would not fit a kernel path.
bool member_path(Dag directory, const char* member, std::string& path) {
  const char* dir = names_symbol_text(directory);
  int n = std::snprintf(nullptr, 0, member_format, dir, '/', member);
  if (n < 0 || static_cast<std::size_t>(n) >= 4096) return false;
  path.assign(static_cast<std::size_t>(n) + 1, '\0');
  std::snprintf(path.data(), path.size(), member_format, dir, '/', member);
  path.resize(static_cast<std::size_t>(n));
  return true;
}

// Reads the member from the directory; true when the file could be read.
bool read_member(Dag directory, const char* member) {
  std::string path;
  if (!member_path(directory, member, path)) return false;
  return read_m_file(path.c_str(), true) != eval_predefined(PN_FAIL);
}

bool is_directory_value(Dag d) { return d && (d.type() == NAME || d.type() == STRING); }

// The path as directories: an EXPSEQ's elements, or the value itself.
std::uint32_t path_count(Dag path) {
  if (!path) return 0;
  return path.type() == EXPSEQ ? path.length() - 1 : 1;
}
Dag path_element(Dag path, std::uint32_t i) { return path.type() == EXPSEQ ? path.op(i + 1) : path; }

Dag library_path_value() { return name_value(eval_predefined(PN_libname)); }

Dag proc_of(Dag value) {
  if (value && value.type() != PROC) value = eval_dag(value);
  return value;
}

Dag call_library_proc(Dag proc, Dag args, Dag procname) {
  GcRoot keep_proc(proc), keep_name(procname);
  Dag simplified = simpl_simplify(args);
  Dag result = call_procedure(proc, simplified, procname);
  if (result) gc_renew(result);
  return result;
}

// The base name of an indexed name, null when a base is not a name.
Dag base_name(Dag f) {
  while (f && f.type() == TABLEREF) f = f.op(1);
  return f && f.type() == NAME ? f : Dag();
}

}  // namespace

void library_set_profile_hook(LibraryProfileHook hook) { state.profile_hook = hook; }

Dag builtin_readlib(BuiltinCall& call) {
  Dag args = call.args;
  std::uint32_t count = eval_seq_count(args);
  if (count < 1) builtin_argument_error(call);
  Dag name = base_name(args.op(1));
  if (!name) builtin_argument_error(call);
  for (std::uint32_t i = 2; i <= count; ++i)
    if (!is_directory_value(args.op(i))) builtin_argument_error(call);
  GcRoot keep_args(args), keep_name(name);
  Dag self = eval_predefined(PN_readlib);
  if (name_value(self) && name_value(self).type() == PROC) {
    if (Dag hit = remember_lookup(name_value(self), args)) {
      name.set_op(1, hit);
      dag_write_barrier(name);
      return hit;
    }
  }
  ProfileScope profile;
  Dag before = name_value(name);
  bool all_failed = true;
  if (count == 1) {
    if (readlib_builtin(name, library_path_value()) == 0) kernel_error_fmt(not_in_library, names_symbol_text(name));
    all_failed = false;
  } else {
    for (std::uint32_t i = 2; i <= count && all_failed; ++i) {
      std::string file = names_symbol_text(args.op(i));
      if (read_statement(file.c_str(), true, false) != eval_predefined(PN_FAIL)) all_failed = false;
    }
  }
  Dag after = name_value(name);
  if (after == before) {
    if (count > 1 && all_failed) kernel_error_fmt(not_found, names_symbol_text(name));
    kernel_error_fmt(ineffective_readlib, names_symbol_text(name));
  }
  if (name_value(self) && name_value(self).type() == PROC) remember_store(name_value(self), args, after);
  return after;
}

bool library_name_refused(const char* member) {
  if (member[0] == '/') return true;
  for (const char* p = member;;) {
    const char* slash = std::strchr(p, '/');
    std::size_t n = slash ? static_cast<std::size_t>(slash - p) : std::strlen(p);
    if (n == 2 && p[0] == '.' && p[1] == '.') return true;
    if (!slash) return false;
    p = slash + 1;
  }
}

Dag readlib_load(const char* prefix, const char* name) {
  std::size_t total = std::strlen(prefix) + std::strlen(name);
  if (total > LIBRARY_NAME_MAX) return Dag();
  std::string member = std::string(prefix) + name;
  if (Dag m = existing_name(member.c_str())) {
    if (has_value(m)) return m;
    if (is_missing(m)) return Dag();
  }
  if (!library_name_refused(member.c_str())) {
    GcRoot path(library_path_value());
    std::uint32_t n = path_count(path);
    for (std::uint32_t i = 0; i < n; ++i) {
      Dag dir = path_element(path, i);
      if (!is_directory_value(dir)) return Dag();
      bool read;
      {
        ProfileScope profile;
        read = read_member(dir, member.c_str());
      }
      if (read) return existing_name(member.c_str());
    }
  }
  missing_add(intern_name(member.c_str()));
  return Dag();
}

int readlib_builtin(Dag name, Dag path) {
  if (is_missing(name)) return 0;
  GcRoot keep_name(name), keep_path(path);
  std::uint32_t n = path_count(path);
  for (std::uint32_t i = 0; i < n; ++i)
    if (!is_directory_value(path_element(path, i))) kernel_error(libname_improper);
  std::string member = names_symbol_text(name);
  if (!library_name_refused(member.c_str())) {
    for (std::uint32_t i = 0; i < n; ++i)
      if (read_member(path_element(path, i), member.c_str())) return 1;
  }
  missing_add(name);
  return 0;
}

Dag call_system_function(const char* prefix, const char* name, Dag args) {
  GcRoot keep_args(args);
  Dag q = readlib_load(prefix, name);
  if (q) {
    GcRoot keep_q(q);
    Dag value = proc_of(name_value(q) ? name_value(q) : q);
    if (value && value.type() == PROC) return call_library_proc(value, args, q);
  }
  kernel_error_fmt(missing_system_function, prefix, name);
}

Dag call_extension(const char* prefix, Dag f, Dag args) {
  GcRoot keep_f(f), keep_args(args);
  Dag base = base_name(f);
  if (!base) kernel_error(external_name_expected);
  std::string text = names_symbol_text(base);
  Dag s = readlib_load(prefix, text.c_str());
  if (!s || s.type() != NAME || !has_value(s)) return Dag();
  GcRoot keep_s(s);
  Dag proc = proc_of(name_value(s));
  if (!proc || proc.type() != PROC) return Dag();
  GcRoot keep_proc(proc);
  Dag procname = s;
  if (f.type() == TABLEREF) procname = simpl_simplify(new_dag3(TAG_TABLEREF, s.ref, f.op(2).ref));
  return call_library_proc(proc, args, procname);
}

std::uint32_t library_missing_names_count() {
  missing_check_table();
  return state.missing_count;
}
Dag library_missing_name(std::uint32_t i) { return i < library_missing_names_count() ? Dag(state.missing[i]) : Dag(); }
void library_missing_names_clear() { state.missing_count = 0; }

Dag library_sysinit() {
  if (!state.joined) return Dag();
  Dag m = readlib_load("", "sysinit");
  return m ? name_value(m) : Dag();
}

void library_init() {
  state.joined = true;
}
