#!/bin/sh
# The desktop entry validates, and the installer puts entry, icon and project-folder type in
# place for a user: the entry runs the given executable however odd its path, a second run
# changes nothing and says nothing, and a place it cannot write to does not fail its caller.
#   desktop_integration_test.sh SOURCE_DIR
set -eu
source_dir=$1
installer=$source_dir/tools/install-desktop-integration.sh
id=com.corvane.quillon
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

desktop-file-validate "$source_dir/desktop/$id.desktop" || fail "the entry does not validate"

data=$work/data
executable="$work/build dir/it's \$here/quillon"
output=$(XDG_DATA_HOME=$data "$installer" "$executable" 2>&1) || fail "the installer failed"
[ -z "$output" ] || fail "the installer spoke: $output"
entry=$data/applications/$id.desktop
[ -f "$entry" ] || fail "no entry installed"
[ -f "$data/icons/hicolor/scalable/apps/$id.svg" ] || fail "no icon installed"
[ -f "$data/mime/packages/$id.xml" ] || fail "no type installed"
desktop-file-validate "$entry" || fail "the installed entry does not validate"
grep -qxF "Exec=\"$work/build dir/it's \\\\\$here/quillon\" %F" "$entry" \
    || fail "unexpected Exec line: $(grep '^Exec=' "$entry")"
grep -qxF "TryExec=$executable" "$entry" || fail "unexpected TryExec line"
grep -qxF "MimeType=application/x-quillon-project;" "$entry" || fail "no project type"

# The type database knows project folders by name, as a kind of folder.
grep -qxF "application/x-quillon-project inode/directory" "$data/mime/subclasses" \
    || fail "project type is not a kind of folder"
grep -q "^[0-9]*:application/x-quillon-project:\*\.quillonproj" "$data/mime/globs2" \
    || fail "no glob for project folders"

before=$(ls -l --time-style=full-iso "$entry" "$data/mime/packages/$id.xml")
output=$(XDG_DATA_HOME=$data "$installer" "$executable" 2>&1) || fail "a second run failed"
[ -z "$output" ] || fail "a second run spoke: $output"
after=$(ls -l --time-style=full-iso "$entry" "$data/mime/packages/$id.xml")
[ "$before" = "$after" ] || fail "a second run rewrote the files"

# A data folder under a plain file cannot be made, even by root.
touch "$work/plain"
output=$(XDG_DATA_HOME=$work/plain/data "$installer" "$executable" 2>&1) \
    || fail "an unwritable place failed the caller"
[ -z "$output" ] || fail "an unwritable place spoke: $output"
echo "desktop integration: ok"
