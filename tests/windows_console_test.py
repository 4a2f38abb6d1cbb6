#!/usr/bin/env python3
"""zorvek.exe on a Windows console: Wine gives the program a real console
inside a pseudo-terminal and draws on it what the console shows, in UTF-8
(the locale is set so), whatever the console's code page.

Usage: windows_console_test.py CASE ZORVEK_EXE WINE_RUNNER
with CASE one of: code-pages, redirected, progress-line, wait-for-enter.
"""
import fcntl
import os
import pty
import re
import select
import shutil
import signal
import struct
import sys
import tempfile
import termios
import time

EXE, RUNNER = sys.argv[2], sys.argv[3]
# Wine draws on the terminal in the locale's character set.
ENVIRONMENT = dict(os.environ, LC_ALL="C.UTF-8")
ENVIRONMENT.pop("ZORVEK_WAIT_FOR_ENTER", None)
FRAME = ["\u2554" + "\u2550" * 34 + "\u2557",
         "\u2551 ZORVEK-Primzahlengenerator V1.5  \u2551",
         "\u255a" + "\u2550" * 34 + "\u255d"]
# A folder name with an umlaut and a letter that code page 1252 does not have.
FOLDER = "\u00dcbung-\u03a9"
PROMPT = "Zum Beenden die Eingabetaste druecken."


def windows_path(path):
    return "Z:" + path.replace("/", "\\")


def cmd(line):
    """The command that runs line in cmd.exe, as a user at a console would."""
    return [RUNNER, "cmd", "/c", line]


def unwritable_folder(parent):
    """A folder named FOLDER whose config.dat cannot be replaced (it is
    read-only, which Wine reads from the missing write permission): the
    program names the folder in its error message."""
    folder = os.path.join(parent, FOLDER)
    os.makedirs(folder)
    with open(os.path.join(folder, "primzahlen.dat"), "w", newline="") as primes:
        primes.write("2\r\n3\r\n5\r\n7\r\n")
    count = os.path.join(folder, "config.dat")
    with open(count, "w", newline="") as written:
        written.write("4\r\n4000000")
    os.chmod(count, 0o444)
    return folder


def expected_error(folder):
    return (f"Fehler: im Verzeichnis {windows_path(folder)} kann config.dat nicht geschrieben "
            "werden (die Datei ist schreibgeschuetzt); es wird nichts berechnet, primzahlen.dat "
            "und config.dat bleiben unveraendert.")


class Console:
    """A command under Wine in a pseudo-terminal of 250 columns: the screen it
    draws, the keys typed to it, how it ends."""

    def __init__(self, command, directory, environment=None):
        master, terminal = pty.openpty()
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 250, 0, 0))
        self.pid = os.fork()
        if self.pid == 0:
            os.close(master)
            os.setsid()
            fcntl.ioctl(terminal, termios.TIOCSCTTY, 0)
            for stream in (0, 1, 2):
                os.dup2(terminal, stream)
            os.chdir(directory)
            os.execvpe(command[0], command, environment or ENVIRONMENT)
        os.close(terminal)
        self.master = master
        self.raw = b""
        self.status = None

    def screen(self):
        """What was drawn, as text: Wine's cursor moves over blanks read back
        as blanks, other control sequences left out."""
        text = self.raw.decode("utf-8", "replace")
        text = re.sub(r"\x1b\[K\x1b\[(\d+)C", lambda m: " " * int(m.group(1)), text)
        return re.sub(r"\x1b\[[0-9;?]*[A-Za-z]", "", text)

    def read(self, seconds):
        """Reads what is drawn for the given seconds or until the terminal closes."""
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            ready, _, _ = select.select([self.master], [], [], end - time.monotonic())
            if not ready:
                continue
            try:
                data = os.read(self.master, 65536)
            except OSError:  # EIO: every process of the terminal is gone
                data = b""
            if not data:
                return False
            self.raw += data
        return True

    def read_until(self, text, seconds):
        end = time.monotonic() + seconds
        while text not in self.screen() and time.monotonic() < end:
            if not self.read(min(0.2, end - time.monotonic())) and text not in self.screen():
                return False
        return text in self.screen()

    def type(self, keys):
        os.write(self.master, keys.encode())

    def ended(self, seconds):
        """Whether the command ended within the given seconds; its status then in status."""
        end = time.monotonic() + seconds
        while self.status is None:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                self.read(0.5)
                break
            if time.monotonic() >= end:
                return False
            self.read(0.1)
        return True

    def close(self):
        if self.status is None:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        os.close(self.master)


def check(condition, message, console=None):
    if not condition:
        shown = f"\nscreen: {console.screen()[-1500:]!r}" if console else ""
        sys.exit(f"FAILED: {message}{shown}")


def code_pages(work):
    """On every code page the console shows the frame and a folder name from
    the system as they are: the program hands the console UTF-16."""
    folder = unwritable_folder(work)
    for code_page in (437, 850, 1252, 65001):
        console = Console(cmd(f"chcp {code_page} >nul & {windows_path(EXE)}"), folder)
        try:
            check(console.ended(120), f"code page {code_page}: no end", console)
            lines = console.screen().replace("\r", "").split("\n")
            for line in FRAME:
                check(line in lines, f"code page {code_page}: no line {line!r}", console)
            check(expected_error(folder) in lines,
                  f"code page {code_page}: no line {expected_error(folder)!r}", console)
            check(console.status == 1, f"code page {code_page}: status {console.status}")
            print(f"code page {code_page}: frame and {FOLDER} shown as they are")
        finally:
            console.close()


def redirected(work):
    """Into files, the frame goes as the single bytes of the OEM code pages,
    lines end in CR LF, and the folder's name is UTF-8, as the program holds it."""
    import subprocess
    folder = unwritable_folder(work)
    run = subprocess.run([RUNNER, EXE], cwd=folder, stdin=subprocess.DEVNULL,
                         capture_output=True, timeout=120, env=ENVIRONMENT)
    frame = (b"\xc9" + b"\xcd" * 34 + b"\xbb\r\n\xba ZORVEK-Primzahlengenerator V1.5  \xba\r\n"
             b"\xc8" + b"\xcd" * 34 + b"\xbc\r\n")
    check(run.returncode == 1, f"status {run.returncode}")
    check(run.stdout == b"\r\n\r\n\r\n" + frame, f"output {run.stdout!r}")
    check(run.stderr == expected_error(folder).encode() + b"\r\n", f"errors {run.stderr!r}")
    print("redirected: frame bytes, CR LF and the folder in UTF-8")


def progress_line(work):
    """A run of seconds on the console shows the progress line, redrawn in
    place, and ends with the summary; the files hold what it found."""
    with open(os.path.join(work, "primzahlen.dat"), "w", newline="") as primes:
        primes.write("2\r\n3\r\n5\r\n7\r\n")
    with open(os.path.join(work, "config.dat"), "w", newline="") as count:
        count.write("4\r\n4000000")
    with open(os.path.join(work, "answer"), "w", newline="") as answer:
        answer.write("4000000\r\n")
    console = Console(cmd(f"{windows_path(EXE)} <answer"), work)
    try:
        check(console.ended(300), "no end", console)
        screen = console.screen()
        drawn = re.findall(r"\r  (\d+) von 4000000 \((\d+) %\), zuletzt (\d+), ", screen)
        check(drawn, "no progress line", console)
        check("Von 4 bis 4000000" in screen, "no summary", console)
        check(console.status == 0, f"status {console.status}", console)
    finally:
        console.close()
    with open(os.path.join(work, "config.dat"), "rb") as count:
        check(count.read() == b"4000000\r\n4000000", "config.dat")
    with open(os.path.join(work, "primzahlen.dat"), "rb") as primes:
        check(primes.read().count(b"\r\n") == 4000000, "primzahlen.dat")
    print(f"progress line drawn {len(drawn)} times, last {drawn[-1]}")


def wait_for_enter(work):
    """A console of the program's own goes with it: then it waits for Enter
    after the dialogue, an error included; from cmd it does not, unless made to."""
    def answered(name):
        folder = os.path.join(work, name)
        os.mkdir(folder)
        with open(os.path.join(folder, "answer"), "w", newline="") as answer:
            answer.write("10\r\n")
        return folder

    from_cmd = cmd(f"{windows_path(EXE)} <answer")
    cases = [  # name, command, folder, forced, waits, status
        ("own console, error", [RUNNER, EXE], unwritable_folder(work), None, True, 1),
        ("own console, forced off", [RUNNER, EXE], unwritable_folder(answered("off")), "0",
         False, 1),
        ("from cmd, forced on", from_cmd, answered("on"), "1", True, 0),
        ("from cmd", from_cmd, answered("cmd"), None, False, 0),
    ]
    for name, command, folder, forced, waits, status in cases:
        environment = dict(ENVIRONMENT)
        if forced is not None:
            environment["ZORVEK_WAIT_FOR_ENTER"] = forced
        console = Console(command, folder, environment)
        try:
            last = "bleiben unveraendert." if status == 1 else "Primzahlen wurden erzeugt."
            check(console.read_until(last, 120), f"{name}: no dialogue", console)
            if waits:
                check(console.read_until(PROMPT, 30), f"{name}: no prompt", console)
                check(re.search(r"(^|[\r\n])" + re.escape(PROMPT), console.screen()),
                      f"{name}: the prompt does not start a line", console)
                check(not console.ended(3), f"{name}: ended without Enter", console)
                console.type("\r")
            check(console.ended(30), f"{name}: no end", console)
            check((PROMPT in console.screen()) == waits, f"{name}: prompt shown: {not waits}",
                  console)
            check(console.status == status, f"{name}: status {console.status}", console)
            print(f"{name}: {'waited for Enter' if waits else 'ended at once'}, status {status}")
        finally:
            console.close()


def main():
    case = {"code-pages": code_pages, "redirected": redirected, "progress-line": progress_line,
            "wait-for-enter": wait_for_enter}[sys.argv[1]]
    work = tempfile.mkdtemp()
    try:
        case(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
