/* A library of external functions: doubling an integer, and the services seen from C. */
#include <stddef.h>

#include "orvex_external.h"

ORVEX_DAG twice(const OrvexKernelVector *kv, ORVEX_DAG args) {
  return kv->MakeInteger(2 * kv->GetInteger(kv->Argument(args, 1)));
}

ORVEX_DAG nothing(const OrvexKernelVector *kv, ORVEX_DAG args) {
  (void)kv;
  (void)args;
  return ORVEX_NULL;
}

/* parts(z): [RealPart(z), ImagPart(z)] */
ORVEX_DAG parts(const OrvexKernelVector *kv, ORVEX_DAG args) {
  ORVEX_DAG z = kv->Argument(args, 1);
  ORVEX_DAG list = kv->NewList(2);
  int one = 1, two = 2;
  kv->AssignIndexed(list, 1, &one, kv->RealPart(z));
  kv->AssignIndexed(list, 1, &two, kv->ImagPart(z));
  return list;
}

/* pick(container, i, j, ...): the entry at the indices */
ORVEX_DAG pick(const OrvexKernelVector *kv, ORVEX_DAG args) {
  int n = kv->ArgumentCount(args) - 1, indices[8], i;
  for (i = 0; i < n && i < 8; ++i) indices[i] = kv->GetInteger(kv->Argument(args, i + 2));
  return kv->SelectIndexed(kv->Argument(args, 1), n, indices);
}

/* describe(s, x, c): a string made from a string, a double and a character */
ORVEX_DAG describe(const OrvexKernelVector *kv, ORVEX_DAG args) {
  static char text[256];
  const char *s = kv->GetString(kv->Argument(args, 1));
  double x = kv->GetDouble(kv->Argument(args, 2));
  char c = kv->GetChar(kv->Argument(args, 3));
  size_t i = 0;
  while (s[i] && i < 200) { text[i] = s[i]; ++i; }
  text[i++] = c;
  text[i] = 0;
  if (x > 1.0) kv->RaiseError("too large a value from C");
  return kv->MakeString(text);
}

/* half(x): x / 2 as a double */
ORVEX_DAG half(const OrvexKernelVector *kv, ORVEX_DAG args) {
  return kv->MakeDouble(kv->GetDouble(kv->Argument(args, 1)) / 2);
}

/* forged(): an object the kernel never gave out */
ORVEX_DAG forged(const OrvexKernelVector *kv, ORVEX_DAG args) {
  (void)kv;
  (void)args;
  return (ORVEX_DAG)12345;
}
