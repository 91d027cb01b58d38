#!/usr/bin/env python3
"""Writes the figures of bench/run.sh's sections (bench/out/results, or
BENCH_RESULTS) into bench/RESULTS.md, after its marker line: the goals with their
ratios and the answer checks that guard them, every check, and a table a section;
and the goals table into README.md, between its two markers. A section not run
keeps the figures of its last run, with its date.
Usage: bench/report.py   (run by bench/run.sh)"""
import json
import os
import statistics
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RESULTS = os.environ.get("BENCH_RESULTS", os.path.join(ROOT, "bench", "out", "results"))
MARKER = "<!-- Everything below is written by bench/run.sh. -->"
README_BEGIN = "<!-- The table below is written by bench/report.py. -->"
README_END = "<!-- The table above is written by bench/report.py. -->"
NAN = float("nan")


def load(name):
    """A paired figure: {"median", "min", "times"}, or None."""
    try:
        with open(os.path.join(RESULTS, name + ".json")) as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def value(name):
    try:
        with open(os.path.join(RESULTS, name + ".value")) as f:
            return float(f.read().split()[0])
    except (OSError, ValueError, IndexError):
        return None


def median(name):
    figure = load(name)
    return figure["median"] if figure else None


def meta(section):
    fields = {}
    try:
        with open(os.path.join(RESULTS, section + ".meta")) as f:
            for line in f:
                key, _, rest = line.rstrip("\n").partition(" ")
                fields[key] = rest
    except OSError:
        pass
    return fields


def skipped(section):
    try:
        with open(os.path.join(RESULTS, section + ".skipped")) as f:
            return f.read().strip()
    except OSError:
        return None


def checks():
    """id -> (text, ok) of every section's checks."""
    found = {}
    for name in sorted(os.listdir(RESULTS)) if os.path.isdir(RESULTS) else []:
        if name.endswith(".checks"):
            with open(os.path.join(RESULTS, name)) as f:
                for line in f:
                    key, text, ok = line.rstrip("\n").split("|")
                    found[key] = (text, ok == "yes")
    return found


def per_entry(section, image):
    """Bytes per entry of a peak above its section's baseline (an empty image)."""
    peak, low = value("%s.%s_kb" % (section, image)), value(section + ".base_kb")
    count = value("memory.%s_entries" % image)
    if peak is None or low is None or not count:
        return None
    return (peak - low) * 1024 / count


# The goals: (task, against, kind, ours, theirs, goal, checks). kind "time": ours /
# theirs at most goal; "speed": theirs / ours (our speed against theirs) at least
# goal; "bytes": bytes per entry at most goal; "ms": a time in ms at most goal.
GOALS = [
    ("memory per entry, CLI, 200,000 entries", "", "bytes", ("memory", "many"), None, 128, ["memory.many_entries"]),
    ("memory per entry, CLI, 1,000,000 entries", "", "bytes", ("memory", "million"), None, 128, ["memory.million_entries"]),
    ("memory per entry, desktop, 200,000 entries", "", "bytes", ("desktop", "many"), None, 128, ["memory.many_entries"]),
    ("memory per entry, desktop, 1,000,000 entries", "", "bytes", ("desktop", "million"), None, 128, ["memory.million_entries"]),
    ("`ls -R` of the 200,000-file CD", "isoinfo -l -R -J", "time", "iso.ls", "iso.isoinfo_lRJ", 0.8, ["iso.list_bsdtar", "iso.list_tree"]),
    ("`ls -R --json` of the CD", "isoinfo -l -R -J", "time", "iso.ls_json", "iso.isoinfo_lRJ", 1.2, ["iso.list_bsdtar", "iso.list_tree"]),
    ("`ls -R` of the 100,000-file FAT32 image", "mdir -/", "time", "fat.ls", "fat.mdir", 0.7, ["fat.list_tree"]),
    ("`ls -R` of the 200,000-file UDF image", "7zz l", "time", "udf.ls", "udf.7zz", 0.5, ["udf.list_tree"]),
    ("`ls -R` of the 200,000-file ext4 image", "7zz l", "time", "ext.ls", "ext.7zz", 0.5, ["ext.list_tree"]),
    ("`ls -R` of the 200,000-file NTFS image", "7zz l", "time", "ntfs.ls", "ntfs.7zz", 0.5, ["ntfs.list_tree"]),
] + [
    ("`ls -R` through %s" % name, "the raw disk", "time", "containers." + key, "containers.raw", 1.2, ["containers.list_" + key])
    for key, name in (("qcow2", "qcow2"), ("vmdk", "VMDK"), ("vhd", "VHD"), ("vhdx", "VHDX"), ("vdi", "VDI"))
] + [
    ("`ls` of a floppy (start-up)", "mdir", "time", "fat.floppy_ls", "fat.floppy_mdir", 1.5, ["fat.floppy"]),
    ("`x` of the CD", "cp -r of the tree", "time", "iso.x", "iso.cp", 0.85, ["iso.x_tree"]),
    ("`x` of the FAT32 image", "cp -r of the tree", "time", "fat.x", "fat.cp", 0.85, ["fat.x_tree"]),
    ("`x` of the exFAT image", "cp -r of the tree", "time", "exfat.x", "exfat.cp", 0.85, ["exfat.x_tree"]),
    ("`x` of the ext4 image", "cp -r of the tree", "time", "ext.x", "ext.cp", 0.85, ["ext.x_tree"]),
    ("`x` of the NTFS image", "cp -r of the tree", "time", "ntfs.x", "ntfs.cp", 0.85, ["ntfs.x_tree"]),
    ("`x` of the 2 GiB CD", "cp of the image", "time", "iso.large_x", "iso.large_cp", 1.0, ["iso.large_x"]),
    ("`x` of the 2 GiB CD", "7z x", "time", "iso.large_x", "iso.large_7z_x", 0.9, ["iso.large_x"]),
    ("`capture` of a 1 GiB loop device", "dd bs=1M conv=fsync", "speed", "capture.capture", "capture.dd", 0.9, ["capture.capture"]),
    ("`write --no-verify` of a 1 GiB image", "dd bs=1M conv=fsync", "speed", "write.no_verify", "write.dd", 0.9, ["write.no_verify"]),
    ("desktop: `vellicor e -q` of the CD", "`vellicor-cli x`", "time", "desktop.x", "desktop.cli_x", 1.2, ["desktop.x_tree"]),
]
# Goals of earlier rounds, still measured.
KEPT = [
    ("`cat` of the 4.4 GiB file to a pipe", "7z e -so", "time", "iso.huge_cat", "iso.huge_7z_e", 1.0, ["iso.huge_cat"]),
    ("`x` of the 1 GB FAT16 image", "cp of the image", "time", "fat.large16_x", "fat.large16_cp", 1.0, ["fat.large16_x"]),
    ("`x` of the 1 GB FAT16 image", "7z x", "time", "fat.large16_x", "fat.large16_7z_x", 0.9, ["fat.large16_x"]),
    ("desktop: open the CD (loading)", "`ls -R` of the CLI", "time", "desktop.open", "iso.ls", 1.2, ["iso.list_tree"]),
    ("desktop: sort a 200,000-entry folder", "", "ms", "desktop.sort_ms", None, 500, []),
    ("`capture --map`", "ddrescue with its mapfile", "speed", "capture.capture_map", "capture.ddrescue", 1.0, ["capture.capture_map"]),
    ("`write` with its read-back", "dd and cmp", "speed", "write.write", "write.dd_cmp", 1.0, ["write.no_verify"]),
    ("`write` of the .zst", "zstd -dc \\| dd", "speed", "write.zst", "write.zstd_dd", 1.0, ["write.zst"]),
    ("`write` of a half-empty image with its .bmap", "bmaptool copy", "speed", "write.bmap", "write.bmaptool", 1.0, []),
] + [
    ("`export` of %s" % name, "qemu-img convert -O raw", "speed", "containers.export_" + key, "containers.qemu_" + key, 0.9,
     ["containers.export_" + key])
    for key, name in (("qcow2", "qcow2"), ("vmdk", "VMDK"), ("vhd", "VHD"), ("vhdx", "VHDX"), ("vdi", "VDI"))
] + [
    ("`ls -R` of a CHD", "`ls -R` of its cue sheet", "time", "chd.ls_chd", "chd.ls_cue", 1.2, ["chd.list"]),
    ("`x --view tracks` of a CHD", "chdman extractcd", "speed", "chd.x", "chd.chdman", 0.9, ["chd.x_data"]),
]


def timed(key):
    """Median seconds of a figure; the desktop's opening is recorded in ms."""
    if key == "desktop.open":
        ms = value("desktop.open_ms")
        return ms / 1000 if ms is not None else None
    return median(key)


def evaluate(goal, found):
    """(figure text, round range text, met text) of one goal."""
    task, against, kind, ours, theirs, target, guards = goal
    section = (ours[0] if isinstance(ours, tuple) else ours).split(".")[0]
    sections = {section} | ({theirs.split(".")[0]} if theirs else set())
    spread = ""
    if kind == "bytes":
        figure = per_entry(*ours)
        shown = None if figure is None else "%.0f B" % figure
        met = figure is not None and figure <= target
    elif kind == "ms":
        figure = value(ours)
        shown = None if figure is None else "%.0f ms" % figure
        met = figure is not None and figure <= target
    else:
        a, b = timed(ours), timed(theirs)
        figure = None if not a or not b else (a / b if kind == "time" else b / a)
        shown = None if figure is None else "%.2f" % figure
        met = figure is not None and (figure <= target if kind == "time" else figure >= target)
        fa, fb = load(ours), load(theirs)
        if fa and fb and len(fa["times"]) == len(fb["times"]) > 1:
            pairs = [(x / y if kind == "time" else y / x) for x, y in zip(fa["times"], fb["times"]) if x and y]
            spread = "%.2f–%.2f" % (min(pairs), max(pairs))
    guarded = [found.get(g) for g in guards]
    check_text = "; ".join("%s: %s" % (c[0], "yes" if c[1] else "NO") for c in guarded if c)
    if shown is None:
        reasons = [skipped(s) for s in sorted(sections) if skipped(s)]
        return "", "", ("skipped: " + reasons[0]) if reasons else "not measured", check_text
    if any(c and not c[1] for c in guarded):
        return shown, spread, "no: wrong answer", check_text
    return shown, spread, "yes" if met else "no", check_text


def goal_text(kind, target):
    return {"time": "≤ %.2f", "speed": "≥ %.2f", "bytes": "≤ %d B", "ms": "≤ %d ms"}[kind] % target


def goals_table(goals, found, with_checks=True):
    lines = ["| task | against | ratio | per round | goal | met |" + (" answer checks |" if with_checks else ""),
             "|---|---|---:|---|---|---|" + ("---|" if with_checks else "")]
    for goal in goals:
        shown, spread, met, check_text = evaluate(goal, found)
        row = "| %s | %s | %s | %s | %s | %s |" % (goal[0], goal[1], shown, spread, goal_text(goal[2], goal[5]), met)
        lines.append(row + (" %s |" % check_text if with_checks else ""))
    return lines


def fmt(seconds):
    return "" if seconds is None else ("%.3f s" % seconds)


# The detailed tables: (section, title, text, rows); a row is (task, ours, [(peer, key)]),
# its ratio ours / peer ("speed" rows: peer / ours).
DETAILS = [
    ("iso", "CD images",
     "A CD of 200,000 small files in 2,020 folders (Joliet and Rock Ridge, names like users' discs), a 2 GiB "
     "CD of four files, a CD holding one 4.4 GiB file in several extents.",
     [("`ls -R` of the 200,000-file CD", "iso.ls", [("isoinfo -l -R -J", "iso.isoinfo_lRJ"), ("isoinfo -l", "iso.isoinfo_l"),
                                                    ("7z l", "iso.7z_l"), ("bsdtar -tf", "iso.bsdtar_t"),
                                                    ("xorriso -find", "iso.xorriso_find")]),
      ("`ls -R --json` of it", "iso.ls_json", [("isoinfo -l -R -J", "iso.isoinfo_lRJ"), ("7z l", "iso.7z_l")]),
      ("`x` of it", "iso.x", [("cp -r of the tree", "iso.cp"), ("7z x", "iso.7z_x")]),
      ("`x` of the 2 GiB CD", "iso.large_x", [("cp of the image", "iso.large_cp"), ("cat of the image", "iso.large_read"),
                                              ("7z x", "iso.large_7z_x"), ("bsdtar -x", "iso.large_bsdtar_x")]),
      ("`cat` of the 4.4 GiB file", "iso.huge_cat", [("7z e -so", "iso.huge_7z_e")])]),
    ("fat", "FAT images",
     "A FAT32 image of 100,000 small files (mtools), a 1 GB FAT16 image of four files, a 1.44 MB floppy of two.",
     [("`ls -R` of the FAT32 image", "fat.ls", [("mdir -/", "fat.mdir")]),
      ("`x` of it", "fat.x", [("cp -r of the tree", "fat.cp"), ("mcopy -s -m", "fat.mcopy"), ("7z x", "fat.7z_x")]),
      ("`x` of the FAT16 image", "fat.large16_x", [("cp of the image", "fat.large16_cp"), ("7z x", "fat.large16_7z_x")]),
      ("`ls` of the floppy", "fat.floppy_ls", [("mdir", "fat.floppy_mdir")])]),
    ("memory", "Memory", None, []),
    ("udf", "UDF", "A genisoimage -udf bridge of ~200,000 small files in 2,000 folders, listed through its UDF tree.",
     [("`ls -R --view udf`", "udf.ls", [("7zz l -tUdf", "udf.7zz")]),
      ("`ls -R --json --view udf`", "udf.ls_json", [("7zz l -tUdf", "udf.7zz")])]),
] + [
    (key, name, "~200,000 small files in 2,000 folders, %s." % how,
     [("`ls -R`", key + ".ls", [(peer, key + "." + peer_key)]), ("`ls -R --json`", key + ".ls_json", [(peer, key + "." + peer_key)]),
      ("`x`", key + ".x", [("cp -r of the tree", key + ".cp")] + extra)])
    for key, name, how, peer, peer_key, extra in (
        ("ext", "ext4", "made by mke2fs -d", "7zz l", "7zz", []),
        ("ntfs", "NTFS", "made by mkntfs and filled through ntfs-3g", "7zz l", "7zz", []),
        ("exfat", "exFAT", "made by mkfs.exfat and filled through exfat-fuse (7-Zip and mtools read no exFAT)",
         "fsck.exfat -n", "fsck", [("exfat-fuse: mount, cp -a, unmount", "exfat.fuse_cp")]))
] + [
    ("containers", "Containers",
     "An MBR disk holding the FAT32 volume of 100,000 files, converted by qemu-img, img2simg and ewfacquire (`-c none`); "
     "`export` against `qemu-img convert -f FORMAT -O raw` (speed ratio).",
     [("`ls -R` through %s" % k, "containers." + k, [("the raw disk", "containers.raw")])
      for k in ("qcow2", "vmdk", "vhd", "vhdx", "vdi", "simg", "E01")] +
     [("`export` of %s" % k, "containers.export_" + k, [("qemu-img convert", "containers.qemu_" + k, "speed")])
      for k in ("qcow2", "vmdk", "vhd", "vhdx", "vdi")]),
    ("chd", "CHD", "A CD of a 150 MiB data track and a 600 s audio track, as a cue sheet with its files and as a CHD "
     "of chdman's default codecs.",
     [("`ls -R` of the CHD", "chd.ls_chd", [("`ls -R` of the cue sheet", "chd.ls_cue")]),
      ("`x --view tracks` of the CHD", "chd.x", [("chdman extractcd", "chd.chdman", "speed")])]),
    ("desktop", "Desktop program", None,
     [("`vellicor e -q` of the CD", "desktop.x", [("`vellicor-cli x` (same build)", "desktop.cli_x")])]),
    ("capture", "Capture", "A 1 GiB loop device over random data, the page cache dropped before every run; speed ratio.",
     [("`capture`", "capture.capture", [("dd bs=1M conv=fsync", "capture.dd", "speed")]),
      ("`capture --map`", "capture.capture_map", [("dd bs=1M conv=fsync", "capture.dd", "speed"),
                                                  ("ddrescue with its mapfile", "capture.ddrescue", "speed")])]),
    ("write", "Write", "A 1 GiB image onto a 1 GiB loop device, the page cache dropped before every run; speed ratio.",
     [("`write --no-verify`", "write.no_verify", [("dd bs=1M conv=fsync", "write.dd", "speed")]),
      ("`write` (read back)", "write.write", [("dd and cmp", "write.dd_cmp", "speed")]),
      ("`write` of the .zst", "write.zst", [("zstd -dc \\| dd", "write.zstd_dd", "speed")]),
      ("`write` of the half-empty image and .bmap", "write.bmap", [("bmaptool copy", "write.bmaptool", "speed")])]),
]


def section_header(section, title, text):
    m = meta(section)
    lines = ["### " + title, ""]
    reason = skipped(section)
    if not m:
        return lines + ["Not run yet.", ""]
    when = "%s, %s paired rounds" % (m.get("date", "?"), m.get("rounds", "?"))
    if m.get("scale", "1") != "1":
        when += ", images at 1/%s scale" % m["scale"]
    when += ", load %s to %s" % (m.get("load_start", "?"), m.get("load_end", "?"))
    lines.append("Run " + when + "." + (" " + text if text else ""))
    if reason:
        lines.append("Skipped: " + reason + ".")
    return lines + [""]


def detail_table(rows):
    lines = ["| task | vellicor | min | peer | peer's | min | ratio |", "|---|---:|---:|---|---:|---:|---:|"]
    for task, ours, peers in rows:
        fo = load(ours)
        for i, peer in enumerate(peers):
            name, key = peer[0], peer[1]
            speed = len(peer) > 2
            fp = load(key)
            ratio = ""
            if fo and fp and fo["median"] and fp["median"]:
                ratio = "%.2f" % (fp["median"] / fo["median"] if speed else fo["median"] / fp["median"])
                if speed:
                    ratio += " (speed)"
            lines.append("| %s | %s | %s | %s | %s | %s | %s |" % (
                task if i == 0 else "", fmt(fo and fo["median"]) if i == 0 else "", fmt(fo and fo["min"]) if i == 0 else "",
                name, fmt(fp and fp["median"]), fmt(fp and fp["min"]), ratio))
    return lines


def memory_lines(section, how):
    """Peak memory of the section's two CDs above its baseline, per entry listed."""
    lines = []
    base = value(section + ".base_kb")
    for image, what in (("many", "the 200,000-entry CD"), ("million", "the 1,000,000-entry CD")):
        kb, count = value("%s.%s_kb" % (section, image)), value("memory.%s_entries" % image)
        if kb is not None and base is not None and count:
            lines.append("- %s %s: %d KiB peak, %d KiB above %s (%d KiB), %d entries: %.0f B per entry." % (
                how[0], what, kb, kb - base, how[1], base, count, (kb - base) * 1024 / count))
    many, million = value(section + ".many_kb"), value(section + ".million_kb")
    if None not in (many, million, base) and many > base and value("memory.many_entries"):
        lines.append("- Growth: the 1,000,000-entry CD costs %.2f times the 200,000-entry one above the baseline "
                     "(its entries: %.2f times as many)." % ((million - base) / (many - base),
                                                            value("memory.million_entries") / value("memory.many_entries")))
    return lines


def desktop_lines():
    lines = memory_lines("desktop", ("Opening (the UI test tool, offscreen)", "opening an empty image"))
    open_ms, ls = value("desktop.open_ms"), median("iso.ls")
    if open_ms is not None:
        lines.append("- Opening the 200,000-entry CD with its loading window: %.0f ms (median of the runs)%s." % (
            open_ms, "; the CLI's `ls -R` of it: %.0f ms" % (ls * 1000) if ls else ""))
    sort_ms = value("desktop.sort_ms")
    if sort_ms is not None:
        lines.append("- Sorting a 200,000-entry folder by its slowest column: %.0f ms." % sort_ms)
    return lines + ([""] if lines else [])


def results_text():
    found = checks()
    dates = sorted(m["date"] for m in (meta(s) for s, *_ in DETAILS) if m.get("date"))
    loads = [float(v) for s, *_ in DETAILS for k, v in meta(s).items() if k.startswith("load_") and v]
    out = ["## The last run of `bench/run.sh`", ""]
    if dates:
        out.append("Sections run from %s to %s; load average %.1f to %.1f on %d cores." % (
            dates[0], dates[-1], min(loads), max(loads), os.cpu_count()))
    out += ["Ratio: vellicor's time / the peer's (speed goals: the peer's time / vellicor's), from the medians of "
            "paired rounds; \"per round\": the lowest and highest ratio of single rounds.", "",
            "### Against the goals", ""]
    out += goals_table(GOALS, found) + ["", "Goals of earlier rounds:", ""] + goals_table(KEPT, found) + [""]
    out += ["### Checks of the answers", "", "| check | right |", "|---|---|"]
    out += ["| %s | %s |" % (text, "yes" if ok else "NO") for _, (text, ok) in sorted(found.items())] + [""]
    for section, title, text, rows in DETAILS:
        out += section_header(section, title, text)
        if section == "memory":
            out += memory_lines("memory", ("`ls -R` of", "listing an empty floppy"))
            if value("memory.7z_kb") is not None:
                out.append("- 7z l of the 200,000-entry CD: %d KiB peak." % value("memory.7z_kb"))
            out.append("")
        if section == "desktop":
            out += desktop_lines()
        if rows and meta(section):
            out += detail_table(rows) + [""]
    return "\n".join(out)


def write_results():
    path = os.path.join(ROOT, "bench", "RESULTS.md")
    with open(path) as f:
        text = f.read()
    head = text.split(MARKER)[0].rstrip("\n") + "\n\n" if MARKER in text else text.rstrip("\n") + "\n\n"
    with open(path, "w") as f:
        f.write(head + MARKER + "\n" + results_text())


def write_readme():
    path = os.path.join(ROOT, "README.md")
    with open(path) as f:
        text = f.read()
    if README_BEGIN not in text or README_END not in text:
        print("report.py: README.md has no markers for the table; left as it is", file=sys.stderr)
        return
    before, rest = text.split(README_BEGIN, 1)
    after = rest.split(README_END, 1)[1]
    table = "\n".join(goals_table(GOALS, checks(), with_checks=False))
    with open(path, "w") as f:
        f.write(before + README_BEGIN + "\n" + table + "\n" + README_END + after)


if __name__ == "__main__":
    write_results()
    write_readme()
    print(results_text().split("### Checks of the answers")[0])
