tavrin_unit_test(platform_tests platform/DialogsTest.cpp platform/InstanceLockTest.cpp
                 platform/QuitSignalsTest.cpp platform/ServicesTest.cpp
                 LIBS tavrin_platform)

# Tests of the X11 backend against a real server and window manager (scripts/with-desktop.sh).
tavrin_desktop_test(window_system_tests desktop/WindowSystemDesktopTest.cpp
                    LIBS tavrin_platform)
# Without X11 the backend keeps only its bookkeeping, which the pin logic relies on.
add_test(NAME window_system_offscreen_tests
         COMMAND window_system_tests --gtest_filter=WindowSystemBookkeeping.*)
set_tests_properties(window_system_offscreen_tests PROPERTIES LABELS unit
                     ENVIRONMENT "QT_QPA_PLATFORM=offscreen")

# Copies of other programs read over X11, and a clipboard owner that never answers.
tavrin_desktop_test(clipboard_desktop_tests platform/ClipboardDesktopTest.cpp
                    LIBS tavrin_platform Qt6::Widgets)
target_compile_definitions(clipboard_desktop_tests PRIVATE
    TAVRIN_SILENT_CLIPBOARD_OWNER="$<TARGET_FILE:tavrin_silent_clipboard_owner>")
add_dependencies(clipboard_desktop_tests tavrin_silent_clipboard_owner)

# Against a stand-in portal on a session bus of its own, which starts no installed service.
tavrin_unit_test(portal_tests platform/ScreenshotPortalTest.cpp platform/ShortcutsPortalTest.cpp
                 FakeShortcutsPortal.h LIBS tavrin_platform Qt6::DBus
                 RUN_UNDER dbus-run-session
                           --config-file=${CMAKE_CURRENT_SOURCE_DIR}/dbus-session.conf --)
