"""The folder trees the measurements run on, and the writer's actions."""

import os
import shutil
import subprocess

PROBE = "probe.txt"


def make_files(folder, count, prefix="f", content=b"x\n"):
    """Creates `count` files in `folder` (made if needed); returns their
    paths in creation order."""
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(count):
        path = os.path.join(folder, "%s%06d.txt" % (prefix, i))
        with open(path, "wb") as f:
            f.write(content)
        paths.append(path)
    return paths


def append(path, data=b"y"):
    fd = os.open(path, os.O_WRONLY | os.O_APPEND)
    try:
        os.write(fd, data)
    finally:
        os.close(fd)


def create_empty(path):
    os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o644))


def make_probe(folder):
    path = os.path.join(folder, PROBE)
    with open(path, "wb") as f:
        f.write(b"probe\n")
    return path


def latency_tree(root, folders, files_per_folder):
    """`folders` sibling folders d00, d01, ... each with a probe and
    `files_per_folder` files. Returns (folder paths, files of the last)."""
    dirs = [os.path.join(root, "d%02d" % i) for i in range(folders)]
    last_files = []
    for d in dirs:
        last_files = make_files(d, files_per_folder)
        make_probe(d)
    return dirs, last_files


def deep_tree(root, top, per_top, chain=3):
    """`top` folders with `per_top` subfolders each, and a chain of `chain`
    more folders under the last subfolder; the bottom of the chain (the
    deepest folder) holds a probe file, whose path is returned."""
    for i in range(top):
        for j in range(per_top):
            os.makedirs(os.path.join(root, "t%02d" % i, "s%04d" % j))
    deepest = os.path.join(root, "t%02d" % (top - 1), "s%04d" % (per_top - 1),
                           *["deep%d" % k for k in range(chain)])
    os.makedirs(deepest)
    return make_probe(deepest)


def _git(repo, *args, timeout=600):
    subprocess.run(
        [
            "git", "-C", repo, "-c", "user.name=bench", "-c",
            "user.email=bench@localhost", "-c", "gc.auto=0", "-c",
            "core.fsmonitor=false", "-c", "advice.detachedHead=false"
        ] + list(args),
        check=True,
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        timeout=timeout,
    )


def git_template(repo, files, folders=20):
    """A repository with two branches, "one" and "two", whose trees differ in
    every one of `files` files (spread over `folders` folders); "two" is
    checked out and the objects are packed. Returns the work-tree paths
    relative to the repository."""
    os.makedirs(repo)
    _git(repo, "init", "-q", "-b", "one")
    rel = []
    per = max(1, files // folders)
    for i in range(files):
        rel.append(os.path.join("src%02d" % (i // per), "file%06d.c" % i))
    for i, r in enumerate(rel):
        path = os.path.join(repo, r)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("int one_%d;\n" % i)
    _git(repo, "add", "-A")
    _git(repo, "commit", "-q", "-m", "one")
    _git(repo, "checkout", "-q", "-b", "two")
    for i, r in enumerate(rel):
        with open(os.path.join(repo, r), "w") as f:
            f.write("int two_%d;\n" % i)
    _git(repo, "commit", "-q", "-a", "-m", "two")
    _git(repo, "repack", "-a", "-d", "-q")
    _git(repo, "prune")
    return rel


def git_checkout(repo, branch, timeout):
    _git(repo, "checkout", "-q", branch, timeout=timeout)


def copy_tree(source, target, timeout=600):
    subprocess.run(["cp", "-a", source, target],
                   check=True,
                   stdin=subprocess.DEVNULL,
                   timeout=timeout)


def remove_tree(path):
    shutil.rmtree(path, ignore_errors=True)
