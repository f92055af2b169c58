// Hardware floats: conversion between DAG numbers and doubles, the special functions computed
// by the kernel itself, and evalhf, which evaluates expressions and procedures in doubles.
#pragma once

#include <cstdint>

#include "kernel/core/dag.h"

// ---- Conversion tables ----
constexpr int DECIMAL_POWER_LOW = -307;   // entry 0 holds 10^-307
constexpr int DECIMAL_POWER_HIGH = 308;   // entry 615 holds 10^308
constexpr int DECIMAL_POWER_COUNT = DECIMAL_POWER_HIGH - DECIMAL_POWER_LOW + 1;
// Below this magnitude a double counts as zero in both directions.
constexpr double HFLOAT_ZERO_BOUND = 1.0000001e-307;

// 10^k as hi + lo: hi has at most 21 significant bits (hi times any integer below 2^32 is exact)
// and never exceeds 10^k; lo is the double nearest 10^k - hi.
struct DecimalPower {
  double hi;
  double lo;
};
extern DecimalPower decimal_power_table[DECIMAL_POWER_COUNT];
// 10000^i for i = 0..6 and their reciprocals (entry 0 of the reciprocals is 1).
extern double hf_power_10000[7];
extern double hf_reciprocal_10000[7];

// Builds the tables above exactly, from big integers; start-up calls it before ieee_init.
void hfloat_tables_init();

// ---- Conversions ----
double hfloat_of_integer(Dag x);  // INTPOS or INTNEG; beyond 307 digits an infinity
double hfloat_of_float(Dag x);    // FLOAT; "integer too large in context" for a huge exponent
// The one way a double becomes a DAG: a name for the special values, the integer 0, or a FLOAT.
Dag hfloat_to_dag(double x);

// ---- Special functions (no allocation) ----
extern int hf_sign;  // sign of GAMMA at the last lnGAMMA argument that reached its main part
int hf_exponent(double x);
double hf_scale2(double x, int n);
double hf_exp(double x);
double hf_sincos(double x, int sine);
double hf_sinh(double x);
double hf_cosh(double x);
double hf_tanh(double x);
double hf_arcsinh(double x);
double hf_arctanh(double x);  // "invalid argument for arctanh" outside (-1, 1)
double hf_erfc(double x);
double hf_lngamma(double x);  // ln |GAMMA(x)|; "singularity encountered in lnGAMMA"
double hf_lngamma1p(double x);

// ---- The evaluator ----
// Starts a run: both caches emptied, no current frame; the double of e.
double evalhf_double(Dag e);
double evalhf_eval(Dag e);
bool evalhf_bool(Dag c);
double hf_power(double x, double y);
// The built-in evalhf: the DAG of evalhf_double(argument).
Dag evalhf_builtin(Dag argument);
