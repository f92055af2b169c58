#!/usr/bin/env python3
"""Long integer arithmetic of orvex against Python's integers, at the default switch-over sizes
of the fast algorithms: products (Karatsuba and the transform, square and unbalanced, up to the
longest product), quotients of rationals (gcd and exact division, by the classic loop and by the
reciprocal), gcds on both sides of the half-gcd (with a planted common factor, of consecutive
Fibonacci numbers, whose quotients are all 1, of a multiple, of powers of 10000), and factorials
on both sides of the product tree. Operands come in random and
carry-heavy shapes (all nines, powers of 10000), with either sign.

    integer_crosscheck.py ORVEX_PROGRAM
"""
import decimal
import math
import random
import subprocess
import sys
from decimal import Decimal

sys.set_int_max_str_digits(0)

# Sizes in base-10000 words around each switch-over: Karatsuba, the transform and where it
# pays, the forced transform, and the longest product of two integers.
PRODUCT_WORDS = [(1, 3001), (24, 25), (127, 129), (2999, 3000), (3001, 3001), (4100, 4100),
                 (8000, 9000), (19999, 20000), (25000, 25000), (65000, 3000), (40000, 60000),
                 (65535, 65535)]
# (dividend words, divisor words) around the reciprocal division's 200 words.
QUOTIENT_WORDS = [(30, 12), (399, 200), (401, 201), (1200, 300), (6000, 2500), (50000, 25000)]
FACTORIALS = [599, 600, 601, 3001, 20000]
# (words of the cofactors, words of the common factor): Lehmer's loop, and the half-gcd above
# 25000 words.
GCD_WORDS = [(590, 9), (700, 1), (640, 600), (2500, 50), (3000, 3000), (24000, 2000)]
FIBONACCI = [2900, 40000]  # F(n) and F(n + 1): about 150 and 2100 words


# Python's own integers print in quadratic time: long values go through the decimal module,
# whose products and quotients are exact at this precision and print in linear time.
EXACT = decimal.Context(prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN)


def random_words(rng, words):
    """Decimal text of a number of `words` base-10000 words."""
    shape = rng.random()
    if shape < 0.1:
        return "9" * (4 * words)  # every word 9999
    if shape < 0.2:
        return "1" + "0" * (4 * (words - 1))  # a power of 10000
    body = "".join(f"{rng.randrange(10 ** 16):016d}" for _ in range(words // 4 + 1))
    return str(rng.randint(1, 9)) + body[:4 * words - 1]


def signed(rng, text):
    return "-" + text if rng.random() < 0.4 else text


def build_cases(rng):
    cases = []  # (expression text, expected text)
    for k, l in PRODUCT_WORDS:
        a, b = signed(rng, random_words(rng, k)), signed(rng, random_words(rng, l))
        cases.append((f'printf("%d\\n", ({a})*({b}))', str(EXACT.multiply(Decimal(a), Decimal(b)))))
        if k == l and k < 60000:  # a longer power is refused as too large
            cases.append((f'x := {a}: printf("%d\\n", x*x)', str(EXACT.multiply(Decimal(a), Decimal(a)))))
    for n, m in QUOTIENT_WORDS:
        b = signed(rng, random_words(rng, m))
        q = signed(rng, random_words(rng, n - m))
        product = str(EXACT.multiply(Decimal(q), Decimal(b)))
        cases.append((f'printf("%d\\n", ({product})/({b}))', q))
        if n > 10000:
            continue
        # A fraction whose common factor has to be found.
        g = int(random_words(rng, max(1, m // 3)))
        u, v = (int(q) * g + 1) * g, int(b) * g
        w = math.gcd(u, v)
        num, den = u // w, v // w
        if den < 0:
            num, den = -num, -den
        cases.append((f'printf("%a\\n", ({u})/({v}))', f"{num}/{den}" if den != 1 else str(num)))
    for k, m in GCD_WORDS:
        g = int(random_words(rng, m))
        u, v = int(random_words(rng, k)) * g, int(random_words(rng, k - 1 + rng.randint(0, 2))) * g
        cases.append((f'printf("%d\\n", igcd({signed(rng, str(u))}, {signed(rng, str(v))}))',
                      str(math.gcd(u, v))))
    for n in FIBONACCI:
        x, y = 0, 1
        for _ in range(n):
            x, y = y, x + y
        cases.append((f'printf("%d\\n", igcd({x}, {y}))', "1"))
        cases.append((f'printf("%d\\n", igcd({x * 7919}, {y * 7919}))', "7919"))
    b = int(random_words(rng, 2400))
    cases.append((f'printf("%d\\n", igcd({b * int(random_words(rng, 900))}, {b}))', str(b)))
    cases.append((f'printf("%d\\n", igcd(3*10^8000, 7*10^6000))', "1" + "0" * 6000))
    for n in FACTORIALS:
        cases.append((f'printf("%d\\n", {n}!)', str(math.factorial(n))))
    return cases


def main():
    program = sys.argv[1]
    cases = build_cases(random.Random(18))
    text = "".join(f"{expression}:\n" for expression, _ in cases) + "quit\n"
    run = subprocess.run([program, "-t", "-q"], input=text, capture_output=True, text=True,
                         timeout=600)
    answers = [line for line in run.stdout.splitlines() if line]
    if len(answers) != len(cases):
        print(f"expected {len(cases)} answers, got {len(answers)}:\n{run.stdout[-2000:]}\n{run.stderr}")
        return 1
    failures = 0
    for (expression, expected), answer in zip(cases, answers):
        if answer != expected:
            failures += 1
            print(f"{expression[:120]}...\n  orvex:  {answer[:80]}... ({len(answer)} characters)\n"
                  f"  python: {expected[:80]}... ({len(expected)} characters)")
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
