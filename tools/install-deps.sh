#!/usr/bin/env bash
# Installs from Debian's packages whatever building, running and testing
# Benchpad needs and the machine lacks. Safe to repeat: it installs nothing
# when everything is there. apt's output is shown only when it fails.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang
  qt6-base-dev qt6-qpa-plugins libgl-dev libx11-dev
  libmimalloc-dev libpng-dev libqscintilla2-qt6-15 librsvg2-bin desktop-file-utils util-linux
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  xvfb xauth xdotool x11-utils imagemagick
  python3 python3-pyatspi gir1.2-atspi-2.0 at-spi2-core dbus dbus-x11
  locales fontconfig
  # Faces the window tests draw in: Liberation Sans for "MS Sans Serif" and
  # its kin, DejaVu Sans Condensed for "Tahoma", and the desktops' own
  # Cantarell, Noto Sans and DejaVu Sans.
  fonts-liberation2 fonts-dejavu-core fonts-dejavu-extra fonts-noto-core fonts-cantarell
  # A desktop's font read from its GTK settings, as on GNOME; a small window
  # manager to test window frames under.
  qt6-gtk-platformtheme openbox
  # The crash reporter: unwinding and symbols, disassembly, the mail
  # client hand-over; its tests read the clipboard. gdb: the leak report's
  # tests attach it to a running program.
  libdw-dev libelf-dev libcapstone-dev xdg-utils gdb xclip
  # Free Pascal, for the reference converter bpres is compared and measured against.
  fp-compiler
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  if [[ $(id -u) -ne 0 ]]; then
    echo "install-deps: run as root (or install these packages yourself)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  log=$(mktemp)
  if ! { apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"; } >"$log" 2>&1; then
    cat "$log" >&2
    echo "install-deps: apt-get failed (its output is above)" >&2
    rm -f "$log"
    exit 1
  fi
  rm -f "$log"
  echo "Installed."
fi
