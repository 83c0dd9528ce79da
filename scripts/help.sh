# Sourced first by the scripts here, with their arguments: -h or --help as
# the first argument prints the header comment of the script that was run
# (its usage and what it does) and exits 0 before it does anything else.
# Usage: . "$(dirname "$0")/help.sh"
case "${1:-}" in
  -h|--help)
    sed -n '1,/^[^#]/{/^#!/d;s/^# \{0,1\}//p}' "$0"
    exit 0 ;;
esac
