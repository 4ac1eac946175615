#!/usr/bin/env bash
# Removes Mimora's capture service, its installed helper, its registrations with the
# agents and its settings for the current user. Mimora copies this script into a private
# temporary folder, opens it in a terminal with `--started <path>`, and quits once the
# script has made that path; it can also be run by hand: bash uninstall.command
#
# The memory database, its backups and the logs are deleted only when the user answers yes;
# without an answer (no terminal, an empty line, end of input) they are kept.
set -euo pipefail

readonly label="ai.mimora.capture"

say() { printf '%s\n' "$@"; }

# The application's hand-over: the path it waits for. Made first of all, and atomically, so
# a second terminal that got the same command later finds it taken and leaves.
started=""
if [[ "${1:-}" == --started && -n "${2:-}" ]]; then
    started="$2"
    if ! mkdir -m 700 -- "$started" 2>/dev/null; then
        say "Mimora's uninstaller is already running in another window."
        exit 0
    fi
fi

# The private folder the application made for its copy of this script goes when the
# script ends, however it ends.
remove_own_copy() {
    local folder
    [[ -n "$started" ]] || return 0
    folder="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" 2>/dev/null && pwd -P)" || return 0
    if [[ "$(basename -- "$folder")" == mimora-uninstall-* && -O "$folder" &&
        "$(dirname -- "$started")" -ef "$folder" ]]; then
        rm -rf -- "$folder"
    fi
}
trap remove_own_copy EXIT

xdg_dir() {
    local value="${!1:-}"
    if [[ "$value" == /* ]]; then printf '%s' "$value"; else printf '%s' "$2"; fi
}

if [[ -z "${HOME:-}" ]]; then
    say "HOME is not set; nothing was removed."
    exit 1
fi

data_home="$(xdg_dir XDG_DATA_HOME "$HOME/.local/share")"
state_home="$(xdg_dir XDG_STATE_HOME "$HOME/.local/state")"
config_home="$(xdg_dir XDG_CONFIG_HOME "$HOME/.config")"

readonly data="$data_home/Mimora"
readonly helper_dir="$data/mimora-helper"
readonly helper_exe="$helper_dir/mimora-helper"
readonly launchctl_record="$helper_dir/.launchctl"
readonly logs="$state_home/Mimora/logs"
readonly unit="$config_home/systemd/user/$label.service"
service="gui/$(id -u)/$label"
readonly service

# This script usually runs from a temporary copy, away from the application: the installer
# recorded where mimora-launchctl was.
find_launchctl() {
    local here candidate recorded=""
    here="$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd -P)"
    if [[ -f "$launchctl_record" ]]; then recorded="$(head -n 1 -- "$launchctl_record")"; fi
    for candidate in "${MIMORA_LAUNCHCTL:-}" "$here/../mimora-launchctl" \
        "$here/../../bin/mimora-launchctl" "$recorded" "$(command -v mimora-launchctl || true)"; do
        if [[ -n "$candidate" && -f "$candidate" && -x "$candidate" ]]; then
            printf '%s' "$candidate"
            return
        fi
    done
}

# Where no user service manager runs, mimora-launchctl's own supervisor keeps its records
# here: the registration lasts, the pid files live in the session's runtime folder.
readonly supervisor_registry="$state_home/mimora-launchctl"
supervisor_run="$supervisor_registry"
if [[ "${XDG_RUNTIME_DIR:-}" == /* && -d "$XDG_RUNTIME_DIR" ]]; then
    supervisor_run="$XDG_RUNTIME_DIR/mimora-launchctl"
fi
readonly supervisor_run

# Our processes that run the installed helper as the capture daemon. Read with shell
# builtins only: a child process per entry of /proc would take seconds on a busy machine.
capture_processes() {
    local dir args
    for dir in /proc/[0-9]*; do
        [[ -O "$dir" ]] || continue
        args=()
        mapfile -d '' -t args <"$dir/cmdline" 2>/dev/null || continue
        if [[ "${args[0]:-}" == "$helper_exe" && "${args[1]:-}" == daemon ]]; then
            printf '%s\n' "${dir#/proc/}"
        fi
    done
}

# Stops the service without mimora-launchctl: its watcher first (or it would restart the
# daemon), then the daemon, which ends cleanly on TERM. The records go first, so that no
# watcher and no later login starts it again.
stop_directly() {
    local watcher="" args pid
    if [[ -f "$supervisor_run/$label.watch" ]]; then
        read -r watcher _ <"$supervisor_run/$label.watch" || true
    fi
    rm -f -- "$supervisor_registry/$label.unit" "$supervisor_run/$label.pid" \
        "$supervisor_run/$label.watch"
    if [[ "$watcher" =~ ^[0-9]+$ && -O "/proc/$watcher" ]]; then
        args=()
        mapfile -d '' -t args <"/proc/$watcher/cmdline" 2>/dev/null || true
        if [[ "${args[1]:-}" == --supervise && "${args[2]:-}" == "$label" ]]; then
            kill -TERM "$watcher" 2>/dev/null || true
        fi
    fi
    for pid in $(capture_processes); do kill -TERM "$pid" 2>/dev/null || true; done
    for _ in {1..50}; do
        [[ -z "$(capture_processes)" ]] && return 0
        sleep 0.1
    done
    for pid in $(capture_processes); do kill -KILL "$pid" 2>/dev/null || true; done
    sleep 0.2
    [[ -z "$(capture_processes)" ]]
}

# Deletes a folder of the user's data. A symbolic link there is the user's way of keeping
# the data elsewhere: the folder it points to goes too, unless that is no folder of
# Mimora's own (the root, the home folder or one above it, or another user's).
delete_data_folder() {
    local path="$1" target home_real
    if [[ -L "$path" ]]; then
        target="$(readlink -f -- "$path" 2>/dev/null || true)"
        home_real="$(readlink -f -- "$HOME" 2>/dev/null || printf '%s' "$HOME")"
        rm -f -- "$path"
        if [[ -n "$target" && -d "$target" && -O "$target" && "$target" != "/" &&
            "$home_real/" != "$target/"* ]]; then
            rm -rf -- "$target"
        fi
        if [[ -n "$target" && -e "$target" ]]; then printf '%s\n' "$target"; fi
    else
        rm -rf -- "$path"
    fi
    if [[ -e "$path" || -L "$path" ]]; then printf '%s\n' "$path"; fi
}

user_manager_runs() {
    [[ "${XDG_RUNTIME_DIR:-}" == /* && -e "$XDG_RUNTIME_DIR/systemd/private" ]] &&
        command -v systemctl >/dev/null
}

say "Uninstalling Mimora's capture helper…"

launchctl_path="$(find_launchctl)"
if [[ -n "$launchctl_path" ]]; then
    "$launchctl_path" bootout "$service" >/dev/null 2>&1 || true
    "$launchctl_path" unload "$unit" >/dev/null 2>&1 || true
elif user_manager_runs; then
    systemctl --user disable --now "$label.service" >/dev/null 2>&1 || true
fi
# Whatever the route, what still runs is stopped here, and the message says what is true.
if stop_directly; then
    say "Stopped the capture service."
else
    say "The capture service could not be stopped; it keeps running until this computer" \
        "restarts. To stop it now: kill $(capture_processes | tr '\n' ' ')"
fi
rm -f -- "$unit"
if user_manager_runs; then systemctl --user daemon-reload >/dev/null 2>&1 || true; fi
say "Removed the capture service ($unit)."

# The user service that starts Ollama's server, where Local AI set one up. Ollama itself and
# its models stay: they are the user's to keep or remove.
ollama_unit="$config_home/systemd/user/ai.mimora.ollama.service"
if [[ -e "$ollama_unit" ]]; then
    if [[ -n "$launchctl_path" ]]; then
        "$launchctl_path" bootout "gui/$(id -u)/ai.mimora.ollama" >/dev/null 2>&1 || true
    elif user_manager_runs; then
        systemctl --user disable --now ai.mimora.ollama.service >/dev/null 2>&1 || true
    fi
    rm -f -- "$ollama_unit" "$supervisor_registry/ai.mimora.ollama.unit"
    if user_manager_runs; then systemctl --user daemon-reload >/dev/null 2>&1 || true; fi
    say "Removed the Ollama server's service ($ollama_unit)."
fi

# Mimora's recall server registrations in Codex, Claude Code, Claude Desktop and Gemini CLI
# (and the permissions for its read tools Claude Code was given) go while the helper that
# removes them exactly (and nothing else of those files) is still here.
if [[ -x "$helper_exe" ]]; then
    "$helper_exe" setup remove 2>&1 || say "Some agent registrations of Mimora could not be removed."
fi

# The helper and the files it or the installer keep beside the memory: none of them is
# the user's data.
rm -rf -- "$helper_dir"
for leftover in "$data"/.mimora-helper.new.* "$data"/.mimora-helper.old.*; do
    if [[ -e "$leftover" ]]; then rm -rf -- "$leftover"; fi
done
rm -f -- "$data/build_manifest.json" "$data/.install.lock" "$data/heartbeat.json" \
    "$data/app_status.json" "$data/helper.sock" "$data/helper.lock"
say "Removed the helper from $data."

has_data=0
if [[ -d "$data" ]] && [[ -n "$(ls -A -- "$data" 2>/dev/null)" ]]; then has_data=1; fi
if [[ -d "$logs" ]]; then has_data=1; fi

if ((has_data)); then
    say "" "Your captured conversation memory (database and backups) is in $data," \
        "the helper's logs are in $logs."
    printf 'Delete them too? This cannot be undone. [y/N] '
    answer=""
    read -r answer || answer=""
    printf '\n'
    if [[ "$answer" =~ ^[[:space:]]*[Yy]([Ee][Ss])?[[:space:]]*$ ]]; then
        remaining="$(delete_data_folder "$data"; delete_data_folder "$logs")"
        rmdir -- "$(dirname -- "$logs")" 2>/dev/null || true
        if [[ -z "$remaining" ]]; then
            say "Deleted your Mimora data and logs."
        else
            say "Could not delete all of your Mimora data and logs; still there:" "$remaining"
        fi
    else
        say "Kept your Mimora data and logs."
    fi
else
    rmdir -- "$data" 2>/dev/null || true
fi

# The application's settings, and what the service tool and the service manager kept
# for the capture service once it is gone. Folders are removed only when nothing else is
# left in them.
rm -f -- "$config_home/Mimora/Mimora.conf" "$config_home/Mimora/Mimora.conf.lock"
rmdir -- "$config_home/Mimora" 2>/dev/null || true
if [[ -d "$supervisor_registry" ]] && ! compgen -G "$supervisor_registry/*.unit" >/dev/null; then
    rm -f -- "$supervisor_registry/lock" "$supervisor_run/session"
    rmdir -- "$supervisor_registry" 2>/dev/null || true
    rmdir -- "$supervisor_run" 2>/dev/null || true
fi
for folder in "$config_home/systemd/user/default.target.wants" "$config_home/systemd/user" \
    "$config_home/systemd"; do
    rmdir -- "$folder" 2>/dev/null || true
done
say "Removed Mimora's settings."

say "" "Mimora's helper is uninstalled. To finish, delete the Mimora application itself."
if [[ -t 0 && -t 1 ]]; then
    printf 'Press Return to close this window. '
    read -r _ || true
fi
