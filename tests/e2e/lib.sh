# Shared by the end-to-end tests: skipping with a reason, failing with a screenshot, waiting.
# A test that cannot run here exits 77, which CTest reports as skipped, with the reason.

E2E_ARTIFACTS=${E2E_ARTIFACTS:-${TMPDIR:-/tmp}}

e2e_skip() {
    echo "SKIP: $*"
    exit 77
}

e2e_fail() {
    echo "FAIL: $*" >&2
    local log
    for log in ${E2E_LOGS:-}; do
        [[ -s "$log" ]] && { echo "--- $(basename "$log"):" >&2; tail -5 "$log" >&2; }
    done
    if [[ -n "${DISPLAY:-}" ]] && command -v import >/dev/null; then
        local shot="$E2E_ARTIFACTS/$(basename "$0" .sh)-failure.png"
        import -window root "$shot" 2>/dev/null && echo "screenshot: $shot" >&2
    fi
    exit 1
}

e2e_check() { # e2e_check DESCRIPTION ACTUAL EXPECTED
    if [[ "$2" != "$3" ]]; then
        e2e_fail "$1: got '$2', expected '$3'"
    fi
    echo "ok: $1 ($2)"
}

# wait_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

need_commands() {
    local c
    for c in "$@"; do
        command -v "$c" >/dev/null || e2e_skip "$c is not installed (scripts/install-deps --e2e installs it)"
    done
}

# e2e_enter_workdir: a temporary folder becomes the working folder and HOME, with an empty
# config/, and the program runs offscreen on its default backend and poll. At exit the
# processes listed in pids are ended (resumed first, should a test have stopped one) and the
# folder is removed.
e2e_enter_workdir() {
    work=$(mktemp -d)
    pids=()
    trap e2e_leave_workdir EXIT
    cd "$work"
    mkdir config
    export HOME=$work XDG_CONFIG_HOME=$work/.config QT_QPA_PLATFORM=offscreen
    unset DIALTALLY_RAS DIALTALLY_POLL_MS
}

e2e_leave_workdir() {
    local p
    for p in "${pids[@]}"; do
        kill -CONT "$p" 2>/dev/null || true
        kill "$p" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    cd /
    rm -rf "$work"
}
