#!/usr/bin/env python3
"""Makes the hostile-output JUnit documents with junit_corpus and checks them with real
XML parsers: xmllint must find each well formed, and Python's parser must read back every
output section, test name and failure message as the captured bytes decoded as UTF-8
(each invalid sequence one U+FFFD), with each character XML cannot carry shown as the
text \\u{X}.

It then runs the suite against hostile_tool, which prints such output instead of
answering: the JUnit document must again be well formed, and the output section of the
first test must carry what the tool printed on both streams.

Usage: check_junit_corpus.py JUNIT_CORPUS SUITE HOSTILE_TOOL [EMULATOR]
With an emulator (the Windows build under Wine) the programs are run through it and given
paths as Windows paths.
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

NOT_CARRIED = (set(range(0x20)) - {0x09, 0x0A, 0x0D}) | {0xFFFE, 0xFFFF}


def expected_text(captured: bytes) -> str:
    text = captured.decode("utf-8", errors="replace")
    return "".join(f"\\u{{{ord(c):x}}}" if ord(c) in NOT_CARRIED else c for c in text)


def parse_checked(path: pathlib.Path, problems: list):
    """The document's root, once xmllint finds it well formed and xml.etree reads it; what
    either says against it goes to problems (and None comes back when it cannot be read)."""
    lint = subprocess.run(["xmllint", "--noout", str(path)], capture_output=True)
    if lint.returncode != 0 or lint.stderr:
        problems.append("xmllint: " + lint.stderr.decode(errors="replace")[:2000])
    try:
        return ET.parse(path).getroot()
    except ET.ParseError as error:
        problems.append(f"xml.etree: {error}")
        return None


def check_document(path: pathlib.Path) -> list:
    problems = []
    document = path.read_bytes()
    if document.count(b"\n") != 1 or not document.endswith(b"\n"):
        problems.append("the document is not one line")
    root = parse_checked(path, problems)
    if root is None:
        return problems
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


def native(path: str, emulator: list) -> str:
    return "Z:" + path.replace("/", "\\") if emulator else path


def report_problems(name: str, problems: list) -> bool:
    print(f"{name}: {'ok' if not problems else 'FAILED'}")
    for problem in problems:
        print("    " + problem)
    return bool(problems)


def check_corpus(program: str, emulator: list) -> bool:
    with tempfile.TemporaryDirectory(prefix="junit_corpus-") as dir_name:
        made = subprocess.run(emulator + [program, native(dir_name, emulator)])
        if made.returncode != 0:
            return report_problems("junit_corpus", [f"ended with status {made.returncode}"])
        documents = sorted(pathlib.Path(dir_name).glob("*.xml"))
        if not documents:
            return report_problems("junit_corpus", ["no documents written"])
        failed = False
        for path in documents:
            failed = report_problems(path.stem, check_document(path)) or failed
        return failed


def check_suite_run(suite: str, tool: str, emulator: list) -> bool:
    printed = subprocess.run(emulator + [tool, "hook-check"], input=b"", capture_output=True)
    env = dict(os.environ, ALLOW_UNSTABLE_OPTIONS="1", BUILD_EXE_zorbel=native(tool, emulator))
    for name in ("TEST_THREADS", "TEST_NOCAPTURE", "TEST_SHUFFLE", "TEST_SHUFFLE_SEED",
                 "BUILD_TARGET_RUNNER"):
        env.pop(name, None)
    run = subprocess.run(emulator + [suite, "-X", "experimental", "--format", "junit"],
                         env=env, capture_output=True)
    problems = []
    if run.returncode != 101:
        problems.append(f"suite ended with status {run.returncode}: {run.stderr[:2000]!r}")
    with tempfile.TemporaryDirectory(prefix="junit_suite-") as dir_name:
        path = pathlib.Path(dir_name) / "suite.xml"
        path.write_bytes(run.stdout)
        root = parse_checked(path, problems)
        if root is None:
            return report_problems("suite run", problems)
    cases = {case.get("name"): case for case in root.iter("testcase")}
    if len(cases) != 7:
        problems.append(f"{len(cases)} testcases")
    first = cases.get("first_install_emits_primer_and_writes_sentinel")
    out = None if first is None else first.find("system-out")
    text = "" if out is None else (out.text or "")
    for stream, captured in (("stdout", printed.stdout), ("stderr", printed.stderr)):
        want = expected_text(captured)
        if not captured or want not in text:
            problems.append(f"the first test's output lacks the tool's {stream}")
    return report_problems("suite run", problems)


def main() -> int:
    corpus, suite, tool = sys.argv[1:4]
    emulator = sys.argv[4:]
    corpus_failed = check_corpus(corpus, emulator)
    suite_failed = check_suite_run(suite, tool, emulator)
    return 1 if corpus_failed or suite_failed else 0


if __name__ == "__main__":
    sys.exit(main())
