#!/usr/bin/env python3
"""The hypergeometric kernel against Python's decimal: F([], [], 1.0) is exp(1) and F([1], [], z)
is 1/(1 - z) (|z| <= 1/2, so that the terms needed stay below the limit), at Digits 50 and
500, to within one unit in the last place.

    hypergeom_crosscheck.py ORVEX_PROGRAM
"""
import decimal
import fractions
import random
import sys

import orvex_run

DIGITS = [50, 500]
Z_PER_DIGITS = 6


def main():
    program = sys.argv[1]
    rng = random.Random(29)
    cases = []  # (Digits, call text, expected Decimal)
    for d in DIGITS:
        ctx = decimal.Context(prec=d + 20)
        cases.append((d, "([], [], 1.0)", ctx.exp(1)))
        cases.append((d, "([], [], -1)", ctx.exp(-1)))
        for _ in range(Z_PER_DIGITS):
            z = fractions.Fraction(rng.randint(-999, 999), rng.randint(2000, 5000))
            text = f"{z.numerator}/{z.denominator}"
            if rng.random() < 0.5:  # a float argument: its exact value is what is summed
                text = f"{rng.randint(-50000, 50000)}e-5"
                z = fractions.Fraction(decimal.Decimal(text))
            expected = ctx.divide(z.denominator, z.denominator - z.numerator)
            cases.append((d, f"([1], [], {text})", expected))
    lines = []
    for d, call, _ in cases:
        lines.append(f"Digits := {d}:")
        lines.append(f'printf("%a\\n", `evalf/hypergeom/kernel`{call}):')
    lines.append("quit")
    answers = orvex_run.answers(program, lines, len(cases), timeout=300)
    if answers is None:
        return 1
    failures = 0
    for (d, call, expected), answer in zip(cases, answers):
        got = orvex_run.decimal_answer(answer)
        if got is None or abs(got - expected) > orvex_run.ulp(expected, d):
            failures += 1
            print(f"Digits={d}: F{call}\n  orvex:  {answer}\n  python: {expected}")
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
