#!/usr/bin/env python3
"""Runs the examples of docs/guide.md and compares their output with the guide.

    guide_examples.py BUILD_DIR SOURCE_DIR [--update]

A fenced block right after the line <!-- run --> holds commands, each on a
line that begins with "$ ", each followed by the output it prints (standard
output and standard error together). A line of that output that begins with
the debugger's prompt "(cdb) " shows what was typed after the prompt; those
texts are the command's standard input, one line each. A fenced block right
after <!-- file: NAME --> is written to NAME before the commands run.

The commands run in order in one scratch directory that holds the guide's
files and links to warriors/ and examples/, with BUILD_DIR first on PATH, so
that they read as a user types them. Trailing blanks of a line are not
compared. --update writes what the programs print into the guide instead.
"""
import os
import re
import subprocess
import sys
import tempfile

PROMPT = "(cdb) "
MARK = re.compile(r"^<!-- (run|file: (\S+)) -->\s*$")
FENCE = re.compile(r"^(```+|~~~+)")
TIMEOUT = 120


class Block:
    def __init__(self, kind, name, first_line, lines):
        self.kind = kind          # "run" or "file"
        self.name = name          # file name of a file block
        self.first_line = first_line  # index in the guide of the first line inside the fence
        self.lines = lines        # the lines inside the fence


def read_blocks(guide_lines):
    blocks = []
    i = 0
    while i < len(guide_lines):
        mark = MARK.match(guide_lines[i])
        if not mark:
            i += 1
            continue
        fence = FENCE.match(guide_lines[i + 1]) if i + 1 < len(guide_lines) else None
        if not fence:
            sys.exit(f"guide line {i + 1}: a marked block must follow its mark directly")
        end = i + 2
        while end < len(guide_lines) and not guide_lines[end].startswith(fence.group(1)):
            end += 1
        if end == len(guide_lines):
            sys.exit(f"guide line {i + 2}: the block never ends")
        kind = "run" if mark.group(1) == "run" else "file"
        blocks.append(Block(kind, mark.group(2), i + 2, guide_lines[i + 2:end]))
        i = end + 1
    return blocks


def split_commands(block):
    """(command, expected output lines, line index of the command) for each command."""
    commands = []
    for index, line in enumerate(block.lines):
        if line.startswith("$ "):
            commands.append([line[2:], [], block.first_line + index])
        elif commands:
            commands[-1][1].append(line)
        else:
            sys.exit(f"guide line {block.first_line + index + 1}: output before any command")
    return commands


def typed_lines(expected):
    return [line[len(PROMPT):] for line in expected if line.startswith(PROMPT)]


def run(command, typed, work, build_dir):
    env = dict(os.environ)
    env["PATH"] = build_dir + os.pathsep + env.get("PATH", "")
    env["LC_ALL"] = "C"
    for name in ("KRAUMHOME", "KRAUM_THREADS"):
        env.pop(name, None)
    stdin = "".join(line + "\n" for line in typed)
    done = subprocess.run(["bash", "-c", command], cwd=work, env=env, input=stdin.encode(),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=TIMEOUT)
    text = done.stdout.decode("utf-8", "replace")
    # Standard input is no terminal, so the typed lines are not echoed: put
    # each after its prompt, as the reader sees them on a terminal.
    shown = []
    pos = 0
    for line in typed:
        at = text.find(PROMPT, pos)
        if at < 0:
            break
        at += len(PROMPT)
        shown.append(text[pos:at] + line + "\n")
        pos = at
    shown.append(text[pos:])
    lines = "".join(shown).split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def same(expected, actual):
    return [l.rstrip() for l in expected] == [l.rstrip() for l in actual]


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    build_dir = os.path.abspath(sys.argv[1])
    source_dir = os.path.abspath(sys.argv[2])
    update = "--update" in sys.argv[3:]
    guide_path = os.path.join(source_dir, "docs", "guide.md")
    with open(guide_path, encoding="utf-8") as f:
        guide = f.read().split("\n")
    blocks = read_blocks(guide)
    failures = 0
    replacements = []  # (first index, end index, new lines)
    with tempfile.TemporaryDirectory(prefix="kraum_guide_") as work:
        for folder in ("warriors", "examples"):
            os.symlink(os.path.join(source_dir, folder), os.path.join(work, folder))
        for block in blocks:
            if block.kind == "file":
                with open(os.path.join(work, block.name), "w", encoding="utf-8") as f:
                    f.write("\n".join(block.lines) + "\n")
                continue
            new_lines = []
            for command, expected, line_index in split_commands(block):
                actual = run(command, typed_lines(expected), work, build_dir)
                new_lines += ["$ " + command] + [l.rstrip() for l in actual]
                if not same(expected, actual):
                    failures += 1
                    if not update:
                        print(f"guide line {line_index + 1}: $ {command}")
                        print("  expected:")
                        print("".join(f"    |{l}\n" for l in expected), end="")
                        print("  printed:")
                        print("".join(f"    |{l}\n" for l in actual), end="")
            replacements.append((block.first_line, block.first_line + len(block.lines), new_lines))
    if update:
        for first, end, new_lines in reversed(replacements):
            guide[first:end] = new_lines
        with open(guide_path, "w", encoding="utf-8") as f:
            f.write("\n".join(guide))
        print(f"{failures} example(s) rewritten")
        return 0
    commands = sum(len(split_commands(b)) for b in blocks if b.kind == "run")
    print(f"{commands} commands in {len(blocks)} blocks, {failures} differ")
    if commands == 0:
        print("no examples found")
        return 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
