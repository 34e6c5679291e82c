# Sourced by the shell tests that drive the real git: a scratch folder
# removed on exit, fail(), and a home of its own, so that no user's git
# settings count.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

export HOME="$scratch/home"
export GIT_CONFIG_NOSYSTEM=1
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE
mkdir "$HOME"
git config --global user.name "Strakel Test"
git config --global user.email "test@example.invalid"
git config --global init.defaultBranch main
