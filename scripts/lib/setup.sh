# Shared set-up for scripts/run and scripts/test: installs the Debian packages that are missing.
# Sourced, not run. Quick when nothing is missing: one dpkg-query, no network.

varnolt_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

varnolt_missing_packages() {
    local wanted installed
    wanted=$(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$varnolt_root/scripts/packages.txt" | grep -v '^$' | sort -u)
    installed=$(dpkg-query -W -f='${Package} ${Status}\n' $wanted 2>/dev/null \
        | awk '$NF == "installed" { print $1 }' | sort -u)
    comm -23 <(echo "$wanted") <(echo "$installed")
}

varnolt_install_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        echo "This set-up needs a Debian-based system (Debian 12 is the reference)." >&2
        return 1
    fi
    local missing
    missing=$(varnolt_missing_packages)
    [ -z "$missing" ] && return 0

    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo="sudo"
        else
            echo "These packages are missing and installing them needs root or sudo:" >&2
            echo "$missing" >&2
            return 1
        fi
    fi
    echo "Installing missing packages: $(echo $missing)"
    $sudo apt-get update -qq
    # shellcheck disable=SC2086
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing
}

# Configures and builds one preset ("default" or "asan").
varnolt_build() {
    local preset="$1"
    cd "$varnolt_root"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset"
}

# The naming check of app/ (scripts/check-names) on the default build; a violation fails the run.
# Two clang-tidy processes at most; results are kept per translation unit in
# build/default/naming-check-cache, so only what changed is checked again.
varnolt_check_names() {
    cd "$varnolt_root"
    nice -n 10 python3 scripts/check-names --build build/default --jobs 2
}
