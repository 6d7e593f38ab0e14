#!/usr/bin/env bash
# Runs each real ROM image in every combination of the window and model options (none,
# -a1, -a2, -a3, each without and with -87) and prints, per image, the options that fit it,
# the hint of each combination ("-" for none, "+" for a hint that names exactly the fitting
# options, "?" for any other hint), how many of the wrong combinations got a hint, and any
# hint where the options fit. With -v each hint line is printed as well.
#
#   bench/option_hints.sh [-v] [KORVAND] [ROMS_FOLDER]
#
# Not part of the test suite: the ROM images are not in the repository.
set -u
VERBOSE=
if [ "${1:-}" = -v ]; then VERBOSE=1; shift; fi
TOOL=$(realpath "${1:-build/korvand}")
ROMS=$(realpath "${2:-/work/shared/roms}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

COMBINATIONS=("" "-a1" "-a2" "-a3" "-87" "-a1 -87" "-a2 -87" "-a3 -87")
legend="hints: one mark per combination, in this order:"
for combination in "${COMBINATIONS[@]}"; do legend+=" [${combination:-none}]"; done
echo "$legend"
printf '%-16s %-8s %-8s %-8s %s\n' image right hints hinted/wrong "false hints"
total_wrong=0
total_hinted=0
total_false=0
for path in "$ROMS"/roms85/* "$ROMS"/roms87/*; do
    [ -f "$path" ] || continue
    folder=$(basename "$(dirname "$path")")
    name=$(basename "$path")
    window=""
    case "$name" in
        romsys1*) window=-a1 ;;
        romsys2*) window=-a2 ;;
        romsys3*) window=-a3 ;;
    esac
    model=""
    [ "$folder" = roms87 ] && model=-87
    right=$(echo "$window $model" | xargs)
    cp "$path" "$WORK/rom"
    marks=""
    wrong=0
    hinted=0
    false_hints=0
    for combination in "${COMBINATIONS[@]}"; do
        rm -f "$WORK/rom.lst"
        # shellcheck disable=SC2086
        hint=$(cd "$WORK" && "$TOOL" rom $combination | grep '^Hint: ' | tr -d '\r')
        if [ "$combination" = "$right" ]; then
            [ -n "$hint" ] && false_hints=$((false_hints + 1))
        else
            wrong=$((wrong + 1))
            [ -n "$hint" ] && hinted=$((hinted + 1))
        fi
        if [ -z "$hint" ]; then
            marks+="-"
        else
            # The hint names the fitting options when its with/without lists turn the
            # combination into them.
            fixed=" $combination "
            with=$(sed -n 's/.*; run it with \([^,]*\).*/\1/p' <<< "$hint")
            without=$(sed -n 's/.*without \(.*\)$/\1/p' <<< "$hint")
            for option in $without; do fixed=${fixed/ $option / }; done
            for option in $with; do
                case "$option" in -a*) fixed=${fixed/ -a[123] / } ;; esac
                fixed+=" $option "
            done
            if [ "$(tr ' ' '\n' <<< "$fixed" | sort | xargs)" = "$(tr ' ' '\n' <<< "$right" | sort | xargs)" ]; then
                marks+="+"
            else
                marks+="?"
            fi
            [ -n "$VERBOSE" ] && echo "  $folder/$name [$combination]: $hint"
        fi
    done
    total_wrong=$((total_wrong + wrong))
    total_hinted=$((total_hinted + hinted))
    total_false=$((total_false + false_hints))
    printf '%-16s %-8s %-8s %-8s %s\n' "$folder/$name" "${right:-none}" "$marks" "$hinted/$wrong" "$false_hints"
done
echo "wrong combinations hinted: $total_hinted/$total_wrong; hints where the options fit: $total_false"
