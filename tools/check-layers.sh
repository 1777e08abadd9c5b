#!/usr/bin/env bash
# Fails, naming file and line, where a source includes from a folder that is
# not below its own: the folders are the layers of the README's table, and a
# layer calls only those beneath it. The linker catches a call upward only
# once one is made; an include is seen here before it is used. tests/ and
# bench/ may include from any layer; a folder missing from the table fails
# too, so that a new one is placed before it grows.
#   tools/check-layers.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# Each folder and the folders right beneath it; what those stand on is
# beneath it as well.
layers='
engine:
render: engine
render/gles: render
online: engine
store: online
screen: store
progress: screen
play: progress
app: play
desktop/window: render/gles
desktop/bots: play
desktop/runner: app desktop/bots desktop/window
desktop/lab: desktop/runner
android: app desktop/window
tools/ad-service:
'

# The files git tracks, and new ones it does not ignore, where the folder is
# a checkout of its own; every source below it otherwise.
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  list_sources() { git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.hpp' '*.h'; }
else
  list_sources() { find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -print0; }
fi

# Each source as "F FILE", then each of its includes as "I FILE:LINE:TEXT".
{
  list_sources | tr '\0' '\n' | sed 's/^/F /'
  # grep finding no include at all is no fault.
  list_sources | { xargs -0 -r grep -Hn -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' /dev/null || true; } |
    sed 's/^/I /'
} |
  awk -v layers="$layers" '
    # The folder of a path: the longest one of the table it lies in.
    function folder(path,   best, f) {
      best = ""
      for (f in below)
        if (index(path, f "/") == 1 && length(f) > length(best))
          best = f
      return best
    }
    function beneath(f, g,   n, i, parts) {
      if ((f SUBSEP g) in seen)
        return seen[f, g]
      seen[f, g] = 0
      n = split(below[f], parts, " ")
      for (i = 1; i <= n; i++)
        if (parts[i] == g || beneath(parts[i], g))
          return seen[f, g] = 1
      return 0
    }
    BEGIN {
      n = split(layers, rows, "\n")
      for (i = 1; i <= n; i++) {
        if (rows[i] == "")
          continue
        split(rows[i], kv, ":")
        sub(/^[[:space:]]+/, "", kv[2])
        below[kv[1]] = kv[2]
      }
      failed = 0
    }
    /^F / {
      file = substr($0, 3); sub(/^\.\//, "", file)
      if (file !~ /^(tests|bench)\// && folder(file) == "") {
        printf "%s: its folder is in no layer of tools/check-layers.sh\n", file
        failed = 1
      }
      next
    }
    {
      # FILE:LINE:TEXT, the included path between the first two quotes.
      file = substr($0, 3); sub(/:.*/, "", file)
      rest = substr($0, length(file) + 4); sub(/^\.\//, "", file)
      line = rest; sub(/:.*/, "", line)
      if (file ~ /^(tests|bench)\//)
        next
      mine = folder(file)
      if (mine == "")
        next
      included = rest; sub(/^[^"]*"/, "", included); sub(/".*/, "", included)
      if (included !~ /\//)
        next
      theirs = folder(included)
      if (theirs == "" || theirs == mine || beneath(mine, theirs))
        next
      printf "%s:%s: includes %s, from %s, which is not below %s\n", file, line, included, theirs, mine
      failed = 1
    }
    END { exit failed }
  '
