#!/usr/bin/env bash
# Named lists from the learner's side: the importer writes a list into its own folder,
# the launcher starts the drill there and lists the lists, each list keeps its own
# settings, and a bad name or an unwritable folder is refused with nothing made or lost.
#   named-lists.sh LAUNCHER IMPORTER SAMPLE_LIST
# LAUNCHER is the configured launcher script; the drill is a stand-in that reports where
# it was started and plays by writing a place into its Vantoro.ini. For the folder's lock
# it can say it runs (STANDIN_READY) and wait (STANDIN_WAIT), both FIFOs the test opens,
# leave an editor running that waits on one (STANDIN_EDITOR), or crash (STANDIN_CRASH). It
# appends the lines of STANDIN_EVENTS ("miss" or "match", then the card's three texts, tabs
# between) to the history it is given, each after the time, as a drill does.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"

launcher=$1 importer=$2 sample=$3
work=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-lists.XXXXXX")
# A check that fails midway leaves no stand-in drill waiting behind it, which would hold
# the test's output open until its time limit.
trap 'kill $(jobs -p) 2>/dev/null || :; chmod -R u+w "$work" 2>/dev/null || :; rm -rf "$work"' EXIT
chmod 755 "$work" # a child without root's rights must reach the programs and folders

# An installation of its own: the launcher, the real importer and a stand-in drill.
mkdir -p "$work/bin" "$work/share/vantoro"
cp "$launcher" "$work/bin/vantoro-launcher"
cp "$importer" "$work/bin/vantoro-import"
cp "$sample" "$work/share/vantoro/kanjilst.txt"
cat >"$work/bin/vantoro" <<'STANDIN'
#!/bin/sh
{ pwd -P; for arg in "$@"; do printf '<%s>\n' "$arg"; done; } >"$STANDIN_REPORT"
if [ "${1:-}" = --history ] && [ -n "${STANDIN_EVENTS:-}" ]; then
    printf '%s\n' "$STANDIN_EVENTS" | while IFS= read -r event; do
        printf '%s\t%s\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$event"
    done >>"$2"
fi
if [ -n "${STANDIN_PLACE:-}" ]; then
    printf '[Configuration]\r\nspnStart=%s\r\nspnNumStudy=12\r\n' "$STANDIN_PLACE" >Vantoro.ini
fi
if [ -n "${STANDIN_EDITOR:-}" ]; then
    (read -r _ <"$STANDIN_EDITOR") >/dev/null 2>&1 &
fi
if [ -n "${STANDIN_READY:-}" ]; then echo running >"$STANDIN_READY"; fi
if [ -n "${STANDIN_WAIT:-}" ]; then read -r _ <"$STANDIN_WAIT"; fi
if [ -n "${STANDIN_CRASH:-}" ]; then kill -KILL $$; fi
STANDIN
chmod 755 "$work/bin/"*

export HOME=$work/home XDG_DATA_HOME=$work/data STANDIN_REPORT=$work/report
mkdir -p "$HOME"
lists=$XDG_DATA_HOME/vantoro/lists
launch() { STANDIN_PLACE=${place:-} "$work/bin/vantoro-launcher" "$@"; }
import() { "$work/bin/vantoro-import" "$@"; }
started_in() { [[ "$(head -n 1 "$work/report")" == "$(cd "$1" && pwd -P)" ]]; }
# The drill was given the history of the folder named, then the arguments after it.
records_into() {
    local expected=$'<--history>\n<'"$1/history.tsv>"
    (($# == 1)) || expected+=$'\n'"$2"
    [[ "$(tail -n +2 "$work/report")" == "$expected" ]]
}

# --- The round trip: import a list, start it, play, start another, come back.
printf '一\tイチ\tone\n二\tニ\ttwo\n三\tサン\tthree\n' >"$work/grade1.tsv"
import table "$work/grade1.tsv" --list grade1 2>"$work/err" || fail "import --list: $(cat "$work/err")"
[[ "$(cat "$lists/grade1/kanjilst.txt")" == $'一|イチ|one\n二|ニ|two\n三|サン|three' ]] ||
    fail "the named list holds: $(cat "$lists/grade1/kanjilst.txt")"

place=3 launch --list grade1 -style Fusion || fail "launcher --list grade1"
started_in "$lists/grade1" || fail "grade1 was started in $(head -n 1 "$work/report")"
records_into "$lists/grade1" $'<-style>\n<Fusion>' ||
    fail "the history and the other arguments were not passed on: $(cat "$work/report")"

# A name that holds no list is a slip, not a new list: the lists there are are named, the
# nearest first, with the way to make it; nothing is made.
mkdir -p "$lists/ohter" "$lists/zzz-far"
printf 'a|b|c\n' >"$lists/ohter/KanjiLst.TXT"
ln -s ../grade1/kanjilst.txt "$lists/zzz-far/kanjilst.txt"
status=0
launch --list=other 2>"$work/err" || status=$?
((status == 2)) || fail "launcher --list of a list not there exited $status"
[[ "$(cat "$work/err")" == "vantoro-launcher: there is no list other"$'\n'\
"vantoro-launcher: the lists are: ohter, grade1, zzz-far"$'\n'\
'vantoro-launcher: "vantoro-launcher --new other" makes it with a copy of the sample list' ]] ||
    fail "launcher --list of a list not there said: $(cat "$work/err")"
[[ ! -e "$lists/other" ]] || fail "a list not there was made"
rm -rf "$lists/ohter" "$lists/zzz-far"
place=9 launch --new=other || fail "launcher --new=other"
started_in "$lists/other" || fail "other was started in $(head -n 1 "$work/report")"
cmp -s "$lists/other/kanjilst.txt" "$sample" || fail "a new list did not get the sample list"

place= launch --list grade1 || fail "launcher --list grade1, again"
started_in "$lists/grade1" || fail "grade1 was not started again in its folder"
grep -q '^spnStart=3' "$lists/grade1/Vantoro.ini" || fail "grade1 lost its place"
grep -q '^spnStart=9' "$lists/other/Vantoro.ini" || fail "other lost its place"

cards=$(grep -c '' "$sample")
out=$(launch --lists) || fail "launcher --lists: $out"
[[ "$out" == "grade1 3 0"$'\n'"other $cards 0" ]] || fail "launcher --lists printed: $out"

# --lists counts as the drill loads (a byte-order mark, CR LF or CR lines, the end at 0x1A, a
# KANJILST.TXT), lists folders by hand beside the importer's, and shows a name that is no
# list name escaped: a line break or an escape sequence in it neither breaks the line nor
# reaches the terminal. Hidden folders and plain files are no lists.
mkdir -p "$lists/bom-crlf" "$lists/cr-only" "$lists/end-mark" "$lists/Upper" "$lists/no-list" \
    "$lists/.hidden" "$lists/$(printf 'two\nlines')" "$lists/$(printf 'red\033[31m')"
printf '\xef\xbb\xbfa|b|c\r\nd|e|f\r\n' >"$lists/bom-crlf/kanjilst.txt"
printf 'a|b|c\rd|e\nf|g\rh|i|j' >"$lists/cr-only/kanjilst.txt"
printf 'a|b|c\n\x1a\nd|e|f\n' >"$lists/end-mark/kanjilst.txt"
printf 'a|b|c\n\nd|e|f\n' >"$lists/Upper/KANJILST.TXT"
printf 'a|b|c\n' >"$lists/.hidden/kanjilst.txt"
printf 'a|b|c\n' >"$lists/plain-file"
ln -s grade1 "$lists/linked"
status=0
out=$(launch --lists 2>"$work/err") || status=$?
((status == 0)) || fail "launcher --lists with lists it cannot count exited $status"
[[ "$out" == $'Upper 3 0\nbom-crlf 2 0\ncr-only 3 0\nend-mark 1 0\ngrade1 3 0\nlinked 3 0\nother '"$cards 0" ]] ||
    fail "launcher --lists printed: $out"
[[ "$(cat "$work/err")" == \
    "vantoro-launcher: no-list: cannot read $lists/no-list/kanjilst.txt: No such file or directory"$'\n'\
'vantoro-launcher: "red\x1b[31m": list name "red\x1b[31m" holds "\x1b" (U+001B); a name has letters, digits, "-", "_" and "." only'$'\n'\
'vantoro-launcher: "two\nlines": list name "two\nlines" holds "\n" (U+000A); a name has letters, digits, "-", "_" and "." only' ]] ||
    fail "launcher --lists said: $(cat -A "$work/err")"
# Each count is the one the drill's loader gives, which check --count reports.
for name in bom-crlf cr-only end-mark grade1; do
    [[ "$out" == *"$name $(import check --count --list "$name") 0"* ]] || fail "$name: another count than check's"
done
rm -rf "$lists/bom-crlf" "$lists/cr-only" "$lists/end-mark" "$lists/Upper" "$lists/no-list" \
    "$lists/.hidden" "$lists/$(printf 'two\nlines')" "$lists/$(printf 'red\033[31m')" \
    "$lists/plain-file" "$lists/linked"

# Without --list the launcher starts where it always did, with every argument.
place= launch one "two words" || fail "launcher without --list"
started_in "$XDG_DATA_HOME/vantoro" || fail "the default list was not started in its folder"
records_into "$XDG_DATA_HOME/vantoro" $'<one>\n<two words>' || fail "arguments: $(cat "$work/report")"

# --- Replacing a list needs --force and sets its start back to 1, other settings kept.
printf '四\tシ\tfour\n' >"$work/four.tsv"
status=0
import table "$work/four.tsv" --list grade1 2>"$work/err" || status=$?
((status == 2)) || fail "replacing without --force exited $status"
grep -q 'there already; --force replaces it' "$work/err" || fail "no --force message: $(cat "$work/err")"
grep -q '^spnStart=3' "$lists/grade1/Vantoro.ini" || fail "a refused import changed the settings"
import table "$work/four.tsv" --list grade1 --force 2>"$work/err" || fail "import --force: $(cat "$work/err")"
[[ "$(cat "$lists/grade1/kanjilst.txt")" == '四|シ|four' ]] || fail "the list was not replaced"
[[ "$(cat "$lists/grade1/Vantoro.ini")" == $'[Configuration]\r\nspnStart=1\r\nspnNumStudy=12\r' ]] ||
    fail "the settings after a replaced list: $(cat -A "$lists/grade1/Vantoro.ini")"

# --- Names that are no list name, and -o with --list: exit 2, nothing made.
before=$(cd "$work" && find . | sort)
for name in .. ../grade1 a/b .hidden "" "two words" "$(printf 'か\xe3\x82\x99')" \
    "$(printf 'x%.0s' {1..256})"; do
    status=0
    import table "$work/four.tsv" --list "$name" --force 2>"$work/err" || status=$?
    ((status == 2)) || fail "import --list \"$name\" exited $status"
    status=0
    launch --list "$name" 2>"$work/err" || status=$?
    ((status == 2)) || fail "launcher --list \"$name\" exited $status"
    grep -q '^vantoro-launcher: .*list name' "$work/err" ||
        fail "launcher --list \"$name\" said: $(cat "$work/err")"
done
status=0
import table "$work/four.tsv" --list grade1 -o "$work/out.txt" 2>"$work/err" || status=$?
((status == 2)) || fail "-o with --list exited $status"
[[ "$(cd "$work" && find . | sort)" == "$before" ]] || fail "a refused name made or changed files"
# A name of 255 bytes in letters of any script is one.
long=$(printf '漢%.0s' {1..85})
import table "$work/four.tsv" --list "$long" 2>"$work/err" || fail "a name of 255 bytes: $(cat "$work/err")"
[[ -f "$lists/$long/kanjilst.txt" ]] || fail "the list of a 255-byte name was not written"

# --- A list folder that cannot be written: refused whole, nothing changed.
as_learner=()
((EUID != 0)) || as_learner=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
chmod -R a+rX "$work"
mkdir -p "$lists/locked"
printf 'old|list|kept\n' >"$lists/locked/kanjilst.txt"
printf '[Configuration]\nspnStart=5\n' >"$lists/locked/Vantoro.ini"
chmod 555 "$lists/locked"
status=0
"${as_learner[@]}" "$work/bin/vantoro-import" table "$work/four.tsv" --list locked --force \
    2>"$work/err" || status=$?
((status == 2)) || fail "an import into an unwritable list folder exited $status"
grep -q 'cannot write' "$work/err" || fail "no message for the unwritable folder: $(cat "$work/err")"
[[ "$(cat "$lists/locked/kanjilst.txt")" == 'old|list|kept' ]] || fail "the locked list changed"
grep -q '^spnStart=5' "$lists/locked/Vantoro.ini" || fail "the locked list's settings changed"
[[ "$(ls -A "$lists/locked")" == $'Vantoro.ini\nkanjilst.txt' ]] || fail "files were left in the locked folder"
mkdir -p "$lists/empty"
chmod 555 "$lists/empty"
status=0
"${as_learner[@]}" env STANDIN_REPORT="$work/report-nobody" "$work/bin/vantoro-launcher" --new empty \
    2>"$work/err" || status=$?
((status == 1)) || fail "the launcher in an unwritable empty list folder exited $status"
grep -q 'cannot copy the sample card list' "$work/err" || fail "the launcher said: $(cat "$work/err")"
[[ -z "$(ls -A "$lists/empty")" ]] || fail "the launcher left files in the unwritable folder"
chmod 755 "$lists/locked" "$lists/empty"

# --- One drill a folder: the launcher holds the folder's lock while the drill runs. Two
# stand-ins wait, one in a named list and one in the default folder; each says it runs.
mkfifo "$work/ready" "$work/go-list" "$work/go-default" "$work/editor"
# Held open for reading and writing by the test itself, so that a stand-in closing its end
# after its line is never an end of file for the next read.
exec {ready}<>"$work/ready"
STANDIN_READY=$work/ready STANDIN_WAIT=$work/go-list launch --list grade1 &
drill_list=$!
read -r _ <&"$ready"
STANDIN_READY=$work/ready STANDIN_WAIT=$work/go-default launch &
drill_default=$!
read -r _ <&"$ready"
cp "$lists/grade1/kanjilst.txt" "$work/grade1-before"
cp "$lists/grade1/Vantoro.ini" "$work/grade1-ini-before"
for start in "--list grade1" ""; do
    status=0
    # shellcheck disable=SC2086 # the launcher's arguments, split on purpose
    launch $start 2>"$work/err" || status=$?
    ((status == 2)) || fail "a second start of an open folder (${start:-default}) exited $status"
    grep -q 'is open in a drill' "$work/err" || fail "a second start said: $(cat "$work/err")"
done
status=0
import table "$work/four.tsv" --list grade1 --force 2>"$work/err" || status=$?
((status == 2)) || fail "import --list into an open list exited $status"
grep -q 'is open in a drill' "$work/err" || fail "import --list said: $(cat "$work/err")"
status=0
import table "$work/four.tsv" -o "$lists/grade1/kanjilst.txt" --force 2>"$work/err" || status=$?
((status == 2)) || fail "import -o into an open list exited $status"
status=0
launch --remove grade1 2>"$work/err" || status=$?
((status == 2)) || fail "--remove of an open list exited $status"
grep -q 'is open in a drill' "$work/err" || fail "--remove of an open list said: $(cat "$work/err")"
cmp -s "$lists/grade1/kanjilst.txt" "$work/grade1-before" || fail "a refused write changed the list"
cmp -s "$lists/grade1/Vantoro.ini" "$work/grade1-ini-before" || fail "a refused write changed the settings"
echo >"$work/go-list"
wait "$drill_list" || fail "the waiting drill of grade1 failed"
echo >"$work/go-default"
wait "$drill_default" || fail "the waiting drill of the default folder failed"
place= launch --list grade1 || fail "grade1 did not start once its drill had ended"

# The lock ends with the drill, not with an editor it started, and after a crash.
STANDIN_EDITOR=$work/editor launch --list grade1 || fail "the drill that starts an editor"
launch --list grade1 2>"$work/err" || fail "the editor held the lock: $(cat "$work/err")"
echo >"$work/editor"
status=0
STANDIN_CRASH=1 launch --list grade1 || status=$?
((status == 128 + 9)) || fail "a drill killed by SIGKILL gave the launcher status $status"
launch --list grade1 || fail "the lock outlived a crashed drill"
# A program the lock cannot run gives the shell's statuses: 127 when it is not there, 126
# when it cannot be run; the lock is given back either way.
printf 'not a program\n' >"$work/not-executable"
chmod 0644 "$work/not-executable"
for case in "$work/absent:127" "$work/not-executable:126"; do
    status=0
    import lock -- "$lists/grade1" "${case%:*}" 2>"$work/err" || status=$?
    ((status == ${case##*:})) || fail "lock of ${case%:*} exited $status: $(cat "$work/err")"
    grep -q 'cannot run' "$work/err" || fail "lock of ${case%:*} said: $(cat "$work/err")"
done
launch --list grade1 || fail "a lock whose program could not run was kept"
# -o takes the lock of a folder that has a lock file, and makes none.
mkdir "$work/plain"
import table "$work/four.tsv" -o "$work/plain/kanjilst.txt" 2>"$work/err" || fail "-o: $(cat "$work/err")"
[[ "$(ls -A "$work/plain")" == kanjilst.txt ]] || fail "-o made a lock file: $(ls -A "$work/plain")"

# --- Removing a list: only the files Vantoro makes there, never a folder of other files.
place= launch --new gone || fail "launcher --new gone"
printf 'x\n' >"$lists/gone/history.tsv"
printf 'mine\n' >"$lists/gone/notes.txt"
mkdir "$lists/gone/KANJILST.TXT" # a folder of the learner's, though named as a card list
status=0
launch --remove gone 2>"$work/err" || status=$?
((status == 2)) || fail "--remove of a folder with the learner's file exited $status"
grep -q 'notes.txt' "$work/err" || fail "--remove did not name the other file: $(cat "$work/err")"
grep -q 'KANJILST.TXT' "$work/err" || fail "--remove did not name the folder: $(cat "$work/err")"
[[ -f "$lists/gone/notes.txt" && -f "$lists/gone/kanjilst.txt" && -d "$lists/gone/KANJILST.TXT" ]] ||
    fail "--remove lost files"
rm "$lists/gone/notes.txt"
rmdir "$lists/gone/KANJILST.TXT"
out=$(launch --remove gone) || fail "--remove gone: $out"
[[ "$out" == *"removed $lists/gone/history.tsv"* && "$out" == *"removed $lists/gone" ]] ||
    fail "--remove printed: $out"
[[ ! -e "$lists/gone" ]] || fail "--remove left the folder"
[[ -z "$(find "$lists" -maxdepth 1 -name '.*')" ]] || fail "--remove left a hidden folder"
status=0
launch --remove gone 2>"$work/err" || status=$?
((status == 2)) || fail "--remove of a list not there exited $status"
# --- The round: drill (misses recorded), review, drill the review (recorded into the list's
# history), review again, remove.
printf '一\tイチ\tone\n二\tニ\ttwo\n三\tサン\tthree\n' >"$work/n5.tsv"
import table "$work/n5.tsv" --list n5 2>"$work/err" || fail "import --list n5: $(cat "$work/err")"
status=0
launch --review n5 2>"$work/err" || status=$?
((status == 2)) || fail "--review of a list without history exited $status"
grep -q 'no card of the list n5 to review' "$work/err" || fail "--review without history said: $(cat "$work/err")"
[[ ! -e "$lists/n5.review" ]] || fail "a review that found nothing left a list"
STANDIN_EVENTS=$'miss\t一\tイチ\tone\nmiss\t二\tニ\ttwo\nmatch\t三\tサン\tthree\nmiss\t二\tニ\ttwo' \
    place=2 launch --list n5 || fail "launcher --list n5"
records_into "$lists/n5" || fail "n5 was not recorded: $(cat "$work/report")"
[[ "$(grep -c '' "$lists/n5/history.tsv")" == 4 ]] || fail "the history holds: $(cat "$lists/n5/history.tsv")"
# Read whole first: grep -q leaves at its match, and the launcher writing on would then
# end by SIGPIPE.
out=$(launch --lists) || fail "--lists before the review: $out"
grep -qx 'n5 3 2' <<<"$out" || fail "--lists before the review: $out"
STANDIN_EVENTS=$'match\t二\tニ\ttwo' launch --review n5 -style Fusion 2>"$work/err" ||
    fail "--review n5: $(cat "$work/err")"
started_in "$lists/n5.review" || fail "the review was started in $(head -n 1 "$work/report")"
records_into "$lists/n5" $'<-style>\n<Fusion>' || fail "the review recorded elsewhere: $(cat "$work/report")"
[[ "$(cat "$lists/n5.review/kanjilst.txt")" == $'二|ニ|two\n一|イチ|one' ]] ||
    fail "the review holds: $(cat "$lists/n5.review/kanjilst.txt")"
[[ "$(cat "$lists/n5.review/.vantoro-review-of")" == n5 ]] || fail "the review's mark is wrong"
[[ "$(cat "$lists/n5.review/Vantoro.ini")" == $'[Configuration]\r\nspnStart=1\r\nspnNumStudy=12\r' ]] ||
    fail "the review's settings: $(cat -A "$lists/n5.review/Vantoro.ini")"
[[ "$(tail -n 1 "$lists/n5/history.tsv")" == *$'\tmatch\t二\tニ\ttwo' ]] || fail "the review's match is not in n5's history"
# --list of the review records into n5's history too; a drill started there by hand does not.
place=2 launch --list n5.review || fail "--list n5.review"
records_into "$lists/n5" || fail "--list n5.review recorded elsewhere: $(cat "$work/report")"
place= launch --review=n5 || fail "--review=n5 again"
grep -q '^spnStart=1' "$lists/n5.review/Vantoro.ini" || fail "a new review kept the old start"

# Refusals, each exit 2 with nothing started: a --history of the learner's own, a review open
# in a drill (it holds n5's lock too), a list by that name no review made, a name too long.
rm -f "$work/report"
for args in "--history $work/h.tsv" "--list n5 --history=$work/h.tsv"; do
    status=0
    # shellcheck disable=SC2086 # the launcher's arguments, split on purpose
    launch $args 2>"$work/err" || status=$?
    ((status == 2)) || fail "launcher $args exited $status"
    grep -q 'records into' "$work/err" || fail "launcher $args said: $(cat "$work/err")"
done
[[ ! -e "$work/report" && ! -e "$work/h.tsv" ]] || fail "a refused --history started a drill"
STANDIN_READY=$work/ready STANDIN_WAIT=$work/go-list launch --list n5.review &
drill_review=$!
read -r _ <&"$ready"
cp "$lists/n5.review/kanjilst.txt" "$work/review-before"
for args in "--review n5" "--list n5" "--remove n5"; do
    status=0
    # shellcheck disable=SC2086 # the launcher's arguments, split on purpose
    launch $args 2>"$work/err" || status=$?
    ((status == 2)) || fail "launcher $args with the review open exited $status"
    grep -q 'is open in a drill' "$work/err" || fail "launcher $args said: $(cat "$work/err")"
done
cmp -s "$lists/n5.review/kanjilst.txt" "$work/review-before" || fail "a refused review changed the list"
echo >"$work/go-list"
wait "$drill_review" || fail "the waiting review drill failed"
import table "$work/n5.tsv" --list mine 2>/dev/null || fail "import --list mine"
import table "$work/n5.tsv" --list mine.review 2>/dev/null || fail "import --list mine.review"
cp "$lists/n5/history.tsv" "$lists/mine/history.tsv"
status=0
launch --review mine 2>"$work/err" || status=$?
((status == 2)) || fail "--review over a list no review made exited $status"
grep -q 'holds a list that no review made' "$work/err" || fail "--review mine said: $(cat "$work/err")"
[[ "$(cat "$lists/mine.review/kanjilst.txt")" == $'一|イチ|one\n二|ニ|two\n三|サン|three' ]] ||
    fail "--review replaced a list no review made"
long=$(printf 'x%.0s' {1..250})
import table "$work/n5.tsv" --list "$long" 2>/dev/null || fail "import --list of a 250-byte name"
status=0
launch --review "$long" 2>"$work/err" || status=$?
((status == 2)) || fail "--review of a name that would pass 255 bytes exited $status"
grep -q 'list name' "$work/err" || fail "--review of a long name said: $(cat "$work/err")"

# A review that finds nothing removes the review before and starts nothing.
rm -f "$work/report"
printf '%s\tmatch\t二\tニ\ttwo\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" \
    "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >>"$lists/n5/history.tsv"
cp -r "$lists/n5.review" "$work/n5.review-kept"
sed -i '/\tmiss\t一/d' "$lists/n5/history.tsv"
status=0
launch --review n5 2>"$work/err" || status=$?
((status == 2)) || fail "a review that found nothing exited $status"
grep -q 'no card of the list n5 to review' "$work/err" || fail "the empty review said: $(cat "$work/err")"
[[ ! -e "$lists/n5.review" && ! -e "$work/report" ]] || fail "the empty review kept the old one or started a drill"

# --remove takes the list's review with it, never a list by that name no review made.
cp -r "$work/n5.review-kept" "$lists/n5.review"
out=$(launch --remove n5) || fail "--remove n5: $out"
[[ ! -e "$lists/n5" && ! -e "$lists/n5.review" ]] || fail "--remove n5 left: $(ls "$lists")"
[[ "$out" == *"removed $lists/n5.review" ]] || fail "--remove n5 printed: $out"
rm -f "$lists/mine/history.tsv"
launch --remove mine >/dev/null || fail "--remove mine"
[[ -d "$lists/mine.review" ]] || fail "--remove mine removed a list no review made"

# The default folder's review lives in its folder review/ and records into its history.
printf '一|イチ|one\n二|ニ|two\n' >"$XDG_DATA_HOME/vantoro/kanjilst.txt"
STANDIN_EVENTS=$'miss\t二\tニ\ttwo' launch || fail "the default folder's drill"
launch --review 2>"$work/err" || fail "--review of the default folder: $(cat "$work/err")"
started_in "$XDG_DATA_HOME/vantoro/review" || fail "the default review started in $(head -n 1 "$work/report")"
records_into "$XDG_DATA_HOME/vantoro" || fail "the default review recorded elsewhere: $(cat "$work/report")"
[[ "$(cat "$XDG_DATA_HOME/vantoro/review/kanjilst.txt")" == '二|ニ|two' ]] ||
    fail "the default review holds: $(cat "$XDG_DATA_HOME/vantoro/review/kanjilst.txt")"
echo "named-lists: all checks passed"
