"""What the benchmark scripts share: a program's start and its CPU and
memory from /proc, medians and percentiles, the runs kept going when one
fails, and the Markdown table of medians with the phone's ratios."""
import json, os, statistics, subprocess, sys, time

HZ = os.sysconf("SC_CLK_TCK")


# ---- Processes ------------------------------------------------------------------

def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / HZ


def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024
    return 0.0


def cpu_percent(pid, seconds):
    before, t0 = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100.0 * (cpu_seconds(pid) - before) / (time.monotonic() - t0)


def launch(argv, env, stamp, **popen):
    """Starts a program; its start is the wall-clock time taken right before
    exec (by the shell that becomes it), written to the stamp file."""
    if os.path.exists(stamp):
        os.remove(stamp)
    shell = 'printf %s "$EPOCHREALTIME" >"$0"; exec "$@"'
    return subprocess.Popen(["bash", "-c", shell, stamp] + argv, env=env, **popen)


def read_stamp(stamp, timeout=5):
    end = time.monotonic() + timeout
    while True:
        try:
            return float(open(stamp).read().replace(",", "."))
        except (OSError, ValueError):
            if time.monotonic() > end:
                raise
            time.sleep(0.005)


# ---- Medians and the table -------------------------------------------------------

def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(share * (len(ordered) - 1))))]


PROGRAMS = ["phone", "minimal", "baresip"]


def load_average():
    return " ".join(open("/proc/loadavg").read().split()[:3])


def median(runs, name, key):
    values = [r[name][key] for r in runs if name in r and key in r[name]]
    return statistics.median(values) if values else None


def table(runs, figures, cell, ratio):
    """figures: (key, label, unit) a row; cell(value, unit) writes a median
    (None where no run has it), ratio(phone, other, unit) a comparison."""
    lines = [f"| Figure (median of {len(runs)}) | Qel Phone | minimal liblinphone client | baresip "
             "| phone / minimal | phone / baresip |", "|---|---|---|---|---|---|"]
    for key, label, unit in figures:
        p, m, b = (median(runs, name, key) for name in PROGRAMS)
        lines.append(f"| {label} | {cell(p, unit)} | {cell(m, unit)} | {cell(b, unit)} "
                     f"| {ratio(p, m, unit)} | {ratio(p, b, unit)} |")
    return "\n".join(lines)


def run_and_report(bench, count, run_once, raw_path, table_of, raw_note=""):
    """Runs run_once(n) count times; the runs done are shown even when a
    later one fails (and the run's files kept), then the exit says so."""
    print(f"load average at start: {load_average()}", flush=True)
    runs, failure = [], None
    try:
        for i in range(count):
            runs.append(run_once(i + 1))
            print(f"run {i + 1}/{count} done, load average {load_average()}", flush=True)
    except Exception as error:
        failure = error
    finally:
        bench.stop(keep_files=failure is not None)
    if failure is not None:
        print(f"run {len(runs) + 1} failed: {failure!r}", file=sys.stderr)
        if not runs:
            sys.exit(1)
    with open(raw_path, "w") as out:
        json.dump(runs, out, indent=1)
    print(f"each run's figures: {raw_path}{raw_note}")
    print()
    print(table_of(runs))
    print()
    print(f"load average at end: {load_average()} ({os.cpu_count()} cores)")
    if failure is not None:
        sys.exit(1)
