"""examples/evolve.py and examples/tune.py, tiny runs: the champion's file
assembles back to the champion and scores what it says, and one --seed gives
one champion, in process and on a LocalCluster of two Dask workers."""

import os
import re
import subprocess
import sys

import pytest

import kraum

# Debian's Dask on its Tornado warns when a LocalCluster starts.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")

SOURCE_DIR = os.environ.get("KRAUM_SOURCE_DIR",
                            os.path.join(os.path.dirname(__file__), "..", ".."))
EXAMPLES = os.path.join(SOURCE_DIR, "examples")
WARRIORS = os.path.join(SOURCE_DIR, "warriors")
# stone.red is evolve's seed too: the example leaves the seed's own program out.
BENCHMARK = [os.path.join(WARRIORS, n + ".red") for n in ("imp", "paper", "scanner", "stone")]
ROUNDS = 6
RUNS = {
    "evolve": [os.path.join(EXAMPLES, "evolve.py"), os.path.join(WARRIORS, "stone.red"),
               "--generations", "3", "--population", "6"],
    "tune": [os.path.join(EXAMPLES, "tune.py"), os.path.join(EXAMPLES, "tunable.red"),
             "--samples", "12", "--refine", "10"],
}
NOTE = re.compile(r"^;score ([\d.]+) against (\d+) warriors, (\d+) rounds, hill seed (\d+); hash (\w+)$",
                  re.M)


def run(example, folder, seed, *extra):
    """Runs the example in a new folder; its standard output and the champion's file."""
    folder.mkdir()
    out, plot = folder / f"{example}.red", folder / f"{example}.png"
    done = subprocess.run(
        [sys.executable, *RUNS[example], "--benchmark", *BENCHMARK, "--rounds", str(ROUNDS),
         "--seed", str(seed), "--out", str(out), "--plot", str(plot), *extra],
        capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert plot.read_bytes().startswith(b"\x89PNG\r\n\x1a\n")
    return done.stdout, out.read_text()


def assemble(path):
    with open(path) as f:
        return kraum.assemble(f.read())


@pytest.fixture(scope="module")
def scheduler():
    from dask.distributed import LocalCluster
    # Port 0: a free port for the dashboard, whatever else runs on this machine.
    with LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=":0") as cluster:
        yield cluster.scheduler_address


@pytest.mark.parametrize("example", sorted(RUNS))
def test_champion_reassembles_scores_its_note_and_follows_the_seed(example, tmp_path, scheduler):
    stdout, text = run(example, tmp_path / "first", 7)
    note = NOTE.search(text)
    assert note, text
    score, count, rounds, seed, digest = note.groups()
    champion = kraum.assemble(text)
    assert champion.hash == digest
    assert kraum.assemble(champion.redcode()) == champion

    start = assemble(RUNS[example][1])
    benchmark = [w for w in map(assemble, BENCHMARK) if w.hash != start.hash]
    # evolve.py plays generation g on hill seed --seed + g - 1, tune.py all on --seed.
    positions = 7 + 3 - 1 if example == "evolve" else 7
    assert (int(count), int(rounds), int(seed)) == (len(benchmark), ROUNDS, positions)

    def hill_score(warrior):
        table = kraum.hill([warrior], against=benchmark, rounds=ROUNDS, seed=positions)
        return table["warriors"][0]["score"]

    assert hill_score(champion) == float(score)
    if example == "evolve":  # the champion is the best of the last generation
        bests = re.findall(r"^generation \d+: best ([\d.]+)", stdout, re.M)
        assert len(bests) == 3 and float(bests[-1]) == float(score)
    else:  # the file's own values are the first sample, and the search keeps its best
        assert hill_score(start) <= float(score)

    for name, extra in (("again", ()), ("dask", ("--scheduler", scheduler))):
        assert run(example, tmp_path / name, 7, *extra)[1] == text, name
