# Sourced by the callgrind_*.sh scripts after they set plugin and out: the peer bench's CLAP host
# and the cmp and start-up states in $out, made once per folder.
# From a worktree, ../shared is looked for beside the main checkout
common=$(git rev-parse --path-format=absolute --git-common-dir 2>/dev/null || true)
default_peer=../shared/peer-bench
[ -d "$default_peer" ] || [ -z "$common" ] || default_peer=$common/../../shared/peer-bench
peer=${PEER_BENCH:-$default_peer}
mkdir -p "$out"
[ -x "$out/clapbench" ] || g++ -O2 -g -std=c++17 "$peer/clapbench.cpp" -o "$out/clapbench" -ldl -lpthread
[ -f "$out/cmp.state" ] || sh "$peer/make-cmp-state.sh" "$plugin" "$out/cmp.state" "$out/startup16.state" >/dev/null
export HB_LOG_QUIET=1
