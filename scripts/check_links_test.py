#!/usr/bin/env python3
"""Runs scripts/check-links on small trees, one link each, and checks its verdict."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "check-links")

# (the page, the line holding the link, whether the check passes it); every
# tree has docs/run.md with a heading "## The run" and docs/pictures/a.png.
CASES = [
    ("README.md", "see [the road](docs/run.md)", True),
    ("README.md", "see [the road](docs/walk.md)", False),
    ("README.md", "![a](docs/pictures/a.png)", True),
    ("README.md", "![b](docs/pictures/b.png)", False),
    ("docs/developing.md", "back to the [README](../README.md)", True),
    ("docs/developing.md", "the [road](run.md#the-run)", True),
    ("docs/developing.md", "the [road](run.md#the-walk)", False),
    ("README.md", "[up](#xq)", True),
    ("README.md", "[down](#not-here)", False),
    ("README.md", "a web page [x](https://example.invalid/none)", True),
    ("README.md", "in code: `[x](nowhere.md)`", True),
]


def main():
    failures = []
    for page, line, passes in CASES:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "docs", "pictures"))
            for name, text in (("README.md", "# Xq\n"), ("docs/run.md", "# Run\n\n## The run\n"),
                               ("docs/pictures/a.png", "")):
                with open(os.path.join(root, name), "w") as f:
                    f.write(text)
            with open(os.path.join(root, page), "a") as f:
                f.write(line + "\n")
            result = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            if (result.returncode == 0) != passes:
                failures.append(f"{page}: {line!r}: expected {'pass' if passes else 'fail'}, got: {result.stdout!r}")
    for failure in failures:
        print(failure)
    print(f"{len(CASES) - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
