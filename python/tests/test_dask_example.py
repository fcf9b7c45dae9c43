"""The Dask example on a LocalCluster of two workers gives kraum.hill's table."""

import json
import os
import subprocess
import sys

import kraum

SOURCE_DIR = os.environ.get("KRAUM_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))


def test_dask_example_equals_the_hill_in_process():
    folder = os.path.join(SOURCE_DIR, "warriors")
    population = [os.path.join(folder, n + ".red") for n in ("stone", "paper", "scanner")]
    benchmark = [os.path.join(folder, n + ".red") for n in ("imp", "clear", "vampire", "twin")]
    done = subprocess.run(
        [sys.executable, os.path.join(SOURCE_DIR, "examples", "dask_hill.py"), "--workers", "2",
         "--rounds", "20", "--seed", "11", "--json", "--population", *population,
         "--benchmark", *benchmark],
        capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    table = json.loads(done.stdout)

    def read(files):
        return [kraum.assemble(open(f).read()) for f in files]

    expected = kraum.hill(read(population), against=read(benchmark), rounds=20, seed=11)
    assert table == expected
    assert len(table["pairs"]) == 12
