#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the size rules of the C++ code: no file over 600 lines, no
function over 120 lines (from the line of its opening brace to the line of
its closing one; lambdas count with the function around them), no class or
struct with more than 40 members (the data members and member functions
declared in its body; nested types, aliases, friends and access labels do
not count, each name of a declaration with several does).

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
MAX_CLASS_MEMBERS = 40
# Classes allowed over MAX_CLASS_MEMBERS for now, by file and name; each
# entry goes when its class is split.
CLASS_MEMBER_EXCEPTIONS = set()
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


def matching(code, i):
    """The index of the brace that closes the one at i."""
    depth = 0
    for j in range(i, len(code)):
        if code[j] == "{":
            depth += 1
        elif code[j] == "}":
            depth -= 1
            if depth == 0:
                return j
    return len(code) - 1


CLASS_HEAD = re.compile(r"\b(class|struct|union)\s+(?:\[\[[^\]]*\]\]\s*)?(\w+)[^;()]*$")
NOT_MEMBER = re.compile(r"^(using|typedef|friend|static_assert|template\s*<[^>]*>\s*(class|struct|union))\b")
ACCESS = re.compile(r"\b(public|protected|private)\s*:(?!:)")


def declarators(statement):
    """How many members a declaration in a class body declares: one for a
    function, one for each name of a data declaration."""
    depth = 0
    count = 1
    for i, c in enumerate(statement):
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == "(" and depth == 0:
            return 1
        elif c == "=" and depth == 0:
            # A default initialiser: a comma after it at this depth starts
            # the next name.
            pass
        elif c == "," and depth == 0:
            count += 1
    return count


def members(code, open_brace, close_brace):
    """The members declared in the class body between the two braces."""
    count = 0
    statement = ""
    i = open_brace + 1
    while i < close_brace:
        c = code[i]
        if c == "{":
            head = ACCESS.sub(" ", statement).strip()
            end = matching(code, i)
            if SCOPE.search(head) and not re.search(r"=", head):
                # A nested type: skip it and the declaration after it.
                statement = ""
                j = code.find(";", end)
                i = close_brace if j < 0 or j > close_brace else j + 1
                continue
            if ")" in head and "=" not in head.split("(")[0]:
                # A member function defined in the body.
                if not NOT_MEMBER.match(head):
                    count += 1
                statement = ""
                i = end + 1
                continue
            # A brace initialiser of a data member.
            statement += " " * (end - i + 1)
            i = end + 1
            continue
        if c == ";":
            head = ACCESS.sub(" ", statement).strip()
            if head and not NOT_MEMBER.match(head) and not SCOPE.search(head):
                count += declarators(head)
            statement = ""
        else:
            statement += c
        i += 1
    return count


def classes(text):
    """(name, line, members) of each class or struct defined in the text."""
    code = strip(text)
    found = []
    start = 0
    for i, c in enumerate(code):
        if c in ";{}":
            if c == "{":
                head = code[start:i].strip()
                m = CLASS_HEAD.search(head)
                if m and not re.search(r"\benum\b", head) and "=" not in head:
                    end = matching(code, i)
                    found.append((m.group(2), code.count("\n", 0, i) + 1, members(code, i, end)))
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
        for name, line, count in classes(text):
            if count > MAX_CLASS_MEMBERS and (path, name) not in CLASS_MEMBER_EXCEPTIONS:
                bad.append(f"{path}:{line}: {name} has {count} members (at most {MAX_CLASS_MEMBERS})")
    return report(bad)


if __name__ == "__main__":
    sys.exit(main())
