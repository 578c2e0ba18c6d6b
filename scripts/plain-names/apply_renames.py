#!/usr/bin/env python3
"""Applies rename_table.tsv to the C++ sources of a Vellumio checkout.

Usage (from anywhere):
    python3 /work/wt/rename-tools/apply_renames.py [--root CHECKOUT] [--check] [--table FILE]

  --root   the checkout to rewrite (default: the current directory); src/ tests/ bench/ fuzz/
           under it are processed.
  --check  rewrite nothing: list the files that would change and exit 1 if there are any.
  --table  another table (default: rename_table.tsv beside this script).

What it does, per C++ file (.h .hpp .cpp .cc .cxx .inc):
  1. Splits the text into code, comments and literals (string, raw string, character).
  2. String and character literals are never touched: French texts, settings keys and sections,
     log and temporary file names, objectNames ("VL20W001", "XXXXDRSZ"...), the command line and
     "Position KYXXNTWAIN_Check.1"-like details stay as users, files and peers see them.
  3. In code, every whole identifier found in the table is replaced in one pass (a name produced
     by the table is never itself an old name, so a second run changes nothing).
  4. In comments the same, except inside "double-quoted" spans of a line (quoted texts).
  5. A few phrases of comments are reworded (COMMENT_PHRASES) and a few context rules (CONTEXT_RULES below) rename members whose name would now read as a
     type, e.g. the menu panel's MainWindow() accessor becomes mainWindow().
  6. In tests/ bench/ fuzz/, a fixture class whose name is a new type name of the table (test
     files that already used the plain name, e.g. `struct ResizeDialog : ::testing::Test`) is
     renamed <Name>Test in its file first, so that it does not clash with the renamed class.
Finally it prints the identifiers still matching the unit-code pattern in code (not in
literals), apart from the exported VL00NPDF_ConvertPDF.
"""

import argparse
import os
import re
import sys

EXTENSIONS = ('.h', '.hpp', '.cpp', '.cc', '.cxx', '.inc')
FOLDERS = ('src', 'tests', 'bench', 'fuzz')
TEST_FOLDERS = ('tests', 'bench', 'fuzz')
IDENT = r'[A-Za-z_][A-Za-z0-9_]*'
UNIT_CODE = re.compile(r'\b(T(VL|XX|KY)[0-9A-Z]|KYXX|VL20|XX[A-Z])[A-Za-z0-9_]*')
ALLOWED = {'VL00NPDF_ConvertPDF'}

# Context rules, applied to code before the table: (pattern, replacement). Each replacement no
# longer matches its pattern, so they are idempotent too.
CONTEXT_RULES = [
    # The menu panel's accessor of its main window (a constructor is never const, never called
    # through -> or ., and a MainWindow is never made by value into a QWidget pointer).
    (re.compile(r'\bMainWindow\(\)(\s*const\b)'), r'mainWindow()\1'),
    (re.compile(r'(->|\.)MainWindow\(\)'), r'\1mainWindow()'),
    (re.compile(r'(QWidget\s*\*\s*\w+\s*=\s*)MainWindow\(\)'), r'\1mainWindow()'),
]

# Phrases of comments that would read badly once the codes are replaced: (old, new), applied to
# comments before the table; the old phrase carries an old name, so this is idempotent as well.
COMMENT_PHRASES = [
    ('the acquisition dialog TKYXXDTWAIN', 'the acquisition dialog (AcquisitionDialog)'),
    (" (TXXAboutDlg's texts)", ''),
    ('(TVL20WIMGXP classic, TVL20WIMGW8 modern)', '(ClassicDocumentWindow, ModernDocumentWindow)'),
    ('The about box (Txxxxdabo):', 'The about box:'),
    ('The calculator (Txxsedclc):', 'The calculator:'),
    ('The calendar (TXXXXDCAL):', 'The calendar:'),
    ('The text viewer (TXXSEDSLS):', 'The text viewer:'),
]


def load_table(path):
    table = {}
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.rstrip('\n')
        if not line.strip() or line.lstrip().startswith('#'):
            continue
        parts = line.split('\t')
        if len(parts) != 2 or not all(re.fullmatch(IDENT, p) for p in parts):
            sys.exit(f'{path}:{number}: expected old<TAB>new identifiers: {line!r}')
        old, new = parts
        if old in table and table[old] != new:
            sys.exit(f'{path}:{number}: {old} is mapped twice')
        table[old] = new
    clash = set(table) & set(table.values())
    if clash:
        sys.exit(f'names both old and new (the table would not be idempotent): {sorted(clash)}')
    return table


def split_segments(text):
    """Yields (kind, text) with kind in 'code', 'comment', 'literal'."""
    i, n, start = 0, len(text), 0
    out = []

    def flush(upto, kind='code'):
        nonlocal start
        if upto > start:
            out.append((kind, text[start:upto]))
        start = upto

    while i < n:
        c = text[i]
        if c == '/' and text.startswith('//', i):
            flush(i)
            j = i
            while True:  # a comment ends at a newline not escaped by a backslash
                k = text.find('\n', j)
                if k == -1:
                    k = n
                    break
                if text[k - 1] == '\\':
                    j = k + 1
                    continue
                break
            i = k
            flush(i, 'comment')
        elif c == '/' and text.startswith('/*', i):
            flush(i)
            k = text.find('*/', i + 2)
            i = n if k == -1 else k + 2
            flush(i, 'comment')
        elif c == '"':
            flush(i)
            # raw string: R"delim( ... )delim", possibly with an encoding prefix before R
            if re.search(r'(?<![A-Za-z0-9_])(?:u8|u|U|L)?R$', text[max(0, i - 4):i]):
                m = re.match(r'"([^()\\\s]{0,16})\(', text[i:])
                if m:
                    end = text.find(')' + m.group(1) + '"', i + len(m.group(0)))
                    i = n if end == -1 else end + len(m.group(1)) + 2
                    flush(i, 'literal')
                    continue
            j = i + 1
            while j < n and text[j] != '"':
                if text[j] == '\\':
                    j += 1
                elif text[j] == '\n':
                    break
                j += 1
            i = min(j + 1, n)
            flush(i, 'literal')
        elif c == "'":
            # a digit separator (1'000) is not a literal
            if re.match(r'[0-9A-Za-z]', text[i + 1:i + 2]) \
                    and re.search(r'(?<![A-Za-z0-9_.])[0-9][0-9A-Za-z\'.]*$', text[max(0, i - 64):i]):
                i += 1
                continue
            flush(i)
            j = i + 1
            while j < n and text[j] != "'":
                if text[j] == '\\':
                    j += 1
                elif text[j] == '\n':
                    break
                j += 1
            i = min(j + 1, n)
            flush(i, 'literal')
        else:
            i += 1
    flush(n)
    return out


def make_replacer(table):
    names = sorted(table, key=len, reverse=True)
    pattern = re.compile(r'(?<![A-Za-z0-9_])(' + '|'.join(map(re.escape, names)) + r')(?![A-Za-z0-9_])')
    return lambda s: pattern.sub(lambda m: table[m.group(1)], s)


QUOTED = re.compile(r'"[^"\n]*"')


def rename_comment(comment, replace):
    for old, new in COMMENT_PHRASES:
        comment = comment.replace(old, new)
    out = []
    for line_match in re.finditer(r'[^\n]*\n?', comment):
        line = line_match.group(0)
        if not line:
            continue
        pieces, pos = [], 0
        for q in QUOTED.finditer(line):
            pieces.append(replace(line[pos:q.start()]))
            pieces.append(q.group(0))
            pos = q.end()
        pieces.append(replace(line[pos:]))
        out.append(''.join(pieces))
    return ''.join(out)


def rewrite(text, replace, extra_code_rules=()):
    result = []
    for kind, seg in split_segments(text):
        if kind == 'code':
            for pattern, repl in list(CONTEXT_RULES) + list(extra_code_rules):
                seg = pattern.sub(repl, seg)
            seg = replace(seg)
        elif kind == 'comment':
            seg = rename_comment(seg, replace)
        result.append(seg)
    return ''.join(result)


def fixture_rules(text, new_types):
    """Rules renaming fixtures of a test file whose name is a new type name."""
    rules = []
    for name in sorted(new_types):
        if re.search(r'(?m)^\s*(struct|class)\s+' + re.escape(name) + r'\b\s*(final\s*)?[:{]', text) \
                or re.search(r'(?m)^\s*(struct|class)\s+' + re.escape(name) + r'\s*\n\s*[:{]', text):
            rules.append((re.compile(r'(?<![A-Za-z0-9_:])' + re.escape(name) + r'(?![A-Za-z0-9_])'), name + 'Test'))
    return rules


def source_files(root):
    for folder in FOLDERS:
        base = os.path.join(root, folder)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames[:] = sorted(d for d in dirnames if d != 'corpus')
            for f in sorted(filenames):
                if f.endswith(EXTENSIONS):
                    yield os.path.join(dirpath, f)


def leftovers(root):
    found = {}
    for path in source_files(root):
        text = open(path, encoding='utf-8').read()
        for kind, seg in split_segments(text):
            if kind != 'code':
                continue
            for m in UNIT_CODE.finditer(seg):
                if m.group(0) not in ALLOWED:
                    found.setdefault(m.group(0), set()).add(os.path.relpath(path, root))
    return found


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--root', default='.')
    parser.add_argument('--table', default=os.path.join(here, 'rename_table.tsv'))
    parser.add_argument('--check', action='store_true')
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    if not os.path.isdir(os.path.join(root, 'src')):
        sys.exit(f'{root} has no src/: give the checkout with --root')

    table = load_table(args.table)
    replace = make_replacer(table)
    new_types = {v for v in table.values() if v[0].isupper()}

    changed = []
    for path in source_files(root):
        with open(path, encoding='utf-8', newline='') as f:
            text = f.read()
        rel = os.path.relpath(path, root)
        extra = fixture_rules(text, new_types) if rel.split(os.sep)[0] in TEST_FOLDERS else []
        if extra and rel.endswith(('.h', '.hpp')):
            print(f'note: {rel} defines a fixture named like a renamed class; only this file is adjusted')
        new_text = rewrite(text, replace, extra)
        if new_text != text:
            changed.append(rel)
            if not args.check:
                with open(path, 'w', encoding='utf-8', newline='') as f:
                    f.write(new_text)

    verb = 'would change' if args.check else 'changed'
    print(f'{len(changed)} files {verb}')
    for rel in changed:
        print('  ' + rel)
    rest = leftovers(root)
    if rest:
        print('identifiers still carrying a unit code (outside literals):')
        for name, files in sorted(rest.items()):
            print(f'  {name}: {", ".join(sorted(files))}')
    if args.check and changed:
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
