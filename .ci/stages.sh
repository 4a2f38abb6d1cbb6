# Stages of the CI run, timed, for .ci/run (sourced). Each stage's time goes
# into a table that print_stage_times prints at the end, the failed stage
# marked; trees are built beside the stages at a lower priority, and a stage
# runs as soon as its tree is built.

ci_logs=$(mktemp -d)
ci_started=$SECONDS
stage_name=""
stage_note=""

# record NAME SECONDS [NOTE]: a row of the table.
record() {
  printf '%s\t%s\t%s\n' "$1" "$2" "${3:-}" >>"$ci_logs/times"
}

begin_stage() {
  stage_name=$1
  stage_note=""
  stage_start=$SECONDS
  echo
  echo "== $stage_name"
}

end_stage() {
  record "$stage_name" $((SECONDS - stage_start)) "$stage_note"
  stage_name=""
}

beside_note() {
  if [ "$1" = 0 ]; then echo "beside"; else echo "beside, FAILED (status $1)"; fi
}

# beside KEY NAME COMMAND...: runs the command in the background, its output
# kept for show_beside KEY, its time in the table.
beside() {
  local key=$1 name=$2
  shift 2
  (
    local start=$SECONDS status=0
    "$@" >"$ci_logs/$key.log" 2>&1 || status=$?
    record "$name" $((SECONDS - start)) "$(beside_note "$status")"
    echo "$status" >"$ci_logs/$key.status"
  ) &
}

# build_tree DIR CMAKE-ARGS...: configures and builds the tree DIR, its
# output kept for show_beside DIR; meant for a builder in the background,
# which builds one tree after another at a lower priority.
build_tree() {
  local dir=$1 start=$SECONDS status=0
  shift
  { cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j2; } >"$ci_logs/$dir.log" 2>&1 || status=$?
  record "build $dir" $((SECONDS - start)) "$(beside_note "$status")"
  echo "$status" >"$ci_logs/$dir.status"
}

# wait_for KEY: waits for a job beside the stages to end, quietly.
wait_for() {
  while [ ! -f "$ci_logs/$1.status" ]; do sleep 1; done
}

# ended KEY...: whether every job named has ended.
ended() {
  local key
  for key; do [ -f "$ci_logs/$key.status" ] || return 1; done
}

# show_beside KEY: the output of a job beside the stages that has ended (a
# build's warnings included); fails if the job did.
show_beside() {
  echo
  echo "== $1 (beside the stages)"
  cat "$ci_logs/$1.log"
  [ "$(cat "$ci_logs/$1.status")" = 0 ]
}

# run_as_ready STAGE...: runs each stage, the function stage_NAME with the
# words after NAME as arguments, as soon as the jobs beside it that needs
# names for it have ended; of those ready, the first listed. No stage waits
# for a tree while another's lies ready, and the time when none could run is
# in the table.
run_as_ready() {
  local pending=("$@") i stage key waited
  while [ ${#pending[@]} -gt 0 ]; do
    waited=$SECONDS
    while :; do
      for i in "${!pending[@]}"; do
        stage=${pending[$i]}
        # shellcheck disable=SC2086 # the names of the jobs, split
        if ended ${needs[$stage]}; then break 2; fi
      done
      sleep 1
    done
    [ $((SECONDS - waited)) -eq 0 ] || record "  waited for ${needs[$stage]}" $((SECONDS - waited))
    unset "pending[$i]"
    pending=("${pending[@]}")
    for key in ${needs[$stage]}; do show_beside "$key"; done
    # shellcheck disable=SC2086 # the stage's name and its arguments, split
    stage_$stage
  done
}

# run_tests DIR CTEST-ARGS...: the tests of the tree, two at a time, as
# CTEST-ARGS select them; the stage's note says how many ran and were
# skipped, and which label chose them.
run_tests() {
  local dir=$1 log
  shift
  log=$(mktemp -p "$ci_logs")
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j2 "$@" 2>&1 | tee "$log" || status=$?
  local ran skipped
  ran=$(grep -oE 'tests failed out of [0-9]+' "$log" | awk '{ print $NF }')
  skipped=$(sed -n '/The following tests did not run:/,/^$/p' "$log" | grep -c '(Skipped)' || true)
  stage_note="${stage_note:+$stage_note; }${ran:-no} tests run${*:+ ($*)}, $skipped skipped"
  if [[ " $* " == *" -L processor "* ]]; then
    stage_note="$stage_note; the seam tests run natively, under Wine and the sanitizers"
  fi
  return "$status"
}

print_stage_times() {
  [ -f "$ci_logs/times" ] || return 0
  echo
  echo "== Stage times (seconds; \"beside\": built or fetched while the stages ran)"
  if [ -n "$stage_name" ]; then
    record "$stage_name" $((SECONDS - stage_start)) "FAILED"
  fi
  awk -F '\t' '{ printf "%-58s %6d  %s\n", $1, $2, $3 }' "$ci_logs/times"
  printf '%-58s %6d\n' "total" $((SECONDS - ci_started))
}
