#!/usr/bin/env python3
"""Reads every HTML page of an export directory with html5lib, as a browser builds it, and
prints what each page is made of: its title, its frames or its body's colour, its paragraphs
and anchors, its links; then whether every link and frame reaches an existing page and, with a
fragment, an anchor of that name in it (paths percent-decoded).
  check_html.py DIRECTORY
"""
import pathlib
import sys
import urllib.parse

import html5lib


def parse(path):
    with open(path, "rb") as f:
        return html5lib.parse(f, treebuilder="etree", namespaceHTMLElements=False)


def main():
    directory = pathlib.Path(sys.argv[1])
    pages = {p.name: parse(p) for p in sorted(directory.glob("*.html"))}
    anchors = {name: {a.get("name") for a in tree.iter("a") if a.get("name") is not None}
               for name, tree in pages.items()}
    broken = []
    references = 0
    for name, tree in pages.items():
        title = tree.find("head/title")
        print(f"{name}: title {title.text if title is not None else '(none)'}")
        frames = tree.findall(".//frame")
        body = tree.find("body")
        if frames:
            print("  frames " + " ".join(f"{f.get('name')}={f.get('src')}" for f in frames))
        elif body is not None:
            print(f"  body bgcolor {body.get('bgcolor')}, {len(tree.findall('.//p'))} paragraphs")
        named = [a.get("name") for a in tree.iter("a") if a.get("name") is not None]
        if named:
            print("  anchors " + ", ".join(named))
        for a in tree.iter("a"):
            if a.get("href") is not None:
                text = " ".join("".join(a.itertext()).split())
                print(f"  link {a.get('href')} target {a.get('target')}: {text}")
        for element, attribute in [(a, "href") for a in tree.iter("a")] + [(f, "src") for f in frames]:
            value = element.get(attribute)
            if value is None:
                continue
            references += 1
            path, _, fragment = value.partition("#")
            target = urllib.parse.unquote(path)
            if target not in pages or (fragment and urllib.parse.unquote(fragment) not in anchors[target]):
                broken.append(f"{name}: {value}")
    for b in broken:
        print(f"broken: {b}")
    print(f"{references} references, {len(broken)} broken")


if __name__ == "__main__":
    main()
