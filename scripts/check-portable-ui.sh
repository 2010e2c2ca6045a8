#!/usr/bin/env sh
# The window builds for Windows too: ui/ uses Qt and the core, never POSIX headers or calls (those belong
# in the file system half of the core). Fails naming each line that does.
set -eu
cd "$(dirname "$0")/.."
pattern='#include <(unistd|fcntl|dirent|pwd|grp|poll|termios|signal|spawn)\.h>|#include <sys/|#include <csignal>|(^|[^A-Za-z_.>:])(::)?(fork|execv?p?|kill|pipe|dup2?|fsync|fdatasync|flock|fcntl|getuid|geteuid|getpid|sigaction|isatty|mkfifo|chmod|chown|symlink|readlink)\('
if grep -rnE "$pattern" ui/; then
  echo "ui/ must stay free of POSIX calls (above): use Qt or the core's file system instead." >&2
  exit 1
fi
echo "ui/ is free of POSIX calls."
