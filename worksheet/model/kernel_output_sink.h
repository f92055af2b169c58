// ZKernelOutputSink: where the kernel's output for one execution group goes.
#pragma once

#include <cstdio>
#include <memory>

#include "kernel/core/dag.h"

class ZElement;
class ZExecGroup;

// Output kinds of kernel output.
inline constexpr int OUTPUT_MATH = 2;
inline constexpr int OUTPUT_WARNING = 3;
inline constexpr int OUTPUT_ERROR = 4;
inline constexpr int OUTPUT_DIAGNOSTIC = 5;
inline constexpr int OUTPUT_DONE = 6;
inline constexpr int OUTPUT_TEXT = 7;
inline constexpr int OUTPUT_PLOT2D = 8;
inline constexpr int OUTPUT_PLOT3D = 9;
inline constexpr int OUTPUT_INCOMPLETE = 12;

class ZKernelOutputSink {
 public:
  virtual ~ZKernelOutputSink() = default;
  // Output for the group begins.
  virtual void BeginResult() = 0;
  // The group's input has been handled: finish the output, mark the group ready.
  virtual void EndInput() = 0;
  // Drop the pending output.
  virtual void ClearPending() = 0;
  // One output record.
  virtual void Receive(Dag dag, int kind) = 0;
  // Finish the output and bring the caret into view; answers 0.
  virtual int Finish() = 0;
  // A request that produced no output.
  virtual void MarkNotReady() = 0;
};

// What an execution group asks of its document's kernel session; a document without a kernel
// connection has none.
class ZExecSession {
 public:
  virtual ~ZExecSession() = default;
  // Parses the text into statements and queues them for the sink (or reports a syntax error to
  // it at once).
  virtual void SubmitInput(ZKernelOutputSink* sink, const char* text) = 0;
  virtual int IsReadLineWaiting() const = 0;
  // The waiting READLINE request carried the integer 0 as its first operand.
  virtual int ReadLineTakesHelp() const = 0;
  // The user's line for the waiting READLINE; the wait ends.
  virtual void AnswerReadLine(const char* text) = 0;
  virtual ZExecGroup* AnsweringGroup() const = 0;
  virtual void SetAnsweringGroup(ZExecGroup* group) = 0;
  virtual int ReplacesOutput() const = 0;
  virtual int NewGroupAfterExecution() const = 0;
  // The file of writeto and appendto; null when none is open.
  virtual std::FILE* RedirectFile() const = 0;
  // A "?topic" input line: the help page of the topic and section.
  virtual void OpenHelpPage(const char* topic, const char* section) = 0;
  // The start-up group while it is outside the tree, handed over to the caller; null otherwise.
  virtual std::unique_ptr<ZElement> TakeStartGroup(ZElement* group) = 0;
  // The text parsed and run as one synchronous kernel query: the answer in display form, in the
  // parser's memory until its next reset; null without an answer or a kernel link.
  virtual Dag QueryText(const char* text) = 0;
};
