# Sourced by the scripts that look at the program: the output folder ($out, from the first
# argument or the default given as $1 to this file), and a temporary home ($work, removed at exit)
# that the program and the command-line program use instead of the real one.
root=$PWD
out=$(realpath -m "$1")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CONFIG_DIRS=$work/etc
mkdir -p "$HOME" "$XDG_CONFIG_DIRS"
