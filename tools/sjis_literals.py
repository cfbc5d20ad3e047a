#!/usr/bin/env python3
"""Finds narrow string literals holding non-ASCII text that lack the _sj suffix.

Japanese text in the engine's sources is written as it reads (UTF-8) and turned
into Shift_JIS while compiling by the "..."_sj literal (src/base/sjis_literal.h).
A narrow literal holding non-ASCII text without the suffix would reach the
program as UTF-8 and never match game data.

  tools/sjis_literals.py [--fix] [PATH...]   (default: src tools tests fuzz bench)

Without --fix it lists each such literal as FILE:LINE and exits 1 when there is
one. With --fix it appends _sj to them, rewrites `constexpr char NAME[] = ...`
holding one into `constexpr auto& NAME = ...` (the literal is an array of its
Shift_JIS bytes, so sizeof still counts them) and includes the header.
Comments, #include lines, character literals and prefixed literals (u8, u, U,
L, raw) are left alone; a raw narrow literal holding non-ASCII text, or one
mixing it with byte escapes of 0x80 and above, is reported: it cannot take the
suffix and needs a hand.
"""

import pathlib
import re
import sys

INCLUDE = '#include "base/sjis_literal.h"'
PREFIX = re.compile(r'(u8R|uR|UR|LR|R|u8|u|U|L)$')
# A byte escape of 0x80 and above cannot stand beside UTF-8 text that is converted.
HIGH_ESCAPE = re.compile(r'(?<!\\)(?:\\\\)*\\(?:x[89a-fA-F][0-9a-fA-F]|[23][0-7][0-7])')
ARRAY = re.compile(
    r'(?P<lead>^[ \t]*)(?P<quals>(?:static\s+|inline\s+)*(?:constexpr\s+|const\s+)+)char\s+(?P<name>\w+)\[\w*\]\s*='
    r'(?P<rest>(?:\s*"(?:[^"\\\n]|\\.)*"(?:_sj)?)+\s*;)', re.M)


def scan(text):
    """Returns the text with _sj added and the offsets of the literals that needed it."""
    out = []
    found = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(text[i:j])
            i = j
            continue
        if text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(text[i:j])
            i = j
            continue
        if c == '#' and line_start:
            m = re.match(r'#\s*include[^\n]*', text[i:])
            if m:
                out.append(m.group(0))
                i += len(m.group(0))
                continue
        if c == '\n':
            line_start = True
        elif not c.isspace():
            line_start = False
        if c == "'":
            before = text[max(0, i - 2):i]
            if i > 0 and text[i - 1].isalnum() and not PREFIX.search(before):
                out.append(c)  # a digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != "'":
                j += 2 if text[j] == '\\' else 1
            out.append(text[i:j + 1])
            i = j + 1
            continue
        if c == '"':
            prefix = ''
            m = PREFIX.search(text[max(0, i - 3):i])
            if m:
                k = i - len(m.group(1))
                if k == 0 or not (text[k - 1].isalnum() or text[k - 1] == '_'):
                    prefix = m.group(1)
            if 'R' in prefix:
                m2 = re.match(r'"([^(]*)\(', text[i:])
                delim = ')' + m2.group(1) + '"'
                j = text.find(delim, i) + len(delim)
                literal = text[i:j]
                if prefix == 'R' and any(ord(ch) > 127 for ch in literal):
                    found.append((i, True))
                out.append(literal)
                i = j
                continue
            j = i + 1
            while j < n and text[j] != '"' and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            literal = text[i:j + 1]
            i = j + 1
            out.append(literal)
            if not prefix and any(ord(ch) > 127 for ch in literal) and not text.startswith('_sj', i):
                if HIGH_ESCAPE.search(literal):
                    found.append((i, True))
                    continue
                found.append((i, False))
                out.append('_sj')
            continue
        out.append(c)
        i += 1
    return ''.join(out), found


def add_include(text):
    if INCLUDE in text:
        return text
    lines = text.split('\n')
    own = [k for k, line in enumerate(lines) if line.startswith('#include "')]
    if own:
        start = own[0]
        end = start
        while end < len(lines) and lines[end].startswith('#include "'):
            end += 1
        lines[start:end] = sorted(lines[start:end] + [INCLUDE])
        return '\n'.join(lines)
    system = [k for k, line in enumerate(lines) if line.startswith('#include <')]
    at = system[-1] + 1 if system else next((k + 1 for k, line in enumerate(lines) if line.startswith('#pragma once')), 0)
    lines[at:at] = ['', INCLUDE]
    return '\n'.join(lines)


def fix_arrays(text):
    def replace(m):
        if '_sj' not in m.group('rest'):
            return m.group(0)
        quals = m.group('quals')
        static = 'static ' if 'static' in quals else ''
        inline = 'inline ' if 'inline' in quals else ''
        return f"{m.group('lead')}{static}{inline}constexpr auto& {m.group('name')} ={m.group('rest')}"
    return ARRAY.sub(replace, text)


def main(argv):
    fix = '--fix' in argv
    roots = [a for a in argv if a != '--fix'] or ['src', 'tools', 'tests', 'fuzz', 'bench']
    files = []
    for root in roots:
        p = pathlib.Path(root)
        files += [p] if p.is_file() else sorted(f for f in p.rglob('*') if f.suffix in ('.cpp', '.h', '.cc'))
    status = 0
    for path in files:
        text = path.read_text(encoding='utf-8')
        if text.isascii():
            continue
        fixed, found = scan(text)
        if not found:
            continue
        for offset, raw in found:
            line = text.count('\n', 0, offset) + 1
            print(f"{path}:{line}: {'cannot take _sj (raw, or a high byte escape)' if raw else 'literal without _sj'}")
            status = 1
        if fix and any(not raw for _, raw in found):
            path.write_text(add_include(fix_arrays(fixed)), encoding='utf-8')
    return 0 if fix else status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
