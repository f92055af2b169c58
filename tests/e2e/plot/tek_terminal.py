#!/usr/bin/env python3
"""oplottek at a terminal: the picture is drawn, then the driver waits until the user has typed
two lines, and only then writes its suffix and the closing newline.
   tek_terminal.py OPLOTTEK PLOTGEN"""
import os
import pty
import subprocess
import sys
import tempfile
import time


def main(driver, plotgen):
    work = tempfile.mkdtemp()
    plot = os.path.join(work, "plot")
    with open(plot, "w") as f:
        f.write('header suffix="<end>"\nplot box=0,1,0,1,0,0 style=6 axesstyle=1\n'
                "frame box=0,1,0,1,0,0\n"
                "curves box=0,1,0,1,0,0 points=0,0,0;1,1,0 lists=0,1\n")
    record = subprocess.run([plotgen, plot], capture_output=True, check=True).stdout
    picture_path = os.path.join(work, "picture")
    master, slave = pty.openpty()
    slave_name = os.ttyname(slave)
    read_fd, write_fd = os.pipe()
    picture = os.open(picture_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC)
    pid = os.fork()
    if pid == 0:
        os.setsid()
        terminal = os.open(slave_name, os.O_RDWR)  # becomes the controlling terminal
        os.dup2(read_fd, 0)
        os.dup2(terminal, 2)
        os.dup2(picture, 3)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.execv(driver, [driver, "3"])
    os.close(slave)
    os.close(read_fd)
    os.close(picture)
    os.write(write_fd, record)
    os.close(write_fd)

    def contents():
        with open(picture_path, "rb") as f:
            return f.read()

    def finished(wait):
        deadline = time.time() + wait
        while time.time() < deadline:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done:
                return status
            time.sleep(0.05)
        return None

    failures = []
    deadline = time.time() + 30
    while b"\x1d" not in contents() and time.time() < deadline:
        time.sleep(0.05)
    if finished(0.5) is not None:
        failures.append("finished before anything was typed")
    picture_so_far = contents()
    if b"\n\x1d" not in picture_so_far or picture_so_far.endswith(b"<end>\n"):
        failures.append("picture before typing: %r" % picture_so_far[:40])
    os.write(master, b"first\n")
    if finished(0.5) is not None:
        failures.append("finished after one line")
    os.write(master, b"second\n")
    status = finished(10.0)
    if status is None:
        os.kill(pid, 9)
        os.waitpid(pid, 0)
        failures.append("still waiting after two lines")
    elif status != 0:
        failures.append("exit status %d" % status)
    if not contents().endswith(b"<end>\n") or contents()[:len(picture_so_far)] != picture_so_far:
        failures.append("picture after typing: %r" % contents()[-20:])
    for failure in failures:
        print("--- " + failure)
    return 1 if failures else 0


sys.exit(main(sys.argv[1], sys.argv[2]))
