#!/usr/bin/env bash
# Completes command lines with qxfont's bash completion, as readline would call it, and checks the
# candidates. Usage: completion-test.sh COMPLETION_FILE QXFONT
set -uo pipefail
completion=$(realpath "$1")
qxfont=$(realpath "$2")

source /usr/share/bash-completion/bash_completion || exit 1
source "$completion" || exit 1
# Outside a completion readline runs, compopt refuses to set options: the candidates are what is checked.
compopt() { :; }
export LC_ALL=C

work=$(mktemp -d) tools=$(mktemp -d)
trap 'rm -rf "$work" "$tools"' EXIT
cd "$work" && mkdir jobs && touch job.qx job.fnt job.qxjob notes.txt
# The font names are read from the job by qxfont itself: a sample job whose names are given blanks, a
# quote, a backslash, an '=' and control characters (a name is free bytes: Latin-1 0x85 is U+0085, a C1
# control), each of the same length as the one it replaces.
ln -s "$qxfont" "$tools/qxfont" && export PATH=$tools:$PATH
qxfont sample --size 0.25 --quiet jobs || exit 1
perl -0777 -pi -e 's/Heading/Head ng/; s/Symbols/Sy"b\\ls/; s/Condensed/Cond=nsed/; s/Narrow/Nar\x01ow/; s/Mono/Mo\x85o/' jobs/demo.qx || exit 1

# The words of LINE (the text before the cursor) as readline splits them: at blanks that no backslash or
# quote keeps, and at '=' when it is a word-break character, which forms a word of its own.
complete_line() {
    local line=$1
    COMP_LINE=$line
    COMP_POINT=${#line}
    COMP_WORDS=()
    local word="" quote="" c i escaped=0 blank=0
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1} blank=0
        if ((escaped)); then
            word+=$c escaped=0
        elif [[ -n $quote ]]; then
            word+=$c
            [[ $c == "$quote" ]] && quote=""
        else
            case $c in
                \\) word+=$c escaped=1 ;;
                \' | \") word+=$c quote=$c ;;
                ' ')
                    [ -n "$word" ] && COMP_WORDS+=("$word")
                    word="" blank=1
                    ;;
                =)
                    [[ $COMP_WORDBREAKS == *=* ]] || { word+=$c && continue; }
                    [ -n "$word" ] && COMP_WORDS+=("$word")
                    COMP_WORDS+=("=")
                    word=""
                    ;;
                *) word+=$c ;;
            esac
        fi
    done
    [ -n "$word" ] && COMP_WORDS+=("$word")
    ((blank)) && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _qxfont qxfont "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failures=0
# LINE|EXPECTED (the sorted candidates, space-separated)
while IFS='|' read -r line expected; do
    [ -z "$line" ] && continue
    got=$(complete_line "$line")
    if [ "$got" != "$expected" ]; then
        echo "'$line': expected '$expected', got '$got'"
        failures=$((failures + 1))
    fi
done <<'CASES'
qxfont |--help --version generate help info sample
qxfont help |generate help info sample
qxfont help info |
qxfont gen|generate
qxfont --v|--version
qxfont info job.qx --|--against --all --capacity --glyph --help --job --jobs --json --keep --map --msb-first --no-job --quiet --text --text-encoding --wide
qxfont info job.qx --against |job.qxjob jobs
qxfont generate job.qx --n|--no-job --no-sync --no-wait
qxfont generate job.qx --s|--save-job
qxfont generate job.qx --job |job.qxjob jobs
qxfont generate job.qx --d|--dry-run
qxfont generate job.qx --o|--output-dir
qxfont sample /tmp/demo --|--force --help --quiet --shape --size
qxfont sample /tmp/demo --shape |sample widths
qxfont generate |job.qx jobs
qxfont info j|job.qx jobs
qxfont sample |jobs
qxfont generate job.qx --keep 1|10= 11= 12= 13= 14= 15= 16= 1=
qxfont generate job.qx --keep 11=|all digits lower none special upper
qxfont generate job.qx --keep 11=l|lower
qxfont generate job.qx --keep 11=digits,u|digits,upper
qxfont generate job.qx --keep 11=digits,|digits,lower digits,special digits,upper
qxfont generate job.qx --keep 11=+lower,+|+lower,+digits +lower,+special +lower,+upper
qxfont generate job.qx --keep Large=digits,upper,s|digits,upper,special
qxfont generate job.qx --keep 11=+l|+lower
qxfont generate job.qx --keep 11=0x3A,-u|0x3A,-upper
qxfont info job.qx --map |1 10 11 12 13 14 15 16 2 3 4 5 6 7 8 9 all
qxfont info job.qx --map a|all
qxfont info job.qx --glyph 1|10: 11: 12: 13: 14: 15: 16: 1:
qxfont info job.qx --glyph 11:0x4|
qxfont generate jobs/demo.qx --keep |$'Mo\302\205o'= $'Nar\001ow'= 10= 11= 12= 13= 14= 15= 16= 1= 2= 3= 4= 5= 6= 7= 8= 9= Bold= Clock= Cond=nsed= Head\ ng= Icons= Large= Medium= Normal= Small= Sy\"b\\ls= Ticker= Tiny= Title= Wide=
qxfont generate jobs/demo.qx --keep Co|Cond=nsed=
qxfont generate jobs/demo.qx --keep Cond=nsed=dig|digits
qxfont generate jobs/demo.qx --keep 'Cond=nsed=dig|Cond=nsed=digits
qxfont generate jobs/demo.qx --keep M|$'Mo\302\205o'= Medium=
qxfont generate jobs/demo.qx --keep Nar|$'Nar\001ow'=
qxfont generate jobs/demo.qx --keep $'Nar|$'Nar\001ow'=
qxfont generate jobs/demo.qx --keep 'Nar|
qxfont generate jobs/demo.qx --keep He|Head\ ng=
qxfont generate jobs/demo.qx --keep Head\ |Head\ ng=
qxfont generate jobs/demo.qx --keep Sy|Sy\"b\\ls=
qxfont generate jobs/demo.qx --keep 'Head |Head ng=
qxfont generate jobs/demo.qx --keep "S|Small= Sy\"b\\ls=
qxfont generate jobs/demo.qx --keep 'S|Small= Sy"b\ls=
qxfont generate jobs/demo.qx --keep Head\ ng=digits,l|digits,lower
qxfont generate jobs/demo.qx --keep 'Head ng'=digits,l|digits,lower
qxfont generate jobs/demo.qx --keep 'Head ng='dig|'Head ng='digits
qxfont generate jobs/demo.qx --keep 'Head ng=dig|Head ng=digits
qxfont generate job.qx --keep 11=digits,@|digits,@job.fnt digits,@job.qx digits,@job.qxjob digits,@jobs/ digits,@notes.txt
qxfont generate job.qx --keep 11=@n|@notes.txt
qxfont generate job.qx --keep 11=@jobs/demo.q|@jobs/demo.qx
qxfont generate job.qx --text n|notes.txt
qxfont generate job.qx --text-encoding |latin-1 utf-8
qxfont generate job.qx --te|--text --text-encoding
qxfont generate job.qx --capacity |
qxfont generate a.qx b.qx -j |
CASES

# Where '=' breaks no word, readline replaces the whole word: the font's name goes back as typed.
COMP_WORDBREAKS=${COMP_WORDBREAKS//=/}
for check in 'qxfont generate jobs/demo.qx --keep Head\ ng=digits,l|Head\ ng=digits,lower' \
    'qxfont generate jobs/demo.qx --keep Cond=nsed=dig|Cond=nsed=digits' \
    'qxfont generate job.qx --keep 11=+lower,+u|11=+lower,+upper' \
    'qxfont generate job.qx --keep 11=digits,@n|11=digits,@notes.txt'; do
    got=$(complete_line "${check%%|*}")
    if [ "$got" != "${check#*|}" ]; then
        echo "'${check%%|*}' without '=' breaking words: expected '${check#*|}', got '$got'"
        failures=$((failures + 1))
    fi
done

[ "$failures" -eq 0 ] && echo "all completions as expected"
exit $((failures > 0))
