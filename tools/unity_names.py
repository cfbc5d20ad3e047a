#!/usr/bin/env python3
"""Finds file-local names that two batched files of one target both define.

The unity build (VEYRA_UNITY, on in the test build) compiles each target's
sources in batches: a batch is one translation unit, so a file-local helper,
constant or type is seen by the files after it in the batch. Two files that
define the same name either stop the build (a redefinition) or, where the two
are overloads, silently bind a call of the later file to the earlier file's.
Which files share a batch changes as files come and go, so the rule is
stricter than the batches: no two files of a target that are batched may
define the same file-local name in the same namespace. Aliases count as names:
a type alias (`using X = ...`, typedef), a namespace alias and a
using-declaration (`using a::X;`) clash with a definition of their name in
another file, and with an alias of that name that stands for something else
(the same alias written in two files is allowed, as the compiler allows it). A
file named in its folder's UNITY_ALONE list (CMakeLists.txt or tests'
deps.cmake) compiles alone and is exempt. Nor may a batched file define a
file-local function named as one a header declares in the same namespace or one
around it: for the files after it, lookup finds the file's and stops, so the
header's is hidden. A file so named is exempt too.

  tools/unity_names.py [ROOT]   (default: the repository this file is in)

Lists each conflict as TARGET-FOLDER: FILE and FILE define NAME, and exits 1
when there is one. Needs universal-ctags.
"""

import collections
import json
import pathlib
import re
import subprocess
import sys

SKIP_NAMES = {'TEST', 'TEST_F', 'TEST_P', 'TYPED_TEST', 'INSTANTIATE_TEST_SUITE_P', 'main'}
TARGET_CALL = re.compile(r'veyra_(?:library|tool)\(')
ALONE = re.compile(r'UNITY_ALONE\s+((?:[\w./]+\s*)+)\)')
USING_DECLARATION = re.compile(r'\busing\s+(?:typename\s+)?((?:::\s*)?\w+(?:\s*::\s*\w+)+)\s*;')
NAMESPACE_ALIAS = re.compile(r'\bnamespace\s+(\w+)\s*=\s*((?:::\s*)?\w+(?:\s*::\s*\w+)*)\s*;')


def target_folders(root):
    folders = []
    for top in ('src', 'tools'):
        for cmake in (root / top).rglob('CMakeLists.txt'):
            if TARGET_CALL.search(cmake.read_text()):
                folders.append(cmake.parent)
    tests = (root / 'tests' / 'CMakeLists.txt').read_text()
    for match in re.finditer(r'veyra_tests_in\(([\w/]+)', tests):
        folders.append(root / 'tests' / match.group(1))
    return folders


def sources_by_target(root, folders):
    by_length = sorted(folders, key=lambda f: len(str(f)), reverse=True)
    sources = collections.defaultdict(list)
    for top in ('src', 'tools', 'tests'):
        for path in sorted((root / top).rglob('*.cpp')):
            for folder in by_length:
                if folder in path.parents:
                    # Libraries leave their program's main.cpp out; test folders take every file.
                    if path.name != 'main.cpp' or top == 'tests':
                        sources[folder].append(path)
                    break
    return sources


def alone_files(folder):
    names = set()
    for listing in ('CMakeLists.txt', 'deps.cmake'):
        path = folder / listing
        if path.exists():
            for match in ALONE.finditer(path.read_text()):
                names.update(match.group(1).split())
    return names


def named_namespace(scope):
    """The namespace a scope names with its anonymous namespaces left out: the one whose members the
    files after it see."""
    return '::'.join(p for p in scope.split('::') if p and not p.startswith('__anon'))


def qualified(name):
    return re.sub(r'\s+', '', name).removeprefix('::')


def alias_of(tag):
    """For an alias tag, its name and what it stands for; None for a definition. ctags names a
    namespace alias by its target (`namespace tc = a::b;` is tagged a::b), so both come from the line."""
    line = tag.get('pattern', '')
    if tag['kind'] == 'typedef':
        return tag['name'], qualified(tag.get('typeref', line).removeprefix('typename:'))
    if tag['kind'] == 'name':
        for match in USING_DECLARATION.finditer(line):
            target = qualified(match.group(1))
            if target.rpartition('::')[2] == tag['name']:
                return tag['name'], target
        return tag['name'], line
    if tag['kind'] == 'alias':
        for match in NAMESPACE_ALIAS.finditer(line):
            alias, target = match.group(1), qualified(match.group(2))
            if tag['name'] in (alias, target):
                return alias, target
        return tag['name'], line
    return None


def file_local_names(files):
    """Each file-local name of the files, qualified by its namespace: the (path, meaning) pairs that
    define it. A definition's meaning is its own; an alias's is what it stands for."""
    output = subprocess.run(
        ['ctags', '--output-format=json', '--language-force=C++', '--kinds-C++=fvcsugedtNA',
         '--fields=+{scope}{scopeKind}{file}', '--extras=-q', '-f', '-'] + [str(f) for f in files],
        capture_output=True, text=True, check=True).stdout
    names = collections.defaultdict(set)
    for line in output.splitlines():
        tag = json.loads(line)
        if tag.get('_type') != 'tag' or tag['name'] in SKIP_NAMES or tag['name'].startswith('__anon'):
            continue
        scope = tag.get('scope', '')
        if tag.get('scopeKind') in ('class', 'struct', 'union', 'enum', 'function'):
            continue
        if tag['kind'] in ('function', 'variable') and not (tag.get('file') or '__anon' in scope):
            continue
        name, meaning = tag['name'], ('definition', tag['path'])
        alias = alias_of(tag)
        if alias is not None:
            name, meaning = alias[0], ('alias', alias[1])
        namespace = named_namespace(scope)
        names[f'{namespace}::{name}' if namespace else name].add((tag['path'], meaning))
    return names


def clashes(definitions):
    """Whether the (path, meaning) pairs of one name clash in a batch: two files define it, and not
    both as the same alias."""
    return (len({path for path, _ in definitions}) > 1 and
            len({meaning for _, meaning in definitions}) > 1)


def header_functions(root):
    """Functions the headers declare at namespace scope, by name: the namespaces they are in."""
    headers = [str(h) for top in ('src', 'tests', 'tools') for h in (root / top).rglob('*.h')]
    output = subprocess.run(
        ['ctags', '--output-format=json', '--language-force=C++', '--kinds-C++=fp',
         '--fields=+{scope}{scopeKind}', '--extras=-q', '-f', '-'] + headers,
        capture_output=True, text=True, check=True).stdout
    found = collections.defaultdict(set)
    for line in output.splitlines():
        tag = json.loads(line)
        if tag.get('_type') != 'tag' or tag.get('scopeKind') not in (None, 'namespace'):
            continue
        scope = tag.get('scope', '')
        if '__anon' in scope:
            continue
        found[tag['name']].add(scope)
    return found


def hides(local_name, declared):
    """Whether a file-local function hides a header's function of the same name for the files after
    it: it stands in the header function's namespace or one inside it, and lookup stops there."""
    namespace, _, name = local_name.rpartition('::')
    for scope in declared.get(name, ()):
        if scope and (namespace == scope or namespace.startswith(scope + "::")):
            return scope
    return None


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parents[1])
    conflicts = []
    sources = sources_by_target(root, target_folders(root))
    declared = header_functions(root)
    for folder, files in sorted(sources.items()):
        if folder.name == 'support':
            continue
        alone = alone_files(folder)
        batched = [f for f in files if f.relative_to(folder).as_posix() not in alone]
        if len(batched) < 2:
            continue
        for name, definitions in sorted(file_local_names(batched).items()):
            paths = {path for path, _ in definitions}
            shown = ' and '.join(sorted(pathlib.Path(p).relative_to(folder).as_posix() for p in paths))
            scope = hides(name, declared)
            if scope is not None:
                conflicts.append(f'{folder.relative_to(root)}: {shown} define {name}, which hides the '
                                 f'function of that name in {scope or "the global namespace"} '
                                 'for the files after it')
            if clashes(definitions):
                conflicts.append(f'{folder.relative_to(root)}: {shown} define {name}')
    for line in conflicts:
        print(line)
    if conflicts:
        print('Rename one of each, make the shared code one, or name the file in its folder\'s '
              'UNITY_ALONE list with the reason.', file=sys.stderr)
    return 1 if conflicts else 0


if __name__ == '__main__':
    sys.exit(main())
