// The IEEE double environment: byte order, special values and constants, classification.
#pragma once

extern double PosInfinity;
extern double NegInfinity;
extern double QuietNaN;
extern double SignalNaN;
extern double ieee_pi;
extern double ieee_catalan;
extern double ieee_euler_gamma;

// Checks the byte order, builds the values above and tests them; system error on failure.
void ieee_init();

bool is_pos_infinity(double x);
bool is_neg_infinity(double x);
bool is_quiet_nan(double x);
bool is_signal_nan(double x);
