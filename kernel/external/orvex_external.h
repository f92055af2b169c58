/* Orvex external calling: what a function of a shared library bound with
 * define_external(name, ORVEX, LIB = "...") receives, and the kernel services it may call.
 *
 * The function is called as
 *     ORVEX_DAG name(const OrvexKernelVector *kv, ORVEX_DAG args);
 * or, when a wrapper of the same name was bound with WRAPLIB = "...", the wrapper as
 *     ORVEX_DAG name(const OrvexKernelVector *kv, void *external, ORVEX_DAG args);
 * `args` is the sequence of the procedure's evaluated arguments; its count and elements come
 * from the last two services. The result is an object made through the services, or
 * ORVEX_NULL for no result.
 *
 * Objects are handles the kernel hands out; they stay valid until the external call returns.
 * Services that take a value accept an object of the wanted kind, a name whose value is one,
 * or evaluate the object one level first. RaiseError does not return.
 *
 * The order of the services is part of the interface. */
#ifndef ORVEX_EXTERNAL_H
#define ORVEX_EXTERNAL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t ORVEX_DAG;
#define ORVEX_NULL ((ORVEX_DAG)0)

typedef struct OrvexKernelVector {
  void *(*AllocBytes)(long bytes);
  ORVEX_DAG (*NewArray)(int dimensions, ...); /* dimensions pairs of int low, high */
  ORVEX_DAG (*AllocCHFArray)(ORVEX_DAG re, ORVEX_DAG im);
  ORVEX_DAG (*AllocHFArray)(int count, int rank);
  ORVEX_DAG (*NewList)(int n);
  void (*Assign)(ORVEX_DAG left, ORVEX_DAG value);
  void (*AssignIndexed)(ORVEX_DAG base, int count, const int *indices, ORVEX_DAG value);
  ORVEX_DAG (*MakeBoolean)(int value);
  ORVEX_DAG (*MakeChar)(char c);
  ORVEX_DAG (*MakeComplex)(double re, double im);
  double *(*DataHFArray)(ORVEX_DAG hfarray);
  ORVEX_DAG (*MakeDouble)(double value);
  void (*RaiseError)(const char *message);
  ORVEX_DAG (*ImagPart)(ORVEX_DAG value);
  ORVEX_DAG (*SelectIndexed)(ORVEX_DAG container, int count, const int *indices);
  int (*IsHFArray)(ORVEX_DAG value);
  ORVEX_DAG (*MakeInteger)(int value);
  int (*LowerBoundOfHFArray)(ORVEX_DAG hfarray, int dimension);
  char (*GetChar)(ORVEX_DAG value);
  double (*GetDouble)(ORVEX_DAG value);
  float (*GetFloat)(ORVEX_DAG value);
  int (*GetInteger)(ORVEX_DAG value);
  long (*GetLong)(ORVEX_DAG value);
  short (*GetShort)(ORVEX_DAG value);
  char *(*GetString)(ORVEX_DAG value); /* kernel memory, valid until the call returns */
  int (*RankOfHFArray)(ORVEX_DAG hfarray);
  ORVEX_DAG (*RealPart)(ORVEX_DAG value);
  void (*SetHFArrayBounds)(ORVEX_DAG hfarray, int dimension, int low, int high);
  int (*SizeOfHFArray)(ORVEX_DAG hfarray);
  ORVEX_DAG (*MakeString)(const char *text);
  int (*UpperBoundOfHFArray)(ORVEX_DAG hfarray, int dimension);
  /* The argument sequence: its length and its i-th element, i from 1. */
  int (*ArgumentCount)(ORVEX_DAG args);
  ORVEX_DAG (*Argument)(ORVEX_DAG args, int i);
} OrvexKernelVector;

#ifdef __cplusplus
}
#endif

#endif
