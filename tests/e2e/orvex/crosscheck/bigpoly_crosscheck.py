#!/usr/bin/env python3
"""The library's large polynomial products, powers, exact divisions and gcds against Python
monomial dictionaries: expansions of products of random sums in x, y and z long enough for
"expand/bigprod", and of powers of sums large enough for "expand/bigpow", must give every
monomial with the Python coefficient; divide of a large product by one factor must be true with
the other as quotient ("expand/bigdiv"), and false after adding 1; normal of random rational
functions with a common factor must be equal to them by cross-multiplication and must have
cancelled the common factor ("normal/gcd"); a product whose parts do not fit one sum together
must be added in slices.

    bigpoly_crosscheck.py ORVEX_PROGRAM
"""
import random
import sys
from fractions import Fraction

import orvex_run

VARIABLES = ("x", "y", "z")
PRODUCTS = 6
POWERS = 4
DIVISIONS = 5
QUOTIENTS = 12


def random_polynomial(rng, terms, degree, fractions=False):
    p = {}
    while len(p) < terms:
        monomial = tuple(rng.randint(0, degree) for _ in VARIABLES)
        n = rng.randint(-10**rng.randint(1, 12), 10**rng.randint(1, 12)) or 1
        p[monomial] = Fraction(n, rng.randint(1, 30)) if fractions else Fraction(n)
    return p


def multiply(a, b):
    r = {}
    for ma, ca in a.items():
        for mb, cb in b.items():
            m = tuple(i + j for i, j in zip(ma, mb))
            r[m] = r.get(m, 0) + ca * cb
    return {m: c for m, c in r.items() if c != 0}


def power(a, n):
    r = {(0,) * len(VARIABLES): Fraction(1)}
    for _ in range(n):
        r = multiply(r, a)
    return r


def text(p):
    def monomial(m):
        return "*".join(f"{v}^{e}" for v, e in zip(VARIABLES, m)) or "1"
    return " + ".join(f"({c})*{monomial(m)}" for m, c in p.items()) or "0"


def total_degree(p):
    return max(sum(m) for m in p)


def term_lines(name):
    """One line per term of the expanded `name`: the coefficient, then the degrees in x, y, z."""
    degrees = ", ".join(f"degree(t, {v})" for v in VARIABLES)
    point = ", ".join(f"{v} = 1" for v in VARIABLES)
    return (f'for t in {name} do printf("%a %d %d %d\\n", subs({point}, t), {degrees}) od:')


def dictionary_lines(p):
    return sorted(f"{c} {' '.join(str(e) for e in m)}" for m, c in p.items())


def build(rng):
    lines, checks = [], []  # checks: (description, expected lines, sort the answers)
    for i in range(PRODUCTS):
        a = random_polynomial(rng, rng.randint(26, 40), 6, fractions=i % 2 == 1)
        b = random_polynomial(rng, rng.randint(26, 40), 6, fractions=i % 3 == 2)
        product = multiply(a, b)
        lines.append(f"e := expand(({text(a)})*({text(b)})):")
        lines.append(term_lines("e"))
        checks.append((f"expand(({text(a)})*({text(b)}))", dictionary_lines(product), True))
    for i in range(POWERS):
        a = random_polynomial(rng, rng.randint(3, 5), 3, fractions=i % 2 == 1)
        n = rng.randint(9, 12)
        lines.append(f"e := expand(({text(a)})^{n}):")
        lines.append(term_lines("e"))
        checks.append((f"expand(({text(a)})^{n})", dictionary_lines(power(a, n)), True))
    for _ in range(DIVISIONS):
        a = random_polynomial(rng, rng.randint(40, 70), 7)
        b = random_polynomial(rng, rng.randint(20, 30), 5)
        product = text(multiply(a, b))
        lines.append(f"ab := expand({product}): b := expand({text(b)}):")
        lines.append(f'printf("%a %a\\n", divide(ab, b, \'q\'), evalb(expand(q - ({text(a)})) = 0)):')
        lines.append('printf("%a\\n", divide(ab + 1, b)):')
        checks.append((f"divide(a*b, b, 'q') with a = {text(a)}, b = {text(b)}", ["true true", "false"], False))
    for i in range(QUOTIENTS):
        a = random_polynomial(rng, rng.randint(1, 5), 3, fractions=i % 2 == 1)
        b = random_polynomial(rng, rng.randint(2, 5), 3)
        c = random_polynomial(rng, rng.randint(2, 4), 2)
        numerator, denominator = text(multiply(a, c)), text(multiply(b, c))
        lines.append(f"n := expand({numerator}): d := expand({denominator}): r := normal(n/d):")
        # Equal by cross-multiplication, and the common factor gone from the denominator.
        lines.append('printf("%a %a\\n", evalb(expand(numer(r)*d - denom(r)*n) = 0), '
                     f'evalb(degree(denom(r)) <= {total_degree(b)})):')
        checks.append((f"normal(({numerator})/({denominator}))", ["true true"], False))
    # Parts too long to be added in one sum together are added in slices: 4 times 33000 terms
    # collect into 33090.
    lines.append("long := add(add(x^i*y^j, i = 0..1099), j = 0..29): e := expand((1 + x + x^2 + x^3)*long):")
    lines.append('printf("%d %d %a\\n", nops(e), subs(x = 1, y = 1, e), '
                 'evalb(subs(x = 2, y = 3, e) = 15*subs(x = 2, y = 3, long))):')
    checks.append(("expand((1 + x + x^2 + x^3)*long) of 33000 terms", ["33090 132000 true"], False))
    lines.append("quit")
    return lines, checks


def main():
    program = sys.argv[1]
    lines, checks = build(random.Random(39))
    expected_count = sum(len(expected) for _, expected, _ in checks)
    answers = orvex_run.answers(program, lines, expected_count, timeout=600)
    if answers is None:
        return 1
    failures, at = 0, 0
    for description, expected, unordered in checks:
        got = answers[at:at + len(expected)]
        at += len(expected)
        if (sorted(got) if unordered else got) != expected:
            failures += 1
            print(f"{description[:2000]}\n  orvex:  {got[:20]}\n  python: {expected[:20]}")
    print(f"{len(checks)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
