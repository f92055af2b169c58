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

/* hinfo(h): [rank, element count, low and high bound of dimension 1, sum of the elements] */
ORVEX_DAG hinfo(const OrvexKernelVector *kv, ORVEX_DAG args) {
  ORVEX_DAG h = kv->Argument(args, 1);
  ORVEX_DAG list = kv->NewList(5);
  int n = kv->SizeOfHFArray(h), i;
  const double *data = kv->DataHFArray(h);
  double sum = 0;
  for (i = 0; i < n; ++i) sum += data[i];
  int values[4] = {kv->RankOfHFArray(h), n, kv->LowerBoundOfHFArray(h, 1), kv->UpperBoundOfHFArray(h, 1)};
  for (i = 0; i < 4; ++i) {
    int slot = i + 1;
    kv->AssignIndexed(list, 1, &slot, kv->MakeInteger(values[i]));
  }
  i = 5;
  kv->AssignIndexed(list, 1, &i, kv->MakeDouble(sum));
  return list;
}

/* squares(n): an hfarray over 1..n of the squares, filled through its data */
ORVEX_DAG squares(const OrvexKernelVector *kv, ORVEX_DAG args) {
  int n = kv->GetInteger(kv->Argument(args, 1)), i;
  ORVEX_DAG h = kv->AllocHFArray(n, 1);
  double *data = kv->DataHFArray(h);
  kv->SetHFArrayBounds(h, 1, 1, n);
  for (i = 0; i < n; ++i) data[i] = (double)(i + 1) * (i + 1);
  return h;
}

/* reshape(h, d, low, high): h with dimension d given new bounds */
ORVEX_DAG reshape(const OrvexKernelVector *kv, ORVEX_DAG args) {
  ORVEX_DAG h = kv->Argument(args, 1);
  kv->SetHFArrayBounds(h, kv->GetInteger(kv->Argument(args, 2)), kv->GetInteger(kv->Argument(args, 3)),
                       kv->GetInteger(kv->Argument(args, 4)));
  return h;
}

/* bytes(b): the element count of the hfarray behind AllocBytes(b), its storage filled with ones */
ORVEX_DAG bytes(const OrvexKernelVector *kv, ORVEX_DAG args) {
  long b = kv->GetInteger(kv->Argument(args, 1)), i;
  double *data = kv->AllocBytes(b);
  for (i = 0; i < (b + 7) / 8; ++i) data[i] = 1;
  return kv->MakeInteger((int)((b + 7) / 8));
}
