#!/usr/bin/env python3
"""Flags two coroutine shapes that g++ 12 compiles wrongly (see src/runtime/task.h).

1. A temporary made by aggregate initialisation inside a full-expression that
   contains co_await: a lambda with by-copy captures, or a braced Record{...}.
   g++ 12 destroys it twice.
2. A loop condition that joins co_await with && or ||: g++ 12 awaits the
   right-hand side even when the left-hand side decided the condition.

A line may opt out with `NOLINT(coroutine)` when the construct was checked
(for instance a braced temporary of a class with a constructor).

Usage: check-coroutines.py [paths...]   (default: src tests config tools)
Exit status 1 when anything was found.
"""
import re
import sys
from pathlib import Path

SUFFIXES = {".h", ".hpp", ".cc", ".cpp"}
KEYWORDS = {"else", "do", "try", "return", "co_return", "co_await", "co_yield", "mutable", "const",
            "noexcept", "override", "final", "struct", "class", "union", "enum", "namespace"}
BRACED = re.compile(r"([A-Za-z_][\w:]*(?:<[^;{}()]*>)?)\s*\{")
LAMBDA = re.compile(r"\[([^\[\]]*)\]\s*(?:\(|\{|mutable)")
LOOP = re.compile(r"\b(while|for)\s*\(")


def strip_comments_and_strings(text):
    """Blanks comments and literals, keeping offsets and line breaks."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(re.sub(r"[^\n]", " ", text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if m:
                end = text.find(")" + m.group(1) + '"', i)
                end = n if end < 0 else end + len(m.group(1)) + 2
                out.append(re.sub(r"[^\n]", " ", text[i:end]))
                i = end
            else:
                out.append(c)
                i += 1
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + " " * (j - i - 2) + c if j - i >= 2 else " " * (j - i))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def statement_around(code, pos):
    """The text of the full-expression around the co_await at pos."""
    start = pos
    depth = 0
    while start > 0:
        ch = code[start - 1]
        if ch in ")]":
            depth += 1
        elif ch in "([":
            if depth == 0:
                break
            depth -= 1
        elif ch in ";{}" and depth == 0:
            break
        start -= 1
    end = pos
    depth = 0
    while end < len(code):
        ch = code[end]
        if ch in "([{":
            depth += 1
        elif ch in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif ch == ";" and depth == 0:
            break
        end += 1
    return start, end


def copy_captures(captures):
    """Captures that copy into the closure (by reference and `this` do not)."""
    items = [c.strip() for c in captures.split(",") if c.strip()]
    return [c for c in items if not c.startswith("&") and c != "this"]


def check_file(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    code = strip_comments_and_strings(text)
    lines = text.splitlines()
    findings = []

    def line_of(offset):
        return code.count("\n", 0, offset) + 1

    def suppressed(first, last):
        return any("NOLINT(coroutine)" in lines[k - 1] for k in range(first, min(last, len(lines)) + 1))

    for m in re.finditer(r"\bco_await\b", code):
        start, end = statement_around(code, m.start())
        stmt = code[start:end]
        first, last = line_of(start), line_of(end)
        if suppressed(first, last):
            continue
        for lam in LAMBDA.finditer(stmt):
            if copy_captures(lam.group(1)):
                findings.append((line_of(start + lam.start()),
                                 "lambda with by-copy captures in a co_await expression; name it first"))
        for br in BRACED.finditer(stmt):
            name = br.group(1).split("<")[0].split("::")[-1]
            before = stmt[:br.start()].rstrip()
            if name in KEYWORDS or before.endswith(("]", ")", "->")):
                continue
            findings.append((line_of(start + br.start()),
                             f"braced temporary '{br.group(1)}{{...}}' in a co_await expression; name it first"))

    for m in LOOP.finditer(code):
        open_paren = m.end() - 1
        depth, j = 0, open_paren
        while j < len(code):
            if code[j] == "(":
                depth += 1
            elif code[j] == ")":
                depth -= 1
                if depth == 0:
                    break
            j += 1
        cond = code[open_paren:j]
        if re.search(r"\bco_await\b", cond) and re.search(r"&&|\|\|", cond):
            first, last = line_of(open_paren), line_of(j)
            if not suppressed(first, last):
                findings.append((first, "co_await joined with && or || in a loop condition; test in the body"))
    return sorted(set(findings))


def main(argv):
    roots = [Path(p) for p in (argv[1:] or ["src", "tests", "config", "tools"])]
    total = 0
    for root in roots:
        files = [root] if root.is_file() else sorted(p for p in root.rglob("*") if p.suffix in SUFFIXES)
        for f in files:
            if "node_modules" in f.parts or "build" in f.parts:
                continue
            for line, message in check_file(f):
                print(f"{f}:{line}: {message}")
                total += 1
    if total:
        print(f"check-coroutines: {total} finding(s)", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
