#!/bin/sh
# Drives the real pre-commit with this repository's hooks over a scratch git
# repository, offline: a commit of a noisy form file fails and the file is
# cleaned, a commit of a clean one passes, and the check hook fails without
# changing anything; then the same with no args, from the project's
# .strakel.toml, and with a preset in args.
#
# Usage: pre-commit-hooks.sh STRAKEL_CLI SOURCE_FOLDER
set -eu

cli=$1
source=$2
command -v pre-commit >/dev/null || { echo "pre-commit is not installed (make deps installs it)" >&2; exit 1; }

. "$(dirname "$0")/scratch-git.sh"
# No user's pre-commit settings, no cache.
export PRE_COMMIT_HOME="$scratch/pre-commit-cache"
# The source tree may belong to another user than the one running the tests.
git config --global --add safe.directory '*'

# The hooks' `language: system` runs strakel-cli from the PATH.
mkdir "$scratch/bin"
ln -s "$cli" "$scratch/bin/strakel-cli"
PATH="$scratch/bin:$PATH"

# The hooks come from a clone of this repository, with the hooks file as it
# stands in the source tree, committed where it differs.
hooks="$scratch/hooks"
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git clone -q "$source" "$hooks"
else
    git init -q "$hooks"
fi
cp "$source/.pre-commit-hooks.yaml" "$hooks/.pre-commit-hooks.yaml"
git -C "$hooks" add .pre-commit-hooks.yaml
git -C "$hooks" diff --cached --quiet || git -C "$hooks" commit -q -m "Hooks as in the source tree"
rev=$(git -C "$hooks" rev-parse HEAD)

project="$scratch/project"
git init -q "$project"
cd "$project"
# $1: the file, $2: the hook, $3: its args line, if any.
hook_config() {
    cat > "$1" <<EOF
repos:
  - repo: $hooks
    rev: $rev
    hooks:
      - id: $2
        $3
EOF
}
for hook in strakel strakel-check; do
    hook_config "$hook.yaml" "$hook" "args: [--name, ExplicitLeft, --name, ExplicitTop, --]"
    hook_config "$hook-config-file.yaml" "$hook" ""
    hook_config "$hook-preset.yaml" "$hook" "args: [--preset, vcl, --]"
done
cp strakel.yaml .pre-commit-config.yaml
git add .pre-commit-config.yaml ./*.yaml
git commit -q -m "Hook configurations"
pre-commit install >/dev/null

crlf() { printf '%s\r\n' "$@"; }
noisy() { crlf "object $1: T$1" "  ExplicitLeft = 8" "  Caption = 'Main'" "  ExplicitTop = 2" "end"; }
clean() { crlf "object $1: T$1" "  Caption = 'Main'" "end"; }

# A commit of noisy form files, in either letter case of the extension, fails
# and leaves them cleaned, without backups; other files are not touched. A
# name at the top that begins with "-" is a path like the others.
mkdir forms
noisy Form1 > forms/Unit1.dfm
noisy Form2 > forms/Unit2.DFM
noisy Form3 > forms/notes.txt
noisy Form5 > --name=Unit5.dfm
git add forms -- --name=Unit5.dfm
if git commit -q -m "Noisy forms" > "$scratch/out" 2>&1; then
    cat "$scratch/out"
    fail "the commit of noisy form files passed"
fi
clean Form1 | cmp -s - forms/Unit1.dfm || fail "forms/Unit1.dfm was not cleaned"
clean Form2 | cmp -s - forms/Unit2.DFM || fail "forms/Unit2.DFM was not cleaned"
clean Form5 | cmp -s - ./--name=Unit5.dfm || fail "--name=Unit5.dfm was not cleaned"
noisy Form3 | cmp -s - forms/notes.txt || fail "forms/notes.txt was changed"
[ -z "$(find . -name '*.BAK')" ] || fail "backups were left"

# Staged as cleaned, the same commit passes.
git add forms -- --name=Unit5.dfm
git commit -q -m "Clean forms" > "$scratch/out" 2>&1 || { cat "$scratch/out"; fail "the commit of clean form files failed"; }

# The check hook, as CI runs it, fails on a noisy committed file and
# changes nothing.
noisy Form4 > forms/Unit4.dfm
git add forms/Unit4.dfm
git commit -q --no-verify -m "A noisy form past the hook"
cp forms/Unit4.dfm "$scratch/Unit4.before"
if pre-commit run --config strakel-check.yaml --all-files > "$scratch/out" 2>&1; then
    cat "$scratch/out"
    fail "the check hook passed a noisy form file"
fi
grep -q '^forms/Unit4.dfm: 2$' "$scratch/out" || { cat "$scratch/out"; fail "the check hook did not name forms/Unit4.dfm"; }
cmp -s "$scratch/Unit4.before" forms/Unit4.dfm || fail "the check hook changed forms/Unit4.dfm"
[ -z "$(git status --porcelain)" ] || { git status --porcelain; fail "the check hook changed the work tree"; }

# Once the file is clean, the check passes.
clean Form4 > forms/Unit4.dfm
git commit -q --no-verify -a -m "Clean again"
pre-commit run --config strakel-check.yaml --all-files > "$scratch/out" 2>&1 ||
    { cat "$scratch/out"; fail "the check hook failed on clean form files"; }

# No args: the hooks take the preset from the project's .strakel.toml, and
# a file named like an option is still a path (the hooks' own args: [--]).
noisy_vcl() { crlf "object $1: T$1" "  ExplicitWidth = 8" "  OldCreateOrder = False" "  Caption = 'Main'" "end"; }
clean_vcl() { crlf "object $1: T$1" "  Caption = 'Main'" "end"; }
printf 'presets = ["vcl"]\n' > .strakel.toml
git add .strakel.toml
git commit -q --no-verify -m "The project's config file"
noisy_vcl Form6 > forms/Unit6.dfm
noisy_vcl Form7 > --preset=lcl.dfm
git add forms/Unit6.dfm -- --preset=lcl.dfm
if pre-commit run --config strakel-config-file.yaml > "$scratch/out" 2>&1; then
    cat "$scratch/out"
    fail "the hook without args passed noisy form files"
fi
clean_vcl Form6 | cmp -s - forms/Unit6.dfm || { cat "$scratch/out"; fail "forms/Unit6.dfm was not cleaned by the config file"; }
clean_vcl Form7 | cmp -s - ./--preset=lcl.dfm || fail "--preset=lcl.dfm was not cleaned as a path"
git add forms/Unit6.dfm -- --preset=lcl.dfm
git commit -q --no-verify -m "Clean by the config file"

# The check hook without args, and both hooks with a preset in args and
# no config file.
noisy_vcl Form8 > forms/Unit8.dfm
git add forms/Unit8.dfm
git commit -q --no-verify -m "Noisy again"
pre-commit run --config strakel-check-config-file.yaml --all-files > "$scratch/out" 2>&1 &&
    { cat "$scratch/out"; fail "the check hook without args passed a noisy form file"; }
grep -q '^forms/Unit8.dfm: 2$' "$scratch/out" || { cat "$scratch/out"; fail "the check hook did not name forms/Unit8.dfm"; }
git rm -q --cached .strakel.toml
rm .strakel.toml
git commit -q --no-verify -m "No config file"
pre-commit run --config strakel-check-preset.yaml --all-files > "$scratch/out" 2>&1 &&
    { cat "$scratch/out"; fail "the check hook with --preset passed a noisy form file"; }
grep -q '^forms/Unit8.dfm: 2$' "$scratch/out" || { cat "$scratch/out"; fail "the check hook with --preset did not name forms/Unit8.dfm"; }
pre-commit run --config strakel-preset.yaml --all-files > "$scratch/out" 2>&1 &&
    { cat "$scratch/out"; fail "the hook with --preset passed a noisy form file"; }
clean_vcl Form8 | cmp -s - forms/Unit8.dfm || { cat "$scratch/out"; fail "forms/Unit8.dfm was not cleaned by --preset"; }

echo "pre-commit hooks: all cases passed"
