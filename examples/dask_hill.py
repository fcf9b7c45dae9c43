#!/usr/bin/env python3
"""Scores a population of warriors against a benchmark set on a Dask cluster.

    dask_hill.py --population a.red b.red --benchmark warriors/
    dask_hill.py --scheduler tcp://head:8786 --population pop/ --benchmark bench/

Without --scheduler a LocalCluster of --workers processes runs on this
machine; with it, the pairs go to a cluster started with `dask scheduler` and
`dask worker` on the hosts (each with the kraum module importable). Warriors
travel to the workers as pickled kraum.Warrior objects, inside each pair's
task: a worker that dies takes nothing with it that its pairs need, and the
scheduler plays them again on another worker. Each pair plays with the
positions kraum.hill gives it, so the table equals
kraum.hill(population, against=benchmark, rounds=..., seed=...).
"""

import argparse
import json
import os
import sys

import kraum
from dask.distributed import Client, LocalCluster


def read_warriors(paths):
    """Assembles the .red files named (a folder: its .red files in name order)."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            files += sorted(os.path.join(path, f) for f in os.listdir(path) if f.endswith(".red"))
        else:
            files.append(path)
    warriors = []
    for file in files:
        with open(file) as f:
            try:
                warriors.append(kraum.assemble(f.read()))
            except kraum.AssemblyError as error:
                sys.exit(f"{file}: {error}")
    return warriors


def play_pair(first, second, position, rounds):
    """One pair on a worker: the counts hill_table takes."""
    result = kraum.battle([first, second], rounds=rounds, fixed_position=position)
    return result[0].wins, result[1].wins, result[0].ties


def score(client, population, benchmark, rounds, seed):
    """The hill table of population against benchmark, pairs played on client."""
    pairs = kraum.hill_pairs(population, against=benchmark, rounds=rounds, seed=seed)
    everyone = population + benchmark
    # The warriors go as plain arguments, not scattered: the cluster soon keeps
    # one copy of scattered data (broadcast or not), which a dying worker takes
    # with it for good, cancelling every pair that needs it; a task that holds
    # its arguments is simply run again elsewhere.
    futures = [client.submit(play_pair, everyone[first], everyone[second], position, rounds,
                             pure=False)
               for first, second, position in pairs]
    counts = [(first, second, *played)
              for (first, second, _), played in zip(pairs, client.gather(futures))]
    return kraum.hill_table(population, counts, against=benchmark, rounds=rounds, seed=seed)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--population", nargs="+", required=True, help="warrior files or folders")
    parser.add_argument("--benchmark", nargs="+", required=True, help="warrior files or folders")
    parser.add_argument("--rounds", type=int, default=250)
    parser.add_argument("--seed", type=int, default=0)
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster processes")
    parser.add_argument("--json", action="store_true", help="print the whole table as JSON")
    args = parser.parse_args()

    population = read_warriors(args.population)
    benchmark = read_warriors(args.benchmark)
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=1,
                               dashboard_address=None)
        client = Client(cluster)
    with client:
        table = score(client, population, benchmark, args.rounds, args.seed)
    if args.json:
        json.dump(table, sys.stdout, indent=2)
        print()
        return
    print(f"{'rank':>4} {'score':>8} {'W':>6} {'L':>6} {'T':>6}  name")
    for w in table["warriors"]:
        print(f"{w['rank']:>4} {w['score']:>8.2f} {w['wins']:>6} {w['losses']:>6} "
              f"{w['ties']:>6}  {w['name']}")


if __name__ == "__main__":
    main()
