#!/usr/bin/env python3
"""Power cuts under a real kernel, checked on the host.

For each mount (a file system with its mount options) a chain of trials on
one disk image: a guest boots, runs the program again and again in the
list's folder, and is killed at a chosen moment (SIGKILL to qemu: what the
guest had not yet handed to the disk is lost, as in a power cut). The host
then replays the journal on a copy, checks the copy with the file system's
own fsck, reads both files from a read-only mount and checks them against
the primes; the next trial boots on the cut disk, and its first two runs
must repair (with the notice of what was repaired) and extend to the right
bytes. A last boot per mount ends without a cut and is checked byte for byte.

Usage: campaign.py --kernel K --initrd I --work DIR [--cuts N] [--mounts ...]
"""

import argparse
import hashlib
import itertools
import math
import os
import queue
import random
import re
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
from dataclasses import dataclass, field

CAPACITY = 4000000

# name: (file system, mount options in the guest)
MOUNTS = {
    "ext4": ("ext4", "defaults"),
    "ext4-writeback": ("ext4", "data=writeback"),
    "ext4-nodelalloc": ("ext4", "nodelalloc"),
    "xfs": ("xfs", "defaults"),
    "btrfs": ("btrfs", "defaults"),
}

# 2 GiB, sparse: large enough that every mkfs takes its defaults for a
# disk of ordinary size (4 KiB blocks for ext4, no mixed groups for btrfs).
DISK_BYTES = 2 << 30

# The moments a cut is placed at, in turn: the count file's replacement
# most often, as it is the shortest.
MOMENTS = ["replacement", "during", "after-exit", "replacement", "check"]

# A run after the first, without repairs, makes these changes besides its
# writes: the check before the work (scratch file made, flushed, removed,
# directory flushed), then the list flushed and the count file replaced.
CHECK_CHANGES = ["create", "flush", "remove", "flush"]
SAVE_CHANGES = ["flush", "create", "flush", "rename", "flush"]

MARKER = re.compile(r"zorvek-change (\d+) (\w+)")
GUEST = re.compile(r"zorvek-guest (.*)")

print_lock = threading.Lock()


def say(text):
    with print_lock:
        print(text, flush=True)


# ---------------------------------------------------------------- primes


class Primes:
    """The first primes as the list holds them, grown on demand."""

    def __init__(self):
        self.lock = threading.Lock()
        self.text = b""
        self.ends = [0]
        self.limit = 0

    def _sieve(self, limit):
        marks = bytearray([1]) * limit
        marks[0:2] = b"\0\0"
        for n in range(2, math.isqrt(limit - 1) + 1):
            if marks[n]:
                marks[n * n :: n] = bytes(len(range(n * n, limit, n)))
        lines = [b"%d\n" % p for p in itertools.compress(range(limit), marks)]
        self.text = b"".join(lines)
        self.ends = [0] + list(itertools.accumulate(map(len, lines)))
        self.limit = limit

    def ensure(self, count):
        with self.lock:
            limit = max(self.limit, 1 << 20)
            while len(self.ends) - 1 < count:
                self._sieve(limit)
                limit *= 2

    def prefix(self, count):
        self.ensure(count)
        return memoryview(self.text)[: self.ends[count]]

    def md5(self, count):
        return hashlib.md5(self.prefix(count)).hexdigest()

    def valid_prefix(self, data):
        """How many whole lines at the start of data are the primes in order, and where they end."""
        self.ensure(data.count(b"\n") + 1)
        text = self.text
        low, high = 0, min(len(self.ends) - 1, data.count(b"\n"))
        # The longest run of whole lines that matches, by bisection.
        while low < high:
            middle = (low + high + 1) // 2
            if data[: self.ends[middle]] == text[: self.ends[middle]]:
                low = middle
            else:
                high = middle - 1
        return low, self.ends[low]


PRIMES = Primes()


def count_text(count):
    return b"%d\n%d" % (count, CAPACITY)


# ---------------------------------------------------------------- host side


def run_tool(command, **kwargs):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kwargs)


def make_disk(path, fs):
    with open(path, "wb") as disk:
        disk.truncate(DISK_BYTES)
    mkfs = {"ext4": ["mkfs.ext4", "-q", "-F"], "xfs": ["mkfs.xfs", "-q", "-f"], "btrfs": ["mkfs.btrfs", "-q", "-f"]}[fs]
    done = run_tool(mkfs + [path])
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(mkfs)} failed: {done.stdout}")
    # The list's folder made to last before any guest runs: a power cut may
    # take a folder made without a sync, and the folder is no file of the program.
    with mounted(path, fs, readonly=False) as root:
        os.mkdir(os.path.join(root, "liste"))


class mounted:
    def __init__(self, image, fs, readonly):
        self.image, self.fs, self.readonly = image, fs, readonly

    def __enter__(self):
        self.point = tempfile.mkdtemp(prefix="zorvek-powercut-mount-")
        options = "loop,ro" if self.readonly else "loop"
        done = run_tool(["mount", "-t", self.fs, "-o", options, self.image, self.point])
        if done.returncode != 0:
            os.rmdir(self.point)
            raise MountFailed(done.stdout.strip())
        return self.point

    def __exit__(self, *exc):
        done = run_tool(["umount", self.point])
        if done.returncode != 0:
            raise RuntimeError(f"umount {self.point}: {done.stdout}")
        os.rmdir(self.point)
        return False


class MountFailed(Exception):
    pass


def fsck_command(fs, image):
    return {
        "ext4": ["e2fsck", "-fn", image],
        "xfs": ["xfs_repair", "-n", "-f", image],
        "btrfs": ["btrfs", "check", "--readonly", image],
    }[fs]


@dataclass
class View:
    """The list's folder as the host finds it after a cut."""

    list_bytes: bytes = None  # None: no primzahlen.dat
    config: bytes = None  # None: no config.dat
    scratch: dict = field(default_factory=dict)  # name -> content
    others: list = field(default_factory=list)
    primes: int = 0  # whole lines at the start that are the primes
    tail: int = 0  # bytes after them
    count: int = None  # the count config.dat names, if whole

    def describe(self):
        parts = []
        if self.list_bytes is None:
            parts.append("no primzahlen.dat")
        else:
            tail = self.list_bytes[len(self.list_bytes) - self.tail :]
            parts.append(f"primzahlen.dat {len(self.list_bytes)} bytes, {self.primes} primes" + (f" + tail {describe_tail(tail)}" if self.tail else ""))
        parts.append("no config.dat" if self.config is None else f"config.dat {self.config!r}")
        for name, content in sorted(self.scratch.items()):
            parts.append(f"{name} {content[:40]!r}{'...' if len(content) > 40 else ''}")
        for name in self.others:
            parts.append(f"other: {name}")
        return "; ".join(parts)


def describe_tail(tail):
    if tail.count(0) == len(tail):
        return f"{len(tail)} zero bytes"
    if b"\n" not in tail and tail.isdigit():
        return f"torn line {tail!r}"
    return f"{len(tail)} bytes {tail[:24]!r}{'...' if len(tail) > 24 else ''}"


def read_view(root):
    folder = os.path.join(root, "liste")
    view = View()
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as file:
            content = file.read()
        if name == "primzahlen.dat":
            view.list_bytes = content
        elif name == "config.dat":
            view.config = content
        elif re.fullmatch(r"config\.dat\.zorvek-\d+(-\d+)?\.tmp", name):
            view.scratch[name] = content
        else:
            view.others.append(name)
    if view.list_bytes is not None:
        view.primes, end = PRIMES.valid_prefix(view.list_bytes)
        view.tail = len(view.list_bytes) - end
    if view.config is not None:
        whole = re.fullmatch(rb"(\d+)\n%d" % CAPACITY, view.config)
        if whole:
            view.count = int(whole.group(1))
    return view


def examine(image, fs, work):
    """Replays the cut disk on a copy as the file system's own tools do, checks it, reads the folder."""
    copy = os.path.join(work, "examined.img")
    run_tool(["cp", "--sparse=always", image, copy]).check_returncode()
    try:
        try:
            with mounted(copy, fs, readonly=False):
                pass
        except MountFailed as failure:
            return None, [f"the cut disk does not mount on the host: {failure}"]
        fsck = run_tool(fsck_command(fs, copy))
        problems = []
        if fsck.returncode != 0:
            problems.append(f"{' '.join(fsck_command(fs, 'IMAGE'))} exit {fsck.returncode}: {fsck.stdout.strip()[-600:]}")
        try:
            with mounted(copy, fs, readonly=True) as root:
                view = read_view(root)
        except MountFailed as failure:
            return None, problems + [f"the replayed disk does not mount read-only: {failure}"]
        return view, problems
    finally:
        os.unlink(copy)


def is_left_scratch(content):
    """What the program takes for a scratch file a run left: its zeros, or the start of a count."""
    if content.strip(b"0") == b"":
        return True
    return re.fullmatch(rb"\d*(\r?\n\d*|\r)?", content) is not None


# ---------------------------------------------------------------- the guest


@dataclass
class Run:
    answer: int
    pid: int = None
    running: set = field(default_factory=set)  # the processes seen just before it started
    changes: list = field(default_factory=list)  # (k, what)
    exit: int = None
    notices: list = field(default_factory=list)
    errors: list = field(default_factory=list)  # other lines while it ran (its standard error)
    sums: tuple = None  # (list md5, count md5, files)

    def marks(self):
        return [what for _, what in self.changes if what != "write"]


@dataclass
class Boot:
    runs: list = field(default_factory=list)
    log: list = field(default_factory=list)  # (seconds since start, line)
    cut: bool = False
    hung: bool = False
    done: bool = False
    mounted_after: float = None
    init_seen: bool = False  # the guest's init said anything: the kernel got that far
    running_pids: set = field(default_factory=set)  # as last told, for the next run
    seconds: float = 0.0
    last: str = "nothing"  # the last thing the guest was seen doing


class Target:
    """Where to cut: run (1-based), what to wait for in it, and a delay after it."""

    def __init__(self, moment, run, kind, number, delay):
        self.moment, self.run, self.kind, self.number, self.delay = moment, run, kind, number, delay

    def describe(self):
        if self.kind == "exit":
            what = "its exit status"
        elif self.kind == "write":
            what = f"its write marker {self.number} (its {self.number}000th write)"
        else:
            what = f"its change {self.number} told ({(CHECK_CHANGES + SAVE_CHANGES)[self.number - 1]})"
        return f"run {self.run}, after {what}, + {self.delay * 1000:.1f} ms"


class Guest:
    def __init__(self, kernel, initrd, accel, nice):
        self.kernel, self.initrd, self.accel, self.nice = kernel, initrd, accel, nice

    def command(self, disk, fs, options, answers, busy):
        append = (
            # no_timer_check: an emulated guest on a busy host may see its
            # timer late at boot, and the kernel would panic over it.
            f"console=ttyS0 loglevel=4 panic=-1 no_timer_check zorvek.fs={fs} zorvek.options={options} "
            f"zorvek.answers={','.join(map(str, answers))}"
            + (f" zorvek.writeback={busy[0]} zorvek.neighbour={busy[1]}" if busy else "")
        )
        accel = ["-accel", "kvm", "-cpu", "host"] if self.accel == "kvm" else ["-accel", "tcg", "-cpu", "max"]
        # cache=none: the guest sees a disk with a write cache and flushes it;
        # what qemu has written survives its death, what the guest had not
        # handed over is lost.
        return ["qemu-system-x86_64", *accel, "-M", "pc", "-smp", "1", "-m", "512", "-nodefaults",
                "-display", "none", "-no-reboot", "-serial", "stdio",
                "-kernel", self.kernel, "-initrd", self.initrd, "-append", append,
                "-drive", f"file={disk},format=raw,if=virtio,cache=none,aio=threads"]

    def boot(self, disk, fs, options, answers, target=None, busy=None, timeout=240.0):
        boot = Boot(runs=[])
        started = time.monotonic()
        process = subprocess.Popen(self.command(disk, fs, options, answers, busy), stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                   preexec_fn=(lambda: os.nice(self.nice)) if self.nice else None)
        pending = b""
        killed_at = None

        def take(line):
            nonlocal killed_at
            now = time.monotonic() - started
            boot.log.append((now, line))
            if self.parse(boot, line, now) and target is not None and killed_at is None and self.hits(boot, target):
                if target.delay > 0:
                    time.sleep(target.delay)
                process.kill()
                killed_at = time.monotonic()
                boot.cut = True

        fd = process.stdout.fileno()
        while True:
            remaining = timeout - (time.monotonic() - started)
            if remaining <= 0 and killed_at is None:
                process.kill()
                killed_at = time.monotonic()
                boot.hung = True
            ready, _, _ = select.select([fd], [], [], max(0.0, min(remaining, 1.0)) if killed_at is None else 1.0)
            if not ready:
                continue
            chunk = os.read(fd, 65536)
            if not chunk:
                break
            pending += chunk
            *lines, pending = pending.split(b"\n")
            for raw in lines:
                take(raw.decode("latin-1").rstrip("\r"))
        if pending:
            take(pending.decode("latin-1"))
        process.wait()
        boot.seconds = time.monotonic() - started
        return boot

    @staticmethod
    def parse(boot, line, now):
        """Files a console line; true when it may be the one the cut waits for."""
        run = boot.runs[-1] if boot.runs else None
        found = GUEST.search(line)
        if found:
            boot.init_seen = True
            words = found.group(1).split(" ")
            if words[0] == "mounted":
                boot.mounted_after = now
                boot.last = "mounted the disk"
            elif words[0] == "pids":
                boot.running_pids = {int(word) for word in words[1:] if word.isdigit()}
            elif words[0] == "done":
                boot.done = True
                boot.last = "done"
            elif words[0] == "run" and len(words) >= 3:
                number, what = int(words[1]), words[2]
                if what == "begin":
                    boot.runs.append(Run(answer=int(words[3]), running=boot.running_pids))
                    boot.last = f"run {number}: started"
                elif run is None:
                    pass
                elif what == "pid":
                    run.pid = int(words[3])
                elif what == "exit":
                    run.exit = int(words[3])
                    boot.last = f"run {number}: exit {run.exit}"
                elif what == "notice":
                    run.notices.append(" ".join(words[3:]))
                elif what == "sums":
                    run.sums = (words[3], words[4], sorted(word for word in words[5:] if word))
                    boot.last = f"run {number}: its files read back"
            return True
        found = MARKER.search(line)
        if found and run is not None:
            run.changes.append((int(found.group(1)), found.group(2)))
            boot.last = f"run {len(boot.runs)}: change {found.group(1)} ({found.group(2)})"
            return True
        if run is not None and run.exit is None and line.strip():
            run.errors.append(line)
        return False

    @staticmethod
    def hits(boot, target):
        if len(boot.runs) != target.run:
            return False
        run = boot.runs[-1]
        if target.kind == "exit":
            return run.exit is not None
        if run.exit is not None:
            return False
        if target.kind == "write":
            return sum(1 for _, what in run.changes if what == "write") == target.number
        return len(run.marks()) == target.number and run.changes[-1][1] != "write"


# ---------------------------------------------------------------- a chain


@dataclass
class Figures:
    mount: str
    cuts: int = 0
    moments: dict = field(default_factory=dict)
    last_changes: dict = field(default_factory=dict)
    repairs: dict = field(default_factory=dict)
    busy: dict = field(default_factory=dict)
    new_scratch: int = 0  # scratch files a cut left
    unremoved: dict = field(default_factory=dict)  # those no run removes: not the program's kind
    violations: int = 0
    boots: list = field(default_factory=list)  # seconds to the mounted disk
    trials: list = field(default_factory=list)  # seconds of a whole trial
    failed: list = field(default_factory=list)
    completed: bool = False  # every cut and the last boot checked
    boots_retried: int = 0  # kernels that failed before the guest's init


def bump(table, key, by=1):
    table[key] = table.get(key, 0) + by


class Chain:
    def __init__(self, mount, cuts, guest, work, seed, failed_root):
        self.mount = mount
        self.fs, self.options = MOUNTS[mount]
        self.cuts = cuts
        self.guest = guest
        self.work = os.path.join(work, mount)
        self.failed_root = failed_root
        self.rng = random.Random(f"{seed}-{mount}")
        self.figures = Figures(mount)
        os.makedirs(self.work, exist_ok=True)
        self.disk = os.path.join(self.work, "disk.img")

    def log(self, text):
        say(f"[{self.mount}] {text}")

    def plan(self, view, moment):
        """The answers of a boot and where it is cut (None: no cut)."""
        rng = self.rng
        have = view.primes if view else 0
        if have > 50 and rng.random() < 0.2:
            first = rng.randint(max(4, have - 200), have)  # not above the list: computes nothing
        else:
            first = have + rng.randint(10, 300)
        answers = [first]
        counts = [max(first, have)]
        answers.append(counts[-1] + rng.randint(1, 1000))
        counts.append(answers[-1])
        target = None
        if moment == "during":
            more = rng.randint(5000, 20000)
            answers.append(counts[-1] + more)
            counts.append(answers[-1])
            target = Target(moment, 3, "write", rng.randint(1, max(1, more // 1000 - 1)), rng.uniform(0, 0.05))
            answers.append(counts[-1] + rng.randint(1, 1000))
            counts.append(answers[-1])
        elif moment is not None:
            last = rng.randint(4, 8)
            while len(answers) < last:
                answers.append(counts[-1] + rng.randint(1, 500))
                counts.append(answers[-1])
            run = rng.randint(3, last)
            if moment == "after-exit":
                target = Target(moment, run, "exit", 0, rng.uniform(0, 0.01))
            elif moment == "replacement":
                target = Target(moment, run, "mark", len(CHECK_CHANGES) + rng.randint(1, len(SAVE_CHANGES)), rng.uniform(0, 0.004))
            else:
                target = Target(moment, run, "mark", rng.randint(1, len(CHECK_CHANGES)), rng.uniform(0, 0.004))
        # Half the boots are busy: dirty pages written back within
        # centiseconds, and a neighbour's fsync every 20 to 300 ms.
        busy = (rng.choice([1, 5, 20]), rng.choice([20, 100, 300])) if rng.random() < 0.5 else None
        return answers, counts, target, busy

    def keep_failure(self, name, moment, reasons, boots, images):
        """Keeps the disk images and console logs of a failed trial in a folder of its own, and names it."""
        folder = os.path.join(self.failed_root, f"{self.mount}-{name}")
        os.makedirs(folder, exist_ok=True)
        for file, image in images.items():
            if image and os.path.exists(image):
                run_tool(["cp", "--sparse=always", image, os.path.join(folder, file)]).check_returncode()
        for file, boot in boots.items():
            if boot is not None:
                with open(os.path.join(folder, file), "w") as log:
                    log.writelines(f"{seconds:9.3f} {line}\n" for seconds, line in boot.log)
        with open(os.path.join(folder, "violations.txt"), "w") as text:
            text.write("\n".join([moment, *reasons]) + "\n")
        self.figures.violations += len(reasons)
        self.figures.failed.append(folder)
        self.log(f"{name}: {moment}")
        for reason in reasons:
            self.log(f"VIOLATION: {reason}")
        self.log(f"kept: {folder} (disk images and console logs)")

    def check_boot(self, boot, counts, view, first_boot):
        """The runs of a boot: each that ended did so with exit 0, told the repairs it made, and left the right bytes.

        Returns the problems and the scratch files that are still to be there after the last run that ended."""
        problems = []
        present = dict(view.scratch) if view else {}
        if boot.mounted_after is None:
            return ["the guest did not mount the disk: " + " | ".join(line for _, line in boot.log[-15:])], present
        for index, run in enumerate(boot.runs):
            number = index + 1
            if run.exit is None:
                continue
            if run.exit != 0:
                problems.append(f"run {number} (answer {run.answer}) ended with exit {run.exit}: " + " | ".join(run.errors))
                continue
            expected = expected_notices(view) if index == 0 and not first_boot else []
            removed = expected_removals(present, run)
            expected += [f"{name}, die Hilfsdatei eines abgebrochenen Laufs, wurde entfernt" for name in sorted(removed)]
            for fragment in expected:
                if not any(fragment in notice for notice in run.notices):
                    problems.append(f"run {number}: no notice told '{fragment}' (notices: {run.notices})")
            for notice in run.notices:
                if not any(fragment in notice for fragment in expected):
                    problems.append(f"run {number}: a notice of a repair the host did not see: {notice!r} (disk was: {view.describe() if view else 'new'})")
            for fragment in expected:
                bump(self.figures.repairs, fragment_kind(fragment))
            present = {name: content for name, content in present.items() if name not in removed}
            if run.sums is None:
                continue
            count = counts[index]
            want = (PRIMES.md5(count), hashlib.md5(count_text(count)).hexdigest())
            if run.sums[:2] != want:
                problems.append(f"run {number} (answer {run.answer}): the files are not the first {count} primes and the count {count} (md5 {run.sums[:2]}, expected {want})")
            files = run.sums[2]
            scratch_left = [name for name in files if name.startswith("config.dat.")]
            if [name for name in files if name not in scratch_left] != ["config.dat", "primzahlen.dat"]:
                problems.append(f"run {number}: the folder holds {files}")
            if scratch_left != sorted(present):
                problems.append(f"run {number}: scratch files left {scratch_left}, expected {sorted(present)}")
        return problems, present

    def check_view(self, view, boot, counts, floor, last_exit):
        """The cut disk: the list a prefix of the primes up to a tail, the count whole and within it, nothing of an exit 0 lost."""
        problems = []
        begun = len(boot.runs)
        # The counts a save may have left: the last run that ended and any run begun after it.
        allowed = {floor} | {counts[i] for i in range(max(0, last_exit), begun)}
        if view.list_bytes is None:
            problems.append("primzahlen.dat is missing")
        if view.config is None:
            problems.append("config.dat is missing")
        elif view.count is None:
            problems.append(f"config.dat is not whole: {view.config!r}")
        else:
            if view.count > view.primes:
                problems.append(f"config.dat names {view.count} primes, primzahlen.dat holds {view.primes}")
            if view.count < floor:
                problems.append(f"config.dat names {view.count} primes, a run that ended with exit 0 saved {floor}")
            if view.count not in allowed:
                problems.append(f"config.dat names {view.count}, no run saved that (expected one of {sorted(allowed)})")
        if view.primes < floor:
            problems.append(f"primzahlen.dat holds {view.primes} primes, a run that ended with exit 0 had {floor}")
        if view.others:
            problems.append(f"other files in the folder: {view.others}")
        return problems

    def trial(self, number, moment, previous):
        """One boot on the disk as the last cut left it, cut at the moment planned (none: the last boot).

        previous is the last cut: its kept image, boot, description and the disk as the host saw it.
        Returns this cut the same way, or None after a violation or at the end."""
        view = previous["view"] if previous else None
        answers, counts, target, busy = self.plan(view, moment)
        started = time.monotonic()
        # A kernel that fails before the guest's init runs has not touched the
        # disk: the host's trouble, not the program's, so the boot is tried again.
        for attempt in range(3):
            boot = self.guest.boot(self.disk, self.fs, self.options, answers, target, busy)
            if boot.init_seen:
                break
            self.figures.boots_retried += 1
            self.log(f"boot {attempt + 1} of trial {number} ended before the guest's init ran, tried again: "
                     + " | ".join(line for _, line in boot.log[-3:]))
        if boot.mounted_after is not None:
            self.figures.boots.append(boot.mounted_after)
        problems, present = self.check_boot(boot, counts, view, previous is None)
        if boot.hung:
            problems.append("the guest did not end within its time")
        if target is None and not boot.done:
            problems.append("the last boot did not end cleanly")
        if target is not None and not boot.cut:
            seen = boot.runs[target.run - 1].marks() if len(boot.runs) >= target.run else None
            problems.append(f"the boot ended before its cut at {target.describe()}; that run told the changes {seen}, "
                            f"where a run after the first is to tell {CHECK_CHANGES + SAVE_CHANGES}")
        if problems:
            # The runs after a cut failed: the failure is that cut's.
            if previous:
                self.keep_failure(f"cut{number - 1}", previous["text"] + f"; disk: {view.describe()}", problems,
                                  {"console-cut.log": previous["boot"], "console-next.log": boot},
                                  {"cut.img": previous["image"], "after-next-boot.img": self.disk})
            else:
                self.keep_failure("boot1", "the first boot, on a new disk", problems, {"console.log": boot}, {"disk.img": self.disk})
            return None
        if previous:
            os.unlink(previous["image"])
        if target is None:
            final, problems = examine(self.disk, self.fs, self.work)
            want = counts[-1]
            if final is not None and (final.list_bytes != bytes(PRIMES.prefix(want)) or final.config != count_text(want)
                                      or final.scratch != present or final.others):
                problems.append(f"after the last boot the folder is not the first {want} primes and their count: {final.describe()}")
            if problems:
                self.keep_failure("last-boot", "the last boot, without a cut", problems, {"console.log": boot}, {"disk.img": self.disk})
                return None
            self.figures.unremoved = {name: content for name, content in present.items() if not is_left_scratch(content)}
            self.figures.completed = True
            self.figures.trials.append(time.monotonic() - started)
            self.log(f"last boot: {len(boot.runs)} runs, exit 0, files right ({want} primes); {boot.seconds:.1f} s")
            return None

        ended = [index for index, run in enumerate(boot.runs) if run.exit == 0]
        last_exit = ended[-1] + 1 if ended else 0
        floor = counts[last_exit - 1] if last_exit else 0
        image = os.path.join(self.work, f"cut{number}.img")
        run_tool(["cp", "--sparse=always", self.disk, image]).check_returncode()
        new_view, problems = examine(self.disk, self.fs, self.work)
        if new_view is not None:
            problems += self.check_view(new_view, boot, counts, floor, last_exit)
            self.figures.new_scratch += len(set(new_view.scratch) - set(view.scratch if view else {}))
        self.figures.cuts += 1
        bump(self.figures.moments, moment)
        bump(self.figures.last_changes, re.sub(r"run \d+: (change \d+ )?", "", boot.last).strip("()"))
        bump(self.figures.busy, "busy" if busy else "quiet")
        text = (f"cut {number} ({moment}"
                + (f", busy: written back after {busy[0]} cs, a neighbour syncs every {busy[1]} ms" if busy else "")
                + f"): planned {target.describe()}; last seen: {boot.last}")
        self.log(f"{text}; disk: {new_view.describe() if new_view else 'unreadable'}; {time.monotonic() - started:.1f} s")
        if problems:
            self.keep_failure(f"cut{number}", text, problems, {"console.log": boot}, {"cut.img": image})
            return None
        self.figures.trials.append(time.monotonic() - started)
        return {"image": image, "boot": boot, "text": text, "view": new_view}

    def run(self):
        try:
            make_disk(self.disk, self.fs)
        except Exception as failure:
            self.keep_failure("disk", "making the disk", [f"the harness failed: {failure!r}"], {}, {})
            return
        previous = None
        for number in range(1, self.cuts + 2):
            moment = MOMENTS[(number - 1) % len(MOMENTS)] if number <= self.cuts else None
            try:
                previous = self.trial(number, moment, previous)
            except Exception as failure:  # a failure of the harness is no pass either
                self.keep_failure(f"trial{number}", "the harness itself", [f"the harness failed: {failure!r}"], {}, {"disk.img": self.disk})
                break
            if previous is None:
                break
        for name in os.listdir(self.work):
            os.unlink(os.path.join(self.work, name))
        os.rmdir(self.work)


def expected_notices(view):
    """What the first run after a cut must tell it repaired, as the host saw the disk."""
    if view is None or view.list_bytes is None:
        return []
    fragments = []
    if view.config is None:
        if view.primes > 0:
            fragments.append(f"config.dat fehlte und wurde aus primzahlen.dat neu aufgebaut: {view.primes} Primzahlen")
    elif view.count is not None and view.primes > view.count:
        fragments.append(f"{view.primes - view.count} Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen")
    if view.tail:
        fragments.append(f"{view.tail} Bytes am Ende von primzahlen.dat abgeschnitten")
    return fragments


def expected_removals(present, run):
    """The scratch files a run is to remove: only the program's own kind, of no process that runs."""
    removed = set()
    for name, content in present.items():
        process = int(re.match(r"config\.dat\.zorvek-(\d+)", name).group(1))
        if is_left_scratch(content) and process != run.pid and process not in run.running:
            removed.add(name)
    return removed


def fragment_kind(fragment):
    if "fehlte" in fragment:
        return "count file rebuilt"
    if "uebernommen" in fragment:
        return "primes adopted"
    if "abgeschnitten" in fragment:
        return "tail cut"
    return "scratch file removed"


# ---------------------------------------------------------------- self-test


def self_test(work):
    """Each check fails where it must: folders written on a real disk image, and runs as a guest would report them."""
    os.makedirs(work, exist_ok=True)
    chain = Chain("ext4", 0, None, work, "self-test", os.path.join(work, "failed"))
    make_disk(chain.disk, "ext4")
    primes = lambda count: bytes(PRIMES.prefix(count))
    failures = []

    def folder(list_bytes, config, extra=None):
        with mounted(chain.disk, "ext4", readonly=False) as root:
            place = os.path.join(root, "liste")
            for name in os.listdir(place):
                os.unlink(os.path.join(place, name))
            for name, content in [("primzahlen.dat", list_bytes), ("config.dat", config), *(extra or {}).items()]:
                if content is not None:
                    with open(os.path.join(place, name), "wb") as file:
                        file.write(content)
        view, problems = examine(chain.disk, "ext4", chain.work)
        assert not problems, problems
        return view

    def boot_of(*runs):
        return Boot(runs=list(runs), mounted_after=1.0)

    def expect(what, problems, fragment):
        if fragment is None:
            if problems:
                failures.append(f"{what}: found {problems}")
        elif not any(fragment in problem for problem in problems):
            failures.append(f"{what}: no problem with '{fragment}' in {problems}")

    # The cut disk: run 2 (count 20) ended with exit 0, run 3 (count 30) was cut.
    counts = [10, 20, 30]
    cut = boot_of(Run(10, exit=0), Run(20, exit=0), Run(30))
    cases = [
        ("a sound disk", primes(25) + b"10", count_text(20), None),
        ("the count above the list", primes(25), count_text(30)[:-1] + b"\n", "not whole"),
        ("the count names more than the list holds", primes(25), count_text(30), "primzahlen.dat holds 25"),
        ("a torn count", primes(25), b"30\n40000", "not whole"),
        ("the count of a run with exit 0 lost", primes(25), count_text(10), "a run that ended with exit 0 saved 20"),
        ("the primes of a run with exit 0 lost", primes(15), None, "primzahlen.dat holds 15 primes"),
        ("no count", primes(25), None, "config.dat is missing"),
        ("a count no run saved", primes(25), count_text(24), "no run saved that"),
    ]
    for what, list_bytes, config, fragment in cases:
        view = folder(list_bytes, config)
        expect(what, chain.check_view(view, cut, counts, 20, 2), fragment)
    view = folder(primes(20), count_text(20), {"stray": b"x"})
    expect("a stray file", chain.check_view(view, cut, counts, 20, 2), "other files")

    # The next boot on a disk with a torn line, 5 primes to adopt and a scratch file.
    view = folder(primes(25) + b"10", count_text(20), {"config.dat.zorvek-300.tmp": count_text(25)[:4]})
    notices = ["Hinweis: 5 Primzahlen eines abgebrochenen Laufs aus primzahlen.dat uebernommen; 2 Bytes am Ende von primzahlen.dat abgeschnitten.",
               "Hinweis: config.dat.zorvek-300.tmp, die Hilfsdatei eines abgebrochenen Laufs, wurde entfernt."]
    sums = lambda count: (PRIMES.md5(count), hashlib.md5(count_text(count)).hexdigest(), ["config.dat", "primzahlen.dat"])
    good = Run(30, pid=111, exit=0, notices=notices, sums=sums(30))
    expect("a sound repair", chain.check_boot(boot_of(good), [30], view, False)[0], None)
    expect("a refusal", chain.check_boot(boot_of(Run(30, exit=1, errors=["Fehler"])), [30], view, False)[0], "ended with exit 1")
    expect("a repair not told", chain.check_boot(boot_of(Run(30, pid=111, exit=0, notices=notices[1:], sums=sums(30))), [30], view, False)[0], "no notice told '2 Bytes")
    expect("a scratch file kept", chain.check_boot(boot_of(Run(30, pid=111, exit=0, notices=notices[:1], sums=(*sums(30)[:2], ["config.dat", "config.dat.zorvek-300.tmp", "primzahlen.dat"]))), [30], view, False)[0], "no notice told 'config.dat.zorvek-300.tmp")
    expect("wrong bytes", chain.check_boot(boot_of(Run(30, pid=111, exit=0, notices=notices, sums=sums(29))), [30], view, False)[0], "are not the first 30 primes")
    sound = folder(primes(20), count_text(20))
    expect("a repair the disk did not need", chain.check_boot(boot_of(Run(30, exit=0, notices=notices[:1], sums=sums(30))), [30], sound, False)[0], "a notice of a repair the host did not see")
    shutil.rmtree(chain.work)
    for failure in failures:
        say(f"self-test FAILED: {failure}")
    say(f"self-test: {len(cases) + 7} cases, {len(failures)} failed")
    return 1 if failures else 0


# ---------------------------------------------------------------- main


def probe(kernel, initrd, work, accel, timeout):
    disk = os.path.join(work, "probe.img")
    make_disk(disk, "ext4")
    try:
        boot = Guest(kernel, initrd, accel, 0).boot(disk, "ext4", "defaults", [], timeout=timeout)
        return boot
    finally:
        os.unlink(disk)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--kernel", required=True)
    parser.add_argument("--initrd", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--cuts", type=int, default=3, help="cuts per mount")
    parser.add_argument("--mounts", nargs="+", default=list(MOUNTS), choices=list(MOUNTS))
    parser.add_argument("--jobs", type=int, default=2, help="guests at once")
    parser.add_argument("--seed", default=None)
    parser.add_argument("--nice", type=int, default=0)
    parser.add_argument("--self-test", action="store_true", help="only show that each check fails where it must")
    args = parser.parse_args()
    if args.self_test:
        return self_test(os.path.join(args.work, "self-test"))
    seed = args.seed or str(random.SystemRandom().randrange(1 << 32))
    os.makedirs(args.work, exist_ok=True)
    failed_root = os.path.join(args.work, "failed")

    accel = "tcg"
    if os.access("/dev/kvm", os.R_OK | os.W_OK):
        boot = probe(args.kernel, args.initrd, args.work, "kvm", 10.0)
        if boot.done:
            accel = "kvm"
        else:
            say("KVM: /dev/kvm is there, but a guest did not boot with it within 10 s: emulated (TCG) instead")
    boot = probe(args.kernel, args.initrd, args.work, accel, 120.0)
    if not boot.done:
        say("a guest without runs did not boot:\n" + "\n".join(line for _, line in boot.log[-30:]))
        return 1
    say(f"accelerator: {accel}; one boot to its disk mounted {boot.mounted_after:.1f} s, to its power-off {boot.seconds:.1f} s; seed {seed}")

    guest = Guest(args.kernel, args.initrd, accel, args.nice)
    chains = [Chain(mount, args.cuts, guest, args.work, seed, failed_root) for mount in args.mounts]
    todo = queue.Queue()
    for chain in chains:
        todo.put(chain)

    def worker():
        while True:
            try:
                chain = todo.get_nowait()
            except queue.Empty:
                return
            chain.run()

    started = time.monotonic()
    workers = [threading.Thread(target=worker) for _ in range(max(1, args.jobs))]
    for thread in workers:
        thread.start()
    for thread in workers:
        thread.join()

    print()
    print(f"== Power cuts ({accel}, seed {seed}, {time.monotonic() - started:.0f} s)")
    print(f"{'mount':<16} {'cuts':>4}  {'moments':<44} {'repairs seen':<58} {'violations':>10}")
    total_cuts = total_violations = 0
    for chain in chains:
        f = chain.figures
        moments = ", ".join(f"{k} {v}" for k, v in sorted(f.moments.items()))
        repairs = ", ".join(f"{k} {v}" for k, v in sorted(f.repairs.items())) or "none"
        print(f"{chain.mount:<16} {f.cuts:>4}  {moments:<44} {repairs:<58} {f.violations:>10}")
        total_cuts += f.cuts
        total_violations += f.violations
    print()
    print("last thing seen before each cut:")
    for chain in chains:
        print(f"  {chain.mount:<16} " + ", ".join(f"{k} {v}" for k, v in sorted(chain.figures.last_changes.items())))
    print("guests busy (dirty pages written back within centiseconds, a neighbour's syncs) or quiet:")
    for chain in chains:
        print(f"  {chain.mount:<16} " + ", ".join(f"{k} {v}" for k, v in sorted(chain.figures.busy.items())))
    boots = [s for chain in chains for s in chain.figures.boots]
    trials = [s for chain in chains for s in chain.figures.trials]
    if boots and trials:
        print(f"boot to the mounted disk: median {statistics.median(boots):.1f} s; trial (boot, runs, cut, checks): median {statistics.median(trials):.1f} s, longest {max(trials):.1f} s")
    retried = sum(chain.figures.boots_retried for chain in chains)
    if retried:
        print(f"boots tried again (the kernel failed before the guest's init): {retried}")
    scratch = sum(chain.figures.new_scratch for chain in chains)
    print(f"scratch files a cut left: {scratch}")
    for chain in chains:
        for name, content in sorted(chain.figures.unremoved.items()):
            print(f"  {chain.mount}: {name} holds {content[:40]!r}, not what the program takes for its own: no run removes it")
    for chain in chains:
        for folder in chain.figures.failed:
            print(f"FAILED, kept: {folder}")
    unfinished = [chain.mount for chain in chains if not chain.figures.completed]
    if unfinished and not total_violations:
        print(f"not all cuts made on: {' '.join(unfinished)}")
    print(f"{total_cuts} cuts, {total_violations} violations")
    return 1 if total_violations or unfinished else 0


if __name__ == "__main__":
    sys.exit(main())
