#!/usr/bin/env bash
# Runs the first --analyze listing on each real ROM image with its options and reports per
# image: the run's status, whether a second run leaves the listing as it is, the targets
# that fall inside a line (as the run counts them: every address a line names where a label
# would stand, data addresses of loads and stores included; and those of jumps, JSB, GTO and
# DEF lines alone, from the cross-reference), the bytes the analysis marks code / text /
# other data / undecided, and whether the -x source assembles back into the image.
#
#   bench/analyze_roms.sh [KORVAND] [ROMS_FOLDER] [CAPASM_FOLDER]
#
# Not part of the test suite: the ROM images are not in the repository.
set -u
TOOL=$(realpath "${1:-build/korvand}")
ROMS=$(realpath "${2:-/work/shared/roms}")
CAPASM=$(realpath "${3:-/work/shared/tools/capasm}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

printf '%-16s %6s %5s %6s %6s %6s %6s %6s %6s %5s\n' image status fixed inside flow code text data undec -x
total_inside=0
total_flow=0
for path in "$ROMS"/roms85/* "$ROMS"/roms87/*; do
    [ -f "$path" ] || continue
    folder=$(basename "$(dirname "$path")")
    name=$(basename "$path")
    options=()
    [ "$folder" = roms87 ] && options+=(-87)
    case "$name" in
        romsys1*) options+=(-a1) ;;
        romsys2*) options+=(-a2) ;;
        romsys3*) options+=(-a3) ;;
    esac
    dir="$WORK/$folder-$name"
    mkdir -p "$dir"
    cp "$path" "$dir/rom"
    (cd "$dir" && "$TOOL" rom "${options[@]}" --system-globals --analyze > first.txt)
    status=$?
    cp "$dir/rom.lst" "$dir/first.lst" 2>/dev/null
    (cd "$dir" && "$TOOL" rom "${options[@]}" --system-globals --analyze > second.txt)
    if diff -q <(tail -n +2 "$dir/first.lst") <(tail -n +2 "$dir/rom.lst") > /dev/null; then fixed=yes; else fixed=no; fi
    inside=$(sed -n 's/^WARNING: targets inside a line, not labelled: \([0-9]*\).*/\1/p' "$dir/first.txt")
    inside=${inside:-0}
    total_inside=$((total_inside + inside))
    (cd "$dir" && "$TOOL" rom "${options[@]}" --system-globals --xref -q > /dev/null && cp rom.lst xref.lst)
    flow=$(python3 "$(dirname "$0")/inside_targets.py" "$dir/xref.lst" "$dir/rom.xrf" "$dir/rom")
    total_flow=$((total_flow + flow))
    read -r code text data undecided < <(sed -n 's/^Analysis: \([0-9]*\) bytes code, \([0-9]*\) text, \([0-9]*\) other data, \([0-9]*\) undecided.*/\1 \2 \3 \4/p' "$dir/first.txt")
    exact=no
    if (cd "$dir" && "$TOOL" rom "${options[@]}" --system-globals -x -q > /dev/null) &&
       (cd "$dir" && python3 "$CAPASM/start.py" capasm rom.src -s 8 -b rom.new > capasm.txt 2>&1) &&
       cmp -s "$dir/rom" "$dir/rom.new"; then
        exact=yes
    fi
    printf '%-16s %6s %5s %6s %6s %6s %6s %6s %6s %5s\n' "$folder/$name" "$status" "$fixed" "$inside" "$flow" \
        "${code:-?}" "${text:-?}" "${data:-?}" "${undecided:-?}" "$exact"
    [ -n "${KEEP:-}" ] && mkdir -p "$KEEP" && cp "$dir/first.lst" "$KEEP/$folder-$name.lst"
done
echo "targets inside a line, all images: $total_inside (jumps, JSB, GTO and DEF: $total_flow)"
