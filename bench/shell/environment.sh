# The desktop scenarios' variables for a benchmark of the program in the
# given build directory; sourced by the shell benchmarks.
export E2E_ORVANTA=$build/src/orvanta
# The fixture server lands in tests/data when the tests are built, else in
# bench/ (a benchmark-only build).
E2E_FIXTURE_SERVER=$build/tests/data/orvanta_fixture_server
[[ -x $E2E_FIXTURE_SERVER ]] || E2E_FIXTURE_SERVER=$build/bench/orvanta_fixture_server
export E2E_FIXTURE_SERVER
export E2E_ROUTES=$root/tests/e2e/routes.json
export E2E_GRAB_HOTKEY=/bin/false
export E2E_PROGRAM_FACTS=$build/tools/program_facts.sh
