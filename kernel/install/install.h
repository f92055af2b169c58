// Starting the kernel: every layer joined in the right order, then start-up, for any program.
#pragma once

struct KernelInstall {
  // Library loading by name: sysinit at start-up, readlib, the system functions. A program
  // that builds the library itself starts without it.
  bool library = true;
};

// Joins the procedure-call, source-file, library, iolib and option layers, then starts the
// kernel from the command line (options, storage, sysinit) and the status line from the words
// start-up used. Answers null, or the message a failed start-up gives.
const char* kernel_install(int argc, char** argv, KernelInstall parts = {});
