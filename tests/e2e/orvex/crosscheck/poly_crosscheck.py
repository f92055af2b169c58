#!/usr/bin/env python3
"""Polynomial arithmetic against Python integers and fractions: expand of products of random
univariate polynomials must give the convolution of their coefficients; divide(a*b, b, 'q') must
be true with q = a, and divide(a*b + 1, b) false; coeff((x+1)^n, x, k) of the unexpanded power
must be the binomial coefficient.

    poly_crosscheck.py ORVEX_PROGRAM
"""
import math
import random
import sys
from fractions import Fraction

import orvex_run

PRODUCTS = 30
DIVISIONS = 20
BINOMIALS = 20


def random_coefficients(rng, fractions):
    degree = rng.randint(0, 12)
    coefficients = []
    for _ in range(degree + 1):
        n = rng.randint(-10**rng.randint(1, 25), 10**rng.randint(1, 25))
        coefficients.append(Fraction(n, rng.randint(1, 50)) if fractions else Fraction(n))
    if coefficients[-1] == 0:
        coefficients[-1] = Fraction(1)
    return coefficients


def text(coefficients):
    return " + ".join(f"({c})*x^{i}" for i, c in enumerate(coefficients))


def convolution(a, b):
    r = [Fraction(0)] * (len(a) + len(b) - 1)
    for i, p in enumerate(a):
        for j, q in enumerate(b):
            r[i + j] += p * q
    return r


def coefficient_lines(name, degree):
    return f'for k from 0 to {degree} do printf("%a\\n", coeff({name}, x, k)) od:'


def build(rng):
    lines, checks = [], []  # checks: (description, expected answer lines)
    for i in range(PRODUCTS):
        a, b = random_coefficients(rng, i % 2 == 1), random_coefficients(rng, i % 3 == 2)
        product = convolution(a, b)
        lines.append(f"e := expand(({text(a)})*({text(b)})):")
        lines.append(coefficient_lines("e", len(product) - 1))
        checks.append((f"expand(({text(a)})*({text(b)}))", [str(c) for c in product]))
    for _ in range(DIVISIONS):
        a = random_coefficients(rng, False)
        b = random_coefficients(rng, False)
        if len(b) < 2:
            b.append(Fraction(rng.choice([-3, 1, 2])))
        product = text(convolution(a, b))
        lines.append(f'printf("%a %a\\n", divide({product}, {text(b)}, \'q\'), evalb(expand(q - ({text(a)})) = 0)):')
        lines.append(f'printf("%a\\n", divide({product} + 1, {text(b)})):')
        checks.append((f"divide(a*b, b, 'q') with a = {text(a)}, b = {text(b)}", ["true true", "false"]))
    for _ in range(BINOMIALS):
        n, k = rng.randint(1, 60), rng.randint(0, 62)
        lines.append(f'printf("%a\\n", coeff((x+1)^{n}, x, {k})):')
        checks.append((f"coeff((x+1)^{n}, x, {k})", [str(math.comb(n, k) if k <= n else 0)]))
    lines.append("quit")
    return lines, checks


def main():
    program = sys.argv[1]
    lines, checks = build(random.Random(31))
    expected_count = sum(len(expected) for _, expected in checks)
    answers = orvex_run.answers(program, lines, expected_count, timeout=300)
    if answers is None:
        return 1
    failures, at = 0, 0
    for description, expected in checks:
        got = answers[at:at + len(expected)]
        at += len(expected)
        if got != expected:
            failures += 1
            print(f"{description}\n  orvex:  {got}\n  python: {expected}")
    print(f"{len(checks)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
