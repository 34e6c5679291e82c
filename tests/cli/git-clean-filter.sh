#!/bin/sh
# strakel-cli --stdin as a git clean filter, set up as the README says, in a
# scratch repository: git add stores the cleaned text while the working copy
# keeps its own, a second pass changes nothing, a binary form file and a
# file no mask takes are stored as they are, a folder's own config file
# counts for the files below it, and a bad config file fails the add.
#
# Usage: git-clean-filter.sh STRAKEL_CLI
set -eu

cli=$1
. "$(dirname "$0")/scratch-git.sh"

project="$scratch/project"
git init -q "$project"
cd "$project"
# As in the README, with the program's own path.
printf '*.[dD][fF][mM] filter=strakel\n' > .gitattributes
git config filter.strakel.clean "'$cli' --stdin --stdin-path %f"
printf 'presets = ["vcl"]\nkeep-line-ends = true\n' > .strakel.toml

crlf() { printf '%s\r\n' "$@"; }
noisy() {
    crlf "object $1: T$1" "  Left = 8" "  ExplicitLeft = 8" "  OldCreateOrder = False" "  Caption = 'Main'" \
         "  DesignSize = (" "    120" "    80)" "end"
}
cleaned() { crlf "object $1: T$1" "  Left = 8" "  Caption = 'Main'" "  DesignSize = (" "    120" "    80)" "end"; }

mkdir -p forms/sub "with space"
noisy Form1 > forms/Unit1.dfm
noisy Form2 > "with space/Unit 2.DFM"
noisy Form3 > forms/notes.txt
printf 'TPF0\000\006TForm4\000  ExplicitLeft = 8\r\n' > forms/Binary.dfm
# A folder's config file holds for the files below it: here DesignSize
# goes too, and the preset is not named.
printf 'rules = ["DesignSize"]\n' > forms/sub/.strakel.toml
noisy Form5 > forms/sub/Unit5.dfm
for file in forms/Unit1.dfm "with space/Unit 2.DFM" forms/notes.txt forms/Binary.dfm forms/sub/Unit5.dfm; do
    cp "$file" "$scratch/$(basename "$file").before"
done

git add .
git commit -q -m "Forms"

cleaned Form1 > "$scratch/expected1"
git show HEAD:forms/Unit1.dfm | cmp -s - "$scratch/expected1" || fail "forms/Unit1.dfm was not stored cleaned"
cleaned Form2 > "$scratch/expected2"
git show "HEAD:with space/Unit 2.DFM" | cmp -s - "$scratch/expected2" || fail "'with space/Unit 2.DFM' was not stored cleaned"
git show HEAD:forms/notes.txt | cmp -s - "$scratch/notes.txt.before" || fail "forms/notes.txt was filtered"
git show HEAD:forms/Binary.dfm | cmp -s - "$scratch/Binary.dfm.before" || fail "the binary form file was changed"
crlf "object Form5: TForm5" "  Left = 8" "  ExplicitLeft = 8" "  OldCreateOrder = False" "  Caption = 'Main'" "end" \
    > "$scratch/expected5"
git show HEAD:forms/sub/Unit5.dfm | cmp -s - "$scratch/expected5" ||
    fail "forms/sub/Unit5.dfm was not cleaned by its own folder's config file"

# The working copy keeps its own text, and git sees no change in it.
for file in forms/Unit1.dfm "with space/Unit 2.DFM" forms/notes.txt forms/Binary.dfm forms/sub/Unit5.dfm; do
    cmp -s "$file" "$scratch/$(basename "$file").before" || fail "the working copy of $file was changed"
done
git diff --quiet || { git diff --stat; fail "git sees the working copy as changed"; }
[ -z "$(git status --porcelain)" ] || { git status --porcelain; fail "the work tree is not clean"; }

# The same bytes for the same input, and a second pass changes nothing.
for round in 1 2; do
    git show HEAD:forms/Unit1.dfm | "$cli" --stdin --stdin-path forms/Unit1.dfm > "$scratch/again"
    cmp -s "$scratch/again" "$scratch/expected1" || fail "a second pass changed the cleaned text (round $round)"
done

# A bad config file is never passed over: with the filter required, the
# add fails and names the file, the line and the key.
git config filter.strakel.required true
printf 'presets = ["vcl"]\nbackups = false\n' > .strakel.toml
noisy Form6 > forms/Unit6.dfm
if git add forms/Unit6.dfm 2> "$scratch/err"; then
    fail "git add passed with a bad config file"
fi
grep -q "\.strakel\.toml:2: unknown key 'backups'" "$scratch/err" || { cat "$scratch/err"; fail "the error did not name the line and key"; }

echo "git clean filter: all cases passed"
