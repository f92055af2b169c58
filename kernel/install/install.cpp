// Starting the kernel: every layer joined in the right order, then start-up, for any program.
#include "kernel/install/install.h"

#include <cstdint>

#include "kernel/eval/builtins.h"
#include "kernel/external/external.h"
#include "kernel/files/files.h"
#include "kernel/hfloat/hfarray.h"
#include "kernel/hfloat/hfloat.h"
#include "kernel/io/limits.h"
#include "kernel/io/mformat.h"
#include "kernel/simpl/simplify.h"
#include "kernel/iolib/iolib.h"
#include "kernel/kopts/kopts.h"
#include "kernel/library/library.h"
#include "kernel/modular/modular.h"
#include "kernel/numbers/float.h"
#include "kernel/proc/calls.h"
#include "kernel/toplevel/services.h"

namespace {

// What the .m codec asks of the kernel's names: the predefined NAME of a built-in number.
Dag builtin_name(std::uint32_t index) {
  if (index < BUILTIN_NAME_FIRST || index > BUILTIN_NAME_LAST || index >= PREDEFINED_NAME_COUNT)
    return Dag();
  return predefined_names[index];
}

}  // namespace

const char* kernel_install(int argc, char** argv, KernelInstall parts) {
  mformat_services.builtin_name = builtin_name;
  mformat_services.simplify = simpl_simplify;
  // The layers join before start-up, so that sysinit is read with all of them in place.
  proc_calls_init();
  if (parts.library) library_init();
  iolib_builtins_init();
  hypergeom_install();
  external_install();
  modular_builtins_init();
  evalhf_install();
  hfarray_install();
  if (const char* failure = kernel_start(argc, argv)) return failure;
  // The first status threshold lies one collection step beyond what start-up used.
  kernel_options_init();
  return nullptr;
}
