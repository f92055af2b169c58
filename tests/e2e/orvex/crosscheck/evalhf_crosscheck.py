#!/usr/bin/env python3
"""evalhf against Python: random integers, rationals and floats must convert to within 10^-15
relative of float(Fraction(...)); sin, cos, exp, erfc and lnGAMMA must lie within 10^-14 of
Python's math module (sin and cos of huge arguments too, where the kernel's own reduction runs).
Above 10, erfc divides by exp(x^2) of a rounded x^2, whose relative error grows to x^2 units in
the last place: there the bound is that, not 10^-14.

    evalhf_crosscheck.py ORVEX_PROGRAM
"""
import decimal
import math
import random
import sys
from fractions import Fraction

import orvex_run

CONVERSION_TOLERANCE = 1e-15
FUNCTION_TOLERANCE = 1e-14


def digits(rng, n):
    return str(rng.randint(1, 9)) + "".join(str(rng.randint(0, 9)) for _ in range(n - 1))


def conversion_cases(rng):
    cases = []  # (expression, exact value)
    for _ in range(60):
        n = int(digits(rng, rng.randint(1, 300)))
        n = -n if rng.random() < 0.3 else n
        cases.append((f"{n}", Fraction(n)))
    for _ in range(60):
        p = int(digits(rng, rng.randint(1, 120)))
        q = int(digits(rng, rng.randint(1, 120)))
        cases.append((f"({p})/({q})", Fraction(p, q)))
    for _ in range(80):
        mantissa = digits(rng, rng.randint(1, 40))
        exponent = rng.randint(-300, 260)
        sign = "-" if rng.random() < 0.3 else ""
        text = f"{sign}{mantissa}e{exponent}"
        cases.append((f"{sign}.{mantissa}e{exponent + len(mantissa)}", Fraction(decimal.Decimal(text))))
    return cases


def function_cases(rng):
    cases = []  # (expression, expected double, tolerance)
    for _ in range(40):
        x = rng.uniform(-50, 50)
        cases.append((f"sin({x!r})", math.sin(x)))
        cases.append((f"cos({x!r})", math.cos(x)))
    for x in [1e22, 1e100, 123456789012.5, 2.0**60, 1e300]:
        cases.append((f"sin({x!r})", math.sin(x)))
        cases.append((f"cos({x!r})", math.cos(x)))
    for _ in range(30):
        x = rng.uniform(-700, 700)
        cases.append((f"exp({x!r})", math.exp(x)))
    for _ in range(30):
        x = rng.uniform(-3, 10)
        cases.append((f"erfc({x!r})", math.erfc(x)))
    for _ in range(15):
        x = rng.uniform(10, 26.5)
        cases.append((f"erfc({x!r})", math.erfc(x), 2 * x * x * sys.float_info.epsilon))
    for _ in range(40):
        x = rng.choice([rng.uniform(0.01, 10), rng.uniform(10, 1e6)])
        cases.append((f"lnGAMMA({x!r})", math.lgamma(x)))
    return cases


def close(got, expected, tolerance):
    if expected == 0:
        return abs(got) <= tolerance
    return abs(got - expected) <= tolerance * abs(expected)


def main():
    program = sys.argv[1]
    rng = random.Random(32)
    conversions = conversion_cases(rng)
    functions = function_cases(rng)
    expressions = [e for e, _ in conversions] + [c[0] for c in functions]
    lines = [f'printf("%a\\n", evalhf({e})):' for e in expressions] + ["quit"]
    answers = orvex_run.answers(program, lines, len(expressions), timeout=120)
    if answers is None:
        return 1
    failures = 0
    checks = [(e, float(v), CONVERSION_TOLERANCE) for e, v in conversions] + \
             [(c[0], c[1], c[2] if len(c) > 2 else FUNCTION_TOLERANCE) for c in functions]
    for (expression, expected, tolerance), answer in zip(checks, answers):
        try:
            got = float(decimal.Decimal(answer))
        except decimal.InvalidOperation:
            got = None
        if got is None or not close(got, expected, tolerance):
            failures += 1
            print(f"evalhf({expression})\n  orvex:  {answer}\n  python: {expected!r}")
    print(f"{len(checks)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
