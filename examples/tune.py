#!/usr/bin/env python3
"""Tunes a warrior's constants against a benchmark set and plots the search.

    tune.py examples/tunable.red --benchmark warriors/ --scheduler tcp://head:8786

It tunes the EQU lines that give a number and a range (x EQU 30 ; tune 2..99).
Random samples come first, then a local search from the best: a constant up or
down at a time, the steps halved when no neighbour is better. Each variant plays
a hill of one (kraum.hill) against the benchmark on threads, or on Dask with
--scheduler (warriors travel pickled). --seed fixes samples and positions.
"""

import argparse
import glob
import os
import random
import re
import sys
from concurrent.futures import ThreadPoolExecutor

import kraum

# name EQU number ; tune low..high  (the number and the blanks after it are replaced)
TUNE = re.compile(r"^(\w+)\s+EQU\s+(-?\d+\s*);\s*tune\s+(-?\d+)\s*\.\.\s*(-?\d+)", re.I)


def read_warriors(paths):
    """Assembles the .red files named (a folder: its .red files in name order)."""
    files = [file for path in paths for file in
             (sorted(glob.glob(os.path.join(path, "*.red"))) if os.path.isdir(path) else [path])]
    return [kraum.assemble(open(file).read()) for file in files]


def variant(lines, knobs, values, notes=()):
    """The source with the constants set to values, notes after the header comments."""
    lines = list(lines)
    for (row, match, _, _), value in zip(knobs, values):
        text = str(value).ljust(len(match.group(2)) - 1) + " "
        lines[row] = lines[row][:match.start(2)] + text + lines[row][match.end(2):]
    header = next((n for n, line in enumerate(lines) if not line.startswith(";")), len(lines))
    return "\n".join(lines[:header] + [";" + n for n in notes] + lines[header:]) + "\n"


def score_one(warrior, benchmark, rounds, seed):
    """One variant's score: a hill of one against the benchmark."""
    table = kraum.hill([warrior], against=benchmark, rounds=rounds, seed=seed, threads=1)
    return table["warriors"][0]["score"]


def tune(args, lines, knobs, benchmark, executor):
    """The best values, the score of every variant tried, and the random samples."""
    known, scores = {w.hash: 0.0 for w in benchmark}, {}  # a hill refuses two equal programs

    def score(candidates):  # each distinct program plays once
        warriors = {}
        for values in (v for v in candidates if v not in scores):
            try:
                warriors[values] = kraum.assemble(variant(lines, knobs, values))
            except kraum.AssemblyError:  # a division by zero, an ;assert that fails: no play
                scores[values] = 0.0
        new = list({w.hash: w for w in warriors.values() if w.hash not in known}.values())
        futures = [executor.submit(score_one, w, benchmark, args.rounds, args.seed) for w in new]
        for warrior, future in zip(new, futures):
            known[warrior.hash] = future.result()
            if sys.stderr.isatty():  # a progress line
                print(f"\r{len(known) - len(benchmark)}/{args.samples + args.refine} variants, "
                      f"best {max(known.values()):.2f} ", end="", file=sys.stderr)
        scores.update((v, known[w.hash]) for v, w in warriors.items())

    rng = random.Random(args.seed)
    score([tuple(int(m.group(2)) for _, m, _, _ in knobs)] +
          [tuple(rng.randint(low, high) for _, _, low, high in knobs)
           for _ in range(args.samples - 1)])
    samples, best = dict(scores), max(scores, key=scores.get)
    steps = [max(1, (high - low) // 8) for _, _, low, high in knobs]
    while len(scores) < args.samples + args.refine and any(steps):
        near = [best[:k] + (min(max(best[k] + sign * steps[k], low), high),) + best[k + 1:]
                for k, (_, _, low, high) in enumerate(knobs) for sign in (1, -1) if steps[k]]
        score(near)
        moved = max([best] + near, key=scores.get)  # best itself unless a neighbour beats it
        best, steps = moved, steps if moved != best else [step // 2 for step in steps]
    if sys.stderr.isatty():
        print(file=sys.stderr)
    return best, scores, samples


def influence(samples, k):
    """How far the mean score moves across the quarters of constant k's samples."""
    ranked = [score for _, score in sorted(samples.items(), key=lambda item: item[0][k])]
    means = [sum(q) / len(q) for q in (ranked[n * len(ranked) // 4:(n + 1) * len(ranked) // 4]
                                       for n in range(4)) if q]
    return max(means) - min(means)


def plot(knobs, scores, samples, best, path):
    """Score against the two most influential constants (one: against score itself)."""
    from matplotlib.figure import Figure
    figure = Figure(figsize=(6, 4.5), dpi=100, layout="tight")
    axes = figure.subplots()
    top = sorted(range(len(knobs)), key=lambda k: -influence(samples, k))[:2]
    # x, y and colour; with one constant, y is the score too
    columns = [[values[k] for values in scores] for k in top] + [list(scores.values())]
    names = [knobs[k][1].group(1) for k in top] + ["score"]
    star = [best[k] for k in top] + [scores[best]]
    dots = axes.scatter(columns[0], columns[1], c=columns[-1], cmap="viridis", s=18)
    axes.plot(star[0], star[1], "r*", markersize=14, label=f"best: {scores[best]:.2f}")
    figure.colorbar(dots, label="score against the benchmark")
    axes.set(xlabel=names[0], ylabel=names[1], title=f"tune.py: {len(scores)} variants")
    axes.legend()
    figure.savefig(path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("warrior", help="a .red file with '; tune LOW..HIGH' on EQU lines")
    parser.add_argument("--benchmark", nargs="+", required=True, help="warrior files or folders")
    for option, default in (("samples", 60), ("refine", 40), ("rounds", 50), ("seed", 1)):
        parser.add_argument("--" + option, type=int, default=default)
    parser.add_argument("--scheduler", help="address of a running Dask scheduler")
    parser.add_argument("--out", default="tuned.red")
    parser.add_argument("--plot", default="tune.png")
    args = parser.parse_args()
    if min(args.samples, args.refine + 1, args.rounds, args.seed + 1) < 1:
        parser.error("--samples, --rounds must be positive, --refine, --seed not negative")
    lines = open(args.warrior).read().splitlines()
    knobs = [(row, m, int(m.group(3)), int(m.group(4)))
             for row, m in ((row, TUNE.match(line)) for row, line in enumerate(lines)) if m]
    if not knobs or any(low > high for _, _, low, high in knobs):
        sys.exit(f"{args.warrior}: no EQU line carries '; tune LOW..HIGH' with LOW <= HIGH")
    benchmark = read_warriors(args.benchmark)
    if args.scheduler:  # imported here: playing in this process needs no Dask
        from dask.distributed import Client
    executor = Client(args.scheduler) if args.scheduler else ThreadPoolExecutor(os.cpu_count())
    with executor:
        best, scores, samples = tune(args, lines, knobs, benchmark, executor)
    warrior = kraum.assemble(variant(lines, knobs, best))
    settings = ", ".join(f"{m.group(1)} {value}" for (_, m, _, _), value in zip(knobs, best))
    notes = [f"strategy tuned by tune.py --seed {args.seed}: {settings}",
             f"score {scores[best]:.2f} against {len(benchmark)} warriors, {args.rounds} rounds, "
             f"hill seed {args.seed}; hash {warrior.hash}"]
    with open(args.out, "w") as f:
        f.write(variant(lines, knobs, best, notes))
    plot(knobs, scores, samples, best, args.plot)
    print(f"best: {settings}, score {scores[best]:.2f}, {len(scores)} variants; {args.out}")


if __name__ == "__main__":
    main()
