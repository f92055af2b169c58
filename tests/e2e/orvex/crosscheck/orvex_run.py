"""Running `orvex -t` on a cross-check's statements and collecting the values it printed."""
import subprocess


def answers(program, lines, count, timeout=300):
    """The output lines that are neither empty nor echoed statements; None, with the output shown,
    when there are not exactly `count` of them."""
    run = subprocess.run([program, "-t", "-q"], input="\n".join(lines) + "\n", capture_output=True,
                         text=True, timeout=timeout)
    got = [l for l in run.stdout.splitlines() if l and not l.startswith("#")]
    if len(got) != count:
        print(f"expected {count} answers, got {len(got)}:\n{run.stdout[-3000:]}\n{run.stderr[-2000:]}")
        return None
    return got
