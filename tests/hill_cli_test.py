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


def hill(*args, threads=None, check=True, cwd=None, timeout=300):
    env = dict(os.environ)
    if threads is not None:
        env["KRAUM_THREADS"] = str(threads)
    run = subprocess.run([HILL, *args], capture_output=True, text=True, env=env, cwd=cwd,
                         timeout=timeout)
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


# Warriors for the runs below: a pair of Sitter and Creeper ties every round
# after 80000 cycles, so it lasts as long as a test needs; Dud dies at once.
SLOW = {"sit.red": ";name Sitter\nloop JMP.B $0\n",
        "dud.red": ";name Dud\nDAT.F #0, #0\n",
        "creep.red": ";name Creeper\nMOV.I $0, $1\n"}
SLOW_ARGS = ["-r", "100000", "-s", "800"]


def slow_files(folder):
    for name, text in SLOW.items():
        (folder / name).write_text(text)
    return [str(folder / name) for name in SLOW]


def start_hill(*args, threads=2, cwd=None):
    return subprocess.Popen([HILL, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, env={**os.environ, "KRAUM_THREADS": str(threads)}, cwd=cwd)


def wait_for_pairs(path, count, proc):
    deadline = time.time() + 120
    while time.time() < deadline and proc.poll() is None:
        if path.exists() and path.read_text().count("\npair ") >= count:
            return
        time.sleep(0.05)
    raise AssertionError("the run did not get to %d pairs" % count)


JUNK = {
    "many.red": "bogus line here\n" * 20,
    "readme.red": "kraum\n=====\n\nA Redcode program with a debugger; see the guide.\n" * 8,
}


@pytest.mark.parametrize("junk", [*JUNK, "/dev/zero"])
def test_a_junk_file_is_left_out_without_ending_the_hill(tmp_path, junk):
    path = junk if junk.startswith("/") else str(tmp_path / junk)
    if not junk.startswith("/"):
        (tmp_path / junk).write_text(JUNK[junk])
    run = hill("-r", "3", *THREE[:2], path, check=False)
    assert run.returncode == 0, run.stderr
    assert len(run.stdout.splitlines()) == 2 + 2
    assert ("\"%s\" does not assemble: left out" % path in run.stderr or
            "Cannot read \"%s\" (larger than 16 MiB): left out" % path in run.stderr), run.stderr
    strict = hill("--strict", "-r", "3", *THREE[:2], path, check=False)
    assert strict.returncode == 3 and strict.stdout == "", strict.stderr


def test_a_second_writer_of_a_results_file_is_refused(tmp_path):
    warriors = slow_files(tmp_path)
    results = tmp_path / "same.res"
    # The first run holds the file while its tie goes on.
    first = start_hill(*SLOW_ARGS, "--results", str(results), *warriors)
    try:
        wait_for_pairs(results, 2, first)
        second = hill(*SLOW_ARGS, "--shard", "2/2", "--results", str(results), *warriors,
                      check=False, timeout=60)
        assert second.returncode == 1
        assert ("Results file \"%s\" is in use by another kraum-hill run" % results
                in second.stderr), second.stderr
        # The same file under another name is the same file.
        link = tmp_path / "link.res"
        link.symlink_to("same.res")
        second = hill(*SLOW_ARGS, "--results", str(link), *warriors, check=False, timeout=60)
        assert second.returncode == 1 and "in use" in second.stderr, second.stderr
    finally:
        first.send_signal(signal.SIGTERM)
        try:
            first.communicate(timeout=60)
        finally:
            first.kill()
    assert first.returncode == 130
    kept = results.read_text()
    assert kept.count("\npair ") == 2 and "\nshard " not in kept


def test_the_temporary_file_follows_no_symlink(tmp_path):
    victim = tmp_path / "victim.txt"
    victim.write_text("keep me\n")
    run = subprocess.run(
        ["sh", "-c", 'ln -s victim.txt s.res.tmp$$; exec "$0" -r 20 --results s.res "$1" "$2"',
         HILL, *THREE[:2]], capture_output=True, text=True, cwd=tmp_path, timeout=300)
    assert run.returncode == 0, run.stderr
    assert victim.read_text() == "keep me\n"
    assert (tmp_path / "s.res").read_text().startswith("kraum-hill results ")


@pytest.mark.parametrize("kind", ["symlink", "0600", "0640", "read-only"])
def test_a_results_file_keeps_its_link_and_mode(tmp_path, kind):
    target = tmp_path / "target.res"
    hill("-r", "5", "--results", str(target), *THREE[:2])
    first = target.read_text()
    path = target
    if kind == "symlink":
        path = tmp_path / "link.res"
        path.symlink_to("target.res")
    mode = {"symlink": 0o644, "0600": 0o600, "0640": 0o640, "read-only": 0o444}[kind]
    target.chmod(mode)
    run = hill("-r", "5", "--results", str(path), *THREE, check=False)
    if kind == "read-only":
        assert run.returncode == 1 and "is read-only" in run.stderr, run.stderr
        assert target.read_text() == first
    else:
        assert run.returncode == 0, run.stderr
        assert target.read_text().count("\npair ") == 3
        assert path.is_symlink() == (kind == "symlink")
    assert target.stat().st_mode & 0o7777 == mode
    assert sorted(os.listdir(tmp_path)) == sorted({"target.res", path.name})


def test_a_later_run_removes_what_killed_runs_left(tmp_path):
    dead = subprocess.Popen(["true"])
    dead.wait()
    left = ["r.res.tmp%d" % dead.pid, "r.res.tmp%d.Xy12Ab" % dead.pid]
    kept = ["r.res.tmp%d.Xy12Ab" % os.getpid(), "r.res.tmpnotes", "notes.tmp%d" % dead.pid]
    for name in left + kept:
        (tmp_path / name).write_text("part")
    hill("-r", "5", "--results", str(tmp_path / "r.res"), *THREE[:2])
    assert sorted(os.listdir(tmp_path)) == sorted(kept + ["r.res"])


def signed(text):
    return text + "check %016x\n" % fnv64(text.encode())


def edited(path, old, new):
    body = open(path).read()
    body = body[:body.rindex("check ")]
    assert old in body
    return signed(body.replace(old, new, 1))


def one_tie_more(line):
    """A pair line whose counts add up to one round more."""
    words = line.split()
    return " ".join(words[:5] + [str(int(words[5]) + 1)]) + "\n"


@pytest.mark.parametrize("case", ["/dev/zero", "/dev/full", "merge /dev/zero", "merge fifo",
                                  "counts past the rounds", "a NUL in the formula"])
def test_a_results_file_that_is_none_is_refused_at_once(tmp_path, case):
    good = tmp_path / "good.res"
    hill("-r", "5", "--results", str(good), *THREE[:2])
    bad = tmp_path / "bad.res"
    expected = "damaged"
    if case == "counts past the rounds":
        shutil.copy(good, bad)
        rewrite_pairs(bad, one_tie_more)
    elif case == "a NUL in the formula":
        bad.write_text(edited(good, 'formula "(W*W-1)/S"', 'formula "(W*W-1)/S\\x00+9"'))
    elif case == "merge fifo":
        bad = tmp_path / "fifo"
        os.mkfifo(bad)
        expected = "not a regular file"
    else:
        bad = case.split()[-1]
        expected = "not a regular file"
    for args in (["merge", str(bad)], ["-r", "5", "--results", str(bad), *THREE[:2]]):
        if case.startswith("merge") and args[0] != "merge":
            continue
        if case.startswith("/") and args[0] == "merge":
            continue
        run = hill(*args, check=False)
        assert run.returncode == 1 and expected in run.stderr, (args, run.stderr)


@pytest.mark.parametrize("signal_number", [signal.SIGINT, signal.SIGTERM])
def test_a_signal_stops_the_pairs_in_progress_and_keeps_the_finished(tmp_path, signal_number):
    warriors = slow_files(tmp_path)
    results = tmp_path / "results"
    proc = start_hill(*SLOW_ARGS, "--results", str(results), *warriors)
    try:
        wait_for_pairs(results, 2, proc)  # the two pairs of Dud; the tie goes on
        proc.send_signal(signal_number)
        sent = time.monotonic()
        _, err = proc.communicate(timeout=60)
        stopped_after = time.monotonic() - sent
    finally:
        proc.kill()
    assert proc.returncode == 130, err
    assert "Stopped: 2 of 3 pairs finished" in err
    # Stopping waits for no pair: the tie alone would take hours.
    assert stopped_after < 10, stopped_after
    assert results.read_text().count("\npair ") == 2


def test_the_file_has_the_form_and_version_the_documents_give(tmp_path):
    doc = open(os.path.join(SOURCE, "docs", "hill.md")).read()
    form = doc[doc.index("```\nkraum-hill results "):]
    form = form[4:form.index("```", 4)].splitlines()
    documented = [line.split()[0] for line in form[1:]]
    results = tmp_path / "r.res"
    bench = os.path.join(SOURCE, "bench", "warriors")
    hill("-r", "5", "--shard", "1/1", "--results", str(results), "--against", bench, *THREE[:2])
    lines = results.read_text().splitlines()
    assert lines[0] == form[0].split("  ")[0].strip()
    assert lines[0] == "kraum-hill results 2"
    kinds = []
    for line in lines[1:]:
        if not kinds or kinds[-1] != line.split()[0]:
            kinds.append(line.split()[0])
    assert kinds == documented

    # Files of version 1 had either settings line; both resume with their pairs
    # kept, and the next save writes version 2.
    for keyword in ("settings", "rules"):
        old = tmp_path / keyword
        old.write_text(edited(results, "kraum-hill results 2\nsettings ",
                              "kraum-hill results 1\n%s " % keyword))
        rewrite_pairs(old, lambda l: " ".join(l.split()[:3]) + " 2 1 2\n")
        hill("-r", "5", "--shard", "1/1", "--results", str(old), "--against", bench, *THREE)
        assert old.read_text().startswith("kraum-hill results 2\nsettings ")
        report = json.loads(hill("merge", "--json", str(old)).stdout)
        paper = {w["hash"] for w in report["warriors"] if w["file"] == THREE[2]}
        for p in report["pairs"]:
            marked = (p["wins_first"], p["wins_second"], p["ties"]) == (2, 1, 2)
            assert marked == (paper.isdisjoint((p["first"], p["second"]))), (keyword, p)


@pytest.mark.parametrize("output", [["--json"], ["--csv"], ["--csv", "--matrix"]])
def test_names_and_files_that_are_not_utf8_give_valid_output(tmp_path, output):
    odd = os.path.join(os.fsencode(tmp_path), b"caf\xe9 \xff.red")
    with open(odd, "wb") as f:
        f.write(b";name Caf\xe9 \xff\n;author Jos\xe9\nMOV.I $0, $1\n")
    run = subprocess.run([os.fsencode(HILL), "-r", "5", *output, os.fsencode(THREE[1]), odd],
                         capture_output=True, timeout=300)
    assert run.returncode == 0, run.stderr
    text = run.stdout.decode("utf-8")  # strict: fails on any invalid byte
    if output == ["--json"]:
        names = {w["name"] for w in json.loads(text)["warriors"]}
        assert names == {"Pebble", "Caf\ufffd \ufffd"}
    else:
        rows = list(csv_rows(text))
        assert len(rows) == (1 if "--matrix" in output else 2)
        assert any(r.get("first_file", r.get("file", "")).endswith("caf\ufffd \ufffd.red") or
                   r.get("second_file", "").endswith("caf\ufffd \ufffd.red") for r in rows)


def test_small_faults_answer_with_status_and_message(tmp_path):
    missing = str(tmp_path / "none.red")
    run = hill("--strict", "-r", "5", missing, *THREE, check=False)
    assert run.returncode == 3 and "no such file" in run.stderr, run.stderr

    results = tmp_path / "r.res"
    hill("-r", "5", "--results", str(results), *THREE[:2])
    for args in (["-r", "5", *THREE[:2]], ["merge", str(results)], ["--version"], ["--help"],
                 ["-r", "5", "--replay", *THREE[:2]]):
        with open("/dev/full", "w") as full:
            run = subprocess.run([HILL, *args], stdout=full, stderr=subprocess.PIPE, text=True,
                                 timeout=300)
        assert run.returncode == 1, args
        assert "Cannot write the output: No space left on device" in run.stderr, (args, run.stderr)
