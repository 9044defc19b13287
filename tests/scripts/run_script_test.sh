#!/usr/bin/env bash
# Runs one .zel script through a program and compares what it printed with the expected files
# beside the script:
#   NAME.out   expected standard output (required)
#   NAME.err   expected standard error (optional; compared only when present)
#   NAME.rc    expected exit status (optional; default 0)
#   NAME.in    standard input (optional; default empty)
#   NAME.args  arguments placed before the script's name (optional; default "-n")
#   NAME.env   environment settings NAME=VALUE, one a line, for the run (optional)
#   NAME.quillet  when present the script is not run: its first line is Quillet's argument
# The run happens in a fresh directory that is also HOME, so no start-up file of the user's is
# read. The text "@HOME@" in expected files stands for that directory.
set -u
bin_dir=$1
script=$2
base=${script%.zel}
base=${base%.quillet}
name=$(basename "$base")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

stdin=/dev/null
[ -f "$base.in" ] && stdin="$base.in"
args=(-n)
[ -f "$base.args" ] && read -r -a args < "$base.args"

cd "$work"
# A script may start a fresh program of its own (a saved scene read back).
export TAVIX_BIN_DIR="$bin_dir"
if [ -f "$base.env" ]; then
  while IFS= read -r setting; do
    [ -n "$setting" ] && export "$setting"
  done < "$base.env"
fi
if [ -f "$base.quillet" ]; then
  line=$(head -n 1 "$base.quillet")
  HOME="$work" timeout 60 "$bin_dir/Quillet" "$line" <"$stdin" >"$work/stdout" 2>"$work/stderr"
  rc=$?
else
  HOME="$work" timeout 60 "$bin_dir/tavix" "${args[@]}" "$script" <"$stdin" >"$work/stdout" 2>"$work/stderr"
  rc=$?
fi

status=0
expect_rc=0
[ -f "$base.rc" ] && expect_rc=$(cat "$base.rc")
if [ "$rc" != "$expect_rc" ]; then
  echo "$name: exit status $rc, expected $expect_rc"
  status=1
fi
check() {
  local what=$1 expected=$2 actual=$3
  if ! diff -u <(sed "s|@HOME@|$work|g" "$expected") "$actual" >"$work/diff"; then
    echo "$name: $what differs (expected, actual):"
    cat "$work/diff"
    status=1
  fi
}
check stdout "$base.out" "$work/stdout"
[ -f "$base.err" ] && check stderr "$base.err" "$work/stderr"
if [ $status -ne 0 ] && [ ! -f "$base.err" ]; then
  echo "--- stderr ---"
  cat "$work/stderr"
fi
exit $status
