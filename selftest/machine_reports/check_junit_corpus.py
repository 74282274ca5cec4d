#!/usr/bin/env python3
"""Makes the hostile-output JUnit documents with junit_corpus and checks them with real
XML parsers: xmllint must find each well formed, and Python's parser must read back every
output section, test name and failure message as the captured bytes decoded as UTF-8
(each invalid sequence one U+FFFD), with each character XML cannot carry shown as the
text \\u{X}.

Usage: check_junit_corpus.py JUNIT_CORPUS [EMULATOR]
With an emulator (the Windows build under Wine) the program is run through it and given
the directory as a Windows path.
"""
import pathlib
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NOT_CARRIED = (set(range(0x20)) - {0x09, 0x0A, 0x0D}) | {0xFFFE, 0xFFFF}


def expected_text(captured: bytes) -> str:
    text = captured.decode("utf-8", errors="replace")
    return "".join(f"\\u{{{ord(c):x}}}" if ord(c) in NOT_CARRIED else c for c in text)


def check_document(path: pathlib.Path) -> list:
    problems = []
    document = path.read_bytes()
    if document.count(b"\n") != 1 or not document.endswith(b"\n"):
        problems.append("the document is not one line")
    lint = subprocess.run(["xmllint", "--noout", str(path)], capture_output=True)
    if lint.returncode != 0 or lint.stderr:
        problems.append("xmllint: " + lint.stderr.decode(errors="replace")[:2000])
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as error:
        return problems + [f"xml.etree: {error}"]
    want = expected_text(path.with_suffix(".captured").read_bytes())
    cases = list(root.iter("testcase"))
    if len(cases) not in (2, 3):
        return problems + [f"{len(cases)} testcases"]
    for case in cases[:2]:
        out = case.find("system-out")
        got = None if out is None else (out.text or "")
        if got != want:
            problems.append(f"system-out of {case.get('name')} differs: {first_difference(got, want)}")
    if len(cases) == 3:
        failure = cases[2].find("failure")
        for what, got in (("test name", cases[2].get("name")),
                          ("failure message", None if failure is None else failure.get("message"))):
            if got != want:
                problems.append(f"{what} differs: {first_difference(got, want)}")
    return problems


def first_difference(got, want) -> str:
    if got is None:
        return "missing"
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return f"at {at}: got {got[at:at + 40]!r}, want {want[at:at + 40]!r}"


def main() -> int:
    program = sys.argv[1]
    emulator = sys.argv[2:]
    with tempfile.TemporaryDirectory(prefix="junit_corpus-") as dir_name:
        target = "Z:" + dir_name.replace("/", "\\") if emulator else dir_name
        made = subprocess.run(emulator + [program, target])
        if made.returncode != 0:
            print(f"junit_corpus ended with status {made.returncode}")
            return 1
        documents = sorted(pathlib.Path(dir_name).glob("*.xml"))
        if not documents:
            print("no documents written")
            return 1
        failed = False
        for path in documents:
            problems = check_document(path)
            print(f"{path.stem}: {'ok' if not problems else 'FAILED'}")
            for problem in problems:
                print("    " + problem)
            failed = failed or bool(problems)
        return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
