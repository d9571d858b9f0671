# Sourced by the callgrind_*.sh scripts after they set plugin and out: the peer bench's CLAP host
# and the cmp and start-up states in $out, made once per folder.
peer=${PEER_BENCH:-../shared/peer-bench}
mkdir -p "$out"
[ -x "$out/clapbench" ] || g++ -O2 -g -std=c++17 "$peer/clapbench.cpp" -o "$out/clapbench" -ldl -lpthread
[ -f "$out/cmp.state" ] || sh "$peer/make-cmp-state.sh" "$plugin" "$out/cmp.state" "$out/startup16.state" >/dev/null
export HB_LOG_QUIET=1
