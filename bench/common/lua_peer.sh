# Sourced by the library call benchmarks' run scripts: installs liblua5.4-dev
# with apt-get (as root or through sudo) when its headers are missing, so that
# the benchmark has its Lua 5.4 peer.
ensure_lua54() {
    if [ -f /usr/include/lua5.4/lua.h ]; then
        return
    fi
    local sudo_cmd=""
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=sudo
    fi
    echo "installing liblua5.4-dev for the comparison..." >&2
    $sudo_cmd apt-get update -qq >/dev/null 2>&1 || true
    $sudo_cmd env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq liblua5.4-dev >/dev/null 2>&1 || true
}
