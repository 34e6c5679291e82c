"""What bench/time_runs and bench/compare share: the trees, the names, and
timing of whole commands with a warm cache."""

import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

REPO = Path(__file__).resolve().parent.parent

# What the form designer rewrites on every save; the generated trees carry
# these in nearly every file.
NOISE_NAMES = [
    "ExplicitLeft", "ExplicitTop", "ExplicitWidth", "ExplicitHeight", "DesignSize",
    "PixelsPerInch", "TextHeight", "OldCreateOrder", "Font.Charset", "StyleElements",
]

# Real property names that the generated trees never hold.
ABSENT_NAMES = [
    "Touch.GestureManager", "Touch.InteractiveGestures", "CustomHint", "StyleName",
    "Padding.Left", "Padding.Top", "TextHint", "ParentDoubleBuffered",
    "Margins.Bottom", "Margins.Right",
]


def environment(locale):
    """Every command runs in one stated locale, so that the figures do not
    depend on the user's settings (grep -i, for one, is faster in C.UTF-8
    than in C)."""
    return dict(os.environ, LC_ALL=locale)


def absent_names(count):
    """`count` names that occur nowhere in the trees: ABSENT_NAMES, then
    numbered variants of real names ("ExplicitLeft2"), which share their
    leading bytes with the text as real names do."""
    names = list(ABSENT_NAMES)
    number = 2
    while len(names) < count:
        names += [f"{name}{number}" for name in NOISE_NAMES + ABSENT_NAMES]
        number += 1
    return names[:count]


def grep_patterns(names):
    """grep -F arguments for the patterns the run looks for."""
    return [argument for name in names for argument in ("-e", f"{name} =")]


def _alternatives(names):
    """The names as one extended regular expression's alternatives."""
    return "|".join(re.sub(r"([][\\/.*^$+?(){}|])", r"\\\1", name) for name in names)


def sed_expression(names):
    """GNU sed -E: deletes a line that sets one of the names, case-insensitively,
    and where its value opens with "(" or "{" at the line's end, the lines up to
    the one that closes it. On these trees (CR LF too: CR is white space to
    [[:space:]]) this gives the run's result byte for byte."""
    return ("/(" + _alternatives(names) + ") =/I{/[({][[:space:]]*$/{:a;N;/[)}][[:space:]]*$/!ba};d}")


def perl_program(names):
    """perl -n: the same deletion as sed_expression, line by line; the state
    of a value being skipped ends with each file."""
    return ("if ($skip) { $skip = !/[)}]\\s*$/ } elsif (/(?:" + _alternatives(names) + ") =/i) "
            "{ $skip = /[({]\\s*$/ } else { print } $skip = 0 if eof")


# Every form file of the tree in $1, 64 to a command, eight commands at a
# time, as a user would script a change that tools other than strakel-cli make.
XARGS_P8 = 'find "$1" -type f -iname "*.dfm" -print0 | xargs -0 -P8 -n64 '


def sed_command(folder, names, backup=True):
    return ["bash", "-c", XARGS_P8 + 'sed "$2" -E "$3"', "sed", folder,
            "-i.BAK" if backup else "-i", sed_expression(names)]


def perl_command(folder, names):
    return ["bash", "-c", XARGS_P8 + 'perl -i.BAK -ne "$2"', "perl", folder, perl_program(names)]


def differing_form_files(left, right):
    """How many form files (*.dfm, any case) of two trees differ in their
    bytes, or are in one tree only."""
    def forms(root):
        return {path.relative_to(root): path for path in Path(root).rglob("*")
                if path.suffix.lower() == ".dfm" and path.is_file()}
    ours, theirs = forms(left), forms(right)
    differing = len(ours.keys() ^ theirs.keys())
    for name in ours.keys() & theirs.keys():
        differing += ours[name].read_bytes() != theirs[name].read_bytes()
    return differing


# make_tree's shapes: ten files a folder, and laid out as real projects are,
# about 1.4 files a folder.
SHAPES = ("few-folders", "projects")


class Tree:
    """A generated tree, made on first use and kept for later runs."""

    def __init__(self, path, files, megabytes, make_tree, line_ends="crlf", shape="few-folders"):
        self.path = Path(path)
        self.files = files
        self.megabytes = megabytes
        self.line_ends = line_ends
        self.shape = shape
        stamp = self.path.with_name(self.path.name + ".made-with")
        wanted = (f"files={files} megabytes={megabytes}" + (f" line-ends={line_ends}" if line_ends != "crlf" else "")
                  + (f" shape={shape}" if shape != "few-folders" else "") + "\n")
        if not (stamp.exists() and stamp.read_text() == wanted and self.path.is_dir()):
            shutil.rmtree(self.path, ignore_errors=True)
            print(f"generating {self.path} ({files} files, about {megabytes} MB, {line_ends}, {shape}) ...",
                  flush=True)
            subprocess.run([str(make_tree), str(self.path), "--files", str(files),
                            "--megabytes", str(megabytes), "--line-ends", line_ends, "--shape", shape],
                           check=True, stdout=subprocess.DEVNULL)
            stamp.write_text(wanted)
        sizes, self.folders = [], 0
        for entry in self.path.rglob("*"):
            if entry.is_dir():
                self.folders += 1
            elif entry.is_file():
                sizes.append(entry.stat().st_size)
        self.bytes = sum(sizes)
        self.largest = max(sizes)

    def describe(self):
        return (f"{self.path}: {self.shape}, {self.files} files in {self.folders + 1} folders, "
                f"{self.bytes / 1e6:.1f} MB, largest file {self.largest / 1e6:.2f} MB, {self.line_ends} line ends")


def shaped_trees(options, make_tree):
    """The tree of each shape in `options.shapes`, of the same files and bytes:
    the few-folders tree at --tree, the projects tree beside it."""
    return [Tree(options.tree if shape == "few-folders" else f"{options.tree}-{shape}",
                 options.files, options.megabytes, make_tree, shape=shape) for shape in options.shapes]


def side_by_side(title, columns, rows, width=34):
    """Prints one row a case and one column a tree. `columns` maps a column's
    name to its Timings; each row is (label, references), references a list
    of (label, short name), and a cell shows the median and, for each
    reference, the median as a multiple of the reference's."""
    print(title)
    print(f"  {'':<28}" + "".join(f"{name:<{width}}" for name in columns))
    for label, references in rows:
        cells = []
        for timings in columns.values():
            cell = f"{timings[label].median:6.3f} s" if label in timings else ""
            for reference, short in references if label in timings else ():
                cell += f" {timings[label].median / timings[reference].median:5.2f}x {short}"
            cells.append(f"{cell:<{width}}")
        print(f"  {label:<28}" + "".join(cells).rstrip())
    print()


def fresh_copy(source, destination):
    """Replaces `destination` with a copy of `source`; never timed."""
    remove(destination)
    subprocess.run(["cp", "-a", str(source), str(destination)], check=True)
    settle()


def remove(path):
    shutil.rmtree(path, ignore_errors=True)


def settle():
    """Writes dirty pages back, so that the next timed command does not pay
    for the previous one's writes."""
    subprocess.run(["sync"], check=True)


def timed(command, expected_status, variables):
    """Wall time of one command in seconds, and its standard output."""
    start = time.perf_counter()
    result = subprocess.run(command, env=variables, stdout=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if result.returncode != expected_status:
        raise SystemExit(f"{command[0]} exited with {result.returncode}, expected {expected_status}")
    return seconds, result.stdout


@dataclass
class Case:
    """One command to time. `prepare` runs before each repetition, untimed;
    `check` sees the command's standard output."""
    label: str
    command: list
    prepare: Optional[Callable[[], None]] = None
    expected_status: int = 0
    check: Optional[Callable[[str], None]] = None


class Timing:
    """The seconds of one case's repetitions."""

    def __init__(self, samples):
        self.samples = sorted(samples)
        self.median = statistics.median(self.samples)

    def __str__(self):
        return f"{self.median:7.3f} s  ({self.samples[0]:.3f} to {self.samples[-1]:.3f})"


def measure(cases, repeat, variables):
    """A Timing per case label. One untimed round warms the cache, then the
    cases take turns, so that a slow phase of the machine hits them all."""
    samples = {case.label: [] for case in cases}
    for round_number in range(repeat + 1):
        for case in cases:
            if case.prepare:
                case.prepare()
            seconds, output = timed([str(part) for part in case.command], case.expected_status, variables)
            settle()
            if case.check:
                case.check(output)
            if round_number > 0:
                samples[case.label].append(seconds)
    return {label: Timing(values) for label, values in samples.items()}


def peak_bytes(command, variables):
    """Peak resident memory of one command (GNU time's %M, in KiB)."""
    with tempfile.NamedTemporaryFile("r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *command],
                       env=variables, check=True, stdout=subprocess.DEVNULL)
        return int(report.read().split()[-1]) * 1024


def changed_files(statistics_text):
    found = re.search(r"Properties were removed from: (\d+)", statistics_text)
    if not found:
        raise SystemExit(f"no statistics in strakel-cli output: {statistics_text!r}")
    return int(found.group(1))


def expect_count(what, count, least, most):
    def check(output):
        found = count(output)
        if not least <= found <= most:
            raise SystemExit(f"strakel-cli {what} {found} files, expected {least} to {most}")
    return check


def expect_listed(least, most):
    """A check that --check listed between `least` and `most` files."""
    return expect_count("listed", lambda output: len(output.splitlines()), least, most)


def expect_diffs(least, most):
    """A check that --diff showed between `least` and `most` files."""
    return expect_count("showed diffs of", lambda output: sum(line.startswith("+++ ") for line in output.splitlines()),
                        least, most)


def expect_changed(least, most):
    """A check that the run changed between `least` and `most` files."""
    def check(output):
        changed = changed_files(output)
        if not least <= changed <= most:
            raise SystemExit(f"strakel-cli changed {changed} files, expected {least} to {most}")
    return check


def parser(description):
    arguments = argparse.ArgumentParser(description=description)
    arguments.add_argument("--build", default=str(REPO / "build"),
                           help="build folder with strakel-cli and bench/make_tree (default: build/)")
    arguments.add_argument("--program", help="the strakel-cli to time (default: the build folder's; "
                           "e.g. another commit's)")
    arguments.add_argument("--jobs", type=int, help="pass --jobs N to the program (default: pass nothing)")
    arguments.add_argument("--tree", default="/tmp/strakel-tree",
                           help="where the generated tree lives (default: /tmp/strakel-tree)")
    arguments.add_argument("--scratch", default="/tmp/strakel-scratch",
                           help="folder for the copies that changing runs work on")
    arguments.add_argument("--files", type=int, default=8000, help="form files in the tree (default: 8000)")
    arguments.add_argument("--megabytes", type=int, default=300, help="size of the tree (default: 300)")
    arguments.add_argument("--locale", default="C.UTF-8", help="LC_ALL for every command (default: C.UTF-8)")
    arguments.add_argument("--repeat", type=int, default=5, help="timed repetitions (default: 5)")
    return arguments


def add_shapes(arguments):
    arguments.add_argument("--shapes", nargs="+", choices=SHAPES, default=list(SHAPES),
                           help="the trees to time, side by side: few-folders (ten files a folder, at --tree) "
                           "and projects (about 1.4 a folder, at TREE-projects); default both")


class Program:
    """The run to time: `program.run(folder, names, *options)` is its command."""

    def __init__(self, path, jobs=None):
        self.path = Path(path)
        self.jobs = jobs

    def run(self, folder, names, *options):
        jobs = ["--jobs", str(self.jobs)] if self.jobs else []
        return [self.path, *jobs, *options, folder, *names]

    def describe(self):
        return f"{self.path}" + (f" --jobs {self.jobs}" if self.jobs else "")


def tools(options):
    build = Path(options.build)
    cli = Path(options.program) if options.program else build / "strakel-cli"
    make_tree = build / "bench" / "make_tree"
    for tool in (cli, make_tree):
        if not os.access(tool, os.X_OK):
            raise SystemExit(f"{tool} is missing: build it first (make, or cmake --build {build})")
    if not os.access("/usr/bin/time", os.X_OK):
        raise SystemExit("/usr/bin/time is missing: apt-get install time")
    return Program(cli, options.jobs), make_tree
