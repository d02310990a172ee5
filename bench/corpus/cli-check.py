#!/usr/bin/python3
"""The producer corpus through the command line, as a user runs it: `scindex suggest --json`, then
`scindex split` with the first suggestion's arguments (dry run), its ranges against the true split.

Usage: cli-check.py SCINDEX CORPUS_DIR"""

import json
import os
import subprocess
import sys
import tempfile


def main():
    scindex, corpus = sys.argv[1], sys.argv[2]
    right = files = 0
    with tempfile.TemporaryDirectory() as out:
        for row in open(os.path.join(corpus, "truth.tsv")):
            name, producer, kind, pages, ranges = row.rstrip("\n").split("\t")
            pdf = os.path.join(corpus, name + ".pdf")
            files += 1
            found = subprocess.run([scindex, "suggest", "--json", pdf], capture_output=True, text=True)
            candidates = json.loads(found.stdout or '{"candidates": []}')["candidates"]
            got = []
            if candidates:
                split = subprocess.run([scindex, "split"] + candidates[0]["arguments"]
                                       + ["--dry-run", "--manifest", "-", "--output", out, pdf],
                                       capture_output=True, text=True)
                manifest = json.loads(split.stdout)
                got = [o["range"] for o in manifest["inputs"][0]["outputs"]]
            ok = got == ranges.split(" ")
            right += ok
            print("%-28s %-4s %s" % (name, "yes" if ok else "no", " ".join(candidates[0]["arguments"]) if candidates else "-"))
    print("%d of %d files split right through the command line (%.1f %%)" % (right, files, 100.0 * right / files))
    return 0 if right * 100 >= files * 95 else 1


if __name__ == "__main__":
    sys.exit(main())
