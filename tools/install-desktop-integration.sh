#!/usr/bin/env bash
# Installs Quillon's desktop entry, its icon and the type of project folders for the current
# user, so that the desktop's menus list the application and the file manager opens projects
# with it. Quiet, safe to run again, and it never fails its caller: what cannot be done is
# skipped.
#   tools/install-desktop-integration.sh [EXECUTABLE]
# The entry starts EXECUTABLE (default: the default build's quillon).
set -u

id=com.corvane.quillon

# Quotes a path for the Exec key: inside double quotes, backslash, double quote, backtick and
# dollar are escaped, a per cent sign is doubled, and the key's own string escaping doubles every
# backslash once more.
exec_quoted() {
    local path=$1
    path=${path//\\/\\\\}
    path=${path//\"/\\\"}
    path=${path//\`/\\\`}
    path=${path//\$/\\\$}
    path=${path//%/%%}
    path=${path//\\/\\\\}
    printf '"%s"' "$path"
}

# Writes stdin to the file only when it differs, through a temporary file beside it.
install_text() {
    local target=$1 temporary
    temporary=$(mktemp "$target.XXXXXX") || return 1
    cat >"$temporary" || { rm -f "$temporary"; return 1; }
    if cmp -s "$temporary" "$target"; then
        rm -f "$temporary"
    else
        chmod 644 "$temporary" && mv -f "$temporary" "$target" || { rm -f "$temporary"; return 1; }
    fi
}

install_all() {
    local root executable data
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd) || return 1
    executable=${1:-$root/build/default/src/app/ui/quillon}
    case $executable in /*) ;; *) executable=$PWD/$executable ;; esac
    data=${XDG_DATA_HOME:-${HOME:?}/.local/share}

    mkdir -p "$data/applications" "$data/icons/hicolor/scalable/apps" "$data/mime/packages" \
        || return 1

    local quoted line
    quoted=$(exec_quoted "$executable")
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
            Exec=*) printf 'Exec=%s %%F\n' "$quoted" ;;
            TryExec=*) printf 'TryExec=%s\n' "${executable//\\/\\\\}" ;;
            *) printf '%s\n' "$line" ;;
        esac
    done <"$root/desktop/$id.desktop" | install_text "$data/applications/$id.desktop" || return 1
    install_text "$data/icons/hicolor/scalable/apps/$id.svg" <"$root/desktop/$id.svg" || return 1
    install_text "$data/mime/packages/$id.xml" <"$root/desktop/$id.xml" || return 1

    # The desktop notices new icons by the theme folder's time.
    touch "$data/icons/hicolor" 2>/dev/null
    if command -v update-mime-database >/dev/null 2>&1; then
        update-mime-database "$data/mime" >/dev/null 2>&1
    fi
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database -q "$data/applications" >/dev/null 2>&1
    fi
    return 0
}

install_all "$@" 2>/dev/null
exit 0
