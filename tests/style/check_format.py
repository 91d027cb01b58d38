#!/usr/bin/env python3
"""Names every C++ source of the repository that differs from what clang-format makes of it."""
import pathlib
import shutil
import subprocess
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
tool = shutil.which("clang-format") or shutil.which("clang-format-14")
if tool is None:
    print("clang-format is not installed (scripts/setup.sh core installs it)")
    sys.exit(77)
listed = subprocess.run(["git", "-C", str(root), "ls-files", "*.cpp", "*.h", "*.c"], capture_output=True, text=True)
if listed.returncode == 0:
    files = listed.stdout.split()
else:  # not a git checkout: the sources below the root, build folders left out
    files = sorted(str(p.relative_to(root)) for ext in ("cpp", "h", "c") for p in root.rglob(f"*.{ext}")
                   if not any(part.startswith("build") for part in p.relative_to(root).parts))
differ = []
for name in files:
    path = root / name
    if not path.exists():
        continue
    formatted = subprocess.run([tool, "--style=file", str(path)], capture_output=True, check=True).stdout
    if formatted != path.read_bytes():
        differ.append(name)
for name in differ:
    print(f"{name}: differs from clang-format (run clang-format -i {name})")
print(f"{len(differ)} of {len(files)} files differ from clang-format")
sys.exit(1 if differ else 0)
