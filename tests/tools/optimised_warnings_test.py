#!/usr/bin/env python3
"""Checks that CI's optimised compile stops on a warning GCC gives only at -O2.

.ci/run compiles the objects of what tools/run and bench/run build as the preset
`ci` (the release flags, -O2 -DNDEBUG, in unity batches) because GCC finds some
faults only when it optimises, and the sanitizer build that tools/test makes optimises the engine at
-O1 only. This test writes a small project into a scratch folder: one library
made by veyra_library (cmake/veyra.cmake), as every engine library is, of two
files the unity build batches, one of which reads past the end of an array on a
path only value range propagation (on at -O2) proves is taken. The project
includes the tree's own CMakePresets.json, so each preset's flags are the ones
CI uses:
  - configured with the preset `ci`, its build fails with -Werror=array-bounds;
  - configured with the preset `check`, it builds: the warning is one that only
    the optimised step sees, so the step is what stands between it and main.

The compiler is the one CMake finds by itself, as for CI's own builds.

  optimised_warnings_test.py CMAKE SCRATCH
"""

import json
import pathlib
import shutil
import subprocess
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
CMAKE = 'cmake'
SCRATCH = None

PROJECT = '''cmake_minimum_required(VERSION 3.21)
project(OptimisedWarnings LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
find_package(Threads REQUIRED)
include("{root}/cmake/veyra.cmake")
add_subdirectory(lib)
'''

LIBRARY = 'veyra_library(planted)\n'

# Value range propagation knows i is above 4 where the table is read.
PLANTED = '''int plantedTable[4];

int ReadPlanted(int i)
{
    if (i > 4) {
        return plantedTable[i];
    }
    return 0;
}
'''

NEIGHBOUR = '''int plantedNeighbour(int i)
{
    return i + 1;
}
'''


def write_project(folder):
    if folder.exists():
        shutil.rmtree(folder)
    (folder / 'lib').mkdir(parents=True)
    (folder / 'CMakeLists.txt').write_text(PROJECT.format(root=ROOT.as_posix()))
    # The presets of the tree, by reference; -B below keeps every build folder out of the tree.
    (folder / 'CMakePresets.json').write_text(
        json.dumps({'version': 4, 'include': [(ROOT / 'CMakePresets.json').as_posix()]}))
    (folder / 'lib' / 'CMakeLists.txt').write_text(LIBRARY)
    (folder / 'lib' / 'neighbour.cpp').write_text(NEIGHBOUR)
    (folder / 'lib' / 'planted.cpp').write_text(PLANTED)


def build(preset):
    """Configures the project with PRESET and builds it; returns (exit status, output)."""
    project = SCRATCH / 'project'
    out = SCRATCH / preset
    if out.exists():
        shutil.rmtree(out)
    configure = subprocess.run(
        [CMAKE, '--preset', preset, '-S', str(project), '-B', str(out)], capture_output=True, text=True)
    if configure.returncode != 0:
        raise AssertionError(f'configuring with preset {preset} failed:\n{configure.stdout}{configure.stderr}')
    made = subprocess.run([CMAKE, '--build', str(out), '-j', '1'], capture_output=True, text=True)
    return made.returncode, made.stdout + made.stderr


class OptimisedWarningsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        write_project(SCRATCH / 'project')

    def test_the_ci_preset_stops_on_the_planted_warning(self):
        status, output = build('ci')
        self.assertNotEqual(status, 0, output)
        self.assertIn('-Werror=array-bounds', output)
        self.assertIn('planted.cpp', output)
        # The batch, not the file alone: the step compiles as the unity build does.
        self.assertIn('unity_0_cxx.cxx', output)

    def test_the_sanitizer_build_does_not_see_it(self):
        status, output = build('check')
        self.assertEqual(status, 0, output)
        self.assertNotIn('array-bounds', output)


if __name__ == '__main__':
    if len(sys.argv) > 2:
        CMAKE, SCRATCH = sys.argv[1], pathlib.Path(sys.argv[2])
        del sys.argv[1:3]
    else:
        sys.exit('usage: optimised_warnings_test.py CMAKE SCRATCH')
    unittest.main()
