#!/usr/bin/env python3
"""iquo, irem and igcd against Python's integers on random operands of up to 300 digits: the
quotient truncated toward zero, the remainder with the sign of the dividend, the gcd as
math.gcd gives it. Divisors that divide 10000 take irem's one-digit path and are mixed in.

    integer_builtins_crosscheck.py ORVEX_PROGRAM
"""
import math
import random
import sys

import orvex_run

CASES = 150
ONE_DIGIT_DIVISORS = [1, 2, 4, 5, 8, 10, 16, 25, 100, 625, 1000, 5000]


def random_integer(rng, max_digits):
    n = rng.randint(1, max_digits)
    text = str(rng.randint(1, 9)) + "".join(str(rng.randint(0, 9)) for _ in range(n - 1))
    return -int(text) if rng.random() < 0.4 else int(text)


def truncating_divmod(a, b):
    q = abs(a) // abs(b)
    if (a < 0) != (b < 0):
        q = -q
    return q, a - q * b


def build_cases(rng):
    cases = []  # (expression, expected text)
    for _ in range(CASES):
        a = random_integer(rng, 300)
        b = random_integer(rng, rng.choice([1, 4, 30, 300]))
        q, r = truncating_divmod(a, b)
        cases.append((f"iquo({a}, {b})", str(q)))
        cases.append((f"irem({a}, {b})", str(r)))
        d = rng.choice(ONE_DIGIT_DIVISORS)
        cases.append((f"irem({a}, {d})", str(truncating_divmod(a, d)[1])))
        g = random_integer(rng, 100)
        x, y = a * g, random_integer(rng, 300) * g
        cases.append((f"igcd({x}, {y})", str(math.gcd(x, y))))
    return cases


def main():
    program = sys.argv[1]
    cases = build_cases(random.Random(30))
    lines = [f'printf("%a\\n", {expression}):' for expression, _ in cases]
    lines.append("quit")
    answers = orvex_run.answers(program, lines, len(cases), timeout=300)
    if answers is None:
        return 1
    failures = 0
    for (expression, expected), answer in zip(cases, answers):
        if answer != expected:
            failures += 1
            print(f"{expression}\n  orvex:  {answer}\n  python: {expected}")
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
