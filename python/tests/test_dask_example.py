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


def test_dask_example_survives_a_lost_worker():
    """One of two workers killed in the middle of the run: its pairs are
    played again elsewhere and the table is still kraum.hill's."""
    import runpy
    import types
    import signal
    import threading
    import time

    import dask
    from dask.distributed import Client, LocalCluster

    # Run as a script's namespace, not imported: its functions then travel to
    # the workers by value, as they do when the example is run itself.
    example = types.SimpleNamespace(
        **runpy.run_path(os.path.join(SOURCE_DIR, "examples", "dask_hill.py"), run_name="dask_hill"))
    folder = os.path.join(SOURCE_DIR, "warriors")
    names = sorted(f for f in os.listdir(folder) if f.endswith(".red"))
    population = example.read_warriors([os.path.join(folder, n) for n in names[:4]])
    benchmark = example.read_warriors([os.path.join(folder, n) for n in names[4:]])
    rounds = 3000

    # The cluster settles where its data lives (dropping spare copies) every
    # 2 s by default; sooner here, so that the run need not be long.
    settle = {"distributed.scheduler.active-memory-manager.interval": "100ms"}
    with dask.config.set(settle), \
            LocalCluster(n_workers=2, threads_per_worker=1, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        outcome = {}

        def run():
            try:
                outcome["table"] = example.score(client, population, benchmark, rounds, 3)
            except BaseException as error:  # reported below
                outcome["error"] = error

        worker = threading.Thread(target=run)
        started = time.time()
        worker.start()
        # Kill a worker once pairs have finished and others are in progress,
        # after the cluster has settled.
        deadline = started + 120
        killed = None
        while time.time() < deadline and worker.is_alive() and killed is None:
            busy = {address: len(keys) for address, keys in client.processing().items() if keys}
            finished = sum(1 for state in client.run_on_scheduler(
                lambda dask_scheduler: [t.state for t in dask_scheduler.tasks.values()])
                if state == "memory")
            if finished >= 3 and len(busy) == 2 and time.time() - started > 1.5:
                victim = next(iter(busy))
                pid = client.run(os.getpid, workers=[victim])[victim]
                os.kill(pid, signal.SIGKILL)
                killed = victim
            time.sleep(0.05)
        worker.join(timeout=300)
        assert killed is not None, "the run ended before a worker could be killed"
        assert "error" not in outcome, repr(outcome.get("error"))
    assert outcome["table"] == kraum.hill(population, against=benchmark, rounds=rounds, seed=3)
    assert len(outcome["table"]["pairs"]) == 4 * (len(names) - 4)
