/* A wrapper for twice: calls the function it wraps and adds one. */
#include "orvex_external.h"

typedef ORVEX_DAG (*External)(const OrvexKernelVector *, ORVEX_DAG);

ORVEX_DAG twice(const OrvexKernelVector *kv, void *external, ORVEX_DAG args) {
  ORVEX_DAG r = ((External)external)(kv, args);
  return kv->MakeInteger(kv->GetInteger(r) + 1);
}
