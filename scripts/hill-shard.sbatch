#!/usr/bin/env bash
#SBATCH --job-name=kraum-hill
#SBATCH --cpus-per-task=1
# One shard of a kraum-hill run per task of a Slurm job array: task i of
# --array=1-N plays shard i/N into DIR/shard-i.results.
#
#   sbatch --array=1-N scripts/hill-shard.sbatch DIR HILL [options] WARRIORS...
#
# HILL is the kraum-hill program; the options and warriors are those of the
# whole run. Every task must see the same warrior files (a shared folder).
# scripts/hill-slurm.sh submits the array and the merge job after it.
set -euo pipefail
if [ $# -lt 3 ] || [ -z "${SLURM_ARRAY_TASK_ID:-}" ]; then
  echo "usage: sbatch --array=1-N $0 DIR HILL [options] WARRIORS..." >&2
  exit 2
fi
if [ "${SLURM_ARRAY_TASK_MIN:-1}" != 1 ]; then
  echo "$0: the array must count from 1 (--array=1-N)" >&2
  exit 2
fi
dir=$1
shift
# The hill's threads: the processors Slurm gave this task.
export KRAUM_THREADS=${SLURM_CPUS_PER_TASK:-1}
exec "$@" --shard "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_MAX" \
  --results "$dir/shard-$SLURM_ARRAY_TASK_ID.results"
