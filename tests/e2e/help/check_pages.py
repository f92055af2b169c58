#!/usr/bin/env python3
"""Checks the help page sources against the real program.

  check_pages.py ORVEX PAGE_DIRECTORY

For every page: "?topic" must show it without a help error, every example input (an input line
of the examples section) run through "orvex -q -t" must print exactly the result the page shows
after it, and every "See Also" link must name a topic or alias of some page. One orvex process
runs each page, several at a time.
"""
import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile


class Fault(Exception):
    pass


def decode_string(s, i):
    """The string field starting at s[i] == '"': (text, index after it)."""
    out = []
    i += 1
    while True:
        if i >= len(s):
            raise Fault('string not closed')
        c = s[i]
        i += 1
        if c == '"':
            return ''.join(out), i
        if c == '\n':
            continue
        if c != '\\':
            out.append(c)
            continue
        e = s[i]
        if e in '01234567':
            out.append(chr(int(s[i:i + 3], 8)))
            i += 3
            continue
        i += 1
        if e == 'n':
            out.append('\n')
        elif e != '+':
            out.append(e)


def parse_records(s):
    """The records of a page as (tag, fields, children) trees; fields are ints and strings."""
    pos = 0

    def record():
        nonlocal pos
        m = re.compile(r'\{([A-Z]+)').match(s, pos)
        if not m:
            raise Fault('record expected at %d' % pos)
        tag, fields, children = m.group(1), [], []
        pos = m.end()
        while True:
            if pos >= len(s):
                raise Fault('record not closed')
            c = s[pos]
            if c == '}':
                pos += 1
                return tag, fields, children
            if c == '{':
                children.append(record())
            elif c == '"':
                text, pos = decode_string(s, pos)
                fields.append(text)
            elif c == '-' or c.isdigit():
                m = re.compile(r'-?\d+').match(s, pos)
                fields.append(int(m.group(0)))
                pos = m.end()
            else:
                pos += 1

    tops = []
    while True:
        while pos < len(s) and s[pos] != '{':
            pos += 1
        if pos >= len(s):
            return tops
        tops.append(record())


def normalize(name):
    name = re.sub(r'\s+', '', name)
    name = re.sub(r'[,\[\]/]+', ',', name)
    return name.rstrip(',')


def read_page(path):
    source = open(path, encoding='latin-1').read()
    first = source.index('{')
    aliases = []
    for line in source[:first].splitlines():
        if line.startswith('aliases:'):
            aliases += line[8:].split()
    paragraphs = []

    def walk(node):
        tag, fields, children = node
        if tag == 'PARA':
            paragraphs.append(node)
            return
        for child in children:
            walk(child)

    for top in parse_records(source[first:]):
        walk(top)
    examples, links = [], []
    in_examples = False
    for tag, fields, children in paragraphs:
        ptype, ptag = fields[0], fields[3] if len(fields) > 3 else ''
        if ptag:
            in_examples = ptag == 'examples'
        for ctag, cfields, _ in children:
            if ctag == 'HYPERLNK':
                links.append(cfields[3] if len(cfields) > 3 and cfields[3] else cfields[1])
            if not in_examples:
                continue
            if ctag == 'MPLTEXT' and cfields[0] != 0:
                examples.append([cfields[3], []])
            elif ctag == 'XPPEDIT' and ptype == 11 and examples:
                examples[-1][1].append(cfields[2])
    topic = normalize(os.path.basename(path)[:-len('.help')])
    return topic, aliases, [(i, '\n'.join(o)) for i, o in examples], links


def run_orvex(orvex, options, statements):
    with tempfile.TemporaryDirectory() as home:
        env = dict(os.environ, HOME=home, TERM='dumb')
        env.pop('ORVEX', None)
        run = subprocess.run([orvex] + options, input=''.join(s + '\n' for s in statements),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             cwd=home, env=env, timeout=600)
    return run.stdout


def check_examples(orvex, path, examples):
    """The page's examples in one quiet run: its output must be the results shown, in order."""
    if not examples:
        return []
    got = run_orvex(orvex, ['-q', '-t'], [i for i, _ in examples]).rstrip('\n')
    shown = '\n'.join(o for _, o in examples if o != '')
    if got == shown:
        return []
    return ['%s: the examples print what the page does not show\n--- page shows:\n%s\n'
            '--- orvex prints:\n%s' % (path, shown, got)]


def check_display(orvex, pages):
    """Every page shown by "?topic" in one run that echoes each query."""
    out = run_orvex(orvex, ['-t'], ['?' + p[1] for p in pages])
    shown = {}
    query = None
    for line in out.split('\n'):
        if line.startswith('#-->?'):
            query = line[5:]
            shown[query] = []
        elif query is not None:
            shown[query].append(line)
    problems = []
    for path, topic, _, _, _ in pages:
        text = '\n'.join(shown.get(topic, [])).strip()
        # A page that fails to render ends with the help error.
        if not text or text.startswith(('Help error', 'No exact matches', 'Multiple matches')) \
                or text.split('\n')[-1].startswith('Help error'):
            problems.append('%s: ?%s shows %r' % (path, topic, text[:300]))
    return problems


def main():
    orvex, root = os.path.abspath(sys.argv[1]), sys.argv[2]
    paths = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs if f.endswith('.help'))
    pages, problems = [], []
    for path in paths:
        try:
            pages.append((path,) + read_page(path))
        except Fault as fault:
            problems.append('%s: %s' % (path, fault))
    names = set()
    for _, topic, aliases, _, _ in pages:
        names.add(topic)
        names.update(normalize(a) for a in aliases)
    for path, _, _, _, links in pages:
        for link in links:
            if normalize(link) not in names:
                problems.append('%s: "See Also" names %s, which has no page' % (path, link))
    if pages:
        problems += check_display(orvex, pages)
    workers = max(2, min(8, os.cpu_count() or 2))
    with concurrent.futures.ThreadPoolExecutor(workers) as pool:
        for found in pool.map(lambda p: check_examples(orvex, p[0], p[3]), pages):
            problems += found
    for problem in problems:
        print(problem)
    print('%d pages checked' % len(pages))
    return 1 if problems or not pages else 0


if __name__ == '__main__':
    sys.exit(main())
