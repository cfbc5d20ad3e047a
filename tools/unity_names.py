#!/usr/bin/env python3
"""Finds file-local names that two batched files of one target both define.

The unity build (VEYRA_UNITY, on in the test build) compiles each target's
sources in batches: a batch is one translation unit, so a file-local helper,
constant or type is seen by the files after it in the batch. Two files that
define the same name either stop the build (a redefinition) or, where the two
are overloads, silently bind a call of the later file to the earlier file's.
Which files share a batch changes as files come and go, so the rule is
stricter than the batches: no two files of a target that are batched may
define the same file-local name in the same namespace. A file named in its
folder's UNITY_ALONE list (CMakeLists.txt or tests' deps.cmake) compiles alone
and is exempt, as are the script libraries' *_library.cpp files in src/. Nor
may a batched file define a file-local function named as one a header declares
in the same namespace or one around it: for the files after it, lookup finds
the file's and stops, so the header's is hidden. A file so named is exempt too.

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


def file_local_names(files):
    output = subprocess.run(
        ['ctags', '--output-format=json', '--language-force=C++', '--kinds-C++=fvcsuged',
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
        namespace = '::'.join(p for p in scope.split('::') if p and not p.startswith('__anon'))
        names[f'{namespace}::{tag["name"]}' if namespace else tag['name']].add(tag['path'])
    return names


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
        batched = [f for f in files if f.relative_to(folder).as_posix() not in alone
                   and not (f.name.endswith('_library.cpp') and 'tests' not in folder.parts)]
        if len(batched) < 2:
            continue
        for name, paths in sorted(file_local_names(batched).items()):
            scope = hides(name, declared)
            if scope is not None and len(batched) > 1:
                shown = ' and '.join(sorted(pathlib.Path(p).relative_to(folder).as_posix() for p in paths))
                conflicts.append(f'{folder.relative_to(root)}: {shown} define {name}, which hides the '
                                 f'function of that name in {scope or "the global namespace"} '
                                 'for the files after it')
            if len(paths) > 1:
                shown = ' and '.join(sorted(pathlib.Path(p).relative_to(folder).as_posix() for p in paths))
                conflicts.append(f'{folder.relative_to(root)}: {shown} define {name}')
    for line in conflicts:
        print(line)
    if conflicts:
        print('Rename one of each, make the shared code one, or name the file in its folder\'s '
              'UNITY_ALONE list with the reason.', file=sys.stderr)
    return 1 if conflicts else 0


if __name__ == '__main__':
    sys.exit(main())
