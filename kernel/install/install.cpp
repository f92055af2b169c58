// Starting the kernel: every layer joined in the right order, then start-up, for any program.
#include "kernel/install/install.h"

#include "kernel/external/external.h"
#include "kernel/files/files.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/iolib/iolib.h"
#include "kernel/kopts/kopts.h"
#include "kernel/library/library.h"
#include "kernel/modular/modular.h"
#include "kernel/numbers/float.h"
#include "kernel/proc/calls.h"
#include "kernel/sysio/file_size_signal.h"
#include "kernel/toplevel/services.h"

const char* kernel_install(int argc, char** argv, KernelInstall parts) {
  file_size_signal_install();
  // The layers join before start-up, so that sysinit is read with all of them in place.
  proc_calls_init();
  if (parts.library) library_init();
  external_install();
  if (const char* failure = kernel_start(argc, argv)) return failure;
  // The first status threshold lies one collection step beyond what start-up used.
  kernel_options_init();
  return nullptr;
}
