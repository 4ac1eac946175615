#!/usr/bin/env python3
"""Import throughput and peak memory of `mimora-helper import chatgpt` on a generated
export of about SIZE_MB megabytes, beside Python's json.load of the same file for scale.
The export is generated into a temporary folder and deleted afterwards; nothing of it
is kept.

usage: bench/helper/import_throughput.py BUILD_DIR [SIZE_MB] [--zip]
"""
import os
import resource
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def run(argv, env=None):
    """Wall time and CPU time in seconds and the peak resident memory in MB of one child
    process. On a shared machine the CPU time is the steadier figure."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.monotonic()
    proc = subprocess.run(argv, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    elapsed = time.monotonic() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if proc.returncode != 0:
        sys.exit(f"{argv[0]} failed ({proc.returncode}):\n{proc.stdout.decode()}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    # ru_maxrss of children is the largest of any child so far: the smaller run goes first.
    return elapsed, cpu, after.ru_maxrss / 1024, proc.stdout.decode()


def main():
    build = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[2].isdigit() else 1024
    use_zip = "--zip" in sys.argv
    helper = os.path.join(build, "bin", "mimora-helper")
    with tempfile.TemporaryDirectory(prefix="mimora-import-bench-") as work:
        export = os.path.join(work, "conversations.json")
        subprocess.run([sys.executable, os.path.join(HERE, "generate_chatgpt_export.py"), export,
                        str(size)], check=True)
        mb = os.path.getsize(export) / (1 << 20)
        target = export
        if use_zip:
            target = os.path.join(work, "export.zip")
            with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
                z.write(export, "conversations.json")
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        env["HOME"] = home

        t_import, cpu_import, rss_import, out = run([helper, "import", "chatgpt", target], env)
        print(out.strip(), flush=True)
        zipped = " (zipped: %.0f MB)" % (os.path.getsize(target) / (1 << 20)) if use_zip else ""
        print(f"export: {mb:.0f} MB{zipped}")
        print(f"mimora-helper import: {t_import:.1f} s wall, {cpu_import:.1f} s CPU; "
              f"{mb / t_import:.0f} MB/s wall, {mb / cpu_import:.0f} MB/s CPU; "
              f"peak RSS {rss_import:.0f} MB", flush=True)
        t_python, cpu_python, rss_python, _ = run(
            [sys.executable, "-c", "import json,sys; json.load(open(sys.argv[1]))", export])
        print(f"python3 json.load:    {t_python:.1f} s wall, {cpu_python:.1f} s CPU; "
              f"{mb / t_python:.0f} MB/s wall, {mb / cpu_python:.0f} MB/s CPU "
              f"(parse only, nothing stored; peak RSS {rss_python:.0f} MB)")


if __name__ == "__main__":
    main()
