#!/usr/bin/env bash
# Installs mimora-helper for the current user, or upgrades an installed copy in place, and
# starts its capture service. Mimora runs it as
#
#   bash bootstrap.sh <back-end folder>
#
# and reads standard output line by line:
#   [phase] <step>        the step now under way, shown on the first-run screen
#   [ok] daemon running   finished: the installed daemon is writing fresh heartbeats
#   [error] <reason>      failed; shown to the user, and the exit status is not zero
# Every other line only goes to the install log.
#
# The memory database, its backups and the logs belong to the user: nothing here touches
# them. What is ours: the helper folder, the installed manifest, the service unit and a few
# hidden working files in the data folder.
set -euo pipefail
umask 077

readonly label="ai.mimora.capture"
# How long a freshly started daemon may take to write its first heartbeat (whole seconds).
wait_seconds="${MIMORA_INSTALL_WAIT_SECONDS:-20}"
[[ "$wait_seconds" =~ ^[0-9]{1,4}$ ]] || wait_seconds=20
readonly wait_seconds

step="starting"
reported=0
staging=""
retired=""

phase() {
    step="$1"
    printf '[phase] %s\n' "$1"
}

# Detail lines go to the install log only.
note() { printf '%s\n' "$@"; }

fail() {
    printf '[error] %s\n' "$1"
    reported=1
    exit 1
}

on_exit() {
    local status=$?
    if [[ -n "$staging" ]]; then rm -rf -- "$staging"; fi
    if [[ -n "$retired" ]]; then rm -rf -- "$retired"; fi
    if ((status != 0 && reported == 0)); then
        printf '[error] Installation stopped unexpectedly (%s). Please try again.\n' "$step"
    fi
}
trap on_exit EXIT
trap 'exit 130' INT TERM HUP

# An XDG base folder as the application computes it: the variable when it holds an
# absolute path, else the default under HOME.
xdg_dir() {
    local value="${!1:-}"
    if [[ "$value" == /* ]]; then printf '%s' "$value"; else printf '%s' "$2"; fi
}

# The variable a folder came from: the XDG one when it was used, else HOME.
source_of() {
    local value="${!1:-}"
    if [[ "$value" == /* ]]; then printf '%s' "$1"; else printf 'HOME'; fi
}

# The longest socket path Linux can connect to (sun_path holds 108 bytes with its zero).
readonly max_socket_bytes=107

# One word of a unit file's command line, read back exactly as written: quoted, with
# systemd's escapes for backslash, quote, specifier (%) and variable ($) characters.
exec_word() {
    local s="$1"
    s="${s//\\/\\\\}"
    s="${s//\"/\\\"}"
    s="${s//%/%%}"
    s="${s//\$/\$\$}"
    printf '"%s"' "$s"
}

# The same for an Environment= assignment, where systemd expands specifiers but not variables.
env_word() {
    local s="$1"
    s="${s//\\/\\\\}"
    s="${s//\"/\\\"}"
    s="${s//%/%%}"
    printf '"%s"' "$s"
}

# Writes standard input to `path` through a temporary file beside it, so that a reader
# (or a crash) never sees it half-written.
write_atomically() {
    local path="$1" mode="$2" tmp
    tmp="$(mktemp "$path.XXXXXX")"
    cat >"$tmp"
    chmod "$mode" -- "$tmp"
    sync -- "$tmp" 2>/dev/null || true
    mv -f -- "$tmp" "$path"
}

# mimora-launchctl ships beside the application's executables: the resources folder is
# <bin>/resources in a build or an unpacked archive, <prefix>/share/mimora when installed.
find_launchctl() {
    if [[ -n "${MIMORA_LAUNCHCTL:-}" ]]; then
        printf '%s' "$MIMORA_LAUNCHCTL"
        return
    fi
    local here candidate
    here="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd -P)"
    for candidate in "$here/../mimora-launchctl" "$here/../../bin/mimora-launchctl"; do
        if [[ -f "$candidate" && -x "$candidate" ]]; then
            readlink -f -- "$candidate"
            return
        fi
    done
    command -v mimora-launchctl || true
}

# Our descriptor 9 holds the install lock; the services launchctl starts must not keep it.
launchctl() { "$launchctl_path" "$@" 9>&-; }

# Milliseconds since 1970 of the daemon's last heartbeat; nothing when there is none.
heartbeat_ms() {
    local text ping
    text="$(cat -- "$heartbeat" 2>/dev/null)" || return 0
    ping="$(sed -n 's/.*"last_ping"[[:space:]]*:[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$text")"
    [[ -n "$ping" ]] || return 0
    date -u -d "$ping" +%s%3N 2>/dev/null || true
}

service_running() {
    local status
    status="$(launchctl print "$service" 2>/dev/null)" || return 1
    [[ "$status" == *"state = running"* ]]
}

# ---------------------------------------------------------------------------------------

[[ -n "${HOME:-}" ]] || fail "HOME is not set, so there is nowhere to install the helper."
# Root installing into someone else's home would leave root-owned folders there and a
# capture service running as root over that user's conversations.
if [[ "$(id -u)" == 0 ]]; then
    home_owner="$(stat -c %u -- "$HOME" 2>/dev/null || true)"
    if [[ "$home_owner" != 0 ]]; then
        fail "The installer is running as root for a home folder that belongs to another user. Run Mimora as that user instead."
    fi
fi

data_home="$(xdg_dir XDG_DATA_HOME "$HOME/.local/share")"
state_home="$(xdg_dir XDG_STATE_HOME "$HOME/.local/state")"
config_home="$(xdg_dir XDG_CONFIG_HOME "$HOME/.config")"
cache_home="$(xdg_dir XDG_CACHE_HOME "$HOME/.cache")"

readonly data="$data_home/Mimora"
readonly helper_dir="$data/mimora-helper"
readonly helper_exe="$helper_dir/mimora-helper"
readonly marker="$helper_dir/.installed"
readonly launchctl_record="$helper_dir/.launchctl"
readonly manifest="$data/build_manifest.json"
readonly heartbeat="$data/heartbeat.json"
readonly logs="$state_home/Mimora/logs"
readonly unit="$config_home/systemd/user/$label.service"
service="gui/$(id -u)/$label"
readonly service

phase "Checking the package…"
backend="${1:-}"
[[ -n "$backend" ]] || fail "The installer was started without the helper's folder. Please reinstall Mimora."
if [[ ! -d "$backend" ]]; then
    note "missing back-end folder: $backend"
    fail "The helper's folder is missing from this copy of Mimora. Please reinstall Mimora."
fi
shipped="$backend/mimora-helper"
if [[ ! -f "$shipped/mimora-helper" || ! -x "$shipped/mimora-helper" ]]; then
    note "missing or not executable: $shipped/mimora-helper"
    fail "The helper program is missing from this copy of Mimora. Please reinstall Mimora."
fi
# The agents' own folders, where they move them: the daemon watches their sessions there.
# Carried only when set to an absolute path, as the agents and the helper read them.
agent_env=()
for name in CODEX_HOME CLAUDE_CONFIG_DIR; do
    if [[ "${!name:-}" == /* ]]; then agent_env+=("$name=${!name}"); fi
done
# Every value written into the unit file. It is line-based: a line break (or any other
# control character) would end a setting early and start another of the caller's making.
for pair in "XDG_DATA_HOME:$data_home" "XDG_STATE_HOME:$state_home" \
    "XDG_CONFIG_HOME:$config_home" "XDG_CACHE_HOME:$cache_home" "${agent_env[@]/=/:}"; do
    name="$(source_of "${pair%%:*}")"
    if [[ "${pair#*:}" == *[[:cntrl:]]* ]]; then
        fail "$name holds a line break or another control character, which the capture service's settings cannot carry. Set it to a plain folder path and try again."
    fi
done
socket_bytes="$(LC_ALL=C && printf '%s' "$data/helper.sock" | wc -c)"
if ((socket_bytes > max_socket_bytes)); then
    note "socket path: $data/helper.sock ($socket_bytes bytes)"
    fail "The path of Mimora's data folder is too long for the helper's socket ($socket_bytes bytes, at most $max_socket_bytes). Set $(source_of XDG_DATA_HOME) to a shorter folder and try again."
fi
launchctl_path="$(find_launchctl)"
if [[ -z "$launchctl_path" || ! -x "$launchctl_path" ]]; then
    fail "mimora-launchctl was not found beside Mimora. Please reinstall Mimora."
fi
note "using $launchctl_path"

mkdir -p -- "$data"
# One installer at a time: the application may start an upgrade while the user retries.
if command -v flock >/dev/null; then
    exec 9>"$data/.install.lock"
    flock -w 60 9 || fail "Another Mimora installation is still running. Please try again in a minute."
fi

phase "Copying the helper…"
# Working folders an interrupted run left behind.
for leftover in "$data"/.mimora-helper.new.* "$data"/.mimora-helper.old.*; do
    if [[ -e "$leftover" || -L "$leftover" ]]; then rm -rf -- "$leftover"; fi
done
# The new copy is complete before the running helper is stopped: whatever fails here
# leaves capture running.
staging="$(mktemp -d "$data/.mimora-helper.new.XXXXXX")"
cp -R -- "$shipped/." "$staging/"
# Only a finished install carries the marker and the record of its tools.
rm -f -- "$staging/.installed" "$staging/.launchctl"
[[ -x "$staging/mimora-helper" ]] || fail "The helper program could not be copied. Is the disk full?"
find "$staging" -type f -exec sync -- {} + 2>/dev/null || true
retired="$(mktemp -d "$data/.mimora-helper.old.XXXXXX")"

if launchctl print "$service" >/dev/null 2>&1; then
    phase "Stopping the running helper…"
    launchctl bootout "$service" >/dev/null 2>&1 || true
fi
# Loaded under its file's name by an older route; not found is the usual answer.
launchctl unload "$unit" >/dev/null 2>&1 || true

phase "Installing the helper…"
# The installed manifest describes the copy being replaced: until the new one is recorded,
# the application must see the install as not current.
rm -f -- "$manifest"
# The complete copy replaces the old folder by renames: a crash leaves either the old
# folder, no folder, or the new one, never a half-copied program. The old one (a folder,
# or a symbolic link, which is moved as the link and never followed) goes into the
# retired folder, so nothing outside our data folder is touched.
if [[ -e "$helper_dir" || -L "$helper_dir" ]]; then
    mv -T -- "$helper_dir" "$retired/old"
fi
mv -T -- "$staging" "$helper_dir"
staging=""
rm -rf -- "$retired"
retired=""

phase "Registering the capture service…"
mkdir -p -- "$(dirname -- "$unit")"
# The data and log folders (and the agents' own, where moved) are pinned to the ones the
# application sees now: a user service manager may run with another environment than the
# desktop session.
{
    printf '[Unit]\nDescription=Mimora capture helper\n\n[Service]\nType=simple\n'
    printf 'ExecStart=%s daemon\n' "$(exec_word "$helper_exe")"
    printf 'Environment=%s %s %s %s\n' "$(env_word "XDG_DATA_HOME=$data_home")" \
        "$(env_word "XDG_STATE_HOME=$state_home")" "$(env_word "XDG_CONFIG_HOME=$config_home")" \
        "$(env_word "XDG_CACHE_HOME=$cache_home")"
    for assignment in "${agent_env[@]}"; do
        printf 'Environment=%s\n' "$(env_word "$assignment")"
    done
    printf 'Restart=on-failure\nRestartSec=2\n\n[Install]\nWantedBy=default.target\n'
} | write_atomically "$unit" 644

phase "Starting the capture service…"
started_ms="$(date +%s%3N)"
if ! output="$(launchctl bootstrap "gui/$(id -u)" "$unit" 2>&1)"; then
    note "$output"
    # Still loaded (a stop that did not take): restart it under the new definition.
    if ! launchctl print "$service" >/dev/null 2>&1 ||
        ! output="$(launchctl kickstart -k "$service" 2>&1)"; then
        note "$output"
        fail "The capture service could not be started."
    fi
fi

phase "Waiting for the capture helper…"
# Only a heartbeat written after the start counts: the file may still hold the last one of
# the daemon that was just stopped.
deadline_ms=$((started_ms + wait_seconds * 1000))
while :; do
    beat="$(heartbeat_ms)"
    if [[ -n "$beat" ]] && ((beat >= started_ms)) && service_running; then
        break
    fi
    if (($(date +%s%3N) >= deadline_ms)); then
        note "no fresh heartbeat in $heartbeat"
        if [[ -s "$logs/capture-error.log" ]]; then note "$(tail -n 5 -- "$logs/capture-error.log")"; fi
        # A daemon that never came up is not left behind half-working.
        launchctl bootout "$service" >/dev/null 2>&1 || true
        fail "The capture helper did not start within $wait_seconds seconds. See capture-error.log in $logs."
    fi
    sleep 0.2
done

phase "Finishing…"
if [[ -f "$backend/build_manifest.json" ]]; then
    write_atomically "$manifest" 600 <"$backend/build_manifest.json"
fi
# The agents the user has get Mimora's recall server: Codex when its command or its folder
# is there, Claude Code and Gemini CLI likewise. Never fatal: a configuration the helper
# will not touch is the user's to fix, and the app offers "Connect" again. Claude Code's
# permissions are left as they are: allowing Mimora's tools is the user's choice (Connect
# asks).
codex_home="${CODEX_HOME:-$HOME/.codex}"
if command -v codex >/dev/null || [[ -d "$codex_home" ]]; then
    note "$("$helper_exe" setup codex 2>&1 || true)"
fi
if command -v claude >/dev/null || [[ -f "${CLAUDE_CONFIG_DIR:-$HOME}/.claude.json" ]]; then
    note "$("$helper_exe" setup claude-code 2>&1 || true)"
fi
if command -v gemini >/dev/null || [[ -d "${GEMINI_CLI_HOME:-$HOME}/.gemini" ]]; then
    note "$("$helper_exe" setup gemini 2>&1 || true)"
fi
# The uninstaller runs from a temporary copy and finds mimora-launchctl through this record.
printf '%s\n' "$launchctl_path" | write_atomically "$launchctl_record" 600
# Last: the marker says everything above is in place.
date -u +%Y-%m-%dT%H:%M:%SZ | write_atomically "$marker" 600

printf '[ok] daemon running\n'
