tavrin_unit_test(app_tests app/AreaPickerTest.cpp app/ClosedPinsTest.cpp app/HotKeysTest.cpp
                 app/PinRestoreTest.cpp app/PinSourcesTest.cpp app/QuitGuardTest.cpp
                 app/PinAppTest.cpp app/LargeInputTest.cpp app/PinDropTest.cpp
                 app/StatusMenuTest.cpp app/PinKeysSectionTest.cpp LIBS tavrin_app)

# Windows Tavrin opens, stacked and focused by a real window manager among floating pins.
tavrin_desktop_test(dialogs_desktop_tests desktop/DialogsDesktopTest.cpp LIBS tavrin_app)
# A pin reopened at half its picture's size still copies, saves and shows the stored picture whole.
tavrin_desktop_test(restored_picture_desktop_tests desktop/RestoredPictureDesktopTest.cpp
                    LIBS tavrin_app)
# The tray as a panel that speaks D-Bus (StatusNotifierItem, dbusmenu) sees it, with a stand-in
# watcher on a session bus of the test's own, which starts no installed service.
tavrin_desktop_test(tray_over_dbus_desktop_tests app/TrayOverDBusDesktopTest.cpp
                    LIBS tavrin_app Qt6::DBus
                    RUN_UNDER dbus-run-session
                              --config-file=${CMAKE_CURRENT_SOURCE_DIR}/dbus-session.conf --)
# A Wayland session's shortcuts through a stand-in for the desktop's portal on a session bus of
# the test's own; on the test desktop, a portal's activation opens a real note window.
tavrin_unit_test(desktop_shortcuts_tests app/DesktopShortcutsTest.cpp FakeShortcutsPortal.h
                 LIBS tavrin_app Qt6::DBus
                 RUN_UNDER dbus-run-session
                           --config-file=${CMAKE_CURRENT_SOURCE_DIR}/dbus-session.conf --)
add_test(NAME desktop_shortcuts_desktop_tests COMMAND sh -c [[
    if [ -z "$DISPLAY" ]; then
        echo "desktop test skipped: DISPLAY is not set; run it through scripts/with-desktop.sh" >&2
        exit 77
    fi
    exec "$@"]] desktop_shortcuts dbus-run-session
        --config-file=${CMAKE_CURRENT_SOURCE_DIR}/dbus-session.conf --
        $<TARGET_FILE:desktop_shortcuts_tests> --gtest_filter=DesktopShortcutsTest.AnActivation*)
set_tests_properties(desktop_shortcuts_desktop_tests PROPERTIES LABELS desktop
                     ENVIRONMENT "QT_QPA_PLATFORM=xcb" SKIP_RETURN_CODE 77 RUN_SERIAL TRUE)
# The shortcuts window against real key grabs, with another program holding Ctrl+Alt+X.
tavrin_desktop_test(shortcuts_window_desktop_tests app/ShortcutsWindowDesktopTest.cpp
                    LIBS tavrin_app)
target_compile_definitions(shortcuts_window_desktop_tests PRIVATE
                           TAVRIN_KEY_GRABBER="$<TARGET_FILE:tavrin_key_grabber>")
add_dependencies(shortcuts_window_desktop_tests tavrin_key_grabber)

# The command line, the request protocol and the request server.
tavrin_unit_test(cli_tests app/CommandLineTest.cpp app/RequestTest.cpp app/RequestServerTest.cpp
                 LIBS tavrin_app)
target_compile_definitions(cli_tests PRIVATE TAVRIN_TEST_VERSION="${PROJECT_VERSION}")

# The real application driven on the test desktop, one script each: restoring and dragging, window
# manager frames, the command line, the tray menu, the menu and the pins from the keyboard, no
# tray, pinning an area, screens that come and go, kill -9 while typing or while pictures are
# being pinned, a full file system (root only), a scaled screen, pictures of awkward shapes,
# clicks that come in an instant, thousands of files asked for at once, keys on a focused pin and
# folding pins, turning and marking up a picture, signals to quit while typing, and typing at once
# into a note started from cold, choosing the area by window, keys and colour, and new pins under
# fluxbox and IceWM.
foreach(name IN ITEMS restore_and_drag pin_frames cli tray_menu keyboard_menu no_tray pin_area
                      screens crash burst_kill full_disk scaled_pins pin_shapes instant_click
                      many_files pin_keys fold_pin turn_and_mark quit_signal
                      cold_note pick_area other_window_managers)
    tavrin_script_test(${name}_desktop_tests ${name}_desktop_test.sh $<TARGET_FILE:tavrin>)
endforeach()
# A clipboard owner that never answers.
tavrin_script_test(hung_clipboard_desktop_tests hung_clipboard_desktop_test.sh
                   $<TARGET_FILE:tavrin> $<TARGET_FILE:tavrin_silent_clipboard_owner>)
tavrin_script_test(hot_key_actions_desktop_tests hot_key_actions_desktop_test.sh
                   $<TARGET_FILE:tavrin> $<TARGET_FILE:tavrin_key_grabber>)
# What a screen reader finds of Tavrin over AT-SPI, on an accessibility bus the script starts.
tavrin_script_test(screen_reader_desktop_tests screen_reader_desktop_test.sh $<TARGET_FILE:tavrin>)
