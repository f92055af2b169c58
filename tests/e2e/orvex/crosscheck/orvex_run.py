"""Running `orvex -t` on a cross-check's statements and collecting the values it printed."""
import decimal
import subprocess


def answers(program, lines, count, timeout=300):
    """The output lines that are neither empty nor echoed statements; None, with the output shown,
    when there are not exactly `count` of them (any number when count is None)."""
    run = subprocess.run([program, "-t", "-q"], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, timeout=timeout)
    got = [l for l in run.stdout.splitlines() if l and not l.startswith("#")]
    if count is not None and len(got) != count:
        print(f"expected {count} answers, got {len(got)}:\n{run.stdout[-3000:]}\n{run.stderr[-2000:]}")
        return None
    return got


def decimal_answer(answer):
    """A printed float as a Decimal; None when it is not a number."""
    try:
        return decimal.Decimal(answer)
    except decimal.InvalidOperation:
        return None


def ulp(value, digits):
    """One unit in the last of `digits` significant places of the Decimal value (0 for 0)."""
    if value == 0:
        return decimal.Decimal(0)
    return decimal.Decimal(1).scaleb(value.adjusted() - digits + 1)
