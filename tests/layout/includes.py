#!/usr/bin/env python3
"""The rooms of src include only from the rooms below them (and from themselves).

Prints every include that runs sideways or up, and fails when there is one."""
import pathlib
import re
import sys

src = pathlib.Path(sys.argv[1])
# A room may include from itself and from the rooms it lists.
below = {
    "base": set(),
    "platform/files": {"base"},
    "platform/picture": {"base", "platform/files"},
    "platform/archive": {"base", "platform/files"},
    "platform/system": {"base", "platform/files"},
    "platform/confine": {"base", "platform/files", "platform/picture"},
}
subsystems = {"app", "ui", "catalogue", "viewer", "thumbs", "desktop"}
for name in subsystems:
    below[name] = set(below) | subsystems


def room_of(path: str) -> str:
    for room in sorted(below, key=len, reverse=True):
        if path == room or path.startswith(room + "/"):
            return room
    return ""


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
faults = []
for file in sorted(src.rglob("*")):
    if file.suffix not in {".h", ".cpp"}:
        continue
    own = room_of(file.relative_to(src).as_posix())
    if not own:
        faults.append(f"{file}: in no room")
        continue
    for target in include.findall(file.read_text(encoding="utf-8")):
        room = room_of(target)
        if not room:  # beside the file: moc output, the plugin's json
            continue
        if room != own and room not in below[own]:
            faults.append(f"{file.relative_to(src)}: {own} includes {target} ({room})")
print("\n".join(faults) or "every include runs down or within its room")
sys.exit(1 if faults else 0)
