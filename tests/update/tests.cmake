# Paths are relative to tests/.
tavrin_unit_test(update_tests
    update/FeedTest.cpp
    update/InteropTest.cpp
    update/TestServer.cpp update/TestServer.h
    update/UpdateCheckerTest.cpp
    update/UpdateMenuTest.cpp
    update/FeedSigner.h
    LIBS tavrin_update)
target_link_libraries(update_tests PRIVATE PkgConfig::SODIUM)
target_compile_definitions(update_tests PRIVATE TAVRIN_FEED_TOOL="$<TARGET_FILE:tavrin-feed>"
                                               TAVRIN_TEST_VERSION="${PROJECT_VERSION}")
add_dependencies(update_tests tavrin-feed)

tavrin_script_test(update_desktop_tests update_desktop_test.sh $<TARGET_FILE:tavrin>
                   $<TARGET_FILE:tavrin-feed> "${TAVRIN_BUNDLE_BUILD_DIR}")
