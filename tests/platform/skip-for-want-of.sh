# Sourced by the test scripts. skip_for_want_of WHAT REASON: exit 77 (a skip), or fail
# where WISEFFT_REQUIRE says the machine has WHAT (tests/required.h).
skip_for_want_of() {
  if [[ " ${WISEFFT_REQUIRE:-} " == *" $1 "* ]]; then
    echo "failed: $2, though WISEFFT_REQUIRE says this machine has $1" >&2
    exit 1
  fi
  echo "skipped: $2"
  exit 77
}
