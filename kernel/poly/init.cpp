// Joining the polynomial built-ins to the kernel.
#include "kernel/poly/poly.h"

#include "kernel/poly/expand.h"
#include "kernel/poly/poly_internal.h"

void poly_init() {
  expand_install();
  addmul_install();
  coeffs_install();
  divide_install();
  normal_install();
  content_install();
}
