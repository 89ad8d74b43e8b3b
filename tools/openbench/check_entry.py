#!/usr/bin/env python3
"""Checks an OpenBench engine entry (Engines/<name>.json) by the rules an
OpenBench server applies when it loads one: the basic fields and their
types, the build block, a "default" preset of each kind, and only the keys
each kind of preset knows. Exit status 0 when the entry passes, 1 with the
reasons otherwise.

    tools/openbench/check_entry.py tools/openbench/Velmor.json
"""
import json
import sys

SHARED = ["both_branch", "both_bench", "both_network", "both_options", "both_time_control",
          "dev_branch", "dev_bench", "dev_network", "dev_options", "dev_time_control",
          "book_name", "upload_pgns", "priority", "throughput", "syzygy_wdl",
          "syzygy_adj", "win_adj", "draw_adj"]
BASE = ["base_branch", "base_bench", "base_network", "base_options", "base_time_control"]
KEYS = {
    "test_presets": SHARED + BASE + ["test_bounds", "test_confidence", "test_max_games", "workload_size"],
    "tune_presets": SHARED + ["spsa_reporting_type", "spsa_distribution_type", "spsa_alpha", "spsa_gamma",
                              "spsa_A_ratio", "spsa_iterations", "spsa_pairs_per"],
    "datagen_presets": SHARED + BASE + ["workload_size", "datagen_custom_genfens", "datagen_play_reverses",
                                        "datagen_max_games"],
}


def problems(entry):
    found = []

    def expect(condition, text):
        if not condition:
            found.append(text)

    expect(isinstance(entry.get("private"), bool), "private must be true or false")
    expect(isinstance(entry.get("nps"), int) and not isinstance(entry.get("nps"), bool) and entry.get("nps", 0) > 0,
           "nps must be a positive integer")
    expect(isinstance(entry.get("source"), str), "source must be a string")
    build = entry.get("build")
    if not isinstance(build, dict):
        found.append("build must be an object")
    else:
        expect(isinstance(build.get("path"), str), "build.path must be a string")
        for key in ("compilers", "cpuflags", "systems"):
            value = build.get(key)
            expect(isinstance(value, list) and all(isinstance(x, str) for x in value),
                   "build.%s must be a list of strings" % key)
    for kind, valid in KEYS.items():
        presets = entry.get(kind)
        if presets is None:
            continue  # the server gives it an empty default
        if not isinstance(presets, dict) or "default" not in presets:
            found.append("%s needs a default preset" % kind)
            continue
        for name, preset in presets.items():
            if not isinstance(preset, dict):
                found.append("%s.%s must be an object" % (kind, name))
                continue
            for key in preset:
                expect(key in valid, "%s.%s: unknown key %s" % (kind, name, key))
    return found


def main(argv):
    if len(argv) != 2:
        print("usage: check_entry.py ENTRY.json", file=sys.stderr)
        return 2
    try:
        with open(argv[1]) as f:
            entry = json.load(f)
    except (OSError, ValueError) as error:
        print("%s: %s" % (argv[1], error), file=sys.stderr)
        return 1
    found = problems(entry) if isinstance(entry, dict) else ["the entry must be an object"]
    for text in found:
        print("%s: %s" % (argv[1], text), file=sys.stderr)
    if not found:
        print("%s: a valid OpenBench engine entry" % argv[1])
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
