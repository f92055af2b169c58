#!/usr/bin/env python3
"""MorrBrilCull against the textbook continued-fraction expansion of sqrt(N): from the start of
the expansion, the relations found must be exactly those of the reference, every relation
(X, q, S) must have X^2 = q mod N, S dividing q and |q|/S <= B; a run split in two calls must
equal one run, and an odd step count must do one step more.

    morrbrilcull_crosscheck.py ORVEX_PROGRAM
"""
import math
import random
import sys

import orvex_run

FACTOR_BASE = [2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41, 43, 47]
STEPS = 120


def reference(n, steps, m, bound):
    """Relations of the first `steps` steps: (A_k mod N, (-1)^(k+1) Q_(k+1), smooth part)."""
    r = math.isqrt(n)
    p, q, q_prev = 0, 1, n
    a_prev, a_cur = 0, 1  # A_(k-2), A_(k-1)
    found = set()
    for k in range(steps):
        a = (r + p) // q
        a_prev, a_cur = a_cur, (a * a_cur + a_prev) % n
        p_next = a * q - p
        q_next = q_prev + a * (p - p_next)
        p, q_prev, q = p_next, q, q_next
        shown = -q if k % 2 == 0 else q
        g = math.gcd(m, q)
        for _ in range(3):
            g = math.gcd(g * g, q)
        if g and abs(q) // g <= bound:
            found.add((a_cur, shown, g))
    return found


def call(n, steps, m, bound, state=None):
    r = math.isqrt(n)
    x1, x2, q1, q2, p = state or (0, 1, 1, n, r)
    return f"MorrBrilCull({x1}, {x2}, {q1}, {q2}, {p}, {r}, {n}, {steps}, {m}, {bound})"


def show(expression):
    """The statement printing the value's linear form on a line of its own."""
    return 'printf("%a\\n", ' + expression + "):"


def parse_result(text):
    """[x1, x2, q1, q2, p, {[x, q, s], ...}] in linear form, as (state, relations)."""
    inner = text.strip()[1:-1]
    head, _, rest = inner.partition("{")
    state = tuple(int(v) for v in head.rstrip(", ").split(","))
    relations = set()
    body = rest.rstrip("}").strip()
    for part in body.split("]")[:-1] if body else []:
        values = part.strip(", [").split(",")
        relations.add(tuple(int(v) for v in values))
    return state, relations


def main():
    program = sys.argv[1]
    rng = random.Random(23)
    cases = []
    for digits in (12, 25, 40):
        for _ in range(3):
            while True:
                n = rng.randrange(10 ** (digits - 1), 10 ** digits)
                if math.isqrt(n) ** 2 != n:
                    break
            m = math.prod(FACTOR_BASE[: rng.randint(1, len(FACTOR_BASE))])
            cases.append((n, m, rng.choice([10 ** 3, 10 ** 6, 10 ** 12])))
    cases.append((1000003 * 999983, 1, 10 ** 4))  # M = 1: recorded exactly when |Q| <= B
    lines = []
    for n, m, bound in cases:
        lines.append(show(call(n, STEPS, m, bound)))
        lines.append(f"h := {call(n, STEPS // 2, m, bound)}:")
        lines.append(show(call(n, STEPS // 2, m, bound, ("h[1]", "h[2]", "h[3]", "h[4]", "h[5]"))))
        lines.append(show("h[6]"))
        lines.append(show(call(n, 7, m, bound)) + " " + show(call(n, 8, m, bound)))
    lines.append(show(call(10007 * 10009, 0, 6, 100)))
    lines.append("quit")
    answers = orvex_run.answers(program, lines, 5 * len(cases) + 1, timeout=300)
    if answers is None:
        return 1
    failures = 0
    for i, (n, m, bound) in enumerate(cases):
        whole, second, first_half, odd, even = answers[5 * i: 5 * i + 5]
        state, found = parse_result(whole)
        expected = reference(n, STEPS, m, bound)
        problems = []
        if found != expected:
            problems.append(f"relations differ: {sorted(found ^ expected)[:4]}")
        for x, q, s in found:
            if (x * x - q) % n != 0 or q % s != 0 or abs(q) // s > bound:
                problems.append(f"bad relation {(x, q, s)}")
        state2, found2 = parse_result(second)
        _, first = parse_result("[0, 0, 0, 0, 0, " + first_half + "]")
        if state2 != state or (first | found2) != found:
            problems.append("two half runs differ from one run")
        if parse_result(odd) != parse_result(even):
            problems.append("7 steps differ from 8")
        if problems:
            failures += 1
            print(f"N={n} M={m} B={bound}: " + "; ".join(problems))
    n = 10007 * 10009
    if parse_result(answers[-1]) != ((0, 1, 1, n, math.isqrt(n)), set()):
        failures += 1
        print(f"no steps changed the state: {answers[-1]}")
    print(f"{len(cases)} expansions, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
