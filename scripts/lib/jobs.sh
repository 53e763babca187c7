# Sourced by the scripts: how many jobs they run at once, read from the
# variables cmake and ctest read themselves. Builds take every processor
# unless CMAKE_BUILD_PARALLEL_LEVEL says fewer; ctest runs that run tests
# side by side take four unless CTEST_PARALLEL_LEVEL says otherwise.
Build_Jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
Test_Jobs=${CTEST_PARALLEL_LEVEL:-4}
for jobs in "$Build_Jobs" "$Test_Jobs"; do
  case $jobs in
    0 | *[!0-9]*)
      echo "$0: CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL are numbers of jobs, not '$jobs'" >&2
      exit 2 ;;
  esac
done
unset jobs
