#!/usr/bin/env python3
"""exp, ln, sin, cos, tan, arctan, square roots and Pi digit for digit against mpmath: at every
Digits from 1 to 60, at 200, 263 and 1200 and at 1000 and 5000, on arguments of Digits digits (so that evalf keeps
them as they are) near the places where the argument reduction changes (multiples of ln 10 and
of Pi/2 and Pi/4, the bounds of the range of ln's reduced argument), tiny and huge ones. Each
result must be the exact value rounded half away from zero to Digits digits; where that value
lies within a ten-thousandth of a unit in the last place of a rounding boundary either
neighbour is taken. Square roots are the kernel's, whose integer square root is only near the
rounded one: they may be one unit off. The exact values are computed with twice the digits,
for the arguments that cancel that many. The long settings run each function in a process of
its own, so that none relies on another having loaded the library members it calls.

    evalf_digits_crosscheck.py ORVEX_PROGRAM
"""
import decimal
import random
import sys

import mpmath

if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)

import orvex_run

CLOSE = decimal.Decimal("1e-4")  # of an ulp: either rounding is accepted this near a boundary


def float_text(value, digits):
    """value (an mpf) rounded to `digits` significant digits, as orvex input."""
    text = mpmath.nstr(value, digits, min_fixed=1, max_fixed=0, strip_zeros=False)
    sign, digit_tuple, exponent = decimal.Decimal(text).as_tuple()
    return f"{'-' if sign else ''}{''.join(map(str, digit_tuple))}e{exponent}"


def arguments(rng, d):
    mp = mpmath.mpf
    def near(x, rel):
        return float_text(x * (1 + mp(rel)), d)
    def rand(low, high, positive=False):
        m = rng.randint(10 ** (d - 1), 10 ** d - 1)
        sign = "" if positive or rng.random() < 0.5 else "-"
        return f"{sign}{m}e{rng.randint(low, high) - d + 1}"
    ln10, half_pi = mpmath.log(10), mpmath.pi / 2
    return {
        "exp": [rand(-3, 2), rand(-12, -5), near(3 * ln10, "1e-30"), near(-7 * ln10, "-1e-25"),
                near(ln10, 0), rand(3, 4)],
        "ln": [rand(-5, 5, True), rand(30, 40, True), near(mpmath.sqrt(2), "1e-40"),
               near(1 / mpmath.sqrt(2), "-1e-40"), near(1 / mpmath.sqrt(10), "1e-35"),
               float_text(1 + mp(10) ** -rng.randint(2, 12), d)],
        "sin": [rand(-3, 2), near(half_pi, 0), near(2 * half_pi, "1e-20"), near(half_pi / 2, 0),
                rand(8, 10)],
        "cos": [rand(-2, 1), near(half_pi, "-1e-15"), near(3 * half_pi / 2, 0)],
        "tan": [rand(-2, 1), near(half_pi, "1e-12"), near(half_pi / 2, 0)],
        "arctan": [rand(-4, 4), near(1, 0), near(mpmath.sqrt(2) - 1, 0), rand(-25, -20)],
        "sqrt": [rand(-6, 6, True), rand(-1, 1, True)],
    }


MPMATH = {"exp": mpmath.exp, "ln": mpmath.log, "sin": mpmath.sin, "cos": mpmath.cos,
          "tan": mpmath.tan, "arctan": mpmath.atan, "sqrt": mpmath.sqrt}


def statement(f, x):
    return f"({x})^(1/2)" if f == "sqrt" else f"{f}({x})"


def check(d, expression, exact, answer, slack):
    """None when the answer is the exact value rounded to d digits (or within `slack` units in
    the last place of it), else a report."""
    parts = answer.split()
    if len(parts) != 2:
        return f"Digits={d}: evalf({expression}) gave {answer!r}"
    mpmath.mp.dps = d + 40
    precise = decimal.Decimal(mpmath.nstr(exact, d + 35, strip_zeros=False, min_fixed=1, max_fixed=0))
    ulp = orvex_run.ulp(precise, d)
    quantum = ulp if ulp != 0 else decimal.Decimal(1)
    with decimal.localcontext() as ctx:
        ctx.prec = d + 60
        got = decimal.Decimal(parts[0]).scaleb(int(parts[1]))
        want = precise.quantize(quantum, rounding=decimal.ROUND_HALF_UP)
        if len(parts[0].lstrip("-")) <= d and abs(got - want) <= slack * quantum:
            return None
        # within CLOSE of a boundary either neighbour is right
        boundary = precise.quantize(quantum, rounding=decimal.ROUND_FLOOR) + quantum / 2
        if abs(precise - boundary) <= CLOSE * quantum and abs(got - precise) <= quantum:
            return None
    return f"Digits={d}: evalf({expression[:80]})\n  orvex:  {answer[:90]}\n  mpmath: {str(want)[:90]}"


def main():
    program = sys.argv[1]
    rng = random.Random(49)
    runs = []  # each a list of (Digits, expression, exact value) for one process
    short = []
    for d in range(1, 61):
        mpmath.mp.dps = 2 * d + 60
        for f, values in arguments(rng, d).items():
            for x in values:
                short.append((d, statement(f, x), MPMATH[f](mpmath.mpf(x))))
        short.append((d, "Pi", +mpmath.pi))
    runs.append(short)
    for d in (1000, 5000):
        mpmath.mp.dps = 2 * d + 60
        third = mpmath.mpf(1) / 3
        x = float_text(7 * third, d)
        for f in MPMATH:
            runs.append([(d, statement(f, x), MPMATH[f](mpmath.mpf(x)))])
        runs.append([(d, "Pi", +mpmath.pi)])
    runs[-2].append((5000, statement("sin", float_text(mpmath.pi * 7, 5000)),
                     mpmath.sin(mpmath.mpf(float_text(mpmath.pi * 7, 5000)))))
    # Settings where the kernel's fixed-point sums take over, with every argument kind.
    for d in (200, 263, 1200):
        mpmath.mp.dps = 2 * d + 60
        cases = []
        for f, values in arguments(rng, d).items():
            for x in values:
                cases.append((d, statement(f, x), MPMATH[f](mpmath.mpf(x))))
        # ln just above and below 1, where a third of the digits cancel in u - 1
        for x in (1 + mpmath.mpf(10) ** -(d // 3), 1 - mpmath.mpf(10) ** -(d // 3)):
            cases.append((d, statement("ln", float_text(x, d)), mpmath.log(mpmath.mpf(float_text(x, d)))))
        cases.append((d, "Pi", +mpmath.pi))
        runs.append(cases)
    failures = 0
    count = 0
    for cases in runs:
        lines = []
        for d, expression, _ in cases:
            lines.append(f"Digits := {d}: r := evalf({expression}):")
            # a zero result is the integer 0, which has no mantissa and exponent
            lines.append('if r = 0 then printf("0 0\\n") else printf("%a %a\\n", op(1, r), op(2, r)) fi:')
        lines.append("quit")
        answers = orvex_run.answers(program, lines, len(cases), timeout=600)
        if answers is None:
            return 1
        for (d, expression, exact), answer in zip(cases, answers):
            count += 1
            report = check(d, expression, exact, answer, 1 if expression.endswith("^(1/2)") else 0)
            if report:
                failures += 1
                print(report)
    print(f"{count} cases, {failures} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
