#!/bin/sh
# Installs Harmel from this folder (an unpacked release archive) where hosts look for plug-ins.
#   Per user (the default): ~/.clap/Harmel.clap, ~/.vst3/Harmel.vst3, ~/.local/bin,
#                           ~/.local/share/applications and ~/.local/share/doc/harmel.
#   System-wide (as root, or --system): /usr/lib/clap, /usr/lib/vst3, /usr/local/bin,
#                           /usr/local/share/applications and /usr/local/share/doc/harmel.
# DESTDIR, when set, is put before every path (staged installs for packagers).
set -eu

usage() {
  echo "usage: install.sh [--user | --system]"
  echo "  --user    install for the current user (the default unless run as root)"
  echo "  --system  install for every user (the default as root)"
}

here="$(cd "$(dirname "$0")" && pwd)"
mode=auto
for arg in "$@"; do
  case "$arg" in
    --user) mode=user ;;
    --system) mode=system ;;
    -h | --help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
done
if [ "$mode" = auto ]; then
  if [ "$(id -u)" -eq 0 ]; then mode=system; else mode=user; fi
fi

if [ "$mode" = system ]; then
  clap_dir=/usr/lib/clap
  vst3_dir=/usr/lib/vst3
  bin_dir=/usr/local/bin
  share_dir=/usr/local/share
else
  if [ -z "${HOME:-}" ]; then echo "install.sh: HOME is not set" >&2; exit 1; fi
  clap_dir="$HOME/.clap"
  vst3_dir="$HOME/.vst3"
  bin_dir="$HOME/.local/bin"
  share_dir="${XDG_DATA_HOME:-$HOME/.local/share}"
fi
dest="${DESTDIR:-}"

for f in Harmel.clap Harmel.vst3/Contents/x86_64-linux/Harmel.so Harmel.vst3/Contents/Resources/moduleinfo.json \
         bin/harmel-standalone bin/harmel-cli share/applications/harmel-standalone.desktop; do
  if [ ! -f "$here/$f" ]; then echo "install.sh: $f is missing from $here" >&2; exit 1; fi
done

mkdir -p "$dest$clap_dir" "$dest$vst3_dir" "$dest$bin_dir" "$dest$share_dir/applications" "$dest$share_dir/doc/harmel"
# install(1) writes a new file instead of overwriting the old one in place, so a host that has the old
# binary loaded keeps running.
install -m 0755 "$here/Harmel.clap" "$dest$clap_dir/Harmel.clap"
# The bundle is replaced as a whole: no file of an older version stays behind.
rm -rf "$dest$vst3_dir/Harmel.vst3.new"
cp -R "$here/Harmel.vst3" "$dest$vst3_dir/Harmel.vst3.new"
rm -rf "$dest$vst3_dir/Harmel.vst3"
mv "$dest$vst3_dir/Harmel.vst3.new" "$dest$vst3_dir/Harmel.vst3"
install -m 0755 "$here/bin/harmel-standalone" "$here/bin/harmel-cli" "$dest$bin_dir/"
# Desktop launchers do not search ~/.local/bin: the entry names the installed program by its path.
sed "s|^Exec=harmel-standalone|Exec=$bin_dir/harmel-standalone|" "$here/share/applications/harmel-standalone.desktop" \
  >"$dest$share_dir/applications/harmel-standalone.desktop"
cp "$here/LICENSE" "$dest$share_dir/doc/harmel/"
cp -R "$here/licenses" "$dest$share_dir/doc/harmel/"

echo "Installed CLAP plug-in: $clap_dir/Harmel.clap"
echo "Installed VST3 plug-in: $vst3_dir/Harmel.vst3"
echo "Installed programs:     $bin_dir/harmel-standalone, $bin_dir/harmel-cli"
echo "Installed launcher:     $share_dir/applications/harmel-standalone.desktop"
