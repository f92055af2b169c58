#!/usr/bin/env python3
"""The library's evalf procedures against mpmath and Python's decimal: Pi, gamma and Catalan,
exp, ln, sin, cos, tan, arctan, powers with float exponents and hypergeometric series with
negative denominator parameters, at Digits 10 and 60, on random arguments of as many digits and
on the hard ones (near 1 for ln, near multiples of Pi for sin, large and tiny magnitudes), each
to within one unit in the last place.

    evalf_library_crosscheck.py ORVEX_PROGRAM
"""
import decimal
import random
import sys

import mpmath

import orvex_run

DIGITS = [10, 60]
RANDOM_PER_FUNCTION = 6


def random_float(rng, digits, low, high):
    """A float of `digits` significant digits with exponent (of its first digit) in [low, high]."""
    mantissa = rng.randint(10 ** (digits - 1), 10 ** digits - 1)
    sign = "-" if rng.random() < 0.5 else ""
    return f"{sign}{mantissa}e{rng.randint(low, high) - digits + 1}"


def main():
    program = sys.argv[1]
    rng = random.Random(39)
    cases = []  # (Digits, orvex expression, expected as an mpf at high precision)
    for d in DIGITS:
        mpmath.mp.dps = d + 40
        ctx = decimal.Context(prec=d + 40)
        mp = mpmath.mpf
        cases += [(d, "Pi", mpmath.pi), (d, "gamma", mpmath.euler), (d, "Catalan", mpmath.catalan)]
        args = {
            "exp": ["1", "-1", "100.5", "-200.25", "1e-30"] +
                   [random_float(rng, d, -3, 2) for _ in range(RANDOM_PER_FUNCTION)],
            "ln": ["2", "10", "1.000000001", "0.99999999", "1e-50", "3e40"] +
                  [random_float(rng, d, -5, 5).lstrip("-") for _ in range(RANDOM_PER_FUNCTION)],
            "sin": ["1", "355.0", "3.141592654", "1e20", "-1e-9"] +
                   [random_float(rng, d, -3, 4) for _ in range(RANDOM_PER_FUNCTION)],
            "cos": ["1.570796327", "1e5"] + [random_float(rng, d, -2, 3) for _ in range(3)],
            "tan": ["1.570796327", "-0.5"] + [random_float(rng, d, -2, 3) for _ in range(3)],
            "arctan": ["1", "-3", "1e-20", "1e30"] +
                      [random_float(rng, d, -4, 4) for _ in range(RANDOM_PER_FUNCTION)],
        }
        exact = {"exp": mpmath.exp, "ln": mpmath.log, "sin": mpmath.sin, "cos": mpmath.cos,
                 "tan": mpmath.tan, "arctan": mpmath.atan}
        for f, values in args.items():
            for v in values:
                cases.append((d, f"{f}({v})", exact[f](mp(v))))
        # exp and ln once more through decimal, an independent implementation
        for v in args["exp"][:3]:
            cases.append((d, f"exp({v})", mp(str(ctx.exp(decimal.Decimal(v))))))
        for v in args["ln"][2:5]:
            cases.append((d, f"ln({v})", mp(str(ctx.ln(decimal.Decimal(v))))))
        for _ in range(RANDOM_PER_FUNCTION):
            b = random_float(rng, d, -2, 2).lstrip("-")
            x = random_float(rng, d, -1, 1)
            cases.append((d, f"{b}^({x})", mp(b) ** mp(x)))
            cases.append((d, f"(2/7)^({x})", (mp(2) / 7) ** mp(x)))
        cases.append((d, "2^(0.5)", mpmath.sqrt(2)))
        # hypergeometric series with a denominator parameter below 0, summed by the library
        third = mp(1) / 3
        cases.append((d, "`evalf/hypergeom/kernel`([1], [-1/2], 1/2)", mpmath.hyper([1], [-0.5], 0.5)))
        cases.append((d, "`evalf/hypergeom/kernel`([], [1/3, -5/2], -1/7)",
                      mpmath.hyper([], [third, -2.5], -mp(1) / 7)))
    lines = []
    for d, expression, _ in cases:
        lines.append(f"Digits := {d}:")
        lines.append(f'printf("%a\\n", evalf({expression})):')
    lines.append("quit")
    answers = orvex_run.answers(program, lines, len(cases), timeout=600)
    if answers is None:
        return 1
    failures = 0
    for (d, expression, expected), answer in zip(cases, answers):
        mpmath.mp.dps = d + 40
        want = decimal.Decimal(mpmath.nstr(expected, d + 30, strip_zeros=False))
        got = orvex_run.decimal_answer(answer)
        mantissa = answer.replace("-", "").replace(".", "").split("e")[0].lstrip("0")
        if got is None or len(mantissa) > d or abs(got - want) > orvex_run.ulp(want, d):
            failures += 1
            print(f"Digits={d}: evalf({expression})\n  orvex:  {answer}\n  mpmath: {want}")
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
