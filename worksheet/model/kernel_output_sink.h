// ZKernelOutputSink: where the kernel's output for one execution group goes.
#pragma once

#include "kernel/core/dag.h"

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
