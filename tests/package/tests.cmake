# Paths are relative to tests/. Builds the Release package in its own tree and checks it with
# lintian and appstreamcli; the build takes minutes, so it has its own label and time limit.
set(tavrin_package_options "")
if(CMAKE_CXX_COMPILER_LAUNCHER)
    list(APPEND tavrin_package_options "-DCMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER}")
endif()
add_test(NAME package_tests
         COMMAND "${CMAKE_CURRENT_SOURCE_DIR}/package/package_test.sh" "${PROJECT_SOURCE_DIR}"
                 "${CMAKE_BINARY_DIR}/package-test" ${tavrin_package_options})
set_tests_properties(package_tests PROPERTIES LABELS package TIMEOUT 1800 SKIP_RETURN_CODE 77
                                              RUN_SERIAL TRUE)
