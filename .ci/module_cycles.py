#!/usr/bin/env python3
"""Fails when the modules under a folder include each other in a cycle.

A module is a header with the source file of the same name beside it; every
#include "..." in either file is an edge to the module of the file included.
Usage: module_cycles.py ROOT_DIR [FOLDER...]  (folders relative to ROOT_DIR)
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def modules(root, folders):
    mods = {}
    for folder in folders:
        for dirpath, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(dirpath, name), root)
                mods.setdefault(os.path.splitext(path)[0], []).append(path)
    return mods


def edges(root, mods):
    graph = {}
    for mod, files in mods.items():
        out = set()
        for f in files:
            with open(os.path.join(root, f), encoding="utf-8") as fh:
                for inc in INCLUDE.findall(fh.read()):
                    target = os.path.splitext(os.path.normpath(inc))[0]
                    if target in mods and target != mod:
                        out.add(target)
        graph[mod] = out
    return graph


def cycles(graph):
    """Strongly connected components with more than one module (Tarjan)."""
    index, low, stack, on, found = {}, {}, [], set(), []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                found.append(sorted(comp))

    sys.setrecursionlimit(10000)
    for v in sorted(graph):
        if v not in index:
            visit(v)
    return found


def main():
    root = sys.argv[1]
    folders = sys.argv[2:] or ["."]
    graph = edges(root, modules(root, folders))
    found = cycles(graph)
    for comp in found:
        print("module cycle: " + " <-> ".join(comp))
    if found:
        return 1
    print("no module cycle among %d modules in %s" % (len(graph), " ".join(folders)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
