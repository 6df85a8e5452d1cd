#!/usr/bin/env python3
"""Checks the size rules of the C++ code: no file over 600 lines, no
function over 120 lines (from the line of its opening brace to the line of
its closing one; lambdas count with the function around them).

Prints each file or function over its limit and exits 1 when there is one.
Function bodies are told from the braces: a brace that follows a closing
parenthesis (perhaps with const, override, noexcept, a return type or a
member initialiser list between) at the level of a namespace or a class.
"""
import os
import re
import sys

from check_includes import report, source_files

MAX_FILE_LINES = 600
MAX_FUNCTION_LINES = 120
TOPS = ("platform", "install", "cfgsave", "tests", "bench", "fuzz")
SCOPE = re.compile(r"\b(namespace|class|struct|union|enum)\b[^;()]*$")


def strip(text):
    """The text with comments, strings and character literals blanked, the
    line breaks kept so that line numbers stay."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():  # a digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def functions(text):
    """(name, first line, last line) of each function body."""
    code = strip(text)
    found = []
    stack = []  # per open brace: "scope", "function" or "block"
    start = 0  # where the current statement began
    line = 1
    opened = {}
    for i, c in enumerate(code):
        if c == "\n":
            line += 1
        elif c in ";":
            start = i + 1
        elif c == "{":
            head = code[start:i].strip()
            in_scope = all(kind == "scope" for kind in stack)
            if not in_scope:
                kind = "block"
            elif SCOPE.search(head) or head.startswith("extern"):
                kind = "scope"
            elif ")" in head and "=" not in head.split("(")[0]:
                kind = "function"
            else:
                kind = "block"
            if kind == "function":
                name = re.findall(r"([~\w:]+)\s*\(", head)
                opened[len(stack)] = (name[0] if name else "?", line)
            stack.append(kind)
            start = i + 1
        elif c == "}":
            if stack:
                kind = stack.pop()
                if kind == "function":
                    name, first = opened.pop(len(stack))
                    found.append((name, first, line))
            start = i + 1
    return found


def main():
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    bad = []
    for path in source_files(TOPS):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        lines = text.count("\n")
        if lines > MAX_FILE_LINES:
            bad.append(f"{path}: {lines} lines (at most {MAX_FILE_LINES})")
        for function, first, last in functions(text):
            if last - first + 1 > MAX_FUNCTION_LINES:
                bad.append(f"{path}:{first}: {function} is {last - first + 1} lines (at most {MAX_FUNCTION_LINES})")
    return report(bad)


if __name__ == "__main__":
    sys.exit(main())
