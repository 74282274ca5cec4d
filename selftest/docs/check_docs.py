#!/usr/bin/python3
"""Holds README.md and docs/*.md to what the code does.

    check_docs.py SOURCE_DIR SUITE STANDIN

1. Commands. Every fenced shell block (```sh, ```bash) is run with bash (-e, pipefail) in
   a scratch folder that looks like the source tree with a build in build/: the source's
   top-level entries linked in, build/bin/ holding the built suite and stand-in, TMPDIR
   and HOME inside the scratch folder. Each block must end with status 0 within
   BLOCK_SECONDS and leave no temporary home behind. A command that cannot run here says
   why in a comment a reader sees: `# not run by the docs check: REASON`. On a line of its
   own that comment covers the whole block; after a command, only that command.
   PLACEHOLDERS are the example paths the docs use and what the check puts in their place.

2. Environment variables. The variables the suite reads are found in its sources: every
   call of a reading function whose first argument is a literal, a constant defined as a
   literal (or an array of them), a loop variable over a braced list of literals, or a
   parameter of the function around it, which makes that function a reading function too. A read the check cannot name fails it. README's
   table of environment variables (under the heading "Environment variables") must list
   exactly those; every other table whose first column is headed "variable" may list only
   read ones.

3. Options. Every option in the first column of a table headed "option" is one that the
   built suite's --help lists.

Prints what it checked; any mismatch or failed command ends with status 1.
"""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
from pathlib import Path

MARKER = "not run by the docs check:"
BLOCK_SECONDS = 60
PLACEHOLDERS = {"/path/to/your/zorbel": "build/bin/zorbel"}

# The folders whose sources make the suite executable; the stand-in and the project's own
# tests read variables of their own.
SUITE_SOURCES = ["tests", "runner", "failure", "capture", "text", "platform"]
# The functions that read one variable; reading functions found in the sources join them.
READERS = {"env_var", "env_var_not_empty", "getenv"}
# Where those functions are defined: they read the variable their caller names.
READER_DEFINITIONS = re.compile(r"platform/process/environment_\w+\.cpp$")

problems = []


def problem(text):
    problems.append(text)
    print("FAIL: " + text)


# --- documents --------------------------------------------------------------------------


def documents(source):
    return [source / "README.md"] + sorted((source / "docs").glob("*.md"))


def shell_blocks(path):
    """(first line number, lines) of each fenced sh or bash block."""
    blocks, current, start = [], None, 0
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        fence = re.match(r"^\s*```(\S*)", line)
        if current is None and fence and fence.group(1) in ("sh", "bash"):
            current, start = [], number + 1
        elif current is not None and fence:
            blocks.append((start, current))
            current = None
        elif current is not None:
            current.append(line)
    return blocks


def runnable_part(lines):
    """The lines to run, or None when a marker covers the whole block; and the reasons."""
    kept, reasons = [], []
    for line in lines:
        at = line.find(MARKER)
        if at < 0:
            kept.append(line)
            continue
        reason = line[at + len(MARKER):].strip()
        if not reason:
            return None, ["(a marker without a reason)"]
        reasons.append(reason)
        if line.lstrip().startswith("#"):
            return None, reasons
    return kept, reasons


def scratch_tree(source, programs, scratch):
    for entry in source.iterdir():
        if entry.name.startswith(("build", ".git")):
            continue
        (scratch / entry.name).symlink_to(entry)
    (scratch / "build" / "bin").mkdir(parents=True)
    for name, program in programs.items():
        (scratch / "build" / "bin" / name).symlink_to(program)
    for folder in ("tmp", "home"):
        (scratch / folder).mkdir()


def run_block(script, scratch):
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(("TEST_", "TESTBRIDGE_", "BUILD_EXE_", "XML_OUTPUT"))}
    env.update(TMPDIR=str(scratch / "tmp"), HOME=str(scratch / "home"))
    process = subprocess.Popen(["bash", "-e", "-o", "pipefail", "-c", script], cwd=scratch,
                               env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               start_new_session=True)
    try:
        output, _ = process.communicate(timeout=BLOCK_SECONDS)
        status = process.returncode
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        output, _ = process.communicate()
        status = "killed after %d s" % BLOCK_SECONDS
    try:
        os.killpg(process.pid, signal.SIGKILL)  # whatever the block left running
    except ProcessLookupError:
        pass
    return status, output.decode("utf-8", "replace")


def check_commands(source, programs):
    ran = skipped = 0
    for path in documents(source):
        for start, lines in shell_blocks(path):
            where = "%s:%d" % (path.relative_to(source), start)
            kept, reasons = runnable_part(lines)
            for reason in reasons:
                print("skip %s: %s" % (where, reason))
            if kept is None or not "".join(kept).strip():
                skipped += 1
                continue
            script = "\n".join(kept)
            for placeholder, value in PLACEHOLDERS.items():
                script = script.replace(placeholder, value)
            scratch = Path(tempfile.mkdtemp(prefix="docs-check-"))
            try:
                scratch_tree(source, programs, scratch)
                status, output = run_block(script, scratch)
                left = sorted(p.name for p in (scratch / "tmp").iterdir())
            finally:
                subprocess.run(["chmod", "-R", "u+w", str(scratch)], check=False)
                shutil.rmtree(scratch, ignore_errors=True)
            ran += 1
            if status != 0:
                problem("%s: the block ended with %s:\n%s\n--- its output:\n%s"
                        % (where, status, script, output[-4000:]))
            elif left:
                problem("%s: the block left %s in the temporary folder" % (where, left))
            else:
                print("ran  %s" % where)
    print("commands: %d blocks run, %d not run (reasons above)" % (ran, skipped))


# --- environment variables --------------------------------------------------------------


def first_argument(text, open_paren):
    """The first argument of the call whose '(' is at open_paren, stripped."""
    depth, at = 0, open_paren
    while at < len(text):
        c = text[at]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return text[open_paren + 1:at].strip()
        elif c == "," and depth == 1:
            return text[open_paren + 1:at].strip()
        elif c == '"':
            at = text.index('"', at + 1)
        at += 1
    return ""


def enclosing_function(text, at):
    """(name, parameter names) of the function definition around position `at`: the last
    line before it that starts in the first column with a call-like head."""
    heads = list(re.finditer(r"^[A-Za-z][^;{}\n]*?\b(\w+)\(([^)]*)\)[^;]*?\{", text[:at],
                             re.M | re.S))
    if not heads:
        return None, []
    head = heads[-1]
    params = [re.findall(r"(\w+)\s*(?:=[^,]*)?$", p.strip()) for p in head.group(2).split(",")]
    return head.group(1), [p[0] for p in params if p]


def loop_names(text, before, variable):
    """The literals a range-for loop ahead of `before` binds `variable` to, as in
    `for (const char* name : {"A", "B"})`; empty when no such loop is there."""
    loops = re.findall(r"for\s*\([^;:()]*\b%s\s*:\s*\{([^}]*)\}\s*\)" % re.escape(variable),
                       text[:before])
    return re.findall(r'"([^"]*)"', loops[-1]) if loops else []


def variables_read(source):
    files = {}
    for folder in SUITE_SOURCES:
        for path in sorted((source / folder).rglob("*")):
            if path.suffix in (".cpp", ".hpp") and not READER_DEFINITIONS.search(str(path)):
                files[path.relative_to(source)] = path.read_text(encoding="utf-8")
    everything = "\n".join(files.values())
    # Constants are named in capitals.
    constants = dict(re.findall(r"\b([A-Z][A-Z0-9_]*)\s*=\s*\"([^\"]*)\"", everything))
    arrays = {name: re.findall(r'"([^"]*)"', values) for name, values in
              re.findall(r"\b([A-Z][A-Z0-9_]*)\[\w*\]\s*=\s*\{([^}]*)\}", everything)}

    readers, names, unresolved, changed = set(READERS), {}, [], True
    while changed:  # until no new reading function turns up
        changed, names, unresolved = False, {}, []
        for path, text in files.items():
            for call in re.finditer(r"\b(\w+)\(", text):
                if call.group(1) not in readers:
                    continue
                argument = first_argument(text, call.end() - 1)
                line = text.count("\n", 0, call.start()) + 1
                where = "%s:%d" % (path, line)
                if re.fullmatch(r"[\w:<>]+\s+\w+", argument):
                    continue  # a declaration or definition, not a call
                literal = re.fullmatch(r'"([^"]+)"', argument)
                index = re.fullmatch(r"(\w+)\[[^\]]*\]", argument)
                function, parameters = enclosing_function(text, call.start())
                if argument in parameters:
                    if function not in readers:
                        readers.add(function)
                        changed = True
                    continue
                if literal:
                    found = [literal.group(1)]
                elif argument in constants:
                    found = [constants[argument]]
                elif index and index.group(1) in arrays:
                    found = arrays[index.group(1)]
                elif loop_names(text, call.start(), argument):
                    found = loop_names(text, call.start(), argument)
                else:
                    unresolved.append("%s reads a variable the check cannot name: %s(%s)"
                                      % (where, call.group(1), argument))
                    continue
                for name in found:
                    names.setdefault(name, where)
    for text in unresolved:
        problem(text)
    return names


def table_rows(markdown, first_header):
    """The first cells of the rows of every table whose first column is headed
    `first_header`, per table, with the heading above each table."""
    tables, heading, rows = [], "", None
    for line in markdown.splitlines():
        if line.startswith("#"):
            heading = line.lstrip("#").strip()
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith(
            "|") else None
        if cells is None:
            rows = None
            continue
        if rows is None:
            if cells[0] == first_header:
                rows = []
                tables.append((heading, rows))
            else:
                rows = False
            continue
        if rows is not False and not re.fullmatch(r"[-: ]+", cells[0]):
            rows.append(cells[0])
    return tables


def check_variables(source):
    read = variables_read(source)
    readme = (source / "README.md").read_text(encoding="utf-8")
    listed_anywhere, main_list = set(), None
    for heading, rows in table_rows(readme, "variable"):
        names = {n for row in rows for n in re.findall(r"`([A-Za-z_][A-Za-z0-9_]*)`", row)}
        listed_anywhere |= names
        if heading == "Environment variables":
            main_list = names
    if main_list is None:
        problem("README.md has no table headed `variable` under \"Environment variables\"")
        main_list = set()
    for name in sorted(set(read) - main_list):
        problem("the suite reads %s (%s), which README's table of environment variables "
                "does not list" % (name, read[name]))
    for name in sorted(listed_anywhere - set(read)):
        problem("README lists the variable %s, which the suite never reads" % name)
    print("variables: the suite reads %d, README lists %d" % (len(read), len(main_list)))


# --- options ----------------------------------------------------------------------------


def check_options(source, suite):
    help_text = subprocess.run([str(suite), "--help"],
                               capture_output=True, text=True, check=False).stdout
    offered = set(re.findall(r"--[a-z][a-z-]*", help_text))
    readme = (source / "README.md").read_text(encoding="utf-8")
    count = 0
    for _, rows in table_rows(readme, "option"):
        for row in rows:
            for option in re.findall(r"--[a-z][a-z-]*", row):
                count += 1
                if option not in offered:
                    problem("README's option %s is not in the suite's --help" % option)
    print("options: %d in README's tables, all checked against --help" % count)


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    source, suite, standin = (Path(argument).resolve() for argument in sys.argv[1:])
    check_variables(source)
    check_options(source, suite)
    check_commands(source, {"primer_first_install": suite, "zorbel": standin})
    if problems:
        print("%d problem(s) in the docs" % len(problems))
        sys.exit(1)
    print("the docs say what the code does")


if __name__ == "__main__":
    main()
