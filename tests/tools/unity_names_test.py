#!/usr/bin/env python3
"""Checks tools/unity_names.py on small trees of two batched files.

Each case writes one library folder with two files, runs the check over it and
compares what it reports with what the case expects. Where the case says how a
batch of the two files fares, the compiler is asked too (the two files included
into one translation unit, as the unity build does), so the table cannot claim
a clash the compiler would accept or the other way round.

  unity_names_test.py CXX
"""

import pathlib
import subprocess
import sys
import tempfile
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CXX = 'g++'

# What both files include: two namespaces with an entity of the same name each.
COMMON = '''#pragma once
namespace a { struct Value {}; int Count(int); }
namespace b { struct Value {}; }
template <class T> struct Box {};
'''

# (what it shows, files, the name reported or None, whether a batch of the files compiles or None
# when that is not the point)
CASES = [
    ('the same type alias in two files',
     {'x.cpp': 'namespace lib { namespace { using Id = int; } }',
      'y.cpp': 'namespace lib { namespace { using Id = int; } }'}, None, True),
    ('type aliases of one name for two types',
     {'x.cpp': 'namespace lib { namespace { using Id = int; } }',
      'y.cpp': 'namespace lib { namespace { using Id = long; } }'}, 'lib::Id', False),
    ('a typedef and a class of its name',
     {'x.cpp': 'namespace lib { namespace { typedef int Id; } }',
      'y.cpp': 'namespace lib { namespace { struct Id {}; } }'}, 'lib::Id', False),
    ('the same alias template in two files',
     {'x.cpp': 'namespace lib { template <class T> using B = Box<T>; }',
      'y.cpp': 'namespace lib { template <class T> using B = Box<T>; }'}, None, True),
    ('using-declarations of two classes of one name',
     {'x.cpp': 'namespace lib { namespace { using a::Value; } }',
      'y.cpp': 'namespace lib { namespace { using b::Value; } }'}, 'lib::Value', False),
    ('the same using-declaration in two files',
     {'x.cpp': 'namespace lib { namespace { using a::Value; } }',
      'y.cpp': 'namespace lib { namespace { using a::Value; } }'}, None, True),
    # The batch compiles, and the second file's Count(1) would call a::Count: the case the check is for.
    ('a using-declaration and a helper that overloads it',
     {'x.cpp': 'namespace lib { namespace { using a::Count; } }',
      'y.cpp': 'namespace lib { namespace { int Count(long) { return 0; } int n = Count(1); } }'},
     'lib::Count', True),
    ('namespace aliases of one name for two namespaces',
     {'x.cpp': 'namespace lib { namespace { namespace ns = a; } }',
      'y.cpp': 'namespace lib { namespace { namespace ns = b; } }'}, 'lib::ns', False),
    ('the same namespace alias in two files',
     {'x.cpp': 'namespace lib { namespace { namespace ns = ::a; } }',
      'y.cpp': 'namespace lib { namespace { namespace ns = a; } }'}, None, True),
    ('script library files with one table name in one namespace',
     {'x_library.cpp': 'namespace lib { namespace { const int kTable = 1; } }',
      'y_library.cpp': 'namespace lib { namespace { const int kTable = 2; } }'}, 'lib::kTable', False),
    ('script library files with their tables in namespaces of their own',
     {'x_library.cpp': 'namespace lib { namespace xlibrary { namespace { const int kTable = 1; } } }',
      'y_library.cpp': 'namespace lib { namespace ylibrary { namespace { const int kTable = 2; } } }'},
     None, True),
]


def run_check(files, alone=()):
    """The check's report over a tree of the files in src/lib, and its exit status."""
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        lib = root / 'src' / 'lib'
        lib.mkdir(parents=True)
        (root / 'tests').mkdir()
        (root / 'tools').mkdir()
        (root / 'tests' / 'CMakeLists.txt').write_text('')
        listed = f' UNITY_ALONE {" ".join(alone)}' if alone else ''
        (lib / 'CMakeLists.txt').write_text(f'veyra_library(veyra_lib{listed})\n')
        (lib / 'common.h').write_text(COMMON)
        for name, text in files.items():
            (lib / name).write_text(f'#include "common.h"\n{text}\n')
        result = subprocess.run([sys.executable, str(ROOT / 'tools' / 'unity_names.py'), str(root)],
                                capture_output=True, text=True)
        return result.stdout, result.returncode


def batch_compiles(files):
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        (root / 'common.h').write_text(COMMON)
        for name, text in files.items():
            (root / name).write_text(f'#include "common.h"\n{text}\n')
        batch = root / 'batch.cpp'
        batch.write_text(''.join(f'#include "{name}"\n' for name in files))
        return subprocess.run([CXX, '-std=c++20', '-fsyntax-only', str(batch)],
                              capture_output=True).returncode == 0


class UnityNamesTest(unittest.TestCase):
    def test_cases(self):
        for shows, files, reported, compiles in CASES:
            with self.subTest(shows):
                output, status = run_check(files)
                if reported is None:
                    self.assertEqual((output, status), ('', 0))
                else:
                    self.assertEqual(status, 1, output)
                    shown = ' and '.join(sorted(files))
                    self.assertIn(f'src/lib: {shown} define {reported}\n', output)
                if compiles is not None:
                    self.assertEqual(batch_compiles(files), compiles)

    def test_a_file_that_compiles_alone_is_exempt(self):
        files = {'x.cpp': 'namespace lib { namespace { using Id = int; } }',
                 'y.cpp': 'namespace lib { namespace { using Id = long; } }'}
        self.assertEqual(run_check(files, alone=['y.cpp']), ('', 0))


if __name__ == '__main__':
    if len(sys.argv) > 1:
        CXX = sys.argv.pop(1)
    unittest.main()
