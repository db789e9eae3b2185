#!/usr/bin/env bash
# Builds the Debian package of this build tree with the repository's script and checks its
# control fields and contents, then unpacks it into a scratch root and runs it from there.
set -euo pipefail
source_dir=$1
build=$2
if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
  echo "SKIP: dpkg-deb or dpkg-shlibdeps is missing (Debian's dpkg-dev)"
  exit 77
fi
# Outside the build tree, since a program run from its build tree also finds the build's help.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tarnview-package.XXXXXX")
rm -rf "$build/package"
trap 'rm -rf "$scratch" "$build/package"' EXIT
deb=$("$source_dir/scripts/build-deb" "$build")
[ -f "$deb" ] || { echo "FAIL: no package: $deb"; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
check_field() {
  case "$(field "$1")" in *"$2"*) ;; *) echo "FAIL: $1 lacks $2: $(field "$1")"; exit 1 ;; esac
}
check_field Package tarnview
# The terminal library: a linker that drops unused libraries keeps only the terminfo half.
case "$(field Depends)" in *libncursesw6* | *libtinfo6*) ;; *) echo "FAIL: Depends lacks libtinfo6: $(field Depends)"; exit 1 ;; esac
check_field Depends fonts-dejavu-core
check_field Recommends cups-client
check_field Suggests wl-clipboard
check_field Suggests xclip
if grep -q cairo "$build/CMakeCache.txt"; then check_field Depends libcairo2; fi

contents=$(dpkg-deb --contents "$deb")
for file in usr/bin/tarnview usr/bin/tarnhelp usr/share/tarnview/tarnview.hlp \
            usr/share/man/man1/tarnview.1 usr/share/man/man1/tarnhelp.1 \
            usr/share/man/man5/tarnview-source.5 usr/share/bash-completion/completions/tarnhelp \
            usr/share/zsh/site-functions/_tarnhelp usr/share/doc/tarnview/README.md; do
  grep -qF "./$file" <<<"$contents" || { echo "FAIL: the package lacks $file"; exit 1; }
done

# Unpacked anywhere, the program finds the help beside its own bin folder for F1.
mkdir -p "$scratch/root"
dpkg-deb -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/tarnview" --version | grep -q '^tarnview ' || { echo "FAIL: --version"; exit 1; }
mkdir -p "$scratch/home"
printf 'key F1\nscreen\n' >"$scratch/script"
screen=$(cd "$scratch" && env -u HELPFILES HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/data" \
  XDG_DATA_DIRS="$scratch/none" XDG_CONFIG_HOME="$scratch/home/config" \
  TARNVIEW_BACKEND=headless TARNVIEW_SCRIPT="$scratch/script" "$scratch/root/usr/bin/tarnview")
grep -qF "About Tarnview" <<<"$screen" || { echo "FAIL: F1 from the unpacked package"; echo "$screen"; exit 1; }
echo "package: $(basename "$deb") with its fields and files; it runs from a scratch root"
