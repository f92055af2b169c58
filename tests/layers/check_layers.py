#!/usr/bin/env python3
"""The kernel's include layering: no file includes a header of a folder above its own.

The order of folders is the one list in kernel/CMakeLists.txt (kernel_layer_order), lowest first.
An include that points up the list fails the check unless it is on the allow-list, which may only
shrink: an entry that no longer names an upward include fails too, so that it is taken out.
  check_layers.py SOURCE_DIR [--list]
"""
import pathlib
import re
import sys


def layer_order(root):
    text = (root / "kernel" / "CMakeLists.txt").read_text()
    match = re.search(r"set\(kernel_layer_order\s+([^)]*)\)", text)
    if not match:
        sys.exit("kernel/CMakeLists.txt has no kernel_layer_order list")
    names = match.group(1).split()
    return {name: rank for rank, name in enumerate(names)}


def upward_includes(root, rank):
    found = set()
    kernel = root / "kernel"
    for path in sorted(kernel.glob("*/*")):
        if path.suffix not in (".cpp", ".h", ".inc"):
            continue
        folder = path.parent.name
        if folder not in rank:
            sys.exit(f"kernel/{folder} is in no layer of kernel_layer_order")
        for line in path.read_text(errors="replace").splitlines():
            m = re.match(r'\s*#\s*include\s+"kernel/([^/"]+)/([^"]+)"', line)
            if not m:
                continue
            target = m.group(1)
            if target not in rank:
                sys.exit(f"{path.relative_to(root)} includes kernel/{target}, which is in no layer")
            if rank[target] > rank[folder]:
                found.add(f"{path.relative_to(root)} -> kernel/{target}/{m.group(2)}")
    return found


def main():
    root = pathlib.Path(sys.argv[1])
    rank = layer_order(root)
    found = upward_includes(root, rank)
    if "--list" in sys.argv[2:]:
        print("\n".join(sorted(found)))
        return 0
    allow_path = pathlib.Path(__file__).with_name("upward_includes.txt")
    allowed = set()
    for line in allow_path.read_text().splitlines():
        line = line.strip()
        if line and not line.startswith("#"):
            allowed.add(line)
    status = 0
    for entry in sorted(found - allowed):
        print(f"upward include: {entry}")
        status = 1
    for entry in sorted(allowed - found):
        print(f"no longer an upward include, take it off {allow_path.name}: {entry}")
        status = 1
    if status == 0:
        print(f"{len(found)} upward includes left, all on the allow-list")
    return status


if __name__ == "__main__":
    sys.exit(main())
