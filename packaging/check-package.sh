#!/usr/bin/env bash
# Builds and checks the Debian package of the source tree:
#   packaging/check-package.sh [--debs DIR] BUILD_DIR [ROOT_DIR]
# BUILD_DIR is a configured build of the tree, which gives the version (its file VERSION).
# The script exports the tree with git archive, builds the source and binary packages
# from debian/ with `dpkg-buildpackage -us -uc` (the tests run in that build), builds
# again without the tests in another folder, and twice more with reprotest, and compares
# the packages byte for byte (diffoscope shows a difference), holds the result to what Debian asks of a package
# (lintian --pedantic on the .changes, the hardening of every program, the manual pages,
# the changelog and the copyright file), looks at the files and the Depends, unpacks the
# package into a temporary root (or into ROOT_DIR, an empty folder that is left for later
# checks), validates the menu entry and the AppStream data, tries the launcher with a
# stand-in program, and then starts the unpacked launcher under Xvfb as a learner
# starting it from the menu would (packaging/launcher-check.sh: first run in a fresh home
# folder, message dismissed with Enter, main window closed through the window manager).
# With --debs, the .changes and the packages it lists are copied to DIR. Exits non-zero
# with a message on any failure.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
app_id=example.quorlin.Vantoro
# shellcheck source=scripts/lib.sh
source "$here/../scripts/lib.sh"

debs_out=
if [[ "${1:-}" == --debs ]]; then
    (($# >= 2)) || fail "--debs needs a folder"
    debs_out=$2
    shift 2
fi
(($# == 1 || $# == 2)) || fail "usage: $0 [--debs DIR] BUILD_DIR [ROOT_DIR]"
[[ -d "$1" ]] || fail "no build folder $1"
build=$(cd "$1" && pwd)
[[ -f "$build/VERSION" ]] || fail "$build has no VERSION: configure it again"
version=$(cat "$build/VERSION")
source_tree=$(cd "$here/.." && pwd)
git -C "$source_tree" rev-parse --git-dir >/dev/null 2>&1 ||
    fail "$source_tree is no git checkout: the package is built from a git export of it"

# The tools, each with the Debian package that has it.
tools=(desktop-file-validate:desktop-file-utils appstreamcli:appstream
    dpkg-buildpackage:dpkg-dev dh:debhelper diffoscope:diffoscope-minimal reprotest:reprotest
    faketime:faketime
    Xvfb:xvfb xauth:xauth xdotool:xdotool xwininfo:x11-utils
    import:imagemagick openbox:openbox wmctrl:wmctrl lintian:lintian
    hardening-check:devscripts dpkg-parsechangelog:dpkg-dev man:man-db)
missing=()
for pair in "${tools[@]}"; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair#*:}")
done
((${#missing[@]} == 0)) || install_missing "${missing[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/vantoro-package.XXXXXX")
trap 'remove_or_keep $? "$work"' EXIT

# The source package is built from what git holds of the tree: the working tree's files,
# committed or not, untracked ones too, without what .gitignore leaves out (build
# folders, demo/). A temporary index takes them, so the caller's index stays as it is.
note "exporting the source tree with git archive"
index=$work/index
cp "$(git -C "$source_tree" rev-parse --path-format=absolute --git-path index)" "$index"
GIT_INDEX_FILE=$index git -C "$source_tree" add -A
tree=$(GIT_INDEX_FILE=$index git -C "$source_tree" write-tree)
git -C "$source_tree" archive --format=tar --prefix="vantoro-$version/" "$tree" >"$work/source.tar"

# Four builds in four folders, one after the other: the first runs the tests
# (dh_auto_test) and is the one checked below; the others go without them and are
# compared byte for byte with it: a plain second build, and the two builds of reprotest.
if [[ -z "${DEB_BUILD_OPTIONS:-}" ]] || [[ "$DEB_BUILD_OPTIONS" != *parallel=* ]]; then
    export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
fi
build_package() {
    local folder=$1 what=$2 options=$3
    mkdir -p "$folder"
    tar -x -C "$folder" -f "$work/source.tar"
    note "building the source and binary packages with dpkg-buildpackage -us -uc ($what)"
    (cd "$folder/vantoro-$version" && DEB_BUILD_OPTIONS=$options dpkg-buildpackage -us -uc) \
        >"$folder/build.log" 2>&1 || {
        tail -n 40 "$folder/build.log" >&2
        fail "dpkg-buildpackage failed ($what; its output: $folder/build.log)"
    }
}
arch=$(dpkg --print-architecture)
built=$work/first
build_package "$built" "with the tests" "$DEB_BUILD_OPTIONS"
grep -q '100% tests passed' "$built/build.log" || fail "dh_auto_test ran no tests: $built/build.log"
changes=$built/vantoro_${version}_$arch.changes
deb=$built/vantoro_${version}_$arch.deb
[[ -f "$changes" && -f "$deb" ]] || fail "dpkg-buildpackage made no $(basename "$deb"): $(ls "$built")"

# SOURCE_DATE_EPOCH comes from debian/changelog, the file names are relative to the
# source folder, manual pages and changelog are compressed with gzip -n: so the folder
# and the time of a build leave no trace in its packages.
build_package "$work/second/in/a/deeper/folder" "again without tests, to compare" \
    "$DEB_BUILD_OPTIONS nocheck"

# reprotest builds twice more, the second time with the time (faketime), the build path,
# the environment, the home folder, the locale, PATH, the umask, the kernel's reported
# version and address space randomisation varied. The variations that need other users,
# a host name of their own or a FUSE file system (user_group, domain_host, fileordering)
# stay off, and both builds use as many processors as the others.
jobs=$(sed -n 's/.*parallel=\([0-9]*\).*/\1/p' <<<"$DEB_BUILD_OPTIONS")
mkdir -p "$work/third"
tar -x -C "$work/third" -f "$work/source.tar"
note "building twice more with reprotest, the second time with the build's surroundings varied"
DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck" reprotest \
    --vary=-user_group,-domain_host,-fileordering,-num_cpus --min-cpus="${jobs:-1}" \
    --store-dir="$work/reprotest" \
    "$work/third/vantoro-$version" -- null >"$work/reprotest.log" 2>&1 || {
    head -n 60 "$work/reprotest"/*.diffoscope.out >&2 2>/dev/null || tail -n 40 "$work/reprotest.log" >&2
    fail "reprotest found the two builds different (its output: $work/reprotest.log)"
}

note "comparing the packages of the four builds"
compared=0
for file in "$built"/*.deb; do
    name=$(basename "$file")
    for other in "$work/second/in/a/deeper/folder/$name" "$work/reprotest/control/$name"; do
        [[ -f "$other" ]] || fail "a comparison build made no $name"
        if ! cmp -s "$file" "$other"; then
            diffoscope --text - "$file" "$other" 2>&1 | head -n 60 >&2 || :
            fail "$name differs between two builds of the same source: $file $other"
        fi
        compared=$((compared + 1))
    done
done
((compared >= 2)) || fail "no packages were compared"
note "the four builds made byte-identical packages: $(cd "$built" && echo *.deb)"

note "running lintian --pedantic -I on $(basename "$changes")"
# Every tag it shows fails: errors and warnings, and infos and pedantic hints too, since
# each of those is to be mended or overridden, with its reason on the line above, in
# debian/vantoro.lintian-overrides. Standard error only says that it runs as root.
status=0
out=$(lintian --pedantic -I "$changes" 2>"$work/lintian.err") || status=$?
if ((status != 0)) || [[ -n "$out" ]]; then
    fail "lintian (status $status), mend each tag or override it with its reason:
$out$(grep -v 'running with root privileges' "$work/lintian.err" || :)"
fi

note "checking the files of $(basename "$deb")"
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c cannot read the package"
mode_of() { awk -v p="./$1" '$6 == p { print $1 }' <<<"$listing"; }
expected=(usr/bin/vantoro usr/bin/vantoro-launcher usr/bin/vantoro-import
    usr/share/vantoro/kanjilst.txt usr/share/applications/vantoro.desktop
    "usr/share/metainfo/$app_id.metainfo.xml" usr/share/icons/hicolor/scalable/apps/vantoro.svg
    usr/share/doc/vantoro/copyright usr/share/doc/vantoro/changelog.gz
    usr/share/man/man1/vantoro.1.gz usr/share/man/man1/vantoro-launcher.1.gz
    usr/share/man/man1/vantoro-import.1.gz usr/share/lintian/overrides/vantoro)
# rsvg-convert is a build dependency, so every size is there.
sizes=(16 22 24 32 48 64 128 256)
for size in "${sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/vantoro.png")
done
for path in "${expected[@]}"; do
    [[ -n "$(mode_of "$path")" ]] || fail "the package lacks /$path"
done
for path in usr/bin/vantoro usr/bin/vantoro-launcher usr/bin/vantoro-import; do
    [[ "$(mode_of "$path")" == -rwxr-xr-x ]] || fail "/$path is not executable: $(mode_of "$path")"
done
outside=$(awk '$6 !~ /^\.\/usr\// && $6 != "./" { print $6 }' <<<"$listing")
[[ -z "$outside" ]] || fail "the package has files outside /usr: $outside"
! grep -q '^\./usr/local/' <<<"$(awk '{ print $6 }' <<<"$listing")" ||
    fail "the package has files in /usr/local"

note "checking the control fields"
field() { dpkg-deb -f "$deb" "$1"; }
[[ "$(field Package)" == vantoro ]] || fail "Package is $(field Package)"
[[ "$(field Version)" == "$version" ]] || fail "Version is $(field Version), the build's $version"
[[ "$(field Maintainer)" == "Quorlin <vantoro@quorlin.example>" ]] ||
    fail "Maintainer is $(field Maintainer)"
[[ "$(field Section)" == education ]] || fail "Section is $(field Section)"
[[ -n "$(field Description)" ]] || fail "the package has no Description"
depends=$(field Depends)
# One package name a line, versions and alternatives dropped.
depend_names=$(sed -e 's/([^)]*)//g' -e 's/[,|]/\n/g' <<<"$depends" | tr -d ' ')
for dep in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 fonts-ipafont-gothic \
    libzip4 libzstd1 libsqlite3-0 zlib1g; do
    grep -qxF "$dep" <<<"$depend_names" || fail "Depends lacks $dep: $depends"
done

if (($# == 2)); then
    root=$(cd "$2" && pwd)
    [[ -z "$(ls -A "$root")" ]] || fail "$root, the folder to unpack into, is not empty"
    note "unpacking into $root"
else
    root=$work/root
    note "unpacking into a temporary root"
fi
dpkg-deb -x "$deb" "$root"

note "validating the menu entry and the AppStream data"
# Its hints and warnings count too: the entry is to validate cleanly.
if ! out=$(desktop-file-validate "$root/usr/share/applications/vantoro.desktop" 2>&1) ||
    [[ -n "$out" ]]; then
    fail "desktop-file-validate vantoro.desktop: $out"
fi
out=$(appstreamcli validate --pedantic --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" 2>&1) ||
    fail "appstreamcli validate $app_id.metainfo.xml: $out"
grep -qF "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml" ||
    fail "the AppStream data names no release $version"

note "checking the hardening of every program"
# Every ELF file in bin, so that each program the package gains is held to it too.
# Debian 12's toolchain gives no control-flow protection (--nocfprotection), and an
# "unknown" stack clash protection is no failure: only a "no" is.
elves=0
for file in "$root"/usr/bin/*; do
    [[ -f "$file" && "$(head -c 4 "$file")" == $'\x7fELF' ]] || continue
    elves=$((elves + 1))
    status=0
    out=$(hardening-check --nocfprotection "$file" 2>&1) || status=$?
    if ((status != 0)) || grep -v '(ignored)$' <<<"$out" | grep -q ': no'; then
        fail "hardening-check --nocfprotection: $out"
    fi
done
((elves > 0)) || fail "the package has no program in /usr/bin"

note "checking the manual pages, the changelog and the copyright file"
# The pages hold kana and kanji, which troff sets only for a UTF-8 terminal: they are read
# in the UTF-8 locale every Debian system has, also where the session sets none (a
# container, a chroot), in which man would take ASCII and warn at every Japanese word.
for page in "$root"/usr/share/man/man1/*.1.gz; do
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot render $page: $out"
    [[ -z "$out" ]] || fail "man --warnings on $(basename "$page"): $out"
done
zcat "$root/usr/share/doc/vantoro/changelog.gz" >"$work/changelog"
changelog() { dpkg-parsechangelog -l "$work/changelog" -S "$1"; }
[[ "$(changelog Source)" == vantoro ]] || fail "the changelog is of $(changelog Source)"
[[ "$(changelog Version)" == "$(field Version)" ]] ||
    fail "the changelog's last version is $(changelog Version), the package's $(field Version)"
[[ "$(changelog Maintainer)" == "$(field Maintainer)" ]] ||
    fail "the changelog is signed by $(changelog Maintainer)"
copyright=$root/usr/share/doc/vantoro/copyright
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright" ||
    fail "the copyright file is not in the machine-readable format"
grep -qx 'License: MIT' "$copyright" || fail "the copyright file names no MIT licence"
# The licence text in it is the LICENSE file's, from its permission notice on.
sed -n '/^Permission is hereby granted/,$p' "$here/../LICENSE" >"$work/license"
sed -n '/^ Permission is hereby granted/,/^[^ ]/{/^ /p}' "$copyright" |
    sed -e 's/^ //' -e 's/^\.$//' >"$work/copyright-license"
cmp -s "$work/license" "$work/copyright-license" ||
    fail "the licence in the copyright file differs from LICENSE: $(diff "$work/license" "$work/copyright-license")"

note "answering --help and --version without a display"
nodisplay=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home-help"
    XDG_DATA_HOME="$work/data-help")
for program in vantoro vantoro-import; do
    out=$("${nodisplay[@]}" "$root/usr/bin/$program" --version) || fail "$program --version failed: $out"
    [[ "$out" == "$program $version" ]] || fail "the unpacked $program --version prints $out"
done
out=$("${nodisplay[@]}" "$root/usr/bin/vantoro-launcher" --help) ||
    fail "vantoro-launcher --help failed: $out"
grep -q '^Usage: vantoro-launcher' <<<"$out" || fail "vantoro-launcher --help prints no usage: $out"
[[ ! -e "$work/data-help" ]] || fail "vantoro-launcher --help made the learner's folder"

# Checks the metainfo against the unpacked menu entry and icons (its launchable).
out=$(appstreamcli validate-tree --no-net "$root" 2>&1) ||
    fail "appstreamcli validate-tree of the unpacked package: $out"
for size in "${sizes[@]}"; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/vantoro.png
    [[ "$(identify -format '%wx%h' "$png")" == "${size}x${size}" ]] ||
        fail "$png is $(identify -format '%wx%h' "$png"), not ${size}x${size}"
done
! grep -q '@VANTORO' "$root/usr/bin/vantoro-launcher" || fail "the installed launcher was not configured"

note "trying the launcher with a stand-in program"
# An installation under another prefix, reached through a symbolic link.
fake=$work/fake
mkdir -p "$fake/bin" "$fake/share/vantoro" "$work/links"
cp "$root/usr/bin/vantoro-launcher" "$fake/bin/"
cp "$root/usr/share/vantoro/kanjilst.txt" "$fake/share/vantoro/"
cat >"$fake/bin/vantoro" <<'EOF'
#!/bin/sh
{ pwd -P; for arg in "$@"; do printf '<%s>\n' "$arg"; done; } >"$STANDIN_REPORT"
EOF
chmod +x "$fake/bin/vantoro"
ln -s "$fake/bin/vantoro-launcher" "$work/links/vantoro-launcher"

home=$work/home-first
mkdir -p "$home"
env -u XDG_DATA_HOME HOME="$home" STANDIN_REPORT="$work/report" \
    "$work/links/vantoro-launcher" one "two words" || fail "the launcher failed on first use"
folder=$home/.local/share/vantoro
cmp -s "$folder/kanjilst.txt" "$fake/share/vantoro/kanjilst.txt" ||
    fail "first use did not copy the sample list to $folder"
# The launcher records the drill's misses and matches in its folder, then passes the
# learner's arguments on.
[[ "$(cat "$work/report")" == "$(printf '%s\n<--history>\n<%s>\n<one>\n<two words>' \
    "$(cd "$folder" && pwd -P)" "$folder/history.tsv")" ]] ||
    fail "the program was not started in $folder with the arguments: $(cat "$work/report")"

home=$work/home-own
folder=$home/.local/share/vantoro
mkdir -p "$folder"
printf 'L1-01=山|サン・やま|mountain\n' >"$folder/kanjilst.txt"
cp "$folder/kanjilst.txt" "$work/own-list"
env -u XDG_DATA_HOME HOME="$home" STANDIN_REPORT="$work/report" "$fake/bin/vantoro-launcher" ||
    fail "the launcher failed with a list of the learner's own"
cmp -s "$folder/kanjilst.txt" "$work/own-list" || fail "the launcher overwrote the learner's kanjilst.txt"
[[ "$(head -n 1 "$work/report")" == "$(cd "$folder" && pwd -P)" ]] ||
    fail "the program was not started in $folder"
[[ -z "$(find "$folder" -name '.kanjilst.txt.*')" ]] || fail "the launcher left a partial copy in $folder"

note "starting the unpacked package under Xvfb"
script_tag=check-package "$here/launcher-check.sh" "$root" "$work" "$version" ||
    fail "the run of the unpacked package failed"

if [[ -n "$debs_out" ]]; then
    mkdir -p "$debs_out"
    # The .changes with every file it lists: the source package and the binaries.
    cp "$changes" $(awk '/^Files:/ { on = 1; next } /^[^ ]/ { on = 0 } on { print $5 }' "$changes" |
        sed "s|^|$built/|") "$debs_out/"
    note "the packages are in $debs_out"
fi
note "all package checks passed"
