#!/usr/bin/env python3
"""Runs scripts/check-layers on small trees, one include each, and checks its verdict."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check-layers")

# (file, the header it includes, whether the layers allow it)
CASES = [
    ("src/Ui/UiScreen.cpp", "Game/View/GmViewApi.h", False),
    ("src/AgentView/AvThing.cpp", "Game/View/GmViewApi.h", False),
    ("src/AgentView/AvThing.cpp", "Ui/UiApi.h", False),
    ("src/Client/Item/ItCliThing.cpp", "Ui/UiApi.h", False),
    ("src/Client/Item/ItCliThing.cpp", "AgentView/AvInternal.h", False),
    ("src/Client/Item/ItCliThing.cpp", "AgentView/AvApi.h", True),
    ("src/Client/Event/GameEvent.cpp", "AgentView/CpsApi.h", True),
    ("src/Ui/UiScreen.cpp", "AgentView/CpsApi.h", True),
    ("src/Game/View/GmView.cpp", "AgentView/AvApi.h", True),
    ("src/Game/View/GmView.cpp", "Ui/UiApi.h", True),
    ("src/AgentView/AvThing.cpp", "Client/Item/ItCliApi.h", True),
]


def main():
    failures = []
    for path, header, allowed in CASES:
        with tempfile.TemporaryDirectory() as root:
            for rel in (path, "src/" + header):
                os.makedirs(os.path.dirname(os.path.join(root, rel)), exist_ok=True)
            with open(os.path.join(root, "src", header), "w") as f:
                f.write("#pragma once\n")
            with open(os.path.join(root, path), "w") as f:
                f.write('#include "%s"\n' % header)
            run = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            if (run.returncode == 0) != allowed:
                failures.append("%s including %s: expected %s, got exit %d %s"
                                % (path, header, "allowed" if allowed else "refused", run.returncode,
                                   run.stderr.strip()))
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
