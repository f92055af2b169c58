#!/usr/bin/env python3
"""The library's series of elementary functions against exact power series in Python fractions:
random compositions of exp, sin, cos, tan, arctan, ln(1 + .) and (1 + .)^r over random
polynomials without constant term, and powers b^r of polynomials b that start at x^m with an
integer m*r (poles among them), must give every coefficient below the order exactly, and the order
term at the order asked for or beyond it, where the terms in between vanish (no order term at all
only where no term follows). A few long ones, to order 60 and 200 over polynomials of three
terms, take the coefficient recurrences; tan of a single term, to order 200, the tangent numbers.

    elementary_series_crosscheck.py ORVEX_PROGRAM
"""
import random
import sys
from fractions import Fraction

from orvex_run import answers

CASES = 40
POWER_CASES = 20
ORDERS = [1, 3, 6, 11]
LONG_CASES = 6
LONG_ORDERS = [200, 60]


# Truncated power series: lists of Fractions, coefficient k at index k, n terms.
def multiply(a, b, n):
    out = [Fraction(0)] * n
    for i, x in enumerate(a[:n]):
        if x:
            for j, y in enumerate(b[: n - i]):
                out[i + j] += x * y
    return out


def derivative(a):
    return [k * a[k] for k in range(1, len(a))] + [Fraction(0)]


def integral(a, constant=Fraction(0)):
    return [constant] + [a[k] / (k + 1) for k in range(len(a) - 1)]


def reciprocal(a, n):
    out = [Fraction(0)] * n
    out[0] = Fraction(1) / a[0]
    for k in range(1, n):
        out[k] = -sum(a[j] * out[k - j] for j in range(1, min(k, len(a) - 1) + 1)) / a[0]
    return out


def exp_series(p, n):
    # y' = p' y, y(0) = 1 (p without constant term)
    y = [Fraction(0)] * n
    y[0] = Fraction(1)
    dp = derivative(p)
    for k in range(1, n):
        y[k] = sum(dp[j] * y[k - 1 - j] for j in range(k)) / k
    return y


def sin_cos_series(p, n):
    # s' = c p', c' = -s p', s(0) = 0, c(0) = 1
    s, c = [Fraction(0)] * n, [Fraction(0)] * n
    c[0] = Fraction(1)
    dp = derivative(p)
    for k in range(1, n):
        s[k] = sum(dp[j] * c[k - 1 - j] for j in range(k)) / k
        c[k] = -sum(dp[j] * s[k - 1 - j] for j in range(k)) / k
    return s, c


def power_series(p, r, n):
    # y = (1 + p)^r: (1 + p) y' = r p' y, y(0) = 1
    y = [Fraction(0)] * n
    y[0] = Fraction(1)
    dp = derivative(p)
    for k in range(1, n):
        # k y_k + sum_{j>=1} p_j (k - j) y_{k-j} = r sum_j dp_j y_{k-1-j}
        rhs = r * sum(dp[j] * y[k - 1 - j] for j in range(k))
        rhs -= sum(p[j] * (k - j) * y[k - j] for j in range(1, k + 1) if j < len(p))
        y[k] = rhs / k
    return y


def apply(name, p, n, r=None):
    """The series of name(p) (p without constant term) to n terms, and its text in orvex."""
    if name == "exp":
        return exp_series(p, n)
    if name in ("sin", "cos"):
        s, c = sin_cos_series(p, n)
        return s if name == "sin" else c
    if name == "tan":
        s, c = sin_cos_series(p, n)
        return multiply(s, reciprocal(c, n), n)
    if name == "arctan":
        return integral(multiply(derivative(p), reciprocal([Fraction(1)] + multiply(p, p, n)[1:], n), n))
    if name == "ln":
        return integral(multiply(derivative(p), reciprocal([Fraction(1)] + p[1:], n), n))
    return power_series(p, r, n)


def text_of(name, inner, r=None):
    if name == "ln":
        return f"ln(1 + {inner})"
    if name == "power":
        return f"(1 + {inner})^({r})"
    return f"{name}({inner})"


def random_polynomial(rng, n):
    terms = {}
    for _ in range(rng.randint(1, 3)):
        terms[rng.randint(1, 4)] = Fraction(rng.randint(-5, 5), rng.randint(1, 3))
    terms = {k: c for k, c in terms.items() if c}
    if not terms:
        terms = {1: Fraction(1)}
    coefficients = [Fraction(0)] * n
    for k, c in terms.items():
        if k < n:
            coefficients[k] = c
    text = "+".join(f"({c})*x^{k}" for k, c in terms.items())
    return coefficients, text


def main():
    program = sys.argv[1]
    rng = random.Random(20261217)
    inner_names = ["sin", "tan", "arctan", "ln", "none"]
    outer_names = ["exp", "sin", "cos", "tan", "arctan", "ln", "power"]
    lines, expected = [], []
    for case in range(CASES):
        order = ORDERS[case % len(ORDERS)]
        # far enough to see the terms between the order asked for and the order term given
        n = 3 * order + 10
        p, text = random_polynomial(rng, n)
        inner = rng.choice(inner_names)
        if inner != "none":
            p = apply(inner, p, n)
            text = text_of(inner, text)
        outer = rng.choice(outer_names)
        r = Fraction(rng.randint(-7, 7), rng.randint(1, 4))
        s = apply(outer, p, n, r)
        expression = text_of(outer, text, r)
        lines.append(f"s := series({expression}, x, {order}):")
        lines.append(f'printf("%a\\n", [seq(coeff(s, x, k), k = 0 .. {order - 1}), order(s)]);')
        expected.append((expression, order, 0, s))
    for case in range(POWER_CASES):
        order = ORDERS[case % len(ORDERS)]
        n = 3 * order + 10
        m = rng.randint(1, 3)
        # not -1: the reciprocal is the kernel's own division
        r = Fraction(rng.choice([j for j in range(-4, 5) if j and j != -m]), m)
        q, _ = random_polynomial(rng, n)
        # b = x^m*(1 + q), written out; b^r = x^(m*r)*(1 + q)^r
        base = "+".join([f"x^{m}"] + [f"({c})*x^{k + m}" for k, c in enumerate(q) if c])
        shift = int(m * r)
        tail = power_series(q, r, n)
        expression = f"({base})^({r})"
        low = min(shift, 0)
        lines.append(f"s := series({expression}, x, {order}):")
        lines.append(f'printf("%a\\n", [seq(coeff(s, x, k), k = {low} .. {order - 1}), order(s)]);')
        laurent = [tail[k - shift] if 0 <= k - shift < n else Fraction(0) for k in range(low, n + low)]
        expected.append((expression, order, low, laurent))
    for case in range(LONG_CASES):
        order = LONG_ORDERS[case % len(LONG_ORDERS)]
        n = order + 20
        ks = rng.sample(range(1, 6), 3)
        p = [Fraction(0)] * n
        for k in ks:
            p[k] = Fraction(rng.choice([j for j in range(-5, 6) if j]), rng.randint(1, 3))
        text = "+".join(f"({p[k]})*x^{k}" for k in ks)
        inner = rng.choice(["sin", "ln", "none"])
        if inner != "none":
            p = apply(inner, p, n)
            text = text_of(inner, text)
        outer = rng.choice(["exp", "sin", "cos", "arctan", "ln", "power"])
        r = Fraction(rng.randint(-7, 7), rng.randint(1, 4))
        expression = text_of(outer, text, r)
        lines.append(f"s := series({expression}, x, {order}):")
        # one printf a coefficient: a long list would be printed over several lines
        lines.append(f'printf("[%a", coeff(s, x, 0)); for k to {order - 1} do printf(", %a", coeff(s, x, k)) od;')
        lines.append('printf(", %a]\\n", order(s));')
        expected.append((expression, order, 0, apply(outer, p, n, r)))
    # exp, sin and cos of series whose coefficients times k! are integers (integer polynomials,
    # their sines), which the recurrence sums in integers scaled by n!
    for outer in ("exp", "sin", "cos"):
        for inner in ("sin", "none"):
            order = 80
            n = order + 20
            ks = rng.sample(range(1, 6), 3)
            p = [Fraction(0)] * n
            for k in ks:
                p[k] = Fraction(rng.choice([j for j in range(-5, 6) if j]))
            text = "+".join(f"({p[k]})*x^{k}" for k in ks)
            if inner != "none":
                p = apply(inner, p, n)
                text = text_of(inner, text)
            lines.append(f"s := series({text_of(outer, text)}, x, {order}):")
            lines.append(f'printf("[%a", coeff(s, x, 0)); for k to {order - 1} do printf(", %a", coeff(s, x, k)) od;')
            lines.append('printf(", %a]\\n", order(s));')
            expected.append((text_of(outer, text), order, 0, apply(outer, p, n)))
    # tan of one term c x^k, which the library takes from the tangent numbers: low orders, the
    # order at and beside a power of the term, and a long one
    for c, k, order in ((1, 1, 1), (1, 1, 2), (1, 1, 3), (2, 1, 8), (Fraction(-3, 2), 2, 9),
                        (Fraction(-3, 2), 2, 10), (5, 3, 20), (Fraction(1, 7), 1, 200)):
        n = order + 20
        p = [Fraction(0)] * n
        p[k] = Fraction(c)
        lines.append(f"s := series(tan(({c})*x^{k}), x, {order}):")
        lines.append(f'printf("[%a", coeff(s, x, 0)); for k to {order - 1} do printf(", %a", coeff(s, x, k)) od;')
        lines.append('printf(", %a]\\n", order(s));')
        expected.append((f"tan(({c})*x^{k})", order, 0, apply("tan", p, n)))
    got = answers(program, lines, len(expected))
    if got is None:
        return 1
    failures = 0
    for (expression, order, low, coefficients), answer in zip(expected, got):
        # coefficients[i] is the coefficient of x^(low + i)
        count = order - low
        try:
            values = [Fraction(v) if v != "infinity" else None for v in answer.strip("[]").split(", ")]
        except ValueError:
            values = []
        ok = len(values) == count + 1 and values[:count] == coefficients[:count]
        if ok:
            # no term of the true series between the order asked for and the order term
            last = len(coefficients) if values[count] is None else int(values[count]) - low
            ok = count <= last and not any(coefficients[count:last])
        if not ok:
            failures += 1
            print(f"series({expression}, x, {order}) from x^{low}\n  orvex:  {answer}\n"
                  f"  python: {[str(c) for c in coefficients[:count + 4]]}")
    print(f"{len(expected)} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
