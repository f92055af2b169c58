#!/usr/bin/env python3
"""Software floats against Python's decimal (ROUND_HALF_UP): evalf of random rationals, and sums,
products and quotients of operands rounded to Digits, must match exactly; integer powers and
square roots must lie within one unit in the last place of the correctly rounded value.

    float_crosscheck.py ORVEX_PROGRAM
"""
import decimal
import random
import sys

import orvex_run

DIGITS = [1, 10, 57, 500]
RATIONALS_PER_DIGITS = 25
OPERATIONS_PER_DIGITS = 20
POWERS_PER_DIGITS = 10


def random_integer(rng, max_digits):
    n = rng.randint(1, max_digits)
    text = str(rng.randint(1, 9)) + "".join(str(rng.randint(0, 9)) for _ in range(n - 1))
    return -int(text) if rng.random() < 0.3 else int(text)


def random_float(rng, digits):
    """A float literal of at most `digits` digits and its exact Decimal."""
    n = rng.randint(1, digits)
    mantissa = str(rng.randint(1, 9)) + "".join(str(rng.randint(0, 9)) for _ in range(n - 1))
    exponent = rng.randint(-40, 40)
    sign = "-" if rng.random() < 0.3 else ""
    text = f"{sign}.{mantissa}e{exponent}"
    return text, decimal.Decimal(text)


def context(digits):
    return decimal.Context(prec=digits, rounding=decimal.ROUND_HALF_UP, Emax=10**9, Emin=-10**9)


def build_cases(rng):
    cases = []  # (Digits, expression text, expected Decimal, exact?)
    for d in DIGITS:
        ctx = context(d)
        for _ in range(RATIONALS_PER_DIGITS):
            p, q = random_integer(rng, 300), abs(random_integer(rng, 300)) or 1
            cases.append((d, f"evalf(({p})/{q})", ctx.divide(decimal.Decimal(p), decimal.Decimal(q)), True))
        for _ in range(OPERATIONS_PER_DIGITS):
            (a, x), (b, y) = random_float(rng, d), random_float(rng, d)
            cases.append((d, f"({a})+({b})", ctx.add(x, y), True))
            cases.append((d, f"({a})*({b})", ctx.multiply(x, y), True))
            cases.append((d, f"({a})/({b})", ctx.divide(x, y), True))
        if d > 100:
            continue
        wide = context(d + 30)
        for _ in range(POWERS_PER_DIGITS):
            a, x = random_float(rng, d)
            n = rng.randint(-40, 40) or 3
            cases.append((d, f"({a})^({n})", ctx.plus(wide.power(x, n)), False))
            a, x = random_float(rng, d)
            x = x.copy_abs()
            cases.append((d, f"({a.lstrip('-')})^(1/2)", ctx.plus(wide.sqrt(x)), False))
    return cases


def main():
    program = sys.argv[1]
    rng = random.Random(19)
    cases = build_cases(rng)
    lines = []
    for d, expression, _, _ in cases:
        lines.append(f"Digits := {d}:")
        lines.append(f'printf("%a\\n", {expression}):')
    lines.append("quit")
    failures = 0
    answers = orvex_run.answers(program, lines, len(cases), timeout=120)
    if answers is None:
        return 1
    for (d, expression, expected, exact), answer in zip(cases, answers):
        got = orvex_run.decimal_answer(answer)
        if got is None:
            ok = False
        elif exact:
            ok = got == expected
        else:
            ok = abs(got - expected) <= orvex_run.ulp(expected, d)
        if not ok:
            failures += 1
            print(f"Digits={d}: {expression}\n  orvex:  {answer}\n  python: {expected}")
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
