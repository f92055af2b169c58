#!/usr/bin/env python3
"""Series and derivatives against Python integers and fractions: the series of 1/(1-x-x^2) must
hold the Fibonacci numbers up to its order term, a series with a rational pole must hold the
exact geometric coefficients, and derivatives of random polynomials in x and y, taken once,
twice and mixed, must agree with the Python derivative at several points.

    series_diff_crosscheck.py ORVEX_PROGRAM
"""
import random
import re
import subprocess
import sys
from fractions import Fraction

SERIES_ORDERS = [1, 2, 7, 40, 150]
POLYNOMIALS = 25
POINTS = [(-3, 2), (0, 5), (4, -1), (7, 3)]


def fibonacci(n):
    a, b = 1, 1
    out = []
    for _ in range(n):
        out.append(a)
        a, b = b, a + b
    return out


def parse_series(text):
    """Coefficients by exponent and the order term's exponent of a printed series in x."""
    match = re.fullmatch(r"series\((.*),x(?:,(-?\d+))?\)", text)
    if not match:
        raise ValueError(f"not a series in x: {text}")
    body = match.group(1)
    order = None
    order_match = re.search(r"\+?O\((?:x\^(\d+)|x|1)\)$", body)
    if order_match:
        order = int(order_match.group(1)) if order_match.group(1) else (1 if "x" in order_match.group(0) else 0)
        body = body[: order_match.start()]
    # A series with an order term names its order after the point, so that it reads back whole.
    written = int(match.group(2)) if match.group(2) is not None else None
    if written != order:
        raise ValueError(f"order {written} written for the order term {order}: {text}")
    coefficients = {}
    for term in re.findall(r"[+-]?[^+-]+", body):
        parts = term.split("*x")
        value = Fraction(parts[0]) if parts[0] not in ("", "+", "-") else Fraction(parts[0] + "1")
        exponent = 0 if len(parts) == 1 else (int(parts[1][1:].strip("()")) if parts[1] else 1)
        coefficients[exponent] = value
    return coefficients, order


def random_polynomial(rng):
    """{(i, j): c} for c*x^i*y^j, and its text."""
    terms = {}
    for _ in range(rng.randint(1, 8)):
        terms[(rng.randint(0, 9), rng.randint(0, 3))] = rng.choice([-1, 1]) * rng.randint(1, 10**rng.randint(1, 12))
    text = "+".join(f"({c})*x^{i}*y^{j}" for (i, j), c in terms.items())
    return terms, text


def derivative(terms, dx, dy):
    out = {}
    for (i, j), c in terms.items():
        if i < dx or j < dy:
            continue
        k = c
        for m in range(dx):
            k *= i - m
        for m in range(dy):
            k *= j - m
        out[(i - dx, j - dy)] = out.get((i - dx, j - dy), 0) + k
    return out


def value(terms, x, y):
    return sum(c * x**i * y**j for (i, j), c in terms.items())


def main():
    program = sys.argv[1]
    rng = random.Random(20261217)
    lines, checks = [], []
    for n in SERIES_ORDERS:
        lines.append(f'printf("%a\\n", series(1/(1-x-x^2), x, {n})):')
        checks.append(("fibonacci", n))
    for n in SERIES_ORDERS:
        lines.append(f'printf("%a\\n", series(1/(3-2*x), x, {n})):')
        checks.append(("geometric", n))
    derivatives = [("x", 1, 0), ("x, x", 2, 0), ("x, y", 1, 1), ("[y, x, x]", 2, 1)]
    for _ in range(POLYNOMIALS):
        terms, text = random_polynomial(rng)
        for variables, dx, dy in derivatives:
            for x, y in POINTS:
                lines.append(f'printf("%a\\n", eval(diff({text}, {variables}), {{x = {x}, y = {y}}})):')
                checks.append(("diff", value(derivative(terms, dx, dy), x, y)))
    run = subprocess.run([program, "-t", "-q"], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, timeout=600)
    answers = [line for line in run.stdout.splitlines() if not line.startswith("Warning")]
    if len(answers) != len(checks):
        print(f"expected {len(checks)} answers, got {len(answers)}:\n{run.stdout[-2000:]}\n{run.stderr}")
        return 1
    failures = 0
    for (kind, data), answer in zip(checks, answers):
        if kind == "diff":
            ok = answer.strip() == str(data)
            expected = data
        else:
            n = data
            if kind == "fibonacci":
                expected = ({k: Fraction(f) for k, f in enumerate(fibonacci(n))}, n)
            else:
                expected = ({k: Fraction(2**k, 3**(k + 1)) for k in range(n)}, n)
            try:
                ok = parse_series(answer) == expected
            except ValueError:
                ok = False
        if not ok:
            failures += 1
            print(f"{kind} {data if kind != 'diff' else ''}\n  orvex:  {answer}\n  python: {expected}")
    print(f"{len(checks)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
