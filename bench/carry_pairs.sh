#!/usr/bin/env bash
# Carries listings between the real revisions of a ROM and measures how the labels fare.
# For each pair A -> B: A's first --analyze --system-globals listing, with every label made
# the user's (as if all were written by hand), is carried onto B (--carry, with --analyze
# --system-globals); B's own first listing is made the same way for comparison. Reported per
# pair: A's labels, those carried (placed on B), those marked to check, those not carried or
# refused, and the wrong ones: a carried name that B's own listing puts at another address
# (names made from an address, L60123 and the like, are left out of that count: B names
# its own addresses), with how many of those carry a mark.
#
#   bench/carry_pairs.sh [KORVAND] [ROMS_FOLDER]
#
# Not part of the test suite: the ROM images are not in the repository.
set -u
TOOL=$(realpath "${1:-build/korvand}")
ROMS=$(realpath "${2:-/work/shared/roms}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# old image, its options, new image, its options, extra carry options
PAIRS=(
    "roms85/romsys1|-a1|roms85/romsys1B|-a1|"
    "roms85/romsys2|-a2|roms85/romsys2B|-a2|"
    "roms85/romsys3|-a3|roms85/romsys3B|-a3|"
    "roms85/rom000||roms85/rom000B||"
    "roms85/rom300||roms85/rom300B||"
    "roms85/rom320||roms85/rom320B||"
    "roms85/rom320||roms87/rom320|-87|--carry-model=85"
    "roms85/rom000||roms87/rom000|-87|--carry-model=85"
    "roms85/rom300||roms87/rom300|-87|--carry-model=85"
)

# The labels of a listing's dump: ADDRESS NAME, one a line.
labels() { sed -n 's/^\.lab[ *]\([0-7]*\) \([^ ]*\).*/\1 \2/p' "$1" | tr -d '\r'; }
# The addresses that carry a mark.
marks() { sed -n 's/^\.com[ *]\([0-7]*\) [0-9]* carried? .*/\1/p' "$1" | tr -d '\r' | sort -u; }

printf '%-34s %6s %7s %6s %6s %6s %7s\n' pair labels carried check lost wrong wrongok
for pair in "${PAIRS[@]}"; do
    IFS='|' read -r old oldopts new newopts extra <<<"$pair"
    rm -rf "$WORK"/*
    mkdir -p "$WORK/a" "$WORK/b" "$WORK/own"
    cp "$ROMS/$old" "$WORK/a/old"
    cp "$ROMS/$new" "$WORK/b/new"
    cp "$ROMS/$new" "$WORK/own/new"
    # shellcheck disable=SC2086
    (cd "$WORK/a" && "$TOOL" old $oldopts --analyze --system-globals -q >/dev/null)
    sed -i 's/^\.lab\*/.lab /' "$WORK/a/old.lst"
    # shellcheck disable=SC2086
    (cd "$WORK/own" && "$TOOL" new $newopts --analyze --system-globals -q >/dev/null)
    # shellcheck disable=SC2086
    (cd "$WORK/b" && cp "$WORK/a/old" "$WORK/a/old.lst" . && "$TOOL" new $newopts --analyze --system-globals -q \
        --carry old $extra >"$WORK/summary" 2>&1) || { echo "$pair: the carry failed"; cat "$WORK/summary"; continue; }
    labels "$WORK/a/old.lst" | sort -k2 >"$WORK/old.labels"
    labels "$WORK/b/new.lst" | sort -k2 >"$WORK/carried.labels"
    labels "$WORK/own/new.lst" | sort -k2 >"$WORK/own.labels"
    marks "$WORK/b/new.lst" >"$WORK/marks"
    total=$(wc -l <"$WORK/old.labels")
    carried=$(join -1 2 -2 2 "$WORK/old.labels" "$WORK/carried.labels" | wc -l)
    check=$(sed -n 's/.*; \([0-9]*\) marked.*/\1/p' "$WORK/summary")
    # name, carried address, own address
    join -1 2 -2 2 "$WORK/old.labels" "$WORK/carried.labels" | awk '{print $1, $3}' | sort >"$WORK/placed"
    join "$WORK/placed" <(awk '{print $2, $1}' "$WORK/own.labels" | sort) |
        awk '$2 != $3 && $1 !~ /^[LM][0-7]+$/ {print $2}' | sort >"$WORK/wrong"
    wrong=$(wc -l <"$WORK/wrong")
    wrongok=$(comm -12 "$WORK/wrong" "$WORK/marks" | wc -l)
    printf '%-34s %6d %7d %6s %6d %6d %7d\n' "$old -> $new" "$total" "$carried" "${check:-?}" \
        $((total - carried)) "$wrong" "$wrongok"
done
