#!/usr/bin/env bash
# Plays random battles with two kraum-headless builds and compares their whole
# output and exit status: a check that a faster engine still plays every
# round exactly as a reference build does.
#
#   scripts/differential.sh REFERENCE CANDIDATE BATTLES DIR [DIR ..]
#
# REFERENCE and CANDIDATE are kraum-headless binaries, BATTLES the number of
# battles, each DIR a folder of warrior files (*.red). Each battle draws 2 to 6
# warriors, the round count (1 to 59), the core size (often odd, sometimes either
# side of the largest core kept in 8-byte cells), the cycle and process
# limits, and the placement: -F with a number or a key, -f, or -P for two
# warriors; the candidate runs with 1 to 4 threads and sometimes with -k, -o
# or a -Q query. A battle that differs is printed with its command line and
# the script ends with status 1.
set -uo pipefail

if [ $# -lt 4 ]; then
  sed -n '2,14p' "$0"
  exit 2
fi
reference=$1
candidate=$2
battles=$3
shift 3
mapfile -t files < <(find "$@" -name '*.red' | sort)
if [ ${#files[@]} -lt 2 ]; then
  echo "fewer than two warriors found" >&2
  exit 2
fi

RANDOM=${SEED:-1}
different=0
fought=0
for ((n = 1; n <= battles; n++)); do
  count=$((2 + RANDOM % 5))
  rounds=$((1 + RANDOM % 12))
  [ $((RANDOM % 5)) -eq 0 ] && rounds=$((20 + RANDOM % 40))
  options=(-b -r $rounds)
  case $((RANDOM % 5)) in
    0) options+=(-s $((1201 + 2 * (RANDOM % 4000))) -l 100 -d $((100 + RANDOM % 100))) ;;
    1) options+=(-s $((8000 + RANDOM % 64))) ;;
    2) options+=(-s $((65530 + RANDOM % 12)) -d $((100 + RANDOM % 5000))) ;;  # both cell layouts
    *) ;;
  esac
  [ $((RANDOM % 3)) -eq 0 ] && options+=(-c $((1000 + RANDOM % 20000)))
  [ $((RANDOM % 4)) -eq 0 ] && options+=(-p $((1 + RANDOM % 200)))
  case $((RANDOM % 4)) in
    0) options+=(-F $((RANDOM % 9000))) ;;
    1) options+=(-F "key$RANDOM") ;;
    2) options+=(-f) ;;
    3) if [ "$count" -eq 2 ]; then options+=(-P -F $((RANDOM % 3000 + 1))); else options+=(-f); fi ;;
  esac
  case $((RANDOM % 5)) in
    0) options+=(-k) ;;
    1) options+=(-o) ;;
    2) options+=(-Q $((RANDOM % 2 == 0 ? 1 + RANDOM % count : 101 + RANDOM % count))) ;;
    *) ;;
  esac
  picked=()
  for ((w = 0; w < count; w++)); do picked+=("${files[RANDOM % ${#files[@]}]}"); done
  threads=$((1 + RANDOM % 4))

  expected=$("$reference" "${options[@]}" "${picked[@]}" 2>&1; echo "status $?")
  actual=$(KRAUM_THREADS=$threads "$candidate" "${options[@]}" "${picked[@]}" 2>&1; echo "status $?")
  case $expected in *rror*) ;; *) fought=$((fought + 1)) ;; esac
  if [ "$expected" != "$actual" ]; then
    echo "differs (KRAUM_THREADS=$threads): ${options[*]} ${picked[*]}"
    different=$((different + 1))
  fi
  [ $((n % 250)) -eq 0 ] && echo "$n battles, $different different"
done
echo "$battles battles ($fought without an assembly or option error), $different different"
[ "$different" -eq 0 ]
