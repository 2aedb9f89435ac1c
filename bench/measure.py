"""The measurements behind bench/run; prints a Markdown table."""
import os
import platform
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

build, example = sys.argv[1], sys.argv[2]
program = os.path.join(build, "fundpoke")
# The same program against glibc, where the shipped one is linked against musl (bench/run
# builds it and names it third).
glibc_program = sys.argv[3] if len(sys.argv) > 3 else ""
work = tempfile.mkdtemp(prefix="fundpoke-bench-")
answer = os.path.join(work, "y.txt")
with open(answer, "w") as f:
    f.write("y\n")  # as `echo y |` answers

# Record 0 in the name-first layout: the date byte at 76, the money's top byte at 84.
DATE, MONEY = 76, 84


def name_first_city(path, size):
    shutil.copyfile(example, path)
    os.truncate(path, size)  # zeros after the last chunk, or a sparse tail


ORIGINAL = open(example, "rb").read()


def fresh(path):
    """Undoes a patch run: the same bytes as a fresh copy, without remaking a 4 GiB file."""
    with open(path, "r+b") as f:
        f.write(ORIGINAL)


def misc_first_city(path):
    data = open(example, "rb").read()
    name_chunk = 8 + int.from_bytes(data[16:20], "big")
    body = data[8:12] + data[12 + name_chunk:]
    with open(path, "wb") as f:
        f.write(b"FORM" + len(body).to_bytes(4, "big") + body)


small = os.path.join(work, "small.sc2")
huge = os.path.join(work, "huge.sc2")
older = os.path.join(work, "older.sc2")
name_first_city(small, 1024)
name_first_city(huge, 4 << 30)
one_byte = {v: os.path.join(work, f"byte{v:02x}") for v in (0x0F, 0x7F)}
for value, path in one_byte.items():
    open(path, "wb").write(bytes([value]))

true = shutil.which("true")
dd = shutil.which("dd")
python = shutil.which("python3")


def dd_command(offset, value):
    return [dd, f"if={one_byte[value]}", f"of={small}", "bs=1", f"seek={offset}", "count=1",
            "conv=notrunc", "status=none"]


ONE_LINER = (f"f=open({small!r},'r+b');f.seek({DATE});f.write(b'\\x0f');"
             f"f.seek({MONEY});f.write(b'\\x7f');f.close()")

# Each way: the commands of one patch run (run one after the other), and how to refresh its city.
WAYS = {
    "true (the floor)": ([[true]], None),
    "fundpoke, 1 KiB city": ([[program, small]], lambda: fresh(small)),
    "fundpoke, 4 GiB sparse city": ([[program, huge]], lambda: fresh(huge)),
}
if glibc_program:
    WAYS["fundpoke against glibc, 1 KiB city"] = ([[glibc_program, small]], lambda: fresh(small))
WAYS |= {
    "two dd commands": ([dd_command(DATE, 0x0F), dd_command(MONEY, 0x7F)], lambda: fresh(small)),
    "python3 -c one-liner": ([[python, "-c", ONE_LINER]], lambda: fresh(small)),
}


def run(command, **kw):
    with open(answer) as stdin:
        return subprocess.run(command, stdin=stdin, stdout=subprocess.DEVNULL, **kw)


def instructions(commands, prepare):
    if prepare:
        prepare()
    total = 0
    for command in commands:
        out = run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                  stderr=subprocess.PIPE, text=True)
        total += int(re.search(r"Collected : (\d+)", out.stderr).group(1))
    return total


def wall_times(rounds):
    times = {name: [] for name in WAYS}
    for _ in range(rounds):
        for name, (commands, prepare) in WAYS.items():  # interleaved
            if prepare:
                prepare()
            start = time.perf_counter_ns()
            for command in commands:
                run(command)
            times[name].append(time.perf_counter_ns() - start)
    return {n: statistics.median(t) / 1000 for n, t in times.items()}


def peak_memory(commands, prepare):
    """The largest resident set of the run's processes, as GNU time reports it, in KiB."""
    if prepare:
        prepare()
    peak = 0
    for command in commands:
        out = run(["/usr/bin/time", "-f", "%M"] + command, stderr=subprocess.PIPE, text=True)
        peak = max(peak, int(out.stderr.strip().splitlines()[-1]))
    return peak


def traced(path):
    """The lines of strace -y for one patch run of the city, the start's execve left out."""
    log = os.path.join(work, "strace.log")
    run(["strace", "-y", "-o", log, program, path])
    return [line for line in open(log) if not line.startswith(("execve(", "+++"))]


def file_calls(path):
    """System calls on the city file's descriptor, and the bytes read through it."""
    calls, read = [], 0
    for line in traced(path):
        if path not in line:
            continue
        name = line.split("(", 1)[0]
        calls.append(name)
        if name in ("read", "pread64"):
            read += int(line.rsplit("=", 1)[1].split()[0])
    return calls, read


def all_calls(path):
    """Every system call of a patch run, counted by name, the most made first."""
    counts = {}
    for line in traced(path):
        name = line.split("(", 1)[0]
        counts[name] = counts.get(name, 0) + 1
    return sorted(counts.items(), key=lambda item: (-item[1], item[0]))


counts = {name: instructions(c, p) for name, (c, p) in WAYS.items()}
peaks = {name: peak_memory(c, p) for name, (c, p) in WAYS.items()}
medians = wall_times(int(os.environ.get("BENCH_ROUNDS", "200")))
floor = counts["true (the floor)"]
floor_time = medians["true (the floor)"]

print(f"fundpoke benchmark, {time.strftime('%Y-%m-%d')}, {os.cpu_count()} cores, "
      f"{platform.machine()}\n")
print("| patch run | instructions | × true | median wall time | × true | peak memory |")
print("|---|---:|---:|---:|---:|---:|")
for name in WAYS:
    print(f"| {name} | {counts[name]:,} | {counts[name] / floor:.3f} | "
          f"{medians[name]:.0f} µs | {medians[name] / floor_time:.2f} | {peaks[name]:,} KiB |")

fp, big = counts["fundpoke, 1 KiB city"], counts["fundpoke, 4 GiB sparse city"]
print()
if "fundpoke against glibc, 1 KiB city" in counts:
    glibc = "fundpoke against glibc, 1 KiB city"
    print(f"- shipped program against the glibc build: {fp / counts[glibc]:.3f} of the "
          f"instructions, {medians['fundpoke, 1 KiB city'] / medians[glibc]:.2f} of the time")
print(f"- fundpoke against two dd: {fp / counts['two dd commands']:.3f} of the instructions; "
      f"against the Python one-liner: {fp / counts['python3 -c one-liner']:.1e}")
print(f"- 4 GiB city against 1 KiB city: {big / fp:.4f} of the instructions")
fresh(small)
calls = all_calls(small)
print(f"- system calls of a patch run, 1 KiB city: {sum(n for _, n in calls)} ("
      + ", ".join(f"{name} {n}" for name, n in calls) + ")")
for label, prepare, path in (("name-first", lambda: fresh(small), small),
                             ("MISC-first", lambda: misc_first_city(older), older)):
    prepare()
    calls, read = file_calls(path)
    print(f"- {label} city: {read} bytes read; calls on its descriptor: {', '.join(calls)}")
# What ships: the stripped copies that cmake --install and the archives take.
sizes = [(n, os.path.join(build, p)) for n, p in
         (("fundpoke", "ship/fundpoke"), ("fundpoke.exe", "ship/fundpoke.exe"),
          ("FUNDPOKE.COM", "dos/FUNDPOKE.COM"), ("fundpoke.wasm", "web/fundpoke.wasm"),
          ("fundpoke.html (the module inlined)", "web/fundpoke.html"))]
print("- shipped program sizes: " + ", ".join(f"{n} {os.path.getsize(p):,} bytes"
                                              for n, p in sizes if os.path.exists(p)))
shutil.rmtree(work)
