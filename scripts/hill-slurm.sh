#!/usr/bin/env bash
# Runs a kraum-hill tournament on a Slurm cluster: a job array of N shards,
# then a merge job that starts when every shard has succeeded and writes the
# output of the whole run to DIR/hill.out (its errors to DIR/merge.err).
#
#   scripts/hill-slurm.sh N DIR HILL [options] WARRIORS...
#
# DIR and the warrior files must be visible on every node. --json, --csv and
# --matrix among the options shape the merged output. Extra sbatch options
# (partition, account, time) go in SBATCH_OPTIONS. Prints the two job ids.
set -euo pipefail
if [ $# -lt 4 ] || ! [[ $1 =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 N DIR HILL [options] WARRIORS..." >&2
  exit 2
fi
shards=$1
dir=$(cd "$2" && pwd)
hill=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)

merge_options=()
for word in "$@"; do
  case $word in --json | --csv | --matrix) merge_options+=("$word") ;; esac
done
parts=()
for ((i = 1; i <= shards; i++)); do parts+=("$dir/shard-$i.results"); done

# shellcheck disable=SC2086 # SBATCH_OPTIONS holds several words on purpose
array=$(sbatch --parsable ${SBATCH_OPTIONS:-} --array="1-$shards" \
  --output="$dir/shard-%a.log" "$here/hill-shard.sbatch" "$dir" "$hill" "$@")
array=${array%%;*}
merge_command=$(printf '%q ' "$hill" merge "${merge_options[@]}" "${parts[@]}")
# shellcheck disable=SC2086
merge=$(sbatch --parsable ${SBATCH_OPTIONS:-} --job-name=kraum-hill-merge \
  --dependency="afterok:$array" --kill-on-invalid-dep=yes \
  --output="$dir/hill.out" --error="$dir/merge.err" --wrap "$merge_command")
merge=${merge%%;*}
echo "$array $merge"
