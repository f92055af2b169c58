// The polynomial built-ins: add and mul, expand, coefficients and degrees, divide, normal,
// numerators and denominators, content and max-norm.
#pragma once

// Puts this layer's built-ins into the dispatch table; call after eval_init (again on restart).
void poly_init();
