"""kraum-hill end to end: the real program on sample warriors, checked
against kraum-headless runs of the commands it prints."""

import json
import os
import shlex
import signal
import shutil
import subprocess
import time

import pytest

HILL = os.environ["KRAUM_HILL"]
HEADLESS = os.environ["KRAUM_HEADLESS"]
SOURCE = os.environ["KRAUM_SOURCE_DIR"]
THREE = [os.path.join(SOURCE, "warriors", w) for w in ("imp.red", "stone.red", "paper.red")]


def hill(*args, threads=None, check=True, cwd=None):
    env = dict(os.environ)
    if threads is not None:
        env["KRAUM_THREADS"] = str(threads)
    run = subprocess.run([HILL, *args], capture_output=True, text=True, env=env, cwd=cwd,
                         timeout=300)
    if check:
        assert run.returncode == 0, run.stderr
    return run


def fnv64(data):
    value = 0xCBF29CE484222325
    for b in data:
        value = ((value ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return value


def rewrite_pairs(path, change):
    """Edits the pair lines of a results file and signs it again, as a
    stand-in for results the hill must reuse rather than play."""
    lines = open(path, "rb").read().decode().splitlines(keepends=True)
    body = [change(l) if l.startswith("pair ") else l for l in lines if not l.startswith("check ")]
    text = "".join(body)
    text += "check %016x\n" % fnv64(text.encode())
    open(path, "w").write(text)


def replay(command):
    words = shlex.split(command)
    assert words[0] == "kraum-headless"
    run = subprocess.run([HEADLESS, *words[1:]], capture_output=True, text=True,
                         env={**os.environ, "KRAUM_THREADS": "1"}, timeout=300)
    assert run.returncode == 0, run.stderr
    (w1, t1), (w2, t2) = (map(int, line.split()) for line in run.stdout.splitlines())
    assert t1 == t2
    return w1, w2, t1, words[-2], words[-1]


def test_three_warriors_by_hand_from_the_replay_commands():
    commands = hill("-r", "30", "--replay", *THREE).stdout.splitlines()
    assert len(commands) == 3
    # Each warrior's totals, added up by hand from kraum-headless's counts.
    totals = {w: [0, 0, 0] for w in THREE}  # wins, losses, ties
    for command in commands:
        w1, w2, ties, first, second = replay(command)
        assert w1 + w2 + ties == 30
        totals[first][0] += w1
        totals[first][1] += w2
        totals[second][0] += w2
        totals[second][1] += w1
        totals[first][2] += ties
        totals[second][2] += ties
    rows = list(csv_rows(hill("-r", "30", "--csv", *THREE).stdout))
    assert [r["version"] for r in rows] == ["1"] * 3
    for row in rows:
        wins, losses, ties = totals[row["file"]]
        points = 3 * wins + ties
        assert (int(row["wins"]), int(row["losses"]), int(row["ties"])) == (wins, losses, ties)
        assert int(row["points"]) == points
        assert row["score"] == "%.2f" % (100 * points / 60)
        assert row["percent"] == "%.2f" % (100 * points / 180)
    assert [int(r["points"]) for r in rows] == sorted((int(r["points"]) for r in rows), reverse=True)

    report = json.loads(hill("-r", "30", "--json", *THREE).stdout)
    assert report["format"] == "kraum-hill" and report["version"] == 1
    assert report["mode"] == "round-robin"
    assert [w["points"] for w in report["warriors"]] == [int(r["points"]) for r in rows]
    assert len(report["pairs"]) == 3


def csv_rows(text):
    import csv
    import io
    return csv.DictReader(io.StringIO(text))


def test_the_same_output_on_any_number_of_threads(tmp_path):
    warriors = os.path.join(SOURCE, "warriors")
    outputs = set()
    files = set()
    for threads in (1, 2, 3, 5):
        results = tmp_path / ("r%d" % threads)
        outputs.add(hill("-r", "12", "--matrix", "--results", str(results), warriors,
                         threads=threads).stdout)
        files.add(results.read_text())
    assert len(outputs) == 1 and len(files) == 1
    # One pair: its rounds spread over the threads instead.
    pair = {hill("-r", "300", "--json", *THREE[1:], threads=threads).stdout for threads in (1, 4)}
    assert len(pair) == 1


def test_benchmark_mode_ranks_the_given_warriors_against_the_set(tmp_path):
    bench = os.path.join(SOURCE, "bench", "warriors")
    report = json.loads(hill("-r", "10", "--json", "--against", bench, *THREE[:2]).stdout)
    assert report["mode"] == "benchmark"
    assert [w["file"] for w in report["warriors"]] != []
    assert sorted(w["file"] for w in report["warriors"]) == sorted(THREE[:2])
    assert len(report["set"]) == 3 and len(report["pairs"]) == 6
    assert all(w["rounds"] == 30 for w in report["warriors"])


def test_incremental_runs_reuse_kept_pairs_and_replay_changed_warriors(tmp_path):
    work = tmp_path / "w"
    work.mkdir()
    for w in THREE:
        shutil.copy(w, work)
    results = str(tmp_path / "results")
    hill("-r", "20", "--results", results, str(work))
    # Marked counts that only a kept pair can show.
    marked = (1, 2, 17)
    rewrite_pairs(results, lambda l: " ".join(l.split()[:3] + [str(n) for n in marked]) + "\n")

    def pairs_by_names(report):
        names = {w["hash"]: w["name"] for w in report["warriors"]}
        return {frozenset((names[p["first"]], names[p["second"]])):
                (p["wins_first"], p["wins_second"], p["ties"]) for p in report["pairs"]}

    shutil.copy(os.path.join(SOURCE, "warriors", "clear.red"), work)
    pairs = pairs_by_names(json.loads(
        hill("-r", "20", "--json", "--results", results, str(work)).stdout))
    assert len(pairs) == 6
    for names, counts in pairs.items():
        assert (counts == marked) == ("Broom" not in names), (names, counts)

    # A changed warrior invalidates exactly its own pairs.
    with open(work / "imp.red", "a") as f:
        f.write("        DAT #1, #2\n")
    pairs = pairs_by_names(json.loads(
        hill("-r", "20", "--json", "--results", results, str(work)).stdout))
    for names, counts in pairs.items():
        assert (counts == marked) == ("Broom" not in names and "Tiptoe" not in names), names
    # The old version's pairs stay in the file for a later run that has it.
    assert open(results).read().count("\npair ") == 6 + 3


def test_a_killed_run_resumes_and_ends_as_an_uninterrupted_one(tmp_path):
    warriors = os.path.join(SOURCE, "warriors")
    results = tmp_path / "results"
    env = {**os.environ, "KRAUM_THREADS": "1"}
    proc = subprocess.Popen([HILL, "-r", "60", "--results", str(results), warriors],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    deadline = time.time() + 60
    while time.time() < deadline and not (results.exists() and "pair " in results.read_text()):
        time.sleep(0.05)
    proc.send_signal(signal.SIGKILL)
    proc.wait()
    kept = results.read_text().count("\npair ")
    assert 0 < kept < 66, "the test needs a run killed half way"
    resumed = hill("-r", "60", "--results", str(results), warriors).stdout
    assert resumed == hill("-r", "60", warriors).stdout

    # Ctrl-C: the finished pairs are saved, and the status says it stopped.
    results.unlink()
    proc = subprocess.Popen([HILL, "-r", "60", "--results", str(results), warriors],
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env, text=True)
    while not (results.exists() and "pair " in results.read_text()):
        time.sleep(0.05)
    proc.send_signal(signal.SIGINT)
    _, err = proc.communicate(timeout=60)
    assert proc.returncode == 130, err
    assert "Stopped" in err
    assert hill("-r", "60", "--results", str(results), warriors).stdout == resumed


def shard_and_merge(tmp_path, extra, shards):
    parts = []
    for i in range(1, shards + 1):
        part = str(tmp_path / ("part%d" % i))
        run = hill(*extra, "--shard", "%d/%d" % (i, shards), "--results", part)
        assert run.stdout == ""
        parts.append(part)
    return parts


@pytest.mark.parametrize("output", [[], ["--json"], ["--csv", "--matrix"]])
def test_shards_merge_into_the_unsharded_output(tmp_path, output):
    args = ["-r", "10", "--seed", "7", os.path.join(SOURCE, "warriors")]
    parts = shard_and_merge(tmp_path, args, 4)
    whole = hill(*args, *output).stdout
    assert hill("merge", *output, *parts).stdout == whole
    assert hill("merge", *output, *reversed(parts)).stdout == whole

    missing = hill("merge", *parts[:2], *parts[3:], check=False)
    assert missing.returncode == 1 and "missing shards: 3/4" in missing.stderr
    other = str(tmp_path / "other")
    hill("-r", "10", "--seed", "8", "--shard", "3/4", "--results", other,
         os.path.join(SOURCE, "warriors"))
    refused = hill("merge", *parts[:2], other, parts[3], check=False)
    assert refused.returncode == 1 and "other settings" in refused.stderr


def test_gnu_parallel_runs_the_shards(tmp_path):
    assert shutil.which("parallel"), "GNU parallel is not installed"
    warriors = os.path.join(SOURCE, "warriors")
    # The line docs/hill.md gives, with this build's program.
    line = ("parallel --halt now,fail=1 {hill} -r 10 --shard {{}}/3 --results part{{}} {w} "
            "::: 1 2 3 && {hill} merge part1 part2 part3".format(hill=shlex.quote(HILL),
                                                               w=shlex.quote(warriors)))
    run = subprocess.run(["bash", "-c", line], capture_output=True, text=True, cwd=tmp_path,
                         timeout=300)
    assert run.returncode == 0, run.stderr
    assert run.stdout == hill("-r", "10", warriors).stdout


def test_bad_input_is_reported_and_nothing_is_lost(tmp_path):
    broken = tmp_path / "broken.red"
    broken.write_text(";name Broken\n  FOO 1, 2\n")
    twin = tmp_path / "twin.red"
    twin.write_text(";name Twin\n MOV.I $0, $1\n")
    run = hill("-r", "5", str(broken), *THREE, str(twin))
    assert "broken.red" in run.stderr and "does not assemble: left out" in run.stderr
    assert "holds the same program as" in run.stderr
    assert "Broken" not in run.stdout and "Twin" not in run.stdout
    assert len(run.stdout.splitlines()) == 2 + 3

    strict = hill("--strict", "-r", "5", *THREE, str(broken), check=False)
    assert strict.returncode == 3 and strict.stdout == ""
    assert "broken.red\" does not assemble: stopped" in strict.stderr

    empty = tmp_path / "empty"
    empty.mkdir()
    for args, status, message in [
        ([str(empty), *THREE], 0, "holds no .red files"),
        ([str(tmp_path / "none.red"), *THREE], 0, "no such file"),
        ([str(empty)], 1, "need at least two different warriors"),
        ([THREE[0], THREE[0]], 1, "need at least two different warriors"),
        (["--shard", "5/4", "--results", "x", *THREE], 2, 'Bad argument for "--shard"'),
        (["-s", "100", *THREE], 2, "Core size is too small"),
    ]:
        run = hill("-r", "5", *args, check=False)
        assert run.returncode == status and message in run.stderr, (args, run.stderr)

    # A results file of other settings, or a damaged one, is an error and stays as it was.
    results = tmp_path / "results"
    hill("-r", "5", "--results", str(results), *THREE)
    before = results.read_bytes()
    run = hill("-r", "6", "--results", str(results), *THREE, check=False)
    assert run.returncode == 1 and "other settings" in run.stderr
    results.write_bytes(before.replace(b"pair ", b"pair 1", 1))
    damaged = results.read_bytes()
    run = hill("-r", "5", "--results", str(results), *THREE, check=False)
    assert run.returncode == 1 and "damaged" in run.stderr
    assert results.read_bytes() == damaged
    not_ours = tmp_path / "notes.txt"
    not_ours.write_text("my notes\n")
    run = hill("-r", "5", "--results", str(not_ours), *THREE, check=False)
    assert run.returncode == 1 and not_ours.read_text() == "my notes\n"


def headless_refusal(args, env=None):
    run = subprocess.run([HEADLESS, "-b", *args], capture_output=True, text=True,
                         env={**os.environ, **(env or {})}, timeout=60)
    return run.returncode, run.stderr.splitlines()[-1]


def test_settings_and_threads_are_refused_as_kraum_headless_refuses_them():
    # A value option at the very end has no value, whichever letter it is.
    for option in ("-F", "-=", "-r"):
        run = hill(*THREE[:2], option, check=False)
        expected = headless_refusal([*THREE[:2], option])
        assert (run.returncode, run.stderr.splitlines()[-1]) == expected, option
        assert run.stdout == ""
    for threads in ("abc", "0", "257", "2x"):
        run = hill("-r", "2", *THREE[:2], threads=threads, check=False)
        expected = headless_refusal(["-r", "2", *THREE[:2]], {"KRAUM_THREADS": threads})
        assert (run.returncode, run.stderr.splitlines()[-1]) == expected, threads
        assert run.stdout == ""
