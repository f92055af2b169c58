#!/usr/bin/env python3
"""Products and powers of polynomials with integer coefficients against Python monomial
dictionaries: random sparse and dense sums in 1 to 6 variables, with negative and huge
coefficients and exponents near the widest packed field, multiplied by expand directly, through
"expand/bigprod" and raised to powers through "expand/bigpow", must give every monomial with the
Python coefficient, including products that cancel to a few terms; a product of fewer than 25
term pairs must list its terms in the order they first appear, the terms of the first factor
outside.

    packed_product_crosscheck.py ORVEX_PROGRAM
"""
import random
import sys

import orvex_run

VARIABLES = ("x", "y", "z", "u", "v", "w")
SHORT_PRODUCTS = 30
LONG_PRODUCTS = 8
POWERS = 8


def random_polynomial(rng, variables, terms, degree, huge=False):
    p = {}
    terms = min(terms, (degree + 1) ** len(variables))
    while len(p) < terms:
        monomial = tuple(rng.randint(0, degree) for _ in variables)
        digits = rng.randint(25, 45) if huge and rng.random() < 0.5 else rng.randint(1, 6)
        n = rng.randint(-10**digits, 10**digits) or 1
        p[monomial] = n
    return p


def multiply(a, b):
    r = {}
    for ma, ca in a.items():
        for mb, cb in b.items():
            m = tuple(i + j for i, j in zip(ma, mb))
            r[m] = r.get(m, 0) + ca * cb
    return {m: c for m, c in r.items() if c != 0}


def power(a, n):
    r = {(0,) * len(next(iter(a))): 1}
    for _ in range(n):
        r = multiply(r, a)
    return r


def text(p, variables):
    def monomial(m):
        return "*".join(f"{v}^{e}" for v, e in zip(variables, m) if e) or "1"
    return " + ".join(f"({c})*{monomial(m)}" for m, c in p.items()) or "0"


def term_lines(name, variables):
    """One line per term of `name` in its stored order: the coefficient, then the degrees."""
    degrees = ", ".join(f"degree(t, {v})" for v in variables)
    point = ", ".join(f"{v} = 1" for v in variables)
    formats = " ".join(["%a"] + ["%d"] * len(variables))
    return (f'for t in terms({name}) do printf("{formats}\\n", subs({point}, t), {degrees}) od: '
            'printf("end\\n"):')


def read_terms(answers, at):
    """The (monomial, coefficient) pairs printed from `at` up to "end", and where they end."""
    terms = []
    while answers[at] != "end":
        words = answers[at].split()
        terms.append((tuple(int(w) for w in words[1:]), int(words[0])))
        at += 1
    return terms, at + 1


def first_appearance(a, b):
    """The product's monomials in the order the term-by-term multiplication meets them."""
    order, seen, total = [], set(), multiply(dict(a), dict(b))
    for ma, _ in a:
        for mb, _ in b:
            m = tuple(i + j for i, j in zip(ma, mb))
            if m not in seen:
                seen.add(m)
                if m in total:
                    order.append(m)
    return order


def cancelling_pair(rng, variables):
    """(sum of x^i, i < n) and its cofactor in 1 - x^(n m): a long product of two terms."""
    n, m = rng.randint(26, 40), rng.randint(13, 20)
    x = (1,) + (0,) * (len(variables) - 1)
    a = {tuple(i * e for e in x): 1 for i in range(n)}
    b = {}
    for j in range(m):
        b[tuple(j * n * e for e in x)] = 1
        b[tuple((j * n + 1) * e for e in x)] = -1
    return a, b


def build(rng):
    lines = ["terms := proc(e) if type(e, `+`) then [op(e)] elif e = 0 then [] else [e] fi end:"]
    cases = []  # (description, kind, data)
    for i in range(SHORT_PRODUCTS):
        variables = VARIABLES[:rng.randint(1, 6)]
        # Exponents up to 2^29: sums of two fill a 30-bit field, 6 variables need 3 words.
        degree = rng.choice([3, 9, 2**29 - 1])
        a = random_polynomial(rng, variables, rng.randint(1, 4), degree, huge=i % 3 == 0)
        b = random_polynomial(rng, variables, rng.randint(1, 6), degree, huge=i % 4 == 0)
        lines.append(f"a := expand({text(a, variables)}): b := expand({text(b, variables)}):")
        lines.append(term_lines("a", variables))
        lines.append(term_lines("b", variables))
        lines.append("e := expand(a*b):")
        lines.append(term_lines("e", variables))
        cases.append((f"expand(({text(a, variables)})*({text(b, variables)}))", "ordered", None))
    for i in range(LONG_PRODUCTS):
        variables = VARIABLES[:rng.randint(1, 6)]
        if i == 0:
            a, b = cancelling_pair(rng, variables)
        else:
            dense = i % 2 == 0
            degree = 4 if dense else 2**29 - 1
            a = random_polynomial(rng, variables, rng.randint(26, 45), degree, huge=i % 3 == 0)
            b = random_polynomial(rng, variables, rng.randint(26, 45), degree)
        lines.append(f"e := expand(({text(a, variables)})*({text(b, variables)})):")
        lines.append(term_lines("e", variables))
        cases.append((f"expand(({text(a, variables)})*({text(b, variables)}))", "values", multiply(a, b)))
    for i in range(POWERS):
        variables = VARIABLES[:rng.randint(1, 6)]
        a = random_polynomial(rng, variables, rng.randint(2, 5), rng.choice([1, 2, 7]), huge=i % 4 == 1)
        n = rng.randint(12, 16)
        lines.append(f"e := expand(({text(a, variables)})^{n}):")
        lines.append(term_lines("e", variables))
        cases.append((f"expand(({text(a, variables)})^{n})", "values", power(a, n)))
    lines.append("quit")
    return lines, cases


def main():
    program = sys.argv[1]
    lines, cases = build(random.Random(50))
    run = orvex_run.answers(program, lines, None, timeout=600)
    if run is None:
        return 1
    failures, at = 0, 0
    for description, kind, expected in cases:
        if kind == "ordered":
            a, at = read_terms(run, at)
            b, at = read_terms(run, at)
            got, at = read_terms(run, at)
            product = multiply(dict(a), dict(b))
            ok = dict(got) == product and [m for m, _ in got] == first_appearance(a, b)
        else:
            got, at = read_terms(run, at)
            ok = dict(got) == expected and len(got) == len(expected)
        if not ok:
            failures += 1
            print(f"{description[:2000]}\n  orvex:  {got[:20]}")
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
