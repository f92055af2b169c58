// What the kernel-connection tests share: the ws_ storage set up once, kstub's record and
// script files, and statements parsed and printed over the worksheet's own storage.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/core/dag.h"

namespace wstest {

// ws_kernel_init and the default arena, once per process.
void InitStorage();

// A fresh scratch directory per test, removed with the object.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

 private:
  std::string dir_;
};

// Sets KSTUB_RECORD (and KSTUB_SCRIPT when lines are given) for the children started next.
class StubFiles {
 public:
  explicit StubFiles(const ScratchDir& dir, const std::vector<std::string>& script = {});
  ~StubFiles();
  std::vector<std::string> Record() const;
  // The record lines that begin with the word, without it.
  std::vector<std::string> Lines(const std::string& word) const;

 private:
  std::string record_;
  std::string script_;
};

Dag Parse(const char* text);
std::string Linear(Dag dag);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);

}  // namespace wstest
