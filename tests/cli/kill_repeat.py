#!/usr/bin/env python3
"""Kills `freezecatch save set` and the bot at random moments and checks what each kill leaves.

    tests/cli/kill_repeat.py [FREEZECATCH] [KILLS]

`save set` rewrites a save of 200 entries (every value changed, an entry deleted, strings added):
after each SIGKILL the file must be the old save or the new one, never a mix, and any copy kept
aside must be the old save. The bot plays on in one data folder: after each SIGKILL every line
of every JSON-lines log must be whole JSON, and prefs.json must read. Run once by hand; it takes
a few minutes and prints the counts.
"""
import json
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

binary = sys.argv[1] if len(sys.argv) > 1 else "build/debug/app/freezecatch"
kills = int(sys.argv[2]) if len(sys.argv) > 2 else 500
work = tempfile.mkdtemp(prefix="fc_kills_")
random.seed(1)
# What the runs leave in the temp folder stays in this one.
os.makedirs(os.path.join(work, "tmp"))
os.environ["TMPDIR"] = os.path.join(work, "tmp")


def run(*args, **kw):
    return subprocess.run([binary, *args], stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def save_set_kills():
    old = os.path.join(work, "old.bin")
    first = []
    for i in range(200):
        first += ["--int", f"{i}=1"]
    assert run("save", "set", old, *first).returncode == 0
    change = []
    for i in range(200):
        change += ["--int", f"{i}=2"]
    change += ["--delete-int", "7"]
    for i in range(50):
        change += ["--string", f"{i}=new value {i}"]
    new = os.path.join(work, "new.bin")
    shutil.copy(old, new)
    assert run("save", "set", new, *change).returncode == 0
    old_bytes, new_bytes = read(old), read(new)
    slot_dir = os.path.join(work, "slot")
    outcome = {"old": 0, "new": 0, "mixed": 0}
    bad_asides = 0
    delays = []
    for _ in range(kills):
        shutil.rmtree(slot_dir, ignore_errors=True)
        os.makedirs(slot_dir)
        slot = os.path.join(slot_dir, "slot.bin")
        shutil.copy(old, slot)
        p = subprocess.Popen([binary, "save", "set", slot, *change],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        delay = random.uniform(0.0, 0.06)
        delays.append(delay)
        time.sleep(delay)
        p.send_signal(signal.SIGKILL)
        p.wait()
        now = read(slot)
        outcome["old" if now == old_bytes else "new" if now == new_bytes else "mixed"] += 1
        for name in os.listdir(slot_dir):
            if name.startswith("slot.bin.before-set-") and read(os.path.join(slot_dir, name)) != old_bytes:
                bad_asides += 1
    return outcome, bad_asides


def check_logs(folder):
    torn = 0
    for name in os.listdir(folder):
        if ".jsonl" not in name:
            continue
        with open(os.path.join(folder, name), "rb") as f:
            data = f.read()
        for line in data.split(b"\n")[:-1]:
            try:
                json.loads(line)
            except ValueError:
                torn += 1
        if data and not data.endswith(b"\n"):
            torn += 1
    prefs_ok = True
    prefs = os.path.join(folder, "prefs.json")
    if os.path.exists(prefs):
        try:
            json.loads(read(prefs))
        except ValueError:
            prefs_ok = False
    return torn, prefs_ok


def bot_kills():
    data = os.path.join(work, "data")
    torn_total, prefs_bad, lines = 0, 0, 0
    for _ in range(kills):
        p = subprocess.Popen([binary, "play", "--bot", "--levels", "100000", "--data-dir", data],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(random.uniform(0.02, 0.6))
        p.send_signal(signal.SIGKILL)
        p.wait()
        torn, prefs_ok = check_logs(data)
        torn_total += torn
        prefs_bad += 0 if prefs_ok else 1
    for name in os.listdir(data):
        if ".jsonl" in name:
            lines += read(os.path.join(data, name)).count(b"\n")
    return torn_total, prefs_bad, lines


try:
    outcome, bad_asides = save_set_kills()
    print(f"save set: {kills} SIGKILLs: {outcome['old']} left the old save, {outcome['new']} the "
          f"new one, {outcome['mixed']} a mix; {bad_asides} copies kept aside differ from the old save")
    torn, prefs_bad, lines = bot_kills()
    print(f"bot: {kills} SIGKILLs: {torn} torn or joined log lines among {lines}; "
          f"prefs.json unreadable after {prefs_bad} of them")
    sys.exit(0 if outcome["mixed"] == 0 and bad_asides == 0 and torn == 0 and prefs_bad == 0 else 1)
finally:
    shutil.rmtree(work, ignore_errors=True)
