# Sourced by the stage scripts: the CMake options a CI run (CI=true in the
# environment) adds to every build tree. Warnings fail the build there.
lumeq_ci_options=()
if [ "${CI:-}" = true ]; then
    lumeq_ci_options+=(-DLUMEQ_WARNINGS_AS_ERRORS=ON)
fi
