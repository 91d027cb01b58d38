#!/usr/bin/env python3
"""Fails when an include crosses the project's layers.

The core folders hold no Qt and nothing of gui/; the core's folder graph has no
cycle; inside gui/ the groups depend one way: base <- extract, capture,
properties <- main. Usage: check_layers.py SOURCE_ROOT
"""
import os
import re
import sys

def core_folders(root):
    """The top folders of cmake/CoreFolders.txt, and cli/, which uses them."""
    with open(os.path.join(root, "cmake", "CoreFolders.txt"), encoding="utf-8") as f:
        folders = {line.strip().split("/")[0] for line in f if line.strip() and not line.startswith("#")}
    return folders | {"cli"}


CORE = set()
GUI_ALLOWED = {
    "base": {"base"},
    "extract": {"base", "extract"},
    "capture": {"base", "capture"},
    "properties": {"base", "properties"},
    "main": {"base", "extract", "capture", "properties", "main"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def sources(root):
    for folder, _, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        top = rel.split(os.sep)[0]
        if top.startswith(".") or top.startswith("build") or top in ("tests", "bench"):
            continue
        for name in names:
            if name.endswith((".h", ".cpp")):
                yield os.path.join(rel, name)


def find_cycle(graph):
    state = {}
    def visit(node, path):
        state[node] = 1
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return path + [node, nxt]
            if nxt not in state:
                found = visit(nxt, path + [node])
                if found:
                    return found
        state[node] = 2
        return None
    for node in sorted(graph):
        if node not in state:
            found = visit(node, [])
            if found:
                return found[found.index(found[-1]):]
    return None


def main(root):
    global CORE
    CORE = core_folders(root)
    problems = []
    graph = {}
    for rel in sources(root):
        parts = rel.split(os.sep)
        top = parts[0]
        with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
            text = f.read()
        for kind, target in INCLUDE.findall(text):
            if top in CORE:
                if kind == "<" and re.match(r"Q[A-Za-z]", target):
                    problems.append(f"{rel}: core file includes Qt header <{target}>")
                if kind == '"' and target.startswith("gui/"):
                    problems.append(f"{rel}: core file includes {target}")
                other = target.split("/")[0]
                if kind == '"' and other in CORE and other != top and top != "cli":
                    graph.setdefault(top, set()).add(other)
            elif top == "gui" and len(parts) > 2 and kind == '"' and target.startswith("gui/"):
                group, used = parts[1], target.split("/")[1]
                if used not in GUI_ALLOWED.get(group, set()):
                    problems.append(f"{rel}: gui/{group} may not include {target}")
    if (cycle := find_cycle(graph)):
        problems.append("core folders include each other in a cycle: " + " -> ".join(cycle))
    for p in problems:
        print(p)
    print("layers: " + ("broken" if problems else "ok"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
