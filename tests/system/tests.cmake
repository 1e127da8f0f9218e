tavrin_unit_test(system_tests system/GlobalHotKeyTest.cpp system/LoginItemTest.cpp
                 system/AppInfoTest.cpp system/ShortcutsTest.cpp FakeHotKeyGrabber.h
                 LIBS tavrin_system)
target_compile_definitions(system_tests PRIVATE TAVRIN_TEST_VERSION="${PROJECT_VERSION}")
tavrin_desktop_test(hot_key_desktop_tests system/GlobalHotKeyDesktopTest.cpp LIBS tavrin_system)
