#!/usr/bin/env bash
# The Debian package as a user gets it: built with cpack from this build, unpacked into a
# temporary root with dpkg-deb (no root needed), and run from there. The unpacked Mimora
# must find its own resources and service control tool, and its installer must install the
# helper into a fresh home as a build's does, then the uninstaller remove it.
#   deb_package_test.sh <build folder> <TreeHash.cmake>
set -euo pipefail
build="$1"
tree_hash_script="$2"

work="$(mktemp -d)"
home="$work/home"
cleanup() {
    # The capture service the installer started belongs to the temporary home: stop it.
    if [[ -x "$work/root/usr/lib/mimora/resources/uninstall.command" ]]; then
        HOME="$home" XDG_RUNTIME_DIR="$home/run" \
            bash "$work/root/usr/lib/mimora/resources/uninstall.command" </dev/null >/dev/null 2>&1 || true
    fi
    rm -rf -- "$work"
}
trap cleanup EXIT

fail() { printf 'FAIL: %s\n' "$*" >&2; exit 1; }
expect_in() { grep -qF -- "$2" <<<"$1" || fail "expected \"$2\" in: $1"; }

# Build the package.
if ! cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack could not build the package"
fi
debs=("$work"/out/mimora_*.deb)
[[ ${#debs[@]} -eq 1 && -f "${debs[0]}" ]] || fail "cpack made no single mimora_*.deb"
deb="${debs[0]}"

# What the package declares and holds.
control="$(dpkg-deb -f "$deb")"
expect_in "$control" "Package: mimora"
depends="$(dpkg-deb -f "$deb" Depends)"
for dependency in libqt6core6 libqt6dbus6 libqt6quick6 libsqlite3-0 libarchive13 \
    qml6-module-qtquick-controls fonts-material-design-icons-iconfont; do
    expect_in "$depends" "$dependency"
done
expect_in "$(dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./conffiles)" "/etc/xdg/autostart/ai.mimora.Mimora.desktop"

dpkg-deb -x "$deb" "$work/root"
root="$work/root"
for file in usr/bin/mimora usr/lib/mimora/mimora-launchctl \
    usr/lib/mimora/resources/bootstrap.sh usr/lib/mimora/resources/uninstall.command \
    usr/lib/mimora/resources/backend/mimora-helper/mimora-helper; do
    [[ -f "$root/$file" && -x "$root/$file" ]] || fail "$file is missing or not executable"
done
for file in usr/share/applications/ai.mimora.Mimora.desktop \
    usr/share/icons/hicolor/scalable/apps/ai.mimora.Mimora.svg \
    etc/xdg/autostart/ai.mimora.Mimora.desktop usr/share/doc/mimora/copyright \
    usr/share/doc/mimora/changelog.gz usr/share/man/man1/mimora.1.gz; do
    [[ -f "$root/$file" ]] || fail "$file is missing"
done
expect_in "$(cat "$root/etc/xdg/autostart/ai.mimora.Mimora.desktop")" "X-GNOME-Autostart-enabled=true"

# The manifest names the tree as shipped (stripped), not as built.
backend="$root/usr/lib/mimora/resources/backend"
cmake -DTREE="$backend" -DMANIFEST="$work/manifest.json" -P "$tree_hash_script"
shipped_hash="$(sed -n 's/.*"tree_hash" *: *"\([0-9a-f]*\)".*/\1/p' "$backend/build_manifest.json")"
[[ -n "$shipped_hash" ]] || fail "the shipped manifest has no tree_hash"
expect_in "$(cat "$work/manifest.json")" "$shipped_hash"

# The unpacked Mimora finds its parts inside the unpacked tree, without a display.
version="$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$root/usr/bin/mimora" --version)" ||
    fail "mimora --version failed: $version"
expect_in "$version" "Mimora "
expect_in "$version" "resources: $root/usr/lib/mimora/resources"
expect_in "$version" "service control: $root/usr/lib/mimora/mimora-launchctl"

# Its installer installs the helper into a fresh home with its own service control tool,
# as the application runs it: bash bootstrap.sh <resources>/backend.
mkdir -p "$home/run"
chmod 700 "$home/run"
if ! output="$(env -u MIMORA_LAUNCHCTL -u MIMORA_SYSTEMCTL -u XDG_DATA_HOME -u XDG_STATE_HOME \
    -u XDG_CONFIG_HOME HOME="$home" XDG_RUNTIME_DIR="$home/run" \
    bash "$root/usr/lib/mimora/resources/bootstrap.sh" "$backend" 2>&1)"; then
    fail "the installer failed: $output"
fi
expect_in "$output" "[ok] daemon running"
installed="$home/.local/share/Mimora"
[[ -x "$installed/mimora-helper/mimora-helper" && -f "$installed/mimora-helper/.installed" ]] ||
    fail "the helper was not installed: $output"
cmp -s "$backend/build_manifest.json" "$installed/build_manifest.json" || fail "the installed manifest differs"
expect_in "$(cat "$installed/mimora-helper/.launchctl")" "$root/usr/lib/mimora/mimora-launchctl"

# And its uninstaller takes the helper away again, keeping the memory (no terminal).
HOME="$home" XDG_RUNTIME_DIR="$home/run" bash "$root/usr/lib/mimora/resources/uninstall.command" </dev/null \
    >"$work/uninstall.log" 2>&1 || fail "the uninstaller failed: $(cat "$work/uninstall.log")"
[[ ! -e "$installed/mimora-helper" ]] || fail "the helper is still installed after uninstalling"
echo "package ok: $(basename "$deb")"
