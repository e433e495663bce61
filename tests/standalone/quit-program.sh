# Sourced by the scripts that start the standalone program. Sends the program ($program_pid)
# SIGTERM, the system's request to quit, and fails unless it ends within 30 s with status 0.
# The sourcing script defines fail.
quit_program() {
    kill -TERM "$program_pid"
    local status=
    for _ in $(seq 1 300); do
        if ! kill -0 "$program_pid" 2>/dev/null; then
            set +e
            wait "$program_pid"
            status=$?
            set -e
            break
        fi
        sleep 0.1
    done
    [ -n "$status" ] || fail "the program did not quit within 30 s of SIGTERM"
    program_pid=
    [ "$status" -eq 0 ] || fail "exit status $status"
}
