#!/usr/bin/env python3
"""Modular arithmetic against Python integers: modp(a &^ e, m), mods(a &^ e, m) and modp(1/b, m)
against pow(a, e, m) and pow(b, -1, m) on operands of up to 300 digits and on moduli at the edges
of 64-bit words; modp1 Multiply, Quo, Rem and Eval, and Gcd, Gcdex, Resultant, Interp,
Translate, Powmod and Diff (the kernel's for word-size moduli, the library's for larger ones,
moduli just above the word size among them), and Chrem with moduli too large for the kernel,
against a plain list-of-coefficients reference.

    modular_crosscheck.py ORVEX_PROGRAM
"""
import random
import sys

import orvex_run

sys.set_int_max_str_digits(0)

NO_INVERSE = "Error, the modular inverse does not exist"
WORD_MODULI = [2, 7, 9973, 46327]
LIST_MODULI = [46337, 10**9 + 7, 2**61 - 1]
# Primes just above the largest word-size modulus, where the list form and the library begin.
LIST_MODULI_AT_THE_SWITCH = [46337, 46349]


def random_integer(rng, max_digits, negative=True):
    n = rng.randint(1, max_digits)
    v = rng.randint(10 ** (n - 1), 10**n - 1)
    return -v if negative and rng.random() < 0.3 else v


def symmetric(r, m):
    return r - m if 2 * r > m else r


# ---- polynomials as coefficient lists, lowest first, no trailing zeros ----

def trim(a):
    while a and a[-1] == 0:
        a.pop()
    return a


def pmul(a, b, p):
    if not a or not b:
        return []
    r = [0] * (len(a) + len(b) - 1)
    for i, x in enumerate(a):
        for j, y in enumerate(b):
            r[i + j] = (r[i + j] + x * y) % p
    return trim(r)


def pdivmod(a, b, p):
    a = a[:]
    inv = pow(b[-1], -1, p)
    q = [0] * max(len(a) - len(b) + 1, 0)
    while len(a) >= len(b) and a:
        c = a[-1] * inv % p
        k = len(a) - len(b)
        q[k] = c
        for i, y in enumerate(b):
            a[k + i] = (a[k + i] - c * y) % p
        trim(a)
    return trim(q), a


def peval(a, c, p):
    v = 0
    for x in reversed(a):
        v = (v * c + x) % p
    return v


def pgcd(a, b, p):
    while b:
        a, b = b, pdivmod(a, b, p)[1]
    if not a:
        return a
    inv = pow(a[-1], -1, p)
    return [x * inv % p for x in a]


def psub(a, b, p):
    length = max(len(a), len(b))
    return trim([((a[k] if k < len(a) else 0) - (b[k] if k < len(b) else 0)) % p
                 for k in range(length)])


def pgcdex(a, b, p):
    """The monic gcd g and the s, t with s*a + t*b = g of the classical extended Euclid."""
    u, v, s0, s1, b0 = a, b, [1], [], b
    while v:
        q, r = pdivmod(u, v, p)
        u, v = v, r
        s0, s1 = s1, psub(s0, pmul(q, s1, p), p)
    if not u:
        return [], [], []
    inv = pow(u[-1], -1, p)
    g, s = [x * inv % p for x in u], [x * inv % p for x in s0]
    t = pdivmod(psub(g, pmul(s, a, p), p), b0, p)[0] if b0 else []
    return g, s, t


def ptranslate(a, c, p):
    """a(x + c) by the binomial expansion of each power."""
    result, power = [], [1]
    for x in a:
        result = trim([((result[k] if k < len(result) else 0) + x * (power[k] if k < len(power) else 0)) % p
                       for k in range(max(len(result), len(power)))])
        power = pmul(power, [c % p, 1], p)
    return result


def ppowmod(a, n, b, p):
    result = pdivmod([1], b, p)[1]
    for _ in range(n):
        result = pdivmod(pmul(result, a, p), b, p)[1]
    return result


def pdiff(a, p):
    return trim([i * a[i] % p for i in range(1, len(a))])


def presultant(a, b, p):
    """The determinant of the Sylvester matrix, by elimination mod p."""
    if not a or not b:
        return 0
    m, n = len(a) - 1, len(b) - 1
    if m == 0 and n == 0:
        return 1
    size = m + n
    rows = []
    for i in range(n):
        rows.append([0] * i + list(reversed(a)) + [0] * (size - m - 1 - i))
    for i in range(m):
        rows.append([0] * i + list(reversed(b)) + [0] * (size - n - 1 - i))
    det = 1
    for col in range(size):
        pivot = next((r for r in range(col, size) if rows[r][col] % p), None)
        if pivot is None:
            return 0
        if pivot != col:
            rows[col], rows[pivot] = rows[pivot], rows[col]
            det = -det
        det = det * rows[col][col] % p
        inv = pow(rows[col][col], -1, p)
        for r in range(col + 1, size):
            f = rows[r][col] * inv % p
            if f:
                rows[r] = [(x - f * y) % p for x, y in zip(rows[r], rows[col])]
    return det % p


def pinterp(xs, ys, p):
    """Lagrange's form, independent of the kernel's Newton form."""
    result = []
    for i, (xi, yi) in enumerate(zip(xs, ys)):
        term, denom = [1], 1
        for j, xj in enumerate(xs):
            if j != i:
                term = pmul(term, [(-xj) % p, 1], p)
                denom = denom * (xi - xj) % p
        scale = yi * pow(denom, -1, p) % p
        term = [t * scale % p for t in term]
        length = max(len(result), len(term))
        result = trim([((result[k] if k < len(result) else 0) + (term[k] if k < len(term) else 0)) % p
                       for k in range(length)])
    return result


def random_poly(rng, p, degree):
    a = [rng.randrange(p) for _ in range(degree)] + [rng.randrange(1, p)]
    return a


def orvex_list(a):
    return "[" + ", ".join(str(x) for x in a) + "]"


def build_cases(rng):
    cases = []  # (expression, expected text[, a statement that comes first])
    for _ in range(40):
        a, e = random_integer(rng, 300), random_integer(rng, 300)
        m = abs(random_integer(rng, 300, negative=False)) + 1
        try:
            r = pow(a, e, m)
            cases.append((f"modp(({a}) &^ ({e}), {m})", str(r)))
            cases.append((f"mods(({a}) &^ ({e}), {m})", str(symmetric(r, m))))
        except ValueError:
            cases.append((f"modp(({a}) &^ ({e}), {m})", NO_INVERSE))
    # Moduli at the edges of the 64-bit words that powers are repacked into, and one past the
    # largest modulus repacked, which keeps the base-10000 loop.
    edges = [1, 2, 9999, 10**4, 2**64 - 1, 2**64, 2**64 + 1, 2**128 - 1, 2**128 + 1, 10**16 + 1,
             2**(64 * 512) - 1, 2**(64 * 512) + 1, 10**8192 + 1]
    for m in edges:
        for a, e in ((random_integer(rng, 300), rng.randint(1, 10**40)), (m - 1, 2**64 + 1),
                     (-(m + 1), 3), (7 * m, 5)):
            if m > 10**8000:
                e = rng.randint(2, 12)
            r = pow(a, e, m)
            cases.append((f"modp(({a}) &^ ({e}), {m})", str(r)))
            cases.append((f"mods(({a}) &^ ({e}), {m})", str(symmetric(r, m))))
    for _ in range(40):
        b = random_integer(rng, 300)
        m = random_integer(rng, 300, negative=False) + 1
        try:
            cases.append((f"modp(1/({b}), {m})", str(pow(b, -1, m))))
        except ValueError:
            cases.append((f"modp(1/({b}), {m})", NO_INVERSE))
    for p in WORD_MODULI + LIST_MODULI:
        for _ in range(6):
            a = random_poly(rng, p, rng.randint(0, 40))
            b = random_poly(rng, p, rng.randint(0, 25))
            pa, pb = f"ConvertIn({orvex_list(a)})", f"ConvertIn({orvex_list(b)})"
            q, r = pdivmod(a, b, p)
            c = rng.randrange(p)
            cases.append((f"modp1(ConvertOut(Multiply({pa}, {pb})), {p})", orvex_list(pmul(a, b, p))))
            # One polynomial twice: the square's own path.
            cases.append((f"modp1(ConvertOut(Multiply(A, A)), {p})", orvex_list(pmul(a, a, p)),
                          f"A := modp1({pa}, {p}):"))
            cases.append((f"modp1(ConvertOut(Quo({pa}, {pb})), {p})", orvex_list(q)))
            cases.append((f"modp1(ConvertOut(Rem({pa}, {pb})), {p})", orvex_list(r)))
            cases.append((f"modp1(Eval({pa}, {c}), {p})", str(peval(a, c, p))))
    # Products long enough to be split in halves (balanced, odd, unbalanced, squares), and
    # high powers modulo a long polynomial.
    for p in WORD_MODULI + LIST_MODULI:
        for da, db in ((46, 47), (47, 47), (48, 48), (97, 96), (130, 400), (47, 300), (250, 250)):
            a, b = random_poly(rng, p, da), random_poly(rng, p, db)
            pa, pb = f"ConvertIn({orvex_list(a)})", f"ConvertIn({orvex_list(b)})"
            cases.append((f"modp1(ConvertOut(Multiply({pa}, {pb})), {p})", orvex_list(pmul(a, b, p))))
        a = random_poly(rng, p, 120)
        cases.append((f"modp1(ConvertOut(Multiply(A, A)), {p})", orvex_list(pmul(a, a, p)),
                      f"A := modp1(ConvertIn({orvex_list(a)}), {p}):"))
    for p in WORD_MODULI + LIST_MODULI + LIST_MODULI_AT_THE_SWITCH:
        for _ in range(6):
            g = random_poly(rng, p, rng.randint(0, 6))
            a = pmul(g, random_poly(rng, p, rng.randint(0, 15)), p)
            b = pmul(g, random_poly(rng, p, rng.randint(0, 15)), p)
            pa, pb = f"ConvertIn({orvex_list(a)})", f"ConvertIn({orvex_list(b)})"
            cases.append((f"modp1(ConvertOut(Gcd({pa}, {pb})), {p})", orvex_list(pgcd(a, b, p))))
            u, v = random_poly(rng, p, rng.randint(0, 8)), random_poly(rng, p, rng.randint(0, 8))
            cases.append((f"modp1(Resultant(ConvertIn({orvex_list(u)}), ConvertIn({orvex_list(v)})), {p})",
                          str(presultant(u, v, p))))
            xs = rng.sample(range(p), min(p, rng.randint(1, 12)))
            ys = [rng.randrange(p) for _ in xs]
            cases.append((f"modp1(ConvertOut(Interp({orvex_list(xs)}, {orvex_list(ys)})), {p})",
                          orvex_list(pinterp(xs, ys, p))))
            if p == 9:
                continue  # leading coefficients need not be invertible modulo 9
            g, s, t = pgcdex(a, u, p)
            cases.append((f"[modp1(ConvertOut(G), {p}), modp1(ConvertOut(s), {p}), modp1(ConvertOut(t), {p})]",
                          "[" + ", ".join(orvex_list(x) for x in (g, s, t)) + "]",
                          f"G := modp1(Gcdex({pa}, ConvertIn({orvex_list(u)}), 's', 't'), {p}):"))
            c = rng.randrange(-p + 1, p)
            cases.append((f"modp1(ConvertOut(Translate({pa}, {c})), {p})", orvex_list(ptranslate(a, c, p))))
            n = rng.randint(0, 12)
            cases.append((f"modp1(ConvertOut(Powmod({pa}, {n}, {pb})), {p})", orvex_list(ppowmod(a, n, b, p))))
            cases.append((f"modp1(ConvertOut(Diff({pa})), {p})", orvex_list(pdiff(a, p))))
    for _ in range(10):
        moduli = [10**9 + 7, 10**9 + 9, 2**61 - 1, 998244353][: rng.randint(1, 4)]
        residues = [rng.randrange(m) for m in moduli]
        product = 1
        for m in moduli:
            product *= m
        x = sum(r * (product // m) * pow(product // m, -1, m) for r, m in zip(residues, moduli)) % product
        cases.append((f"modp1(Chrem({orvex_list(residues)}, {orvex_list(moduli)}))", str(x)))
    return cases


def main():
    program = sys.argv[1]
    cases = build_cases(random.Random(30))
    lines = []
    for expression, _, *setup in cases:
        lines += setup + [f'printf("%a\\n", {expression}):']
    lines.append("quit")
    answers = orvex_run.answers(program, lines, len(cases), timeout=300)
    if answers is None:
        return 1
    failures = 0
    for (expression, expected, *_), answer in zip(cases, answers):
        if answer.replace(" ", "") != expected.replace(" ", ""):
            failures += 1
            print(f"{expression[:300]}\n  orvex:  {answer[:300]}\n  python: {expected[:300]}")
    print(f"{len(cases)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
