# The fuzz cases, their models and the fake socket layer they run on: built
# into the fuzz targets, and into the test that replays their corpora.
set(CORVID_FUZZ_CASES
  ${CMAKE_CURRENT_LIST_DIR}/receive_rules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/endpoint_model.cpp
  ${CMAKE_CURRENT_LIST_DIR}/receive_case.cpp
  ${CMAKE_CURRENT_LIST_DIR}/call_case.cpp
  ${CMAKE_CURRENT_LIST_DIR}/../tests/fake/fake_socket_layer.cpp)
set(CORVID_FUZZ_INCLUDES
  ${CMAKE_CURRENT_LIST_DIR}
  ${CMAKE_CURRENT_LIST_DIR}/../tests/fake)
set(CORVID_FUZZ_CORPUS ${CMAKE_CURRENT_LIST_DIR}/corpus)
set(CORVID_FUZZ_REGRESSIONS ${CMAKE_CURRENT_LIST_DIR}/regressions)

# --which's case: corvid-host's PE reader and report (the sources of its
# library corvid_host_which), no library at all.
set(CORVID_FUZZ_PE_CASE ${CMAKE_CURRENT_LIST_DIR}/pe_case.cpp)
# --check's case: greetings from other machines into a check's state and its
# report (the sources of corvid_host_check and corvid_host_common).
set(CORVID_FUZZ_GREETING_CASE ${CMAKE_CURRENT_LIST_DIR}/greeting_case.cpp)
set(CORVID_FUZZ_PE_INCLUDES ${CMAKE_CURRENT_LIST_DIR} ${CMAKE_CURRENT_LIST_DIR}/../tools/corvid-host)
