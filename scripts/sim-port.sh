# Sourced by the scripts that start the simulated instrument.
# sim_port FILE: the port the instrument announced in its output FILE
# ("Port: ..."), waiting up to 5 s for it; empty when it did not.
sim_port() {
    local port=""
    for _ in $(seq 50); do
        port=$(sed -n 's/^Port: //p' "$1" | head -n 1)
        [ -n "$port" ] && break
        sleep 0.1
    done
    printf '%s' "$port"
}
